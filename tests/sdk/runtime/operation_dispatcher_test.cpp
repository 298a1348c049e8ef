/*
 * Tests of the native operation dispatcher, mostly driven through the `performOperation` call on a
 * client harness whose fake widget service records every request. Tables of `OperationCase` rows
 * run with no session and check the error message, code and status, and that nothing was sent. An
 * operation that passes its checks therefore stops at the session check, so every refusal is shown
 * to come before any network work. The `DispatcherWithSession` fixture restores a service session
 * first, then reads answers as JSON and inspects the recorded POST and PUT requests. Further tests
 * call the argument decoders directly, and one test uses the public client with its real
 * transport.
 */
#include "sdk/client/client_harness.hpp"

#include "client/operation_arguments.hpp"
#include "detail/encoding/uuid.hpp"
#include "detail/json/json.hpp"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace velmora::testing {
namespace {

namespace json = boost::json;

// One table row: a label, the operation text, the expected message, and the expected code. The
// code defaults to `fieldInvalid`, so only rows that fail with another code name one.
struct OperationCase {
    const char* name;
    std::string text;
    std::string message;
    VelmoraErrorCode code = VelmoraErrorCode::fieldInvalid;
};

// Without a session, an operation whose arguments pass fails with the session message: the
// table can tell a refusal from an operation that was read in full.
const std::string kNoSession = "Start or resume a session first.";

// Inserts spaces right after the opening brace, so the text grows to exactly `size` bytes and
// stays the same JSON. For example, `order` is 46 bytes, so `padded(order, 65536)` inserts 65,490
// spaces. `size` must be at least `object.size()`, or the subtraction wraps around.
std::string padded(std::string object, std::size_t size) {
    object.insert(1, size - object.size(), ' ');
    return object;
}

// Gives `depth` opening brackets followed by as many closing ones; `nested(2)` is "[[]]". The
// result is an array with no object in it, so within the depth limit it fails only for lacking a
// name.
std::string nested(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

// The rows mark the edges of the limits: 65,536 bytes passes and 65,537 does not, and 64 levels
// pass where 65 do not. They also fix the order of checks: the name is read before the keys, and
// an unknown name is refused before its keys are looked at.
TEST(OperationDispatcher, ReadsTheOperationStrictly) {
    const std::string order = R"({"operation":"order-detail","orderRef":"1001"})";
    const std::string line = R"({"operation":"create-commerce-proposal","idempotencyKey":"k",)"
                             R"("input":{"actionId":"shopify_order_cancel","selection":{)"
                             R"("storeReference":"s","orderReference":"o","lineItems":[)";
    // `nested(32768)` is exactly 65,536 bytes, the largest size accepted, so that row reaches the
    // depth check rather than the size check. Rows that end in `kNoSession` were read in full. For
    // example, quantity 2.0 passes while true and "2" are refused. In the bracket row, the 100
    // brackets sit inside a string, so they do not count as nesting and the reference check
    // refuses the row instead.
    const OperationCase cases[] = {
        {"65,536 bytes", padded(order, 65536), kNoSession, VelmoraErrorCode::sessionExpired},
        {"65,537 bytes", padded(order, 65537), "Native operation JSON is invalid."},
        {"not JSON", "operation", "Native operation JSON is invalid."},
        {"a bare string", R"("submit-form")", "Native operation JSON is invalid."},
        {"a bare number", "5", "Native operation JSON is invalid."},
        {"a top-level array", R"([{"operation":"order-detail"}])",
         "Native operation is missing its name."},
        {"an empty object", "{}", "Native operation is missing its name."},
        {"a numeric name", R"({"operation":5})", "Native operation is missing its name."},
        {"a null name", R"({"operation":null})", "Native operation is missing its name."},
        {"unknown before the keys", R"({"operation":"delete-everything","x":1})",
         "Unsupported native operation.", VelmoraErrorCode::unsupported},
        {"an extra key", R"({"operation":"order-detail","orderRef":"1","x":1})",
         "Native operation fields are invalid."},
        {"a missing key", R"({"operation":"order-detail"})",
         "Native operation fields are invalid."},
        {"a required key set to null", R"({"operation":"order-detail","orderRef":null})",
         "Order detail operation is invalid."},
        {"a reference with a slash", R"({"operation":"order-detail","orderRef":"a/b"})",
         "Order detail operation is invalid."},
        {"form values not an object", R"({"operation":"submit-form","requestId":"r1","values":[]})",
         "Form operation is invalid."},
        {"form request id empty", R"({"operation":"submit-form","requestId":"","values":{}})",
         "Form operation is invalid."},
        {"form read in full",
         R"({"operation":"submit-form","requestId":"r1","values":{"a":[1,"x",null,{"b":true}]}})",
         kNoSession, VelmoraErrorCode::sessionExpired},
        {"true given as a quantity", line + R"({"lineItemReference":"li","quantity":true}]}}})",
         "Commerce line item is invalid."},
        {"quantity written as text", line + R"({"lineItemReference":"li","quantity":"2"}]}}})",
         "Commerce line item is invalid."},
        {"quantity 2.0", line + R"({"lineItemReference":"li","quantity":2.0}]}}})", kNoSession,
         VelmoraErrorCode::sessionExpired},
        {"key not text",
         R"({"operation":"create-commerce-proposal","idempotencyKey":5,"input":{}})",
         "Commerce proposal operation is invalid."},
        {"orders without query", R"({"operation":"list-orders"})", kNoSession,
         VelmoraErrorCode::sessionExpired},
        {"orders with an empty query", R"({"operation":"list-orders","query":{}})", kNoSession,
         VelmoraErrorCode::sessionExpired},
        {"query with another key", R"({"operation":"list-orders","query":{"page":"1"}})",
         "Commerce order query is invalid."},
        {"empty cursor", R"({"operation":"list-orders","query":{"cursor":""}})",
         "Commerce order query is invalid."},
        {"numeric cursor", R"({"operation":"list-orders","query":{"cursor":5}})",
         "Commerce order query is invalid."},
        {"confirmed false",
         R"({"operation":"confirm-commerce-proposal","proposalId":"p","idempotencyKey":"k","input":{"confirmed":false}})",
         "Commerce confirmation operation is invalid."},
        {"confirmed as text",
         R"({"operation":"confirm-commerce-proposal","proposalId":"p","idempotencyKey":"k","input":{"confirmed":"true"}})",
         "Commerce confirmation operation is invalid."},
        {"confirmed with a second key",
         R"({"operation":"confirm-commerce-proposal","proposalId":"p","idempotencyKey":"k","input":{"confirmed":true,"x":1}})",
         "Commerce confirmation operation is invalid."},
        {"status of a bad proposal", R"({"operation":"commerce-proposal","proposalId":""})",
         "Commerce proposal status operation is invalid."},
        {"procedure start with a null run",
         R"({"operation":"procedure-action","input":{"action":"start","value":"v","idempotencyKey":"procedure-key-0123456789","procedureId":"p","runId":null}})",
         "Procedure action input is invalid."},
        {"tool status with a stranger",
         R"({"operation":"client-tool-status","callId":"ctc_1","x":1})",
         "Native operation fields are invalid."},
        {"tool request input with an extra member",
         R"({"operation":"request-client-tool","input":{"toolName":"t","basisMessageId":"m","input":{},"x":1}})",
         "Client tool operation is invalid."},
        {"tool result output not an object",
         R"({"operation":"complete-client-tool","input":{"callId":"ctc_1","output":[]}})",
         "Client tool operation is invalid."},
        {"64 levels", nested(64), "Native operation is missing its name."},
        {"65 levels", nested(65), "Native operation JSON is nested too deeply."},
        {"deepest text the size allows", nested(32768),
         "Native operation JSON is nested too deeply."},
        {"brackets inside strings do not count",
         R"({"operation":"order-detail","orderRef":")" + std::string(100, '[') + R"("})",
         "Order detail operation is invalid."},
    };
    // A single harness serves every row, and no session is ever started, so each accepted
    // operation ends at the session check.
    ClientHarness h;
    for (const auto& c : cases) {
        // `expectVelmoraError` runs the call and hands back the `VelmoraError` it raised, so the
        // checks below can read its fields.
        auto error = expectVelmoraError([&] { h.run(call<"performOperation">(*h.core, c.text)); });
        EXPECT_EQ(error.message(), c.message) << c.name;
        EXPECT_EQ(error.code(), c.code) << c.name;
        // A local refusal carries no HTTP status, unlike the service refusal later in this file,
        // which reports 404.
        EXPECT_FALSE(error.status()) << c.name;
    }
    // No row, accepted or refused, caused any request to the service.
    EXPECT_TRUE(h.service.requests().empty());
}

// Before each test, a session is created on the fake service and restored into the core, so
// operations get past the session check and reach the service.
class DispatcherWithSession : public ::testing::Test {
protected:
    void SetUp() override {
        session = h.createServiceSession();
        h.run(call<"restoreSession">(*h.core, session));
    }
    // Runs one operation and parses its answer text. A refusal is thrown out of here for
    // `expectVelmoraError` to catch.
    json::value perform(const std::string& text) {
        return json::parse(h.run(call<"performOperation">(*h.core, text)));
    }
    ClientHarness h;
    VelmoraSession session;
};

// Form values are keyed by text: of two spellings of one key, the later member goes, also when
// a member repeated byte for byte stands around it.
TEST_F(DispatcherWithSession, FormValuesHoldOneMemberPerText) {
    // `values` is the form object given to the operation; `sent` is what the service must receive
    // as the body's "values" member.
    struct Case {
        const char* values;
        const char* sent;
    };
    // In the first row, the value 2 is kept under the later spelling, and the "x" member in
    // between survives. The third row shows that case is not folded, so "a" and "A" both reach the
    // service.
    const Case cases[] = {
        {R"({"caf\u00e9":1,"x":{"k":1},"cafe\u0301":2})", R"({"cafe\u0301":2,"x":{"k":1}})"},
        {R"({"cafe\u0301":1,"caf\u00e9":2,"cafe\u0301":3})", R"({"cafe\u0301":3})"},
        {R"({"a":1,"A":2})", R"({"A":2,"a":1})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values);
        // Requests are cleared before each row, so the filter below sees only this row's POST.
        h.service.clearRequests();
        perform(std::string(R"({"operation":"submit-form","requestId":"r1","values":)") + c.values +
                "}");
        const auto posts = h.service.requests("POST", "/api/widget/v1/sessions/");
        // Exactly one POST per row: the form was submitted once.
        ASSERT_EQ(posts.size(), 1u);
        EXPECT_EQ(json::parse(posts[0].bodyText()).at("values"), json::parse(c.sent));
    }
}

// Keys are texts: "idempotency\u212Aey" (KELVIN SIGN for "K") is "idempotencyKey", at the top of
// an operation and inside its input, and of two spellings of one key the later member stands.
TEST_F(DispatcherWithSession, ReadsKeysInEverySpelling) {
    // This JSON string literal is put where "idempotencyKey" would normally be written, both at
    // the top level and inside "input".
    const std::string kelvinKey = R"("idempotency\u212Aey")";
    const std::string proposalInput =
        R"("input":{"actionId":"shopify_order_cancel","selection":{"storeReference":"demo_store",)"
        R"("orderReference":"1001"}})";
    struct Case {
        const char* name;
        std::string operation;
        std::optional<std::string> sentKey; // the idempotency key the service got, if one
    };
    // The confirmation row leaves its text empty. The loop builds that text from the proposal id
    // returned by an earlier create row, so the rows must stay in this order.
    const Case cases[] = {
        {"procedure input",
         R"({"operation":"procedure-action","input":{"action":"start","value":"v",)" + kelvinKey +
             R"(:"procedure-key-0123456789","procedureId":"returns"}})",
         "procedure-key-0123456789"},
        {"create proposal",
         R"({"operation":"create-commerce-proposal",)" + kelvinKey +
             R"(:"proposal-key-0123456789",)" + proposalInput + "}",
         "proposal-key-0123456789"},
        {"both spellings, the later stands",
         R"({"operation":"create-commerce-proposal","idempotencyKey":"first-key-0123456789",)" +
             kelvinKey + R"(:"later-key-0123456789",)" + proposalInput + "}",
         "later-key-0123456789"},
        {"confirm proposal", "", "confirm-key-0123456789"},
    };
    // Carries the latest proposal id from one row to the next.
    std::string proposalId;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        h.service.clearRequests();
        // An empty `operation` selects the confirmation text, built with the `proposalId` saved so
        // far.
        const std::string operation =
            !c.operation.empty() ? c.operation
                                 : R"({"operation":"confirm-commerce-proposal","proposalId":")" +
                                       proposalId + R"(",)" + kelvinKey +
                                       R"(:"confirm-key-0123456789","input":{"confirmed":true}})";
        const auto answer = perform(operation);
        // Only answers that contain "proposalId" update it; the create rows do.
        if (const auto* id = answer.as_object().if_contains("proposalId")) {
            proposalId = std::string(id->as_string());
        }
        const auto posts = h.service.requests("POST", "/api/widget/v1/sessions/");
        ASSERT_EQ(posts.size(), 1u);
        // The idempotency key reaches the service as the `x-velmora-idempotency-key` header, and
        // the expected value is compared as an optional.
        EXPECT_EQ(posts[0].header("x-velmora-idempotency-key"), c.sentKey);
    }
}

// Performs each kind of operation in turn against the fake service. The later steps reuse ids
// taken from earlier answers.
TEST_F(DispatcherWithSession, RunsEachOperationAndAnswersJSON) {
    EXPECT_EQ(perform(R"({"operation":"submit-form","requestId":"r1","values":{"a":1}})"),
              json::parse(R"({"ok":true,"requestId":"r1","status":"submitted"})"));
    EXPECT_EQ(perform(R"({"operation":"procedure-action","input":{"action":"start","value":"v",)"
                      R"("idempotencyKey":"procedure-key-0123456789","procedureId":"returns"}})"),
              json::parse(R"({"ok":true,"sessionId":")" + session.sessionId + R"("})"));
    // With cursor "page_2", the fake service lists order 1002 first.
    auto orders = perform(R"({"operation":"list-orders","query":{"cursor":"page_2"}})");
    EXPECT_EQ(orders.at("orders").at(0).at("orderReference"), "1002");
    EXPECT_EQ(perform(R"({"operation":"order-detail","orderRef":"1001"})").at("order").at("name"),
              "#1001");

    // The quantity is given as 2.0, and the check on the sent body below shows it forwarded as the
    // integer 2.
    auto proposal = perform(
        R"({"operation":"create-commerce-proposal","idempotencyKey":"proposal-key-0123456789",)"
        R"("input":{"actionId":"shopify_order_cancel","selection":{"storeReference":"demo_store",)"
        R"("orderReference":"1001","lineItems":[{"lineItemReference":"li_1","quantity":2.0}]}}})");
    const std::string id(proposal.at("proposalId").as_string());
    const auto sent = h.service.requests("POST", "/api/widget/v1/sessions/" + session.sessionId +
                                                     "/commerce/actions/proposals");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].bodyText().find(R"("quantity":2})"), std::string::npos);
    // Confirms the proposal created above, using its id. The status call after it then reports the
    // same "confirmed" state.
    EXPECT_EQ(perform(R"({"operation":"confirm-commerce-proposal","proposalId":")" + id +
                      R"(","idempotencyKey":"confirm-key-0123456789","input":{"confirmed":true}})")
                  .at("state"),
              "confirmed");
    EXPECT_EQ(
        perform(R"({"operation":"commerce-proposal","proposalId":")" + id + R"("})").at("state"),
        "confirmed");

    // The `callId` from this answer drives both the completion and the status call that follow.
    auto call = perform(R"({"operation":"request-client-tool","input":{"toolName":"order_status",)"
                        R"("basisMessageId":"m_1","input":{"orderNumber":"1001"}}})");
    const std::string callId(call.at("callId").as_string());
    EXPECT_EQ(perform(R"({"operation":"complete-client-tool","input":{"callId":")" + callId +
                      R"(","output":{"status":"shipped"}}})")
                  .at("status"),
              "result_ready");
    EXPECT_EQ(
        perform(R"({"operation":"client-tool-status","callId":")" + callId + R"("})").at("status"),
        "result_ready");
}

/// A PNG file in a scratch folder of the home directory, where local files may be read from.
class ScratchFile {
public:
    explicit ScratchFile(std::size_t bytes = 300)
        : folder_(std::filesystem::path(std::getenv("HOME")) /
                  ("velmora-dispatch-" + detail::uuidString())) {
        std::filesystem::create_directories(folder_);
        // Each byte is `i * 7` cut to 8 bits; for example, byte 40 is 280 - 256 = 24.
        for (std::size_t i = 0; i < bytes; ++i)
            data.push_back(static_cast<std::uint8_t>(i * 7));
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before any test reads it.
        std::ofstream(folder_ / "photo.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()),
                   static_cast<std::streamsize>(data.size()));
        uri = "file://" + (folder_ / "photo.png").string();
    }
    // Deletes the folder and the file inside it when the object goes away.
    ~ScratchFile() { std::filesystem::remove_all(folder_); }
    // Copying is disabled, because two copies would both remove the same folder.
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // The written bytes, kept so a test can compare them with the uploaded body.
    Data data;
    std::string uri;

private:
    std::filesystem::path folder_;
};

// Builds one attachment descriptor object. Overriding `size` or `kind`, as in `descriptor("c3",
// "0")` or kind "pdf", makes a descriptor that gets refused.
std::string descriptor(const std::string& clientId, const std::string& size = "300",
                       const std::string& kind = "image") {
    return R"({"clientId":")" + clientId + R"(","fileName":"photo.png","mimeType":"image/png",)" +
           R"("sizeBytes":)" + size + R"(,"kind":")" + kind + R"("})";
}

// `messageId` and each item are pasted in as raw JSON. Callers pass a quoted string, or a bare
// number to test the type. Items are joined with commas, and an empty list gives "[]".
std::string intentsOperation(const std::string& messageId, const std::vector<std::string>& list) {
    std::string attachments;
    for (const auto& item : list)
        attachments += (attachments.empty() ? "" : ",") + item;
    return R"({"operation":"attachment-intents","messageId":)" + messageId + R"(,"attachments":[)" +
           attachments + "]}";
}

// All three arguments are pasted in unquoted, so a row can pass an array, a number or null in
// place of each value.
std::string uploadOperation(const std::string& intent, const std::string& fileUri,
                            const std::string& mimeType) {
    return R"({"operation":"upload-attachment","intent":)" + intent + R"(,"fileUri":)" + fileUri +
           R"(,"mimeType":)" + mimeType + "}";
}

// A well-formed intent with all five members, used by rows that need only the file or MIME type to
// vary.
const std::string kIntent = R"({"clientId":"c1","attachmentId":"a_1","uploadUrl":"u",)"
                            R"("uploadToken":"t","expiresAt":"2030-01-01T00:00:00Z"})";

// Like the first table, but for the two attachment operations. The "a/b" rows show the order of
// checks: a bad descriptor is reported before a bad message id. Descriptor lists of zero or six
// are refused. Client ids are compared as texts, so two spellings of one id are refused while a
// case difference is allowed. An upload with an upper-case MIME type still reaches the session
// check.
TEST(OperationDispatcher, ReadsAttachmentOperationsBeforeAskingForTheSession) {
    const ScratchFile file;
    // The path is wrapped in quotes so it is pasted in as a JSON string.
    const std::string uri = '"' + file.uri + '"';
    const std::string intentInvalid = "Attachment intent operation is invalid.";
    const std::string uploadInvalid = "Attachment upload operation is invalid.";
    const OperationCase cases[] = {
        {"intents read in full", intentsOperation(R"("m_1")", {descriptor("c1"), descriptor("c2")}),
         kNoSession, VelmoraErrorCode::sessionExpired},
        {"intents with a stranger",
         R"({"operation":"attachment-intents","messageId":"m","attachments":[],"x":1})",
         "Native operation fields are invalid."},
        {"numeric message id", intentsOperation("5", {descriptor("c1")}), intentInvalid},
        {"attachments not an array",
         R"({"operation":"attachment-intents","messageId":"m","attachments":{}})", intentInvalid},
        {"one element not an object", intentsOperation(R"("m")", {descriptor("c1"), "1"}),
         intentInvalid},
        {"a bad third descriptor",
         intentsOperation(R"("m")", {descriptor("c1"), descriptor("c2"), descriptor("c3", "0")}),
         "Attachment descriptor is invalid."},
        {"the descriptors come before the message id",
         intentsOperation(R"("a/b")", {descriptor("c1", "300", "pdf")}),
         "Attachment descriptor is invalid."},
        {"a message id with a slash", intentsOperation(R"("a/b")", {descriptor("c1")}),
         intentInvalid},
        {"no descriptors", intentsOperation(R"("m")", {}), intentInvalid},
        {"six descriptors",
         intentsOperation(R"("m")", {descriptor("c1"), descriptor("c2"), descriptor("c3"),
                                     descriptor("c4"), descriptor("c5"), descriptor("c6")}),
         intentInvalid},
        {"one client twice", intentsOperation(R"("m")", {descriptor("c1"), descriptor("c1")}),
         intentInvalid},
        {"one client in two spellings",
         intentsOperation(R"("m")", {descriptor("caf\u00E9"), descriptor("cafe\u0301")}),
         intentInvalid},
        {"clients that differ in case",
         intentsOperation(R"("m")", {descriptor("c"), descriptor("C")}), kNoSession,
         VelmoraErrorCode::sessionExpired},
        {"upload read in full", uploadOperation(kIntent, uri, R"("IMAGE/PNG")"), kNoSession,
         VelmoraErrorCode::sessionExpired},
        {"upload without a file", R"({"operation":"upload-attachment","intent":{},"mimeType":"x"})",
         "Native operation fields are invalid."},
        {"intent not an object", uploadOperation("[]", uri, R"("image/png")"), uploadInvalid},
        {"numeric file", uploadOperation(kIntent, "5", R"("image/png")"), uploadInvalid},
        {"null MIME type", uploadOperation(kIntent, uri, "null"), uploadInvalid},
        {"intent with an expiry in numbers",
         uploadOperation(R"({"clientId":"c1","attachmentId":"a_1","uploadUrl":"u",)"
                         R"("uploadToken":"t","expiresAt":5})",
                         uri, R"("image/png")"),
         "Attachment intent is invalid."},
        {"a web address",
         uploadOperation(kIntent, R"("https://example.com/a.png")", R"("image/png")"),
         "Attachment fileUri must be a local file URL."},
        {"another MIME type", uploadOperation(kIntent, uri, R"("image/jpeg")"),
         "Attachment MIME type does not match the local file."},
    };
    ClientHarness h;
    for (const auto& c : cases) {
        auto error = expectVelmoraError([&] { h.run(call<"performOperation">(*h.core, c.text)); });
        EXPECT_EQ(error.message(), c.message) << c.name;
        EXPECT_EQ(error.code(), c.code) << c.name;
        EXPECT_FALSE(error.status()) << c.name;
    }
    // None of these rows sent a request, including those that passed every check.
    EXPECT_TRUE(h.service.requests().empty());
}

// A message is sent first so that the intents have an accepted message id to name.
TEST_F(DispatcherWithSession, AnnouncesAndUploadsTheFilesOfAnAcceptedMessage) {
    const ScratchFile file;
    const auto accepted =
        h.run(call<"sendMessage">(*h.core, VelmoraMessageInput{"See the photo", {}, {}, {}, {}, {}},
                                  std::vector<VelmoraAttachmentDraft>{}));
    // The accepted message is expected to carry an id, and it is dereferenced without a check.
    const std::string messageId = *accepted.messageId;

    // The descriptors go in the order "second", then "first". The answer and the request body keep
    // that order, as the checks below show.
    auto reply = perform(
        intentsOperation('"' + messageId + '"', {descriptor("second"), descriptor("first")}));
    EXPECT_EQ(reply.at("ok"), true);
    const auto& intents = reply.at("intents").as_array();
    ASSERT_EQ(intents.size(), 2u);
    EXPECT_EQ(intents[0].at("clientId"), "second");
    EXPECT_EQ(intents[1].at("clientId"), "first");
    // Each granted intent has five members, the same five that `kIntent` spells out.
    EXPECT_EQ(intents[0].as_object().size(), 5u);
    const auto posts =
        h.service.requests("POST", "/api/widget/v1/sessions/" + session.sessionId + "/messages/" +
                                       messageId + "/attachments/intents");
    ASSERT_EQ(posts.size(), 1u);
    // The request carries the configured integration id in its query.
    EXPECT_EQ(posts[0].queryItem("integration"), "local-demo");
    // Comparing the two positions in the body shows that "second" was written before "first".
    EXPECT_LT(posts[0].bodyText().find(R"("clientId":"second")"),
              posts[0].bodyText().find(R"("clientId":"first")"));

    // The host hands a granted intent back with its file; the MIME type's case does not matter.
    const std::string intent = json::serialize(intents[1]);
    // Uploads the second intent, "first". The mixed-case MIME type is accepted, and the answer
    // echoes the intent's attachment id.
    EXPECT_EQ(perform(uploadOperation(intent, '"' + file.uri + '"', R"("Image/PNG")")),
              json::parse(R"({"ok":true,"attachmentId":)" +
                          json::serialize(intents[1].at("attachmentId")) + "}"));
    const auto puts = h.service.requests("PUT", "/api/widget/v1/uploads/");
    ASSERT_EQ(puts.size(), 1u);
    // The PUT body is the file's bytes exactly, and the content type is sent in lower case.
    EXPECT_EQ(puts[0].body, file.data);
    EXPECT_EQ(puts[0].header("content-type"), "image/png");
}

// A service refusal keeps its HTTP status, and an upload address outside the service is refused
// before any PUT.
TEST_F(DispatcherWithSession, PassesTheServiceAndUploadRefusalsOn) {
    const ScratchFile file;
    auto error = expectVelmoraError(
        [&] { perform(intentsOperation(R"("m_unknown")", {descriptor("c1")})); });
    // The fake service does not know "m_unknown", so its 404 is passed on.
    EXPECT_EQ(error.status(), 404);

    // An address outside the service is never contacted.
    error = expectVelmoraError([&] {
        perform(uploadOperation(R"({"clientId":"c1","attachmentId":"a_1",)"
                                R"("uploadUrl":"https://elsewhere.example/up","uploadToken":"t",)"
                                R"("expiresAt":"2030-01-01T00:00:00Z"})",
                                '"' + file.uri + '"', R"("image/png")"));
    });
    EXPECT_EQ(error.message(), "Attachment upload URL is not a signed Velmora URL.");
    // No PUT was sent under any path.
    EXPECT_TRUE(h.service.requests("PUT", "/").empty());
}

// Calls the decoders directly. Up to 100 line items are read and 101 are refused. A quantity must
// be a whole positive number that fits, and 2.0 is read as 2. An intent needs exactly its five
// members, with "expiresAt" as a string.
TEST(OperationArguments, LineItemsAndIntentsAreReadStrictly) {
    auto commerce = [](const std::string& lineItems) {
        return detail::parseJSON(
                   R"({"actionId":"shopify_order_cancel","selection":{"storeReference":"s",)"
                   R"("orderReference":"o","lineItems":)" +
                   lineItems + "}}")
            .as_object();
    };
    // Returns "read" when the input decodes, or the message of the error it raised.
    auto message = [&](const std::string& lineItems) {
        try {
            detail::decodeCommerceInput(commerce(lineItems));
            return std::string("read");
        } catch (const VelmoraError& e) {
            return e.message();
        }
    };
    // Builds `count` identical line items in a JSON array; `items(0)` is "[]".
    auto items = [](int count) {
        std::string out = "[";
        for (int i = 0; i < count; ++i) {
            out += std::string(i ? "," : "") + R"({"lineItemReference":"li","quantity":1})";
        }
        return out + "]";
    };
    EXPECT_EQ(message(items(100)), "read");
    EXPECT_EQ(message(items(101)), "Commerce line item selection is invalid.");
    EXPECT_EQ(message("null"), "Commerce line item selection is invalid.");
    EXPECT_EQ(message("[1]"), "Commerce line item selection is invalid.");
    // These quantities are refused: a fraction, zero, a negative, a boolean, a string, 1e300, and
    // 2^63. 2^63 is one more than the largest signed 64-bit integer.
    for (const char* quantity :
         {"2.5", "0", "-1", "true", "\"2\"", "1e300", "9223372036854775808"}) {
        EXPECT_EQ(
            message(std::string(R"([{"lineItemReference":"li","quantity":)") + quantity + "}]"),
            "Commerce line item is invalid.")
            << quantity;
    }
    EXPECT_EQ(
        detail::decodeCommerceInput(commerce(R"([{"lineItemReference":"li","quantity":2.0}])"))
            .selection.lineItems->at(0)
            .quantity,
        2);

    const std::string intent =
        R"("clientId":"c","attachmentId":"a","uploadUrl":"u","uploadToken":"t")";
    EXPECT_EQ(
        detail::decodeIntent(detail::parseJSON("{" + intent + R"(,"expiresAt":"e"})").as_object()),
        (VelmoraAttachmentUploadIntent{"c", "a", "u", "t", "e"}));
    // Three refused variants: a numeric "expiresAt", an extra member, and no "expiresAt" at all.
    for (const std::string extra : {R"(,"expiresAt":5)", R"(,"expiresAt":"e","x":"y")", ""}) {
        EXPECT_THROW(
            detail::decodeIntent(detail::parseJSON("{" + intent + extra + "}").as_object()),
            VelmoraError)
            << extra;
    }
}

// Optional keys of the wrong type are read as absent rather than refused, while some values of the
// right type are refused, as the rows below show.
TEST(OperationArguments, ProcedureInputsReadOptionalKeysOfAnotherTypeAsAbsent) {
    const std::string base =
        R"("action":"answer","value":"v","idempotencyKey":"procedure-key-0123456789","runId":"wr_1",)";
    auto read = [&](const std::string& rest) {
        return detail::decodeProcedureInput(detail::parseJSON("{" + base + rest + "}").as_object());
    };
    const auto input =
        read(R"("expectedUpdatedAt":"2024-01-01T00:00:00.5Z","locale":5,"nativeCommerceUi":"yes")");
    EXPECT_FALSE(input.locale);
    EXPECT_FALSE(input.nativeCommerceUi);
    EXPECT_NO_THROW(read(R"("expectedUpdatedAt":"2024-01-01T00:00:00Z","nativeCommerceUi":true)"));
    // Each of these refused: "locale" "fr", "nativeCommerceUi" false, and "locale" "en" when
    // "expectedUpdatedAt" is left out.
    for (const char* rest :
         {R"("expectedUpdatedAt":"2024-01-01T00:00:00Z","locale":"fr")",
          R"("expectedUpdatedAt":"2024-01-01T00:00:00Z","nativeCommerceUi":false)",
          R"("locale":"en")"}) {
        EXPECT_THROW(read(rest), VelmoraError) << rest;
    }
}

} // namespace
} // namespace velmora::testing

namespace velmora::testing {
namespace {

// The public client hands the operation text to the dispatcher and its JSON answer back.
TEST(OperationDispatcherThroughTheClient, AnswersWithJSONText) {
    // A live local widget service, reached through the real transport rather than the harness.
    tools::WidgetService service;
    service.start();
    asio::io_context io;
    VelmoraConfiguration configuration(
        {.apiOrigin = service.origin(),
         .integrationId = "local-demo",
         .accountScope = "account-a",
         .locale = "en",
         .credentialProvider = []() -> asio::awaitable<std::string> { co_return "host-token"; },
         .pollInterval = 1.0});
    ClientStores stores;
    VelmoraClient client(io.get_executor(),
                         {.configuration = std::move(configuration),
                          .stores = stores.clientStores(),
                          .transport = std::make_shared<VelmoraURLSessionTransport>()});
    // Runs the io context until it has no work left, then restarts it so the next call can run it
    // again, and returns the future's result or throws its error.
    auto run = [&](auto future) {
        io.run();
        io.restart();
        return future.get();
    };
    const std::string order = R"({"operation":"order-detail","orderRef":"1001"})";
    // Before any session exists, the operation fails with the same session message the tables use.
    auto error = expectVelmoraError([&] { run(client.performOperation(order, asio::use_future)); });
    EXPECT_EQ(error.message(), "Start or resume a session first.");

    VelmoraSessionStartInput start;
    start.message = "Hello there";
    // Starting a session lets the same operation text run.
    run(client.startSession(start, asio::use_future));
    const auto answer = run(client.performOperation(order, asio::use_future));
    // The answer comes back as JSON text that begins with the "ok" flag and the order object.
    EXPECT_TRUE(answer.starts_with(R"({"ok":true,"order":{)")) << answer;
}

} // namespace
} // namespace velmora::testing
