#include "views/transcript/transcript_message_rows.hpp"

#include "platform/qt_child.hpp"
#include "views/transcript/message_row.hpp"
#include "views/transcript/message_row_state.hpp"
#include "views/transcript/transcript_height_estimate.hpp"

#include <algorithm>
#include <cstdint>

namespace velmora::detail {

namespace {

/// Positions stay far below the int range that widgets and scroll bars work in.
constexpr int maxContentHeight = 1 << 29;

} // namespace

void TranscriptMessageRows::destroyWidget(std::size_t row) {
    destroyQtChild(rows_[row].widget);
}

void TranscriptMessageRows::update(std::size_t row, const VelmoraMessage& message,
                                   const TranscriptHeightEstimate& estimate, int width) {
    messages_[row] = message;
    Row& entry = rows_[row];
    if (entry.widget)
        entry.widget->setMessage(message);
    else
        entry.height = estimate(message, width);
    entry.measuredWidth = -1;
}

void TranscriptMessageRows::apply(const std::vector<VelmoraMessage>& messages,
                                  const TranscriptHeightEstimate& estimate, int width) {
    const std::size_t count = messages.size();
    const std::size_t old = rows_.size();
    // The usual change keeps every row in place and adds some at the end: a pass that
    // compares each message with what its row drew (both contiguous), and nothing else.
    std::size_t same = 0;
    for (; same < std::min(count, old); ++same) {
        if (messages_[same] == messages[same])
            continue;
        if (messages_[same].id != messages[same].id)
            break;
        update(same, messages[same], estimate, width);
        invalidateFrom(same);
    }
    if (same == old) {
        // Grown as vectors grow, so the next message moves nothing.
        for (std::size_t i = old; i < count; ++i) {
            rows_.push_back({nullptr, nullptr, estimate(messages[i], width), -1});
            messages_.push_back(messages[i]);
            index_.emplace(messages[i].id, i);
        }
        invalidateFrom(old);
        return;
    }
    if (same == count) {
        // The newest messages went away: their rows go, the others stay where they are.
        for (std::size_t i = count; i < old; ++i) {
            destroyWidget(i);
            // The index holds an id's first row: one below `count` stays.
            if (const auto found = index_.find(messages_[i].id);
                found != index_.end() && found->second == i)
                index_.erase(found);
        }
        rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(count), rows_.end());
        messages_.erase(messages_.begin() + static_cast<std::ptrdiff_t>(count), messages_.end());
        std::erase_if(built_, [count](std::size_t row) { return row >= count; });
        invalidateFrom(count);
        return;
    }
    // Messages went away or moved: match them by id. A row whose message is gone takes its
    // kept state with it.
    std::vector<Row> nextRows;
    std::vector<VelmoraMessage> nextMessages;
    nextRows.reserve(count);
    nextMessages.reserve(count);
    std::vector<bool> taken(old, false);
    for (const auto& message : messages) {
        const auto found = index_.find(message.id);
        if (found != index_.end() && !taken[found->second]) {
            const std::size_t at = found->second;
            taken[at] = true;
            if (messages_[at] != message)
                update(at, message, estimate, width);
            nextRows.push_back(std::move(rows_[at]));
            nextMessages.push_back(std::move(messages_[at]));
            continue;
        }
        nextRows.push_back({nullptr, nullptr, estimate(message, width), -1});
        nextMessages.push_back(message);
    }
    for (std::size_t i = 0; i < old; ++i)
        if (!taken[i])
            destroyWidget(i);
    rows_ = std::move(nextRows);
    messages_ = std::move(nextMessages);
    index_.clear();
    built_.clear();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        index_.emplace(messages_[i].id, i);
        if (rows_[i].widget)
            built_.push_back(i);
    }
    invalidateFrom(0);
}

std::optional<std::size_t> TranscriptMessageRows::find(const std::string& id) const {
    if (const auto found = index_.find(id); found != index_.end())
        return found->second;
    return std::nullopt;
}

void TranscriptMessageRows::attach(std::size_t row, MessageRowView* widget,
                                   std::shared_ptr<MessageRowState> state) {
    Row& entry = rows_[row];
    entry.state = std::move(state);
    entry.widget = widget;
    entry.measuredWidth = -1;
    built_.push_back(row);
}

bool TranscriptMessageRows::remeasure(const std::string& id) {
    const auto found = index_.find(id);
    if (found == index_.end())
        return false;
    rows_[found->second].measuredWidth = -1;
    return true;
}

bool TranscriptMessageRows::measure(std::size_t row, int width) {
    Row& entry = rows_[row];
    const int height = entry.height;
    entry.height =
        std::clamp(entry.widget->hasHeightForWidth() ? entry.widget->heightForWidth(width)
                                                     : entry.widget->sizeHint().height(),
                   0, maxTranscriptRowHeight);
    entry.measuredWidth = width;
    if (entry.height == height)
        return false;
    invalidateFrom(row);
    return true;
}

void TranscriptMessageRows::estimateAll(const TranscriptHeightEstimate& estimate, int width) {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].measuredWidth != width && !rows_[i].widget) {
            rows_[i].height = estimate(messages_[i], width);
            rows_[i].measuredWidth = -1;
        }
    invalidateFrom(0);
}

void TranscriptMessageRows::updateTops(int spacing) {
    tops_.resize(rows_.size());
    // Saturated: a hostile conversation of huge messages must not overflow the positions (the
    // rows past the limit then share the last place instead).
    for (std::size_t i = topsValid_; i < rows_.size(); ++i)
        tops_[i] = i == 0 ? 0
                          : static_cast<int>(std::min<std::int64_t>(
                                maxContentHeight,
                                std::int64_t{tops_[i - 1]} + rows_[i - 1].height + spacing));
    topsValid_ = rows_.size();
}

std::size_t TranscriptMessageRows::rowAt(int y) const {
    const auto after = std::upper_bound(tops_.begin(), tops_.end(), y);
    return after == tops_.begin() ? 0 : static_cast<std::size_t>(after - tops_.begin()) - 1;
}

} // namespace velmora::detail
