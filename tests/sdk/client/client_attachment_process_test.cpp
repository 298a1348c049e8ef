// Attachment work shared by processes on one store folder: recovery after the process that
// started it was killed (a new child finishes the work from the files alone), a start with files
// racing a plain start or another process's message, and flushes racing over the same pending
// files.
#include "detail/files/sending_mark.hpp"
#include "detail/json/json.hpp"
#include "session_start_child_client.hpp"
#include "support/child_process.hpp"
#include "support/run_to_end.hpp"
#include "support/temporary_directory.hpp"
#include "velmora/json_file_stores.hpp"
#include "velmora/transport.hpp"
#include "widget_service.hpp"

#include <boost/asio/use_future.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;

/// Lets the children waiting at `barrier` go once `count` of them are ready.
void release(const std::filesystem::path& barrier, std::ptrdiff_t count) {
    ASSERT_TRUE(pollUntil(30s, 1ms, [&] {
        return std::distance(std::filesystem::directory_iterator(barrier),
                             std::filesystem::directory_iterator()) == count;
    }));
    std::ofstream(barrier / "go");
}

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
        VelmoraJSONPendingAttachmentStore store(dir / "pending-attachments.json");
        return run(store.load("account-a"));
    }
    std::optional<VelmoraPendingAttachmentOperation> storedOperation() {
        VelmoraJSONPendingAttachmentOperationStore store(dir /
                                                         "pending-attachment-operations.json");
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

    // Marks whose entries are gone, left by processes killed long ago.
    std::ofstream(detail::SendingMark::pathFor(dir / "outbox.json", "sent-long-ago"));
    std::ofstream(
        detail::SendingMark::pathFor(dir / "pending-attachment-operations.json", "account-b"));

    service.clearFaults();
    service.clearRequests();
    ChildClient second(service.origin(), dir, "flush");
    ASSERT_EQ(second.wait(30s), 0) << second.output();
    // The files first; the outbox may hold the message again (its removal was not yet written).
    EXPECT_TRUE(second.output().starts_with("accepted " + *operation->messageId + "\n"))
        << second.output();
    for (const auto& item : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(item.path().filename().string().find(".sending-"), std::string::npos)
            << item.path();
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

TEST_F(ClientAttachmentProcessTest, TwoFlushesAtOnceUploadEachFileOnce) {
    // The message is accepted and its first upload fails for now: both files wait for a flush.
    service.failNext(503, std::nullopt, std::nullopt, {"PUT", "/api/widget/v1/uploads/", 1});
    ChildClient sender(service.origin(), dir, "send");
    ASSERT_EQ(sender.wait(30s), 1) << sender.output();
    const auto operation = storedOperation();
    ASSERT_TRUE(operation && operation->messageId);

    // Slow uploads, so that the two flushes overlap whoever goes first.
    service.clearRequests();
    service.delayNext(1s, {"PUT", "/api/widget/v1/uploads/", 2});
    const auto barrier = dir / "barrier";
    std::filesystem::create_directories(barrier);
    SessionStartChildClient first(service.origin(), dir, {"flush"}, "first", barrier,
                                  VELMORA_ATTACHMENT_CLIENT_CHILD);
    SessionStartChildClient second(service.origin(), dir, {"flush"}, "second", barrier,
                                   VELMORA_ATTACHMENT_CLIENT_CHILD);
    release(barrier, 2);
    ASSERT_EQ(first.wait(), 0) << first.output();
    ASSERT_EQ(second.wait(), 0) << second.output();

    const auto puts = service.requests("PUT", "");
    ASSERT_EQ(puts.size(), 2u);
    EXPECT_EQ(puts[0].bodyText(), "first file");
    EXPECT_EQ(puts[1].bodyText(), "second");
    // Each reports only what it sent itself: the files once, by one of them.
    const std::string accepted = "accepted " + *operation->messageId + "\n";
    EXPECT_NE(first.output() == accepted, second.output() == accepted)
        << first.output() << second.output();
    EXPECT_EQ(storedOperation(), std::nullopt);
}

TEST(ClientAttachmentRaceProcessTest, AStartWithFilesRacingAPlainStartNeverOrphansASession) {
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TemporaryDirectory folder("velmora-files-race-");
        const auto& dir = folder.path();
        tools::WidgetService service;
        service.start();
        const auto barrier = dir / "barrier";
        std::filesystem::create_directories(barrier);
        SessionStartChildClient withFiles(service.origin(), dir, {"start", "from-files"}, "files",
                                          barrier, VELMORA_ATTACHMENT_CLIENT_CHILD);
        SessionStartChildClient plain(service.origin(), dir, {"start", "from-plain"}, "plain",
                                      barrier);
        release(barrier, 2);
        const int filesStatus = withFiles.wait();
        const int plainStatus = plain.wait();
        EXPECT_TRUE(filesStatus == 0 || filesStatus == 3) << withFiles.output();
        EXPECT_TRUE(plainStatus == 0 || plainStatus == 3) << plain.output();
        EXPECT_FALSE(filesStatus == 3 && plainStatus == 3);
        VelmoraJSONPendingAttachmentOperationStore operations(dir /
                                                              "pending-attachment-operations.json");
        if (filesStatus == 3) {
            // The refused run keeps nothing for a later run to send.
            EXPECT_EQ(run(operations.load("account-a")), std::nullopt) << withFiles.output();
        }

        SessionStartChildClient flush(service.origin(), dir, {"flush"}, "flush", std::nullopt,
                                      VELMORA_ATTACHMENT_CLIENT_CHILD);
        EXPECT_EQ(flush.wait(), 0) << flush.output();
        EXPECT_EQ(startKeys(service).size(), 1u) << "a session the store does not keep";
        VelmoraJSONSessionStore sessions(dir / "sessions.json");
        EXPECT_TRUE(run(sessions.load("account-a")));
        EXPECT_EQ(run(operations.load("account-a")), std::nullopt);
        EXPECT_EQ(service.requests("PUT", "").size(), filesStatus == 0 ? 1u : 0u);
    }
}

/// The number of files on each of the visitor's messages of the session stored in `dir`, by text,
/// as the service holds them.
std::map<std::string, std::size_t> filesByText(const tools::WidgetService& service,
                                               const std::filesystem::path& dir) {
    VelmoraJSONSessionStore sessions(dir / "sessions.json");
    const auto session = run(sessions.load("account-a"));
    if (!session) {
        ADD_FAILURE() << "no session stored";
        return {};
    }
    VelmoraHTTPRequest read;
    read.method = "GET";
    read.url = service.origin() + "/api/widget/v1/sessions/" + session->sessionId +
               "/messages?integration=local-demo";
    read.headers = {{"Authorization", "Bearer host-token"},
                    {"x-velmora-client", "native-v1"},
                    {"x-velmora-session-token", session->sessionToken}};
    read.timeout = 10s;
    VelmoraURLSessionTransport transport;
    const auto answer = transport.send(std::move(read), boost::asio::use_future).get();
    const auto document = detail::parseJSON(std::string(answer.body.begin(), answer.body.end()));
    std::map<std::string, std::size_t> files;
    for (const auto& message : document.at("messages").as_array()) {
        if (message.at("authorKind") != "customer")
            continue;
        const auto* attachments = message.as_object().if_contains("attachments");
        files[std::string(message.at("bodyText").as_string())] =
            attachments ? attachments->as_array().size() : 0;
    }
    return files;
}

TEST(ClientAttachmentRaceProcessTest, AStartsFileGoesOnItsOwnMessageWhateverAnotherProcessSends) {
    // The start's first read of its conversation is held while another process resumes the
    // stored session and sends a message into it, so that the conversation the start reads ends
    // with that message. The start either goes on once the read returns, or is killed while it
    // waits and a flush finishes its file.
    for (int round = 0; round < 4; ++round) {
        const bool killed = round % 2 == 1;
        SCOPED_TRACE(std::string("round ") + std::to_string(round) +
                     (killed ? ", killed" : ", going on"));
        TemporaryDirectory folder("velmora-files-message-race-");
        const auto& dir = folder.path();
        tools::WidgetService service;
        service.start();
        service.delayNext(killed ? 60s : 3s, {"GET", "/api/widget/v1/sessions/", 1});
        SessionStartChildClient start(service.origin(), dir, {"start", "Opening with a file"},
                                      "start", std::nullopt, VELMORA_ATTACHMENT_CLIENT_CHILD);
        ASSERT_TRUE(pollUntil(20s, 5ms, [&] {
            return !service.requests("GET", "/api/widget/v1/sessions/").empty();
        })) << start.output();
        SessionStartChildClient other(service.origin(), dir, {"start", "Sent meanwhile"}, "other");
        ASSERT_EQ(other.wait(), 0) << other.output();
        if (killed) {
            start.kill();
            EXPECT_EQ(start.wait(), -1);
            SessionStartChildClient flush(service.origin(), dir, {"flush"}, "flush", std::nullopt,
                                          VELMORA_ATTACHMENT_CLIENT_CHILD);
            ASSERT_EQ(flush.wait(), 0) << flush.output();
        } else {
            ASSERT_EQ(start.wait(), 0) << start.output();
        }
        EXPECT_EQ(filesByText(service, dir),
                  (std::map<std::string, std::size_t>{{"Opening with a file", 1},
                                                      {"Sent meanwhile", 0}}));
        VelmoraJSONPendingAttachmentOperationStore operations(dir /
                                                              "pending-attachment-operations.json");
        EXPECT_EQ(run(operations.load("account-a")), std::nullopt);
    }
}

} // namespace
} // namespace velmora::testing
