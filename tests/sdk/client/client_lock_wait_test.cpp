// A client whose store another process holds locked: once it has waited over two seconds it
// tells its subscribers so, once, naming the lock file, and the operation goes on when the lock
// is let go.
#include "support/temporary_directory.hpp"
#include "velmora/client.hpp"
#include "velmora/client_options.hpp"
#include "widget_service.hpp"

#include "detail/files/store_file_lock.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <thread>
#include <vector>

namespace velmora::testing {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

/// The client's error events, read without blocking past a deadline: a read that is not done by
/// then stays pending for the next call (one read at a time per stream).
class ErrorReader {
public:
    explicit ErrorReader(AsyncStream<VelmoraEvent>& events) : events_(events) {}

    /// The error events that arrive within `wait`.
    std::vector<VelmoraError> within(std::chrono::milliseconds wait) {
        std::vector<VelmoraError> errors;
        const auto deadline = std::chrono::steady_clock::now() + wait;
        for (;;) {
            if (!next_.valid())
                next_ = events_.next(asio::use_future);
            if (next_.wait_until(deadline) != std::future_status::ready)
                return errors;
            const auto event = next_.get();
            if (!event)
                return errors;
            if (const auto* failure = std::get_if<event::error>(&*event))
                errors.push_back(failure->value);
        }
    }

private:
    AsyncStream<VelmoraEvent>& events_;
    std::future<std::optional<VelmoraEvent>> next_;
};

/// An io_context run on a thread of its own until the object goes.
struct Runner {
    asio::io_context io;
    asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
    std::thread thread{[this] { io.run(); }};
    ~Runner() {
        work.reset();
        io.stop();
        thread.join();
    }
};

TEST(ClientLockWaitTest, AWaitOverTwoSecondsForAnotherHolderIsToldOnceWithTheLockFile) {
    TemporaryDirectory folder;
    const fs::path dir = folder.path();
    tools::WidgetService service;
    service.start();
    Runner runner;
    {
        VelmoraClient client(
            runner.io.get_executor(),
            {.configuration = VelmoraConfiguration(
                 {.apiOrigin = service.origin(),
                  .integrationId = "local-demo",
                  .accountScope = "account-a",
                  .credentialProvider = []() -> asio::awaitable<std::string> { co_return "t"; }}),
             .stores = VelmoraClientStores::jsonFiles(dir),
             .transport = std::make_shared<VelmoraURLSessionTransport>()});
        auto events = client.events(asio::use_future).get();
        ErrorReader errors(events);

        // A lock taken through a file of its own counts as another process's.
        std::optional<detail::StoreFileLock> other =
            detail::StoreFileLock::exclusive(dir / "sessions.json");
        auto resumed = client.resumeSession(asio::use_future);
        const auto told = errors.within(3500ms);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].code(), VelmoraErrorCode::requestInProgress);
        EXPECT_NE(
            told[0].message().find(detail::StoreFileLock::pathFor(dir / "sessions.json").string()),
            std::string::npos)
            << told[0].message();
        EXPECT_EQ(resumed.wait_for(0s), std::future_status::timeout);

        other.reset();
        EXPECT_EQ(resumed.get(), std::nullopt);
        EXPECT_TRUE(errors.within(200ms).empty());
    }
}

} // namespace
} // namespace velmora::testing
