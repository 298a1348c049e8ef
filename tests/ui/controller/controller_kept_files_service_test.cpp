#include "controller_service_fixture.hpp"

#include "controller/conversation/failed_send.hpp"

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>

// Files the client keeps after a refused upload, through the widget over the real client and the
// local service: a message sent behind them waits for them, whole, and goes once with its file;
// whatever process kept them, a widget that opens shows them with Try again and leaves the
// client's mutation slot to the host, and the visitor's Try again or next message finishes them.

namespace velmora::testing {
namespace {

using tools::Fault;
using tools::FaultScope;

const std::string kSessions = "/api/widget/v1/sessions";
const std::string kUploads = "/api/widget/v1/uploads/";
const std::string kFirst = "Here is my receipt";

class ControllerKeptFilesServiceTest : public ControllerServiceFixture {
protected:
    /// A client on the JSON stores of `directory_` in a conversation the host opened.
    std::shared_ptr<VelmoraClient> clientInConversation() {
        auto client = makeClient(directory_->path());
        VelmoraSessionStartInput opening;
        opening.message = "A conversation the host opened";
        client->startSession(opening, asio::use_future).get();
        return client;
    }
    std::shared_ptr<VelmoraWidgetDraftStore> draftStore() {
        return std::make_shared<VelmoraWidgetDraftStore>(directory_->path() / "widget-drafts.json");
    }
    /// Opens the widget and waits until it shows the conversation and nothing runs.
    void openOnConversation(VelmoraWidgetController& controller) {
        openAndSettle(controller);
        runUntil(io, [&] { return controller.snapshot() && !controller.mutationInFlight(); });
    }
    /// Adds a file named `name` to the composer, types `text` and sends.
    void sendWithFile(VelmoraWidgetController& controller, const std::string& text,
                      const std::string& name) {
        const auto file = directory_->path() / name;
        std::ofstream(file) << "the contents of " << name;
        controller.addAttachment(file);
        ASSERT_EQ(controller.pendingAttachments().size(), 1u);
        controller.updateDraft(text);
        controller.send();
        settleMutation(controller);
    }
    /// Every upload fails with `status` until the faults are cleared.
    void failUploads(int status) {
        Fault fault;
        fault.scope = FaultScope{"PUT", kUploads, 1000};
        fault.action = Fault::Action::fail;
        fault.status = status;
        fault.code = status == 401 ? "unauthorized"
                     : status == 404 ? "not_found"
                                     : "service_unavailable";
        service.inject(fault);
    }
    /// The visitor's messages with `text` the service holds, and the files they carry.
    std::pair<int, std::size_t> held(VelmoraClient& client, const std::string& text) {
        auto future = client.refresh(asio::use_future);
        while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
            io.restart();
            io.run_one_for(std::chrono::milliseconds(10));
        }
        std::pair<int, std::size_t> found{0, 0};
        for (const auto& message : future.get().messages) {
            if (message.authorKind == "customer" && message.bodyText == text) {
                ++found.first;
                found.second += message.attachments ? message.attachments->size() : 0;
            }
        }
        return found;
    }
    std::string describe(const VelmoraWidgetController& controller) {
        return "error: " + (controller.error() ? controller.error()->message() : "none") +
               "; composer \"" + controller.draft() + "\"";
    }

    /// Each case's stores and files.
    std::optional<TemporaryDirectory> directory_;
};

TEST_F(ControllerKeptFilesServiceTest, AMessageWithAFileBehindKeptFilesWaitsWholeAndGoesOnce) {
    const struct Case {
        const char* name;
        int status; // every upload's answer until the faults clear
    } cases[] = {
        {"a refused credential", 401},
        {"an unavailable service", 503},
        {"an upload address not found", 404},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        directory_.emplace();
        service.clearFaults();
        auto client = clientInConversation();
        auto store = draftStore();
        auto controller = makeController(client, store);
        openOnConversation(*controller);

        failUploads(row.status);
        sendWithFile(*controller, kFirst, "receipt.txt");
        ASSERT_TRUE(controller->error()) << "the receipt's upload failed";
        EXPECT_EQ(controller->draft(), "");

        // A second message with a file while the receipt waits: it does not go, and the widget
        // keeps it whole, text and file, in the composer and the drafts file, under its key.
        const std::string second = "And the invoice";
        sendWithFile(*controller, second, "invoice.txt");
        ASSERT_TRUE(controller->error()) << describe(*controller);
        EXPECT_EQ(detail::whatAFailedSendKeeps(*controller->error()),
                  detail::FailedSendKeeps::behindFiles);
        EXPECT_EQ(detail::ownWordsOfFailedSend(*controller->error()), "message.waitsForFiles")
            << "the row says what waits, never that the message in the composer was sent";
        EXPECT_TRUE(detail::offersTryAgain(*controller->error()));
        EXPECT_EQ(controller->draft(), second);
        EXPECT_EQ(controller->pendingFirstDraftText(), second);
        ASSERT_EQ(controller->pendingAttachments().size(), 1u);
        EXPECT_EQ(controller->pendingAttachments()[0].fileName, "invoice.txt");
        const auto stored = store->state(*VelmoraClientWidgetAdapter(client).client());
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->text, second);
        EXPECT_TRUE(stored->idempotencyKey);
        ASSERT_EQ(stored->attachments.size(), 1u);
        EXPECT_EQ(stored->attachments[0].fileName, "invoice.txt");
        service.clearFaults();
        EXPECT_EQ(held(*client, second), (std::pair<int, std::size_t>{0, 0}));

        // The faults clear; Try again sends the receipt's file, then the invoice with its own.
        controller->retry();
        settleMutation(*controller);
        EXPECT_FALSE(controller->error()) << describe(*controller);
        EXPECT_FALSE(controller->pendingFirstDraftText());
        EXPECT_TRUE(controller->pendingAttachments().empty());
        EXPECT_FALSE(store->state(*VelmoraClientWidgetAdapter(client).client()));
        EXPECT_EQ(held(*client, kFirst), (std::pair<int, std::size_t>{1, 1}));
        EXPECT_EQ(held(*client, second), (std::pair<int, std::size_t>{1, 1}));
        EXPECT_FALSE(client->pendingAttachmentFiles(asio::use_future).get());
        controller->destroy();
        drain(io);
        service.clearRequests();
    }
}

TEST_F(ControllerKeptFilesServiceTest, AWidgetThatOpensShowsKeptFilesAndLeavesTheClientToTheHost) {
    enum class Opens { newProcess, newWidget, reopened };
    enum class Finish { tryAgain, nextMessage };
    const struct Case {
        const char* name;
        Opens opens;
        Finish finish;
    } cases[] = {
        {"a new process's widget, then Try again", Opens::newProcess, Finish::tryAgain},
        {"a new process's widget, then the next message", Opens::newProcess, Finish::nextMessage},
        {"a new widget over the same client, then Try again", Opens::newWidget, Finish::tryAgain},
        {"the widget closed and opened again, then the next message", Opens::reopened,
         Finish::nextMessage},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        directory_.emplace();
        service.clearFaults();
        auto client = clientInConversation();
        auto controller = makeController(client, draftStore());
        openOnConversation(*controller);
        failUploads(401);
        sendWithFile(*controller, kFirst, "receipt.txt");
        ASSERT_TRUE(controller->error()) << "the receipt's upload failed";
        service.clearFaults();

        switch (row.opens) {
        case Opens::newProcess:
            controller->destroy();
            drain(io);
            client->stop();
            // The host of the next run resumes its conversation, as its quick start does.
            client = makeClient(directory_->path());
            ASSERT_TRUE(client->resumeSession(asio::use_future).get());
            controller = makeController(client, draftStore());
            break;
        case Opens::newWidget:
            controller->destroy();
            drain(io);
            controller = makeController(client, draftStore());
            break;
        case Opens::reopened:
            controller->close();
            drain(io);
            break;
        }
        const auto uploadsBefore = service.requests("PUT", kUploads).size();
        const auto readsBefore = service.requests("GET", kSessions + "/").size();
        // An upload started while the widget opens would hold the client for a while.
        service.delayNext(std::chrono::milliseconds(500), FaultScope{"PUT", kUploads});
        controller->open();
        // The opening's work is under way: its read of the conversation, or an upload.
        runUntil(io, [&] {
            return service.requests("GET", kSessions + "/").size() > readsBefore ||
                   service.requests("PUT", kUploads).size() > uploadsBefore;
        });

        // The host sends a message of its own while the widget opens: it goes.
        const std::string fromHost = "A note from the host";
        VelmoraMessageInput input;
        input.text = fromHost;
        auto hostSend = client->sendMessage(input, asio::use_future);
        runUntil(io, [&] {
            return hostSend.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
        });
        EXPECT_NO_THROW(hostSend.get());
        runUntil(io, [&] {
            return controller->navigationReady() && !controller->isLoadingConfiguration() &&
                   controller->snapshot() && !controller->mutationInFlight() &&
                   controller->error();
        });

        // The opened widget shows the kept file with the Try again that finishes it, and has
        // not finished it on its own.
        ASSERT_TRUE(controller->error()) << describe(*controller);
        EXPECT_EQ(detail::ownWordsOfFailedSend(*controller->error()), "message.filesWaiting");
        EXPECT_TRUE(detail::offersTryAgain(*controller->error()));
        EXPECT_EQ(service.requests("PUT", kUploads).size(), uploadsBefore);
        EXPECT_EQ(held(*client, kFirst), (std::pair<int, std::size_t>{1, 0}));
        drain(io); // the events of that read
        EXPECT_TRUE(controller->error()) << "a read of the conversation hid the kept file";

        const std::string next = "One more thing";
        switch (row.finish) {
        case Finish::tryAgain:
            controller->retry();
            break;
        case Finish::nextMessage:
            controller->updateDraft(next);
            controller->send();
            break;
        }
        settleMutation(*controller);
        EXPECT_FALSE(controller->error()) << describe(*controller);
        EXPECT_EQ(held(*client, kFirst), (std::pair<int, std::size_t>{1, 1}));
        EXPECT_EQ(held(*client, fromHost), (std::pair<int, std::size_t>{1, 0}));
        EXPECT_EQ(held(*client, next).first, row.finish == Finish::nextMessage ? 1 : 0);
        EXPECT_FALSE(client->pendingAttachmentFiles(asio::use_future).get());
        controller->destroy();
        drain(io);
        service.clearRequests();
    }
}

} // namespace
} // namespace velmora::testing
