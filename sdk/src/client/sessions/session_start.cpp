#include "client/operations.hpp"

#include "client/message_defaults.hpp"
#include "client/send_stage.hpp"
#include "client/wire_bodies.hpp"
#include "detail/json/model_codecs.hpp"
#include "detail/text/text.hpp"
#include "detail/time/date_time.hpp"
#include "input_validation.hpp"

namespace velmora::detail {

ClientCore::Task<Sessions::Started>
Sessions::start(VelmoraSessionStartInput input, std::optional<Data> storedBody,
                std::optional<VelmoraPendingAttachmentOperation> files) {
    // What the start has reached, for the stage its failure says.
    struct Progress {
        /// The start (and its files) stored under its key: a resume sends it again.
        bool stored = false;
        /// The service answered the start: it holds the session and its first message.
        bool answered = false;
    } progress;
    std::exception_ptr failure;
    // Set once the start has begun its change of session.
    std::optional<std::int64_t> requestGeneration;
    std::optional<std::string> key;
    try {
        checkResetGuard();
        const std::string message = text::trimmed(input.message);
        if (text::graphemeCount(message) < 2) {
            throw VelmoraError(VelmoraErrorCode::fieldInvalid,
                               "Message text must contain at least two characters.");
        }
        if (input.idempotencyKey)
            VelmoraInputValidation::requireIdempotencyKey(*input.idempotencyKey);
        // A stored body was checked before it was stored.
        if (!storedBody)
            VelmoraInputValidation::requireSessionStartInput(input);

        const std::int64_t before = generation();
        // Held until the start is answered or dropped: another process's resume leaves it alone
        // meanwhile, instead of sending it a second time.
        const auto mark = co_await markStart();
        if (!mark)
            throw awaitingAcknowledgement();
        co_await requireReadableStores(Sessions::StoredSend::sessionStart);
        // A start given up and left stored is told and goes before another is claimed.
        co_await core_.outbox().tellUntold();
        auto stored = co_await loadPendingStart(before);
        if (generation() != before)
            throw ClientCore::sessionChanged("before starting");
        checkResetGuard();

        requestGeneration = beginChange();

        // The same start repeated keeps its time: the same bytes, so the service recognises it.
        const bool repeated =
            stored && input.idempotencyKey && stored->idempotencyKey == input.idempotencyKey;
        // Stored by an earlier call, it is kept whatever this one meets before the post.
        progress.stored = repeated;
        fillMessageDefaults(input, core_, repeated ? stored->input.startedAt : std::nullopt);
        key = *input.idempotencyKey;

        VelmoraSessionStartInput normalised = std::move(input);
        normalised.message = message;
        Data bytes = storedBody ? std::move(*storedBody)
                                : encodeSessionStartBody(core_.configuration(), normalised);
        VelmoraPendingSessionStart pending{.accountScope = core_.configuration().accountScope(),
                                           .idempotencyKey = *key,
                                           .requestBody = bytes,
                                           .input = normalised,
                                           .createdAt = core_.internetDateTimeNow(),
                                           .apiOrigin = core_.configuration().apiOrigin(),
                                           .integrationId = core_.configuration().integrationId()};
        if (files) {
            // The files first: stored alone, they are the whole start (a resume sends it from
            // them), while a pending start stored alone would be sent without them.
            co_await claimStartWithFiles(std::move(pending), std::move(*files), *requestGeneration);
        } else {
            (void)co_await persistPendingStart(std::move(pending), *requestGeneration);
        }
        progress.stored = true;

        PipelineRequest post;
        post.path = core_.widgetPath("/api/widget/v1/sessions");
        post.method = "POST";
        post.encodedBody = std::move(bytes);
        post.idempotencyKey = *key;
        post.requestGeneration = *requestGeneration;
        post.endsWithCaller = true; // the pending start stays stored for the next attempt
        auto answer = co_await core_.request<SessionResponse>(std::move(post));
        progress.answered = true;
        if (generation() != *requestGeneration)
            throw ClientCore::sessionChanged("while starting");

        VelmoraSession session{answer.sessionId, answer.conversationId, answer.sessionToken};
        co_await makeCurrent(session, *requestGeneration,
                             {.doing = "starting",
                              .keeping = BecomingCurrent::Keeping::storeAcceptedStart,
                              .answeredStartKey = *key,
                              .answeredStartMessageId = answer.messageId,
                              .firstMessage = BecomingCurrent::FirstMessage{answer.messageId}});
        co_return Started{std::move(session), std::move(answer.messageId)};
    } catch (...) {
        failure = toldWhereTheStartIs(std::current_exception());
    }

    // Answered, the session and its message are the service's, whatever failed after (an answer
    // the client cannot use drops the start all the same); a start stored and not given up goes
    // again under its key; else nothing of it is kept.
    const auto stage = [&](bool givenUp) {
        return progress.answered             ? VelmoraSendStage::delivered
               : progress.stored && !givenUp ? VelmoraSendStage::kept
                                             : VelmoraSendStage::notTaken;
    };
    if (progress.stored && generation() == requestGeneration && !keepsStart(failure)) {
        // A refusal the service will give again: the start is given up, not retried, and its
        // files with it; they are still the caller's to send again. Marked so before it is told,
        // it goes once told (`forgetTold`), and a process killed meanwhile leaves it to be told
        // by the next, never sent again.
        const auto word = stageOf(failure) ? failure
                                           : withStage(failure, stage(true),
                                                       progress.answered && files.has_value());
        try {
            if ((co_await core_.outbox().markRefused(*key, word, *requestGeneration)).any)
                failure = word;
        } catch (...) {
            // The failure is what the caller hears; a start left unmarked is sent again under
            // its key by the next resume, and refused again.
        }
    }
    if (!stageOf(failure))
        failure = withStage(failure, stage(false), progress.answered && files.has_value());
    // Refused before its change of session began: the caller hears it, nothing else changes.
    if (!requestGeneration)
        std::rethrow_exception(failure);
    core_.failOperation(failure, *requestGeneration);
}

bool Sessions::keepsStart(const std::exception_ptr& failure) {
    if (isCancellation(failure) || isRetryableMutationError(failure))
        return true;
    try {
        std::rethrow_exception(failure);
    } catch (const VelmoraError& e) {
        return e.code() == VelmoraErrorCode::outboxCorrupt || Outbox::answeredUnreadably(e);
    } catch (...) {
        return false;
    }
}

std::exception_ptr Sessions::toldWhereTheStartIs(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const VelmoraError& e) {
        if (Outbox::answeredUnreadably(e))
            return std::make_exception_ptr(e.withDetail(std::string(kMayHaveStarted)));
    } catch (...) {
        // Only the client's own errors carry a detail.
    }
    return failure;
}

ClientCore::Task<void> Sessions::claimStartWithFiles(VelmoraPendingSessionStart pending,
                                                     VelmoraPendingAttachmentOperation files,
                                                     std::int64_t requestGeneration) {
    const std::string key = pending.idempotencyKey;
    co_await core_.attachments().savePendingOperation(std::move(files), requestGeneration);
    std::exception_ptr failure;
    try {
        (void)co_await persistPendingStart(std::move(pending), requestGeneration);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // Not claimed, nothing was sent: the files go too, or a later resume would send the start
    // they keep.
    try {
        co_await core_.attachments().removeUnsentStartFiles(key, requestGeneration);
    } catch (...) {
        // The failure is what the caller hears; files left stored are sent by the next resume
        // once the account's start is settled, or given back then.
    }
    std::rethrow_exception(failure);
}

ClientCore::Task<void> Sessions::dropRefused(std::int64_t requestGeneration,
                                             VelmoraPendingSessionStart start,
                                             std::exception_ptr refusal) {
    try {
        // Marked given up before the resume tells it, with the files kept for it (which the
        // caller did not send in this call, so it hears of them too); gone once told.
        auto marked = co_await core_.outbox().markRefused(
            start.idempotencyKey, withStage(refusal, VelmoraSendStage::notTaken),
            requestGeneration);
        if (marked.files)
            core_.attachments().settle(Attachments::filesNotSent(refusal, *marked.files));
    } catch (...) {
        // The refusal is what the caller hears; a start left unmarked is sent again under its
        // key by the next resume, and refused again.
    }
}

ClientCore::Task<VelmoraSession> Sessions::recoverPendingStart(VelmoraPendingSessionStart start,
                                                               std::int64_t requestGeneration) {
    if (auto refusal = core_.refusalOfStored("The pending session start", start.apiOrigin,
                                             start.integrationId))
        throw refusal->withSendStage(VelmoraSendStage::kept);
    PipelineRequest post;
    post.path = core_.widgetPath("/api/widget/v1/sessions");
    post.method = "POST";
    post.encodedBody = start.requestBody;
    post.idempotencyKey = start.idempotencyKey;
    post.requestGeneration = requestGeneration;

    std::exception_ptr failure;
    std::optional<SessionResponse> answer;
    try {
        answer = co_await core_.request<SessionResponse>(std::move(post));
    } catch (...) {
        failure = toldWhereTheStartIs(std::current_exception());
    }
    if (failure) {
        // A cancellation keeps the start: the visitor's first message is not yet acknowledged
        // and the next resume sends it again.
        if (keepsStart(failure))
            std::rethrow_exception(withStage(failure, VelmoraSendStage::kept));
        co_await dropRefused(requestGeneration, start, failure);
        std::rethrow_exception(withStage(failure, VelmoraSendStage::notTaken));
    }
    if (generation() != requestGeneration) {
        throw ClientCore::sessionChanged("while recovering")
            .withSendStage(VelmoraSendStage::delivered);
    }

    VelmoraSession session{answer->sessionId, answer->conversationId, answer->sessionToken};
    try {
        VelmoraInputValidation::requireSession(session);
    } catch (const VelmoraError&) {
        // The service will answer the same way every time: drop the start rather than replay
        // it on every resume.
        failure = std::current_exception();
    }
    if (failure) {
        co_await dropRefused(requestGeneration, start, failure);
        std::rethrow_exception(withStage(failure, VelmoraSendStage::notTaken));
    }
    try {
        co_await makeCurrent(session, requestGeneration,
                             {.doing = "recovering",
                              .keeping = BecomingCurrent::Keeping::storeAcceptedStart,
                              .answeredStartKey = start.idempotencyKey,
                              .answeredStartMessageId = answer->messageId});
    } catch (...) {
        failure = std::current_exception();
    }
    // Answered: the service holds the session and its message, whatever failed after.
    if (failure)
        std::rethrow_exception(withStage(failure, VelmoraSendStage::delivered));
    co_return session;
}

ClientCore::Task<VelmoraSession> run(Operation<"startSession">, ClientCore& core,
                                     VelmoraSessionStartInput input) {
    std::optional<MutationClaim> claim;
    try {
        claim.emplace(core.sessions(), VelmoraMutationOwner::regular);
    } catch (const VelmoraError& e) {
        throw e.withSendStage(VelmoraSendStage::notTaken);
    }
    std::exception_ptr failure;
    try {
        co_return (co_await core.sessions().start(std::move(input))).session;
    } catch (...) {
        failure = std::current_exception();
    }
    // A refusal is told by now: what of it was marked goes.
    co_await core.outbox().forgetTold();
    std::rethrow_exception(failure);
}

} // namespace velmora::detail

namespace velmora {

template VELMORA_SDK_EXPORT void VelmoraClient::start<"startSession">(Core, Done<VelmoraSession>,
                                                                      VelmoraSessionStartInput);

} // namespace velmora
