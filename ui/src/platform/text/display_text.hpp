#pragma once

#include <QString>
#include <QStringView>

namespace velmora::detail {

/// What a text is shown as: a body that keeps its line breaks, one line (a name, a title, a
/// label: it may still wrap at the width it is given), or an element's accessible name.
enum class TextForm { body, line, name };

/// What a view shows of a text from the service or the host, which may hold anything a terminal
/// or a word processor would act on. The text itself (stored, sent) stays as it was.
///
/// - Terminal escape sequences (ESC and what it introduces: a control sequence, an operating
///   system command up to its terminator, or one more character) and every other control
///   character (C0, DEL, C1) are left out: a font draws them as boxes. A body keeps tabs and line
///   breaks (a carriage return, vertical tab, form feed or next line becomes a line feed, a
///   carriage return and line feed one line feed); one line turns each run of them, and of line or
///   paragraph separators, into one space between words.
/// - Directional overrides are left out with the pops that end them: they draw letters in an
///   order other than they are read ("evil" as "live"). Embeddings and isolates stay, nested at
///   most a few dozen deep; a pop or isolate end that closes nothing is left out and whatever is
///   still open at the end of the text is closed there, so no direction reaches past it into
///   what is drawn beside it.
/// - An accessible name is one line that holds no directional formatting at all: assistive
///   technology reads text in its logical order.
///
/// Time linear in the text; a text with none of these is returned as it is, and the result of
/// one is its own result (showing a shown text changes nothing).
QString displayText(QStringView text, TextForm form);

/// What an element showing `text` is named: `displayText(text, TextForm::name)`.
inline QString accessibleText(QStringView text) {
    return displayText(text, TextForm::name);
}

} // namespace velmora::detail
