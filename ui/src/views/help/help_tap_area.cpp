/*
 * Implements a button whose children ignore the mouse, so a press anywhere in its rectangle clicks
 * it, and which paints its own fill, border, top rule, pressed tint, icon badge and focus mark.
 * Margins are stored as leading and trailing and turned into left and right by applyMargins, which
 * also folds in the focus mark's room according to whether a shape is drawn or the mark lies
 * outside. The first area constructed installs an accessibility factory that exposes every area as
 * a childless button whose press action clicks it. Callers add children, set margins and an
 * optional icon, then call finish so the size hint is recomputed.
 */
#include "views/help/help_tap_area.hpp"

#include "platform/qt_child.hpp"
#include "platform/qt_conversions.hpp"
#include "platform/size_policy.hpp"
#include "views/keyboard/focus_mark.hpp"
#include "views/keyboard/focus_mark_outside.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QBoxLayout>
#include <QEvent>
#include <QPainter>

#include <algorithm>

namespace velmora::detail {

namespace {

/// A tap area as one button for assistive technology, named as the area is: the texts inside
/// it are its label, not elements of their own (the contact card's detail is not read out).
class TapAreaAccessible final : public QAccessibleWidget {
public:
    // Keeps the area to read its pressed and enabled state when assistive technology asks; the
    // base gives it the Button role.
    explicit TapAreaAccessible(HelpTapArea* area)
        : QAccessibleWidget(area, QAccessible::Button), area_(area) {}

    // Reporting no children makes the inner texts the button's label; the three overrides below
    // keep lookup by index and by point consistent with that.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    // The pressed flag follows isDown, so a held press is reported while the mouse or key is down.
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.pressed = area_->isDown();
        return state;
    }
    // Press is listed first, ahead of whatever the base widget offers.
    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    // Press clicks only an enabled area and otherwise does nothing; any other action name goes to
    // the base.
    void doAction(const QString& action) override {
        if (action != pressAction())
            QAccessibleWidget::doAction(action);
        else if (area_->isEnabled())
            area_->click();
    }

private:
    HelpTapArea* area_;
};

// Returns an interface only for HelpTapArea objects and nullptr for anything else, so other
// objects are left to Qt's other factories.
QAccessibleInterface* tapAreaAccessible(const QString&, QObject* object) {
    if (auto* area = qobject_cast<HelpTapArea*>(object))
        return makeQtChild<TapAreaAccessible>(area);
    return nullptr;
}

} // namespace

HelpTapArea::HelpTapArea(const Look& look, QWidget* parent) : QAbstractButton(parent), look_(look) {
    // A function-local static: the factory is installed once, by the first area constructed, and
    // stays installed for the rest of the process.
    static const bool accessible = [] {
        QAccessible::installFactory(&tapAreaAccessible);
        return true;
    }();
    (void)accessible;
    // This is the class's own minimumHeight(), not QWidget's: it adds the mark's room when the
    // look draws a shape.
    setSizePolicy(heightForWidthPolicy(QSizePolicy::Preferred));
    setMinimumHeight(minimumHeight());
    followFocusMark(*this);
    // The layout gets its margins from applyMargins, which keeps the mark's room even before
    // setMargins has been called.
    makeQtChild<QHBoxLayout>(this);
    applyMargins();
}

void HelpTapArea::setLook(const Look& look) {
    // Returning on an equal look spares a relayout and repaint when a palette push changes
    // nothing.
    if (look == look_)
        return;
    look_ = look;
    setMinimumHeight(minimumHeight());
    applyMargins();
    update();
}

void HelpTapArea::add(QWidget* child, int stretch) {
    // Without this the child would take the press and the area would never see the click.
    child->setAttribute(Qt::WA_TransparentForMouseEvents);
    static_cast<QHBoxLayout*>(layout())->addWidget(child, stretch, Qt::AlignVCenter);
}

// Margins go through applyMargins so layout direction and the mark's room are applied; spacing
// needs neither.
void HelpTapArea::setMargins(int leading, int top, int trailing, int bottom, int spacing) {
    margins_ = QMargins(leading, top, trailing, bottom);
    applyMargins();
    layout()->setSpacing(spacing);
}

void HelpTapArea::keepMarkOutside() {
    // Calling this more than once changes nothing; the first call drops the mark's room from the
    // minimum height and margins and repaints.
    if (markOutside_)
        return;
    markOutside_ = true;
    followFocusMarkOutside(*this, 0);
    setMinimumHeight(minimumHeight());
    applyMargins();
    update();
}

void HelpTapArea::applyMargins() {
    // A layout keeps its margins on the sides they were given whatever the direction. An area
    // that draws a shape keeps the focus mark's room around it; one that draws none shows only
    // its row, which keeps its place: the room comes out of the margins. One whose mark lies
    // outside keeps its margins as they are.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QMargins room(kFocusMarkRoom, kFocusMarkRoom, kFocusMarkRoom, kFocusMarkRoom);
    // For a leading margin of 16 and a mark room R: a mark outside gives 16; a shape gives 16 + R;
    // no shape gives 16, or R when R is larger.
    const QMargins m = markOutside_   ? margins_
                       : drawsShape() ? margins_ + room
                                      : QMargins(std::max(margins_.left(), kFocusMarkRoom),
                                                 std::max(margins_.top(), kFocusMarkRoom),
                                                 std::max(margins_.right(), kFocusMarkRoom),
                                                 std::max(margins_.bottom(), kFocusMarkRoom));
    // In a right-to-left layout the leading margin lands on the right.
    layout()->setContentsMargins(rtl ? m.right() : m.left(), m.top(), rtl ? m.left() : m.right(),
                                 m.bottom());
}

void HelpTapArea::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    // Margins were placed by side, so a direction change has to place them again.
    if (event->type() == QEvent::LayoutDirectionChange)
        applyMargins();
}

void HelpTapArea::setIcon(const VelmoraWidgetIconView& icon, const QColor& badge, int side) {
    // A later call only swaps icon and badge: `side` is then ignored and the square keeps the size
    // it was first given.
    if (icon_) {
        icon_->view = icon;
        icon_->badge = badge;
        update();
        return;
    }
    // The room only reserves a square in the row; paintEvent draws badge and icon into it, so no
    // widget of its own exists.
    auto* room = makeQtChild<DecorationRoom>(side);
    layout()->addItem(room);
    icon_ = Icon{icon, badge, room};
}

void HelpTapArea::finish() {
    updateGeometry();
}

bool HelpTapArea::drawsShape() const {
    return look_.fill || look_.border || look_.topRule;
}

int HelpTapArea::minimumHeight() const {
    // The look's height is truncated to int; the mark's room is added only when a shape is drawn
    // inside the bounds.
    const int least = static_cast<int>(look_.minimumHeight);
    return drawsShape() && !markOutside_ ? withFocusMarkRoom(least) : least;
}

QSize HelpTapArea::sizeHint() const {
    return layout()->sizeHint().expandedTo(QSize(0, minimumHeight()));
}

void HelpTapArea::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // With the mark inside, fill and border are drawn within its room so the mark around them
    // stays clear.
    const QRect content = markOutside_ ? rect() : focusMarkContent(rect());
    if (look_.fill)
        p.fillRect(content, toQColor(*look_.fill));
    if (isDown())
        p.fillRect(content, QColor(127, 127, 127, 30));
    if (look_.border) {
        p.setPen(QPen(toQColor(*look_.border), 1));
        // Half-pixel inset puts the 1-pixel line wholly inside the content rectangle.
        p.drawRect(QRectF(content).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    if (look_.topRule)
        p.fillRect(QRect(content.left(), content.top(), content.width(), 1),
                   toQColor(*look_.topRule));
    if (icon_) {
        // The square is where the layout put the room, so the icon follows the row's direction and
        // margins.
        const QRect square = icon_->room->square();
        p.fillRect(square, icon_->badge);
        icon_->view.paint(p, square, layoutDirection());
    }
    // Square, as the cards are.
    if (!markOutside_)
        paintFocusMark(p, *this, QRectF(rect()), 0);
}

} // namespace velmora::detail
