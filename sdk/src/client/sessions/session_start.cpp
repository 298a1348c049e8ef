#include "client/operations.hpp"

#include "client/message_defaults.hpp"
#include "client/wire_bodies.hpp"
#include "detail/json/model_codecs.hpp"
#include "detail/text/text.hpp"
#include "detail/time/date_time.hpp"
#include "input_validation.hpp"

namespace velmora::detail {

ClientCore::Task<Sessions::Started>
Sessions::start(VelmoraSessionStartInput input, std::optional<Data> storedBody,
                std::optional<VelmoraPendingAttachmentOperation> files) {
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
    auto stored = co_await loadPendingStart(before);
    co_await requireReadableStores(Sessions::StoredSend::sessionStart);
    if (generation() != before)
        throw ClientCore::sessionChanged("before starting");
    checkResetGuard();

    const std::int64_t requestGeneration = beginChange();

    // The same start repeated keeps its time: the same bytes, so the service recognises it.
    const bool repeated =
        stored && input.idempotencyKey && stored->idempotencyKey == input.idempotencyKey;
    fillMessageDefaults(input, core_, repeated ? stored->input.startedAt : std::nullopt);
    const std::string key = *input.idempotencyKey;

    std::exception_ptr failure;
    try {
        VelmoraSessionStartInput normalised = std::move(input);
        normalised.message = message;
        Data bytes = storedBody ? std::move(*storedBody)
                                : encodeSessionStartBody(core_.configuration(), normalised);
        const bool claimedNow = co_await persistPendingStart(
            VelmoraPendingSessionStart{.accountScope = core_.configuration().accountScope(),
                                       .idempotencyKey = key,
                                       .requestBody = bytes,
                                       .input = normalised,
                                       .createdAt = core_.internetDateTimeNow(),
                                       .apiOrigin = core_.configuration().apiOrigin(),
                                       .integrationId = core_.configuration().integrationId()},
            requestGeneration);
        if (files)
            co_await keepFilesOfClaimedStart(std::move(*files), requestGeneration, key, claimedNow);

        PipelineRequest post;
        post.path = core_.widgetPath("/api/widget/v1/sessions");
        post.method = "POST";
        post.encodedBody = std::move(bytes);
        post.idempotencyKey = key;
        post.requestGeneration = requestGeneration;
        post.endsWithCaller = true; // the pending start stays stored for the next attempt
        auto answer = co_await core_.request<SessionResponse>(std::move(post));
        if (generation() != requestGeneration)
            throw ClientCore::sessionChanged("while starting");

        VelmoraSession session{answer.sessionId, answer.conversationId, answer.sessionToken};
        co_await makeCurrent(session, requestGeneration,
                             {.doing = "starting",
                              .keeping = BecomingCurrent::Keeping::storeAcceptedStart,
                              .answeredStartKey = key,
                              .answeredStartMessageId = answer.messageId,
                              .firstMessage = BecomingCurrent::FirstMessage{answer.messageId}});
        co_return Started{std::move(session), std::move(answer.messageId)};
    } catch (...) {
        failure = toldWhereTheStartIs(std::current_exception());
    }

    if (generation() == requestGeneration && !keepsStart(failure)) {
        // A refusal the service will give again: the start is dropped, not retried, and its
        // files with it; they are still the caller's to send again.
        try {
            (void)co_await dropRefusedStart(requestGeneration, key);
        } catch (...) {
            // The failure is what the caller hears; a start left stored is refused again and
            // dropped on the next resume.
        }
    }
    core_.failOperation(failure, requestGeneration);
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

ClientCore::Task<void> Sessions::keepFilesOfClaimedStart(VelmoraPendingAttachmentOperation files,
                                                         std::int64_t requestGeneration,
                                                         std::string key, bool claimedNow) {
    std::exception_ptr failure;
    try {
        co_await core_.attachments().savePendingOperation(std::move(files), requestGeneration);
    } catch (...) {
        failure = std::current_exception();
    }
    // A start stored before this call was sent before, with the files stored beside it: both
    // stay, together, for the retry that finishes them.
    if (!failure || !claimedNow) {
        if (failure)
            std::rethrow_exception(failure);
        co_return;
    }
    // Nothing was sent: the claim goes too, whatever the failure, or a later resume would send
    // the start without its files.
    try {
        co_await removePendingStart(requestGeneration, std::move(key));
    } catch (...) {
        // The failure is what the caller hears; a start left stored is sent by the next resume.
    }
    std::rethrow_exception(failure);
}

ClientCore::Task<void> Sessions::dropRefused(std::int64_t requestGeneration, std::string key,
                                             std::exception_ptr refusal) {
    try {
        // A start kept with files the caller did not send in this call: it hears that they
        // went too.
        if (auto files = co_await dropRefusedStart(requestGeneration, std::move(key)))
            core_.attachments().settle(Attachments::filesNotSent(refusal, *files));
    } catch (...) {
        // The refusal is what the caller hears; a start left stored is refused again and
        // dropped on the next resume.
    }
}

ClientCore::Task<VelmoraSession> Sessions::recoverPendingStart(VelmoraPendingSessionStart start,
                                                               std::int64_t requestGeneration) {
    if (auto refusal = core_.refusalOfStored("The pending session start", start.apiOrigin,
                                             start.integrationId))
        throw *refusal;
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
        if (!keepsStart(failure))
            co_await dropRefused(requestGeneration, start.idempotencyKey, failure);
        std::rethrow_exception(failure);
    }
    if (generation() != requestGeneration)
        throw ClientCore::sessionChanged("while recovering");

    VelmoraSession session{answer->sessionId, answer->conversationId, answer->sessionToken};
    try {
        VelmoraInputValidation::requireSession(session);
    } catch (const VelmoraError&) {
        // The service will answer the same way every time: drop the start rather than replay
        // it on every resume.
        failure = std::current_exception();
    }
    if (failure) {
        co_await dropRefused(requestGeneration, start.idempotencyKey, failure);
        std::rethrow_exception(failure);
    }
    co_await makeCurrent(session, requestGeneration,
                         {.doing = "recovering",
                          .keeping = BecomingCurrent::Keeping::storeAcceptedStart,
                          .answeredStartKey = start.idempotencyKey,
                          .answeredStartMessageId = answer->messageId});
    co_return session;
}

ClientCore::Task<VelmoraSession> run(Operation<"startSession">, ClientCore& core,
                                     VelmoraSessionStartInput input) {
    MutationClaim claim(core.sessions(), VelmoraMutationOwner::regular);
    co_return (co_await core.sessions().start(std::move(input))).session;
}

} // namespace velmora::detail

namespace velmora {

template VELMORA_SDK_EXPORT void VelmoraClient::start<"startSession">(Core, Done<VelmoraSession>,
                                                                      VelmoraSessionStartInput);

} // namespace velmora
