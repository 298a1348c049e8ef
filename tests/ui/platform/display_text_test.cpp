// What a view shows of a text from the service or the host: controls and escape sequences are
// not drawn, a body keeps its tabs and line breaks while a line turns them into spaces between
// words, no directional override is drawn and no embedding or isolate reaches past the text, and
// a name holds no control or directional formatting at all. Everything else stays as it is.
#include "platform/text/display_text.hpp"
#include "views/shared/bounded_text_view.hpp"

#include <gtest/gtest.h>

namespace velmora::detail {
namespace {

// Checks displayText in its body and line forms, and accessibleText, against a table of inputs,
// then checks boundedText and boundedLabel against a limit. Every output is fed back through the
// same function to show that a shown text comes out unchanged. The constants below are the Unicode
// embedding, override, isolate and pop controls the cases are built from.
const QChar lre(0x202a);
const QChar rle(0x202b);
const QChar pdf(0x202c);
// lro and rlo are overrides, which no form keeps. lre and rle are embeddings, which the body and
// line forms keep once they are closed.
const QChar lro(0x202d);
const QChar rlo(0x202e);
// lri, rli and fsi open isolates, which pdi closes. The closers pdf and pdi are dropped whenever
// they close nothing.
const QChar lri(0x2066);
const QChar rli(0x2067);
const QChar fsi(0x2068);
const QChar pdi(0x2069);

// Each case gives the same input's expected body, line and accessible name, so one table shows how
// the three forms differ.
TEST(DisplayTextTest, ShowsTextAsTextInABodyALineAndAName) {
    struct Case {
        const char* what;
        QString input;
        QString body;
        QString line;
        QString name;
    };
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    // Joined emoji, a regional-indicator flag, a skin-tone modifier and combining marks must pass
    // through whole, with no zero-width joiner or mark removed.
    const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    const QString flagAndTone = QString::fromUtf8("\U0001F1FA\U0001F1E6 \U0001F44D\U0001F3FD");
    const QString marks = QString::fromUtf8("Cafe\u0301 n\u0303o Z\u0335\u0321a\u0338lgo");
    const QString arabic = QString::fromUtf8("مرحبا بكم في الدعم 24/7");
    const QString hebrew = QString::fromUtf8("הזמנה 1001 (Acme) נשלחה");
    // A hundred nested embeddings around "x": the body and line keep 32 openers and their 32
    // closers and drop the deeper levels, while a name drops them all and leaves "x".
    const QString deep = QString(lre).repeated(100) + "x" + QString(pdf).repeated(100);
    const QString kept = QString(lre).repeated(32) + "x" + QString(pdf).repeated(32);
    // An operating-system command ends at a line break, which the body keeps and the line and name
    // drop, as in "\x1b]0;owned\nAcme". Openers left open get closers appended, innermost first:
    // lri a rli b ends with pdi pdi. A pdf inside an isolate opened after the embedding is
    // dropped, and the closers pdi then pdf are added at the end.
    const Case cases[] = {
        {"plain text", "Acme Support", "Acme Support", "Acme Support", "Acme Support"},
        {"letters of any script", QString::fromUtf8("Ünïcödé שלום ") + emoji,
         QString::fromUtf8("Ünïcödé שלום ") + emoji, QString::fromUtf8("Ünïcödé שלום ") + emoji,
         QString::fromUtf8("Ünïcödé שלום ") + emoji},
        {"right-to-left text with digits and brackets", arabic + "\n" + hebrew,
         arabic + "\n" + hebrew, arabic + " " + hebrew, arabic + " " + hebrew},
        {"emoji sequences", family + " " + flagAndTone, family + " " + flagAndTone,
         family + " " + flagAndTone, family + " " + flagAndTone},
        {"combining marks", marks, marks, marks, marks},
        {"directional marks", QString::fromUtf8("a\u200Fb\u200Ec"),
         QString::fromUtf8("a\u200Fb\u200Ec"), QString::fromUtf8("a\u200Fb\u200Ec"),
         QString::fromUtf8("a\u200Fb\u200Ec")},
        // Controls and escape sequences.
        {"NUL", QString("Acme") + QChar(0) + "Support", "AcmeSupport", "AcmeSupport",
         "AcmeSupport"},
        {"bell, backspace, DEL", QString("Ac\x07me\x08 Su\x7Fpport"), "Acme Support",
         "Acme Support", "Acme Support"},
        {"C1 controls", QString("A") + QChar(0x80) + "B" + QChar(0x81) + "C", "ABC", "ABC", "ABC"},
        {"colour sequences", "\x1b[1;31mRed\x1b[0m Team", "Red Team", "Red Team", "Red Team"},
        {"a colour sequence with a NUL", QString("\x1b[31m") + QChar(0) + "red\x1b[0m", "red",
         "red", "red"},
        {"a title command ended by BEL",
         "\x1b]0;owned\x07"
         "Acme",
         "Acme", "Acme", "Acme"},
        {"a hyperlink ended by ESC \\", "\x1b]8;;https://x.test\x1b\\Link\x1b]8;;\x1b\\", "Link",
         "Link", "Link"},
        {"a command cut by a line break", "\x1b]0;owned\nAcme", "\nAcme", "Acme", "Acme"},
        {"an 8-bit control sequence", QString(QChar(0x9b)) + "2JClear", "Clear", "Clear", "Clear"},
        {"a two-character escape",
         "\x1b"
         "cReset",
         "Reset", "Reset", "Reset"},
        {"a character-set escape", "\x1b(BText", "Text", "Text", "Text"},
        {"an escape before an emoji keeps the emoji whole", QString("\x1b") + emoji, emoji, emoji,
         emoji},
        {"an unterminated sequence", "Acme\x1b[12;", "Acme", "Acme", "Acme"},
        {"a lone escape", "Acme\x1b", "Acme", "Acme", "Acme"},
        {"only controls", QString("\x01\x02\n\x1b[0m"), "\n", "", ""},
        {"empty", "", "", "", ""},
        // Tabs and line breaks.
        {"line feed", "Acme\nSupport", "Acme\nSupport", "Acme Support", "Acme Support"},
        {"a tab", "Order:\t1001", "Order:\t1001", "Order: 1001", "Order: 1001"},
        {"a run of breaks and tabs", "Acme\r\n\t\vSupport", "Acme\n\t\nSupport", "Acme Support",
         "Acme Support"},
        {"breaks at either end", "\n\nAcme\r\n", "\n\nAcme\n", "Acme", "Acme"},
        {"a lone carriage return and a form feed", "A\rB\fC", "A\nB\nC", "A B C", "A B C"},
        {"a break beside a space", "Acme \nSupport", "Acme \nSupport", "Acme Support",
         "Acme Support"},
        {"next line, line and paragraph separators",
         QString("A") + QChar(0x85) + "B" + QChar(0x2028) + "C" + QChar(0x2029) + "D",
         QString("A\nB") + QChar(0x2028) + "C" + QChar(0x2029) + "D", "A B C D", "A B C D"},
        // Directional formatting.
        {"a right-to-left override", QString("Open ") + rlo + "evil" + pdf + " now",
         "Open evil now", "Open evil now", "Open evil now"},
        {"an override left open", QString("file") + rlo + "fdp.exe", "filefdp.exe", "filefdp.exe",
         "filefdp.exe"},
        {"a left-to-right override", QString(lro) + "abc" + pdf + "d", "abcd", "abcd", "abcd"},
        {"an embedding closed", QString("a ") + rle + hebrew + pdf + " b",
         QString("a ") + rle + hebrew + pdf + " b", QString("a ") + rle + hebrew + pdf + " b",
         "a " + hebrew + " b"},
        {"an embedding left open", QString(rle) + hebrew, QString(rle) + hebrew + pdf,
         QString(rle) + hebrew + pdf, hebrew},
        {"isolates closed", QString("User ") + rli + hebrew + pdi + " wrote " + fsi + "x" + pdi,
         QString("User ") + rli + hebrew + pdi + " wrote " + fsi + "x" + pdi,
         QString("User ") + rli + hebrew + pdi + " wrote " + fsi + "x" + pdi,
         "User " + hebrew + " wrote x"},
        {"isolates left open", QString(lri) + "a" + rli + "b",
         QString(lri) + "a" + rli + "b" + pdi + pdi, QString(lri) + "a" + rli + "b" + pdi + pdi,
         "ab"},
        {"ends that close nothing", QString("a") + pdf + "b" + pdi + "c", "abc", "abc", "abc"},
        {"an isolate's end closes an embedding opened inside it",
         QString(lri) + "a" + rle + "b" + pdi + "c",
         QString(lri) + "a" + rle + "b" + pdf + pdi + "c",
         QString(lri) + "a" + rle + "b" + pdf + pdi + "c", "abc"},
        {"a pop never ends an embedding outside an open isolate",
         QString(rle) + "a" + lri + "b" + pdf + "c", QString(rle) + "a" + lri + "bc" + pdi + pdf,
         QString(rle) + "a" + lri + "bc" + pdi + pdf, "abc"},
        {"an override inside an isolate", QString(rli) + rlo + "evil" + pdi,
         QString(rli) + "evil" + pdi, QString(rli) + "evil" + pdi, "evil"},
        {"formatting nested a hundred deep keeps a few dozen levels", deep, kept, kept, "x"},
        {"formatting among controls and breaks", QString("\x1b[7m") + rle + "a\n\x07" + rlo + "b",
         QString(rle) + "a\nb" + pdf, QString(rle) + "a b" + pdf, "a b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The case is rebuilt from the actual outputs so that the checks below can feed each
        // output back into its own function.
        const Case shown{c.what, c.input, displayText(c.input, TextForm::body),
                         displayText(c.input, TextForm::line), accessibleText(c.input)};
        EXPECT_EQ(shown.body, c.body);
        EXPECT_EQ(shown.line, c.line);
        EXPECT_EQ(shown.name, c.name);
        // Feeding a shown text through again must change nothing, including the closers added for
        // open embeddings and isolates.
        EXPECT_EQ(displayText(shown.body, TextForm::body), shown.body) << "a body shows as it is";
        EXPECT_EQ(displayText(shown.line, TextForm::line), shown.line) << "a line shows as it is";
        EXPECT_EQ(accessibleText(shown.name), shown.name) << "a name is itself";
    }
}

// The limit counts only characters that are shown: escape sequences take none of it, while a kept
// embedding opener takes one. When a cut falls inside an embedding, its closer goes after the
// ellipsis and is not counted.
TEST(DisplayTextTest, ABoundCountsWhatIsShownAndACutClosesWhatIsOpen) {
    const QString ellipsis(QChar(0x2026));
    // Twenty colour sequences ahead of the words, none of which may use up the limit.
    const QString colours = QString("\x1b[31m").repeated(20);
    const QString hebrew = QString::fromUtf8("א").repeated(50);
    struct Case {
        const char* what;
        QString input;
        int limit;
        QString body;
        QString label;
    };
    // For rle plus fifty alefs with a limit of five, the opener and four letters fill the limit,
    // then an ellipsis is added, then pdf. The dropped override leaves "evil" as exactly four
    // characters. "ab\r\ncd" stays under ten, so it gets no ellipsis.
    const Case cases[] = {
        {"sequences before the words take none of the bound", colours + "abcdef", 3,
         "abc" + ellipsis, "abc" + ellipsis},
        // The embedding is one of the five characters.
        {"a cut inside an embedding closes it after the ellipsis", QString(rle) + hebrew, 5,
         QString(rle) + hebrew.first(4) + ellipsis + pdf,
         QString(rle) + hebrew.first(4) + ellipsis + pdf},
        {"a cut inside an override", QString(rlo) + "evil and more", 4, "evil" + ellipsis,
         "evil" + ellipsis},
        {"lines kept in a body, joined in a label", "ab\r\ncd", 10, "ab\ncd", "ab cd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(boundedText(c.input, c.limit), c.body);
        // The UTF-8 string_view overloads must give the same result as the QString ones for the
        // same text.
        EXPECT_EQ(boundedText(std::string_view(c.input.toStdString()), c.limit), c.body);
        EXPECT_EQ(boundedLabel(c.input, c.limit), c.label);
        EXPECT_EQ(boundedLabel(std::string_view(c.input.toStdString()), c.limit), c.label);
    }
}

} // namespace
} // namespace velmora::detail
