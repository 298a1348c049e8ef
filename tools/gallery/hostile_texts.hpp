#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::fixtures {

/// Texts a hostile service sends to stall text layout, each about `codePoints` code points long
/// (UTF-8).
enum class HostileShape {
    /// One letter carrying every other code point as a combining mark: a single grapheme.
    stackedMarks,
    /// Graphemes of 10,000 combining marks each, one after another.
    markGraphemes,
    /// Chains of 300 emoji joined by zero-width joiners (each a single grapheme), spaced.
    joinedEmoji,
    /// Emoji one after another, no space (faces, which some text fonts draw in outline too).
    emojiRun,
    /// Emoji only a colour bitmap font draws, one after another, no space.
    colourEmojiRun,
};

struct HostileText {
    HostileShape shape;
    std::string_view name;
};

/// Every shape, with a short name for test and benchmark labels.
const std::vector<HostileText>& hostileShapes();

std::string hostileText(HostileShape shape, std::size_t codePoints);

/// `first` and `second` wrapped in what a terminal would act on: a colour sequence, a NUL, a
/// window title command, an 8-bit control sequence, a bell and a line break between them (UTF-8).
std::string withControlCharacters(std::string_view first, std::string_view second);

} // namespace velmora::fixtures
