/*
 * Draws one attachment as a button whose look, focus and enabled state all follow its
 * AttachmentModel. apply() compares the new model with the old and, on a change, runs applyModel.
 * applyModel sets the text, font and accessible name, then applyAvailability (announces changes
 * and decides the inert state) and applySpinning (runs the arc timer only while shown in
 * progress). Layout is height-for-width: textWidth takes off the focus-mark room and the icon.
 * paintEvent lays the title out at that same width, so measuring and drawing agree.
 */
#include "views/attachments/message_attachment_view.hpp"

#include "platform/leading_edge.hpp"
#include "platform/qt_child.hpp"
#include "platform/qt_conversions.hpp"
#include "platform/size_policy.hpp"
#include "platform/text/display_text.hpp"
#include "views/keyboard/focus_mark.hpp"
#include "views/shared/widget_icon.hpp"

#include <QAccessible>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace velmora::detail {

namespace {
constexpr double iconSide = 18;
constexpr double iconGap = 6;

void paintDownloadIcon(QPainter& painter, const QRectF& box, const QColor& color) {
    QPen pen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.drawEllipse(box.adjusted(1, 1, -1, -1));
    const QPointF c = box.center();
    // `s` maps a 24-unit icon grid onto the box. At the 18-point side s is 0.75, so the stem runs
    // 3.75 points above and below the centre.
    const double s = box.width() / 24.0;
    painter.drawLine(QPointF(c.x(), c.y() - 5 * s), QPointF(c.x(), c.y() + 5 * s));
    painter.drawPolyline(
        QPolygonF({QPointF(c.x() - 4 * s, c.y() + 1 * s), QPointF(c.x(), c.y() + 5 * s),
                   QPointF(c.x() + 4 * s, c.y() + 1 * s)}));
}
} // namespace

// The timer is a Qt child of the view and is deleted with it.
MessageAttachmentView::MessageAttachmentView(const AttachmentModel& model, QWidget* parent)
    : QAbstractButton(parent), model_(model), spin_(makeQtChild<QTimer>(this)) {
    installMessageAttachmentAccessibility();
    // Seeded from the initial model, so the first applyAvailability finds no change and announces
    // nothing.
    announcedAvailable_ = available();
    setSizePolicy(heightForWidthPolicy(QSizePolicy::Preferred));
    followFocusMark(*this);
    spin_->setInterval(80);
    QObject::connect(spin_, &QTimer::timeout, this, [this] {
        // Each 80 ms tick turns the arc 30 degrees, so it makes one full turn in 12 ticks (960
        // ms).
        angle_ = (angle_ + 30) % 360;
        update();
    });
    applyModel();
}

void MessageAttachmentView::apply(const AttachmentModel& model) {
    // An equal model skips the whole refresh, including the accessibility announcement and
    // relayout.
    if (model == model_)
        return;
    model_ = model;
    applyModel();
}

void MessageAttachmentView::applyModel() {
    const AttachmentModel& model = model_;
    setObjectName(toQString(model.identifier));
    setAccessibleName(accessibleText(toQString(model.accessibleName)));
    setText(toQString(model.title));
    const bool label = model.content == AttachmentContent::label;
    setFocusPolicy(label ? Qt::NoFocus : Qt::StrongFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents, label);
    const QFont font = toQFont(model.font);
    setFont(font);
    // In progress only the arc is drawn, so the painted title is empty, while the button's own
    // text keeps the title.
    title_.setText(model.content == AttachmentContent::downloadProgress ? QString()
                                                                        : toQString(model.title));
    title_.setFont(font);
    title_.setColor(toQColor(model.color));
    title_.setMetrics({.lineHeight = QFontMetricsF(font).height()});
    applyAvailability();
    applySpinning();
    // Height depends on the content kind, font and title, so any change must reach the layout.
    updateGeometry();
    update();
}

void MessageAttachmentView::applyAvailability() {
    const bool label = model_.content == AttachmentContent::label;
    // std::exchange stores the new availability and returns the old. Only a real change posts a
    // disabled-state event, so assistive tools reread state().
    if (std::exchange(announcedAvailable_, available()) != available()) {
        QAccessible::State changed;
        changed.disabled = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
    // The window's focus widget, also while another window (the save dialog) has the keyboard:
    // the window gives it back to this button when it is active again.
    inert_ = !label && !model_.enabled && window()->focusWidget() == this;
    // A label stays enabled but ignores the mouse and takes no focus. A busy button is disabled
    // unless it holds the window's focus. In that case it stays enabled but inert, so the keyboard
    // stays on it.
    setEnabled(label || model_.enabled || inert_);
}

void MessageAttachmentView::applySpinning() {
    if (model_.content == AttachmentContent::downloadProgress && isVisible())
        spin_->start();
    else
        spin_->stop();
}

// An inert button reports no hit, so mouse presses on it do nothing.
bool MessageAttachmentView::hitButton(const QPoint& pos) const {
    return !inert_ && QAbstractButton::hitButton(pos);
}

void MessageAttachmentView::keyPressEvent(QKeyEvent* event) {
    // An inert button swallows the keys that would press it. Other keys, such as Tab, still pass
    // through and can move focus away.
    if (inert_ && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Select)) {
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// Rerunning applyAvailability then finds another focus widget, clears inert_ and disables the
// button.
void MessageAttachmentView::focusOutEvent(QFocusEvent* event) {
    QAbstractButton::focusOutEvent(event);
    // Only a keyboard moved elsewhere in the window ends the wait; a dialog opening over the
    // window leaves this button the window's focus widget.
    if (inert_)
        applyAvailability();
}

void MessageAttachmentView::showEvent(QShowEvent* event) {
    QAbstractButton::showEvent(event);
    // The arc timer runs only while the view is visible.
    applySpinning();
}

void MessageAttachmentView::hideEvent(QHideEvent* event) {
    QAbstractButton::hideEvent(event);
    applySpinning();
}

int MessageAttachmentView::markRoom() const {
    // A label takes no keyboard, and so shows no mark.
    return model_.content == AttachmentContent::label ? 0 : kFocusMarkRoom;
}

double MessageAttachmentView::textWidth(int width) const {
    const bool icon = model_.content == AttachmentContent::downloadButton ||
                      model_.content == AttachmentContent::label;
    // With a label (no mark room) at width 200, the text gets 200 - 0 - 24 = 176. The floor of 1
    // keeps a narrow view from laying text out at zero or negative width.
    return std::max(1.0, width - 2 * markRoom() - (icon ? iconSide + iconGap : 0));
}

int MessageAttachmentView::heightForWidth(int width) const {
    const double title = title_.layout(textWidth(width)).height() + 2 * markRoom();
    // The height is never below minimumHeight (44 by default), even for one short line. Fractional
    // text heights round up.
    return static_cast<int>(std::ceil(std::max(model_.minimumHeight, title)));
}

QSize MessageAttachmentView::sizeHint() const {
    // The natural width is measured within a cap of 320.
    const int width = naturalWidth(320);
    return {width, heightForWidth(width)};
}

int MessageAttachmentView::naturalWidth(int maxWidth) const {
    // Progress shows only the 16-point arc plus the mark room on each side.
    if (model_.content == AttachmentContent::downloadProgress)
        return 16 + 2 * markRoom();
    const double icon =
        (model_.content == AttachmentContent::downloadWorkingText ? 0 : iconSide + iconGap) +
        2 * markRoom();
    // The icon's share is taken from maxWidth before the title is measured. For a label with
    // maxWidth 320, the title gets at most 296, and the result is 24 plus the title's natural
    // width, rounded up.
    return static_cast<int>(std::ceil(icon + title_.naturalWidth(std::max(1.0, maxWidth - icon))));
}

void MessageAttachmentView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // In the room along the edges, clear of the icon and the title.
    paintFocusMark(painter, *this, QRectF(rect()), 6);
    // A label keeps no room: its icon stands at the edge, as its title's place counts it.
    const int room = markRoom();
    const QRect content = rect().adjusted(room, room, -room, -room);
    // A busy button draws at half opacity; a label never fades.
    if (model_.content != AttachmentContent::label && !model_.enabled)
        painter.setOpacity(0.5);
    const QColor color = toQColor(model_.color);
    if (model_.content == AttachmentContent::downloadProgress) {
        // At the leading edge, where the download button's icon stood.
        const QRect ring = inLayoutDirection(*this, QRect(markRoom(), (height() - 16) / 2, 16, 16));
        painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
        // Angles are in sixteenths of a degree. The arc sweeps 270 degrees from 90 - angle_, so
        // the quarter gap moves clockwise as angle_ grows.
        painter.drawArc(QRectF(ring.x(), (height() - 16) / 2.0, 16, 16), (90 - angle_) * 16,
                        270 * 16);
        return;
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    double textX = 0;
    if (model_.content != AttachmentContent::downloadWorkingText) {
        // In a right-to-left layout the icon sits flush with the content's right edge. The +1 is
        // needed because QRect::right is one less than left plus width.
        const QRectF box(rtl ? content.right() + 1 - iconSide : content.left(),
                         (height() - iconSide) / 2, iconSide, iconSide);
        if (model_.content == AttachmentContent::label) {
            painter.save();
            painter.translate(box.topLeft());
            QPen pen(color, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            painter.setPen(pen);
            painter.drawPath(
                iconPath(VelmoraWidgetIconKind::paperclip, QRectF(0, 0, iconSide, iconSide)));
            painter.restore();
        } else {
            paintDownloadIcon(painter, box, color);
        }
        // In a right-to-left layout the text starts at the left and the icon follows it. textWidth
        // already leaves the icon's room, so the two do not overlap.
        textX = rtl ? 0 : iconSide + iconGap;
    }
    textX += markRoom();
    title_.setLayoutDirection(layoutDirection());
    // The title is laid out at the same width heightForWidth measured, so it fits the height the
    // layout gave.
    const QSizeF size = title_.layout(textWidth(width()));
    title_.paint(painter, QPointF(textX, (height() - size.height()) / 2));
}

} // namespace velmora::detail
