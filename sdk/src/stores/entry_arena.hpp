#pragma once

#include "detail/json/json.hpp"

#include <boost/json/memory_resource.hpp>
#include <boost/json/monotonic_resource.hpp>

#include <algorithm>
#include <cstddef>
#include <utility>

namespace velmora::detail {

/// Memory for the parsed values of a file's entries, read one after another and each let go
/// before the next. Every entry starts afresh at the front of one reused buffer, so an ordinary
/// entry asks nothing of the heap. An entry the buffer cannot hold borrows blocks from upstream
/// while it is read, gives them back after, and the buffer grows to hold the next entry like it,
/// up to `kKeptLimit`. What a load holds at any time is so bounded by its largest entry, never by
/// how many entries it reads.
class EntryArena {
public:
    static constexpr std::size_t kInitialBytes = 16 * 1024;
    /// The most the buffer grows to: a rare huge entry borrows its blocks each time it is read
    /// rather than keep them for the rest of the load.
    static constexpr std::size_t kKeptLimit = 1024 * 1024;

    /// Takes the buffer and every block from `upstream`.
    explicit EntryArena(json::memory_resource* upstream = json::storage_ptr().get())
        : counted_(upstream), buffer_(upstream, kInitialBytes) {}

    /// `read(storage)` for one entry, its values allocated from `storage`; they must not outlive
    /// the call.
    template <class Read> auto readEntry(Read&& read) {
        counted_.asked = 0;
        auto result = [&] {
            // A resource made anew per entry: one reused across entries would double the size
            // of its next block for every entry that outgrew the buffer.
            json::monotonic_resource arena(buffer_.data, buffer_.size, &counted_);
            return std::forward<Read>(read)(json::storage_ptr(&arena));
        }();
        if (counted_.asked != 0 && buffer_.size < kKeptLimit) {
            // The entry fitted in the buffer and the blocks it borrowed: the next one like it
            // fits in the buffer alone.
            const std::size_t size = std::min(kKeptLimit, buffer_.size + counted_.asked);
            buffer_ = Buffer(counted_.upstream, 0);
            buffer_ = Buffer(counted_.upstream, size);
        }
        return result;
    }

private:
    /// Passes allocations on to `upstream`, counting the bytes asked.
    struct Counted final : json::memory_resource {
        explicit Counted(json::memory_resource* upstream) : upstream(upstream) {}
        json::memory_resource* upstream;
        std::size_t asked = 0;

        void* do_allocate(std::size_t bytes, std::size_t alignment) override {
            void* block = upstream->allocate(bytes, alignment);
            asked += bytes;
            return block;
        }
        void do_deallocate(void* block, std::size_t bytes, std::size_t alignment) override {
            upstream->deallocate(block, bytes, alignment);
        }
        bool do_is_equal(const json::memory_resource& other) const noexcept override {
            return this == &other;
        }
    };

    /// Bytes held from a resource.
    struct Buffer {
        Buffer(json::memory_resource* from, std::size_t bytes)
            : from(from), size(bytes),
              data(bytes == 0 ? nullptr : static_cast<unsigned char*>(from->allocate(bytes))) {}
        Buffer(const Buffer&) = delete;
        Buffer& operator=(Buffer&& other) noexcept {
            std::swap(from, other.from);
            std::swap(size, other.size);
            std::swap(data, other.data);
            return *this;
        }
        Buffer& operator=(const Buffer&) = delete;
        ~Buffer() {
            if (data != nullptr) {
                from->deallocate(data, size);
            }
        }

        json::memory_resource* from;
        std::size_t size;
        unsigned char* data;
    };

    Counted counted_;
    Buffer buffer_;
};

} // namespace velmora::detail
