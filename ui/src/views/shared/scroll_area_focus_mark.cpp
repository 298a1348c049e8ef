#include "views/shared/scroll_area_focus_mark.hpp"

#include "platform/qt_child.hpp"
#include "views/shared/focus_mark.hpp"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QFocusFrame>
#include <QPainter>

namespace velmora::detail {

namespace {

/// The ring, on a frame laid over the whole area while the area has the keyboard, and hidden
/// otherwise: the area, its rows and their repaints are left as they are. The frame is clear to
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
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // A press on the viewport, or one its content left unhandled: the area keeps the
            // keyboard, and the visitor is on the mouse.
            if (watched == area_.viewport() && area_.hasFocus())
                focusMarkMousePressed(area_);
            break;
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::Resize:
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
    makeQtChild<ScrollAreaFocusFrame>(area, radius); // owned by the area
}

} // namespace velmora::detail
