// The whole panel over the real client and the local widget service while a message with a file
// fails on its way: its start or message is refused for the moment, its connection drops before
// or after the service kept it, its upload is refused or its answer lost, or the window is
// minimised while its request is out. One Try again (or the return of the window) finishes what
// the client stored, under the same key: the service holds the message and its file once, and
// the composer takes the next message. Refused for good, the message and its file come back to
// the composer.
#include "ui/panel_send_fixture.hpp"

#include "support/temporary_directory.hpp"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <vector>

namespace velmora {
namespace {

using namespace std::chrono_literals;

const std::string kText = "Here is my receipt";
const std::string kSessions = "/api/widget/v1/sessions";
const std::string kUploads = "/api/widget/v1/uploads/";

enum class Finish {
    tryAgain,         // the failure shows with its Try again, which the visitor presses once
    foreground,       // the window is minimised while the request is out, then restored
    foregroundAtOnce, // as `foreground`, restored at once while the client still ends it
    itself,           // the send finds its way on its own: nothing shows, nothing to press
};

class PanelAttachmentSendTest : public testing::PanelSendFixture {
protected:
    void attachAndSend(const std::string& text, const std::string& fileName = "receipt.txt") {
        ASSERT_TRUE(testing::processEventsUntil([&] { return composerReady(); }));
        const auto file = directory.path() / fileName;
        std::ofstream(file) << "order 1001, paid";
        controller->addAttachment(file);
        ASSERT_EQ(controller->pendingAttachments().size(), 1u);
        typeAndSend(text);
    }
    /// A client on memory stores for `visitor`, whose latest conversation the service resumes.
    std::shared_ptr<VelmoraClient> clientOf(const std::string& visitor) {
        VelmoraConfiguration configuration(
            {.apiOrigin = service.origin(),
             .integrationId = "local-demo",
             .accountScope = visitor,
             .locale = "en",
             .credentialProvider = [visitor]() -> boost::asio::awaitable<std::string> {
                 co_return visitor;
             },
             .pollInterval = 0.25});
        return std::make_shared<VelmoraClient>(
            clientIo.get_executor(),
            VelmoraClientOptions{.configuration = std::move(configuration),
                                 .stores = VelmoraClientStores::inMemory(),
                                 .transport = std::make_shared<VelmoraURLSessionTransport>()});
    }
    /// The panel over a widget of `visitor`'s own client, in a conversation the host opened
    /// (its id in `sessionId`) when `conversation`, on the messages screen once it has settled.
    void showVisitor(const std::string& visitor, bool conversation, std::string& sessionId) {
        client = clientOf(visitor);
        controller = VelmoraWidgetController::create(
            qtContext.get_executor(),
            {.client = client, .draftStore = std::make_shared<VelmoraWidgetDraftStore>()});
        if (conversation) {
            VelmoraSessionStartInput opening;
            opening.message = "A conversation the host opened";
            sessionId = client->startSession(opening, boost::asio::use_future).get().sessionId;
        }
        showMessages();
        ASSERT_TRUE(testing::processEventsUntil([&] {
            return !controller->isLoadingConfiguration() &&
                   (!conversation || controller->snapshot()) && !controller->mutationInFlight();
        }));
    }
    /// The resume of the widget's reconciliation never meets a fault meant for the send.
    void passResumes() {
        tools::Fault resumePasses;
        resumePasses.scope = tools::FaultScope{"POST", kSessions + "/resume", 1000};
        service.inject(resumePasses);
    }
    /// The start or message POSTs to exactly `path`, in order (not its files' requests).
    std::vector<tools::RecordedRequest> postsTo(const std::string& path) {
        std::vector<tools::RecordedRequest> posts;
        for (auto& request : service.requests("POST", path))
            if (request.path == path)
                posts.push_back(std::move(request));
        return posts;
    }
    /// The band beside the composer, when it shows.
    std::string fileNotice() {
        const auto* band = find<QLabel>("velmora.widget.attachment-refusal");
        return band && band->isVisible() ? band->text().toStdString() : "";
    }
    void endVisitor() {
        view.reset();
        controller->destroy();
        testing::drainEvents();
        service.clearFaults();
    }
    std::string describe() {
        return "composer \"" + controller->draft() + "\", " +
               (composerReady() ? "editable" : "locked") +
               "; pending: " + controller->pendingFirstDraftText().value_or("nothing") +
               "; files: " + std::to_string(controller->pendingAttachments().size()) +
               "; error: " + (controller->error() ? controller->error()->message() : "none");
    }

    testing::TemporaryDirectory directory;
};

TEST_F(PanelAttachmentSendTest, OneTryAgainFinishesAMessageWithAFileOnce) {
    const auto fail503 = [](tools::WidgetService& s, const tools::FaultScope& scope) {
        s.failNext(503, "service_unavailable", std::nullopt, scope);
    };
    const auto drop = [](tools::WidgetService& s, const tools::FaultScope& scope) {
        s.dropNext(scope);
    };
    const auto dropAfterCommit = [](tools::WidgetService& s, const tools::FaultScope& scope) {
        s.dropNextAfterCommit(scope);
    };
    const auto lateAnswer = [](tools::WidgetService& s, const tools::FaultScope& scope) {
        tools::Fault late;
        late.scope = scope;
        late.delay = 1500ms;
        late.afterCommit = true;
        s.inject(late);
    };
    const struct Case {
        const char* name;
        bool conversation; // the host opened one, else the message starts it
        bool onUpload;     // the fault meets the file's upload, else the message's POST
        std::function<void(tools::WidgetService&, const tools::FaultScope&)> fault;
        Finish finish;
    } cases[] = {
        {"first message, its start answered 503", false, false, fail503, Finish::tryAgain},
        {"first message, its start's connection dropped", false, false, drop, Finish::tryAgain},
        {"first message, its start out at background()", false, false, lateAnswer,
         Finish::foreground},
        {"first message, its upload answered 503", false, true, fail503, Finish::tryAgain},
        {"a message into the conversation, its upload answered 503", true, true, fail503,
         Finish::tryAgain},
        {"a message into the conversation, answered 503", true, false, fail503, Finish::tryAgain},
        {"first message, kept by the service, its answer lost", false, false, dropAfterCommit,
         Finish::tryAgain},
        {"a message into the conversation, kept by the service, its answer lost", true, false,
         dropAfterCommit, Finish::tryAgain},
        {"a message into the conversation, its upload's answer lost", true, true, dropAfterCommit,
         Finish::itself},
        {"first message, its start out at background(), back at once", false, false, lateAnswer,
         Finish::foregroundAtOnce},
        {"a message into the conversation, out at background(), back at once", true, false,
         lateAnswer, Finish::foregroundAtOnce},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // A visitor of their own: the service resumes a credential's latest conversation.
        std::string sessionId;
        ASSERT_NO_FATAL_FAILURE(
            showVisitor("visitor-" + std::to_string(&row - cases), row.conversation, sessionId));
        service.clearRequests();
        service.clearFaults();
        passResumes();
        const std::string post =
            row.conversation ? kSessions + "/" + sessionId + "/messages" : kSessions;
        row.fault(service, row.onUpload ? tools::FaultScope{"PUT", kUploads}
                                        : tools::FaultScope{"POST", post});

        attachAndSend(kText);
        if (row.finish == Finish::foreground || row.finish == Finish::foregroundAtOnce) {
            ASSERT_TRUE(testing::processEventsUntil(
                [&] { return !service.requests("POST", post).empty(); }));
            ASSERT_NO_FATAL_FAILURE(minimiseAndRestore([&] {
                // Long enough for the late answer to have gone to a closed connection.
                if (row.finish == Finish::foreground)
                    testing::processEventsUntil([] { return false; }, 1800);
            }));
        } else if (row.finish == Finish::tryAgain) {
            ASSERT_TRUE(testing::processEventsUntil([&] {
                return !controller->mutationInFlight() && find("velmora.widget.retry");
            })) << describe();
            click("velmora.widget.retry");
        }

        const auto endRow = [&] {
            view.reset();
            controller->destroy();
            testing::drainEvents();
            service.clearFaults();
        };
        if (!testing::processEventsUntil([&] {
                return !controller->mutationInFlight() && !controller->pendingFirstDraftText() &&
                       composerReady();
            })) {
            ADD_FAILURE() << describe();
            endRow();
            continue;
        }
        EXPECT_FALSE(controller->error()) << controller->error()->message();
        EXPECT_TRUE(controller->pendingAttachments().empty());
        EXPECT_EQ(heldByService(kText), (std::pair<int, std::size_t>{1, 1}));

        // The composer takes the next message with a file as usual.
        controller->updateDraft({});
        attachAndSend("And the invoice");
        ASSERT_TRUE(testing::processEventsUntil([&] {
            return !controller->mutationInFlight() && !controller->pendingFirstDraftText();
        })) << describe();
        EXPECT_FALSE(controller->error()) << controller->error()->message();
        EXPECT_EQ(heldByService("And the invoice"), (std::pair<int, std::size_t>{1, 1}));
        EXPECT_EQ(heldByService(kText), (std::pair<int, std::size_t>{1, 1}));
        endRow();
    }
}

TEST_F(PanelAttachmentSendTest, AMessageSentRightAfterAQuickReturnGoesOnceTheResumeHasEnded) {
    // The widget brings the visitor's conversation back slowly; the window is minimised and
    // restored while that resume is out, and the visitor sends at once. The client takes one
    // change of its session at a time: the send waits for the resume the minimising cut short.
    for (const bool withFile : {false, true}) {
        SCOPED_TRACE(withFile ? "with a file" : "without a file");
        const std::string visitor = withFile ? "returning-with-file" : "returning";
        VelmoraSessionStartInput opening;
        opening.message = "A conversation the visitor began elsewhere";
        clientOf(visitor)->startSession(opening, boost::asio::use_future).get();
        client = clientOf(visitor);
        controller = VelmoraWidgetController::create(
            qtContext.get_executor(),
            {.client = client, .draftStore = std::make_shared<VelmoraWidgetDraftStore>()});
        service.clearRequests();
        service.delayNext(800ms, tools::FaultScope{"POST", kSessions + "/resume"});
        showMessages();
        ASSERT_TRUE(testing::processEventsUntil(
            [&] { return !service.requests("POST", kSessions + "/resume").empty(); }));
        ASSERT_NO_FATAL_FAILURE(minimiseAndRestore([] {}));
        // Whatever the widget shows on the way, not only at the end (a send clears an error).
        std::set<std::string> errors;
        const auto noteError = [&] {
            if (controller->error())
                errors.insert(controller->error()->message());
        };
        ASSERT_TRUE(testing::processEventsUntil([&] {
            noteError();
            return composerReady();
        }));
        if (withFile)
            attachAndSend(kText);
        else
            typeAndSend(kText);

        const bool ended = testing::processEventsUntil([&] {
            noteError();
            return controller->snapshot() && !controller->mutationInFlight() &&
                   !controller->pendingFirstDraftText() && composerReady();
        });
        EXPECT_TRUE(ended) << describe();
        EXPECT_EQ(errors, std::set<std::string>{});
        if (ended) {
            EXPECT_FALSE(find("velmora.widget.error"));
            EXPECT_EQ(heldByService(kText), (std::pair<int, std::size_t>{1, withFile ? 1u : 0u}));
        }
        view.reset();
        controller->destroy();
        testing::drainEvents();
        service.clearFaults();
    }
}

TEST_F(PanelAttachmentSendTest, AMessageWithAFileRefusedForGoodComesBackToTheComposerAndGoesAnew) {
    // Refused (400): nothing of it is kept to send later, there is no Try again, and the visitor
    // finds the text and the file back in the composer; Send sends them as a new message.
    for (const bool conversation : {false, true}) {
        SCOPED_TRACE(conversation ? "a message into the conversation" : "the first message");
        std::string sessionId;
        ASSERT_NO_FATAL_FAILURE(showVisitor(
            conversation ? "refused-in-conversation" : "refused-first", conversation, sessionId));
        service.clearRequests();
        const std::string post =
            conversation ? kSessions + "/" + sessionId + "/messages" : kSessions;
        passResumes();
        service.failNext(400, "bad_request", std::nullopt, tools::FaultScope{"POST", post});
        attachAndSend(kText);

        // The error row may show before the composer has its text back: both are waited for.
        ASSERT_TRUE(testing::processEventsUntil([&] {
            return !controller->mutationInFlight() && find("velmora.widget.error") &&
                   composerReady() && input()->toPlainText().toStdString() == kText;
        })) << describe();
        EXPECT_FALSE(find("velmora.widget.retry"));
        EXPECT_EQ(controller->pendingAttachments().size(), 1u);
        EXPECT_FALSE(controller->pendingFirstDraftText());
        // Nothing of it is kept for a later resume or finish.
        EXPECT_FALSE(client->finishPendingAttachmentSend(boost::asio::use_future).get());

        click("velmora.widget.send");
        ASSERT_TRUE(testing::processEventsUntil([&] {
            return !controller->mutationInFlight() && !controller->pendingFirstDraftText() &&
                   controller->pendingAttachments().empty() && composerReady();
        })) << describe();
        EXPECT_FALSE(controller->error()) << controller->error()->message();
        EXPECT_EQ(heldByService(kText), (std::pair<int, std::size_t>{1, 1}));
        std::vector<tools::RecordedRequest> posts;
        for (auto& request : service.requests("POST", post))
            if (request.path == post)
                posts.push_back(std::move(request));
        ASSERT_EQ(posts.size(), 2u);
        EXPECT_NE(posts.front().header("x-velmora-idempotency-key"),
                  posts.back().header("x-velmora-idempotency-key"))
            << "the refused key went again";
        view.reset();
        controller->destroy();
        testing::drainEvents();
        service.clearFaults();
    }
}

TEST_F(PanelAttachmentSendTest, AFileRefusedForGoodIsNamedAndTheComposerTakesTheNextMessage) {
    // The service takes the message but refuses its file for good, every time. The message
    // stays sent, the visitor is told which file did not go and why, and the composer is free:
    // a later message with another file goes through. Also when a read of the conversation,
    // answered before the service took the message, arrives after it.
    const struct Case {
        const char* name;
        bool conversation; // into a conversation the host opened, else the first message
        bool lateRead;     // a host's read answered before the message and arriving after it
    } cases[] = {
        {"into the conversation, a read answered before it arriving after it", true, true},
        {"into the conversation", true, false},
        {"the first message", false, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        std::string sessionId;
        ASSERT_NO_FATAL_FAILURE(showVisitor("refused-file-" + std::to_string(&row - cases),
                                            row.conversation, sessionId));
        service.clearRequests();
        service.clearFaults();
        passResumes();
        const std::string post =
            row.conversation ? kSessions + "/" + sessionId + "/messages" : kSessions;
        // The message's own POST passes; every later one under it (its file's intent) is
        // refused.
        tools::Fault messagePasses;
        messagePasses.scope = tools::FaultScope{"POST", post, 1};
        service.inject(messagePasses);
        service.failNext(400, "bad_request", std::nullopt,
                         tools::FaultScope{"POST", post + "/", 1000});
        std::future<VelmoraSnapshot> hostRead;
        if (row.lateRead) {
            // Every read is answered at once and delivered late: the host's, made before the
            // visitor sends, carries the conversation without the message.
            tools::Fault late;
            late.scope = tools::FaultScope{"GET", post, 1000};
            late.delay = 2500ms;
            late.afterCommit = true;
            service.inject(late);
            hostRead = client->refresh(boost::asio::use_future);
            ASSERT_TRUE(testing::processEventsUntil(
                [&] { return !service.requests("GET", post).empty(); }));
        }
        attachAndSend(kText);
        if (row.lateRead) {
            ASSERT_TRUE(testing::processEventsUntil([&] { return postsTo(post).size() == 1; }));
            ASSERT_NE(hostRead.wait_for(0s), std::future_status::ready)
                << "the host's read arrived before the message went";
        }

        ASSERT_TRUE(testing::processEventsUntil([&] {
            return !controller->mutationInFlight() && composerReady() &&
                   fileNotice().find("receipt.txt") != std::string::npos &&
                   (!hostRead.valid() || hostRead.wait_for(0s) == std::future_status::ready);
        })) << describe();
        // The message is sent: it never comes back to the composer, and nothing of it waits.
        EXPECT_EQ(input()->toPlainText().toStdString(), "");
        EXPECT_EQ(controller->draft(), "");
        EXPECT_FALSE(controller->pendingFirstDraftText());
        EXPECT_TRUE(controller->pendingAttachments().empty());
        EXPECT_FALSE(find("velmora.widget.retry")) << "nothing to try again";
        EXPECT_FALSE(client->finishPendingAttachmentSend(boost::asio::use_future).get());
        service.clearFaults();
        EXPECT_EQ(heldByService(kText), (std::pair<int, std::size_t>{1, 0}));

        attachAndSend("And the invoice", "invoice.txt");
        ASSERT_TRUE(testing::processEventsUntil([&] {
            return !controller->mutationInFlight() && !controller->pendingFirstDraftText() &&
                   controller->pendingAttachments().empty() && composerReady();
        })) << describe();
        EXPECT_FALSE(controller->error()) << controller->error()->message();
        EXPECT_EQ(fileNotice(), "");
        EXPECT_EQ(heldByService("And the invoice"), (std::pair<int, std::size_t>{1, 1}));
        EXPECT_EQ(heldByService(kText), (std::pair<int, std::size_t>{1, 0}));
        EXPECT_EQ(postsTo(post).size(), row.conversation ? 2u : 1u);
        endVisitor();
    }
}

TEST_F(PanelAttachmentSendTest, TryAgainEndsAtARefusalAndPostsTheStartNoMore) {
    // The first message's start is answered 503 and kept; Try again meets a refusal (400).
    // The send ends there: nothing is posted again under its key, and the visitor has the text
    // (and the file) back to send as a new message.
    for (const bool withFile : {true, false}) {
        SCOPED_TRACE(withFile ? "with a file" : "without a file");
        std::string sessionId;
        ASSERT_NO_FATAL_FAILURE(
            showVisitor(withFile ? "refused-again-file" : "refused-again", false, sessionId));
        service.clearRequests();
        service.clearFaults();
        passResumes();
        service.failNext(503, "service_unavailable", std::nullopt,
                         tools::FaultScope{"POST", kSessions});
        service.failNext(400, "bad_request", std::nullopt, tools::FaultScope{"POST", kSessions});
        if (withFile)
            attachAndSend(kText);
        else
            typeAndSend(kText);
        click("velmora.widget.retry");

        ASSERT_TRUE(testing::processEventsUntil([&] {
            return !controller->mutationInFlight() && find("velmora.widget.error") &&
                   composerReady() && input()->toPlainText().toStdString() == kText;
        })) << describe();
        EXPECT_FALSE(find("velmora.widget.retry"));
        EXPECT_FALSE(controller->pendingFirstDraftText());
        EXPECT_EQ(controller->pendingAttachments().size(), withFile ? 1u : 0u);
        const auto afterTryAgain = postsTo(kSessions);
        ASSERT_EQ(afterTryAgain.size(), 2u) << "the refused start went again";
        EXPECT_EQ(afterTryAgain[0].header("x-velmora-idempotency-key"),
                  afterTryAgain[1].header("x-velmora-idempotency-key"));
        EXPECT_FALSE(client->finishPendingAttachmentSend(boost::asio::use_future).get());

        // Sent again by the visitor, it is a new message under a new key.
        click("velmora.widget.send");
        ASSERT_TRUE(testing::processEventsUntil([&] {
            return !controller->mutationInFlight() && !controller->pendingFirstDraftText() &&
                   controller->pendingAttachments().empty() && composerReady();
        })) << describe();
        EXPECT_FALSE(controller->error()) << controller->error()->message();
        EXPECT_EQ(heldByService(kText), (std::pair<int, std::size_t>{1, withFile ? 1u : 0u}));
        const auto posts = postsTo(kSessions);
        ASSERT_EQ(posts.size(), 3u);
        EXPECT_NE(posts[2].header("x-velmora-idempotency-key"),
                  posts[0].header("x-velmora-idempotency-key"));
        endVisitor();
    }
}

TEST_F(PanelAttachmentSendTest, AMessageGivenUpWithItsReplacedSessionComesBackToTheComposer) {
    // A message with a file is answered 503 and kept. Meanwhile the host starts a new
    // conversation and resumes it: the kept message belongs to no session of this device any
    // more and the client gives it up. Its text and file come back to the visitor, who sends
    // them into the conversation that is there now.
    std::string sessionId;
    ASSERT_NO_FATAL_FAILURE(showVisitor("replaced", true, sessionId));
    service.clearRequests();
    service.clearFaults();
    passResumes();
    service.failNext(503, "service_unavailable", std::nullopt,
                     tools::FaultScope{"POST", kSessions + "/" + sessionId + "/messages"});
    attachAndSend(kText);
    ASSERT_TRUE(testing::processEventsUntil([&] {
        return !controller->mutationInFlight() && find("velmora.widget.retry");
    })) << describe();

    VelmoraSessionStartInput opening;
    opening.message = "A new conversation the host opened";
    client->startSession(opening, boost::asio::use_future).get();
    client->resumeSession(boost::asio::use_future).get();

    ASSERT_TRUE(testing::processEventsUntil([&] {
        return composerReady() && input()->toPlainText().toStdString() == kText;
    })) << describe();
    EXPECT_FALSE(controller->pendingFirstDraftText());
    EXPECT_EQ(controller->pendingAttachments().size(), 1u);

    click("velmora.widget.send");
    ASSERT_TRUE(testing::processEventsUntil([&] {
        return !controller->mutationInFlight() && !controller->pendingFirstDraftText() &&
               controller->pendingAttachments().empty() && composerReady();
    })) << describe();
    EXPECT_FALSE(controller->error()) << controller->error()->message();
    EXPECT_EQ(heldByService(kText), (std::pair<int, std::size_t>{1, 1}));
    endVisitor();
}

} // namespace
} // namespace velmora
