#pragma once

#include "platform/redraw_scheduler.hpp"
#include "velmora/ui/platform_settings.hpp"
#include "views/keyboard/kept_focus.hpp"
#include "views/transcript/transcript_framing.hpp"
#include "views/transcript/transcript_height_estimate.hpp"
#include "views/transcript/transcript_message_rows.hpp"
#include "views/transcript/transcript_row_builder.hpp"
#include "views/transcript/transcript_scroll_anchor.hpp"
#include "views/transcript/transcript_scroll_animation.hpp"
#include "views/transcript/transcript_state.hpp"

#include <QAbstractScrollArea>
#include <QPointer>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {
class VelmoraWidgetController;
}

namespace velmora::detail {

/// The messages screen: a vertical list of the conversation framed by the availability card,
/// the working indicator, the procedure's place, the support banner, the loading row and the
/// error row.
///
/// Message rows are keyed by message id and built lazily: only the rows on screen and a margin
/// around it have widgets; the others are a height (estimated until the row was measured once
/// at this width) and, once the user touched the row, its kept state (form answers, a running
/// download, shown months, search texts), so a row built again picks up where it was left. A
/// new value of a message, a settings change or a reduced-motion flip updates the built rows in
/// place. The framing elements are few and always built.
///
/// Scrolling: the transcript opens at its newest message, at once, however it came by its
/// conversation and its size (built while hidden, or filled before it was first drawn); from
/// then on a reader at the newest message stays there as messages arrive, and is shown what
/// arrives below it to read or act on (a procedure card, the support banner, a failed send's
/// retry); a reader
/// elsewhere keeps the row they read at the same place, also while estimated heights above it
/// are corrected. The visitor's own send scrolls to the newest message from anywhere.
///
/// The view wires its parts and lays them out: `TranscriptFraming` (the framing elements and
/// their diff), `TranscriptMessageRows` (the message diff, heights and tops),
/// `TranscriptHeightEstimate`, `TranscriptRowBuilder` (building and trimming row widgets),
/// `TranscriptScrollAnchor` (the reading position) and `TranscriptScrollAnimation`.
///
/// Keyboard: Tab walks the built elements' controls in the order they are drawn, whenever each
/// was built; a control that takes the keyboard outside the viewport is scrolled into view, and
/// the row holding the keyboard stays built however far it is scrolled away.
class TranscriptView final : public QAbstractScrollArea {
    Q_OBJECT

public:
    TranscriptView(std::shared_ptr<VelmoraWidgetController> controller,
                   const VelmoraWidgetExperience& experience,
                   std::shared_ptr<VelmoraPlatformSettings> settings, QWidget* parent = nullptr);
    TranscriptView(TranscriptRowServices services,
                   std::shared_ptr<VelmoraWidgetController> controller,
                   const VelmoraWidgetExperience& experience,
                   std::shared_ptr<VelmoraPlatformSettings> settings, QWidget* parent = nullptr);
    ~TranscriptView() override;

    void apply(const TranscriptState& state);

    /// Message row widgets built so far (a row built again after scrolling away counts again).
    int rowBuilds() const noexcept { return builder_.builds(); }
    /// Message rows that have a widget now.
    int liveRowCount() const noexcept;
    /// The widget drawing the element with this key (a message id, "loading", "error", ...);
    /// null for a message row that is not built.
    QWidget* itemWidget(const std::string& key) const;
    /// The keys of all elements, top to bottom.
    std::vector<std::string> keys() const;
    /// Where a scroll is heading (the newest message), once one has been asked for.
    const std::optional<std::string>& lastScrollTarget() const noexcept {
        return lastScrollTarget_;
    }
    /// Scrolls so that the element with this key sits at the top (for tests and measurements).
    void scrollToItem(const std::string& key);
    /// The element's rectangle in the viewport's coordinates (built or not).
    std::optional<QRect> itemRect(const std::string& key) const;
    /// Lays out now (a redraw lays out on its own; for measurements).
    void layoutNow();

    std::function<void()> onRetry;
    /// The control with the keyboard goes with its row (a retry runs): the keyboard goes on to
    /// `next`, and back to that control when a redraw brings it back first.
    void handKeyboardOn(QWidget& next) { focus_.handOn(next); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    /// Between the viewport's edges and the rows: the design's padding less the room the focus
    /// mark's frame keeps around the viewport, so the rows sit where they would without it.
    int edgePadding() const;
    int innerWidth() const;
    /// The first message row's top.
    int rowsTop() const;
    int contentHeight() const;
    TranscriptExtent extent() const;
    /// What the elements below the messages that ask for the visitor's attention show.
    std::vector<TranscriptFraming::Source> attention() const;
    /// The scroll position that shows the newest message's bottom at the viewport's bottom.
    int latestValue() const;
    TranscriptAnchor anchor() const;
    /// Builds and measures the rows in view, places every built widget and sets the scroll
    /// range, keeping `anchor` in place.
    void relayout(const TranscriptAnchor& anchor);
    void placeWidgets();
    /// Puts the controls of the built elements in the keyboard order they are drawn in, right
    /// after the transcript itself, whenever they were built; nothing when that order holds.
    void orderKeyboard();
    /// Scrolls the least that shows `control` (inside the viewport) whole, or its top, and keeps
    /// it shown through later layouts until the reader scrolls elsewhere.
    void showFocused(QWidget& control);
    /// Shows the control `showFocused` keeps shown again, if it still has the keyboard.
    void keepFocusedShown();
    void forgetFocusedShown();
    /// How far to scroll (up is negative) to show `control` whole with room for its mark.
    int focusedShortfall(const QWidget& control) const;
    /// Where `widget` is drawn, as a message row's index: -1 for the transcript itself and the
    /// elements above the messages, the row count for those below them; nothing outside.
    std::optional<std::ptrdiff_t> keyboardPosition(const QWidget& widget) const;
    /// The tab stops inside `element`, in the window's keyboard order.
    std::vector<QWidget*> controlsIn(const QWidget& element) const;
    /// Moves the keyboard from row position `from` on to the first (or, going back, the last)
    /// control of the nearest row that may hold one, building it when it is not; false when the
    /// rows built already hold the next control, or no row holds one.
    bool reachRow(std::ptrdiff_t from, bool next);
    /// Whether Tab (or Backtab) from `focused` stays inside the element it is in.
    bool nextStopInSameElement(QWidget& focused, bool next) const;
    /// Backtab into the transcript from below: the last control it draws.
    void enterFromBelow();
    void makeKeyboardEntry();
    void settingsChanged();
    void scrollToLatest(bool reduceMotion);

    const VelmoraWidgetExperience& experience_;
    std::shared_ptr<VelmoraPlatformSettings> settings_;

    /// The keyboard on an element below or above the messages that a redraw makes anew.
    KeptFocus focus_{*this};
    TranscriptFraming framing_;
    TranscriptMessageRows rows_;
    TranscriptHeightEstimate estimate_;
    TranscriptRowBuilder builder_;
    TranscriptScrollAnchor anchor_;
    TranscriptScrollAnimation scroll_;

    std::size_t lastMessageCount_ = 0;
    VelmoraLoadingState lastLoadingState_ = VelmoraLoadingState::idle;
    bool applied_ = false;
    bool inRelayout_ = false;
    /// The control with the keyboard that was brought into view; a layout, or the control
    /// moving inside its element, never takes it out of view again.
    QPointer<QWidget> keptShown_;
    bool showingFocused_ = false;
    std::optional<std::string> lastScrollTarget_;
    /// Where the newest message was shown in the last layout; -1 before the first.
    int laidOutLatest_ = -1;
    /// The elements, in the order drawn, whose controls were last put in keyboard order.
    std::vector<QPointer<QWidget>> keyboardOrder_;
    /// An element may have made new controls since: order them again at the next layout.
    bool keyboardOrderStale_ = true;
    /// The last stop of the transcript's keyboard order: Backtab from below enters here and is
    /// handed on to the last control drawn, built or not.
    QWidget* entryFromBelow_ = nullptr;
    RedrawScheduler trim_;
    /// A built row changed its own size (a download started, a field appeared).
    RedrawScheduler remeasure_;
    VelmoraPlatformSettings::Subscription settingsSubscription_;
    // Ended in the destructor: QWidget's own destructor still moves the keyboard.
    QMetaObject::Connection keyboardMoves_;
};

} // namespace velmora::detail
