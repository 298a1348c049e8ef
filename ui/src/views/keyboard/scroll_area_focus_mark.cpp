#include "views/keyboard/scroll_area_focus_mark.hpp"

#include "platform/qt_child.hpp"
#include "views/keyboard/focus_mark.hpp"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QFocusFrame>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>

namespace velmora::detail {

namespace {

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
        if (target && target->isVisible())
            scroll->ensureWidgetVisible(target, 0, 0);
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

int paddingInsideFocusMarkFrame(int padding) {
    return std::max(0, padding - kFocusMarkRoom);
}

} // namespace velmora::detail
