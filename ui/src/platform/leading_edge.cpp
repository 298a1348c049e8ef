/*
 * Maps left-to-right geometry, painting and text alignment into a widget's layout direction.
 * keepLeading parents a filter object to the label or line edit. That object aligns it at once and
 * again on every LayoutDirectionChange event, so the alignment follows later direction switches.
 */
#include "platform/leading_edge.hpp"

#include "platform/qt_child.hpp"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QWidget>

namespace velmora::detail {

QRect inLayoutDirection(const QWidget& parent, const QRect& leftToRight) {
    return QStyle::visualRect(parent.layoutDirection(), parent.rect(), leftToRight);
}

void paintFromLeadingEdge(QPainter& painter, const QWidget& widget) {
    if (widget.layoutDirection() != Qt::RightToLeft)
        return;
    // Translating by the width before mirroring maps an x of 0 to the right edge and the width to
    // the left edge.
    painter.translate(widget.width(), 0);
    painter.scale(-1, 1);
}

namespace {

/// `alignment` with its horizontal part at the leading edge of `direction`.
Qt::Alignment leading(Qt::Alignment alignment, Qt::LayoutDirection direction) {
    // AlignAbsolute keeps Qt from flipping AlignRight back to the left in a right-to-left widget;
    // the vertical part of the old alignment is kept.
    const Qt::Alignment horizontal = alignsRight(false, direction)
                                         ? Qt::AlignRight | Qt::AlignAbsolute
                                         : Qt::Alignment(Qt::AlignLeft);
    return horizontal | (alignment & Qt::AlignVertical_Mask);
}

template <class Widget> void alignLeading(Widget& widget) {
    const Qt::Alignment wanted = leading(widget.alignment(), widget.layoutDirection());
    if (widget.alignment() != wanted)
        widget.setAlignment(wanted);
}

/// Aligns its parent again when the parent's layout direction changes.
template <class Widget> class LeadingAlignment final : public QObject {
public:
    explicit LeadingAlignment(Widget& widget) : QObject(&widget), widget_(widget) {
        widget.installEventFilter(this);
        alignLeading(widget);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &widget_ && event->type() == QEvent::LayoutDirectionChange)
            alignLeading(widget_);
        // Returning false lets the widget still handle the event itself.
        return false;
    }

private:
    Widget& widget_;
};

} // namespace

void keepLeading(QLabel& label) {
    makeQtChild<LeadingAlignment<QLabel>>(label);
}

void keepLeading(QLineEdit& field) {
    makeQtChild<LeadingAlignment<QLineEdit>>(field);
}

} // namespace velmora::detail
