/*
 * Tests how the widget controller brings a conversation up to date when it opens, retries and
 * resets, using a scripted client in place of the service. Each test builds a ScriptedConversation
 * and seeds the client's session, its kept files and the draft store. It then makes and opens the
 * controller, drains its io_context, and compares the recorded client calls, the error and the
 * transcript with one table row. A Gate holds a scripted coroutine at its co_await, so the test
 * can close, reopen, background or send while that call is still in flight.
 */
#include "controller_conversation_support.hpp"

#include "controller/conversation/failed_send.hpp"

// Bringing the conversation up to date: which client operations reconciliation, retry and
// session reset run, in which order, for each starting state.

namespace velmora::testing {
namespace {

using Operation = VelmoraWidgetDraftOperation;

// One starting state for opening, with the exact sequence of conversation calls that opening must
// run from it.
struct ReconcileCase {
    const char* name;
    bool session;
    // The operation a saved draft was still waiting on; empty means no draft is saved.
    std::optional<Operation> pending;
    bool composerEmpty; // the composer was emptied while the message stayed pending
    // Expected order of the calls that fall within kConversationCalls; calls outside that set are
    // ignored by callsAmong.
    std::vector<std::string> calls;
};

// In these rows, a known session always leads to refresh. With no session, resumeSession runs only
// when no pending start waits and no pending message is still shown in the composer.
TEST(ControllerReconciliationTest, WhatOpeningRunsForEachStartingState) {
    const std::vector<ReconcileCase> cases = {
        {"a session", true, {}, false, {"currentSession", "refresh"}},
        {"a session and a pending start",
         true,
         Operation::sessionStart,
         false,
         {"currentSession", "refresh"}},
        {"no session", false, {}, false, {"currentSession", "resumeSession"}},
        {"no session, a pending start", false, Operation::sessionStart, false, {"currentSession"}},
        {"no session, a pending message shown",
         false,
         Operation::message,
         false,
         {"currentSession"}},
        {"no session, a pending message, empty composer",
         false,
         Operation::message,
         true,
         {"currentSession", "resumeSession"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ScriptedConversation c;
        if (row.session) {
            c.client->session = sessionNamed("s-1");
        }
        // A pending message records session s-1 in its draft, while a pending start records no
        // session.
        if (row.pending) {
            c.store->save({"Pending words",
                           "KEY-1",
                           "2026-03-01T10:00:00Z",
                           {},
                           *row.pending,
                           row.pending == Operation::message ? std::optional<std::string>("s-1")
                                                             : std::nullopt},
                          *c.client);
        }
        auto& controller = c.make();
        // The draft is emptied before open, so reconciliation already sees the empty composer; the
        // last row shows this lets resumeSession run despite the pending message.
        if (row.composerEmpty) {
            controller.updateDraft("");
        }
        controller.open();
        drain(c.io);
        EXPECT_EQ(c.callsAmong(kConversationCalls), row.calls);
        EXPECT_FALSE(controller.error());
    }
}

TEST(ControllerReconciliationTest, OpeningShowsTheFilesTheClientKeepsAndFinishesNone) {
    // Whichever process kept them, the client says whose files wait; opening shows them with
    // Try again, in the words of what waits, and never asks the client to finish them.
    const struct Case {
        const char* name;
        // Empty means the client reports no kept files at all.
        std::optional<std::string> keptKey; // the key the kept files went with
        std::optional<std::string> messageId;
        bool composerHoldsAMessage; // a started message under "KEY-1"
        // Which FailedSendKeeps the shown error reports; empty means opening must show no error.
        std::optional<detail::FailedSendKeeps> shown;
    } cases[] = {
        {"nothing kept", {}, {}, false, {}},
        {"files of a message the service took", "KEY-0", "m-1", false,
         detail::FailedSendKeeps::files},
        {"a message kept with its files", "KEY-0", {}, false, detail::FailedSendKeeps::message},
        {"another message's files before the composer's", "KEY-0", "m-1", true,
         detail::FailedSendKeeps::behindFiles},
        {"the composer's own message", "KEY-1", "m-1", true, {}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ScriptedConversation c;
        c.client->session = sessionNamed("s-1");
        // The files go with KEY-0 or KEY-1 and, when messageId is set, with a message the service
        // already took.
        if (row.keptKey) {
            c.client->keptFiles =
                VelmoraPendingAttachmentFiles{row.keptKey, "s-1", row.messageId, {"a.txt"}};
        }
        if (row.composerHoldsAMessage) {
            c.store->save({"Pending words", "KEY-1", "2026-03-01T10:00:00Z", {}, Operation::message,
                           std::optional<std::string>("s-1")},
                          *c.client);
        }
        // Both calls are scripted to succeed, so the empty call list checked below shows the
        // controller never made them, not that they failed.
        c.client->onRetryPendingAttachmentSend =
            answer(std::optional(VelmoraAcceptedMessage{"m-1", "s-1", "c-1", "accepted"}));
        c.client->onFinishPendingAttachmentSend = c.client->onRetryPendingAttachmentSend;
        auto& controller = c.make();
        controller.open();
        drain(c.io);
        // A fresh snapshot arrives after opening; the checks below run after it, so the shown
        // error must survive it.
        c.client->emit(event::snapshot{snapshotWithMessages(2)});
        drain(c.io);
        EXPECT_EQ(c.callsAmong({"retryPendingAttachmentSend", "finishPendingAttachmentSend"}),
                  std::vector<std::string>{});
        if (!row.shown) {
            EXPECT_FALSE(controller.error()) << controller.error()->message();
            continue;
        }
        ASSERT_TRUE(controller.error());
        EXPECT_EQ(detail::whatAFailedSendKeeps(*controller.error()), row.shown);
        // Every row that shows an error must also offer Try again.
        EXPECT_TRUE(detail::offersTryAgain(*controller.error()));
    }
}

TEST(ControllerReconciliationTest, OncePerOpeningAndFailuresOnlyWhileOpen) {
    ScriptedConversation c;
    c.client->session = sessionNamed("s-1");
    auto& controller = c.make();
    controller.open();
    controller.open(); // already open: nothing more
    drain(c.io);
    EXPECT_EQ(c.callsAmong({"refresh"}).size(), 1u);
    // A return from the background counts as a new opening, so refresh runs a second time.
    controller.background();
    controller.foreground();
    drain(c.io);
    EXPECT_EQ(c.callsAmong({"refresh"}).size(), 2u);

    // A failure while open is shown; the same failure after a close is not.
    Gate service;
    c.client->onRefresh = [&](auto...) -> asio::awaitable<VelmoraSnapshot> {
        co_await service.wait();
        throw velmoraError(VelmoraErrorCode::http, "Service refused.", 500);
    };
    controller.close();
    controller.open();
    drain(c.io);
    service.open();
    drain(c.io);
    ASSERT_TRUE(controller.error());
    EXPECT_EQ(controller.error()->status(), 500);

    Gate second;
    c.client->onRefresh = [&](auto...) -> asio::awaitable<VelmoraSnapshot> {
        co_await second.wait();
        throw velmoraError(VelmoraErrorCode::http, "Refused again.", 502);
    };
    // This refresh fails only after the close below, so the 502 must be dropped and the earlier
    // 500 must stay shown.
    controller.close();
    controller.open();
    drain(c.io);
    controller.close();
    second.open();
    drain(c.io);
    EXPECT_EQ(controller.error()->status(), 500);
}

// A send made while refresh is held must wait for refresh to return, then run.
TEST(ControllerReconciliationTest, ASendThatStartsDuringItWaitsAndLeavesTheNextOnePossible) {
    ScriptedConversation c;
    c.client->session = sessionNamed("s-1");
    Gate refreshed;
    c.client->onRefresh = [&](auto...) -> asio::awaitable<VelmoraSnapshot> {
        co_await refreshed.wait();
        co_return snapshotWithMessages(1);
    };
    c.client->onSendMessage = answer(VelmoraAcceptedMessage{});
    auto& controller = c.make();
    controller.open();
    drain(c.io);
    controller.updateDraft("Quick question");
    controller.send(); // the reconciliation is still reading
    drain(c.io);
    // The Gate still holds refresh, so no send may have been made yet.
    EXPECT_EQ(c.callsAmong({"sendMessage"}), std::vector<std::string>{});
    refreshed.open();
    drain(c.io);
    EXPECT_EQ(c.callsAmong({"refresh", "sendMessage"}),
              (std::vector<std::string>{"refresh", "sendMessage"}));

    // The reconciliation made stale by the send handed its place back: the next return from
    // the background reconciles again.
    controller.background();
    controller.foreground();
    drain(c.io);
    // Two refreshes show the stale reconciliation gave its place back, so foregrounding could
    // start another.
    EXPECT_EQ(c.callsAmong({"refresh"}).size(), 2u);
}

// script sets up the client for the row; wait holds the timeout and the after value passed to
// waitForAssistant, with -1 standing for none.
struct RetryCase {
    const char* name;
    std::function<void(ScriptedWidgetClient&)> script;
    std::vector<std::string> calls;
    std::optional<std::string> error;
    std::optional<std::pair<double, std::int64_t>> wait;
};

TEST(ControllerRetryTest, WhatRetryRunsForEachStartingState) {
    // Makes resumeSession find s-1 and gives the client a snapshot of three messages, which
    // becomes the after value of 3 in the waiting row.
    const auto withSession = [](ScriptedWidgetClient& client) {
        client.onResumeSession = answer(std::optional(sessionNamed("s-1")));
        client.clientSnapshot = snapshotWithMessages(3);
    };
    const auto accepted = std::vector<VelmoraAcceptedMessage>{VelmoraAcceptedMessage{}};
    const std::vector<RetryCase> cases = {
        {"no session to resume",
         [](ScriptedWidgetClient&) {},
         {"resumeSession"},
         "Start or resume a session first.",
         {}},
        {"an empty outbox reads the conversation",
         [&](ScriptedWidgetClient& client) {
             withSession(client);
             client.onFlushOutbox = answer(std::vector<VelmoraAcceptedMessage>{});
         },
         {"resumeSession", "currentSnapshot", "flushOutbox", "refresh"},
         {},
         {}},
        {"re-sent messages without an assistant",
         [&](ScriptedWidgetClient& client) {
             withSession(client);
             client.onFlushOutbox = answer(accepted);
         },
         {"resumeSession", "currentSnapshot", "flushOutbox", "shouldWaitForAssistant", "refresh"},
         {},
         {}},
        {"re-sent messages wait for the assistant's reply",
         [&](ScriptedWidgetClient& client) {
             withSession(client);
             client.waitWanted = true;
             client.onFlushOutbox = answer(accepted);
             client.onWaitForAssistant = answer(snapshotWithMessages(4));
         },
         {"resumeSession", "currentSnapshot", "flushOutbox", "shouldWaitForAssistant",
          "waitForAssistant"},
         {},
         std::pair<double, std::int64_t>{30.0, 3}},
        {"a failing flush is shown",
         [&](ScriptedWidgetClient& client) {
             withSession(client);
             client.onFlushOutbox = failWith<std::vector<VelmoraAcceptedMessage>>(
                 velmoraError(VelmoraErrorCode::network, "The network is down."));
         },
         {"resumeSession", "currentSnapshot", "flushOutbox"},
         "The network is down.",
         {}},
        {"a failure that is not the client's own",
         [&](ScriptedWidgetClient& client) {
             // A std::runtime_error is not a client error, so the row expects the controller's
             // generic message rather than "boom".
             client.onResumeSession =
                 failWith<std::optional<VelmoraSession>>(std::runtime_error("boom"));
         },
         {"resumeSession"},
         "Velmora request failed.",
         {}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ScriptedConversation c;
        auto& controller = c.make();
        c.openAndSettle();
        row.script(*c.client);
        // The wrapper is installed only where a row scripted a wait, and it records the arguments
        // the controller passed; rows without one keep waited empty.
        std::optional<std::pair<double, std::int64_t>> waited;
        if (c.client->onWaitForAssistant) {
            c.client->onWaitForAssistant =
                [&](double timeout,
                    std::optional<std::int64_t> after) -> asio::awaitable<VelmoraSnapshot> {
                waited = std::pair(timeout, after.value_or(-1));
                co_return snapshotWithMessages(4);
            };
        }
        NotificationLog log(controller);
        controller.retry();
        // retry marks the mutation and the flushingOutbox state at once, before the io_context has
        // run anything.
        EXPECT_TRUE(controller.mutationInFlight());
        EXPECT_EQ(controller.loadingState(), VelmoraLoadingState::flushingOutbox);
        controller.retry(); // while one runs: nothing
        drain(c.io);
        EXPECT_EQ(c.callsAmong(kConversationCalls), row.calls);
        EXPECT_EQ(controller.error() ? std::optional(controller.error()->message()) : std::nullopt,
                  row.error);
        EXPECT_EQ(waited, row.wait);
        // Whether the row succeeded or failed, no mutation may be left in flight.
        EXPECT_FALSE(controller.mutationInFlight());
    }
}

TEST(ControllerRetryTest, APendingFirstMessageIsSimplySentAgainAndAClosedWidgetShowsNothing) {
    ScriptedConversation c;
    // A draft waiting on sessionStart makes retry send it again through startSession instead of
    // resuming and flushing.
    c.store->save({"Hello", "KEY-1", "2026-03-01T10:00:00Z", {}, Operation::sessionStart, {}},
                  *c.client);
    c.client->onStartSession = answer(sessionNamed("s-1"));
    auto& controller = c.make();
    c.openAndSettle();
    controller.retry();
    drain(c.io);
    EXPECT_EQ(
        c.callsAmong(kConversationCalls),
        (std::vector<std::string>{"currentSession", "startSession", "shouldWaitForAssistant"}));

    Gate flush;
    c.client->onResumeSession = answer(std::optional(sessionNamed("s-1")));
    c.client->onFlushOutbox = [&](auto...) -> asio::awaitable<std::vector<VelmoraAcceptedMessage>> {
        co_await flush.wait();
        co_return std::vector<VelmoraAcceptedMessage>{};
    };
    // Clearing the recorded calls lets the second part check only what the second retry runs.
    c.client->calls.clear();
    controller.retry();
    drain(c.io);
    // The widget closes while the flush is held; afterwards no refresh or wait may follow, no
    // error may show, and the mutation must be cleared.
    controller.close();
    flush.open();
    drain(c.io);
    EXPECT_FALSE(controller.mutationInFlight());
    EXPECT_FALSE(controller.error());
    EXPECT_EQ(c.callsAmong({"refresh", "waitForAssistant"}), std::vector<std::string>{});
}

// reset scripts the client's answer to resetSession; error is the message the controller must show
// afterwards.
struct ResetCase {
    const char* name;
    std::function<asio::awaitable<void>()> reset;
    std::optional<std::string> error;
    bool reconciles; // the reset did not happen: the conversation is read again
};

TEST(ControllerResetTest, WhatAResetRunsAndShowsForEachAnswerOfTheClient) {
    const std::vector<ResetCase> cases = {
        {"the client resets", answerNothing(), {}, false},
        {"the client refuses",
         failWith<void>(velmoraError(VelmoraErrorCode::requestInProgress,
                                     "A session reset is already in progress.")),
         "A session reset is already in progress.", true},
        {"a failure that is not the client's own", failWith<void>(std::runtime_error("disk")),
         "Velmora session reset failed.", true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ScriptedConversation c;
        c.client->session = sessionNamed("s-1");
        c.client->onResetSession = row.reset;
        // This pending draft must be gone from the store as soon as resetSession is called.
        c.store->save({"Draft words", {}, {}, {}, Operation::sessionStart, {}}, *c.client);
        auto& controller = c.make();
        c.openAndSettle();
        c.client->emit(event::snapshot{snapshotWithMessages(2)});
        drain(c.io);
        ASSERT_EQ(controller.messages().size(), 2u);

        // The local state is cleared synchronously; the client's answer only arrives with the
        // drain below.
        controller.resetSession();
        // Everything local is gone before the client answers.
        EXPECT_EQ(controller.draft(), "");
        EXPECT_TRUE(controller.messages().empty());
        EXPECT_FALSE(controller.snapshot());
        EXPECT_EQ(controller.loadingState(), VelmoraLoadingState::idle);
        EXPECT_FALSE(c.store->state(*c.client));
        drain(c.io);

        EXPECT_EQ(controller.error() ? std::optional(controller.error()->message()) : std::nullopt,
                  row.error);
        // A refused or failed reset is followed by a new reconciliation through currentSession and
        // refresh; a successful one runs nothing more.
        const std::vector<std::string> expected =
            row.reconciles ? std::vector<std::string>{"resetSession", "currentSession", "refresh"}
                           : std::vector<std::string>{"resetSession"};
        EXPECT_EQ(c.callsAmong(kConversationCalls), expected);
        // After a reset that did not happen the transcript follows the client again; after
        // one that did, the old session's snapshots stay out until the next session starts.
        c.client->emit(event::snapshot{snapshotWithMessages(3)});
        drain(c.io);
        EXPECT_EQ(controller.messages().size(), row.reconciles ? 3u : 0u);
        // A new session s-2 lets snapshots through again in every row, so its one-message snapshot
        // must be shown.
        c.client->emit(event::sessionStarted{sessionNamed("s-2")});
        c.client->emit(event::snapshot{snapshotWithMessages(1, "s-2")});
        drain(c.io);
        EXPECT_EQ(controller.messages().size(), 1u);
    }
}

} // namespace
} // namespace velmora::testing
