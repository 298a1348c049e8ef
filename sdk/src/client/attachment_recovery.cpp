/*
 * Recovers a send with attachments that stopped partway. retryPendingAttachmentSend reads the
 * pending attachment operation for the configured account scope under the persistence lock. If
 * there is none, it falls back to the pending-send record. An operation with no accepted message
 * id is sent again first: a message through the outbox with its stored bytes, a session by
 * starting it. The accepted ids are then saved back to the store. On both paths, when the stored
 * session id differs from the current one, the session is resumed and the store is read again, and
 * the files are uploaded only once the current session matches.
 */
#include "client/client_core.hpp"
#include "client/operation_entry.hpp"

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

ClientCore::Task<VelmoraAcceptedMessage> ClientCore::retryPendingAttachmentSend() {
    // The claim is a local of the coroutine, so it stays held across every nested send and upload
    // awaited below.
    MutationClaim claim(*this, VelmoraMutationOwner::attachment);
    checkResetGuard();
    std::optional<VelmoraPendingAttachmentOperation> operation;
    {
        co_await persistenceLock_.acquire();
        PersistenceLockHold hold(persistenceLock_);
        operation = co_await pendingAttachmentOperations().load(configuration_.accountScope());
    }
    // A stored operation wins. Only when none exists is the pending-send record tried, and that
    // path throws outboxCorrupt if it is absent too.
    if (operation)
        co_return co_await retryPendingAttachmentOperation(std::move(*operation));
    co_return co_await retryPendingAttachmentSendRecord();
}

ClientCore::Task<VelmoraAcceptedMessage>
ClientCore::retryPendingAttachmentOperation(VelmoraPendingAttachmentOperation operation) {
    // The account scope is checked first, so a record from another account is never resent or
    // resumed.
    if (operation.accountScope != configuration_.accountScope())
        throw otherAccount();
    if (auto refusal = refusalOfStored("The pending attachment operation", operation.apiOrigin,
                                       operation.integrationId))
        throw *refusal;
    // Any mismatch triggers a resume: no stored session id, no current session, or two different
    // ids. The operation is then read again, so later steps use what the store holds after the
    // resume rather than the copy loaded before it.
    if (!operation.sessionId || !sessionState().current ||
        *operation.sessionId != sessionState().current->sessionId) {
        (void)co_await resumeSessionMutation();
        std::optional<VelmoraPendingAttachmentOperation> reread;
        {
            co_await persistenceLock_.acquire();
            PersistenceLockHold hold(persistenceLock_);
            reread = co_await pendingAttachmentOperations().load(configuration_.accountScope());
        }
        // A record that existed before the resume but is gone after it counts as a corrupt store,
        // not as nothing left to do.
        if (!reread) {
            throw VelmoraError(VelmoraErrorCode::outboxCorrupt,
                               "The pending attachment operation disappeared during recovery.");
        }
        operation = std::move(*reread);
    }

    // With no accepted message id recorded, the text itself must go out again before any file can
    // be attached. With one, only the uploads remain.
    if (!operation.messageId) {
        std::string sessionId;
        std::optional<std::string> messageId;
        if (operation.kind == VelmoraPendingAttachmentOperationKind::message) {
            if (!operation.messageInput) {
                throw VelmoraError(VelmoraErrorCode::outboxCorrupt,
                                   "The pending message attachment operation is incomplete.");
            }
            if (!sessionState().current) {
                throw VelmoraError(VelmoraErrorCode::sessionExpired,
                                   "Start or resume a session first.");
            }
            // The stored bytes go out again as they are, under the stored key: re-encoding the
            // input could differ (another locale or integration now) and the service would see
            // a conflict instead of a repetition.
            co_await requireReadableStores(StoredSend::messageWithFiles);
            checkResetGuard();
            // The entry reuses the operation's key, scope, body and creation time, but binds them
            // to the session that is current now, which may be the one just resumed.
            VelmoraOutboxEntry entry{operation.idempotencyKey,
                                     operation.accountScope,
                                     sessionState().current->sessionId,
                                     operation.requestBody,
                                     *operation.messageInput,
                                     operation.createdAt,
                                     0};
            // The generation passed in is the one seen here, so resendThroughOutbox can tell
            // whether the session changed while its save was awaited.
            auto accepted = co_await resendThroughOutbox(std::move(entry), *sessionState().current,
                                                         sessionState().generation);
            sessionId = accepted.sessionId;
            messageId = accepted.messageId;
        } else {
            if (!operation.sessionInput) {
                throw VelmoraError(VelmoraErrorCode::outboxCorrupt,
                                   "The pending session attachment operation is incomplete.");
            }
            // A session operation replays its stored body. The accepted message id is taken from
            // the conversation afterwards, because the start result does not carry it.
            auto session =
                co_await startSessionMutation(*operation.sessionInput, operation.requestBody);
            if (!conversation().lastCustomerMessageId) {
                throw VelmoraError(VelmoraErrorCode::http,
                                   "The accepted session did not include a message id.");
            }
            sessionId = session.sessionId;
            messageId = conversation().lastCustomerMessageId;
        }
        // Saving the accepted ids before uploading means a later retry skips the resend and goes
        // straight to the upload step.
        operation = operation.accepted(sessionId, messageId);
        co_await savePendingAttachmentOperation(operation, sessionState().generation);
    }

    // Both branches end here. A message id still missing, or no current session, means the caller
    // must resume before the files can go.
    if (!operation.messageId || !sessionState().current)
        throw resumeFirst();
    // Files may only be attached within the session that accepted their message. A stored session
    // id that differs from the current one stops the upload.
    if (!operation.sessionId || *operation.sessionId != sessionState().current->sessionId) {
        throw VelmoraError(VelmoraErrorCode::sessionExpired,
                           "The pending attachment belongs to a different session.");
    }
    co_return co_await uploadAcceptedAttachments(operation.attachments, *operation.messageId);
}

// Handles a pending-send record, which already carries a session id and message id. It has no
// resend step: it only resumes the session if needed and then uploads.
ClientCore::Task<VelmoraAcceptedMessage> ClientCore::retryPendingAttachmentSendRecord() {
    // A lambda, so the same locked read runs both before and after a resume.
    auto load = [this]() -> Task<std::optional<VelmoraPendingAttachmentSend>> {
        co_await persistenceLock_.acquire();
        PersistenceLockHold hold(persistenceLock_);
        co_return co_await pendingAttachmentSends().load(configuration_.accountScope());
    };
    auto record = co_await load();
    if (!record) {
        throw VelmoraError(VelmoraErrorCode::outboxCorrupt,
                           "No pending attachment operation is available for retry.");
    }
    if (record->accountScope != configuration_.accountScope())
        throw otherAccount();
    // A resume happens only when the current session differs from the record's. The record is
    // reread afterwards, and a record that vanished is reported as corruption.
    if (!sessionState().current || sessionState().current->sessionId != record->sessionId) {
        (void)co_await resumeSessionMutation();
        record = co_await load();
        if (!record) {
            throw VelmoraError(VelmoraErrorCode::outboxCorrupt,
                               "The pending attachment upload disappeared during recovery.");
        }
    }
    // The check is repeated because the resume may have ended in a different session than the
    // record names.
    if (!sessionState().current || sessionState().current->sessionId != record->sessionId)
        throw resumeFirst();
    co_return co_await uploadAcceptedAttachments(record->attachments, record->messageId);
}

ClientCore::Task<VelmoraAcceptedMessage>
ClientCore::resendThroughOutbox(VelmoraOutboxEntry entry, VelmoraSession session,
                                std::int64_t requestGeneration) {
    // The entry is saved first. Then a generation change seen after that save means a session
    // change happened while the save was awaited.
    co_await saveOutboxEntry(entry, requestGeneration);
    if (sessionState().generation != requestGeneration) {
        // A session change that is not a reset leaves the store alone: take the entry back.
        try {
            // Failures to remove the entry are swallowed, so the caller always hears
            // sessionChanged rather than a store error.
            co_await removeOutboxEntry(entry.id, std::nullopt);
        } catch (...) {
        }
        throw sessionChanged("before the message was sent");
    }
    co_return co_await sendOutboxEntry(std::move(entry), session, requestGeneration);
}

ClientCore::Task<VelmoraAcceptedMessage>
ClientCore::uploadAcceptedAttachments(std::vector<VelmoraAttachmentDraft> drafts,
                                      std::string messageId) {
    // The session is copied before uploading, so the returned ids are those current when the
    // upload began, even if state changes during it.
    const VelmoraSession session = *sessionState().current;
    co_await uploadAttachmentsMutation(std::move(drafts), messageId);
    co_return VelmoraAcceptedMessage{messageId, session.sessionId, session.conversationId,
                                     "accepted"};
}

// Binds the operation name "retryPendingAttachmentSend" to the core method so the client's generic
// start can dispatch it.
ClientCore::Task<VelmoraAcceptedMessage> run(Operation<"retryPendingAttachmentSend">,
                                             ClientCore& core) {
    return core.retryPendingAttachmentSend();
}

} // namespace velmora::detail

namespace velmora {

// Explicit, exported instantiation so hosts can start this operation without seeing the template's
// definition.
template VELMORA_SDK_EXPORT void
    VelmoraClient::start<"retryPendingAttachmentSend">(Core, Done<VelmoraAcceptedMessage>);

} // namespace velmora
