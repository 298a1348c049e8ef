/*
 * Tests that VelmoraQtExecutionContext gives Asio executors that queue every handler onto the GUI
 * thread's event loop, never running it inline, in the order it was handed over from any thread.
 * They check that outstanding work is counted only through tracked executors and their copies.
 * They also check that destroying the context destroys queued handlers unrun, and that executors
 * outliving it drop what they are given. The last test runs a service client on its own io_context
 * thread with HeldTransport keeping its request in flight, so the GUI context can be destroyed
 * while a coroutine still awaits the client.
 */
#include "ui/service_client.hpp"
#include "velmora/ui/qt_main_executor.hpp"

#include "ui/ui_test_support.hpp"
#include "velmora/client.hpp"
#include "velmora/stores.hpp"
#include "velmora/transport.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/defer.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <QThread>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace velmora {
namespace {

namespace asio = boost::asio;
using testing::processEventsUntil;

TEST(QtMainExecutorTest, RunsHandlersLaterInOrderOnTheGuiThread) {
    VelmoraQtExecutionContext context;
    asio::any_io_executor executor = context.get_executor();
    std::vector<int> order;
    std::vector<QThread*> threads;
    const auto record = [&](int n) {
        return [&, n] {
            order.push_back(n);
            threads.push_back(QThread::currentThread());
        };
    };
    asio::post(executor, record(1));
    asio::dispatch(executor, record(2)); // never inline, not even on the GUI thread
    asio::defer(executor, record(3));
    // Handler 5 is queued only when this handler runs, so it lands after 4, which was queued
    // before the loop turned; the expected order 1 to 5 rests on that.
    asio::post(executor, [&] { asio::post(executor, record(5)); });
    asio::post(executor, record(4));
    EXPECT_TRUE(order.empty()) << "a handler ran inline from post/dispatch/defer";
    // Five, one per handler queued so far: 5 itself is not queued yet, and each queued handler
    // counts as work until it has run.
    EXPECT_EQ(context.outstandingWork(), 5u);

    ASSERT_TRUE(processEventsUntil([&] { return order.size() == 5; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5}));
    for (auto* thread : threads)
        EXPECT_EQ(thread, QCoreApplication::instance()->thread());
    // Every handler has run, so nothing is left counted.
    EXPECT_EQ(context.outstandingWork(), 0u);
}

TEST(QtMainExecutorTest, WorkPostedFromAnotherThreadRunsOnTheGuiThreadInOrder) {
    VelmoraQtExecutionContext context;
    const asio::any_io_executor executor = context.get_executor();
    std::vector<int> order;
    bool allOnGuiThread = true;
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i)
            asio::post(executor, [&, i] {
                order.push_back(i);
                allOnGuiThread &= context.runningInThisThread();
            });
    });
    // Joining before the loop turns means all 100 handlers come from the other thread before any
    // runs, so the order checked is the order they were posted there.
    worker.join();
    ASSERT_TRUE(processEventsUntil([&] { return order.size() == 100; }));
    EXPECT_TRUE(allOnGuiThread);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
}

TEST(QtMainExecutorTest, CoroutinesAndTimersCompleteOnIt) {
    VelmoraQtExecutionContext context;
    const asio::any_io_executor executor = context.get_executor();
    std::vector<std::string> steps;
    bool finished = false;
    asio::co_spawn(
        executor,
        [&]() -> asio::awaitable<int> {
            steps.push_back(context.runningInThisThread() ? "started on gui" : "started elsewhere");
            // The timer takes the coroutine's executor, the Qt one, so the wake-up after the wait
            // also resumes on the GUI thread.
            asio::steady_timer timer(co_await asio::this_coro::executor);
            timer.expires_after(std::chrono::milliseconds(5));
            co_await timer.async_wait(asio::use_awaitable);
            steps.push_back(context.runningInThisThread() ? "woke on gui" : "woke elsewhere");
            co_return 42;
        },
        [&](std::exception_ptr error, int value) {
            EXPECT_FALSE(error);
            EXPECT_EQ(value, 42);
            finished = true;
        });
    // co_spawn only queues the coroutine's start, so nothing has run before the loop turns.
    EXPECT_TRUE(steps.empty()) << "co_spawn started the coroutine inline";
    ASSERT_TRUE(processEventsUntil([&] { return finished; }));
    EXPECT_EQ(steps, (std::vector<std::string>{"started on gui", "woke on gui"}));
}

TEST(QtMainExecutorTest, TracksOutstandingWorkOnlyWhenAsked) {
    VelmoraQtExecutionContext context;
    const auto untracked = context.get_executor();
    EXPECT_EQ(asio::query(untracked, asio::execution::outstanding_work),
              asio::execution::outstanding_work.untracked);
    EXPECT_EQ(context.outstandingWork(), 0u);
    {
        // Preferring tracked yields an executor that counts as work: it and its copy make 2, the
        // move below hands the count over without adding to it, and leaving the scope drops both.
        const auto tracked = asio::prefer(untracked, asio::execution::outstanding_work.tracked);
        auto copy = tracked;
        EXPECT_EQ(asio::query(tracked, asio::execution::outstanding_work),
                  asio::execution::outstanding_work.tracked);
        EXPECT_EQ(context.outstandingWork(), 2u);
        auto moved = std::move(copy);
        EXPECT_EQ(context.outstandingWork(), 2u);
    }
    EXPECT_EQ(context.outstandingWork(), 0u);
    // Blocking never is the property that keeps dispatch from running a handler inline.
    EXPECT_EQ(asio::query(untracked, asio::execution::blocking), asio::execution::blocking.never);
}

TEST(QtMainExecutorTest, DestroyingTheContextDestroysQueuedHandlersUnrun) {
    auto ran = std::make_shared<int>(0);
    std::weak_ptr<int> watch = ran;
    {
        VelmoraQtExecutionContext context;
        asio::post(context.get_executor(), [ran] { ++*ran; });
        // Only the queued handler holds the int now, so its lifetime shows whether the context
        // destroyed that handler.
        ran.reset();
        EXPECT_FALSE(watch.expired()); // the queued handler owns it
    }
    EXPECT_TRUE(watch.expired());
    testing::drainEvents(); // nothing left to deliver, nothing crashes
}

TEST(QtMainExecutorTest, ExecutorsThatOutliveTheirContextDropWhatTheyAreGiven) {
    std::optional<VelmoraQtExecutionContext> context(std::in_place);
    const asio::any_io_executor untracked = context->get_executor();
    const auto tracked =
        asio::prefer(context->get_executor(), asio::execution::outstanding_work.tracked);
    context.reset();

    auto ran = std::make_shared<int>(0);
    std::weak_ptr<int> watch = ran;
    EXPECT_FALSE(tracked.runningInThisThread());
    asio::post(untracked, [ran] { ++*ran; });
    // From another thread, one handler is posted through the tracked executor and one dispatched
    // through an untracked one; with the context gone, each must be destroyed at once, not kept.
    std::thread worker([&executor = tracked, ran] {
        asio::post(executor, [ran] { ++*ran; });
        asio::dispatch(asio::prefer(executor, asio::execution::outstanding_work.untracked),
                       [ran] { ++*ran; });
    });
    worker.join();
    ran.reset();
    EXPECT_TRUE(watch.expired()) << "a handler given to a destroyed context was kept";
    testing::drainEvents();
}

/// A transport whose requests wait until the test lets them fail, as a service that answers one
/// byte at a time keeps a request in flight.
class HeldTransport final : public VelmoraHTTPTransport {
public:
    // Locked because asyncSend stores requests on the client's thread.
    bool holdsRequest() {
        std::lock_guard lock(mutex_);
        return !held_.empty();
    }
    /// Ends the held requests, and every later one at once, with a network failure, through
    /// their callers' executors.
    void fail() {
        std::vector<Handler> held;
        {
            std::lock_guard lock(mutex_);
            failing_ = true;
            // Failing is set before the held handlers are taken, so any request that comes in
            // meanwhile fails at once instead of being held; the handlers are failed after the
            // lock is released.
            held.swap(held_);
        }
        for (auto& handler : held)
            failThrough(std::move(handler));
    }

protected:
    void asyncSend(VelmoraHTTPRequest, Handler handler) override {
        {
            std::lock_guard lock(mutex_);
            if (!failing_) {
                // Held until fail() is called, so the caller stays suspended on this request.
                held_.push_back(std::move(handler));
                return;
            }
        }
        failThrough(std::move(handler));
    }

private:
    static void failThrough(Handler handler) {
        // Queued on the caller's executor, never run on this thread.
        auto executor = asio::prefer(asio::get_associated_executor(handler),
                                     asio::execution::relationship.fork);
        executor.execute([handler = std::move(handler)]() mutable {
            // Each caller sees a connection reset and an empty response.
            std::move(handler)(
                std::make_exception_ptr(boost::system::system_error(asio::error::connection_reset)),
                VelmoraHTTPResponse{});
        });
    }

    std::mutex mutex_;
    bool failing_ = false;
    std::vector<Handler> held_;
};

TEST(QtMainExecutorTest, AClientCompletionAfterTheContextIsGoneIsDropped) {
    asio::io_context clientIo;
    // Keeps clientIo.run from returning while no request is in flight.
    auto clientWork = asio::make_work_guard(clientIo);
    std::thread clientThread([&] { clientIo.run(); });
    auto transport = std::make_shared<HeldTransport>();
    auto client = velmora::testing::makeServiceClient(clientIo.get_executor(), "http://localhost:9",
                                                      "account-a", "en", transport);

    auto completed = std::make_shared<bool>(false);
    std::weak_ptr<bool> watch = completed;
    {
        VelmoraQtExecutionContext context;
        // The GUI side awaits the client, as the widget's controller does.
        asio::co_spawn(
            context.get_executor(),
            [client]() -> asio::awaitable<void> { co_await client->loadWidgetAppearance(); },
            [completed](std::exception_ptr) { *completed = true; });
        // Only the completion handler holds the bool now, so the watch expires only when that
        // handler is run or destroyed.
        completed.reset();
        // Waiting until the transport holds the request means the coroutine is suspended inside
        // the client when the context is destroyed below.
        EXPECT_TRUE(processEventsUntil([&] { return transport->holdsRequest(); }));
    }
    // The response arrives on the client's thread with the GUI context gone.
    transport->fail();
    client.reset();
    // Releasing the client and the work guard lets run() return once the late completion has been
    // handled, and the join waits for that before the watch is checked.
    clientWork.reset();
    clientThread.join();
    EXPECT_TRUE(watch.expired()) << "the late completion was neither run nor destroyed";
    testing::drainEvents();
}

} // namespace
} // namespace velmora
