#include "client/client_core.hpp"
#include "client/operation_entry.hpp"

#include "client/wire_bodies.hpp"
#include "detail/encoding/uuid.hpp"
#include "detail/text/text.hpp"
#include "detail/time/date_time.hpp"
#include "input_validation.hpp"

#include <chrono>

namespace velmora::detail {

ClientCore::Task<VelmoraAcceptedMessage> ClientCore::sendMessage(VelmoraMessageInput input) {
    MutationClaim claim(*this, VelmoraMutationOwner::regular);
    checkResetGuard();
    co_return co_await sendMessageMutation(std::move(input));
}

ClientCore::Task<VelmoraAcceptedMessage>
ClientCore::sendMessageMutation(VelmoraMessageInput input) {
    if (!sessionState().current) {
        throw VelmoraError(VelmoraErrorCode::sessionExpired, "Start or resume a session first.");
    }
    const VelmoraSession session = *sessionState().current;
    const std::int64_t requestGeneration = sessionState().generation;
    std::string trimmedText = text::trimmed(input.text);
    if (trimmedText.empty()) {
        throw VelmoraError(VelmoraErrorCode::fieldInvalid, "Message text is required.");
    }
    const std::string key = input.idempotencyKey ? *input.idempotencyKey : uuidString();
    VelmoraInputValidation::requireIdempotencyKey(key);
    VelmoraInputValidation::requireMessageInput(input);

    std::exception_ptr failure;
    try {
        VelmoraMessageInput completed = std::move(input);
        completed.text = trimmedText;
        completed.idempotencyKey = key;
        if (!completed.startedAt)
            completed.startedAt = internetDateTimeNow();
        if (!completed.turnstileToken)
            completed.turnstileToken = configuration_.turnstileToken();

        const Data bytes = encodeMessageBody(configuration_, completed);
        VelmoraOutboxEntry entry{
            key,   configuration_.accountScope(), session.sessionId,
            bytes, std::move(completed),          internetDateTimeNow(),
            0,     configuration_.apiOrigin(),    configuration_.integrationId()};
        co_await saveOutboxEntry(entry, requestGeneration);
        if (sessionState().generation != requestGeneration) {
            // A session change that is not a reset leaves the store alone: take the entry back.
            try {
                co_await removeOutboxEntry(entry.id, std::nullopt);
            } catch (...) {
            }
            throw sessionChanged("before the message was sent");
        }
        co_return co_await sendOutboxEntry(std::move(entry), session, requestGeneration);
    } catch (...) {
        failure = std::current_exception();
    }

    // A retryable failure of the request leaves the state `reconnecting` until the outbox is
    // flushed.
    failOperation(failure, requestGeneration, LoadingOnFailure::idleFromSending);
}

ClientCore::Task<VelmoraAcceptedMessage>
ClientCore::sendOutboxEntry(VelmoraOutboxEntry entry, VelmoraSession session,
                            std::int64_t requestGeneration) {
    setLoadingState(VelmoraLoadingState::sendingMessage);
    std::exception_ptr failure;
    std::optional<VelmoraAcceptedMessage> accepted;
    bool answeredForAnotherSession = false;
    try {
        PipelineRequest request;
        request.path = sessionPath(session.sessionId, "/messages");
        request.method = "POST";
        request.encodedBody = entry.requestBody;
        request.token = session.sessionToken;
        request.idempotencyKey = entry.id;
        request.requestGeneration = requestGeneration;
        request.endsWithCaller = true; // the entry stays stored for the next send or flush
        auto raw = co_await requestRaw(std::move(request));
        if (sessionState().generation != requestGeneration)
            throw sessionChanged("while the message was in flight");
        auto answer = decodeAnswer<AcceptedResponse>(raw);
        if (answer.sessionId && *answer.sessionId != session.sessionId) {
            answeredForAnotherSession = true;
            throw anotherSessionsAnswer(raw.statusCode);
        }

        accepted =
            VelmoraAcceptedMessage{answer.messageId, answer.sessionId.value_or(session.sessionId),
                                   answer.conversationId, answer.status};
        if (answer.messageId)
            conversation().lastCustomerMessageId = answer.messageId;
        emit(event::messageAccepted{*accepted});
        if (sessionState().generation != requestGeneration)
            throw sessionChanged("before the message was removed from the outbox");
    } catch (...) {
        failure = std::current_exception();
    }

    if (accepted && !failure) {
        // The service holds the message now, so the send has succeeded whatever happens to the
        // entry. Reporting a failed removal as a failed send would invite a resend under a new
        // key, and a duplicate message; a surviving entry is re-sent by a flush under its own
        // key, which the service recognises. For the same reason the removal need not reach
        // the disk before the send returns.
        std::exception_ptr removalFailure;
        try {
            co_await removeAcceptedOutboxEntry(entry.id, requestGeneration);
        } catch (...) {
            removalFailure = std::current_exception();
        }
        if (sessionState().generation == requestGeneration) {
            if (removalFailure && !isCancellation(removalFailure))
                emitError(removalFailure);
            setLoadingState(VelmoraLoadingState::idle);
        }
        co_return *accepted;
    }

    // Refused for good: the entry goes. A retryable failure keeps it for the next flush, and so
    // does an answer for another session: whether our message arrived is unknown, and a flush
    // re-sends it under its own key, which the service recognises.
    if (sessionState().generation == requestGeneration && !isCancellation(failure) &&
        !isRetryableMutationError(failure) && !answeredForAnotherSession) {
        try {
            co_await removeOutboxEntry(entry.id, requestGeneration);
        } catch (...) {
        }
    }
    failOperation(failure, requestGeneration, LoadingOnFailure::reconnectingWhenRetryable);
}

ClientCore::Task<void> ClientCore::saveOutboxEntry(VelmoraOutboxEntry entry,
                                                   std::int64_t requestGeneration) {
    co_await persistenceLock_.acquire();
    PersistenceLockHold hold(persistenceLock_);
    if (sessionState().generation != requestGeneration)
        throw sessionChanged("before the message was sent");
    co_await outbox().save(std::move(entry));
}

ClientCore::Task<void>
ClientCore::removeOutboxEntry(std::string id, std::optional<std::int64_t> requestGeneration) {
    co_await persistenceLock_.acquire();
    PersistenceLockHold hold(persistenceLock_);
    // A newer session owns the store now; what this entry left is the reset's to clear.
    if (requestGeneration && sessionState().generation != *requestGeneration)
        co_return;
    co_await outbox().remove(std::move(id));
}

ClientCore::Task<void> ClientCore::removeAcceptedOutboxEntry(std::string id,
                                                             std::int64_t requestGeneration) {
    co_await persistenceLock_.acquire();
    PersistenceLockHold hold(persistenceLock_);
    if (sessionState().generation != requestGeneration)
        co_return;
    co_await outbox().removeAccepted(std::move(id));
}

ClientCore::Task<VelmoraAcceptedMessage> run(Operation<"sendMessage">, ClientCore& core,
                                             VelmoraMessageInput input) {
    return core.sendMessage(std::move(input));
}

} // namespace velmora::detail

namespace velmora {

template VELMORA_SDK_EXPORT void
    VelmoraClient::start<"sendMessage">(Core, Done<VelmoraAcceptedMessage>, VelmoraMessageInput);

} // namespace velmora
