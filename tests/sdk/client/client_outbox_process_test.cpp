// A flush racing another process's send on one store folder: the entry the other process is
// sending is left to it (neither sent again nor reported), until that process dies, when the
// next flush sends it.
#include "support/child_process.hpp"
#include "support/temporary_directory.hpp"
#include "velmora/json_file_stores.hpp"
#include "widget_service.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

#include <sys/wait.h>

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;

/// One run of the session start child (see tests/child), its output in a file of the folder.
class ChildClient {
public:
    ChildClient(const std::string& origin, const std::filesystem::path& dir,
                std::vector<std::string> arguments, const std::string& name)
        : output_(dir / (name + ".out")),
          process_(command(origin, dir, std::move(arguments)), {.output = output_}) {}

    /// The exit status; -1 when ended by a signal, -2 when it did not end in time.
    int wait() {
        const auto status = process_.waitFor(60s);
        if (!status)
            return -2;
        return WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    }
    void kill() { process_.kill(); }

    std::string output() const {
        std::ifstream in(output_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    static std::vector<std::string> command(const std::string& origin,
                                            const std::filesystem::path& dir,
                                            std::vector<std::string> arguments) {
        std::vector<std::string> all{VELMORA_SESSION_START_CHILD, origin, dir.string()};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return all;
    }

    std::filesystem::path output_;
    ChildProcess process_;
};

template <class T> T run(boost::asio::awaitable<T> operation) {
    boost::asio::io_context io;
    auto future = boost::asio::co_spawn(io, std::move(operation), boost::asio::use_future);
    io.run();
    return future.get();
}

TEST(ClientOutboxProcessTest, AFlushLeavesAnEntryALiveProcessIsSendingUntilThatProcessDies) {
    TemporaryDirectory folder;
    const auto& dir = folder.path();
    tools::WidgetService service;
    service.start();

    ChildClient first(service.origin(), dir, {"start", "opening"}, "first");
    ASSERT_EQ(first.wait(), 0) << first.output();
    VelmoraJSONSessionStore sessions(dir / "sessions.json");
    const auto session = run(sessions.load("account-a"));
    ASSERT_TRUE(session);
    const std::string messages = "/api/widget/v1/sessions/" + session->sessionId + "/messages";
    const auto posts = [&] {
        auto all = service.requests("POST", messages);
        std::erase_if(all, [&](const auto& request) { return request.path != messages; });
        return all;
    };

    // The sender's message reaches the service, which holds its answer back.
    service.delayNext(10min, {.method = "POST", .pathPrefix = messages});
    ChildClient sender(service.origin(), dir, {"start", "held back"}, "sender");
    ASSERT_TRUE(pollUntil(20s, 10ms, [&] { return posts().size() == 1; })) << sender.output();
    VelmoraJSONFileOutboxStore outbox(dir / "outbox.json");
    const auto stored = run(outbox.load());
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(posts()[0].header("x-velmora-idempotency-key"), stored[0].id);

    ChildClient racing(service.origin(), dir, {"flush"}, "racing");
    ASSERT_EQ(racing.wait(), 0) << racing.output();
    EXPECT_EQ(racing.output().find("sent "), std::string::npos) << racing.output();
    EXPECT_EQ(racing.output().find("error "), std::string::npos) << racing.output();
    EXPECT_EQ(posts().size(), 1u) << "the flush sent what the live sender is sending";
    EXPECT_EQ(run(outbox.load()).size(), 1u);

    // Killed mid-send, the sender leaves its entry to the next flush.
    sender.kill();
    ChildClient after(service.origin(), dir, {"flush"}, "after");
    ASSERT_EQ(after.wait(), 0) << after.output();
    EXPECT_NE(after.output().find("sent "), std::string::npos) << after.output();
    EXPECT_EQ(after.output().find("error "), std::string::npos) << after.output();
    const auto sent = posts();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].header("x-velmora-idempotency-key"), stored[0].id);
    EXPECT_TRUE(run(outbox.load()).empty());
    service.stop();
}

} // namespace
} // namespace velmora::testing
