/*
 * Tests the conversation records of models.hpp against their JSON form, using helpers from
 * record_coding_support. expectStableRoundTrip is given a record and the exact JSON it must encode
 * to, with fields in declaration order and absent optionals left out. expectDecodingFailures is
 * given rows with a decoder, an input, and the expected error kind and field path. Further tests
 * fix how null, empty lists and unknown keys decode, how the attachment draft lower-cases its
 * media type and carries bytes as Base64, and how record equality treats texts by canonical
 * equivalence.
 */
#include "velmora/decoding_error.hpp"
#include "velmora/models.hpp"

#include "sdk/record_coding_support.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace velmora {
namespace {

using Kind = VelmoraDecodingError::Kind;
using namespace testing;

// A message with every optional field set, shared by the round-trip and null tests.
// conversationForm is filled with keys out of order, and the expected JSON lists them sorted.
VelmoraMessage fullMessage() {
    return VelmoraMessage{
        .id = "m1",
        .conversationId = "c1",
        .direction = "inbound",
        .authorKind = "ai",
        .bodyText = "Your order ships today.",
        .bodyMarkdown = "Your order ships **today**.",
        .sentAt = "2026-01-02T03:04:05Z",
        .deliveryStatus = "delivered",
        .attachments = std::vector<VelmoraAttachment>{{
            .id = "att_1",
            .fileName = "label.pdf",
            .mimeType = "application/pdf",
            .kind = "file",
            .sizeBytes = 1024,
            .downloadUrl = "https://files.example.com/att_1",
        }},
        .conversationForm =
            JSONValue(JSONValue::Object{{"requestId", "fr_1"}, {"name", "Contact"}}),
        .commerceResult = JSONValue(JSONValue::Array{2.5, "x", true, nullptr}),
    };
}

// Record fields are written in declaration order, unlike the JSONValue objects inside them, whose
// keys are sorted: metadata given as b then a encodes as a then b. Several records are also tried
// with only their required fields, so absent optionals must vanish from the output.
TEST(ConversationRecordsTest, EveryRecordEncodesInDeclarationOrderAndRoundTrips) {
    expectStableRoundTrip(VelmoraSession{"s1", "c1", "tok"},
                          R"({"sessionId":"s1","conversationId":"c1","sessionToken":"tok"})");
    expectStableRoundTrip(VelmoraSession{"s1", std::nullopt, "tok"},
                          R"({"sessionId":"s1","sessionToken":"tok"})");

    const VelmoraPrefill prefill{"Ada", "ada@example.com", "Refund", "Hello",
                                 JSONValue::Object{{"plan", "pro"}, {"seats", 3}}};
    expectStableRoundTrip(
        prefill,
        R"({"name":"Ada","email":"ada@example.com","subject":"Refund","message":"Hello","fields":{"plan":"pro","seats":3}})");
    // Every prefill field is optional, so a default prefill encodes as an empty object.
    expectStableRoundTrip(VelmoraPrefill{}, "{}");

    expectStableRoundTrip(
        VelmoraSessionStartInput{"Where is my order?", "key-1", prefill,
                                 JSONValue::Object{{"source", "app"}}, "Europe/Paris", "ts",
                                 "2026-01-02T03:04:05Z"},
        R"({"message":"Where is my order?","idempotencyKey":"key-1","prefill":{"name":"Ada","email":"ada@example.com","subject":"Refund","message":"Hello","fields":{"plan":"pro","seats":3}},"metadata":{"source":"app"},"timeZone":"Europe\/Paris","turnstileToken":"ts","startedAt":"2026-01-02T03:04:05Z"})");
    expectStableRoundTrip(VelmoraSessionStartInput{.message = "Hi"}, R"({"message":"Hi"})");

    expectStableRoundTrip(
        VelmoraMessageInput{"Thanks", "key-2", "2026-01-02T03:04:05Z",
                            JSONValue::Object{{"b", 1}, {"a", nullptr}}, "UTC", "ts"},
        R"({"text":"Thanks","idempotencyKey":"key-2","startedAt":"2026-01-02T03:04:05Z","metadata":{"a":null,"b":1},"timeZone":"UTC","turnstileToken":"ts"})");
    // An empty text is still present and written, unlike an absent optional.
    expectStableRoundTrip(VelmoraMessageInput{.text = ""}, R"({"text":""})");

    expectStableRoundTrip(VelmoraAttachment{}, "{}");
    // The bytes 0 and 255 travel as the Base64 text AP8=, and the slash in the media type is
    // escaped as \/.
    expectStableRoundTrip(
        VelmoraAttachmentDraft({.id = "d1",
                                .fileName = "photo.jpg",
                                .mimeType = "image/jpeg",
                                .kind = "image",
                                .data = {0, 255}}),
        R"({"id":"d1","fileName":"photo.jpg","mimeType":"image\/jpeg","kind":"image","data":"AP8="})");
    expectStableRoundTrip(
        VelmoraAttachmentUploadIntent{"d1", "att_1", "https://up.example.com/x?sig=1", "utok",
                                      "2026-01-02T03:19:05Z"},
        R"({"clientId":"d1","attachmentId":"att_1","uploadUrl":"https:\/\/up.example.com\/x?sig=1","uploadToken":"utok","expiresAt":"2026-01-02T03:19:05Z"})");

    const std::string messageJSON =
        R"({"id":"m1","conversationId":"c1","direction":"inbound","authorKind":"ai","bodyText":"Your order ships today.","bodyMarkdown":"Your order ships **today**.","sentAt":"2026-01-02T03:04:05Z","deliveryStatus":"delivered","attachments":[{"id":"att_1","fileName":"label.pdf","mimeType":"application\/pdf","kind":"file","sizeBytes":1024,"downloadUrl":"https:\/\/files.example.com\/att_1"}],"conversationForm":{"name":"Contact","requestId":"fr_1"},"commerceResult":[2.5,"x",true,null]})";
    expectStableRoundTrip(fullMessage(), messageJSON);

    const VelmoraSupport support{"teammate-joined", "collected",        "available",
                                 "offered",         "customer_request", "2026-01-02T03:09:05Z"};
    expectStableRoundTrip(
        support,
        R"({"state":"teammate-joined","emailState":"collected","handoffAvailability":"available","handoffOfferState":"offered","handoffOfferReason":"customer_request","handoffOfferExpiresAt":"2026-01-02T03:09:05Z"})");

    // A negative revision must pass through unchanged, and the null inside procedureQuickActions
    // stays in the list.
    expectStableRoundTrip(
        VelmoraSnapshot{"s1",
                        "c1",
                        {fullMessage()},
                        support,
                        JSONValue(JSONValue::Object{{"runId", "wr_1"}}),
                        std::vector<JSONValue>{JSONValue(JSONValue::Object{{"id", "p1"}}), nullptr},
                        -7},
        R"({"sessionId":"s1","conversationId":"c1","messages":[)" + messageJSON +
            R"(],"support":{"state":"teammate-joined","emailState":"collected","handoffAvailability":"available","handoffOfferState":"offered","handoffOfferReason":"customer_request","handoffOfferExpiresAt":"2026-01-02T03:09:05Z"},"procedureAction":{"runId":"wr_1"},"procedureQuickActions":[{"id":"p1"},null],"conversationRevision":-7})");
    // messages is written even when empty; the decoding rows show that it is required.
    expectStableRoundTrip(VelmoraSnapshot{.sessionId = "s1", .conversationId = "c1"},
                          R"({"sessionId":"s1","conversationId":"c1","messages":[]})");

    expectStableRoundTrip(
        VelmoraAcceptedMessage{"m9", "s1", "c1", "accepted"},
        R"({"messageId":"m9","sessionId":"s1","conversationId":"c1","status":"accepted"})");
    // Only messageId is left out here, so the remaining fields keep their declaration order.
    expectStableRoundTrip(VelmoraAcceptedMessage{.sessionId = "s1", .status = "queued"},
                          R"({"sessionId":"s1","status":"queued"})");
}

// Each row names the decoder, the input and the expected error kind and path. keyNotFound means a
// required key is missing, and valueNotFound means a required key is null. typeMismatch means a
// value has the wrong JSON type. dataCorrupted means the type is right but the content can't be
// used: 1.5 or 1e19 as a 64-bit size, Base64 that is three characters long or has a line break, or
// text that is not JSON. Paths join nested keys with dots and list positions with brackets. An
// empty path means the top level.
TEST(ConversationRecordsTest, DecodingRefusesMissingNullAndMistypedValues) {
    const std::string message =
        R"("id":"m1","conversationId":"c1","direction":"inbound","bodyText":"Hi","deliveryStatus":"sent")";
    expectDecodingFailures({
        {"message without sentAt", decodingFailure<VelmoraMessage>, "{" + message + "}",
         failed(Kind::keyNotFound, "sentAt")},
        {"message with null sentAt", decodingFailure<VelmoraMessage>,
         "{" + message + R"(,"sentAt":null})", failed(Kind::valueNotFound, "sentAt")},
        {"message with numeric sentAt", decodingFailure<VelmoraMessage>,
         "{" + message + R"(,"sentAt":17})", failed(Kind::typeMismatch, "sentAt")},
        {"optional of the wrong type", decodingFailure<VelmoraMessage>,
         "{" + message + R"(,"sentAt":"t","authorKind":false})",
         failed(Kind::typeMismatch, "authorKind")},
        {"attachment list element not an object", decodingFailure<VelmoraMessage>,
         "{" + message + R"(,"sentAt":"t","attachments":[{},"a"]})",
         failed(Kind::typeMismatch, "attachments[1]")},
        {"attachment size as text", decodingFailure<VelmoraAttachment>, R"({"sizeBytes":"12"})",
         failed(Kind::typeMismatch, "sizeBytes")},
        {"attachment size not whole", decodingFailure<VelmoraAttachment>, R"({"sizeBytes":1.5})",
         failed(Kind::dataCorrupted, "sizeBytes")},
        {"attachment size beyond 64 bits", decodingFailure<VelmoraAttachment>,
         R"({"sizeBytes":1e19})", failed(Kind::dataCorrupted, "sizeBytes")},
        {"session token null", decodingFailure<VelmoraSession>,
         R"({"sessionId":"s","sessionToken":null})", failed(Kind::valueNotFound, "sessionToken")},
        {"session id a number", decodingFailure<VelmoraSession>,
         R"({"sessionId":5,"sessionToken":"t"})", failed(Kind::typeMismatch, "sessionId")},
        {"record given as an array", decodingFailure<VelmoraSession>, "[]",
         failed(Kind::typeMismatch, "")},
        {"not JSON", decodingFailure<VelmoraSession>, R"({"sessionId":"s",)",
         failed(Kind::dataCorrupted, "")},
        {"draft from an empty object", decodingFailure<VelmoraAttachmentDraft>, "{}",
         failed(Kind::keyNotFound, "id")},
        {"draft data not Base64", decodingFailure<VelmoraAttachmentDraft>,
         R"({"id":"d","fileName":"f","mimeType":"m","kind":"k","data":"AQI"})",
         failed(Kind::dataCorrupted, "data")},
        {"draft data with a line break", decodingFailure<VelmoraAttachmentDraft>,
         R"({"id":"d","fileName":"f","mimeType":"m","kind":"k","data":"AQID\nAQID"})",
         failed(Kind::dataCorrupted, "data")},
        {"upload intent from an empty object", decodingFailure<VelmoraAttachmentUploadIntent>, "{}",
         failed(Kind::keyNotFound, "clientId")},
        {"prefill fields not an object", decodingFailure<VelmoraPrefill>, R"({"fields":[1]})",
         failed(Kind::typeMismatch, "fields")},
        {"nested prefill of the wrong type", decodingFailure<VelmoraSessionStartInput>,
         R"({"message":"Hi","prefill":{"email":1}})", failed(Kind::typeMismatch, "prefill.email")},
        {"message input without text", decodingFailure<VelmoraMessageInput>,
         R"({"idempotencyKey":"k"})", failed(Kind::keyNotFound, "text")},
        {"snapshot without messages", decodingFailure<VelmoraSnapshot>,
         R"({"sessionId":"s","conversationId":"c"})", failed(Kind::keyNotFound, "messages")},
        {"snapshot with a broken message", decodingFailure<VelmoraSnapshot>,
         R"({"sessionId":"s","conversationId":"c","messages":[{"id":"m"}]})",
         failed(Kind::keyNotFound, "messages[0].conversationId")},
        {"snapshot revision as text", decodingFailure<VelmoraSnapshot>,
         R"({"sessionId":"s","conversationId":"c","messages":[],"conversationRevision":"3"})",
         failed(Kind::typeMismatch, "conversationRevision")},
        {"support without state", decodingFailure<VelmoraSupport>, R"({"emailState":"x"})",
         failed(Kind::keyNotFound, "state")},
        {"accepted message without status", decodingFailure<VelmoraAcceptedMessage>,
         R"({"messageId":"m","sessionId":"s"})", failed(Kind::keyNotFound, "status")},
    });
}

// An optional field given null reads as absent, and absent fields are left out on encoding, so the
// null disappears. A null inside a list is kept as a null element. An optional JSONValue holding a
// JSON null is written as null, so that record does not come back equal after a round trip.
TEST(ConversationRecordsTest, NullReadsAsAbsentExceptInsideAList) {
    const auto session =
        decodeJSON<VelmoraSession>(R"({"sessionId":"s","conversationId":null,"sessionToken":"t"})");
    EXPECT_EQ(session.conversationId, std::nullopt);
    EXPECT_EQ(encodeJSON(session), R"({"sessionId":"s","sessionToken":"t"})");

    const auto message = decodeJSON<VelmoraMessage>(
        R"({"id":"m","conversationId":"c","direction":"outbound","authorKind":null,"bodyText":"b","sentAt":"t","deliveryStatus":"sent","attachments":null,"conversationForm":null,"commerceResult":null})");
    EXPECT_EQ(message.authorKind, std::nullopt);
    EXPECT_EQ(message.attachments, std::nullopt);
    EXPECT_EQ(message.conversationForm, std::nullopt);
    EXPECT_EQ(message.commerceResult, std::nullopt);

    const auto snapshot = decodeJSON<VelmoraSnapshot>(
        R"({"sessionId":"s","conversationId":"c","messages":[],"support":null,"procedureAction":null,"procedureQuickActions":[null,{"id":"p"}],"conversationRevision":null})");
    EXPECT_EQ(snapshot.support, std::nullopt);
    EXPECT_EQ(snapshot.procedureAction, std::nullopt);
    ASSERT_TRUE(snapshot.procedureQuickActions.has_value());
    ASSERT_EQ(snapshot.procedureQuickActions->size(), 2u);
    // The null element keeps its place ahead of the object, so the list length and order are
    // preserved.
    EXPECT_TRUE((*snapshot.procedureQuickActions)[0].isNull());

    // A present null is written out, and so reads back as absent.
    VelmoraMessage withNullForm = fullMessage();
    withNullForm.conversationForm = JSONValue(nullptr);
    const std::string encoded = encodeJSON(withNullForm);
    EXPECT_NE(encoded.find(R"("conversationForm":null)"), std::string::npos) << encoded;
    EXPECT_EQ(decodeJSON<VelmoraMessage>(encoded).conversationForm, std::nullopt);
}

// An absent attachments list and an empty one decode to different values and encode differently,
// so the optional is never collapsed. A record whose fields are all optional decodes from any
// object, ignoring keys it does not know.
TEST(ConversationRecordsTest, EmptyAndMissingListsStayApart) {
    const std::string base =
        R"("id":"m","conversationId":"c","direction":"inbound","bodyText":"b","sentAt":"t","deliveryStatus":"sent")";
    EXPECT_EQ(decodeJSON<VelmoraMessage>("{" + base + "}").attachments, std::nullopt);
    const auto withEmpty = decodeJSON<VelmoraMessage>("{" + base + R"(,"attachments":[]})");
    ASSERT_TRUE(withEmpty.attachments.has_value());
    EXPECT_TRUE(withEmpty.attachments->empty());
    EXPECT_EQ(encodeJSON(withEmpty), "{" + base + R"(,"attachments":[]})");

    // Any object is an attachment or a prefill, with nothing in it.
    EXPECT_EQ(decodeJSON<VelmoraAttachment>(R"({"unknown":1})"), VelmoraAttachment{});
    EXPECT_EQ(decodeJSON<VelmoraPrefill>("{}"), VelmoraPrefill{});
}

// Unknown keys are dropped at the top level, inside nested records and inside list elements, so
// none of them reappear when the record is encoded.
TEST(ConversationRecordsTest, UnknownKeysAreDroppedAtEveryLevel) {
    const auto input = decodeJSON<VelmoraSessionStartInput>(
        R"({"ok":true,"message":"Hi","prefill":{"name":"Ada","nickname":"A"},"extra":{"deep":[1]}})");
    EXPECT_EQ(encodeJSON(input), R"({"message":"Hi","prefill":{"name":"Ada"}})");

    const auto snapshot = decodeJSON<VelmoraSnapshot>(
        R"({"ok":true,"sessionId":"s","conversationId":"c","messages":[{"id":"m","conversationId":"c","direction":"inbound","bodyText":"b","sentAt":"t","deliveryStatus":"sent","reactions":[]}]})");
    EXPECT_EQ(
        encodeJSON(snapshot),
        R"({"sessionId":"s","conversationId":"c","messages":[{"id":"m","conversationId":"c","direction":"inbound","bodyText":"b","sentAt":"t","deliveryStatus":"sent"}]})");
}

// The constructor lower-cases only mimeType, leaving the file name and kind alone. Decoding keeps
// the media type as sent, so a decoded draft differs from a built one and re-encodes with the
// original case.
TEST(AttachmentDraftTest, ConstructorLowerCasesTheMediaTypeButDecodingKeepsIt) {
    const VelmoraAttachmentDraft built({.id = "d1",
                                        .fileName = "Report.PDF",
                                        .mimeType = "Application/PDF",
                                        .kind = "File",
                                        .data = {1}});
    EXPECT_EQ(built.mimeType, "application/pdf");
    EXPECT_EQ(built.fileName, "Report.PDF");
    EXPECT_EQ(built.kind, "File");

    // Full case mapping: capital I with dot above becomes "i" and a combining dot.
    EXPECT_EQ(VelmoraAttachmentDraft(
                  {.id = "d", .fileName = "f", .mimeType = "TEXT/\u0130\u00c9", .kind = "k"})
                  .mimeType,
              "text/i\u0307\u00e9");

    // Decoding skips the constructor's lower-casing, so the capitals in mimeType survive.
    const auto decoded = decodeJSON<VelmoraAttachmentDraft>(
        R"({"id":"d1","fileName":"Report.PDF","mimeType":"Application/PDF","kind":"File","data":"AQ=="})");
    EXPECT_EQ(decoded.mimeType, "Application/PDF");
    EXPECT_NE(decoded, built);
    EXPECT_EQ(
        encodeJSON(decoded),
        R"({"id":"d1","fileName":"Report.PDF","mimeType":"Application\/PDF","kind":"File","data":"AQ=="})");
}

// Bytes travel as Base64 with padding. An empty vector gives an empty string. The expected texts
// are matched inside the JSON, where a slash appears as \/.
TEST(AttachmentDraftTest, DataTravelsAsBase64) {
    struct Case {
        Data bytes;
        const char* base64;
    };
    // All 256 byte values, so every Base64 symbol and every padding case meets the round trip.
    Data everyByte;
    for (int b = 0; b < 256; ++b) {
        everyByte.push_back(static_cast<std::uint8_t>(b));
    }
    const Case cases[] = {
        {{}, ""},
        {{1, 2, 3}, "AQID"},
        {{0xfb, 0xff}, "+\\/8="},
        {{'a'}, "YQ=="},
    };
    for (const auto& c : cases) {
        const VelmoraAttachmentDraft draft(
            {.id = "d", .fileName = "f", .mimeType = "m", .kind = "k", .data = c.bytes});
        const std::string encoded = encodeJSON(draft);
        // Looks for the exact data member in the encoded text rather than parsing it.
        EXPECT_NE(encoded.find(std::string(R"("data":")") + c.base64 + '"'), std::string::npos)
            << encoded;
        EXPECT_EQ(decodeJSON<VelmoraAttachmentDraft>(encoded).data, c.bytes);
    }
    const VelmoraAttachmentDraft large(
        {.id = "d", .fileName = "f", .mimeType = "m", .kind = "k", .data = everyByte});
    EXPECT_EQ(decodeJSON<VelmoraAttachmentDraft>(encodeJSON(large)), large);
}

// Equality covers every field and tells absent from empty. Absent and empty metadata differ and
// encode differently, and so do an absent prefill and a default one, and an absent and an empty
// conversation id. A trailing zero byte makes the data unequal. Metadata compares as JSON, so key
// order at any depth does not matter.
TEST(ConversationRecordsTest, EqualityFollowsEveryField) {
    const auto a = decodeJSON<VelmoraSessionStartInput>(
        R"({"message":"Hi","metadata":{"a":1,"b":{"x":true,"y":null}}})");
    const auto b = decodeJSON<VelmoraSessionStartInput>(
        R"({"metadata":{"b":{"y":null,"x":true},"a":1},"message":"Hi"})");
    EXPECT_EQ(a, b);

    const VelmoraSessionStartInput absentMetadata{.message = "Hi"};
    VelmoraSessionStartInput emptyMetadata{.message = "Hi"};
    emptyMetadata.metadata = std::map<std::string, JSONValue>{};
    EXPECT_NE(absentMetadata, emptyMetadata);
    EXPECT_NE(encodeJSON(absentMetadata), encodeJSON(emptyMetadata));

    VelmoraSessionStartInput otherPrefill = absentMetadata;
    otherPrefill.prefill = VelmoraPrefill{};
    EXPECT_NE(absentMetadata, otherPrefill);

    EXPECT_NE((VelmoraSession{"s", std::nullopt, "t"}), (VelmoraSession{"s", "", "t"}));
    EXPECT_NE(VelmoraAttachmentDraft(
                  {.id = "d", .fileName = "f", .mimeType = "m", .kind = "k", .data = {1}}),
              VelmoraAttachmentDraft(
                  {.id = "d", .fileName = "f", .mimeType = "m", .kind = "k", .data = {1, 0}}));
}

// Texts compare as Unicode text: canonically equivalent spellings are equal, anything else
// (a missing accent, a compatibility form) is not, and every other field still counts.
TEST(ConversationRecordsTest, TextsCompareByCanonicalEquivalence) {
    // The same word with é precomposed and decomposed, which are canonically equivalent.
    const std::string composed = "Caf\u00e9";
    const std::string decomposed = "Cafe\u0301";
    const VelmoraSession session{
        .sessionId = "s1", .conversationId = composed, .sessionToken = "t"};
    const VelmoraPrefill prefill{.name = composed,
                                 .fields = std::map<std::string, JSONValue>{{composed, composed}}};
    const VelmoraSessionStartInput input{.message = composed, .prefill = prefill};
    const VelmoraAttachmentDraft draft({.id = "d1",
                                        .fileName = composed + ".txt",
                                        .mimeType = "text/plain",
                                        .kind = "text",
                                        .data = {1, 2}});
    const VelmoraAttachmentUploadIntent intent{.clientId = "d1",
                                               .attachmentId = "a1",
                                               .uploadUrl = "https://files.example.com/" + composed,
                                               .uploadToken = "u",
                                               .expiresAt = "2026-01-02T03:04:05Z"};

    // A copy of `record` with `change` made to it.
    auto with = [](auto record, auto change) {
        // record is taken by value, so the change lands on a copy and the original stays intact
        // for the comparison.
        change(record);
        return record;
    };

    // Each row compares when the array is built: equal holds the result and expected the required
    // outcome. Some rows pair a canonical respelling with a real change, so the real change must
    // still make the records unequal.
    const struct {
        const char* name;
        bool equal;
        bool expected;
    } cases[] = {
        {"session, decomposed conversation",
         session == with(session, [&](auto& s) { s.conversationId = decomposed; }), true},
        {"session, other token", session == with(session, [](auto& s) { s.sessionToken = "u"; }),
         false},
        {"session, accent dropped",
         session == with(session, [](auto& s) { s.conversationId = "Cafe"; }), false},
        {"prefill, decomposed name and field key and value",
         prefill == with(prefill,
                         [&](auto& p) {
                             p.name = decomposed;
                             p.fields = std::map<std::string, JSONValue>{{decomposed, decomposed}};
                         }),
         true},
        {"prefill, other e-mail",
         prefill == with(prefill, [](auto& p) { p.email = "a@b.example"; }), false},
        {"input, decomposed message and prefill",
         input == with(input,
                       [&](auto& i) {
                           i.message = decomposed;
                           // prefill is set in input, so it can be written through directly.
                           i.prefill->name = decomposed;
                       }),
         true},
        {"input, decomposed message, other time zone",
         input == with(input,
                       [&](auto& i) {
                           i.message = decomposed;
                           i.timeZone = "Europe/Paris";
                       }),
         false},
        {"input, prefill differs",
         input == with(input, [](auto& i) { i.prefill->subject = "Order"; }), false},
        {"input, compatibility form is no canonical form",
         with(input, [](auto& i) { i.message = "fi"; }) ==
             with(input, [](auto& i) { i.message = "\ufb01"; }),
         false},
        {"input, Angstrom sign and A with ring",
         with(input, [](auto& i) { i.message = "\u212b"; }) ==
             with(input, [](auto& i) { i.message = "\u00c5"; }),
         true},
        {"draft, decomposed file name",
         draft == with(draft, [&](auto& d) { d.fileName = decomposed + ".txt"; }), true},
        {"draft, decomposed file name, other bytes",
         draft == with(draft,
                       [&](auto& d) {
                           d.fileName = decomposed + ".txt";
                           d.data = {1, 3};
                       }),
         false},
        {"draft, other kind", draft == with(draft, [](auto& d) { d.kind = "pdf"; }), false},
        {"intent, decomposed address",
         intent == with(intent,
                        [&](auto& i) { i.uploadUrl = "https://files.example.com/" + decomposed; }),
         true},
        {"intent, other expiry",
         intent == with(intent, [](auto& i) { i.expiresAt = "2026-01-02T03:04:06Z"; }), false},
    };
    // Each row's name is streamed into the output, so a failing comparison can be traced to its
    // case.
    for (const auto& c : cases) {
        EXPECT_EQ(c.equal, c.expected) << c.name;
    }
}

} // namespace
} // namespace velmora
