/*
 * Checks, encodes and decodes host actions: the requests sent to a host, the results it returns,
 * and the completion texts coming back over the bridge. Every path uses the same checks.
 * Identifiers are matched against ASCII patterns and character limits, and JSON payloads against
 * the depth, entry, string-length and finiteness bounds of VelmoraHostActionCodec. The written
 * JSON must also fit maxPayloadBytes. A failed check throws a fieldInvalid VelmoraError, and a
 * request runs these checks in its own constructor.
 */
#include "velmora/host_actions.hpp"

#include "detail/json/enum_text.hpp"
#include "detail/json/host_action_codecs.hpp"
#include "detail/json/json.hpp"
#include "detail/json/json_codec.hpp"
#include "detail/json/record_equality.hpp"
#include "detail/text/pattern.hpp"
#include "detail/text/text.hpp"
#include "velmora/decoding_error.hpp"
#include "velmora/error.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <set>
#include <utility>

namespace velmora {
namespace {

using Limits = VelmoraHostActionCodec;

constexpr std::array<std::string_view, 3> kStatusTexts = {"acknowledged", "completed", "failed"};

constexpr std::string_view kCompletionOperation = "complete-host-action";
constexpr std::size_t kMaxIdentifierCharacters = 128;
constexpr std::size_t kMaxActionIdentifierCharacters = 64;
constexpr std::size_t kMaxCodeCharacters = 64;
constexpr std::size_t kMaxKeyUnits = 64;

// This is how every check here reports a bad value: a fieldInvalid VelmoraError carrying the given
// message.
[[noreturn]] void fail(std::string message) {
    throw VelmoraError(VelmoraErrorCode::fieldInvalid, std::move(message));
}

const std::set<std::string, std::less<>>& reservedObjectKeys() {
    // Keys that prototype-based hosts treat specially; a payload must never set them.
    static const std::set<std::string, std::less<>> keys = {"__proto__", "prototype",
                                                            "constructor"};
    return keys;
}

// The pattern admits only ASCII letters, digits, ":", "_" and "-", each one grapheme, so the count
// equals the length; `maximum` caps it, for example at 128 for request identifiers.
bool validIdentifier(std::string_view value, std::size_t maximum) {
    static const detail::Pattern pattern(R"(^[A-Za-z0-9][A-Za-z0-9:_-]*$)");
    if (!pattern.matches(value)) {
        return false;
    }
    const auto count = detail::text::graphemeCount(value);
    return count >= 1 && count <= maximum;
}

bool validActionIdentifier(std::string_view value) {
    // The pattern alone allows only lower case and at most 64 characters; the grapheme check
    // states the same limit.
    static const detail::Pattern pattern(R"(^[a-z0-9][a-z0-9:_-]{0,63}$)");
    return pattern.matches(value) &&
           detail::text::graphemeCount(value) <= kMaxActionIdentifierCharacters;
}

bool validCode(std::string_view value) {
    // The value must start with a lower-case letter: "timeout_2" passes, while "2fast" and
    // "Timeout" do not.
    static const detail::Pattern pattern(R"(^[a-z][a-z0-9_]{0,63}$)");
    return pattern.matches(value) && detail::text::graphemeCount(value) <= kMaxCodeCharacters;
}

bool validKey(std::string_view key) {
    static const detail::Pattern pattern(R"(^[A-Za-z0-9_.:-]{1,64}$)");
    // The pattern also accepts "__proto__", so only the reserved set keeps such keys out.
    return detail::text::utf16Length(key) <= kMaxKeyUnits && pattern.matches(key) &&
           !reservedObjectKeys().contains(key);
}

// Declared ahead because objects and values check each other recursively.
bool isBoundedJSON(const JSONValue& value, std::size_t depth);

// Entries of an object at `depth`: their values sit one level deeper.
bool isBoundedObject(const JSONValue::Object& object, std::size_t depth) {
    // The root object is at depth 0 and each nested container one deeper; a container at maxDepth
    // or beyond is refused, while scalars pass at any depth.
    if (depth >= Limits::maxDepth || object.size() > Limits::maxContainerEntries) {
        return false;
    }
    for (const auto& [key, entry] : object) {
        // Keys are checked as well as values, so a reserved or overlong key anywhere fails the
        // whole payload.
        if (!validKey(key) || !isBoundedJSON(entry, depth + 1)) {
            return false;
        }
    }
    return true;
}

bool isBoundedJSON(const JSONValue& value, std::size_t depth) {
    if (const auto* text = value.ifString()) {
        // Invalid UTF-8 has no UTF-16 length and must not reach a host.
        return detail::text::isValidUTF8(*text) &&
               detail::text::utf16Length(*text) <= Limits::maxStringLength;
    }
    if (const auto* number = value.ifNumber()) {
        // NaN and the infinities are refused, since JSON has no text for them.
        return std::isfinite(*number);
    }
    if (const auto* object = value.ifObject()) {
        return isBoundedObject(*object, depth);
    }
    if (const auto* array = value.ifArray()) {
        if (depth >= Limits::maxDepth || array->size() > Limits::maxContainerEntries) {
            return false;
        }
        for (const auto& element : *array) {
            if (!isBoundedJSON(element, depth + 1)) {
                return false;
            }
        }
        return true;
    }
    return true; // boolean, null
}

// The JSON text of `value` as the system writes it. A `VelmoraError` raised while encoding passes
// through; any other failure (a number that cannot be written) becomes `notSerializable`.
template <class T> std::string encodedOrFail(const T& value, std::string_view notSerializable) {
    try {
        return detail::writeJSON(detail::Codec<T>::encode(value));
    } catch (const VelmoraError&) {
        throw;
    } catch (const std::bad_alloc&) {
        // An out-of-memory failure passes through as itself rather than being reported as an
        // unserializable value.
        throw;
    } catch (const std::exception&) {
        fail(std::string(notSerializable));
    }
}

// Checks a result and returns its JSON text.
std::string checkedResultJSON(const VelmoraHostActionResult& result) {
    // ok must be true exactly when the status is acknowledged or completed, and false exactly when
    // it is failed.
    if (result.ok != (result.status != VelmoraHostActionStatus::failed)) {
        fail("Host action result status does not match ok.");
    }
    if (result.code && !validCode(*result.code)) {
        fail("Host action result code is invalid.");
    }
    if (result.data && !isBoundedJSON(*result.data, 0)) {
        fail("Host action result data is unbounded.");
    }
    // Encoding happens only after the field checks, so the size limit is measured on the bytes
    // that would be sent.
    auto json = encodedOrFail(result, "Host action result is not serializable.");
    if (json.size() > Limits::maxPayloadBytes) {
        fail("Host action result exceeds its size limit.");
    }
    return json;
}

void validateCompletion(const VelmoraHostActionCompletion& completion) {
    if (!validIdentifier(completion.requestId, kMaxIdentifierCharacters) ||
        !validActionIdentifier(completion.actionId)) {
        fail("Host action identifiers are invalid.");
    }
    // The JSON text is discarded, because only the checks are wanted here.
    checkedResultJSON(completion.result);
}

bool isCompletionObject(const detail::json::object& object) {
    const auto* operation = object.if_contains("operation");
    // The operation must be a string equal to "complete-host-action"; a number or any other text
    // is not a completion.
    return operation && operation->is_string() && operation->get_string() == kCompletionOperation;
}

// The parsed top-level object of a bridge text, or nothing when it is not JSON or not an object.
std::optional<detail::json::value> parseObject(std::string_view text) {
    try {
        // Fragments are not allowed, so a bare string or number is never parsed as a value.
        auto value = detail::parseJSON(text, {.allowFragments = false});
        if (value.is_object()) {
            return value;
        }
    } catch (const VelmoraDecodingError&) {
    }
    // This is reached when the text is not JSON or its top level is not an object; only
    // VelmoraDecodingError is swallowed.
    return std::nullopt;
}

bool hasExactlyCompletionKeys(const detail::json::object& object) {
    static constexpr std::array<std::string_view, 4> topKeys = {"operation", "requestId",
                                                                "actionId", "result"};
    static constexpr std::array<std::string_view, 5> resultKeys = {"ok", "status", "data", "code",
                                                                   "retryable"};
    // A fifth key, or any missing one, fails here.
    if (object.size() != topKeys.size()) {
        return false;
    }
    for (auto key : topKeys) {
        if (!object.contains(key)) {
            return false;
        }
    }
    // result must be an object whose keys all come from the five allowed; this check does not
    // refuse a key that is absent.
    const auto& result = object.at("result");
    if (!result.is_object()) {
        return false;
    }
    for (const auto& member : result.get_object()) {
        if (std::find(resultKeys.begin(), resultKeys.end(), std::string_view(member.key())) ==
            resultKeys.end()) {
            return false;
        }
    }
    return true;
}

} // namespace

VELMORA_ENUM_TEXT_FUNCTIONS(VelmoraHostActionStatus, velmoraHostActionStatusFromRawValue,
                            kStatusTexts)

VelmoraHostActionRequest::VelmoraHostActionRequest(VelmoraHostActionRequestOptions options)
    : requestId_(std::move(options.requestId)), actionId_(std::move(options.actionId)),
      context_(std::move(options.context)), input_(std::move(options.input)) {
    // Every constructed request has passed these checks, because a failing one throws from the
    // constructor.
    VelmoraHostActionCodec::validateRequest(*this);
}

void VelmoraHostActionCodec::validateRequest(const VelmoraHostActionRequest& request) {
    // Context and input are each checked as root objects at depth 0, and then the whole request is
    // encoded to measure its size.
    if (!validIdentifier(request.requestId(), kMaxIdentifierCharacters) ||
        !validActionIdentifier(request.actionId()) || !isBoundedObject(request.context(), 0) ||
        !isBoundedObject(request.input(), 0)) {
        fail("Host action request contains an unbounded value.");
    }
    if (encodedOrFail(request, "Host action request is not serializable.").size() >
        maxPayloadBytes) {
        fail("Host action request exceeds its size limit.");
    }
}

// These are the same bounds as a request's context, with the size limit applied to the context
// alone.
void VelmoraHostActionCodec::validateContext(const JSONValue::Object& context) {
    if (!isBoundedObject(context, 0)) {
        fail("Host action context contains an unbounded value.");
    }
    if (encodedOrFail(context, "Host action context is not serializable.").size() >
        maxPayloadBytes) {
        fail("Host action context exceeds its size limit.");
    }
}

void VelmoraHostActionCodec::validateResult(const VelmoraHostActionResult& result) {
    checkedResultJSON(result);
}

std::string VelmoraHostActionCodec::encodeResult(const VelmoraHostActionResult& result) {
    return checkedResultJSON(result);
}

bool VelmoraHostActionCodec::isCompletionOperation(std::string_view text) {
    const auto value = parseObject(text);
    return value && isCompletionObject(value->get_object());
}

VelmoraHostActionCompletion VelmoraHostActionCodec::decodeCompletion(std::string_view text) {
    // The byte size is tested before parsing, so an oversized text is refused without being
    // parsed.
    if (text.size() > maxPayloadBytes) {
        fail("Host action completion exceeds its size limit.");
    }
    const auto value = parseObject(text);
    // Separate checks give separate messages: a wrong or missing operation, then unknown or
    // missing fields, then a record that the codec or validateCompletion refuses.
    if (!value || !isCompletionObject(value->get_object())) {
        fail("Host action completion operation is invalid.");
    }
    if (!hasExactlyCompletionKeys(value->get_object())) {
        fail("Host action completion contains unknown or missing fields.");
    }
    try {
        auto completion = detail::Codec<VelmoraHostActionCompletion>::decode(*value, "");
        validateCompletion(completion);
        return completion;
    } catch (const VelmoraError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        // Other failures, such as VelmoraDecodingError (a std::runtime_error), become one
        // fieldInvalid error, and their path is lost.
        fail("Host action completion is invalid.");
    }
}

std::string VelmoraHostActionCodec::completionJSON(bool completed) {
    // These are fixed texts, with no encoder involved.
    return completed ? R"({"completed":true})" : R"({"completed":false})";
}

namespace detail {

json::value Codec<VelmoraHostActionStatus>::encode(const VelmoraHostActionStatus& status) {
    return json::string(rawValue(status));
}

VelmoraHostActionStatus Codec<VelmoraHostActionStatus>::decode(const json::value& value,
                                                               const std::string& path) {
    const auto text = Codec<std::string>::decode(value, path);
    if (auto status = velmoraHostActionStatusFromRawValue(text)) {
        return *status;
    }
    // An unknown text such as "pending" fails with the path where it was found.
    throw VelmoraDecodingError(VelmoraDecodingError::Kind::dataCorrupted, path,
                               "unknown host action status \"" + text + "\"");
}

json::value Codec<VelmoraHostActionRequest>::encode(const VelmoraHostActionRequest& request) {
    return ObjectWriter()
        .field("requestId", request.requestId())
        .field("actionId", request.actionId())
        .field("context", request.context())
        .field("input", request.input())
        .take();
}

VelmoraHostActionRequest Codec<VelmoraHostActionRequest>::decode(const json::value& value,
                                                                 const std::string& path) {
    ObjectReader reader(value, path);
    auto requestId = reader.required<std::string>("requestId");
    auto actionId = reader.required<std::string>("actionId");
    auto context = reader.required<JSONValue::Object>("context");
    auto input = reader.required<JSONValue::Object>("input");
    try {
        return VelmoraHostActionRequest({.requestId = std::move(requestId),
                                         .actionId = std::move(actionId),
                                         .context = std::move(context),
                                         .input = std::move(input)});
    } catch (const VelmoraError& error) {
        // A request's own checks throw VelmoraError; inside decoding that becomes a dataCorrupted
        // decoding error at this path with the same message.
        throw VelmoraDecodingError(VelmoraDecodingError::Kind::dataCorrupted, path,
                                   error.message());
    }
}

} // namespace detail

bool operator==(const VelmoraHostActionRequest& a, const VelmoraHostActionRequest& b) {
    using detail::fieldsEqual;
    // Compared field by field through fieldsEqual, using the same four fields the codec writes.
    return fieldsEqual(a.requestId_, b.requestId_) && fieldsEqual(a.actionId_, b.actionId_) &&
           fieldsEqual(a.context_, b.context_) && fieldsEqual(a.input_, b.input_);
}
VELMORA_DEFINE_RECORD_EQUALITY(VelmoraHostActionResult)
VELMORA_DEFINE_RECORD_EQUALITY(VelmoraHostActionCompletion)

VELMORA_DEFINE_JSON_CODING(VelmoraHostActionStatus)
VELMORA_DEFINE_JSON_CODING(VelmoraHostActionRequest)
VELMORA_DEFINE_JSON_CODING(VelmoraHostActionResult)
VELMORA_DEFINE_JSON_CODING(VelmoraHostActionCompletion)

} // namespace velmora
