/*
 * Tests VelmoraWidgetContentValidation, which accepts widget content through three entries: a
 * decoded VelmoraWidgetContentResponse, raw bytes and a parsed JSONValue object. It returns a
 * snapshot for valid content and throws the error kContentError for the invalid content tried
 * here. kContent is a valid answer; each case edits a fresh parse of it in place through the
 * accessor helpers, and runCases runs the result through all three entries. The typed result may
 * differ from the raw ones, because decoding turns some explicit nulls into absent values that the
 * raw checks still refuse, while bytes and object must agree. The tests cover locale, size limits,
 * identifiers and references, referenced message keys, several spellings of one key, malformed raw
 * input and article identifiers.
 */
#include "velmora/widget_content_validation.hpp"

#include "detail/json/json.hpp"
#include "detail/json/json_codec.hpp"
#include "velmora/error.hpp"

#include <gtest/gtest.h>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <cmath>
#include <functional>
#include <variant>

namespace velmora {
namespace {

namespace json = detail::json;

// Two FAQ entries: one starts wf-1 with a prefill, and one has no action. Two workflows: wf-1 has
// a question step with a next-step and a host-action option, plus a handoff step, and wf-2 has one
// answer step whose options are null. Each referenced key has a non-empty message, and "unused" is
// empty and referenced by nothing.
constexpr const char* kContent = R"({
  "ok": true,
  "locale": "en",
  "behavior": {
    "enabled": true, "mode": "guided", "showHomeContact": true, "showFaqFirst": false,
    "faqSectionTitleKey": "faq.title", "workflowSectionTitleKey": "wf.title",
    "contactFallbackLabelKey": "contact.label", "operatorEscalationLabelKey": "operator.label",
    "faq": [
      {"id": "faq-1", "titleKey": "faq.1.q", "bodyKey": "faq.1.a", "action": "start-workflow",
       "actionLabelKey": "faq.1.action", "workflowId": "wf-1",
       "prefill": {"subjectKey": "prefill.subject", "messageKey": "prefill.message",
                   "productArea": "billing"}},
      {"id": "faq-2", "titleKey": "faq.2.q", "bodyKey": "faq.2.a", "action": "none"}
    ],
    "workflows": [
      {"id": "wf-1", "titleKey": "wf.1.title", "descriptionKey": "wf.1.desc",
       "initialStepId": "s1", "steps": [
        {"id": "s1", "type": "question", "promptKey": "wf.1.s1", "detailKey": "wf.1.s1.detail",
         "options": [
          {"id": "o1", "labelKey": "wf.1.o1", "labelValues": {"count": 3, "name": "Ada"},
           "action": "next-step", "nextStepId": "s2"},
          {"id": "o2", "labelKey": "wf.1.o2", "action": "host-action",
           "hostActionId": "open-orders", "prefill": {"productArea": "orders"}}
        ]},
        {"id": "s2", "type": "handoff", "promptKey": "wf.1.s2",
         "handoffReasonKey": "wf.1.s2.reason"}
      ]},
      {"id": "wf-2", "titleKey": "wf.2.title", "descriptionKey": "wf.2.desc",
       "initialStepId": "t1", "steps": [
        {"id": "t1", "type": "answer", "promptKey": "wf.2.t1", "options": null}
      ]}
    ]
  },
  "messages": {
    "faq.title": "FAQ", "wf.title": "Guides", "contact.label": "Contact us",
    "operator.label": "Talk to a person", "faq.1.q": "Where is my order?",
    "faq.1.a": "Check the tracking link.", "faq.1.action": "Start", "faq.2.q": "Refunds?",
    "faq.2.a": "Within 14 days.", "prefill.subject": "Order", "prefill.message": "Hi",
    "wf.1.title": "Order help", "wf.1.desc": "Find your order", "wf.1.s1": "What happened?",
    "wf.1.s1.detail": "Pick one", "wf.1.o1": "{count} items for {name}", "wf.1.o2": "Open orders",
    "wf.1.s2": "Connecting you", "wf.1.s2.reason": "Needs a person", "wf.2.title": "Returns",
    "wf.2.desc": "How returns work", "wf.2.t1": "Send it back.", "unused": ""
  }
})";

// Every call parses anew, so one case's edits never reach the next.
json::value base() {
    return detail::parseJSON(kContent);
}

// The accessors return references into the given root so that cases edit it in place; they assume
// kContent's shape.
json::object& behavior(json::value& root) {
    return root.at("behavior").as_object();
}
json::array& faq(json::value& root) {
    return behavior(root).at("faq").as_array();
}
json::array& workflows(json::value& root) {
    return behavior(root).at("workflows").as_array();
}
json::object& workflow(json::value& root, std::size_t w) {
    return workflows(root)[w].as_object();
}
json::array& steps(json::value& root, std::size_t w) {
    return workflow(root, w).at("steps").as_array();
}
json::object& step(json::value& root, std::size_t w, std::size_t s) {
    return steps(root, w)[s].as_object();
}
// options and option address the first step of the first workflow, s1 in wf-1.
json::array& options(json::value& root) {
    return step(root, 0, 0).at("options").as_array();
}
json::object& option(json::value& root, std::size_t o) {
    return options(root)[o].as_object();
}
json::object& messages(json::value& root) {
    return root.at("messages").as_object();
}

// The result holds count copies of unit, so a multi-byte unit gives count times its byte length;
// the limit tests use this to reach lengths measured in UTF-16 units.
std::string repeated(std::string_view unit, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        out += unit;
    }
    return out;
}

// The error every entry is expected to throw for invalid content: code http, both optional parts
// empty, and this message.
const VelmoraError kContentError(VelmoraErrorCode::http, std::nullopt, std::nullopt,
                                 "Widget content response is invalid.");

enum class Result { pass, fail };

// Runs one entry; anything but success or the content error is a test failure.
template <class Run> Result outcome(Run run) {
    try {
        run();
        return Result::pass;
    } catch (const VelmoraError& error) {
        EXPECT_EQ(error, kContentError);
        return Result::fail;
    }
}

// A decoding failure counts as a refusal here, so a typed fail may come from the decoder or from
// validate; the expected locale defaults to "en".
Result typed(const json::value& root, const std::optional<std::string>& locale = "en") {
    VelmoraWidgetContentResponse response;
    try {
        response = decodeJSON<VelmoraWidgetContentResponse>(detail::writeJSON(root));
    } catch (const VelmoraDecodingError&) {
        return Result::fail;
    }
    return outcome([&] { VelmoraWidgetContentValidation::validate(response, locale); });
}

Result fromBytes(std::string_view text, const std::optional<std::string>& locale = "en") {
    const Data data(text.begin(), text.end());
    return outcome([&] { VelmoraWidgetContentValidation::validate(data, locale); });
}

// root passes through the JSONValue codec and must be a JSON object for this entry.
Result fromObject(const json::value& root, const std::optional<std::string>& locale = "en") {
    const auto value = detail::Codec<JSONValue>::decode(root, "");
    return outcome([&] { VelmoraWidgetContentValidation::validate(*value.ifObject(), locale); });
}

struct Case {
    std::string name;
    std::function<void(json::value&)> edit;
    Result typedResult;
    Result rawResult; // bytes and parsed-object entries
};

// Each case starts from a fresh base, and the bytes and object entries share one expected result,
// so they must agree case by case.
void runCases(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        auto root = base();
        c.edit(root);
        EXPECT_EQ(typed(root), c.typedResult) << c.name << " (typed)";
        EXPECT_EQ(fromBytes(detail::writeJSON(root)), c.rawResult) << c.name << " (bytes)";
        EXPECT_EQ(fromObject(root), c.rawResult) << c.name << " (object)";
    }
}

const Result P = Result::pass;
const Result F = Result::fail;

// Valid content yields its locale, both FAQ entries and every message, including the empty
// unreferenced one. Label values fill placeholders, with the number 3 written as "3.0". The typed
// entry with no expected locale returns exactly the response's locale, behavior and messages.
TEST(VelmoraWidgetContentValidationTest, ValidContentBecomesASnapshot) {
    const auto root = base();
    const Data data(std::string_view(kContent).begin(), std::string_view(kContent).end());
    const auto snapshot = VelmoraWidgetContentValidation::validate(data, std::string("en"));
    EXPECT_EQ(snapshot.locale, "en");
    EXPECT_EQ(snapshot.behavior.faq.size(), 2u);
    EXPECT_EQ(snapshot.messages.at("unused"), "");
    EXPECT_EQ(
        snapshot.text("wf.1.o1", snapshot.behavior.workflows[0].steps[0].options[0].labelValues),
        "3.0 items for Ada");
    const auto response = decodeJSON<VelmoraWidgetContentResponse>(kContent);
    EXPECT_EQ(
        VelmoraWidgetContentValidation::validate(response, std::nullopt),
        (VelmoraWidgetContentSnapshot{response.locale, response.behavior, response.messages}));
}

// Each row sets the answer's locale and passes an expected locale. Of the texts tried, en, uk, de
// and es are accepted and fr is not. An expected locale must equal the answer's exactly, so
// "en-US" or "EN" against "en" is refused, and "EN" fails even when expected.
TEST(VelmoraWidgetContentValidationTest, LocaleAndFlag) {
    struct LocaleCase {
        std::string locale;
        std::optional<std::string> expected;
        Result result;
    };
    const LocaleCase cases[] = {
        {"en", std::nullopt, P}, {"uk", std::nullopt, P}, {"de", std::nullopt, P},
        {"es", std::nullopt, P}, {"es", "es", P},         {"fr", std::nullopt, F},
        {"fr", "fr", F},         {"en", "en-US", F},      {"en", "EN", F},
        {"EN", "EN", F},         {"de", "en", F},
    };
    for (const auto& c : cases) {
        auto root = base();
        root.as_object()["locale"] = c.locale;
        EXPECT_EQ(typed(root, c.expected), c.result) << c.locale;
        EXPECT_EQ(fromBytes(detail::writeJSON(root), c.expected), c.result) << c.locale;
    }
    auto root = base();
    // An answer with ok set to false is refused by the typed and object entries alike.
    root.as_object()["ok"] = false;
    EXPECT_EQ(typed(root), F);
    EXPECT_EQ(fromObject(root), F);
}

// Each limit is tested on both sides: 2048 messages, 160 UTF-16 units for keys and identifiers,
// 100000 units for a message text, 256 FAQ entries, 64 workflows, 64 steps in one workflow, 64
// options in one step, and 2000 units for a label value. Lengths count UTF-16 units, so 80
// two-unit emoji reach the 160 limit. Empty keys and identifiers are refused, and a label value
// must be a string or a number.
TEST(VelmoraWidgetContentValidationTest, LimitsAtTheirBoundaries) {
    // Adds "extra.N" keys until the table holds total messages; N starts at the current size, so
    // the new keys never clash with each other.
    const auto addMessages = [](json::value& root, std::size_t total) {
        auto& table = messages(root);
        for (std::size_t i = table.size(); i < total; ++i) {
            table["extra." + std::to_string(i)] = "x";
        }
    };
    // Added entries use contact-support without a workflowId and reuse existing message keys, so
    // only their count can make the content fail.
    const auto addFAQ = [](json::value& root, std::size_t total) {
        for (std::size_t i = faq(root).size(); i < total; ++i) {
            faq(root).push_back(json::object{{"id", "f" + std::to_string(i)},
                                             {"titleKey", "faq.2.q"},
                                             {"bodyKey", "faq.2.a"},
                                             {"action", "contact-support"}});
        }
    };
    // Each copy of wf-2 gets a new id but keeps step id t1, and 64 workflows still pass, so step
    // ids need only differ within one workflow.
    const auto addWorkflows = [](json::value& root, std::size_t total) {
        for (std::size_t i = workflows(root).size(); i < total; ++i) {
            json::value copy = workflows(root)[1];
            copy.as_object()["id"] = "w" + std::to_string(i);
            workflows(root).push_back(copy);
        }
    };
    // Ids start at t2 because wf-2 already has t1, and every added step reuses a prompt message
    // that exists.
    const auto addSteps = [](json::value& root, std::size_t total) {
        for (std::size_t i = steps(root, 1).size(); i < total; ++i) {
            steps(root, 1).push_back(json::object{
                {"id", "t" + std::to_string(i + 1)}, {"type", "answer"}, {"promptKey", "wf.2.t1"}});
        }
    };
    // Added options use show-answer with nextStepId s2, which exists in wf-1, so only the count is
    // under test.
    const auto addOptions = [](json::value& root, std::size_t total) {
        for (std::size_t i = options(root).size(); i < total; ++i) {
            options(root).push_back(json::object{{"id", "x" + std::to_string(i)},
                                                 {"labelKey", "wf.1.o2"},
                                                 {"action", "show-answer"},
                                                 {"nextStepId", "s2"}});
        }
    };
    const std::string emoji = "\xF0\x9F\x98\x80"; // two UTF-16 units
    std::vector<Case> cases{
        {"2048 messages", [&](auto& r) { addMessages(r, 2048); }, P, P},
        {"2049 messages", [&](auto& r) { addMessages(r, 2049); }, F, F},
        {"message key of 160 units", [](auto& r) { messages(r)[repeated("k", 160)] = "x"; }, P, P},
        {"message key of 161 units", [](auto& r) { messages(r)[repeated("k", 161)] = "x"; }, F, F},
        {"message key of 80 emoji", [&](auto& r) { messages(r)[repeated(emoji, 80)] = "x"; }, P, P},
        {"message key of 81 emoji", [&](auto& r) { messages(r)[repeated(emoji, 81)] = "x"; }, F, F},
        {"empty message key", [](auto& r) { messages(r)[""] = "x"; }, F, F},
        {"message text of 100000 units",
         [](auto& r) { messages(r)["unused"] = repeated("t", 100000); }, P, P},
        {"message text of 100001 units",
         [](auto& r) { messages(r)["unused"] = repeated("t", 100001); }, F, F},
        {"message text of 50000 emoji",
         [&](auto& r) { messages(r)["unused"] = repeated(emoji, 50000); }, P, P},
        {"message text of 50001 emoji",
         [&](auto& r) { messages(r)["unused"] = repeated(emoji, 50001); }, F, F},
        {"256 FAQ entries", [&](auto& r) { addFAQ(r, 256); }, P, P},
        {"257 FAQ entries", [&](auto& r) { addFAQ(r, 257); }, F, F},
        {"64 workflows", [&](auto& r) { addWorkflows(r, 64); }, P, P},
        {"65 workflows", [&](auto& r) { addWorkflows(r, 65); }, F, F},
        {"64 steps", [&](auto& r) { addSteps(r, 64); }, P, P},
        {"65 steps", [&](auto& r) { addSteps(r, 65); }, F, F},
        {"64 options", [&](auto& r) { addOptions(r, 64); }, P, P},
        {"65 options", [&](auto& r) { addOptions(r, 65); }, F, F},
        {"identifier of 160 units",
         [](auto& r) { faq(r)[1].as_object()["id"] = repeated("i", 160); }, P, P},
        {"identifier of 161 units",
         [](auto& r) { faq(r)[1].as_object()["id"] = repeated("i", 161); }, F, F},
        {"empty identifier", [](auto& r) { faq(r)[1].as_object()["id"] = ""; }, F, F},
        {"section key of 161 units",
         [](auto& r) {
             behavior(r)["faqSectionTitleKey"] = repeated("s", 161);
             messages(r)[repeated("s", 161)] = "x";
         },
         F, F},
        {"hostActionId of 161 units",
         [](auto& r) { option(r, 1)["hostActionId"] = repeated("h", 161); }, F, F},
        {"productArea of 161 units",
         [](auto& r) { option(r, 1)["prefill"].as_object()["productArea"] = repeated("p", 161); },
         F, F},
        {"label value of 2000 units",
         [](auto& r) { option(r, 0)["labelValues"].as_object()["name"] = repeated("v", 2000); }, P,
         P},
        {"label value of 2001 units",
         [](auto& r) { option(r, 0)["labelValues"].as_object()["name"] = repeated("v", 2001); }, F,
         F},
        {"label value key of 160 units",
         [](auto& r) { option(r, 0)["labelValues"].as_object()[repeated("n", 160)] = 1; }, P, P},
        {"label value key of 161 units",
         [](auto& r) { option(r, 0)["labelValues"].as_object()[repeated("n", 161)] = 1; }, F, F},
        {"label value true",
         [](auto& r) { option(r, 0)["labelValues"].as_object()["name"] = true; }, F, F},
        {"label value null",
         [](auto& r) { option(r, 0)["labelValues"].as_object()["name"] = nullptr; }, F, F},
        {"label value object",
         [](auto& r) { option(r, 0)["labelValues"].as_object()["name"] = json::object{}; }, F, F},
        {"label value -2.5",
         [](auto& r) { option(r, 0)["labelValues"].as_object()["name"] = -2.5; }, P, P},
        {"empty label values", [](auto& r) { option(r, 0)["labelValues"] = json::object{}; }, P, P},
    };
    runCases(cases);
}

// Ids are compared in canonical form, so NFC and NFD spellings of one id collide. FAQ ids and
// workflow ids may coincide, and so may an option's and a step's. References also match
// canonically and must name something that exists, with nextStepId restricted to its own workflow.
// start-workflow needs a workflowId and none refuses one; next-step and show-answer need a
// nextStepId; host-action needs a hostActionId and refuses a nextStepId; next-step refuses a
// hostActionId.
TEST(VelmoraWidgetContentValidationTest, IdentifiersAndReferences) {
    const std::string nfc = "caf\xC3\xA9";
    const std::string nfd = "cafe\xCC\x81";
    // A workflow needs at least one step, and its initialStepId must name one of its own steps.
    // The last row turns s1 into an answer step that keeps its options, and that passes.
    runCases({
        {"duplicate FAQ ids", [](auto& r) { faq(r)[1].as_object()["id"] = "faq-1"; }, F, F},
        {"FAQ ids equal in NFC and NFD",
         [&](auto& r) {
             // Two FAQ ids that differ only in normalisation count as duplicates.
             faq(r)[0].as_object()["id"] = nfc;
             faq(r)[1].as_object()["id"] = nfd;
         },
         F, F},
        {"FAQ and workflow sharing an id", [](auto& r) { faq(r)[1].as_object()["id"] = "wf-1"; }, P,
         P},
        {"duplicate workflow ids", [](auto& r) { workflow(r, 1)["id"] = "wf-1"; }, F, F},
        {"duplicate step ids", [](auto& r) { step(r, 0, 1)["id"] = "s1"; }, F, F},
        {"duplicate option ids", [](auto& r) { option(r, 1)["id"] = "o1"; }, F, F},
        {"option and step sharing an id", [](auto& r) { option(r, 1)["id"] = "s1"; }, P, P},
        {"ids with spaces and non-ASCII letters",
         [&](auto& r) { faq(r)[1].as_object()["id"] = "an id " + nfc; }, P, P},
        {"start-workflow naming no workflow",
         [](auto& r) { faq(r)[0].as_object()["workflowId"] = "wf-9"; }, F, F},
        {"start-workflow without workflowId",
         [](auto& r) { faq(r)[0].as_object().erase("workflowId"); }, F, F},
        {"start-workflow naming the workflow in NFD",
         [&](auto& r) {
             // The reference in NFD finds the workflow whose id is stored in NFC.
             workflow(r, 0)["id"] = nfc;
             faq(r)[0].as_object()["workflowId"] = nfd;
         },
         P, P},
        {"action none with a workflowId",
         [](auto& r) { faq(r)[1].as_object()["workflowId"] = "wf-1"; }, F, F},
        {"unknown FAQ action", [](auto& r) { faq(r)[1].as_object()["action"] = "call"; }, F, F},
        {"unknown behaviour mode", [](auto& r) { behavior(r)["mode"] = "ai"; }, F, F},
        {"ai-assisted mode", [](auto& r) { behavior(r)["mode"] = "ai-assisted"; }, P, P},
        {"unknown step type", [](auto& r) { step(r, 0, 1)["type"] = "form"; }, F, F},
        {"show-answer without nextStepId",
         [](auto& r) {
             // show-answer needs a nextStepId just as next-step does.
             option(r, 0)["action"] = "show-answer";
             option(r, 0).erase("nextStepId");
         },
         F, F},
        {"handoff leading to a step", [](auto& r) { option(r, 0)["action"] = "handoff"; }, P, P},
        {"host-action with a nextStepId", [](auto& r) { option(r, 1)["nextStepId"] = "s2"; }, F, F},
        {"host-action without hostActionId", [](auto& r) { option(r, 1).erase("hostActionId"); }, F,
         F},
        {"next-step with a hostActionId", [](auto& r) { option(r, 0)["hostActionId"] = "x"; }, F,
         F},
        {"nextStepId in another workflow", [](auto& r) { option(r, 0)["nextStepId"] = "t1"; }, F,
         F},
        {"nextStepId naming no step", [](auto& r) { option(r, 0)["nextStepId"] = "s9"; }, F, F},
        {"initialStepId naming no step", [](auto& r) { workflow(r, 1)["initialStepId"] = "s1"; }, F,
         F},
        {"workflow without steps", [](auto& r) { workflow(r, 1)["steps"] = json::array{}; }, F, F},
        {"question step without options", [](auto& r) { step(r, 0, 0)["type"] = "answer"; }, P, P},
    });
}

// A key the content refers to, such as a section title, label, detail, reason, action label, or
// prefill subject or message, must name a non-empty message, found by canonical spelling.
// Unreferenced messages may be empty. productArea names no message, so kContent's "billing" passes
// with no message of that name.
TEST(VelmoraWidgetContentValidationTest, MessageKeysThatAreReferenced) {
    runCases({
        {"productArea naming no message", [](auto&) {}, P, P},
        {"prefill subjectKey naming no message",
         [](auto& r) { faq(r)[0].as_object()["prefill"].as_object()["subjectKey"] = "nope"; }, F,
         F},
        {"prefill messageKey naming an empty text",
         [](auto& r) { faq(r)[0].as_object()["prefill"].as_object()["messageKey"] = "unused"; }, F,
         F},
        {"option prefill subjectKey naming no message",
         [](auto& r) { option(r, 1)["prefill"].as_object()["subjectKey"] = "nope"; }, F, F},
        {"referenced text made empty", [](auto& r) { messages(r)["wf.1.s2.reason"] = ""; }, F, F},
        {"referenced key missing", [](auto& r) { messages(r).erase("faq.1.action"); }, F, F},
        {"section title missing", [](auto& r) { messages(r).erase("operator.label"); }, F, F},
        {"detail key missing", [](auto& r) { messages(r).erase("wf.1.s1.detail"); }, F, F},
        {"label key missing", [](auto& r) { messages(r).erase("wf.1.o2"); }, F, F},
        {"unreferenced empty text", [](auto& r) { messages(r)["another"] = ""; }, P, P},
        {"key referenced in NFD, stored in NFC",
         [](auto& r) {
             // The message is stored precomposed while wf-2's only step refers to it in the
             // combining spelling.
             messages(r)["caf\xC3\xA9"] = "Coffee";
             step(r, 1, 0)["promptKey"] = "cafe\xCC\x81";
         },
         P, P},
        {"disabled content is still checked",
         [](auto& r) {
             // enabled set to false does not skip the checks: the missing FAQ section title still
             // refuses the content.
             behavior(r)["enabled"] = false;
             messages(r).erase("faq.title");
         },
         F, F},
    });
}

// "Å" written precomposed, as "A" with a combining ring, and as the Ångström sign: one key.
const std::string kPrecomposed = "\xC3\x85";
const std::string kCombining = "A\xCC\x8A";
const std::string kAngstrom = "\xE2\x84\xAB";

// Each row points the second FAQ entry's title at one spelling and writes the listed messages into
// the JSON in order. Of several spellings of one key, the last member written stands even when it
// is empty, and an empty title is refused. When accepted, the snapshot gives the same title under
// every spelling.
TEST(VelmoraWidgetContentValidationTest, SpellingsOfOneMessageKeyAreOneMessage) {
    struct Spelling {
        std::string key;
        std::string text;
    };
    struct SpellingCase {
        const char* name;
        std::string titleKey;             // the second FAQ entry's title
        std::vector<Spelling> messages;   // in the answer's order: the last of one key counts
        std::optional<std::string> shown; // the title the snapshot gives; none: refused
    };
    const SpellingCase cases[] = {
        {"an empty text, then the title in another spelling",
         kPrecomposed,
         {{kPrecomposed, ""}, {kCombining, "Title"}},
         "Title"},
        {"the title, then an empty text in the key's own spelling",
         kPrecomposed,
         {{kCombining, "Title"}, {kPrecomposed, ""}},
         std::nullopt},
        {"three spellings, the last counts",
         kAngstrom,
         {{kPrecomposed, "Title"}, {kAngstrom, ""}, {kCombining, "Titel"}},
         "Titel"},
        {"only another spelling", kCombining, {{kAngstrom, "Title"}}, "Title"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = base();
        faq(root)[1].as_object()["titleKey"] = c.titleKey;
        for (const auto& [key, text] : c.messages)
            messages(root)[key] = text;
        // A row without a shown title expects all three entries to refuse.
        const Result expected = c.shown ? P : F;
        EXPECT_EQ(typed(root), expected);
        EXPECT_EQ(fromBytes(detail::writeJSON(root)), expected);
        EXPECT_EQ(fromObject(root), expected);
        if (!c.shown)
            continue;
        // The snapshot is built from the same bytes the checks just accepted.
        const auto text = detail::writeJSON(root);
        const auto snapshot =
            VelmoraWidgetContentValidation::validate(Data(text.begin(), text.end()), "en");
        for (const auto& spelling : {kPrecomposed, kCombining, kAngstrom})
            EXPECT_EQ(snapshot.text(spelling), c.shown);
    }

    // Two spellings of one key are one of the 2048 messages.
    auto root = base();
    auto& table = messages(root);
    for (std::size_t i = table.size(); i < 2047; ++i)
        table["filler." + std::to_string(i)] = "x";
    table[kPrecomposed] = "one";
    table[kCombining] = "and the same";
    ASSERT_EQ(table.size(), 2049u);
    EXPECT_EQ(typed(root), P);
    EXPECT_EQ(fromBytes(detail::writeJSON(root)), P);
    EXPECT_EQ(fromObject(root), P);
    table["filler.last"] = "x";
    EXPECT_EQ(typed(root), F);
    EXPECT_EQ(fromBytes(detail::writeJSON(root)), F);
}

// A host may build the typed answer with one key in two spellings, which no decoded answer has:
// it is checked, and looked up, as its JSON would read (written in key order, the last member of
// a text stands).
TEST(VelmoraWidgetContentValidationTest, AHostBuiltTableIsCheckedAndReadAsItsJSONWouldBe) {
    // Each call decodes the valid answer anew, so every row starts from the same typed response.
    const auto decoded = [] {
        return decodeJSON<VelmoraWidgetContentResponse>(detail::writeJSON(base()));
    };
    // messages here is a std::map, so the order a row lists its spellings in does not matter; only
    // the byte order of the keys does.
    struct TableCase {
        const char* name;
        std::string titleKey;                        // the second FAQ entry's title
        std::map<std::string, std::string> messages; // added to the decoded ones
        std::optional<std::string> shown;            // under every spelling; none: refused
    };
    const TableCase cases[] = {
        {"an empty text before the title",
         kCombining,
         {{kCombining, ""}, {kPrecomposed, "Title"}},
         "Title"},
        {"an empty text after the title",
         kPrecomposed,
         {{kCombining, "Title"}, {kPrecomposed, ""}},
         std::nullopt},
        {"three spellings",
         kCombining,
         {{kCombining, ""}, {kPrecomposed, ""}, {kAngstrom, "Titel"}},
         "Titel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto response = decoded();
        response.behavior.faq[1].titleKey = c.titleKey;
        // insert adds the spellings without overwriting anything, since the decoded table has none
        // of these keys.
        response.messages.insert(c.messages.begin(), c.messages.end());
        if (!c.shown) {
            EXPECT_EQ(outcome([&] { VelmoraWidgetContentValidation::validate(response, "en"); }),
                      F);
            continue;
        }
        const auto snapshot = VelmoraWidgetContentValidation::validate(response, "en");
        for (const auto& spelling : {kPrecomposed, kCombining, kAngstrom})
            EXPECT_EQ(snapshot.text(spelling), c.shown);
        // The added spellings collapse into one message in the snapshot, so its size is the
        // decoded count plus one.
        EXPECT_EQ(snapshot.messages.size(), response.messages.size() - c.messages.size() + 1);
    }

    // Two spellings of one key are one of the 2048 messages.
    auto response = decoded();
    for (std::size_t i = response.messages.size(); i < 2047; ++i)
        response.messages["filler." + std::to_string(i)] = "x";
    response.messages[kPrecomposed] = "one";
    response.messages[kCombining] = "and the same";
    ASSERT_EQ(response.messages.size(), 2049u);
    EXPECT_EQ(outcome([&] { VelmoraWidgetContentValidation::validate(response, "en"); }), P);
    response.messages["filler.last"] = "x";
    EXPECT_EQ(outcome([&] { VelmoraWidgetContentValidation::validate(response, "en"); }), F);
}

// The decoder turns an explicit null on these optional members into an absent value, so the typed
// entry accepts it, but the raw entries refuse a null where only absence is allowed. options and
// labelValues are the rows where null passes everywhere, and an empty prefill object passes too.
TEST(VelmoraWidgetContentValidationTest, RawEntriesRefuseNullsThatDecodingAccepts) {
    runCases({
        {"showHomeContact null", [](auto& r) { behavior(r)["showHomeContact"] = nullptr; }, P, F},
        {"showHomeContact absent", [](auto& r) { behavior(r).erase("showHomeContact"); }, P, P},
        {"workflowId null on a FAQ without workflow",
         [](auto& r) { faq(r)[1].as_object()["workflowId"] = nullptr; }, P, F},
        {"actionLabelKey null", [](auto& r) { faq(r)[1].as_object()["actionLabelKey"] = nullptr; },
         P, F},
        {"FAQ prefill null", [](auto& r) { faq(r)[1].as_object()["prefill"] = nullptr; }, P, F},
        {"prefill subjectKey null",
         [](auto& r) { faq(r)[0].as_object()["prefill"].as_object()["subjectKey"] = nullptr; }, P,
         F},
        {"prefill productArea null",
         [](auto& r) { option(r, 1)["prefill"].as_object()["productArea"] = nullptr; }, P, F},
        {"empty prefill object", [](auto& r) { faq(r)[1].as_object()["prefill"] = json::object{}; },
         P, P},
        {"option prefill null", [](auto& r) { option(r, 0)["prefill"] = nullptr; }, P, F},
        {"detailKey null", [](auto& r) { step(r, 0, 1)["detailKey"] = nullptr; }, P, F},
        {"handoffReasonKey null", [](auto& r) { step(r, 1, 0)["handoffReasonKey"] = nullptr; }, P,
         F},
        {"options null", [](auto& r) { step(r, 0, 1)["options"] = nullptr; }, P, P},
        {"options absent", [](auto& r) { step(r, 1, 0).erase("options"); }, P, P},
        {"nextStepId null on a host action", [](auto& r) { option(r, 1)["nextStepId"] = nullptr; },
         P, F},
        {"hostActionId null on a next step",
         [](auto& r) { option(r, 0)["hostActionId"] = nullptr; }, P, F},
        {"labelValues null", [](auto& r) { option(r, 0)["labelValues"] = nullptr; }, P, P},
    });
}

// Keys are texts for the raw checks as for decoding: "\u212A" (KELVIN SIGN) is another spelling of
// "K", so a null under "actionLabel\u212Aey" is a null "actionLabelKey", and of two spellings of
// one key the later member counts.
TEST(VelmoraWidgetContentValidationTest, RawEntriesFindKeysInEverySpelling) {
    const std::string kelvin = "\u212A";
    // Replaces the last uppercase K in the key with the KELVIN SIGN, giving another spelling of
    // the same key.
    auto spelled = [&](std::string key) { return key.replace(key.rfind('K'), 1, kelvin); };
    runCases({
        {"actionLabelKey null",
         [&](auto& r) { faq(r)[1].as_object()[spelled("actionLabelKey")] = nullptr; }, P, F},
        {"prefill subjectKey null",
         [&](auto& r) {
             faq(r)[0].as_object()["prefill"].as_object()[spelled("subjectKey")] = nullptr;
         },
         P, F},
        {"option prefill messageKey null",
         [&](auto& r) { option(r, 1)["prefill"].as_object()[spelled("messageKey")] = nullptr; }, P,
         F},
        {"detailKey null", [&](auto& r) { step(r, 0, 1)[spelled("detailKey")] = nullptr; }, P, F},
        {"handoffReasonKey null",
         [&](auto& r) { step(r, 1, 0)[spelled("handoffReasonKey")] = nullptr; }, P, F},
        {"a null after the key's text in its own spelling",
         [&](auto& r) {
             // The text is written first and the null later in the other spelling, so the null is
             // the member that counts and the raw entries refuse it.
             auto& entry = faq(r)[0].as_object();
             entry.erase("actionLabelKey");
             entry["actionLabelKey"] = "faq.1.action";
             entry[spelled("actionLabelKey")] = nullptr;
         },
         P, F},
        {"the key's text after a null in another spelling",
         [&](auto& r) {
             // In this order the text comes last and stands, so all three entries accept.
             auto& entry = faq(r)[0].as_object();
             entry.erase("actionLabelKey");
             entry[spelled("actionLabelKey")] = nullptr;
             entry["actionLabelKey"] = "faq.1.action";
         },
         P, P},
    });
}

// The bytes entry refuses text that is not JSON, JSON that is not an object, and objects lacking
// required members; the object entry refuses an empty object.
TEST(VelmoraWidgetContentValidationTest, RawEntriesRefuseWhatIsNotAContentObject) {
    for (const char* text : {"[]", "[{}]", "not json", "", "null", "\"text\"", "{}",
                             R"({"ok": true})", "{\"ok\": tru"}) {
        EXPECT_EQ(fromBytes(text), F) << text;
    }
    EXPECT_EQ(fromObject(json::object{}), F);

    // A JSONValue object can hold values JSON text cannot, so these checks reach only the object
    // entry. A NaN number, a string value and a key made of bytes the validator does not take as
    // text are each refused.
    auto value = detail::Codec<JSONValue>::decode(base(), "");
    auto object = *value.ifObject();
    object["extra"] = JSONValue(std::nan(""));
    EXPECT_EQ(outcome([&] { VelmoraWidgetContentValidation::validate(object, std::nullopt); }), F);
    object["extra"] = JSONValue(std::string("\xFF"));
    EXPECT_EQ(outcome([&] { VelmoraWidgetContentValidation::validate(object, std::nullopt); }), F);
    object.erase("extra");
    object["\xC3"] = JSONValue(1.0);
    EXPECT_EQ(outcome([&] { VelmoraWidgetContentValidation::validate(object, std::nullopt); }), F);
    object.erase("\xC3");
    object["extra"] = JSONValue(1.0);
    // With those members removed, an extra numeric member passes, so unknown members alone do not
    // make raw content invalid.
    EXPECT_EQ(outcome([&] { VelmoraWidgetContentValidation::validate(object, std::nullopt); }), P);
}

// validateArticleID returns a valid id unchanged and throws kContentError otherwise, which outcome
// counts as a fail. The rows accept up to 128 characters of ASCII letters, digits, ':', '_' and
// '-', starting with a letter or digit. They refuse empty ids, spaces, dots, line breaks and
// non-ASCII letters.
TEST(VelmoraWidgetContentValidationTest, ArticleIdentifiers) {
    const std::pair<std::string, Result> cases[] = {
        {"a", P},
        {"A1:b_c-d", P},
        {"9", P},
        {repeated("a", 128), P},
        {repeated("a", 129), F},
        {":a", F},
        {"_a", F},
        {"-a", F},
        {"", F},
        {"a b", F},
        {"caf\xC3\xA9", F},
        {"a\n", F},
        {"a.b", F},
    };
    for (const auto& [id, expected] : cases) {
        // The inner check runs only when validation returns, confirming that a valid id comes back
        // as given.
        EXPECT_EQ(
            outcome([&] { EXPECT_EQ(VelmoraWidgetContentValidation::validateArticleID(id), id); }),
            expected)
            << id;
    }
}

} // namespace
} // namespace velmora
