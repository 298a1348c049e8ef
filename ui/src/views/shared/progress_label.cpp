/*
 * Shows either a turning spinner or a wrapped line of copy, placed by an alignment inside the
 * widget. apply takes a model, resets the text block and starts or stops an 80 ms timer. Each tick
 * advances the arc by 30 degrees and repaints only the content rect. contentSize is the one
 * measure shared by the size hints, heightForWidth, placement and painting. Show and hide events
 * start and stop the timer. Assistive technology meets the widget through a factory-built
 * interface that reports it busy and read-only.
 */
#include "views/shared/progress_label.hpp"

#include "platform/qt_child.hpp"
#include "platform/qt_conversions.hpp"
#include "platform/size_policy.hpp"
#include "platform/text/display_text.hpp"
#include "views/shared/bounded_text_view.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace velmora::detail {

namespace {

// Side of the spinner's square in pixels, whatever width is offered.
constexpr int spinnerSide = 20;
/// The width a text asks for before it wraps.
constexpr int preferredTextWidth = 320;

/// The label as one element: its text is its name, read once, marked busy (Qt's nearest to a
/// value that updates often).
class ProgressLabelAccessible final : public QAccessibleWidget {
public:
    explicit ProgressLabelAccessible(QWidget* label)
        : QAccessibleWidget(label, QAccessible::StaticText) {}
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.busy = true;
        return state;
    }
};

// Only this widget type gets the custom interface; other objects fall through to other factories.
QAccessibleInterface* progressLabelAccessible(const QString&, QObject* object) {
    if (auto* label = qobject_cast<VelmoraProgressLabel*>(object))
        return makeQtChild<ProgressLabelAccessible>(label);
    return nullptr;
}

void installProgressLabelAccessibility() {
    // Installed once per process, when the first label is built.
    static const bool installed = [] {
        QAccessible::installFactory(&progressLabelAccessible);
        return true;
    }();
    (void)installed;
}

} // namespace

VelmoraProgressLabel::VelmoraProgressLabel(const ProgressLabelModel& model, QWidget* parent)
    : QWidget(parent) {
    installProgressLabelAccessibility();
    setSizePolicy(heightForWidthPolicy(QSizePolicy::Preferred));
    timer_.setInterval(80);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
        // 30 degrees per 80 ms tick: one full turn every 12 ticks, 960 ms.
        angle_ = (angle_ + 30) % 360;
        update(contentRect());
    });
    text_.setLayoutDirection(layoutDirection());
    apply(model);
}

void VelmoraProgressLabel::apply(const ProgressLabelModel& model) {
    model_ = model;
    setObjectName(toQString(model.objectName));
    setAccessibleName(accessibleText(toQString(model.accessibleName)));
    // A copy text: a line of a label's length at most, whatever the design holds.
    text_.setText(model.showsText ? boundedLabel(model.text, text_bounds::labelCharacters)
                                  : QString());
    const QFont font = toQFont(model.font);
    text_.setFont(font);
    text_.setMetrics({.lineHeight = QFontMetricsF(font).height()});
    // A label not yet shown waits for showEvent to start the timer.
    if (model.showsSpinner && isVisible())
        timer_.start();
    else
        timer_.stop();
    updateGeometry();
    update();
}

void VelmoraProgressLabel::setColor(const QColor& color) {
    color_ = color;
    update();
}

void VelmoraProgressLabel::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

QSize VelmoraProgressLabel::contentSize(int width) const {
    if (model_.showsSpinner)
        return {spinnerSide, spinnerSide};
    // Hidden or empty text measures 0 by 0, so the widget takes no room.
    if (!model_.showsText || text_.text().isEmpty())
        return {0, 0};
    // Keeps a zero or negative width from reaching the text layout.
    width = std::max(width, 1);
    // As wide as its widest line, so that it can be placed as a block.
    const int widest = static_cast<int>(std::ceil(text_.naturalWidth(width)));
    const QSizeF size = text_.measure(std::max(widest, 1));
    // Measured at its own widest line so that alignment moves the whole block; the width reported
    // never exceeds the width offered.
    return {std::min(widest, width), static_cast<int>(std::ceil(size.height()))};
}

QRect VelmoraProgressLabel::contentRect() const {
    const QSize size = contentSize(width());
    // Aligned within the whole widget rect, mirrored for right-to-left.
    return QStyle::alignedRect(layoutDirection(), alignment_, size, rect());
}

int VelmoraProgressLabel::heightForWidth(int width) const {
    return contentSize(width).height();
}

QSize VelmoraProgressLabel::sizeHint() const {
    return contentSize(preferredTextWidth);
}

QSize VelmoraProgressLabel::minimumSizeHint() const {
    if (model_.showsSpinner)
        return {spinnerSide, spinnerSide};
    // Any width will do: the text wraps.
    return {0, heightForWidth(width() > 0 ? width() : preferredTextWidth)};
}

void VelmoraProgressLabel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
        text_.setLayoutDirection(layoutDirection());
        update();
    }
}

void VelmoraProgressLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect content = contentRect();
    if (model_.showsSpinner) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(
            QPen(color_.value_or(QColor(120, 120, 120)), 2.2, Qt::SolidLine, Qt::RoundCap));
        // Angles are in sixteenths of a degree: a 270-degree arc whose start turns clockwise as
        // angle_ grows, inset by 2 so the 2.2-wide pen is not clipped.
        painter.drawArc(QRectF(content).adjusted(2, 2, -2, -2), -angle_ * 16, 270 * 16);
        return;
    }
    if (content.isEmpty())
        return;
    // Colour and wrap are set at paint time, so setColor and a resize need only a repaint.
    text_.setColor(color_.value_or(palette().color(QPalette::WindowText)));
    text_.layout(content.width());
    text_.paint(painter, content.topLeft());
}

void VelmoraProgressLabel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (model_.showsSpinner)
        timer_.start();
}

void VelmoraProgressLabel::hideEvent(QHideEvent* event) {
    // Pairs with showEvent, so the spinner turns only while the widget is visible.
    timer_.stop();
    QWidget::hideEvent(event);
}

} // namespace velmora::detail
