/*
 * Checks that equality on many SDK record types, and the lookups and uniqueness checks in the
 * stores and the form contract, treat canonically equivalent UTF-8 texts as one text while keeping
 * different texts, and texts that are not valid UTF-8, apart. Each case is a builder or lambda
 * taking text arguments, and a shared loop feeds it the same fixed pairs of spellings. Store calls
 * are driven to completion with `testing::run`.
 */
#include "support/run_to_end.hpp"
#include "velmora/conversation_form_contract.hpp"
#include "velmora/durable_records.hpp"
#include "velmora/error.hpp"
#include "velmora/host_actions.hpp"
#include "velmora/procedure_models.hpp"
#include "velmora/stores.hpp"
#include "velmora/widget_appearance.hpp"
#include "velmora/widget_configuration.hpp"
#include "velmora/widget_content.hpp"
#include "velmora/widget_copy.hpp"
#include "velmora/widget_design_profile.hpp"
#include "velmora/widget_raw_appearance.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace velmora {
namespace {

// "Café" with a precomposed é, the same text with "e" and a combining acute accent, and a
// different text.
const std::string kComposed = "Caf\xC3\xA9";
// Canonically equivalent to kComposed but with different bytes, so a byte-for-byte comparison
// would call the two unequal.
const std::string kDecomposed = "Cafe\xCC\x81";
// Also the byte prefix of kDecomposed; the loops compare it only against kComposed.
const std::string kOther = "Cafe";

// Builds two records that differ only in the text given to each, and compares them.
struct RecordCase {
    // Printed by SCOPED_TRACE so a failing expectation names its record.
    const char* name;
    // Called with two texts; builds one record from each and returns that record type's operator==
    // result.
    std::function<bool(const std::string&, const std::string&)> equalWith;
};

// `build` is a plain function pointer, which is why every builder below is a captureless lambda
// turned into one with unary `+`.
template <class Record>
RecordCase recordCase(const char* name, Record (*build)(const std::string&)) {
    // The pointer is captured by value, so the returned case does not depend on any local.
    return {name,
            [build](const std::string& a, const std::string& b) { return build(a) == build(b); }};
}

// Most builders put the text into several fields, nested members or map keys. If any one of them
// compared bytes, composed against decomposed would come out unequal; the kOther check shows the
// text is compared at all.
TEST(RecordTextEqualityTest, CanonicallyEquivalentTextsAreEqualAndOtherTextsAreNot) {
    const std::vector<RecordCase> cases = {
        recordCase<VelmoraConversationForm>(
            "form field option",
            +[](const std::string& t) {
                // The text is one of the select field's options, next to "Tea".
                return VelmoraConversationForm{
                    "r",
                    "Order",
                    "Send",
                    "open",
                    {VelmoraConversationFormField{
                        "f", "Drink", "select", {t, "Tea"}, true, {}, {}}}};
            }),
        recordCase<VelmoraConversationFormField>(
            "form field value",
            +[](const std::string& t) {
                // The text is both the field's label and its JSON value.
                return VelmoraConversationFormField{"f", t, "text", {}, false, {}, JSONValue(t)};
            }),
        recordCase<VelmoraProcedureActionInput>(
            "procedure answer",
            +[](const std::string& t) {
                // The text goes into both value and stepId, so both must compare as text.
                VelmoraProcedureActionInput input;
                input.action = "answer";
                input.value = t;
                input.idempotencyKey = "key";
                input.stepId = t;
                return input;
            }),
        recordCase<VelmoraCommerceProposalInput>(
            "commerce selection",
            +[](const std::string& t) {
                // The text sits in the selection's innermost list, paired with the number 1.
                return VelmoraCommerceProposalInput{
                    "refund", VelmoraCommerceSelection{"s", "1001", {{{t, 1}}}}};
            }),
        recordCase<VelmoraWidgetRawAppearanceV2>(
            "raw appearance font",
            +[](const std::string& t) {
                VelmoraWidgetRawAppearanceV2::Tokens tokens;
                tokens.fontFamily = t;
                // The optional palette must hold a value before the next line writes through `->`.
                tokens.light = VelmoraWidgetRawPalette{};
                tokens.light->surface = t;
                VelmoraWidgetRawAppearanceV2 appearance;
                appearance.tokens = tokens;
                return appearance;
            }),
        recordCase<VelmoraWidgetTypography>(
            "resolved typography",
            +[](const std::string& t) {
                // Only the first member carries the text; 16 and 1.5 stay the same in both
                // records.
                return VelmoraWidgetTypography{t, 16, 1.5};
            }),
        recordCase<VelmoraWidgetExperienceInput>(
            "profile copy text and key",
            +[](const std::string& t) {
                VelmoraWidgetExperienceInput profile;
                profile.schemaVersion = 2;
                profile.locale = "fr";
                // The text is a copy value under "panel.title" and also a key of its own, so map
                // keys must compare as text too.
                profile.copy = std::map<std::string, std::string>{{"panel.title", t}, {t, "x"}};
                return profile;
            }),
        recordCase<VelmoraWidgetCopy>(
            "locale copy",
            +[](const std::string& t) {
                // Built through the JSON decoder rather than directly; none of the three texts
                // holds a quote or backslash, so splicing one in keeps the JSON valid.
                return decodeJSON<VelmoraWidgetCopy>(R"({"values":{"panel.title":")" + t + "\"}}");
            }),
        recordCase<VelmoraHostActionCompletion>(
            "host action completion",
            +[](const std::string& t) {
                return VelmoraHostActionCompletion{
                    "har_1", "open", {true, VelmoraHostActionStatus::completed, {}, t, {}}};
            }),
        recordCase<VelmoraWidgetVoiceSettings>(
            "voice settings",
            +[](const std::string& t) {
                // The text is both the chosen language and the only offered one.
                return VelmoraWidgetVoiceSettings{true, t, {t}};
            }),
        recordCase<VelmoraWidgetAvailability>(
            "availability",
            +[](const std::string& t) {
                VelmoraWidgetAvailability availability;
                availability.timezone = t;
                // The text is the holiday entry's second member, next to a fixed date string.
                availability.holidays = {{"2026-12-25", t}};
                availability.messageKeys.busy = t;
                return availability;
            }),
        recordCase<VelmoraWidgetContentSnapshot>(
            "help content",
            +[](const std::string& t) {
                // The text is spread through a workflow option, including a JSON map entry and a
                // prefill, and the step, behavior, FAQ and workflow built from it.
                VelmoraWidgetContentWorkflowOption option{t,
                                                          "k",
                                                          {{t, JSONValue(t)}},
                                                          "next",
                                                          t,
                                                          {},
                                                          VelmoraWidgetContentPrefill{t, {}, {}}};
                VelmoraWidgetContentWorkflowStep step{"s", "choice", t, {}, {option}, {}};
                VelmoraWidgetContentBehavior behavior;
                behavior.mode = t;
                behavior.faq = {{"f", t, "b", "message", {}, {}, {}}};
                behavior.workflows = {{"w", t, "d", "s", {step}}};
                // The final pair holds the text as both its key and its value.
                return VelmoraWidgetContentSnapshot{"fr", behavior, {{t, t}}};
            }),
        recordCase<VelmoraPendingSessionStart>(
            "pending session start",
            +[](const std::string& t) {
                // The text is both the record's first member and the session-start input's first
                // member.
                return VelmoraPendingSessionStart{
                    t, "key", Data{1}, VelmoraSessionStartInput{t, {}, {}, {}, {}, {}, {}}, "c"};
            }),
        recordCase<VelmoraPendingAttachmentSend>(
            "pending attachment send",
            +[](const std::string& t) {
                // The text is the third member and the first member of the single nested entry.
                return VelmoraPendingAttachmentSend{"a", "s", t, {}, {{t, std::nullopt, false}},
                                                    "c"};
            }),
        recordCase<VelmoraOutboxEntry>(
            "outbox entry",
            +[](const std::string& t) {
                // The text is both the entry's third member and the message text.
                return VelmoraOutboxEntry{"id", "a", t, Data{1}, {.text = t}, "c", 0};
            }),
        recordCase<VelmoraPendingAttachmentOperation>(
            "pending attachment operation",
            +[](const std::string& t) {
                // The text is the first member, the message text and the ninth member.
                return VelmoraPendingAttachmentOperation{
                    t,   VelmoraPendingAttachmentOperationKind::message,
                    "k", Data{1},
                    {},  VelmoraMessageInput{.text = t},
                    {},  "s",
                    t,   "c"};
            }),
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Two spellings of one text make equal records.
        EXPECT_TRUE(c.equalWith(kComposed, kDecomposed));
        // Equality is reflexive for the decomposed spelling.
        EXPECT_TRUE(c.equalWith(kDecomposed, kDecomposed));
        // A different text makes unequal records.
        EXPECT_FALSE(c.equalWith(kComposed, kOther));
    }
}

// Every form built here has the same identifier, titles and "pending" status; only its fields
// vary.
VelmoraConversationForm formWith(std::vector<VelmoraConversationFormField> fields) {
    return {"r", "Order", "Send", "pending", std::move(fields)};
}

// Each field is labelled "Choice", is not required and has no initial value.
VelmoraConversationFormField choiceField(std::string id, std::string type,
                                         std::vector<std::string> options,
                                         std::vector<JSONValue> conditions = {}) {
    return {std::move(id),         "Choice", std::move(type), std::move(options), false,
            std::move(conditions), {}};
}

// True when submissionValues accepts the values. A thrown VelmoraError becomes false; any other
// exception propagates.
bool submits(const VelmoraConversationForm& form, const std::map<std::string, JSONValue>& values) {
    try {
        ConversationFormContract::submissionValues(form, values);
        return true;
    } catch (const VelmoraError&) {
        return false;
    }
}

// Wherever a text is looked up or must be unique, two spellings of one text are one text.
// Each case answers whether `a` and `b` were taken for the same text.
TEST(RecordTextEqualityTest, LookupsAndUniquenessCompareTextsAsText) {
    using Same = std::function<bool(const std::string& a, const std::string& b)>;
    // Each lambda returns true when the code under test treated `a` and `b` as the same text.
    // Where sameness shows up as a refusal, the lambda negates the result.
    const std::vector<std::pair<const char*, Same>> cases = {
        {"voice language offered",
         [](const std::string& a, const std::string& b) {
             // Available only if language `a` is among the offered {"en", b}.
             return VelmoraWidgetVoiceSettings{true, a, {"en", b}}.isAvailable();
         }},
        {"attachment operation updated under its scope",
         [](const std::string& a, const std::string& b) {
             // The stored operation's first member is its account scope, here `a`.
             const VelmoraPendingAttachmentOperation stored{
                 a,   VelmoraPendingAttachmentOperationKind::message,
                 "k", Data{1},
                 {},  VelmoraMessageInput{.text = "hi"},
                 {},  "s",
                 {},  "c"};
             auto candidate = stored;
             candidate.accountScope = b;
             candidate.messageId = "m";
             // The candidate differs only by its scope spelling and by gaining a message id "m",
             // so an allowed update means the two scopes matched.
             return candidate.canUpdate(stored);
         }},
        {"session kept under its scope",
         [](const std::string& a, const std::string& b) {
             VelmoraMemorySessionStore store;
             testing::run(store.save(VelmoraSession{"s", "c", "t", {}, {}}, a));
             // A session saved under scope `a` must be found under `b`.
             const bool found = testing::run(store.load(b)).has_value();
             testing::run(store.remove(b));
             // Removing under `b` must delete the session saved under `a`.
             return found && !testing::run(store.load(a));
         }},
        {"pending start kept under its scope",
         [](const std::string& a, const std::string& b) {
             VelmoraMemoryPendingSessionStartStore store;
             testing::run(store.save(VelmoraPendingSessionStart{
                 a, "k", Data{1}, VelmoraSessionStartInput{"hi", {}, {}, {}, {}, {}, {}}, "c"}));
             // The pending start is saved with scope `a` inside it and looked up under `b`.
             return testing::run(store.load(b)).has_value();
         }},
        {"outbox entry kept under its id",
         [](const std::string& a, const std::string& b) {
             VelmoraMemoryOutbox outbox;
             const VelmoraOutboxEntry entry{a, "scope", "s", Data{1}, {.text = "hi"}, "c", 0};
             testing::run(outbox.save(entry));
             auto again = entry;
             again.id = b;
             again.attempts = 1;
             // Saving with id `b` and one more attempt must replace the entry saved with id `a`
             // instead of adding a second one.
             testing::run(outbox.save(again));
             const bool replaced = testing::run(outbox.load()).size() == 1;
             testing::run(outbox.remove(b));
             // Removing by `b` must then leave the outbox empty.
             return replaced && testing::run(outbox.load()).empty();
         }},
        {"select option",
         [](const std::string& a, const std::string& b) {
             // A value spelled `b` must be accepted for a select whose only option is spelled `a`.
             return submits(formWith({choiceField("f", "select", {a})}), {{"f", JSONValue(b)}});
         }},
        {"multi-select choice given twice",
         [](const std::string& a, const std::string& b) {
             // Picking `a` and `b` is refused as a repeated choice only when they are one text;
             // with kOther the two picks differ and are accepted.
             return !submits(formWith({choiceField("f", "multi_select", {a, b})}),
                             {{"f", JSONValue(JSONValue::Array{a, b})}});
         }},
        {"field identifier given twice",
         [](const std::string& a, const std::string& b) {
             // Two fields whose ids are one text make the form invalid, so an empty submission is
             // refused.
             return !submits(
                 formWith({choiceField(a, "select", {"x"}), choiceField(b, "select", {"x"})}), {});
         }},
        {"value keyed by its field",
         [](const std::string& a, const std::string& b) {
             // A value keyed `b` must reach field `a`; the kOther case is expected to fail, so a
             // key naming no field is refused.
             return submits(formWith({choiceField(a, "select", {"x"})}), {{b, JSONValue("x")}});
         }},
        {"condition naming its field",
         [](const std::string& a, const std::string& b) {
             const JSONValue condition(JSONValue::Object{{"fieldId", b}, {"operator", "exists"}});
             const auto form = formWith({choiceField(a, "select", {"x"}),
                                         choiceField("shown", "select", {"y"}, {condition})});
             // Both fields are visible only if the condition's fieldId `b` found the value given
             // under `a`.
             return ConversationFormContract::visibleFields(form, {{a, JSONValue("x")}}).size() ==
                    2;
         }},
        {"initial value overwritten by a later field",
         [](const std::string& a, const std::string& b) {
             auto first = choiceField(a, "select", {"x"});
             first.value = JSONValue("x");
             auto second = choiceField(b, "select", {"y"});
             second.value = JSONValue("y");
             // Initial values keyed `a` and `b` collapse to one entry, the later field's, when the
             // ids are one text.
             return ConversationFormContract::initialValues(formWith({first, second})).size() == 1;
         }},
    };
    for (const auto& [name, same] : cases) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(same(kComposed, kDecomposed));
        // Identical bytes must also count as the same text.
        EXPECT_TRUE(same(kComposed, kComposed));
        EXPECT_FALSE(same(kComposed, kOther));
    }
}

// "Caf\xE9" is not valid UTF-8; it must differ from the text holding a real U+FFFD, so invalid
// bytes are not replaced before comparing.
TEST(RecordTextEqualityTest, TextsThatAreNotValidUTF8EqualOnlyTheSameBytes) {
    VelmoraWidgetTypography a{"Caf\xE9", 16, 1.5};
    VelmoraWidgetTypography b{"Caf\xEF\xBF\xBD", 16, 1.5}; // U+FFFD, what a decoder would make
    EXPECT_EQ(a, a);
    EXPECT_NE(a, b);
}

} // namespace
} // namespace velmora
