#pragma once

#include "client/client_component.hpp"
#include "client/shared_sending_mark.hpp"
#include "velmora/error.hpp"
#include "velmora/models.hpp"
#include "velmora/stores.hpp"

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::detail {

/// Who holds the client's one mutation slot.
enum class VelmoraMutationOwner { regular, attachment };

/// The session and the generations that order the client's operations on it; its durable
/// records (the session's proof and an unacknowledged start); the mutation slot and the reset
/// guard. Everything here runs on the strand.
class Sessions : public ClientComponent {
public:
    using ClientComponent::ClientComponent;

    const std::optional<VelmoraSession>& current() const { return current_; }
    /// The current session, else "Start or resume a session first." (sessionExpired).
    VelmoraSession requireCurrent() const;
    /// Moves on every change of session (start, resume, restore, reset); work begun under an
    /// older generation is stale and is compared against it after each suspension.
    std::int64_t generation() const { return generation_; }
    /// Moves when a reset ends the requests in flight.
    std::int64_t cancellationGeneration() const { return cancellationGeneration_; }

    /// Makes `session` the current one, within the present generation.
    void adopt(VelmoraSession session) { current_ = std::move(session); }
    /// Drops the current session, within the present generation.
    void forget() { current_.reset(); }
    /// Starts a new session generation for a start or a resume: the session and conversation in
    /// memory are dropped and announced, and the client is `startingSession`. Returns it.
    std::int64_t beginChange();
    /// Starts a new generation whose session is `session`. Returns it.
    std::int64_t beginRestore(VelmoraSession session);

    /// The slot (see `MutationClaim`): taking a held one fails with "Another mutation is in
    /// progress."; the release frees it only while `owner` still holds it.
    void claimMutation(VelmoraMutationOwner owner);
    void releaseMutation(VelmoraMutationOwner owner);

    /// Throws when a reset is running or failed (the reset guard).
    void checkResetGuard() const;
    /// Marks a reset running and starts its generation (which it returns); fails when one runs.
    std::int64_t beginReset();
    /// Moves the cancellation generation for a reset's end of the requests in flight.
    std::int64_t beginCancellation() { return ++cancellationGeneration_; }
    /// Ends the reset of `resetGeneration`: a failure is thrown by every later operation until
    /// a reset succeeds, unless a newer generation took over meanwhile.
    void endReset(std::int64_t resetGeneration, const std::optional<VelmoraError>& failure);

    /// A session a start opened, and the id the service gave the start's own message: the
    /// message its files belong to, whatever else arrived in the session meanwhile.
    struct Started {
        VelmoraSession session;
        std::optional<std::string> messageId;
    };
    /// Session start and resume, without the mutation slot (for callers that hold it). With
    /// `storedBody`, those bytes are stored and sent instead of a body built from `input`. With
    /// `files`, the start's pending attachment operation is stored before the start is claimed,
    /// and taken back when the claim is refused: a start refused its claim stores nothing.
    /// A failure says how far the start got (`VelmoraError::sendStage`).
    Task<Started> start(VelmoraSessionStartInput input,
                        std::optional<Data> storedBody = std::nullopt,
                        std::optional<VelmoraPendingAttachmentOperation> files = std::nullopt);
    Task<std::optional<VelmoraSession>> resume();
    Task<VelmoraSession> recoverPendingStart(VelmoraPendingSessionStart start,
                                             std::int64_t requestGeneration);

    /// What differs between the ways a session becomes current (a start, the recovery of a
    /// pending start, a resume the service answered, the restore of the stored session).
    struct BecomingCurrent {
        /// How a session is kept on this device.
        enum class Keeping {
            /// It is stored already (the restore of the stored session).
            stored,
            /// It is stored now.
            store,
            /// It is stored now, after the service accepted a start: a save that fails says the
            /// start was accepted but not stored, so that it is never reported as unsent.
            storeAcceptedStart,
        };
        /// The visitor's message that started the session, with the id the service gave it.
        struct FirstMessage {
            std::optional<std::string> id;
        };

        /// What the operation does ("starting"), for the failure of a generation that moved
        /// ("The session changed while starting.", "... after starting.").
        std::string_view doing;
        Keeping keeping = Keeping::store;
        /// The idempotency key of the pending start this session answers: that start is removed
        /// once the session is stored.
        std::optional<std::string> answeredStartKey;
        /// The id the service gave that start's message: the start's files, when it has any
        /// stored, are recorded as that message's before the pending start goes.
        std::optional<std::string> answeredStartMessageId;
        /// Noted as the visitor's last message before the session is announced.
        std::optional<FirstMessage> firstMessage;
        /// Reconciles the stored attachment operation before the session is announced.
        bool reconcileAttachmentOperation = false;
        /// Checks the generation before the announcement too, not only after the load.
        bool checkBeforeAnnouncing = true;
    };
    /// Makes `session` (checked first) the current one of `requestGeneration`: adopts it, keeps
    /// it, restores its attachment uploads, removes the start it answers, announces it and loads
    /// its conversation, failing once the generation moved after a step that suspends.
    Task<void> makeCurrent(VelmoraSession session, std::int64_t requestGeneration,
                           BecomingCurrent steps);

    // Guarded access to the durable records of sessions: each fails (or, for a removal, skips)
    // once the generation moved while the persistence lock was awaited.
    Task<std::optional<VelmoraPendingSessionStart>>
    loadPendingStart(std::int64_t requestGeneration);
    /// Claims the account scope's start for `pending`: true when it is stored now, false when
    /// the same start (key and bytes) was stored already; fails when another start is.
    Task<bool> persistPendingStart(VelmoraPendingSessionStart pending,
                                   std::int64_t requestGeneration);
    Task<void> removePendingStart(std::int64_t requestGeneration,
                                  std::optional<std::string> expectedIdempotencyKey);
    /// The mark of the account scope's pending start while a start or its recovery sends it,
    /// for the life of the result: taken now, or the one this client holds already; nothing
    /// when another live process holds it, whose start that is.
    Task<std::optional<std::shared_ptr<void>>> markStart();
    /// The refusal of a start while another one of the account awaits the service's answer.
    static VelmoraError awaitingAcknowledgement();
    /// Whether a start that failed with `failure` stays stored, for a resume (or the same start
    /// repeated) to send again under its key: after a cancellation, a retryable failure, a store
    /// that cannot be read, and an answer with a success status that could not be read (the
    /// service acted on the start, so it may hold the session and its message).
    static bool keepsStart(const std::exception_ptr& failure);
    /// `failure`, with `kMayHaveStarted` as its detail when the answer could not be read.
    static std::exception_ptr toldWhereTheStartIs(std::exception_ptr failure);
    static constexpr std::string_view kMayHaveStarted =
        "The service answered the session start in a way that cannot be read, so it may have "
        "started the session: the start stays stored, and resumeSession() sends it again under "
        "its own key, which the service recognises.";
    Task<void> persist(VelmoraSession session, std::optional<std::int64_t> requestGeneration);
    Task<std::optional<VelmoraSession>> loadPersisted(std::int64_t requestGeneration);

    /// This client's slot in the session store, read under the persistence lock: the account
    /// scope's, unless that one keeps a session of another service (`foreign`), which stays for
    /// it; then one of this service's own beside it. `session` is the one kept in the slot.
    struct StoredSlot {
        std::string key;
        std::optional<VelmoraSession> session;
        std::optional<VelmoraSession> foreign;
    };
    Task<StoredSlot> storedSlot();
    /// Whether a stored session was written for this client's service (or for no one in
    /// particular, by an older version).
    bool isOwnService(const VelmoraSession& stored) const;
    /// The refusal of `stored`, a session of another service.
    VelmoraError foreignSessionRefusal(const VelmoraSession& stored) const;
    /// What this client last knew of its stored session, for a reset that removed it.
    void noteStoredRemoved() { knownStored_.emplace(std::nullopt); }

    /// What a start says that the service accepted but this device could not store: the
    /// session's first message is sent, and only its record is missing.
    static constexpr std::string_view acceptedNotStoredMessage =
        "The service accepted the session start, but the session could not be stored on this "
        "device.";
    static VelmoraError acceptedNotStored(const VelmoraError& storeFailure);

    /// The sends whose stores `requireReadableStores` reads.
    enum class StoredSend { sessionStart, messageWithFiles };
    /// Reads every store the send will touch, before anything is sent: one that cannot be read
    /// fails the send while nothing is delivered, instead of after the service accepted it
    /// (when the visitor would be told it failed, and a later flush would send it again).
    Task<void> requireReadableStores(StoredSend send);

private:
    /// Claims `start` (kept by a pending attachment operation) for a resume to send: false, with
    /// nothing claimed, when a session of this service is stored, which the start would replace
    /// (and orphan); the restore of that session settles the operation then.
    Task<bool> claimStartOfFiles(VelmoraPendingSessionStart start, std::int64_t requestGeneration);
    /// Stores the files of a start, then claims the start (`persistPendingStart`): the files
    /// stored alone are the whole start, which a resume sends, never the start without its
    /// files. When the claim fails, the files stored for it go again before the failure is
    /// thrown.
    Task<void> claimStartWithFiles(VelmoraPendingSessionStart pending,
                                   VelmoraPendingAttachmentOperation files,
                                   std::int64_t requestGeneration);
    /// A recovered start refused for good: marked given up (`Outbox::markRefused`), telling the
    /// caller (see `Attachments::settle`) of the files that went with it.
    Task<void> dropRefused(std::int64_t requestGeneration, VelmoraPendingSessionStart start,
                           std::exception_ptr refusal);
    /// After a pending start of `key` is claimed: fails, dropping the claim, when another process
    /// stored a session of this account since this client last looked, which a new start would
    /// replace (and orphan).
    Task<void> refuseStartOverNewerSession(std::int64_t requestGeneration, std::string key);

    std::optional<VelmoraSession> current_;
    /// The id of this service's stored session as this client last read or wrote it (nothing
    /// inside when none was stored); nothing when it has not looked yet.
    std::optional<std::optional<std::string>> knownStored_;
    std::int64_t generation_ = 0;
    std::int64_t cancellationGeneration_ = 0;
    std::optional<VelmoraMutationOwner> mutationOwner_;
    /// The mark `markStart` takes, shared while someone holds it.
    SharedSendingMark startMark_;
    bool resetInProgress_ = false;
    std::optional<VelmoraError> resetFailure_;
};

/// Holds the client's one mutation slot for the life of an operation.
class MutationClaim {
public:
    MutationClaim(Sessions& sessions, VelmoraMutationOwner owner)
        : sessions_(sessions), owner_(owner) {
        sessions_.claimMutation(owner_);
    }
    ~MutationClaim() { sessions_.releaseMutation(owner_); }
    MutationClaim(const MutationClaim&) = delete;
    MutationClaim& operator=(const MutationClaim&) = delete;

private:
    Sessions& sessions_;
    VelmoraMutationOwner owner_;
};

} // namespace velmora::detail
