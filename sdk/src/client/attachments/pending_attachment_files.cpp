#include "client/operations.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

// Which message's files the account scope keeps to send: read from the stores, where every
// process that shares them keeps its sends with files, so a widget of any process shows the same
// waiting files. Only a read: it takes no mutation slot and no work mark, and sends nothing.

namespace velmora::detail {
namespace {

/// The names of `files` whose upload `send` does not record as done.
std::vector<std::string> notUploaded(const std::vector<VelmoraAttachmentDraft>& files,
                                     const VelmoraPendingAttachmentSend* send) {
    std::vector<std::string> names;
    for (const auto& file : files) {
        const bool uploaded =
            send && std::any_of(send->uploads.begin(), send->uploads.end(), [&](const auto& u) {
                return u.clientId == file.id && u.uploaded;
            });
        if (!uploaded)
            names.push_back(file.fileName);
    }
    return names;
}

} // namespace

ClientCore::Task<std::optional<VelmoraPendingAttachmentFiles>>
run(Operation<"pendingAttachmentFiles">, ClientCore& core) {
    std::optional<VelmoraPendingAttachmentOperation> operation;
    std::optional<VelmoraPendingAttachmentSend> send;
    {
        co_await core.persistenceLock().acquire();
        PersistenceLockHold hold(core.persistenceLock());
        const std::string& scope = core.configuration().accountScope();
        operation = co_await core.stores().pendingAttachmentOperations->load(scope);
        send = co_await core.stores().pendingAttachmentSends->load(scope);
    }
    if (operation) {
        // Given up for good: told, then forgotten, never sent again.
        if (operation->refusal)
            co_return std::nullopt;
        // The upload progress is the operation's once the service named its message.
        const bool progressOfIt = send && operation->messageId &&
                                  send->messageId == *operation->messageId &&
                                  (!operation->sessionId || send->sessionId == *operation->sessionId);
        co_return VelmoraPendingAttachmentFiles{
            .idempotencyKey = operation->idempotencyKey,
            .sessionId = operation->sessionId,
            .messageId = operation->messageId,
            .fileNames = notUploaded(operation->attachments, progressOfIt ? &*send : nullptr)};
    }
    if (!send || send->refusal)
        co_return std::nullopt;
    co_return VelmoraPendingAttachmentFiles{.idempotencyKey = std::nullopt,
                                            .sessionId = send->sessionId,
                                            .messageId = send->messageId,
                                            .fileNames = notUploaded(send->attachments, &*send)};
}

} // namespace velmora::detail

namespace velmora {

template VELMORA_SDK_EXPORT void VelmoraClient::start<"pendingAttachmentFiles">(
    Core, Done<std::optional<VelmoraPendingAttachmentFiles>>);

} // namespace velmora
