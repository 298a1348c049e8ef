/*
 * Tests a single-reader stream: a continuation yields values and finishes it, and the reader pulls
 * them with next(), either as an awaited coroutine or through a completion handler bound to an
 * io_context. Values come in from producer threads or a thread pool and are handed to the reader's
 * executor. The tests check ordering, the end of the stream, cancelling a wait, refusing an
 * overlapping next(), and what the producer sees once the reader is gone.
 */
#include "velmora/async_stream.hpp"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/system/system_error.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace velmora {
namespace {

namespace asio = boost::asio;

// Reads the stream to its end and records what arrived.
asio::awaitable<void> drain(AsyncStream<int>& stream, std::vector<int>& seen) {
    // The loop ends when next() gives an empty optional, which marks the end of the stream.
    while (auto value = co_await stream.next()) {
        seen.push_back(*value);
    }
}

// This is the co_spawn completion handler, so any exception escaping a coroutine fails the test; a
// null pointer means the coroutine finished normally.
void rethrow(std::exception_ptr error) {
    if (error) {
        std::rethrow_exception(error);
    }
}

TEST(AsyncStreamTest, DeliversBufferedValuesInOrderThenEnds) {
    asio::io_context io;
    auto [stream, continuation] = makeAsyncStream<int>();
    EXPECT_TRUE(continuation.yield(1));
    EXPECT_TRUE(continuation.yield(2));
    continuation.finish();
    // After finish(), yield returns false and drops the value, so the reader sees only 1 and 2.
    EXPECT_FALSE(continuation.yield(3));
    EXPECT_TRUE(continuation.isTerminated());

    std::vector<int> seen;
    asio::co_spawn(io, drain(stream, seen), rethrow);
    io.run();
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));

    // A finished stream keeps answering with nothing.
    std::optional<int> after = 7;
    bool called = false;
    stream.next(
        asio::bind_executor(io, [&](boost::system::error_code ec, std::optional<int> value) {
            EXPECT_FALSE(ec);
            after = value;
            called = true;
        }));
    EXPECT_FALSE(called) << "completion must not run inside next()";
    // restart() is required because the earlier run() returned when it ran out of work, which left
    // the context stopped.
    io.restart();
    io.run();
    EXPECT_TRUE(called);
    EXPECT_EQ(after, std::nullopt);
}

TEST(AsyncStreamTest, WakesAWaitingReaderOnItsOwnExecutorFromAnotherThread) {
    asio::io_context io;
    auto [stream, continuation] = makeAsyncStream<int>();
    std::vector<int> seen;
    std::atomic<bool> allOnIoThread = true;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            while (auto value = co_await stream.next()) {
                if (!io.get_executor().running_in_this_thread()) {
                    allOnIoThread = false;
                }
                seen.push_back(*value);
            }
        },
        rethrow);
    // The waiting reader counts as work: run() must not return before the stream ends.
    std::thread consumer([&] { io.run(); });
    std::thread producer([&, c = continuation] {
        for (int i = 0; i < 2000; ++i) {
            c.yield(i);
        }
        c.finish();
    });
    producer.join();
    consumer.join();
    // With one producer, arrival order must equal yield order, 0 through 1999.
    ASSERT_EQ(seen.size(), 2000u);
    for (int i = 0; i < 2000; ++i) {
        EXPECT_EQ(seen[static_cast<std::size_t>(i)], i);
    }
    EXPECT_TRUE(allOnIoThread);
}

TEST(AsyncStreamTest, ManyProducersOnAPoolLoseNothing) {
    asio::thread_pool pool(4);
    asio::io_context io;
    auto [stream, continuation] = makeAsyncStream<int>();
    std::vector<int> seen;
    asio::co_spawn(io, drain(stream, seen), rethrow);
    std::atomic<int> done = 0;
    for (int p = 0; p < 4; ++p) {
        asio::post(pool, [&, p, c = continuation] {
            for (int i = 0; i < 500; ++i) {
                c.yield(p * 1000 + i);
            }
            // The atomic counter lets only the last producer to finish call finish(); an earlier
            // call would make the other producers' yields return false and lose values.
            if (++done == 4) {
                c.finish();
            }
        });
    }
    io.run();
    pool.join();
    ASSERT_EQ(seen.size(), 2000u);
    // Each producer's own values keep their order.
    std::vector<int> last(4, -1);
    for (int value : seen) {
        // Each value is p*1000+i, so value/1000 is the producer and value%1000 is its index; for
        // example, 2017 is producer 2, index 17, and must exceed that producer's previous index.
        EXPECT_GT(value % 1000, last[static_cast<std::size_t>(value / 1000)]);
        last[static_cast<std::size_t>(value / 1000)] = value % 1000;
    }
}

TEST(AsyncStreamTest, CancellingAWaitKeepsTheStreamUsable) {
    asio::io_context io;
    auto [stream, continuation] = makeAsyncStream<int>();
    asio::cancellation_signal signal;
    std::string outcome;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            try {
                co_await stream.next();
                outcome = "value";
            } catch (const boost::system::system_error& e) {
                outcome = e.code() == asio::error::operation_aborted ? "aborted" : "other";
            }
        },
        asio::bind_cancellation_slot(signal.slot(), rethrow));
    // poll() runs the coroutine up to its pending next() without blocking, so the wait exists
    // before the signal is emitted.
    io.poll();
    EXPECT_TRUE(outcome.empty());
    signal.emit(asio::cancellation_type::terminal);
    io.run();
    EXPECT_EQ(outcome, "aborted");

    // Yielding after the cancelled wait still works; the value stays buffered for the next reader.
    continuation.yield(5);
    std::vector<int> seen;
    continuation.finish();
    io.restart();
    asio::co_spawn(io, drain(stream, seen), rethrow);
    io.run();
    EXPECT_EQ(seen, std::vector<int>{5});
}

TEST(AsyncStreamTest, ASecondConcurrentNextIsRefused) {
    asio::io_context io;
    auto [stream, continuation] = makeAsyncStream<int>();
    boost::system::error_code second;
    std::optional<int> first;
    // The second next() is issued while the first is still pending, so it completes with
    // already_started while the first later gets 9.
    stream.next(asio::bind_executor(
        io, [&](boost::system::error_code, std::optional<int> v) { first = v; }));
    stream.next(asio::bind_executor(
        io, [&](boost::system::error_code ec, std::optional<int>) { second = ec; }));
    continuation.yield(9);
    io.run();
    EXPECT_EQ(second, asio::error::already_started);
    EXPECT_EQ(first, 9);
}

TEST(AsyncStreamTest, DroppingTheReaderEndsTheStreamForTheProducer) {
    asio::io_context io;
    auto pair = makeAsyncStream<int>();
    auto continuation = pair.second;
    int terminations = 0;
    continuation.setOnTermination([&] { ++terminations; });
    boost::system::error_code pending;
    {
        AsyncStream<int> stream = std::move(pair.first);
        stream.next(asio::bind_executor(
            io, [&](boost::system::error_code ec, std::optional<int>) { pending = ec; }));
    }
    // Destroying the stream fires the termination callback once; the later finish() does not fire
    // it again.
    EXPECT_EQ(terminations, 1);
    EXPECT_FALSE(continuation.yield(1));
    continuation.finish();
    EXPECT_EQ(terminations, 1);
    io.run();
    // The wait left pending by the destroyed stream completes with operation_aborted.
    EXPECT_EQ(pending, asio::error::operation_aborted);

    int late = 0;
    // A callback set after termination runs immediately.
    continuation.setOnTermination([&] { ++late; });
    EXPECT_EQ(late, 1);
}

} // namespace
} // namespace velmora
