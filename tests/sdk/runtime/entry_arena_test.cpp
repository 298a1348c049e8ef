#include "stores/entry_arena.hpp"

#include "detail/json/json.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>

namespace velmora::detail {
namespace {

/// The heap behind an arena, counting what is asked of it and what it holds at most. A block
/// is known by its address: a monotonic resource gives its blocks back naming a smaller size.
struct CountingResource final : json::memory_resource {
    std::size_t asks = 0;
    std::size_t held = 0;
    std::size_t peak = 0;
    std::map<void*, std::size_t> blocks;

    void* do_allocate(std::size_t bytes, std::size_t alignment) override {
        void* block = json::storage_ptr().get()->allocate(bytes, alignment);
        blocks.emplace(block, bytes);
        ++asks;
        held += bytes;
        peak = std::max(peak, held);
        return block;
    }
    void do_deallocate(void* block, std::size_t, std::size_t alignment) override {
        const auto found = blocks.find(block);
        ASSERT_NE(found, blocks.end());
        held -= found->second;
        json::storage_ptr().get()->deallocate(block, found->second, alignment);
        blocks.erase(found);
    }
    bool do_is_equal(const json::memory_resource& other) const noexcept override {
        return this == &other;
    }
};

/// An entry whose parsed value takes a little over `bytes`.
std::string entryOf(std::size_t bytes) {
    return R"({"id":"m1","text":")" + std::string(bytes, 'x') + R"("})";
}

/// Reads `count` entries of `bytes` each as a load does, on `heap`.
void readEntries(CountingResource& heap, int count, std::size_t bytes) {
    const std::string text = entryOf(bytes);
    {
        EntryArena arena(&heap);
        for (int i = 0; i < count; ++i) {
            const auto read = arena.readEntry([&](json::storage_ptr storage) {
                return parseJSON(text, {.storage = std::move(storage)}).as_object().size();
            });
            ASSERT_EQ(read, 2u);
        }
    }
    EXPECT_EQ(heap.held, 0u);
}

// What a load holds at once depends on its largest entry, never on how many it reads: entries
// larger than the arena's first buffer, and entries larger than any buffer it keeps.
TEST(EntryArenaTest, HoldsAtMostAFewTimesItsLargestEntryHoweverManyItReads) {
    struct Case {
        const char* name;
        std::size_t bytes;
    };
    for (const Case& c : {Case{"40 KB", 40 * 1024}, Case{"over the kept limit", 1536 * 1024}}) {
        SCOPED_TRACE(c.name);
        CountingResource few;
        readEntries(few, 2, c.bytes);
        CountingResource many;
        readEntries(many, 100, c.bytes);
        EXPECT_EQ(many.peak, few.peak);
        EXPECT_LE(many.peak, EntryArena::kKeptLimit + 4 * c.bytes);
    }
}

TEST(EntryArenaTest, AnEntryLikeOneReadBeforeAsksNothingOfTheHeap) {
    CountingResource heap;
    const std::string text = entryOf(40 * 1024);
    EntryArena arena(&heap);
    const auto read = [&] {
        arena.readEntry([&](json::storage_ptr storage) {
            return parseJSON(text, {.storage = std::move(storage)}).is_object();
        });
    };
    read();
    const std::size_t asks = heap.asks;
    for (int i = 0; i < 100; ++i) {
        read();
    }
    EXPECT_EQ(heap.asks, asks);
}

} // namespace
} // namespace velmora::detail
