#pragma once

#include <QLabel>

namespace velmora::detail {

/// A calendar's month title between its chevrons: plain text in lines centred in its width,
/// wrapped at word boundaries and, where one word is wider than the room a narrow bubble or a
/// large text size leaves, inside it, so that the whole title always shows. It asks for one line
/// of its width and takes as little as any one character.
class MonthTitleLabel final : public QLabel {
    Q_OBJECT

public:
    explicit MonthTitleLabel(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace velmora::detail
