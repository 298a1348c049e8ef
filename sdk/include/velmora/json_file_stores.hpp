#pragma once

#include "velmora/export.hpp"
#include "velmora/stores.hpp"

#include <boost/asio/awaitable.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// Durable stores: each keeps its whole table in one JSON file, rewritten whole, atomically and
// with mode 0600, on every change. A change reaches memory only after its file is written; a
// failed write throws the store's "could not be saved." error and leaves the store as it was.
// A write whose new file is in place but whose folder could not be synced afterwards is kept,
// not reported as failed: the change is stored but may not survive a power cut, which
// `mayNotSurvivePowerCut()` tells until the next write that is synced. The one exception is the
// outbox's `removeAccepted`: it changes memory at once and its file write follows with the
// store's next change or load or `writeAcceptedRemovals()`, within a second at the latest, or
// when the last store of the file is destroyed: a flush of many entries writes the file about
// once a second, not once per entry. A sending mark let go of stays on the entry until its
// removal is written, so no other process sends an accepted entry again meanwhile. A file that is
// there but cannot be read or decoded is never overwritten: the store object fails that call and
// every later one with its "is corrupt." error (code `outboxCorrupt`); a new object reads the file
// afresh. Only nothing at the path is an empty store, and that creates no file until the first
// change. A file of more than 64 MiB (64 * 1024 * 1024 bytes, far more than any real store holds)
// counts as unreadable: it is refused without being read into memory, with the same "is corrupt."
// error; a change that would make the file larger fails with the "could not be saved." error and
// changes nothing.
//
// One file may be shared: stores built for the same file in one process share one table, and
// processes sharing a folder take turns through an advisory lock (`flock`) on a lock file beside
// each table (".outbox.json.lock" beside "outbox.json"). Every change is made under that lock,
// on the table as the file holds it then (read again whenever another process changed it), so
// no process undoes another's change. Temporary files that a process ended mid-write left behind
// are removed only while no other process holds the lock.
//
// Each store is an actor on a thread of its own (one per file): file I/O and waiting for the lock
// never block the caller's executor, and callers resume on their own executor. A store must
// outlive the calls made on it.
//
// Keys are texts, as in the in-memory stores: canonically equivalent spellings of an account
// scope or an outbox id (an accent composed or not) name one record, and the object files write
// each scope in its composed form (NFC). A file that spelt one key two ways, as earlier versions
// could write it, still loads: the record that comes later in the file stands for both.
//
// Without an explicit `fileURL`, the file lies in "Velmora" inside the per-user data directory:
// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share. Construction touches no
// file and throws `VelmoraError` (`invalidConfig`) when neither variable gives a location.

/// "outbox.json": a JSON array of entries, in the order they were first saved (queued).
class VELMORA_SDK_EXPORT VelmoraJSONFileOutboxStore : public VelmoraOutboxStore {
public:
    explicit VelmoraJSONFileOutboxStore(std::optional<std::filesystem::path> fileURL = {});
    ~VelmoraJSONFileOutboxStore() override;
    VelmoraJSONFileOutboxStore(const VelmoraJSONFileOutboxStore&) = delete;
    VelmoraJSONFileOutboxStore& operator=(const VelmoraJSONFileOutboxStore&) = delete;

    boost::asio::awaitable<std::vector<VelmoraOutboxEntry>> load() override;
    boost::asio::awaitable<void> save(VelmoraOutboxEntry entry) override;
    boost::asio::awaitable<void> remove(std::string id) override;
    boost::asio::awaitable<void> removeAccepted(std::string id) override;
    /// The removals `removeAccepted` left for later, written now; the marks let go of while
    /// they waited go with them.
    boost::asio::awaitable<void> writeAcceptedRemovals() override;
    /// An exclusive `flock` on ".outbox.json.sending-<SHA-256 of the id>" beside the file, taken
    /// without waiting; the lock file goes with the hold.
    boost::asio::awaitable<std::optional<std::shared_ptr<void>>>
    markSending(std::string id) override;
    /// The mark, then the entry looked up in the table as the file holds it, in one call on the
    /// store's thread.
    boost::asio::awaitable<std::optional<VelmoraMarkedOutboxEntry>>
    markStored(std::string id) override;
    /// The save, then the mark while the file's lock is still held, in one call on the store's
    /// thread.
    boost::asio::awaitable<std::optional<std::shared_ptr<void>>>
    saveForSending(VelmoraOutboxEntry entry) override;
    /// Removes the lock files of marks whose entries are gone and whose holders have ended.
    boost::asio::awaitable<void> removeAbandonedMarks() override;

    /// Whether the last write of this store's file put the change in place but could not sync
    /// the folder after it, so the change may not survive a power cut. Cleared by the next
    /// write that is synced.
    bool mayNotSurvivePowerCut() const noexcept;

    /// Called once whenever this store has waited over two seconds for another process to let
    /// go of its file's lock, with the lock file's path; on the store's thread. Set it before
    /// the store is used. A cancelled call gives up such a wait at once, changing nothing.
    void setLockWaitNotice(std::function<void(const std::filesystem::path& lockFile)> notice);
    /// Tells `listener` too of each such wait while it lives, beside the notice; from any
    /// thread, at any time. A client listens so to its stores.
    void addLockWaitListener(
        std::weak_ptr<const std::function<void(const std::filesystem::path& lockFile)>> listener);

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

// The stores of one record per account scope: a JSON object from account scope to record.

/// "sessions.json": a JSON object from account scope to session.
class VELMORA_SDK_EXPORT VelmoraJSONSessionStore : public VelmoraSessionStore {
public:
    explicit VelmoraJSONSessionStore(std::optional<std::filesystem::path> fileURL = {});
    ~VelmoraJSONSessionStore() override;
    VelmoraJSONSessionStore(const VelmoraJSONSessionStore&) = delete;
    VelmoraJSONSessionStore& operator=(const VelmoraJSONSessionStore&) = delete;

    boost::asio::awaitable<std::optional<VelmoraSession>> load(std::string accountScope) override;
    boost::asio::awaitable<void> save(VelmoraSession session, std::string accountScope) override;
    boost::asio::awaitable<void> remove(std::string accountScope) override;

    /// As `VelmoraJSONFileOutboxStore::mayNotSurvivePowerCut`.
    bool mayNotSurvivePowerCut() const noexcept;
    /// As `VelmoraJSONFileOutboxStore::setLockWaitNotice`.
    void setLockWaitNotice(std::function<void(const std::filesystem::path& lockFile)> notice);
    /// As `VelmoraJSONFileOutboxStore::addLockWaitListener`.
    void addLockWaitListener(
        std::weak_ptr<const std::function<void(const std::filesystem::path& lockFile)>> listener);

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

/// "pending-sessions.json": a JSON object from account scope to pending session start.
class VELMORA_SDK_EXPORT VelmoraJSONPendingSessionStartStore
    : public VelmoraPendingSessionStartStore {
public:
    explicit VelmoraJSONPendingSessionStartStore(std::optional<std::filesystem::path> fileURL = {});
    ~VelmoraJSONPendingSessionStartStore() override;
    VelmoraJSONPendingSessionStartStore(const VelmoraJSONPendingSessionStartStore&) = delete;
    VelmoraJSONPendingSessionStartStore&
    operator=(const VelmoraJSONPendingSessionStartStore&) = delete;

    boost::asio::awaitable<std::optional<VelmoraPendingSessionStart>>
    load(std::string accountScope) override;
    boost::asio::awaitable<void> save(VelmoraPendingSessionStart pending) override;
    boost::asio::awaitable<void> remove(std::string accountScope) override;

    /// As `VelmoraJSONFileOutboxStore::mayNotSurvivePowerCut`.
    bool mayNotSurvivePowerCut() const noexcept;
    /// As `VelmoraJSONFileOutboxStore::setLockWaitNotice`.
    void setLockWaitNotice(std::function<void(const std::filesystem::path& lockFile)> notice);
    /// As `VelmoraJSONFileOutboxStore::addLockWaitListener`.
    void addLockWaitListener(
        std::weak_ptr<const std::function<void(const std::filesystem::path& lockFile)>> listener);

    /// One step under the file's lock, for every process that shares the file.
    boost::asio::awaitable<std::optional<VelmoraPendingSessionStart>>
    saveIfAbsent(VelmoraPendingSessionStart pending) override;
    /// An exclusive `flock` on ".pending-sessions.json.sending-<SHA-256 of the account scope>"
    /// (after the file's own name) beside the file, taken without waiting; the lock file goes
    /// with the hold.
    boost::asio::awaitable<std::optional<std::shared_ptr<void>>>
    markSending(std::string accountScope) override;
    boost::asio::awaitable<void> removeAbandonedMarks() override;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

/// "pending-attachments.json": a JSON object from account scope to pending attachment send.
class VELMORA_SDK_EXPORT VelmoraJSONPendingAttachmentStore : public VelmoraPendingAttachmentStore {
public:
    explicit VelmoraJSONPendingAttachmentStore(std::optional<std::filesystem::path> fileURL = {});
    ~VelmoraJSONPendingAttachmentStore() override;
    VelmoraJSONPendingAttachmentStore(const VelmoraJSONPendingAttachmentStore&) = delete;
    VelmoraJSONPendingAttachmentStore& operator=(const VelmoraJSONPendingAttachmentStore&) = delete;

    boost::asio::awaitable<std::optional<VelmoraPendingAttachmentSend>>
    load(std::string accountScope) override;
    boost::asio::awaitable<void> save(VelmoraPendingAttachmentSend pending) override;
    boost::asio::awaitable<void> remove(std::string accountScope) override;

    /// As `VelmoraJSONFileOutboxStore::mayNotSurvivePowerCut`.
    bool mayNotSurvivePowerCut() const noexcept;
    /// As `VelmoraJSONFileOutboxStore::setLockWaitNotice`.
    void setLockWaitNotice(std::function<void(const std::filesystem::path& lockFile)> notice);
    /// As `VelmoraJSONFileOutboxStore::addLockWaitListener`.
    void addLockWaitListener(
        std::weak_ptr<const std::function<void(const std::filesystem::path& lockFile)>> listener);

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

/// "pending-attachment-operations.json": a JSON object from account scope to pending attachment
/// operation.
class VELMORA_SDK_EXPORT VelmoraJSONPendingAttachmentOperationStore
    : public VelmoraPendingAttachmentOperationStore {
public:
    explicit VelmoraJSONPendingAttachmentOperationStore(
        std::optional<std::filesystem::path> fileURL = {});
    ~VelmoraJSONPendingAttachmentOperationStore() override;
    VelmoraJSONPendingAttachmentOperationStore(const VelmoraJSONPendingAttachmentOperationStore&) =
        delete;
    VelmoraJSONPendingAttachmentOperationStore&
    operator=(const VelmoraJSONPendingAttachmentOperationStore&) = delete;

    boost::asio::awaitable<std::optional<VelmoraPendingAttachmentOperation>>
    load(std::string accountScope) override;
    boost::asio::awaitable<void> save(VelmoraPendingAttachmentOperation operation) override;
    boost::asio::awaitable<void> remove(std::string accountScope) override;

    /// As `VelmoraJSONFileOutboxStore::mayNotSurvivePowerCut`.
    bool mayNotSurvivePowerCut() const noexcept;
    /// As `VelmoraJSONFileOutboxStore::setLockWaitNotice`.
    void setLockWaitNotice(std::function<void(const std::filesystem::path& lockFile)> notice);
    /// As `VelmoraJSONFileOutboxStore::addLockWaitListener`.
    void addLockWaitListener(
        std::weak_ptr<const std::function<void(const std::filesystem::path& lockFile)>> listener);

    /// An exclusive `flock` on ".pending-attachment-operations.json.sending-<SHA-256 of the account
    /// scope>" (after the file's own name) beside the file, taken without waiting; the lock file
    /// goes with the hold.
    boost::asio::awaitable<std::optional<std::shared_ptr<void>>>
    markSending(std::string accountScope) override;
    boost::asio::awaitable<void> removeAbandonedMarks() override;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace velmora
