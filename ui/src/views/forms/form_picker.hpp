#pragma once

#include <QComboBox>

namespace velmora::detail {

/// The editor of a "select" field: a platform picker that never widens the form. A choice wider
/// than the picker ends in an ellipsis where it is drawn; the picker still holds, and reads out,
/// the whole choice.
class FormPicker final : public QComboBox {
    Q_OBJECT

public:
    explicit FormPicker(QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    /// The choice as drawn at the picker's width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace velmora::detail
