/*
 * Checks values from the host before the client stores or sends them: each public require method
 * runs one or more predicates and, on the first failure, throws a fieldInvalid VelmoraError
 * through fail. The predicates in the unnamed namespace pair whole-value patterns with isText,
 * which rejects empty text, control bytes and invalid UTF-8 and bounds length in grapheme
 * clusters. requireProcedureAction folds every rule into isValidProcedureAction, so any failure
 * gives one message, while the session and commerce checks name the first field that fails. The
 * two nestsDeeperThan overloads recurse into each other to bound the depth of host JSON.
 */
#include "input_validation.hpp"

#include "detail/text/pattern.hpp"
#include "detail/text/text.hpp"
#include "detail/time/date_time.hpp"
#include "velmora/error.hpp"

#include <algorithm>
#include <set>
#include <utility>

namespace velmora::detail {
namespace {

// Each limit below that reaches isText counts grapheme clusters, not bytes; a reference is ASCII
// only, so its 128 clusters are also 128 bytes.
constexpr std::size_t kMaxReferenceCharacters = 128;
constexpr std::size_t kMaxSessionTokenCharacters = 8192;
constexpr std::size_t kMaxProcedureValueCharacters = 512;
constexpr std::size_t kMaxExpectedUpdatedAtCharacters = 64;
constexpr std::size_t kMaxTimeZoneCharacters = 128;
constexpr std::size_t kMaxCommerceLineItems = 100;
// A run id must start with this and still pass isReference as a whole, prefix included.
constexpr std::string_view kRunIdPrefix = "wr_";
constexpr std::string_view kCommerceActionId = "shopify_order_cancel";

// Every failing check ends here, so all share the fieldInvalid code and differ only in message.
[[noreturn]] void fail(std::string message) {
    throw VelmoraError(VelmoraErrorCode::fieldInvalid, std::move(message));
}

using TextSet = std::set<std::string, std::less<>>;

// Built once, on first call; the transparent std::less<> lets contains take any string type
// without building a key.
const TextSet& procedureActions() {
    static const TextSet actions = {"start",         "answer", "availability", "select",
                                    "calendar_date", "back",   "confirm",      "decline"};
    return actions;
}

const TextSet& procedureLocales() {
    static const TextSet locales = {"en", "uk", "de", "es"};
    return locales;
}

bool isIdempotencyKey(std::string_view value) {
    // The anchors and the 16 to 128 repeat mean a 15-character key, or one holding a space, fails.
    static const Pattern pattern(R"(^[A-Za-z0-9_-]{16,128}$)");
    return pattern.matches(value);
}

bool isReference(std::string_view value) {
    static const Pattern pattern(R"(^[A-Za-z0-9_-]+$)");
    // isText runs first: it rejects the empty value and stops anything past 128 characters before
    // the pattern runs.
    return VelmoraInputValidation::isText(value, kMaxReferenceCharacters) && pattern.matches(value);
}

bool isProcedureId(std::string_view value) {
    // A lowercase ASCII letter first, then up to 127 letters, digits, '_', '.' or '-', so 128
    // characters at most; "Order.x" fails on its capital.
    static const Pattern pattern(R"(^[a-z][a-zA-Z0-9_.-]{0,127}$)");
    return pattern.matches(value);
}

bool isStepOrParameterId(std::string_view value) {
    // Stricter than a procedure id: lowercase only, no '.' or '-', and 64 characters at most.
    static const Pattern pattern(R"(^[a-z][a-z0-9_]{0,63}$)");
    return pattern.matches(value);
}

bool isExpectedUpdatedAt(std::string_view value) {
    // The length check comes first, so no value longer than 64 clusters is parsed as a date-time.
    return VelmoraInputValidation::isText(value, kMaxExpectedUpdatedAtCharacters) &&
           isInternetDateTime(value);
}

bool isValidProcedureAction(const VelmoraProcedureActionInput& input) {
    if (!procedureActions().contains(input.action) ||
        !VelmoraInputValidation::isText(input.value, kMaxProcedureValueCharacters) ||
        !isIdempotencyKey(input.idempotencyKey)) {
        return false;
    }
    // A start needs a valid procedure id and neither run id nor timestamp; every other action is
    // the reverse, needing a "wr_" run id and a valid expectedUpdatedAt.
    if (input.action == "start") {
        // A start names the procedure and cannot refer to a run that does not exist yet.
        if (!input.procedureId || !isProcedureId(*input.procedureId) || input.runId ||
            input.expectedUpdatedAt) {
            return false;
        }
    } else if (!input.runId || !input.runId->starts_with(kRunIdPrefix) ||
               !isReference(*input.runId) || !input.expectedUpdatedAt ||
               !isExpectedUpdatedAt(*input.expectedUpdatedAt)) {
        return false;
    }
    // Each optional field below is checked only when present; an absent locale, step, parameter or
    // time zone passes.
    if (input.locale && !procedureLocales().contains(*input.locale)) {
        return false;
    }
    if ((input.stepId && !isStepOrParameterId(*input.stepId)) ||
        (input.parameterId && !isStepOrParameterId(*input.parameterId))) {
        return false;
    }
    if (input.timeZone &&
        !VelmoraInputValidation::isText(*input.timeZone, kMaxTimeZoneCharacters)) {
        return false;
    }
    // An absent nativeCommerceUi counts as true; only an explicit false rejects the input.
    return input.nativeCommerceUi.value_or(true);
}

} // namespace

// Cheap checks first: empty, then any byte below 0x20, then UTF-8 validity, then the grapheme
// count; "ab\n" fails on its 0x0A byte before anything is counted.
bool VelmoraInputValidation::isText(std::string_view value, std::size_t maximum) {
    if (value.empty()) {
        return false;
    }
    // In UTF-8 the bytes below 0x20 are exactly the scalars below U+0020.
    if (std::any_of(value.begin(), value.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
        return false;
    }
    return text::isValidUTF8(value) && text::graphemeCount(value) <= maximum;
}

void VelmoraInputValidation::requireIdempotencyKey(std::string_view key) {
    if (!isIdempotencyKey(key)) {
        fail("Idempotency key is invalid.");
    }
}

void VelmoraInputValidation::requireReference(std::string_view value, const std::string& message) {
    if (!isReference(value)) {
        fail(message);
    }
}

// Stops at the first failure, so a bad id hides a bad token; the token has no pattern, only the
// text rules up to 8192 clusters.
void VelmoraInputValidation::requireSession(const VelmoraSession& session) {
    requireReference(session.sessionId, "Session id is invalid.");
    if (!isText(session.sessionToken, kMaxSessionTokenCharacters)) {
        fail("Session token is invalid.");
    }
    if (session.conversationId) {
        requireReference(*session.conversationId, "Conversation id is invalid.");
    }
}

void VelmoraInputValidation::requireProcedureAction(const VelmoraProcedureActionInput& input) {
    if (!isValidProcedureAction(input)) {
        fail("Procedure action input is invalid.");
    }
}

// The action id must equal kCommerceActionId exactly; a list of 101 line items fails before any
// item is looked at.
void VelmoraInputValidation::requireCommerceProposal(const VelmoraCommerceProposalInput& input) {
    const auto& selection = input.selection;
    if (input.actionId != kCommerceActionId || !isReference(selection.storeReference) ||
        !isReference(selection.orderReference)) {
        fail("Commerce proposal input is invalid.");
    }
    // Absent or empty line items need no further check.
    if (!selection.lineItems || selection.lineItems->empty()) {
        return;
    }
    if (selection.lineItems->size() > kMaxCommerceLineItems) {
        fail("Commerce line item selection is invalid.");
    }
    for (const auto& item : *selection.lineItems) {
        if (!isReference(item.lineItemReference) || item.quantity < 1) {
            fail("Commerce line item is invalid.");
        }
    }
}

// A scalar is 0 deep; each container adds one level, so with limit 0 any array or object is too
// deep. Example: [[1]] with limit 1 checks [1] with limit 0, which is an array, so the result is
// true.
bool VelmoraInputValidation::nestsDeeperThan(const JSONValue& value, std::size_t limit) {
    if (const auto* object = value.ifObject()) {
        return nestsDeeperThan(*object, limit);
    }
    if (const auto* array = value.ifArray()) {
        return limit == 0 || std::any_of(array->begin(), array->end(), [&](const JSONValue& e) {
                   return nestsDeeperThan(e, limit - 1);
               });
    }
    return false;
}

// Each member's value is checked with limit - 1; an empty object is too deep only when limit is 0.
bool VelmoraInputValidation::nestsDeeperThan(const JSONValue::Object& object, std::size_t limit) {
    return limit == 0 || std::any_of(object.begin(), object.end(), [&](const auto& member) {
               return nestsDeeperThan(member.second, limit - 1);
           });
}

void VelmoraInputValidation::requireMessageInput(const VelmoraMessageInput& input) {
    if (input.metadata && nestsDeeperThan(*input.metadata, maxHostJSONDepth)) {
        fail("Metadata is nested too deeply.");
    }
}

// Metadata is checked first, so when both are too deep the metadata message is the one thrown.
void VelmoraInputValidation::requireSessionStartInput(const VelmoraSessionStartInput& input) {
    if (input.metadata && nestsDeeperThan(*input.metadata, maxHostJSONDepth)) {
        fail("Metadata is nested too deeply.");
    }
    if (input.prefill && input.prefill->fields &&
        nestsDeeperThan(*input.prefill->fields, maxHostJSONDepth)) {
        fail("Prefill fields are nested too deeply.");
    }
}

} // namespace velmora::detail
