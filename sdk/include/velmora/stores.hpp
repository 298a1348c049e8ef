#pragma once

#include "velmora/durable_records.hpp"
#include "velmora/export.hpp"
#include "velmora/models.hpp"

#include <boost/asio/awaitable.hpp>

#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velmora {

// Where the client keeps its durable state. The host picks an implementation of each (in
// memory, JSON files, or its own) and hands it to the client, which reaches it only through
// these interfaces. Every operation may suspend and may throw `VelmoraError` for a storage
// failure (code `outboxCorrupt`); a missing key is never an error. Each store serialises its
// own operations; sequences of calls (load, decide, save) are made exclusive by the client.

/// An outbox entry as stored once this process marked it as its own to send, with the hold of
/// that mark (see `VelmoraOutboxStore::markStored`).
struct VELMORA_SDK_EXPORT VelmoraMarkedOutboxEntry {
    VelmoraOutboxEntry entry;
    std::shared_ptr<void> hold;
};

/// The messages waiting for the service's acceptance, of every account scope and session,
/// keyed by the entry's `id`.
class VELMORA_SDK_EXPORT VelmoraOutboxStore {
public:
    virtual ~VelmoraOutboxStore() = default;

    /// Every entry, in the order in which they were first saved (queued): a flush sends them in
    /// that order. An entry saved again keeps its place. `createdAt` plays no part: the wall
    /// clock may be set back between two messages.
    virtual boost::asio::awaitable<std::vector<VelmoraOutboxEntry>> load() = 0;
    /// Inserts the entry, or replaces the one with the same `id` (which keeps its place).
    virtual boost::asio::awaitable<void> save(VelmoraOutboxEntry entry) = 0;
    virtual boost::asio::awaitable<void> remove(std::string id) = 0;
    /// Removes an entry the service has accepted. Unlike `remove`, it may return before the
    /// removal is durable: an entry that comes back after a crash is sent again under its own
    /// idempotency key, which the service recognises. By default it is `remove`.
    virtual boost::asio::awaitable<void> removeAccepted(std::string id) {
        return remove(std::move(id));
    }
    /// Makes durable now the removals `removeAccepted` returned before, as a flush does once
    /// it has sent what it could. Throws when they cannot be written: those entries stay
    /// stored, and whoever sends them again does so under their own keys, which the service
    /// recognises. By default nothing: every removal was made as it was asked for.
    virtual boost::asio::awaitable<void> writeAcceptedRemovals() { co_return; }
    /// Marks the entry `id` as being sent by this process, until the returned hold goes or the
    /// process ends; nothing when another live process that shares the store is sending it now,
    /// which leaves the entry to that process. By default (a store no other process shares)
    /// every entry is free and the hold is empty.
    virtual boost::asio::awaitable<std::optional<std::shared_ptr<void>>>
    markSending(std::string id) {
        static_cast<void>(id);
        co_return std::shared_ptr<void>();
    }
    /// What a flush does before it sends an entry it loaded earlier: marks the entry `id` as
    /// `markSending` does, then reads it as stored once marked. Nothing when another live process
    /// is sending it, or when it is no longer stored: whoever held its mark before settled it
    /// meanwhile (sent it, or dropped it as refused), and a process lets go of its mark only
    /// once the entry's fate is stored. By default `markSending`, then a `load`; a store that
    /// keeps many entries finds the one by its id instead.
    virtual boost::asio::awaitable<std::optional<VelmoraMarkedOutboxEntry>>
    markStored(std::string id);
    /// What a send does before its request goes out: saves `entry` and marks it as
    /// `markSending` does, so that no other process that shares the store finds it saved but
    /// unmarked. The entry is saved whatever the mark's answer; a failed save leaves no mark.
    /// A store whose calls each cross to a thread of its own does both in one crossing. By
    /// default `markSending`, then `save`.
    virtual boost::asio::awaitable<std::optional<std::shared_ptr<void>>>
    saveForSending(VelmoraOutboxEntry entry) {
        auto mark = co_await markSending(entry.id);
        co_await save(std::move(entry));
        co_return mark;
    }
    /// Removes what marks of entries no longer stored left behind once their process ended
    /// (killed while it held one, say). A flush calls it. By default nothing is left to remove.
    virtual boost::asio::awaitable<void> removeAbandonedMarks() { co_return; }
};

/// The current session per account scope.
class VELMORA_SDK_EXPORT VelmoraSessionStore {
public:
    virtual ~VelmoraSessionStore() = default;

    virtual boost::asio::awaitable<std::optional<VelmoraSession>>
    load(std::string accountScope) = 0;
    virtual boost::asio::awaitable<void> save(VelmoraSession session, std::string accountScope) = 0;
    virtual boost::asio::awaitable<void> remove(std::string accountScope) = 0;
};

/// The pending session start per account scope, keyed by the record's own `accountScope`.
class VELMORA_SDK_EXPORT VelmoraPendingSessionStartStore {
public:
    virtual ~VelmoraPendingSessionStartStore() = default;

    virtual boost::asio::awaitable<std::optional<VelmoraPendingSessionStart>>
    load(std::string accountScope) = 0;
    virtual boost::asio::awaitable<void> save(VelmoraPendingSessionStart pending) = 0;
    virtual boost::asio::awaitable<void> remove(std::string accountScope) = 0;
    /// Saves `pending` unless a start of its account scope is stored; then returns that one and
    /// writes nothing. A store that processes share makes the look and the save one step for all
    /// of them, so that two processes can never both start a session of one account. By default
    /// a `load` and a `save`, one step only within this process (the client orders its calls).
    virtual boost::asio::awaitable<std::optional<VelmoraPendingSessionStart>>
    saveIfAbsent(VelmoraPendingSessionStart pending);
    /// Marks the start of `accountScope` as being sent by this process, until the returned hold
    /// goes or the process ends; nothing when another live process that shares the store is
    /// sending it now, which leaves the start to that process. By default (a store no other
    /// process shares) the mark is always free and the hold is empty.
    virtual boost::asio::awaitable<std::optional<std::shared_ptr<void>>>
    markSending(std::string accountScope) {
        static_cast<void>(accountScope);
        co_return std::shared_ptr<void>();
    }
    /// As `VelmoraOutboxStore::removeAbandonedMarks`, for the marks of account scopes that keep
    /// no start.
    virtual boost::asio::awaitable<void> removeAbandonedMarks() { co_return; }
};

/// The pending attachment send per account scope, keyed by the record's own `accountScope`.
class VELMORA_SDK_EXPORT VelmoraPendingAttachmentStore {
public:
    virtual ~VelmoraPendingAttachmentStore() = default;

    virtual boost::asio::awaitable<std::optional<VelmoraPendingAttachmentSend>>
    load(std::string accountScope) = 0;
    virtual boost::asio::awaitable<void> save(VelmoraPendingAttachmentSend pending) = 0;
    virtual boost::asio::awaitable<void> remove(std::string accountScope) = 0;
};

/// The pending attachment operation per account scope, keyed by the record's own
/// `accountScope`.
class VELMORA_SDK_EXPORT VelmoraPendingAttachmentOperationStore {
public:
    virtual ~VelmoraPendingAttachmentOperationStore() = default;

    virtual boost::asio::awaitable<std::optional<VelmoraPendingAttachmentOperation>>
    load(std::string accountScope) = 0;
    virtual boost::asio::awaitable<void> save(VelmoraPendingAttachmentOperation operation) = 0;
    virtual boost::asio::awaitable<void> remove(std::string accountScope) = 0;
    /// Marks the attachment work of `accountScope` (its operation and the uploads of its files)
    /// as done by this process, until the returned hold goes or the process ends; nothing when
    /// another live process that shares the store holds the mark, which leaves the work to that
    /// process. By default (a store no other process shares) the mark is always free and the
    /// hold is empty.
    virtual boost::asio::awaitable<std::optional<std::shared_ptr<void>>>
    markSending(std::string accountScope) {
        static_cast<void>(accountScope);
        co_return std::shared_ptr<void>();
    }
    /// As `VelmoraOutboxStore::removeAbandonedMarks`, for the marks of account scopes that keep
    /// no operation.
    virtual boost::asio::awaitable<void> removeAbandonedMarks() { co_return; }
};

// In-memory stores: forget everything when the process ends; never throw. Their operations
// never suspend, so a mutex around the table keeps each one whole.

class VELMORA_SDK_EXPORT VelmoraMemoryOutbox : public VelmoraOutboxStore {
public:
    boost::asio::awaitable<std::vector<VelmoraOutboxEntry>> load() override;
    boost::asio::awaitable<void> save(VelmoraOutboxEntry entry) override;
    boost::asio::awaitable<void> remove(std::string id) override;
    /// The entry found by its id, without copying the others.
    boost::asio::awaitable<std::optional<VelmoraMarkedOutboxEntry>>
    markStored(std::string id) override;

private:
    std::mutex mutex_;
    /// In the order entries were first saved.
    std::list<VelmoraOutboxEntry> values_;
    /// Each entry by its id in key form (canonically equivalent spellings are one id), so that
    /// a removal costs the same however many entries there are.
    std::unordered_map<std::string, std::list<VelmoraOutboxEntry>::iterator> index_;
};

// The in-memory stores of one record per account scope: each record under its scope in key form,
// so canonically equivalent spellings of a scope are one.

class VELMORA_SDK_EXPORT VelmoraMemorySessionStore : public VelmoraSessionStore {
public:
    ~VelmoraMemorySessionStore() override;

    boost::asio::awaitable<std::optional<VelmoraSession>> load(std::string accountScope) override;
    boost::asio::awaitable<void> save(VelmoraSession session, std::string accountScope) override;
    boost::asio::awaitable<void> remove(std::string accountScope) override;

private:
    std::mutex mutex_;
    std::map<std::string, VelmoraSession> values_;
};

class VELMORA_SDK_EXPORT VelmoraMemoryPendingSessionStartStore
    : public VelmoraPendingSessionStartStore {
public:
    ~VelmoraMemoryPendingSessionStartStore() override;

    boost::asio::awaitable<std::optional<VelmoraPendingSessionStart>>
    load(std::string accountScope) override;
    boost::asio::awaitable<void> save(VelmoraPendingSessionStart pending) override;
    boost::asio::awaitable<void> remove(std::string accountScope) override;

private:
    std::mutex mutex_;
    std::map<std::string, VelmoraPendingSessionStart> values_;
};

class VELMORA_SDK_EXPORT VelmoraMemoryPendingAttachmentStore
    : public VelmoraPendingAttachmentStore {
public:
    ~VelmoraMemoryPendingAttachmentStore() override;

    boost::asio::awaitable<std::optional<VelmoraPendingAttachmentSend>>
    load(std::string accountScope) override;
    boost::asio::awaitable<void> save(VelmoraPendingAttachmentSend pending) override;
    boost::asio::awaitable<void> remove(std::string accountScope) override;

private:
    std::mutex mutex_;
    std::map<std::string, VelmoraPendingAttachmentSend> values_;
};

class VELMORA_SDK_EXPORT VelmoraMemoryPendingAttachmentOperationStore
    : public VelmoraPendingAttachmentOperationStore {
public:
    ~VelmoraMemoryPendingAttachmentOperationStore() override;

    boost::asio::awaitable<std::optional<VelmoraPendingAttachmentOperation>>
    load(std::string accountScope) override;
    boost::asio::awaitable<void> save(VelmoraPendingAttachmentOperation operation) override;
    boost::asio::awaitable<void> remove(std::string accountScope) override;

private:
    std::mutex mutex_;
    std::map<std::string, VelmoraPendingAttachmentOperation> values_;
};

} // namespace velmora
