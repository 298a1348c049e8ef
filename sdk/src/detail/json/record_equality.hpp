#pragma once

// Equality of records by value: texts compare as Unicode text, so canonically equivalent
// spellings ("Café" composed or with a combining accent) are equal, as `JSONValue` already
// treats its texts; every other field compares with its own `==`. A record opts in by being
// described (BOOST_DESCRIBE_STRUCT) and defining its `operator==` with `recordsEqual`.

#include "detail/text/text.hpp"

#include <boost/describe/members.hpp>
#include <boost/describe/modifiers.hpp>
#include <boost/mp11/algorithm.hpp>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmora::detail {

// Declared first so that each can reach the others whatever the nesting: templates look up
// names in their own namespace only where they are defined.
template <class T> bool fieldsEqual(const T& a, const T& b);
inline bool fieldsEqual(const std::string& a, const std::string& b);
template <class T> bool fieldsEqual(const std::optional<T>& a, const std::optional<T>& b);
template <class T> bool fieldsEqual(const std::vector<T>& a, const std::vector<T>& b);
template <class V>
bool fieldsEqual(const std::map<std::string, V>& a, const std::map<std::string, V>& b);

template <class T> bool fieldsEqual(const T& a, const T& b) {
    return a == b;
}

inline bool fieldsEqual(const std::string& a, const std::string& b) {
    return text::canonicallyEqual(a, b);
}

template <class T> bool fieldsEqual(const std::optional<T>& a, const std::optional<T>& b) {
    if (!a || !b) {
        return !a && !b;
    }
    return fieldsEqual(*a, *b);
}

template <class T> bool fieldsEqual(const std::vector<T>& a, const std::vector<T>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!fieldsEqual(a[i], b[i])) {
            return false;
        }
    }
    return true;
}

template <class V>
bool fieldsEqual(const std::map<std::string, V>& a, const std::map<std::string, V>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    bool sameKeys = true;
    for (auto l = a.begin(), r = b.begin(); l != a.end(); ++l, ++r) {
        if (l->first != r->first) {
            sameKeys = false;
            break;
        }
        if (!fieldsEqual(l->second, r->second)) {
            return false;
        }
    }
    if (sameKeys) {
        return true;
    }
    // Keys that differ only in spelling may sort apart: match them by canonical form.
    std::map<std::string, const V*> left;
    std::map<std::string, const V*> right;
    for (const auto& [key, value] : a) {
        left.emplace(text::keyForm(key), &value);
    }
    for (const auto& [key, value] : b) {
        right.emplace(text::keyForm(key), &value);
    }
    if (left.size() != a.size() || right.size() != b.size() || left.size() != right.size()) {
        return false;
    }
    for (auto l = left.begin(), r = right.begin(); l != left.end(); ++l, ++r) {
        if (l->first != r->first || !fieldsEqual(*l->second, *r->second)) {
            return false;
        }
    }
    return true;
}

/// Every field equal, in declaration order, stopping at the first difference.
template <class T> bool recordsEqual(const T& a, const T& b) {
    bool equal = true;
    boost::mp11::mp_for_each<boost::describe::describe_members<T, boost::describe::mod_public>>(
        [&](auto field) { equal = equal && fieldsEqual(a.*field.pointer, b.*field.pointer); });
    return equal;
}

} // namespace velmora::detail

/// Defines the `operator==` that a described record's public header declares as `recordsEqual`
/// (at namespace scope, where the record lives).
#define VELMORA_DEFINE_RECORD_EQUALITY(Type)                                                       \
    bool operator==(const Type& a, const Type& b) {                                                \
        return ::velmora::detail::recordsEqual(a, b);                                              \
    }
