/*
 * Resumes the visitor's session by trying four sources in order: a stored session start not yet
 * acknowledged, an attachment operation that holds such a start, a saved session, and finally the
 * service's resume endpoint. Every step is checked against the generation taken when the resume
 * began, and a change of generation fails the resume with sessionChanged. An adopted session is
 * validated, its pending attachment work reconciled and its snapshot loaded. Reconciling records
 * the outcome of a stored attachment operation, resending its message once if its acceptance was
 * never recorded.
 */
#include "client/client_core.hpp"
#include "client/operation_entry.hpp"

#include "client/wire_bodies.hpp"
#include "input_validation.hpp"

namespace velmora::detail {
namespace {

// True for any sessionExpired error and for an http error that is not retryable; false for a
// retryable http error and for every other code.
bool fallsBackToResume(const VelmoraError& e) {
    if (isRetryableMutationError(e) && e.code() != VelmoraErrorCode::sessionExpired)
        return false;
    return e.code() == VelmoraErrorCode::sessionExpired || e.code() == VelmoraErrorCode::http;
}

} // namespace

ClientCore::Task<std::optional<VelmoraSession>> ClientCore::resumeSession() {
    MutationClaim claim(*this, VelmoraMutationOwner::regular);
    co_return co_await resumeSessionMutation();
}

ClientCore::Task<std::optional<VelmoraSession>> ClientCore::resumeSessionMutation() {
    checkResetGuard();
    // The generation taken here is the one every later check in the resume compares against.
    const std::int64_t requestGeneration = beginSessionChange();

    auto loadPendingOperation = [this]() -> Task<std::optional<VelmoraPendingAttachmentOperation>> {
        co_await persistenceLock_.acquire();
        PersistenceLockHold hold(persistenceLock_);
        co_return co_await pendingAttachmentOperations().load(configuration_.accountScope());
    };

    std::exception_ptr failure;
    try {
        // A corrupt outbox fails the resume before anything else is trusted.
        (void)co_await outbox().load();

        // A start saved before its acknowledgement arrived is replayed first, with its stored
        // bytes and key.
        if (auto pending = co_await loadPendingSessionStart(requestGeneration)) {
            auto session = co_await recoverPendingSessionStart(*pending, requestGeneration);
            co_await reconcilePendingAttachmentOperation(requestGeneration);
            co_return session;
        }

        auto operation = co_await loadPendingOperation();
        // An attachment operation recorded for a session start that never got a session carries
        // enough to rebuild that start and replay it the same way.
        if (operation && operation->kind == VelmoraPendingAttachmentOperationKind::sessionStart &&
            !operation->sessionId && operation->sessionInput) {
            VelmoraPendingSessionStart start{operation->accountScope, operation->idempotencyKey,
                                             operation->requestBody,  *operation->sessionInput,
                                             operation->createdAt,    operation->apiOrigin,
                                             operation->integrationId};
            auto session = co_await recoverPendingSessionStart(std::move(start), requestGeneration);
            co_await reconcilePendingAttachmentOperation(requestGeneration);
            co_return session;
        }

        bool askService = true;
        // A saved session is kept only once it validates and its attachment state, reconciliation
        // and snapshot all succeed; only a VelmoraError here leads to the fallback below, while
        // other failures end the resume.
        if (auto stored = co_await loadPersistedSession(requestGeneration)) {
            std::exception_ptr restoreFailure;
            try {
                VelmoraInputValidation::requireSession(*stored);
                sessionState().current = *stored;
                co_await restorePendingAttachmentState(*stored, requestGeneration);
                co_await reconcilePendingAttachmentOperation(requestGeneration);
                emit(event::sessionStarted{*stored});
                co_await loadSnapshot(false);
                if (sessionState().generation != requestGeneration)
                    throw sessionChanged("after restoring");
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
            // A failure to read the pending operation is ignored here; the restore failure is what
            // gets reported.
            std::optional<VelmoraPendingAttachmentOperation> stillPending;
            try {
                stillPending = co_await loadPendingOperation();
            } catch (...) {
            }
            // The resume falls back to the service only when no attachment work is pending, no
            // newer generation began, and fallsBackToResume accepts the error; otherwise the
            // restore failure is rethrown.
            if (stillPending || sessionState().generation != requestGeneration ||
                !fallsBackToResume(error)) {
                std::rethrow_exception(restoreFailure);
            }
            sessionState().current.reset();
            conversation().snapshot.reset();
            // Observers saw the stored session start: tell them it is gone again.
            emit(event::sessionCleared{});
        }

        // The resume post is sent with no body and no session token.
        PipelineRequest post;
        post.path = widgetPath("/api/widget/v1/sessions/resume");
        post.method = "POST";
        post.requestGeneration = requestGeneration;
        auto answer = co_await this->request<ResumeResponse>(std::move(post));
        if (sessionState().generation != requestGeneration)
            throw sessionChanged("while resuming");
        // A missing id or token means the service has no session to resume: the call ends idle
        // with no session rather than failing.
        if (!answer.sessionId || !answer.sessionToken) {
            setLoadingState(VelmoraLoadingState::idle);
            co_return std::nullopt;
        }
        VelmoraSession session{*answer.sessionId, answer.conversationId, *answer.sessionToken};
        VelmoraInputValidation::requireSession(session);
        sessionState().current = session;
        // The session is saved before attachment work is reconciled, so it stays stored even if
        // that work fails.
        co_await persistSession(session, requestGeneration);
        co_await restorePendingAttachmentState(session, requestGeneration);
        co_await reconcilePendingAttachmentOperation(requestGeneration);
        if (sessionState().generation != requestGeneration)
            throw sessionChanged("while resuming");
        emit(event::sessionStarted{session});
        co_await loadSnapshot(false);
        if (sessionState().generation != requestGeneration)
            throw sessionChanged("after resuming");
        co_return session;
    } catch (...) {
        failure = std::current_exception();
    }
    // Every failure, sessionChanged included, is reported through failOperation under this
    // resume's generation.
    failOperation(failure, requestGeneration);
}

ClientCore::Task<void>
ClientCore::reconcilePendingAttachmentOperation(std::int64_t requestGeneration) {
    std::optional<VelmoraPendingAttachmentOperation> operation;
    {
        co_await persistenceLock_.acquire();
        PersistenceLockHold hold(persistenceLock_);
        operation = co_await pendingAttachmentOperations().load(configuration_.accountScope());
    }
    if (!operation)
        co_return;
    // A refusal that refusalOfStored derives from the recorded origin and integration stops
    // reconciliation before anything is sent.
    if (auto refusal = refusalOfStored("The pending attachment operation", operation->apiOrigin,
                                       operation->integrationId))
        throw *refusal;
    if (sessionState().generation != requestGeneration)
        throw sessionChanged("while restoring attachment intent");
    // With no current session there is nothing to tie the operation to, so it stays stored as it
    // is.
    if (!sessionState().current)
        co_return;
    const VelmoraSession session = *sessionState().current;
    // An operation that names a session must name the current one; one with no session id passes
    // this check.
    if (operation->sessionId && *operation->sessionId != session.sessionId) {
        throw VelmoraError(VelmoraErrorCode::sessionExpired,
                           "The pending attachment belongs to a different session.");
    }
    // A start's operation is marked accepted under the current session, with its own message id
    // or, failing that, the last customer message id held in memory.
    if (operation->kind == VelmoraPendingAttachmentOperationKind::sessionStart) {
        auto messageId =
            operation->messageId ? operation->messageId : conversation().lastCustomerMessageId;
        co_await savePendingAttachmentOperation(operation->accepted(session.sessionId, messageId),
                                                requestGeneration);
        co_return;
    }
    if (!operation->sessionId) {
        throw VelmoraError(VelmoraErrorCode::sessionExpired,
                           "The pending message belongs to a different session.");
    }
    // Nothing is resent when acceptance is already recorded or no message input was kept.
    if (operation->messageId || !operation->messageInput)
        co_return;
    // The message's acceptance was never recorded: send the stored bytes once more under the
    // same key, so the service can recognise a repetition.
    VelmoraOutboxEntry entry{operation->idempotencyKey,
                             operation->accountScope,
                             session.sessionId,
                             operation->requestBody,
                             *operation->messageInput,
                             operation->createdAt,
                             0,
                             operation->apiOrigin,
                             operation->integrationId};
    // Only after the resend returns is the operation marked accepted with the message id it got; a
    // failed resend leaves the stored operation unchanged.
    auto accepted = co_await resendThroughOutbox(std::move(entry), session, requestGeneration);
    co_await savePendingAttachmentOperation(
        operation->accepted(session.sessionId, accepted.messageId), requestGeneration);
}

ClientCore::Task<std::optional<VelmoraSession>> run(Operation<"resumeSession">, ClientCore& core) {
    return core.resumeSession();
}

} // namespace velmora::detail

namespace velmora {

template VELMORA_SDK_EXPORT void
    VelmoraClient::start<"resumeSession">(Core, Done<std::optional<VelmoraSession>>);

} // namespace velmora
