/*
 * Validating readers that turn parsed JSON operation arguments into typed SDK inputs, throwing
 * VelmoraError with fieldInvalid and a fixed message on the first mismatch. Keys are found by text
 * through member() and MembersByText, so the key-set checks and the value lookups agree on which
 * member a key means. Small helpers (stringMember, matches, optionalText, positiveWholeNumber)
 * feed the exported readers: requireOperationKeys and hasExactly check key sets, isReference
 * checks identifier texts, jsonValueFrom and jsonValues convert free-form values, and
 * decodeIntent, decodeProcedureInput and decodeCommerceInput check every field before copying any
 * of it into a result.
 */
#include "client/operation_arguments.hpp"

#include "detail/json/json_codec.hpp"
#include "detail/json/json_member.hpp"
#include "detail/text/pattern.hpp"
#include "detail/text/text_key.hpp"
#include "detail/time/date_time.hpp"
#include "input_validation.hpp"
#include "velmora/error.hpp"

#include <algorithm>
#include <cmath>

namespace velmora::detail {
namespace {

// Marked noreturn so callers can use it in a branch that otherwise would need a return value.
[[noreturn]] void fail(const char* message) {
    throw VelmoraError(VelmoraErrorCode::fieldInvalid, message);
}

// Keys are texts throughout: a key in another spelling is the key, and of two spellings of one
// key the later member stands.

bool hasExactly(const json::object& object, KeyList keys) {
    return MembersByText(object).keysAre(keys);
}

// A missing key and a non-string value both give nullptr, so callers treat a member of the wrong
// type as absent.
const json::string* stringMember(const json::object& object, std::string_view key) {
    const auto* value = member(object, key);
    return value ? value->if_string() : nullptr;
}

// The view borrows the JSON string's bytes and is valid only while the parsed value lives.
std::string_view view(const json::string& s) {
    return {s.data(), s.size()};
}

// A null pointer counts as a mismatch, so a missing or non-text member fails every pattern.
bool matches(const Pattern& pattern, const json::string* s) {
    return s != nullptr && pattern.matches(view(*s));
}

// A non-text value gives nullopt, the same as a missing key.
std::optional<std::string> optionalText(const json::object& object, std::string_view key) {
    const auto* s = stringMember(object, key);
    return s ? std::optional<std::string>(view(*s)) : std::nullopt;
}

// A whole number of at least 1 that fits a signed 64-bit integer; booleans are not numbers.
std::optional<std::int64_t> positiveWholeNumber(const json::value& value) {
    if (const auto* i = value.if_int64()) {
        // For example 0 or -3 give nullopt.
        return *i >= 1 ? std::optional(*i) : std::nullopt;
    }
    if (const auto* u = value.if_uint64()) {
        // An unsigned value above INT64_MAX, such as 2^63, is refused rather than wrapped to a
        // negative number.
        return *u >= 1 && *u <= static_cast<std::uint64_t>(INT64_MAX)
                   ? std::optional(static_cast<std::int64_t>(*u))
                   : std::nullopt;
    }
    if (const auto* d = value.if_double()) {
        // Checked as a double first: converting an out-of-range double is undefined.
        if (std::isfinite(*d) && std::trunc(*d) == *d && *d >= 1 && *d < 9223372036854775808.0) {
            return static_cast<std::int64_t>(*d);
        }
    }
    return std::nullopt;
}

VelmoraCommerceLineItemSelection decodeLineItem(const json::value& value) {
    const auto* object = value.if_object();
    // hasExactly guarantees "quantity" is present, so member() below is dereferenced without a
    // null check.
    if (object == nullptr || !hasExactly(*object, {"lineItemReference", "quantity"})) {
        fail("Commerce line item is invalid.");
    }
    const auto* reference = stringMember(*object, "lineItemReference");
    const auto quantity = positiveWholeNumber(*member(*object, "quantity"));
    // A null quantity, a boolean, 0 or 1.5 all leave quantity empty and fail here.
    if (reference == nullptr || !isReference(view(*reference)) || !quantity) {
        fail("Commerce line item is invalid.");
    }
    return {std::string(view(*reference)), *quantity};
}

} // namespace

void requireOperationKeys(const json::object& object, KeyList allowed, KeyList required) {
    const MembersByText members(object);
    const bool allRequired =
        std::all_of(required.begin(), required.end(),
                    [&](std::string_view key) { return members.contains(key); });
    // keysAmong rejects any key outside `allowed`, while allRequired only checks presence, so a
    // required key set to null passes.
    if (!members.keysAmong(allowed) || !allRequired) {
        fail("Native operation fields are invalid.");
    }
}

bool isReference(std::string_view value) {
    // Static, so the pattern is built once and shared across calls; isText also limits the length
    // to 128.
    static const Pattern pattern(R"(^[A-Za-z0-9_-]+$)");
    return VelmoraInputValidation::isText(value, 128) && pattern.matches(value);
}

std::optional<JSONValue> jsonValueFrom(const json::value& value) {
    try {
        // Only decoding errors become nullopt; any other exception from the codec reaches the
        // caller.
        return Codec<JSONValue>::decode(value, "");
    } catch (const VelmoraDecodingError&) {
        return std::nullopt;
    }
}

JSONValue::Object jsonValues(const json::object& object) {
    TextKeyedMembers<JSONValue> out;
    for (const auto& member : object) {
        auto converted = jsonValueFrom(member.value());
        // One unconvertible member fails the whole object rather than being dropped.
        if (!converted) {
            fail("Form values contain an unsupported value.");
        }
        out.add(std::string(member.key()), std::move(*converted));
    }
    return std::move(out).take();
}

VelmoraAttachmentUploadIntent decodeIntent(const json::object& object) {
    const KeyList keys = {"clientId", "attachmentId", "uploadUrl", "uploadToken", "expiresAt"};
    // The same key list drives both the exact-set check and the text-type check, so the lambda
    // below can dereference each member.
    if (!hasExactly(object, keys) ||
        !std::all_of(keys.begin(), keys.end(),
                     [&](std::string_view k) { return stringMember(object, k); })) {
        fail("Attachment intent is invalid.");
    }
    auto get = [&](std::string_view k) { return std::string(view(*stringMember(object, k))); };
    return {get("clientId"), get("attachmentId"), get("uploadUrl"), get("uploadToken"),
            get("expiresAt")};
}

VelmoraProcedureActionInput decodeProcedureInput(const json::object& object) {
    using text::TextKey;
    // The function-local statics are built on the first call and reused afterwards.
    static const text::TextKeySet actions = {
        TextKey("start"),         TextKey("answer"), TextKey("availability"), TextKey("select"),
        TextKey("calendar_date"), TextKey("back"),   TextKey("confirm"),      TextKey("decline")};
    static const text::TextKeySet locales = {TextKey("en"), TextKey("uk"), TextKey("de"),
                                             TextKey("es")};
    // An idempotency key needs 16 to 128 letters, digits, "_" or "-"; a procedure id starts with a
    // lowercase letter and has at most 128 characters; a step or parameter id starts with a
    // lowercase letter and has at most 64.
    static const Pattern idempotencyKey(R"(^[A-Za-z0-9_-]{16,128}$)");
    static const Pattern procedureId(R"(^[a-z][a-zA-Z0-9_.-]{0,127}$)");
    static const Pattern stepOrParameter(R"(^[a-z][a-z0-9_]{0,63}$)");
    const KeyList keys = {"action",      "value",       "idempotencyKey",    "nativeCommerceUi",
                          "procedureId", "runId",       "expectedUpdatedAt", "locale",
                          "stepId",      "parameterId", "timeZone"};
    auto invalid = [] { fail("Procedure action input is invalid."); };

    const MembersByText members(object);
    if (members.empty() || !members.keysAmong(keys)) {
        invalid();
    }
    const auto* action = stringMember(object, "action");
    const auto* value = stringMember(object, "value");
    const auto* key = stringMember(object, "idempotencyKey");
    // action, value and idempotencyKey are required texts; value may have up to 512 characters and
    // action must be one of the eight listed actions.
    if (!action || !value || !key || !text::containsText(actions, view(*action)) ||
        !VelmoraInputValidation::isText(view(*value), 512) || !matches(idempotencyKey, key)) {
        invalid();
    }
    const auto* native = members.find("nativeCommerceUi");
    // An explicit false is refused; a boolean true is copied into the input further below.
    if (native && native->is_bool() && !native->get_bool()) {
        invalid();
    }
    // "start" begins a run, so it needs procedureId and may not name runId or expectedUpdatedAt.
    // Every other action needs both, for example runId "wr_abc" and an internet date-time of at
    // most 64 characters.
    if (view(*action) == "start") {
        if (!matches(procedureId, stringMember(object, "procedureId")) ||
            members.contains("runId") || members.contains("expectedUpdatedAt")) {
            invalid();
        }
    } else {
        const auto* runId = stringMember(object, "runId");
        const auto* expected = stringMember(object, "expectedUpdatedAt");
        if (!runId || !view(*runId).starts_with("wr_") || !isReference(view(*runId)) || !expected ||
            !VelmoraInputValidation::isText(view(*expected), 64) ||
            !isInternetDateTime(view(*expected))) {
            invalid();
        }
    }
    // locale is optional, but when it is a text it must be one of the four listed.
    if (const auto* locale = stringMember(object, "locale");
        locale && !text::containsText(locales, view(*locale))) {
        invalid();
    }
    for (const char* name : {"stepId", "parameterId"}) {
        // Both ids share one pattern: "pick_date" passes, "Pick" or "1st" fail.
        if (const auto* id = stringMember(object, name);
            id && !stepOrParameter.matches(view(*id))) {
            invalid();
        }
    }
    if (const auto* zone = stringMember(object, "timeZone");
        zone && !VelmoraInputValidation::isText(view(*zone), 128)) {
        invalid();
    }
    // Every check has run by this point, so a failure never leaves a half-filled input.
    VelmoraProcedureActionInput input;
    input.action = std::string(view(*action));
    input.value = std::string(view(*value));
    input.idempotencyKey = std::string(view(*key));
    input.procedureId = optionalText(object, "procedureId");
    input.locale = optionalText(object, "locale");
    input.runId = optionalText(object, "runId");
    input.expectedUpdatedAt = optionalText(object, "expectedUpdatedAt");
    input.stepId = optionalText(object, "stepId");
    input.parameterId = optionalText(object, "parameterId");
    input.timeZone = optionalText(object, "timeZone");
    if (native && native->is_bool()) {
        input.nativeCommerceUi = native->get_bool();
    }
    return input;
}

VelmoraCommerceProposalInput decodeCommerceInput(const json::object& object) {
    auto invalid = [] { fail("Commerce proposal input is invalid."); };
    // Exactly two keys, so "selection" exists and member() below is not null.
    if (!hasExactly(object, {"actionId", "selection"})) {
        invalid();
    }
    const auto* actionId = stringMember(object, "actionId");
    const auto* selection = member(object, "selection")->if_object();
    // "shopify_order_cancel" is the only action accepted. The selection may hold only the three
    // listed keys, of which the store and order references are required below.
    if (!actionId || view(*actionId) != "shopify_order_cancel" || !selection ||
        !MembersByText(*selection).keysAmong({"storeReference", "orderReference", "lineItems"})) {
        invalid();
    }
    const auto* store = stringMember(*selection, "storeReference");
    const auto* order = stringMember(*selection, "orderReference");
    if (!store || !isReference(view(*store)) || !order || !isReference(view(*order))) {
        invalid();
    }
    VelmoraCommerceProposalInput input;
    input.actionId = std::string(view(*actionId));
    input.selection.storeReference = std::string(view(*store));
    input.selection.orderReference = std::string(view(*order));
    // lineItems is optional; when present it must be an array of at most 100 objects. A non-object
    // element fails with the selection message, and a malformed object fails with the line item
    // message.
    if (const auto* items = member(*selection, "lineItems")) {
        const auto* array = items->if_array();
        if (!array || array->size() > 100 ||
            !std::all_of(array->begin(), array->end(),
                         [](const json::value& v) { return v.is_object(); })) {
            fail("Commerce line item selection is invalid.");
        }
        std::vector<VelmoraCommerceLineItemSelection> lineItems;
        for (const auto& item : *array) {
            lineItems.push_back(decodeLineItem(item));
        }
        input.selection.lineItems = std::move(lineItems);
    }
    return input;
}

} // namespace velmora::detail
