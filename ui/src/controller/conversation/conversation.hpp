#pragma once

#include "velmora/events.hpp"
#include "velmora/models.hpp"
#include "velmora/ui/main_task.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace velmora::detail {

class ControllerFacilities;
class ControllerDrafts;
class ControllerHostActions;
class ControllerNavigation;
class ControllerVoice;

/// The conversation as the client reports it, and the work that changes it: the event
/// subscription, sending and retrying (the one mutation that may run at a time), the
/// reconciliation after the widget opens, and the session reset. Besides the core's shared
/// facilities it uses the drafts (what a send takes, keeps and gives back), the host actions
/// (cancelled when the session ends), the navigation (a configuration load that waited for a
/// send) and voice (prepared when the service's flags arrive).
class ControllerConversation {
public:
    ControllerConversation(ControllerFacilities& core, ControllerDrafts& drafts,
                           ControllerHostActions& hostActions, ControllerNavigation& navigation,
                           ControllerVoice& voice)
        : core_(core), drafts_(drafts), hostActions_(hostActions), navigation_(navigation),
          voice_(voice) {}

    // Events.
    void startEventSubscription();
    static boost::asio::awaitable<void>
    runEventSubscription(std::weak_ptr<ControllerConversation> weak, std::int64_t generation);
    void apply(VelmoraEvent event);

    void reconcileIfNeeded();
    boost::asio::awaitable<void> runReconciliation(std::int64_t lifecycle, VelmoraMainTask task);

    /// Starts a send or retry task whose finishing step runs whatever happens to it, even when
    /// it is cancelled before it ever ran.
    VelmoraMainTask startMutationTask(std::int64_t mutation,
                                      std::function<boost::asio::awaitable<void>()> body);
    void finishMutation(std::int64_t recordedMutationGeneration);

    /// The values a send fixes when it starts.
    struct SendPlan;
    enum class SendRoute { recovery, start, message };
    boost::asio::awaitable<void> runSend(SendPlan plan);
    /// The route taken, or nothing when the send ended on the way (drafts discarded, or a
    /// failure after delivery already handled).
    boost::asio::awaitable<std::optional<SendRoute>> deliver(SendPlan& plan);
    boost::asio::awaitable<void> sendIntoSession(const SendPlan& plan,
                                                 const VelmoraSession& session);
    /// The message is with the service: nothing of it stays pending, open widget or not.
    void settleDelivery(const SendPlan& plan, SendRoute route);
    /// Waits for the assistant's reply while the widget is still open and in the foreground.
    boost::asio::awaitable<void> awaitReply(const SendPlan& plan);
    /// A send cut short by a close, a move to the background or a discarded draft.
    boost::asio::awaitable<void> settleCancelledSend(const SendPlan& plan);
    boost::asio::awaitable<bool> startWasAccepted(const SendPlan& plan);
    boost::asio::awaitable<void> failDelivery(const SendPlan& plan, std::exception_ptr failure);
    void failAfterDelivery(const SendPlan& plan, std::exception_ptr failure);
    void tidyAfterDelivery(const SendPlan& plan);
    /// The conversation the client holds already answers the visitor's last message.
    boost::asio::awaitable<bool> replyIsAlreadyThere();
    /// Neither closed, backgrounded, reset nor destroyed since the send started.
    bool sendMayPublish(const SendPlan& plan) const;

    boost::asio::awaitable<void> runRetry(std::int64_t mutation, std::int64_t lifecycle);

    /// Published as `messages` and `snapshot`. Each holds the client's shared snapshot (absent:
    /// none), so that publishing one never copies the conversation and each property still
    /// changes at its own assignment.
    std::optional<event::snapshot> messages;
    std::optional<event::snapshot> snapshot;
    VelmoraLoadingState loadingState = VelmoraLoadingState::idle;
    bool mutationInFlight = false;

    std::optional<VelmoraMainTask> eventTask;
    std::int64_t eventSubscriptionGeneration = 0;
    /// The running send or retry.
    std::optional<VelmoraMainTask> operationTask;
    std::int64_t mutationGeneration = 0;
    /// A failed send's `error` stays visible until the user acts.
    bool preservesMutationError = false;
    std::optional<VelmoraMainTask> reconciliationTask;
    bool needsReconcile = true;
    /// Counts `resetSession()` calls, so a failed client reset can tell whether it is the last.
    std::int64_t sessionResetGeneration = 0;
    bool sessionResetting = false;

private:
    struct MutationTicket;
    ControllerFacilities& core_;
    ControllerDrafts& drafts_;
    ControllerHostActions& hostActions_;
    ControllerNavigation& navigation_;
    ControllerVoice& voice_;
};

} // namespace velmora::detail
