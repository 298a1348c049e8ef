// Following a conversation that waits for a person: when the controller reads it again, how it
// backs off and starts over, and when it never reads.
#include "controller_open_widget_fixture.hpp"

#include <algorithm>
#include <chrono>

namespace velmora {
namespace {

using namespace testing;
using namespace std::chrono_literals;

/// An open widget whose conversation the test hands over; the scripted client's poll interval
/// is one second, and each refresh answers (and announces) `conversation`.
class ControllerFollowingTest : public OpenWidgetFixture {
protected:
    void SetUp() override {
        client->onRefresh = [this]() -> asio::awaitable<VelmoraSnapshot> {
            if (holdReads)
                co_await readGate.wait();
            client->emit(event::snapshot(conversation));
            co_return conversation;
        };
        controller = openController();
    }

    void announce(const std::string& supportState) {
        conversation.support = VelmoraSupport{supportState, {}, {}, {}, {}, {}};
        client->emit(event::snapshot(conversation));
        drain(io);
    }
    void teammateWrites() {
        VelmoraMessage reply = conversation.messages.back();
        reply.id = "m-" + std::to_string(conversation.messages.size());
        reply.direction = "inbound";
        reply.authorKind = "teammate";
        conversation.messages.push_back(reply);
        conversation.conversationRevision = conversation.messages.size();
    }
    long reads() const { return std::count(client->calls.begin(), client->calls.end(), "refresh"); }
    void advance(std::chrono::milliseconds time) {
        clock->advance(time);
        drain(io);
    }

    std::shared_ptr<VelmoraWidgetController> controller;
    VelmoraSnapshot conversation = snapshotWithMessages(2);
    bool holdReads = false;
    Gate readGate;
};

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

TEST_F(ControllerFollowingTest, ReadsOnlyWhileTheVisitorWatchesAConversationThatWaits) {
    struct Case {
        const char* name;
        std::function<void()> act;
        long reads;
    };
    const Case cases[] = {
        {"handed over", [this] { announce("waiting-for-teammate"); }, 1},
        {"with the assistant", [this] { announce("ai"); }, 0},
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

} // namespace
} // namespace velmora
