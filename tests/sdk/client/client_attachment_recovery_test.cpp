/*
 * Checks how the client recovers a session start or message that carries files after a send fails
 * or the process ends. The pending-operation store keeps the exact request body and idempotency
 * key. retryPendingAttachmentSend, resumeSession and flushOutbox must resend those bytes, skip
 * uploads already done, refuse records that are not the client's, and leave every recovery store
 * empty. Each test drives a ClientHarness whose service can drop, fail or script answers, then
 * inspects recorded requests and store contents. restart swaps the core for one with another
 * locale and turnstile token, so a body rebuilt from configuration rather than read from the store
 * would show up as a byte difference.
 */
#include "client_harness.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>

namespace velmora::testing {
namespace {

using tools::FaultScope;

// Builds a plain-text draft whose id is also the file-name stem: fileDraft("one", "first file")
// gives "one.txt" holding the ten bytes of "first file". Later checks match intents by this id and
// uploads by these bytes.
VelmoraAttachmentDraft fileDraft(std::string id, std::string text) {
    return VelmoraAttachmentDraft({.id = id,
                                   .fileName = id + ".txt",
                                   .mimeType = "text/plain",
                                   .kind = "text",
                                   .data = Data(text.begin(), text.end())});
}

/// A client of `integrationId` on `h`'s stores and service, configured differently from `h`'s:
/// another locale and another anti-bot token, so any body rebuilt from the configuration would
/// differ.
std::shared_ptr<detail::ClientCore> otherClient(ClientHarness& h, std::string integrationId) {
    // Shares h's origin and account scope, so it reads the same stored records. Its locale and
    // turnstile token differ from h's, and its credential provider returns a fixed token. A
    // different integrationId makes it a client of another integration.
    VelmoraConfiguration configuration(
        {.apiOrigin = h.service.origin(),
         .integrationId = std::move(integrationId),
         .accountScope = h.settings.accountScope,
         .locale = "de",
         .turnstileToken = std::string("other-turnstile"),
         .credentialProvider = []() -> boost::asio::awaitable<std::string> {
             co_return "host-token";
         },
         .pollInterval = 0.25});
    // Uses h's executor, stores and transport, so work run through h.run or h.spawnOn reaches the
    // same service and the same stored records.
    return std::make_shared<detail::ClientCore>(
        h.io.get_executor(), VelmoraClientOptions{.configuration = std::move(configuration),
                                                  .stores = h.stores.clientStores(),
                                                  .transport = h.transport});
}

/// The process ends and a new one starts on the same stores, configured differently.
void restart(ClientHarness& h) {
    // Replacing the core discards everything the old client held in memory; only what the shared
    // stores keep carries over to the new one.
    h.core = otherClient(h, h.settings.integrationId);
}

// The turnstile token differs from otherClient's "other-turnstile", so a resend after restart that
// still carries "first-turnstile" must have come from storage.
ClientHarness::Settings withTurnstile() {
    ClientHarness::Settings settings;
    settings.turnstileToken = "first-turnstile";
    return settings;
}

// True only when no pending send, pending operation, outbox entry or pending session start remains
// for "account-a". A finished or refused operation must leave all four empty so nothing is
// replayed later.
bool storesEmpty(ClientHarness& h) {
    return !h.run(h.stores.pendingAttachmentSends->load("account-a")) &&
           !h.run(h.stores.pendingAttachmentOperations->load("account-a")) &&
           h.run(h.stores.outbox->load()).empty() &&
           !h.run(h.stores.pendingSessionStarts->load("account-a"));
}

bool listsAttachments(ClientHarness& h, const std::string& messageId, std::size_t count) {
    // Reads the snapshot on the core's strand; having no snapshot yields false instead of failing
    // the test here.
    auto snapshot = h.onStrand([c = h.core] { return call<"currentSnapshot">(*c); });
    if (!snapshot)
        return false;
    for (const auto& message : snapshot->messages) {
        // Stops at the first message with the id; a message whose attachments are absent does not
        // count, even for a count of zero.
        if (message.id == messageId)
            return message.attachments && message.attachments->size() == count;
    }
    return false;
}

TEST(ClientAttachmentRecoveryTest, AStartWithFilesIsSentAgainByteForByteAfterACrash) {
    ClientHarness h(withTurnstile());
    // The service commits the start but the answer is lost, so the client sees a network error
    // while the server already holds the start; only the stored operation can bring it back.
    h.service.dropNextAfterCommit({"POST", "/api/widget/v1/sessions"});
    const auto files = std::vector{fileDraft("one", "first file")};
    auto error = expectVelmoraError([&] {
        h.run(call<"startSession">(
            *h.core, VelmoraSessionStartInput{"  Hello with files \n", {}, {}, {}, {}, {}, {}},
            files));
    });
    EXPECT_EQ(error.code(), VelmoraErrorCode::network);

    // The operation was stored before the post went out, since it exists even though the post's
    // answer never arrived.
    auto stored = h.run(h.stores.pendingAttachmentOperations->load("account-a"));
    ASSERT_TRUE(stored);
    auto posts = h.service.requests("POST", "/api/widget/v1/sessions");
    ASSERT_EQ(posts.size(), 1u);
    // The stored body must be exactly the bytes posted, so a retry can resend it without
    // rebuilding it.
    EXPECT_EQ(stored->requestBody, posts[0].body);
    // The posted message is trimmed: the stored bytes hold the normalized text, not the raw input
    // with its spaces and newline.
    EXPECT_NE(posts[0].bodyText().find(R"("message":"Hello with files")"), std::string::npos);
    EXPECT_NE(posts[0].bodyText().find(R"("turnstileToken":"first-turnstile")"), std::string::npos);
    ASSERT_TRUE(stored->sessionInput);
    EXPECT_EQ(stored->sessionInput->turnstileToken, "first-turnstile");

    restart(h);
    // The new core has another token and locale, yet the retry must post the identical body
    // recorded before the crash.
    auto accepted = h.run(call<"retryPendingAttachmentSend">(*h.core));
    posts = h.service.requests("POST", "/api/widget/v1/sessions");
    // A lower bound only: further posts under the same prefix may follow the resend, so only the
    // second post's path and body are checked.
    ASSERT_GE(posts.size(), 2u);
    EXPECT_EQ(posts[1].path, "/api/widget/v1/sessions");
    EXPECT_EQ(posts[1].body, posts[0].body);
    EXPECT_EQ(accepted.status, "accepted");
    ASSERT_TRUE(accepted.messageId);
    EXPECT_TRUE(listsAttachments(h, *accepted.messageId, 1));
    // Once the files are attached to the accepted message, no recovery record remains.
    EXPECT_TRUE(storesEmpty(h));
}

TEST(ClientAttachmentRecoveryTest, AMessageWithFilesIsSentAgainByteForByteAfterACrash) {
    ClientHarness h(withTurnstile());
    auto session = h.run(call<"startSession">(
        *h.core, VelmoraSessionStartInput{"Hello there", {}, {}, {}, {}, {}, {}}));
    // The messages path depends on the session id the first start returned.
    const std::string messages = "/api/widget/v1/sessions/" + session.sessionId + "/messages";
    // This message post is committed on the service but its answer is dropped, leaving the
    // operation without a message id.
    h.service.dropNextAfterCommit({"POST", messages});
    const auto files = std::vector{fileDraft("one", "first file"), fileDraft("two", "second")};
    expectVelmoraError([&] {
        h.run(call<"sendMessage">(
            *h.core, VelmoraMessageInput{"  Spaced text  ", {}, {}, {}, {}, {}}, files));
    });
    auto stored = h.run(h.stores.pendingAttachmentOperations->load("account-a"));
    ASSERT_TRUE(stored && stored->messageInput);
    auto posts = h.service.requests("POST", messages);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(stored->requestBody, posts[0].body);

    restart(h);
    auto accepted = h.run(call<"retryPendingAttachmentSend">(*h.core));
    posts = h.service.requests("POST", messages);
    // The prefix query can return other posts under the same path; only exact posts to the
    // messages path are compared.
    std::erase_if(posts, [&](const tools::RecordedRequest& r) { return r.path != messages; });
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[1].body, posts[0].body);
    // The resend reuses the idempotency key stored with the operation, so both posts carry the
    // same key as well as the same body.
    EXPECT_EQ(posts[1].header("x-velmora-idempotency-key"), stored->idempotencyKey);
    ASSERT_TRUE(accepted.messageId);
    EXPECT_EQ(accepted.sessionId, session.sessionId);
    EXPECT_TRUE(listsAttachments(h, *accepted.messageId, 2));
    EXPECT_TRUE(storesEmpty(h));
}

TEST(ClientAttachmentRecoveryTest, ARetriedMessageGoesThroughTheOutboxLikeAPlainSend) {
    ClientHarness h;
    auto session = h.run(call<"startSession">(
        *h.core, VelmoraSessionStartInput{"Hello there", {}, {}, {}, {}, {}, {}}));
    const FaultScope messages{"POST", "/api/widget/v1/sessions/" + session.sessionId + "/messages"};
    const auto files = std::vector{fileDraft("one", "first file"), fileDraft("two", "second")};
    // The first message post answers 503, a retryable failure.
    h.service.failNext(503, std::nullopt, std::nullopt, messages);
    expectVelmoraError([&] {
        h.run(call<"sendMessage">(*h.core, VelmoraMessageInput{"With files", {}, {}, {}, {}, {}},
                                  files));
    });
    const auto stored = h.run(h.stores.pendingAttachmentOperations->load("account-a"));
    ASSERT_TRUE(stored);
    // As if the operation had been stored but not its outbox entry.
    h.run(h.stores.outbox->remove(stored->idempotencyKey));

    h.service.failNext(503, std::nullopt, std::nullopt, messages);
    // The retry is refused again with 503. Because that failure is retryable, the retry writes the
    // missing outbox entry from the stored operation.
    EXPECT_EQ(
        expectVelmoraError([&] { h.run(call<"retryPendingAttachmentSend">(*h.core)); }).status(),
        503);
    // The retryable failure leaves the stored bytes for a flush, under the stored key.
    const auto entries = h.run(h.stores.outbox->load());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].id, stored->idempotencyKey);
    EXPECT_EQ(entries[0].requestBody, stored->requestBody);
    EXPECT_EQ(entries[0].sessionId, session.sessionId);
    // The flush sends the one entry, and the service accepts it this time.
    EXPECT_EQ(h.run(call<"flushOutbox">(*h.core)).size(), 1u);
    EXPECT_TRUE(h.run(h.stores.outbox->load()).empty());

    // The files follow once the message is known, and the retry leaves nothing behind.
    auto accepted = h.run(call<"retryPendingAttachmentSend">(*h.core));
    ASSERT_TRUE(accepted.messageId);
    EXPECT_TRUE(listsAttachments(h, *accepted.messageId, 2));
    EXPECT_TRUE(storesEmpty(h));
    auto posts = h.service.requests("POST", messages.pathPrefix);
    std::erase_if(posts, [&](const auto& r) { return r.path != messages.pathPrefix; });
    // Every post to the messages path carried the stored bytes, whether sent by the first send,
    // the retry or the flush.
    for (const auto& post : posts)
        EXPECT_EQ(post.body, stored->requestBody);
}

/// Sends a message with a file in `h`'s session, posted to `messages`, whose post fails for now;
/// then takes its outbox entry back, as if only its operation had been stored: a retry writes it.
void keepOperationWithoutItsEntry(ClientHarness& h, const FaultScope& messages) {
    // Only the next post matching the scope fails, so later posts to the same path go through.
    h.service.failNext(503, std::nullopt, std::nullopt, messages);
    expectVelmoraError([&] {
        h.run(call<"sendMessage">(*h.core, VelmoraMessageInput{.text = "With a file"},
                                  std::vector{fileDraft("one", "first file")}));
    });
    const auto stored = h.run(h.stores.pendingAttachmentOperations->load("account-a"));
    // A fatal assertion here returns only from this helper; the calling test keeps running.
    ASSERT_TRUE(stored);
    h.run(h.stores.outbox->remove(stored->idempotencyKey));
}

/// An outbox whose writes fail while `failSaves` is set, as on a full disk.
class FullOutbox final : public VelmoraMemoryOutbox {
public:
    // Throws before delegating when failSaves is set, so a failed save writes nothing.
    asio::awaitable<void> save(VelmoraOutboxEntry entry) override {
        if (failSaves) {
            throw VelmoraError(VelmoraErrorCode::outboxCorrupt,
                               "Velmora outbox storage could not be saved.");
        }
        co_await VelmoraMemoryOutbox::save(std::move(entry));
    }
    // Starts false so setup saves succeed; a case sets it just before the retry.
    std::atomic<bool> failSaves{false};
};

TEST(ClientAttachmentRecoveryTest, ARetriedMessageFailsAsAPlainSendDoes) {
    struct Case {
        const char* name;
        std::optional<int> status; // the service's refusal; nothing: the outbox cannot be written
        std::optional<std::string> code;
        std::vector<std::string> events;
        std::size_t kept; // outbox entries left
    };
    // Each case lists the events expected after the subscription's first one, and the outbox
    // entries left. A 503 keeps its entry for a later flush; a 422 refusal and an outbox that
    // cannot be written leave none.
    const std::vector<Case> cases = {
        {"a retryable failure",
         503,
         std::nullopt,
         {"loading(sending-message)", "loading(reconnecting)", "error(http)", "error(http)"},
         1},
        {"a refusal",
         422,
         "message_rejected",
         {"loading(sending-message)", "error(message-rejected)", "loading(idle)",
          "error(message-rejected)"},
         0},
        {"an outbox that cannot be written",
         std::nullopt,
         std::nullopt,
         {"error(outbox-corrupt)"},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientStores stores;
        auto outbox = std::make_shared<FullOutbox>();
        stores.outbox = outbox;
        // Default settings with custom stores, so the core writes its outbox entries through
        // FullOutbox.
        ClientHarness h({}, stores);
        auto session =
            h.run(call<"startSession">(*h.core, VelmoraSessionStartInput{.message = "Hi"}));
        const FaultScope messages{"POST",
                                  "/api/widget/v1/sessions/" + session.sessionId + "/messages"};
        // Leaves an operation whose outbox entry is missing, so the retry must write one before or
        // while posting.
        keepOperationWithoutItsEntry(h, messages);
        auto stream = h.subscribe();
        // The first event on a new subscription reports the current state; it is discarded so the
        // comparison holds only the retry's events.
        ClientHarness::nextEvent(stream); // the current loading state
        // Posts counted before the retry, so the final check measures only what the retry posted.
        const auto posts = h.service.requests("POST", messages.pathPrefix).size();
        if (c.status)
            h.service.failNext(*c.status, c.code, std::nullopt, messages);
        else
            outbox->failSaves = true;

        expectVelmoraError([&] { h.run(call<"retryPendingAttachmentSend">(*h.core)); });
        std::vector<std::string> seen;
        for (std::size_t i = 0; i < c.events.size(); ++i)
            seen.push_back(describe(ClientHarness::nextEvent(stream)));
        EXPECT_EQ(seen, c.events);
        // No extra event may follow the expected ones within 100 ms.
        EXPECT_FALSE(ClientHarness::hasEventWithin(stream, std::chrono::milliseconds(100)));
        EXPECT_EQ(h.run(h.stores.outbox->load()).size(), c.kept);
        // When the outbox cannot be written, the retry posts nothing: the failing save stops it
        // before the message is sent.
        EXPECT_EQ(h.service.requests("POST", messages.pathPrefix).size(),
                  posts + (c.status ? 1 : 0));
    }
}

TEST(ClientAttachmentRecoveryTest, ARetriedMessageIsFlushedOnlyByAClientOfItsOwnService) {
    ClientHarness::Settings settings;
    // The service knows both integrations, so the second client can open a session of its own.
    settings.service.integrations = {"local-demo", "other-site"};
    ClientHarness h(settings);
    auto session = h.run(call<"startSession">(*h.core, VelmoraSessionStartInput{.message = "Hi"}));
    const FaultScope messages{"POST", "/api/widget/v1/sessions/" + session.sessionId + "/messages"};
    keepOperationWithoutItsEntry(h, messages);
    h.service.failNext(503, std::nullopt, std::nullopt, messages);
    expectVelmoraError([&] { h.run(call<"retryPendingAttachmentSend">(*h.core)); });
    const auto entries = h.run(h.stores.outbox->load());
    ASSERT_EQ(entries.size(), 1u);
    // The entry records the origin and integration of the client that wrote it, which a flush by
    // another client is checked against.
    EXPECT_EQ(entries[0].apiOrigin, h.service.origin());
    EXPECT_EQ(entries[0].integrationId, "local-demo");

    // A client of another integration on the same stores, in a session of its own, leaves it.
    auto other = otherClient(h, "other-site");
    // The start runs on the other client's executor, and get() waits for it.
    h.spawnOn(*other, call<"startSession">(*other, VelmoraSessionStartInput{.message = "Hello"}))
        .get();
    const auto before = h.service.requests("POST", messages.pathPrefix).size();
    // The other client's flush sends nothing and returns no results, and the stored entries are
    // unchanged.
    EXPECT_TRUE(h.spawnOn(*other, call<"flushOutbox">(*other)).get().empty());
    EXPECT_EQ(h.service.requests("POST", messages.pathPrefix).size(), before);
    EXPECT_EQ(h.run(h.stores.outbox->load()), entries);
    // The owning client's flush does send the entry.
    EXPECT_EQ(h.run(call<"flushOutbox">(*h.core)).size(), 1u);
}

/// An outbox that counts the entries saved in it.
class CountedOutbox final : public VelmoraMemoryOutbox {
public:
    // Counts each call, including saves that fail later: the base awaitable is returned without
    // being awaited here.
    asio::awaitable<void> save(VelmoraOutboxEntry entry) override {
        ++saves;
        return VelmoraMemoryOutbox::save(std::move(entry));
    }
    // Atomic counter, read by the test after the client's work.
    std::atomic<int> saves{0};
};

TEST(ClientAttachmentRecoveryTest, TheResumesResendOfAMessageWithFilesLeavesTheOutboxUntouched) {
    struct ResendCase {
        const char* name;
        /// The service's answer to the message sent again (nothing: its own).
        std::optional<int> status;
    };
    for (const auto& c :
         {ResendCase{"accepted", std::nullopt}, ResendCase{"refused for now", 503}}) {
        SCOPED_TRACE(c.name);
        ClientHarness h;
        auto session =
            h.run(call<"startSession">(*h.core, VelmoraSessionStartInput{.message = "Hi"}));
        const FaultScope messages{"POST",
                                  "/api/widget/v1/sessions/" + session.sessionId + "/messages"};
        // The message reaches the service; its acceptance never reaches the operation.
        h.service.dropNextAfterCommit(messages);
        expectVelmoraError([&] {
            h.run(call<"sendMessage">(*h.core, VelmoraMessageInput{.text = "With a file"},
                                      std::vector{fileDraft("one", "first file")}));
        });
        // The send failed after the message post was committed, so the operation does not know its
        // message id.
        ASSERT_FALSE(h.run(h.stores.pendingAttachmentOperations->load("account-a"))->messageId);
        auto outbox = std::make_shared<CountedOutbox>();
        // Swapped in before restart, which builds the new core from h.stores, so that core writes
        // through the counting outbox.
        h.stores.outbox = outbox;
        restart(h);
        if (c.status)
            h.service.failNext(*c.status, std::nullopt, std::nullopt, messages);
        // Resume may fail when the service answers 503; the error's status must then match the
        // case's status.
        try {
            h.run(call<"resumeSession">(*h.core));
        } catch (const VelmoraError& e) {
            EXPECT_EQ(e.status(), c.status) << e.message();
        }
        // The resume resent the message: one post from the failed send and one from the resume.
        EXPECT_EQ(h.service.requests("POST", messages.pathPrefix).size(), 2u);
        // The resume's resend goes straight out and writes no outbox entry, whether the service
        // accepts or refuses it.
        EXPECT_EQ(outbox->saves, 0);
        EXPECT_TRUE(h.run(h.stores.outbox->load()).empty());
        const auto operation = h.run(h.stores.pendingAttachmentOperations->load("account-a"));
        ASSERT_TRUE(operation);
        // The message id is recorded only when the resend is accepted.
        EXPECT_EQ(operation->messageId.has_value(), !c.status);
    }
}

/// Operations in memory whose removal fails the first `failures` times.
class UnremovableOperations final : public VelmoraMemoryPendingAttachmentOperationStore {
public:
    // The first `failures` removals throw before anything is removed; later ones remove for real.
    asio::awaitable<void> remove(std::string accountScope) override {
        if (failures > 0) {
            --failures;
            throw VelmoraError(VelmoraErrorCode::outboxCorrupt,
                               "Velmora pending attachment operation storage could not be saved.");
        }
        co_await VelmoraMemoryPendingAttachmentOperationStore::remove(std::move(accountScope));
    }
    // Starts at 1, so only the first removal fails.
    std::atomic<int> failures{1};
};

// As if the process ended once the files were up but before their records went.
TEST(ClientAttachmentRecoveryTest, FilesUpBeforeTheirRecordsWentAreNotUploadedAgain) {
    ClientStores stores;
    stores.pendingAttachmentOperations = std::make_shared<UnremovableOperations>();
    ClientHarness h(ClientHarness::Settings{}, stores);
    h.run(call<"startSession">(*h.core, VelmoraSessionStartInput{.message = "Hi"}));
    // The send fails at the removal of the operation record, after the file was already uploaded.
    expectVelmoraError([&] {
        h.run(call<"sendMessage">(*h.core, VelmoraMessageInput{.text = "With a file"},
                                  std::vector{fileDraft("one", "first file")}));
    });
    // An empty prefix matches every PUT, so this counts all uploads: exactly one, for the single
    // file.
    ASSERT_EQ(h.service.requests("PUT", "").size(), 1u);

    restart(h);
    auto accepted = h.run(call<"retryPendingAttachmentSend">(*h.core));
    ASSERT_TRUE(accepted.messageId);
    // The retry posts the message but uploads nothing again, because the stored upload state shows
    // the file is already up.
    EXPECT_EQ(h.service.requests("PUT", "").size(), 1u);
    EXPECT_TRUE(listsAttachments(h, *accepted.messageId, 1));
    EXPECT_TRUE(storesEmpty(h));
}

TEST(ClientAttachmentRecoveryTest, RetryAsksIntentsOnlyForFilesWithoutOneAndSkipsUploadedFiles) {
    ClientHarness h;
    h.run(call<"startSession">(*h.core,
                               VelmoraSessionStartInput{"Hello there", {}, {}, {}, {}, {}, {}}));
    const auto files = std::vector{fileDraft("one", "first"), fileDraft("two", "second"),
                                   fileDraft("three", "third")};
    // The first upload goes through, the second fails, the third is never tried.
    h.service.delayNext(std::chrono::milliseconds(0), {"PUT", "/api/widget/v1/uploads/"});
    // This 500 is what makes the send fail; the first upload has already succeeded by then.
    h.service.failNext(500, "internal_error", std::nullopt, {"PUT", "/api/widget/v1/uploads/"});
    auto error = expectVelmoraError([&] {
        h.run(call<"sendMessage">(*h.core, VelmoraMessageInput{"Three files", {}, {}, {}, {}, {}},
                                  files));
    });
    EXPECT_EQ(error.status(), 500);

    auto send = h.run(h.stores.pendingAttachmentSends->load("account-a"));
    ASSERT_TRUE(send);
    // All three files are recorded, each with an uploaded flag.
    ASSERT_EQ(send->uploads.size(), 3u);
    EXPECT_TRUE(send->uploads[0].uploaded);
    EXPECT_FALSE(send->uploads[1].uploaded);
    // As if the process had ended before the third file's intent was recorded.
    send->uploads[2].intent.reset();
    // Saving the edited record back makes the store look like a crash before the third intent was
    // written.
    h.run(h.stores.pendingAttachmentSends->save(*send));

    restart(h);
    // Cleared so that only the retry's requests are counted.
    h.service.clearRequests();
    auto accepted = h.run(call<"retryPendingAttachmentSend">(*h.core));
    auto intents = h.service.requests("POST", "/api/widget/v1/sessions/");
    // Only the third file, which lacks an intent, gets an intent request; the second file reuses
    // its stored intent.
    ASSERT_EQ(intents.size(), 1u);
    EXPECT_NE(intents[0].bodyText().find(R"("clientId":"three")"), std::string::npos);
    EXPECT_EQ(intents[0].bodyText().find(R"("clientId":"two")"), std::string::npos);
    auto puts = h.service.requests("PUT", "");
    // The uploaded first file is skipped; the second and third are uploaded in their stored order.
    ASSERT_EQ(puts.size(), 2u);
    EXPECT_EQ(puts[0].bodyText(), "second");
    EXPECT_EQ(puts[1].bodyText(), "third");
    EXPECT_TRUE(listsAttachments(h, *accepted.messageId, 3));
    EXPECT_TRUE(storesEmpty(h));
}

TEST(ClientAttachmentRecoveryTest, NothingToRetry) {
    ClientHarness h;
    // With no stored operation, the retry fails before sending any request.
    auto error = expectVelmoraError([&] { h.run(call<"retryPendingAttachmentSend">(*h.core)); });
    EXPECT_EQ(error.code(), VelmoraErrorCode::outboxCorrupt);
    EXPECT_EQ(error.message(), "No pending attachment operation is available for retry.");
    EXPECT_TRUE(h.service.requests().empty());
}

TEST(ClientAttachmentRecoveryTest, FilesAreCheckedBeforeAnythingIsStoredOrSent) {
    ClientHarness h;
    h.run(call<"startSession">(*h.core,
                               VelmoraSessionStartInput{"Hello there", {}, {}, {}, {}, {}, {}}));
    h.service.clearRequests();
    std::vector<VelmoraAttachmentDraft> six;
    for (int i = 0; i < 6; ++i)
        six.push_back(fileDraft("f" + std::to_string(i), "x"));
    // Six one-byte files exceed the attachment policy, and the send is refused before any request
    // or store write.
    auto error = expectVelmoraError([&] {
        h.run(call<"sendMessage">(*h.core, VelmoraMessageInput{"Six", {}, {}, {}, {}, {}}, six));
    });
    EXPECT_EQ(error.message(), "Attachment policy limits were exceeded.");
    EXPECT_TRUE(h.service.requests().empty());
    EXPECT_TRUE(storesEmpty(h));
    // So is host JSON too deep for a stored file to be read back.
    const auto one = std::vector{fileDraft("one", "x")};
    error = expectVelmoraError([&] {
        // Metadata nested 501 levels deep is refused in the same way before anything is stored.
        h.run(call<"sendMessage">(
            *h.core, VelmoraMessageInput{"Deep", {}, {}, nestedMetadata(501), {}, {}}, one));
    });
    EXPECT_EQ(error.message(), "Metadata is nested too deeply.");
    auto start = VelmoraSessionStartInput{"Hello there", {}, {}, {}, {}, {}, {}};
    start.prefill = VelmoraPrefill{{}, {}, {}, {}, nestedMetadata(501)};
    // The same depth check applies to a start's prefill fields when files are attached.
    error = expectVelmoraError([&] { h.run(call<"startSession">(*h.core, start, one)); });
    EXPECT_EQ(error.message(), "Prefill fields are nested too deeply.");
    EXPECT_TRUE(h.service.requests().empty());
    EXPECT_TRUE(storesEmpty(h));
    // The mutation slot is free again, and blanks with a file become the file-only text.
    auto accepted =
        h.run(call<"sendMessage">(*h.core, VelmoraMessageInput{"   ", {}, {}, {}, {}, {}},
                                  std::vector<VelmoraAttachmentDraft>{fileDraft("one", "x")}));
    auto posts = h.service.requests("POST", "/api/widget/v1/sessions/");
    ASSERT_FALSE(posts.empty());
    // Text of only blanks with a file is sent as the message "Attached file".
    EXPECT_NE(posts[0].bodyText().find(R"("message":"Attached file")"), std::string::npos);
    EXPECT_TRUE(accepted.messageId);
}

/// A store whose loads answer what the test lists, in turn (the last answer repeats; none
/// before the test lists any): the entry another process changed or removed while this one
/// recovered.
template <class Store, class Record> class ListedStore final : public Store {
public:
    // Resets the load counter, so each new list is answered from its first entry.
    void answer(std::vector<std::optional<Record>> answers) {
        answers_ = std::move(answers);
        loads_ = 0;
    }
    // Ignores the requested account scope, so the listed answer is returned even for another
    // account's record.
    asio::awaitable<std::optional<Record>> load(std::string) override {
        if (answers_.empty()) {
            // An empty list answers nothing on every load.
            co_return std::nullopt;
        }
        // The index stops at the last answer: with {a, b}, loads return a, b, b, b and so on.
        const auto index = std::min(loads_++, answers_.size() - 1);
        co_return answers_[index];
    }
    // Saves and removals do nothing, so the client's own writes never change what later loads
    // return.
    asio::awaitable<void> save(Record) override { co_return; }
    asio::awaitable<void> remove(std::string) override { co_return; }

private:
    std::vector<std::optional<Record>> answers_;
    std::size_t loads_ = 0;
};
using ListedOperations =
    ListedStore<VelmoraPendingAttachmentOperationStore, VelmoraPendingAttachmentOperation>;
using ListedUploads = ListedStore<VelmoraPendingAttachmentStore, VelmoraPendingAttachmentSend>;
using Kind = VelmoraPendingAttachmentOperationKind;

VelmoraPendingAttachmentOperation storedOperation(Kind kind, std::optional<std::string> sessionId,
                                                  std::optional<std::string> messageId,
                                                  bool withInput = true) {
    // All fields except kind, ids and input are fixed. With withInput false the input is left
    // unset, which leads to the "incomplete" refusals.
    VelmoraPendingAttachmentOperation operation;
    operation.accountScope = "account-a";
    operation.kind = kind;
    operation.idempotencyKey = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    operation.requestBody = Data{'{', '}'};
    if (withInput && kind == Kind::message) {
        operation.messageInput = VelmoraMessageInput{};
        operation.messageInput->text = "The receipt";
    }
    if (withInput && kind == Kind::sessionStart) {
        operation.sessionInput = VelmoraSessionStartInput{};
        operation.sessionInput->message = "The receipt";
        // A start's input carries the same idempotency key as the operation.
        operation.sessionInput->idempotencyKey = operation.idempotencyKey;
    }
    operation.attachments = {fileDraft("one", "first file")};
    operation.sessionId = std::move(sessionId);
    operation.messageId = std::move(messageId);
    operation.createdAt = "2026-03-01T10:00:00Z";
    return operation;
}

// A pending upload record for the given account, naming "s_other" and "m_9" with one draft; the
// refused-recovery cases vary only the account.
VelmoraPendingAttachmentSend storedUpload(std::string accountScope) {
    return VelmoraPendingAttachmentSend{
        std::move(accountScope),          "s_other", "m_9",
        {fileDraft("one", "first file")}, {},        "2026-03-01T10:00:00Z"};
}

using OperationAnswers = std::vector<std::optional<VelmoraPendingAttachmentOperation>>;

struct RefusedRecovery {
    const char* name;
    // When true, a session is started before the retry, and its id is passed to `operations`.
    bool hasSession; // the client holds a session when the retry starts
    // The pending operation as stored, given the current session's id (when there is one).
    std::function<OperationAnswers(const std::string& current)> operations;
    // Loads of the pending-upload store are answered in turn from this list; an empty list answers
    // nothing.
    std::vector<std::optional<VelmoraPendingAttachmentSend>> uploads;
    // Answers the service gives instead of its own.
    std::function<void(tools::WidgetService&)> service;
    // The error code and message the retry must fail with.
    VelmoraErrorCode code;
    std::string message;
};

TEST(ClientAttachmentRecoveryTest, EachRefusedRecoveryNamesItsCause) {
    using C = VelmoraErrorCode;
    // Wraps one operation in a function that ignores the current session; as a single answer, it
    // repeats on every load.
    const auto always = [](VelmoraPendingAttachmentOperation operation) {
        return [operation](const std::string&) { return OperationAnswers{operation}; };
    };
    const std::vector<RefusedRecovery> cases = {
        {"an operation of another account",
         false,
         [](const std::string&) {
             // The operation names another account, which the retry refuses as a session error.
             auto other = storedOperation(Kind::message, "s_1", std::nullopt);
             other.accountScope = "account-b";
             return OperationAnswers{other};
         },
         {},
         nullptr,
         C::sessionExpired,
         "The pending attachment belongs to a different account."},
        {"the operation disappears while the session is resumed",
         false,
         [](const std::string&) {
             // The first load finds the operation and every later load finds nothing, as if it
             // were removed mid-recovery.
             return OperationAnswers{storedOperation(Kind::message, std::nullopt, std::nullopt),
                                     std::nullopt};
         },
         {},
         nullptr,
         C::outboxCorrupt,
         "The pending attachment operation disappeared during recovery."},
        {"a message operation without its input",
         true,
         [](const std::string& current) {
             // Built without its message input, in the current session, so the only thing wrong is
             // the missing input.
             return OperationAnswers{storedOperation(Kind::message, current, std::nullopt, false)};
         },
         {},
         nullptr,
         C::outboxCorrupt,
         "The pending message attachment operation is incomplete."},
        {"a session operation without its input",
         true,
         [](const std::string& current) {
             return OperationAnswers{
                 storedOperation(Kind::sessionStart, current, std::nullopt, false)};
         },
         {},
         nullptr,
         C::outboxCorrupt,
         "The pending session attachment operation is incomplete."},
        {"a message operation and no session to send it in",
         false,
         always(storedOperation(Kind::message, std::nullopt, std::nullopt)),
         {},
         nullptr,
         C::sessionExpired,
         "Start or resume a session first."},
        {"a session start accepted without its message id",
         true,
         [](const std::string& current) {
             return OperationAnswers{storedOperation(Kind::sessionStart, current, std::nullopt)};
         },
         {},
         [](tools::WidgetService& service) {
             // Both scripted answers lack a message id: the start's POST and the session's GET, so
             // the accepted start cannot be matched to a message.
             service.answerNext(200,
                                R"({"ok":true,"sessionId":"s_new","conversationId":"c_new",)"
                                R"("sessionToken":"t"})",
                                "application/json", {"POST", "/api/widget/v1/sessions"});
             service.answerNext(200,
                                R"({"ok":true,"sessionId":"s_new","conversationId":"c_new",)"
                                R"("messages":[],"support":{"state":"ai"}})",
                                "application/json", {"GET", "/api/widget/v1/sessions/s_new"});
         },
         C::http,
         "The accepted session did not include a message id."},
        {"an accepted message and no session to resume",
         false,
         always(storedOperation(Kind::message, std::nullopt, "m_9")),
         {},
         nullptr,
         C::sessionExpired,
         "Resume the accepted message before retrying its attachments."},
        {"the operation turns out to be another session's once resumed",
         true,
         [](const std::string&) {
             // Gone while the stored session is restored (the resume's reads), back with another
             // session after.
             const auto other = storedOperation(Kind::message, "s_other", "m_9");
             // The first load finds it, the next three find nothing, and the fifth and every later
             // load return it with session "s_other".
             return OperationAnswers{other, std::nullopt, std::nullopt, std::nullopt, other};
         },
         {},
         nullptr,
         C::sessionExpired,
         "The pending attachment belongs to a different session."},
        {"an upload of another account",
         false,
         nullptr,
         {storedUpload("account-b")},
         nullptr,
         C::sessionExpired,
         "The pending attachment belongs to a different account."},
        {"the upload disappears while the session is resumed",
         false,
         nullptr,
         {storedUpload("account-a"), std::nullopt},
         nullptr,
         C::outboxCorrupt,
         "The pending attachment upload disappeared during recovery."},
        {"an upload of a session that does not come back",
         false,
         nullptr,
         {storedUpload("account-a")},
         nullptr,
         C::sessionExpired,
         "Resume the accepted message before retrying its attachments."},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto operations = std::make_shared<ListedOperations>();
        auto uploads = std::make_shared<ListedUploads>();
        ClientStores stores;
        stores.pendingAttachmentOperations = operations;
        stores.pendingAttachmentSends = uploads;
        ClientHarness h(ClientHarness::Settings{}, stores);
        std::string current;
        // Without a session, `current` stays empty and that is what the operations function
        // receives.
        if (row.hasSession) {
            current =
                h.run(call<"startSession">(
                          *h.core, VelmoraSessionStartInput{"Hello there", {}, {}, {}, {}, {}, {}}))
                    .sessionId;
        }
        // Upload rows give no operations function, so the operations store answers nothing and the
        // retry falls through to the upload store.
        if (row.operations) {
            operations->answer(row.operations(current));
        }
        uploads->answer(row.uploads);
        if (row.service) {
            row.service(h.service);
        }
        const auto error =
            expectVelmoraError([&] { h.run(call<"retryPendingAttachmentSend">(*h.core)); });
        EXPECT_EQ(error.code(), row.code);
        EXPECT_EQ(error.message(), row.message);
    }
}

TEST(ClientAttachmentRecoveryTest, AnOperationStoredUnderAnotherSpellingOfTheScopeIsTheClients) {
    auto operations = std::make_shared<ListedOperations>();
    ClientStores stores;
    stores.pendingAttachmentOperations = operations;
    ClientHarness::Settings settings;
    // A precomposed "é"; the stored record uses the decomposed form.
    settings.accountScope = "Caf\u00E9";
    ClientHarness h(settings, stores);
    // Stored by a client that spelt the scope decomposed: the same account.
    auto stored = storedOperation(Kind::message, std::nullopt, "m_9");
    stored.accountScope = "Cafe\u0301";
    operations->answer({stored});
    const auto error =
        expectVelmoraError([&] { h.run(call<"retryPendingAttachmentSend">(*h.core)); });
    // The test expects the account check to pass, so the retry fails only because there is no
    // session to resume for the accepted message.
    EXPECT_EQ(error.message(), "Resume the accepted message before retrying its attachments.");
}

TEST(ClientAttachmentRecoveryTest, AnOperationReadAgainAfterTheResumeIsCheckedAgain) {
    auto operations = std::make_shared<ListedOperations>();
    ClientStores stores;
    stores.pendingAttachmentOperations = operations;
    ClientHarness h(ClientHarness::Settings{}, stores);
    // Another client's operation is stored by the time the resume is over.
    auto foreign = storedOperation(Kind::message, std::nullopt, "m_9");
    foreign.integrationId = "other-site";
    // The first two loads match this client; the third and every later load return an operation of
    // integration "other-site".
    operations->answer({storedOperation(Kind::message, std::nullopt, "m_9"),
                        storedOperation(Kind::message, std::nullopt, "m_9"), foreign});
    // The resume is answered with a bare success, so the retry reads the operation again after it.
    h.service.answerNext(200, R"({"ok":true})", "application/json",
                         {"POST", "/api/widget/v1/sessions/resume"});
    const auto error =
        expectVelmoraError([&] { h.run(call<"retryPendingAttachmentSend">(*h.core)); });
    // The operation read after the resume is checked again and refused as a configuration
    // mismatch.
    EXPECT_EQ(error.code(), VelmoraErrorCode::invalidConfig) << error.message();
    // The resume was posted exactly once, and the foreign operation was not sent.
    EXPECT_TRUE(h.service.requests("POST", "/api/widget/v1/sessions/resume").size() == 1u);
}

/// The visitor's first message with a file, refused for good (a 400) at one of the moments a
/// start can be refused: its own request, or the recovery of a start whose answer was lost,
/// stored by this version or (files before the claim) by an earlier one. Whatever comes after
/// (a resume, a plain start, a retry, another resume) never sends it again, and the visitor's
/// session stays the one the plain start opened.
TEST(ClientAttachmentRecoveryTest, AStartWithFilesRefusedForGoodIsNeverSentAgain) {
    const std::string refusedText = "Refused with a file";
    const FaultScope sessions{"POST", "/api/widget/v1/sessions"};
    const auto refuse = [&](ClientHarness& h) {
        // Only the next sessions post is refused, with a 400 "field_invalid"; later posts go
        // through.
        h.service.failNext(400, std::string("field_invalid"), std::nullopt, sessions);
    };
    const auto startWithFile = [&](ClientHarness& h) {
        return expectVelmoraError([&] {
            h.run(call<"startSession">(*h.core, VelmoraSessionStartInput{.message = refusedText},
                                       std::vector{fileDraft("one", "first file")}));
        });
    };
    /// The start's request goes out and its answer is lost; the next resume's recovery is refused.
    const auto refusedOnRecovery = [&](ClientHarness& h, bool filesStoredUnclaimed) {
        // The start's request is dropped, so it fails with a network error and its operation stays
        // stored.
        h.service.dropNext(sessions);
        EXPECT_EQ(startWithFile(h).code(), VelmoraErrorCode::network);
        ASSERT_TRUE(h.run(h.stores.pendingAttachmentOperations->load("account-a")));
        // Removing the pending session start leaves the files stored with no start claiming them.
        if (filesStoredUnclaimed)
            h.run(h.stores.pendingSessionStarts->remove("account-a"));
        refuse(h);
        // The resume's recovery posts the stored start, and the service refuses it with 400.
        EXPECT_EQ(expectVelmoraError([&] { h.run(call<"resumeSession">(*h.core)); }).status(), 400);
    };
    struct Case {
        const char* name;
        std::function<void(ClientHarness&)> refusal;
        /// How often the refused message is posted on the way.
        std::size_t posts;
    };
    const Case cases[] = {
        {"the start itself",
         [&](ClientHarness& h) {
             refuse(h);
             EXPECT_EQ(startWithFile(h).status(), 400);
         },
         1},
        {"its recovery", [&](ClientHarness& h) { refusedOnRecovery(h, false); }, 2},
        {"the recovery of files stored unclaimed",
         [&](ClientHarness& h) { refusedOnRecovery(h, true); }, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientHarness h;
        c.refusal(h);
        // A refusal for good clears every recovery store instead of keeping the start for a retry.
        EXPECT_TRUE(storesEmpty(h));

        // The refusal stopped: nothing is left to send, so the resume finds no session.
        EXPECT_EQ(h.run(call<"resumeSession">(*h.core)), std::nullopt);
        auto session = h.run(
            call<"startSession">(*h.core, VelmoraSessionStartInput{.message = "Plain start"}));
        const auto retry =
            expectVelmoraError([&] { h.run(call<"retryPendingAttachmentSend">(*h.core)); });
        EXPECT_EQ(retry.message(), "No pending attachment operation is available for retry.");
        // The resume returns the plain start's session, which is also the current one.
        EXPECT_EQ(h.run(call<"resumeSession">(*h.core)), session);
        EXPECT_EQ(h.onStrand([core = h.core] { return call<"currentSession">(*core); }), session);
        EXPECT_TRUE(storesEmpty(h));

        // Every post of the refused message met a refusal or a dropped connection: it never
        // reached a conversation.
        std::size_t posted = 0;
        // Counts only exact posts to the sessions path whose body carries the refused text.
        for (const auto& post : h.service.requests("POST", sessions.pathPrefix)) {
            if (post.path == sessions.pathPrefix &&
                post.bodyText().find(refusedText) != std::string::npos)
                ++posted;
        }
        EXPECT_EQ(posted, c.posts);
        // The service opened no session before the plain start's.
        EXPECT_EQ(session.sessionId, "s_1");
    }
}

} // namespace
} // namespace velmora::testing
