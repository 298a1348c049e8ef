/*
 * Checks and sends the three client-tool operations: asking for a tool call, completing one with
 * its output, and reading a call's status. Each run overload first checks its input locally (tool
 * name, basis reference, call id shape, flat payload rules), raising fieldInvalid on failure.
 * sendClientToolRequest then sends under the current session's /client-tools/ path and checks the
 * reply fields the three share, raising http errors for a malformed reply. A tool-call request's
 * reply is also matched against the request and its two schemas. performClientToolOperation
 * decodes bridged JSON operations into the same run overloads.
 */
#include "client/operations.hpp"

#include "client/operation_arguments.hpp"
#include "detail/json/client_tool_codecs.hpp"
#include "detail/json/json_member.hpp"
#include "detail/text/pattern.hpp"
#include "detail/text/text.hpp"
#include "detail/text/text_key.hpp"
#include "detail/time/date_time.hpp"
#include "input_validation.hpp"

#include <cmath>

namespace velmora {
namespace detail {
namespace {

using Object = JSONValue::Object;

// Shared caps: members per payload or schema, encoded payload bytes, and grapheme count per text
// value.
constexpr std::size_t kMaxPayloadMembers = 16;
constexpr std::size_t kMaxPayloadBytes = 16384;
constexpr std::size_t kMaxPayloadTextCharacters = 2048;

[[noreturn]] void invalidOperation() {
    throw VelmoraError(VelmoraErrorCode::fieldInvalid, "Client tool operation is invalid.");
}

[[noreturn]] void invalidResponse() {
    throw VelmoraError(VelmoraErrorCode::http, "Client tool response is invalid.");
}

[[noreturn]] void invalidRequestResponse() {
    throw VelmoraError(VelmoraErrorCode::http, "Client tool request response is invalid.");
}

bool isText(const JSONValue* value, std::string_view expected) {
    return value && value->ifString() && *value->ifString() == expected;
}

// Up to 64 characters starting with a lowercase letter, with no sensitive word in any case:
// "orderId" passes, but "authorId" fails because it contains "auth".
bool isMemberName(const std::string& name) {
    static const Pattern shape(R"(^[a-z][a-zA-Z0-9_]{0,63}$)");
    static const Pattern sensitive(
        R"((?i).*(token|password|secret|auth|cookie|api_?key|card|bank|cvc|cvv).*)");
    return shape.matches(name) && !sensitive.matches(name) && name != "constructor" &&
           name != "prototype" && name != "__proto__";
}

// Order of checks: member count, encoded size, then each name and value. Values must be booleans,
// finite numbers or texts of at most 2048 graphemes; null, arrays and objects fail.
void validateClientToolPayload(const Object& payload) {
    if (payload.size() > kMaxPayloadMembers) {
        invalidOperation();
    }
    // A number that is not finite fails here with the encoder's own error.
    if (writeJSON(Codec<Object>::encode(payload)).size() > kMaxPayloadBytes) {
        invalidOperation();
    }
    for (const auto& [name, value] : payload) {
        if (!isMemberName(name)) {
            invalidOperation();
        }
        const bool flat = value.ifBool() ||
                          (value.ifNumber() && std::isfinite(*value.ifNumber())) ||
                          (value.ifString() &&
                           text::graphemeCount(*value.ifString()) <= kMaxPayloadTextCharacters);
        if (!flat) {
            invalidOperation();
        }
    }
}

// Each property must map to a non-empty object using only type, required and enum, with a known
// type and a boolean required. For example
// {"size":{"type":"string","required":true,"enum":["S","M"]}} passes, while an enum on a "number"
// property fails.
void validateClientToolSchema(const Object& schema) {
    using text::TextKey;
    static const text::TextKeySet memberNames = {TextKey("type"), TextKey("required"),
                                                 TextKey("enum")};
    static const text::TextKeySet types = {TextKey("string"), TextKey("number"),
                                           TextKey("boolean")};
    if (schema.size() > kMaxPayloadMembers) {
        invalidOperation();
    }
    // Mapping every name to true lets the payload check test the names alone, with its count and
    // byte limits.
    Object names;
    for (const auto& [name, property] : schema) {
        names.emplace(name, true);
    }
    validateClientToolPayload(names);
    for (const auto& [name, property] : schema) {
        const auto* object = property.ifObject();
        if (object == nullptr || object->empty()) {
            invalidOperation();
        }
        for (const auto& [key, value] : *object) {
            if (!text::containsText(memberNames, key)) {
                invalidOperation();
            }
        }
        const auto* type = member(*object, "type");
        const auto* required = member(*object, "required");
        if (!type || !type->ifString() || !text::containsText(types, *type->ifString()) ||
            !required || !required->ifBool()) {
            invalidOperation();
        }
        if (const auto* values = member(*object, "enum")) {
            const auto* array = values->ifArray();
            // An enum is allowed only on string properties and holds 1 to 32 entries.
            if (*type->ifString() != "string" || !array || array->empty() || array->size() > 32) {
                invalidOperation();
            }
            // Two spellings of one text (composed or decomposed) are the same choice.
            text::TextKeySet seen;
            for (const auto& entry : *array) {
                const auto* s = entry.ifString();
                // insert reports false for an entry already seen, so a repeated choice fails the
                // schema.
                if (!s || text::graphemeCount(*s) > 128 || !seen.insert(text::TextKey(*s)).second) {
                    invalidOperation();
                }
            }
        }
    }
}

// "ctc_" followed by 1 to 128 letters, digits, underscores or hyphens.
void validateClientToolCallId(std::string_view callId) {
    static const Pattern pattern(R"(^ctc_[A-Za-z0-9_-]{1,128}$)");
    if (!pattern.matches(callId)) {
        invalidOperation();
    }
}

// The reply must be a non-empty object with ok true, continuation "operator-review", a callId
// starting with "ctc_" and a known status. When an expected id is given it must match; for a new
// request none is known, so only the prefix is checked.
void validateClientToolResponse(const JSONValue& reply, const std::optional<std::string>& callId) {
    using text::TextKey;
    static const text::TextKeySet statuses = {TextKey("requested"), TextKey("result_ready"),
                                              TextKey("generating"), TextKey("ready"),
                                              TextKey("failed")};
    const auto* object = reply.ifObject();
    if (!object || object->empty()) {
        invalidResponse();
    }
    const auto* ok = member(*object, "ok");
    if (!ok || !ok->ifBool() || !*ok->ifBool() ||
        !isText(member(*object, "continuation"), "operator-review")) {
        invalidResponse();
    }
    const auto* id = member(*object, "callId");
    if (!id || !id->ifString() || !id->ifString()->starts_with("ctc_") ||
        (callId && *id->ifString() != *callId)) {
        invalidResponse();
    }
    const auto* status = member(*object, "status");
    if (!status || !status->ifString() || !text::containsText(statuses, *status->ifString())) {
        invalidResponse();
    }
}

// The reply must echo an enabled tool of the requested name and the exact input sent, with a
// parsable expiresAt. The tool also needs a non-blank description of at most 500 graphemes, a
// timeout and valid input and output schemas.
void validateClientToolRequestResponse(const JSONValue& reply,
                                       const VelmoraClientToolRequest& request) {
    const auto* object = reply.ifObject();
    const auto* toolValue = object ? member(*object, "tool") : nullptr;
    const auto* tool = toolValue ? toolValue->ifObject() : nullptr;
    if (!tool) {
        invalidRequestResponse();
    }
    const auto* enabled = member(*tool, "enabled");
    if (!isText(member(*tool, "name"), request.toolName) || !enabled || !enabled->ifBool() ||
        !*enabled->ifBool()) {
        invalidRequestResponse();
    }
    const auto* input = member(*object, "input");
    if (!input || !(*input == JSONValue(request.input))) {
        invalidRequestResponse();
    }
    const auto* expiresAt = member(*object, "expiresAt");
    // Fractional seconds are parsed only when the text contains a dot, so stamps with and without
    // them are both accepted.
    if (!expiresAt || !expiresAt->ifString() ||
        !parseInternetDateTime(*expiresAt->ifString(),
                               expiresAt->ifString()->find('.') != std::string::npos)) {
        invalidRequestResponse();
    }
    const auto* description = member(*tool, "description");
    if (!description || !description->ifString() ||
        text::trimmed(*description->ifString()).empty() ||
        text::graphemeCount(*description->ifString()) > 500) {
        invalidRequestResponse();
    }
    const auto* timeout = member(*tool, "timeoutMs");
    const double* ms = timeout ? timeout->ifNumber() : nullptr;
    // Whole milliseconds from 1000 to 30000: 1500 passes, 999.5 fails the truncation test and
    // 30001 fails the upper bound.
    if (!ms || std::trunc(*ms) != *ms || *ms < 1000 || *ms > 30000) {
        invalidRequestResponse();
    }
    const auto* inputSchema = member(*tool, "inputSchema");
    const auto* outputSchema = member(*tool, "outputSchema");
    if (!inputSchema || !inputSchema->ifObject() || !outputSchema || !outputSchema->ifObject()) {
        invalidRequestResponse();
    }
    validateClientToolSchema(*inputSchema->ifObject());
    validateClientToolSchema(*outputSchema->ifObject());
}

/// Sends one client-tool request in the current session and checks the reply's common shape.
ClientCore::Task<JSONValue> sendClientToolRequest(ClientCore& core, std::string path,
                                                  std::string method,
                                                  std::optional<json::value> body,
                                                  std::optional<std::string> callId) {
    // The session is required before the request is built; path is appended after
    // "/client-tools/", so a status read uses the call id itself as the last segment.
    const VelmoraSession session = core.sessions().requireCurrent();
    auto request =
        core.richOperations().inSession(session, "/client-tools/" + path, std::move(method));
    request.body = std::move(body);
    auto reply = co_await core.request<JSONValue>(std::move(request));
    validateClientToolResponse(reply, callId);
    co_return reply;
}

// Null when the member is missing or not a string.
const json::string* textMember(const json::object& object, std::string_view key) {
    const auto* value = member(object, key);
    return value ? value->if_string() : nullptr;
}

// The "input" member of a bridged operation: an object with exactly `keys`.
const json::object& bridgedInput(const json::object& object,
                                 std::initializer_list<std::string_view> keys) {
    // Fails unless the member is an object whose keys are exactly the given set.
    const auto* input = member(object, "input")->if_object();
    if (!input || !MembersByText(*input).keysAre(keys)) {
        invalidOperation();
    }
    return *input;
}

} // namespace

// Tool names allow only lowercase letters, digits and underscores, unlike member names, which
// allow capitals. No call id is known yet, so any "ctc_" id in the reply is accepted.
ClientCore::Task<JSONValue> run(Operation<"requestClientTool">, ClientCore& core,
                                VelmoraClientToolRequest request) {
    static const Pattern toolName(R"(^[a-z][a-z0-9_]{0,63}$)");
    if (!toolName.matches(request.toolName)) {
        invalidOperation();
    }
    VelmoraInputValidation::requireReference(request.basisMessageId,
                                             "Client tool basis is invalid.");
    validateClientToolPayload(request.input);
    auto reply = co_await sendClientToolRequest(
        core, "request", "POST", Codec<VelmoraClientToolRequest>::encode(request), std::nullopt);
    validateClientToolRequestResponse(reply, request);
    co_return reply;
}

// The reply's callId must equal the one being completed.
ClientCore::Task<JSONValue> run(Operation<"completeClientTool">, ClientCore& core,
                                VelmoraClientToolResult result) {
    validateClientToolCallId(result.callId);
    validateClientToolPayload(result.output);
    co_return co_await sendClientToolRequest(
        core, "complete", "POST", Codec<VelmoraClientToolResult>::encode(result), result.callId);
}

// The id goes into the path unencoded; the call id pattern admits only characters that need no
// percent-encoding.
ClientCore::Task<JSONValue> run(Operation<"clientToolStatus">, ClientCore& core,
                                std::string callId) {
    validateClientToolCallId(callId);
    co_return co_await sendClientToolRequest(core, callId, "GET", std::nullopt, callId);
}

// "client-tool-status" needs a callId; every other name must carry an input object, and a name
// matching none of the three ends in an unsupported error.
ClientCore::Task<JSONValue> RichOperations::performClientToolOperation(json::object object,
                                                                       std::string operation) {
    if (operation == "client-tool-status") {
        requireOperationKeys(object, {"operation", "callId"}, {"callId"});
        const auto* callId = textMember(object, "callId");
        if (!callId) {
            invalidOperation();
        }
        co_return co_await run(Operation<"clientToolStatus">{}, core_,
                               std::string(callId->data(), callId->size()));
    }
    requireOperationKeys(object, {"operation", "input"}, {"input"});
    if (operation == "request-client-tool") {
        const auto& input = bridgedInput(object, {"toolName", "basisMessageId", "input"});
        const auto* name = textMember(input, "toolName");
        const auto* basis = textMember(input, "basisMessageId");
        // The nested arguments must be an object; they are converted with jsonValues before the
        // run overload checks them.
        const auto* arguments = member(input, "input")->if_object();
        if (!name || !basis || !arguments) {
            invalidOperation();
        }
        co_return co_await run(Operation<"requestClientTool">{}, core_,
                               VelmoraClientToolRequest{std::string(name->data(), name->size()),
                                                        std::string(basis->data(), basis->size()),
                                                        jsonValues(*arguments)});
    }
    if (operation == "complete-client-tool") {
        const auto& input = bridgedInput(object, {"callId", "output"});
        const auto* callId = textMember(input, "callId");
        const auto* output = member(input, "output")->if_object();
        if (!callId || !output) {
            invalidOperation();
        }
        co_return co_await run(Operation<"completeClientTool">{}, core_,
                               VelmoraClientToolResult{std::string(callId->data(), callId->size()),
                                                       jsonValues(*output)});
    }
    throw VelmoraError(VelmoraErrorCode::unsupported, "Unsupported native operation.");
}

} // namespace detail

VELMORA_DEFINE_JSON_CODING(VelmoraClientToolRequest)
VELMORA_DEFINE_JSON_CODING(VelmoraClientToolResult)

} // namespace velmora

namespace velmora {

// Exports the start entry points for the three client-tool operations.
template VELMORA_SDK_EXPORT void
    VelmoraClient::start<"requestClientTool">(Core, Done<JSONValue>, VelmoraClientToolRequest);
template VELMORA_SDK_EXPORT void
    VelmoraClient::start<"completeClientTool">(Core, Done<JSONValue>, VelmoraClientToolResult);
template VELMORA_SDK_EXPORT void VelmoraClient::start<"clientToolStatus">(Core, Done<JSONValue>,
                                                                          std::string);

} // namespace velmora
