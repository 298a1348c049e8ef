#include "views/keyboard/focus_mark_outside.hpp"

#include "platform/qt_child.hpp"
#include "views/keyboard/focus_mark.hpp"

#include <QApplication>
#include <QEvent>
#include <QFocusFrame>
#include <QPainter>
#include <QPointer>

#include <vector>

namespace velmora::detail {

namespace {

constexpr const char* kOutsideFrame = "velmoraFocusMarkOutsideFrame";

/// A focus frame of the platform's kind, so that assistive technology passes over it, painted
/// with the widget's own ring.
class OutsideFocusFrame final : public QFocusFrame {
public:
    OutsideFocusFrame(QWidget& control, double radius)
        : QFocusFrame(control.parentWidget()), control_(&control), radius_(radius) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        control.installEventFilter(this);
        // The keyboard moving anywhere may give the control its mark or take it away (a view
        // holding the keyboard for it included).
        QObject::connect(qApp, &QApplication::focusChanged, this, [this] { update(); });
        placeSoon();
    }
    ~OutsideFocusFrame() override {
        if (control_)
            control_->removeEventFilter(this);
        for (const auto& between : between_)
            if (between)
                between->removeEventFilter(this);
    }
    OutsideFocusFrame(const OutsideFocusFrame&) = delete;
    OutsideFocusFrame& operator=(const OutsideFocusFrame&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != control_) {
            // A widget between the control and the one the frame lies on moved the control.
            if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
                placeSoon();
            return false;
        }
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
        case QEvent::ZOrderChange:
            placeSoon();
            break;
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::DynamicPropertyChange:
        case QEvent::EnabledChange:
            update();
            break;
        default:
            break;
        }
        return false;
    }

    void paintEvent(QPaintEvent*) override {
        if (!control_ || !control_->isVisible() || !showsFocusMark(*control_))
            return;
        QPainter painter(this);
        paintFocusRing(painter, QRectF(rect()), radius_, focusMarkColors(*control_));
    }

private:
    // Once the layout that moved the control has finished: showing the frame on a widget lays
    // that widget out at once, which must not happen inside its own layout's pass.
    void placeSoon() {
        if (placing_)
            return;
        placing_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                placing_ = false;
                place();
            },
            Qt::QueuedConnection);
    }

    // Around the control, on the nearest widget that holds the whole ring (a card whose edges
    // the control reaches hands it to the screen around the card).
    void place() {
        // Kept shown once placed (showing a widget lays out those around it at once): around a
        // hidden control it draws nothing.
        if (!control_ || !control_->parentWidget() || !control_->isVisible()) {
            update();
            return;
        }
        const QMargins room(kFocusMarkWidth, kFocusMarkWidth, kFocusMarkWidth, kFocusMarkWidth);
        QWidget* holder = control_->parentWidget();
        QRect ring = control_->geometry().marginsAdded(room);
        while (!holder->rect().contains(ring) && holder->parentWidget() && !holder->isWindow()) {
            ring.translate(holder->pos());
            holder = holder->parentWidget();
        }
        if (parentWidget() != holder)
            setParent(holder);
        // Whatever lies between moves the control on the holder without moving it on its parent.
        std::vector<QPointer<QWidget>> between;
        for (QWidget* w = control_->parentWidget(); w && w != holder; w = w->parentWidget())
            between.emplace_back(w);
        if (between != between_) {
            for (const auto& old : between_)
                if (old)
                    old->removeEventFilter(this);
            between_ = std::move(between);
            for (const auto& now : between_)
                now->installEventFilter(this);
        }
        setGeometry(ring);
        if (isHidden()) {
            raise();
            show();
        }
        update();
    }

    QPointer<QWidget> control_;
    std::vector<QPointer<QWidget>> between_;
    double radius_;
    bool placing_ = false;
};

/// On the control: its frame, which lies on another widget and goes with the control.
class OutsideFrameLink final : public QObject {
public:
    OutsideFrameLink(QWidget& control, OutsideFocusFrame* frame)
        : QObject(&control), frame_(frame) {
        setObjectName(kOutsideFrame);
    }
    ~OutsideFrameLink() override {
        if (frame_)
            frame_->deleteLater();
    }
    OutsideFrameLink(const OutsideFrameLink&) = delete;
    OutsideFrameLink& operator=(const OutsideFrameLink&) = delete;

    QWidget* frame() const { return frame_; }

private:
    QPointer<OutsideFocusFrame> frame_;
};

} // namespace

void followFocusMarkOutside(QWidget& control, double radius) {
    if (focusMarkOutsideFrame(control))
        return;
    if (!followsFocusMark(control))
        followFocusMark(control);
    // Owned by the control's parent (or the widget around it that holds the ring), and by the
    // control through the link.
    makeQtChild<OutsideFrameLink>(control, makeQtChild<OutsideFocusFrame>(control, radius));
}

QWidget* focusMarkOutsideFrame(const QWidget& control) {
    const auto* link =
        control.findChild<OutsideFrameLink*>(kOutsideFrame, Qt::FindDirectChildrenOnly);
    return link ? link->frame() : nullptr;
}

} // namespace velmora::detail
