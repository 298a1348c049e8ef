#pragma once

#include <compare>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace velmora::detail::text {

/// A text as a key: what a key kept in a table, or looked up in one, is compared as. Two texts
/// are one key exactly when they are canonically equivalent (`canonicallyEqual`): "Café" with a
/// precomposed or a combining accent, "Kiosk" with a Latin K or the Kelvin sign. A text that is
/// not valid UTF-8 is a key of its bytes, which no valid text equals.
///
/// The constructor is explicit and the key compares with keys only, so a table keyed by
/// `TextKey` cannot be searched by bytes. Identifiers the system checks against a pattern of
/// ASCII characters are not texts in this sense and stay plain strings.
class TextKey {
public:
    TextKey() = default;
    /// Pure ASCII, the common case, is its own form and never reaches ICU.
    explicit TextKey(std::string_view text);

    /// The form the key is kept and written in: NFC, or the bytes of a text that is not UTF-8.
    const std::string& form() const noexcept { return form_; }

    friend bool operator==(const TextKey&, const TextKey&) = default;
    friend std::strong_ordering operator<=>(const TextKey&, const TextKey&) = default;

private:
    std::string form_;
};

/// A table keyed by text.
template <class T> using TextKeyed = std::map<TextKey, T>;
/// A set of texts.
using TextKeySet = std::set<TextKey>;

/// Whether `a` and `b` are one key: `TextKey(a) == TextKey(b)`, without building either when the
/// bytes already answer.
bool sameKey(std::string_view a, std::string_view b);

/// Whether `keys` holds the text `key`.
bool containsText(const TextKeySet& keys, std::string_view key);

} // namespace velmora::detail::text
