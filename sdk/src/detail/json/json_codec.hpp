#pragma once

#include "detail/json/json.hpp"
#include "detail/json/json_member.hpp"
#include "velmora/decoding_error.hpp"
#include "velmora/error.hpp"
#include "velmora/export.hpp"
#include "velmora/json_value.hpp"
#include "velmora/types.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/string.hpp>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::detail {

/// How a type is written to and read from a parsed JSON value. Records specialise it next to
/// their definition; the primitives, containers and enumerations the records share are here.
template <class T> struct Codec;

[[noreturn]] void throwDecoding(VelmoraDecodingError::Kind kind, const std::string& path,
                                const std::string& detail);
[[noreturn]] void throwTypeMismatch(const std::string& path, std::string_view expected,
                                    const json::value& found);

std::string childPath(const std::string& path, std::string_view key);
std::string childPath(const std::string& path, std::size_t index);

template <> struct Codec<std::string> {
    static json::value encode(const std::string& v) { return json::string(v); }
    static std::string decode(const json::value& v, const std::string& path);
};

template <> struct Codec<bool> {
    static json::value encode(bool v) { return v; }
    static bool decode(const json::value& v, const std::string& path);
};

template <> struct Codec<std::int64_t> {
    static json::value encode(std::int64_t v) { return v; }
    /// A whole number in range; a double is range-checked before it is converted.
    static std::int64_t decode(const json::value& v, const std::string& path);
};

template <> struct Codec<double> {
    static json::value encode(double v) { return v; }
    static double decode(const json::value& v, const std::string& path);
};

template <> struct Codec<JSONValue> {
    static json::value encode(const JSONValue& v);
    static JSONValue decode(const json::value& v, const std::string& path);
};

/// Bytes travel as standard Base64 text with padding.
template <> struct Codec<Data> {
    static json::value encode(const Data& v);
    static Data decode(const json::value& v, const std::string& path);
};

template <> struct Codec<VelmoraErrorCode> {
    static json::value encode(VelmoraErrorCode v);
    static VelmoraErrorCode decode(const json::value& v, const std::string& path);
};

template <> struct Codec<VelmoraLoadingState> {
    static json::value encode(VelmoraLoadingState v);
    static VelmoraLoadingState decode(const json::value& v, const std::string& path);
};

template <class T> struct Codec<std::vector<T>> {
    static json::value encode(const std::vector<T>& v) {
        json::array out;
        out.reserve(v.size());
        for (const auto& element : v) {
            out.push_back(Codec<T>::encode(element));
        }
        return out;
    }
    static std::vector<T> decode(const json::value& v, const std::string& path) {
        if (!v.is_array()) {
            throwTypeMismatch(path, "an array", v);
        }
        std::vector<T> out;
        out.reserve(v.get_array().size());
        std::size_t index = 0;
        for (const auto& element : v.get_array()) {
            out.push_back(Codec<T>::decode(element, childPath(path, index++)));
        }
        return out;
    }
};

template <class T> struct Codec<std::map<std::string, T>> {
    static json::value encode(const std::map<std::string, T>& v) {
        json::object out;
        out.reserve(v.size());
        for (const auto& [key, element] : v) {
            out.emplace(key, Codec<T>::encode(element));
        }
        return out;
    }
    static std::map<std::string, T> decode(const json::value& v, const std::string& path) {
        if (!v.is_object()) {
            throwTypeMismatch(path, "an object", v);
        }
        std::map<std::string, T> out;
        for (const auto& member : v.get_object()) {
            std::string key(member.key());
            out.insert_or_assign(key, Codec<T>::decode(member.value(), childPath(path, key)));
        }
        return out;
    }
};

/// Reads an object whose keys are texts: keys that are one text in two spellings (canonically
/// equivalent) are one key, and as for a key repeated byte for byte, the last member of that key
/// wins, spelling and value.
template <class T>
std::map<std::string, T> decodeTextKeyedObject(const json::value& v, const std::string& path) {
    if (!v.is_object()) {
        throwTypeMismatch(path, "an object", v);
    }
    TextKeyedMembers<T> out;
    for (const auto& member : v.get_object()) {
        std::string key(member.key());
        T value = Codec<T>::decode(member.value(), childPath(path, key));
        out.add(std::move(key), std::move(value));
    }
    return std::move(out).take();
}

/// The members of a JSON value's object, and of any map of JSON values, are keyed by text.
template <> struct Codec<JSONValue::Object> {
    static json::value encode(const JSONValue::Object& v) {
        json::object out;
        out.reserve(v.size());
        for (const auto& [key, element] : v) {
            out.emplace(key, Codec<JSONValue>::encode(element));
        }
        return out;
    }
    static JSONValue::Object decode(const json::value& v, const std::string& path) {
        return decodeTextKeyedObject<JSONValue>(v, path);
    }
};

/// Reads the members of one JSON object: required members must be present and not null,
/// optional ones may be absent or null (both give no value), unknown members are ignored. A
/// member is found by its text: of members whose keys are spellings of one text, the last
/// counts.
class ObjectReader {
public:
    ObjectReader(const json::value& value, std::string path);

    template <class T> T required(std::string_view key) const {
        const json::value& member = requiredMember(key);
        return Codec<T>::decode(member, memberPath(key));
    }
    /// The member `key` as `required` demands it (present, not null), for a reading of its own.
    const json::value& requiredMember(std::string_view key) const {
        const json::value* member = find(key);
        if (member == nullptr) {
            throwDecoding(VelmoraDecodingError::Kind::keyNotFound, childPath(path_, key),
                          "No value associated with key \"" + std::string(key) + "\".");
        }
        if (member->is_null()) {
            throwDecoding(VelmoraDecodingError::Kind::valueNotFound, childPath(path_, key),
                          "Expected a value but found null instead.");
        }
        return *member;
    }

    template <class T> std::optional<T> optional(std::string_view key) const {
        const json::value* member = find(key);
        if (member == nullptr || member->is_null()) {
            return std::nullopt;
        }
        return Codec<T>::decode(*member, memberPath(key));
    }

    bool has(std::string_view key) const { return find(key) != nullptr; }
    const json::object& object() const { return *object_; }
    const std::string& path() const { return path_; }

private:
    const json::value* find(std::string_view key) const;
    /// The path of the member `key`, written into one buffer that each member's reading
    /// reuses: it is needed whole only by an error, and a record has many members.
    const std::string& memberPath(std::string_view key) const;

    const json::object* object_;
    std::string path_;
    mutable std::string memberPath_;
    /// Whether a key may be another spelling of an ASCII key, or of a key beyond ASCII.
    bool keysBeyondASCII_ = false;
};

/// Writes the members of one JSON object in the order they are added; an absent optional is
/// left out, never written as null.
class ObjectWriter {
public:
    template <class T> ObjectWriter& field(std::string_view key, const T& value) {
        object_.insert_or_assign(key, Codec<T>::encode(value));
        return *this;
    }
    template <class T> ObjectWriter& field(std::string_view key, const std::optional<T>& value) {
        if (value) {
            field(key, *value);
        }
        return *this;
    }
    ObjectWriter& field(std::string_view key, const char* value) {
        object_.insert_or_assign(key, json::string(value));
        return *this;
    }
    json::value take() { return std::move(object_); }

private:
    json::object object_;
};

template <class T> std::string encodeRecord(const T& value) {
    return writeJSON(Codec<T>::encode(value));
}

template <class T> T decodeRecord(std::string_view text) {
    return Codec<T>::decode(parseJSON(text), "");
}

} // namespace velmora::detail

/// The visibility of a public coding, whichever library defines it: exported even where its
/// header's declaration is missing, so a declared coding always links.
#define VELMORA_JSON_CODING_EXPORT __attribute__((visibility("default")))

/// Defines the public `encodeJSON`/`decodeJSON` pair of a record from its `detail::Codec`.
/// Use inside namespace velmora, in the record's source file.
#define VELMORA_DEFINE_JSON_CODING(Type)                                                           \
    VELMORA_JSON_CODING_EXPORT std::string encodeJSON(const Type& value) {                         \
        return ::velmora::detail::encodeRecord(value);                                             \
    }                                                                                              \
    VELMORA_DEFINE_JSON_DECODING(Type)

/// Defines the public `decodeJSON` of a type that is only ever read from JSON.
#define VELMORA_DEFINE_JSON_DECODING(Type)                                                         \
    template <> VELMORA_JSON_CODING_EXPORT Type decodeJSON<Type>(std::string_view json) {          \
        return ::velmora::detail::decodeRecord<Type>(json);                                        \
    }
