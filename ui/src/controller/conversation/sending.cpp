#include "controller/controller_errors.hpp"
#include "controller/controller_tasks.hpp"
#include "controller/conversation/send_plan.hpp"

#include "detail/encoding/uuid.hpp"
#include "detail/text/text.hpp"
#include "detail/time/date_time.hpp"

#include <boost/asio/this_coro.hpp>

#include <utility>

// The widget's part of the road of one message:
//
//   composer intent     send(): the text becomes a durable pending first draft with its key
//   controller          runSend() -> deliver(): one route, chosen by the client's session
//   client              startSession / sendMessage (validation, outbox, idempotency, retry
//                       classes and uploads are the client's own), then waitForAssistant
//   event, transcript   the client's sessionStarted / messageAccepted / snapshot events, which
//                       apply() publishes as `messages`
//
// The controller only decides which client operation to call and what the composer shows
// afterwards; the pending first draft keeps the exact text, key and start time, so a repeated
// send is recognised by the service.

namespace velmora {

namespace asio = boost::asio;

struct detail::ControllerConversation::MutationTicket {
    std::weak_ptr<detail::ControllerConversation> conversation;
    std::int64_t mutation = 0;
    bool ran = false;
    std::optional<VelmoraMainTask> task;

    MutationTicket() = default;
    MutationTicket(const MutationTicket&) = delete;
    MutationTicket& operator=(const MutationTicket&) = delete;

    ~MutationTicket() {
        // A task cancelled before it ran never reached its finishing step: without this,
        // `mutationInFlight` would stay set and no send or retry could start again. (Only when
        // the task has finished: a task dropped with its executor does nothing.)
        if (!ran && task && task->isFinished()) {
            if (const auto self = conversation.lock()) {
                self->finishMutation(mutation);
            }
        }
    }
};

VelmoraMainTask
detail::ControllerConversation::startMutationTask(std::int64_t mutation,
                                                  std::function<asio::awaitable<void>()> body) {
    auto ticket = std::make_shared<MutationTicket>();
    ticket->conversation = core_.weakFor(*this);
    ticket->mutation = mutation;
    auto task = core_.startTask([ticket, body = std::move(body)] {
        ticket->ran = true;
        return body();
    });
    ticket->task = task;
    return task;
}

void VelmoraWidgetController::send() {
    const auto self = core_->shared_from_this();
    if (core_->destroyed() || !core_->isMounted() || !core_->isOpen() || !core_->isForeground() ||
        core_->conversation().published().mutationInFlight) {
        return;
    }
    core_->conversation().startSend();
}

void detail::ControllerConversation::startSend(bool resumed) {
    SendPlan plan;
    plan.attachments = drafts_.published().pendingAttachments;
    plan.text = detail::text::trimmed(drafts_.textToSend());
    if (plan.text.empty()) {
        if (plan.attachments.empty()) {
            return;
        }
        plan.text = core_.client()->attachmentOnlyMessageText();
    }
    plan.reusesPending = drafts_.startedMessage().has_value();
    plan.firstMayHaveGone = drafts_.startedMessageMayHaveGone();
    plan.first = plan.reusesPending
                     ? *drafts_.startedMessage()
                     : VelmoraWidgetDraftState{plan.text,
                                               detail::uuidString(),
                                               detail::formatInternetDateTime(core_.clock()->now()),
                                               {},
                                               VelmoraWidgetDraftOperation::sessionStart,
                                               std::nullopt};
    // Durable before anything goes out; a draft that cannot be stored is not sent. In a
    // conversation the widget knows, the message almost always goes into it: stored as such at
    // once, it is saved once before the send instead of twice (the send saves it again only
    // when the client's session turns out to be another, or none).
    VelmoraWidgetDraftState stored = plan.first;
    if (!plan.reusesPending && published_.snapshot) {
        stored.operation = VelmoraWidgetDraftOperation::message;
        stored.targetSessionId = published_.snapshot->value().sessionId;
    }
    // A send that goes on after the background finds the composer as the visitor (or help)
    // left it during the send that was cut short: that text is theirs, not the message's.
    plan.keepsComposer = resumed && drafts_.composerHoldsTypedText();
    if (!drafts_.storePendingFirstDraftForSend(std::move(stored), plan.keepsComposer)) {
        return;
    }
    core_.publish(VelmoraWidgetProperty::mutationInFlight, published_.mutationInFlight, true);
    plan.mutation = ++mutationGeneration_;
    mutation_ = Mutation::send;
    cutShort_ = Mutation::none;
    dismissError();
    plan.lifecycle = core_.advanceLifecycle();
    plan.drafts = drafts_.generation();
    const std::int64_t mutation = plan.mutation;
    operationTask_ =
        startMutationTask(mutation, [weak = core_.weakFor(*this), plan = std::move(plan)] {
            return detail::whilePartLives(weak, &detail::ControllerConversation::runSend, plan);
        });
}

void detail::ControllerConversation::resumeCutShortWork() {
    if (cutShort_ == Mutation::none || core_.destroyed() || !core_.isMounted() || !core_.isOpen() ||
        !core_.isForeground() || published_.mutationInFlight) {
        return; // a cut-short task still finishing resumes from its finishing step
    }
    const Mutation resumed = std::exchange(cutShort_, Mutation::none);
    if (resumed == Mutation::retry && !drafts_.startedMessage()) {
        startRetry();
    } else if (drafts_.startedMessage()) {
        // The same message under the same key: if the service took it before the move to the
        // background, it answers with what it holds and nothing goes twice.
        startSend(true);
    }
}

asio::awaitable<void> detail::ControllerConversation::runSend(SendPlan plan) {
    std::optional<SendRoute> route;
    std::exception_ptr failure;
    try {
        route = co_await deliver(plan);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        if (route) {
            // Settled before anything else is awaited: a task cancelled by a close or a move to
            // the background fails every later suspension, and a message the service holds
            // must not stay pending for that.
            settleDelivery(plan, *route);
            co_await awaitReply(plan);
        } else if (isCancellation(failure)) {
            // What is left to do here reads the client once, cancelled or not.
            co_await asio::this_coro::throw_if_cancelled(false);
            co_await settleCancelledSend(plan);
        } else if (failure && co_await startWasAccepted(plan)) {
            // The service took the message and what failed came after it (the conversation
            // read, say): the failure is shown, but the message is not offered again.
            settleDelivery(plan, SendRoute::start);
            co_await failAfterDelivery(plan, failure);
        } else if (failure) {
            co_await failDelivery(plan, failure);
        }
    } catch (...) {
        // In a cancelled task every later suspension fails at once: what is left of the
        // outcome belongs to a widget that has moved on.
    }
    finishMutation(plan.mutation);
}

asio::awaitable<bool> detail::ControllerConversation::startWasAccepted(const SendPlan& plan) {
    // A start that failed before the service accepted it leaves the client without a session;
    // one accepted has its session, whatever failed after it. With files the message stays
    // pending instead, so that the next send uploads them to the accepted message.
    if (!plan.startingSession ||
        plan.first.operation != VelmoraWidgetDraftOperation::sessionStart ||
        !plan.attachments.empty() || drafts_.discardedSince(plan.drafts) || core_.destroyed()) {
        co_return false;
    }
    co_return (co_await core_.client()->currentSession()).has_value();
}

asio::awaitable<void> detail::ControllerConversation::settleCancelledSend(const SendPlan& plan) {
    if (!plan.startingSession || drafts_.discardedSince(plan.drafts) || core_.destroyed() ||
        core_.isOpen()) {
        co_return;
    }
    // Closing cut the start of the conversation short. The service may have taken it before
    // the answer was lost to the close (the session exists then, as on the recovery route);
    // otherwise the message stays in the composer and in the drafts file, and the next send
    // repeats it under the same key.
    const auto session = co_await core_.client()->currentSession();
    if (drafts_.discardedSince(plan.drafts) || core_.destroyed()) {
        co_return;
    }
    if (session && plan.attachments.empty()) {
        settleDelivery(plan, SendRoute::start);
        co_return;
    }
    // With files the message stays pending: the next send finds the session and uploads them
    // to the accepted message (the recovery route) instead of starting anew.
    drafts_.restoreStartedMessage(plan.first);
}

asio::awaitable<std::optional<detail::ControllerConversation::SendRoute>>
detail::ControllerConversation::deliver(SendPlan& plan) {
    co_await awaitEarlierClientWork(false);
    const auto draftsDiscarded = [&] {
        return drafts_.discardedSince(plan.drafts) || core_.destroyed();
    };
    if (draftsDiscarded()) {
        co_return std::nullopt;
    }
    auto session = co_await core_.client()->currentSession();
    if (draftsDiscarded()) {
        co_return std::nullopt;
    }
    if (co_await finishStoredFiles(plan, session.has_value())) {
        co_return SendRoute::recovery;
    }
    if (!plan.attachments.empty()) {
        // Finishing an earlier message's files may have brought a session about.
        session = co_await core_.client()->currentSession();
        if (draftsDiscarded()) {
            co_return std::nullopt;
        }
    }
    const VelmoraWidgetDraftState& first = plan.first;

    if (plan.reusesPending && plan.firstMayHaveGone && session &&
        first.operation == VelmoraWidgetDraftOperation::sessionStart) {
        // The start went to the client, and a session exists although this widget never saw
        // the start succeed: the service already holds the message, so nothing is sent again.
        // (A start that never went out, cut short before it chose its route, goes into the
        // session below like any message.)
        plan.wentOut = true;
        if (plan.attachments.empty()) {
            std::exception_ptr failure;
            try {
                co_await core_.client()->refresh();
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) {
                co_await failAfterDelivery(plan, failure);
                co_return std::nullopt;
            }
        } else {
            const auto messageId = co_await core_.client()->currentCustomerMessageId();
            if (!messageId) {
                throw VelmoraError(VelmoraErrorCode::requestInProgress,
                                   "The accepted message is waiting for its attachments.");
            }
            co_await core_.client()->uploadAttachments(plan.attachments, *messageId);
        }
        co_return SendRoute::recovery;
    }

    if (!session) {
        plan.startingSession = true;
        if (first.operation == VelmoraWidgetDraftOperation::message) {
            // A message into a session this process has not opened yet (the widget came back
            // after a restart): the session is brought back first, then the message goes out
            // under its stored key.
            session = co_await core_.client()->resumeSession();
            plan.startingSession = false;
            if (!session) {
                throw VelmoraError(VelmoraErrorCode::sessionExpired,
                                   "The pending message session could not be restored.");
            }
            if (draftsDiscarded()) {
                co_return std::nullopt;
            }
            co_await sendIntoSession(plan, *session);
            co_return SendRoute::message;
        }
        // What is stored says what goes out: a session start, not a message into a session.
        if (auto failure = drafts_.keepStartedMessage(first)) {
            plan.startingSession = false; // nothing went out
            throw *failure;
        }
        plan.wentOut = true;
        co_await core_.client()->startSession(
            VelmoraSessionStartInput{first.text, first.idempotencyKey, drafts_.prefill(),
                                     std::nullopt, std::nullopt, std::nullopt, first.startedAt},
            plan.attachments);
        plan.startingSession = false;
        co_return SendRoute::start;
    }

    co_await sendIntoSession(plan, *session);
    co_return SendRoute::message;
}

asio::awaitable<void>
detail::ControllerConversation::sendIntoSession(SendPlan& plan, const VelmoraSession& session) {
    // From here on the draft names its session, so a restarted widget knows where it goes.
    if (auto failure =
            drafts_.keepStartedMessage(VelmoraWidgetDraftState{plan.text,
                                                               plan.first.idempotencyKey,
                                                               plan.first.startedAt,
                                                               {},
                                                               VelmoraWidgetDraftOperation::message,
                                                               session.sessionId})) {
        throw *failure;
    }
    plan.wentOut = true;
    // With files, whether the service took the message: the one it took last tells.
    std::optional<std::string> takenBefore;
    if (!plan.attachments.empty()) {
        takenBefore = co_await core_.client()->currentCustomerMessageId();
    }
    std::exception_ptr failure;
    try {
        co_await core_.client()->sendMessage(
            VelmoraMessageInput{plan.text, plan.first.idempotencyKey, plan.first.startedAt,
                                std::nullopt, std::nullopt, std::nullopt},
            plan.attachments);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_return;
    }
    if (!plan.attachments.empty() && !isCancellation(failure)) {
        plan.refusedBeforeTaken =
            co_await core_.client()->currentCustomerMessageId() == takenBefore;
    }
    std::rethrow_exception(failure);
}

void detail::ControllerConversation::finishMutation(std::int64_t recordedMutationGeneration) {
    if (mutationGeneration_ != recordedMutationGeneration) {
        return; // a newer send or retry owns the state
    }
    core_.publish(VelmoraWidgetProperty::mutationInFlight, published_.mutationInFlight, false);
    operationTask_.reset();
    if (needsReconcile_ && core_.isOpen() && core_.isForeground()) {
        reconcileIfNeeded();
    }
    // After the reconciliation, which a resumed send waits for.
    resumeCutShortWork();
    // After the reconciliation, whose start would make a new load stale at once.
    navigation_.loadWhatWaitedForTheSend();
    // The visitor acted: a conversation that waits for a person is read again soon.
    followSooner();
}

} // namespace velmora
