// Following the conversation the visitor watches: when the controller reads it again, how it
// backs off and starts over, that nothing the visitor does ends it, and when it never reads.
#include "controller_following_fixture.hpp"

namespace velmora {
namespace {

using namespace testing;
using namespace std::chrono_literals;

using ControllerFollowingTest = FollowingFixture;

TEST_F(ControllerFollowingTest, ReadsAfterThePollIntervalThenBacksOffToThirtySeconds) {
    announce("waiting-for-teammate");
    // (time passed since the last row, reads made so far): the reads come 1, 2, 4, 8, 16, 30
    // and 30 seconds apart while nothing new arrives.
    const std::pair<std::chrono::milliseconds, long> schedule[] = {
        {999ms, 0},  {1ms, 1},     {1999ms, 1},  {1ms, 2}, {3999ms, 2}, {1ms, 3},
        {8000ms, 4}, {16000ms, 5}, {29999ms, 5}, {1ms, 6}, {30000ms, 7}};
    for (const auto& [time, expected] : schedule) {
        advance(time);
        EXPECT_EQ(reads(), expected) << "after " << clock->now().time_since_epoch().count();
    }
}

TEST_F(ControllerFollowingTest, NewsAndTheVisitorStartTheShortIntervalAgain) {
    struct Case {
        const char* name;
        std::function<void()> act;
        /// After the act, how long until the next read.
        std::chrono::milliseconds nextRead;
    };
    const Case cases[] = {
        {"nothing happens", [] {}, 8s},
        {"the visitor types", [this] { controller->updateDraft("Still there?"); }, 1s},
        {"another read brings a teammate's message",
         [this] {
             teammateWrites();
             client->emit(event::snapshot(conversation));
         },
         1s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controller->close();
        controller->open();
        drain(io);
        conversation = snapshotWithMessages(2);
        announce("teammate-joined");
        // Backed off: reads 1, 2 and 4 seconds apart, the next one due 8 seconds later.
        advance(1s);
        advance(2s);
        advance(4s);
        const long before = reads();
        c.act();
        drain(io);
        advance(c.nextRead - 1ms);
        EXPECT_EQ(reads(), before);
        advance(1ms);
        EXPECT_EQ(reads(), before + 1);
    }
}

TEST_F(ControllerFollowingTest, AReadThatBringsATeammatesMessageShowsItAndKeepsTheShortInterval) {
    announce("waiting-for-teammate");
    advance(1s);
    advance(2s);
    ASSERT_EQ(reads(), 2);
    teammateWrites();
    advance(4s); // the read that finds it
    ASSERT_EQ(reads(), 3);
    EXPECT_EQ(controller->messages().back().authorKind, "teammate");
    advance(1s);
    EXPECT_EQ(reads(), 4);
    advance(2s);
    EXPECT_EQ(reads(), 5);
}

TEST_F(ControllerFollowingTest, NeverOverlapsARead) {
    announce("waiting-for-teammate");
    holdReads = true;
    advance(1s);
    ASSERT_EQ(reads(), 1);
    // However long the read takes, and whatever the visitor does meanwhile, no second one.
    advance(60s);
    controller->updateDraft("Hello?");
    advance(60s);
    EXPECT_EQ(reads(), 1);
    EXPECT_EQ(controller->loadingState(), VelmoraLoadingState::idle);
    readGate.open();
    drain(io);
    advance(2s);
    EXPECT_EQ(reads(), 2);

    // A send reads the conversation itself: the loop's turns meanwhile are skipped.
    Gate sendGate;
    client->session = VelmoraSession{"s-1", "c-1", "token"};
    client->onSendMessage =
        [&](VelmoraMessageInput,
            std::vector<VelmoraAttachmentDraft>) -> asio::awaitable<VelmoraAcceptedMessage> {
        co_await sendGate.wait();
        co_return VelmoraAcceptedMessage{"m-9", "s-1", "c-1", "accepted"};
    };
    controller->updateDraft("Is anyone there?");
    controller->send();
    drain(io);
    ASSERT_TRUE(controller->mutationInFlight());
    const long before = reads();
    advance(60s);
    EXPECT_EQ(reads(), before);
    sendGate.open();
    drain(io);
    advance(1s);
    EXPECT_EQ(reads(), before + 1);
}

TEST_F(ControllerFollowingTest, ReadsWhileTheVisitorWatchesAConversationAndOnlyThen) {
    struct Case {
        const char* name;
        std::function<void()> act;
        long reads;
    };
    const Case cases[] = {
        {"handed over", [this] { announce("waiting-for-teammate"); }, 1},
        // The service may hand an answered conversation over at any time.
        {"with the assistant", [this] { announce("ai"); }, 1},
        {"without a conversation",
         [this] {
             announce("ai");
             client->emit(event::sessionCleared{});
             drain(io);
         },
         0},
        {"closed",
         [this] {
             announce("teammate-joined");
             controller->close();
         },
         0},
        {"in the background",
         [this] {
             announce("teammate-joined");
             controller->background();
         },
         0},
        {"being reset",
         [this] {
             announce("teammate-joined");
             controller->resetSession();
         },
         0},
        {"the wait for the assistant ran out",
         [this] {
             announce("ai");
             client->session = VelmoraSession{"s-1", "c-1", "token"};
             client->waitWanted = true;
             client->onSendMessage = [](VelmoraMessageInput, std::vector<VelmoraAttachmentDraft>)
                 -> asio::awaitable<VelmoraAcceptedMessage> {
                 co_return VelmoraAcceptedMessage{"m-9", "s-1", "c-1", "accepted"};
             };
             client->onWaitForAssistant =
                 [](double, std::optional<std::int64_t>) -> asio::awaitable<VelmoraSnapshot> {
                 throw VelmoraError(VelmoraErrorCode::network,
                                    "Assistant response did not arrive before the timeout.");
                 co_return VelmoraSnapshot{};
             };
             controller->updateDraft("Hello?");
             controller->send();
             drain(io);
         },
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        client->calls.clear();
        c.act();
        advance(1s);
        EXPECT_EQ(reads(), c.reads);
        advance(60s);
        EXPECT_EQ(reads() > 0, c.reads > 0);
        // Back to a widget that watches a conversation with the assistant.
        controller->foreground();
        controller->open();
        drain(io);
        client->emit(event::sessionStarted{VelmoraSession{"s-1", "c-1", "token"}});
        announce("ai");
        drain(io);
    }
}

TEST_F(ControllerFollowingTest, ATeammatesMessageShowsWithin35SecondsWheneverItIsPosted) {
    // The assistant has answered; the service hands the conversation over on its own later and
    // a teammate writes, with nothing the visitor does in between.
    const std::pair<const char*, std::chrono::seconds> cases[] = {
        {"a hand-over 5 s after the answer", 5s},
        {"a minute later", 60s},
        {"three minutes later", 180s},
        {"long after the reads backed off", 1000s},
    };
    for (const auto& [name, postedAfter] : cases) {
        SCOPED_TRACE(name);
        controller->close();
        controller->open();
        drain(io);
        conversation = snapshotWithMessages(2);
        writes("ai");
        announce("ai");
        advance(postedAfter);
        conversation.support = VelmoraSupport{"teammate-joined", {}, {}, {}, {}, {}};
        teammateWrites();
        std::chrono::seconds waited{0};
        while (!showsTeammate() && waited < 40s) {
            advance(1s);
            waited += 1s;
        }
        EXPECT_LE(waited, 35s);
    }
}

TEST_F(ControllerFollowingTest, AtMostTwoReadsAMinuteOnceBackedOff) {
    const std::pair<const char*, std::optional<VelmoraError>> cases[] = {
        {"reads that bring nothing", std::nullopt},
        {"reads that fail", velmoraError(VelmoraErrorCode::network, "Velmora request failed.")},
    };
    for (const auto& [name, failure] : cases) {
        SCOPED_TRACE(name);
        controller->close();
        controller->open();
        drain(io);
        readFailure.reset();
        announce("ai");
        readFailure = failure;
        pass(60s); // backed off by now
        const long before = reads();
        pass(600s);
        EXPECT_LE(reads() - before, 20);
        EXPECT_GE(reads() - before, 19); // and still reading
    }
}

TEST_F(ControllerFollowingTest, ASessionClearedAndRestoredIsFollowedAgain) {
    announce("ai");
    advance(1s);
    ASSERT_EQ(reads(), 1);
    client->emit(event::sessionCleared{});
    drain(io);
    advance(120s);
    EXPECT_EQ(reads(), 1);

    client->emit(event::sessionStarted{VelmoraSession{"s-1", "c-1", "token"}});
    announce("ai");
    advance(1s);
    EXPECT_EQ(reads(), 2);
    teammateWrites();
    advance(2s);
    EXPECT_TRUE(showsTeammate());
}

TEST_F(ControllerFollowingTest, TryAgainAfterTheReplyWaitRanOutKeepsReading) {
    // No assistant: the wait runs out. Try again resumes the session, which the client clears
    // and restores; a teammate answers a minute after the send.
    client->session = VelmoraSession{"s-1", "c-1", "token"};
    client->waitWanted = true;
    client->onSendMessage =
        [this](VelmoraMessageInput input,
               std::vector<VelmoraAttachmentDraft>) -> asio::awaitable<VelmoraAcceptedMessage> {
        writes("customer", input.text);
        client->customerMessageId = conversation.messages.back().id;
        co_return VelmoraAcceptedMessage{*client->customerMessageId, "s-1", "c-1", "accepted"};
    };
    client->onWaitForAssistant = failWaiting();
    client->onResumeSession = [this]() -> asio::awaitable<std::optional<VelmoraSession>> {
        client->emit(event::sessionCleared{});
        client->emit(event::sessionStarted{*client->session});
        client->emit(event::snapshot(conversation));
        co_return client->session;
    };
    client->onFlushOutbox = [](auto...) -> asio::awaitable<std::vector<VelmoraAcceptedMessage>> {
        co_return std::vector<VelmoraAcceptedMessage>{};
    };
    announce("ai");
    controller->updateDraft("Hello?");
    controller->send();
    drain(io);
    ASSERT_TRUE(controller->error().has_value());
    EXPECT_TRUE(showsVisitorsMessage("Hello?"));

    advance(4s);
    controller->retry();
    drain(io);
    advance(56s);
    teammateWrites();
    const long before = reads();
    advance(35s);
    EXPECT_GT(reads(), before);
    EXPECT_TRUE(showsTeammate());
    EXPECT_FALSE(controller->error().has_value());
}

} // namespace
} // namespace velmora
