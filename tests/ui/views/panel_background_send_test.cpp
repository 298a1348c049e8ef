// The whole panel over the real client and the local widget service while a send is cut short:
// the visitor presses Send and the window is minimised before the message reaches the service,
// or while its request is out. Back on screen the message goes once, and nothing the service
// holds is offered again.
#include "ui/panel_send_fixture.hpp"

#include <QAbstractButton>
#include <QTest>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

namespace velmora {
namespace {

using namespace std::chrono_literals;

const std::string kText = "Where is my order?";
const std::string kSessions = "/api/widget/v1/sessions";

enum class Moment {
    beforeRoute, // the send still waits for the widget's first read of the conversation
    postOut,     // the service took the message; its answer has not come back yet
};

class PanelBackgroundSendTest : public testing::PanelSendFixture {
protected:
    int shown(const std::string& text) {
        int count = 0;
        for (const auto& message : controller->messages())
            count += message.authorKind == "customer" && message.bodyText == text;
        return count;
    }
};

TEST_F(PanelBackgroundSendTest, AMessageCutShortByTheBackgroundGoesOnceWhenThePanelIsBack) {
    const struct Case {
        const char* name;
        Moment moment;
        bool conversation; // the host opened one, else the message starts it
    } cases[] = {
        // First: the service resumes a credential's latest conversation.
        {"its session start out", Moment::postOut, false},
        {"before its route, into the host's conversation", Moment::beforeRoute, true},
        {"its message out", Moment::postOut, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        client = testing::makeServiceClient(clientIo.get_executor(), service.origin(),
                                            "account-" + std::to_string(&row - cases));
        controller = VelmoraWidgetController::create(
            qtContext.get_executor(),
            {.client = client, .draftStore = std::make_shared<VelmoraWidgetDraftStore>()});
        std::string sessionId;
        if (row.conversation) {
            VelmoraSessionStartInput opening;
            opening.message = "A conversation the host opened";
            sessionId = client->startSession(opening, boost::asio::use_future).get().sessionId;
        }
        service.clearRequests();
        if (row.moment == Moment::beforeRoute) {
            // The widget's first read of the conversation is slow: a message sent meanwhile
            // waits for it before it knows where it goes.
            service.delayNext(1500ms, tools::FaultScope{"GET", kSessions + "/" + sessionId});
        }
        showMessages();
        if (row.moment == Moment::postOut) {
            ASSERT_TRUE(testing::processEventsUntil([&] {
                return !row.conversation ||
                       (controller->snapshot() &&
                        controller->loadingState() == VelmoraLoadingState::idle);
            }));
            // The service keeps the message at once and answers late.
            tools::Fault late;
            late.scope = tools::FaultScope{"POST", kSessions};
            late.delay = 1500ms;
            late.afterCommit = true;
            service.inject(late);
        }

        typeAndSend(kText);
        if (row.moment == Moment::postOut) {
            ASSERT_TRUE(testing::processEventsUntil(
                [&] { return !service.requests("POST", kSessions).empty(); }));
        }
        minimiseAndRestore([&] {
            // Long enough for a slow read or answer to have ended.
            testing::processEventsUntil([] { return false; }, 1800);
        });

        const auto endRow = [&] {
            view.reset();
            controller->destroy();
            testing::drainEvents();
            service.clearFaults();
        };
        if (!testing::processEventsUntil([&] {
                return !controller->mutationInFlight() && shown(kText) == 1 && composerReady();
            })) {
            ADD_FAILURE() << "the composer shows \"" << controller->draft() << "\", "
                          << (composerReady() ? "editable" : "locked") << "; held as pending: "
                          << controller->pendingFirstDraftText().value_or("nothing")
                          << "; shown: " << shown(kText) << "; error: "
                          << (controller->error() ? controller->error()->message() : "none");
            endRow();
            continue;
        }
        EXPECT_EQ(heldByService(kText).first, 1);
        EXPECT_FALSE(controller->pendingFirstDraftText());
        EXPECT_FALSE(controller->error());
        EXPECT_FALSE(find("velmora.widget.error"));
        EXPECT_EQ(input()->toPlainText().toStdString(), "");

        // Closed and opened again, the widget offers nothing of it: the composer stays empty.
        view->hide();
        testing::drainEvents();
        view->show();
        controller->open();
        ASSERT_TRUE(testing::processEventsUntil(
            [&] { return composerReady() && !controller->isLoadingConfiguration(); }));
        EXPECT_EQ(controller->draft(), "");
        EXPECT_FALSE(controller->pendingFirstDraftText());
        EXPECT_EQ(shown(kText), 1);

        // The composer takes the next message as usual.
        typeAndSend("Thanks");
        ASSERT_TRUE(testing::processEventsUntil([&] { return shown("Thanks") == 1; }));
        EXPECT_EQ(heldByService(kText).first, 1);
        endRow();
    }
}

} // namespace
} // namespace velmora
