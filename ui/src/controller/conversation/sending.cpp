#include "controller/conversation/sending.hpp"
#include "controller/controller_errors.hpp"
#include "controller/controller_tasks.hpp"

#include "detail/encoding/uuid.hpp"
#include "detail/text/text.hpp"
#include "detail/time/date_time.hpp"

#include <boost/asio/this_coro.hpp>

#include <utility>

// The widget's part of the road of one message:
//
//   composer intent     send(): the text becomes a durable pending first draft with its key
//   controller          run() -> deliver(): one route, chosen by the client's session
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

void VelmoraWidgetController::send() {
    const auto self = core_->shared_from_this();
    if (core_->destroyed() || !core_->isMounted() || !core_->isOpen() || !core_->isForeground() ||
        core_->conversation().published().mutationInFlight) {
        return;
    }
    core_->conversation().startSend();
}

void detail::ConversationSending::start(bool resumed) {
    Plan plan;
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
    if (const auto& shown = conversation_.published().snapshot) {
        // What the conversation held before the message: a delivered message whose read failed
        // is looked for only in what came after.
        plan.shownSession = shown->value().sessionId;
        plan.shownMessages = shown->value().messages.size();
        if (!plan.reusesPending) {
            stored.operation = VelmoraWidgetDraftOperation::message;
            stored.targetSessionId = plan.shownSession;
        }
    }
    // A send that goes on after the background finds the composer as the visitor (or help)
    // left it during the send that was cut short: that text is theirs, not the message's.
    plan.keepsComposer = resumed && drafts_.composerHoldsTypedText();
    if (!drafts_.storePendingFirstDraftForSend(std::move(stored), plan.keepsComposer)) {
        return;
    }
    plan.mutation = conversation_.claimMutation(ControllerConversation::Mutation::send);
    conversation_.dismissError();
    plan.lifecycle = core_.advanceLifecycle();
    plan.drafts = drafts_.generation();
    const std::int64_t mutation = plan.mutation;
    conversation_.runMutation(mutation, [weak = core_.weakFor(*this), plan = std::move(plan)] {
        return detail::whilePartLives(weak, &detail::ConversationSending::run, plan);
    });
}

asio::awaitable<void> detail::ConversationSending::run(Plan plan) {
    std::optional<Route> route;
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
            showEarlierFilesFailure(plan);
            co_await awaitReply(plan);
        } else if (isCancellation(failure)) {
            // What is left to do here reads the client once, cancelled or not.
            co_await asio::this_coro::throw_if_cancelled(false);
            co_await settleCancelledSend(plan);
        } else if (failure) {
            co_await settleFailure(plan, failure);
        }
    } catch (...) {
        // In a cancelled task every later suspension fails at once: what is left of the
        // outcome belongs to a widget that has moved on.
    }
    conversation_.finishMutation(plan.mutation);
}

asio::awaitable<std::optional<detail::ConversationSending::Route>>
detail::ConversationSending::deliver(Plan& plan) {
    co_await conversation_.awaitEarlierClientWork(false);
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
        co_return Route::recovery;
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
            plan.uploadsToAccepted = true;
            co_await core_.client()->uploadAttachments(plan.attachments, *messageId);
        }
        co_return Route::recovery;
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
            co_return Route::message;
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
        co_return Route::start;
    }

    co_await sendIntoSession(plan, *session);
    co_return Route::message;
}

asio::awaitable<void> detail::ConversationSending::sendIntoSession(Plan& plan,
                                                                   const VelmoraSession& session) {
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
    co_await core_.client()->sendMessage(VelmoraMessageInput{plan.text, plan.first.idempotencyKey,
                                                             plan.first.startedAt, std::nullopt,
                                                             std::nullopt, std::nullopt},
                                         plan.attachments);
}

} // namespace velmora
