#pragma once

#include "velmora/json_value.hpp"

#include <map>
#include <optional>
#include <string>
#include <utility>

namespace velmora::detail {

/// The member of `object` whose key is the text `key`, or null when it has none. Keys are texts:
/// a member read from two spellings of one key keeps the spelling that came last, which need not
/// be the one asked for.
const JSONValue* member(const JSONValue::Object& object, const std::string& key);

/// The spellings of the keys an object keyed by text holds, as its members come in order.
class KeySpellings {
public:
    /// Notes `key` as the spelling its text is now kept under; returns the key kept before
    /// under that text in other bytes, if any.
    std::optional<std::string> replacedBy(const std::string& key);

private:
    /// The key form of every key beyond ASCII kept, with the spelling kept.
    std::map<std::string, std::string> spellings_;
};

/// Builds an object keyed by text from its members in order: a member whose key is the same text
/// as an earlier member's, byte for byte or in another spelling, replaces it, spelling and value.
template <class T> class TextKeyedMembers {
public:
    void add(std::string key, T value) {
        if (const auto earlier = spellings_.replacedBy(key)) {
            members_.erase(*earlier);
        }
        members_.insert_or_assign(std::move(key), std::move(value));
    }

    std::map<std::string, T> take() && { return std::move(members_); }

private:
    std::map<std::string, T> members_;
    KeySpellings spellings_;
};

} // namespace velmora::detail
