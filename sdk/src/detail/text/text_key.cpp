/*
 * TextKey holds a text in the form used for key comparison. ASCII is kept as it is, since it is
 * already in NFC, and any other text takes keyForm. sameKey and containsText compare texts through
 * that form.
 */
#include "detail/text/text_key.hpp"

#include "detail/text/text.hpp"

namespace velmora::detail::text {

TextKey::TextKey(std::string_view text)
    : form_(isASCII(text) ? std::string(text) : keyForm(text)) {}

bool sameKey(std::string_view a, std::string_view b) {
    if (a == b) {
        return true;
    }
    // Different ASCII texts are different keys.
    return !(isASCII(a) && isASCII(b)) && TextKey(a) == TextKey(b);
}

bool containsText(const TextKeySet& keys, std::string_view key) {
    return keys.contains(TextKey(key));
}

} // namespace velmora::detail::text
