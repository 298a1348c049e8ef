// The transcript's keyboard: its controls in the order they are drawn, Tab reaching the rows
// not built yet, and the control with the keyboard kept in view.
#include "views/transcript/transcript.hpp"

#include "views/transcript/message_row.hpp"

#include <QScrollBar>

#include <algorithm>
#include <cmath>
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
    const QRect rect(control.mapTo(viewport(), QPoint(0, 0)), control.size());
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

bool TranscriptView::focusNextPrevChild(bool next) {
    // Tab from a row the reader scrolled away from goes on from where that row is drawn: show
    // it first, so that the rows beside it are built and in order.
    if (QWidget* focused = window()->focusWidget(); focused && viewport()->isAncestorOf(focused))
        showFocused(*focused);
    return QAbstractScrollArea::focusNextPrevChild(next);
}

} // namespace velmora::detail
