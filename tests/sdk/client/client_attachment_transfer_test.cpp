/*
 * Runs the client against the test widget service in ClientHarness and checks attachment transfer
 * end to end. A send with files posts the message, then asks for upload intents, then PUTs each
 * file to its granted address. Progress is saved in the pending send and pending operation stores
 * under "account-a", so a later uploadAttachments call can resume it. Faults such as answerNext,
 * dropNext, dropNextAfterCommit, delayNext and oversizeNext are queued on the service before the
 * call they should hit, each limited to requests that match a method and path prefix. Further
 * tests cover which upload and download addresses the client will contact and the size limits on
 * downloads.
 */
#include "client_harness.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace velmora::testing {
namespace {

using tools::FaultScope;

// Matches only PUTs under the uploads prefix, so a fault queued with this scope leaves the message
// and intent POSTs alone.
const FaultScope kUploads{"PUT", "/api/widget/v1/uploads/"};

// Byte i is i*7 truncated to 8 bits, so the body is not uniform and a reordered or shifted PUT
// body would not compare equal; 300 bytes by default.
VelmoraAttachmentDraft pngDraft(std::string id = "draft-png", std::size_t bytes = 300) {
    Data data(bytes);
    for (std::size_t i = 0; i < bytes; ++i)
        data[i] = static_cast<std::uint8_t>(i * 7);
    return VelmoraAttachmentDraft({.id = std::move(id),
                                   .fileName = "photo.png",
                                   .mimeType = "image/png",
                                   .kind = "image",
                                   .data = data});
}

// 18 bytes, the sizeBytes the intents request must announce for this draft.
VelmoraAttachmentDraft textDraft(std::string id = "draft-txt") {
    const std::string text = "line one\nline two\n";
    return VelmoraAttachmentDraft({.id = std::move(id),
                                   .fileName = "notes.txt",
                                   .mimeType = "text/plain",
                                   .kind = "text",
                                   .data = Data(text.begin(), text.end())});
}

// Only the text is set; the other fields are left empty.
VelmoraMessageInput messageInput(std::string text) {
    return VelmoraMessageInput{std::move(text), {}, {}, {}, {}, {}};
}

/// A harness whose client already has a session.
struct Started {
    // Starts a session at once so sendMessage has one to use; `session` keeps the id and token
    // that later header and path checks compare against.
    explicit Started(ClientHarness::Settings settings = {}) : h(std::move(settings)) {
        session = h.run(call<"startSession">(
            *h.core, VelmoraSessionStartInput{"Hello there", {}, {}, {}, {}, {}, {}}));
    }
    // Dereferences messageId without checking it, so callers must first have asserted that it is
    // present.
    std::string messageOf(const VelmoraAcceptedMessage& accepted) { return *accepted.messageId; }

    // Reads the snapshot on the client's strand; the result of onStrand is dereferenced directly.
    VelmoraSnapshot snapshot() {
        return *h.onStrand([c = h.core] { return call<"currentSnapshot">(*c); });
    }
    // Returns a pointer into the snapshot's messages, valid only while that snapshot lives, which
    // is why callers keep the snapshot in a named variable; nullptr when no message has the id.
    const VelmoraMessage* message(const VelmoraSnapshot& snapshot, const std::string& id) {
        for (const auto& m : snapshot.messages) {
            if (m.id == id)
                return &m;
        }
        return nullptr;
    }
    // True only when neither the pending send nor the pending operation is stored for "account-a".
    bool storesEmpty() {
        return !h.run(h.stores.pendingAttachmentSends->load("account-a")) &&
               !h.run(h.stores.pendingAttachmentOperations->load("account-a"));
    }
    /// Forgets stored and in-memory upload progress between cases.
    void forgetUploads() {
        h.run(h.stores.pendingAttachmentSends->remove("account-a"));
        h.run(h.stores.pendingAttachmentOperations->remove("account-a"));
        h.onStrand([c = h.core] {
            c->attachments().forgetUploads();
            return 0;
        });
    }

    ClientHarness h;
    VelmoraSession session;
};

// The message text is sent trimmed. The intents body lists the drafts in order, with keys in
// sorted order and slashes escaped, announcing 300 and 18 bytes. Neither POST nor PUT carries an
// idempotency key. Each PUT carries its draft's bytes, type and length, a distinct "ut_" token,
// and the session, host and client headers.
TEST(ClientAttachmentTransferTest, MessageWithFilesUploadsTheBytesToSignedAddresses) {
    Started s;
    const auto drafts = std::vector{pngDraft(), textDraft()};
    s.h.service.clearRequests();
    auto accepted =
        s.h.run(call<"sendMessage">(*s.h.core, messageInput("  Look at these  "), drafts));
    ASSERT_TRUE(accepted.messageId);

    auto posts = s.h.service.requests("POST", "/api/widget/v1/sessions/");
    ASSERT_EQ(posts.size(), 2u); // the message, then the intents
    EXPECT_NE(posts[0].bodyText().find(R"("message":"Look at these")"), std::string::npos);
    EXPECT_EQ(posts[1].path, "/api/widget/v1/sessions/" + s.session.sessionId + "/messages/" +
                                 *accepted.messageId + "/attachments/intents");
    EXPECT_EQ(
        posts[1].bodyText(),
        R"({"attachments":[{"clientId":"draft-png","fileName":"photo.png","kind":"image","mimeType":"image\/png","sizeBytes":300},{"clientId":"draft-txt","fileName":"notes.txt","kind":"text","mimeType":"text\/plain","sizeBytes":18}]})");
    EXPECT_EQ(posts[1].header("x-velmora-idempotency-key"), std::nullopt);

    // The empty prefix matches every PUT, whatever its path.
    auto puts = s.h.service.requests("PUT", "");
    ASSERT_EQ(puts.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& put = puts[i];
        EXPECT_TRUE(put.path.starts_with("/api/widget/v1/uploads/")) << put.path;
        EXPECT_EQ(put.queryItem("integration"), "local-demo");
        EXPECT_EQ(put.body, drafts[i].data);
        EXPECT_EQ(put.header("Content-Type"), drafts[i].mimeType);
        EXPECT_EQ(put.header("Content-Length"), std::to_string(drafts[i].data.size()));
        EXPECT_TRUE(put.header("x-velmora-upload-token").value_or("").starts_with("ut_"));
        EXPECT_EQ(put.header("x-velmora-session-token"), s.session.sessionToken);
        EXPECT_EQ(put.header("Authorization"), "Bearer host-token");
        EXPECT_EQ(put.header("Accept"), "application/json");
        EXPECT_EQ(put.header("x-velmora-client"), "native-v1");
        EXPECT_EQ(put.header("x-velmora-idempotency-key"), std::nullopt);
    }
    EXPECT_NE(puts[0].header("x-velmora-upload-token"), puts[1].header("x-velmora-upload-token"));

    // After success the message lists both files and both stores are empty.
    auto snapshot = s.snapshot();
    const auto* message = s.message(snapshot, *accepted.messageId);
    ASSERT_TRUE(message && message->attachments);
    ASSERT_EQ(message->attachments->size(), 2u);
    EXPECT_EQ((*message->attachments)[1].fileName, "notes.txt");
    EXPECT_TRUE(s.storesEmpty());
    // Every attachment the service lists can be fetched again.
    EXPECT_EQ(s.h.run(call<"downloadAttachment">(*s.h.core, (*message->attachments)[0])),
              drafts[0].data);
}

// The upload answer names a different attachment id, so the client fails with http and keeps the
// 200 status. The message itself is already accepted, so the stores keep the operation and the
// granted, not yet uploaded intent.
TEST(ClientAttachmentTransferTest, AnotherAttachmentIdInTheAnswerFailsWithItsStatus) {
    Started s;
    s.h.service.answerNext(200, R"({"ok":true,"attachmentId":"a_other"})", "application/json",
                           kUploads);
    auto error = expectVelmoraError([&] {
        s.h.run(call<"sendMessage">(*s.h.core, messageInput("See file"),
                                    std::vector<VelmoraAttachmentDraft>{textDraft()}));
    });
    EXPECT_EQ(error.code(), VelmoraErrorCode::http);
    EXPECT_EQ(error.status(), 200);
    EXPECT_EQ(error.message(), "Velmora returned an invalid attachment upload response.");
    // The message is accepted and waits for its file.
    auto operation = s.h.run(s.h.stores.pendingAttachmentOperations->load("account-a"));
    ASSERT_TRUE(operation && operation->messageId);
    auto send = s.h.run(s.h.stores.pendingAttachmentSends->load("account-a"));
    ASSERT_TRUE(send);
    ASSERT_EQ(send->uploads.size(), 1u);
    EXPECT_TRUE(send->uploads[0].intent);
    EXPECT_FALSE(send->uploads[0].uploaded);

    // A second run uploads with the granted intent and asks for none.
    s.h.service.clearRequests();
    // Resuming reuses the stored intent: no POST, exactly one PUT, and the stores are cleared
    // afterwards.
    s.h.run(call<"uploadAttachments">(*s.h.core, std::vector<VelmoraAttachmentDraft>{textDraft()},
                                      *operation->messageId));
    EXPECT_EQ(s.h.service.requests("POST", "/api/widget/v1/sessions/").size(), 0u);
    EXPECT_EQ(s.h.service.requests("PUT", "").size(), 1u);
    EXPECT_TRUE(s.storesEmpty());
}

// The service keeps the upload but the reply is lost. The client finds both files on the message,
// sends no extra PUT (two in all) and clears both stores.
TEST(ClientAttachmentTransferTest, AnUploadWhoseReplyIsLostIsFoundOnTheMessage) {
    Started s;
    s.h.service.dropNextAfterCommit(kUploads);
    auto accepted =
        s.h.run(call<"sendMessage">(*s.h.core, messageInput("Two files"),
                                    std::vector<VelmoraAttachmentDraft>{pngDraft(), textDraft()}));
    EXPECT_EQ(s.h.service.requests("PUT", "").size(), 2u);
    const auto snapshot = s.snapshot();
    const auto* message = s.message(snapshot, *accepted.messageId);
    ASSERT_TRUE(message && message->attachments);
    EXPECT_EQ(message->attachments->size(), 2u);
    EXPECT_EQ(s.h.run(s.h.stores.pendingAttachmentSends->load("account-a")), std::nullopt);
    EXPECT_EQ(s.h.run(s.h.stores.pendingAttachmentOperations->load("account-a")), std::nullopt);
}

// Here the lost PUT never reached the service, so the file is not on the message: the send fails
// with a network error, and the stores keep the work for a retry.
TEST(ClientAttachmentTransferTest, ALostReplyForAnUploadThatNeverLandedFailsWithItsOwnError) {
    Started s;
    s.h.service.dropNext(kUploads);
    auto error = expectVelmoraError([&] {
        s.h.run(call<"sendMessage">(*s.h.core, messageInput("One file"),
                                    std::vector<VelmoraAttachmentDraft>{textDraft()}));
    });
    EXPECT_EQ(error.code(), VelmoraErrorCode::network);
    EXPECT_FALSE(s.storesEmpty());
}

// Lifetimes of -60 and 0 seconds give an intent that has already expired and one that expires at
// the moment it is granted; both are refused before any PUT, matching the rule that expiring
// exactly now counts as expired.
TEST(ClientAttachmentTransferTest, GrantedIntentsThatAreOrAreAboutToBeExpiredAreRefused) {
    for (int lifetime : {-60, 0}) {
        ClientHarness::Settings settings;
        settings.service.attachmentIntentLifetime = std::chrono::seconds(lifetime);
        Started s(settings);
        auto error = expectVelmoraError([&] {
            s.h.run(call<"sendMessage">(*s.h.core, messageInput("Late"),
                                        std::vector<VelmoraAttachmentDraft>{textDraft()}));
        });
        EXPECT_EQ(error.code(), VelmoraErrorCode::http) << lifetime;
        EXPECT_EQ(error.message(), "Velmora returned an expired attachment intent.");
        EXPECT_EQ(s.h.service.requests("PUT", "").size(), 0u);
    }
}

// A pending send is stored by hand with a 2020 intent marked not uploaded. Resuming must ask for
// one new intent and upload there, never to the a_stale path, and then clear the stores.
TEST(ClientAttachmentTransferTest, AStoredIntentThatRanOutIsReplacedOrFoundUploaded) {
    Started s;
    const auto messageId =
        *s.h.onStrand([c = s.h.core] { return call<"currentCustomerMessageId">(*c); });
    const auto stale = VelmoraAttachmentUploadIntent{
        "draft-txt", "a_stale", s.h.service.origin() + "/api/widget/v1/uploads/a_stale", "ut_x",
        "2020-01-01T00:00:00Z"};
    s.h.run(s.h.stores.pendingAttachmentSends->save(
        VelmoraPendingAttachmentSend{"account-a",
                                     s.session.sessionId,
                                     messageId,
                                     {textDraft()},
                                     {VelmoraPendingAttachmentUpload{"draft-txt", stale, false}},
                                     "2026-01-01T00:00:00Z"}));
    s.h.service.clearRequests();
    s.h.run(call<"uploadAttachments">(*s.h.core, std::vector<VelmoraAttachmentDraft>{textDraft()},
                                      messageId));
    EXPECT_EQ(s.h.service.requests("POST", "/api/widget/v1/sessions/").size(), 1u);
    auto puts = s.h.service.requests("PUT", "");
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_NE(puts[0].path, "/api/widget/v1/uploads/a_stale");
    EXPECT_TRUE(s.storesEmpty());
}

// Each bad address comes back as the only intent, and the upload must fail before any PUT. The
// rows are: another port, a repeated integration, the wrong integration, no integration, a
// fragment, userinfo, an extra path segment, a download path and the https scheme.
TEST(ClientAttachmentTransferTest, UnsignedUploadAddressesAreNeverContacted) {
    Started s;
    const auto messageId =
        *s.h.onStrand([c = s.h.core] { return call<"currentCustomerMessageId">(*c); });
    const std::string origin = s.h.service.origin();
    // Port + 1 gives an origin that differs from the service only in its port.
    const std::string other = "http://localhost:" + std::to_string(s.h.service.port() + 1);
    const std::string upload = "/api/widget/v1/uploads/a_1";
    const std::string bad[] = {
        other + upload + "?integration=local-demo",
        origin + upload + "?integration=local-demo&integration=local-demo",
        origin + upload + "?integration=other",
        origin + upload,
        origin + upload + "?integration=local-demo#part",
        "http://user@localhost:" + std::to_string(s.h.service.port()) + upload +
            "?integration=local-demo",
        origin + upload + "/more?integration=local-demo",
        origin + "/api/widget/v1/sessions/s_1/attachments/a_1?integration=local-demo&token=t",
        "https://localhost:" + std::to_string(s.h.service.port()) + upload +
            "?integration=local-demo",
    };
    for (const auto& url : bad) {
        s.forgetUploads();
        s.h.service.clearRequests();
        s.h.service.answerNext(
            200,
            R"({"ok":true,"intents":[{"clientId":"draft-txt","attachmentId":)"
            R"("a_1","uploadUrl":")" +
                url + R"(","uploadToken":"ut_1","expiresAt":"2030-01-01T00:00:00Z"}]})",
            "application/json", {"POST", "/api/widget/v1/sessions/"});
        auto error = expectVelmoraError([&] {
            s.h.run(call<"uploadAttachments">(
                *s.h.core, std::vector<VelmoraAttachmentDraft>{textDraft()}, messageId));
        });
        EXPECT_EQ(error.message(), "Attachment upload URL is not a signed Velmora URL.") << url;
        EXPECT_EQ(s.h.service.requests("PUT", "").size(), 0u) << url;
    }
    // An extra query item beside the right integration is fine.
    EXPECT_TRUE(
        s.h.core->attachments().isSafeUploadURL(origin + upload + "?integration=local-demo&x=1"));
    // The host is compared without regard to case.
    EXPECT_TRUE(s.h.core->attachments().isSafeUploadURL(
        "http://LOCALHOST:" + std::to_string(s.h.service.port()) + upload +
        "?integration=local-demo"));
}

// 10,485,760 bytes is the download limit and is accepted; the last byte is changed so a body that
// was cut short or padded would not compare equal.
TEST(ClientAttachmentTransferTest, DownloadsOnlySignedAttachmentAddressesUpToTenMiB) {
    Started s;
    const std::size_t limit = 10'485'760;
    Data exact(limit, 0x5a);
    exact.back() = 0x01;
    const auto exactUrl =
        s.h.service.postServiceAttachment(s.session.sessionId, "big.pdf", "application/pdf", exact);
    VelmoraAttachment attachment;
    attachment.downloadUrl = exactUrl;
    EXPECT_TRUE(s.h.core->attachments().canDownload(attachment));
    EXPECT_EQ(s.h.run(call<"downloadAttachment">(*s.h.core, attachment)), exact);

    // One byte over the limit fails as payloadTooLarge while keeping the service's 200 status.
    exact.push_back(0x02);
    attachment.downloadUrl = s.h.service.postServiceAttachment(s.session.sessionId, "bigger.pdf",
                                                               "application/pdf", exact);
    auto error =
        expectVelmoraError([&] { s.h.run(call<"downloadAttachment">(*s.h.core, attachment)); });
    EXPECT_EQ(error.code(), VelmoraErrorCode::payloadTooLarge);
    EXPECT_EQ(error.status(), 200);
    EXPECT_EQ(error.message(), "Attachment is too large.");

    // A signed address whose token the service does not know: the service's own error.
    attachment.downloadUrl = exactUrl.substr(0, exactUrl.find("token=")) + "token=wrong";
    // Only the token is replaced, so the address still passes canDownload and the 404 comes from
    // the service itself.
    error = expectVelmoraError([&] { s.h.run(call<"downloadAttachment">(*s.h.core, attachment)); });
    EXPECT_EQ(error.status(), 404);

    const std::string origin = s.h.service.origin();
    const std::string path = "/api/widget/v1/sessions/s_1/attachments/a_1";
    const std::optional<std::string> refused[] = {
        std::nullopt,
        "not a url",
        "http://localhost:" + std::to_string(s.h.service.port() + 1) + path + "?token=t",
        "https://localhost:" + std::to_string(s.h.service.port()) + path + "?token=t",
        "http://127.0.0.1:" + std::to_string(s.h.service.port()) + path + "?token=t",
        origin + path,
        origin + path + "?token=",
        origin + path + "?token=t&token=u",
        origin + path + "?token=t#x",
        "http://u:p@localhost:" + std::to_string(s.h.service.port()) + path + "?token=t",
        origin + "/api/widget/v1/uploads/a_1?integration=local-demo&token=t",
    };
    s.h.service.clearRequests();
    for (const auto& url : refused) {
        attachment.downloadUrl = url;
        EXPECT_FALSE(s.h.core->attachments().canDownload(attachment)) << url.value_or("none");
        error =
            expectVelmoraError([&] { s.h.run(call<"downloadAttachment">(*s.h.core, attachment)); });
        EXPECT_EQ(error.message(), "Attachment download URL is not a signed Velmora URL.");
    }
    EXPECT_TRUE(s.h.service.requests().empty());
}

// Each download row must fail canDownload and the download call without any request reaching the
// service; each upload row must fail isSafeUploadURL and the upload without any PUT.
TEST(ClientAttachmentTransferTest, AddressesThatLeaveTheirPathOrNameNoPortAreNeverContacted) {
    Started s;
    const auto messageId =
        *s.h.onStrand([c = s.h.core] { return call<"currentCustomerMessageId">(*c); });
    const std::string origin = s.h.service.origin();
    // A 16-bit parser that wraps reads this port as the service's own.
    const std::string wrappedPort =
        "http://localhost:" + std::to_string(s.h.service.port() + 65536);
    const std::string sessions = "/api/widget/v1/sessions/";
    const std::string uploads = "/api/widget/v1/uploads/";
    const std::string token = "?token=t";
    const std::string integration = "?integration=local-demo";
    struct Address {
        bool upload;
        std::string url;
    };
    // Refused rows cover "." and ".." segments, written plainly or percent-encoded in either case,
    // anywhere in the path, plus port + 65536 and port 0.
    const Address refused[] = {
        {false, origin + sessions + "../attachments/a_1" + token},
        {false, origin + sessions + "s_1/attachments/.." + token},
        {false, origin + sessions + "./attachments/a_1" + token},
        {false, origin + sessions + "s_1/attachments/." + token},
        {false, origin + sessions + "%2e%2e/attachments/a_1" + token},
        {false, origin + sessions + "s_1/attachments/%2E%2E" + token},
        {false, origin + sessions + ".%2e/attachments/a_1" + token},
        {false, origin + sessions + "s_1/attachments/%2E." + token},
        {false, origin + sessions + "s_1/attachments/%2e" + token},
        {false, wrappedPort + sessions + "s_1/attachments/a_1" + token},
        {false, "http://localhost:0" + sessions + "s_1/attachments/a_1" + token},
        {true, origin + uploads + ".." + integration},
        {true, origin + uploads + "%2e%2E" + integration},
        {true, origin + uploads + "%2e" + integration},
        {true, origin + uploads + "." + integration},
        {true, wrappedPort + uploads + "a_1" + integration},
    };
    for (const auto& address : refused) {
        SCOPED_TRACE(address.url);
        s.forgetUploads();
        s.h.service.clearRequests();
        if (address.upload) {
            s.h.service.answerNext(
                200,
                R"({"ok":true,"intents":[{"clientId":"draft-txt","attachmentId":)"
                R"("a_1","uploadUrl":")" +
                    address.url + R"(","uploadToken":"ut_1","expiresAt":"2030-01-01T00:00:00Z"}]})",
                "application/json", {"POST", "/api/widget/v1/sessions/"});
            EXPECT_FALSE(s.h.core->attachments().isSafeUploadURL(address.url));
            auto error = expectVelmoraError([&] {
                s.h.run(call<"uploadAttachments">(
                    *s.h.core, std::vector<VelmoraAttachmentDraft>{textDraft()}, messageId));
            });
            EXPECT_EQ(error.message(), "Attachment upload URL is not a signed Velmora URL.");
            EXPECT_TRUE(s.h.service.requests("PUT", "").empty());
        } else {
            VelmoraAttachment attachment;
            attachment.downloadUrl = address.url;
            EXPECT_FALSE(s.h.core->attachments().canDownload(attachment));
            auto error = expectVelmoraError(
                [&] { s.h.run(call<"downloadAttachment">(*s.h.core, attachment)); });
            EXPECT_EQ(error.message(), "Attachment download URL is not a signed Velmora URL.");
            EXPECT_TRUE(s.h.service.requests().empty());
        }
    }
    // Dots inside a segment name no other path.
    VelmoraAttachment dotted;
    // Dots inside a segment, as in "s.1" or "..a_1...", are accepted for both download and upload
    // addresses.
    dotted.downloadUrl = origin + sessions + "s.1/attachments/..a_1..." + token;
    EXPECT_TRUE(s.h.core->attachments().canDownload(dotted));
    EXPECT_TRUE(s.h.core->attachments().isSafeUploadURL(origin + uploads + "a..1" + integration));
}

// The download asks for the attachment limit itself, so every address the client accepts may
// bring a file of up to 10 MiB, whatever characters its identifiers hold.
TEST(ClientAttachmentTransferTest, EveryAcceptedDownloadAddressTakesFilesOverOneMiB) {
    // Each id uses a different character class, and every matching address must bring back a 2 MiB
    // body whole; the last byte is 'z' so truncation would show.
    Started s;
    std::string file(2 * 1024 * 1024, 'f');
    file.back() = 'z';
    const std::string ids[] = {"a.b", "report.pdf", "a~b", "a%20b"};
    for (const auto& id : ids) {
        SCOPED_TRACE(id);
        VelmoraAttachment attachment;
        attachment.downloadUrl = s.h.service.origin() + "/api/widget/v1/sessions/" +
                                 s.session.sessionId + "/attachments/" + id + "?token=t";
        ASSERT_TRUE(s.h.core->attachments().canDownload(attachment));
        // The service answers with the file whatever the id is, so only the client's size limit
        // can decide the outcome.
        s.h.service.answerNext(200, file, "application/octet-stream",
                               {"GET", "/api/widget/v1/sessions/"});
        EXPECT_EQ(s.h.run(call<"downloadAttachment">(*s.h.core, attachment)),
                  Data(file.begin(), file.end()));
    }
}

// Only the file may take a download's 10 MiB: an error answer is held to the 1 MiB of every
// other answer, read whole or in chunks.
TEST(ClientAttachmentTransferTest, AnErrorAnswerToADownloadKeepsTheLimitOfEveryOtherAnswer) {
    // Exactly 1,048,576 bytes still parses as the service's own "attachment_not_found"; one byte
    // more, and every larger size up to and past 10 MiB, fails as tooLarge while keeping the 404
    // status. Each size is tried both whole and chunked.
    Started s;
    const Data file{1, 2, 3};
    VelmoraAttachment attachment;
    const auto url =
        s.h.service.postServiceAttachment(s.session.sessionId, "a.txt", "text/plain", file);
    // A token the service does not know: it answers 404 with its own error.
    attachment.downloadUrl = url.substr(0, url.find("token=")) + "token=wrong";
    const FaultScope downloads{"GET", "/api/widget/v1/sessions/"};
    const VelmoraError refused(VelmoraErrorCode::http, 404, std::nullopt, "attachment_not_found");
    const VelmoraError tooLarge(VelmoraErrorCode::payloadTooLarge, 404, std::nullopt,
                                "Velmora response is too large.");
    struct Case {
        std::size_t bytes;
        const VelmoraError& expected;
    };
    const Case cases[] = {
        {1'048'576, refused},   {1'048'577, tooLarge},  {2 * 1'048'576, tooLarge},
        {10'485'760, tooLarge}, {10'485'761, tooLarge},
    };
    for (const auto& c : cases) {
        for (bool chunked : {false, true}) {
            SCOPED_TRACE(std::to_string(c.bytes) + (chunked ? " bytes, chunked" : " bytes"));
            s.h.service.oversizeNext(c.bytes, chunked, downloads);
            const auto error = expectVelmoraError(
                [&] { s.h.run(call<"downloadAttachment">(*s.h.core, attachment)); });
            EXPECT_EQ(error, c.expected);
        }
    }
    // The file itself still comes whole.
    attachment.downloadUrl = url;
    EXPECT_EQ(s.h.run(call<"downloadAttachment">(*s.h.core, attachment)), file);
}

// A download needs no session: the GET carries no session token header.
TEST(ClientAttachmentTransferTest, DownloadsWithoutASession) {
    ClientHarness h;
    auto session = h.createServiceSession();
    const Data bytes{1, 2, 3};
    VelmoraAttachment attachment;
    attachment.downloadUrl =
        h.service.postServiceAttachment(session.sessionId, "a.txt", "text/plain", bytes);
    EXPECT_EQ(h.run(call<"downloadAttachment">(*h.core, attachment)), bytes);
    auto gets = h.service.requests("GET", "/api/widget/v1/sessions/");
    ASSERT_EQ(gets.size(), 1u);
    EXPECT_EQ(gets[0].header("x-velmora-session-token"), std::nullopt);
}

// The PUT is delayed by 30 seconds and the send is spawned. The loop then polls for up to 10
// seconds until that PUT is seen, so the client is known to be mid-upload before the other calls
// are made.
TEST(ClientAttachmentTransferTest, AnUploadHoldsTheClientAndAResetEndsIt) {
    Started s;
    s.h.service.delayNext(std::chrono::seconds(30), kUploads);
    auto sending = s.h.spawn(call<"sendMessage">(*s.h.core, messageInput("Slow file"),
                                                 std::vector<VelmoraAttachmentDraft>{textDraft()}));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (s.h.service.requests("PUT", "").empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(s.h.service.requests("PUT", "").size(), 1u);

    // While the upload holds the client, a send with files and one without are both refused.
    for (auto attempt : {0, 1}) {
        auto error = expectVelmoraError([&] {
            if (attempt == 0)
                s.h.run(call<"sendMessage">(*s.h.core, messageInput("Other"),
                                            std::vector<VelmoraAttachmentDraft>{textDraft("x")}));
            else
                s.h.run(call<"sendMessage">(*s.h.core, messageInput("Other")));
        });
        EXPECT_EQ(error.message(), "Another mutation is in progress.");
    }

    // A reset ends the held send with sessionExpired and leaves both stores empty.
    s.h.run(call<"resetSession">(*s.h.core));
    auto error = expectVelmoraError([&] { sending.get(); });
    EXPECT_EQ(error.code(), VelmoraErrorCode::sessionExpired);
    EXPECT_EQ(error.message(), "The session changed while the attachment was in flight.");
    EXPECT_TRUE(s.storesEmpty());
}

// One row of the refusal table: whether a session is started first, which call sends the file,
// what the service is told to answer, and the code and message expected.
struct RefusedSend {
    const char* name;
    bool hasSession;
    bool startsSession; // a session start with files, else a message with files
    std::function<void(tools::WidgetService&, const std::string& session)> service;
    VelmoraErrorCode code;
    std::string message;
    // kept is true for the rows where the service accepted something before the failure.
    bool kept; // the operation stays stored for a retry
};

TEST(ClientAttachmentTransferTest, ASendWithFilesThatCannotGoOnNamesWhy) {
    const std::string json = "application/json";
    const std::vector<RefusedSend> cases = {
        {"files and no session", false, false, nullptr, VelmoraErrorCode::sessionExpired,
         "Start or resume a session first.", false},
        {"a session start accepted without its message id", false, true,
         [json](tools::WidgetService& service, const std::string&) {
             // The session start is accepted without a message id; the GET for s_new is answered
             // as well, with no messages.
             service.answerNext(200,
                                R"({"ok":true,"sessionId":"s_new","conversationId":"c_new",)"
                                R"("sessionToken":"t"})",
                                json, {"POST", "/api/widget/v1/sessions"});
             service.answerNext(200,
                                R"({"ok":true,"sessionId":"s_new","conversationId":"c_new",)"
                                R"("messages":[],"support":{"state":"ai"}})",
                                json, {"GET", "/api/widget/v1/sessions/s_new"});
         },
         VelmoraErrorCode::http, "The accepted session did not include a message id.", true},
        {"a message accepted without its message id", true, false,
         [json](tools::WidgetService& service, const std::string& session) {
             // The message is accepted with status "accepted" but without a message id.
             service.answerNext(200,
                                R"({"ok":true,"sessionId":")" + session +
                                    R"(","conversationId":"c_1","status":"accepted"})",
                                json, {"POST", "/api/widget/v1/sessions/" + session});
         },
         VelmoraErrorCode::http, "The accepted message did not include a message id.", true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ClientHarness h;
        std::string session;
        // Only rows that need a session start one before the service answers are queued.
        if (row.hasSession) {
            session =
                h.run(call<"startSession">(
                          *h.core, VelmoraSessionStartInput{"Hello there", {}, {}, {}, {}, {}, {}}))
                    .sessionId;
        }
        if (row.service) {
            row.service(h.service, session);
        }
        const std::vector files{textDraft()};
        const auto error = expectVelmoraError([&] {
            if (row.startsSession) {
                h.run(call<"startSession">(
                    *h.core, VelmoraSessionStartInput{"The receipt", {}, {}, {}, {}, {}, {}},
                    files));
            } else {
                h.run(call<"sendMessage">(*h.core, messageInput("The receipt"), files));
            }
        });
        EXPECT_EQ(error.code(), row.code);
        EXPECT_EQ(error.message(), row.message);
        // Nothing was uploaded; what was accepted waits for the retry of its files.
        EXPECT_TRUE(h.service.requests("PUT", "/api/widget/v1/uploads/").empty());
        EXPECT_EQ(h.run(h.stores.pendingAttachmentOperations->load("account-a")).has_value(),
                  row.kept);
    }
}

} // namespace
} // namespace velmora::testing
