#pragma once

#include "views/help/card_frame.hpp"
#include "views/help/help_action.hpp"

#include <vector>

class QVBoxLayout;

namespace velmora::detail {

class BoundedTextView;
class GlyphView;
class HelpTapArea;
class KeptFocus;

/// The home screen's way into help: a header that opens the help screen and a few rows, each
/// opening a question or starting a workflow. Each redraw shows the new model on the rows it
/// has, in place, so a row keeps the keyboard through a restyle and a reload.
class HomeHelpCardView final : public CardFrame {
    Q_OBJECT

public:
    /// `focus` is the home screen's, which keeps the keyboard of a row that goes.
    HomeHelpCardView(HelpActionHandler perform, KeptFocus& focus, QWidget* parent = nullptr);
    void apply(const HomeHelpCardModel& model);
    /// The header, then the rows, as drawn.
    std::vector<QWidget*> controls() const;

private:
    struct Row {
        HelpTapArea* area = nullptr;
        BoundedTextView* title = nullptr;
        GlyphView* chevron = nullptr;
        HelpAction action;
    };
    Row makeRow();
    void run(const QWidget* area) const;

    HelpActionHandler perform_;
    KeptFocus& focus_;
    QVBoxLayout* column_ = nullptr;
    Row header_;
    std::vector<Row> rows_;
};

} // namespace velmora::detail
