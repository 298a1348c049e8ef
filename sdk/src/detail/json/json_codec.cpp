/*
 * Implements the shared codecs that turn parsed JSON values into the primitives, enumerations,
 * bytes and free-form JSON values the records hold, and back. Every decoder takes the path of the
 * value it reads and fails through throwDecoding: typeMismatch for a value of the wrong kind,
 * dataCorrupted for a value of the right kind that can't be used. Child paths join keys with a dot
 * and indices in brackets, so a nested member reads as "items[2].name". ObjectReader checks once
 * whether any key goes beyond ASCII, which lets each lookup take the plain hash search when no
 * second spelling of a key can exist.
 */
#include "detail/json/json_codec.hpp"

#include "detail/encoding/base64.hpp"
#include "detail/text/text.hpp"

#include <algorithm>

#include <cmath>

namespace velmora::detail {
namespace {

// The three number kinds share one name, so a mismatch message never shows how the parser happened
// to store a number.
std::string_view kindName(const json::value& v) {
    switch (v.kind()) {
    case json::kind::null:
        return "null";
    case json::kind::bool_:
        return "a boolean";
    case json::kind::int64:
    case json::kind::uint64:
    case json::kind::double_:
        return "a number";
    case json::kind::string:
        return "a string";
    case json::kind::array:
        return "an array";
    case json::kind::object:
        return "an object";
    }
    // Reached only for a kind outside the switch; it keeps every path returning a name.
    return "a value";
}

/// Writes the path of the member `key` of the value at `path` over `out`.
void writeChildPath(std::string& out, const std::string& path, std::string_view key) {
    // The top-level value has the empty path, so its member's path is the bare key: "" and "id"
    // give "id", while "a" and "id" give "a.id".
    out.assign(path);
    if (!path.empty()) {
        out += '.';
    }
    out += key;
}

} // namespace

void throwDecoding(VelmoraDecodingError::Kind kind, const std::string& path,
                   const std::string& detail) {
    throw VelmoraDecodingError(kind, path, detail);
}

void throwTypeMismatch(const std::string& path, std::string_view expected,
                       const json::value& found) {
    throwDecoding(VelmoraDecodingError::Kind::typeMismatch, path,
                  "Expected " + std::string(expected) + " but found " +
                      std::string(kindName(found)) + " instead.");
}

std::string childPath(const std::string& path, std::string_view key) {
    std::string out;
    writeChildPath(out, path, key);
    return out;
}

// Indices are appended with no dot: "items" and 2 give "items[2]", and "" and 0 give "[0]".
std::string childPath(const std::string& path, std::size_t index) {
    return path + "[" + std::to_string(index) + "]";
}

std::string Codec<std::string>::decode(const json::value& v, const std::string& path) {
    if (!v.is_string()) {
        throwTypeMismatch(path, "a string", v);
    }
    return std::string(v.get_string());
}

bool Codec<bool>::decode(const json::value& v, const std::string& path) {
    if (!v.is_bool()) {
        throwTypeMismatch(path, "a boolean", v);
    }
    return v.get_bool();
}

std::int64_t Codec<std::int64_t>::decode(const json::value& v, const std::string& path) {
    switch (v.kind()) {
    case json::kind::int64:
        return v.get_int64();
    case json::kind::uint64:
        // Values up to INT64_MAX convert; 2^63, the next one up, breaks out to the dataCorrupted
        // error below.
        if (v.get_uint64() <= static_cast<std::uint64_t>(INT64_MAX)) {
            return static_cast<std::int64_t>(v.get_uint64());
        }
        break;
    case json::kind::double_: {
        // Converting an out-of-range double is undefined behaviour: check the range first.
        double d = v.get_double();
        constexpr double kTwo63 = 9223372036854775808.0;
        // Both bounds are exact in a double, so -2^63 converts, while 2^63, 1.5 and any non-finite
        // value break out to dataCorrupted.
        if (std::isfinite(d) && d == std::trunc(d) && d >= -kTwo63 && d < kTwo63) {
            return static_cast<std::int64_t>(d);
        }
        break;
    }
    default:
        // throwTypeMismatch never returns, so a wrong kind never reaches the range error below.
        throwTypeMismatch(path, "an integer", v);
    }
    // Reached only by a number that is out of range or, for a double, not whole.
    throwDecoding(VelmoraDecodingError::Kind::dataCorrupted, path,
                  "Parsed JSON number does not fit in a 64-bit integer.");
}

double Codec<double>::decode(const json::value& v, const std::string& path) {
    switch (v.kind()) {
    case json::kind::int64:
        // An integer beyond 2^53 is rounded to the nearest double here, not refused.
        return static_cast<double>(v.get_int64());
    case json::kind::uint64:
        return static_cast<double>(v.get_uint64());
    case json::kind::double_:
        return v.get_double();
    default:
        throwTypeMismatch(path, "a number", v);
    }
}

json::value Codec<JSONValue>::encode(const JSONValue& v) {
    switch (v.kind()) {
    case JSONValue::Kind::string:
        return json::string(*v.ifString());
    case JSONValue::Kind::number:
        // A JSONValue number is a double, so it is encoded as a JSON double, which writeJSON
        // prints as an integer when it is whole and within 2^53.
        return *v.ifNumber();
    case JSONValue::Kind::boolean:
        return *v.ifBool();
    case JSONValue::Kind::object:
        return Codec<JSONValue::Object>::encode(*v.ifObject());
    case JSONValue::Kind::array:
        return Codec<JSONValue::Array>::encode(*v.ifArray());
    case JSONValue::Kind::null:
        return nullptr;
    }
    return nullptr;
}

JSONValue Codec<JSONValue>::decode(const json::value& v, const std::string& path) {
    switch (v.kind()) {
    case json::kind::null:
        return JSONValue();
    case json::kind::bool_:
        return JSONValue(v.get_bool());
    case json::kind::int64:
    case json::kind::uint64:
    case json::kind::double_:
        // Every number kind becomes a double, so an integer beyond 2^53 loses precision inside a
        // JSONValue.
        return JSONValue(Codec<double>::decode(v, path));
    case json::kind::string:
        return JSONValue(std::string(v.get_string()));
    case json::kind::object:
        return JSONValue(Codec<JSONValue::Object>::decode(v, path));
    case json::kind::array:
        return JSONValue(Codec<JSONValue::Array>::decode(v, path));
    }
    return JSONValue();
}

json::value Codec<Data>::encode(const Data& v) {
    return json::string(base64Encode(v));
}

Data Codec<Data>::decode(const json::value& v, const std::string& path) {
    if (!v.is_string()) {
        throwTypeMismatch(path, "a Base64 string", v);
    }
    // An empty result marks text that is not Base64, which is data corruption rather than a type
    // mismatch.
    auto decoded = base64Decode(std::string_view(v.get_string().data(), v.get_string().size()));
    if (!decoded) {
        throwDecoding(VelmoraDecodingError::Kind::dataCorrupted, path,
                      "Encountered Data is not valid Base64.");
    }
    return std::move(*decoded);
}

json::value Codec<VelmoraErrorCode>::encode(VelmoraErrorCode v) {
    return json::string(rawValue(v));
}

VelmoraErrorCode Codec<VelmoraErrorCode>::decode(const json::value& v, const std::string& path) {
    // A non-string throws typeMismatch inside Codec<std::string>; only a string with an unknown
    // text reaches the dataCorrupted error.
    auto text = Codec<std::string>::decode(v, path);
    auto code = velmoraErrorCodeFromRawValue(text);
    if (!code) {
        throwDecoding(VelmoraDecodingError::Kind::dataCorrupted, path,
                      "Cannot initialize VelmoraErrorCode from invalid value \"" + text + "\".");
    }
    return *code;
}

json::value Codec<VelmoraLoadingState>::encode(VelmoraLoadingState v) {
    return json::string(rawValue(v));
}

VelmoraLoadingState Codec<VelmoraLoadingState>::decode(const json::value& v,
                                                       const std::string& path) {
    // Same two-step reading as the error code: kind checked first, then the text looked up among
    // the known states.
    auto text = Codec<std::string>::decode(v, path);
    auto state = velmoraLoadingStateFromRawValue(text);
    if (!state) {
        throwDecoding(VelmoraDecodingError::Kind::dataCorrupted, path,
                      "Cannot initialize VelmoraLoadingState from invalid value \"" + text + "\".");
    }
    return *state;
}

ObjectReader::ObjectReader(const json::value& value, std::string path) : path_(std::move(path)) {
    if (!value.is_object()) {
        throwTypeMismatch(path_, "an object", value);
    }
    object_ = &value.get_object();
    // Scanned once per object so that each lookup in find can skip the spelling-aware search when
    // every key is ASCII.
    keysBeyondASCII_ = std::any_of(object_->begin(), object_->end(), [](const auto& member) {
        return !text::isASCII(std::string_view(member.key().data(), member.key().size()));
    });
}

const std::string& ObjectReader::memberPath(std::string_view key) const {
    // Overwrites the one shared buffer, so the returned reference holds only until the next
    // member's path is asked for.
    writeChildPath(memberPath_, path_, key);
    return memberPath_;
}

const json::value* ObjectReader::find(std::string_view key) const {
    // Both the sought key and every stored key must be ASCII for the byte-exact hash lookup to
    // match what the spelling-aware search would find.
    if (!keysBeyondASCII_ && text::isASCII(key)) {
        // Only a text beyond ASCII can be another spelling of an ASCII key.
        return object_->if_contains(json::string_view(key.data(), key.size()));
    }
    // Keys are texts, and the last member of a text counts, whatever its spelling.
    return member(*object_, key);
}

} // namespace velmora::detail
