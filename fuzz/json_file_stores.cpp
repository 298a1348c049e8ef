// The SDK's JSON file stores reading a file as left on disk (input: one byte choosing the store
// (the byte modulo 5) and what else the folder holds (the byte divided by 5), then the file's
// bytes). A file the store cannot read makes it report itself corrupt with a `VelmoraError`; a
// file it reads, written back by saving what it read, reads again the same.
//
// The folder may hold what other processes leave beside a store file: its lock file (with
// whatever change count), their temporary files, a name that only looks like one, or a
// directory where the lock file belongs. Another process may hold the lock (shared) while the
// store first reads: its temporary files stay until the store writes under its own lock, and
// what only looks like a temporary file is never touched.
#include "velmora/json_file_stores.hpp"
#include "detail/files/store_file_lock.hpp"
#include "fuzz_support.hpp"
#include "scratch_dir.hpp"
#include "velmora/error.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <fstream>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace velmora;
namespace asio = boost::asio;

namespace {

const std::string kScope = "account-a";

void run(asio::awaitable<void> operation) {
    asio::io_context io;
    asio::co_spawn(io, std::move(operation), [](std::exception_ptr failure) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    });
    io.run();
}

/// What lies beside the store file, and who holds its lock.
class Folder {
public:
    enum : unsigned {
        lockFile = 1,      // a lock file with a change count in it
        temporaries = 2,   // two temporary files of interrupted or running writes
        heldByOther = 4,   // another process holds the lock while the store first reads
        lockDirectory = 8, // a directory where the lock file belongs
        lookAlikes = 16,   // names near a temporary file's, which are not one
    };

    Folder(const std::filesystem::path& file, unsigned setup) : file_(file), setup_(setup) {
        const auto directory = file.parent_path();
        const auto name = "." + file.filename().string();
        const auto lock = velmora::detail::StoreFileLock::pathFor(file);
        if (setup & lockDirectory) {
            std::filesystem::create_directory(lock);
        } else if (setup & lockFile) {
            write(lock, std::string_view("\xff\x01\0\0\0\0\0\x80", 8));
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
            other_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (other_ < 0 || ::flock(other_, LOCK_SH) != 0) {
                fuzz::violated("another holder cannot take the lock");
            }
        }
    }
    ~Folder() { release(); }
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

private:
    static void write(const std::filesystem::path& path, std::string_view bytes) {
        std::ofstream(path, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    std::filesystem::path file_;
    unsigned setup_;
    std::vector<std::filesystem::path> temporaries_;
    std::vector<std::filesystem::path> lookAlikes_;
    int other_ = -1;
};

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
    Store again(file);
    fuzz::check(co_await again.load(kScope) == first, "a saved record reads back the same");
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
    VelmoraJSONFileOutboxStore again(file);
    fuzz::check(co_await again.load() == first, "saved entries read back the same");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const auto file = fuzz::scratchFile("store.json", fuzz::asText(data + 1, size - 1));
    Folder folder(file, data[0] / 5);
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
