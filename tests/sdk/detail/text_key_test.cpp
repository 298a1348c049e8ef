/*
 * Checks that TextKey equality, TextKeySet membership and containsText agree on canonical
 * equivalence. Each case also fixes the key's stored NFC form. Case, compatibility forms and
 * invalid UTF-8 bytes are kept apart.
 */
#include "detail/text/text_key.hpp"

#include <gtest/gtest.h>

namespace velmora::detail::text {
namespace {

// Two texts are one key exactly when they are canonically equivalent; the key keeps the NFC form.
TEST(TextKeyTest, TextsAreOneKeyExactlyWhenCanonicallyEquivalent) {
    struct Case {
        const char* name;
        std::string a;
        std::string b;
        bool same;
        std::string form; // of `a`
    };
    // In "accents in either order", canonical ordering puts the dot below first, so NFC composes
    // it with `a` into U+1EA1 and leaves the acute combining.
    const Case cases[] = {
        {"ASCII, byte for byte", "idempotencyKey", "idempotencyKey", true, "idempotencyKey"},
        {"Kelvin sign and K", "idempotency\u212Aey", "idempotencyKey", true, "idempotencyKey"},
        {"Greek question mark and semicolon", "a\u037Eb", "a;b", true, "a;b"},
        {"Greek varia and grave accent", "\u1FEFx", "`x", true, "`x"},
        {"combining and precomposed accent", "Cafe\u0301", "Caf\u00E9", true, "Caf\u00E9"},
        {"Angstrom sign and A with ring", "\u212Bngstr\u00F6m", "\u00C5ngstr\u00F6m", true,
         "\u00C5ngstr\u00F6m"},
        {"accents in either order", "a\u0301\u0323", "a\u0323\u0301", true, "\u1EA1\u0301"},
        {"case is kept apart", "Kiosk", "kiosk", false, "Kiosk"},
        {"compatibility forms are kept apart", "\uFB01le", "file", false, "\uFB01le"},
        {"invalid UTF-8 is its bytes", "caf\xC3", "caf\uFFFD", false, "caf\xC3"},
        {"two invalid sequences stay apart", "\xFF", "\xFE", false, "\xFF"},
        {"empty", "", "", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextKey(c.a) == TextKey(c.b), c.same);
        EXPECT_EQ(TextKey(c.a).form(), c.form);
        TextKeySet keys{TextKey(c.a)};
        EXPECT_EQ(containsText(keys, c.b), c.same);
        keys.insert(TextKey(c.b));
        // Inserting `b` adds nothing when it is one key with `a`; otherwise the set grows to two.
        EXPECT_EQ(keys.size(), c.same ? 1u : 2u);
    }
}

} // namespace
} // namespace velmora::detail::text
