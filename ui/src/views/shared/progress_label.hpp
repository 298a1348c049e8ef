#pragma once

#include "platform/text/text_block.hpp"
#include "views/shared/progress_label_model.hpp"

#include <QTimer>
#include <QWidget>

#include <optional>

namespace velmora::detail {

/// Shows a `ProgressLabelModel`: the busy text, or a spinning arc, in `color`, placed where the
/// alignment puts it (the centre unless set), so that the text stands where the spinner would.
/// It paints both itself: assistive technology meets one element, named by the busy text, whose
/// value updates often.
class VelmoraProgressLabel final : public QWidget {
    Q_OBJECT

public:
    explicit VelmoraProgressLabel(const ProgressLabelModel& model, QWidget* parent = nullptr);
    void apply(const ProgressLabelModel& model);
    void setColor(const QColor& color);
    /// Where the text or spinner sits inside the label (leading is the layout's leading edge).
    void setAlignment(Qt::Alignment alignment);

    bool spinnerShown() const noexcept { return model_.showsSpinner; }
    /// Where the text or the spinner is painted.
    QRect contentRect() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    /// The size the content takes when the label is `width` wide.
    QSize contentSize(int width) const;

    ProgressLabelModel model_;
    mutable TextBlock text_;
    QTimer timer_;
    /// Unset, the text takes the surroundings' text colour and the spinner a grey.
    std::optional<QColor> color_;
    Qt::Alignment alignment_ = Qt::AlignCenter;
    int angle_ = 0;
};

} // namespace velmora::detail
