// The SDK's JSON file stores reading a file as left on disk (input: one byte choosing the store
// (the byte modulo 5), one byte of bits saying what else happens in the folder, then the file's
// bytes). A file the store cannot read makes it report itself corrupt with a `VelmoraError`; a
// file it reads, written back by saving what it read, reads again the same.
//
// The folder may hold what other processes leave beside a store file: its lock file (with
// whatever change count), their temporary files, a name that only looks like one, or a
// directory where the lock file belongs. Another process may hold the lock (shared) while the
// store first reads: its temporary files stay until the store writes under its own lock, and
// what only looks like a temporary file is never touched.
//
// Once the store has written what it read, another process may work on the folder while the
// store writes again (a removal; for the outbox, an accepted message's removal, whose write is
// deferred to the next read or the end of a flush, maybe queued before the store has read the
// file): it may replace the lock file, and it may hold the lock exclusively, add a record of its
// own and let go only once the store waits for it. The store's write then keeps the other
// process's record and counts itself in the lock file the other processes use.
#include "velmora/json_file_stores.hpp"
#include "detail/files/store_file_lock.hpp"
#include "fuzz_support.hpp"
#include "scratch_dir.hpp"
#include "velmora/error.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace velmora;
namespace asio = boost::asio;

namespace {

const std::string kScope = "account-a";
/// The account scope of the record another process adds.
const std::string kOtherScope = "account-b";
/// A store that wrote its file once can write it again, whatever other processes do beside it.
constexpr const char* kWritesAgain = "a store that wrote its file fails to write it again";

void run(asio::awaitable<void> operation) {
    asio::io_context io;
    asio::co_spawn(io, std::move(operation), [](std::exception_ptr failure) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    });
    io.run();
}

void write(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// The change count a lock file holds (its first eight bytes, little-endian).
std::uint64_t generationOf(int fd) {
    unsigned char bytes[8] = {};
    if (::pread(fd, bytes, sizeof bytes, 0) < 0) {
        fuzz::violated("the lock file cannot be read");
    }
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

std::string generationBytes(std::uint64_t value) {
    std::string bytes(8, '\0');
    for (int i = 0; i < 8; ++i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
    }
    return bytes;
}

/// A record of each store as another process writes it, for `kOtherScope`.
template <class Record> constexpr std::string_view otherRecord() {
    if constexpr (std::is_same_v<Record, VelmoraOutboxEntry>) {
        return R"({"id":"m-other","accountScope":"account-b","sessionId":"s2",)"
               R"("requestBody":"aGk=","input":{"text":"Hi"},)"
               R"("createdAt":"2026-01-02T03:04:05Z","attempts":0})";
    } else if constexpr (std::is_same_v<Record, VelmoraSession>) {
        return R"({"sessionId":"s2","conversationId":"c2","sessionToken":"t2"})";
    } else if constexpr (std::is_same_v<Record, VelmoraPendingSessionStart>) {
        return R"({"accountScope":"account-b","idempotencyKey":"k2","requestBody":"aGk=",)"
               R"("input":{"message":"Hello"},"createdAt":"2026-01-02T03:04:05Z"})";
    } else if constexpr (std::is_same_v<Record, VelmoraPendingAttachmentSend>) {
        return R"({"accountScope":"account-b","sessionId":"s2","messageId":"msg-2",)"
               R"("attachments":[{"id":"att-2","fileName":"label.pdf",)"
               R"("mimeType":"application/pdf","kind":"file","data":"//4="}],)"
               R"("uploads":[],"createdAt":"2026-01-02T03:04:05Z"})";
    } else {
        static_assert(std::is_same_v<Record, VelmoraPendingAttachmentOperation>);
        return R"({"accountScope":"account-b","kind":"message","idempotencyKey":"k2",)"
               R"("requestBody":"aGk=","messageInput":{"text":"Hi"},"attachments":[],)"
               R"("sessionId":"s2","createdAt":"2026-01-02T03:04:05Z"})";
    }
}

/// What lies beside the store file, who holds its lock, and what other processes do there
/// while the store writes.
class Folder {
public:
    enum : unsigned {
        lockFile = 1,      // a lock file with a change count in it
        temporaries = 2,   // two temporary files of interrupted or running writes
        heldByOther = 4,   // another process holds the lock while the store first reads
        lockDirectory = 8, // a directory where the lock file belongs
        lookAlikes = 16,   // names near a temporary file's, which are not one
        othersWrite = 32,  // another process holds the lock and adds a record as the store writes
        lockReplaced = 64, // another process replaces the lock file before the store writes
        unread = 128,      // the outbox's removal is queued before the store has read the file
    };

    Folder(const std::filesystem::path& file, unsigned setup)
        : file_(file), lock_(velmora::detail::StoreFileLock::pathFor(file)), setup_(setup) {
        const auto directory = file.parent_path();
        const auto name = "." + file.filename().string();
        if (setup & lockDirectory) {
            std::filesystem::create_directory(lock_);
        } else if (setup & lockFile) {
            write(lock_, std::string_view("\xff\x01\0\0\0\0\0\x80", 8));
        }
        if (setup & temporaries) {
            temporaries_ = {directory / (name + ".a1B2c3"), directory / (name + ".ZZZZZZ")};
            for (const auto& path : temporaries_) {
                write(path, "{\"half");
            }
        }
        if (setup & lookAlikes) {
            lookAlikes_ = {directory / (name + ".a1B2c"), directory / (name + ".a1B2c3d"),
                           directory / (name + ".a1-2c3"), directory / (name + ".lock.a1B2c3")};
            for (const auto& path : lookAlikes_) {
                write(path, "kept");
            }
        }
        if ((setup & heldByOther) && !(setup & lockDirectory)) {
            // flock locks belong to the open file, so a second open in this process stands in
            // for another process.
            other_ = ::open(lock_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (other_ < 0 || ::flock(other_, LOCK_SH) != 0) {
                fuzz::violated("another holder cannot take the lock");
            }
        }
    }
    ~Folder() {
        release();
        letGo();
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    /// The other process is done: its temporaries may go from now on.
    void release() {
        if (other_ >= 0) {
            for (const auto& path : temporaries_) {
                fuzz::check(std::filesystem::exists(path),
                            "a temporary file is kept while another process holds the lock");
            }
            ::close(other_);
            other_ = -1;
        }
    }

    /// After a write under the store's own lock.
    void checkWritten() const {
        if (!(setup_ & lockDirectory)) {
            for (const auto& path : temporaries_) {
                fuzz::check(!std::filesystem::exists(path),
                            "a write under the lock removes what writers left");
            }
        }
        checkLookAlikes();
    }

    void checkLookAlikes() const {
        for (const auto& path : lookAlikes_) {
            fuzz::check(std::filesystem::exists(path), "only temporary files are removed");
        }
    }

    /// Whether other processes work on the folder while the store writes again.
    bool othersAtWork() const { return setup_ & (othersWrite | lockReplaced); }
    /// Whether another process adds a record as the store writes.
    bool othersWriteRecords() const { return setup_ & othersWrite; }
    /// Whether the store's first call on the file queues a removal.
    bool removesUnread() const { return setup_ & unread; }

    /// What other processes do between the store's read and its write: the lock file replaced,
    /// then the lock held and the table changed by `edit` (the file's text to the new text, or
    /// nothing to leave it). The holder lets go once the store has begun to wait (`letGo`).
    template <class Edit> void workWhileStoreWrites(Edit edit) {
        if (setup_ & lockReplaced) {
            const auto replacement = file_.parent_path() / "other-lock";
            write(replacement, generationBytes(7));
            std::filesystem::rename(replacement, lock_);
            counted_ = 7;
        }
        if (!(setup_ & othersWrite)) {
            return;
        }
        holder_ = ::open(lock_.c_str(), O_RDWR | O_CLOEXEC);
        if (holder_ < 0 || ::flock(holder_, LOCK_EX) != 0) {
            fuzz::violated("another writer cannot take the lock");
        }
        if (auto changed = edit(read(file_))) {
            const auto staged = file_.parent_path() / "other-table";
            write(staged, *changed);
            std::filesystem::rename(staged, file_);
            const auto next = generationOf(holder_) + 1;
            if (::pwrite(holder_, generationBytes(next).data(), 8, 0) != 8) {
                fuzz::violated("another writer cannot count its change");
            }
        }
        counted_ = generationOf(holder_);
        // The store, on its own thread, finds the lock taken and waits; a blocking wait cannot
        // be watched, so the holder lets go after a pause that the store's first try precedes.
        releaser_ = std::jthread([fd = holder_] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ::flock(fd, LOCK_UN);
        });
    }

    void letGo() {
        if (releaser_.joinable()) {
            releaser_.join();
        }
        if (holder_ >= 0) {
            ::close(holder_);
            holder_ = -1;
        }
    }

    /// After the store's write: its change is counted in the lock file that stands at the
    /// path now, the one every other process takes.
    void checkCounted() const {
        if (!counted_) {
            return;
        }
        const int fd = ::open(lock_.c_str(), O_RDONLY | O_CLOEXEC);
        fuzz::check(fd >= 0, "the lock file stays");
        const auto generation = generationOf(fd);
        ::close(fd);
        fuzz::check(generation > *counted_, "a write is counted in the lock file others take");
    }

private:
    std::filesystem::path file_;
    std::filesystem::path lock_;
    unsigned setup_;
    std::vector<std::filesystem::path> temporaries_;
    std::vector<std::filesystem::path> lookAlikes_;
    int other_ = -1;
    int holder_ = -1;
    std::jthread releaser_;
    /// The change count the other processes left in the lock file.
    std::optional<std::uint64_t> counted_;
};

/// `text`, a table of records by account scope as a store writes it, with the other process's
/// record added; nothing when the table has one for that scope already.
template <class Record> std::optional<std::string> withOtherRecord(std::string text) {
    if (text.empty() || text.front() != '{' || text == "{}" ||
        text.find('"' + kOtherScope + '"') != std::string::npos) {
        return std::nullopt;
    }
    return text.insert(1, '"' + kOtherScope + "\":" + std::string(otherRecord<Record>()) + ",");
}

template <class Store>
asio::awaitable<void> readScoped(std::filesystem::path file, Folder& folder) {
    using Record = typename decltype(std::declval<Store&>().load(kScope))::value_type::value_type;
    std::optional<Record> first;
    try {
        Store store(file);
        first = co_await store.load(kScope);
        folder.release();
        if (!first) {
            co_return;
        }
        if constexpr (std::is_same_v<Record, VelmoraSession>) {
            co_await store.save(*first, kScope);
        } else {
            co_await store.save(*first);
        }
    } catch (const VelmoraError&) {
        co_return;
    }
    folder.checkWritten();
    {
        Store again(file);
        fuzz::check(co_await again.load(kScope) == first, "a saved record reads back the same");
    }
    if (!folder.othersAtWork()) {
        co_return;
    }

    bool added = false;
    try {
        Store store(file);
        (void)co_await store.load(kScope);
        folder.workWhileStoreWrites([&](std::string text) {
            auto changed = withOtherRecord<Record>(std::move(text));
            added = changed.has_value();
            return changed;
        });
        co_await store.remove(kScope);
        folder.letGo();
    } catch (const VelmoraError&) {
        fuzz::violated(kWritesAgain);
    }
    folder.checkCounted();
    Store again(file);
    fuzz::check(!co_await again.load(kScope), "a removed record stays removed");
    if (added) {
        fuzz::check((co_await again.load(kOtherScope)).has_value(),
                    "a record another process added while the store waited is kept");
    }
}

asio::awaitable<void> readOutbox(std::filesystem::path file, Folder& folder) {
    std::vector<VelmoraOutboxEntry> first;
    try {
        VelmoraJSONFileOutboxStore store(file);
        first = co_await store.load();
        folder.release();
        for (const auto& entry : first) {
            co_await store.save(entry);
        }
    } catch (const VelmoraError&) {
        co_return;
    }
    if (!first.empty()) {
        folder.checkWritten();
    }
    {
        VelmoraJSONFileOutboxStore again(file);
        fuzz::check(co_await again.load() == first, "saved entries read back the same");
    }
    if (first.empty() || !folder.othersAtWork()) {
        co_return;
    }

    // The first entry is accepted; its removal is written later (when the store next reads, or
    // as a flush ends), by then under the other process's lock.
    auto expected = std::vector(std::next(first.begin()), first.end());
    const bool adds =
        folder.othersWriteRecords() &&
        std::none_of(first.begin(), first.end(), [](const auto& e) { return e.id == "m-other"; });
    std::vector<VelmoraOutboxEntry> seen;
    const auto addOther = [&](std::string text) -> std::optional<std::string> {
        if (!adds || text.size() < 2 || text.back() != ']') {
            return std::nullopt;
        }
        text.pop_back();
        return text + (text == "[" ? "" : ",") + std::string(otherRecord<VelmoraOutboxEntry>()) +
               "]";
    };
    try {
        VelmoraJSONFileOutboxStore store(file);
        if (folder.removesUnread()) {
            // The store reads the file for the removal while the other process holds it.
            folder.workWhileStoreWrites(addOther);
            co_await store.removeAccepted(first.front().id);
        } else {
            (void)co_await store.load();
            co_await store.removeAccepted(first.front().id);
            folder.workWhileStoreWrites(addOther);
            // As a flush ends: the removal is written now, or the call fails.
            co_await store.writeAcceptedRemovals();
        }
        seen = co_await store.load();
        folder.letGo();
    } catch (const VelmoraError&) {
        fuzz::violated(kWritesAgain);
    }
    folder.checkCounted();
    VelmoraJSONFileOutboxStore again(file);
    const auto kept = co_await again.load();
    fuzz::check(kept == seen, "what the store read after its deferred write is in the file");
    const auto others = adds ? 1u : 0u;
    fuzz::check(kept.size() == expected.size() + others &&
                    std::equal(expected.begin(), expected.end(), kept.begin()) &&
                    (!adds || kept.back().id == "m-other"),
                "the deferred removal is written beside the other process's entry");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const auto file = fuzz::scratchFile("store.json", fuzz::asText(data + 2, size - 2));
    Folder folder(file, data[1]);
    switch (data[0] % 5) {
    case 0:
        run(readOutbox(file, folder));
        break;
    case 1:
        run(readScoped<VelmoraJSONSessionStore>(file, folder));
        break;
    case 2:
        run(readScoped<VelmoraJSONPendingSessionStartStore>(file, folder));
        break;
    case 3:
        run(readScoped<VelmoraJSONPendingAttachmentStore>(file, folder));
        break;
    default:
        run(readScoped<VelmoraJSONPendingAttachmentOperationStore>(file, folder));
        break;
    }
    folder.checkLookAlikes();
    return 0;
}
