// The transcript's keyboard: its controls in the order they are drawn, Tab reaching the rows
// not built yet, and the control with the keyboard kept in view.
#include "views/transcript/transcript.hpp"

#include "platform/qt_child.hpp"
#include "views/keyboard/scroll_area_focus_mark.hpp"
#include "views/transcript/message_row.hpp"

#include <QFocusEvent>

#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>

namespace velmora::detail {

void TranscriptView::orderKeyboard() {
    std::vector<QWidget*> elements;
    elements.reserve(framing_.head().size() + rows_.built().size() + framing_.tail().size());
    for (const auto& entry : framing_.head())
        if (entry.widget)
            elements.push_back(entry.widget);
    std::vector<std::size_t> built = rows_.built();
    std::sort(built.begin(), built.end());
    for (const auto index : built)
        elements.push_back(rows_.row(index).widget);
    for (const auto& entry : framing_.tail())
        if (entry.widget)
            elements.push_back(entry.widget);
    const bool same = !keyboardOrderStale_ && keyboardOrder_.size() == elements.size() &&
                      std::equal(elements.begin(), elements.end(), keyboardOrder_.begin(),
                                 [](QWidget* a, const QPointer<QWidget>& b) { return a == b; });
    if (same)
        return;
    keyboardOrderStale_ = false;
    keyboardOrder_.assign(elements.begin(), elements.end());

    // Each element's controls in the window's order, which is the order each element gave its
    // own; a row built later has its controls at the end of the window's order until here.
    std::unordered_map<const QWidget*, std::size_t> position;
    for (std::size_t i = 0; i < elements.size(); ++i)
        position.emplace(elements[i], i);
    std::vector<std::vector<QWidget*>> stops(elements.size());
    QWidget* start = window();
    QWidget* inside = viewport();
    for (QWidget* w = start->nextInFocusChain(); w && w != start; w = w->nextInFocusChain()) {
        if (!(w->focusPolicy() & Qt::TabFocus) || !inside->isAncestorOf(w))
            continue;
        // A focus proxy moves with the control it stands for.
        if (w->parentWidget() != inside && w->parentWidget()->focusProxy() == w)
            continue;
        QWidget* element = w;
        while (element->parentWidget() != inside)
            element = element->parentWidget();
        if (const auto found = position.find(element); found != position.end())
            stops[found->second].push_back(w);
    }
    QWidget* previous = this;
    for (const auto& controls : stops)
        for (QWidget* control : controls) {
            QWidget::setTabOrder(previous, control);
            previous = control;
        }
    QWidget::setTabOrder(previous, entryFromBelow_);
}

void TranscriptView::showFocused(QWidget& control) {
    if (inRelayout_) {
        // Handed the keyboard while the rows are being placed: once they are.
        QMetaObject::invokeMethod(
            this,
            [this, target = QPointer<QWidget>(&control)] {
                if (target)
                    showFocused(*target);
            },
            Qt::QueuedConnection);
        return;
    }
    if (keptShown_ != &control) {
        if (keptShown_)
            keptShown_->removeEventFilter(this);
        keptShown_ = &control;
        // Its element may lay it out anew (a restyle, a step that changed) without the
        // transcript placing anything.
        control.installEventFilter(this);
    }
    if (showingFocused_)
        return;
    // Scrolling builds and measures the rows brought into view, which may move the control
    // again: a few rounds settle it.
    for (int round = 0; round < 3; ++round) {
        const int delta = focusedShortfall(control);
        if (delta == 0)
            return;
        const int before = verticalScrollBar()->value();
        scroll_.stop();
        anchor_.endOpening();
        showingFocused_ = true;
        verticalScrollBar()->setValue(before + delta);
        showingFocused_ = false;
        if (verticalScrollBar()->value() == before)
            return; // at the end of the range already
    }
}

int TranscriptView::focusedShortfall(const QWidget& control) const {
    const int viewportHeight = viewport()->height();
    if (viewportHeight <= 0)
        return 0;
    // The control with the ring drawn outside it, if any.
    const QRect shown = keyboardShownRect(control);
    const QRect rect(control.mapTo(viewport(), shown.topLeft()), shown.size());
    // The mark drawn around a control lies just outside it: room for it too.
    const int margin = static_cast<int>(std::round(experience_.appearance.spacing.smPx));
    if (rect.top() < margin)
        return rect.top() - margin;
    if (rect.bottom() + 1 > viewportHeight - margin)
        // A control taller than the viewport shows its top.
        return std::min(rect.bottom() + 1 - (viewportHeight - margin), rect.top() - margin);
    return 0;
}

void TranscriptView::keepFocusedShown() {
    if (!keptShown_)
        return;
    QWidget* control = keptShown_;
    if (window()->focusWidget() != control || !control->isVisible() ||
        !viewport()->isAncestorOf(control)) {
        forgetFocusedShown();
        return;
    }
    showFocused(*control);
}

void TranscriptView::forgetFocusedShown() {
    if (keptShown_)
        keptShown_->removeEventFilter(this);
    keptShown_ = nullptr;
}

namespace {

/// A message whose row may hold a control: a file to open, a form to fill in.
bool mayHoldControls(const VelmoraMessage& message) {
    return (message.attachments && !message.attachments->empty()) ||
           message.conversationForm.has_value();
}

bool takesTab(const QWidget& w) {
    return (w.focusPolicy() & Qt::TabFocus) && w.isVisible() && w.isEnabled() && !w.focusProxy();
}

/// Stands last in the transcript's keyboard order, out of sight: it hands a keyboard that
/// reaches it on at once.
class KeyboardEntry final : public QWidget {
public:
    KeyboardEntry(QWidget* parent, std::function<void()> fromBelow)
        : QWidget(parent), fromBelow_(std::move(fromBelow)) {
        setFocusPolicy(Qt::TabFocus);
        setGeometry(0, 0, 0, 0);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void focusInEvent(QFocusEvent* event) override {
        if (event->reason() == Qt::BacktabFocusReason) {
            fromBelow_();
            return;
        }
        // Tab on from the transcript's last control: the window's next one.
        for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
            if (takesTab(*w) && w != this) {
                w->setFocus(Qt::TabFocusReason);
                return;
            }
    }

private:
    std::function<void()> fromBelow_;
};

} // namespace

void TranscriptView::makeKeyboardEntry() {
    entryFromBelow_ = makeQtChild<KeyboardEntry>(viewport(), [this] { enterFromBelow(); });
    entryFromBelow_->show();
}

std::optional<std::ptrdiff_t> TranscriptView::keyboardPosition(const QWidget& widget) const {
    if (&widget == this || &widget == viewport())
        return -1;
    if (!viewport()->isAncestorOf(&widget))
        return std::nullopt;
    const QWidget* element = &widget;
    while (element->parentWidget() != viewport())
        element = element->parentWidget();
    for (const auto& entry : framing_.head())
        if (entry.widget == element)
            return -1;
    for (const auto index : rows_.built())
        if (rows_.row(index).widget == element)
            return static_cast<std::ptrdiff_t>(index);
    return static_cast<std::ptrdiff_t>(rows_.size());
}

std::vector<QWidget*> TranscriptView::controlsIn(const QWidget& element) const {
    std::vector<QWidget*> controls;
    QWidget* start = window();
    for (QWidget* w = start->nextInFocusChain(); w && w != start; w = w->nextInFocusChain())
        if (element.isAncestorOf(w) && w != &element && takesTab(*w))
            controls.push_back(w);
    return controls;
}

bool TranscriptView::nextStopInSameElement(QWidget& focused, bool next) const {
    if (!viewport()->isAncestorOf(&focused))
        return false;
    const auto elementOf = [this](const QWidget* w) {
        while (w && w->parentWidget() != viewport())
            w = w->parentWidget();
        return w;
    };
    // Where Tab goes in the window's order: within the element, the element's own order holds.
    for (QWidget* w = next ? focused.nextInFocusChain() : focused.previousInFocusChain();
         w && w != &focused; w = next ? w->nextInFocusChain() : w->previousInFocusChain())
        if (w != entryFromBelow_ && takesTab(*w))
            return viewport()->isAncestorOf(w) && elementOf(w) == elementOf(&focused);
    return false;
}

bool TranscriptView::reachRow(std::ptrdiff_t from, bool next) {
    const auto& messages = rows_.messages();
    const auto count = static_cast<std::ptrdiff_t>(messages.size());
    // Rows without files or forms are skipped without a look: only a row that may hold a
    // control is built, and only when it is not already.
    for (std::ptrdiff_t row = next ? from + 1 : from - 1; row >= 0 && row < count;
         row += next ? 1 : -1) {
        const auto index = static_cast<std::size_t>(row);
        if (!mayHoldControls(messages[index]))
            continue;
        if (QWidget* built = rows_.row(index).widget) {
            if (!controlsIn(*built).empty())
                return false; // in the keyboard order already
            continue;
        }
        scroll_.stop();
        anchor_.endOpening();
        relayout(TranscriptAnchor{TranscriptAnchor::row, messages[index].id, 0});
        QWidget* made = rows_.row(index).widget;
        if (!made)
            return false;
        const auto controls = controlsIn(*made);
        if (controls.empty())
            continue;
        (next ? controls.front() : controls.back())
            ->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    return false;
}

void TranscriptView::enterFromBelow() {
    // The elements below the messages are drawn last: their last control, when they have one.
    for (auto it = framing_.tail().rbegin(); it != framing_.tail().rend(); ++it)
        if (it->widget)
            if (const auto controls = controlsIn(*it->widget); !controls.empty()) {
                controls.back()->setFocus(Qt::BacktabFocusReason);
                return;
            }
    if (reachRow(static_cast<std::ptrdiff_t>(rows_.size()), false))
        return;
    // The rows built hold the last control, or no row holds one.
    QWidget* last = this;
    for (QWidget* w = nextInFocusChain(); w && w != entryFromBelow_; w = w->nextInFocusChain())
        if (viewport()->isAncestorOf(w) && takesTab(*w))
            last = w;
    last->setFocus(Qt::BacktabFocusReason);
}

bool TranscriptView::focusNextPrevChild(bool next) {
    QWidget* focused = window()->focusWidget();
    // Tab from a row the reader scrolled away from goes on from where that row is drawn: show
    // it first, so that the rows beside it are built and in order.
    if (focused && focused != entryFromBelow_ && viewport()->isAncestorOf(focused))
        showFocused(*focused);
    if (focused && focused != entryFromBelow_ && !nextStopInSameElement(*focused, next))
        if (const auto from = keyboardPosition(*focused); from && reachRow(*from, next))
            return true;
    // The entry is for Backtab from below only: Tab leaves the transcript past it.
    entryFromBelow_->setFocusPolicy(Qt::NoFocus);
    const bool moved = QAbstractScrollArea::focusNextPrevChild(next);
    entryFromBelow_->setFocusPolicy(Qt::TabFocus);
    return moved;
}

} // namespace velmora::detail
