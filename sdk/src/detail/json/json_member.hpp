#pragma once

#include "detail/json/json.hpp"
#include "detail/text/text_key.hpp"
#include "velmora/json_value.hpp"

#include <boost/json/object.hpp>

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace velmora::detail {

/// The member of `object` whose key is the text `key`, or null when it has none. Keys are texts:
/// a member read from two spellings of one key keeps the spelling that came last, which need not
/// be the one asked for.
const JSONValue* member(const JSONValue::Object& object, const std::string& key);

/// The member of a parsed JSON object whose key is the text `key`, or null when it has none. Of
/// members whose keys are spellings of one text, the last counts, as for a key repeated byte for
/// byte.
const json::value* member(const json::object& object, std::string_view key);

/// A parsed JSON object's members by their texts, for the readers that check its key set: members
/// whose keys are spellings of one text are one member, the last.
class MembersByText {
public:
    explicit MembersByText(const json::object& object);

    const json::value* find(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    /// How many texts the object has as keys.
    std::size_t size() const { return members_.size(); }
    bool empty() const { return members_.empty(); }
    /// Whether every key of the object is one of `allowed`.
    bool keysAmong(std::initializer_list<std::string_view> allowed) const;
    /// Whether the object's keys are `keys`, no more, no fewer (`keys` holds distinct texts).
    bool keysAre(std::initializer_list<std::string_view> keys) const;

    const text::TextKeyed<const json::value*>& members() const& { return members_; }
    /// Not of a temporary: the table would be gone before a loop over it began.
    void members() const&& = delete;

private:
    text::TextKeyed<const json::value*> members_;
};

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
