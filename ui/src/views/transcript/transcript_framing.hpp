#pragma once

#include "velmora/json_value.hpp"
#include "views/shared/progress_label_model.hpp"
#include "views/transcript/transcript_state.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

class QWidget;

namespace velmora {
class VelmoraWidgetController;
}

namespace velmora::detail {

class KeptFocus;
struct ProcedureSlotContext;

/// The elements that frame the messages: above them the availability card and the working
/// indicator; below them the procedure's place, the support banner, the loading row and the
/// error row. They are few and always built.
///
/// `apply` brings them to a redraw: an element whose source (what it was built from) compares
/// equal keeps its widget, the procedure's place takes the next step in place, anything else is
/// built afresh, and the elements no longer wanted are destroyed.
class TranscriptFraming {
public:
    /// What the working indicator and the loading row are built from.
    struct ProgressSource {
        ProgressLabelModel label;
        VelmoraColor color;
        friend bool operator==(const ProgressSource&, const ProgressSource&) = default;
    };
    struct SupportSource {
        std::string text;
        VelmoraFontSpec font;
        VelmoraColor color;
        friend bool operator==(const SupportSource&, const SupportSource&) = default;
    };
    /// The snapshot's procedure parts and the looks the procedure's place is drawn with.
    struct ProcedureSource {
        std::optional<JSONValue> action;
        std::optional<std::vector<JSONValue>> quickActions;
        bool reduceMotion = false;
        bool dark = false;
        double textScale = 1;
        friend bool operator==(const ProcedureSource&, const ProcedureSource&) = default;
    };
    /// What a framing element was built from: it is kept while this compares equal.
    using Source = std::variant<std::monostate, AvailabilityCardModel, ProgressSource,
                                SupportSource, ErrorRowModel, ProcedureSource>;

    /// A framing element.
    struct Entry {
        TranscriptItem item;
        /// Null for an element with nothing to show (a procedure without a card or actions).
        QWidget* widget = nullptr;
        Source source;
        int height = 0;
        int measuredWidth = -1;
    };

    /// Elements are built into `viewport`; the error row's retry calls `retry`.
    TranscriptFraming(QWidget* viewport, std::shared_ptr<VelmoraWidgetController> controller,
                      const VelmoraWidgetExperience& experience, std::function<void()> retry);

    /// A replaced element holding the keyboard hands it to `focus`'s view until it is given back.
    void apply(const TranscriptState& state, KeptFocus& focus);
    /// Measures the built elements not yet measured at `width`.
    void measure(int width);
    /// Every element measures again at the next `measure` (one may have changed its size).
    void remeasure();

    /// Above the messages, top to bottom.
    const std::vector<Entry>& head() const noexcept { return head_; }
    /// Below the messages, top to bottom.
    const std::vector<Entry>& tail() const noexcept { return tail_; }
    /// The widget of the element with this key; null when there is none.
    QWidget* widget(std::string_view key) const;

private:
    static Source source(const TranscriptItem& item, const TranscriptState& state);
    ProcedureSlotContext procedureContext(const TranscriptState& state) const;
    QWidget* build(const TranscriptItem& item, const TranscriptState& state);
    void apply(std::vector<Entry>& entries, const std::vector<TranscriptItem>& items,
               KeptFocus& focus, const TranscriptState& state);

    QWidget* viewport_;
    std::shared_ptr<VelmoraWidgetController> controller_;
    const VelmoraWidgetExperience& experience_;
    std::function<void()> retry_;
    std::vector<Entry> head_;
    std::vector<Entry> tail_;
};

} // namespace velmora::detail
