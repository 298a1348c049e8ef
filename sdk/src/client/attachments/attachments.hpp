#pragma once

#include "client/client_component.hpp"
#include "client/pipeline_request.hpp"
#include "detail/rules/attachment_rules.hpp"
#include "velmora/attachment_file.hpp"
#include "velmora/models.hpp"
#include "velmora/stores.hpp"

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::detail {

/// The attachments of the visitor's messages: the uploads of the current session known in
/// memory, their durable records (a pending send, a pending operation), the recovery of both,
/// and the rules for the addresses files go to and come from. On the strand.
class Attachments : public ClientComponent {
public:
    using ClientComponent::ClientComponent;

    /// Forgets the uploads known in memory (a change of session).
    void forgetUploads() { uploads_.clear(); }

    /// The text standing for a message that carries only files, in the configured locale.
    std::string onlyMessageText() const;
    bool isSameAPIOrigin(std::string_view url) const;
    bool isSafeUploadURL(std::string_view url) const;
    bool isSafeAttachmentURL(std::string_view url) const;
    bool canDownload(const VelmoraAttachment& attachment) const;

    /// The request for upload intents of `descriptors`, for a message of `session`.
    PipelineRequest intentRequest(const VelmoraSession& session, std::string_view messageId,
                                  std::vector<VelmoraAttachmentDescriptor> descriptors,
                                  std::int64_t requestGeneration) const;
    /// Uploads one file's bytes to the address its intent names.
    Task<void> uploadOne(VelmoraAttachmentDraft draft, VelmoraAttachmentUploadIntent intent,
                         VelmoraSession session, std::int64_t requestGeneration);
    /// Uploads the files of an accepted message, without the mutation slot (for callers that
    /// hold it): intents asked, bytes sent, each step recorded durably.
    Task<void> upload(std::vector<VelmoraAttachmentDraft> drafts, std::string messageId);
    /// The same, answering the message as accepted in the current session.
    Task<VelmoraAcceptedMessage> uploadAccepted(std::vector<VelmoraAttachmentDraft> drafts,
                                                std::string messageId);

    /// Takes back into memory the uploads `session` recorded durably.
    Task<void> restorePendingState(VelmoraSession session,
                                   std::optional<std::int64_t> requestGeneration);
    /// Settles a pending attachment operation left by an interrupted run.
    Task<void> reconcilePendingOperation(std::int64_t requestGeneration);
    /// Records the files of the session start of `key`, if any are stored unanswered, as those
    /// of the message `messageId` the service gave that start in `sessionId`. Left alone while
    /// another process works on them.
    Task<void> recordAnsweredStart(std::string key, std::string sessionId,
                                   std::optional<std::string> messageId,
                                   std::int64_t requestGeneration);
    Task<VelmoraAcceptedMessage> retryOperation(VelmoraPendingAttachmentOperation operation);
    /// Throws unless `operation` is this client's: of its account scope and its service.
    void requireOwn(const VelmoraPendingAttachmentOperation& operation) const;
    Task<VelmoraAcceptedMessage> retryPendingSend();

    /// The mark of the account scope's attachment work (its pending operation and the uploads
    /// of its files) for this client, while the result lives: taken now, or the one this client
    /// holds already; nothing when another process holds it, whose work that is.
    Task<std::optional<std::shared_ptr<void>>> markWork();
    /// `markWork`, failing with `requestInProgress` when another process holds the mark.
    Task<std::shared_ptr<void>> requireWorkMark();

    // Guarded access to the durable records of attachments.
    Task<std::optional<VelmoraPendingAttachmentOperation>> loadPendingOperation();
    Task<void> savePendingSend(VelmoraPendingAttachmentSend send, std::int64_t requestGeneration);
    Task<void> savePendingOperation(VelmoraPendingAttachmentOperation operation,
                                    std::int64_t requestGeneration);
    /// Removes the account scope's pending operation unless the generation moves while the
    /// lock is awaited.
    Task<void> removePendingOperation();

private:
    struct UploadKey {
        std::string sessionId;
        std::string messageId;
        std::string clientId;
        friend auto operator<=>(const UploadKey&, const UploadKey&) = default;
    };
    /// An intent asked and whether its bytes went up.
    struct UploadState {
        VelmoraAttachmentUploadIntent intent;
        bool uploaded = false;
    };
    /// One run of `upload` (attachment_upload.cpp).
    struct UploadRun;

    std::map<UploadKey, UploadState> uploads_;
    /// The mark `markWork` took, while someone holds it.
    std::weak_ptr<void> workMark_;
};

} // namespace velmora::detail
