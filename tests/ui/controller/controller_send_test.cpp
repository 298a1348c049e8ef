/*
 * Tests the widget controller's send path against a scripted client whose coroutine handlers
 * (start session, send message, wait for the assistant, resume, flush the outbox) are set per
 * test. Each test fills a ScriptedConversation and may seed its drafts store. It then calls make
 * and openAndSettle, drives send, close, background, foreground or retry, and drains the io
 * context between steps so queued coroutines get to run. A Gate parks a handler until the test
 * opens it, so the test can act while a request is still with the service. Assertions read the
 * client's recorded calls, the controller's error, draft and pending text, and the drafts store,
 * where a message that has begun going out is stored with an idempotency key.
 */
#include "controller_conversation_support.hpp"

#include "controller/controller_errors.hpp"
#include "controller/conversation/failed_send.hpp"
#include "detail/files/store_file.hpp"

#include <boost/system/system_error.hpp>

// Branches of the send that a real service does not reach on demand: restarts, cancellations at
// exact points, unexpected failures and the assistant's time-out.

namespace velmora::testing {
namespace {

using Operation = VelmoraWidgetDraftOperation;

// Drafts-file state for a message already started under a key into the given session: the text,
// the key, its start time, no files, the message operation and the session id, in that positional
// order.
VelmoraWidgetDraftState pendingMessage(const std::string& session) {
    return {"Did my refund go through?", "KEY-MESSAGE-1", "2026-03-01T10:00:00Z", {},
            Operation::message,          session};
}

// A two-byte text attachment; its file name a.txt is what the given-up notice and the kept-files
// record in the stage table refer to.
VelmoraAttachmentDraft file() {
    return VelmoraAttachmentDraft({.id = "f-1",
                                   .fileName = "a.txt",
                                   .mimeType = "text/plain",
                                   .kind = "text",
                                   .data = Data{'a', 'b'}});
}

// The stored message names s-9 while the client has no session, so the send must resume s-9 first
// and then reuse the stored text, key and start time rather than minting new ones.
TEST(ControllerSendTest, ARestoredMessageForAnUnopenedSessionResumesItAndSendsUnderItsKey) {
    ScriptedConversation c;
    c.store->save(pendingMessage("s-9"), *c.client);
    std::vector<VelmoraMessageInput> sent;
    // Resuming sets the client's session, so the send that follows finds s-9 current and takes the
    // message route instead of starting a new conversation.
    c.client->onResumeSession = [&](auto...) -> asio::awaitable<std::optional<VelmoraSession>> {
        c.client->session = sessionNamed("s-9");
        co_return c.client->session;
    };
    c.client->onSendMessage = [&](VelmoraMessageInput input,
                                  auto...) -> asio::awaitable<VelmoraAcceptedMessage> {
        sent.push_back(input);
        co_return VelmoraAcceptedMessage{};
    };
    auto& controller = c.make();
    c.openAndSettle(); // the composer shows the message: the reconciliation leaves it alone
    controller.send();
    drain(c.io);

    // The order matters: resumeSession comes before sendMessage, and shouldWaitForAssistant is
    // asked only once the message is accepted.
    EXPECT_EQ(c.callsAmong(kConversationCalls),
              (std::vector<std::string>{"currentSession", "resumeSession", "sendMessage",
                                        "shouldWaitForAssistant"}));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text, "Did my refund go through?");
    EXPECT_EQ(sent[0].idempotencyKey, "KEY-MESSAGE-1");
    EXPECT_EQ(sent[0].startedAt, "2026-03-01T10:00:00Z");
    EXPECT_FALSE(controller.error());
    EXPECT_FALSE(controller.pendingFirstDraftText());
    // Once delivered, the message is removed from the drafts file.
    EXPECT_FALSE(c.store->state(*c.client));
}

// No resume handler is scripted here, so s-gone is never restored; the loop shows that a second
// send fails the same way and leaves the stored state byte-for-byte as seeded.
TEST(ControllerSendTest, AMessageWhoseSessionCannotComeBackStaysUntilCancelled) {
    ScriptedConversation c;
    c.store->save(pendingMessage("s-gone"), *c.client);
    auto& controller = c.make();
    c.openAndSettle();
    for (int attempt = 0; attempt < 2; ++attempt) {
        controller.send();
        drain(c.io);
        ASSERT_TRUE(controller.error());
        EXPECT_EQ(controller.error()->code(), VelmoraErrorCode::sessionExpired);
        EXPECT_EQ(controller.error()->message(),
                  "The pending message session could not be restored.");
        EXPECT_EQ(controller.pendingFirstDraftText(), "Did my refund go through?");
        EXPECT_EQ(c.store->state(*c.client), pendingMessage("s-gone"));
    }
    // Across both attempts the message is neither sent into another session nor turned into a new
    // one.
    EXPECT_EQ(c.callsAmong({"sendMessage", "startSession"}), std::vector<std::string>{});
    // Only an explicit cancel lets go of the stored message.
    controller.cancelPendingDraft();
    EXPECT_FALSE(controller.pendingFirstDraftText());
}

// The message is delivered and only the assistant wait fails, so its text and file must not return
// to the composer, where a second send would deliver them twice.
TEST(ControllerSendTest, AFailedWaitLeavesTheDeliveredFilesOutOfTheComposer) {
    ScriptedConversation c;
    c.client->session = sessionNamed("s-1");
    c.client->waitWanted = true;
    std::vector<std::pair<double, std::optional<std::int64_t>>> waits;
    c.client->onSendMessage = answer(VelmoraAcceptedMessage{});
    // The post yields once, so the failure arrives in a later turn of the io context rather than
    // inside the call.
    c.client->onWaitForAssistant =
        [&](double timeout, std::optional<std::int64_t> after) -> asio::awaitable<VelmoraSnapshot> {
        waits.emplace_back(timeout, after);
        co_await asio::post(asio::use_awaitable);
        throw velmoraError(VelmoraErrorCode::network,
                           "Assistant response did not arrive before the timeout.");
    };
    // The seed has text and a file but no key, with the session-start operation; the client
    // already has s-1, so the send takes the message route.
    c.store->save(
        VelmoraWidgetDraftState{
            "Here is the receipt", {}, {}, {file()}, Operation::sessionStart, {}},
        *c.client);
    auto& controller = c.make();
    c.openAndSettle();
    controller.send();
    drain(c.io);

    // Exactly one wait, with a 30-second timeout and no message id to wait after.
    EXPECT_EQ(waits,
              (std::vector<std::pair<double, std::optional<std::int64_t>>>{{30.0, std::nullopt}}));
    ASSERT_TRUE(controller.error());
    EXPECT_EQ(controller.error()->message(),
              "Assistant response did not arrive before the timeout.");
    EXPECT_TRUE(controller.pendingAttachments().empty());
    EXPECT_FALSE(controller.pendingFirstDraftText());
    EXPECT_FALSE(c.store->state(*c.client));
    // Nothing is left to send twice.
    controller.send();
    drain(c.io);
    // Over both sends only the first send's sendMessage appears, and no upload call is made, so
    // the empty second send did nothing.
    EXPECT_EQ(c.callsAmong({"sendMessage", "uploadAttachments"}),
              std::vector<std::string>{"sendMessage"});
}

// The Gate keeps the send open while new text is typed; whether or not the later wait fails, that
// text stays in the composer and is stored as plain text.
TEST(ControllerSendTest, TextTypedDuringASendIsStoredOnceTheMessageIsDelivered) {
    const struct Case {
        const char* name;
        bool waitFails;
        std::string typed; // what the visitor types while the message goes
    } cases[] = {
        {"the assistant answers", false, "And one more thing"},
        {"the wait for the assistant fails", true, "And one more thing"},
        // Typed, not the sent message put back: the composer keeps it all the same.
        {"the same words typed again", false, "Where is my parcel?"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const bool waitFails = row.waitFails;
        ScriptedConversation c;
        c.client->session = sessionNamed("s-1");
        // Only the failing row asks for the assistant wait, so only it reaches onWaitForAssistant.
        c.client->waitWanted = waitFails;
        Gate service;
        c.client->onSendMessage = [&](auto...) -> asio::awaitable<VelmoraAcceptedMessage> {
            co_await service.wait();
            co_return VelmoraAcceptedMessage{};
        };
        c.client->onWaitForAssistant =
            [](double, std::optional<std::int64_t>) -> asio::awaitable<VelmoraSnapshot> {
            throw velmoraError(VelmoraErrorCode::network, "No reply.");
            // Unreachable, but it makes the lambda a coroutine, so the throw happens when the
            // returned awaitable is run and not when the handler is called.
            co_return VelmoraSnapshot{};
        };
        auto& controller = c.make();
        c.openAndSettle();
        controller.updateDraft("Where is my parcel?");
        controller.send();
        // After this drain the send is parked at the gate with the composer already handed over,
        // so the next line is typing during the send.
        drain(c.io);
        controller.updateDraft(row.typed);
        service.open();
        drain(c.io);
        EXPECT_EQ(controller.draft(), row.typed);
        EXPECT_FALSE(controller.pendingFirstDraftText());
        const auto stored = c.store->state(*c.client);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->text, row.typed);
        // Stored without a key, so a restart would not resend it under the delivered message's
        // key.
        EXPECT_FALSE(stored->idempotencyKey); // typed text, not a message waiting to go
    }
}

// Backgrounding while the send is parked cancels it: no assistant wait is started, the guard is
// released, and the text is kept as the pending first draft.
TEST(ControllerSendTest, TheAssistantIsAwaitedOnlyByAnOpenForegroundWidget) {
    ScriptedConversation c;
    c.client->session = sessionNamed("s-1");
    c.client->waitWanted = true;
    Gate accepted;
    c.client->onSendMessage = [&](auto...) -> asio::awaitable<VelmoraAcceptedMessage> {
        co_await accepted.wait();
        co_return VelmoraAcceptedMessage{};
    };
    auto& controller = c.make();
    c.openAndSettle();
    controller.updateDraft("Hello there");
    controller.send();
    drain(c.io);
    // Called before the gate opens, so the accepted result never arrives.
    controller.background(); // cancels the send: its finishing step still runs
    drain(c.io);
    EXPECT_FALSE(controller.mutationInFlight());
    EXPECT_EQ(c.callsAmong({"waitForAssistant"}), std::vector<std::string>{});
    EXPECT_EQ(controller.pendingFirstDraftText(), "Hello there");
}

// close in the same turn as send cancels a task that never ran; its finishing step must still
// release the mutation guard and put the text back.
TEST(ControllerSendTest, ASendCancelledBeforeItRanStillReleasesTheGuard) {
    ScriptedConversation c;
    std::vector<VelmoraSessionStartInput> starts;
    c.client->onStartSession = [&](VelmoraSessionStartInput input,
                                   auto...) -> asio::awaitable<VelmoraSession> {
        starts.push_back(input);
        c.client->session = sessionNamed("s-1");
        co_return *c.client->session;
    };
    auto& controller = c.make();
    c.openAndSettle();
    controller.updateDraft("First words");
    controller.send();
    // No drain between send and close, so nothing has been requested yet.
    controller.close(); // in the same turn: the task never ran
    drain(c.io);
    EXPECT_FALSE(controller.mutationInFlight());
    EXPECT_EQ(controller.draft(), "First words");
    EXPECT_EQ(controller.pendingFirstDraftText(), "First words");
    // Nothing went out under its key: the file keeps the text, which a restarted widget sends
    // as a new message.
    const auto stored = c.store->state(*c.client);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->text, "First words");
    // No key was stored because no request left under one, so the next send is free to start fresh
    // with new key material.
    EXPECT_FALSE(stored->idempotencyKey);

    // Reopened and sent again, the text goes out once as a session start, after which the composer
    // and file are empty.
    controller.open();
    drain(c.io);
    controller.send();
    drain(c.io);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].message, "First words");
    EXPECT_EQ(controller.draft(), "");
    EXPECT_FALSE(c.store->state(*c.client));
}

// Closing while the start request is parked keeps that exact message, with its key and start time,
// for the next send.
TEST(ControllerSendTest, ClosingDuringTheStartKeepsTheMessageForTheNextSend) {
    ScriptedConversation c;
    Gate service;
    std::vector<VelmoraSessionStartInput> starts;
    c.client->onStartSession = [&](VelmoraSessionStartInput input,
                                   auto...) -> asio::awaitable<VelmoraSession> {
        starts.push_back(input);
        co_await service.wait();
        co_return sessionNamed("s-1");
    };
    auto& controller = c.make();
    c.openAndSettle();
    // Surrounding spaces and the newline are trimmed: the composer and file later hold "Is anyone
    // there?".
    controller.updateDraft("  Is anyone there?\n");
    controller.send();
    drain(c.io);
    // The composer is emptied as soon as the start is under way.
    EXPECT_EQ(controller.draft(), "");
    controller.updateDraft("typed meanwhile");
    controller.close();
    drain(c.io);
    EXPECT_FALSE(controller.mutationInFlight());
    // The cancelled message replaces the text typed meanwhile, so the keyed message is what the
    // composer shows and what the next send repeats.
    EXPECT_EQ(controller.draft(), "Is anyone there?");
    const auto stored = c.store->state(*c.client);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->text, "Is anyone there?");
    EXPECT_EQ(stored->operation, Operation::sessionStart);

    controller.open();
    drain(c.io);
    // Opened before the second send so the repeated start is not parked.
    service.open();
    controller.send();
    drain(c.io);
    ASSERT_EQ(starts.size(), 2u);
    // Both starts carry the same input, so the service sees one request sent twice and not two
    // messages.
    EXPECT_EQ(starts[1], starts[0]); // the same text, key and start time
    EXPECT_FALSE(controller.pendingFirstDraftText());
}

// Work cut short by backgrounding is resumed on foreground, unless the drafts were discarded in
// between; each row ends with nothing pending, no error, an empty composer and an empty file.
TEST(ControllerSendTest, WorkTheBackgroundCutShortGoesOnWhenTheWidgetIsBack) {
    const struct Case {
        const char* name;
        bool retry;    // Try again's flush of the outbox, else a first message's start
        bool sameTurn; // back before the cancelled task has ended
        bool reset;    // the drafts are discarded while in the background
    } cases[] = {
        {"a session start", false, false, false},
        {"a session start, back in the same turn", false, true, false},
        {"a session start whose drafts were discarded", false, false, true},
        {"an outbox flush", true, false, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ScriptedConversation c;
        Gate service;
        std::vector<VelmoraSessionStartInput> starts;
        int flushes = 0;
        // Only the first start waits at the gate, so the resumed start completes at once.
        c.client->onStartSession = [&](VelmoraSessionStartInput input,
                                       auto...) -> asio::awaitable<VelmoraSession> {
            starts.push_back(input);
            if (starts.size() == 1) {
                co_await service.wait();
            }
            c.client->session = sessionNamed("s-1");
            co_return *c.client->session;
        };
        c.client->onResumeSession = answer(std::optional(sessionNamed("s-1")));
        // The same pattern for the flush: the first flush parks and the second returns an empty
        // list.
        c.client->onFlushOutbox = [&]() -> asio::awaitable<std::vector<VelmoraAcceptedMessage>> {
            if (++flushes == 1) {
                co_await service.wait();
            }
            co_return std::vector<VelmoraAcceptedMessage>{};
        };
        auto& controller = c.make();
        c.openAndSettle();
        if (row.retry) {
            controller.retry();
        } else {
            controller.updateDraft("Is anyone there?");
            controller.send();
        }
        drain(c.io);
        // One request is parked before the widget leaves the foreground, so background really
        // interrupts work in flight.
        ASSERT_EQ(service.waiting(), 1u);

        controller.background();
        // In the same-turn row the cancelled task has not finished yet when foreground runs, so
        // resumption must cope with the old task still unwinding.
        if (!row.sameTurn) {
            drain(c.io);
        }
        // Discarding the drafts while backgrounded means there is nothing left to resume, which
        // the single start below confirms.
        if (row.reset) {
            controller.discardDraftForSessionReset();
            drain(c.io);
        }
        controller.foreground();
        drain(c.io);

        EXPECT_FALSE(controller.mutationInFlight());
        EXPECT_FALSE(controller.error());
        EXPECT_FALSE(controller.pendingFirstDraftText());
        EXPECT_EQ(controller.draft(), "");
        EXPECT_FALSE(c.store->state(*c.client));
        if (row.retry) {
            // Try again's flush runs a second time after foreground.
            EXPECT_EQ(flushes, 2);
        } else if (row.reset) {
            EXPECT_EQ(starts.size(), 1u);
        } else {
            EXPECT_EQ(starts.size(), 2u);
            // The resumed start reuses the first start's text, key and start time.
            EXPECT_EQ(starts.back(), starts.front()); // the same text, key and start time
        }
    }
}

// One row of the late-answer table, choosing which route the send takes and how its ending looks.
struct LateAnswerCase {
    const char* name;
    bool session;      // a conversation exists: the message route, else the start route
    // When set, the start handler sets the session and then throws operation_aborted, so the
    // conversation exists although the call reports a cancellation.
    bool trailingRead; // the start is accepted, the read after it is cut short by the close
};

// A request already with the service when the widget closes can still be answered; that answer
// counts as delivery, and the reopened widget reads the conversation instead of resending.
TEST(ControllerSendTest, AMessageAcceptedAfterTheWidgetClosedIsDelivered) {
    const LateAnswerCase cases[] = {
        {"message route", true, false},
        {"start route", false, false},
        {"start route, its conversation read cut short", false, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ScriptedConversation c;
        if (row.session) {
            c.client->session = sessionNamed("s-1");
        }
        Gate service;
        c.client->onSendMessage = [&](auto...) -> asio::awaitable<VelmoraAcceptedMessage> {
            // The handlers wait on the gate with waitThroughCancellation, so closing the widget
            // does not end them and their answer still arrives after the close.
            co_await service.waitThroughCancellation();
            co_return VelmoraAcceptedMessage{};
        };
        c.client->onStartSession = [&](auto...) -> asio::awaitable<VelmoraSession> {
            co_await service.waitThroughCancellation();
            c.client->session = sessionNamed("s-1");
            if (row.trailingRead) {
                // Thrown after the session is set, as if the read following an accepted start were
                // aborted by the close.
                throw boost::system::system_error(asio::error::operation_aborted);
            }
            co_return *c.client->session;
        };
        auto& controller = c.make();
        c.openAndSettle();
        controller.updateDraft("Is my order on its way?");
        controller.send();
        drain(c.io);
        controller.close(); // the request is with the service already
        drain(c.io);
        // Between close and the answer the message is held as pending.
        EXPECT_EQ(controller.pendingFirstDraftText(), "Is my order on its way?");
        service.open(); // and its answer arrives after all
        drain(c.io);
        EXPECT_FALSE(controller.mutationInFlight());
        EXPECT_FALSE(controller.pendingFirstDraftText());
        EXPECT_EQ(controller.draft(), "");
        EXPECT_FALSE(c.store->state(*c.client));
        EXPECT_FALSE(controller.error());

        // Reopened, the widget reads the conversation that holds it instead of keeping it back.
        c.client->calls.clear();
        controller.open();
        drain(c.io);
        // Reopening only refreshes; neither a start nor a send is repeated.
        EXPECT_EQ(c.callsAmong({"refresh", "startSession", "sendMessage"}),
                  std::vector<std::string>{"refresh"});
        EXPECT_EQ(controller.draft(), "");
    }
}

// A send whose drafts-file write fails must not reach the service, must leave the composer as it
// was and must report the storage error, and it goes out once the disk recovers.
TEST(ControllerSendTest, ADraftThatCannotBeStoredIsNotSent) {
    const struct Case {
        const char* name;
        bool session;
        // The disk fails from the start, else only once send is pressed: the message is
        // stored then, but not as it is about to go out.
        bool failsFromTheStart;
    } cases[] = {
        {"a first message, the disk fails from the start", false, true},
        {"into a session, the disk fails from the start", true, true},
        {"a first message, the disk fails once send is pressed", false, false},
        {"into the client's session, the disk fails once send is pressed", true, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        TemporaryDirectory directory;
        bool diskFails = row.failsFromTheStart;
        ScriptedConversation c;
        // The store's write hook throws while diskFails is set and otherwise writes the file
        // atomically, so the disk's failure can be switched per step.
        c.store = std::make_shared<VelmoraWidgetDraftStore>(
            directory.path() / "widget-drafts.json",
            [&](const std::filesystem::path& file, std::string_view bytes) {
                if (diskFails) {
                    throw std::runtime_error("disk full");
                }
                detail::writeStoreFileAtomically(file, bytes);
            });
        if (row.session) {
            c.client->session = sessionNamed("s-1");
        }
        c.client->onStartSession = answer(sessionNamed("s-1"));
        c.client->onSendMessage = answer(VelmoraAcceptedMessage{});
        auto& controller = c.make();
        c.openAndSettle();
        controller.updateDraft("Please call me back");
        for (int attempt = 0; attempt < 2; ++attempt) {
            controller.send();
            // Set after send returns but before the drain: in the rows that fail only once send is
            // pressed, writes made inside send succeed and those made by the send's task fail.
            diskFails = true;
            drain(c.io);
            ASSERT_TRUE(controller.error());
            EXPECT_EQ(controller.error()->message(),
                      "Velmora widget draft storage could not be saved.");
            EXPECT_EQ(controller.draft(), "Please call me back"); // the composer as it was
            EXPECT_FALSE(controller.mutationInFlight());
            // Only when every write failed is it certain that no pending text survives.
            if (row.failsFromTheStart) {
                EXPECT_FALSE(controller.pendingFirstDraftText());
            }
        }
        EXPECT_EQ(c.callsAmong({"startSession", "sendMessage"}), std::vector<std::string>{});

        // Once the disk works again the message goes, once.
        diskFails = false;
        controller.send();
        drain(c.io);
        EXPECT_EQ(c.callsAmong({"startSession", "sendMessage"}),
                  std::vector<std::string>{row.session ? "sendMessage" : "startSession"});
        EXPECT_FALSE(controller.error());
        EXPECT_FALSE(c.store->state(*c.client));
    }
}

// Counts drafts-file writes: the message is written with its operation before any request (twice
// when it is first kept as text and then keyed), and exactly one more write removes it once
// delivered.
TEST(ControllerSendTest, TheDraftsFileIsSavedOnceBeforeTheMessageGoesOutAndOnceAfter) {
    struct Case {
        const char* name;
        std::optional<std::string> shown;   // the conversation the widget shows
        std::optional<std::string> session; // the client's session when the send reads it
        int writesBefore;                   // drafts file writes before the request
        Operation sent;                     // what the file says then
    };
    const Case cases[] = {
        {"into the conversation shown", "s-1", "s-1", 1, Operation::message},
        // Kept as text until the start goes out under its key.
        {"a first message", std::nullopt, std::nullopt, 2, Operation::sessionStart},
        {"the conversation shown has gone", "s-1", std::nullopt, 2, Operation::sessionStart},
        {"the client is in another conversation", "s-1", "s-2", 2, Operation::message},
    };
    // Here c is the table row and s the scripted conversation.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory directory;
        int writes = 0;
        std::string lastWritten;
        ScriptedConversation s;
        s.store = std::make_shared<VelmoraWidgetDraftStore>(
            directory.path() / "widget-drafts.json",
            [&](const std::filesystem::path& file, std::string_view bytes) {
                ++writes;
                lastWritten = bytes;
                detail::writeStoreFileAtomically(file, bytes);
            });
        if (c.session)
            s.client->session = sessionNamed(*c.session);
        // Filled by the request handler with the write count and file contents at the moment a
        // request leaves.
        std::optional<int> writesAtRequest;
        std::string fileAtRequest;
        const auto request = [&] {
            writesAtRequest = writes;
            fileAtRequest = lastWritten;
        };
        s.client->onStartSession = [&](auto...) -> asio::awaitable<VelmoraSession> {
            request();
            co_return sessionNamed("s-3");
        };
        s.client->onSendMessage = [&](auto...) -> asio::awaitable<VelmoraAcceptedMessage> {
            request();
            co_return VelmoraAcceptedMessage{};
        };
        auto& controller = s.make();
        s.openAndSettle();
        // A snapshot of two messages in that session makes it the conversation the widget shows.
        if (c.shown)
            s.client->emit(event::snapshot(snapshotWithMessages(2, *c.shown)));
        controller.updateDraft("Is my order on its way?");
        drain(s.io);
        // Lets the writes caused by updateDraft finish, so before counts only writes made by the
        // send.
        s.store->waitForPendingWrites();
        const int before = writes;
        controller.send();
        drain(s.io);
        ASSERT_TRUE(writesAtRequest);
        // For example, the message into the shown s-1 needs one write; a first message needs two.
        EXPECT_EQ(*writesAtRequest - before, c.writesBefore);
        const std::string operation = c.sent == Operation::message ? "message" : "sessionStart";
        // The file is read as text and must name the operation the request went with.
        EXPECT_NE(fileAtRequest.find("\"operation\":\"" + operation + "\""), std::string::npos)
            << fileAtRequest;
        // Delivered: the message is removed from the file once, and nothing more is written.
        EXPECT_EQ(writes - *writesAtRequest, 1);
        EXPECT_FALSE(controller.pendingFirstDraftText());
        // A fresh store opened on the same path proves the removal reached the disk, not just
        // memory.
        EXPECT_FALSE(
            VelmoraWidgetDraftStore(directory.path() / "widget-drafts.json").state(*s.client));
    }
}

// An error event the client raises while a send is parked does not set the controller's error;
// only the send's own outcome does.
TEST(ControllerSendTest, AClientErrorDuringASendIsLeftToTheSend) {
    const auto event = velmoraError(VelmoraErrorCode::network, "Velmora network request failed.");
    for (const bool sendFails : {false, true}) {
        SCOPED_TRACE(sendFails ? "the send fails" : "the send is delivered");
        ScriptedConversation c;
        c.client->session = sessionNamed("s-1");
        Gate service;
        c.client->onSendMessage = [&](auto...) -> asio::awaitable<VelmoraAcceptedMessage> {
            co_await service.wait();
            if (sendFails) {
                // A 422 refusal whose message text becomes the controller's error message.
                throw velmoraError(VelmoraErrorCode::http, "message_rejected", 422);
            }
            co_return VelmoraAcceptedMessage{};
        };
        auto& controller = c.make();
        c.openAndSettle();
        controller.updateDraft("Is the shop open?");
        controller.send();
        drain(c.io);
        c.client->emit(event::error{event}); // what the client reports while it sends
        drain(c.io);
        EXPECT_FALSE(controller.error());
        service.open();
        drain(c.io);
        if (sendFails) {
            ASSERT_TRUE(controller.error());
            EXPECT_EQ(controller.error()->message(), "message_rejected");
        } else {
            EXPECT_FALSE(controller.error());
        }
    }
}

// The client's send stage alone decides what the failed send leaves behind; each row's columns
// give the expected composer, pending state, conversation, file notice and Try-again calls.
TEST(ControllerSendTest, AFailedSendKeepsWhatTheClientSaysItGotTo) {
    // A message with a file into the conversation fails; the client's error says how far it
    // got. Whatever the client's readers answer afterwards (here: the last message it knows is
    // an older one, as a read answered before the send and arriving after it leaves it), that
    // alone decides what the widget keeps, and what Try again does.
    using Stage = VelmoraSendStage;
    const auto refused = velmoraError(VelmoraErrorCode::fieldInvalid, "Refused.", 400);
    const auto unavailable = velmoraError(VelmoraErrorCode::http, "Unavailable.", 503);
    // Refusals a new token or a new upload address may mend: nothing is given up for them.
    const auto unauthorized = velmoraError(VelmoraErrorCode::http, "Unauthorized.", 401);
    const auto forbidden = velmoraError(VelmoraErrorCode::http, "Forbidden.", 403);
    const struct Case {
        const char* name;
        VelmoraError error;
        bool composerHasIt;        // text and file back in the composer
        bool pending;              // kept under its key (the composer locked)
        bool shownAsSent;          // the message stays in the conversation shown
        const char* fileNotice;    // the band beside the composer
        const char* tryAgainCalls; // what Try again asks of the client, "" when not offered
    } cases[] = {
        {"not taken", refused.withSendStage(Stage::notTaken), true, false, false, "", ""},
        {"kept", unavailable.withSendStage(Stage::kept), true, true, false, "",
         "retryPendingAttachmentSend"},
        {"kept after a refused credential", unauthorized.withSendStage(Stage::kept), true, true,
         false, "", "retryPendingAttachmentSend"},
        {"delivered, its file kept to finish", unavailable.withSendStage(Stage::delivered, true),
         false, false, true, "", "retryPendingAttachmentSend flushOutbox"},
        {"delivered, its file kept after a refused credential",
         unauthorized.withSendStage(Stage::delivered, true), false, false, true, "",
         "retryPendingAttachmentSend flushOutbox"},
        {"delivered, its file kept after a refused permission",
         forbidden.withSendStage(Stage::delivered, true), false, false, true, "",
         "retryPendingAttachmentSend flushOutbox"},
        {"delivered, its file given up", refused.withSendStage(Stage::delivered, false, {"a.txt"}),
         false, false, true, "The file a.txt could not be sent.", ""},
        // A widget's message whose session went, say.
        {"no stage", refused, true, false, false, "", ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ScriptedConversation c;
        c.client->session = sessionNamed("s-1");
        // With the two-message snapshot below, this is the older read that arrives after the send;
        // the test shows it does not override the error's stage.
        c.client->customerMessageId = "m-0";
        c.client->onSendMessage = failWith<VelmoraAcceptedMessage>(row.error);
        c.client->onRetryPendingAttachmentSend =
            answer(std::optional(VelmoraAcceptedMessage{"m-2", "s-1", "c-1", "accepted"}));
        c.client->onFlushOutbox = answer(std::vector<VelmoraAcceptedMessage>{});
        c.client->onResumeSession = answer(std::optional(sessionNamed("s-1")));
        // Seeded as plain text with a file and no key or operation.
        c.store->save(VelmoraWidgetDraftState{"Here is the receipt", {}, {}, {file()}, {}, {}},
                      *c.client);
        auto& controller = c.make();
        c.openAndSettle();
        c.client->emit(event::snapshot{snapshotWithMessages(2)});
        drain(c.io);
        controller.send();
        drain(c.io);

        ASSERT_TRUE(controller.error());
        EXPECT_EQ(controller.error()->message(), row.error.message());
        EXPECT_EQ(controller.draft(), row.composerHasIt ? "Here is the receipt" : "");
        EXPECT_EQ(controller.pendingAttachments().size(), row.composerHasIt ? 1u : 0u);
        EXPECT_EQ(controller.pendingFirstDraftText().has_value(), row.pending);
        const auto& shown = controller.messages();
        EXPECT_EQ(std::any_of(shown.begin(), shown.end(),
                              [](const auto& m) { return m.bodyText == "Here is the receipt"; }),
                  row.shownAsSent);
        EXPECT_EQ(controller.attachmentError() ? controller.attachmentError()->message() : "",
                  row.fileNotice);
        const auto stored = c.store->state(*c.client);
        // A message is pending exactly when the file stores it with a key.
        EXPECT_EQ(stored && stored->idempotencyKey.has_value(), row.pending);
        EXPECT_EQ(stored ? stored->text : "", row.composerHasIt ? "Here is the receipt" : "");

        // Try again is offered exactly when sending again can finish something, whatever the
        // failure's code, and never sends the message anew.
        const std::string expected = row.tryAgainCalls;
        // offersTryAgain must agree with the table: offered only in rows that list calls.
        EXPECT_EQ(detail::offersTryAgain(*controller.error()), !expected.empty());
        if (expected.empty()) {
            continue;
        }
        // For kept rows, the client's kept-files record uses the stored key, so retrying the
        // pending attachment send finds that message.
        if (row.pending) {
            // The client keeps the message with its file under the key it went with.
            c.client->keptFiles =
                VelmoraPendingAttachmentFiles{stored->idempotencyKey, "s-1", {}, {"a.txt"}};
        }
        c.client->calls.clear();
        controller.retry();
        drain(c.io);
        std::string calls;
        // Joined with single spaces to compare against the table's call string.
        for (const auto& call : c.callsAmong({"sendMessage", "startSession", "uploadAttachments",
                                              "retryPendingAttachmentSend", "flushOutbox"})) {
            calls += (calls.empty() ? "" : " ") + call;
        }
        EXPECT_EQ(calls, expected);
        EXPECT_FALSE(controller.error()) << controller.error()->message();
        EXPECT_FALSE(controller.pendingFirstDraftText());
        EXPECT_TRUE(controller.pendingAttachments().empty());
    }
}

// One row of failures that arise in the controller: script adjusts the client before the
// controller is made, and kept says whether the message stays pending.
struct FailureCase {
    const char* name;
    std::function<void(ScriptedWidgetClient&)> script;
    std::string message;
    VelmoraErrorCode code;
    bool kept;
};

// Both rows start from a keyed session-start message with a file left by an earlier widget; each
// failure keeps the text and file in the composer with the expected message and code.
TEST(ControllerSendTest, FailuresOnlyTheControllerSees) {
    const std::vector<FailureCase> cases = {
        {"an accepted message without its id cannot take its files",
         [](ScriptedWidgetClient& client) { client.session = sessionNamed("s-1"); },
         "The accepted message is waiting for its attachments.",
         VelmoraErrorCode::requestInProgress, true},
        {"a failure that is not the client's own",
         [](ScriptedWidgetClient& client) {
             // A plain runtime_error, not a client error, must come out as a network-coded error
             // with the generic request-failed message.
             client.onStartSession =
                 failWith<VelmoraSession>(std::runtime_error("socket layer exploded"));
         },
         "Velmora request failed.", VelmoraErrorCode::network, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ScriptedConversation c;
        // A started message with a file, as an earlier widget left it.
        c.store->save(VelmoraWidgetDraftState{"Photo attached",
                                              "KEY-1",
                                              "2026-03-01T10:00:00Z",
                                              {file()},
                                              Operation::sessionStart,
                                              std::nullopt},
                      *c.client);
        // Applied before make, so the controller sees the scripted client from its first call.
        row.script(*c.client);
        auto& controller = c.make();
        c.openAndSettle();
        controller.send();
        drain(c.io);
        ASSERT_TRUE(controller.error());
        EXPECT_EQ(controller.error()->message(), row.message);
        EXPECT_EQ(controller.error()->code(), row.code);
        EXPECT_EQ(controller.pendingFirstDraftText().has_value(), row.kept);
        EXPECT_EQ(controller.draft(), "Photo attached");
        EXPECT_EQ(controller.pendingAttachments().size(), 1u);
        // The failure stays visible against the client's later events.
        c.client->emit(event::messageAccepted{});
        drain(c.io);
        EXPECT_TRUE(controller.error());
    }
}

} // namespace
} // namespace velmora::testing
