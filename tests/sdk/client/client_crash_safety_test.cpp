/*
 * Checks that sends survive a hard kill of the host process between being stored and being
 * acknowledged. Each test points a harness and a separate crash child at one temporary folder of
 * JSON file stores. The child gets the service origin, that folder and a mode word as arguments.
 * It is then either killed by the test once its POST reaches the test service (runAndKill) or left
 * to kill itself (runToItsEnd). The harness's own client resumes or flushes from the same files,
 * and the test checks the service's recorded requests, bodies and idempotency keys, and that the
 * stores end empty.
 */
#include "client_harness.hpp"
#include "support/child_process.hpp"
#include "velmora/json_file_stores.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;
using tools::FaultScope;

/// The crash child's command line.
std::vector<std::string> crashChild(std::vector<std::string> args) {
    // The VELMORA_CRASH_CHILD macro names the executable, so it becomes the first element of the
    // command line, ahead of the mode arguments the caller passes.
    args.insert(args.begin(), VELMORA_CRASH_CHILD);
    return args;
}

/// Runs the crash child and kills it once the service has received its request.
void runAndKill(tools::WidgetService& service, const std::string& pathPrefix,
                std::vector<std::string> args) {
    // The delay is armed before the child starts, so the child's matching POST is held for three
    // seconds. That keeps the request unanswered while the poll below sees it and the kill lands,
    // so the child dies with its send unacknowledged.
    service.delayNext(std::chrono::milliseconds(3000), FaultScope{"POST", pathPrefix});
    ChildProcess child(crashChild(std::move(args)));
    ASSERT_GE(child.pid(), 0);
    // Checks every 5 ms, for at most 10 s, whether the service has recorded a POST under the
    // prefix; that record is the only sign that the child's request is in flight.
    pollUntil(std::chrono::seconds(10), std::chrono::milliseconds(5),
              [&] { return !service.requests("POST", pathPrefix).empty(); });
    // pollUntil can also return by timing out, so this turns a child that never sent into a
    // failure instead of killing it blindly.
    ASSERT_FALSE(service.requests("POST", pathPrefix).empty()) << "the child sent nothing";
    // kill returns the wait status; WIFSIGNALED tells apart a child that died by the signal from
    // one that had already exited on its own.
    const int status = child.kill();
    EXPECT_TRUE(WIFSIGNALED(status));
}

/// Runs the crash child to its end (it kills itself).
void runToItsEnd(std::vector<std::string> args) {
    ChildProcess child(crashChild(std::move(args)));
    ASSERT_GE(child.pid(), 0);
    const int status = child.wait();
    // In this mode the child is expected to end by SIGKILL after its own steps, so a normal exit
    // means it stopped before reaching that point.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child did not get as far as its kill";
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

// The process id plus a steady-clock tick count makes the folder name unique across concurrent
// test processes. Each test declares it before the harness, so it is destroyed after the harness
// and the stores are gone before remove_all deletes their files.
struct TempDir {
    fs::path path = fs::temp_directory_path() /
                    ("velmora-crash-" + std::to_string(::getpid()) + "-" +
                     std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    TempDir() { fs::create_directories(path); }
    ~TempDir() { fs::remove_all(path); }
};

// The bool adds as 0 or 1, so the result counts customer messages whose body matches exactly. A
// count of 1 is how the tests tell a message that arrived from one that was lost (0) or duplicated
// (2).
int customerMessages(const VelmoraSnapshot& snapshot, const std::string& text) {
    int n = 0;
    for (const auto& m : snapshot.messages)
        n += m.authorKind == "customer" && m.bodyText == text;
    return n;
}

// The child is killed while its session-start POST is held. Resuming from the same folder must
// resend the stored start with an identical body and the stored key, yield exactly one customer
// message, and leave no pending start for the account.
TEST(ClientCrashSafetyTest, KilledDuringTheFirstMessageResumesWithTheStoredStart) {
    TempDir dir;
    ClientHarness::Settings settings;
    settings.accountScope = "crash-account";
    settings.token = "crash-token";
    // The harness uses the same account scope and folder as the child, so it reads the pending
    // start the child wrote.
    ClientHarness h(settings, ClientStores::inFolder(dir.path));
    runAndKill(h.service, "/api/widget/v1/sessions",
               {h.service.origin(), dir.path.string(), "start"});

    auto resumed = h.run(call<"resumeSession">(*h.core));
    ASSERT_TRUE(resumed);
    auto posts = h.service.requests("POST", "/api/widget/v1/sessions");
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].body, posts[1].body);
    EXPECT_EQ(posts[1].header("x-velmora-idempotency-key"), "crash-start-key-0001");
    auto snapshot = h.onStrand([c = h.core] { return call<"currentSnapshot">(*c); });
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(customerMessages(*snapshot, "Hello from a host that dies"), 1);
    EXPECT_EQ(h.run(h.stores.pendingSessionStarts->load("crash-account")), std::nullopt);
}

TEST(ClientCrashSafetyTest, KilledDuringAMessageFlushesTheStoredEntryOnce) {
    TempDir dir;
    ClientHarness::Settings settings;
    settings.accountScope = "crash-account";
    settings.token = "crash-token";
    ClientHarness h(settings, ClientStores::inFolder(dir.path));
    // The session is made directly against the service, so its id and token can be handed to the
    // child and later restored in the harness.
    auto session = h.createServiceSession();
    const std::string messages = "/api/widget/v1/sessions/" + session.sessionId + "/messages";
    runAndKill(h.service, messages,
               {h.service.origin(), dir.path.string(), "message", session.sessionId,
                session.sessionToken});

    h.run(call<"restoreSession">(*h.core, session));
    // One entry flushed means the child's message was in the outbox file when it died and is sent
    // once more, not twice.
    auto sent = h.run(call<"flushOutbox">(*h.core));
    EXPECT_EQ(sent.size(), 1u);
    auto posts = h.service.requests("POST", messages);
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].body, posts[1].body);
    EXPECT_EQ(posts[1].header("x-velmora-idempotency-key"), "crash-message-key-01");
    auto snapshot = h.run(call<"refresh">(*h.core));
    EXPECT_EQ(customerMessages(snapshot, "A message that must arrive once"), 1);
    EXPECT_TRUE(h.run(h.stores.outbox->load()).empty());
}

TEST(ClientCrashSafetyTest, StoredMetadataIsNeverTooDeepToBeReadAfterARestart) {
    TempDir dir;
    ClientHarness h(ClientHarness::Settings{}, ClientStores::inFolder(dir.path));
    h.run(call<"restoreSession">(*h.core, h.createServiceSession()));
    // The prefix covers every per-session messages path, so the fault and the counts below apply
    // whatever the session id.
    const FaultScope messages{"POST", "/api/widget/v1/sessions/"};
    auto message = [](std::size_t depth) {
        VelmoraMessageInput input{"Hello", {}, {}, nestedMetadata(depth), {}, {}};
        return input;
    };

    // As deep as allowed: stored, and kept after a retryable failure.
    h.service.failNext(503, std::nullopt, std::nullopt, messages);
    // Depth 500 is the deepest the test treats as allowed. The 503 makes the send fail with http,
    // but the entry must stay stored for a later flush.
    EXPECT_EQ(expectVelmoraError([&] { h.run(call<"sendMessage">(*h.core, message(500))); }).code(),
              VelmoraErrorCode::http);
    // Deeper: refused before it is stored or sent.
    const auto posts = h.service.requests("POST", "/api/widget/v1/sessions/").size();
    EXPECT_EQ(expectVelmoraError([&] { h.run(call<"sendMessage">(*h.core, message(600))); }),
              VelmoraError(VelmoraErrorCode::fieldInvalid, std::nullopt, std::nullopt,
                           "Metadata is nested too deeply."));
    EXPECT_EQ(h.service.requests("POST", "/api/widget/v1/sessions/").size(), posts);

    // A restart reads the file afresh: the entry is all there, and it still sends.
    VelmoraJSONFileOutboxStore reopened(dir.path / "outbox.json");
    const auto entries = h.run(reopened.load());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].input.metadata, nestedMetadata(500));
    EXPECT_EQ(h.run(call<"flushOutbox">(*h.core)).size(), 1u);
}

// In this mode the child gets two messages accepted and then kills itself, possibly before
// removing them from its outbox. Any entry still stored must be resent under its original key with
// its original body, so the service sees no new message and each text appears once.
TEST(ClientCrashSafetyTest, KilledJustAfterAcceptanceLosesNothingAndDuplicatesNothing) {
    TempDir dir;
    ClientHarness::Settings settings;
    settings.accountScope = "crash-account";
    settings.token = "crash-token";
    ClientHarness h(settings, ClientStores::inFolder(dir.path));
    auto session = h.createServiceSession();
    const std::string messages = "/api/widget/v1/sessions/" + session.sessionId + "/messages";
    runToItsEnd({h.service.origin(), dir.path.string(), "accepted", session.sessionId,
                 session.sessionToken});
    // Both of the child's messages reached the service before its kill.
    ASSERT_EQ(h.service.requests("POST", messages).size(), 2u);

    // Whatever removal the kill cut short is sent again under its own key, and recognised.
    h.run(call<"restoreSession">(*h.core, session));
    const auto resent = h.run(call<"flushOutbox">(*h.core));
    auto posts = h.service.requests("POST", messages);
    // Every request after the first two is one flushed entry, so the totals must agree.
    EXPECT_EQ(posts.size(), 2u + resent.size());
    std::map<std::string, std::set<std::string>> bodiesByKey;
    for (const auto& post : posts)
        bodiesByKey[post.header("x-velmora-idempotency-key").value_or("")].insert(post.bodyText());
    // Exactly two keys means a resend reused an existing key rather than making a third.
    ASSERT_EQ(bodiesByKey.size(), 2u);
    for (const auto& [key, bodies] : bodiesByKey)
        EXPECT_EQ(bodies.size(), 1u) << key << " was sent with different bodies";
    // The second message's save carried the first one's removal to the disk.
    EXPECT_LE(resent.size(), 1u);

    auto snapshot = h.run(call<"refresh">(*h.core));
    EXPECT_EQ(customerMessages(snapshot, "Accepted before the crash: crash-accepted-key-1"), 1);
    EXPECT_EQ(customerMessages(snapshot, "Accepted before the crash: crash-accepted-key-2"), 1);
    EXPECT_TRUE(h.run(h.stores.outbox->load()).empty());
    // Reading the file through a fresh store checks the bytes on disk as well as the harness
    // store's view.
    EXPECT_TRUE(h.run(VelmoraJSONFileOutboxStore(dir.path / "outbox.json").load()).empty());
}

} // namespace
} // namespace velmora::testing
