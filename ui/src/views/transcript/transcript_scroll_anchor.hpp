#pragma once

#include <string>

class QScrollBar;

namespace velmora::detail {

class TranscriptMessageRows;

/// What the reader looks at, to keep it in place across a change of heights.
struct TranscriptAnchor {
    /// latest: the newest message's bottom at the viewport's bottom; bottom: the end of the
    /// list; opening: the end of the list, or its top while it holds no message; row: `key`'s
    /// row `offset` above the viewport's top; absolute: `offset`.
    enum Mode { latest, bottom, opening, row, absolute } mode = absolute;
    std::string key;
    int offset = 0;
};

/// Where the transcript's parts are, in the coordinates of its content.
struct TranscriptExtent {
    /// The first message row's top.
    int rowsTop = 0;
    int contentHeight = 0;
    int viewportHeight = 0;
    /// The span below the messages that the visitor must read or act on (the procedure's card,
    /// the support banner, a failed send's retry); empty (top -1) when there is none.
    int attentionTop = -1;
    int attentionBottom = -1;

    /// The scroll position that shows the newest message's bottom at the viewport's bottom, or
    /// further down the span that asks for attention below it: all of it when it fits, else
    /// its top at the viewport's top.
    int latestValue(const TranscriptMessageRows& rows) const;
};

/// Keeps the reading position across layouts. Until the reader first sees a message (the
/// viewport drawn with rows) or scrolls, the transcript is opening and every layout keeps its
/// end in view, or its top while it holds no message: the sizes a hidden view goes through
/// before it is shown say nothing of where the reader is. From then on a reader at the end, or at
/// the newest message, stays there whatever the viewport's height becomes, and one elsewhere keeps
/// the row at the viewport's top edge where it is, also while estimated heights above it are
/// corrected.
class TranscriptScrollAnchor {
public:
    bool opening() const noexcept { return opening_; }
    /// The reading position is the reader's from now on.
    void endOpening() noexcept { opening_ = false; }

    /// True when a reader at `value` sees the newest message, at `latestValue`.
    static bool seesLatest(int value, int latestValue) noexcept;

    /// What the reader looks at in `bar`'s position; `latestValue` is the position that showed
    /// the newest message when the reader last saw the list laid out (negative before that).
    TranscriptAnchor capture(const QScrollBar& bar, const TranscriptMessageRows& rows, int rowsTop,
                             int latestValue) const;
    /// Sets `bar`'s range for `extent` and scrolls to put `anchor` back where it was; the rows'
    /// tops must be valid.
    static void restore(const TranscriptAnchor& anchor, QScrollBar& bar,
                        const TranscriptMessageRows& rows, const TranscriptExtent& extent);

private:
    bool opening_ = true;
};

} // namespace velmora::detail
