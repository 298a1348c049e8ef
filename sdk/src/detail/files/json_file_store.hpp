#pragma once

#include "detail/files/shared_store_files.hpp"
#include "detail/files/store_file.hpp"
#include "detail/files/store_file_lock.hpp"
#include "detail/json/json.hpp"
#include "velmora/error.hpp"

#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace velmora::detail {

/// How a store file is replaced; `writeStoreFileAtomically` but in tests of disk faults.
using StoreFileWriter = void (*)(const std::filesystem::path&, std::string_view);

/// What a store file's reader throws when the file is there but cannot be read or decoded.
struct StoreFileUnreadable : std::exception {
    explicit StoreFileUnreadable(std::string why) : reason(std::move(why)) {}
    /// Why, in the reader's words, for a log.
    std::string reason;
};

/// The table of one store file, shared by every store object of this process on that file, and
/// kept in step with other processes: each change is made under the file's exclusive lock, on
/// the table as the file holds it then (read again whenever the file changed since this object
/// last read or wrote it), and written before it counts. Every member runs on `executor()`, one
/// at a time.
template <class Format> class SharedStoreFile {
public:
    using Table = typename Format::Table;

    SharedStoreFile(std::filesystem::path file, StoreFileWriter writer)
        : file_(std::move(file)), writer_(writer) {}

    ~SharedStoreFile() {
        boost::asio::post(pool_, [this] {
            deferredWrite_.cancel();
            writeDeferred();
        });
        pool_.join();
    }

    SharedStoreFile(const SharedStoreFile&) = delete;
    SharedStoreFile& operator=(const SharedStoreFile&) = delete;

    /// The object for `file`: the one this process already has, unless `writer` is not the
    /// usual one (a test's), which gets one of its own.
    static std::shared_ptr<SharedStoreFile> open(std::filesystem::path file,
                                                 StoreFileWriter writer) {
        if (writer != &writeStoreFileAtomically) {
            return std::make_shared<SharedStoreFile>(std::move(file), writer);
        }
        return std::static_pointer_cast<SharedStoreFile>(
            sharedStoreFileObject(typeid(Format).name(), file,
                                  [&] { return std::make_shared<SharedStoreFile>(file, writer); }));
    }

    boost::asio::thread_pool::executor_type executor() { return pool_.get_executor(); }

    const std::filesystem::path& path() const noexcept { return file_; }

    /// The table as the file holds it now. Throws `StoreFileUnreadable`.
    const Table& read() {
        takeQueued();
        tidyIfNoOneWrites();
        // What a reader acts on (a reset clearing the table, say) must not meet a deferred
        // change undone by a crash.
        writeDeferred();
        const auto lock = lockFile_.shared(wait_);
        throwIfAbandoned();
        refresh(lock);
        return values_;
    }

    /// The table as the file holds it now, with the deferred edits of this process made on it
    /// but not written first: for a look that a deferred edit lost in a crash cannot mislead,
    /// and that a flush makes once per entry. Throws `StoreFileUnreadable`.
    const Table& peek() {
        takeQueued();
        const auto lock = lockFile_.shared(wait_);
        throwIfAbandoned();
        refresh(lock);
        return values_;
    }

    /// `change(edit, whileLocked)` with nothing to run while locked.
    template <class F> void change(F& edit) {
        change(edit, [] {});
    }

    /// Applies `edit` to the table as the file holds it, and writes the result before it counts:
    /// an edit that can list the pieces of the table as it would be, its entries unchanged
    /// (`writeApplied(Table&, std::vector<std::string_view>& out)`), is
    /// made in place once the write succeeded (`apply(Table&)`); any other edit is made on a copy
    /// of the table. An `edit` that returns false changes nothing and writes nothing.
    /// `whileLocked()` runs once the change is made (or declined), before the file's lock is
    /// let go: what it does is in place before any other process can see the change.
    /// Throws `StoreFileUnreadable`, or the store's save error.
    template <class F, class L> void change(F& edit, L&& whileLocked) {
        takeQueued();
        if (!loaded_) {
            // A file that cannot be read fails here, before anything is made beside it.
            const auto lock = lockFile_.shared(wait_);
            throwIfAbandoned();
            refresh(lock);
        }
        StoreFileLock lock = exclusiveLock();
        tidy();
        refresh(lock);
        if constexpr (requires(Table & table, std::vector<std::string_view> & out) {
                          edit.writeApplied(table, out);
                          edit.apply(values_);
                      }) {
            try {
                writePieces(
                    [&](std::vector<std::string_view>& out) { edit.writeApplied(values_, out); },
                    lock);
            } catch (const std::exception& e) {
                throw saveFailed(e);
            }
            // The file now holds every deferred edit too.
            deferredWritten();
            try {
                edit.apply(values_);
            } catch (...) {
                // The file holds the change: the table is read from it again when next needed.
                loaded_ = false;
            }
        } else {
            Table next = values_;
            bool made = false;
            try {
                made = applied(edit, next);
                if (made) {
                    write([&](std::string& out) { Format::write(next, out); }, lock);
                }
            } catch (const std::exception& e) {
                throw saveFailed(e);
            }
            if (made) {
                values_ = std::move(next);
                deferredWritten();
            }
        }
        whileLocked();
    }

    /// Applies `edit` to the table at once and writes the file later: with the next change or
    /// read, `deferredWriteDelay` after the edit at the latest, or when the last store of the
    /// file goes. Until then the edit is made again on the table whenever it is read afresh.
    template <class F> void changeLater(F& edit) {
        const auto lock = lockFile_.shared(wait_);
        throwIfAbandoned();
        refresh(lock);
        defer(edit);
    }

    /// `changeLater(edit)` from any thread, made on `executor()` before anything else that
    /// runs there next, and at the latest when the deferred write is due. Wakes that thread
    /// only when nothing is due there yet, so a send does not pay for its removal with a
    /// wake-up. An edit that finds the file unreadable sets `unreadable`; one that fails
    /// otherwise is dropped (an outbox entry left in place is sent again under its own key).
    void queueLater(std::function<void(Table&)> edit,
                    std::shared_ptr<std::atomic<bool>> unreadable) {
        enqueue([&] { queued_.push_back({std::move(edit), std::move(unreadable)}); });
    }

    /// Lets go of `held` on `executor()` once the edits deferred before it are written (at once
    /// when none are), without waking that thread when it already has something to take.
    /// What a send marked stays marked until its removal is in the file.
    void letGoAfterWrites(std::shared_ptr<void> held) {
        enqueue([&] { queuedReleases_.push_back(std::move(held)); });
    }

    /// Lets go now of the holds that wait for deferred edits, writing those edits (when the
    /// write fails they keep waiting). Whether any hold was let go of and waiting.
    bool settleLetGo() noexcept {
        bool waiting = false;
        {
            std::lock_guard guard(queuedMutex_);
            waiting = !queuedReleases_.empty();
        }
        takeQueued();
        if (releasedAfterWrite_.empty()) {
            return waiting;
        }
        writeDeferred();
        return true;
    }

    /// Writes the deferred edits now, and lets go of the holds that waited for them. Throws the
    /// store's save error (or `StoreFileUnreadable`) when they could not be written: they stay
    /// for the next write.
    void writeDeferredNow() {
        takeQueued();
        if (deferred_.empty()) {
            return;
        }
        StoreFileLock lock = exclusiveLock();
        refresh(lock);
        try {
            write([&](std::string& out) { Format::write(values_, out); }, lock);
        } catch (const std::exception& e) {
            throw saveFailed(e);
        }
        deferredWritten();
    }

    /// How the members called next wait for the file's lock (see `StoreLockWait`); set on
    /// `executor()` around each call of a store.
    void setLockWait(StoreLockWait wait) { wait_ = std::move(wait); }

    /// Whether the last write put the table in place without syncing its directory.
    bool mayNotSurvivePowerCut() const noexcept { return notSynced_.load(); }

    static constexpr std::chrono::milliseconds deferredWriteDelay{1000};

private:
    void throwIfAbandoned() const {
        if (wait_.abandon && wait_.abandon->load()) {
            throwLockWaitAbandoned();
        }
    }

    /// Applies `edit`; false when it returns false, for a change it decided not to make.
    template <class F> static bool applied(F& edit, Table& table) {
        if constexpr (std::is_same_v<std::invoke_result_t<F&, Table&>, bool>) {
            return edit(table);
        } else {
            edit(table);
            return true;
        }
    }

    /// The file's exclusive lock. Throws the store's save error when it cannot be taken, and
    /// the wait's own error when the wait was given up (nothing was changed either way).
    StoreFileLock exclusiveLock() {
        try {
            return lockFile_.exclusive(wait_);
        } catch (const boost::system::system_error&) {
            throw;
        } catch (const std::exception& e) {
            throw saveFailed(e);
        }
    }

    /// Reads the file again unless it is the version this object last read or wrote.
    void refresh(const StoreFileLock& lock) {
        const StoreFileStamp stamp = storeFileStamp(file_);
        const auto generation = lock.generation();
        if (loaded_ && stamp == stamp_ && generation == generation_) {
            return;
        }
        if (loaded_ && !stamp.present && !stamp.unknown) {
            // Nothing at the path any more: no store removes its file, so what this object
            // holds is all that is left of the table, and the next change writes it back.
            return;
        }
        loaded_ = false;
        try {
            Table fresh{};
            if (auto bytes = readStoreFile(file_)) {
                if constexpr (requires { Format::decodeText(std::string_view(*bytes)); }) {
                    fresh = Format::decodeText(*bytes);
                } else {
                    fresh = Format::decode(parseJSON(*bytes));
                }
            }
            for (const auto& edit : deferred_) {
                edit(fresh);
            }
            values_ = std::move(fresh);
        } catch (const std::exception& e) {
            // What could not be read is never guessed at, nor overwritten later.
            throw StoreFileUnreadable(e.what());
        }
        loaded_ = true;
        stamp_ = stamp;
        generation_ = generation;
    }

    /// Replaces the file with what `encode(std::string&)` appends.
    template <class Encode> void write(Encode&& encode, StoreFileLock& lock) {
        // The buffer keeps its capacity from one write to the next.
        buffer_.clear();
        encode(buffer_);
        throwIfOverLimit(buffer_.size());
        replaceFile([&] { writer_(file_, buffer_); }, lock);
    }

    /// Replaces the file with the bytes of the pieces `encode(std::vector<std::string_view>&)`
    /// lists, one after the other: a large table goes to the file from where its parts lie,
    /// never copied together first.
    template <class Encode> void writePieces(Encode&& encode, StoreFileLock& lock) {
        pieces_.clear();
        encode(pieces_);
        std::size_t size = 0;
        for (const auto piece : pieces_) {
            size += piece.size();
        }
        throwIfOverLimit(size);
        replaceFile(
            [&] {
                if (writer_ == &writeStoreFileAtomically) {
                    writeStoreFilePiecesAtomically(file_, pieces_);
                    return;
                }
                // A test's writer takes the bytes whole.
                buffer_.clear();
                buffer_.reserve(size);
                for (const auto piece : pieces_) {
                    buffer_ += piece;
                }
                writer_(file_, buffer_);
            },
            lock);
    }

    static void throwIfOverLimit(std::size_t size) {
        // A file the reader would refuse must never replace one it accepts.
        if (size > kMaxStoreFileBytes) {
            throw std::system_error(std::make_error_code(std::errc::file_too_large),
                                    "store file over the size limit");
        }
    }

    /// Runs `replace()`, which puts the new file in place, and takes note of what it wrote.
    template <class Replace> void replaceFile(Replace&& replace, StoreFileLock& lock) {
        bool synced = true;
        try {
            replace();
        } catch (const StoreFileNotSynced&) {
            // The new table is what the file holds: it is kept, never reported as lost.
            synced = false;
        }
        lock.advanceGeneration();
        stamp_ = storeFileStamp(file_);
        generation_ = lock.generation();
        notSynced_ = !synced;
    }

    /// Runs `push` under `queuedMutex_`, then wakes `executor()` to take what it queued unless
    /// that thread will take it anyway.
    template <class Push> void enqueue(Push push) {
        bool wake = false;
        {
            std::lock_guard guard(queuedMutex_);
            push();
            wake = !queuedTaken_;
            queuedTaken_ = true;
        }
        if (wake) {
            boost::asio::post(pool_, [this] { takeQueued(); });
        }
    }

    /// Makes `edit` on the table in memory and keeps it for the deferred write.
    template <class F> void defer(F& edit) {
        edit(values_);
        deferred_.emplace_back(edit);
        if (deferred_.size() == 1) {
            deferredWrite_.expires_after(deferredWriteDelay);
            writeDue_ = true;
            deferredWrite_.async_wait([this](boost::system::error_code error) {
                // An aborted wait was replaced by a new one (or the object goes).
                if (!error) {
                    writeDue_ = false;
                    writeDeferred();
                }
            });
        }
    }

    /// Makes the edits `queueLater` holds, in their order, then takes the holds
    /// `letGoAfterWrites` was given. On `executor()`.
    void takeQueued() noexcept {
        for (;;) {
            std::vector<QueuedEdit> taken;
            std::vector<std::shared_ptr<void>> releases;
            {
                std::lock_guard guard(queuedMutex_);
                taken.swap(queued_);
                releases.swap(queuedReleases_);
                if (taken.empty() && releases.empty()) {
                    // A pending deferred write takes what comes next; else the next edit wakes
                    // this thread.
                    queuedTaken_ = writeDue_;
                    return;
                }
            }
            for (auto& queued : taken) {
                if (queued.unreadable->load()) {
                    continue;
                }
                try {
                    if (loaded_) {
                        // No need to look at the file first: whatever reads it afresh later
                        // makes the edit again on what it finds.
                        defer(queued.edit);
                    } else {
                        changeLater(queued.edit);
                    }
                } catch (const StoreFileUnreadable&) {
                    queued.unreadable->store(true);
                } catch (...) {
                    // Dropped, as the caller was told.
                }
            }
            if (!deferred_.empty()) {
                std::move(releases.begin(), releases.end(),
                          std::back_inserter(releasedAfterWrite_));
            }
        }
    }

    /// What the file holds now covers every deferred edit.
    void deferredWritten() noexcept {
        deferred_.clear();
        releasedAfterWrite_.clear();
    }

    void writeDeferred() noexcept {
        try {
            writeDeferredNow();
        } catch (...) {
            // Nothing is lost: the edits stay in memory and go with the next write.
        }
    }

    /// Removes what writers that ended mid-write left, under the exclusive lock.
    void tidy() {
        if (!tidied_) {
            removeLeftoverTemporaries(file_);
            tidied_ = true;
        }
    }

    /// Removes leftovers on a read too, but only when no other process holds the lock: a
    /// temporary file may be another process's write in flight.
    void tidyIfNoOneWrites() {
        if (tidied_) {
            return;
        }
        if (leftoverTemporaries(file_).empty()) {
            tidied_ = true;
        } else if (auto lock = StoreFileLock::tryExclusive(file_)) {
            tidy();
        }
    }

    /// The store's save error, naming the file and `cause`.
    VelmoraError saveFailed(const std::exception& cause) const {
        return VelmoraError(VelmoraErrorCode::outboxCorrupt, std::string(Format::saveFailedMessage))
            .withDetail(file_.string() + ": " + cause.what());
    }

    const std::filesystem::path file_;
    const StoreFileWriter writer_;
    /// Kept open across changes; used only on `executor()`.
    StoreLockFile lockFile_{file_};
    Table values_{};
    bool loaded_ = false;
    /// The version of the file `values_` was read from or written as.
    StoreFileStamp stamp_;
    std::optional<std::uint64_t> generation_;
    /// Edits `values_` holds that the file lacks, in the order they were made.
    std::vector<std::function<void(Table&)>> deferred_;
    /// Whether the deferred write's timer is set.
    bool writeDue_ = false;
    struct QueuedEdit {
        std::function<void(Table&)> edit;
        std::shared_ptr<std::atomic<bool>> unreadable;
    };
    /// Guards `queued_`, `queuedReleases_` and `queuedTaken_`, which `queueLater` and
    /// `letGoAfterWrites` touch from any thread.
    std::mutex queuedMutex_;
    std::vector<QueuedEdit> queued_;
    std::vector<std::shared_ptr<void>> queuedReleases_;
    /// Holds let go of, kept until the deferred edits made before them are written.
    std::vector<std::shared_ptr<void>> releasedAfterWrite_;
    /// Whether `executor()` will take `queued_` without being woken.
    bool queuedTaken_ = false;
    bool tidied_ = false;
    std::atomic<bool> notSynced_{false};
    std::string buffer_;
    /// What `writePieces` lists; keeps its capacity too.
    std::vector<std::string_view> pieces_;
    StoreLockWait wait_;
    boost::asio::thread_pool pool_{1};
    boost::asio::steady_timer deferredWrite_{pool_};
};

/// Who hears of a long wait for a store file's lock besides the store's own notice.
using LockWaitListener = std::weak_ptr<const std::function<void(const std::filesystem::path&)>>;

/// One durable store over a table kept whole in one JSON file. `Format` gives:
/// `Table`; `fileName`; `corruptMessage` and `saveFailedMessage`; `static Table decode(const
/// json::value&)` (throws on any shape it refuses), or `static Table decodeText(std::string_view)`
/// to read the file's bytes itself; and `static void write(const Table&, std::string& out)`,
/// which appends the file's bytes to `out`.
///
/// An actor: its operations run one at a time, whole (no suspension inside), on the thread of
/// the file's shared table, so the caller's executor never waits on the disk or on a lock.
/// A file that cannot be read makes this object fail every later call; another store object
/// reads the file afresh.
template <class Format> class JSONFileStore {
public:
    using Table = typename Format::Table;

    explicit JSONFileStore(std::optional<std::filesystem::path> fileURL,
                           StoreFileWriter writer = &writeStoreFileAtomically)
        : file_(SharedStoreFile<Format>::open(
              fileURL ? std::move(*fileURL) : defaultStoreFileURL(Format::fileName), writer)) {}

    JSONFileStore(const JSONFileStore&) = delete;
    JSONFileStore& operator=(const JSONFileStore&) = delete;

    /// `inspect(const Table&)`'s result, once the file is loaded.
    template <class F> auto read(F inspect) {
        using Result = std::invoke_result_t<F&, const Table&>;
        return run<Result>(
            [this, inspect = std::move(inspect)]() mutable { return inspect(file_->read()); });
    }

    /// `value`, held so that it is destroyed on the file's thread (its destructor may touch the
    /// disk) once the edits deferred before it is let go are written, or where it is let go
    /// once the file's object is gone.
    template <class T> std::shared_ptr<void> heldForFileThread(T value) {
        struct Held {
            std::weak_ptr<SharedStoreFile<Format>> file;
            std::shared_ptr<T> value;
            ~Held() {
                if (const auto alive = file.lock()) {
                    try {
                        alive->letGoAfterWrites(std::move(value));
                    } catch (...) {
                        // Out of memory: let go of it here.
                    }
                }
            }
        };
        auto held = std::make_shared<Held>();
        held->file = file_;
        held->value = std::make_shared<T>(std::move(value));
        return held;
    }

    /// `body(const std::filesystem::path& file)`'s result, on the file's thread, without
    /// reading the file or taking its lock. A body that finds nothing (an empty optional: a
    /// mark still held, say) while holds let go of wait for deferred edits runs again once they
    /// are gone, with those edits written: what this process let go of is free to it again,
    /// while a body that finds what it needs writes nothing.
    template <class F> auto beside(F body) {
        using Result = std::invoke_result_t<F&, const std::filesystem::path&>;
        return run<Result>([this, body = std::move(body)]() mutable -> Result {
            auto result = body(file_->path());
            if constexpr (requires { result.has_value(); }) {
                if (!result.has_value() && file_->settleLetGo()) {
                    return body(file_->path());
                }
            }
            return result;
        });
    }

    /// `beside(body)` for a body that looks at the table too: `body(file, table)`, where
    /// `table()` gives the table as `SharedStoreFile::peek` does.
    template <class F> auto besidePeeking(F body) {
        return beside([this, body = std::move(body)](const std::filesystem::path& file) mutable {
            return body(file, [this]() -> const Table& { return file_->peek(); });
        });
    }

    /// Writes the deferred edits now (see `SharedStoreFile::writeDeferredNow`).
    boost::asio::awaitable<void> writeDeferred() {
        return run<void>([this] { file_->writeDeferredNow(); });
    }

    /// `change(edit)`, then `body(const std::filesystem::path& file)` before the file's lock
    /// is let go (see `SharedStoreFile::change`); `body`'s result. A failed change runs no
    /// `body`.
    template <class F, class B> auto changeThenBeside(F edit, B body) {
        using Result = std::invoke_result_t<B&, const std::filesystem::path&>;
        return run<Result>([this, edit = std::move(edit), body = std::move(body)]() mutable {
            std::optional<Result> result;
            file_->change(edit, [&] { result.emplace(body(file_->path())); });
            return std::move(*result);
        });
    }

    /// Applies `edit` (see `SharedStoreFile::change`) and writes the result; the change counts
    /// only once written. A failing edit (one that encodes, say) fails as a failed write.
    template <class F> boost::asio::awaitable<void> change(F edit) {
        return run<void>([this, edit = std::move(edit)]() mutable { file_->change(edit); });
    }

    /// Applies `edit(Table&)` to the store's contents and writes the file later: with the next
    /// change or read, `deferredWriteDelay` after the edit at the latest, or when the last store
    /// of the file is destroyed. Only for edits whose loss in a crash is harmless. A failed
    /// deferred write is tried again at the next of those moments.
    /// Completes at once, without waiting for the file's thread: the edit is queued there ahead
    /// of every later call, so none of them misses it.
    template <class F> boost::asio::awaitable<void> changeLater(F edit) {
        if (corrupt_->load()) {
            throw corruptError();
        }
        // The file's object outlives the edit: its destructor makes what is queued.
        file_->queueLater(std::move(edit), corrupt_);
        co_return;
    }

    /// Whether the last write of the file put the table in place but could not sync its folder,
    /// so the change may not survive a power cut.
    bool mayNotSurvivePowerCut() const noexcept { return file_->mayNotSurvivePowerCut(); }

    /// Called (on the file's thread) once per wait of over two seconds for another process to
    /// let go of the file's lock, with the lock file's path. Set before the store is used.
    void setLockWaitNotice(std::function<void(const std::filesystem::path&)> notice) {
        notice_ = std::move(notice);
    }

    /// Tells `listener` too of each such wait, while it lives; from any thread, at any time.
    void addLockWaitListener(LockWaitListener listener) {
        const std::lock_guard guard(listenersMutex_);
        std::erase_if(listeners_, [](const LockWaitListener& l) { return l.expired(); });
        listeners_.push_back(std::move(listener));
    }

    static constexpr std::chrono::milliseconds deferredWriteDelay =
        SharedStoreFile<Format>::deferredWriteDelay;

private:
    /// Runs `body` on the file's thread. A cancellation of the caller gives up a wait for the
    /// file's lock at once (nothing is changed then), even though the body itself is
    /// synchronous: it is told through a flag, not through the file's (busy) executor.
    /// The caller goes on only once the file's thread holds nothing of the caller's executor:
    /// a caller may destroy its executor's context (and the store outlive it) as soon as its
    /// last call completed.
    template <class Result, class Body> boost::asio::awaitable<Result> run(Body body) {
        auto abandon = std::make_shared<std::atomic<bool>>(false);
        auto slot = (co_await boost::asio::this_coro::cancellation_state).slot();
        if (slot.is_connected()) {
            slot.assign([abandon](boost::asio::cancellation_type) { abandon->store(true); });
        }
        using Value = std::conditional_t<std::is_void_v<Result>, bool, Result>;
        struct Outcome {
            std::exception_ptr failure;
            std::optional<Value> value;
        };
        // Set on the file's thread once it is done handing the outcome over.
        auto handedOver = std::make_shared<std::atomic<bool>>(false);
        std::optional<Outcome> outcome;
        std::exception_ptr failure;
        try {
            // The caller's cancellation slot is left alone, so it keeps the handler above.
            outcome.emplace(co_await boost::asio::async_initiate<
                            const boost::asio::use_awaitable_t<>&, void(Outcome)>(
                [this, &abandon, &handedOver, &body](auto handler) {
                    using Handler = decltype(handler);
                    std::optional work{boost::asio::make_work_guard(handler)};
                    boost::asio::post(
                        file_->executor(), [this, abandon, handedOver, body = std::move(body),
                                            handler = std::optional<Handler>(std::move(handler)),
                                            work = std::move(work)]() mutable {
                            Outcome result;
                            try {
                                auto once = std::move(body);
                                if constexpr (std::is_void_v<Result>) {
                                    onFileThread(once, abandon.get());
                                    result.value.emplace(true);
                                } else {
                                    result.value.emplace(onFileThread(once, abandon.get()));
                                }
                            } catch (...) {
                                result.failure = std::current_exception();
                            }
                            {
                                auto executor = work->get_executor();
                                boost::asio::post(executor, [h = std::move(*handler),
                                                             r = std::move(result)]() mutable {
                                    std::move(h)(std::move(r));
                                });
                                handler.reset();
                                work.reset();
                            }
                            // Nothing of the caller's executor is held here any more.
                            handedOver->store(true);
                            handedOver->notify_one();
                        });
                },
                boost::asio::use_awaitable));
        } catch (...) {
            failure = std::current_exception();
        }
        if (outcome) {
            // The file's thread is at most finishing the post that resumed this caller.
            handedOver->wait(false);
        }
        if (slot.is_connected()) {
            slot.clear();
        }
        if (failure) {
            std::rethrow_exception(failure);
        }
        if (outcome->failure) {
            std::rethrow_exception(outcome->failure);
        }
        if constexpr (!std::is_void_v<Result>) {
            co_return std::move(*outcome->value);
        }
    }

    /// `body`, on the file's thread, giving up a wait for the file's lock once `abandon` is set.
    template <class Body> auto onFileThread(Body& body, const std::atomic<bool>* abandon) {
        file_->setLockWait(
            {abandon, [this](const std::filesystem::path& lockFile) { tellLongWait(lockFile); }});
        struct Reset {
            SharedStoreFile<Format>& file;
            ~Reset() { file.setLockWait({}); }
        } reset{*file_};
        return guarded(body);
    }

    void tellLongWait(const std::filesystem::path& lockFile) {
        if (notice_) {
            notice_(lockFile);
        }
        std::vector<std::shared_ptr<const std::function<void(const std::filesystem::path&)>>> live;
        {
            const std::lock_guard guard(listenersMutex_);
            for (const auto& listener : listeners_) {
                if (auto held = listener.lock()) {
                    live.push_back(std::move(held));
                }
            }
        }
        for (const auto& listener : live) {
            (*listener)(lockFile);
        }
    }

    template <class Body> auto guarded(Body& body) {
        if (corrupt_->load()) {
            throw corruptError();
        }
        try {
            return body();
        } catch (const StoreFileUnreadable& unreadable) {
            reason_ = unreadable.reason;
            corrupt_->store(true);
            throw corruptError();
        }
    }

    /// The store's corrupt error, naming the file (and why it was refused, once known).
    VelmoraError corruptError() const {
        std::string detail = file_->path().string() + " cannot be read";
        if (!reason_.empty()) {
            detail += ": " + reason_;
        }
        return VelmoraError(VelmoraErrorCode::outboxCorrupt, std::string(Format::corruptMessage))
            .withDetail(std::move(detail));
    }

    std::shared_ptr<SharedStoreFile<Format>> file_;
    std::function<void(const std::filesystem::path&)> notice_;
    std::mutex listenersMutex_;
    std::vector<LockWaitListener> listeners_;
    /// Set when the file could not be read. Shared with the edits queued without waiting, which
    /// may run after this object is gone.
    std::shared_ptr<std::atomic<bool>> corrupt_ = std::make_shared<std::atomic<bool>>(false);
    /// Why the file was refused; set on the file's thread before `corrupt_`.
    std::string reason_;
};

} // namespace velmora::detail
