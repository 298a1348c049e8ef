#pragma once

#include "controller/conversation/following.hpp"
#include "controller/conversation/sending.hpp"

#include "velmora/error.hpp"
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
class ControllerActions;
class ControllerHostActions;
class ControllerNavigation;
class ControllerVoice;

/// The conversation as the client reports it, and the work that changes it: the event
/// subscription, the one mutation that may run at a time (a send, whose route and outcome are
/// `ConversationSending`'s, or a retry), the reconciliation after the widget opens, and the
/// session reset; following the conversation is `ConversationFollowing`'s. Besides the core's
/// shared facilities it uses the drafts (what a send takes, keeps and gives back), the actions
/// (a file that was not sent is told beside the composer), the host actions (cancelled when the
/// session ends), the navigation (a configuration load that waited for a send) and voice
/// (prepared when the service's flags arrive, dropped with the session).
class ControllerConversation {
public:
    ControllerConversation(ControllerFacilities& core, ControllerDrafts& drafts,
                           ControllerActions& actions, ControllerHostActions& hostActions,
                           ControllerNavigation& navigation, ControllerVoice& voice)
        : core_(core), drafts_(drafts), actions_(actions), hostActions_(hostActions),
          navigation_(navigation), voice_(voice) {}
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
    void startSend(bool resumed = false) { sending_.start(resumed); }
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

    // Following the conversation (`ConversationFollowing`).
    void followIfWanted() { following_.followIfWanted(); }
    void followSooner() { following_.followSooner(); }
    void stopFollowing() { following_.stop(); }

    // What the sending and the following use of the conversation.
    /// What runs as the one mutation: a send or a retry.
    enum class Mutation { none, send, retry };
    /// Takes the one mutation slot for `kind` (`mutationInFlight` is published); answers the
    /// mutation's generation. The caller starts its task with `runMutation`.
    std::int64_t claimMutation(Mutation kind);
    /// Starts the task of mutation `mutation`, whose finishing step (`finishMutation`) runs
    /// whatever happens to it, even when it is cancelled before it ever ran.
    void runMutation(std::int64_t mutation, std::function<boost::asio::awaitable<void>()> body);
    /// The finishing step of a send or retry: the slot is free again, unless a newer one owns it.
    void finishMutation(std::int64_t recordedMutationGeneration);
    /// A failed send's error stays visible until the user acts.
    void preserveError() { preservesMutationError_ = true; }
    /// What `error`, a failure of a send or of finishing its files, says of the files the client
    /// keeps: while they wait it is the error that tells of them (it goes once they went).
    void noteFilesOutcome(const VelmoraError& error);
    /// The client finished what it kept, or holds nothing: no error tells of waiting files.
    void noteFilesFinished() { keptFilesShown_.reset(); }
    /// Finishes the files the client keeps, unless another live process is sending them; fails
    /// as finishing failed, having noted what became of them. Takes the client's mutation slot:
    /// only for what the visitor does (Try again, a message).
    boost::asio::awaitable<void> finishKeptFiles();
    /// Completes once the client has ended what this conversation asked of it earlier and may
    /// still be doing: a reset, a reconciliation stopped by a close or the background (the
    /// client takes one change of its session at a time), and, unless `reconciling`, the
    /// running reconciliation.
    boost::asio::awaitable<void> awaitEarlierClientWork(bool reconciling);
    /// Publishes `snapshot`, which holds a delivered message whose conversation could not be
    /// read, even while the client's own session change is being applied: the new session's
    /// conversation replaces it as soon as it is read.
    void showDeliveredMessage(event::snapshot snapshot);
    /// A conversation is shown (and no reset empties it).
    bool showsConversation() const { return !sessionResetting_ && published_.snapshot.has_value(); }
    /// A send, a retry or the reconciliation reads the conversation.
    bool anotherReadRuns() const {
        return published_.mutationInFlight || reconciliationTask_.has_value();
    }
    ConversationFollowing& following() { return following_; }

private:
    struct MutationTicket;

    static boost::asio::awaitable<void>
    runEventSubscription(std::weak_ptr<ControllerConversation> weak, std::int64_t generation);
    /// `first`: the subscription's first event, which states the loading state anew.
    void apply(VelmoraEvent event, bool first = false);
    boost::asio::awaitable<void> runReconciliation(std::int64_t lifecycle, VelmoraMainTask task);
    static boost::asio::awaitable<void> runSessionReset(std::weak_ptr<ControllerConversation> weak,
                                                        std::int64_t lifecycle, std::int64_t reset);
    /// Cancels the running reconciliation, which is waited for until it has ended.
    void stopReconciliation();

    boost::asio::awaitable<void> runRetry(std::int64_t mutation, std::int64_t lifecycle);
    /// The widget opens: files the client keeps, whatever process stored them, are shown with
    /// the Try again that finishes them, unless they are the message the composer holds (its
    /// own send finishes them). Only asks the client, which takes no mutation slot.
    boost::asio::awaitable<void> showKeptFiles(std::int64_t lifecycle);

    /// Publishes `snapshot` as the conversation shown.
    void showSnapshot(event::snapshot snapshot);

    ControllerFacilities& core_;
    ControllerDrafts& drafts_;
    ControllerActions& actions_;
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
    /// The error shown that tells of files the client keeps, while it does.
    std::optional<VelmoraError> keptFilesShown_;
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

    ConversationFollowing following_{core_, drafts_, *this};
    ConversationSending sending_{core_, drafts_, actions_, *this};
};

} // namespace velmora::detail
