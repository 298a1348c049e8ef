#include "client_harness.hpp"
#include "file_send_helpers.hpp"
#include "support/temporary_directory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>

namespace velmora::testing {
namespace {

using tools::FaultScope;

const FaultScope kUploads{"PUT", "/api/widget/v1/uploads/"};
// The session starts (the first post under this path in each use below).
const FaultScope kStarts{"POST", "/api/widget/v1/sessions"};

constexpr const char* kEarlierSession = "The files of a message of an earlier session were not "
                                        "sent: that session is no longer this device's.";
constexpr const char* kRefusedForGood = "The service refused the message for good, and its files "
                                        "were not sent: nothing of it is kept.";

FaultScope messagesOf(const VelmoraSession& session) {
    return {"POST", "/api/widget/v1/sessions/" + session.sessionId + "/messages"};
}

/// The messages of the `error` events that arrive before the stream stays quiet (every event of
/// an operation that returned is queued already).
std::vector<std::string> errorsOf(AsyncStream<VelmoraEvent>& stream) {
    std::vector<std::string> errors;
    while (const auto event = ClientHarness::eventWithin(stream, std::chrono::milliseconds(200)))
        if (const auto* error = std::get_if<event::error>(&*event))
            errors.push_back(error->value.message());
    return errors;
}

bool says(const std::vector<std::string>& errors, const std::string& word) {
    return std::find(errors.begin(), errors.end(), word) != errors.end();
}

VelmoraSession startPlain(ClientHarness& h, const std::string& text = "Hello there") {
    return h.run(call<"startSession">(*h.core, VelmoraSessionStartInput{.message = text}));
}

VelmoraAcceptedMessage sendWithNote(ClientHarness& h, const std::string& text, std::string id) {
    return h.run(call<"sendMessage">(*h.core, VelmoraMessageInput{.text = text},
                                     std::vector{note(std::move(id))}));
}

TEST(ClientStoredFileSendTest, ARepeatOfAStoredStartWithFilesKeepsTheStartBesideItsFiles) {
    ClientHarness h;
    const VelmoraSessionStartInput input{.message = "Hello with a note",
                                         .idempotencyKey = "start-key-000001"};
    const auto files = std::vector{note("one")};
    h.service.failNext(503, std::nullopt, std::nullopt, kStarts);
    expectVelmoraError([&] { h.run(call<"startSession">(*h.core, input, files)); });

    // The same start again: refused beside its stored files, both kept together.
    const auto repeat =
        expectVelmoraError([&] { h.run(call<"startSession">(*h.core, input, files)); });
    EXPECT_EQ(repeat.code(), VelmoraErrorCode::requestInProgress);
    const auto start = h.run(h.stores.pendingSessionStarts->load("account-a"));
    ASSERT_TRUE(start);
    EXPECT_EQ(start->idempotencyKey, "start-key-000001");
    ASSERT_TRUE(h.run(h.stores.pendingAttachmentOperations->load("account-a")));

    // A plain start cannot take the account's place meanwhile, and the retry finishes both.
    expectVelmoraError([&] { startPlain(h, "Another start"); });
    const auto accepted = h.run(call<"retryPendingAttachmentSend">(*h.core));
    const auto session = h.onStrand([c = h.core] { return c->sessions().current(); });
    ASSERT_TRUE(session);
    EXPECT_EQ(accepted.sessionId, session->sessionId);
    EXPECT_EQ(filesOfMessages(h, *session, "Hello with a note"), std::vector<std::size_t>{1});
    EXPECT_TRUE(nothingStored(h));
    EXPECT_EQ(h.run(call<"resumeSession">(*h.core))->sessionId, session->sessionId);
}

// The files of a message of one session, stored unsent, then a plain start of another session:
// the client is never stranded, and the files are given back once.
TEST(ClientStoredFileSendTest, FilesOfASessionStartedOverAreGivenBackOnce) {
    struct Case {
        const char* name;
        /// The fault that leaves the message's files stored: its post, or its upload.
        std::function<FaultScope(const VelmoraSession&)> fault;
        /// What meets the stored files first: a resume, a retry or the finish before a new send.
        enum class First { resume, retry, finish } first;
        /// Whether only the upload progress is kept, its operation gone (a run ended between
        /// the two removals).
        bool uploadsAlone = false;
    };
    const Case cases[] = {
        {"message unsent, then a resume", messagesOf, Case::First::resume},
        {"message unsent, then a retry", messagesOf, Case::First::retry},
        {"upload unfinished, then a resume", [](const VelmoraSession&) { return kUploads; },
         Case::First::resume},
        {"upload unfinished, then the finish before a new send",
         [](const VelmoraSession&) { return kUploads; }, Case::First::finish},
        {"uploads kept alone, then a resume", [](const VelmoraSession&) { return kUploads; },
         Case::First::resume, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientHarness h;
        const auto earlier = startPlain(h);
        h.service.failNext(503, std::nullopt, std::nullopt, c.fault(earlier));
        expectVelmoraError([&] { sendWithNote(h, "With a note", "one"); });
        ASSERT_TRUE(h.run(h.stores.pendingAttachmentOperations->load("account-a")));
        if (c.uploadsAlone)
            h.run(h.stores.pendingAttachmentOperations->remove("account-a"));

        // Sends without files go on: a new session replaces the one the files were sent in.
        const auto later = startPlain(h, "A new conversation");
        auto stream = h.subscribe();
        switch (c.first) {
        case Case::First::resume:
            EXPECT_EQ(h.run(call<"resumeSession">(*h.core))->sessionId, later.sessionId);
            EXPECT_TRUE(says(errorsOf(stream), kEarlierSession));
            break;
        case Case::First::retry: {
            const auto error =
                expectVelmoraError([&] { h.run(call<"retryPendingAttachmentSend">(*h.core)); });
            EXPECT_EQ(error.code(), VelmoraErrorCode::sessionExpired);
            EXPECT_EQ(error.message(), kEarlierSession);
            EXPECT_EQ(error.detail(), "Files: one.txt.");
            break;
        }
        case Case::First::finish:
            EXPECT_EQ(h.run(call<"finishPendingAttachmentSend">(*h.core)), std::nullopt);
            EXPECT_TRUE(says(errorsOf(stream), kEarlierSession));
            break;
        }
        EXPECT_TRUE(nothingStored(h));
        // Once: nothing is left to hold the client back.
        EXPECT_EQ(h.run(call<"resumeSession">(*h.core))->sessionId, later.sessionId);
        EXPECT_FALSE(says(errorsOf(stream), kEarlierSession));
        EXPECT_EQ(expectVelmoraError([&] {
                      h.run(call<"retryPendingAttachmentSend">(*h.core));
                  }).message(),
                  "No pending attachment operation is available for retry.");
        const auto sent = sendWithNote(h, "A new note", "two");
        EXPECT_EQ(sent.sessionId, later.sessionId);
        EXPECT_EQ(filesOfMessages(h, later, "A new note"), std::vector<std::size_t>{1});
    }
}

// A message with files the service refuses for good leaves nothing that a later call sends,
// and the caller hears of the refusal, whoever sends it.
TEST(ClientStoredFileSendTest, AMessageWithFilesRefusedForGoodLeavesNothingToSend) {
    ClientHarness h;
    const auto session = startPlain(h);
    const auto messages = messagesOf(session);
    h.service.failNext(400, std::string("message_rejected"), std::nullopt, messages);
    const auto refusal = expectVelmoraError([&] { sendWithNote(h, "Refused", "one"); });
    EXPECT_EQ(refusal.status(), 400);
    EXPECT_TRUE(nothingStored(h));

    // Kept after a retryable failure, then refused when the resume sends it again: the resume
    // goes on, and says that the message and its files went.
    h.service.failNext(503, std::nullopt, std::nullopt, messages);
    expectVelmoraError([&] { sendWithNote(h, "Refused later", "two"); });
    ASSERT_TRUE(h.run(h.stores.pendingAttachmentOperations->load("account-a")));
    h.service.failNext(400, std::string("message_rejected"), std::nullopt, messages);
    auto stream = h.subscribe();
    EXPECT_EQ(h.run(call<"resumeSession">(*h.core))->sessionId, session.sessionId);
    EXPECT_TRUE(says(errorsOf(stream), kRefusedForGood));
    EXPECT_TRUE(nothingStored(h));

    // Kept again, then refused when the retry sends it: the retry says so, once.
    h.service.failNext(503, std::nullopt, std::nullopt, messages);
    expectVelmoraError([&] { sendWithNote(h, "Refused on retry", "three"); });
    h.service.failNext(400, std::string("message_rejected"), std::nullopt, messages);
    const auto word =
        expectVelmoraError([&] { h.run(call<"retryPendingAttachmentSend">(*h.core)); });
    EXPECT_EQ(word.message(), kRefusedForGood);
    EXPECT_EQ(word.status(), 400);
    EXPECT_TRUE(nothingStored(h));

    // Nothing of them is ever sent again: not by a resume, a flush or a retry.
    const auto posts = h.service.requests("POST", messages.pathPrefix).size();
    h.run(call<"resumeSession">(*h.core));
    EXPECT_TRUE(h.run(call<"flushOutbox">(*h.core)).empty());
    expectVelmoraError([&] { h.run(call<"retryPendingAttachmentSend">(*h.core)); });
    EXPECT_EQ(h.service.requests("POST", messages.pathPrefix).size(), posts);
    for (const auto* text : {"Refused", "Refused later", "Refused on retry"})
        EXPECT_TRUE(filesOfMessages(h, session, text).empty()) << text;
}

TEST(ClientStoredFileSendTest, AKeptStartRefusedOnItsReplayTellsThatItsFilesWent) {
    ClientHarness h;
    h.service.dropNextAfterCommit(kStarts);
    expectVelmoraError([&] {
        h.run(call<"startSession">(*h.core, VelmoraSessionStartInput{.message = "Hello, a note"},
                                   std::vector{note("one"), note("two")}));
    });
    ASSERT_TRUE(h.run(h.stores.pendingAttachmentOperations->load("account-a")));
    h.service.failNext(400, std::string("session_rejected"), std::nullopt, kStarts);
    auto stream = h.subscribe();
    EXPECT_EQ(expectVelmoraError([&] { h.run(call<"resumeSession">(*h.core)); }).status(), 400);
    EXPECT_TRUE(says(errorsOf(stream), kRefusedForGood));
    EXPECT_TRUE(nothingStored(h));
}

TEST(ClientStoredFileSendTest, DeliveredWithFilesTheSendSucceedsWhenTheReadAfterFails) {
    ClientHarness h;
    const auto session = startPlain(h);
    // The one read of the conversation the send makes: once its files are up.
    h.service.failNext(500, std::string("internal"), std::nullopt,
                       {"GET", "/api/widget/v1/sessions/" + session.sessionId + "/messages"});
    auto stream = h.subscribe();
    const auto accepted = sendWithNote(h, "Delivered", "one");
    EXPECT_TRUE(accepted.messageId);
    EXPECT_FALSE(errorsOf(stream).empty());
    EXPECT_TRUE(nothingStored(h));
    EXPECT_EQ(filesOfMessages(h, session, "Delivered"), std::vector<std::size_t>{1});
}

// A run that ended with its send with files stored costs a later send nothing: the finish
// before it sends the earlier one, once, unless a live process is sending it.
TEST(ClientStoredFileSendTest, AnEarlierSendIsFinishedBeforeANewOne) {
    TemporaryDirectory dir;
    ClientHarness h(ClientHarness::Settings{}, ClientStores::inFolder(dir.path()));
    EXPECT_EQ(h.run(call<"finishPendingAttachmentSend">(*h.core)), std::nullopt);
    const auto session = startPlain(h);
    h.service.failNext(503, std::nullopt, std::nullopt, kUploads);
    expectVelmoraError([&] { sendWithNote(h, "Earlier", "one"); });
    // The run ends; another one starts on the same store.
    h.core = h.makeCore(h.stores);
    h.run(call<"resumeSession">(*h.core));
    EXPECT_EQ(expectVelmoraError([&] { sendWithNote(h, "Later", "two"); }).message(),
              "A different attachment operation is already pending.");

    {
        // Another live process holds the files: said so, and nothing changes.
        auto other = ClientStores::inFolder(dir.path());
        const auto held = h.run(other.pendingAttachmentOperations->markSending("account-a"));
        ASSERT_TRUE(held);
        const auto busy =
            expectVelmoraError([&] { h.run(call<"finishPendingAttachmentSend">(*h.core)); });
        EXPECT_EQ(busy.code(), VelmoraErrorCode::requestInProgress);
        EXPECT_EQ(busy.message(), "Another process is sending the pending attachments.");
        EXPECT_EQ(expectVelmoraError([&] { sendWithNote(h, "Later", "two"); }).message(),
                  "Another process is sending the pending attachments.");
        EXPECT_TRUE(h.run(h.stores.pendingAttachmentOperations->load("account-a")));
    }

    const auto finished = h.run(call<"finishPendingAttachmentSend">(*h.core));
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->sessionId, session.sessionId);
    EXPECT_TRUE(nothingStored(h));
    sendWithNote(h, "Later", "two");
    EXPECT_EQ(filesOfMessages(h, session, "Earlier"), std::vector<std::size_t>{1});
    EXPECT_EQ(filesOfMessages(h, session, "Later"), std::vector<std::size_t>{1});
    EXPECT_EQ(h.service.requests("PUT", kUploads.pathPrefix).size(), 3u); // one failed
}

/// Counts the attachment work marks taken of a memory store.
class MarkCountingOperations : public VelmoraMemoryPendingAttachmentOperationStore {
public:
    asio::awaitable<std::optional<std::shared_ptr<void>>>
    markSending(std::string accountScope) override {
        ++marks;
        co_return co_await VelmoraMemoryPendingAttachmentOperationStore::markSending(
            std::move(accountScope));
    }
    std::atomic<int> marks = 0;
};

// The attachment work mark makes another process's send with files fail as busy: a start, a
// resume or a flush with no files given up to tell never takes it.
TEST(ClientStoredFileSendTest, OnlyFilesGivenUpToTellTakeTheWorkMarkOutsideAFileSend) {
    auto counting = std::make_shared<MarkCountingOperations>();
    ClientStores stores;
    stores.pendingAttachmentOperations = counting;
    ClientHarness h(ClientHarness::Settings{}, stores);
    const auto session = startPlain(h);
    h.run(call<"resumeSession">(*h.core));
    EXPECT_TRUE(h.run(call<"flushOutbox">(*h.core)).empty());
    h.run(call<"sendMessage">(*h.core, VelmoraMessageInput{.text = "Plain"}));
    EXPECT_EQ(counting->marks, 0);
    // A send with files takes it.
    sendWithNote(h, "With a note", "one");
    EXPECT_GT(counting->marks, 0);
    EXPECT_EQ(filesOfMessages(h, session, "With a note"), std::vector<std::size_t>{1});
}

// A stored start another live process is sending is left to it: sent twice, it could open the
// session on a message that process was told was refused.
TEST(ClientStoredFileSendTest, AStartAnotherProcessIsSendingIsNotSentAgain) {
    TemporaryDirectory dir;
    ClientHarness h(ClientHarness::Settings{}, ClientStores::inFolder(dir.path()));
    h.service.dropNextAfterCommit(kStarts);
    expectVelmoraError([&] { startPlain(h, "Hello from the first"); });
    ASSERT_TRUE(h.run(h.stores.pendingSessionStarts->load("account-a")));
    const auto posts = h.service.requests("POST", kStarts.pathPrefix).size();
    {
        auto other = ClientStores::inFolder(dir.path());
        const auto held = h.run(other.pendingSessionStarts->markSending("account-a"));
        ASSERT_TRUE(held);
        const auto error = expectVelmoraError([&] { h.run(call<"resumeSession">(*h.core)); });
        EXPECT_EQ(error.message(), "The previous session start is awaiting acknowledgement.");
        EXPECT_EQ(h.service.requests("POST", kStarts.pathPrefix).size(), posts);
        EXPECT_TRUE(h.run(h.stores.pendingSessionStarts->load("account-a")));
    }
    // Once that process has let go, the start is this one's to finish.
    EXPECT_TRUE(h.run(call<"resumeSession">(*h.core)));
    EXPECT_FALSE(h.run(h.stores.pendingSessionStarts->load("account-a")));
}

} // namespace
} // namespace velmora::testing
