/*
 * Tests of opening a conversation with its first message. Each test drives the core's
 * "startSession", "resumeSession" or recovery calls against a scripted widget service, then checks
 * three things: the requests the service got, the events on a subscription, and what the session
 * and pending-start stores hold. The pending start ties these together. It is stored before the
 * request goes out, resent with the same bytes and idempotency key on a repeat or a resume, and
 * removed once the session is stored or the start is given up. A second namespace block swaps in a
 * session store whose saves fail, covering a start the service accepted but the client could not
 * keep.
 */
#include "client_harness.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>

namespace velmora::testing {
namespace {

using tools::FaultScope;

// Only the message and the optional key are set; the other five fields of the input stay empty.
VelmoraSessionStartInput startInput(std::string message, std::optional<std::string> key = {}) {
    return VelmoraSessionStartInput{std::move(message), std::move(key), {}, {}, {}, {}, {}};
}

// Nests metadata and prefill fields to the given depths; callers pass 501 on one side and 1 on the
// other, so each case exceeds only one limit.
VelmoraSessionStartInput deepStart(std::size_t metadataDepth, std::size_t fieldsDepth) {
    auto input = startInput("Hello");
    input.metadata = nestedMetadata(metadataDepth);
    input.prefill = VelmoraPrefill{{}, {}, {}, {}, nestedMetadata(fieldsDepth)};
    return input;
}

// Reads exactly n events in order and returns their descriptions, so a test can compare a whole
// run of events with one vector.
std::vector<std::string> take(AsyncStream<VelmoraEvent>& stream, int n) {
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i)
        names.push_back(describe(ClientHarness::nextEvent(stream)));
    return names;
}

// Scopes injected faults to the session-start POST, so failNext, answerNext and delayNext affect
// that request only.
const FaultScope kSessions{"POST", "/api/widget/v1/sessions"};

TEST(ClientSessionStartTest, FirstMessageStartsTheConversationDurably) {
    ClientHarness h;
    auto stream = h.subscribe();
    // Drops the subscription's first state, so the next reads see only events caused by this
    // start.
    take(stream, 1);
    // The surrounding spaces and newline let the test check that the sent message is trimmed to
    // "Hello there".
    auto session =
        h.run(call<"startSession">(*h.core, startInput("  Hello there \n", "start-key-000000001")));

    EXPECT_EQ(take(stream, 6), (std::vector<std::string>{
                                   "sessionCleared", "loading(starting-session)", "sessionStarted",
                                   "loading(loading-messages)", "snapshot", "loading(idle)"}));
    // Exactly one start request: a durable start stores its pending record first but still sends
    // just once.
    auto posts = h.service.requests("POST", "/api/widget/v1/sessions");
    ASSERT_EQ(posts.size(), 1u);
    // Only the prefix is compared, up to the opening quote of startedAt, because the time value
    // varies from run to run.
    const auto& body = posts[0].bodyText();
    // Sorted keys; the message trimmed; the key in the body and in the header.
    EXPECT_EQ(
        body.find(
            R"({"idempotencyKey":"start-key-000000001","integrationPublicId":"local-demo","locale":"en","message":"Hello there","startedAt":")"),
        0u)
        << body;
    EXPECT_EQ(body.find("turnstileToken"), std::string::npos);
    EXPECT_EQ(posts[0].header("x-velmora-idempotency-key"), "start-key-000000001");
    // After success the pending start is gone and the stored session equals the returned one in
    // stored form.
    EXPECT_EQ(h.run(h.stores.pendingSessionStarts->load("account-a")), std::nullopt);
    EXPECT_EQ(h.run(h.stores.sessions->load("account-a")), h.asStored(session));
    EXPECT_EQ(h.onStrand([c = h.core] { return call<"currentSession">(*c); }), session);
    EXPECT_TRUE(
        h.onStrand([c = h.core] { return call<"currentCustomerMessageId">(*c).has_value(); }));
}

// Every invalid input must fail with fieldInvalid before any request is sent, anything is stored
// or any event is emitted.
TEST(ClientSessionStartTest, ChecksBeforeAnythingHappens) {
    ClientHarness h;
    auto stream = h.subscribe();
    take(stream, 1);
    struct Case {
        VelmoraSessionStartInput input;
        std::string message;
    };
    // "  a  " trims to one character; "e" with a combining accent counts as one character; "short"
    // and a key ending in a newline fail the key check; depth 501 exceeds the nesting limit.
    const Case cases[] = {
        {startInput("  a  "), "Message text must contain at least two characters."},
        {startInput("e\u0301"), "Message text must contain at least two characters."},
        {startInput("Hello", "short"), "Idempotency key is invalid."},
        {startInput("Hello", "start-key-000000001\n"), "Idempotency key is invalid."},
        {deepStart(501, 1), "Metadata is nested too deeply."},
        {deepStart(1, 501), "Prefill fields are nested too deeply."},
    };
    for (const auto& c : cases) {
        auto error = expectVelmoraError([&] { h.run(call<"startSession">(*h.core, c.input)); });
        EXPECT_EQ(error.code(), VelmoraErrorCode::fieldInvalid);
        EXPECT_EQ(error.message(), c.message);
    }
    // The refusals sent nothing and left no pending start behind.
    EXPECT_TRUE(h.service.requests().empty());
    EXPECT_EQ(h.run(h.stores.pendingSessionStarts->load("account-a")), std::nullopt);
    // Two emoji are two characters.
    EXPECT_NO_THROW(h.run(call<"startSession">(*h.core, startInput("\U0001F44B\U0001F600"))));
    // The refused starts announced nothing: the first event queued is this start's.
    EXPECT_EQ(take(stream, 1), std::vector<std::string>{"sessionCleared"});
}

// The 503 makes the start fail after its pending record is stored, so the generated key can be
// read back from the store.
TEST(ClientSessionStartTest, WithoutAKeyAnUpperCaseUuidIsSentAndStored) {
    ClientHarness h;
    h.service.failNext(503, std::nullopt, std::nullopt, kSessions);
    EXPECT_THROW(h.run(call<"startSession">(*h.core, startInput("Hello"))), VelmoraError);
    auto pending = h.run(h.stores.pendingSessionStarts->load("account-a"));
    ASSERT_TRUE(pending);
    const auto& key = pending->idempotencyKey;
    // 36 characters is the textual UUID form: 32 hex digits and four hyphens.
    ASSERT_EQ(key.size(), 36u);
    // The generated key is written into the stored input as well, so a later resend reuses it
    // rather than making a new one.
    EXPECT_EQ(key, pending->input.idempotencyKey);
    for (char c : key)
        EXPECT_FALSE(c >= 'a' && c <= 'z') << key;
    EXPECT_EQ(h.service.requests("POST", "/api/widget/v1/sessions")[0].header(
                  "x-velmora-idempotency-key"),
              key);
}

// A manual clock lets the test move time between the two calls, so a rebuilt body would get a
// different startedAt.
TEST(ClientSessionStartTest, RetryableFailureKeepsTheStartAndARepeatSendsTheSameBytes) {
    auto clock = std::make_shared<VelmoraManualClock>();
    ClientHarness::Settings settings;
    settings.clock = clock;
    ClientHarness h(settings);
    auto stream = h.subscribe();
    take(stream, 1);
    h.service.failNext(503, std::nullopt, std::nullopt, kSessions);
    auto input = startInput("Hello again", "start-key-000000002");
    EXPECT_EQ(expectVelmoraError([&] { h.run(call<"startSession">(*h.core, input)); }).status(),
              503);
    EXPECT_EQ(take(stream, 4),
              (std::vector<std::string>{"sessionCleared", "loading(starting-session)",
                                        "error(http)", "loading(idle)"}));
    auto stored = h.run(h.stores.pendingSessionStarts->load("account-a"));
    ASSERT_TRUE(stored);

    clock->advance(std::chrono::milliseconds(1100)); // the clock moves on
    h.run(call<"startSession">(*h.core, input));
    auto posts = h.service.requests("POST", "/api/widget/v1/sessions");
    ASSERT_EQ(posts.size(), 2u);
    // Equal bodies after the clock moved show the repeat sent the stored bytes, not a freshly
    // built request.
    EXPECT_EQ(posts[0].body, posts[1].body);
    EXPECT_EQ(posts[0].body, stored->requestBody);
    EXPECT_EQ(h.run(h.stores.pendingSessionStarts->load("account-a")), std::nullopt);
}

TEST(ClientSessionStartTest, TheFilesPathCompletesAStartWithoutFilesBeforeThePlainStart) {
    auto clock = std::make_shared<VelmoraManualClock>();
    ClientHarness::Settings settings;
    settings.clock = clock;
    ClientHarness h(settings);
    const std::vector<VelmoraAttachmentDraft> noFiles;
    // Reads the core's current time on its strand, in the same format the start stores.
    const auto now = [&] { return h.onStrand([c = h.core] { return c->internetDateTimeNow(); }); };

    // Without key or start time: a fresh key and the present time, and no record of files.
    h.service.failNext(503, std::nullopt, std::nullopt, kSessions);
    // The three-argument call takes the files path even with an empty file list.
    EXPECT_EQ(expectVelmoraError([&] {
                  h.run(call<"startSession">(*h.core, startInput("Hello again"), noFiles));
              }).status(),
              503);
    auto stored = h.run(h.stores.pendingSessionStarts->load("account-a"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->input.startedAt, now());
    EXPECT_EQ(stored->idempotencyKey.size(), 36u);
    // With no files, no pending attachment operation is recorded.
    EXPECT_FALSE(h.run(h.stores.pendingAttachmentOperations->load("account-a")));

    // With the stored key but no start time, a second later: the start is completed with the
    // present time before the plain start sees it, so it is not the stored start repeated.
    clock->advance(std::chrono::milliseconds(1100));
    // Carries the stored key but no start time. The files path fills in the time 1100 ms later, so
    // its input differs from the stored one and it is refused as awaiting acknowledgement.
    auto repeat = startInput("Hello again", stored->idempotencyKey);
    const auto refused =
        expectVelmoraError([&] { h.run(call<"startSession">(*h.core, repeat, noFiles)); });
    EXPECT_EQ(refused.message(), "The previous session start is awaiting acknowledgement.");
    // The refusal happened before sending: still only the first POST.
    EXPECT_EQ(h.service.requests("POST", "/api/widget/v1/sessions").size(), 1u);
    // The plain start itself takes the stored start's time for its key, and repeats its bytes.
    h.run(call<"startSession">(*h.core, repeat));
    auto posts = h.service.requests("POST", "/api/widget/v1/sessions");
    ASSERT_EQ(posts.size(), 2u);
    // The second POST repeats the first failed attempt's stored bytes exactly.
    EXPECT_EQ(posts[1].body, stored->requestBody);
}

// For each failure, checks whether the pending start survives and that no current session is set.
TEST(ClientSessionStartTest, WhatHappensToThePendingStartOnEachFailure) {
    struct Case {
        const char* name;
        std::function<void(tools::WidgetService&)> fault;
        bool kept;
        std::optional<std::string> message;
    };
    const Case cases[] = {
        {"turnstile required",
         [](auto& s) {
             // A turnstile_required refusal cannot succeed on a resend, so the pending start is
             // dropped.
             s.failNext(400, std::string("turnstile_required"), std::nullopt, kSessions);
         },
         false, "turnstile_required"},
        {"rate limited",
         [](auto& s) { s.failNext(429, std::string("rate_limited"), 3, kSessions); }, true,
         "rate_limited"},
        {"dropped connection", [](auto& s) { s.dropNext(kSessions); }, true,
         "Velmora network request failed."},
        {"invalid session token in the answer",
         [](auto& s) {
             // The newline inside the token makes the answer unusable, and the start is dropped
             // rather than resent.
             s.answerNext(200, R"({"ok":true,"sessionId":"s_1","sessionToken":"a\nb"})",
                          "application/json", kSessions);
         },
         false, "Session token is invalid."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientHarness h;
        c.fault(h.service);
        auto error = expectVelmoraError([&] {
            h.run(call<"startSession">(*h.core, startInput("Hello", "start-key-000000003")));
        });
        if (c.message)
            EXPECT_EQ(error.message(), *c.message);
        EXPECT_EQ(h.run(h.stores.pendingSessionStarts->load("account-a")).has_value(), c.kept);
        // In none of the cases does the core hold a current session afterwards.
        EXPECT_EQ(h.onStrand([core = h.core] { return call<"currentSession">(*core); }),
                  std::nullopt);
    }
}

// An answer with a success status that cannot be read comes after the service acted on the
// start: the start stays stored, as after a connection lost once it was out, the caller hears
// where it is, and the resume sends it again under its key: one session, one first message.
TEST(ClientSessionStartTest, AnUnreadableAnswerKeepsTheStartTheServiceMayHaveTaken) {
    // The same scenario runs once without files and once with one file, which adds a pending
    // attachment operation.
    for (const bool withFile : {false, true}) {
        SCOPED_TRACE(withFile ? "with a file" : "without files");
        ClientHarness h;
        tools::Fault garbled;
        garbled.scope = kSessions;
        garbled.action = tools::Fault::Action::answer;
        // With afterCommit set, the service takes the start and only then sends the garbled
        // answer, so the client cannot tell whether a session exists.
        garbled.afterCommit = true;
        garbled.status = 200;
        garbled.body = "<html>ok</html>";
        h.service.inject(garbled);
        const auto input = startInput("Hello, kept", "start-key-000000009");
        std::vector<VelmoraAttachmentDraft> files;
        if (withFile)
            files.push_back(VelmoraAttachmentDraft({.id = "note-1",
                                                    .fileName = "note.txt",
                                                    .mimeType = "text/plain",
                                                    .kind = "text",
                                                    .data = Data{'h', 'i'}}));
        const auto error =
            expectVelmoraError([&] { h.run(call<"startSession">(*h.core, input, files)); });
        EXPECT_EQ(error.code(), VelmoraErrorCode::http);
        EXPECT_EQ(error.status(), 200);
        // The detail tells the caller the session may already have started, unlike a plain
        // failure.
        EXPECT_EQ(error.detail(), std::string(detail::Sessions::kMayHaveStarted));
        ASSERT_TRUE(h.run(h.stores.pendingSessionStarts->load("account-a")));
        EXPECT_EQ(h.run(h.stores.pendingAttachmentOperations->load("account-a")).has_value(),
                  withFile);

        // The resume resends the kept start under its key, and the service answers with the
        // session it already opened.
        const auto session = h.run(call<"resumeSession">(*h.core));
        ASSERT_TRUE(session);
        // The file travels as a separate pending operation and needs its own retry before both
        // stores are empty.
        if (withFile)
            h.run(call<"retryPendingAttachmentSend">(*h.core));
        EXPECT_FALSE(h.run(h.stores.pendingSessionStarts->load("account-a")));
        EXPECT_FALSE(h.run(h.stores.pendingAttachmentOperations->load("account-a")));
        const auto posts = h.service.requests("POST", "/api/widget/v1/sessions");
        std::set<std::optional<std::string>> keys;
        // The exact path check keeps only start requests, leaving out any other POST the query
        // returns.
        for (const auto& post : posts)
            if (post.path == "/api/widget/v1/sessions")
                keys.insert(post.header("x-velmora-idempotency-key"));
        // A single key across every start request shows that no second key, and so no second
        // session, was used.
        EXPECT_EQ(keys, (std::set<std::optional<std::string>>{"start-key-000000009"}));
        const auto snapshot = h.run(call<"refresh">(*h.core));
        std::size_t held = 0, attached = 0;
        // Exactly one customer message with this text proves the resend did not duplicate the
        // first message.
        for (const auto& message : snapshot.messages)
            if (message.authorKind == "customer" && message.bodyText == "Hello, kept") {
                ++held;
                attached += message.attachments ? message.attachments->size() : 0;
            }
        EXPECT_EQ(held, 1u);
        EXPECT_EQ(attached, withFile ? 1u : 0u);
    }
}

// A start left unacknowledged by a 503 stays stored under key 004; a start with another key must
// wait for it.
TEST(ClientSessionStartTest, AnotherUnacknowledgedStartBlocksANewKey) {
    ClientHarness h;
    h.service.failNext(503, std::nullopt, std::nullopt, kSessions);
    EXPECT_THROW(h.run(call<"startSession">(*h.core, startInput("Hello", "start-key-000000004"))),
                 VelmoraError);
    auto stored = h.run(h.stores.pendingSessionStarts->load("account-a"));
    auto stream = h.subscribe();
    take(stream, 1);
    auto error = expectVelmoraError(
        [&] { h.run(call<"startSession">(*h.core, startInput("Other", "start-key-000000005"))); });
    EXPECT_EQ(error.message(), "The previous session start is awaiting acknowledgement.");
    // Even the refused start emits its cleared and loading events, then an
    // error(request-in-progress) event.
    EXPECT_EQ(take(stream, 4),
              (std::vector<std::string>{"sessionCleared", "loading(starting-session)",
                                        "error(request-in-progress)", "loading(idle)"}));
    // The refusal leaves the earlier pending start exactly as it was.
    EXPECT_EQ(h.run(h.stores.pendingSessionStarts->load("account-a")), stored);
}

TEST(ClientSessionStartTest, ASecondMutationIsRefusedAtOnce) {
    ClientHarness h;
    // The first start stays on the wire until its caller gives up on it.
    h.service.delayNext(std::chrono::seconds(60), kSessions);
    asio::cancellation_signal cancel;
    auto first = asio::co_spawn(
        h.core->strand(),
        [core = h.core]() -> asio::awaitable<VelmoraSession> {
            co_await detail::enterOperation();
            co_return co_await call<"startSession">(*core,
                                                    startInput("Hello", "start-key-000000006"));
        },
        asio::bind_cancellation_slot(cancel.slot(), asio::use_future));
    // Waiting until the service has the request guarantees the second call arrives while the first
    // holds the mutation slot.
    ASSERT_TRUE(h.awaitRequests("POST", "/api/widget/v1/sessions", 1));
    auto error = expectVelmoraError(
        [&] { h.run(call<"startSession">(*h.core, startInput("Hello", "start-key-000000007"))); });
    // The second mutation fails straight away instead of queueing behind the first.
    EXPECT_EQ(error.message(), "Another mutation is in progress.");
    EXPECT_EQ(h.service.requests("POST", "/api/widget/v1/sessions").size(), 1u);

    // The cancellation signal is emitted on the core's strand, where the operation bound to its
    // slot runs.
    asio::post(h.core->strand(), [&] { cancel.emit(asio::cancellation_type::terminal); });
    // Terminal cancellation surfaces from the future as a system_error.
    EXPECT_THROW(first.get(), boost::system::system_error);
    // The slot is free again: the kept start goes once more under its key.
    EXPECT_NO_THROW(
        h.run(call<"startSession">(*h.core, startInput("Hello", "start-key-000000006"))));
}

// A cancelled start emits no error event, keeps its pending record, and ends with loading(idle).
TEST(ClientSessionStartTest, CancelledStartKeepsItsPendingStartAndEmitsNoError) {
    ClientHarness h;
    auto stream = h.subscribe();
    take(stream, 1);
    // The 300 ms delay keeps the request open long enough for the test to cancel while it is in
    // flight.
    h.service.delayNext(std::chrono::milliseconds(300), kSessions);
    asio::cancellation_signal cancel;
    auto future = asio::co_spawn(
        h.core->strand(),
        [core = h.core]() -> asio::awaitable<VelmoraSession> {
            co_await detail::enterOperation();
            co_return co_await call<"startSession">(*core,
                                                    startInput("Hello", "start-key-000000009"));
        },
        asio::bind_cancellation_slot(cancel.slot(), asio::use_future));
    EXPECT_EQ(take(stream, 2),
              (std::vector<std::string>{"sessionCleared", "loading(starting-session)"}));
    asio::post(h.core->strand(), [&] { cancel.emit(asio::cancellation_type::terminal); });
    EXPECT_THROW(future.get(), boost::system::system_error);
    EXPECT_EQ(take(stream, 1), std::vector<std::string>{"loading(idle)"});
    // No event arrives within 50 ms after idle, so no error was emitted late.
    EXPECT_FALSE(ClientHarness::hasEventWithin(stream, std::chrono::milliseconds(50)));
    EXPECT_TRUE(h.run(h.stores.pendingSessionStarts->load("account-a")).has_value());
}

TEST(ClientSessionStartTest, RecoveryResendsTheStoredBytesAndKey) {
    struct Case {
        const char* name;
        std::function<void(tools::WidgetService&)> fault;
        bool succeeds;
        bool kept;
    };
    const Case cases[] = {
        {"accepted", [](auto&) {}, true, false},
        {"503 keeps it", [](auto& s) { s.failNext(503, std::nullopt, std::nullopt, kSessions); },
         false, true},
        {"turnstile failure removes it",
         [](auto& s) { s.failNext(400, std::string("turnstile_failed"), std::nullopt, kSessions); },
         false, false},
        {"an invalid session in the answer removes it",
         [](auto& s) {
             s.answerNext(200, R"({"ok":true,"sessionId":"bad id","sessionToken":"t"})",
                          "application/json", kSessions);
         },
         false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientHarness::Settings settings;
        settings.turnstileToken = "configured-later"; // the stored bytes win over the new setting
        ClientHarness h(settings);
        // The stored body carries turnstileToken "original"; the resend must send this body and
        // ignore the token set in the settings.
        const std::string body =
            R"({"idempotencyKey":"stored-key-00000001","integrationPublicId":"local-demo","locale":"en","message":"Stored hello","startedAt":"2026-01-01T00:00:00Z","turnstileToken":"original"})";
        VelmoraPendingSessionStart start{
            "account-a", "stored-key-00000001", Data(body.begin(), body.end()),
            startInput("Stored hello", "stored-key-00000001"), "2026-01-01T00:00:00Z"};
        h.run(h.stores.pendingSessionStarts->save(start));
        auto stream = h.subscribe();
        take(stream, 1);
        c.fault(h.service);
        // The generation is read on the strand and passed to recoverPendingStart, which is called
        // directly instead of through a resume.
        auto generation = h.onStrand([core = h.core] { return core->sessions().generation(); });
        auto run = [&] { return h.run(h.core->sessions().recoverPendingStart(start, generation)); };
        if (c.succeeds) {
            auto session = run();
            EXPECT_EQ(h.run(h.stores.sessions->load("account-a")), h.asStored(session));
            // Recovery emits no sessionCleared or starting-session events; it begins at
            // sessionStarted.
            EXPECT_EQ(take(stream, 4),
                      (std::vector<std::string>{"sessionStarted", "loading(loading-messages)",
                                                "snapshot", "loading(idle)"}));
        } else {
            EXPECT_THROW(run(), VelmoraError);
        }
        auto posts = h.service.requests("POST", "/api/widget/v1/sessions");
        // Every case sends exactly once, with the stored bytes and key.
        ASSERT_EQ(posts.size(), 1u);
        EXPECT_EQ(posts[0].bodyText(), body);
        EXPECT_EQ(posts[0].header("x-velmora-idempotency-key"), "stored-key-00000001");
        // A start given up stays, marked so (never sent again), until the caller has told it.
        const auto left = h.run(h.stores.pendingSessionStarts->load("account-a"));
        // A refused start is still stored but carries a refusal, so only a retryable start counts
        // as kept here.
        EXPECT_EQ(left && !left->refusal, c.kept);
        // forgetTold removes starts already reported as refused; only a kept retryable start
        // remains after it.
        h.run(h.core->outbox().forgetTold());
        EXPECT_EQ(h.run(h.stores.pendingSessionStarts->load("account-a")).has_value(), c.kept);
    }
}

} // namespace
} // namespace velmora::testing

namespace velmora::testing {
namespace {

/// A session store whose saves fail (a full disk, say) until healed.
class FullSessionStore : public VelmoraMemorySessionStore {
public:
    // Atomic because the test thread flips it while the client's saves read it in save.
    std::atomic<bool> full{true};
    // While full, every save throws outboxCorrupt with the disk message as its detail, so nothing
    // is stored.
    asio::awaitable<void> save(VelmoraSession session, std::string accountScope) override {
        if (full) {
            throw VelmoraError(VelmoraErrorCode::outboxCorrupt,
                               "Velmora session storage could not be saved.")
                .withDetail("No space left on device");
        }
        // Once healed, the save passes through to the memory store unchanged.
        co_await VelmoraMemorySessionStore::save(std::move(session), std::move(accountScope));
    }
};

// The service accepted the start, then the session could not be stored: the caller hears that
// it was sent (never that it was not), and the next resume, sending the kept start again under
// its key, is answered the same session instead of opening a second one.
TEST(ClientSessionStartTest, AcceptedStartThatCannotBeStoredIsReportedSentAndNeverDuplicated) {
    // Only the session store is replaced; the harness builds the client on these stores, so the
    // test can read the pending start from them.
    auto sessions = std::make_shared<FullSessionStore>();
    ClientStores stores;
    stores.sessions = sessions;
    ClientHarness h(ClientHarness::Settings{}, stores);
    const auto failure = expectVelmoraError([&] {
        h.run(call<"startSession">(
            *h.core,
            VelmoraSessionStartInput{"Hello there", "key-start-0000000001", {}, {}, {}, {}, {}}));
    });
    // The failure is reported with acceptedNotStoredMessage, telling the caller the start was
    // sent, and keeps the store's own detail.
    EXPECT_EQ(failure.code(), VelmoraErrorCode::outboxCorrupt);
    EXPECT_EQ(failure.message(), detail::Sessions::acceptedNotStoredMessage);
    EXPECT_EQ(failure.detail(), "No space left on device");
    // The pending start stays stored, which is what lets the next resume resend it.
    ASSERT_TRUE(h.run(stores.pendingSessionStarts->load("account-a")));

    // Healing the store lets the resume's session save succeed.
    sessions->full = false;
    const auto resumed = h.run(call<"resumeSession">(*h.core));
    ASSERT_TRUE(resumed);
    std::set<std::string> sessionsOnTheService;
    for (const auto& post : h.service.requests("POST", "/api/widget/v1/sessions")) {
        if (post.path == "/api/widget/v1/sessions")
            sessionsOnTheService.insert(post.header("x-velmora-idempotency-key").value_or(""));
    }
    // Both the failed start and the resume used the one key, so the service holds one session.
    EXPECT_EQ(sessionsOnTheService, std::set<std::string>{"key-start-0000000001"});
    // The resumed session is now in the store, and the pending start has been removed.
    EXPECT_EQ(h.run(stores.sessions->load("account-a")), h.asStored(*resumed));
    EXPECT_EQ(h.run(stores.pendingSessionStarts->load("account-a")), std::nullopt);
    const auto snapshot = h.run(call<"refresh">(*h.core));
    // The first message appears once in the conversation despite being sent twice.
    EXPECT_EQ(std::count_if(snapshot.messages.begin(), snapshot.messages.end(),
                            [](const VelmoraMessage& m) { return m.bodyText == "Hello there"; }),
              1);
}

} // namespace
} // namespace velmora::testing
