#include "controller/controller_errors.hpp"
#include "controller/conversation/sending.hpp"
#include "controller/widget_controller_core.hpp"

#include <algorithm>

// What a send leaves once its message is with the service, or once it failed: the composer and
// the drafts file, the error shown, the wait for the reply, and a delivered message kept on
// screen when its conversation could not be read.

namespace velmora {

namespace asio = boost::asio;

void detail::ConversationSending::settleDelivery(const Plan& plan, Route route) {
    if (drafts_.discardedSince(plan.drafts) || core_.destroyed()) {
        return;
    }
    const bool composerShowsTheMessage = drafts_.takeDeliveredMessage();
    conversation_.dismissError();
    if (composerShowsTheMessage || (route == Route::start && !plan.keepsComposer)) {
        drafts_.setText({}); // text typed while the conversation started is dropped
    } else {
        // Text typed during the send is kept: a host that dies before the next keystroke would
        // lose it.
        drafts_.saveTypedText();
    }
}

asio::awaitable<void> detail::ConversationSending::awaitReply(const Plan& plan) {
    if (drafts_.discardedSince(plan.drafts) || core_.destroyed() ||
        core_.lifecycleGeneration() != plan.lifecycle || !core_.isOpen() || !core_.isForeground()) {
        co_return;
    }
    std::exception_ptr failure;
    try {
        if (co_await core_.client()->shouldWaitForAssistant() && !co_await replyIsAlreadyThere()) {
            co_await core_.client()->waitForAssistant(30.0, std::nullopt);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The reply is looked for again while the visitor watches.
        co_await failAfterDelivery(plan, failure);
        co_return;
    }
    tidyAfterDelivery(plan);
}

asio::awaitable<bool> detail::ConversationSending::replyIsAlreadyThere() {
    // The wait counts everything the client already holds as known. After a repeated send (a
    // lost acknowledgement, a restart) or a quick assistant, the conversation just read may
    // hold the answer to this very message: waiting for another one would run out its time.
    const auto messageId = co_await core_.client()->currentCustomerMessageId();
    if (!messageId) {
        co_return false;
    }
    const auto current = co_await core_.client()->currentSnapshot();
    if (!current) {
        co_return false;
    }
    // From the end: the visitor's message is normally among the last few.
    bool answered = false;
    for (auto it = current->messages.rbegin(); it != current->messages.rend(); ++it) {
        if (it->id == *messageId) {
            co_return answered;
        }
        answered = answered || it->authorKind == "ai" || it->authorKind == "teammate";
    }
    co_return false; // the message is not in what the client holds yet
}

asio::awaitable<bool> detail::ConversationSending::startWasAccepted(const Plan& plan) {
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

asio::awaitable<void> detail::ConversationSending::settleCancelledSend(const Plan& plan) {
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
        settleDelivery(plan, Route::start);
        co_return;
    }
    // With files the message stays pending: the next send finds the session and uploads them
    // to the accepted message (the recovery route) instead of starting anew.
    drafts_.restoreStartedMessage(plan.first);
}

asio::awaitable<void> detail::ConversationSending::settleFailure(const Plan& plan,
                                                                 std::exception_ptr failure) {
    if (co_await startWasAccepted(plan)) {
        // The service took the message and what failed came after it (the conversation
        // read, say): the failure is shown, but the message is not offered again.
        settleDelivery(plan, Route::start);
        co_await failAfterDelivery(plan, failure);
    } else {
        co_await failDelivery(plan, failure);
    }
}

bool detail::ConversationSending::mayPublish(const Plan& plan) const {
    return core_.lifecycleGeneration() == plan.lifecycle && !drafts_.discardedSince(plan.drafts) &&
           !core_.destroyed() && core_.isOpen() && core_.isForeground();
}

asio::awaitable<void> detail::ConversationSending::failDelivery(const Plan& plan,
                                                                std::exception_ptr failure) {
    if (!mayPublish(plan)) {
        co_return;
    }
    conversation_.preserveError();
    const auto error = detail::velmoraErrorOf(failure);
    if (!error) {
        core_.setError(VelmoraError(VelmoraErrorCode::network, "Velmora request failed."));
        drafts_.giveBackFailedMessage(plan.text, plan.first, true, plan.wentOut);
        co_return;
    }
    core_.setError(*error);
    const auto sessionNow = co_await core_.client()->currentSession();
    if (drafts_.discardedSince(plan.drafts) || core_.destroyed()) {
        co_return;
    }
    // Kept when sending it again may still succeed (or must, for files that have a session and
    // whose message the service took: the client finishes them under the same key); otherwise
    // the text stays as a typed draft and the next send gets a new key.
    const bool keep = detail::widgetMayRetry(*error) ||
                      error->code() == VelmoraErrorCode::sessionExpired ||
                      error->code() == VelmoraErrorCode::outboxCorrupt ||
                      (!plan.attachments.empty() && sessionNow && !plan.refusedBeforeTaken);
    drafts_.giveBackFailedMessage(plan.text, plan.first, keep, plan.wentOut);
}

asio::awaitable<void> detail::ConversationSending::failAfterDelivery(const Plan& plan,
                                                                     std::exception_ptr failure) {
    if (isCancellation(failure)) {
        co_return;
    }
    co_await keepDeliveredMessageShown(plan);
    if (!mayPublish(plan)) {
        co_return;
    }
    conversation_.preserveError();
    // The message and its files are with the service: they never go back into the composer,
    // or the next send would deliver the files a second time. Nothing of it is unsent, so the
    // reply the visitor waits for ends this error.
    const auto error = detail::publishedError(failure, "Velmora request failed.");
    core_.setError(error);
    conversation_.following().noteErrorAReplyEnds(error);
    tidyAfterDelivery(plan);
}

asio::awaitable<void> detail::ConversationSending::keepDeliveredMessageShown(const Plan& plan) {
    if (!mayPublish(plan)) {
        co_return;
    }
    // What failed came after the service took the message: its conversation could not be read
    // (and a new conversation was never shown). The visitor still sees what they sent.
    const auto session = co_await core_.client()->currentSession();
    const auto messageId = co_await core_.client()->currentCustomerMessageId();
    if (!session || !mayPublish(plan)) {
        co_return;
    }
    const std::string id =
        messageId ? *messageId : plan.first.idempotencyKey.value_or("unacknowledged");
    const VelmoraSnapshot* shown =
        conversation_.published().snapshot ? &conversation_.published().snapshot->value() : nullptr;
    if (shown && shown->sessionId != session->sessionId) {
        shown = nullptr; // another session's conversation is not this message's
    }
    if (shown && std::any_of(shown->messages.rbegin(), shown->messages.rend(),
                             [&](const VelmoraMessage& message) { return message.id == id; })) {
        co_return;
    }
    VelmoraSnapshot kept;
    if (shown) {
        kept = *shown; // once, on a failure: never per message
    } else {
        kept.sessionId = session->sessionId;
        kept.conversationId = session->conversationId.value_or(std::string());
    }
    VelmoraMessage message;
    message.id = id;
    message.conversationId = kept.conversationId;
    message.direction = "outbound";
    message.authorKind = "customer";
    message.bodyText = plan.text;
    message.sentAt = plan.first.startedAt.value_or(std::string());
    message.deliveryStatus = "accepted";
    kept.messages.push_back(std::move(message));
    conversation_.showDeliveredMessage(event::snapshot(std::move(kept)));
}

void detail::ConversationSending::tidyAfterDelivery(const Plan& plan) {
    if (!drafts_.discardedSince(plan.drafts) && !core_.destroyed()) {
        drafts_.forgetSentMessage();
    }
}

} // namespace velmora
