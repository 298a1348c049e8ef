#include "views/forms/conversation_form_view.hpp"

#include "platform/leading_edge.hpp"
#include "platform/qt_child.hpp"
#include "platform/qt_conversions.hpp"
#include "platform/text/display_text.hpp"
#include "views/forms/form_date_field.hpp"
#include "views/forms/form_multi_select.hpp"
#include "views/forms/form_picker.hpp"
#include "views/forms/form_submission.hpp"
#include "views/forms/form_switch.hpp"
#include "views/forms/picker_accessible.hpp"
#include "views/keyboard/dismiss_keyboard.hpp"
#include "views/keyboard/focus_mark_item.hpp"
#include "views/keyboard/focus_mark_outside.hpp"
#include "views/shared/bounded_text_view.hpp"
#include "views/shared/progress_label.hpp"
#include "views/shared/styled_button.hpp"
#include "views/shared/text_block_view.hpp"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora::detail {

namespace {

const std::string& textOf(const ConversationFormAnswers& answers, const std::string& id) {
    static const std::string empty;
    const auto found = answers.values.find(id);
    return found == answers.values.end() ? empty : found->second;
}

std::set<std::string> selectionOf(const ConversationFormAnswers& answers, const std::string& id) {
    const auto found = answers.selectedValues.find(id);
    return found == answers.selectedValues.end() ? std::set<std::string>{} : found->second;
}

// The index of `text` among the options, or -1: an answer that is no option selects nothing.
int optionIndex(const VelmoraConversationFormField& field, const std::string& text) {
    const auto found = std::find(field.options.begin(), field.options.end(), text);
    return found == field.options.end() ? -1 : static_cast<int>(found - field.options.begin());
}

/// The field's name as its editor is called: a required field's ends in " *".
QString markedName(const VelmoraConversationFormField& field) {
    return toQString(field.name + (field.required ? " *" : ""));
}

/// A field's name as its label and switch show it: as written, line breaks kept, bounded as a
/// title is.
QString shownName(const VelmoraConversationFormField& field) {
    return boundedText(field.name, text_bounds::titleCharacters);
}

QString fieldIdentifier(const VelmoraConversationFormField& field) {
    return toQString("velmora.widget.form.field." + field.id);
}

void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, color);
    widget->setPalette(palette);
}

} // namespace

VelmoraConversationFormView::VelmoraConversationFormView(
    VelmoraConversationForm form, std::shared_ptr<ConversationFormService> service,
    VelmoraWidgetCopy copy, std::string locale, bool reduceMotion,
    VelmoraWidgetAppearance appearance, std::shared_ptr<VelmoraPlatformSettings> settings,
    QWidget* parent)
    : VelmoraConversationFormView(std::move(form), std::move(service), std::move(copy),
                                  std::move(locale), reduceMotion, std::move(appearance),
                                  std::move(settings), HandOff{}, parent) {}

VelmoraConversationFormView::VelmoraConversationFormView(
    VelmoraConversationForm form, std::shared_ptr<ConversationFormService> service,
    VelmoraWidgetCopy copy, std::string locale, bool reduceMotion,
    VelmoraWidgetAppearance appearance, std::shared_ptr<VelmoraPlatformSettings> settings,
    HandOff handOff, QWidget* parent)
    : QWidget(parent), form_(std::move(form)), service_(std::move(service)), copy_(std::move(copy)),
      locale_(std::move(locale)), reduceMotion_(reduceMotion), appearance_(std::move(appearance)),
      settings_(std::move(settings)),
      state_(handOff.state ? std::move(handOff.state) : std::make_shared<ConversationFormState>()),
      redraw_(this, [this] { redraw(); }) {
    // Seeded once per message: later values of the form never overwrite the user's answers.
    if (!state_->answers)
        state_->answers = seedAnswers(form_);
    setObjectName("velmora.widget.form");
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    stack_ = makeQtChild<QVBoxLayout>(this);
    stack_->setContentsMargins(12, 12, 12, 12);
    stack_->setSpacing(8);
    if (service_)
        busyObservation_ = service_->observeActionInFlight([this] { redraw_.request(); });
    if (settings_ && handOff.followsSettings)
        settingsSubscription_ = settings_->observe([this] { restyle(); });
    dismissKeyboard_ = DismissKeyboardNotification::observe([this] { releaseFocus(); });
    rebuildEditors();
}

VelmoraConversationFormView::~VelmoraConversationFormView() {
    // The editors are still alive here; they go with the QWidget base.
    saveEditorState();
}

namespace {

/// Whether `next` has the editors `form` has: the same status and fields, prefilled values
/// aside (the answers are the view's own once seeded).
bool sameEditors(const VelmoraConversationForm& form, const VelmoraConversationForm& next) {
    if (form.status != next.status || form.fields.size() != next.fields.size())
        return false;
    for (std::size_t index = 0; index < form.fields.size(); ++index) {
        auto field = form.fields[index];
        field.value = next.fields[index].value;
        if (!(field == next.fields[index]))
            return false;
    }
    return true;
}

} // namespace

void VelmoraConversationFormView::setForm(VelmoraConversationForm form) {
    if (form == form_)
        return;
    const bool restyles = sameEditors(form_, form);
    form_ = std::move(form);
    if (restyles)
        restyle();
    else
        rebuildEditors();
}

void VelmoraConversationFormView::setReduceMotion(bool reduceMotion) {
    if (reduceMotion == reduceMotion_)
        return;
    reduceMotion_ = reduceMotion;
    restyle();
}

void VelmoraConversationFormView::settingsChanged() {
    restyle();
}

void VelmoraConversationFormView::saveEditorState() {
    for (const auto& editor : editors_) {
        const auto& id = editor.field.id;
        if (editor.kind == FormEditorKind::date)
            state_->shownMonths.insert_or_assign(
                id, static_cast<VelmoraFormDateFieldView*>(editor.widget)->visibleMonth());
        else if (editor.kind == FormEditorKind::multiSelect)
            if (auto* search =
                    static_cast<VelmoraFormMultiSelectView*>(editor.widget)->searchField())
                state_->searchTexts.insert_or_assign(id, search->text().toStdString());
    }
}

void VelmoraConversationFormView::rebuildEditors() {
    saveEditorState();
    // The control with the keyboard gets it back from its successor of the same name.
    focus_.note();
    for (auto& editor : editors_)
        focus_.release(*editor.widget);
    if (submit_)
        focus_.release(*submit_);
    const auto platform = settings_ ? settings_->values() : VelmoraPlatformSettingsValues{};
    model_ = conversationFormModel(form_, answers(), state_->validationFailed,
                                   service_ && service_->isActionInFlight(), copy_, appearance_,
                                   platform);
    // Children go with their editors; answers stay with the view.
    while (auto* item = stack_->takeAt(0)) {
        QWidget* widget = item->widget();
        std::unique_ptr<QLayoutItem> owned(item);
        detail::destroyQtChild(widget);
    }
    editors_.clear();
    title_ = nullptr;
    note_ = nullptr;
    validation_ = nullptr;
    submit_ = nullptr;
    progress_ = nullptr;
    applyColors();

    if (!model_.title.empty()) {
        title_ = makeQtChild<TextBlockView>(this);
        title_->setObjectName("velmora.widget.form.title");
        stack_->addWidget(title_);
    }
    if (model_.status != FormStatusDisplay::pending) {
        note_ = makeQtChild<TextBlockView>(this);
        note_->setObjectName(toQString(model_.statusIdentifier));
        stack_->addWidget(note_);
        applyStyle();
        return;
    }
    for (const auto& field : form_.fields)
        editors_.push_back({field, formEditorKind(field.type), nullptr, nullptr, {}});
    for (auto& editor : editors_)
        buildEditor(editor);

    validation_ = makeQtChild<TextBlockView>(this);
    validation_->setObjectName("velmora.widget.form.validation");
    stack_->addWidget(validation_);
    submit_ = makeQtChild<VelmoraStyledButton>(QString(), ButtonStyle(model_.submitStyle), this);
    submit_->setObjectName("velmora.widget.form.submit");
    connect(submit_, &QAbstractButton::clicked, this, [this] { submit(); });
    // Its shape lines up with the fields; its mark's room lies in the form's margins and spacing.
    addFocusMarkItem(*stack_, *submit_);
    progress_ = makeQtChild<VelmoraProgressLabel>(
        progressLabelModel(model_.workingText, reduceMotion_, platform.textScale), this);
    stack_->addWidget(progress_, 0, Qt::AlignLeading);
    // Its mark, while it stands in for the button with the keyboard, lies in the gap the form
    // leaves around it.
    followFocusMarkOutside(*progress_, 0);
    applyStyle();
}

void VelmoraConversationFormView::applyColors() {
    setFont(toQFont(model_.font));
    setTextColor(this, toQColor(model_.text));
    // Fields, pickers and check boxes sit on the palette's surfaces, so typed text in the
    // palette's text colour stays readable in the dark palette too.
    const auto& colors = model_.dark ? appearance_.dark : appearance_.light;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, toQColor(colorFromHex(colors.surface)));
    palette.setColor(QPalette::Button, toQColor(colorFromHex(colors.raisedSurface)));
    palette.setColor(QPalette::Window, toQColor(colorFromHex(colors.raisedSurface)));
    palette.setColor(QPalette::PlaceholderText, toQColor(model_.mutedText));
    palette.setColor(QPalette::Highlight, toQColor(colorFromHex(colors.accent)));
    palette.setColor(QPalette::HighlightedText, toQColor(colorFromHex(colors.onAccent)));
    setPalette(palette);
}

void VelmoraConversationFormView::restyle() {
    const auto platform = settings_ ? settings_->values() : VelmoraPlatformSettingsValues{};
    model_ = conversationFormModel(form_, answers(), state_->validationFailed,
                                   service_ && service_->isActionInFlight(), copy_, appearance_,
                                   platform);
    // A title that comes or goes changes what the form holds.
    if (model_.title.empty() == (title_ != nullptr)) {
        rebuildEditors();
        return;
    }
    applyColors();
    applyStyle();
}

void VelmoraConversationFormView::applyStyle() {
    const auto platform = settings_ ? settings_->values() : VelmoraPlatformSettingsValues{};
    const QColor text = toQColor(model_.text);
    if (title_) {
        // As written, line breaks kept.
        title_->apply(boundedText(model_.title, text_bounds::titleCharacters),
                      toQFont(model_.titleFont), text, 0);
        title_->setAccessibleName(accessibleText(toQString(model_.title)));
    }
    if (note_) {
        note_->apply(toQString(model_.statusText), toQFont(model_.font), text, 0);
        updateGeometry();
        update();
        return;
    }
    for (auto& editor : editors_) {
        applyLabel(editor);
        switch (editor.kind) {
        case FormEditorKind::toggle:
            static_cast<FormSwitch*>(editor.control)->setLabel(shownName(editor.field));
            break;
        case FormEditorKind::multiSelect:
            setTextColor(editor.widget, text);
            break;
        case FormEditorKind::date:
            static_cast<VelmoraFormDateFieldView*>(editor.widget)
                ->setLook(text, platform.textScale);
            break;
        case FormEditorKind::select:
        case FormEditorKind::text:
            break;
        }
    }
    submit_->setText(boundedText(model_.submitLabel, text_bounds::titleCharacters));
    submit_->setAccessibleName(accessibleText(toQString(model_.submitLabel)));
    submit_->setButtonStyle(ButtonStyle(model_.submitStyle));
    progress_->apply(progressLabelModel(model_.workingText, reduceMotion_, platform.textScale));
    progress_->setColor(text);
    redraw();
}

void VelmoraConversationFormView::applyLabel(Editor& editor) {
    if (!editor.label)
        return;
    const auto& field = editor.field;
    editor.label->apply(shownName(field) + (field.required ? " *" : ""), toQFont(model_.labelFont),
                        toQColor(model_.mutedText), model_.labelLineSpacing);
    // The field it labels is named so: heard there, not a second time here.
    editor.label->setAccessibleName(QString());
}

void VelmoraConversationFormView::buildEditor(Editor& editor) {
    switch (editor.kind) {
    case FormEditorKind::toggle:
        buildToggle(editor);
        break;
    case FormEditorKind::select:
        buildSelect(editor);
        break;
    case FormEditorKind::multiSelect:
        buildMultiSelect(editor);
        break;
    case FormEditorKind::date:
        buildDateField(editor);
        break;
    case FormEditorKind::text:
        buildTextInput(editor);
        break;
    }
    // An option list keeps its options' mark's room in margins across it, which reach out into
    // the form's: the options line up with the form's texts.
    if (editor.kind == FormEditorKind::multiSelect)
        addFocusMarkItem(*stack_, *editor.widget, 0, kMarkRoomAcross);
    else if (editor.kind == FormEditorKind::toggle)
        // A switch's box lines up with the form's texts; its mark's room lies in the margins
        // and the spacing around it.
        addFocusMarkItem(*stack_, *editor.widget);
    else
        stack_->addWidget(editor.widget);
}

template <class Control> Control* VelmoraConversationFormView::addLabelledControl(Editor& editor) {
    const auto& field = editor.field;
    auto* column = makeQtChild<QWidget>(this);
    auto* stack = makeQtChild<QVBoxLayout>(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    editor.label = makeQtChild<TextBlockView>(column);
    stack->addWidget(editor.label);
    auto* control = makeQtChild<Control>(column);
    control->setObjectName(fieldIdentifier(field));
    control->setAccessibleName(accessibleText(markedName(field)));
    control->setMinimumHeight(44);
    stack->addWidget(control);
    editor.widget = column;
    editor.control = control;
    return control;
}

void VelmoraConversationFormView::buildToggle(Editor& editor) {
    const auto& field = editor.field;
    auto* toggle = makeQtChild<FormSwitch>(shownName(field), this);
    toggle->setAccessibleName(accessibleText(toQString(field.name)));
    // Only the user's own clicks write: a programmatic check is never stored back.
    connect(toggle, &QAbstractButton::clicked, this,
            [this, id = field.id](bool on) { setText(id, on ? "true" : "false"); });
    editor.widget = editor.control = toggle;
}

void VelmoraConversationFormView::buildSelect(Editor& editor) {
    const auto& field = editor.field;
    auto* picker = addLabelledControl<FormPicker>(editor);
    keepPickerName(*picker);
    // Each entry as written, its line breaks kept, bounded as any title is.
    for (const auto& option : field.options)
        picker->addItem(boundedText(option, text_bounds::titleCharacters));
    // An unanswered field shows no entry and no other text (its name is the label above): the
    // picker never picks its first entry on its own.
    picker->setCurrentIndex(optionIndex(field, textOf(answers(), field.id)));
    // `activated` comes from the user only; index changes made here are not answers.
    connect(picker, &QComboBox::activated, this, [this, id = field.id, field](int index) {
        if (index >= 0 && index < static_cast<int>(field.options.size()))
            setText(id, field.options[static_cast<std::size_t>(index)]);
    });
}

void VelmoraConversationFormView::buildMultiSelect(Editor& editor) {
    const auto& field = editor.field;
    auto* view = makeQtChild<VelmoraFormMultiSelectView>(field.options, field.name, locale_,
                                                         selectionOf(answers(), field.id), this);
    view->setObjectName(fieldIdentifier(field));
    if (const auto kept = state_->searchTexts.find(field.id);
        kept != state_->searchTexts.end() && view->searchField())
        view->searchField()->setText(toQString(kept->second));
    view->onSelectionChanged = [this, id = field.id](const std::set<std::string>& chosen) {
        state_->answers->selectedValues[id] = chosen;
        redraw_.request();
    };
    editor.widget = view;
}

void VelmoraConversationFormView::buildDateField(Editor& editor) {
    const auto& field = editor.field;
    const double scale = settings_ ? settings_->values().textScale : 1.0;
    auto* view = makeQtChild<VelmoraFormDateFieldView>(field.id, textOf(answers(), field.id),
                                                       locale_, toQColor(model_.text), scale, this);
    if (const auto kept = state_->shownMonths.find(field.id); kept != state_->shownMonths.end())
        view->showMonth(kept->second);
    view->onValueChanged = [this, id = field.id](const std::string& iso) { setText(id, iso); };
    editor.widget = view;
}

void VelmoraConversationFormView::buildTextInput(Editor& editor) {
    const auto& field = editor.field;
    auto* input = addLabelledControl<QLineEdit>(editor);
    if (field.type == "email")
        input->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase |
                                   Qt::ImhNoPredictiveText);
    else if (field.type == "number")
        input->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    keepLeading(*input);
    editor.shown = textOf(answers(), field.id);
    input->setText(toQString(editor.shown));
    input->installEventFilter(this);
    // `textEdited` is the user's typing only: what the view sets is never read back, so an
    // answer is stored exactly as typed and pushing it into the field cannot loop.
    connect(
        input, &QLineEdit::textEdited, this,
        [this, index = static_cast<std::size_t>(&editor - editors_.data())](const QString& typed) {
            auto& self = editors_[index];
            self.shown = typed.toStdString();
            setText(self.field.id, self.shown);
        });
}

void VelmoraConversationFormView::setText(const std::string& id, std::string text) {
    state_->answers->values[id] = std::move(text);
    redraw_.request();
}

void VelmoraConversationFormView::syncEditors() {
    for (auto& editor : editors_) {
        const auto& id = editor.field.id;
        switch (editor.kind) {
        case FormEditorKind::toggle:
            static_cast<FormSwitch*>(editor.control)->setChecked(textOf(answers(), id) == "true");
            break;
        case FormEditorKind::select: {
            auto* picker = static_cast<FormPicker*>(editor.control);
            const int index = optionIndex(editor.field, textOf(answers(), id));
            if (picker->currentIndex() != index)
                picker->setCurrentIndex(index);
            break;
        }
        case FormEditorKind::multiSelect:
            static_cast<VelmoraFormMultiSelectView*>(editor.widget)
                ->setSelection(selectionOf(answers(), id));
            break;
        case FormEditorKind::date:
            static_cast<VelmoraFormDateFieldView*>(editor.widget)->setValue(textOf(answers(), id));
            break;
        case FormEditorKind::text: {
            // Another field with the same id changed the shared answer.
            const auto& answer = textOf(answers(), id);
            if (answer != editor.shown) {
                editor.shown = answer;
                static_cast<QLineEdit*>(editor.control)->setText(toQString(answer));
            }
            break;
        }
        }
    }
}

void VelmoraConversationFormView::redraw() {
    if (model_.status != FormStatusDisplay::pending)
        return;
    const auto platform = settings_ ? settings_->values() : VelmoraPlatformSettingsValues{};
    model_ = conversationFormModel(form_, answers(), state_->validationFailed,
                                   service_ && service_->isActionInFlight(), copy_, appearance_,
                                   platform);
    focus_.note();
    syncEditors();
    for (std::size_t index = 0; index < editors_.size(); ++index) {
        // Fields with one id are all shown or hidden together, as the contract sees them.
        const auto& id = editors_[index].field.id;
        const bool visible = std::any_of(model_.fields.begin(), model_.fields.end(),
                                         [&](const auto& shown) { return shown.field.id == id; });
        if (!visible)
            focus_.release(*editors_[index].widget);
        editors_[index].widget->setVisible(visible);
    }
    validation_->setVisible(model_.validationMessage.has_value());
    if (model_.validationMessage)
        validation_->apply(toQString(*model_.validationMessage), toQFont(model_.font),
                           toQColor(model_.mutedText), 0);
    // The busy label stands in for the button: a keyboard on it waits in the form meanwhile,
    // and the label shows the mark the button did.
    if (model_.busy && submit_->hasFocus()) {
        focus_.release(*submit_);
        setFocusMarkHeldBy(*progress_, *this, *submit_);
    }
    submit_->setVisible(!model_.busy);
    focus_.setEnabled(*submit_, model_.submitEnabled);
    progress_->setVisible(model_.busy);
    if (!model_.busy)
        focus_.restore();
    updateGeometry();
    update();
    if (onLayoutChanged && height() != heightForWidth(width()))
        onLayoutChanged();
}

void VelmoraConversationFormView::submit() {
    releaseFocus();
    if (!model_.submitEnabled)
        return;
    const auto values = formSubmissionValues(form_, answers());
    state_->validationFailed = !values.has_value();
    if (values && service_)
        service_->submitForm(form_, *values);
    redraw_.request();
}

void VelmoraConversationFormView::releaseFocus() {
    focusedField_.reset();
    // Only a text field gives the keyboard up; a submit or a choice keeps it.
    QWidget* focused = focusWidget();
    for (const auto& editor : editors_)
        if (editor.kind == FormEditorKind::text && editor.control == focused) {
            focused->clearFocus();
            return;
        }
}

bool VelmoraConversationFormView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn)
        for (const auto& editor : editors_)
            if (editor.control == watched)
                focusedField_ = editor.field.id;
    return QWidget::eventFilter(watched, event);
}

int VelmoraConversationFormView::heightForWidth(int width) const {
    return stack_->totalHeightForWidth(width);
}

void VelmoraConversationFormView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), toQColor(model_.background));
    painter.setPen(QPen(toQColor(model_.border), 1));
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

} // namespace velmora::detail
