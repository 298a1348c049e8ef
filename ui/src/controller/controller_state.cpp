/*
 * Builds the controller: create checks the executor, client, draft store and host-action settings
 * before anything is built, and the core constructor then seeds navigation, availability and any
 * saved draft without notifying anyone. The rest gives observers, empty fallback values, small
 * state accessors and startTask, through which the core's coroutines run on the main executor; the
 * destructor cancels the tasks it still holds.
 */
#include "controller/widget_controller_core.hpp"

#include "detail/text/pattern.hpp"
#include "velmora/client.hpp"

namespace velmora {
namespace {

VelmoraError invalidConfig(std::string message) {
    return VelmoraError(VelmoraErrorCode::invalidConfig, std::move(message));
}

// Everything a host passes in is checked before anything is built, so a refused construction
// leaves nothing behind.
void checkHostActions(const std::vector<std::string>& hostActionIds,
                      const JSONValue::Object& hostActionContext) {
    if (hostActionIds.size() > VelmoraHostActionCodec::maxHostActions) {
        // The count is checked first, so an oversized list fails on this message whatever its ids.
        throw invalidConfig("Widget host action ids must be at most 32.");
    }
    // Built once for all calls. One of a-z or 0-9, then up to 63 more that may also be ":", "_" or
    // "-": "cart:open" passes, "Cart" and "-x" fail.
    static const detail::Pattern pattern(R"(^[a-z0-9][a-z0-9:_-]{0,63}$)");
    for (std::size_t i = 0; i < hostActionIds.size(); ++i) {
        // The first bad id throws with its index; duplicate ids are not refused here.
        if (!pattern.matches(hostActionIds[i])) {
            throw invalidConfig("Widget host action id at index " + std::to_string(i) +
                                " is invalid: use 1 to 64 of a-z, 0-9, \":\", \"_\" and \"-\", "
                                "starting with a letter or digit.");
        }
    }
    try {
        VelmoraHostActionCodec::validateContext(hostActionContext);
    } catch (const VelmoraError& e) {
        // The codec's message is kept behind a prefix and reissued as invalidConfig.
        throw invalidConfig("Widget host action context is invalid: " + e.message());
    }
}

} // namespace

std::shared_ptr<VelmoraWidgetController> VelmoraWidgetController::create(
    boost::asio::any_io_executor mainExecutor, std::shared_ptr<VelmoraWidgetClient> client,
    bool configurationLoaded, std::optional<VelmoraWidgetNavigation> navigation,
    std::optional<VelmoraWidgetPreparedState> preparedState, std::vector<std::string> hostActionIds,
    JSONValue::Object hostActionContext, std::shared_ptr<VelmoraWidgetDraftStore> draftStore,
    std::shared_ptr<VelmoraWidgetClock> clock) {
    // Each check throws before anything is built, so a refused call leaves nothing behind.
    if (!mainExecutor) {
        throw invalidConfig("The widget controller needs a main executor.");
    }
    if (!client) {
        throw invalidConfig("The widget controller needs a client.");
    }
    if (!draftStore) {
        throw invalidConfig("The widget controller needs a draft store.");
    }
    checkHostActions(hostActionIds, hostActionContext);
    // A missing clock is no error; the system clock is used.
    if (!clock) {
        clock = std::make_shared<VelmoraSystemWidgetClock>();
    }
    auto controller = std::make_shared<VelmoraWidgetController>(
        std::make_shared<detail::WidgetControllerCore>(detail::WidgetControllerArguments{
            std::move(mainExecutor), std::move(client), configurationLoaded, std::move(navigation),
            std::move(preparedState), std::move(hostActionIds), std::move(hostActionContext),
            std::move(draftStore), std::move(clock)}));
    // The core gets the controller only once both exist.
    controller->core_->adopt(controller);
    return controller;
}

std::shared_ptr<VelmoraWidgetController> VelmoraWidgetController::create(
    boost::asio::any_io_executor mainExecutor, std::shared_ptr<VelmoraClient> client,
    bool configurationLoaded, std::optional<VelmoraWidgetNavigation> navigation,
    std::optional<VelmoraWidgetPreparedState> preparedState, std::vector<std::string> hostActionIds,
    JSONValue::Object hostActionContext, std::shared_ptr<VelmoraWidgetDraftStore> draftStore,
    std::shared_ptr<VelmoraWidgetClock> clock) {
    // Checked here because the adapter is built from the client before the other overload can
    // check it.
    if (!client) {
        throw invalidConfig("The widget controller needs a client.");
    }
    return create(std::move(mainExecutor),
                  std::make_shared<VelmoraClientWidgetAdapter>(std::move(client)),
                  configurationLoaded, std::move(navigation), std::move(preparedState),
                  std::move(hostActionIds), std::move(hostActionContext), std::move(draftStore),
                  std::move(clock));
}

std::shared_ptr<VelmoraWidgetController>
VelmoraWidgetController::create(boost::asio::any_io_executor mainExecutor,
                                VelmoraWidgetControllerOptions options) {
    return create(std::move(mainExecutor), options.client.get(), options.configurationLoaded,
                  std::move(options.navigation), std::move(options.preparedState),
                  std::move(options.hostActionIds), std::move(options.hostActionContext),
                  std::move(options.draftStore), std::move(options.clock));
}

detail::WidgetControllerCore::WidgetControllerCore(WidgetControllerArguments arguments)
    : executor_(std::move(arguments.executor)), client_(std::move(arguments.client)),
      clock_(std::move(arguments.clock)), draftStore_(std::move(arguments.draftStore)),
      hostActionIds_(arguments.hostActionIds.begin(), arguments.hostActionIds.end()),
      configuredHostActionContext_(std::move(arguments.hostActionContext)) {
    // Nobody observes yet: the seeded values are stored without notifications.
    configurationLoaded_ = arguments.configurationLoaded || arguments.preparedState.has_value();
    // Navigation counts as resolved when either a prepared state or a navigation was given.
    isInitialNavigationResolved_ =
        arguments.preparedState.has_value() || arguments.navigation.has_value();

    // A prepared state's navigation wins: with both given, the separate navigation is ignored.
    std::optional<VelmoraWidgetNavigation> navigation =
        arguments.preparedState ? std::optional(arguments.preparedState->navigation)
                                : arguments.navigation;
    if (navigation) {
        configuredNavigation_ = navigation;
        messagesAvailable_ = navigation->messages;
        helpAvailable_ = navigation->help;
        navigationReady_ = true;
        // Known navigation also counts as published state loaded, as prepareNavigation marks it
        // later.
        publishedStateLoaded_ = true;
    }
    if (arguments.preparedState) {
        availability_ = arguments.preparedState->availability;
        workspacePublicName_ = arguments.preparedState->workspacePublicName;
    }

    // The draft an earlier widget left for the same conversation identity comes back.
    if (auto stored = draftStore_->state(*client_)) {
        // Text and attachments always come back from a stored draft.
        draft_ = stored->text;
        pendingAttachments_ = stored->attachments;
        // Only a draft with an idempotency key becomes the unsent first message that retry sends
        // again through send.
        if (stored->idempotencyKey) {
            pendingFirstDraft_ = std::move(*stored);
        }
    }
    // A store that failed to save earlier shows its error from the start.
    if (const auto& failure = draftStore_->persistenceError()) {
        error_ = *failure;
    }
}

detail::WidgetControllerCore::~WidgetControllerCore() {
    // Only task slots that still hold a task are cancelled.
    for (auto* task : {&eventTask_, &operationTask_, &actionTask_, &voiceTask_,
                       &voiceObservationTask_, &voiceFactoryTask_, &configurationTask_,
                       &publishedStateTask_, &contentTask_, &reconciliationTask_}) {
        if (*task) {
            (*task)->cancel();
        }
    }
}

VelmoraObservation
detail::WidgetControllerCore::observe(std::function<void(VelmoraWidgetProperty)> callback) {
    // Registered without a property, unlike the overload below that names one.
    return observers_.observe(std::nullopt, std::move(callback));
}

VelmoraObservation
detail::WidgetControllerCore::observe(VelmoraWidgetProperty property,
                                      std::function<void(VelmoraWidgetProperty)> callback) {
    return observers_.observe(property, std::move(callback));
}

const std::vector<VelmoraMessage>& detail::WidgetControllerCore::noMessages() {
    // A static empty value lets callers get a reference when there is nothing to show; a
    // function-local static is initialized once, even under concurrent calls.
    static const std::vector<VelmoraMessage> none;
    return none;
}

const std::optional<VelmoraSnapshot>& detail::WidgetControllerCore::noSnapshot() {
    static const std::optional<VelmoraSnapshot> none;
    return none;
}

void detail::WidgetControllerCore::setDraft(std::string text) {
    publish(VelmoraWidgetProperty::draft, draft_, std::move(text));
}

std::optional<std::string> detail::WidgetControllerCore::pendingFirstDraftText() const {
    // Empty when no first message waits, even if the draft holds text.
    if (!pendingFirstDraft_) {
        return std::nullopt;
    }
    return pendingFirstDraft_->text;
}

bool detail::WidgetControllerCore::voiceAvailable() const {
    // Both the server's flag and a capability object are needed.
    return voiceEnabledByServer_ && voiceCapability_ != nullptr;
}

void detail::WidgetControllerCore::clearErrorUnlessPreserved() {
    // runRetry sets the flag after a failed retry, so that error stays shown until a later retry
    // clears it.
    if (!preservesMutationError_) {
        setError(std::nullopt);
    }
}

VelmoraMainTask
detail::WidgetControllerCore::startTask(std::function<boost::asio::awaitable<void>()> body) {
    // Every task started here runs on the main executor given at construction.
    return VelmoraMainTask::start(executor_, std::move(body));
}

} // namespace velmora
