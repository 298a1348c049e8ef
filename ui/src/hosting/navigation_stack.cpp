#include "hosting/stack_pages.hpp"
#include "platform/qt_child.hpp"
#include "velmora/ui/widget_hosting.hpp"
#include "views/panel/screen_fade.hpp"

#include <QPropertyAnimation>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

namespace velmora {

namespace {

constexpr int kCrossDissolveMilliseconds = 200;
constexpr int kSlideMilliseconds = 250;

} // namespace

namespace detail {

class NavigationStackPrivate {
public:
    void animateIn(QWidget* page, VelmoraWidgetNavigationStack::Transition transition) const;

    /// The pages, bottom first; the current one is the top.
    QStackedWidget* stack = nullptr;
    /// Over the pages: a cross-dissolve fades the new top page in from the stack's background.
    ScreenFade* veil = nullptr;
};

} // namespace detail

VelmoraWidgetNavigationStack::VelmoraWidgetNavigationStack(QWidget* parent)
    : QWidget(parent), d_(std::make_unique<detail::NavigationStackPrivate>()) {
    auto* layout = detail::makeQtChild<QVBoxLayout>(this);
    layout->setContentsMargins(0, 0, 0, 0);
    d_->stack = detail::makeQtChild<QStackedWidget>(this);
    layout->addWidget(d_->stack);
    d_->veil = detail::makeQtChild<detail::ScreenFade>(d_->stack);
}

VelmoraWidgetNavigationStack::~VelmoraWidgetNavigationStack() {
    // Pages go with the stack, except a widget its host holds: that one is the host's to end.
    for (QWidget* page : pages())
        detail::releaseHostHeldPage(page);
}

void VelmoraWidgetNavigationStack::push(QWidget* page, Transition transition) {
    if (!page)
        throw std::invalid_argument("A navigation stack cannot push a null page.");
    if (contains(page))
        throw std::invalid_argument("The page is already on this navigation stack.");
    d_->stack->addWidget(page);
    d_->stack->setCurrentWidget(page);
    d_->animateIn(page, transition);
}

QWidget* VelmoraWidgetNavigationStack::pop(Transition transition) {
    QWidget* page = top();
    if (page)
        remove(page, transition);
    return page;
}

bool VelmoraWidgetNavigationStack::remove(QWidget* page, Transition transition) {
    const int index = page ? d_->stack->indexOf(page) : -1;
    if (index < 0)
        return false;
    const bool wasTop = index == d_->stack->count() - 1;
    // Only the top page is current: removing it uncovers the one below, removing a covered one
    // leaves the top where it is.
    d_->stack->removeWidget(page);
    if (wasTop && d_->stack->count() > 0) {
        d_->stack->setCurrentIndex(d_->stack->count() - 1);
        d_->animateIn(d_->stack->currentWidget(), transition);
    }
    page->hide();
    Q_EMIT pageRemoved(page);
    return true;
}

QWidget* VelmoraWidgetNavigationStack::top() const {
    return d_->stack->count() > 0 ? d_->stack->widget(d_->stack->count() - 1) : nullptr;
}

int VelmoraWidgetNavigationStack::count() const {
    return d_->stack->count();
}

bool VelmoraWidgetNavigationStack::contains(const QWidget* page) const {
    return page && d_->stack->indexOf(page) >= 0;
}

std::vector<QWidget*> VelmoraWidgetNavigationStack::pages() const {
    std::vector<QWidget*> result;
    for (int i = 0; i < d_->stack->count(); ++i)
        result.push_back(d_->stack->widget(i));
    return result;
}

VelmoraWidgetNavigationStack* VelmoraWidgetNavigationStack::of(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* stack = qobject_cast<VelmoraWidgetNavigationStack*>(w))
            return stack;
    return nullptr;
}

void detail::NavigationStackPrivate::animateIn(
    QWidget* page, VelmoraWidgetNavigationStack::Transition transition) const {
    using Transition = VelmoraWidgetNavigationStack::Transition;
    switch (transition) {
    case Transition::none:
        return;
    case Transition::crossDissolve:
        // The page itself shows through a veil that clears: an opacity effect on a page holding
        // scroll areas would keep painting the page it covers until it ends.
        veil->start(stack->palette().color(stack->backgroundRole()), kCrossDissolveMilliseconds);
        return;
    case Transition::standard: {
        auto* slide = detail::makeQtChild<QPropertyAnimation>(page, "pos", page);
        slide->setDuration(kSlideMilliseconds);
        slide->setStartValue(QPoint(stack->width(), 0));
        slide->setEndValue(QPoint(0, 0));
        slide->setEasingCurve(QEasingCurve::OutCubic);
        slide->start(QAbstractAnimation::DeleteWhenStopped);
        return;
    }
    }
}

} // namespace velmora
