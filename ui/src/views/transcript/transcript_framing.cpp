/*
 * Builds and keeps the widgets that frame the transcript's messages. `apply` splits the state's
 * non-message items into a head list and a tail list. Per list, it reuses an entry whose item and
 * source still compare equal, lets a procedure entry take the new step in place, or builds a
 * parentless widget and then parents it to the viewport. Entries left unmatched are passed to
 * `KeptFocus` for destruction. `measure` caches each widget's height per width, `remeasure` clears
 * that cache, and `widget` finds an entry by its item key.
 */
#include "views/transcript/transcript_framing.hpp"

#include "platform/qt_child.hpp"
#include "platform/qt_conversions.hpp"
#include "views/keyboard/kept_focus.hpp"
#include "views/procedures/procedure_slot.hpp"
#include "views/shared/progress_label.hpp"
#include "views/transcript/transcript_rows.hpp"

#include <QEvent>
#include <QWidget>

#include <algorithm>

namespace velmora::detail {

namespace {

// Only these two kinds go above the messages; every other non-message kind lands in the tail list
// in `apply`.
bool isHead(TranscriptItemKind kind) {
    return kind == TranscriptItemKind::availabilityCard ||
           kind == TranscriptItemKind::workingIndicator;
}

// Height-for-width lets a wrapping widget report its height at this width; otherwise the size
// hint's height is used whatever the width.
int measuredHeight(const QWidget& widget, int width) {
    return widget.hasHeightForWidth() ? widget.heightForWidth(width) : widget.sizeHint().height();
}

/// Keeps the working indicator's label centred below 24 points of its holder.
class CentredBelowGap final : public QObject {
public:
    using QObject::QObject;

    // On each resize, every direct child is set to its hint size at x = (holder width − hint
    // width) / 2 and y = 24; a 300-wide holder with a 100-wide label puts it at x = 100. The base
    // filter's result lets the event go on.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            auto* holder = qobject_cast<QWidget*>(watched);
            for (auto* child :
                 holder->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
                const QSize hint = child->sizeHint();
                child->setGeometry((holder->width() - hint.width()) / 2, 24, hint.width(),
                                   hint.height());
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

TranscriptFraming::TranscriptFraming(QWidget* viewport,
                                     std::shared_ptr<VelmoraWidgetController> controller,
                                     const VelmoraWidgetExperience& experience,
                                     std::function<void()> retry)
    : viewport_(viewport), controller_(std::move(controller)), experience_(experience),
      retry_(std::move(retry)) {}

// Packs the shared controller and experience with the state's dark, reduce-motion and text-scale
// looks, which both building and updating the procedure's place take.
ProcedureSlotContext TranscriptFraming::procedureContext(const TranscriptState& state) const {
    return {controller_, experience_, state.dark, state.reduceMotion, state.textScale};
}

// `apply` compares this value to decide reuse, so for each kind it carries the inputs `build`
// draws from. The availability, error and snapshot optionals are dereferenced and are expected to
// hold a value whenever their kind is in the model.
TranscriptFraming::Source TranscriptFraming::source(const TranscriptItem& item,
                                                    const TranscriptState& state) {
    using Kind = TranscriptItemKind;
    switch (item.kind) {
    case Kind::availabilityCard:
        return *state.availability;
    case Kind::workingIndicator:
    case Kind::loadingRow: {
        // Made the same way as in `build` (without the object name), so a change of text, motion
        // or scale makes the sources differ and the label is rebuilt.
        const bool working = item.kind == Kind::workingIndicator;
        return ProgressSource{
            progressLabelModel(working ? state.model.workingText : state.model.loadingText,
                               state.reduceMotion, state.textScale),
            state.progressColor};
    }
    case Kind::supportBanner:
        return SupportSource{state.model.supportText, state.supportFont, state.supportColor};
    case Kind::errorRow:
        return *state.error;
    case Kind::procedure: {
        const auto& snapshot = *state.snapshot;
        return ProcedureSource{snapshot.procedureAction, snapshot.procedureQuickActions,
                               state.reduceMotion, state.dark, state.textScale};
    }
    case Kind::message:
        break;
    }
    // Messages fall through to an empty `monostate`.
    return {};
}

QWidget* TranscriptFraming::build(const TranscriptItem& item, const TranscriptState& state) {
    using Kind = TranscriptItemKind;
    // Built without a parent, so creating it asks nothing of the list; the list measures and
    // places it itself.
    switch (item.kind) {
    // Message rows are not framing elements; a null widget means nothing is shown.
    case Kind::message:
        return nullptr;
    case Kind::availabilityCard:
        return makeQtChild<AvailabilityCardView>(*state.availability);
    case Kind::workingIndicator:
    case Kind::loadingRow: {
        const bool working = item.kind == Kind::workingIndicator;
        auto model = progressLabelModel(working ? state.model.workingText : state.model.loadingText,
                                        state.reduceMotion, state.textScale);
        model.objectName = "velmora.widget.loading";
        auto* label = makeQtChild<VelmoraProgressLabel>(model);
        label->setColor(toQColor(state.progressColor));
        if (working) {
            // Centred under 24 points of space.
            auto* holder = makeQtChild<QWidget>();
            holder->setObjectName("velmora.widget.working");
            // Reparented into the holder so the filter's direct-children pass finds it.
            label->setParent(holder);
            const QSize hint = label->sizeHint();
            // The fixed height is the 24-point gap plus the label's hint; an 18-high hint gives
            // 42.
            holder->setFixedHeight(24 + hint.height());
            // Parented to the holder, the filter lives and dies with it.
            holder->installEventFilter(makeQtChild<CentredBelowGap>(holder));
            label->setProperty("velmoraCentred", true);
            return holder;
        }
        // The loading row reads as a line of the transcript: it starts at the leading edge.
        label->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
        return label;
    }
    case Kind::supportBanner:
        return makeQtChild<SupportBannerView>(state.model.supportText, state.supportFont,
                                              state.supportColor);
    case Kind::errorRow: {
        auto* row = makeQtChild<ErrorRowView>(*state.error);
        // Retry goes through the callback stored at construction.
        row->onRetry = [this] { retry_(); };
        return row;
    }
    case Kind::procedure: {
        auto view = makeProcedureSlotView(*state.snapshot, procedureContext(state));
        return view.release(); // owned by the viewport from here on
    }
    }
    return nullptr;
}

void TranscriptFraming::apply(const TranscriptState& state, KeptFocus& focus) {
    // Order within head and tail follows the model's order.
    std::vector<TranscriptItem> head;
    std::vector<TranscriptItem> tail;
    for (const auto& item : state.model.items)
        if (item.kind != TranscriptItemKind::message)
            (isHead(item.kind) ? head : tail).push_back(item);
    apply(head_, head, focus, state);
    apply(tail_, tail, focus, state);
}

// Each item claims the first old entry with an equal item that no earlier item claimed. Through
// `kept`, duplicate items each get their own entry.
void TranscriptFraming::apply(std::vector<Entry>& entries, const std::vector<TranscriptItem>& items,
                              KeptFocus& focus, const TranscriptState& state) {
    std::vector<Entry> next;
    std::vector<bool> kept(entries.size(), false);
    for (const auto& item : items) {
        Source source = TranscriptFraming::source(item, state);
        const auto found = std::find_if(entries.begin(), entries.end(), [&](const Entry& old) {
            return old.item == item && !kept[static_cast<std::size_t>(&old - entries.data())];
        });
        if (found != entries.end()) {
            const auto at = static_cast<std::size_t>(found - entries.begin());
            // An equal source keeps the widget untouched, along with its measured height.
            if (found->source == source) {
                kept[at] = true;
                next.push_back(std::move(*found));
                continue;
            }
            // The procedure's place takes the next step in place, so the calendar keeps the
            // month the user paged to.
            if (item.kind == TranscriptItemKind::procedure && found->widget &&
                updateProcedureSlotView(*found->widget, *state.snapshot, procedureContext(state))) {
                kept[at] = true;
                found->source = std::move(source);
                // The new step may change the height, so the next `measure` measures it again.
                found->measuredWidth = -1;
                next.push_back(std::move(*found));
                continue;
            }
        }
        // Otherwise a fresh entry is made; a matched but unkept old entry is destroyed below.
        Entry entry;
        entry.item = item;
        entry.source = std::move(source);
        entry.widget = build(item, state);
        // An entry whose build returned null stays in the list without a widget; `measure` and
        // keyboard ordering skip it.
        if (entry.widget) {
            entry.widget->setParent(viewport_);
            entry.widget->show();
        }
        next.push_back(std::move(entry));
    }
    // From the posted redraw, never its own handler; the keyboard in it waits for the element
    // that takes its place (a restyle makes the error row anew).
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!kept[i])
            focus.destroy(entries[i].widget);
    // Old entries not carried over have already been handed to `focus`, so the list now holds only
    // this redraw's elements.
    entries = std::move(next);
}

// Entries already measured at this width keep their cached height.
void TranscriptFraming::measure(int width) {
    for (auto* list : {&head_, &tail_})
        for (auto& entry : *list)
            if (entry.widget && entry.measuredWidth != width) {
                entry.height = measuredHeight(*entry.widget, width);
                entry.measuredWidth = width;
            }
}

void TranscriptFraming::remeasure() {
    for (auto* list : {&head_, &tail_})
        for (auto& entry : *list)
            entry.measuredWidth = -1;
}

// The head is searched before the tail and the first match wins. A match without a widget also
// returns null.
QWidget* TranscriptFraming::widget(std::string_view key) const {
    for (const auto* list : {&head_, &tail_})
        for (const auto& entry : *list)
            if (entry.item.key == key)
                return entry.widget;
    return nullptr;
}

} // namespace velmora::detail
