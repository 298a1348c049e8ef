#include "views/transcript/transcript.hpp"

#include "platform/qt_conversions.hpp"
#include "platform/text/display_text.hpp"
#include "views/attachments/attachment_download_service.hpp"
#include "views/forms/form_submission.hpp"
#include "views/keyboard/scroll_area_focus_mark.hpp"
#include "views/transcript/message_row.hpp"
#include "views/transcript/message_row_model.hpp"

#include <QApplication>
#include <QEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace velmora::detail {

namespace {

/// Below the messages, what the visitor must read or act on comes into view with them.
bool asksAttention(TranscriptItemKind kind) {
    return kind == TranscriptItemKind::procedure || kind == TranscriptItemKind::supportBanner ||
           kind == TranscriptItemKind::errorRow;
}

} // namespace

TranscriptView::TranscriptView(std::shared_ptr<VelmoraWidgetController> controller,
                               const VelmoraWidgetExperience& experience,
                               std::shared_ptr<VelmoraPlatformSettings> settings, QWidget* parent)
    : TranscriptView(TranscriptRowServices{makeControllerAttachmentService(controller),
                                           makeControllerFormService(controller), nullptr},
                     controller, experience, std::move(settings), parent) {}

TranscriptView::TranscriptView(TranscriptRowServices services,
                               std::shared_ptr<VelmoraWidgetController> controller,
                               const VelmoraWidgetExperience& experience,
                               std::shared_ptr<VelmoraPlatformSettings> settings, QWidget* parent)
    : QAbstractScrollArea(parent), experience_(experience), settings_(std::move(settings)),
      framing_(viewport(), std::move(controller), experience_,
               [this] {
                   if (onRetry)
                       onRetry();
               }),
      estimate_(experience_, settings_),
      builder_(rows_, std::move(services), experience_, settings_, this, viewport(),
               [this] { remeasure_.request(); }),
      // Rows built on the way may have corrected their estimated heights: end exactly there.
      scroll_(verticalScrollBar(), this,
              [this] {
                  relayout(TranscriptAnchor{TranscriptAnchor::latest, {}, 0});
              }),
      trim_(this,
            [this] {
                builder_.trim(verticalScrollBar()->value(), std::max(1, viewport()->height()),
                              rowsTop());
            }),
      remeasure_(this, [this] {
          keyboardOrderStale_ = true;
          relayout(anchor());
      }) {
    setObjectName("velmora.widget.screen");
    setAccessibleName(accessibleText(toQString(PanelContext{experience_}.copy("panel.title"))));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    viewport()->setObjectName("velmora.widget.transcript");
    viewport()->installEventFilter(this);
    verticalScrollBar()->setSingleStep(24);
    followScrollAreaFocusMark(*this, 0);
    makeKeyboardEntry();
    // The keyboard moved onto a control of the transcript (by Tab, or handed there by a view):
    // the visitor sees where it is. A window coming back to the front hands the keyboard back
    // from nowhere; the reading position stays where the visitor left it then.
    keyboardMoves_ = QObject::connect(qApp, &QApplication::focusChanged, this,
                                      [this](QWidget* old, QWidget* now) {
                                          if (old && now && viewport()->isAncestorOf(now))
                                              showFocused(*now);
                                      });
    // One subscription for the whole transcript, whatever the number of rows.
    if (settings_)
        settingsSubscription_ = settings_->observe([this] { settingsChanged(); });
}

TranscriptView::~TranscriptView() {
    QObject::disconnect(keyboardMoves_);
}

void TranscriptView::apply(const TranscriptState& state) {
    const TranscriptAnchor before = anchor();
    // Where the reader is, whether or not at the newest message: an animated scroll to what
    // arrives starts there.
    const TranscriptAnchor reading = anchor_.capture(*verticalScrollBar(), rows_, rowsTop(), -1);
    // A reader who sees the newest message follows the conversation.
    const bool following =
        !applied_ || anchor_.opening() || rows_.empty() || scroll_.following() ||
        TranscriptScrollAnchor::seesLatest(verticalScrollBar()->value(), latestValue());

    builder_.setReduceMotion(state.reduceMotion);
    // The visitor's own send brings them to the newest message, wherever they were reading:
    // its start, or their message arriving at the end (a quick send may start and end between
    // two redraws).
    const bool ownNewest = !state.messages.empty() && isOwnMessage(state.messages.back()) &&
                           !rows_.contains(state.messages.back().id);
    const auto attentionBefore = attention();
    focus_.note();
    framing_.apply(state, focus_);
    rows_.apply(state.messages, estimate_, innerWidth());
    keyboardOrderStale_ = true;

    const bool countChanged = state.messages.size() != lastMessageCount_;
    const bool loadingChanged = state.loadingState != lastLoadingState_;
    // A card, a banner or a failed send's retry that arrives below the newest message.
    const bool attentionChanged = attention() != attentionBefore;
    const bool sending =
        ownNewest || (loadingChanged && state.loadingState == VelmoraLoadingState::sendingMessage);
    lastMessageCount_ = state.messages.size();
    lastLoadingState_ = state.loadingState;
    // The keyboard on a control of the transcript, kept in view: the visitor acts there, and a
    // restyle or what arrives below leaves it in view rather than scrolling away from it.
    const bool keyboardKept = keptShown_ && keptShown_ == window()->focusWidget() && !sending;
    if (applied_ && (countChanged || loadingChanged || attentionChanged) &&
        (following || sending) && !keyboardKept &&
        (lastScrollTarget_ = transcriptScrollTarget(state.messages))) {
        relayout(reading);
        scrollToLatest(state.reduceMotion);
    } else {
        relayout(before);
    }
    applied_ = true;
    focus_.restore();
}

void TranscriptView::settingsChanged() {
    const TranscriptAnchor before = anchor();
    // Fonts and text sizes may have changed: built rows measure again, the rest re-estimate.
    builder_.settingsChanged();
    estimate_.forget();
    relayout(before);
}

int TranscriptView::edgePadding() const {
    return paddingInsideFocusMarkFrame(
        static_cast<int>(std::round(experience_.appearance.spacing.lgPx)));
}

int TranscriptView::innerWidth() const {
    const int padding = edgePadding();
    return std::max(1, viewport()->width() - 2 * padding);
}

int TranscriptView::rowsTop() const {
    const int padding = edgePadding();
    const int spacing = static_cast<int>(std::round(experience_.appearance.spacing.smPx));
    int y = padding;
    for (const auto& entry : framing_.head())
        if (entry.widget)
            y += entry.height + spacing;
    return y;
}

int TranscriptView::contentHeight() const {
    const int padding = edgePadding();
    const int spacing = static_cast<int>(std::round(experience_.appearance.spacing.smPx));
    int y = rowsTop();
    if (!rows_.empty())
        y += rows_.bottom() + spacing;
    const auto& tail = framing_.tail();
    for (const auto& entry : tail)
        if (entry.widget)
            y += entry.height + spacing;
    // The last element has no spacing below it, only the padding.
    const auto& head = framing_.head();
    const auto built = [](auto& e) { return e.widget != nullptr; };
    const bool any = !rows_.empty() || std::any_of(head.begin(), head.end(), built) ||
                     std::any_of(tail.begin(), tail.end(), built);
    return (any ? y - spacing : y) + padding;
}

TranscriptExtent TranscriptView::extent() const {
    TranscriptExtent extent{rowsTop(), contentHeight(), viewport()->height()};
    if (rows_.empty())
        return extent;
    const int spacing = static_cast<int>(std::round(experience_.appearance.spacing.smPx));
    int y = extent.rowsTop + rows_.bottom() + spacing;
    for (const auto& entry : framing_.tail()) {
        if (!entry.widget)
            continue;
        if (asksAttention(entry.item.kind)) {
            if (extent.attentionTop < 0)
                extent.attentionTop = y;
            extent.attentionBottom = y + entry.height;
        }
        y += entry.height + spacing;
    }
    return extent;
}

std::vector<TranscriptFraming::Source> TranscriptView::attention() const {
    std::vector<TranscriptFraming::Source> sources;
    for (const auto& entry : framing_.tail())
        if (entry.widget && asksAttention(entry.item.kind))
            sources.push_back(entry.source);
    return sources;
}

int TranscriptView::latestValue() const {
    return extent().latestValue(rows_);
}

TranscriptAnchor TranscriptView::anchor() const {
    // Against the layout the reader saw: the viewport may have changed its height since.
    return anchor_.capture(*verticalScrollBar(), rows_, rowsTop(), laidOutLatest_);
}

void TranscriptView::relayout(const TranscriptAnchor& anchor) {
    if (inRelayout_)
        return;
    inRelayout_ = true;
    const int inner = innerWidth();
    const int spacing = static_cast<int>(std::round(experience_.appearance.spacing.smPx));
    // Another width (or other fonts): every row's height is a guess again until measured.
    if (estimate_.measureFor(inner))
        rows_.estimateAll(estimate_, inner);
    framing_.measure(inner);
    for (const auto index : rows_.built())
        if (rows_.row(index).measuredWidth != inner)
            rows_.measure(index, inner);
    rows_.updateTops(spacing);
    TranscriptScrollAnchor::restore(anchor, *verticalScrollBar(), rows_, extent());

    // Build what comes into view; each row measured corrects its estimate, which may move what
    // follows, so look again until nothing changes (the anchor holds the reading position).
    const int vh = std::max(1, viewport()->height());
    for (int pass = 0; pass < 8 && !rows_.empty(); ++pass) {
        if (!builder_.buildAround(verticalScrollBar()->value(), vh, rowsTop(), inner))
            break;
        rows_.updateTops(spacing);
        TranscriptScrollAnchor::restore(anchor, *verticalScrollBar(), rows_, extent());
    }
    placeWidgets();
    orderKeyboard();
    laidOutLatest_ = latestValue();
    inRelayout_ = false;
    if (!rows_.built().empty())
        trim_.request();
    keepFocusedShown();
}

void TranscriptView::placeWidgets() {
    const int padding = edgePadding();
    const int spacing = static_cast<int>(std::round(experience_.appearance.spacing.smPx));
    const int inner = innerWidth();
    const int value = verticalScrollBar()->value();
    const auto place = [&](QWidget* widget, int top, int height) {
        const QRect target(padding, top - value, inner, height);
        if (widget->geometry() != target)
            widget->setGeometry(target);
    };
    int y = padding;
    for (const auto& entry : framing_.head())
        if (entry.widget) {
            place(entry.widget, y, entry.height);
            y += entry.height + spacing;
        }
    const int rowsTop = y;
    for (const auto index : rows_.built())
        place(rows_.row(index).widget, rowsTop + rows_.top(index), rows_.row(index).height);
    if (!rows_.empty())
        y = rowsTop + rows_.bottom() + spacing;
    for (const auto& entry : framing_.tail())
        if (entry.widget) {
            place(entry.widget, y, entry.height);
            y += entry.height + spacing;
        }
}

void TranscriptView::layoutNow() {
    relayout(anchor());
}

void TranscriptView::scrollToLatest(bool reduceMotion) {
    forgetFocusedShown();
    scroll_.toLatest(latestValue(), reduceMotion);
}

void TranscriptView::scrollToItem(const std::string& key) {
    scroll_.stop();
    forgetFocusedShown();
    if (!rows_.contains(key))
        return;
    anchor_.endOpening();
    relayout(TranscriptAnchor{TranscriptAnchor::row, key, 0});
}

std::optional<QRect> TranscriptView::itemRect(const std::string& key) const {
    const auto found = rows_.find(key);
    if (!found || !rows_.topsValid())
        return std::nullopt;
    const int padding = edgePadding();
    return QRect(padding, rowsTop() + rows_.top(*found) - verticalScrollBar()->value(),
                 innerWidth(), rows_.row(*found).height);
}

int TranscriptView::liveRowCount() const noexcept {
    return static_cast<int>(rows_.built().size());
}

QWidget* TranscriptView::itemWidget(const std::string& key) const {
    if (const auto found = rows_.find(key))
        return rows_.row(*found).widget;
    return framing_.widget(key);
}

std::vector<std::string> TranscriptView::keys() const {
    const auto& messages = rows_.messages();
    std::vector<std::string> out;
    out.reserve(framing_.head().size() + messages.size() + framing_.tail().size());
    const auto add = [&](const std::vector<TranscriptFraming::Entry>& list) {
        for (const auto& entry : list)
            if (entry.widget)
                out.emplace_back(entry.item.key);
    };
    add(framing_.head());
    for (const auto& message : messages)
        out.push_back(message.id);
    add(framing_.tail());
    return out;
}

void TranscriptView::resizeEvent(QResizeEvent* event) {
    const TranscriptAnchor before = anchor();
    QAbstractScrollArea::resizeEvent(event);
    relayout(before);
}

void TranscriptView::scrollContentsBy(int, int) {
    // The user (or the scroll animation) moved: build what came into view, keeping the row at
    // the top edge where it is while rows above it correct their heights.
    if (inRelayout_)
        return;
    if (!scroll_.running()) {
        scroll_.stopFollowing();
        anchor_.endOpening();
        // The reader scrolled elsewhere: what they read stays, wherever the keyboard is.
        if (!showingFocused_)
            forgetFocusedShown();
    }
    relayout(anchor());
}

bool TranscriptView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == keptShown_ && watched != viewport() &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        // After its element's layout has placed everything.
        QMetaObject::invokeMethod(
            this, [this] { keepFocusedShown(); }, Qt::QueuedConnection);
    } else if (watched == viewport()) {
        if (event->type() == QEvent::Paint) {
            // The reader sees the conversation: from now on the reading position is theirs.
            if (!rows_.empty())
                anchor_.endOpening();
        } else if (event->type() == QEvent::Resize) {
            // The scroll bar came or went: another width for every row.
            if (inRelayout_)
                remeasure_.request();
            else
                relayout(anchor());
        } else if (event->type() == QEvent::LayoutRequest) {
            // A framing element may have changed its size (message rows tell on their own, so
            // one new row does not measure all the others again).
            framing_.remeasure();
            relayout(anchor());
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

} // namespace velmora::detail
