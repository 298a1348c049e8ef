/*
 * Starts a new session from the visitor's first message. The input is checked and normalised, and
 * the start is stored durably under a fresh generation before its POST. On success, the session is
 * saved, the pending start is removed and the snapshot is loaded. A start that fails with a
 * refusal the service would repeat is dropped; retryable failures, cancellations and outbox
 * corruption keep it for resume to replay. The replay, recoverPendingSessionStart, resends a
 * stored start's bytes under its own key.
 */
#include "client/client_core.hpp"
#include "client/operation_entry.hpp"

#include "client/wire_bodies.hpp"
#include "detail/encoding/uuid.hpp"
#include "detail/json/model_codecs.hpp"
#include "detail/text/text.hpp"
#include "detail/time/date_time.hpp"
#include "input_validation.hpp"

namespace velmora::detail {

ClientCore::Task<VelmoraSession> ClientCore::startSession(VelmoraSessionStartInput input) {
    MutationClaim claim(*this, VelmoraMutationOwner::regular);
    co_return co_await startSessionMutation(std::move(input));
}

ClientCore::Task<VelmoraSession> ClientCore::startSessionMutation(VelmoraSessionStartInput input,
                                                                  std::optional<Data> storedBody) {
    checkResetGuard();
    const std::string message = text::trimmed(input.message);
    // Counted in grapheme clusters after trimming: " a " trims to one and is refused, while "hi"
    // passes.
    if (text::graphemeCount(message) < 2) {
        throw VelmoraError(VelmoraErrorCode::fieldInvalid,
                           "Message text must contain at least two characters.");
    }
    if (input.idempotencyKey)
        VelmoraInputValidation::requireIdempotencyKey(*input.idempotencyKey);
    // A stored body was checked before it was stored.
    if (!storedBody)
        VelmoraInputValidation::requireSessionStartInput(input);

    // The pending start is read and the stores are checked under the old generation, before a new
    // one is taken. An unreadable store or a concurrent change therefore fails the call before the
    // session change begins.
    const std::int64_t before = sessionState().generation;
    auto stored = co_await loadPendingSessionStart(before);
    co_await requireReadableStores(StoredSend::sessionStart);
    if (sessionState().generation != before)
        throw sessionChanged("before starting");
    checkResetGuard();

    const std::int64_t requestGeneration = beginSessionChange();

    // Without a caller key each call gets a fresh UUID, so a stored start never matches it and a
    // new startedAt is taken.
    const std::string key = input.idempotencyKey ? *input.idempotencyKey : uuidString();
    std::string startedAt;
    // Example: a retry with key K, after a start with key K and startedAt T was stored, sends T
    // again rather than the current time.
    if (input.startedAt) {
        startedAt = *input.startedAt;
    } else if (stored && stored->idempotencyKey == key && stored->input.startedAt) {
        // The same start repeated: the same bytes, so the service recognises it.
        startedAt = *stored->input.startedAt;
    } else {
        startedAt = internetDateTimeNow();
    }
    // A token in the input wins over the configured one.
    const auto turnstileToken =
        input.turnstileToken ? input.turnstileToken : configuration_.turnstileToken();

    std::exception_ptr failure;
    try {
        VelmoraSessionStartInput normalised{
            message, key, input.prefill, input.metadata, input.timeZone, turnstileToken, startedAt};
        // A stored body is sent as it is, so a replay keeps the exact bytes; only a fresh start is
        // encoded from the normalised input.
        Data bytes = storedBody ? std::move(*storedBody)
                                : encodeSessionStartBody(configuration_, normalised);
        // Stored before the POST, so a start whose answer never arrives survives for resume to
        // replay under the same key.
        co_await persistPendingSessionStart(
            VelmoraPendingSessionStart{configuration_.accountScope(), key, bytes, normalised,
                                       internetDateTimeNow(), configuration_.apiOrigin(),
                                       configuration_.integrationId()},
            requestGeneration);

        PipelineRequest post;
        post.path = widgetPath("/api/widget/v1/sessions");
        post.method = "POST";
        post.encodedBody = std::move(bytes);
        post.idempotencyKey = key;
        post.requestGeneration = requestGeneration;
        post.endsWithCaller = true; // the pending start stays stored for the next attempt
        auto answer = co_await this->request<SessionResponse>(std::move(post));
        if (sessionState().generation != requestGeneration)
            throw sessionChanged("while starting");

        // The session is adopted, saved and its attachment state restored before the pending start
        // is removed, so one of the two records is durable at every point.
        VelmoraSession session{answer.sessionId, answer.conversationId, answer.sessionToken};
        VelmoraInputValidation::requireSession(session);
        sessionState().current = session;
        co_await persistSession(session, requestGeneration);
        co_await restorePendingAttachmentState(session, requestGeneration);
        co_await removePendingSessionStart(requestGeneration, key);
        if (sessionState().generation != requestGeneration)
            throw sessionChanged("while starting");
        // Kept so that reconciling a start's attachment operation can fall back to the id of the
        // message that opened the session.
        conversation().lastCustomerMessageId = answer.messageId;
        emit(event::sessionStarted{session});
        co_await loadSnapshot(false);
        if (sessionState().generation != requestGeneration)
            throw sessionChanged("after starting");
        co_return session;
    } catch (...) {
        failure = std::current_exception();
    }

    // The start is dropped only when this generation is still current and the failure is neither a
    // cancellation, nor retryable, nor outboxCorrupt. A failure to drop it is ignored, so the
    // original failure is the one reported.
    if (sessionState().generation == requestGeneration && !isCancellation(failure) &&
        !isRetryableMutationError(failure)) {
        bool corrupt = false;
        try {
            std::rethrow_exception(failure);
        } catch (const VelmoraError& e) {
            corrupt = e.code() == VelmoraErrorCode::outboxCorrupt;
        } catch (...) {
        }
        if (!corrupt) {
            // A refusal the service will give again: the start is dropped, not retried.
            try {
                co_await removePendingSessionStart(requestGeneration, key);
            } catch (...) {
            }
        }
    }
    failOperation(failure, requestGeneration);
}

ClientCore::Task<VelmoraSession>
ClientCore::recoverPendingSessionStart(VelmoraPendingSessionStart start,
                                       std::int64_t requestGeneration) {
    // A stored start that refusalOfStored refuses for its recorded origin or integration is never
    // sent.
    if (auto refusal =
            refusalOfStored("The pending session start", start.apiOrigin, start.integrationId))
        throw *refusal;
    PipelineRequest post;
    post.path = widgetPath("/api/widget/v1/sessions");
    post.method = "POST";
    post.encodedBody = start.requestBody;
    post.idempotencyKey = start.idempotencyKey;
    post.requestGeneration = requestGeneration;

    std::exception_ptr failure;
    std::optional<SessionResponse> answer;
    try {
        answer = co_await this->request<SessionResponse>(std::move(post));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // A cancellation keeps the start: the visitor's first message is not yet acknowledged
        // and the next resume sends it again.
        if (!isRetryableMutationError(failure) && !isCancellation(failure)) {
            try {
                co_await removePendingSessionStart(requestGeneration, start.idempotencyKey);
            } catch (...) {
            }
        }
        // The original failure is rethrown whether or not the start was removed.
        std::rethrow_exception(failure);
    }
    if (sessionState().generation != requestGeneration)
        throw sessionChanged("while recovering");

    VelmoraSession session{answer->sessionId, answer->conversationId, answer->sessionToken};
    try {
        VelmoraInputValidation::requireSession(session);
    } catch (const VelmoraError&) {
        // The service will answer the same way every time: drop the start rather than replay
        // it on every resume.
        failure = std::current_exception();
    }
    if (failure) {
        try {
            co_await removePendingSessionStart(requestGeneration, start.idempotencyKey);
        } catch (...) {
        }
        std::rethrow_exception(failure);
    }
    // Same order as a fresh start: the session is saved before the pending start is removed.
    sessionState().current = session;
    co_await persistSession(session, requestGeneration);
    co_await restorePendingAttachmentState(session, requestGeneration);
    co_await removePendingSessionStart(requestGeneration, start.idempotencyKey);
    if (sessionState().generation != requestGeneration)
        throw sessionChanged("while recovering");
    emit(event::sessionStarted{session});
    co_await loadSnapshot(false);
    if (sessionState().generation != requestGeneration)
        throw sessionChanged("after recovering");
    co_return session;
}

ClientCore::Task<VelmoraSession> run(Operation<"startSession">, ClientCore& core,
                                     VelmoraSessionStartInput input) {
    return core.startSession(std::move(input));
}

} // namespace velmora::detail

namespace velmora {

template VELMORA_SDK_EXPORT void VelmoraClient::start<"startSession">(Core, Done<VelmoraSession>,
                                                                      VelmoraSessionStartInput);

} // namespace velmora
