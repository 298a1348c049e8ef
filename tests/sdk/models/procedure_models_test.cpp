/*
 * Checks the JSON coding of conversation form, procedure and commerce records. Each value
 * round-trips through a fixed JSON text whose keys follow the order of its aggregate initializer.
 * Absent optionals are left out and null decodes as absent. Decoding reports an error kind and a
 * path for missing, null or mistyped values, and equality compares every field. The shared record
 * coding support supplies expectStableRoundTrip, decodeJSON, encodeJSON, expectDecodingFailures,
 * decodingFailure and failed. kEmailField and kEmailFieldJSON are shared between tests.
 */
#include "velmora/decoding_error.hpp"
#include "velmora/procedure_models.hpp"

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

// The positional fields follow the key order of kEmailFieldJSON: id, name, type, options,
// required, conditions and value. The single condition is an arbitrary JSON object.
const VelmoraConversationFormField kEmailField{"f1",
                                               "email",
                                               "email",
                                               {},
                                               true,
                                               {JSONValue(JSONValue::Object{{"when", "always"}})},
                                               JSONValue("ada@example.com")};
const std::string kEmailFieldJSON =
    R"({"id":"f1","name":"email","type":"email","options":[],"required":true,"conditions":[{"when":"always"}],"value":"ada@example.com"})";

TEST(ProcedureRecordsTest, EveryRecordEncodesInDeclarationOrderAndRoundTrips) {
    expectStableRoundTrip(kEmailField, kEmailFieldJSON);
    // value is nullopt, so the expected text has no value key at all, while the empty conditions
    // list is still written as [].
    const VelmoraConversationFormField topic{"f2",  "topic", "select",    {"Billing", "Shipping"},
                                             false, {},      std::nullopt};
    const std::string topicJSON =
        R"({"id":"f2","name":"topic","type":"select","options":["Billing","Shipping"],"required":false,"conditions":[]})";
    expectStableRoundTrip(topic, topicJSON);

    expectStableRoundTrip(
        VelmoraConversationForm{"fr_1", "Contact", "Send", "pending", {kEmailField, topic}},
        R"({"requestId":"fr_1","name":"Contact","submitLabel":"Send","status":"pending","fields":[)" +
            kEmailFieldJSON + "," + topicJSON + "]}");
    // Empty strings and an empty field list are written out, not omitted.
    expectStableRoundTrip(
        VelmoraConversationForm{"fr_2", "", "", "submitted", {}},
        R"({"requestId":"fr_2","name":"","submitLabel":"","status":"submitted","fields":[]})");

    expectStableRoundTrip(VelmoraFormSubmission{true, "fr_1", "submitted"},
                          R"({"ok":true,"requestId":"fr_1","status":"submitted"})");

    // Every action input field is set here, and the slash in the time zone is expected escaped as
    // \/ in the encoded text.
    expectStableRoundTrip(
        VelmoraProcedureActionInput{"calendar_date", "2026-03-01", "key-1", "proc_1", "fr-FR",
                                    "wr_1", "2026-01-02T03:04:05Z", "step_1", "param_1",
                                    "Europe/Paris", true},
        R"({"action":"calendar_date","value":"2026-03-01","idempotencyKey":"key-1","procedureId":"proc_1","locale":"fr-FR","runId":"wr_1","expectedUpdatedAt":"2026-01-02T03:04:05Z","stepId":"step_1","parameterId":"param_1","timeZone":"Europe\/Paris","nativeCommerceUi":true})");
    // Designated initializers leave the optional fields unset and they vanish from the JSON, while
    // nativeCommerceUi set to false is still written.
    expectStableRoundTrip(
        VelmoraProcedureActionInput{
            .action = "back", .value = "", .idempotencyKey = "key-2", .nativeCommerceUi = false},
        R"({"action":"back","value":"","idempotencyKey":"key-2","nativeCommerceUi":false})");

    expectStableRoundTrip(VelmoraProcedureActionResult{false, "s1"},
                          R"({"ok":false,"sessionId":"s1"})");

    // -9007199254740993 is 2^53 + 1 in magnitude and has no exact double, so an exact round trip
    // shows quantities are kept as 64-bit integers.
    const VelmoraCommerceSelection selection{
        "store_1", "order_9",
        std::vector<VelmoraCommerceLineItemSelection>{{"li_1", 2}, {"li_2", -9007199254740993}}};
    const std::string selectionJSON =
        R"({"storeReference":"store_1","orderReference":"order_9","lineItems":[{"lineItemReference":"li_1","quantity":2},{"lineItemReference":"li_2","quantity":-9007199254740993}]})";
    expectStableRoundTrip(selection, selectionJSON);
    // A zero quantity is accepted and written.
    expectStableRoundTrip(VelmoraCommerceLineItemSelection{"li_1", 0},
                          R"({"lineItemReference":"li_1","quantity":0})");
    // The selection nests as a full object under the selection key.
    expectStableRoundTrip(VelmoraCommerceProposalInput{"shopify_order_cancel", selection},
                          R"({"actionId":"shopify_order_cancel","selection":)" + selectionJSON +
                              "}");

    expectStableRoundTrip(
        VelmoraCommerceProposalResult{"proposed", "prop_1", "shopify_order_cancel", "ok",
                                      "2026-01-02T03:14:05Z"},
        R"({"state":"proposed","proposalId":"prop_1","actionId":"shopify_order_cancel","code":"ok","confirmationExpiresAt":"2026-01-02T03:14:05Z"})");
    expectStableRoundTrip(
        VelmoraCommerceConfirmationResult{"confirmed", "prop_1", "shopify_order_cancel",
                                          "succeeded", "ok"},
        R"({"state":"confirmed","proposalId":"prop_1","actionId":"shopify_order_cancel","executionState":"succeeded","code":"ok"})");
    // Only state is required; the other four fields are optional and omitted when unset.
    expectStableRoundTrip(VelmoraCommerceConfirmationResult{.state = "expired"},
                          R"({"state":"expired"})");
}

TEST(ProcedureRecordsTest, OptionalsLeftOutWhenAbsentAndNullReadsAsAbsent) {
    const std::string field =
        R"("id":"f","name":"n","type":"text","options":[],"required":false,"conditions":[])";
    // A missing value and an explicit null both read as nullopt, and re-encoding drops the key, so
    // a null is not preserved.
    const auto withoutValue = decodeJSON<VelmoraConversationFormField>("{" + field + "}");
    const auto withNullValue =
        decodeJSON<VelmoraConversationFormField>("{" + field + R"(,"value":null})");
    EXPECT_EQ(withoutValue.value, std::nullopt);
    EXPECT_EQ(withNullValue.value, std::nullopt);
    EXPECT_EQ(encodeJSON(withNullValue), "{" + field + "}");
    // A null inside a list of JSON values is kept.
    const auto nullCondition =
        decodeJSON<VelmoraConversationFormField>("{" + field + R"(,"conditions":[null]})");
    // conditions holds raw JSON values, so the null element survives as one entry instead of being
    // dropped like an absent optional.
    ASSERT_EQ(nullCondition.conditions.size(), 1u);
    EXPECT_TRUE(nullCondition.conditions[0].isNull());

    // Unset lineItems omits the key, and a null lineItems decodes back to nullopt.
    EXPECT_EQ(encodeJSON(VelmoraCommerceSelection{"store_1", "order_9", std::nullopt}),
              R"({"storeReference":"store_1","orderReference":"order_9"})");
    EXPECT_EQ(decodeJSON<VelmoraCommerceSelection>(
                  R"({"storeReference":"s","orderReference":"o","lineItems":null})")
                  .lineItems,
              std::nullopt);

    // An input with only the three required fields encodes with just those keys.
    EXPECT_EQ(encodeJSON(VelmoraProcedureActionInput{
                  .action = "start", .value = "", .idempotencyKey = "key-1"}),
              R"({"action":"start","value":"","idempotencyKey":"key-1"})");

    // A null optional and an unknown nested key both decode without error, giving a result equal
    // to one with only state set.
    EXPECT_EQ(decodeJSON<VelmoraCommerceProposalResult>(
                  R"({"state":"rejected","proposalId":null,"unknown":{"a":1}})"),
              VelmoraCommerceProposalResult{.state = "rejected"});
}

TEST(ProcedureRecordsTest, DecodingRefusesMissingNullAndMistypedValues) {
    // Shared prefix without options, required and conditions, so each case can add or break one of
    // them.
    const std::string field = R"("id":"f","name":"n","type":"text")";
    // keyNotFound marks a missing key, and valueNotFound a null in a required field such as
    // conditions or state. typeMismatch marks a wrong JSON type, with no coercion of "true" or 1
    // to a bool or "2" to a number. dataCorrupted marks a number that is not whole or, like
    // 9223372036854775808 (2^63), exceeds the signed 64-bit range. Paths index arrays as [n], join
    // nested keys with dots, and are empty for the root.
    expectDecodingFailures({
        {"form field without options", decodingFailure<VelmoraConversationFormField>,
         "{" + field + R"(,"required":true,"conditions":[]})",
         failed(Kind::keyNotFound, "options")},
        {"form field option not text", decodingFailure<VelmoraConversationFormField>,
         "{" + field + R"(,"options":["a",1],"required":true,"conditions":[]})",
         failed(Kind::typeMismatch, "options[1]")},
        {"form field required as text", decodingFailure<VelmoraConversationFormField>,
         "{" + field + R"(,"options":[],"required":"true","conditions":[]})",
         failed(Kind::typeMismatch, "required")},
        {"form field required as a number", decodingFailure<VelmoraConversationFormField>,
         "{" + field + R"(,"options":[],"required":1,"conditions":[]})",
         failed(Kind::typeMismatch, "required")},
        {"form field conditions null", decodingFailure<VelmoraConversationFormField>,
         "{" + field + R"(,"options":[],"required":true,"conditions":null})",
         failed(Kind::valueNotFound, "conditions")},
        {"form with a broken field", decodingFailure<VelmoraConversationForm>,
         R"({"requestId":"r","name":"n","submitLabel":"s","status":"p","fields":[{"id":"f"}]})",
         failed(Kind::keyNotFound, "fields[0].name")},
        {"submission ok missing", decodingFailure<VelmoraFormSubmission>,
         R"({"requestId":"r","status":"s"})", failed(Kind::keyNotFound, "ok")},
        {"procedure input flag as text", decodingFailure<VelmoraProcedureActionInput>,
         R"({"action":"start","value":"","idempotencyKey":"k","nativeCommerceUi":"true"})",
         failed(Kind::typeMismatch, "nativeCommerceUi")},
        {"procedure input value as number", decodingFailure<VelmoraProcedureActionInput>,
         R"({"action":"answer","value":3,"idempotencyKey":"k"})",
         failed(Kind::typeMismatch, "value")},
        {"procedure result without session", decodingFailure<VelmoraProcedureActionResult>,
         R"({"ok":true})", failed(Kind::keyNotFound, "sessionId")},
        {"quantity not whole", decodingFailure<VelmoraCommerceLineItemSelection>,
         R"({"lineItemReference":"l","quantity":2.5})", failed(Kind::dataCorrupted, "quantity")},
        {"quantity beyond 64 bits", decodingFailure<VelmoraCommerceLineItemSelection>,
         R"({"lineItemReference":"l","quantity":9223372036854775808})",
         failed(Kind::dataCorrupted, "quantity")},
        {"quantity as text", decodingFailure<VelmoraCommerceLineItemSelection>,
         R"({"lineItemReference":"l","quantity":"2"})", failed(Kind::typeMismatch, "quantity")},
        {"proposal input with a broken line", decodingFailure<VelmoraCommerceProposalInput>,
         R"({"actionId":"a","selection":{"storeReference":"s","orderReference":"o","lineItems":[{"quantity":1}]}})",
         failed(Kind::keyNotFound, "selection.lineItems[0].lineItemReference")},
        {"proposal input without selection", decodingFailure<VelmoraCommerceProposalInput>,
         R"({"actionId":"a"})", failed(Kind::keyNotFound, "selection")},
        {"proposal result without state", decodingFailure<VelmoraCommerceProposalResult>,
         R"({"proposalId":"p"})", failed(Kind::keyNotFound, "state")},
        {"confirmation result with null state", decodingFailure<VelmoraCommerceConfirmationResult>,
         R"({"state":null})", failed(Kind::valueNotFound, "state")},
        {"record given as a string", decodingFailure<VelmoraCommerceConfirmationResult>,
         R"("confirmed")", failed(Kind::typeMismatch, "")},
    });
}

TEST(ProcedureRecordsTest, EqualityComparesEveryField) {
    VelmoraConversationFormField optionalEmail = kEmailField;
    optionalEmail.required = false;
    // Changing only required is enough to break equality.
    EXPECT_NE(optionalEmail, kEmailField);

    // JSON objects compare by content, not insertion order, so these two values with keys b,a and
    // a,b are equal.
    VelmoraConversationFormField reorderedValue = kEmailField;
    reorderedValue.value = JSONValue(JSONValue::Object{{"b", 1}, {"a", 2}});
    VelmoraConversationFormField sameValue = kEmailField;
    sameValue.value = JSONValue(JSONValue::Object{{"a", 2}, {"b", 1}});
    EXPECT_EQ(reorderedValue, sameValue);

    // nativeCommerceUi is optional, so leaving it unset and setting it to false give different
    // values.
    const VelmoraProcedureActionInput base{
        .action = "start", .value = "", .idempotencyKey = "key-1"};
    VelmoraProcedureActionInput flagFalse = base;
    flagFalse.nativeCommerceUi = false;
    EXPECT_NE(base, flagFalse);

    // An absent line list differs from an empty one, and that difference carries into a proposal
    // input holding the selection.
    const VelmoraCommerceSelection noLines{"s", "o", std::nullopt};
    const VelmoraCommerceSelection emptyLines{"s", "o",
                                              std::vector<VelmoraCommerceLineItemSelection>{}};
    EXPECT_NE(noLines, emptyLines);
    EXPECT_NE((VelmoraCommerceProposalInput{"a", noLines}),
              (VelmoraCommerceProposalInput{"a", emptyLines}));
}

} // namespace
} // namespace velmora
