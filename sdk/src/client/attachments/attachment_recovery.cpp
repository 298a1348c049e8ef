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

/// The message `operation` stores, to be sent again in `sessionId` under its own key, for the
/// service the operation was written for.
VelmoraOutboxEntry resentEntry(const VelmoraPendingAttachmentOperation& operation,
                               std::string sessionId) {
    return {.id = operation.idempotencyKey,
            .accountScope = operation.accountScope,
            .sessionId = std::move(sessionId),
            .requestBody = operation.requestBody,
            .input = *operation.messageInput,
            .createdAt = operation.createdAt,
            .attempts = 0,
            .apiOrigin = operation.apiOrigin,
            .integrationId = operation.integrationId};
}

} // namespace

void Attachments::requireOwn(const VelmoraPendingAttachmentOperation& operation) const {
    if (operation.accountScope != core_.configuration().accountScope())
        throw otherAccount();
    if (auto refusal = core_.refusalOfStored("The pending attachment operation",
                                             operation.apiOrigin, operation.integrationId))
        throw *refusal;
}

ClientCore::Task<VelmoraAcceptedMessage>
Attachments::retryOperation(VelmoraPendingAttachmentOperation operation) {
    requireOwn(operation);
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
        // Whatever is stored now is checked as the first was: another client may have written it.
        requireOwn(*reread);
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
            // The stored bytes go out again as they are, under the stored key: re-encoding the
            // input could differ (another locale or integration now) and the service would see
            // a conflict instead of a repetition.
            co_await core_.sessions().requireReadableStores(Sessions::StoredSend::messageWithFiles);
            core_.sessions().checkResetGuard();
            const VelmoraSession session = core_.sessions().requireCurrent();
            auto accepted = co_await core_.outbox().resend(
                resentEntry(operation, session.sessionId), session, core_.sessions().generation());
            sessionId = accepted.sessionId;
            messageId = accepted.messageId;
        } else {
            if (!operation.sessionInput) {
                throw VelmoraError(VelmoraErrorCode::outboxCorrupt,
                                   "The pending session attachment operation is incomplete.");
            }
            // The service answers the repeated key with the start's own message, whatever was
            // sent in the session since.
            auto started =
                co_await core_.sessions().start(*operation.sessionInput, operation.requestBody);
            if (!started.messageId) {
                throw VelmoraError(VelmoraErrorCode::http,
                                   "The accepted session did not include a message id.");
            }
            sessionId = started.session.sessionId;
            messageId = std::move(started.messageId);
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
    co_return VelmoraAcceptedMessage{.messageId = messageId,
                                     .sessionId = session.sessionId,
                                     .conversationId = session.conversationId,
                                     .status = "accepted"};
}

ClientCore::Task<void> Attachments::reconcilePendingOperation(std::int64_t requestGeneration) {
    auto operation = co_await loadPendingOperation();
    if (!operation)
        co_return;
    // An operation another process is sending or uploading is that process's to settle; once
    // marked, it is read again as that process may have left it.
    const auto mark = co_await markWork();
    if (!mark)
        co_return;
    operation = co_await loadPendingOperation();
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
        // Without the id the start's answer gave, the message stays unknown: the session's last
        // message of the visitor's may be one another process sent since. A retry sends the
        // start again under its key, and the service names the start's own message.
        co_await savePendingOperation(operation->accepted(session.sessionId, operation->messageId),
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
    // same key, so the service can recognise a repetition. The operation stays its one durable
    // record: a copy saved in the outbox would be sent again by a flush as well as by the next
    // retry. The send settles a copy the first attempt left there, as a flush would.
    auto accepted = co_await core_.outbox().sendEntry(resentEntry(*operation, session.sessionId),
                                                      session, requestGeneration);
    co_await savePendingOperation(operation->accepted(session.sessionId, accepted.messageId),
                                  requestGeneration);
}

ClientCore::Task<void> Attachments::recordAnsweredStart(std::string key, std::string sessionId,
                                                        std::optional<std::string> messageId,
                                                        std::int64_t requestGeneration) {
    const auto unanswered = [&](const std::optional<VelmoraPendingAttachmentOperation>& stored) {
        return stored && stored->kind == VelmoraPendingAttachmentOperationKind::sessionStart &&
               stored->idempotencyKey == key && !stored->messageId &&
               (!stored->sessionId || *stored->sessionId == sessionId);
    };
    if (!unanswered(co_await loadPendingOperation()))
        co_return;
    const auto mark = co_await markWork();
    if (!mark)
        co_return;
    auto operation = co_await loadPendingOperation();
    if (!unanswered(operation))
        co_return;
    co_await savePendingOperation(operation->accepted(std::move(sessionId), std::move(messageId)),
                                  requestGeneration);
}

ClientCore::Task<VelmoraAcceptedMessage> run(Operation<"retryPendingAttachmentSend">,
                                             ClientCore& core) {
    MutationClaim claim(core.sessions(), VelmoraMutationOwner::attachment);
    core.sessions().checkResetGuard();
    // What another process is sending or uploading is left to it, and reported by it.
    const auto mark = co_await core.attachments().requireWorkMark();
    co_await core.stores().pendingAttachmentOperations->removeAbandonedMarks();
    auto operation = co_await core.attachments().loadPendingOperation();
    if (operation)
        co_return co_await core.attachments().retryOperation(std::move(*operation));
    co_return co_await core.attachments().retryPendingSend();
}

} // namespace velmora::detail

namespace velmora {

template VELMORA_SDK_EXPORT void
    VelmoraClient::start<"retryPendingAttachmentSend">(Core, Done<VelmoraAcceptedMessage>);

} // namespace velmora
