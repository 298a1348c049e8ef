// When the conversation cannot be read after the service took the visitor's message: the
// message stays on screen, Try again is offered, the reads go on and bring it all back; and
// which errors a reply ends.
#include "controller_following_fixture.hpp"

#include "controller/controller_errors.hpp"

namespace velmora {
namespace {

using namespace testing;
using namespace std::chrono_literals;

// Helpers for the two ways the service takes the visitor's message before a later read or reply
// wait fails.
class ControllerReadFailureTest : public FollowingFixture {
protected:
    /// Sends `text` into the conversation shown; the service takes it (it joins
    /// `conversation`) and the wait for the reply fails with `waitFailure`.
    void sendIntoTheConversation(const std::string& text, VelmoraError waitFailure) {
        // The scripted client already has a session in conversation c-1.
        client->session = VelmoraSession{"s-1", "c-1", "token"};
        client->waitWanted = true;
        client->onSendMessage =
            [this](VelmoraMessageInput input,
                   std::vector<VelmoraAttachmentDraft>) -> asio::awaitable<VelmoraAcceptedMessage> {
            // The message joins `conversation`, and its id is the one the accepted event and the
            // returned acceptance carry.
            writes("customer", input.text);
            client->customerMessageId = conversation.messages.back().id;
            VelmoraAcceptedMessage accepted{*client->customerMessageId, "s-1", "c-1", "accepted"};
            client->emit(event::messageAccepted{accepted});
            co_return accepted;
        };
        // The acceptance succeeds and only the wait fails, so the error is about the reply and the
        // message is already held by the service.
        client->onWaitForAssistant = failWith<VelmoraSnapshot>(waitFailure);
        controller->updateDraft(text);
        controller->send();
        drain(io);
    }
    /// Starts a conversation with `text`: the service takes it, then reading the new
    /// conversation fails with `failure`, as the client's start reports it.
    void startTheConversation(const std::string& text, VelmoraError failure) {
        // The start replaces the conversation with one delivered message m-0 from the visitor,
        // then emits sessionStarted and only afterwards the error before throwing.
        client->onStartSession =
            [this,
             failure](VelmoraSessionStartInput input,
                      std::vector<VelmoraAttachmentDraft>) -> asio::awaitable<VelmoraSession> {
            client->emit(event::sessionCleared{});
            conversation = snapshotWithMessages(0);
            conversation.messages.push_back(VelmoraMessage{"m-0",
                                                           "c-1",
                                                           "outbound",
                                                           "customer",
                                                           input.message,
                                                           {},
                                                           "",
                                                           "delivered",
                                                           {},
                                                           {},
                                                           {}});
            client->session = VelmoraSession{"s-1", "c-1", "token"};
            client->customerMessageId = "m-0";
            client->emit(event::sessionStarted{*client->session});
            // Yields once, so the controller handles sessionStarted before the error event and the
            // throw.
            co_await asio::post(asio::use_awaitable);
            client->emit(event::error{failure});
            // The client says the service holds the message: only the read after it failed.
            throw failure.withSendStage(VelmoraSendStage::delivered);
        };
        controller->updateDraft(text);
        controller->send();
        drain(io);
    }
};

// Runs each failure both as a first message and as a reply. Each case checks that the message is
// shown with Try again offered, that reads continue with backoff for 60 seconds, and that after
// recovery the conversation and a teammate's reply come back and the error ends.
TEST_F(ControllerReadFailureTest, TheVisitorsMessageStaysAndTheConversationComesBackByItself) {
    const std::pair<const char*, VelmoraError> failures[] = {
        {"a redirect to another origin",
         velmoraError(VelmoraErrorCode::http, "Velmora request failed.", 302)},
        {"an answer that never ends",
         velmoraError(VelmoraErrorCode::payloadTooLarge, "Velmora response is too large.", 200)},
        {"a connection that drops",
         velmoraError(VelmoraErrorCode::network, "Velmora request failed.")},
    };
    for (const bool newConversation : {true, false}) {
        for (const auto& [name, failure] : failures) {
            SCOPED_TRACE(std::string(name) + (newConversation ? ", first message" : ", reply"));
            controller->close();
            controller->resetSession();
            drain(io);
            client->session.reset();
            client->customerMessageId.reset();
            // Set before open, so the opening's own read fails as well.
            readFailure = failure; // the service fails every read until it recovers
            controller->open();
            drain(io);
            const std::string text = "Where is my order?";
            if (newConversation) {
                startTheConversation(text, failure);
            } else {
                // For a reply the reads work while the session starts and two messages are
                // announced; they fail again only before the send.
                readFailure.reset();
                client->emit(event::sessionStarted{VelmoraSession{"s-1", "c-1", "token"}});
                conversation = snapshotWithMessages(2);
                announce("ai");
                readFailure = failure;
                sendIntoTheConversation(text, failure);
            }
            EXPECT_TRUE(showsVisitorsMessage(text));
            ASSERT_TRUE(controller->error().has_value());
            EXPECT_TRUE(detail::widgetMayRetry(*controller->error())) << "Try again is offered";

            // Nobody presses anything: the reads go on, backing off, and the message stays.
            const long before = reads();
            pass(60s);
            // At least four reads within 60 seconds show the backoff slows the reads without
            // stopping them.
            EXPECT_GE(reads() - before, 4);
            EXPECT_TRUE(showsVisitorsMessage(text));

            readFailure.reset(); // the service answers again
            pass(30s);
            // Within 30 seconds of recovery the shown messages equal the service's, the visitor's
            // message included.
            EXPECT_EQ(controller->messages(), conversation.messages);
            writes("teammate");
            pass(30s);
            EXPECT_TRUE(showsTeammate());
            // The error ends only once the teammate's reply has been read.
            EXPECT_FALSE(controller->error().has_value());
        }
    }
}

// widgetMayRetry offers Try again for answers the service got wrong, weighing code and status
// together. For example payloadTooLarge is offered with 200 but not with 413, while fieldInvalid
// with 200 and sessionExpired with 302 are refusals whatever the status.
TEST(ControllerReadFailureErrorsTest, TryAgainIsOfferedForAnAnswerTheServiceGotWrong) {
    using C = VelmoraErrorCode;
    struct Case {
        C code;
        std::optional<std::int64_t> status;
        bool offered;
    };
    const Case cases[] = {
        {C::http, 302, true},             // a redirect, which the client never follows
        {C::http, 307, true},             //
        {C::payloadTooLarge, 200, true},  // an answer that never ended
        {C::http, 200, true},             // an answer that could not be read
        {C::payloadTooLarge, 413, false}, // the visitor's own upload was too large
        {C::http, 404, false},
        {C::fieldInvalid, 200, false}, // a refusal, whatever status carried it
        {C::sessionExpired, 302, false},
    };
    for (const auto& c : cases) {
        // An absent status shows as -1 in the trace.
        SCOPED_TRACE(::testing::Message() << rawValue(c.code) << " " << c.status.value_or(-1));
        EXPECT_EQ(detail::widgetMayRetry(VelmoraError(c.code, c.status, std::nullopt, "Any")),
                  c.offered);
    }
}

// Resume returns the session and the outbox flush returns nothing, so Try again adds just one
// read, which now succeeds.
TEST_F(ControllerReadFailureTest, TryAgainAfterAFailedReadReadsTheConversation) {
    client->onResumeSession = [this]() -> asio::awaitable<std::optional<VelmoraSession>> {
        co_return client->session;
    };
    client->onFlushOutbox = [](auto...) -> asio::awaitable<std::vector<VelmoraAcceptedMessage>> {
        co_return std::vector<VelmoraAcceptedMessage>{};
    };
    readFailure = velmoraError(VelmoraErrorCode::http, "Velmora request failed.", 302);
    startTheConversation("Where is my order?", *readFailure);
    ASSERT_TRUE(controller->error().has_value());
    readFailure.reset();
    const long before = reads();
    controller->retry();
    drain(io);
    // Exactly one read: Try again does not repeat the start.
    EXPECT_EQ(reads(), before + 1);
    EXPECT_FALSE(controller->error().has_value());
    EXPECT_EQ(controller->messages(), conversation.messages);
}

// A reply from a teammate or the assistant ends a failed reply wait or a refused read; the error
// stays when only the visitor writes again or when the message was never accepted.
TEST_F(ControllerReadFailureTest, AReplyEndsTheErrorItAnswersButNotOneAboutAnUnsentMessage) {
    const auto timeout = velmoraError(VelmoraErrorCode::network,
                                      "Assistant response did not arrive before the timeout.");
    struct Case {
        const char* name;
        std::function<void()> fail;
        /// Who writes next in the service's conversation.
        const char* author;
        bool errorStays;
    };
    const Case cases[] = {
        {"the reply wait ran out, a teammate answers",
         [&] { sendIntoTheConversation("Hello?", timeout); }, "teammate", false},
        {"the reply wait ran out, the assistant answers late",
         [&] { sendIntoTheConversation("Hello?", timeout); }, "ai", false},
        {"a read was refused as another session's",
         [&] {
             // A read is refused during one second of following, and the service answers again
             // before anyone writes.
             readFailure =
                 velmoraError(VelmoraErrorCode::http, "Velmora answered for another session.", 200);
             advance(1s);
             readFailure.reset();
         },
         "teammate", false},
        {"the reply wait ran out, only the visitor writes again",
         [&] { sendIntoTheConversation("Hello?", timeout); }, "customer", true},
        {"the message never went out",
         [&] {
             // The send itself fails, so no message is accepted and a reply cannot end this error.
             client->session = VelmoraSession{"s-1", "c-1", "token"};
             client->onSendMessage = failWith<VelmoraAcceptedMessage>(
                 velmoraError(VelmoraErrorCode::network, "Velmora request failed."));
             controller->updateDraft("Hello?");
             controller->send();
             drain(io);
         },
         "teammate", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controller->resetSession();
        drain(io);
        client->emit(event::sessionStarted{VelmoraSession{"s-1", "c-1", "token"}});
        conversation = snapshotWithMessages(2);
        announce("ai");
        c.fail();
        ASSERT_TRUE(controller->error().has_value());
        // Copied so the comparison after the next reads can tell whether the same error is still
        // shown.
        const auto shown = *controller->error();
        writes(c.author);
        pass(30s);
        // Thirty seconds of following bring the new message, with the case's author last.
        EXPECT_EQ(controller->messages().back().authorKind, c.author);
        // The error is either exactly the one shown before or none.
        EXPECT_EQ(controller->error(), c.errorStays ? std::optional(shown) : std::nullopt);
    }
}

// A read that succeeds again ends the error of a failed read, whether it failed while following or
// on reopening, but not the error of a reply that has not arrived.
TEST_F(ControllerReadFailureTest, AReadThatWorksAgainEndsTheErrorOfTheOneThatFailed) {
    const auto refused =
        velmoraError(VelmoraErrorCode::http, "Velmora answered for another session.", 200);
    struct Case {
        const char* name;
        std::function<void()> fail;
        bool errorStays;
    };
    const Case cases[] = {
        {"a read while following",
         [&] {
             // The refusal takes effect at the read one second of following brings.
             readFailure = refused;
             advance(1s);
         },
         false},
        {"the read after opening again",
         [&] {
             // Closing and reopening with reads refused makes the opening's read of c-1 the one
             // that fails.
             client->session = VelmoraSession{"s-1", "c-1", "token"};
             controller->close();
             readFailure = refused;
             controller->open();
             drain(io);
         },
         false},
        // That error is about the reply, which the reads have not brought.
        {"the reply wait ran out",
         [&] {
             sendIntoTheConversation(
                 "Hello?", velmoraError(VelmoraErrorCode::network,
                                        "Assistant response did not arrive before the timeout."));
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controller->resetSession();
        drain(io);
        client->emit(event::sessionStarted{VelmoraSession{"s-1", "c-1", "token"}});
        conversation = snapshotWithMessages(2);
        announce("ai");
        c.fail();
        ASSERT_TRUE(controller->error().has_value());
        const auto shown = *controller->error();
        readFailure.reset();
        const long before = reads();
        // Four seconds bring at least one more read, now answered.
        pass(4s);
        EXPECT_GT(reads(), before);
        EXPECT_EQ(controller->error(), c.errorStays ? std::optional(shown) : std::nullopt);
    }
}

} // namespace
} // namespace velmora
