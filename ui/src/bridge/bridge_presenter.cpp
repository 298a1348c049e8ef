/*
 * Shows one Velmora widget per presenter, either over the host's frontmost window or mounted
 * inside a host container, and reports its closing through callbacks and signals. runPresent and
 * runEmbed share one path: refuse a second widget, reserve the host window against other live
 * presenters, bump a generation counter, and await prepareHost, which decodes options, loads
 * client state and builds the controller. The generation is rechecked after each await, so close
 * or a newer request cancels a preparation midway. Shared process-wide state is a registry of weak
 * presenter pointers and an installed voice factory, both used on the GUI thread.
 */
#include "velmora/ui/widget_bridge_presenter.hpp"

#include "bridge/bridge_configuration.hpp"
#include "platform/qt_child.hpp"
#include "velmora/client.hpp"
#include "velmora/host_actions.hpp"
#include "velmora/ui/qt_main_executor.hpp"
#include "velmora/ui/widget_font.hpp"
#include "velmora/ui/widget_locale_catalog.hpp"
#include "velmora/ui/widget_view.hpp"

#include <QCoreApplication>
#include <QLayout>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace velmora {

using namespace detail;

namespace {

using Presenter = VelmoraWidgetBridgePresenter;

VelmoraError presenterError(VelmoraErrorCode code, const char* message) {
    return VelmoraError(code, message);
}

// The live presenters, so that one window holds one widget and an installed voice factory
// reaches every widget. GUI thread only.
std::vector<std::weak_ptr<Presenter>>& registry() {
    static std::vector<std::weak_ptr<Presenter>> presenters;
    return presenters;
}

// Prunes presenters that are gone and returns strong references, so callers can loop over them
// without one being destroyed midway.
std::vector<std::shared_ptr<Presenter>> livePresenters() {
    auto& presenters = registry();
    std::erase_if(presenters, [](const auto& weak) { return weak.expired(); });
    std::vector<std::shared_ptr<Presenter>> live;
    for (const auto& weak : presenters)
        if (auto presenter = weak.lock())
            live.push_back(std::move(presenter));
    return live;
}

// Each presenter copies this factory when it is constructed. installVoiceFactory later pushes
// replacements to each live presenter.
VelmoraVoiceFactory& installedFactory() {
    static VelmoraVoiceFactory factory;
    return factory;
}

// Checked before a window is reserved, as the controller's own construction checks it.
void requireClient(const std::shared_ptr<VelmoraWidgetClient>& client) {
    if (!client)
        throw presenterError(VelmoraErrorCode::invalidConfig, "client is required.");
}

// True when the container is the parent itself or lies anywhere beneath it. Null on either side
// gives false.
bool isInside(const QWidget* container, const QWidget* parent) {
    return container != nullptr && parent != nullptr &&
           (container == parent || parent->isAncestorOf(container));
}

// What counts is the visibility of the top-level window, not of the widget itself.
bool inShownWindow(const QWidget* widget) {
    return widget != nullptr && widget->window()->isVisible();
}

// The host's own top-level window: a widget presented modally is a window of its own, owned by
// the window it covers, and belongs to that window's place on screen.
QWidget* hostWindowOf(QWidget* widget) {
    // Climbs window by window. A dialog whose parent widget lies in the main window yields the
    // main window, because that window has no parent widget.
    QWidget* window = widget->window();
    while (window->parentWidget() != nullptr)
        window = window->parentWidget()->window();
    return window;
}

} // namespace

namespace detail {

class BridgePresenterPrivate {
public:
    // A controller that is built but not yet shown, paired with the experience that decides how it
    // will be shown.
    struct PreparedHost {
        VelmoraWidgetViewController* controller;
        VelmoraWidgetExperience experience;
    };

    // A null settings pointer falls back to desktop settings. The voice factory is the one
    // installed at construction time.
    BridgePresenterPrivate(Presenter& presenter, boost::asio::any_io_executor mainExecutor,
                           std::shared_ptr<VelmoraPlatformSettings> s)
        : q(presenter), executor(std::move(mainExecutor)),
          settings(s ? std::move(s) : std::make_shared<VelmoraDesktopPlatformSettings>()),
          voiceFactory(installedFactory()), draftStore(VelmoraWidgetDraftStore::shared()) {}

    // Reaches into another presenter's private part. reserveWindow and the dismissal callback use
    // it.
    static BridgePresenterPrivate& of(Presenter& presenter) { return *presenter.d_; }

    boost::asio::awaitable<PreparedHost> prepareHost(std::shared_ptr<VelmoraWidgetClient> client,
                                                     const VelmoraHostDictionary& options,
                                                     std::int64_t generation, bool hostOwnsClose,
                                                     QPointer<QWidget> owner,
                                                     const char* ownerGone);
    void checkGeneration(std::int64_t generation) const;
    void checkPreparedHost(const PreparedHost& prepared, std::int64_t generation);
    void reserveWindow(QWidget* window);
    /// Ends a prepared widget that will not be shown.
    void discard(VelmoraWidgetViewController* controller);
    void endPreparation(std::int64_t generation);
    VelmoraWidgetExperience resolveExperience(const Data& design, const std::string& locale) const;
    static VelmoraWidgetHostPresentation hostPresentation(const VelmoraWidgetExperience& experience,
                                                          QWidget* presenter);
    void hostDismissed(VelmoraWidgetViewController* controller);
    /// Reports a closing: the host's callback, then the signal.
    void reportClosed(const Presenter::ClosedCallback& callback, void (Presenter::*signal)());
    void passVoiceFactory(VelmoraWidgetController& controller) const;
    /// The store forgets the client's draft and the shown widget drops its own.
    template <class Client> std::optional<VelmoraError> clearDraft(const Client& client) {
        auto failure = draftStore->clear(client);
        if (presentedHost)
            presentedHost->widgetController()->discardDraftForSessionReset();
        return failure;
    }

    Presenter& q;
    boost::asio::any_io_executor executor;
    std::shared_ptr<VelmoraPlatformSettings> settings;
    VelmoraVoiceFactory voiceFactory;
    Presenter::HostActionEventCallback hostActionEventHandler;
    std::map<std::string, VelmoraHostActionHandler> hostActionHandlers;
    // Null both when nothing is shown and once the controller object is destroyed, since QPointer
    // tracks deletion.
    QPointer<VelmoraWidgetViewController> presentedHost;
    QPointer<QWidget> embeddedContainer;
    bool embeddedPresentation = false;
    // Stays set after closing. It blocks other presenters only while this one is in flight or
    // showing.
    QPointer<QWidget> reservedWindow;
    Presenter::ClosedCallback onEmbeddedClosed;
    Presenter::ClosedCallback onModalClosed;
    std::shared_ptr<VelmoraWidgetDraftStore> draftStore;
    // Set from window reservation until the matching preparation ends or close runs.
    bool presentationInFlight = false;
    // Increased by every present, embed and close. An awaiting preparation that sees a different
    // value knows it was superseded.
    std::int64_t presentationGeneration = 0;
};

} // namespace detail

using PresenterPrivate = detail::BridgePresenterPrivate;
using PreparedHost = PresenterPrivate::PreparedHost;

Presenter::VelmoraWidgetBridgePresenter(boost::asio::any_io_executor mainExecutor,
                                        std::shared_ptr<VelmoraPlatformSettings> settings)
    : d_(std::make_unique<PresenterPrivate>(*this, std::move(mainExecutor), std::move(settings))) {}

// livePresenters is called here only for its pruning, so the registry sheds expired entries before
// the new one is added.
std::shared_ptr<Presenter> Presenter::create(boost::asio::any_io_executor mainExecutor,
                                             std::shared_ptr<VelmoraPlatformSettings> settings) {
    std::shared_ptr<Presenter> presenter(
        new Presenter(std::move(mainExecutor), std::move(settings)));
    livePresenters();
    registry().push_back(presenter);
    return presenter;
}

// The replacement callback still deletes the controller once it leaves the screen. It captures
// only the raw controller and keeps no route back to this presenter, replacing the callback set by
// prepareHost.
Presenter::~VelmoraWidgetBridgePresenter() {
    // A widget still on screen stays the host's to close; it no longer reports to anyone.
    if (const auto& host = d_->presentedHost)
        host->setOnHostDismissed([raw = host.data()] { raw->deleteLater(); });
}

const boost::asio::any_io_executor& Presenter::executor() const noexcept {
    return d_->executor;
}

// Throws when no Qt application exists yet. Once the application is destroyed, both members are
// reset, and a later call under a new application builds both again.
std::shared_ptr<Presenter> Presenter::shared() {
    // Made on first use and ended with the application object, while Qt still runs: the
    // context's receiver and any widget the presenter still shows are Qt objects.
    struct Shared {
        std::unique_ptr<VelmoraQtExecutionContext> context;
        std::shared_ptr<Presenter> presenter;
    };
    static Shared instance;
    if (!instance.presenter) {
        auto* application = QCoreApplication::instance();
        if (application == nullptr)
            throw presenterError(VelmoraErrorCode::invalidConfig,
                                 "The shared Velmora widget presenter needs a QApplication.");
        instance.context = std::make_unique<VelmoraQtExecutionContext>();
        instance.presenter = create(instance.context->get_executor());
        QObject::connect(application, &QObject::destroyed, [] {
            instance.presenter.reset();
            instance.context.reset(); // ends what the presenter still runs
        });
    }
    return instance.presenter;
}

std::shared_ptr<VelmoraWidgetClient> Presenter::adapted(std::shared_ptr<VelmoraClient> client) {
    // An empty client is refused by the operation, as with the widget's own client type.
    if (!client)
        return nullptr;
    return std::make_shared<VelmoraClientWidgetAdapter>(std::move(client));
}

// ---- Voice factory and host-action callbacks ----

const VelmoraVoiceFactory& Presenter::installedVoiceFactory() {
    return installedFactory();
}

// Every live presenter is overwritten, including one whose factory was set on it alone through
// setVoiceFactory.
void Presenter::installVoiceFactory(VelmoraVoiceFactory factory) {
    installedFactory() = std::move(factory);
    for (const auto& presenter : livePresenters())
        presenter->setVoiceFactory(installedFactory());
}

// The empty factory also reaches shown widgets, because setVoiceFactory passes any factory on.
// prepareHost, by contrast, hands a new controller a factory only when one is set.
void Presenter::uninstallVoiceFactory() {
    installVoiceFactory(nullptr);
}

void detail::BridgePresenterPrivate::passVoiceFactory(VelmoraWidgetController& controller) const {
    // The controller drops the capability it has and builds one from the new factory.
    controller.setVoiceFactory(voiceFactory);
}

const VelmoraVoiceFactory& Presenter::voiceFactory() const noexcept {
    return d_->voiceFactory;
}

// Stored for widgets prepared later and forwarded at once to the widget on screen, if any.
void Presenter::setVoiceFactory(VelmoraVoiceFactory factory) {
    d_->voiceFactory = std::move(factory);
    if (d_->presentedHost)
        d_->passVoiceFactory(*d_->presentedHost->widgetController());
}

const Presenter::HostActionEventCallback& Presenter::hostActionEventHandler() const noexcept {
    return d_->hostActionEventHandler;
}

// Stored for later widgets and forwarded at once to a shown one. An empty handler is forwarded as
// well.
void Presenter::setHostActionEventHandler(HostActionEventCallback handler) {
    d_->hostActionEventHandler = std::move(handler);
    if (d_->presentedHost)
        d_->presentedHost->widgetController()->setOnHostActionEvent(d_->hostActionEventHandler);
}

const Presenter::ClosedCallback& Presenter::onModalClosed() const noexcept {
    return d_->onModalClosed;
}

// reportClosed calls this before emitting modalClosed. Replacing it affects only later closings.
void Presenter::setOnModalClosed(ClosedCallback callback) {
    d_->onModalClosed = std::move(callback);
}

const Presenter::ClosedCallback& Presenter::onEmbeddedClosed() const noexcept {
    return d_->onEmbeddedClosed;
}

void Presenter::setOnEmbeddedClosed(ClosedCallback callback) {
    d_->onEmbeddedClosed = std::move(callback);
}

// An empty handler removes the action's entry here but is still forwarded, empty, to a shown
// controller. prepareHost reapplies every stored handler to each widget it builds.
void Presenter::setHostActionHandler(VelmoraHostActionHandler handler,
                                     const std::string& actionId) {
    if (handler)
        d_->hostActionHandlers.insert_or_assign(actionId, handler);
    else
        d_->hostActionHandlers.erase(actionId);
    // The controller keeps handlers only for the actions it was configured with.
    if (d_->presentedHost)
        d_->presentedHost->widgetController()->setHostActionHandler(std::move(handler), actionId);
}

void Presenter::cancelHostActionsForIdentityChange() {
    if (d_->presentedHost)
        d_->presentedHost->widgetController()->cancelHostActionsForIdentityChange();
}

std::optional<VelmoraError> Presenter::clearDraft(const VelmoraWidgetClient& client) {
    return d_->clearDraft(client);
}

std::optional<VelmoraError> Presenter::clearDraft(const VelmoraClient& client) {
    return d_->clearDraft(client);
}

// nullopt means the request is not a completion and is left to other handling. Otherwise the reply
// says whether a pending host action on the shown widget was completed. It is false when no widget
// is shown.
std::optional<std::string> Presenter::performLocalOperation(std::string_view requestJson) {
    if (!VelmoraHostActionCodec::isCompletionOperation(requestJson))
        return std::nullopt;
    const auto completion = VelmoraHostActionCodec::decodeCompletion(requestJson);
    const bool completed =
        d_->presentedHost &&
        d_->presentedHost->widgetController()->completeHostActionIfPending(completion);
    return VelmoraHostActionCodec::completionJSON(completed);
}

VelmoraWidgetViewController* Presenter::presentedHost() const noexcept {
    return d_->presentedHost.data();
}

bool Presenter::isPresentationInFlight() const noexcept {
    return d_->presentationInFlight;
}

// ---- Where the widget goes ----

QWidget* Presenter::topViewController(QWidget* from) {
    // Descends first into a visible modal window owned by the widget's window, then to the top of
    // a navigation stack, then to a tab widget's current page. It returns the first widget that
    // none of these lead past. Stacks and tabs count only when the widget itself is one.
    if (from == nullptr)
        return nullptr;
    // A window shown modally over this one (a dialog, another widget) is on top of it.
    for (QObject* child : from->window()->children()) {
        auto* over = qobject_cast<QWidget*>(child);
        if (over != nullptr && over != from && over->isWindow() && over->isVisible() &&
            over->windowModality() != Qt::NonModal)
            return topViewController(over);
    }
    if (auto* stack = qobject_cast<VelmoraWidgetNavigationStack*>(from); stack && stack->top())
        return topViewController(stack->top());
    if (auto* tabs = qobject_cast<QTabWidget*>(from); tabs && tabs->currentWidget())
        return topViewController(tabs->currentWidget());
    return from;
}

// Two presenters may not target the same top-level window while either is preparing or showing.
// The check throws before reservedWindow changes, so a refusal leaves this presenter as it was.
void detail::BridgePresenterPrivate::reserveWindow(QWidget* window) {
    for (const auto& other : livePresenters()) {
        const auto& theirs = of(*other);
        if (&theirs != this && theirs.reservedWindow == window &&
            (theirs.presentationInFlight || theirs.presentedHost))
            throw presenterError(VelmoraErrorCode::requestInProgress,
                                 "A Velmora widget already owns this scene.");
    }
    reservedWindow = window;
}

// Without a navigation override the widget is modal. Otherwise presentation defaults to "modal",
// and close behaviour defaults to "pop" for push and "dismiss" for everything else. Example:
// {presentation: "push"} becomes push/pop and needs a navigation stack, while {presentation:
// "modal", closeBehavior: "pop"} is incompatible.
VelmoraWidgetHostPresentation
detail::BridgePresenterPrivate::hostPresentation(const VelmoraWidgetExperience& experience,
                                                 QWidget* presenter) {
    if (experience.presentation.panelPresentation == "embedded")
        throw presenterError(
            VelmoraErrorCode::unsupported,
            "Embedded widget presentation requires VelmoraWidgetViewController embedding.");
    if (!experience.platformOverride || !experience.platformOverride->navigation)
        return VelmoraWidgetHostPresentation::modal;
    const auto& navigation = *experience.platformOverride->navigation;
    const std::string presentation = navigation.presentation.value_or("modal");
    const std::string closeBehavior =
        navigation.closeBehavior.value_or(presentation == "push" ? "pop" : "dismiss");
    if (presentation == "modal" && closeBehavior == "dismiss")
        return VelmoraWidgetHostPresentation::modal;
    if (presentation == "push" && closeBehavior == "pop") {
        if (VelmoraWidgetNavigationStack::of(presenter) != nullptr)
            return VelmoraWidgetHostPresentation::push;
        throw presenterError(VelmoraErrorCode::unsupported,
                             "Widget push presentation requires a navigation controller host.");
    }
    if (closeBehavior == "hidden")
        throw presenterError(VelmoraErrorCode::unsupported,
                             "Widget hidden close behavior is unsupported by the native host.");
    throw presenterError(VelmoraErrorCode::unsupported,
                         "Widget navigation presentation and close behavior are incompatible.");
}

// ---- Preparing a widget ----

void detail::BridgePresenterPrivate::checkGeneration(std::int64_t generation) const {
    // close and every new request bump the counter, so a mismatch means this preparation was
    // superseded.
    if (presentationGeneration != generation)
        throw presenterError(VelmoraErrorCode::sessionExpired,
                             "Velmora widget presentation was cancelled.");
}

// The platform passed is fixed to ios, and reduced motion comes from the platform settings. Fonts
// are registered only after the design has decoded.
VelmoraWidgetExperience
detail::BridgePresenterPrivate::resolveExperience(const Data& design,
                                                  const std::string& locale) const {
    // The catalogue reads and checks the locale's packaged copy.
    const auto copy = VelmoraWidgetLocaleCatalog::copy(locale);
    auto experience = VelmoraWidgetExperience::decodeAndResolve(
        design, VelmoraWidgetPlatform::ios, settings->values().reduceMotion, copy);
    VelmoraWidgetFont::registerFonts();
    return experience;
}

boost::asio::awaitable<PreparedHost> detail::BridgePresenterPrivate::prepareHost(
    std::shared_ptr<VelmoraWidgetClient> client, const VelmoraHostDictionary& dictionary,
    std::int64_t generation, bool hostOwnsClose, QPointer<QWidget> owner, const char* ownerGone) {
    // Options are decoded before the first await, so malformed options fail before any client
    // call.
    const auto options = VelmoraWidgetBridgeConfiguration::decodeNativeOptions(dictionary);
    const JSONValue::Object backend = co_await client->loadWidgetAppearance();
    checkGeneration(generation);

    const auto navigation = co_await client->currentWidgetNavigation();
    if (!navigation)
        throw presenterError(VelmoraErrorCode::invalidConfig,
                             "Widget navigation configuration is missing.");
    auto availability = co_await client->currentWidgetAvailability();
    auto workspaceName = co_await client->currentWidgetWorkspacePublicName();
    VelmoraWidgetPreparedState preparedState(*navigation, std::move(availability),
                                             std::move(workspaceName));
    checkGeneration(generation);

    const auto document = VelmoraWidgetBridgeConfiguration::experienceData(backend, options);
    auto experience = resolveExperience(document.data, document.locale);
    checkGeneration(generation);
    // Checked after the last await, because another path may have shown a widget meanwhile.
    if (presentedHost)
        throw presenterError(VelmoraErrorCode::requestInProgress,
                             "Velmora widget is already presented.");
    // The host's widget went away while the widget was prepared.
    if (!owner)
        throw presenterError(VelmoraErrorCode::invalidConfig, ownerGone);

    // Owned by the host's widget until it is shown; a child that is never shown stays hidden.
    auto* vc = makeQtChild<VelmoraWidgetViewController>(
        executor, VelmoraWidgetViewControllerOptions{.client = client,
                                                     .experience = experience,
                                                     .configurationLoaded = true,
                                                     .navigation = std::nullopt,
                                                     .preparedState = std::move(preparedState),
                                                     .hostActionIds = options.hostActionIds,
                                                     .hostActionContext = options.context,
                                                     .settings = settings,
                                                     .parent = owner.data()});
    auto& controller = *vc->widgetController();
    controller.applyInitialNavigation(options.view, options.articleId);
    if (voiceFactory)
        passVoiceFactory(controller);
    controller.setOnHostActionEvent(hostActionEventHandler);
    // Handlers registered on the presenter before this widget existed are copied onto it.
    for (const auto& [actionId, handler] : hostActionHandlers)
        controller.setHostActionHandler(handler, actionId);
    // Recorded before returning, so a close while the caller resumes clears it, and
    // checkPreparedHost then discards the controller.
    presentedHost = vc;
    std::weak_ptr<Presenter> weak = q.weak_from_this();
    // The callback holds the presenter weakly. If the presenter is destroyed, only the deletion
    // remains.
    vc->setOnHostDismissed([weak, vc] {
        // A widget that left the screen is done with, whoever removed it.
        vc->deleteLater();
        if (auto self = weak.lock())
            of(*self).hostDismissed(vc);
    });
    // Only modal hosts route the widget's own close request to close(true). runEmbed passes false,
    // so an embedded widget is closed by its host.
    if (hostOwnsClose) {
        controller.setOnHostClose([weak] {
            if (auto self = weak.lock())
                self->close(true);
        });
    }
    co_return PreparedHost{vc, std::move(experience)};
}

// The dismissal callback is removed before closing, so discarding reports no closing and calls no
// host callback.
void detail::BridgePresenterPrivate::discard(VelmoraWidgetViewController* vc) {
    if (presentedHost == vc)
        presentedHost = nullptr;
    vc->setOnHostDismissed(nullptr);
    vc->widgetController()->close();
    vc->deleteLater();
}

// Passes only when no close or newer request ran while prepareHost's result travelled back.
// Otherwise the unused controller is discarded and the caller gets sessionExpired.
void detail::BridgePresenterPrivate::checkPreparedHost(const PreparedHost& prepared,
                                                       std::int64_t generation) {
    if (presentationGeneration == generation && presentedHost == prepared.controller)
        return;
    discard(prepared.controller);
    throw presenterError(VelmoraErrorCode::sessionExpired,
                         "Velmora widget presentation was cancelled before attachment.");
}

// Example: preparation 3 is cancelled by close, which makes it 4, and a new present starts 5. When
// 3 finishes, it leaves the flag set for 5.
void detail::BridgePresenterPrivate::endPreparation(std::int64_t generation) {
    if (presentationGeneration == generation)
        presentationInFlight = false;
}

// Refused while a widget is shown or being prepared. The exception is held rather than thrown, so
// endPreparation runs on every outcome before it escapes. VelmoraError and cancellation pass
// through unchanged, and any other failure is reported as invalidConfig.
boost::asio::awaitable<void> Presenter::runPresent(std::shared_ptr<Presenter> self,
                                                   std::shared_ptr<VelmoraWidgetClient> client,
                                                   VelmoraHostDictionary options,
                                                   QPointer<QWidget> from) {
    auto& d = *self->d_;
    if (d.presentedHost || d.presentationInFlight)
        throw presenterError(VelmoraErrorCode::requestInProgress,
                             "Velmora widget is already presented.");
    requireClient(client);
    QPointer<QWidget> top = topViewController(from.data());
    if (!inShownWindow(top))
        throw presenterError(VelmoraErrorCode::invalidConfig,
                             "Velmora widget presenter is not attached to a window.");
    // The window is reserved before the flag is set, so a refusal caused by another presenter
    // leaves this one idle.
    d.reserveWindow(hostWindowOf(top));
    d.presentationInFlight = true;
    const std::int64_t generation = ++d.presentationGeneration;

    std::exception_ptr failure;
    try {
        // The top widget's window, not the top widget, owns the controller while it is prepared.
        const PreparedHost prepared =
            co_await d.prepareHost(client, options, generation, true, top->window(),
                                   "Velmora widget presenter is not attached to a window.");
        d.checkPreparedHost(prepared, generation);
        // Once the controller passes the generation check, any failure in checking the window,
        // choosing the mode or showing discards it before the error moves on.
        try {
            if (!inShownWindow(top))
                throw presenterError(VelmoraErrorCode::invalidConfig,
                                     "Velmora widget presenter is not attached to a window.");
            const auto mode = PresenterPrivate::hostPresentation(prepared.experience, top);
            prepared.controller->show(top, mode, true);
        } catch (...) {
            d.discard(prepared.controller);
            throw;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    d.endPreparation(generation);
    if (!failure)
        co_return;
    try {
        std::rethrow_exception(failure);
    } catch (const VelmoraError&) {
        throw;
    } catch (...) {
        if (isCancellation(failure))
            throw;
        throw presenterError(VelmoraErrorCode::invalidConfig,
                             "Widget appearance or presentation options are invalid.");
    }
}

// Follows runPresent's flow but mounts the widget into the container. The widget's own close
// request is not routed to close, and failures are rethrown as they are, with no mapping to
// invalidConfig.
boost::asio::awaitable<void> Presenter::runEmbed(std::shared_ptr<Presenter> self,
                                                 std::shared_ptr<VelmoraWidgetClient> client,
                                                 VelmoraHostDictionary options,
                                                 QPointer<QWidget> container,
                                                 QPointer<QWidget> parent) {
    auto& d = *self->d_;
    if (d.presentedHost || d.presentationInFlight)
        throw presenterError(VelmoraErrorCode::requestInProgress,
                             "Velmora widget is already presented.");
    requireClient(client);
    if (!isInside(container, parent))
        throw presenterError(
            VelmoraErrorCode::invalidConfig,
            "Embedded widget container must be attached to its parent controller.");
    if (!inShownWindow(container))
        throw presenterError(VelmoraErrorCode::invalidConfig,
                             "Embedded widget requires an active host scene.");
    d.reserveWindow(hostWindowOf(container));
    d.presentationInFlight = true;
    const std::int64_t generation = ++d.presentationGeneration;

    std::exception_ptr failure;
    try {
        const PreparedHost prepared =
            co_await d.prepareHost(client, options, generation, false, container.data(),
                                   "Embedded widget host detached before mounting.");
        d.checkPreparedHost(prepared, generation);
        // The container's placement and the window's visibility can change across the awaits, so
        // both are checked again before mounting.
        if (!isInside(container, parent) || !inShownWindow(container)) {
            d.discard(prepared.controller);
            throw presenterError(VelmoraErrorCode::invalidConfig,
                                 "Embedded widget host detached before mounting.");
        }
        // Marks the presentation as embedded, so closing picks the embedded callback and signal
        // and setEmbeddedVisible takes effect.
        d.embeddedContainer = container;
        d.embeddedPresentation = true;
        // The widget fills the container, following its size.
        QLayout* layout = container->layout();
        if (layout == nullptr) {
            layout = makeQtChild<QVBoxLayout>(container.data());
            layout->setContentsMargins(0, 0, 0, 0);
        }
        layout->addWidget(prepared.controller);
        prepared.controller->show();
        prepared.controller->activateEmbeddedHost();
    } catch (...) {
        failure = std::current_exception();
    }
    d.endPreparation(generation);
    if (failure)
        std::rethrow_exception(failure);
}

// ---- Closing ----

void detail::BridgePresenterPrivate::hostDismissed(VelmoraWidgetViewController* vc) {
    // After `close` the widget is no longer ours and its leaving was reported already.
    if (presentedHost.data() != vc)
        return;
    // State is cleared before reporting, so a closed callback may start a new presentation
    // straight away.
    presentedHost = nullptr;
    if (embeddedPresentation) {
        embeddedPresentation = false;
        embeddedContainer = nullptr;
        reportClosed(onEmbeddedClosed, &Presenter::embeddedClosed);
    } else {
        reportClosed(onModalClosed, &Presenter::modalClosed);
    }
}

void detail::BridgePresenterPrivate::reportClosed(const Presenter::ClosedCallback& callback,
                                                  void (Presenter::*signal)()) {
    // Copied first: the callback may replace itself. Held meanwhile: it may let go of the
    // presenter, which then goes once the signal was emitted.
    const auto keep = q.weak_from_this().lock();
    if (const auto call = callback)
        call();
    Q_EMIT(q.*signal)();
}

// The generation bump cancels any preparation in flight. presentedHost is cleared before the
// controller closes, so its dismissal callback finds a different pointer in hostDismissed and does
// not report a second time.
void Presenter::close(bool animated) {
    ++d_->presentationGeneration;
    d_->presentationInFlight = false;
    VelmoraWidgetViewController* vc = d_->presentedHost.data();
    d_->presentedHost = nullptr;
    // With nothing shown, only the embedded state is reset and no closing is reported.
    if (vc == nullptr) {
        d_->embeddedPresentation = false;
        d_->embeddedContainer = nullptr;
        return;
    }
    vc->widgetScreen().view().dismissKeyboard();
    vc->widgetController()->close();
    if (!d_->embeddedPresentation) {
        // Leaving the screen deletes it (at once, or after its fade).
        vc->close(animated);
        d_->reportClosed(d_->onModalClosed, &Presenter::modalClosed);
        return;
    }
    d_->embeddedPresentation = false;
    d_->embeddedContainer = nullptr;
    // An embedded widget is hidden and deleted on a later event-loop pass rather than closed as a
    // window.
    vc->hide();
    vc->deleteLater();
    d_->reportClosed(d_->onEmbeddedClosed, &Presenter::embeddedClosed);
}

// Ignored unless an embedded widget is shown.
void Presenter::setEmbeddedVisible(bool visible) {
    if (d_->embeddedPresentation && d_->presentedHost)
        d_->presentedHost->setEmbeddedVisible(visible);
}

} // namespace velmora
