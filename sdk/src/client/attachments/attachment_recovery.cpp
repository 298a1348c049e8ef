#include "client/operations.hpp"

namespace velmora::detail {
namespace {

VelmoraError otherAccount() {
    return VelmoraError(VelmoraErrorCode::sessionExpired,
                        "The pending attachment belongs to a different account.");
}

VelmoraError resumeFirst() {
    return VelmoraError(VelmoraErrorCode::sessionExpired,
                        "Resume the accepted message before retrying its attachments.");
}

} // namespace

ClientCore::Task<VelmoraAcceptedMessage>
Attachments::retryOperation(VelmoraPendingAttachmentOperation operation) {
    if (operation.accountScope != core_.configuration().accountScope())
        throw otherAccount();
    if (auto refusal = core_.refusalOfStored("The pending attachment operation",
                                             operation.apiOrigin, operation.integrationId))
        throw *refusal;
    if (!operation.sessionId || !core_.sessions().current() ||
        *operation.sessionId != core_.sessions().current()->sessionId) {
        (void)co_await core_.sessions().resume();
        std::optional<VelmoraPendingAttachmentOperation> reread;
        {
            co_await core_.persistenceLock().acquire();
            PersistenceLockHold hold(core_.persistenceLock());
            reread = co_await core_.stores().pendingAttachmentOperations->load(
                core_.configuration().accountScope());
        }
        if (!reread) {
            throw VelmoraError(VelmoraErrorCode::outboxCorrupt,
                               "The pending attachment operation disappeared during recovery.");
        }
        operation = std::move(*reread);
    }

    if (!operation.messageId) {
        std::string sessionId;
        std::optional<std::string> messageId;
        if (operation.kind == VelmoraPendingAttachmentOperationKind::message) {
            if (!operation.messageInput) {
                throw VelmoraError(VelmoraErrorCode::outboxCorrupt,
                                   "The pending message attachment operation is incomplete.");
            }
            if (!core_.sessions().current()) {
                throw VelmoraError(VelmoraErrorCode::sessionExpired,
                                   "Start or resume a session first.");
            }
            // The stored bytes go out again as they are, under the stored key: re-encoding the
            // input could differ (another locale or integration now) and the service would see
            // a conflict instead of a repetition.
            co_await core_.sessions().requireReadableStores(Sessions::StoredSend::messageWithFiles);
            core_.sessions().checkResetGuard();
            VelmoraOutboxEntry entry{operation.idempotencyKey,
                                     operation.accountScope,
                                     core_.sessions().current()->sessionId,
                                     operation.requestBody,
                                     *operation.messageInput,
                                     operation.createdAt,
                                     0};
            auto accepted = co_await core_.outbox().resend(
                std::move(entry), *core_.sessions().current(), core_.sessions().generation());
            sessionId = accepted.sessionId;
            messageId = accepted.messageId;
        } else {
            if (!operation.sessionInput) {
                throw VelmoraError(VelmoraErrorCode::outboxCorrupt,
                                   "The pending session attachment operation is incomplete.");
            }
            auto session =
                co_await core_.sessions().start(*operation.sessionInput, operation.requestBody);
            if (!core_.conversation().lastCustomerMessageId()) {
                throw VelmoraError(VelmoraErrorCode::http,
                                   "The accepted session did not include a message id.");
            }
            sessionId = session.sessionId;
            messageId = core_.conversation().lastCustomerMessageId();
        }
        operation = operation.accepted(sessionId, messageId);
        co_await savePendingOperation(operation, core_.sessions().generation());
    }

    if (!operation.messageId || !core_.sessions().current())
        throw resumeFirst();
    if (!operation.sessionId || *operation.sessionId != core_.sessions().current()->sessionId) {
        throw VelmoraError(VelmoraErrorCode::sessionExpired,
                           "The pending attachment belongs to a different session.");
    }
    co_return co_await uploadAccepted(operation.attachments, *operation.messageId);
}

ClientCore::Task<VelmoraAcceptedMessage> Attachments::retryPendingSend() {
    auto load = [this]() -> Task<std::optional<VelmoraPendingAttachmentSend>> {
        co_await core_.persistenceLock().acquire();
        PersistenceLockHold hold(core_.persistenceLock());
        co_return co_await core_.stores().pendingAttachmentSends->load(
            core_.configuration().accountScope());
    };
    auto record = co_await load();
    if (!record) {
        throw VelmoraError(VelmoraErrorCode::outboxCorrupt,
                           "No pending attachment operation is available for retry.");
    }
    if (record->accountScope != core_.configuration().accountScope())
        throw otherAccount();
    if (!core_.sessions().current() || core_.sessions().current()->sessionId != record->sessionId) {
        (void)co_await core_.sessions().resume();
        record = co_await load();
        if (!record) {
            throw VelmoraError(VelmoraErrorCode::outboxCorrupt,
                               "The pending attachment upload disappeared during recovery.");
        }
    }
    if (!core_.sessions().current() || core_.sessions().current()->sessionId != record->sessionId)
        throw resumeFirst();
    co_return co_await uploadAccepted(record->attachments, record->messageId);
}

ClientCore::Task<VelmoraAcceptedMessage>
Attachments::uploadAccepted(std::vector<VelmoraAttachmentDraft> drafts, std::string messageId) {
    const VelmoraSession session = *core_.sessions().current();
    co_await upload(std::move(drafts), messageId);
    co_return VelmoraAcceptedMessage{messageId, session.sessionId, session.conversationId,
                                     "accepted"};
}

ClientCore::Task<void> Attachments::reconcilePendingOperation(std::int64_t requestGeneration) {
    std::optional<VelmoraPendingAttachmentOperation> operation;
    {
        co_await core_.persistenceLock().acquire();
        PersistenceLockHold hold(core_.persistenceLock());
        operation = co_await core_.stores().pendingAttachmentOperations->load(
            core_.configuration().accountScope());
    }
    if (!operation)
        co_return;
    if (auto refusal = core_.refusalOfStored("The pending attachment operation",
                                             operation->apiOrigin, operation->integrationId))
        throw *refusal;
    if (core_.sessions().generation() != requestGeneration)
        throw ClientCore::sessionChanged("while restoring attachment intent");
    if (!core_.sessions().current())
        co_return;
    const VelmoraSession session = *core_.sessions().current();
    if (operation->sessionId && *operation->sessionId != session.sessionId) {
        throw VelmoraError(VelmoraErrorCode::sessionExpired,
                           "The pending attachment belongs to a different session.");
    }
    if (operation->kind == VelmoraPendingAttachmentOperationKind::sessionStart) {
        auto messageId = operation->messageId ? operation->messageId
                                              : core_.conversation().lastCustomerMessageId();
        co_await savePendingOperation(operation->accepted(session.sessionId, messageId),
                                      requestGeneration);
        co_return;
    }
    if (!operation->sessionId) {
        throw VelmoraError(VelmoraErrorCode::sessionExpired,
                           "The pending message belongs to a different session.");
    }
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
    auto accepted = co_await core_.outbox().resend(std::move(entry), session, requestGeneration);
    co_await savePendingOperation(operation->accepted(session.sessionId, accepted.messageId),
                                  requestGeneration);
}

ClientCore::Task<VelmoraAcceptedMessage> run(Operation<"retryPendingAttachmentSend">,
                                             ClientCore& core) {
    MutationClaim claim(core.sessions(), VelmoraMutationOwner::attachment);
    core.sessions().checkResetGuard();
    std::optional<VelmoraPendingAttachmentOperation> operation;
    {
        co_await core.persistenceLock().acquire();
        PersistenceLockHold hold(core.persistenceLock());
        operation = co_await core.stores().pendingAttachmentOperations->load(
            core.configuration().accountScope());
    }
    if (operation)
        co_return co_await core.attachments().retryOperation(std::move(*operation));
    co_return co_await core.attachments().retryPendingSend();
}

} // namespace velmora::detail

namespace velmora {

template VELMORA_SDK_EXPORT void
    VelmoraClient::start<"retryPendingAttachmentSend">(Core, Done<VelmoraAcceptedMessage>);

} // namespace velmora
