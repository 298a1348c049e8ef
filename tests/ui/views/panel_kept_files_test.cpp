// The whole panel over the real client and the local widget service when the service takes a
// message but not yet, or never, its file. A file whose upload is refused for a credential or a
// permission (401, 403) is kept by the client: the visitor is told so in the widget's words and
// finishes it with Try again (the row is back when the widget opens again), and it also goes
// before the next message. A file the service refuses for good is named in the widget's
// language, whatever the client's, without the service's code, and nothing is said to be kept.
#include "ui/panel_send_fixture.hpp"

#include "support/temporary_directory.hpp"

#include <QLabel>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <utility>

namespace velmora {
namespace {

const std::string kText = "Here is my receipt";
const std::string kSessions = "/api/widget/v1/sessions";
const std::string kUploads = "/api/widget/v1/uploads/";

class PanelKeptFilesTest : public testing::PanelSendFixture {
protected:
    /// The panel in `locale` over a widget of `visitor`'s own client (configured in
    /// `clientLocale`, else `locale`), in a conversation the host opened (its message POSTs go
    /// to `messagesPath`), on the messages screen once settled.
    void showVisitor(const std::string& visitor, const std::string& locale = "en",
                     const std::optional<std::string>& clientLocale = std::nullopt) {
        VelmoraConfiguration configuration(
            {.apiOrigin = service.origin(),
             .integrationId = "local-demo",
             .accountScope = visitor,
             .locale = clientLocale.value_or(locale),
             .credentialProvider = [visitor]() -> boost::asio::awaitable<std::string> {
                 co_return visitor;
             },
             .pollInterval = 0.25});
        client = std::make_shared<VelmoraClient>(
            clientIo.get_executor(),
            VelmoraClientOptions{.configuration = std::move(configuration),
                                 .stores = VelmoraClientStores::inMemory(),
                                 .transport = std::make_shared<VelmoraURLSessionTransport>()});
        controller = VelmoraWidgetController::create(
            qtContext.get_executor(),
            {.client = client, .draftStore = std::make_shared<VelmoraWidgetDraftStore>()});
        VelmoraSessionStartInput opening;
        opening.message = "A conversation the host opened";
        messagesPath = kSessions + "/" +
                       client->startSession(opening, boost::asio::use_future).get().sessionId +
                       "/messages";
        view =
            std::make_unique<VelmoraWidgetView>(controller, fixtures::experience(locale),
                                                std::make_shared<VelmoraFixedPlatformSettings>());
        view->resize(380, 700);
        view->show();
        controller->open();
        click("velmora.widget.tab.messages");
        ASSERT_TRUE(testing::processEventsUntil([&] {
            return !controller->isLoadingConfiguration() && controller->snapshot() &&
                   !controller->mutationInFlight();
        }));
        service.clearRequests();
        service.clearFaults();
        // The resume of a reconciliation never meets a fault meant for the send.
        tools::Fault resumePasses;
        resumePasses.scope = tools::FaultScope{"POST", kSessions + "/resume", 1000};
        service.inject(resumePasses);
    }
    void attachAndSend(const std::string& text) {
        ASSERT_TRUE(testing::processEventsUntil([&] { return composerReady(); }));
        const auto file = directory.path() / "receipt.txt";
        std::ofstream(file) << "order 1001, paid";
        controller->addAttachment(file);
        ASSERT_EQ(controller->pendingAttachments().size(), 1u);
        typeAndSend(text);
    }
    /// What the transcript's error row says, empty when it does not show.
    std::string errorRowText() {
        const auto* row = find("velmora.widget.error");
        const auto* label = row ? row->findChild<QWidget*>("velmora.widget.error.label") : nullptr;
        return label ? label->accessibleName().toStdString() : "";
    }
    /// The band beside the composer, when it shows.
    std::string fileNotice() {
        const auto* band = find<QLabel>("velmora.widget.attachment-refusal");
        return band && band->isVisible() ? band->text().toStdString() : "";
    }
    std::string describe() {
        return "composer \"" + controller->draft() +
               "\"; error: " + (controller->error() ? controller->error()->message() : "none") +
               "; row: \"" + errorRowText() + "\"; band: \"" + fileNotice() +
               "\"; uploads: " + std::to_string(service.requests("PUT", kUploads).size());
    }
    void endVisitor() {
        view.reset();
        controller->destroy();
        testing::drainEvents();
        service.clearFaults();
    }

    testing::TemporaryDirectory directory;
    std::string messagesPath;
};

TEST_F(PanelKeptFilesTest, AFileKeptAfterARefusedUploadIsFinishedByTheVisitor) {
    enum class Finish { tryAgain, reopen, nextMessage };
    const struct Case {
        const char* name;
        int status;
        const char* code;
        Finish finish;
    } cases[] = {
        {"401, then Try again", 401, "unauthorized", Finish::tryAgain},
        {"403, then Try again", 403, "forbidden", Finish::tryAgain},
        {"401, then the widget closed and opened again, then Try again", 401, "unauthorized",
         Finish::reopen},
        {"403, then the widget closed and opened again, then Try again", 403, "forbidden",
         Finish::reopen},
        {"401, then a message without a file", 401, "unauthorized", Finish::nextMessage},
        {"403, then a message without a file", 403, "forbidden", Finish::nextMessage},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(showVisitor("kept-file-" + std::to_string(&row - cases)));
        service.failNext(row.status, row.code, std::nullopt, tools::FaultScope{"PUT", kUploads});
        attachAndSend(kText);

        // The message went, its file waits: the visitor reads so, and may finish it.
        // The row is drawn on the next turn of the redraw: waited for with the rest.
        ASSERT_TRUE(testing::processEventsUntil([&] {
            return !controller->mutationInFlight() && controller->error() && composerReady() &&
                   !errorRowText().empty();
        })) << describe();
        EXPECT_EQ(errorRowText(),
                  "Your message was sent, but its files have not gone yet. Try again to send "
                  "them.");
        EXPECT_TRUE(find("velmora.widget.retry")) << "nothing offers to finish the file";
        EXPECT_EQ(controller->draft(), "");
        EXPECT_EQ(heldByService(kText), (std::pair<int, std::size_t>{1, 0}));

        const std::string next = "And one more thing";
        switch (row.finish) {
        case Finish::tryAgain:
            click("velmora.widget.retry");
            break;
        case Finish::reopen:
            // Opening shows the kept file again and leaves it to the visitor.
            controller->close();
            testing::drainEvents();
            controller->open();
            ASSERT_TRUE(testing::processEventsUntil([&] {
                return !controller->isLoadingConfiguration() && !controller->mutationInFlight() &&
                       find("velmora.widget.retry");
            })) << describe();
            EXPECT_EQ(service.requests("PUT", kUploads).size(), 1u);
            click("velmora.widget.retry");
            break;
        case Finish::nextMessage:
            typeAndSend(next);
            break;
        }
        const bool finished = testing::processEventsUntil([&] {
            return !controller->mutationInFlight() && !controller->error() &&
                   service.requests("PUT", kUploads).size() == 2 && errorRowText().empty();
        });
        EXPECT_TRUE(finished) << describe();
        EXPECT_EQ(heldByService(kText), (std::pair<int, std::size_t>{1, 1}));
        if (row.finish == Finish::nextMessage) {
            EXPECT_EQ(heldByService(next), (std::pair<int, std::size_t>{1, 0}));
        }
        endVisitor();
    }
}

TEST_F(PanelKeptFilesTest, WhatBecameOfAKeptFileIsToldAfterTheNextMessage) {
    // The file's upload is refused again when the next message goes first. That message goes;
    // what became of the file comes back rather than vanish with the send: still kept, with the
    // Try again that finishes it; refused for good, named beside the composer.
    const struct Case {
        const char* name;
        int status;
        const char* code;
        bool kept;
    } cases[] = {
        {"refused for a permission again", 403, "forbidden", true},
        {"then refused for good", 400, "field_invalid", false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(
            showVisitor("kept-file-refused-twice-" + std::to_string(&row - cases)));
        service.failNext(403, "forbidden", std::nullopt, tools::FaultScope{"PUT", kUploads});
        service.failNext(row.status, row.code, std::nullopt, tools::FaultScope{"PUT", kUploads});
        attachAndSend(kText);
        ASSERT_TRUE(testing::processEventsUntil([&] {
            return !controller->mutationInFlight() && find("velmora.widget.retry");
        })) << describe();

        const std::string next = "And one more thing";
        typeAndSend(next);
        ASSERT_TRUE(testing::processEventsUntil([&] {
            return !controller->mutationInFlight() &&
                   service.requests("PUT", kUploads).size() == 2 && controller->error() &&
                   !errorRowText().empty() && (row.kept || !fileNotice().empty());
        })) << describe();
        EXPECT_EQ(heldByService(next), (std::pair<int, std::size_t>{1, 0}));
        if (!row.kept) {
            EXPECT_EQ(fileNotice(), "The file receipt.txt could not be sent.");
            EXPECT_EQ(errorRowText(), "Your message was sent, but not all of its files.");
            EXPECT_FALSE(find("velmora.widget.retry")) << "nothing is kept to try again";
            EXPECT_EQ(heldByService(kText), (std::pair<int, std::size_t>{1, 0}));
            endVisitor();
            continue;
        }
        EXPECT_EQ(errorRowText(),
                  "Your message was sent, but its files have not gone yet. Try again to send "
                  "them.");
        click("velmora.widget.retry");
        EXPECT_TRUE(testing::processEventsUntil([&] {
            return !controller->mutationInFlight() && !controller->error();
        })) << describe();
        EXPECT_EQ(heldByService(kText), (std::pair<int, std::size_t>{1, 1}));
        endVisitor();
    }
}

TEST_F(PanelKeptFilesTest, AFileRefusedForGoodIsToldInTheWidgetsLanguage) {
    // The service takes the message and refuses its file for good. The visitor reads, in the
    // widget's locale whatever the client's, which file did not go and that the message did;
    // never the service's code, never that something is kept.
    const struct Case {
        const char* name;
        const char* clientLocale;
    } cases[] = {
        {"a German client", "de"},
        {"a client left in English", "en"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(showVisitor(std::string("refused-file-de-") + row.clientLocale,
                                            "de", std::string(row.clientLocale)));
        tools::Fault messagePasses;
        messagePasses.scope = tools::FaultScope{"POST", messagesPath, 1};
        service.inject(messagePasses);
        service.failNext(400, "field_invalid", std::nullopt,
                         tools::FaultScope{"POST", messagesPath + "/", 1000});
        attachAndSend(kText);

        ASSERT_TRUE(testing::processEventsUntil([&] {
            return !controller->mutationInFlight() && composerReady() && !fileNotice().empty() &&
                   !errorRowText().empty();
        })) << describe();
        EXPECT_EQ(fileNotice(), "Die Datei receipt.txt konnte nicht gesendet werden.");
        EXPECT_EQ(errorRowText(), "Ihre Nachricht wurde gesendet, aber nicht alle ihre Dateien.");
        EXPECT_FALSE(find("velmora.widget.retry")) << "nothing is kept to try again";
        service.clearFaults();
        EXPECT_EQ(heldByService(kText), (std::pair<int, std::size_t>{1, 0}));
        endVisitor();
    }
}

} // namespace
} // namespace velmora
