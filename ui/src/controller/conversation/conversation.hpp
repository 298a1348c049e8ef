#pragma once

#include "velmora/events.hpp"
#include "velmora/models.hpp"
#include "velmora/ui/main_task.hpp"
#include "velmora/ui/widget_clock.hpp"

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
/// send) and voice (prepared when the service's flags arrive, dropped with the session).
class ControllerConversation {
public:
    ControllerConversation(ControllerFacilities& core, ControllerDrafts& drafts,
                           ControllerHostActions& hostActions, ControllerNavigation& navigation,
                           ControllerVoice& voice)
        : core_(core), drafts_(drafts), hostActions_(hostActions), navigation_(navigation),
          voice_(voice) {}
    /// Cancels the subscription, the running send or retry and the reconciliation.
    ~ControllerConversation();
    ControllerConversation(const ControllerConversation&) = delete;
    ControllerConversation& operator=(const ControllerConversation&) = delete;

    struct Published {
        /// Each holds the client's shared snapshot (absent: none), so that publishing one never
        /// copies the conversation and each property still changes at its own assignment.
        std::optional<event::snapshot> messages;
        std::optional<event::snapshot> snapshot;
        VelmoraLoadingState loadingState = VelmoraLoadingState::idle;
        bool mutationInFlight = false;
    };
    const Published& published() const { return published_; }
    /// A failed send's `error` stays visible until the user acts.
    bool preservesError() const { return preservesMutationError_; }
    bool hasEventSubscription() const { return eventTask_.has_value(); }

    // Events.
    void startEventSubscription();
    void stopEventSubscription();

    // The reconciliation after the widget opens or returns to the foreground.
    /// The next chance (an opening, the end of a send) reads the conversation again.
    void askForReconciliation() { needsReconcile_ = true; }
    void reconcileIfNeeded();

    // Sending and retrying; the public operations have checked the lifecycle.
    /// `resumed`: the send a move to the background cut short goes on; what the visitor typed
    /// or help put into the composer meanwhile stays there.
    void startSend(bool resumed = false);
    void startRetry();
    /// Stops the running send or retry and the reconciliation. A send or retry that a move to
    /// the background cut short is taken up again when the widget is back (`resumeCutShortWork`).
    void stopWork();
    /// The widget is open and in the foreground again: the send or retry that the background
    /// cut short goes on, so that its message is neither left unsent nor offered a second time
    /// once the service holds it. Waits for a cut-short task still finishing.
    void resumeCutShortWork();
    /// Cancels the running send, which keeps its handle (its own finishing step releases it and
    /// `mutationInFlight`), and stops the reconciliation.
    void interruptWork();
    /// A failed send's error need not stay visible any longer.
    void stopPreservingError() { preservesMutationError_ = false; }
    /// The same, and the error goes.
    void dismissError();

    // Host actions show in the loading state while one runs.
    void showExecutingAction();
    void endExecutingAction();

    /// Drops the transcript, renews the event subscription and asks the client to clear its
    /// session; the next session arrives through the events.
    void resetConversation();

    // Following the conversation (`following.cpp`). The client has no push channel: while the
    // widget is open and in the foreground and holds a conversation, whatever its support state,
    // the conversation is read again, first after the client's poll interval, then less and
    // less often, up to every 30 seconds. Never while another read of it runs.
    /// Starts following when the visitor watches a conversation and nothing follows yet.
    void followIfWanted();
    /// Something new arrived or the visitor acted: the next read comes after the short interval.
    void followSooner();
    void stopFollowing();

private:
    struct SendPlan;
    struct MutationTicket;
    enum class SendRoute { recovery, start, message };
    enum class Mutation { none, send, retry };

    static boost::asio::awaitable<void>
    runEventSubscription(std::weak_ptr<ControllerConversation> weak, std::int64_t generation);
    /// `first`: the subscription's first event, which states the loading state anew.
    void apply(VelmoraEvent event, bool first = false);
    boost::asio::awaitable<void> runReconciliation(std::int64_t lifecycle, VelmoraMainTask task);
    static boost::asio::awaitable<void> runSessionReset(std::weak_ptr<ControllerConversation> weak,
                                                        std::int64_t lifecycle, std::int64_t reset);
    /// Completes once the client has ended what this conversation asked of it earlier and may
    /// still be doing: a reset, a reconciliation stopped by a close or the background (the
    /// client takes one change of its session at a time), and, unless `reconciling`, the
    /// running reconciliation.
    boost::asio::awaitable<void> awaitEarlierClientWork(bool reconciling);
    /// Cancels the running reconciliation, which is waited for until it has ended.
    void stopReconciliation();

    /// Starts a send or retry task whose finishing step runs whatever happens to it, even when
    /// it is cancelled before it ever ran.
    VelmoraMainTask startMutationTask(std::int64_t mutation,
                                      std::function<boost::asio::awaitable<void>()> body);
    void finishMutation(std::int64_t recordedMutationGeneration);

    boost::asio::awaitable<void> runSend(SendPlan plan);
    /// The route taken, or nothing when the send ended on the way (drafts discarded, or a
    /// failure after delivery already handled).
    boost::asio::awaitable<std::optional<SendRoute>> deliver(SendPlan& plan);
    boost::asio::awaitable<void> sendIntoSession(SendPlan& plan, const VelmoraSession& session);
    /// A message with files whose send the client keeps stored is finished by the client under
    /// its key, never sent anew (`stored_files.cpp`); an earlier message's stored send is
    /// finished before a new one with files goes. Answers whether this message is delivered so.
    boost::asio::awaitable<bool> finishStoredFiles(SendPlan& plan, bool hasSession);
    /// The message is with the service: nothing of it stays pending, open widget or not.
    void settleDelivery(const SendPlan& plan, SendRoute route);
    /// Waits for the assistant's reply while the widget is still open and in the foreground.
    boost::asio::awaitable<void> awaitReply(const SendPlan& plan);
    /// A send cut short by a close, a move to the background or a discarded draft.
    boost::asio::awaitable<void> settleCancelledSend(const SendPlan& plan);
    boost::asio::awaitable<bool> startWasAccepted(const SendPlan& plan);
    boost::asio::awaitable<void> failDelivery(const SendPlan& plan, std::exception_ptr failure);
    /// What failed after the service took the message (the conversation's read, the wait for
    /// the reply): the message stays shown and the error with it; a cancellation shows nothing.
    boost::asio::awaitable<void> failAfterDelivery(const SendPlan& plan,
                                                   std::exception_ptr failure);
    void tidyAfterDelivery(const SendPlan& plan);
    /// The conversation the client holds already answers the visitor's last message.
    boost::asio::awaitable<bool> replyIsAlreadyThere();
    /// Neither closed, backgrounded, reset nor destroyed since the send started.
    bool sendMayPublish(const SendPlan& plan) const;

    boost::asio::awaitable<void> runRetry(std::int64_t mutation, std::int64_t lifecycle);

    bool followWanted() const;
    VelmoraWidgetClock::Duration shortFollowInterval() const;
    static boost::asio::awaitable<void> runFollowing(std::weak_ptr<ControllerConversation> weak,
                                                     std::int64_t generation);
    /// What the snapshot being published brings that the one before did not.
    void noteSnapshotNews(const VelmoraSnapshot* before, const VelmoraSnapshot& after);
    /// Publishes `snapshot` as the conversation shown.
    void showSnapshot(event::snapshot snapshot);
    /// A delivered message whose conversation could not be read stays on screen: from the last
    /// snapshot when it holds it, or else added to it (or to an empty one) from what was sent.
    boost::asio::awaitable<void> keepDeliveredMessageShown(const SendPlan& plan);
    /// `error`, when it is the one shown, reported a reply that did not come or a failed read:
    /// the next reply ends it.
    void noteErrorAReplyEnds(const VelmoraError& error);
    /// A reply arrived: the error it answers goes.
    void endErrorAnsweredByReply();
    /// A follow read worked: the error of the read that failed before it goes.
    void endErrorOfFailedRead();

    ControllerFacilities& core_;
    ControllerDrafts& drafts_;
    ControllerHostActions& hostActions_;
    ControllerNavigation& navigation_;
    ControllerVoice& voice_;

    Published published_;
    std::optional<VelmoraMainTask> eventTask_;
    std::int64_t eventSubscriptionGeneration_ = 0;
    /// The running send or retry.
    std::optional<VelmoraMainTask> operationTask_;
    std::int64_t mutationGeneration_ = 0;
    /// What the running (or last) send or retry is.
    Mutation mutation_ = Mutation::none;
    /// The send or retry that a move to the background stopped before it ended.
    Mutation cutShort_ = Mutation::none;
    bool preservesMutationError_ = false;
    std::optional<VelmoraMainTask> reconciliationTask_;
    /// Reconciliations cancelled while the client may still carry out what they asked.
    std::vector<VelmoraMainTask> stoppedReconciliations_;
    bool needsReconcile_ = true;
    /// Counts session resets, so a failed client reset can tell whether it is the last.
    std::int64_t sessionResetGeneration_ = 0;
    /// Snapshots of a session being reset are not applied any more.
    bool sessionResetting_ = false;
    /// The latest client reset, which nothing cancels: the conversation's work waits for it.
    std::optional<VelmoraMainTask> resetTask_;

    std::optional<VelmoraMainTask> followTask_;
    /// Moves on whenever following stops or starts over, so a stale loop ends when it wakes.
    std::int64_t followGeneration_ = 0;
    VelmoraWidgetClock::Duration followInterval_{};
    /// When the sleeping loop reads next; absent while it reads.
    std::optional<Date> followDueAt_;
    /// Counts news and visitor actions, so a read can tell whether any came while it ran.
    std::int64_t followNews_ = 0;
    /// A follow read is running: its loading state is not shown (the visitor did not ask).
    bool followReading_ = false;
    /// The error shown because a reply did not come in time or a read of the delivered
    /// conversation failed: the next reply ends it.
    std::optional<VelmoraError> replyError_;
    /// What the last read of the reconciliation or the loop failed with, if it failed: the next
    /// read that works ends its error (and its event may come after the loop heard of it).
    std::optional<VelmoraError> lastFailedRead_;
};

} // namespace velmora::detail
