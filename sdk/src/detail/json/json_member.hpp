#pragma once

#include "velmora/json_value.hpp"

#include <string>

namespace velmora::detail {

/// The member `key` of `object`, or null when it has none.
inline const JSONValue* member(const JSONValue::Object& object, const std::string& key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &found->second;
}

} // namespace velmora::detail
