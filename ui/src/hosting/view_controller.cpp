#include "hosting/host_keyboard.hpp"
#include "hosting/hosting_model.hpp"
#include "hosting/stack_pages.hpp"
#include "platform/qt_child.hpp"
#include "platform/qt_conversions.hpp"
#include "velmora/client.hpp"
#include "velmora/error.hpp"
#include "velmora/ui/widget_client.hpp"
#include "velmora/ui/widget_hosting.hpp"
#include "velmora/ui/widget_view.hpp"
#include "views/shared/widget_view_model.hpp"

#include <QApplication>
#include <QHideEvent>
#include <QPropertyAnimation>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include <cmath>
#include <memory>
#include <optional>
#include <utility>

namespace velmora {

using namespace detail;

namespace {

constexpr int kCrossDissolveMilliseconds = 200;

std::shared_ptr<VelmoraPlatformSettings>
orDesktopSettings(std::shared_ptr<VelmoraPlatformSettings> settings) {
    if (settings)
        return settings;
    return std::make_shared<VelmoraDesktopPlatformSettings>();
}

VelmoraError hostingError(VelmoraErrorCode code, std::string message) {
    return VelmoraError(code, std::move(message));
}

int points(double value) {
    return static_cast<int>(std::lround(value));
}

} // namespace

namespace detail {

class WidgetViewControllerPrivate {
public:
    enum class Placement { none, modal, pushed, embedded };

    WidgetViewControllerPrivate(VelmoraWidgetViewController& host,
                                std::shared_ptr<VelmoraWidgetController> c,
                                VelmoraWidgetExperience e,
                                std::shared_ptr<VelmoraPlatformSettings> s)
        : q(host), controller(std::move(c)), experience(std::move(e)),
          settings(orDesktopSettings(std::move(s))),
          profileReducedMotion(experience.requiresForcedReducedMotion()) {}

    // Checks the options in their order (the controller's first), then builds the controller.
    static std::unique_ptr<WidgetViewControllerPrivate>
    make(VelmoraWidgetViewController& host, boost::asio::any_io_executor mainExecutor,
         VelmoraWidgetViewControllerOptions options) {
        auto controller = VelmoraWidgetController::create(
            std::move(mainExecutor), {.client = std::move(options.client),
                                      .configurationLoaded = options.configurationLoaded,
                                      .navigation = std::move(options.navigation),
                                      .preparedState = std::move(options.preparedState),
                                      .hostActionIds = std::move(options.hostActionIds),
                                      .hostActionContext = std::move(options.hostActionContext),
                                      .draftStore = VelmoraWidgetDraftStore::shared()});
        if (!options.experience) {
            throw VelmoraError(VelmoraErrorCode::invalidConfig, "experience is required.");
        }
        return std::make_unique<WidgetViewControllerPrivate>(host, std::move(controller),
                                                             std::move(*options.experience),
                                                             std::move(options.settings));
    }

    static WidgetViewControllerPrivate& of(VelmoraWidgetViewController& widget) {
        return *widget.d_;
    }

    bool shouldCrossFade() const {
        return shouldCrossFadeTransitions(profileReducedMotion, settings->values());
    }
    static bool effectiveAnimated(bool animated) {
        return animated && QApplication::isEffectEnabled(Qt::UI_General);
    }
    /// The panel, built the first time it is needed: a widget that is made and not yet opened
    /// costs its host's start nothing.
    VelmoraWidgetScreen& ensureScreen();
    void appear();
    void leaveForGood();
    /// The window a modal widget stands over was destroyed.
    void hostWindowGone();
    void applySurface();
    /// Draws the widget in `experience`: a new screen over the same controller.
    void applyExperience(VelmoraWidgetExperience experience);
    void installLifecycleObservers();
    void removeLifecycleObservers();

    VelmoraWidgetViewController& q;
    std::shared_ptr<VelmoraWidgetController> controller;
    VelmoraWidgetExperience experience;
    std::shared_ptr<VelmoraPlatformSettings> settings;
    VelmoraPlatformSettings::Subscription settingsSubscription;
    VelmoraWidgetHostPresentation hostPresentation = VelmoraWidgetHostPresentation::modal;
    std::function<void()> onHostDismissed;
    bool profileReducedMotion = false;
    bool embeddedVisible = true;
    Placement placement = Placement::none;
    /// The window watched for minimising while the widget shows.
    QPointer<QWidget> observedWindow;
    QPointer<VelmoraWidgetNavigationStack> stack;
    QMetaObject::Connection stackConnection;
    /// Pushed without a Qt parent: the host holds it, and the stack gives it back, parentless,
    /// when it leaves.
    bool hostHeldPage = false;
    /// Watches the destruction of the window a modal widget stands over.
    QMetaObject::Connection hostWindowConnection;
    /// Null until the widget first shows (or a host asks for it).
    VelmoraWidgetScreen* screen = nullptr;
    /// A design given while the widget was on screen: it takes over once the widget leaves.
    std::optional<VelmoraWidgetExperience> pendingExperience;
};

} // namespace detail

using Placement = WidgetViewControllerPrivate::Placement;

VelmoraWidgetViewController::VelmoraWidgetViewController(boost::asio::any_io_executor mainExecutor,
                                                         VelmoraWidgetViewControllerOptions options)
    : QWidget(options.parent),
      d_(WidgetViewControllerPrivate::make(*this, std::move(mainExecutor), std::move(options))) {
    auto& d = *d_;
    setObjectName("velmora.widget.host");
    auto* layout = makeQtChild<QVBoxLayout>(this);
    const auto insets = hostSafeAreaInsets(d.experience.platformOverride);
    layout->setContentsMargins(points(insets.left), points(insets.top), points(insets.right),
                               points(insets.bottom));
    // The margins show the design's surface, never the desktop's window colour.
    setAutoFillBackground(true);
    d.applySurface();
    d.settingsSubscription = d.settings->observe([this] { d_->applySurface(); });
    d.controller->mount();
}

VelmoraWidgetViewController::~VelmoraWidgetViewController() {
    // Destroyed while on screen (an embedded child removed by its host, or the host's window
    // going with the widget on it): that is leaving for good too.
    d_->pendingExperience.reset();
    d_->hostHeldPage = false;
    d_->leaveForGood();
}

const std::shared_ptr<VelmoraWidgetController>&
VelmoraWidgetViewController::widgetController() const noexcept {
    return d_->controller;
}

const VelmoraWidgetExperience& VelmoraWidgetViewController::experience() const noexcept {
    return d_->experience;
}

VelmoraWidgetScreen& VelmoraWidgetViewController::widgetScreen() const noexcept {
    return d_->ensureScreen();
}

VelmoraWidgetScreen& detail::WidgetViewControllerPrivate::ensureScreen() {
    if (screen)
        return *screen;
    screen = makeQtChild<VelmoraWidgetScreen>(controller, experience, settings, &q);
    q.layout()->addWidget(screen);
    // Built as it first shows: among a host's controls it takes the place the host gave it, not
    // the end of the window's keyboard order.
    if (!q.isWindow())
        placeInKeyboardOrder(*screen, hostSlot(q));
    // Built as the widget appears: shown and laid out before its first frame. A window or a
    // page the host hid the panel of keeps it hidden.
    if (!embeddedVisible && (placement == Placement::modal || placement == Placement::pushed))
        screen->hide();
    else if (q.isVisible())
        screen->show();
    q.layout()->activate();
    return *screen;
}

VelmoraWidgetHostPresentation VelmoraWidgetViewController::hostPresentation() const noexcept {
    return d_->hostPresentation;
}

const std::function<void()>& VelmoraWidgetViewController::onHostDismissed() const noexcept {
    return d_->onHostDismissed;
}

void VelmoraWidgetViewController::setOnHostDismissed(std::function<void()> callback) {
    d_->onHostDismissed = std::move(callback);
}

void VelmoraWidgetViewController::setExperience(VelmoraWidgetExperience experience) {
    auto& d = *d_;
    if (d.placement != Placement::none) {
        d.pendingExperience = std::move(experience);
        return;
    }
    d.pendingExperience.reset();
    d.applyExperience(std::move(experience));
}

void detail::WidgetViewControllerPrivate::applyExperience(VelmoraWidgetExperience e) {
    if (e == experience)
        return;
    experience = std::move(e);
    profileReducedMotion = experience.requiresForcedReducedMotion();
    const auto insets = hostSafeAreaInsets(experience.platformOverride);
    q.layout()->setContentsMargins(points(insets.left), points(insets.top), points(insets.right),
                                   points(insets.bottom));
    applySurface();
    if (!screen)
        return;
    // The screen's views take their design when built: off screen, the next showing builds
    // the new one. The old one goes once the event loop is back: this may run from inside one
    // of its own handlers (its close button).
    auto* replaced = std::exchange(screen, nullptr);
    q.layout()->removeWidget(replaced);
    replaced->hide();
    replaced->deleteLater();
    if (q.isVisible())
        ensureScreen();
}

bool VelmoraWidgetViewController::embeddedVisible() const noexcept {
    return d_->embeddedVisible;
}

void detail::WidgetViewControllerPrivate::applySurface() {
    QPalette palette = q.palette();
    palette.setColor(QPalette::Window, toQColor(hostSurfaceColor(experience.appearance,
                                                                 settings->values().colorScheme)));
    q.setPalette(palette);
}

void VelmoraWidgetViewController::show(QWidget* from, VelmoraWidgetHostPresentation mode,
                                       bool animated) {
    auto& d = *d_;
    if (d.placement != Placement::none)
        throw hostingError(VelmoraErrorCode::requestInProgress, "Velmora widget is already shown.");
    if (!from)
        throw hostingError(VelmoraErrorCode::invalidConfig,
                           "Velmora widget needs a host widget to be shown from.");
    d.hostPresentation = mode;
    const bool crossFade = d.shouldCrossFade();
    const bool moving = d.effectiveAnimated(animated);

    if (mode == VelmoraWidgetHostPresentation::push) {
        auto* stack = VelmoraWidgetNavigationStack::of(from);
        if (!stack)
            throw hostingError(VelmoraErrorCode::unsupported,
                               "Widget push presentation requires a navigation controller host.");
        d.placement = Placement::pushed;
        d.hostHeldPage = parentWidget() == nullptr;
        d.stack = stack;
        d.stackConnection =
            connect(stack, &VelmoraWidgetNavigationStack::pageRemoved, this, [this](QWidget* page) {
                if (page == this)
                    d_->leaveForGood();
            });
        setWindowModality(Qt::NonModal);
        d.ensureScreen();
        d.controller->open();
        using Transition = VelmoraWidgetNavigationStack::Transition;
        stack->push(this, !moving     ? Transition::none
                          : crossFade ? Transition::crossDissolve
                                      : Transition::standard);
        return;
    }

    // A window of its own over the host's window, and never that window's child: it stays with
    // its owner (the parent it was made with, or the host holding it) and only stands over the
    // host's window, as a dialog without a parent does.
    QWidget* hostWindow = from->window();
    if (hostWindow == this)
        throw hostingError(VelmoraErrorCode::invalidConfig,
                           "Velmora widget cannot be shown over itself.");
    d.placement = Placement::modal;
    if (!isWindow())
        setParent(parentWidget(), Qt::Window);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(toQString(detail::copyText(d.experience.copy, {"panel.title"})));
    setGeometry(hostWindow->geometry());
    d.ensureScreen();
    create();
    if (QWindow* over = hostWindow->windowHandle(); over && windowHandle())
        windowHandle()->setTransientParent(over);
    d.hostWindowConnection =
        connect(hostWindow, &QObject::destroyed, this, [this] { d_->hostWindowGone(); });
    d.controller->open();
    if (crossFade && moving) {
        setWindowOpacity(0);
        QWidget::show();
        auto* fade = makeQtChild<QPropertyAnimation>(this, "windowOpacity", this);
        fade->setDuration(kCrossDissolveMilliseconds);
        fade->setEndValue(1.0);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        setWindowOpacity(1);
        QWidget::show();
    }
}

void VelmoraWidgetViewController::close(bool animated) {
    auto& d = *d_;
    const bool crossFade = d.shouldCrossFade();
    const bool moving = d.effectiveAnimated(animated);
    if (d.hostPresentation == VelmoraWidgetHostPresentation::push) {
        if (d.placement != Placement::pushed || !d.stack)
            return;
        using Transition = VelmoraWidgetNavigationStack::Transition;
        // Exactly this page leaves, wherever it lies; the stack's signal ends the widget.
        d.stack->remove(this, !moving     ? Transition::none
                              : crossFade ? Transition::crossDissolve
                                          : Transition::standard);
        return;
    }
    if (d.placement != Placement::modal)
        return;
    if (crossFade && moving && isVisible()) {
        auto* fade = makeQtChild<QPropertyAnimation>(this, "windowOpacity", this);
        fade->setDuration(kCrossDissolveMilliseconds);
        fade->setEndValue(0.0);
        connect(fade, &QPropertyAnimation::finished, this, [this] { QWidget::hide(); });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
        return;
    }
    QWidget::hide();
    // A minimised window is hidden already and gets no hide event.
    d.leaveForGood();
}

void VelmoraWidgetViewController::activateEmbeddedHost() {
    auto& d = *d_;
    if (isWindow() || !window()->isVisible())
        return;
    if (d.placement == Placement::none)
        d.placement = Placement::embedded;
    d.installLifecycleObservers();
    if (d.embeddedVisible)
        d.controller->open();
}

void VelmoraWidgetViewController::setEmbeddedVisible(bool visible) {
    auto& d = *d_;
    if (d.placement == Placement::none && !isWindow())
        d.placement = Placement::embedded;
    d.embeddedVisible = visible;
    if (!visible && d.screen)
        d.screen->view().dismissKeyboard();
    if (d.placement == Placement::modal || d.placement == Placement::pushed) {
        // Hiding a window or a page would take it off the screen for good; the panel inside
        // it goes instead, and the window or page stays where the host put it.
        if (d.screen)
            d.screen->setVisible(visible);
    } else {
        setVisible(visible);
    }
    if (visible)
        d.controller->open();
    else
        d.controller->close();
}

void VelmoraWidgetViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    d_->ensureScreen();
    // Coming back from being minimised is the window observer's business.
    if (event->spontaneous())
        return;
    auto& d = *d_;
    if (d.placement == Placement::none)
        d.placement = isWindow() ? Placement::modal : Placement::embedded;
    d.appear();
    d.installLifecycleObservers();
}

void detail::WidgetViewControllerPrivate::appear() {
    if (!embeddedVisible) {
        controller->close();
        return;
    }
    if (controller->isOpen()) {
        controller->foreground();
        return;
    }
    controller->open();
    // Covered earlier, the panel's own disappearance closed it after it went to the background;
    // opening alone would leave it stopped in the background while it shows.
    if (!controller->isForeground())
        controller->foreground();
}

void VelmoraWidgetViewController::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Minimising: the window observer sends the controller to the background.
    if (event->spontaneous())
        return;
    auto& d = *d_;
    d.removeLifecycleObservers();
    switch (d.placement) {
    case Placement::modal:
        d.leaveForGood();
        return;
    case Placement::pushed:
        // Still on the stack: covered by another page. Taken off: the stack's signal follows.
        if (d.stack && d.stack->contains(this))
            d.controller->background();
        return;
    case Placement::embedded:
        // Hidden with its surroundings (a tab switch); hidden on purpose closes on its own.
        if (d.embeddedVisible)
            d.controller->background();
        return;
    case Placement::none:
        return;
    }
}

void detail::WidgetViewControllerPrivate::leaveForGood() {
    if (placement == Placement::none)
        return;
    placement = Placement::none;
    removeLifecycleObservers();
    if (stackConnection)
        QObject::disconnect(stackConnection);
    if (hostWindowConnection)
        QObject::disconnect(hostWindowConnection);
    stack = nullptr;
    // A page its host holds goes back to it instead of staying the stack's child.
    if (std::exchange(hostHeldPage, false) && q.parentWidget())
        q.setParent(nullptr);
    controller->close();
    if (pendingExperience)
        applyExperience(*std::exchange(pendingExperience, std::nullopt));
    // Copied first: the callback may replace itself, or delete the view controller.
    const QPointer<VelmoraWidgetViewController> alive(&q);
    if (const auto callback = onHostDismissed)
        callback();
    if (alive)
        Q_EMIT alive->dismissed();
}

void detail::WidgetViewControllerPrivate::hostWindowGone() {
    hostWindowConnection = {};
    if (placement != Placement::modal)
        return;
    // The window it stood over is gone: the widget leaves with it and stays its owner's.
    q.QWidget::hide();
    leaveForGood();
}

void detail::releaseHostHeldPage(QWidget* page) {
    auto* widget = qobject_cast<VelmoraWidgetViewController*>(page);
    if (!widget || !WidgetViewControllerPrivate::of(*widget).hostHeldPage)
        return;
    WidgetViewControllerPrivate::of(*widget).leaveForGood();
}

void detail::WidgetViewControllerPrivate::installLifecycleObservers() {
    if (observedWindow)
        return;
    QWidget* host = q.window();
    if (!host || !host->isVisible())
        return;
    observedWindow = host;
    host->installEventFilter(&q);
}

void detail::WidgetViewControllerPrivate::removeLifecycleObservers() {
    if (observedWindow)
        observedWindow->removeEventFilter(&q);
    observedWindow = nullptr;
}

bool VelmoraWidgetViewController::eventFilter(QObject* watched, QEvent* event) {
    // Only the window the widget sits in; its activation (keyboard focus) is not watched: a
    // desktop user switching windows has not sent the widget to the background.
    auto& d = *d_;
    if (watched == d.observedWindow && event->type() == QEvent::WindowStateChange) {
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        if (d.observedWindow->isMinimized())
            d.controller->background();
        else if (change->oldState() & Qt::WindowMinimized)
            d.controller->foreground();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace velmora
