/*
 * Drives a widget controller built by the open-widget fixture through adding, removing, saving and
 * downloading attachments, and checks what it keeps and which error it reports. Each test writes
 * real files into a temporary directory with file(), hands their paths to addAttachment, then
 * reads the pending list, error() and attachmentError(). Scripted client hooks such as
 * onStartSession and onDownloadAttachment decide how a send or a download ends, and drain(io) runs
 * the queued coroutines before anything is checked. Whether a send is held open, or has failed and
 * can be retried, decides whether a refusal becomes the error or goes to the band.
 */
#include "controller/controller_errors.hpp"
#include "controller_open_widget_fixture.hpp"

#include <sys/stat.h>

#include <fstream>

namespace velmora::testing {
namespace {

// Adds to the fixture a temporary directory for the files the tests write, and a gate that holds a
// session start in flight while it stays closed.
class ControllerAttachmentsTest : public OpenWidgetFixture {
protected:
    // Writes a file of the given number of bytes, all 'x', and returns its path; zero bytes gives
    // an empty file. The stream is a temporary, so it is flushed and closed before the path is
    // returned, and an existing file of that name is overwritten.
    std::filesystem::path file(const std::string& name, std::size_t bytes) {
        const auto path = directory.path() / name;
        std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
        return path;
    }
    static std::optional<std::string> messageOf(const VelmoraWidgetController& controller) {
        // Returns the message of the current error, or nullopt when there is none, so one
        // EXPECT_EQ can check an expected message or its absence.
        return controller.error() ? std::optional(controller.error()->message()) : std::nullopt;
    }

    TemporaryDirectory directory;
    // Never opened in this file, so a session start that waits on it stays suspended for the rest
    // of its test.
    Gate startGate;
};

TEST_F(ControllerAttachmentsTest, NamesSizesAndWhatCannotBeRead) {
    const std::string tooLarge = "Attachment is too large.";
    const std::string unreadable = "Attachment could not be read.";
    struct Case {
        const char* name;
        std::function<std::filesystem::path()> make;
        std::optional<std::string> mimeType, kind; // when accepted
        // Set only for refused files; its text also chooses the error code expected below.
        std::optional<std::string> error;
    };
    // Boundaries traced: 10'485'760 bytes is 10 MiB and is accepted while one more byte is
    // refused; for a .jpg the limit is 5'242'880 bytes, so an image is refused at sizes a
    // non-image passes. A file with no extension or with .bin is typed text/plain, the extension
    // is matched regardless of case, and an empty file is refused with the too-large message.
    const Case cases[] = {
        {"capital PNG", [&] { return file("Photo.PNG", 10); }, "image/png", "image", {}},
        {"text", [&] { return file("notes.txt", 10); }, "text/plain", "text", {}},
        {"no extension", [&] { return file("README", 10); }, "text/plain", "text", {}},
        {"pdf", [&] { return file("invoice.pdf", 10); }, "application/pdf", "pdf", {}},
        {"webm", [&] { return file("clip.webm", 10); }, "video/webm", "video", {}},
        {"csv", [&] { return file("rows.csv", 10); }, "text/csv", "text", {}},
        {"empty", [&] { return file("empty.txt", 0); }, {}, {}, tooLarge},
        {"10 MiB exactly", [&] { return file("big.bin", 10'485'760); }, "text/plain", "text", {}},
        {"10 MiB and a byte", [&] { return file("bigger.bin", 10'485'761); }, {}, {}, tooLarge},
        {"image of 5 MiB", [&] { return file("a.jpg", 5'242'880); }, "image/jpeg", "image", {}},
        {"image of 5 MiB and a byte", [&] { return file("b.jpg", 5'242'881); }, {}, {}, tooLarge},
        // Refused by its size alone: nothing of it is read into memory.
        {"a sparse file of 4 GiB",
         [&] {
             const auto path = file("huge.bin", 0);
             // 4 << 30 is 4'294'967'296 bytes; resize_file extends the empty file to that length
             // without the test writing any of its data.
             std::filesystem::resize_file(path, std::uintmax_t{4} << 30);
             return path;
         },
         {},
         {},
         tooLarge},
        {"missing", [&] { return directory.path() / "missing.txt"; }, {}, {}, unreadable},
        {"a directory", [&] { return directory.path(); }, {}, {}, unreadable},
        {"a pipe",
         [&] {
             // A named pipe with owner read and write permission is made at this path; it is not a
             // regular file, and the case expects it refused as unreadable.
             const auto path = directory.path() / "pipe.txt";
             ::mkfifo(path.c_str(), 0600);
             return path;
         },
         {},
         {},
         unreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh opened controller for each case, so one case's attachment or error cannot carry
        // into the next.
        auto controller = openController();
        // make() runs only here, so each file is created when its own case runs.
        controller->addAttachment(c.make());
        EXPECT_EQ(messageOf(*controller), c.error);
        if (c.error) {
            EXPECT_TRUE(controller->pendingAttachments().empty());
            // The too-large message goes with payloadTooLarge; the missing file, the directory and
            // the pipe all go with fieldInvalid.
            EXPECT_EQ(controller->error()->code(), *c.error == tooLarge
                                                       ? VelmoraErrorCode::payloadTooLarge
                                                       : VelmoraErrorCode::fieldInvalid);
        } else {
            ASSERT_EQ(controller->pendingAttachments().size(), 1u);
            const auto& added = controller->pendingAttachments().front();
            EXPECT_EQ(added.mimeType, c.mimeType);
            EXPECT_EQ(added.kind, c.kind);
            // The generated id is 36 characters long.
            EXPECT_EQ(added.id.size(), 36u);
            // The client's own rules agree with what the controller derived.
            EXPECT_NO_THROW(VelmoraClient::validateAttachments(controller->pendingAttachments()));
        }
        controller->destroy();
    }
}

TEST_F(ControllerAttachmentsTest, ANameThatIsNotTextIsMadeTextAndTheDraftsFileStaysReadable) {
    // The store is swapped for one backed by a JSON file in the temporary directory, so a second
    // store reading that file sees what the first wrote.
    const auto drafts = directory.path() / "widget-drafts.json";
    store = std::make_shared<VelmoraWidgetDraftStore>(drafts);
    auto controller = openController();
    controller->updateDraft("My receipt");
    // A name in Latin-1, as an old archive or another system may leave it.
    controller->addAttachment(file("re\xE7u \xE9t\xE9.txt", 5));
    // The bytes \xE7 and \xE9 are not valid UTF-8 on their own; each of the three becomes one
    // U+FFFD in the stored name, and the .txt extension still gives text/plain.
    ASSERT_EQ(controller->pendingAttachments().size(), 1u);
    EXPECT_EQ(controller->pendingAttachments().front().fileName, "re\uFFFDu \uFFFDt\uFFFD.txt");
    EXPECT_EQ(controller->pendingAttachments().front().mimeType, "text/plain");
    // Closing, draining io and waiting for pending writes, in that order, make sure the drafts
    // file is written before a second store opens it.
    controller->close();
    drain(io);
    store->waitForPendingWrites();
    ASSERT_FALSE(store->persistenceError());

    // The next widget reads the file back whole, with nothing set aside.
    store = std::make_shared<VelmoraWidgetDraftStore>(drafts);
    // makeController does not open the widget: the draft text and the attachment come back from
    // the store when the controller is built.
    auto reopened = makeController();
    EXPECT_FALSE(store->persistenceError());
    EXPECT_EQ(reopened->draft(), "My receipt");
    // The replaced characters survive the trip through the JSON file, so the two lists compare
    // equal.
    EXPECT_EQ(reopened->pendingAttachments(), controller->pendingAttachments());
    // No entry in the temporary directory may have corrupt in its file name.
    for (const auto& entry : std::filesystem::directory_iterator(directory.path())) {
        EXPECT_EQ(entry.path().filename().string().find("corrupt"), std::string::npos)
            << "nothing set aside";
    }
}

TEST_F(ControllerAttachmentsTest, FiveAtMostRemovalByIdAndTheDraftKeepsThem) {
    auto controller = openController();
    const auto path = file("receipt.txt", 12);
    // The same path five times still gives five entries, each with its own id.
    for (int i = 0; i < 5; ++i) {
        controller->addAttachment(path);
    }
    ASSERT_EQ(controller->pendingAttachments().size(), 5u);
    EXPECT_NE(controller->pendingAttachments()[0].id, controller->pendingAttachments()[1].id);
    // The sixth add is refused with the policy message, and the list keeps its five.
    controller->addAttachment(path);
    EXPECT_EQ(messageOf(*controller), "Attachment policy limits were exceeded.");
    EXPECT_EQ(controller->pendingAttachments().size(), 5u);

    // A copy, so the argument stays valid after the entry it came from is erased.
    const auto second = controller->pendingAttachments()[1];
    controller->removeAttachment(second);
    EXPECT_EQ(controller->pendingAttachments().size(), 4u);
    // A reference into the very list being changed must still remove exactly one entry.
    controller->removeAttachment(controller->pendingAttachments().front()); // an element itself
    EXPECT_EQ(controller->pendingAttachments().size(), 3u);
    // Removals free places: from three entries the next add brings the list to four.
    controller->addAttachment(path);
    EXPECT_EQ(controller->pendingAttachments().size(), 4u);

    // A reopened widget shows the same files.
    const auto saved = controller->pendingAttachments();
    controller->close();
    auto reopened = makeController();
    EXPECT_EQ(reopened->pendingAttachments(), saved);
}

TEST_F(ControllerAttachmentsTest, ClosedWidgetsAddButStartedMessagesAndDestroyedOnesDoNot) {
    auto controller = makeController(); // never opened
    controller->addAttachment(file("a.txt", 3));
    EXPECT_EQ(controller->pendingAttachments().size(), 1u);

    // The session start waits on startGate, which this test never opens, so the send stays in
    // flight and its first message stays pending.
    client->onStartSession =
        [&](VelmoraSessionStartInput,
            std::vector<VelmoraAttachmentDraft>) -> asio::awaitable<VelmoraSession> {
        co_await startGate.wait();
        co_return VelmoraSession{"s-1", std::nullopt, "token"};
    };
    controller->open();
    drain(io);
    controller->updateDraft("Here is the file");
    controller->send();
    drain(io);
    ASSERT_TRUE(controller->pendingFirstDraftText());
    // Refused with the policy message although only one file is pending: the list now belongs to
    // the started message.
    controller->addAttachment(file("b.txt", 3));
    EXPECT_EQ(messageOf(*controller), "Attachment policy limits were exceeded.");
    const auto before = controller->pendingAttachments();
    // The guard keeps front() off an empty list; either way the list must come out unchanged.
    if (!before.empty()) {
        controller->removeAttachment(before.front());
    }
    EXPECT_EQ(controller->pendingAttachments(), before) << "they belong to the started message";

    // After destroy an add is refused with the same policy message.
    controller->destroy();
    controller->addAttachment(file("c.txt", 3));
    EXPECT_EQ(messageOf(*controller), "Attachment policy limits were exceeded.");
}

TEST_F(ControllerAttachmentsTest, AFileRefusedAfterAFailedSendKeepsItsErrorAndSaysWhy) {
    // With no failed send to keep, a refusal is the error, and nothing else.
    auto first = openController();
    {
        // The block scope limits the log to the notifications fired by this one refusal.
        NotificationLog log(*first);
        first->addAttachment(file("empty.txt", 0));
        EXPECT_EQ(messageOf(*first), "Attachment is too large.");
        EXPECT_EQ(first->error()->code(), VelmoraErrorCode::payloadTooLarge);
        // With no failed send to keep, the band stays empty and only the error notification fires.
        EXPECT_FALSE(first->attachmentError());
        EXPECT_EQ(log.names, std::vector<std::string>{"error"});
    }
    // A refusal does not block the next file: a readable one is added normally.
    first->addAttachment(file("notes.txt", 3));
    EXPECT_EQ(first->pendingAttachments().size(), 1u);
    first->destroy();

    const VelmoraError offline(VelmoraErrorCode::network, "The network connection was lost.");
    client->onStartSession =
        [&](VelmoraSessionStartInput,
            std::vector<VelmoraAttachmentDraft>) -> asio::awaitable<VelmoraSession> {
        // The unreachable co_return makes the lambda a coroutine, so the exception is raised when
        // the session start is awaited and not when the lambda is called.
        throw offline;
        co_return VelmoraSession{};
    };
    auto controller = openController();
    controller->updateDraft("Here is the receipt");
    controller->send();
    drain(io);
    // The network error stands and the first message's text is kept, which is the state Try again
    // works from.
    ASSERT_EQ(controller->error(), offline);
    ASSERT_TRUE(controller->pendingFirstDraftText()) << "kept for Try again";

    NotificationLog log(*controller);
    // The file is refused, not added, and the refusal goes to attachmentError so that error()
    // keeps the retryable failure.
    controller->addAttachment(file("receipt.txt", 3));
    EXPECT_EQ(controller->error(), offline) << "Try again stays";
    EXPECT_TRUE(detail::widgetMayRetry(*controller->error()));
    EXPECT_TRUE(controller->pendingAttachments().empty());
    ASSERT_TRUE(controller->attachmentError());
    // The band speaks to the visitor; the client's sentence stays for the host's log.
    EXPECT_EQ(controller->attachmentError()->message(),
              "No more files can be added to this message.");
    EXPECT_EQ(controller->attachmentError()->detail(), "Attachment policy limits were exceeded.");
    // Only the band's notification fires; the error notification does not, since the error itself
    // did not change.
    EXPECT_EQ(log.names, std::vector<std::string>{"attachmentError"});
    controller->destroy();
}

TEST_F(ControllerAttachmentsTest, TheBandBesideAFailedSendEndsWithItsErrorAndNeedsATryAgain) {
    // Five files went with a failed first message; a sixth is refused while they wait.
    const struct Case {
        const char* name;
        VelmoraError failure;
        bool band; // the refusal shows in the composer's band, the send's error staying
    } cases[] = {
        {"a failure that Try again may cure",
         VelmoraError(VelmoraErrorCode::network, "The network connection was lost."), true},
        {"a refusal for good, with no Try again",
         VelmoraError(VelmoraErrorCode::fieldInvalid, 400, std::nullopt,
                      "Message text is invalid."),
         false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Captured by reference: the first session start fails, and setting it to false lets the
        // retry succeed.
        bool fails = true;
        client->onStartSession =
            [&](VelmoraSessionStartInput,
                std::vector<VelmoraAttachmentDraft>) -> asio::awaitable<VelmoraSession> {
            if (fails) {
                throw row.failure;
            }
            VelmoraSession session;
            session.sessionId = "session-1";
            session.sessionToken = "token";
            co_return session;
        };
        auto controller = openController();
        controller->updateDraft("Here are the receipts");
        // These fill all five places before the send fails, so the sixth is refused for being one
        // too many.
        for (int n = 0; n < 5; ++n) {
            controller->addAttachment(file("receipt-" + std::to_string(n) + ".txt", 3));
        }
        controller->send();
        drain(io);
        ASSERT_EQ(controller->error(), row.failure);

        controller->addAttachment(file("sixth.txt", 3));
        const std::string refusal = "Attachment policy limits were exceeded.";
        // Only a failure that Try again may cure keeps its place as the error, with the refusal
        // shown beside it in the band.
        if (row.band) {
            EXPECT_EQ(controller->error(), row.failure);
            ASSERT_TRUE(controller->attachmentError());
            EXPECT_EQ(controller->attachmentError()->message(),
                      "No more files can be added to this message.");
            // Try again delivers the message: the band that explained its wait ends with it.
            fails = false;
            controller->retry();
            drain(io);
            EXPECT_FALSE(controller->error());
            EXPECT_FALSE(controller->attachmentError());
        } else {
            // A failure with no Try again is replaced by the refusal itself, and no band is shown.
            EXPECT_EQ(messageOf(*controller), refusal);
            EXPECT_FALSE(controller->attachmentError());
        }
        controller->destroy();
        // Drained after destroy so no coroutine of this row, whose hook captures row and fails by
        // reference, is left to run after they go out of scope.
        drain(io);
    }
}

TEST_F(ControllerAttachmentsTest, TheBandSaysWhyAFileWasNotAddedInTheWidgetsLanguage) {
    // A message into the conversation went, its file waits after a refused upload (Try again is
    // offered); files added meanwhile are refused in the band, in the client's locale.
    client->identity = "https://service\x1fint\x1f"
                       "acct\x1f"
                       "es";
    // A session with a conversation already exists, so send goes through onSendMessage rather than
    // starting a session.
    client->session = VelmoraSession{"session-1", "conversation-1", "token"};
    client->onSendMessage =
        [](VelmoraMessageInput,
           std::vector<VelmoraAttachmentDraft>) -> asio::awaitable<VelmoraAcceptedMessage> {
        // The thrown error is the one returned by withSendStage, tagged with the delivered stage
        // and true.
        throw VelmoraError(VelmoraErrorCode::http, 403, std::nullopt, "forbidden")
            .withSendStage(VelmoraSendStage::delivered, true);
        co_return VelmoraAcceptedMessage{};
    };
    // Refresh succeeds with an empty snapshot, so a refresh after the failed send completes with
    // no data.
    client->onRefresh = []() -> asio::awaitable<VelmoraSnapshot> { co_return VelmoraSnapshot{}; };
    auto controller = openController();
    controller->updateDraft("Here is the receipt");
    controller->addAttachment(file("receipt.txt", 3));
    controller->send();
    drain(io);
    ASSERT_TRUE(controller->error());

    const struct Case {
        const char* name;
        std::function<std::filesystem::path()> make;
        // Each band sentence names the refused file.
        const char* band;
    } cases[] = {
        {"empty", [&] { return file("vacio.txt", 0); }, "El archivo vacio.txt está vacío."},
        {"too large", [&] { return file("grande.bin", 10'485'761); },
         "El archivo grande.bin es demasiado grande para enviarlo."},
        {"unreadable", [&] { return directory.path() / "falta.txt"; },
         "No se pudo leer el archivo falta.txt."},
    };
    // One controller takes all three files; each refusal replaces the band's text with its own
    // sentence.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        controller->addAttachment(row.make());
        ASSERT_TRUE(controller->attachmentError());
        EXPECT_EQ(controller->attachmentError()->message(), row.band);
    }
    controller->destroy();
}

TEST_F(ControllerAttachmentsTest, DownloadsPassTheBytesAndShowFailuresButNotCancellations) {
    auto controller = openController();
    // Spawns downloadAttachment on io, runs it with drain, and returns the bytes if it finished or
    // the exception it ended with; a default-constructed attachment is passed, and every hook here
    // ignores it.
    const auto download = [&](VelmoraWidgetController& c) {
        std::optional<Data> bytes;
        std::exception_ptr failure;
        asio::co_spawn(
            io, [&]() -> asio::awaitable<void> { bytes = co_await c.downloadAttachment({}); },
            [&](std::exception_ptr e) { failure = e; });
        drain(io);
        return std::pair(bytes, failure);
    };
    client->onDownloadAttachment = [](VelmoraAttachment) -> asio::awaitable<Data> {
        co_return Data{1, 2, 3};
    };
    EXPECT_EQ(download(*controller).first, (Data{1, 2, 3}));
    EXPECT_FALSE(controller->error());

    client->onDownloadAttachment = [](VelmoraAttachment) -> asio::awaitable<Data> {
        // A Velmora error reaches the caller and becomes the controller's error with its own
        // message.
        throw velmoraError(VelmoraErrorCode::payloadTooLarge, "Attachment is too large.");
        co_return Data{};
    };
    EXPECT_TRUE(download(*controller).second);
    EXPECT_EQ(messageOf(*controller), "Attachment is too large.");

    client->onDownloadAttachment = [](VelmoraAttachment) -> asio::awaitable<Data> {
        // Any other exception still reaches the caller, but the controller reports a generic
        // download failure with the network code.
        throw std::runtime_error("x");
        co_return Data{};
    };
    EXPECT_TRUE(download(*controller).second);
    EXPECT_EQ(messageOf(*controller), "Attachment download failed.");
    EXPECT_EQ(controller->error()->code(), VelmoraErrorCode::network);

    client->onDownloadAttachment = [](VelmoraAttachment) -> asio::awaitable<Data> {
        throw boost::system::system_error(asio::error::operation_aborted);
        co_return Data{};
    };
    // operation_aborted counts as a cancellation: it reaches the caller, and the error left by the
    // previous case must stay, which is why the cases run in this order.
    const auto cancelled = download(*controller).second;
    EXPECT_TRUE(isCancellation(cancelled));
    EXPECT_EQ(messageOf(*controller), "Attachment download failed.") << "left as it was";
}

} // namespace
} // namespace velmora::testing
