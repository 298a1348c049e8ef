#include "client/operations.hpp"

#include "client/wire_bodies.hpp"

namespace velmora::detail {
namespace {

bool fallsBackToResume(const VelmoraError& e) {
    if (isRetryableMutationError(e) && e.code() != VelmoraErrorCode::sessionExpired)
        return false;
    return e.code() == VelmoraErrorCode::sessionExpired || e.code() == VelmoraErrorCode::http;
}

} // namespace

ClientCore::Task<std::optional<VelmoraSession>> Sessions::resume() {
    checkResetGuard();
    const std::int64_t requestGeneration = beginChange();

    std::exception_ptr failure;
    try {
        // A corrupt outbox fails the resume before anything else is trusted.
        (void)co_await core_.stores().outbox->load();

        // What killed senders of starts left beside the store goes.
        co_await core_.stores().pendingSessionStarts->removeAbandonedMarks();
        // What a process gave up and left stored is told, and goes, before anything is sent.
        co_await core_.outbox().tellUntold();
        const auto unrefused = [](const std::optional<VelmoraPendingSessionStart>& start) {
            return start && !start->refusal;
        };
        if (unrefused(co_await loadPendingStart(requestGeneration))) {
            // A start another live process is sending is that process's: sent a second time it
            // could open the session on a message that process was told was refused. Once
            // marked, it is read again as that process may have left it.
            const auto mark = co_await markStart();
            if (!mark)
                throw awaitingAcknowledgement();
            if (auto pending = co_await loadPendingStart(requestGeneration); unrefused(pending)) {
                auto session = co_await recoverPendingStart(*pending, requestGeneration);
                co_await core_.attachments().reconcilePendingOperation(requestGeneration);
                co_return session;
            }
        }

        const auto unsentStart = [](const std::optional<VelmoraPendingAttachmentOperation>& o) {
            return o && o->kind == VelmoraPendingAttachmentOperationKind::sessionStart &&
                   !o->sessionId && o->sessionInput && !o->refusal;
        };
        auto operation = co_await core_.attachments().loadPendingOperation();
        std::optional<std::shared_ptr<void>> mark;
        if (unsentStart(operation)) {
            // Left alone while another process sends it; read again once marked.
            mark = co_await core_.attachments().markWork();
            operation = mark ? co_await core_.attachments().loadPendingOperation() : std::nullopt;
        }
        if (unsentStart(operation)) {
            VelmoraPendingSessionStart start{.accountScope = operation->accountScope,
                                             .idempotencyKey = operation->idempotencyKey,
                                             .requestBody = operation->requestBody,
                                             .input = *operation->sessionInput,
                                             .createdAt = operation->createdAt,
                                             .apiOrigin = operation->apiOrigin,
                                             .integrationId = operation->integrationId};
            const auto startMark = co_await markStart();
            if (!startMark)
                throw awaitingAcknowledgement();
            if (co_await claimStartOfFiles(start, requestGeneration)) {
                auto session = co_await recoverPendingStart(std::move(start), requestGeneration);
                co_await core_.attachments().reconcilePendingOperation(requestGeneration);
                co_return session;
            }
        }

        bool askService = true;
        if (auto stored = co_await loadPersisted(requestGeneration)) {
            std::exception_ptr restoreFailure;
            try {
                co_await makeCurrent(*stored, requestGeneration,
                                     {.doing = "restoring",
                                      .keeping = BecomingCurrent::Keeping::stored,
                                      .reconcileAttachmentOperation = true,
                                      .checkBeforeAnnouncing = false});
                askService = false;
            } catch (const VelmoraError&) {
                restoreFailure = std::current_exception();
            }
            if (!askService)
                co_return stored;

            // The stored session may simply have ended on the service: ask for the current one,
            // unless attachment work of the stored session is still pending.
            VelmoraError error = [&] {
                try {
                    std::rethrow_exception(restoreFailure);
                } catch (const VelmoraError& e) {
                    return e;
                }
            }();
            std::optional<VelmoraPendingAttachmentOperation> stillPending;
            try {
                stillPending = co_await core_.attachments().loadPendingOperation();
            } catch (...) {
                // An unreadable record counts as none: the stored session's failure decides.
            }
            if (stillPending || generation() != requestGeneration || !fallsBackToResume(error)) {
                std::rethrow_exception(restoreFailure);
            }
            forget();
            core_.conversation().forgetSnapshot();
            // Observers saw the stored session start: tell them it is gone again.
            core_.conversation().emit(event::sessionCleared{});
        }

        PipelineRequest post;
        post.path = core_.widgetPath("/api/widget/v1/sessions/resume");
        post.method = "POST";
        post.requestGeneration = requestGeneration;
        auto answer = co_await core_.request<ResumeResponse>(std::move(post));
        if (generation() != requestGeneration)
            throw ClientCore::sessionChanged("while resuming");
        if (!answer.sessionId || !answer.sessionToken) {
            core_.conversation().setLoadingState(VelmoraLoadingState::idle);
            co_return std::nullopt;
        }
        VelmoraSession session{*answer.sessionId, answer.conversationId, *answer.sessionToken};
        co_await makeCurrent(session, requestGeneration,
                             {.doing = "resuming",
                              .keeping = BecomingCurrent::Keeping::store,
                              .reconcileAttachmentOperation = true});
        co_return session;
    } catch (...) {
        failure = std::current_exception();
    }
    core_.failOperation(failure, requestGeneration);
}

ClientCore::Task<std::optional<VelmoraSession>> run(Operation<"resumeSession">, ClientCore& core) {
    MutationClaim claim(core.sessions(), VelmoraMutationOwner::regular);
    (void)core.attachments().takeSettled();
    std::optional<VelmoraSession> session;
    std::exception_ptr failure;
    try {
        session = co_await core.sessions().resume();
    } catch (...) {
        failure = std::current_exception();
    }
    // A stored send with files the resume gave up (refused for good, or of a session that is no
    // longer this device's) is told once, after the resume's own events; then what of it was
    // marked goes.
    if (auto word = core.attachments().takeSettled()) {
        core.conversation().emitError(std::make_exception_ptr(std::move(word->word)),
                                      std::move(word->message));
    }
    co_await core.outbox().forgetTold();
    if (failure)
        std::rethrow_exception(failure);
    co_return session;
}

} // namespace velmora::detail

namespace velmora {

template VELMORA_SDK_EXPORT void
    VelmoraClient::start<"resumeSession">(Core, Done<std::optional<VelmoraSession>>);

} // namespace velmora
