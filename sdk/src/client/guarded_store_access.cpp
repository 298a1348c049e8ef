/*
 * ClientCore methods that read and write the client's durable stores (pending session starts,
 * sessions, pending attachment sends and pending attachment operations) for
 * configuration_.accountScope(). Each method first awaits persistenceLock_.acquire() and then
 * wraps the lock in a PersistenceLockHold, so these store steps run one at a time. Every method
 * except requireReadableStores compares sessionState().generation with the caller's generation
 * under the lock; persistSession and restorePendingAttachmentState do so only when one is given.
 * On a mismatch they throw sessionChanged, or quietly return when removing, so work begun for an
 * earlier session leaves a newer session's data alone.
 */
#include "client/client_core.hpp"

namespace velmora::detail {

ClientCore::Task<std::optional<VelmoraPendingSessionStart>>
ClientCore::loadPendingSessionStart(std::int64_t requestGeneration) {
    co_await persistenceLock_.acquire();
    PersistenceLockHold hold(persistenceLock_);
    // The generation is read only once the lock is held, so a session change that finished while
    // this call waited for the lock is still seen.
    if (sessionState().generation != requestGeneration)
        throw sessionChanged("while loading pending state");
    // Yields nullopt when no start is pending for this account scope.
    co_return co_await pendingSessionStarts().load(configuration_.accountScope());
}

ClientCore::Task<void> ClientCore::persistPendingSessionStart(VelmoraPendingSessionStart pending,
                                                              std::int64_t requestGeneration) {
    co_await persistenceLock_.acquire();
    PersistenceLockHold hold(persistenceLock_);
    if (sessionState().generation != requestGeneration) {
        throw sessionChanged("before pending state was persisted");
    }
    // The load and the save below both run under one hold, so check and write act as one step: two
    // concurrent persists cannot both find the slot empty and both save.
    auto stored = co_await pendingSessionStarts().load(configuration_.accountScope());
    if (stored) {
        // The same key and the same body mean a retry of a start that is already stored, so the
        // call succeeds without writing; any other stored start is refused rather than
        // overwritten.
        if (stored->idempotencyKey == pending.idempotencyKey &&
            stored->requestBody == pending.requestBody) {
            co_return; // the same start is already durable
        }
        throw VelmoraError(VelmoraErrorCode::requestInProgress,
                           "The previous session start is awaiting acknowledgement.");
    }
    // Reached only when no start was stored for the scope.
    co_await pendingSessionStarts().save(std::move(pending));
}

ClientCore::Task<void>
ClientCore::removePendingSessionStart(std::int64_t requestGeneration,
                                      std::optional<std::string> expectedIdempotencyKey) {
    co_await persistenceLock_.acquire();
    PersistenceLockHold hold(persistenceLock_);
    // A stale caller must not remove what a newer session stored: skip quietly.
    if (sessionState().generation != requestGeneration)
        co_return;
    // With an expected key, only the start carrying that key is removed; a missing start or one
    // with another key is left as it is. Without a key, whatever is pending is removed.
    if (expectedIdempotencyKey) {
        auto stored = co_await pendingSessionStarts().load(configuration_.accountScope());
        if (!stored || stored->idempotencyKey != *expectedIdempotencyKey)
            co_return;
    }
    co_await pendingSessionStarts().remove(configuration_.accountScope());
}

ClientCore::Task<void> ClientCore::persistSession(VelmoraSession session,
                                                  std::optional<std::int64_t> requestGeneration) {
    co_await persistenceLock_.acquire();
    PersistenceLockHold hold(persistenceLock_);
    // A nullopt generation skips the check, so the session is saved whatever generation is
    // current.
    if (requestGeneration && sessionState().generation != *requestGeneration) {
        throw sessionChanged("before its proof was persisted");
    }
    co_await sessionStore().save(std::move(session), configuration_.accountScope());
}

ClientCore::Task<void>
ClientCore::restorePendingAttachmentState(VelmoraSession session,
                                          std::optional<std::int64_t> requestGeneration) {
    // Declared outside the inner block so the loaded value outlives the lock, which is held only
    // for the load.
    std::optional<VelmoraPendingAttachmentSend> stored;
    {
        co_await persistenceLock_.acquire();
        PersistenceLockHold hold(persistenceLock_);
        if (requestGeneration && sessionState().generation != *requestGeneration) {
            throw sessionChanged("while loading attachment state");
        }
        stored = co_await pendingAttachmentSends().load(configuration_.accountScope());
    }
    // Nothing is restored when no send is pending or it belongs to another session, for example
    // one stored for session A while restoring session B.
    if (!stored || stored->sessionId != session.sessionId)
        co_return;
    // Checked again after the lock's block has closed, before any in-memory state is changed.
    if (requestGeneration && sessionState().generation != *requestGeneration) {
        throw sessionChanged("while restoring attachment state");
    }
    // The pending send's message becomes the conversation's last customer message.
    conversation().lastCustomerMessageId = stored->messageId;
    for (const auto& upload : stored->uploads) {
        // An upload without an intent is skipped, so it gets no entry in attachmentUploads().
        if (!upload.intent)
            continue;
        // Keyed by session, message and client id; insert_or_assign replaces any state already
        // held under the same triple.
        attachmentUploads().insert_or_assign(
            AttachmentUploadKey{stored->sessionId, stored->messageId, upload.clientId},
            AttachmentUploadState{*upload.intent, upload.uploaded});
    }
}

ClientCore::Task<void> ClientCore::savePendingAttachmentSend(VelmoraPendingAttachmentSend send,
                                                             std::int64_t requestGeneration) {
    co_await persistenceLock_.acquire();
    PersistenceLockHold hold(persistenceLock_);
    if (sessionState().generation != requestGeneration) {
        throw sessionChanged("before attachment state was persisted");
    }
    co_await pendingAttachmentSends().save(std::move(send));
}

// The loaded values are discarded, so the call only runs each load under the lock and lets any
// exception from a load reach the caller. It makes no generation check.
ClientCore::Task<void> ClientCore::requireReadableStores(StoredSend send) {
    co_await persistenceLock_.acquire();
    PersistenceLockHold hold(persistenceLock_);
    const std::string& scope = configuration_.accountScope();
    // A session start depends on pending starts and sessions, any other send on the outbox, whose
    // load takes no scope; pending attachment sends are loaded in both cases.
    if (send == StoredSend::sessionStart) {
        (void)co_await pendingSessionStarts().load(scope);
        (void)co_await sessionStore().load(scope);
    } else {
        (void)co_await outbox().load();
    }
    (void)co_await pendingAttachmentSends().load(scope);
}

ClientCore::Task<void>
ClientCore::savePendingAttachmentOperation(VelmoraPendingAttachmentOperation operation,
                                           std::int64_t requestGeneration) {
    co_await persistenceLock_.acquire();
    PersistenceLockHold hold(persistenceLock_);
    if (sessionState().generation != requestGeneration) {
        throw sessionChanged("before attachment intent was persisted");
    }
    auto stored = co_await pendingAttachmentOperations().load(configuration_.accountScope());
    // With nothing stored the new operation is saved; otherwise operation.canUpdate decides
    // whether it may replace the stored one.
    if (stored && !operation.canUpdate(*stored)) {
        throw VelmoraError(VelmoraErrorCode::requestInProgress,
                           "A different attachment operation is already pending.");
    }
    co_await pendingAttachmentOperations().save(std::move(operation));
}

} // namespace velmora::detail
