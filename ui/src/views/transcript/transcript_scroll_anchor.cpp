#include "views/transcript/transcript_scroll_anchor.hpp"

#include "views/transcript/transcript_message_rows.hpp"

#include <QScrollBar>

#include <algorithm>
#include <cstdlib>

namespace velmora::detail {

namespace {

/// Closer than this to the bottom counts as being at the bottom.
constexpr int bottomSlack = 4;

} // namespace

int TranscriptExtent::latestValue(const TranscriptMessageRows& rows) const {
    const int range = std::max(0, contentHeight - viewportHeight);
    if (rows.empty())
        return 0;
    int value = rowsTop + rows.bottom() - viewportHeight;
    if (attentionTop >= 0)
        value = std::max(value, std::min(attentionBottom - viewportHeight, attentionTop));
    return std::clamp(value, 0, range);
}

bool TranscriptScrollAnchor::seesLatest(int value, int latestValue) noexcept {
    return value >= latestValue - bottomSlack;
}

TranscriptAnchor TranscriptScrollAnchor::capture(const QScrollBar& bar,
                                                 const TranscriptMessageRows& rows, int rowsTop,
                                                 int latestValue) const {
    if (opening_)
        return {TranscriptAnchor::opening, {}, 0};
    const int value = bar.value();
    if (value > 0 && value >= bar.maximum() - bottomSlack)
        return {TranscriptAnchor::bottom, {}, 0};
    if (rows.empty() || !rows.topsValid())
        return {TranscriptAnchor::absolute, {}, value};
    // A reader at the newest message stays at it whatever the viewport's height becomes (the
    // composer growing with a draft, pending files or a refused file's reason).
    if (latestValue >= 0 && std::abs(value - latestValue) <= bottomSlack)
        return {TranscriptAnchor::latest, {}, 0};
    // The row at the top edge of the viewport.
    const int y = value - rowsTop;
    if (y < 0)
        return {TranscriptAnchor::absolute, {}, value};
    const std::size_t row = rows.rowAt(y);
    return {TranscriptAnchor::row, rows.messages()[row].id, value - rowsTop - rows.top(row)};
}

void TranscriptScrollAnchor::restore(const TranscriptAnchor& anchor, QScrollBar& bar,
                                     const TranscriptMessageRows& rows,
                                     const TranscriptExtent& extent) {
    const int vh = extent.viewportHeight;
    bar.setRange(0, std::max(0, extent.contentHeight - vh));
    bar.setPageStep(vh);
    int value = bar.value();
    switch (anchor.mode) {
    case TranscriptAnchor::latest:
        value = extent.latestValue(rows);
        break;
    case TranscriptAnchor::opening:
        // The end: the newest message, and below it what the visitor must see of the
        // conversation's state (a failed send's retry, the support banner). With no message
        // there is nothing to follow: the top, where the availability card says who answers.
        value = rows.empty() ? 0 : bar.maximum();
        break;
    case TranscriptAnchor::bottom:
        value = bar.maximum();
        break;
    case TranscriptAnchor::row: {
        const auto found = rows.find(anchor.key);
        value = found ? extent.rowsTop + rows.top(*found) + anchor.offset : anchor.offset;
        break;
    }
    case TranscriptAnchor::absolute:
        value = anchor.offset;
        break;
    }
    bar.setValue(std::clamp(value, bar.minimum(), bar.maximum()));
}

} // namespace velmora::detail
