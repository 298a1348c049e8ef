#pragma once

#include "velmora/models.hpp"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace velmora::detail {

class TranscriptHeightEstimate;
class MessageRowView;
struct MessageRowState;

/// The conversation's rows, one per message and keyed by its id: the message each draws, its
/// widget while built, the state the user left in it, its height and its top below the first
/// row's.
///
/// `apply` is the message diff. The usual change keeps every row and adds some at the end; it
/// costs one pass that compares each message with what its row drew (both contiguous). Messages
/// that went away or moved are matched by id, and a row whose message is gone takes its kept
/// state with it. A row not built whose message changed, and every new row, takes the estimate.
///
/// Tops are kept valid up to the first row whose height changed since `updateTops`, so a new
/// message at the end costs its own row.
class TranscriptMessageRows {
public:
    struct Row {
        /// Built by `TranscriptRowBuilder`; destroyed here when its message goes away.
        MessageRowView* widget = nullptr;
        /// What the user did in the row once built.
        std::shared_ptr<MessageRowState> state;
        /// Measured at `measuredWidth`; estimated while that is -1.
        int height = 0;
        int measuredWidth = -1;
    };

    /// Brings the rows to `messages`; rows not built are estimated for `width`.
    void apply(const std::vector<VelmoraMessage>& messages,
               const TranscriptHeightEstimate& estimate, int width);

    std::size_t size() const noexcept { return rows_.size(); }
    bool empty() const noexcept { return rows_.empty(); }
    const Row& row(std::size_t row) const { return rows_[row]; }
    /// The messages the rows draw, by row.
    const std::vector<VelmoraMessage>& messages() const noexcept { return messages_; }
    /// The first row drawing the message with this id.
    std::optional<std::size_t> find(const std::string& id) const;
    bool contains(const std::string& id) const { return index_.contains(id); }
    /// The rows that have a widget, in the order they were built.
    const std::vector<std::size_t>& built() const noexcept { return built_; }

    /// Gives a row its widget, to be measured.
    void attach(std::size_t row, MessageRowView* widget, std::shared_ptr<MessageRowState> state);
    /// Destroys the widgets of the built rows `far` names; they keep their state and height.
    template <class Far> void detachBuilt(Far far);
    /// The row measures again at the next layout.
    void remeasure(std::size_t row) { rows_[row].measuredWidth = -1; }
    /// The row drawing this id measures again at the next layout; false when there is none.
    bool remeasure(const std::string& id);
    /// Measures a built row at `width`; true when its height changed.
    bool measure(std::size_t row, int width);
    /// Estimates again, for rows `width` wide, every row not built and not measured at `width`.
    void estimateAll(const TranscriptHeightEstimate& estimate, int width);

    /// The row's top below the first row's (valid below `topsValid()`, else as last computed).
    int top(std::size_t row) const { return tops_[row]; }
    bool topsValid() const noexcept { return topsValid_ >= rows_.size(); }
    /// The tops from this row on are stale.
    void invalidateFrom(std::size_t row) { topsValid_ = std::min(topsValid_, row); }
    /// Computes the stale tops, rows `spacing` apart.
    void updateTops(int spacing);
    /// The row at `y` below the first row's top (the first row above 0).
    std::size_t rowAt(int y) const;
    /// The last row's bottom below the first row's top; rows must not be empty.
    int bottom() const { return tops_.back() + rows_.back().height; }

private:
    void update(std::size_t row, const VelmoraMessage& message,
                const TranscriptHeightEstimate& estimate, int width);
    void destroyWidget(std::size_t row);

    std::vector<Row> rows_;
    /// The message each row draws, by row: contiguous, for the comparison pass.
    std::vector<VelmoraMessage> messages_;
    /// Message id to its row's index (the first row with that id).
    std::unordered_map<std::string, std::size_t> index_;
    std::vector<int> tops_;
    std::size_t topsValid_ = 0;
    /// Indices of the rows that have a widget.
    std::vector<std::size_t> built_;
};

template <class Far> void TranscriptMessageRows::detachBuilt(Far far) {
    std::vector<std::size_t> kept;
    kept.reserve(built_.size());
    for (const auto index : built_) {
        if (far(index))
            destroyWidget(index); // its state stays with the row
        else
            kept.push_back(index);
    }
    built_ = std::move(kept);
}

} // namespace velmora::detail
