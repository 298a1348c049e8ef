#include "detail/json/json_member.hpp"

#include "detail/text/text.hpp"

#include <algorithm>

namespace velmora::detail {

const json::value* member(const json::object& object, std::string_view key) {
    const bool ascii = text::isASCII(key);
    const text::TextKey wanted = ascii ? text::TextKey() : text::TextKey(key);
    const json::value* found = nullptr;
    for (const auto& each : object) {
        const std::string_view name(each.key().data(), each.key().size());
        if (name == key ||
            (ascii ? text::isSpellingOfASCII(name, key) : text::TextKey(name) == wanted)) {
            found = &each.value();
        }
    }
    return found;
}

MembersByText::MembersByText(const json::object& object) {
    for (const auto& each : object) {
        members_.insert_or_assign(
            text::TextKey(std::string_view(each.key().data(), each.key().size())), &each.value());
    }
}

const json::value* MembersByText::find(std::string_view key) const {
    const auto found = members_.find(text::TextKey(key));
    return found == members_.end() ? nullptr : found->second;
}

bool MembersByText::keysAmong(std::initializer_list<std::string_view> allowed) const {
    return std::all_of(members_.begin(), members_.end(), [&](const auto& each) {
        return std::any_of(allowed.begin(), allowed.end(),
                           [&](std::string_view key) { return text::TextKey(key) == each.first; });
    });
}

bool MembersByText::keysAre(std::initializer_list<std::string_view> keys) const {
    return members_.size() == keys.size() && keysAmong(keys);
}

const JSONValue* member(const JSONValue::Object& object, const std::string& key) {
    if (const auto found = object.find(key); found != object.end()) {
        return &found->second;
    }
    if (!text::isASCII(key)) {
        const std::string wanted = text::keyForm(key);
        for (const auto& [name, value] : object) {
            if (text::keyForm(name) == wanted) {
                return &value;
            }
        }
        return nullptr;
    }
    // Another spelling of an ASCII key is the key with some characters written as the one code
    // point outside ASCII that each may have: it reads as the key does up to the first of them,
    // so only the members that begin so are looked at, however many the object holds.
    for (std::size_t at = 0; at < key.size(); ++at) {
        const auto other = text::otherSpellingOf(key[at]);
        if (other.empty()) {
            continue;
        }
        std::string prefix = key.substr(0, at);
        prefix += other;
        for (auto it = object.lower_bound(prefix);
             it != object.end() && it->first.starts_with(prefix); ++it) {
            if (text::isSpellingOfASCII(it->first, key)) {
                return &it->second;
            }
        }
    }
    return nullptr;
}

std::optional<std::string> KeySpellings::replacedBy(const std::string& key) {
    if (text::isASCII(key)) {
        // Only a key beyond ASCII can be this text in other bytes.
        if (spellings_.empty()) {
            return std::nullopt;
        }
        const auto other = spellings_.find(key);
        if (other == spellings_.end()) {
            return std::nullopt;
        }
        std::string earlier = std::move(other->second);
        spellings_.erase(other);
        return earlier;
    }
    std::string form = text::keyForm(key);
    const auto [kept, fresh] = spellings_.try_emplace(form, key);
    if (fresh) {
        // An earlier key in other bytes can only be the key form itself, in ASCII.
        return form != key && text::isASCII(form) ? std::optional(std::move(form)) : std::nullopt;
    }
    if (kept->second == key) {
        return std::nullopt;
    }
    return std::exchange(kept->second, key);
}

} // namespace velmora::detail
