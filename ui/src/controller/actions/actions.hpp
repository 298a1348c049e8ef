#pragma once

#include "velmora/ui/main_task.hpp"

#include "velmora/error.hpp"
#include "velmora/procedure_models.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace velmora::detail {

class ControllerFacilities;
class ControllerHostActions;

/// The one conversation action that may run at a time: a form submission or a procedure step.
/// Attachments belong to the composer's draft; their checks live beside these actions. Besides
/// the core's shared facilities it reads whether a host action is pending, which keeps its part
/// of `isActionInFlight`.
class ControllerActions {
public:
    ControllerActions(ControllerFacilities& core, ControllerHostActions& hostActions)
        : core_(core), hostActions_(hostActions) {}
    /// Cancels the running action.
    ~ControllerActions();
    ControllerActions(const ControllerActions&) = delete;
    ControllerActions& operator=(const ControllerActions&) = delete;

    /// Published: an action runs or a host action is pending.
    bool isActionInFlight() const { return isActionInFlight_; }
    /// Publishes `isActionInFlight`: a form or procedure action runs, or a host action is
    /// pending. Each kind of action gives up only its own part of the flag.
    void publishActionInFlight();

    /// The guard of every form and procedure action.
    bool mayStartAction() const;
    /// The client work of one action, given the lifecycle generation it started in.
    using ActionCall =
        std::function<boost::asio::awaitable<void>(ControllerFacilities&, std::int64_t)>;
    /// Runs `call` as the one action task; `fallbackMessage` names a failure that is not a
    /// `VelmoraError`.
    void startAction(std::string fallbackMessage, ActionCall call);
    void performProcedureInput(VelmoraProcedureActionInput input);

    /// Stops the running action; nothing is in flight any more, host actions included.
    void stopAction();
    /// Stops the running action; a pending host action keeps its part of the flag.
    void abandonAction();

    /// Published: why the last file offered was refused while a failed send waited with its
    /// retry; it lasts as long as that send's error.
    const std::optional<VelmoraError>& attachmentError() const { return attachmentError_; }
    /// A file was refused for `why`. It is the error, unless `failedSendWaits` (the error shown
    /// belongs to a failed send, whose retry must stay): then the composer's band says why.
    void refuseFile(const VelmoraError& why, bool failedSendWaits);
    /// Files of a delivered message were given up, for the reason `why` names: the composer's
    /// band says so beside the send's error, for as long as that error lasts.
    void tellFilesNotSent(const VelmoraError& why) { refuseFile(why, true); }
    /// The composer's files changed: an earlier refusal is over.
    void endFileRefusal();
    /// The error shown changed: a refusal shown beside the one before is over with it.
    void errorChanged();

private:
    boost::asio::awaitable<void> runAction(std::int64_t lifecycle, VelmoraMainTask task,
                                           std::string fallbackMessage, ActionCall call);

    ControllerFacilities& core_;
    ControllerHostActions& hostActions_;
    bool isActionInFlight_ = false;
    std::optional<VelmoraError> attachmentError_;
    /// The failed send's error the refusal was shown beside.
    std::optional<VelmoraError> refusedBeside_;
    std::optional<VelmoraMainTask> actionTask_;
};

} // namespace velmora::detail
