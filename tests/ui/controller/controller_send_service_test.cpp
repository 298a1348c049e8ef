#include "controller_service_fixture.hpp"

#include <boost/asio/co_spawn.hpp>

#include <fstream>
#include <memory>
#include <optional>

// The send as the service sees it: every route and outcome against the local widget service,
// with its faults standing in for a failing, slow or forgetful network.

namespace velmora::testing {
namespace {

using tools::Fault;
using tools::FaultScope;
using Operation = VelmoraWidgetDraftOperation;

const std::string kText = "Where is my order?";
const std::string kStart = "/api/widget/v1/sessions";

VelmoraAttachmentDraft receipt() {
    const std::string bytes = "order 1001, paid";
    return VelmoraAttachmentDraft({.id = "file-1",
                                   .fileName = "receipt.txt",
                                   .mimeType = "text/plain",
                                   .kind = "text",
                                   .data = Data(bytes.begin(), bytes.end())});
}

enum class Stored { nothing, typed, pending };

struct SendOutcome {
    const char* name;
    bool hostSession; // a conversation exists: the message route, else the start route
    bool attachment;
    // Injected once the widget has settled; `messages` is the session's messages path.
    std::function<void(tools::WidgetService&, const std::string& messages)> fault;
    // Expected right after the send.
    std::optional<VelmoraErrorCode> error;
    std::optional<std::int64_t> status;
    bool composerShowsText;
    std::size_t attachmentsLeft;
    std::optional<Operation> pending; // the pending first draft (and the stored one)
    Stored stored;
    int heldAtTheEnd; // copies the service holds, once a kept message was sent again
};

class ControllerSendServiceTest : public ControllerServiceFixture {};

TEST_F(ControllerSendServiceTest, EachRouteAndOutcome) {
    const auto onStart = [](auto inject) {
        return [inject](tools::WidgetService& s, const std::string&) { inject(s, kStart); };
    };
    const auto onMessages = [](auto inject) {
        return
            [inject](tools::WidgetService& s, const std::string& messages) { inject(s, messages); };
    };
    const auto fail = [](int status, std::string code) {
        return [status, code](tools::WidgetService& s, const std::string& path) {
            s.failNext(status, code, std::nullopt, FaultScope{"POST", path});
        };
    };
    const auto dropAfterCommit = [](tools::WidgetService& s, const std::string& path) {
        s.dropNextAfterCommit(FaultScope{"POST", path});
    };
    const auto slow = [](tools::WidgetService& s, const std::string& path) {
        s.delayNext(std::chrono::milliseconds(300), FaultScope{"POST", path});
    };
    // The reads after the upload pass; the assistant's wait then meets a failing service.
    const auto waitFails = [](tools::WidgetService& s, const std::string& messages) {
        Fault passing;
        passing.scope = FaultScope{"GET", messages, 1};
        s.inject(passing);
        Fault failing;
        failing.scope = FaultScope{"GET", messages, 1000};
        failing.action = Fault::Action::fail;
        failing.status = 503;
        failing.code = "service_unavailable";
        s.inject(failing);
    };
    // The service takes the start; the conversation read right after it answers text that
    // is not UTF-8.
    const auto readMalformed = [](tools::WidgetService& s, const std::string&) {
        s.answerNext(200, "{\"ok\":true,\"messages\":[{\"id\":\"m\",\"text\":\"\xC3\x28\"}]}",
                     "application/json", FaultScope{"GET", kStart + "/", 1});
    };
    using C = VelmoraErrorCode;
    const std::vector<SendOutcome> table = {
        {"start: delivered, the read after it fails",
         false,
         false,
         readMalformed,
         C::http,
         200,
         false,
         0,
         {},
         Stored::nothing,
         1},
        {"start: delivered", false, false, nullptr, {}, {}, false, 0, {}, Stored::nothing, 1},
        {"start: slow answer, delivered",
         false,
         false,
         onStart(slow),
         {},
         {},
         false,
         0,
         {},
         Stored::nothing,
         1},
        {"start: 503 keeps the message", false, false, onStart(fail(503, "service_unavailable")),
         C::http, 503, true, 0, Operation::sessionStart, Stored::pending, 1},
        {"start: lost acknowledgement keeps the message",
         false,
         false,
         onStart(dropAfterCommit),
         C::network,
         {},
         true,
         0,
         Operation::sessionStart,
         Stored::pending,
         1},
        {"start: refused input drops the key",
         false,
         false,
         onStart(fail(400, "field_invalid")),
         C::fieldInvalid,
         400,
         true,
         0,
         {},
         Stored::typed,
         0},
        {"start: refused with a file drops the key",
         false,
         true,
         onStart(fail(400, "field_invalid")),
         C::fieldInvalid,
         400,
         true,
         1,
         {},
         Stored::typed,
         0},
        {"message: delivered", true, false, nullptr, {}, {}, false, 0, {}, Stored::nothing, 1},
        {"message: delivered with a file",
         true,
         true,
         nullptr,
         {},
         {},
         false,
         0,
         {},
         Stored::nothing,
         1},
        {"message: 503 keeps it for its session", true, false,
         onMessages(fail(503, "service_unavailable")), C::http, 503, true, 0, Operation::message,
         Stored::pending, 1},
        {"message: lost acknowledgement keeps it",
         true,
         false,
         onMessages(dropAfterCommit),
         C::network,
         {},
         true,
         0,
         Operation::message,
         Stored::pending,
         1},
        {"message: an expired session keeps it", true, false,
         onMessages(fail(401, "session_expired")), C::sessionExpired, 401, true, 0,
         Operation::message, Stored::pending, 1},
        {"message: refused input drops the key",
         true,
         false,
         onMessages(fail(400, "field_invalid")),
         C::fieldInvalid,
         400,
         true,
         0,
         {},
         Stored::typed,
         0},
        // The client keeps nothing of a message refused before the service took it, files or
        // not: text and file come back to the composer, and the next send takes a new key.
        {"message: refused with a file and a session gives both back",
         true,
         true,
         onMessages(fail(400, "field_invalid")),
         C::fieldInvalid,
         400,
         true,
         1,
         {},
         Stored::typed,
         0},
        {"message: the assistant's wait fails after the file went",
         true,
         true,
         waitFails,
         C::http,
         503,
         false,
         0,
         {},
         Stored::nothing,
         1},
    };

    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        service.clearFaults();
        TemporaryDirectory directory;
        auto client = makeClient();
        // The reconciliation's resume never meets a fault meant for the send.
        Fault resumePasses;
        resumePasses.scope = FaultScope{"POST", kStart + "/resume", 1000};
        service.inject(resumePasses);
        std::string sessionId;
        if (row.hostSession) {
            VelmoraSessionStartInput opening;
            opening.message = "A conversation the host opened";
            sessionId = client->startSession(opening, asio::use_future).get().sessionId;
        }
        const std::string messages = kStart + "/" + sessionId + "/messages";
        auto store = std::make_shared<VelmoraWidgetDraftStore>(directory.path() / "drafts.json");
        {
            // The composer as a user left it: the text and, for some rows, a file.
            VelmoraWidgetDraftState typed;
            typed.text = kText;
            if (row.attachment) {
                typed.attachments = {receipt()};
            }
            const ScriptedWidgetClient identity(client->widgetDraftIdentity());
            store->save(typed, identity);
        }
        auto controller = makeController(client, store);
        openAndSettle(*controller);
        if (row.fault) {
            row.fault(service, messages);
        }
        controller->send();
        settleMutation(*controller);

        if (row.error) {
            ASSERT_TRUE(controller->error());
            EXPECT_EQ(controller->error()->code(), *row.error);
            EXPECT_EQ(controller->error()->status(), row.status);
        } else {
            EXPECT_FALSE(controller->error()) << controller->error()->message();
        }
        EXPECT_EQ(controller->draft(), row.composerShowsText ? kText : "");
        EXPECT_EQ(controller->pendingAttachments().size(), row.attachmentsLeft);
        EXPECT_EQ(controller->pendingFirstDraftText(),
                  row.pending ? std::optional(kText) : std::nullopt);
        const auto stored = store->state(*VelmoraClientWidgetAdapter(client).client());
        switch (row.stored) {
        case Stored::nothing:
            EXPECT_FALSE(stored);
            break;
        case Stored::typed:
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->text, kText);
            EXPECT_FALSE(stored->idempotencyKey);
            EXPECT_EQ(stored->attachments.size(), row.attachmentsLeft);
            break;
        case Stored::pending:
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->text, kText);
            EXPECT_EQ(stored->operation, *row.pending);
            EXPECT_EQ(stored->targetSessionId,
                      row.hostSession ? std::optional(sessionId) : std::nullopt);
            EXPECT_EQ(stored->attachments.size(), row.attachmentsLeft);
            break;
        }

        // A kept message goes again under its key, and the service ends up holding it once.
        const std::string target = row.hostSession ? messages : kStart;
        if (row.pending) {
            service.clearFaults();
            controller->send();
            settleMutation(*controller);
            EXPECT_FALSE(controller->error()) << controller->error()->message();
            EXPECT_FALSE(controller->pendingFirstDraftText());
            const auto sent = posts(target);
            ASSERT_EQ(sent.size(), 2u);
            EXPECT_EQ(sent[0].header("x-velmora-idempotency-key"),
                      sent[1].header("x-velmora-idempotency-key"));
            EXPECT_EQ(sent[0].body, sent[1].body);
            EXPECT_EQ(sent[1].header("x-velmora-idempotency-key"), stored->idempotencyKey);
        }
        service.clearFaults();
        if (client->currentSession(asio::use_future).get()) {
            EXPECT_EQ(heldByService(*client, kText), row.heldAtTheEnd);
        } else {
            EXPECT_EQ(row.heldAtTheEnd, 0);
        }
        if (row.attachment && row.heldAtTheEnd > 0) {
            // The file went exactly once, whatever failed afterwards.
            EXPECT_EQ(service.requests("PUT", "/api/widget/v1/uploads/").size(), 1u);
        }
        controller->destroy();
        service.clearRequests();
        drain(io);
    }
}

enum class CutShort { background, close, processEnds };
enum class Press { nothing, send, tryAgain };

TEST_F(ControllerSendServiceTest, AMessageCutShortBeforeItsRouteReachesTheServiceOnce) {
    // A fresh widget over a client in a conversation shows none until its first read returns;
    // a message sent then is cut short before it learns where it goes.
    const struct Case {
        const char* name;
        CutShort cut;
        Press press; // what the visitor does once the widget is back
    } cases[] = {
        {"sent to the background, it goes when the widget is back", CutShort::background,
         Press::nothing},
        {"closed, tried again", CutShort::close, Press::tryAgain},
        {"the process ended, a new widget sends it", CutShort::processEnds, Press::send},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        TemporaryDirectory directory;
        auto client = makeClient(directory.path());
        VelmoraSessionStartInput opening;
        opening.message = "A conversation the host opened";
        const std::string sessionId =
            client->startSession(opening, asio::use_future).get().sessionId;
        const std::string messages = kStart + "/" + sessionId + "/messages";
        service.clearRequests();
        const auto draftsFile = directory.path() / "widget-drafts.json";
        auto store = std::make_shared<VelmoraWidgetDraftStore>(draftsFile);
        // The ended process's widget runs on a loop that never turns again.
        asio::io_context endedProcess;
        std::shared_ptr<VelmoraWidgetController> ended;
        auto controller =
            row.cut == CutShort::processEnds
                ? VelmoraWidgetController::create(endedProcess.get_executor(),
                                                  {.client = client, .draftStore = store})
                : makeController(client, store);
        controller->open();
        controller->updateDraft(kText);
        controller->send();
        switch (row.cut) {
        case CutShort::background:
            controller->background();
            drain(io);
            controller->foreground();
            break;
        case CutShort::close:
            controller->close();
            drain(io);
            controller->open();
            EXPECT_EQ(controller->draft(), kText);
            break;
        case CutShort::processEnds:
            ended = std::move(controller);
            client = makeClient(directory.path());
            store = std::make_shared<VelmoraWidgetDraftStore>(draftsFile);
            controller = makeController(client, store);
            controller->open();
            EXPECT_EQ(controller->draft(), kText);
            break;
        }
        runUntil(io, [&] { return controller->navigationReady() && controller->snapshot(); });
        switch (row.press) {
        case Press::nothing:
            break;
        case Press::send:
            controller->send();
            break;
        case Press::tryAgain:
            controller->retry();
            break;
        }
        settleMutation(*controller);

        EXPECT_FALSE(controller->error()) << controller->error()->message();
        EXPECT_EQ(controller->draft(), "");
        EXPECT_FALSE(controller->pendingFirstDraftText());
        EXPECT_FALSE(store->state(*client));
        EXPECT_EQ(posts(messages).size(), 1u);
        EXPECT_TRUE(posts(kStart).empty()); // no second conversation
        EXPECT_EQ(heldByService(*client, kText), 1);
        controller->destroy();
        drain(io);
        service.clearRequests();
    }
}

TEST_F(ControllerSendServiceTest, TextPutInTheComposerDuringASendCutShortStaysThere) {
    // The message is out, slowly, when the visitor types on (or help fills the composer) and
    // the window goes to the background; back in the foreground the message goes on.
    const struct Case {
        const char* name;
        bool hostSession; // the message goes into it, else it starts the conversation
        bool prefill;     // help's contact prefill, else typing
    } cases[] = {
        // First: the service resumes a credential's latest conversation.
        {"starting the conversation, typed", false, false},
        {"into the conversation, typed", true, false},
        {"into the conversation, help's prefill", true, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        service.clearFaults();
        auto client = makeClient();
        std::string sessionId;
        if (row.hostSession) {
            VelmoraSessionStartInput opening;
            opening.message = "A conversation the host opened";
            sessionId = client->startSession(opening, asio::use_future).get().sessionId;
        }
        const std::string post = row.hostSession ? kStart + "/" + sessionId + "/messages" : kStart;
        auto controller = makeController(client, std::make_shared<VelmoraWidgetDraftStore>());
        openAndSettle(*controller);
        runUntil(io, [&] {
            return controller->content().snapshot && !controller->mutationInFlight() &&
                   (!row.hostSession || controller->snapshot());
        });
        service.clearRequests();
        service.delayNext(std::chrono::milliseconds(400), FaultScope{"POST", post});
        controller->updateDraft(kText);
        controller->send();
        runUntil(io, [&] { return !service.requests("POST", post).empty(); });

        std::string meanwhile = "And one more thing";
        if (row.prefill) {
            VelmoraWidgetContentPrefill prefill;
            prefill.messageKey = "faq.hours.title";
            controller->openContact(prefill);
            meanwhile = *controller->content().snapshot->text("faq.hours.title");
        } else {
            controller->updateDraft(meanwhile);
        }
        ASSERT_EQ(controller->draft(), meanwhile);
        // Back at once, while the client may still carry out what the background cut short.
        controller->background();
        controller->foreground();
        runUntil(io, [&] {
            return !controller->mutationInFlight() && !controller->pendingFirstDraftText();
        });

        EXPECT_FALSE(controller->error()) << controller->error()->message();
        EXPECT_EQ(controller->draft(), meanwhile);
        EXPECT_EQ(heldByService(*client, kText), 1);
        controller->destroy();
        drain(io);
    }
}

TEST_F(ControllerSendServiceTest, WorkAfterAQuickBackgroundWaitsForTheResumeItCutShort) {
    // The widget opens and brings the conversation back slowly; it goes to the background and
    // straight back, while the client still resumes for the work the background stopped.
    const struct Case {
        const char* name;
        bool sendsAtOnce; // the visitor sends a message as soon as it is back
    } cases[] = {
        {"nothing pressed", false},
        {"a message sent at once", true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto client = makeClient();
        VelmoraSessionStartInput opening;
        opening.message = "A conversation the host opened";
        client->startSession(opening, asio::use_future).get();
        // Another client of the same visitor: it has no session and resumes the latest one.
        auto widgetClient = makeClient();
        service.clearRequests();
        service.delayNext(std::chrono::milliseconds(400), FaultScope{"POST", kStart + "/resume"});
        auto controller = makeController(widgetClient, std::make_shared<VelmoraWidgetDraftStore>());
        controller->open();
        runUntil(io, [&] { return !service.requests("POST", kStart + "/resume").empty(); });
        controller->background();
        controller->foreground();
        if (row.sendsAtOnce) {
            controller->updateDraft(kText);
            controller->send();
        }
        runUntil(io, [&] {
            return controller->snapshot() && !controller->mutationInFlight() &&
                   !controller->pendingFirstDraftText();
        });
        drain(io);

        EXPECT_FALSE(controller->error()) << controller->error()->message();
        EXPECT_EQ(heldByService(*widgetClient, kText), row.sendsAtOnce ? 1 : 0);
        EXPECT_EQ(controller->draft(), "");
        controller->destroy();
        drain(io);
    }
}

TEST_F(ControllerSendServiceTest, AnEarlierMessagesStoredFilesGoBeforeANewMessageWithFiles) {
    // A run that ended (a crash, a host that quit) left its message with a file stored; a new
    // widget over the same stores sends a message with a file of its own.
    const struct Case {
        const char* name;
        bool hostSession;    // the earlier message went into it, else it started the conversation
        bool onUpload;       // its file's upload failed, else its start or message
        bool heldByALiveRun; // another live run is sending those files when the widget sends
    } cases[] = {
        {"its start refused for the moment", false, false, false},
        {"its message taken, its upload refused for the moment", true, true, false},
        {"its start refused, and another run sending it", false, false, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        service.clearFaults();
        TemporaryDirectory directory;
        std::string messages = kStart;
        {
            auto ended = makeClient(directory.path());
            if (row.hostSession) {
                VelmoraSessionStartInput opening;
                opening.message = "A conversation the host opened";
                messages = kStart + "/" +
                           ended->startSession(opening, asio::use_future).get().sessionId +
                           "/messages";
            }
            service.failNext(503, "service_unavailable", std::nullopt,
                             row.onUpload ? FaultScope{"PUT", "/api/widget/v1/uploads/"}
                                          : FaultScope{"POST", messages});
            if (row.hostSession) {
                VelmoraMessageInput input;
                input.text = kText;
                EXPECT_THROW(ended->sendMessage(input, {receipt()}, asio::use_future).get(),
                             VelmoraError);
            } else {
                VelmoraSessionStartInput input;
                input.message = kText;
                EXPECT_THROW(ended->startSession(input, {receipt()}, asio::use_future).get(),
                             VelmoraError);
            }
            ended->stop();
        }

        auto client = makeClient(directory.path());
        auto controller = makeController(
            client, std::make_shared<VelmoraWidgetDraftStore>(directory.path() / "drafts.json"));
        openAndSettle(*controller);
        settleMutation(*controller);
        const auto file = directory.path() / "invoice.txt";
        std::ofstream(file) << "invoice 1001";
        controller->addAttachment(file);
        controller->updateDraft("And the invoice");
        // Another live run holds the earlier files: the send waits for it with Try again.
        std::optional<std::shared_ptr<void>> liveRun;
        if (row.heldByALiveRun) {
            auto other = VelmoraClientStores::jsonFiles(directory.path());
            liveRun = asio::co_spawn(clientIo,
                                     other.pendingAttachmentOperations->markSending("account-a"),
                                     asio::use_future)
                          .get();
            ASSERT_TRUE(liveRun && *liveRun);
        }
        controller->send();
        settleMutation(*controller);
        if (row.heldByALiveRun) {
            ASSERT_TRUE(controller->error());
            EXPECT_EQ(controller->error()->code(), VelmoraErrorCode::requestInProgress);
            EXPECT_EQ(controller->error()->message(),
                      "Another process is sending the pending attachments.");
            EXPECT_EQ(controller->pendingFirstDraftText(), "And the invoice");
            EXPECT_EQ(controller->pendingAttachments().size(), 1u);
            // That run ends without finishing them; Try again finishes both messages.
            liveRun.reset();
            controller->retry();
            settleMutation(*controller);
        }

        EXPECT_FALSE(controller->error()) << controller->error()->message();
        EXPECT_FALSE(controller->pendingFirstDraftText());
        const auto read = client->refresh(asio::use_future).get();
        const auto held = [&](const std::string& text) {
            std::pair<int, std::size_t> found{0, 0};
            for (const auto& message : read.messages) {
                if (message.authorKind == "customer" && message.bodyText == text) {
                    ++found.first;
                    found.second += message.attachments ? message.attachments->size() : 0;
                }
            }
            return found;
        };
        EXPECT_EQ(held(kText), (std::pair<int, std::size_t>{1, 1}));
        EXPECT_EQ(held("And the invoice"), (std::pair<int, std::size_t>{1, 1}));
        controller->destroy();
        drain(io);
        service.clearRequests();
    }
}

/// The assistant answers at once: its reply is in the conversation the client reads right
/// after the visitor's message.
tools::WidgetService::Options promptAssistant() {
    tools::WidgetService::Options options;
    options.assistantDelay = std::chrono::milliseconds(0);
    return options;
}

class ControllerRepeatedSendTest : public ControllerServiceFixture {
protected:
    ControllerRepeatedSendTest() : ControllerServiceFixture(promptAssistant()) {}
};

struct RepeatCase {
    const char* name;
    bool hostSession;   // the message goes into an existing conversation
    bool lostAck;       // the service keeps the first attempt and its answer is lost
    bool restart;       // a new client and widget over the same files send it again
    bool reopen;        // the widget closes and opens again before the repeat
    bool clientResumes; // the client recovers the started session before the repeat
};

TEST_F(ControllerRepeatedSendTest, TheReplyAlreadyThereEndsTheSend) {
    const std::vector<RepeatCase> table = {
        {"start: the reply came with the conversation", false, false, false, false, false},
        {"start: lost acknowledgement, sent again", false, true, false, false, false},
        {"start: lost acknowledgement, sent again after a restart", false, true, true, false,
         false},
        {"start: lost acknowledgement, the client resumed the session", false, true, false, false,
         true},
        {"message: lost acknowledgement, sent again", true, true, false, false, false},
        {"message: lost acknowledgement, sent again after a reopen", true, true, false, true,
         false},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        service.clearFaults();
        TemporaryDirectory directory;
        auto client = makeClient(directory.path());
        std::string target = kStart;
        if (row.hostSession) {
            VelmoraSessionStartInput opening;
            opening.message = "A conversation the host opened";
            const auto session = client->startSession(opening, asio::use_future).get();
            target = kStart + "/" + session.sessionId + "/messages";
        }
        const auto draftsFile = directory.path() / "widget-drafts.json";
        auto store = std::make_shared<VelmoraWidgetDraftStore>(draftsFile);
        auto controller = makeController(client, store);
        openAndSettle(*controller);
        Fault resumePasses;
        resumePasses.scope = FaultScope{"POST", kStart + "/resume", 1000};
        service.inject(resumePasses);
        if (row.lostAck) {
            service.dropNextAfterCommit(FaultScope{"POST", target});
        }
        controller->updateDraft(kText);
        controller->send();
        settleMutation(*controller);
        if (row.lostAck) {
            ASSERT_EQ(controller->pendingFirstDraftText(), kText);
            if (row.restart) {
                controller->close();
                drain(io);
                controller.reset();
                client = makeClient(directory.path());
                store = std::make_shared<VelmoraWidgetDraftStore>(draftsFile);
                controller = makeController(client, store);
                openAndSettle(*controller);
            }
            if (row.reopen) {
                controller->close();
                drain(io);
                openAndSettle(*controller);
                // The reopened widget's reconciliation reads the message and its reply.
                runUntil(io, [&] {
                    const auto& shown = controller->messages();
                    return !shown.empty() && shown.back().authorKind == "ai" &&
                           std::any_of(shown.begin(), shown.end(),
                                       [](const VelmoraMessage& m) { return m.bodyText == kText; });
                });
            }
            if (row.clientResumes) {
                ASSERT_TRUE(client->resumeSession(asio::use_future).get());
            }
            controller->send();
            settleMutation(*controller); // within seconds, not the wait's 30
        }
        drain(io);

        EXPECT_FALSE(controller->error()) << controller->error()->message();
        EXPECT_FALSE(controller->pendingFirstDraftText());
        EXPECT_FALSE(store->state(*client));
        const auto& shown = controller->messages();
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(),
                                [](const VelmoraMessage& m) { return m.authorKind == "ai"; }));
        EXPECT_EQ(heldByService(*client, kText), 1);
        controller->destroy();
        service.clearRequests();
        drain(io);
    }
}

} // namespace
} // namespace velmora::testing
