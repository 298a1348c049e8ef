#pragma once

#include <QString>
#include <QStringView>

namespace velmora::detail {

/// `text` as one line for display: terminal escape sequences (ESC and what it introduces: a
/// control sequence, an operating system command up to its terminator, or one more character)
/// and every other control character (C0, DEL, C1) are left out; each run of line breaks, tabs
/// and line or paragraph separators becomes one space. A font draws controls as boxes and a
/// break would wrap a name onto a second line. Time linear in the text; a text without any of
/// them is returned as it is.
QString singleLineText(QStringView text);

} // namespace velmora::detail
