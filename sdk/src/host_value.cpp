#include "velmora/host_value.hpp"

#include "detail/text/text_key.hpp"

#include <algorithm>

namespace velmora {

namespace {

// Text keys are texts: two spellings of one (canonically equivalent) are one key. A key of
// another kind is equal only to an equal value.
bool sameKey(const VelmoraHostValue& a, const VelmoraHostValue& b) {
    const auto* left = a.ifString();
    const auto* right = b.ifString();
    if (left && right) {
        return detail::text::sameKey(*left, *right);
    }
    return a == b;
}

bool isKey(const VelmoraHostValue& key, std::string_view text) {
    const auto* own = key.ifString();
    return own && detail::text::sameKey(*own, text);
}

} // namespace

VelmoraHostDictionary::VelmoraHostDictionary() = default;

VelmoraHostDictionary::VelmoraHostDictionary(
    std::initializer_list<std::pair<std::string, VelmoraHostValue>> entries) {
    for (const auto& [key, value] : entries) {
        set(key, value);
    }
}

const VelmoraHostValue* VelmoraHostDictionary::find(std::string_view key) const {
    for (const auto& [k, v] : entries_) {
        if (isKey(k, key)) {
            return &v;
        }
    }
    return nullptr;
}

void VelmoraHostDictionary::set(VelmoraHostValue key, VelmoraHostValue value) {
    for (auto& entry : entries_) {
        if (sameKey(entry.first, key)) {
            // The later spelling stands, as for a JSON object's members.
            entry = {std::move(key), std::move(value)};
            return;
        }
    }
    entries_.emplace_back(std::move(key), std::move(value));
}

void VelmoraHostDictionary::erase(std::string_view key) {
    std::erase_if(entries_, [&](const Entry& entry) { return isKey(entry.first, key); });
}

bool operator==(const VelmoraHostDictionary& a, const VelmoraHostDictionary& b) {
    // Entry order carries no meaning.
    return a.entries_.size() == b.entries_.size() &&
           std::all_of(a.entries_.begin(), a.entries_.end(), [&](const auto& entry) {
               return std::any_of(b.entries_.begin(), b.entries_.end(), [&](const auto& other) {
                   return sameKey(other.first, entry.first) && other.second == entry.second;
               });
           });
}

} // namespace velmora
