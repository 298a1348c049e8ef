#pragma once

#include "client/client_component.hpp"
#include "velmora/models.hpp"
#include "velmora/stores.hpp"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::detail {

/// The visitor's messages on their way: each is written to the durable outbox before it is
/// sent, and removed once the service accepted it or refused it for good. Every write holds the
/// persistence lock, so that a reset's sweep (which holds it) never misses an entry.
class Outbox : public ClientComponent {
public:
    using ClientComponent::ClientComponent;

    /// The send of a new message, without the mutation slot, for callers that hold it.
    Task<VelmoraAcceptedMessage> send(VelmoraMessageInput input);
    /// Posts one stored entry in `session` and settles its fate: removed once accepted or
    /// refused for good, kept after a retryable failure.
    Task<VelmoraAcceptedMessage> sendEntry(VelmoraOutboxEntry entry, VelmoraSession session,
                                           std::int64_t requestGeneration);
    /// Sends a stored request again the way a plain send does: its entry is written first, so
    /// that a retryable failure leaves it for a flush, and a failure (of the write too) is
    /// reported and settled by the send's own rule.
    Task<VelmoraAcceptedMessage> resend(VelmoraOutboxEntry entry, VelmoraSession session,
                                        std::int64_t requestGeneration);

    /// Whether a send that failed with `failure` leaves its entry queued, to go again under its
    /// own key (which the service recognises): after a retryable failure, after an acceptance
    /// that named another session, which says nothing of where our message is, and after an
    /// answer that could not be read (`answeredUnreadably`). A flush stops at such an entry, as
    /// the message's place in the conversation is still open.
    static bool leavesQueued(const std::exception_ptr& failure);

    /// Whether `error` is an answer with a success status that could not be read (not of an
    /// acceptance's shape, or too long): the request went out and the service acted on it, so
    /// it may hold the message, as after a connection lost once the request was sent.
    static bool answeredUnreadably(const VelmoraError& error);

    /// The detail such a failure carries, telling the caller where the message is.
    static constexpr std::string_view kMayHoldMessage =
        "The service answered the message in a way that cannot be read, so it may hold it: the "
        "message stays stored, and a flush sends it again under its own key, which the service "
        "recognises.";

    /// Skipped when the generation moved, unless no generation is given.
    Task<void> remove(std::string id, std::optional<std::int64_t> requestGeneration);
    /// The removal of an entry the service accepted, which need not be durable at once.
    Task<void> removeAccepted(std::string id, std::int64_t requestGeneration);
    /// Writes the removals of accepted entries that still wait for the disk, as a flush ends.
    /// A failure is told as an `error` event, not thrown: the messages were sent, and their
    /// entries, kept, go again under their own keys, which the service recognises.
    Task<void> writeAcceptedRemovals(std::int64_t requestGeneration);

    /// What that event says.
    static constexpr std::string_view kSentButKept =
        "The messages were sent, but their removal from the outbox could not be saved: a later "
        "flush sends them again, and the service recognises the repeats.";

    // A send given up for good goes in three steps, so that a process killed at any write leaves
    // it either stored and untold (sent again, as nothing was said of it) or marked and told by
    // whoever finds it, never sent again: `markRefused` writes the word on every record that
    // would send it again, the caller tells it, and `forgetTold` removes those records.

    /// What `markRefused` marked.
    struct Marked {
        /// Whether a record of the send was stored and now carries the word.
        bool any = false;
        /// The files of the send's operation, given up with it.
        std::optional<std::vector<VelmoraAttachmentDraft>> files;
    };
    /// Writes `word` (the refusal as it is told) on every record of the account scope that would
    /// send the message or start of `key` again: its outbox entries, its pending start, and its
    /// operation with files while the service has not taken the message (any operation of `key`
    /// with `anyOperation`), the operation's word naming its files. Marked records are removed by
    /// `forgetTold`. Skipped once the generation moved.
    Task<Marked> markRefused(std::string key, std::exception_ptr word,
                             std::int64_t requestGeneration, bool anyOperation = false);
    /// Removes the records `markRefused` marked in this process, once what they say is told;
    /// a failure is dropped (what is left stays marked, and the next resume or flush tells it
    /// again and removes it).
    Task<void> forgetTold();
    /// Removes the outbox entry `id` once its refusal is told, when it is marked so; the
    /// other records of its send stay marked until their own word is told.
    Task<void> forgetEntry(std::string id);
    /// Tells (as `error` events naming the message) every send of the account scope given up
    /// but left stored by a process that ended before it removed it, then removes it.
    Task<void> tellUntold();
    /// Whether an operation or files of the account scope are stored marked given up.
    Task<bool> refusedFilesStored();
    /// The word a marked record keeps, as told.
    static VelmoraError toldWord(const VelmoraStoredRefusal& refusal);
    /// What a marked record keeps of `word`.
    static VelmoraStoredRefusal storedWord(const VelmoraError& word);

private:
    /// Tells the files of `told` given up (their message delivered), then removes it.
    Task<void> forgetGivenUpFiles(VelmoraPendingAttachmentSend told);
    Task<Marked> markUnderLock(const std::string& key, const VelmoraError& word, bool anyOperation);
    /// Removes the marked records of `keys`.
    Task<void> forget(std::vector<std::string> keys);
    /// The keys of the sends `markRefused` marked, to remove once told.
    std::vector<std::string> marked_;
};

} // namespace velmora::detail
