/*
 * Tests the client's waitForAssistant operation against a scripted widget service: argument
 * checks, which conversation changes end the wait, timeout, failed reads, reset and cancellation.
 * The Waiting fixture restores a service session with automatic replies off, subscribes to events,
 * then discards the first event and the recorded requests. Each test therefore sees only the
 * wait's own events and session reads. Tests script reads with answerNext or failNext, run the
 * wait, and compare the event names from describe and the number of recorded session GETs. A wait
 * emits loading(waiting-for-assistant), a snapshot per read, an error event if it fails, then
 * loading(idle).
 */
#include "client_harness.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;
using tools::FaultScope;

// Scope covering GETs under the session path; the failed-read test uses it so only a session read
// fails.
const FaultScope kReads{"GET", "/api/widget/v1/sessions/"};

// Blocks on nextEvent once per event, so it returns exactly n names or waits for them.
std::vector<std::string> take(AsyncStream<VelmoraEvent>& stream, int n) {
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i)
        names.push_back(describe(ClientHarness::nextEvent(stream)));
    return names;
}

/// A client in a session whose conversation the test writes itself (no automatic replies),
/// polling every 0.25 s.
struct Waiting {
    // Restoring before subscribing keeps the restore's events off the stream. Discarding one event
    // and clearing requests leaves reads() and events() counting only what the wait itself does.
    Waiting() : h(settings()), session(h.createServiceSession()) {
        h.run(call<"restoreSession">(*h.core, session));
        stream.emplace(h.subscribe());
        take(*stream, 1);
        h.service.clearRequests();
    }
    static ClientHarness::Settings settings() {
        ClientHarness::Settings s;
        // No automatic replies: the conversation changes only when a test writes to it.
        s.service.assistantDelay = std::nullopt;
        // With reads every 0.25 s, a 0.6 s wait gets about two or three reads before it times out.
        s.pollInterval = 0.25;
        return s;
    }
    VelmoraSnapshot wait(double timeout, std::optional<std::int64_t> after = {}) {
        return h.run(call<"waitForAssistant">(*h.core, timeout, after));
    }
    std::vector<std::string> events(int n) { return take(*stream, n); }
    /// Every event up to and including the first that is not a snapshot.
    std::vector<std::string> eventsUntilNotSnapshot() {
        std::vector<std::string> names;
        // The do-while reads at least one event and keeps the first non-snapshot as the last
        // entry.
        do {
            names.push_back(describe(ClientHarness::nextEvent(*stream)));
        } while (names.back() == "snapshot");
        return names;
    }
    // Counts every session-path GET recorded since the constructor cleared the requests.
    std::size_t reads() { return h.service.requests("GET", "/api/widget/v1/sessions/").size(); }

    ClientHarness h;
    VelmoraSession session;
    // Optional, because the stream can only be created after restoreSession has run in the
    // constructor body.
    std::optional<AsyncStream<VelmoraEvent>> stream;
};

// Each bad argument must raise invalidConfig with its exact message. Timeouts outside (0, 120] are
// rejected, as are infinity and NaN, and a negative count is rejected even with a valid timeout.
TEST(ClientAssistantWaitTest, ArgumentsAreCheckedBeforeAnything) {
    Waiting w;
    const std::string count = "Assistant message count must be zero or greater.";
    const std::string timeout =
        "Assistant wait timeout must be greater than 0 and at most 120 seconds.";
    struct Case {
        double timeout;
        std::optional<std::int64_t> after;
        std::string message;
    };
    const Case cases[] = {
        {1, -1, count},
        {0, -1, count}, // the count is checked first
        {0, {}, timeout},
        {-1, {}, timeout},
        {120.5, {}, timeout},
        {std::numeric_limits<double>::infinity(), {}, timeout},
        {std::nan(""), {}, timeout},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.timeout);
        auto error = expectVelmoraError([&] { w.wait(test.timeout, test.after); });
        EXPECT_EQ(error, VelmoraError(VelmoraErrorCode::invalidConfig, std::nullopt, std::nullopt,
                                      test.message));
    }
    // No event and no read means the checks run before the wait emits loading or polls.
    EXPECT_FALSE(ClientHarness::hasEventWithin(*w.stream, 50ms));
    EXPECT_EQ(w.reads(), 0u);
}

TEST(ClientAssistantWaitTest, ReplyOnTheThirdReadEndsTheWait) {
    Waiting w;
    // The first two reads see the conversation as it was; the reply is there for the third.
    std::string before = R"({"ok":true,"sessionId":")" + w.session.sessionId +
                         R"(","conversationId":")" + *w.session.conversationId +
                         R"(","messages":[)";
    // Runs on the core's strand; the dereference requires a current snapshot after restore.
    auto snapshot = w.h.onStrand([c = w.h.core] { return *call<"currentSnapshot">(*c); });
    // Joins the known messages with commas, so the canned body repeats the conversation without
    // the reply.
    for (std::size_t i = 0; i < snapshot.messages.size(); ++i)
        before += (i ? "," : "") + encodeJSON(snapshot.messages[i]);
    before += R"(],"support":{"state":"ai"}})";
    // Count 2: the first two session reads get this canned body and the third reaches the real
    // service.
    w.h.service.answerNext(200, before, "application/json",
                           FaultScope{"GET", "/api/widget/v1/sessions/", 2});
    // Posted before the wait starts, but hidden from the client until the canned answers are used
    // up.
    auto replyId = w.h.service.postServiceMessage(w.session.sessionId, "ai", "How can I help?");

    auto result = w.wait(120);
    // Three snapshots, one per read; only the third read sees the reply and ends the wait.
    EXPECT_EQ(w.events(5), (std::vector<std::string>{"loading(waiting-for-assistant)", "snapshot",
                                                     "snapshot", "snapshot", "loading(idle)"}));
    EXPECT_EQ(w.reads(), 3u);
    ASSERT_FALSE(result.messages.empty());
    EXPECT_EQ(result.messages.back().id, replyId);
    // After the wait, the client's current snapshot equals the returned one.
    EXPECT_EQ(w.h.onStrand([c = w.h.core] { return call<"currentSnapshot">(*c); }), result);
}

TEST(ClientAssistantWaitTest, OnlyAReplyOfTheAnswersOwnConversationEndsTheWait) {
    Waiting w;
    const auto snapshot = w.h.onStrand([c = w.h.core] { return *call<"currentSnapshot">(*c); });
    // The conversation as it was read, in the conversation `cid`, with `extra` messages after it.
    const auto answer = [&](const std::string& cid, const std::string& extra) {
        std::string body = R"({"ok":true,"sessionId":")" + w.session.sessionId +
                           R"(","conversationId":")" + cid + R"(","messages":[)";
        // Each known message is re-tagged with cid, so its conversationId matches the one the body
        // claims.
        for (const auto& m : snapshot.messages) {
            auto json = encodeJSON(m);
            const std::string own = R"("conversationId":")" + m.conversationId + "\"";
            // Relies on encodeJSON writing the conversationId in exactly this form; find would
            // fail otherwise.
            json.replace(json.find(own), own.size(), R"("conversationId":")" + cid + "\"");
            body += json + ",";
        }
        // The loop leaves a trailing comma, so extra must always be given to keep the array valid.
        return body + extra + R"(],"support":{"state":"ai"}})";
    };
    const auto reply = [](const std::string& id, const std::string& cid,
                          const std::string& extra = "") {
        return R"({"id":")" + id + R"(","conversationId":")" + cid +
               R"(","direction":"inbound","authorKind":"ai","bodyText":"reply",)" +
               R"("sentAt":"2026-01-01T00:00:00Z","deliveryStatus":"sent")" + extra + "}";
    };
    // Replies tagged with another conversation or session are not this visitor's; then the
    // service opens a new conversation of the session, whose reply ends the wait.
    w.h.service.answerNext(200, answer(snapshot.conversationId, reply("m_x", "c_other")),
                           "application/json", FaultScope{"GET", "/api/widget/v1/sessions/"});
    // Right conversation but tagged with another session, so it must not end the wait either.
    w.h.service.answerNext(200,
                           answer(snapshot.conversationId, reply("m_y", snapshot.conversationId,
                                                                 R"(,"sessionId":"s_other")")),
                           "application/json", FaultScope{"GET", "/api/widget/v1/sessions/"});
    // The service has switched to conversation c_new; a reply tagged with it ends the wait on the
    // third read.
    w.h.service.answerNext(200, answer("c_new", reply("m_z", "c_new")), "application/json",
                           FaultScope{"GET", "/api/widget/v1/sessions/"});

    auto result = w.wait(120);
    EXPECT_EQ(w.reads(), 3u);
    EXPECT_EQ(result.conversationId, "c_new");
    // Each canned body is rebuilt from the snapshot, so the result holds the known messages plus
    // m_z only.
    ASSERT_EQ(result.messages.size(), snapshot.messages.size() + 1);
    EXPECT_EQ(result.messages.back().id, "m_z");
}

TEST(ClientAssistantWaitTest, WhatEndsTheWaitAndWhatDoesNot) {
    struct Case {
        std::string name;
        /// Writes the conversation; `before` runs before the client's snapshot is taken.
        std::function<void(tools::WidgetService&, const std::string&session)> before, during;
        std::optional<std::int64_t> after;
        bool ends;
    };
    // Returns a writer that posts a service message with the given author kind into a session.
    auto post = [](std::string kind) {
        return [kind](tools::WidgetService& s, const std::string& id) {
            s.postServiceMessage(id, kind, "reply");
        };
    };
    auto support = [](std::string state) {
        return [state](tools::WidgetService& s, const std::string& id) {
            s.setSupportState(id, state);
        };
    };
    auto nothing = [](tools::WidgetService&, const std::string&) {};
    const Case cases[] = {
        {"new ai message", nothing, post("ai"), {}, true},
        {"new teammate message", nothing, post("teammate"), {}, true},
        {"hand-over requested", nothing, support("waiting-for-teammate"), {}, true},
        {"teammate joined", nothing, support("teammate-joined"), {}, true},
        {"ai message already known, count 0", post("ai"), nothing, 0, false},
        {"author kind in capitals", nothing, post("AI"), {}, false},
        {"system message", nothing, post("system"), {}, false},
        {"reply before the given count", nothing, post("ai"), 5, false},
        {"teammate already joined",
         support("teammate-joined"),
         support("teammate-joined"),
         {},
         false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // A fresh harness per case, so no case's messages or support state carry over into the
        // next.
        ClientHarness h(Waiting::settings());
        auto session = h.createServiceSession();
        // before runs ahead of restoreSession, so its change is already in the client's snapshot.
        // during runs after it, so its change appears only to the wait's reads.
        test.before(h.service, session.sessionId);
        h.run(call<"restoreSession">(*h.core, session));
        test.during(h.service, session.sessionId);
        auto stream = h.subscribe();
        take(stream, 1);
        if (test.ends) {
            // Ending cases expect a single snapshot, so the first read must already see the
            // change.
            EXPECT_NO_THROW(h.run(call<"waitForAssistant">(*h.core, 5, test.after)));
            EXPECT_EQ(take(stream, 3), (std::vector<std::string>{"loading(waiting-for-assistant)",
                                                                 "snapshot", "loading(idle)"}));
        } else {
            // The short 0.3 s timeout makes a case that does not end fail quickly with the
            // timeout's network error.
            auto error = expectVelmoraError(
                [&] { h.run(call<"waitForAssistant">(*h.core, 0.3, test.after)); });
            EXPECT_EQ(error.code(), VelmoraErrorCode::network);
        }
    }
}

TEST(ClientAssistantWaitTest, TimeOutIsANetworkErrorAfterTheReads) {
    Waiting w;
    auto error = expectVelmoraError([&] { w.wait(0.6); });
    EXPECT_EQ(error, VelmoraError(VelmoraErrorCode::network, std::nullopt, std::nullopt,
                                  "Assistant response did not arrive before the timeout."));
    // After loading, every snapshot up to the error matches one read, so rest minus the error
    // equals reads().
    EXPECT_EQ(w.events(1), std::vector<std::string>{"loading(waiting-for-assistant)"});
    auto rest = w.eventsUntilNotSnapshot();
    EXPECT_GE(rest.size(), 2u); // at least one read
    EXPECT_EQ(rest.size() - 1, w.reads());
    EXPECT_EQ(rest.back(), "error(network)");
    EXPECT_EQ(w.events(1), std::vector<std::string>{"loading(idle)"});
    // The idle event is the last; the wait stops polling once it has timed out.
    EXPECT_FALSE(ClientHarness::hasEventWithin(*w.stream, 50ms));
}

TEST(ClientAssistantWaitTest, FailedReadEndsTheWaitWithItsError) {
    Waiting w;
    // Only the next session GET fails, with HTTP 500.
    w.h.service.failNext(500, "internal", std::nullopt, kReads);
    // The error keeps the HTTP status, and the events show no snapshot: the failed first read ends
    // the wait.
    auto error = expectVelmoraError([&] { w.wait(5); });
    EXPECT_EQ(error.status(), 500);
    EXPECT_EQ(w.events(3), (std::vector<std::string>{"loading(waiting-for-assistant)",
                                                     "error(http)", "loading(idle)"}));

    // A harness that never restored a session. The wait still emits loading first, then fails with
    // session-expired and returns to idle.
    ClientHarness bare(Waiting::settings());
    auto stream = bare.subscribe();
    take(stream, 1);
    auto noSession = expectVelmoraError(
        [&] { bare.run(call<"waitForAssistant">(*bare.core, 5, std::nullopt)); });
    EXPECT_EQ(noSession.message(), "Start or resume a session first.");
    EXPECT_EQ(take(stream, 3),
              (std::vector<std::string>{"loading(waiting-for-assistant)", "error(session-expired)",
                                        "loading(idle)"}));
}

TEST(ClientAssistantWaitTest, ResetDuringTheWaitEndsItWithoutAnotherEvent) {
    Waiting w;
    // spawn starts the wait without blocking, so the test can act between its reads.
    auto waiting = w.h.spawn(call<"waitForAssistant">(*w.h.core, 30, std::nullopt));
    EXPECT_EQ(w.events(2),
              (std::vector<std::string>{"loading(waiting-for-assistant)", "snapshot"}));
    // The reset happens after the first read's snapshot, while the wait is between polls.
    w.h.run(call<"resetSession">(*w.h.core));
    auto error = expectVelmoraError([&] { waiting.get(); });
    EXPECT_EQ(error.code(), VelmoraErrorCode::sessionExpired);
    // The wait fails with sessionExpired, but it emits only the reset's sessionCleared and idle,
    // with no error event.
    EXPECT_EQ(w.events(2), (std::vector<std::string>{"sessionCleared", "loading(idle)"}));
    EXPECT_FALSE(ClientHarness::hasEventWithin(*w.stream, 100ms));
}

TEST(ClientAssistantWaitTest, CancelledWaitReturnsToIdle) {
    Waiting w;
    asio::cancellation_signal cancel;
    auto core = w.h.core;
    // Spawned by hand so that a cancellation slot can be bound to the coroutine.
    auto waiting = asio::co_spawn(
        core->strand(),
        [core]() -> asio::awaitable<VelmoraSnapshot> {
            co_await detail::enterOperation();
            co_return co_await call<"waitForAssistant">(*core, 30, std::nullopt);
        },
        asio::bind_cancellation_slot(cancel.slot(), asio::use_future));
    EXPECT_EQ(w.events(2),
              (std::vector<std::string>{"loading(waiting-for-assistant)", "snapshot"}));
    // The signal is emitted on the core's strand, the same strand the wait runs on.
    asio::post(core->strand(), [&] { cancel.emit(asio::cancellation_type::terminal); });
    try {
        waiting.get();
        ADD_FAILURE() << "the wait went on";
    } catch (const boost::system::system_error& e) {
        EXPECT_EQ(e.code(), asio::error::operation_aborted);
    }
    // Cancellation emits no error event: only loading(idle), and nothing after it.
    EXPECT_EQ(w.events(1), std::vector<std::string>{"loading(idle)"});
    EXPECT_FALSE(ClientHarness::hasEventWithin(*w.stream, 50ms));
}

} // namespace
} // namespace velmora::testing
