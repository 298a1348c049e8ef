/*
 * Builds the widget controller. create checks the executor, the client, the draft store and the
 * host-action options before building anything. It then fills in a system clock when none is
 * given, builds the core and hands it the new controller. The core's constructor seeds host
 * actions, navigation and the draft store without notifying anyone, and observe registers
 * callbacks in the core's observer list, for one property or for all. Tasks start on the main
 * executor; an owned task is handed its own handle.
 */
#include "controller/widget_controller_core.hpp"

#include "velmora/client.hpp"

namespace velmora {
namespace {

// Everything a host passes in is checked before anything is built, so a refused construction
// leaves nothing behind.
void checkHostActions(const std::vector<std::string>& hostActionIds,
                      const JSONValue::Object& hostActionContext) {
    // The count is checked before any id, so an oversize list fails with this error whatever its
    // entries hold.
    if (hostActionIds.size() > VelmoraHostActionCodec::maxHostActions) {
        throw VelmoraError(VelmoraErrorCode::invalidConfig,
                           "Widget host action ids must be at most 32.");
    }
    for (std::size_t i = 0; i < hostActionIds.size(); ++i) {
        // The index is zero-based, as i counts from 0: a bad third id is reported as "index 2".
        if (!detail::isHostActionId(hostActionIds[i])) {
            throw VelmoraError(VelmoraErrorCode::invalidConfig,
                               "Widget host action id at index " + std::to_string(i) +
                                   " is invalid: use 1 to 64 of a-z, 0-9, \":\", \"_\" and \"-\", "
                                   "starting with a letter or digit.");
        }
    }
    try {
        VelmoraHostActionCodec::validateContext(hostActionContext);
    } catch (const VelmoraError& e) {
        // The codec's own message is kept after the prefix, but its error code is replaced by
        // invalidConfig, so every refused host option carries the same code.
        throw VelmoraError(VelmoraErrorCode::invalidConfig,
                           "Widget host action context is invalid: " + e.message());
    }
}

} // namespace

std::shared_ptr<VelmoraWidgetController>
VelmoraWidgetController::create(boost::asio::any_io_executor mainExecutor,
                                VelmoraWidgetControllerOptions options) {
    const auto require = [](bool present, const char* member) {
        if (!present) {
            throw VelmoraError(VelmoraErrorCode::invalidConfig,
                               std::string(member) + " is required.");
        }
    };
    // Checked in this order, so when several are missing only the first is named: a null executor
    // is reported before a missing client.
    require(static_cast<bool>(mainExecutor), "mainExecutor");
    require(options.client.get() != nullptr, "client");
    require(options.draftStore != nullptr, "draftStore");
    checkHostActions(options.hostActionIds, options.hostActionContext);
    if (!options.clock) {
        // A missing clock is no error: the system clock takes its place.
        options.clock = std::make_shared<VelmoraSystemWidgetClock>();
    }
    auto controller = std::make_shared<VelmoraWidgetController>(
        std::make_shared<detail::WidgetControllerCore>(detail::WidgetControllerArguments{
            std::move(mainExecutor), options.client.get(), options.configurationLoaded,
            std::move(options.navigation), std::move(options.preparedState),
            std::move(options.hostActionIds), std::move(options.hostActionContext),
            std::move(options.draftStore), std::move(options.clock)}));
    // Made only after the make_shared above, since it is the already built controller that is
    // passed to the core.
    controller->core_->adopt(controller);
    return controller;
}

detail::WidgetControllerCore::WidgetControllerCore(WidgetControllerArguments arguments)
    : ControllerFacilities(std::move(arguments.executor), std::move(arguments.client),
                           std::move(arguments.clock)) {
    // Nobody observes yet: the seeded values are stored without notifications.
    hostActions_.offer(arguments.hostActionIds, std::move(arguments.hostActionContext));
    navigation_.seed(arguments.configurationLoaded, arguments.navigation, arguments.preparedState);
    // The draft an earlier widget left for the same conversation identity comes back.
    if (const auto failure = drafts_.adoptStore(std::move(arguments.draftStore))) {
        // A failing store does not stop construction: its failure becomes the initial error,
        // stored directly like the other seeded values.
        error_ = *failure;
    }
}

VelmoraObservation
VelmoraWidgetController::observe(std::function<void(VelmoraWidgetProperty)> callback) {
    // With no property given, the callback is registered without a property filter.
    return core_->observers_.observe(std::nullopt, std::move(callback));
}

VelmoraObservation
VelmoraWidgetController::observe(VelmoraWidgetProperty property,
                                 std::function<void(VelmoraWidgetProperty)> callback) {
    return core_->observers_.observe(property, std::move(callback));
}

VelmoraMainTask
detail::ControllerFacilities::startTask(std::function<boost::asio::awaitable<void>()> body) {
    return VelmoraMainTask::start(executor_, std::move(body));
}

VelmoraMainTask detail::ControllerFacilities::startOwnedTask(
    std::function<boost::asio::awaitable<void>(VelmoraMainTask)> body) {
    // The body runs later (posted), by which time its handle has been filled in.
    auto handle = std::make_shared<std::optional<VelmoraMainTask>>();
    // handle is a shared pointer captured by copy, so the assignment on the next line also reaches
    // the lambda's copy before the body dereferences it.
    auto task = startTask([handle, body = std::move(body)] { return body(**handle); });
    *handle = task;
    return task;
}

} // namespace velmora
