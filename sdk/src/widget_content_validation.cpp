/*
 * Validates widget content and returns the snapshot the widget reads from. Raw bytes are parsed
 * into a JSON tree, and a host's JSON object is written into one. validateRaw decodes that tree
 * into a response and checks what only the raw JSON shows: keys that must be left out rather than
 * set to null, and which of them must appear. It then hands the response to the typed validate,
 * which checks the locale, sizes, identifiers, the links between FAQ entries, workflows and steps,
 * and that every referenced message key has non-empty text. Any failure throws the same
 * VelmoraError with the http code and one message.
 */
#include "velmora/widget_content_validation.hpp"

#include "detail/json/json.hpp"
#include "detail/json/json_codec.hpp"
#include "detail/json/json_member.hpp"
#include "detail/json/widget_content_codec.hpp"
#include "detail/text/pattern.hpp"
#include "detail/text/text.hpp"
#include "detail/text/text_key.hpp"
#include "velmora/error.hpp"

#include <boost/json/object.hpp>

#include <cmath>
#include <set>

namespace velmora {

namespace {

namespace json = detail::json;
using Keys = detail::text::TextKeySet;

// Size limits for the checks below; text limits are counted in UTF-16 units.
constexpr std::size_t kBoundedTextMaximum = 160;
constexpr std::size_t kMessageCountMaximum = 2048;
constexpr std::size_t kMessageTextMaximum = 100000;
constexpr std::size_t kFAQMaximum = 256;
constexpr std::size_t kListMaximum = 64; // workflows, steps of a workflow, options of a step
constexpr std::size_t kLabelValueMaximum = 2000;
constexpr std::size_t kArticleIDMaximum = 128;

// Every check ends here on failure, and decoding errors are caught and turned into this too, so
// callers see one error whatever went wrong.
[[noreturn]] void fail() {
    throw VelmoraError(VelmoraErrorCode::http, "Widget content response is invalid.");
}

void require(bool condition) {
    if (!condition) {
        fail();
    }
}

// A bounded text is 1 to 160 UTF-16 units. An empty key fails, and each character outside the
// Basic Multilingual Plane counts as two units, so 80 of them already reach the limit.
bool isBounded(const std::string& text) {
    const auto length = detail::text::utf16Length(text);
    return length >= 1 && length <= kBoundedTextMaximum;
}

// An absent optional passes, and only a present one must be bounded.
bool isBounded(const std::optional<std::string>& text) {
    return !text || isBounded(*text);
}

detail::text::TextKey key(std::string_view text) {
    return detail::text::TextKey(text);
}

// Each set is built once on first use, and membership is by TextKey, so a differently spelled but
// equal text is accepted.
const Keys& supportedLocales() {
    static const Keys set{key("en"), key("uk"), key("de"), key("es")};
    return set;
}
const Keys& faqActions() {
    static const Keys set{key("none"), key("contact-support"), key("start-workflow")};
    return set;
}
const Keys& workflowStepTypes() {
    static const Keys set{key("question"), key("answer"), key("handoff")};
    return set;
}
const Keys& workflowOptionActions() {
    static const Keys set{key("next-step"), key("show-answer"), key("handoff"), key("host-action")};
    return set;
}
const detail::Pattern& articleIDPattern() {
    // 1 to 128 characters: a letter or digit first, then letters, digits, ':', '_' or '-'.
    static const detail::Pattern pattern(R"(^[A-Za-z0-9][A-Za-z0-9:_-]{0,127}$)");
    return pattern;
}

bool contains(const Keys& set, const std::string& text) {
    return set.contains(key(text));
}

/// A table a host may have built with one text under two spellings, as its JSON would read:
/// written in key order, the last member of a text stands.
template <class T> std::map<std::string, T> byText(const std::map<std::string, T>& table) {
    detail::TextKeyedMembers<T> members;
    for (const auto& [name, value] : table) {
        members.add(name, value);
    }
    return std::move(members).take();
}

/// Bounded identifiers, no two canonically equal.
void requireUniqueIDs(const std::vector<std::string>& ids) {
    for (const auto& id : ids) {
        require(isBounded(id));
    }
    Keys seen;
    for (const auto& id : ids) {
        // insert reports false for a text already seen, so a duplicate id written in another
        // spelling fails too.
        require(seen.insert(key(id)).second);
    }
}

template <class Record> std::vector<std::string> idsOf(const std::vector<Record>& records) {
    std::vector<std::string> ids;
    ids.reserve(records.size());
    for (const auto& record : records) {
        ids.push_back(record.id);
    }
    return ids;
}

bool isValid(const std::optional<VelmoraWidgetContentPrefill>& prefill) {
    return !prefill || (isBounded(prefill->subjectKey) && isBounded(prefill->messageKey) &&
                        isBounded(prefill->productArea));
}

void addPrefillMessageKeys(Keys& keys, const std::optional<VelmoraWidgetContentPrefill>& prefill) {
    if (!prefill) {
        return;
    }
    // Only the subject and message keys become required message keys, and productArea is never
    // looked up in messages. An unbounded key is skipped here because isValid rejects it
    // elsewhere.
    for (const auto* messageKey : {&prefill->subjectKey, &prefill->messageKey}) {
        if (*messageKey && isBounded(**messageKey)) {
            keys.insert(key(**messageKey));
        }
    }
}

// A label value may only be a text of at most 2000 UTF-16 units or a finite number. Booleans and
// any other kind fail.
bool isValidLabelValue(const JSONValue& value) {
    if (const auto* text = value.ifString()) {
        return detail::text::utf16Length(*text) <= kLabelValueMaximum;
    }
    if (const auto* number = value.ifNumber()) {
        return std::isfinite(*number);
    }
    return false;
}

void validate(const VelmoraWidgetContentWorkflowOption& option, const Keys& stepIDs) {
    require(isBounded(option.id) && isBounded(option.labelKey));
    require(contains(workflowOptionActions(), option.action));
    require(isBounded(option.nextStepId) && isBounded(option.hostActionId));
    require(isValid(option.prefill));
    for (const auto& [name, value] : option.labelValues) {
        require(isBounded(name) && isValidLabelValue(value));
    }
    // A host-action option needs hostActionId and no nextStepId. Every other action needs a
    // nextStepId that names a step of this same workflow, and no hostActionId.
    if (option.action == "host-action") {
        require(option.hostActionId && !option.nextStepId);
    } else {
        // stepIDs holds only this workflow's steps, so an option can never point into another
        // workflow.
        require(option.nextStepId && stepIDs.contains(key(*option.nextStepId)) &&
                !option.hostActionId);
    }
}

void validate(const VelmoraWidgetContentWorkflow& workflow) {
    require(isBounded(workflow.id) && isBounded(workflow.titleKey) &&
            isBounded(workflow.descriptionKey) && isBounded(workflow.initialStepId));
    require(workflow.steps.size() <= kListMaximum);
    const auto stepIDList = idsOf(workflow.steps);
    requireUniqueIDs(stepIDList);
    // Step ids are gathered before any option is checked, so an option may point forward to a
    // later step.
    Keys stepIDs;
    for (const auto& id : stepIDList) {
        stepIDs.insert(key(id));
    }
    require(stepIDs.contains(key(workflow.initialStepId)));
    for (const auto& step : workflow.steps) {
        require(contains(workflowStepTypes(), step.type));
        require(isBounded(step.promptKey) && isBounded(step.detailKey) &&
                isBounded(step.handoffReasonKey));
        require(step.options.size() <= kListMaximum);
        requireUniqueIDs(idsOf(step.options));
        for (const auto& option : step.options) {
            validate(option, stepIDs);
        }
    }
}

// Checks that only the raw JSON can answer: decoding reads null like an absent key, but these
// keys may only be left out. A key is found by its text, as decoding finds it.

const json::value* member(const json::object& object, std::string_view name) {
    return detail::member(object, name);
}

bool has(const json::object& object, std::string_view name) {
    return member(object, name) != nullptr;
}

// An absent name passes, and only an explicit null fails.
void rejectNulls(const json::object& object, std::initializer_list<std::string_view> names) {
    for (auto name : names) {
        const auto* value = member(object, name);
        require(value == nullptr || !value->is_null());
    }
}

void rejectPrefillNulls(const json::object& owner) {
    const auto* prefill = member(owner, "prefill");
    if (prefill == nullptr) {
        return;
    }
    require(prefill->is_object());
    rejectNulls(prefill->get_object(), {"subjectKey", "messageKey", "productArea"});
}

const json::array& arrayOfObjects(const json::value* value, std::size_t expectedSize) {
    // Requiring the raw array to be as long as the decoded list lets the loops below walk both
    // side by side by position.
    require(value != nullptr && value->is_array() && value->get_array().size() == expectedSize);
    for (const auto& element : value->get_array()) {
        require(element.is_object());
    }
    return value->get_array();
}

void validateRawOptionalFields(const json::object& root,
                               const VelmoraWidgetContentResponse& decoded) {
    require(!root.empty());
    const auto* behaviorValue = member(root, "behavior");
    require(behaviorValue != nullptr && behaviorValue->is_object());
    const auto& behavior = behaviorValue->get_object();
    const auto& faq = arrayOfObjects(member(behavior, "faq"), decoded.behavior.faq.size());
    const auto& workflows =
        arrayOfObjects(member(behavior, "workflows"), decoded.behavior.workflows.size());
    rejectNulls(behavior, {"showHomeContact"});

    for (std::size_t i = 0; i < faq.size(); ++i) {
        const auto& entry = faq[i].get_object();
        rejectNulls(entry, {"actionLabelKey", "workflowId", "prefill"});
        rejectPrefillNulls(entry);
        const bool startsWorkflow = decoded.behavior.faq[i].action == "start-workflow";
        // Presence in the raw object must match the decoded action: a start-workflow entry without
        // the key fails, and so does any other entry that has it.
        require(has(entry, "workflowId") == startsWorkflow);
    }

    for (std::size_t w = 0; w < workflows.size(); ++w) {
        const auto& decodedSteps = decoded.behavior.workflows[w].steps;
        const auto& steps =
            arrayOfObjects(member(workflows[w].get_object(), "steps"), decodedSteps.size());
        for (std::size_t s = 0; s < steps.size(); ++s) {
            const auto& step = steps[s].get_object();
            rejectNulls(step, {"detailKey", "handoffReasonKey"});
            const auto* options = member(step, "options");
            if (options == nullptr || !options->is_array()) {
                continue; // absent or null: the step has no options
            }
            const auto& decodedOptions = decodedSteps[s].options;
            const auto& optionList = arrayOfObjects(options, decodedOptions.size());
            for (std::size_t o = 0; o < optionList.size(); ++o) {
                const auto& option = optionList[o].get_object();
                rejectNulls(option, {"nextStepId", "hostActionId", "prefill"});
                rejectPrefillNulls(option);
                // Options follow the same rule: hostActionId is present only for host-action, and
                // nextStepId is present only otherwise, judged by the decoded option at the same
                // position.
                const bool hostAction = decodedOptions[o].action == "host-action";
                require(has(option, "hostActionId") == hostAction);
                require(has(option, "nextStepId") == !hostAction);
            }
        }
    }
}

VelmoraWidgetContentSnapshot validateRaw(const json::value& root,
                                         const std::optional<std::string>& expectedLocale) {
    // The top level must be an object. Only decoding errors become the validation error, and any
    // other exception passes through.
    require(root.is_object());
    VelmoraWidgetContentResponse decoded;
    try {
        decoded = detail::Codec<VelmoraWidgetContentResponse>::decode(root, "");
    } catch (const VelmoraDecodingError&) {
        fail();
    }
    // The raw checks run after decoding so they can use the decoded actions and list sizes, and
    // the typed checks then run on the decoded response.
    validateRawOptionalFields(root.get_object(), decoded);
    return VelmoraWidgetContentValidation::validate(decoded, expectedLocale);
}

/// Whether the value could be written as JSON: finite numbers and valid UTF-8 texts only.
bool isWritable(const JSONValue& value) {
    if (const auto* number = value.ifNumber()) {
        return std::isfinite(*number);
    }
    if (const auto* text = value.ifString()) {
        return detail::text::isValidUTF8(*text);
    }
    if (const auto* object = value.ifObject()) {
        for (const auto& [name, element] : *object) {
            if (!detail::text::isValidUTF8(name) || !isWritable(element)) {
                return false;
            }
        }
    }
    if (const auto* array = value.ifArray()) {
        for (const auto& element : *array) {
            if (!isWritable(element)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

VelmoraWidgetContentSnapshot
VelmoraWidgetContentValidation::validate(const VelmoraWidgetContentResponse& response,
                                         const std::optional<std::string>& expectedLocale) {
    require(response.ok);
    require(contains(supportedLocales(), response.locale));
    // With no expectedLocale, any of the four supported locales passes.
    require(!expectedLocale || detail::text::canonicallyEqual(response.locale, *expectedLocale));

    // Checked, and kept, as their JSON would read: one member per text.
    auto keptMessages = byText(response.messages);
    require(keptMessages.size() <= kMessageCountMaximum);
    // Pointers into keptMessages stay valid here, because keptMessages is moved into the result
    // only after the last lookup.
    detail::text::TextKeyed<const std::string*> messages;
    for (const auto& [messageKey, text] : keptMessages) {
        require(isBounded(messageKey));
        require(detail::text::utf16Length(text) <= kMessageTextMaximum);
        messages.emplace(key(messageKey), &text);
    }

    // The snapshot holds this copy, in which each option's label values are folded by text, as
    // their JSON would read.
    VelmoraWidgetContentBehavior behavior = response.behavior;
    for (auto& workflow : behavior.workflows) {
        for (auto& step : workflow.steps) {
            for (auto& option : step.options) {
                option.labelValues = byText(option.labelValues);
            }
        }
    }
    require(behavior.mode == "guided" || behavior.mode == "ai-assisted");
    require(isBounded(behavior.faqSectionTitleKey) && isBounded(behavior.workflowSectionTitleKey) &&
            isBounded(behavior.contactFallbackLabelKey) &&
            isBounded(behavior.operatorEscalationLabelKey));
    require(behavior.faq.size() <= kFAQMaximum && behavior.workflows.size() <= kListMaximum);
    requireUniqueIDs(idsOf(behavior.faq));
    requireUniqueIDs(idsOf(behavior.workflows));
    for (const auto& workflow : behavior.workflows) {
        ::velmora::validate(workflow);
    }

    // Workflow ids are gathered after every workflow has passed, so FAQ entries can only start a
    // workflow that was already checked.
    Keys workflowIDs;
    for (const auto& workflow : behavior.workflows) {
        workflowIDs.insert(key(workflow.id));
    }
    // `required` collects every message key the content refers to, starting with the four section
    // labels.
    Keys required{key(behavior.faqSectionTitleKey), key(behavior.workflowSectionTitleKey),
                  key(behavior.contactFallbackLabelKey), key(behavior.operatorEscalationLabelKey)};

    for (const auto& entry : behavior.faq) {
        require(isBounded(entry.titleKey) && isBounded(entry.bodyKey));
        require(contains(faqActions(), entry.action));
        require(isBounded(entry.actionLabelKey) && isBounded(entry.workflowId));
        require(isValid(entry.prefill));
        if (entry.action == "start-workflow") {
            require(entry.workflowId && workflowIDs.contains(key(*entry.workflowId)));
        } else {
            require(!entry.workflowId);
        }
        required.insert(key(entry.titleKey));
        required.insert(key(entry.bodyKey));
        // Optional keys become required only when present.
        if (entry.actionLabelKey) {
            required.insert(key(*entry.actionLabelKey));
        }
        addPrefillMessageKeys(required, entry.prefill);
    }

    for (const auto& workflow : behavior.workflows) {
        required.insert(key(workflow.titleKey));
        required.insert(key(workflow.descriptionKey));
        for (const auto& step : workflow.steps) {
            required.insert(key(step.promptKey));
            if (step.detailKey) {
                required.insert(key(*step.detailKey));
            }
            if (step.handoffReasonKey) {
                required.insert(key(*step.handoffReasonKey));
            }
            for (const auto& option : step.options) {
                required.insert(key(option.labelKey));
                addPrefillMessageKeys(required, option.prefill);
            }
        }
    }

    // For example, a step with promptKey "q1" and no detailKey adds only "q1", and validation
    // fails if messages lack "q1" or map it to empty text.
    for (const auto& messageKey : required) {
        const auto found = messages.find(messageKey);
        require(found != messages.end() && !found->second->empty());
    }
    return {response.locale, std::move(behavior), std::move(keptMessages)};
}

VelmoraWidgetContentSnapshot
VelmoraWidgetContentValidation::validate(const Data& data,
                                         const std::optional<std::string>& expectedLocale) {
    json::value root;
    try {
        root = detail::parseJSON(
            std::string_view(reinterpret_cast<const char*>(data.data()), data.size()),
            detail::ParseOptions{.allowFragments = false});
    } catch (const VelmoraDecodingError&) {
        // Malformed bytes end in the same validation error as bad content.
        fail();
    }
    return validateRaw(root, expectedLocale);
}

VelmoraWidgetContentSnapshot
VelmoraWidgetContentValidation::validate(const JSONValue::Object& object,
                                         const std::optional<std::string>& expectedLocale) {
    // A host's object is refused when it could not be written as JSON, then encoded into a JSON
    // tree and validated like parsed bytes, so both entry points share one path.
    const JSONValue value(object);
    require(isWritable(value));
    return validateRaw(detail::Codec<JSONValue>::encode(value), expectedLocale);
}

std::string VelmoraWidgetContentValidation::validateArticleID(std::string_view id) {
    // The pattern alone already caps the id at 128 characters, and the limit counts UTF-16 units.
    // A passing id is returned unchanged as a string.
    require(detail::text::utf16Length(id) <= kArticleIDMaximum && articleIDPattern().matches(id));
    return std::string(id);
}

} // namespace velmora
