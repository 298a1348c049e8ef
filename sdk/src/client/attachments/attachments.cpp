/*
 * Builds the request for a message's upload intents and guards the durable attachment records.
 * Each load, save and removal here first awaits the persistence lock, and most then check that the
 * session generation the caller noted has not moved before the store is touched. The work mark,
 * taken through the shared sending mark, decides which process may act on the account scope's
 * pending operation. Restoring copies a stored pending send of the same session back into the
 * in-memory uploads and notes its message as the customer's.
 */
#include "client/attachments/attachments.hpp"

#include "client/attachments/attachment_wire_bodies.hpp"
#include "client/client_core.hpp"
#include "detail/text/url.hpp"

namespace velmora::detail {

PipelineRequest Attachments::intentRequest(const VelmoraSession& session,
                                           std::string_view messageId,
                                           std::vector<VelmoraAttachmentDescriptor> descriptors,
                                           std::int64_t requestGeneration) const {
    PipelineRequest post;
    // The message id is percent-encoded as one path segment, so it cannot change the shape of the
    // session's `/messages/{id}/attachments/intents` path.
    post.path =
        core_.sessionPath(session.sessionId, "/messages/" + percentEncodePathSegment(messageId) +
                                                 "/attachments/intents");
    post.method = "POST";
    post.body = Codec<AttachmentIntentRequest>::encode({std::move(descriptors)});
    post.token = session.sessionToken;
    post.requestGeneration = requestGeneration;
    return post;
}

ClientCore::Task<std::optional<std::shared_ptr<void>>> Attachments::markWork() {
    // The mark is taken over the pending-operation store for the account scope; an empty result
    // means another process holds it.
    co_return co_await workMark_.take(*core_.stores().pendingAttachmentOperations,
                                      core_.configuration().accountScope());
}

ClientCore::Task<std::shared_ptr<void>> Attachments::requireWorkMark() {
    auto mark = co_await markWork();
    if (!mark) {
        throw VelmoraError(VelmoraErrorCode::requestInProgress,
                           "Another process is sending the pending attachments.");
    }
    co_return std::move(*mark);
}

ClientCore::Task<std::optional<VelmoraPendingAttachmentOperation>>
Attachments::loadPendingOperation() {
    // The lock is awaited before the hold is made, so the hold's release at scope exit always
    // matches an acquired lock, even when the load throws.
    co_await core_.persistenceLock().acquire();
    PersistenceLockHold hold(core_.persistenceLock());
    co_return co_await core_.stores().pendingAttachmentOperations->load(
        core_.configuration().accountScope());
}

ClientCore::Task<void>
Attachments::restorePendingState(VelmoraSession session,
                                 std::optional<std::int64_t> requestGeneration) {
    std::optional<VelmoraPendingAttachmentSend> stored;
    {
        co_await core_.persistenceLock().acquire();
        PersistenceLockHold hold(core_.persistenceLock());
        // A generation passed in is checked under the lock before loading; with none passed, the
        // load goes ahead whatever the generation.
        if (requestGeneration && core_.sessions().generation() != *requestGeneration) {
            throw ClientCore::sessionChanged("while loading attachment state");
        }
        stored = co_await core_.stores().pendingAttachmentSends->load(
            core_.configuration().accountScope());
    }
    // A stored send of another session is left alone, and memory stays as it was.
    if (!stored || stored->sessionId != session.sessionId)
        co_return;
    // Checked again after the lock is released and before memory is changed.
    if (requestGeneration && core_.sessions().generation() != *requestGeneration) {
        throw ClientCore::sessionChanged("while restoring attachment state");
    }
    core_.conversation().noteCustomerMessage(stored->messageId);
    for (const auto& upload : stored->uploads) {
        // An upload stored without an intent has nothing to restore; for the others,
        // `insert_or_assign` replaces any state already held for the same session, message and
        // file.
        if (!upload.intent)
            continue;
        uploads_.insert_or_assign(UploadKey{stored->sessionId, stored->messageId, upload.clientId},
                                  UploadState{*upload.intent, upload.uploaded});
    }
}

ClientCore::Task<void> Attachments::savePendingSend(VelmoraPendingAttachmentSend send,
                                                    std::int64_t requestGeneration) {
    co_await core_.persistenceLock().acquire();
    PersistenceLockHold hold(core_.persistenceLock());
    if (core_.sessions().generation() != requestGeneration) {
        throw ClientCore::sessionChanged("before attachment state was persisted");
    }
    co_await core_.stores().pendingAttachmentSends->save(std::move(send));
}

ClientCore::Task<void>
Attachments::savePendingOperation(VelmoraPendingAttachmentOperation operation,
                                  std::int64_t requestGeneration) {
    co_await core_.persistenceLock().acquire();
    PersistenceLockHold hold(core_.persistenceLock());
    if (core_.sessions().generation() != requestGeneration) {
        throw ClientCore::sessionChanged("before attachment intent was persisted");
    }
    auto stored = co_await core_.stores().pendingAttachmentOperations->load(
        core_.configuration().accountScope());
    // With nothing stored the save goes ahead; a stored operation this one cannot update is
    // refused rather than overwritten.
    if (stored && !operation.canUpdate(*stored)) {
        throw VelmoraError(VelmoraErrorCode::requestInProgress,
                           "A different attachment operation is already pending.");
    }
    co_await core_.stores().pendingAttachmentOperations->save(std::move(operation));
}

std::string Attachments::onlyMessageText() const {
    const auto& locale = core_.configuration().locale();
    // Only exact locale strings match; for example "de-AT" falls through to the English text.
    if (locale == "uk")
        return "Прикріплено файл";
    if (locale == "de")
        return "Datei angehängt";
    if (locale == "es")
        return "Archivo adjunto";
    return "Attached file";
}

ClientCore::Task<void> Attachments::removeUnsentStartFiles(std::string key,
                                                           std::int64_t requestGeneration) {
    co_await core_.persistenceLock().acquire();
    PersistenceLockHold hold(core_.persistenceLock());
    // Unlike the saves, a moved generation here ends quietly instead of throwing.
    if (core_.sessions().generation() != requestGeneration)
        co_return;
    auto& operations = *core_.stores().pendingAttachmentOperations;
    const std::string& scope = core_.configuration().accountScope();
    // Only an unclaimed session-start record with this same key is removed; once a session or
    // message is recorded on it, or the key differs, it stays.
    if (auto stored = co_await operations.load(scope);
        stored && stored->kind == VelmoraPendingAttachmentOperationKind::sessionStart &&
        stored->idempotencyKey == key && !stored->sessionId && !stored->messageId)
        co_await operations.remove(scope);
}

ClientCore::Task<void> Attachments::removePendingOperation() {
    // The generation is read before the lock is awaited, so a change made while waiting is seen.
    const std::int64_t noted = core_.sessions().generation();
    co_await core_.persistenceLock().acquire();
    PersistenceLockHold hold(core_.persistenceLock());
    // A reset or a new session meanwhile: what is stored is no longer this call's to remove.
    if (core_.sessions().generation() == noted)
        co_await core_.stores().pendingAttachmentOperations->remove(
            core_.configuration().accountScope());
}

} // namespace velmora::detail
