#include "views/keyboard/scroll_area_focus_mark.hpp"

#include "platform/qt_child.hpp"
#include "views/keyboard/focus_mark.hpp"
#include "views/keyboard/focus_mark_outside.hpp"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QFocusFrame>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariant>

#include <algorithm>

namespace velmora::detail {

namespace {

constexpr const char* kFocusMarkRow = "velmoraFocusMarkRow";

/// Scrolls `bar` the least that shows the span from `start` to `end` (measured along the bar
/// from where its value starts: the top, or the leading edge) whole in a viewport `size` long. A
/// span longer than the viewport shows its start, where it is read from, with its mark's edge
/// there: a card cut at both ends shows neither where it begins nor its mark.
void bringIntoView(QScrollBar& bar, int start, int end, int size) {
    const int value = bar.value();
    if (size <= 0)
        return;
    if (end - start > size)
        bar.setValue(start);
    else if (start < value || end > value + size)
        bar.setValue(start < value ? start : end - size);
}

/// The ring, on a frame laid over the whole area while the area has the keyboard, and hidden
/// otherwise: it lies in the room around the viewport, and the area, its rows and their repaints
/// are left as they are. The frame is clear to
/// the mouse, and no element of the accessibility tree (which offers a scroll area's viewport
/// and scroll bars, and never a focus frame).
class ScrollAreaFocusFrame final : public QFocusFrame {
public:
    ScrollAreaFocusFrame(QAbstractScrollArea& area, double radius)
        : QFocusFrame(&area), area_(area), radius_(radius) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
        area.installEventFilter(this);
        area.viewport()->installEventFilter(this);
        // Wherever the keyboard goes inside the area, and wherever the content moves it to, it is
        // scrolled into view with its mark.
        if (auto* scroll = qobject_cast<QScrollArea*>(&area)) {
            QObject::connect(qApp, &QApplication::focusChanged, this,
                             [this](QWidget*, QWidget* now) {
                                 if (now && area_.viewport()->isAncestorOf(now))
                                     keepKeyboardInViewSoon();
                             });
            if (QWidget* content = scroll->widget())
                content->installEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Resize:
            if (watched != &area_ && watched != area_.viewport())
                keepKeyboardInViewSoon(); // the content grew or shrank under the keyboard
            else if (watched == &area_)
                place();
            break;
        case QEvent::Paint:
            // The area's own painting is its frame only: the room stays clear for the mark.
            return watched == &area_;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // A press on the viewport, or one its content left unhandled: the area keeps the
            // keyboard, and the visitor is on the mouse.
            if (watched == area_.viewport() && area_.hasFocus())
                focusMarkMousePressed(area_);
            break;
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            if (watched == &area_)
                place();
            break;
        default:
            break;
        }
        return false;
    }

    void paintEvent(QPaintEvent*) override {
        // Whether the keyboard or the mouse gave the area its focus is known only once the focus
        // event has been seen through: decided here, when it shows.
        if (!showsFocusMark(area_))
            return;
        QPainter painter(this);
        paintFocusRing(painter, QRectF(rect()), radius_, focusMarkColors(area_));
    }

private:
    // Once the layouts have settled, and a view holding the keyboard for a control has said so.
    void keepKeyboardInViewSoon() {
        QMetaObject::invokeMethod(
            this, [this] { keepKeyboardInView(); }, Qt::QueuedConnection);
    }

    void keepKeyboardInView() {
        auto* scroll = qobject_cast<QScrollArea*>(&area_);
        QWidget* focus = area_.window()->focusWidget();
        if (!scroll || !focus || !area_.viewport()->isAncestorOf(focus))
            return;
        QWidget* target = focusMarkHeldFor(*focus);
        if (!target && focus->focusPolicy() != Qt::NoFocus)
            target = focus;
        QWidget* content = scroll->widget();
        if (!target || !target->isVisible() || !content || !content->isAncestorOf(target))
            return;
        // The whole of what shows the keyboard: the control, the ring outside it and its row.
        const QRect shown = keyboardShownRect(*target);
        const QRect inContent(target->mapTo(content, shown.topLeft()), shown.size());
        bringIntoView(*scroll->verticalScrollBar(), inContent.top(), inContent.bottom() + 1,
                      scroll->viewport()->height());
        // Right to left, the horizontal bar counts from the content's right edge.
        const bool fromRight = scroll->layoutDirection() == Qt::RightToLeft;
        const int width = content->width();
        bringIntoView(*scroll->horizontalScrollBar(),
                      fromRight ? width - inContent.right() - 1 : inContent.left(),
                      fromRight ? width - inContent.left() : inContent.right() + 1,
                      scroll->viewport()->width());
    }

    void place() {
        const bool focused = area_.hasFocus();
        if (focused) {
            setGeometry(area_.rect());
            raise();
        }
        setVisible(focused);
    }

    QAbstractScrollArea& area_;
    double radius_;
};

} // namespace

void followScrollAreaFocusMark(QAbstractScrollArea& area, double radius) {
    followFocusMark(area);
    // The viewport and the scroll bars lie inside the mark's room: a frame as wide as the room,
    // which the area never paints (see the frame's filter).
    area.setFrameStyle(QFrame::Box | QFrame::Plain);
    area.setLineWidth(kFocusMarkRoom);
    makeQtChild<ScrollAreaFocusFrame>(area, radius); // owned by the area
}

void setFocusMarkRow(QWidget& control, QWidget& row) {
    if (row.isAncestorOf(&control))
        control.setProperty(kFocusMarkRow, QVariant::fromValue(static_cast<QObject*>(&row)));
}

QRect keyboardShownRect(const QWidget& control) {
    QRect shown = control.rect();
    if (const QWidget* frame = focusMarkOutsideFrame(control))
        if (const QWidget* holder = frame->parentWidget()) {
            // Once placed around the control (it follows the control's moves a turn later).
            const QRect ring(control.mapFrom(holder, frame->pos()), frame->size());
            if (ring.contains(control.rect()))
                shown |= ring;
        }
    // The row holds the control, so it is there as long as the control is.
    const auto* row =
        qobject_cast<const QWidget*>(control.property(kFocusMarkRow).value<QObject*>());
    if (row && row->isAncestorOf(&control))
        shown |= QRect(control.mapFrom(row, QPoint(0, 0)), row->size());
    return shown;
}

int paddingInsideFocusMarkFrame(int padding) {
    return std::max(0, padding - kFocusMarkRoom);
}

} // namespace velmora::detail
