#pragma once

#include "client/client_component.hpp"
#include "client/pipeline_request.hpp"
#include "client/shared_sending_mark.hpp"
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
#include <utility>
#include <vector>

namespace velmora::detail {

/// The attachments of the visitor's messages: the uploads of the current session known in
/// memory, their durable records (a pending send, a pending operation), the recovery of both,
/// and the rules for the addresses files go to and come from. On the strand.
class Attachments : public ClientComponent {
public:
    using ClientComponent::ClientComponent;

    /// Forgets the uploads known in memory (a change of session).
    void forgetUploads() {
        uploads_.clear();
        refusedAttempts_.clear();
    }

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
    /// hold it): intents asked, bytes sent, each step recorded durably. Files the service
    /// refuses for good are given up, the others uploaded, and the refusal thrown at the end
    /// naming them. Every failure is stamped `delivered`.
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
    /// Sends again what `operation` keeps and uploads its files. A failure says how far the
    /// send got (`VelmoraError::sendStage`).
    Task<VelmoraAcceptedMessage> retryOperation(VelmoraPendingAttachmentOperation operation);
    /// Throws unless `operation` is this client's: of its account scope and its service.
    void requireOwn(const VelmoraPendingAttachmentOperation& operation) const;
    /// Finishes the uploads of an accepted message the account scope keeps; nothing when none
    /// is kept.
    Task<std::optional<VelmoraAcceptedMessage>> retryPendingSend();
    /// What the caller hears of a stored send with files given up: the word, and the message
    /// given up with it (its text the visitor's again), when the service never took it.
    struct Settled {
        VelmoraError word;
        std::optional<VelmoraOutboxEntry> message;
    };
    /// What became of the send with files the account scope kept.
    struct Finished {
        /// The message, accepted with its files uploaded.
        std::optional<VelmoraAcceptedMessage> accepted;
        /// Given up unsent, nothing of it kept: what the caller was told (see `settle`).
        std::optional<Settled> givenUp;
    };
    /// Finishes what the account scope keeps of a send with files (its operation, else the
    /// uploads of an accepted message), under the work mark the caller holds: neither member
    /// set when nothing is kept. A failure that keeps it stored is thrown.
    Task<Finished> finishStored();

    /// After the send of the stored message with files of `key` failed with `failure`: when the
    /// service refused it for good, its operation goes, so that nothing of it is sent again;
    /// returns the files dropped with it. Otherwise (the message may yet arrive under its key, a
    /// store could not be written, the generation moved) the operation stays.
    Task<std::optional<std::vector<VelmoraAttachmentDraft>>>
    dropRefused(std::exception_ptr failure, std::string key, std::int64_t requestGeneration);

    /// What the caller hears of a stored message that the service refused for good: its
    /// files, named, were not sent either, and nothing of it is kept.
    static VelmoraError filesNotSent(std::exception_ptr refusal,
                                     const std::vector<VelmoraAttachmentDraft>& files);
    /// Keeps what the caller is to hear of a stored send with files given up unsent, for the
    /// public operation under way to tell: a retry throws the word, a resume or the finish of
    /// a stored send emits it as an `error` event naming the message, as a flush does.
    void settle(VelmoraError word, std::optional<VelmoraOutboxEntry> message = std::nullopt) {
        settled_ = Settled{std::move(word), std::move(message)};
    }
    /// What `settle` kept since the last call, taken once.
    std::optional<Settled> takeSettled() { return std::exchange(settled_, std::nullopt); }
    /// The message a stored operation keeps, as a flush names one it gives up.
    static VelmoraOutboxEntry messageOf(const VelmoraPendingAttachmentOperation& operation);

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
    /// Removes the stored files of the session start of `key` while no session or message of
    /// theirs is recorded (the start was never claimed); skipped once the generation moved.
    Task<void> removeUnsentStartFiles(std::string key, std::int64_t requestGeneration);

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

    /// `upload`'s steps; `stored` says when the files' progress is stored.
    Task<void> uploadSteps(std::vector<VelmoraAttachmentDraft> drafts, std::string messageId,
                           bool& stored);
    /// `retryOperation`'s steps; `delivered` says when the service holds the message.
    Task<VelmoraAcceptedMessage> retryOperationSteps(VelmoraPendingAttachmentOperation operation,
                                                     bool& delivered);
    /// When files of the accepted message of `operation` were given up by a run that ended
    /// before it was told (its progress is marked so), removes the operation, settles the word
    /// and throws it; returns otherwise.
    Task<void> endIfFilesGivenUp(const VelmoraPendingAttachmentOperation& operation);
    /// `retryPendingSend`, its failure stamped: the message is delivered.
    Task<std::optional<VelmoraAcceptedMessage>> retryPendingSendStaged();

    std::map<UploadKey, UploadState> uploads_;
    /// The refusals each file met that count toward its bound (`countsTowardFileBound`), as its
    /// stored progress keeps them; apart from `uploads_`, whose state a renewal forgets.
    std::map<UploadKey, std::int64_t> refusedAttempts_;
    /// The mark `markWork` takes, shared while someone holds it.
    SharedSendingMark workMark_;
    /// See `takeSettled`.
    std::optional<Settled> settled_;

    /// Drops what is kept of file sends of a session other than `session`, which can no longer
    /// be sent (that session's proof is gone), and returns what it tells the caller.
    Task<std::optional<Settled>> dropEarlierSessions(const VelmoraSession& session,
                                                     std::int64_t requestGeneration);
    /// `dropEarlierSessions` for the uploads of an accepted message kept without their
    /// operation, unless another process is at work on them.
    Task<void> giveBackEarlierUploads(std::int64_t requestGeneration);
    /// The session of the uploads `dropEarlierSessions` gave back, removed once told.
    std::optional<std::string> givenBackSendOf_;

public:
    /// Removes the uploads of an earlier session given back, once that is told (see
    /// `Outbox::forgetTold`); a failure leaves them for the next resume to give back again.
    Task<void> forgetGivenBack();
};

} // namespace velmora::detail
