// Names and titles from the service drawn as one line: controls and escape sequences left out,
// line breaks turned into spaces between words.
#include "platform/text/single_line_text.hpp"

#include <gtest/gtest.h>

namespace velmora::detail {
namespace {

TEST(SingleLineTextTest, ControlsEscapesAndBreaksAreLeftOutOfALine) {
    struct Case {
        const char* what;
        QString input;
        QString shown;
    };
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    // As the table shows, a run of breaks and tabs, or a break beside a space, becomes one space;
    // breaks at either end vanish; an escape sequence is dropped through its end (BEL, ESC
    // backslash or a line break), or through the end of the text if it has none.
    const Case cases[] = {
        {"plain text", "Acme Support", "Acme Support"},
        {"letters of any script", QString::fromUtf8("Ünïcödé שלום ") + emoji,
         QString::fromUtf8("Ünïcödé שלום ") + emoji},
        {"NUL", QString("Acme") + QChar(0) + "Support", "AcmeSupport"},
        {"bell, backspace, DEL", QString("Ac\x07me\x08 Su\x7Fpport"), "Acme Support"},
        {"C1 controls", QString("A") + QChar(0x80) + "B" + QChar(0x81) + "C", "ABC"},
        {"line feed", "Acme\nSupport", "Acme Support"},
        {"a run of breaks and tabs", "Acme\r\n\t\vSupport", "Acme Support"},
        {"breaks at either end", "\n\nAcme\r\n", "Acme"},
        {"a break beside a space", "Acme \nSupport", "Acme Support"},
        {"next line, line and paragraph separators",
         QString("A") + QChar(0x85) + "B" + QChar(0x2028) + "C" + QChar(0x2029) + "D", "A B C D"},
        {"colour sequences", "\x1b[1;31mRed\x1b[0m Team", "Red Team"},
        {"a title command ended by BEL",
         "\x1b]0;owned\x07"
         "Acme",
         "Acme"},
        {"a hyperlink ended by ESC \\", "\x1b]8;;https://x.test\x1b\\Link\x1b]8;;\x1b\\", "Link"},
        {"a command cut by a line break", "\x1b]0;owned\nAcme", "Acme"},
        {"an 8-bit control sequence", QString(QChar(0x9b)) + "2JClear", "Clear"},
        {"a two-character escape",
         "\x1b"
         "cReset",
         "Reset"},
        {"a character-set escape", "\x1b(BText", "Text"},
        {"an escape before an emoji keeps the emoji whole", QString("\x1b") + emoji, emoji},
        {"an unterminated sequence", "Acme\x1b[12;", "Acme"},
        {"a lone escape", "Acme\x1b", "Acme"},
        {"only controls", QString("\x01\x02\n\x1b[0m"), ""},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty input gives an empty line, and input made only of controls gives one too.
        const QString shown = singleLineText(c.input);
        EXPECT_EQ(shown, c.shown);
        // Applying the function to its own result must change nothing, so a result never holds a
        // control, an escape, a doubled space or a space at either end.
        EXPECT_EQ(singleLineText(shown), shown) << "a line is left as it is";
    }
}

} // namespace
} // namespace velmora::detail
