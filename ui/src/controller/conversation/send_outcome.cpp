#include "controller/controller_errors.hpp"
#include "controller/conversation/failed_send.hpp"
#include "controller/conversation/sending.hpp"
#include "controller/own_texts.hpp"
#include "controller/widget_controller_core.hpp"

#include <algorithm>

// What a send leaves once its message is with the service, or once it failed: the composer and
// the drafts file, the error shown, the wait for the reply, and a delivered message kept on
// screen when its conversation could not be read.
//
// A failed send keeps what the client says it got to (`VelmoraError::sendStage`), decided here
// alone (`whatAFailedSendKeeps`), never from a read of what the client holds afterwards: a read
// answered before the service took the message may arrive after it.
//
//   not taken   text and files back in the composer, editable; the next send takes a new key
//   kept        the message stays pending under its key, its text shown; sending it again
//               (Try again) goes under the same key
//   delivered   the message stays shown in the conversation and never goes back into the
//               composer; files the client kept are finished by Try again, before the next
//               message and when the widget opens again, and their error stays until then;
//               files it gave up are named beside the composer
//
// The error row offers Try again by the same rule (`offersTryAgain`): whatever a failed send
// keeps, Try again finishes, whatever the failure's code.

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

bool detail::ConversationSending::mayPublish(const Plan& plan) const {
    return core_.lifecycleGeneration() == plan.lifecycle && !drafts_.discardedSince(plan.drafts) &&
           !core_.destroyed() && core_.isOpen() && core_.isForeground();
}

asio::awaitable<void> detail::ConversationSending::settleFailure(const Plan& plan,
                                                                 std::exception_ptr failure) {
    const auto error = detail::velmoraErrorOf(failure);
    if (!error) {
        // Not the client's word: nothing says how far the message got, so it is kept, under its
        // key, for the visitor to send again.
        if (mayPublish(plan)) {
            conversation_.preserveError();
            core_.setError(VelmoraError(VelmoraErrorCode::network, "Velmora request failed."));
            drafts_.giveBackFailedMessage(plan.text, plan.first, true, plan.wentOut);
        }
        co_return;
    }
    switch (whatAFailedSendKeeps(plan, *error)) {
    case Keeps::nothing:
        failDelivery(plan, *error, false);
        break;
    case Keeps::message:
        if (plan.earlierFilesFailed) {
            // What failed is the earlier message's files; this message waits behind them, whole
            // and under its key, and says so: it is in the composer, not sent.
            failDelivery(plan, error->withSendStage(VelmoraSendStage::kept, true), true);
            break;
        }
        // The files of a message the service took earlier are the widget's to upload again:
        // the error says so, and so offers the Try again that uploads them.
        failDelivery(plan,
                     plan.uploadsToAccepted ? error->withSendStage(VelmoraSendStage::delivered, true)
                                            : *error,
                     true);
        break;
    case Keeps::delivered:
        // Settled before anything else is awaited: a message the service holds never stays
        // pending, open widget or not.
        settleDelivery(plan, plan.startingSession ? Route::start : Route::message);
        co_await failAfterDelivery(plan, failure);
        break;
    }
}

std::optional<detail::FailedSendKeeps> detail::whatAFailedSendKeeps(const VelmoraError& error) {
    const auto stage = error.sendStage();
    if (!stage) {
        return std::nullopt;
    }
    switch (*stage) {
    case VelmoraSendStage::notTaken:
        return FailedSendKeeps::nothing;
    case VelmoraSendStage::kept:
        return error.filesKept() ? FailedSendKeeps::behindFiles : FailedSendKeeps::message;
    case VelmoraSendStage::delivered:
        return error.filesKept() ? FailedSendKeeps::files : FailedSendKeeps::delivered;
    }
    return std::nullopt;
}

bool detail::offersTryAgain(const VelmoraError& error) {
    switch (whatAFailedSendKeeps(error).value_or(FailedSendKeeps::delivered)) {
    case FailedSendKeeps::message:
    case FailedSendKeeps::files:
    case FailedSendKeeps::behindFiles:
        return true; // what is kept waits for the visitor, however it failed
    case FailedSendKeeps::nothing:
        return false; // the composer has it back: Send sends it anew
    case FailedSendKeeps::delivered:
        break;
    }
    // Nothing of a send waits: a retry reads the conversation again, which only a passing
    // failure may cure.
    return detail::widgetMayRetry(error);
}

std::optional<std::string_view> detail::ownWordsOfFailedSend(const VelmoraError& error) {
    switch (whatAFailedSendKeeps(error).value_or(FailedSendKeeps::message)) {
    case FailedSendKeeps::files:
        return "message.filesWaiting";
    case FailedSendKeeps::behindFiles:
        return "message.waitsForFiles";
    case FailedSendKeeps::delivered:
        return error.unsentFiles().empty() ? "message.sentThenFailed" : "message.filesNotSent";
    case FailedSendKeeps::nothing:
    case FailedSendKeeps::message:
        break;
    }
    return std::nullopt;
}

detail::ConversationSending::Keeps
detail::ConversationSending::whatAFailedSendKeeps(const Plan& plan, const VelmoraError& error) {
    if (plan.earlierFilesFailed) {
        // The files of an earlier message could not be finished, so this message never went:
        // it stays under its key, and Try again finishes them and then sends it.
        return Keeps::message;
    }
    if (plan.uploadsToAccepted && error.unsentFiles().empty()) {
        // The message is with the service and its files are the widget's alone to upload: it
        // keeps them, and the message, to try them again (nothing was given up).
        return Keeps::message;
    }
    if (const auto keeps = detail::whatAFailedSendKeeps(error)) {
        switch (*keeps) {
        case FailedSendKeeps::nothing:
            return Keeps::nothing;
        case FailedSendKeeps::message:
        case FailedSendKeeps::behindFiles:
            return Keeps::message;
        case FailedSendKeeps::delivered:
        case FailedSendKeeps::files:
            return Keeps::delivered;
        }
    }
    // No stage: a failure of the widget's own steps before the client had the message (its
    // drafts file, a session it could not bring back), or a client that does not say. Kept
    // when sending it again may still succeed.
    return detail::widgetMayRetry(error) || error.code() == VelmoraErrorCode::sessionExpired ||
                   error.code() == VelmoraErrorCode::outboxCorrupt
               ? Keeps::message
               : Keeps::nothing;
}

void detail::ConversationSending::failDelivery(const Plan& plan, const VelmoraError& error,
                                               bool keep) {
    if (!mayPublish(plan)) {
        return;
    }
    conversation_.preserveError();
    core_.setError(error);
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
    // The message is with the service: it never goes back into the composer, or the next send
    // would deliver it (and its files) a second time.
    const auto error = detail::publishedError(failure, "Velmora request failed.");
    core_.setError(error);
    conversation_.noteFilesOutcome(error);
    if (!error.unsentFiles().empty()) {
        // Given up for good: the visitor learns which files; the composer is theirs.
        actions_.tellFilesNotSent(
            detail::filesNotSent(error, core_.textLocale()));
    } else if (!error.filesKept()) {
        // Nothing of it is unsent, so the reply the visitor waits for ends this error. Files
        // the client keeps are finished by Try again (or before the next message), and their
        // error stays until then.
        conversation_.following().noteErrorAReplyEnds(error);
    }
    tidyAfterDelivery(plan);
}

void detail::ConversationSending::showEarlierFilesFailure(const Plan& plan) {
    if (!plan.earlierFiles || !mayPublish(plan)) {
        return;
    }
    // The message went, the files of an earlier one did not: still kept, their error comes
    // back with the Try again that finishes them; given up, they are named.
    const VelmoraError& error = *plan.earlierFiles;
    conversation_.preserveError();
    core_.setError(error);
    if (!error.unsentFiles().empty()) {
        actions_.tellFilesNotSent(
            detail::filesNotSent(error, core_.textLocale()));
    }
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
    const VelmoraSnapshot* shown =
        conversation_.published().snapshot ? &conversation_.published().snapshot->value() : nullptr;
    if (shown && shown->sessionId != session->sessionId) {
        shown = nullptr; // another session's conversation is not this message's
    }
    // Only what was read after the send began can hold the message. The client's last message
    // does not tell: a read answered before the service took this one and arriving after it
    // leaves an older message there, one that is shown already.
    const std::size_t before = shown && shown->sessionId == plan.shownSession
                                   ? std::min(plan.shownMessages, shown->messages.size())
                                   : 0;
    const auto shownAfterTheStart = [&](const auto& isIt) {
        return shown && std::any_of(shown->messages.begin() + static_cast<std::ptrdiff_t>(before),
                                    shown->messages.end(), isIt);
    };
    if (shownAfterTheStart([&](const VelmoraMessage& message) {
            return (messageId && message.id == *messageId) ||
                   ((message.authorKind == "customer" || message.direction == "outbound") &&
                    message.bodyText == plan.text);
        })) {
        co_return;
    }
    const bool idIsAnOlderMessage =
        messageId && shown &&
        std::any_of(shown->messages.begin(), shown->messages.end(),
                    [&](const VelmoraMessage& message) { return message.id == *messageId; });
    const std::string id = messageId && !idIsAnOlderMessage
                               ? *messageId
                               : plan.first.idempotencyKey.value_or("unacknowledged");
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

VelmoraError detail::filesNotSent(const VelmoraError& error, std::string_view locale) {
    const auto& files = error.unsentFiles();
    std::string names;
    for (const auto& name : files) {
        names += (names.empty() ? "" : ", ") + name;
    }
    // The visitor's words name the files; why the service refused them (its code, the client's
    // sentence) stays in the error's code, status and detail, for the host's log.
    return VelmoraError(error.code(), error.status(), std::nullopt,
                        files.size() == 1
                            ? detail::ownText(locale, "file.notSent", {{"name", names}})
                            : detail::ownText(locale, "files.notSent", {{"names", names}}))
        .withDetail(error.message() + (error.detail() ? " " + *error.detail() : ""));
}

void detail::ConversationSending::tidyAfterDelivery(const Plan& plan) {
    if (!drafts_.discardedSince(plan.drafts) && !core_.destroyed()) {
        drafts_.forgetSentMessage();
    }
}

} // namespace velmora
