/*
 * Tests for VelmoraPersistenceLock, a lock that coroutines take with `co_await lock.acquire()` and
 * give up with `release()`, with `isLocked()` reporting whether anyone holds it. One test checks
 * that waiters are served in the order they asked, including a holder that asks again right after
 * releasing. Another checks that a waiter cancelled while queued still receives the lock in its
 * turn. The last checks exclusion across a thread pool of four threads.
 */
#include "stores/persistence_lock.hpp"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace velmora::detail {
namespace {

namespace asio = boost::asio;

// Each holder records "+" once it has the lock and "-" just before releasing it, so an overlap or
// a change of order shows up in `order`.
TEST(PersistenceLockTest, HandsOverFirstComeFirstServedAndNeverToALatecomer) {
    asio::io_context io;
    VelmoraPersistenceLock lock;
    std::vector<std::string> order;

    auto holder = [&](std::string name) -> asio::awaitable<void> {
        co_await lock.acquire();
        order.push_back(name + "+");
        // The pause suspends A while it holds the lock, which gives B and C time to queue their
        // acquire calls behind it.
        asio::steady_timer pause(io, std::chrono::milliseconds(5));
        co_await pause.async_wait(asio::use_awaitable);
        order.push_back(name + "-");
        lock.release();
        if (name == "A") {
            // Asks again right after its release, before B has resumed: it must queue behind C.
            co_await lock.acquire();
            order.push_back("D+");
            lock.release();
        }
    };
    // The expected order depends on the coroutines reaching `acquire` in the order they are
    // spawned, which on this single-threaded io_context is A, then B, then C.
    for (auto name : {"A", "B", "C"})
        asio::co_spawn(io, holder(name), asio::detached);
    io.run();
    EXPECT_EQ(order, (std::vector<std::string>{"A+", "A-", "B+", "B-", "C+", "C-", "D+"}));
    EXPECT_FALSE(lock.isLocked());

    lock.release(); // releasing a free lock leaves it free
    EXPECT_FALSE(lock.isLocked());
}

// A holds the lock for 20 ms and B is cancelled at 5 ms while queued. The expected A, B, C shows
// that cancellation neither drops B from the queue nor lets C pass it.
TEST(PersistenceLockTest, CancelledWaiterStillReceivesTheLockInItsTurn) {
    asio::io_context io;
    VelmoraPersistenceLock lock;
    asio::cancellation_signal signal;
    std::vector<std::string> order;

    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            co_await lock.acquire();
            order.push_back("A");
            asio::steady_timer pause(io, std::chrono::milliseconds(20));
            co_await pause.async_wait(asio::use_awaitable);
            lock.release();
        },
        asio::detached);
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            co_await lock.acquire(); // cancelled while queued: still completes, holding the lock
            order.push_back("B");
            lock.release();
        },
        asio::bind_cancellation_slot(signal.slot(), asio::detached));
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            co_await lock.acquire();
            order.push_back("C");
            lock.release();
        },
        asio::detached);
    asio::steady_timer cancelSoon(io, std::chrono::milliseconds(5));
    // The timer fires at 5 ms, inside A's 20 ms hold, so B is still waiting when it is cancelled.
    cancelSoon.async_wait([&](auto) { signal.emit(asio::cancellation_type::all); });
    io.run();
    EXPECT_EQ(order, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_FALSE(lock.isLocked());
}

// The fields `inside`, `maxInside` and `counter` are plain ints that only the lock guards. The
// test expects 200 increments and a maximum of 1 inside at once, which can hold only if no two of
// the 200 coroutines are ever between acquire and release together.
TEST(PersistenceLockTest, ExcludesAcrossThreads) {
    asio::thread_pool pool(4);
    VelmoraPersistenceLock lock;
    int inside = 0;
    int maxInside = 0;
    long counter = 0;
    std::vector<std::future<void>> done;
    for (int i = 0; i < 200; ++i) {
        done.push_back(asio::co_spawn(
            pool,
            [&]() -> asio::awaitable<void> {
                co_await lock.acquire();
                maxInside = std::max(maxInside, ++inside);
                ++counter;
                --inside;
                lock.release();
            },
            asio::use_future));
    }
    // Each `get` waits for its coroutine and rethrows anything it threw, so the checks below run
    // after all 200 have finished.
    for (auto& f : done)
        f.get();
    EXPECT_EQ(counter, 200);
    EXPECT_EQ(maxInside, 1);
}

} // namespace
} // namespace velmora::detail
