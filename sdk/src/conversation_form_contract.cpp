/*
 * Decides which fields of a conversation form are shown and which of a visitor's values may be
 * submitted. The current values are the form's own field values overlaid by the visitor's. A field
 * is visible only when every one of its conditions holds on those values. Submission refuses any
 * mismatch with fieldInvalid: a form that is not pending or too large, duplicate field ids, a
 * value for an unknown field, or a missing or badly typed value on a visible field. Identifiers,
 * options and choices compare through TextKey, so composed and decomposed spellings of one text
 * are the same.
 */
#include "velmora/conversation_form_contract.hpp"

#include "detail/json/json_member.hpp"
#include "detail/text/number_description.hpp"
#include "detail/text/pattern.hpp"
#include "detail/text/text.hpp"
#include "detail/text/text_key.hpp"
#include "velmora/calendar.hpp"
#include "velmora/error.hpp"

#include <boost/url/parse.hpp>

#include <algorithm>
#include <cmath>

namespace velmora {
namespace {

using Values = std::map<std::string, JSONValue>;

// Submission refuses forms with more than this many fields.
constexpr std::size_t kMaxFields = 100;
// Limit in bytes, not characters; text is measured untrimmed, while email and url are measured
// after trimming.
constexpr std::size_t kMaxTextBytes = 65536;

// Absent, null, "" and [] count as empty, while false and 0 do not; this is the test behind
// exists, not_exists and required.
bool isEmptyValue(const JSONValue* value) {
    if (value == nullptr || value->isNull()) {
        return true;
    }
    if (const auto* s = value->ifString()) {
        return s->empty();
    }
    if (const auto* a = value->ifArray()) {
        return a->empty();
    }
    return false;
}

// Field identifiers, options and choices are the service's and the visitor's texts: two
// spellings of one text (composed or decomposed) name the same thing.
using detail::text::TextKey;

/// Values keyed by their field identifier.
using CurrentValues = detail::text::TextKeyed<JSONValue>;

const JSONValue* lookupField(const CurrentValues& values, const std::string& fieldId) {
    const auto found = values.find(TextKey(fieldId));
    return found == values.end() ? nullptr : &found->second;
}

// A value as "contains" reads it: texts as they are, booleans as words, whole numbers without a
// fraction; anything else (absent, null, objects, arrays) reads as no text.
std::string containsText(const JSONValue* value) {
    if (value == nullptr) {
        return {};
    }
    if (const auto* s = value->ifString()) {
        return *s;
    }
    if (const auto* b = value->ifBool()) {
        return *b ? "true" : "false";
    }
    if (const auto* d = value->ifNumber()) {
        // The value is 2^63, and the range [-2^63, 2^63) keeps the int64 cast defined: 3.0 reads
        // as "3", while 2.5 or 1e20 go to describeNumber.
        constexpr double kTwo63 = 9223372036854775808.0;
        if (std::isfinite(*d) && std::trunc(*d) == *d && *d >= -kTwo63 && *d < kTwo63) {
            return std::to_string(static_cast<std::int64_t>(*d));
        }
        return detail::describeNumber(*d);
    }
    return {};
}

// Lowercasing and then NFC-normalising makes "contains" ignore case and composed versus decomposed
// spellings.
std::string folded(std::string_view text) {
    return detail::text::nfc(detail::text::lowercased(text));
}

bool containsNeedle(const JSONValue* current, const std::string& needle) {
    if (current != nullptr) {
        // For an array, the condition holds when any entry contains the needle: ["Red","Blue"]
        // with needle "blu" matches.
        if (const auto* array = current->ifArray()) {
            return std::any_of(array->begin(), array->end(), [&](const JSONValue& entry) {
                return folded(containsText(&entry)).find(needle) != std::string::npos;
            });
        }
    }
    return folded(containsText(current)).find(needle) != std::string::npos;
}

bool matches(const JSONValue& condition, const CurrentValues& current) {
    const auto* object = condition.ifObject();
    // A condition that is not an object, or an empty one, never holds, so it hides its field.
    if (object == nullptr || object->empty()) {
        return false;
    }
    const JSONValue* fieldId = detail::member(*object, "fieldId");
    const JSONValue* op = detail::member(*object, "operator");
    if (fieldId == nullptr || op == nullptr || !fieldId->ifString() || !op->ifString()) {
        return false;
    }
    const JSONValue* value = lookupField(current, *fieldId->ifString());
    const JSONValue* expected = detail::member(*object, "value");
    const std::string& name = *op->ifString();
    // Two absent values are equal, and one absent value against a present one is not; so
    // not_equals holds when exactly one side is missing.
    auto equals = [&] {
        if (value == nullptr || expected == nullptr) {
            return value == nullptr && expected == nullptr;
        }
        return *value == *expected;
    };
    if (name == "exists") {
        return !isEmptyValue(value);
    }
    if (name == "not_exists") {
        return isEmptyValue(value);
    }
    if (name == "equals") {
        return equals();
    }
    if (name == "not_equals") {
        return !equals();
    }
    if (name == "contains") {
        const std::string needle = folded(containsText(expected));
        // An empty needle would be found everywhere; a condition without one never holds.
        return !needle.empty() && containsNeedle(value, needle);
    }
    // Unknown operators never hold, which hides the field.
    return false;
}

bool isEmail(std::string_view text) {
    // One or more non-space, non-@ characters, an @, then a domain holding at least one dot.
    static const detail::Pattern pattern(R"(^[^\s@]+@[^\s@]+\.[^\s@]+$)");
    return pattern.matches(text);
}

bool isWebURL(const std::string& text) {
    auto url = boost::urls::parse_uri(text);
    if (!url) {
        return false;
    }
    const std::string scheme = detail::text::lowercased(url->scheme());
    return (scheme == "http" || scheme == "https") && url->has_authority() &&
           !url->encoded_host().empty();
}

bool isOption(const VelmoraConversationFormField& field, const std::string& text) {
    return std::any_of(field.options.begin(), field.options.end(), [&](const std::string& option) {
        return detail::text::canonicallyEqual(option, text);
    });
}

bool isValid(const JSONValue& value, const VelmoraConversationFormField& field) {
    const std::string& type = field.type;
    if (const auto* s = value.ifString()) {
        if (type == "text") {
            // Text must be within the byte limit and have something left after trimming.
            return s->size() <= kMaxTextBytes && !detail::text::trimmed(*s).empty();
        }
        if (type == "email" || type == "url") {
            const std::string trimmed = detail::text::trimmed(*s);
            if (trimmed.size() > kMaxTextBytes) {
                return false;
            }
            return type == "email" ? isEmail(trimmed) : isWebURL(trimmed);
        }
        if (type == "date") {
            return TavrinDateValue::fromISO(*s).has_value();
        }
        if (type == "select") {
            return isOption(field, *s);
        }
        return false;
    }
    if (const auto* d = value.ifNumber()) {
        // Numbers are valid only for number fields and only when finite; booleans only for boolean
        // fields.
        return type == "number" && std::isfinite(*d);
    }
    if (value.ifBool()) {
        return type == "boolean";
    }
    if (const auto* array = value.ifArray()) {
        if (type != "multi_select") {
            return false;
        }
        detail::text::TextKeySet seen;
        for (const auto& entry : *array) {
            const auto* s = entry.ifString();
            // Each entry must be a string naming an option, and no two entries may name the same
            // option under TextKey; an empty array never gets here during submission because it
            // counts as empty.
            if (s == nullptr || !isOption(field, *s) || !seen.insert(TextKey(*s)).second) {
                return false;
            }
        }
        return true;
    }
    return false;
}

// Field values come first and the visitor's values override them; keys that are equal under
// TextKey collapse into one entry.
CurrentValues currentValues(const VelmoraConversationForm& form, const Values& values) {
    CurrentValues current;
    for (const auto& field : form.fields) {
        if (field.value) {
            current.insert_or_assign(TextKey(field.id), *field.value);
        }
    }
    for (const auto& [key, value] : values) {
        current.insert_or_assign(TextKey(key), value);
    }
    return current;
}

std::vector<VelmoraConversationFormField> visibleFor(const VelmoraConversationForm& form,
                                                     const CurrentValues& current) {
    std::vector<VelmoraConversationFormField> visible;
    for (const auto& field : form.fields) {
        // all_of holds on an empty list, so a field without conditions is always visible.
        if (std::all_of(field.conditions.begin(), field.conditions.end(),
                        [&](const JSONValue& condition) { return matches(condition, current); })) {
            visible.push_back(field);
        }
    }
    return visible;
}

[[noreturn]] void mismatch() {
    throw VelmoraError(VelmoraErrorCode::fieldInvalid,
                       "Conversation form values do not match the active form.");
}

} // namespace

Values ConversationFormContract::initialValues(const VelmoraConversationForm& form) {
    Values initial;
    // A later field overwrites the value of an earlier one with the same identifier, however
    // either spells it; the value stays under the first spelling.
    std::map<TextKey, Values::iterator> byKey;
    for (const auto& field : form.fields) {
        if (!field.value) {
            continue;
        }
        TextKey key(field.id);
        // For example, fields "é" (composed) = 1 then "é" (decomposed) = 2 give one entry under
        // the composed spelling with value 2.
        if (auto found = byKey.find(key); found != byKey.end()) {
            found->second->second = *field.value;
        } else {
            byKey.emplace(std::move(key), initial.insert_or_assign(field.id, *field.value).first);
        }
    }
    return initial;
}

std::vector<VelmoraConversationFormField>
ConversationFormContract::visibleFields(const VelmoraConversationForm& form, const Values& values) {
    return visibleFor(form, currentValues(form, values));
}

Values ConversationFormContract::submissionValues(const VelmoraConversationForm& form,
                                                  const Values& values) {
    // Only a pending form with at most kMaxFields fields can be submitted.
    if (form.status != "pending" || form.fields.size() > kMaxFields) {
        mismatch();
    }
    detail::text::TextKeySet ids;
    // Field ids that are equal under TextKey make the form itself unusable for submission.
    for (const auto& field : form.fields) {
        if (!ids.insert(TextKey(field.id)).second) {
            mismatch();
        }
    }
    for (const auto& [key, value] : values) {
        // Every given key must name a field of the form; spelling differences are allowed through
        // TextKey.
        if (!detail::text::containsText(ids, key)) {
            mismatch();
        }
    }
    const CurrentValues current = currentValues(form, values);
    Values result;
    // Hidden fields are skipped entirely: their values are dropped and their required flag is not
    // enforced.
    for (const auto& field : visibleFor(form, current)) {
        const JSONValue* value = lookupField(current, field.id);
        if (isEmptyValue(value)) {
            if (field.required) {
                mismatch();
            }
            continue;
        }
        if (!isValid(*value, field)) {
            mismatch();
        }
        // The result is keyed by the field's own spelling of its id, not the visitor's.
        result.insert_or_assign(field.id, *value);
    }
    return result;
}

} // namespace velmora
