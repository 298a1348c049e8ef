/*
 * Exercises the client core's resume path and its reconciliation of a stored attachment operation
 * against the scripted fake service that ClientHarness holds. Each test seeds the session,
 * pending-start or pending-attachment stores and queues one-shot answers, failures or delays for a
 * request scope. It then runs a core call and checks four things: the returned value or error, the
 * ordered event names read from a subscription, the requests the fake service recorded, and what
 * the stores hold afterwards. The first event after subscribing is read and dropped, so later
 * sequences hold only what the call under test caused.
 */
#include "client_harness.hpp"

#include <gtest/gtest.h>

namespace velmora::testing {
namespace {

using tools::FaultScope;

// Reads n events in arrival order and returns their describe() names, so a test can compare a
// whole ordered sequence with one EXPECT_EQ; n of 0 gives an empty vector.
std::vector<std::string> take(AsyncStream<VelmoraEvent>& stream, int n) {
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i)
        names.push_back(describe(ClientHarness::nextEvent(stream)));
    return names;
}

// Scopes passed to failNext, answerNext and delayNext so a scripted reply lands on the message
// read of a session or on the resume POST rather than on another request.
const FaultScope kMessagesRead{"GET", "/api/widget/v1/sessions/"};
const FaultScope kResume{"POST", "/api/widget/v1/sessions/resume"};

// The scripted resume answer has a sessionId but no sessionToken, and resumeSession is expected to
// return nullopt and leave the session store empty.
TEST(ClientResumeTest, NothingStoredAndNothingToResume) {
    ClientHarness h;
    auto stream = h.subscribe();
    // Drops the event the subscription delivers first, so the take below sees only the events
    // resumeSession emits.
    take(stream, 1);
    h.service.answerNext(200, R"({"ok":true,"sessionId":"s_9"})", "application/json", kResume);
    EXPECT_EQ(h.run(call<"resumeSession">(*h.core)), std::nullopt);
    EXPECT_EQ(
        take(stream, 3),
        (std::vector<std::string>{"sessionCleared", "loading(starting-session)", "loading(idle)"}));
    // Nothing was stored, so the one resume request carries no session token header and an empty
    // body.
    auto resumes = h.service.requests("POST", "/api/widget/v1/sessions/resume");
    ASSERT_EQ(resumes.size(), 1u);
    EXPECT_EQ(resumes[0].header("x-velmora-session-token"), std::nullopt);
    EXPECT_TRUE(resumes[0].body.empty());
    EXPECT_EQ(h.run(h.stores.sessions->load("account-a")), std::nullopt);
}

// A stored session is restored directly: its messages are read (loading-messages, snapshot) and no
// resume POST is sent.
TEST(ClientResumeTest, StoredSessionIsRestoredWithoutAskingTheService) {
    ClientHarness h;
    auto session = h.createServiceSession();
    h.run(h.stores.sessions->save(session, "account-a"));
    auto stream = h.subscribe();
    take(stream, 1);
    EXPECT_EQ(h.run(call<"resumeSession">(*h.core)), session);
    EXPECT_EQ(take(stream, 6), (std::vector<std::string>{
                                   "sessionCleared", "loading(starting-session)", "sessionStarted",
                                   "loading(loading-messages)", "snapshot", "loading(idle)"}));
    EXPECT_TRUE(h.service.requests("POST", "/api/widget/v1/sessions/resume").empty());
}

// The stale session's message read fails with 401 session_expired, which clears it; the core then
// asks the service once, and the answer built from the live session becomes the result and is
// saved.
TEST(ClientResumeTest, ExpiredStoredSessionFallsBackToTheServiceOnce) {
    ClientHarness h;
    auto current = h.createServiceSession();
    VelmoraSession stale{"s_stale", std::nullopt, "stale-token"};
    h.run(h.stores.sessions->save(stale, "account-a"));
    auto stream = h.subscribe();
    take(stream, 1);
    // Two replies are queued: the 401 falls on the stale session's message read, and the resume
    // answer carries the live session's id and token.
    h.service.failNext(401, std::string("session_expired"), std::nullopt, kMessagesRead);
    h.service.answerNext(200,
                         R"({"ok":true,"sessionId":")" + current.sessionId +
                             R"(","sessionToken":")" + current.sessionToken + R"("})",
                         "application/json", kResume);
    auto resumed = h.run(call<"resumeSession">(*h.core));
    ASSERT_TRUE(resumed);
    EXPECT_EQ(resumed->sessionId, current.sessionId);
    EXPECT_EQ(take(stream, 11),
              (std::vector<std::string>{
                  "sessionCleared", "loading(starting-session)", "sessionStarted",
                  "loading(loading-messages)", "error(session-expired)", "loading(idle)",
                  "sessionCleared", // the stale session is gone again
                  "sessionStarted", "loading(loading-messages)", "snapshot", "loading(idle)"}));
    // The store now holds the resumed session in place of the stale one.
    EXPECT_EQ(h.run(h.stores.sessions->load("account-a"))->sessionId, current.sessionId);
    EXPECT_EQ(h.service.requests("POST", "/api/widget/v1/sessions/resume").size(), 1u);
}

TEST(ClientResumeTest, RetryableStatusOnTheStoredSessionFailsTheResume) {
    ClientHarness h;
    auto session = h.createServiceSession();
    h.run(h.stores.sessions->save(session, "account-a"));
    h.service.failNext(503, std::nullopt, std::nullopt, kMessagesRead);
    // A 503 on the stored session's message read is raised out of resumeSession with that status,
    // and no resume request is made.
    EXPECT_EQ(expectVelmoraError([&] { h.run(call<"resumeSession">(*h.core)); }).status(), 503);
    EXPECT_TRUE(h.service.requests("POST", "/api/widget/v1/sessions/resume").empty());
    // A 404 is not retryable: that one falls back to the service.
    h.service.failNext(404, std::nullopt, std::nullopt, kMessagesRead);
    // The second call runs on the same harness; the resume POST has no queued answer here, and the
    // count of one below shows the fallback reached the service.
    EXPECT_NO_THROW(h.run(call<"resumeSession">(*h.core)));
    EXPECT_EQ(h.service.requests("POST", "/api/widget/v1/sessions/resume").size(), 1u);
}

// A stored pending start takes precedence over the stored session s_old: its saved bytes are
// posted to create a session, s_old's messages are never read, the pending start is removed and
// the new session is saved.
TEST(ClientResumeTest, PendingStartWinsOverTheStoredSessionWithItsStoredBytes) {
    ClientHarness h;
    h.run(h.stores.sessions->save(VelmoraSession{"s_old", std::nullopt, "old"}, "account-a"));
    const std::string body =
        R"({"idempotencyKey":"pending-key-0000001","integrationPublicId":"local-demo","locale":"en","message":"Left behind","startedAt":"2026-01-01T00:00:00Z"})";
    // The Data bytes are what must go out on the wire; the input copy repeats the message and key.
    h.run(h.stores.pendingSessionStarts->save(VelmoraPendingSessionStart{
        "account-a", "pending-key-0000001", Data(body.begin(), body.end()),
        VelmoraSessionStartInput{"Left behind", "pending-key-0000001", {}, {}, {}, {}, {}},
        "2026-01-01T00:00:00Z"}));
    auto resumed = h.run(call<"resumeSession">(*h.core));
    ASSERT_TRUE(resumed);
    EXPECT_NE(resumed->sessionId, "s_old");
    auto posts = h.service.requests("POST", "/api/widget/v1/sessions");
    ASSERT_EQ(posts.size(), 1u);
    // Byte equality with the stored body shows the request was not re-encoded from the input.
    EXPECT_EQ(posts[0].bodyText(), body);
    EXPECT_TRUE(h.service.requests("GET", "/api/widget/v1/sessions/s_old").empty());
    EXPECT_EQ(h.run(h.stores.pendingSessionStarts->load("account-a")), std::nullopt);
    // The saved record is compared with the result through asStored.
    EXPECT_EQ(h.run(h.stores.sessions->load("account-a")), h.asStored(*resumed));
}

// A session start left by a run against another service is not sent to this one: the resume
// fails with an error that names its service, and the start stays stored.
TEST(ClientResumeTest, PendingStartOfAnotherServiceIsNeverSentHere) {
    ClientHarness h;
    const std::string body =
        R"({"idempotencyKey":"pending-key-0000001","integrationPublicId":"local-demo","locale":"en","message":"Left behind","startedAt":"2026-01-01T00:00:00Z"})";
    VelmoraPendingSessionStart start{
        "account-a", "pending-key-0000001", Data(body.begin(), body.end()),
        VelmoraSessionStartInput{"Left behind", "pending-key-0000001", {}, {}, {}, {}, {}},
        "2026-01-01T00:00:00Z"};
    // Setting apiOrigin and integrationId ties this start to a service other than the harness's
    // own, so resumeSession refuses it.
    start.apiOrigin = "http://localhost:1";
    start.integrationId = "local-demo";
    h.run(h.stores.pendingSessionStarts->save(start));

    auto error = expectVelmoraError([&] { h.run(call<"resumeSession">(*h.core)); });
    EXPECT_EQ(error.code(), VelmoraErrorCode::invalidConfig);
    EXPECT_NE(error.message().find("http://localhost:1"), std::string::npos) << error.message();
    EXPECT_TRUE(h.service.requests("POST", "/api/widget/v1/sessions").empty());
    // The refused start is still stored, field for field.
    EXPECT_EQ(h.run(h.stores.pendingSessionStarts->load("account-a")), start);
}

// The resume answer is held back for 2000 ms; once the request has reached the service,
// resetSession is called, so the reset lands while the request is in flight.
TEST(ClientResumeTest, ResetDuringTheResumeRequestEndsIt) {
    ClientHarness h;
    h.service.delayNext(std::chrono::milliseconds(2000), kResume);
    auto resume = h.spawn(call<"resumeSession">(*h.core));
    // The wait is bounded at 200 polls of 5 ms; if the request never shows up, the loop ends and
    // the checks below decide.
    for (int i = 0; i < 200 && h.service.requests("POST", "/api/widget/v1/sessions/resume").empty();
         ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    auto stream = h.subscribe();
    take(stream, 1);
    h.run(call<"resetSession">(*h.core));
    auto error = expectVelmoraError([&] { resume.get(); });
    EXPECT_EQ(error.code(), VelmoraErrorCode::sessionExpired);
    // After the reset only sessionCleared and loading(idle) appear, and the 100 ms quiet check
    // shows the late resume answer starts no session.
    EXPECT_EQ(take(stream, 2), (std::vector<std::string>{"sessionCleared", "loading(idle)"}));
    EXPECT_FALSE(ClientHarness::hasEventWithin(stream, std::chrono::milliseconds(100)));
}

} // namespace
} // namespace velmora::testing

namespace velmora::testing {
namespace {

// Builds a pending attachment operation for account-a with the fixed key operation-key-00001 and
// the given body bytes. A message input is attached only for the message kind; the session and
// message ids are the caller's.
VelmoraPendingAttachmentOperation operation(VelmoraPendingAttachmentOperationKind kind,
                                            std::optional<std::string> sessionId,
                                            std::optional<std::string> messageId,
                                            std::string body = "{}") {
    return VelmoraPendingAttachmentOperation{
        "account-a",
        kind,
        "operation-key-00001",
        Data(body.begin(), body.end()),
        std::nullopt,
        kind == VelmoraPendingAttachmentOperationKind::message
            ? std::optional<VelmoraMessageInput>(
                  VelmoraMessageInput{"With a file", {}, {}, {}, {}, {}})
            : std::nullopt,
        {},
        std::move(sessionId),
        std::move(messageId),
        "2026-01-01T00:00:00Z"};
}

// Runs on one harness with a restored session; each step replaces the stored operation and calls
// reconcilePendingOperation with the generation current at that moment.
TEST(ClientReconciliationTest, BringsTheStoredOperationInLineWithTheSession) {
    using Kind = VelmoraPendingAttachmentOperationKind;
    ClientHarness h;
    auto session = h.createServiceSession();
    h.run(call<"restoreSession">(*h.core, session));
    // The generation is read on the core's strand each time it is needed, not captured once.
    auto generation = [&] {
        return h.onStrand([c = h.core] { return c->sessions().generation(); });
    };
    auto reconcile = [&] { h.run(h.core->attachments().reconcilePendingOperation(generation())); };
    auto stored = [&] { return h.run(h.stores.pendingAttachmentOperations->load("account-a")); };

    // Nothing stored: nothing happens.
    EXPECT_NO_THROW(reconcile());
    EXPECT_EQ(stored(), std::nullopt);

    // A start that already knows its message keeps it; the session is filled in.
    h.run(h.stores.pendingAttachmentOperations->save(
        operation(Kind::sessionStart, std::nullopt, std::string("m_known"))));
    // A session start that already names its message gets the current session id filled in and
    // keeps m_known.
    reconcile();
    EXPECT_EQ(stored()->sessionId, session.sessionId);
    EXPECT_EQ(stored()->messageId, "m_known");

    // A message whose acceptance was never recorded is sent once more with its stored bytes
    // and key, and the accepted identifier is kept.
    const std::string body =
        R"({"idempotencyKey":"operation-key-00001","integrationPublicId":"local-demo","locale":"en","message":"With a file","startedAt":"2026-01-01T00:00:00Z"})";
    h.run(h.stores.pendingAttachmentOperations->remove("account-a"));
    h.run(h.stores.pendingAttachmentOperations->save(
        operation(Kind::message, session.sessionId, std::nullopt, body)));
    // A retryable failure leaves the operation, its one durable record, as it was: nothing is
    // written to the outbox.
    h.service.failNext(503, std::nullopt, std::nullopt,
                       {"POST", "/api/widget/v1/sessions/" + session.sessionId});
    EXPECT_EQ(expectVelmoraError(reconcile).status(), 503);
    EXPECT_TRUE(h.run(h.stores.outbox->load()).empty());
    // After the failure the operation still has no message id, so the next reconcile sends it
    // again.
    EXPECT_EQ(stored()->messageId, std::nullopt);
    // Clears the recorded requests so the count below sees only the retry.
    h.service.clearRequests();
    reconcile();
    EXPECT_TRUE(h.run(h.stores.outbox->load()).empty());
    auto posts = h.service.requests("POST", "/api/widget/v1/sessions/" + session.sessionId);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].bodyText(), body);
    EXPECT_EQ(posts[0].header("x-velmora-idempotency-key"), "operation-key-00001");
    // The accepted message id from the retry has been written into the stored operation.
    ASSERT_TRUE(stored()->messageId);
    reconcile(); // known now: no second request
    EXPECT_EQ(h.service.requests("POST", "/api/widget/v1/sessions/" + session.sessionId).size(),
              1u);

    // A message without its session is refused and kept as it was.
    h.run(h.stores.pendingAttachmentOperations->remove("account-a"));
    // A message operation with no session id is refused with sessionExpired and the fixed message,
    // and the record stays stored.
    h.run(h.stores.pendingAttachmentOperations->save(
        operation(Kind::message, std::nullopt, std::nullopt)));
    auto error = expectVelmoraError(reconcile);
    EXPECT_EQ(error.code(), VelmoraErrorCode::sessionExpired);
    EXPECT_EQ(error.message(), "The pending message belongs to a different session.");
    EXPECT_TRUE(stored());

    // Files of another session can never be sent (its proof is gone): they are given back once,
    // with their upload progress, and the session goes on. What is given up stays, marked so
    // (never sent), until the caller has told it; then it goes.
    const VelmoraPendingAttachmentOperation earlier[] = {
        operation(Kind::message, std::string("s_other"), std::nullopt),
        operation(Kind::sessionStart, std::string("s_other"), std::nullopt),
    };
    // Both kinds, each naming s_other and paired with a pending send for s_other, go through the
    // same steps: reconcile does not throw and marks the operation with a refusal.
    for (const auto& o : earlier) {
        h.run(h.stores.pendingAttachmentOperations->remove("account-a"));
        h.run(h.stores.pendingAttachmentOperations->save(o));
        h.run(h.stores.pendingAttachmentSends->save(
            VelmoraPendingAttachmentSend{.accountScope = "account-a",
                                         .sessionId = "s_other",
                                         .messageId = "m_other",
                                         .attachments = {},
                                         .uploads = {},
                                         .createdAt = "2026-01-01T00:00:00Z"}));
        EXPECT_NO_THROW(reconcile());
        ASSERT_TRUE(stored());
        EXPECT_TRUE(stored()->refusal);
        // takeSettled on the strand takes the notice before forgetTold runs, and only after that
        // are the operation and the pending send gone from the stores.
        const auto word = h.onStrand([c = h.core] { return c->attachments().takeSettled(); });
        h.run(h.core->outbox().forgetTold());
        EXPECT_EQ(stored(), std::nullopt);
        EXPECT_EQ(h.run(h.stores.pendingAttachmentSends->load("account-a")), std::nullopt);
        ASSERT_TRUE(word);
        EXPECT_EQ(word->word.code(), VelmoraErrorCode::sessionExpired);
        EXPECT_EQ(word->word.message(),
                  "The files of a message of an earlier session were not sent: "
                  "that session is no longer this device's.");
        // The message never taken goes with them, and is named.
        EXPECT_EQ(word->word.sendStage(), VelmoraSendStage::notTaken);
        ASSERT_TRUE(word->message);
        // The message that was never accepted is named by its operation key.
        EXPECT_EQ(word->message->id, "operation-key-00001");
    }
}

} // namespace
} // namespace velmora::testing
