/*
 * Builds and refreshes one help result card, FAQ or workflow, keeping its widgets across redraws
 * and making, updating or removing only the parts the model asks for. Each apply first notes where
 * the keyboard is, then refills the card's column from the widgets that remain, and ends in
 * finishUpdate, which rebuilds the tab order and gives the keyboard back. Every button is
 * connected once and looks up its current HelpAction in actions_ when clicked, so a reused button
 * does whatever the latest model gave it. Workflow option buttons are matched by identifier, so an
 * option offered again keeps its widget.
 */
#include "views/help/help_result_card.hpp"

#include "platform/qt_child.hpp"
#include "platform/qt_conversions.hpp"
#include "platform/size_policy.hpp"
#include "platform/text/display_text.hpp"
#include "views/help/help_action_button.hpp"
#include "views/help/help_glyph.hpp"
#include "views/help/help_tap_area.hpp"
#include "views/help/help_text.hpp"
#include "views/shared/bounded_text_view.hpp"
#include "views/shared/progress_label.hpp"
#include "views/shared/styled_button.hpp"
#include "views/shared/text_block_view.hpp"

#include <QBoxLayout>

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace velmora::detail {

namespace {

// Makes, updates or removes one text block so that it matches `text`; a null text removes the view
// through the focus keeper.
void syncText(TextBlockView*& view, const StyledText* text, QWidget* parent, KeptFocus& focus,
              BodyExtent extent = BodyExtent::bounded) {
    if (!text) {
        focus.destroy(view);
        return;
    }
    if (!view)
        view = textBlock(*text, parent, extent);
    else
        applyText(*view, *text, extent);
}

} // namespace

HelpResultCard::HelpResultCard(Kind kind, const std::string& identifier, HelpActionHandler perform,
                               QWidget* parent)
    : CardFrame({}, {}, parent), kind_(kind), identifier_(identifier),
      perform_(std::move(perform)) {
    setObjectName(toQString(identifier));
    column_ = stack(this, 0, 0);
    header_ = makeQtChild<HelpTapArea>(
        HelpTapArea::Look{{}, {}, {}, kind == Kind::faq ? 44.0 : 56.0}, this);
    header_->setObjectName(toQString(identifier + ".header"));
    // Starts as a down chevron with no colour; applyHeader sets the real glyph and colour on every
    // apply.
    chevron_ = makeQtChild<GlyphView>(Glyph::chevronDown, QColor(), 20, header_);
    if (kind == Kind::faq) {
        title_ = titleBlock({}, header_);
        header_->add(title_, 1);
    } else {
        auto* texts = makeQtChild<QWidget>(header_);
        // The text container ignores the mouse, so taps on the title or description reach the
        // header.
        texts->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->setSizePolicy(heightForWidthPolicy(QSizePolicy::Expanding));
        auto* titles = stack(texts, 0, 2);
        title_ = titleBlock({}, texts);
        description_ = titleBlock({}, texts);
        titles->addWidget(title_);
        titles->addWidget(description_);
        header_->add(texts, 1);
    }
    header_->add(chevron_);
    header_->finish();
    // As tall as its texts (at least its minimum): its mark lies in the card's padding around it.
    header_->keepMarkOutside();
    // The header is connected like any button; its effect is whatever applyHeader last stored in
    // actions_ for it.
    connectAction(header_);
}

void HelpResultCard::apply(const FAQCardModel& model) {
    // Records which control holds the keyboard before any part is removed, so finishUpdate can
    // restore it.
    focus_.note();
    setColors(model.background, model.border);
    const QString question = toQString(model.question.text);
    // The card holds separate elements: its header reads the question, once.
    applyHeader(model.question, question, nullptr, model.open, model.chevron, model.toggle,
                static_cast<int>(model.inset));
    if (model.answer) {
        // An answer may run to a few pages of a help article.
        if (!answer_) {
            answer_ = textBlock(*model.answer, this, BodyExtent::whole);
            answer_->setObjectName(toQString(model.identifier + ".answer"));
        } else {
            applyText(*answer_, *model.answer, BodyExtent::whole);
        }
    } else {
        // A closed FAQ has no answer widget at all, not a hidden one.
        focus_.destroy(answer_);
    }
    syncButton(action_, model.action ? &*model.action : nullptr);

    // The column is emptied and refilled on each apply, so its order always follows the model:
    // header, answer, action button.
    emptyLayout(*column_);
    placeColumn(static_cast<int>(model.spacing), static_cast<int>(model.verticalPadding));
    const int inset = static_cast<int>(model.inset);
    if (answer_)
        addInset(column_, answer_, inset);
    if (action_)
        addInset(column_, action_, inset);
    finishUpdate();
}

void HelpResultCard::apply(const WorkflowCardModel& model, double textScale) {
    focus_.note();
    setColors(model.background, model.border);
    // The card holds separate elements: its header reads the title, once.
    applyHeader(model.title, toQString(model.title.text), &model.description, model.expanded,
                model.chevron, model.start, static_cast<int>(model.inset));
    emptyLayout(*column_);
    placeColumn(static_cast<int>(model.spacing), static_cast<int>(model.verticalPadding));
    if (!model.step) {
        // With the step removed, clearStep drops the pointers to the widgets that lived in it and
        // every action except the header's.
        focus_.destroy(step_);
        clearStep();
    } else {
        applyStep(model, *model.step, textScale);
        column_->addWidget(step_);
    }
    finishUpdate();
}

std::vector<QWidget*> HelpResultCard::controls() const {
    // Header first, then the FAQ action button, the escalation button and each option button;
    // parts the card lacks appear as null entries.
    std::vector<QWidget*> controls{header_, action_, escalation_};
    for (const auto& option : options_)
        controls.push_back(option.button);
    return controls;
}

void HelpResultCard::connectAction(QAbstractButton* button) {
    // What the card shows when it is pressed, not what it showed when the button was made.
    QObject::connect(button, &QAbstractButton::clicked, this, [this, button] {
        const auto found = actions_.find(button);
        // A button whose action was erased, or a card made without a handler, does nothing when
        // clicked.
        if (found == actions_.end() || !perform_)
            return;
        // Copied out of the map before the handler runs, so the call does not rely on the map
        // entry while the handler works.
        const HelpAction action = found->second;
        perform_(action);
    });
}

void HelpResultCard::applyHeader(const StyledText& title, const QString& whole,
                                 const StyledText* description, bool open, VelmoraColor chevron,
                                 const HelpAction& action, int inset) {
    header_->setAccessibleName(accessibleText(whole));
    header_->setMargins(inset, 0, inset, 0, inset);
    applyTitle(*title_, title, whole);
    // The header is one element: the description under its title is heard as its description.
    if (description) {
        const QString text = toQString(description->text);
        applyTitle(*description_, *description, text);
        header_->setAccessibleDescription(accessibleText(text));
    }
    chevron_->setGlyph(open ? Glyph::chevronUp : Glyph::chevronDown, toQColor(chevron));
    // The header's action is replaced on every apply, so a tap always follows the latest model.
    actions_[header_] = action;
}

void HelpResultCard::placeColumn(int spacing, int verticalPadding) {
    column_->setSpacing(spacing);
    column_->setContentsMargins(0, verticalPadding, 0, verticalPadding);
    // The header is always the first widget of the column; the caller adds the rest after it.
    column_->addWidget(header_);
}

void HelpResultCard::syncButton(VelmoraStyledButton*& button, const HelpButtonModel* model,
                                QWidget* parent) {
    if (!model) {
        // The map entry goes before the widget, so no removed button stays behind as a key.
        if (button)
            actions_.erase(button);
        focus_.destroy(button);
        return;
    }
    if (!button) {
        // Buttons default to the card as parent; step buttons pass step_ so they live inside the
        // step widget.
        button = makeQtChild<VelmoraStyledButton>(QString(), model->style, parent ? parent : this);
        connectAction(button);
    }
    applyButton(*button, *model, focus_);
    // The action is refreshed on every sync, a kept button included.
    actions_[button] = model->action;
}

void HelpResultCard::clearStep() {
    unknown_ = prompt_ = detail_ = nullptr;
    escalation_ = nullptr;
    spinner_ = nullptr;
    options_.clear();
    // Erases every entry but the header's; erase returns the next iterator, so the loop never
    // steps past the end.
    for (auto it = actions_.begin(); it != actions_.end();)
        it = it->first == header_ ? std::next(it) : actions_.erase(it);
}

void HelpResultCard::applyStep(const WorkflowCardModel& card, const WorkflowStepModel& step,
                               double textScale) {
    // The step container is made once and kept while the card shows a step.
    if (!step_) {
        step_ = makeQtChild<QWidget>(this);
        step_->setObjectName(toQString(card.identifier + ".step"));
        step_->setSizePolicy(heightForWidthPolicy(QSizePolicy::Preferred));
        steps_ = stack(step_, 0, 0);
    }
    const int spacing = static_cast<int>(card.spacing);
    const int inset = static_cast<int>(card.inset);
    emptyLayout(*steps_);
    steps_->setSpacing(spacing);
    // Only a step that is shown has room below it.
    steps_->setContentsMargins(0, 0, 0, step.unknownStep ? 0 : spacing);

    // An unknown step shows only its text: prompt, detail, escalation, spinner and options all go.
    const bool known = !step.unknownStep;
    syncText(unknown_, step.unknownStep ? &*step.unknownStep : nullptr, step_, focus_);
    // A step may answer as a help article does, at a few pages' length.
    syncText(prompt_, known ? &step.prompt : nullptr, step_, focus_, BodyExtent::whole);
    syncText(detail_, known && step.detail ? &*step.detail : nullptr, step_, focus_,
             BodyExtent::whole);
    if (prompt_)
        prompt_->setObjectName(toQString(card.identifier + ".prompt"));
    if (detail_)
        detail_->setObjectName(toQString(card.identifier + ".detail"));
    syncButton(escalation_, known && step.escalation ? &*step.escalation : nullptr, step_);
    if (known && step.progress) {
        // A spinner whatever the motion setting; its text is for assistive technology only.
        auto progress = progressLabelModel(*step.progress, false, textScale);
        progress.objectName = "velmora.widget.help.host-action-loading";
        if (!spinner_)
            spinner_ = makeQtChild<VelmoraProgressLabel>(progress, step_);
        else
            spinner_->apply(progress);
        spinner_->setColor(toQColor(card.chevron));
        // Kept at least 44 tall so the step does not jump as the spinner comes and goes.
        spinner_->setMinimumHeight(44);
    } else {
        focus_.destroy(spinner_);
    }

    // Options are kept by their identifier: a step that offers the same option again keeps
    // its button, and the keyboard on it.
    std::vector<Option> options;
    // An unknown step walks an empty list, so every earlier option falls through to removal below.
    for (const auto& row : known ? step.options : std::vector<WorkflowOptionRowModel>{}) {
        Option option{row.button.identifier};
        const auto kept = std::find_if(options_.begin(), options_.end(), [&](const Option& o) {
            // Requiring a button skips entries already taken in this pass, so two rows with one
            // identifier each get their own button.
            return o.identifier == option.identifier && o.button;
        });
        if (kept != options_.end())
            option = std::exchange(*kept, Option{});
        syncButton(option.button, &row.button, step_);
        syncText(option.failure, row.failure ? &*row.failure : nullptr, step_, focus_);
        if (option.failure)
            option.failure->setObjectName(toQString(row.button.identifier + ".failure"));
        options.push_back(option);
    }
    // What is left in options_ was not reused: its action entry and both widgets are removed.
    for (auto& gone : options_) {
        if (gone.button)
            actions_.erase(gone.button);
        focus_.destroy(gone.button);
        focus_.destroy(gone.failure);
    }
    options_ = std::move(options);

    // Step order: unknown text, prompt, detail, escalation, the spinner without inset, then each
    // option with its failure text under it.
    for (QWidget* text : std::initializer_list<QWidget*>{unknown_, prompt_, detail_, escalation_})
        if (text)
            addInset(steps_, text, inset);
    if (spinner_)
        steps_->addWidget(spinner_);
    for (const auto& option : options_) {
        addInset(steps_, option.button, inset);
        if (option.failure)
            addInset(steps_, option.failure, inset);
    }
}

void HelpResultCard::finishUpdate() {
    // Tab order follows controls(); then the keyboard goes back to the noted control, or to the
    // header if that control is gone.
    KeptFocus::order(controls());
    focus_.restore();
}

} // namespace velmora::detail
