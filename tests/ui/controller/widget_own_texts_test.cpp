// The widget's own texts: every locale says every one of them, with the same placeholders, and a
// file the client gave up is told in those words, never in the service's.
#include "controller/conversation/sending.hpp"
#include "controller/own_texts.hpp"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <set>
#include <string>

namespace velmora {
namespace {

/// The "{...}" names in `text`.
std::set<std::string> placeholders(const std::string& text) {
    // Gathers the text between each '{' and the first '}' after it into a set, so repeats and
    // order do not count. For example, "{a{b}" yields "a{b" and "b", and a '{' with no '}' after
    // it adds nothing.
    std::set<std::string> names;
    // The search resumes one character past each '{', so a '{' inside an earlier name also starts
    // a name of its own.
    for (auto open = text.find('{'); open != std::string::npos; open = text.find('{', open + 1)) {
        const auto close = text.find('}', open);
        if (close != std::string::npos)
            names.insert(text.substr(open + 1, close - open - 1));
    }
    return names;
}

// English is the reference: each locale must hold exactly its keys, each text non-empty, with the
// same placeholder names, and translated rather than copied.
TEST(WidgetOwnTextsTest, EveryLocaleHoldsEveryTextWithItsPlaceholders) {
    const auto document = boost::json::parse(detail::widgetOwnTextsResource()).as_object();
    const auto& english = document.at("en").as_object();
    // Without this an empty English object would let every check below pass without running.
    ASSERT_FALSE(english.empty());
    for (const char* locale : {"en", "de", "es", "uk"}) {
        SCOPED_TRACE(locale);
        const auto& texts = document.at(locale).as_object();
        // Equal sizes, together with every English key being present, mean the locale holds no key
        // beyond English's.
        EXPECT_EQ(texts.size(), english.size()) << "a text only this locale has";
        for (const auto& [key, text] : english) {
            SCOPED_TRACE(std::string(key));
            ASSERT_TRUE(texts.contains(key)) << "untranslated";
            const std::string translated(texts.at(key).as_string());
            EXPECT_FALSE(translated.empty());
            // The placeholders are compared as sets, so a translation may reorder or repeat them.
            EXPECT_EQ(placeholders(translated), placeholders(std::string(text.as_string())));
            // English is compared with itself, so only the other locales must differ from it.
            if (std::string(locale) != "en")
                EXPECT_NE(translated, std::string(text.as_string())) << "left in English";
            // What the widget reads is what the file holds.
            EXPECT_EQ(detail::ownText(locale, key), translated);
        }
    }
}

// A region after '-' or '_' falls back to its language, and an unknown or empty locale reads
// English.
TEST(WidgetOwnTextsTest, ARegionReadsItsLanguageAndAnyOtherLocaleEnglish) {
    const std::map<std::string, std::string> name{{"name", "a.txt"}};
    const struct Case {
        const char* locale;
        const char* expected;
    } cases[] = {
        {"de", "Die Datei a.txt konnte nicht gesendet werden."},
        {"de-AT", "Die Datei a.txt konnte nicht gesendet werden."},
        {"es_MX", "No se pudo enviar el archivo a.txt."},
        {"fr", "The file a.txt could not be sent."},
        {"", "The file a.txt could not be sent."},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.locale);
        // The map fills each "{name}" in the text with "a.txt".
        EXPECT_EQ(detail::ownText(row.locale, "file.notSent", name), row.expected);
    }
    // An unknown key yields an empty string rather than an error.
    EXPECT_EQ(detail::ownText("en", "no.such.text"), "");
}

TEST(WidgetOwnTextsTest, FilesNotSentNameTheFilesButNoCodeOfTheService) {
    const VelmoraError refusal =
        VelmoraError(VelmoraErrorCode::fieldInvalid, 422, std::nullopt, "field_invalid")
            .withSendStage(VelmoraSendStage::delivered, false, {"a.txt", "b {name}.txt"});
    // Two names select the plural text, with the names joined by ", ".
    const auto told = detail::filesNotSent(refusal, "uk");
    // A name is never read as a placeholder.
    EXPECT_EQ(told.message(), "Не вдалося надіслати файли a.txt, b {name}.txt.");
    // The service's word stays for the host's log.
    EXPECT_EQ(told.code(), VelmoraErrorCode::fieldInvalid);
    EXPECT_EQ(told.status(), 422);
    ASSERT_TRUE(told.detail());
    // The service's own code string survives only in the detail, not in the message.
    EXPECT_NE(told.detail()->find("field_invalid"), std::string::npos);

    // One name selects the singular text.
    const auto one = detail::filesNotSent(
        refusal.withSendStage(VelmoraSendStage::delivered, false, {"a.txt"}), "es");
    EXPECT_EQ(one.message(), "No se pudo enviar el archivo a.txt.");
}

} // namespace
} // namespace velmora
