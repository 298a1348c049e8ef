#pragma once

#include "views/help/card_frame.hpp"
#include "views/help/help_action.hpp"
#include "views/keyboard/kept_focus.hpp"

#include <map>
#include <string>
#include <vector>

class QAbstractButton;
class QVBoxLayout;

namespace velmora::detail {

class BoundedTextView;
class GlyphView;
class HelpTapArea;
class TextBlockView;
class VelmoraProgressLabel;
class VelmoraStyledButton;

/// One card of the help results, a FAQ or a workflow. It stays while its entry is listed and
/// each redraw updates its parts in place: the header keeps the keyboard through an opening, a
/// closing and a restart, an option through a host action run; a control that goes hands the
/// keyboard to the first control of the card, its header.
class HelpResultCard final : public CardFrame {
    Q_OBJECT

public:
    enum class Kind { faq, workflow };

    HelpResultCard(Kind kind, const std::string& identifier, HelpActionHandler perform,
                   QWidget* parent);

    Kind kind() const noexcept { return kind_; }
    const std::string& identifier() const noexcept { return identifier_; }

    void apply(const FAQCardModel& model);
    void apply(const WorkflowCardModel& model, double textScale);

    /// The card's controls in the order they are drawn.
    std::vector<QWidget*> controls() const;

private:
    struct Option {
        std::string identifier;
        VelmoraStyledButton* button = nullptr;
        TextBlockView* failure = nullptr;
    };

    void connectAction(QAbstractButton* button);
    void applyHeader(const StyledText& title, const QString& whole, const StyledText* description,
                     bool open, VelmoraColor chevron, const HelpAction& action, int inset);
    void placeColumn(int spacing, int verticalPadding);
    /// Shows `model` on `button`, making it when the card had none, removing it when `model`
    /// is null.
    void syncButton(VelmoraStyledButton*& button, const HelpButtonModel* model,
                    QWidget* parent = nullptr);
    void clearStep();
    void applyStep(const WorkflowCardModel& card, const WorkflowStepModel& step, double textScale);
    void finishUpdate();

    Kind kind_;
    std::string identifier_;
    HelpActionHandler perform_;
    QVBoxLayout* column_ = nullptr;
    HelpTapArea* header_ = nullptr;
    BoundedTextView* title_ = nullptr;
    BoundedTextView* description_ = nullptr;
    GlyphView* chevron_ = nullptr;
    TextBlockView* answer_ = nullptr;
    VelmoraStyledButton* action_ = nullptr;
    QWidget* step_ = nullptr;
    QVBoxLayout* steps_ = nullptr;
    TextBlockView* unknown_ = nullptr;
    TextBlockView* prompt_ = nullptr;
    TextBlockView* detail_ = nullptr;
    VelmoraStyledButton* escalation_ = nullptr;
    VelmoraProgressLabel* spinner_ = nullptr;
    std::vector<Option> options_;
    /// What each button of the card does now.
    std::map<const QAbstractButton*, HelpAction> actions_;
    KeptFocus focus_{*this};
};

} // namespace velmora::detail
