// Recovery of attachment work after the process that started it was killed: a client runs in a
// child process on JSON file stores, is ended with SIGKILL mid-way, and a new child finishes the
// work from the files alone.
#include "support/child_process.hpp"
#include "support/run_to_end.hpp"
#include "velmora/json_file_stores.hpp"
#include "velmora/transport.hpp"
#include "widget_service.hpp"

#include <boost/asio/use_future.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;

/// One run of the child client; its output goes to a file.
class ChildClient {
public:
    ChildClient(const std::string& origin, const std::filesystem::path& dir, std::string mode)
        : output_(dir / ("child-" + mode + ".out")),
          process_({VELMORA_ATTACHMENT_CLIENT_CHILD, origin, dir.string(), std::move(mode)},
                   {.output = output_}) {
        if (process_.pid() <= 0)
            throw std::runtime_error("posix_spawn");
    }

    void kill() { process_.kill(); }

    /// The exit status, or nothing when the child has not ended within `timeout`.
    std::optional<int> wait(std::chrono::milliseconds timeout) {
        return process_.exitCodeWithin(timeout);
    }

    std::string output() const { return fileText(output_); }

private:
    std::filesystem::path output_;
    ChildProcess process_;
};

class ClientAttachmentProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("velmora-attachment-process-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        service.start();
    }
    void TearDown() override {
        service.stop();
        std::filesystem::remove_all(dir);
    }

    std::optional<VelmoraPendingAttachmentSend> storedSend() {
        VelmoraJSONPendingAttachmentStore store(dir / "attachments.json");
        return run(store.load("account-a"));
    }
    std::optional<VelmoraPendingAttachmentOperation> storedOperation() {
        VelmoraJSONPendingAttachmentOperationStore store(dir / "operations.json");
        return run(store.load("account-a"));
    }
    /// Waits until the service has recorded a request of `method` whose path satisfies `match`.
    template <class Match> bool awaitRequest(const std::string& method, Match match) {
        return pollUntil(20s, 10ms, [&] {
            return std::ranges::any_of(service.requests(method, ""),
                                       [&](const auto& request) { return match(request.path); });
        });
    }
    /// Waits until the service holds a message of `text` in the session `sent` posted to: read
    /// back with that request's own session and token.
    bool awaitStored(const tools::RecordedRequest& sent, const std::string& text) {
        VelmoraURLSessionTransport transport;
        return pollUntil(20s, 10ms, [&] {
            VelmoraHTTPRequest read;
            read.method = "GET";
            read.url = service.origin() + sent.path + "?" + sent.query;
            read.headers = {
                {"Accept", "application/json"},
                {"x-velmora-client", "native-v1"},
                {"Authorization", sent.header("Authorization").value_or("")},
                {"x-velmora-session-token", sent.header("x-velmora-session-token").value_or("")}};
            read.timeout = 10s;
            const auto answer = transport.send(std::move(read), boost::asio::use_future).get();
            return answer.statusCode == 200 &&
                   std::string(answer.body.begin(), answer.body.end()).find(text) !=
                       std::string::npos;
        });
    }
    std::vector<tools::RecordedRequest> requestsTo(const std::string& method,
                                                   const std::string& suffix) {
        auto all = service.requests(method, "");
        std::erase_if(all, [&](const auto& r) { return !r.path.ends_with(suffix); });
        return all;
    }

    std::filesystem::path dir;
    tools::WidgetService service;
};

TEST_F(ClientAttachmentProcessTest, KilledAfterTheIntentsWereGranted) {
    // The first upload hangs, so the kill lands after the intents were granted and stored.
    tools::Fault hang;
    hang.scope = {"PUT", "/api/widget/v1/uploads/", 1};
    hang.action = tools::Fault::Action::drop;
    hang.delay = 60s;
    service.inject(hang);
    ChildClient first(service.origin(), dir, "send");
    ASSERT_TRUE(awaitRequest("PUT", [](const std::string&) { return true; }));
    first.kill();

    auto send = storedSend();
    ASSERT_TRUE(send);
    ASSERT_EQ(send->uploads.size(), 2u);
    EXPECT_TRUE(send->uploads[0].intent && send->uploads[1].intent);
    EXPECT_FALSE(send->uploads[0].uploaded);
    auto operation = storedOperation();
    ASSERT_TRUE(operation && operation->messageId);

    service.clearFaults();
    service.clearRequests();
    ChildClient second(service.origin(), dir, "retry");
    ASSERT_EQ(second.wait(30s), 0) << second.output();
    EXPECT_EQ(second.output(), "accepted " + *operation->messageId + "\n");
    EXPECT_TRUE(requestsTo("POST", "/attachments/intents").empty());
    auto puts = service.requests("PUT", "");
    ASSERT_EQ(puts.size(), 2u);
    EXPECT_EQ(puts[0].bodyText(), "first file");
    EXPECT_EQ(puts[1].bodyText(), "second");
    EXPECT_EQ(storedSend(), std::nullopt);
    EXPECT_EQ(storedOperation(), std::nullopt);
}

TEST_F(ClientAttachmentProcessTest, ATextWithSurroundingSpacesSurvivesAKillWithIdenticalBytes) {
    // The message is committed, then its answer hangs until the process is killed.
    tools::Fault hang;
    hang.scope = {"POST", "/api/widget/v1/sessions/", 1};
    hang.action = tools::Fault::Action::drop;
    hang.afterCommit = true;
    hang.delay = 60s;
    service.inject(hang);
    ChildClient first(service.origin(), dir, "send");
    ASSERT_TRUE(
        awaitRequest("POST", [](const std::string& p) { return p.ends_with("/messages"); }));
    // Killed once the service has stored the message, while its answer is held.
    awaitStored(requestsTo("POST", "/messages").at(0), "Spaced text");
    first.kill();

    auto operation = storedOperation();
    ASSERT_TRUE(operation);
    EXPECT_EQ(operation->messageId, std::nullopt);
    auto sent = requestsTo("POST", "/messages");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(operation->requestBody, sent[0].body);
    EXPECT_NE(sent[0].bodyText().find(R"("message":"Spaced text")"), std::string::npos);

    service.clearFaults();
    ChildClient second(service.origin(), dir, "retry");
    ASSERT_EQ(second.wait(30s), 0) << second.output();
    sent = requestsTo("POST", "/messages");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].body, sent[0].body);
    EXPECT_EQ(sent[1].header("x-velmora-idempotency-key"), operation->idempotencyKey);
    EXPECT_EQ(service.requests("PUT", "").size(), 2u);
    EXPECT_EQ(storedSend(), std::nullopt);
    EXPECT_EQ(storedOperation(), std::nullopt);
}

} // namespace
} // namespace velmora::testing
