/*
 * Exercises the conversation form view by building forms from the small field and form helpers and
 * mounting each in a FormHarness, whose scripted service records every submitted value object and
 * can raise a busy flag. Tests drive the widgets with Qt test input, then check enabled and
 * visible state, the view's answers, the JSON that was sent, pixel layout and keyboard focus.
 * Every input is followed by draining events before asserting, so layout and signals have settled.
 * A second fixture routes the same form through a real widget controller to the local widget
 * service and checks the posted body and how a refusal is handled.
 */
#include "views/forms/conversation_form_view.hpp"
#include "views/forms/form_date_field.hpp"
#include "views/forms/form_multi_select.hpp"
#include "views/forms/form_picker.hpp"
#include "views/forms/form_submission.hpp"
#include "views/keyboard/focus_mark.hpp"
#include "views/shared/text_block_view.hpp"

#include "fixtures.hpp"
#include "ui/controller/controller_service_fixture.hpp"
#include "ui/focus_mark_checks.hpp"
#include "ui/text_line_checks.hpp"
#include "ui/ui_test_support.hpp"
#include "velmora/ui/conversation_form_json.hpp"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace velmora {
namespace {

using namespace detail;

// Builds a field whose name is "Field " followed by its id; the id is copied rather than moved
// because it is read again for the name.
VelmoraConversationFormField field(std::string id, std::string type, bool required = false,
                                   std::vector<std::string> options = {},
                                   std::optional<JSONValue> value = std::nullopt,
                                   std::vector<JSONValue> conditions = {}) {
    VelmoraConversationFormField f;
    f.id = id;
    f.name = "Field " + id;
    f.type = std::move(type);
    f.options = std::move(options);
    f.required = required;
    f.conditions = std::move(conditions);
    f.value = std::move(value);
    return f;
}

// Every form gets the request id "fr_contact", which formPath in the service fixture builds into
// the URL it checks. Status defaults to "pending"; other statuses are tested for finished forms.
VelmoraConversationForm form(std::vector<VelmoraConversationFormField> fields,
                             std::string status = "pending") {
    VelmoraConversationForm f;
    f.requestId = "fr_contact";
    f.name = "Contact details";
    f.submitLabel = "Send details";
    f.status = std::move(status);
    f.fields = std::move(fields);
    return f;
}

/// The controller's side of forms, scripted: what was sent, and a busy flag to raise.
class ScriptedForms final : public ConversationFormService {
public:
    bool isActionInFlight() const override { return busy; }
    // Keeps only the latest callback, so setBusy notifies whichever observer registered last; the
    // returned observation is default-constructed.
    VelmoraObservation observeActionInFlight(std::function<void()> changed) override {
        changed_ = std::move(changed);
        return {};
    }
    // The form argument is ignored; only the value objects are recorded, one entry per accepted
    // submit.
    void submitForm(const VelmoraConversationForm&, JSONValue::Object values) override {
        sent.push_back(std::move(values));
    }
    // The flag is set before the callback runs so an observer that reads isActionInFlight sees the
    // new value.
    void setBusy(bool value) {
        busy = value;
        if (changed_)
            changed_();
    }
    bool busy = false;
    std::vector<JSONValue::Object> sent;

private:
    std::function<void()> changed_;
};

// Members initialise in declaration order (experience, forms, view), so the view's constructor can
// read experience and forms; reordering them would hand the view uninitialised arguments.
struct FormHarness {
    explicit FormHarness(VelmoraConversationForm f,
                         std::shared_ptr<ConversationFormService> service = nullptr)
        : forms(std::make_shared<ScriptedForms>()),
          view(std::move(f), service ? std::move(service) : forms, experience.copy, "en", true,
               experience.appearance, std::make_shared<VelmoraFixedPlatformSettings>()) {
        // Sizing to heightForWidth(360) gives the whole form room, so no control is clipped or
        // left unlaid.
        view.resize(360, view.heightForWidth(360));
        view.show();
        testing::drainEvents();
    }
    // Looks a child up by object name; findChild yields nullptr when nothing matches, which the
    // finished-form checks rely on.
    template <class T> T* find(const std::string& name) {
        return view.findChild<T*>(QString::fromStdString(name));
    }
    QLineEdit* input(const std::string& id) {
        return find<QLineEdit>("velmora.widget.form.field." + id);
    }
    QAbstractButton* submit() { return find<QAbstractButton>("velmora.widget.form.submit"); }
    // keyClicks appends to whatever the field already holds, so tests clear a field before
    // retyping it.
    void type(const std::string& id, const QString& text) {
        QTest::keyClicks(input(id), text);
        testing::drainEvents();
    }
    void clickSubmit() {
        submit()->click();
        testing::drainEvents();
    }

    VelmoraWidgetExperience experience = fixtures::experience("en");
    std::shared_ptr<ScriptedForms> forms;
    VelmoraConversationFormView view;
};

TEST(ConversationFormViewTest, TheTitleAndTheButtonShowTheirTextsAsWritten) {
    // Repeats the sentence until the title reaches at least 600 characters, far more than one line
    // at 360 wide.
    std::string longTitle;
    while (longTitle.size() < 600)
        longTitle += "Tell us where the parcel should go and when someone is at home. ";
    struct Case {
        const char* name;
        std::string title;
        std::string submitLabel;
    };
    const Case cases[] = {
        {"line breaks", "Delivery address\nStep 2 of 3", "Send\nand continue"},
        {"a long title", longTitle, "Send details"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = form({field("street", "text")});
        f.name = c.title;
        f.submitLabel = c.submitLabel;
        FormHarness h(f);
        auto* title = h.find<TextBlockView>("velmora.widget.form.title");
        ASSERT_TRUE(title);
        EXPECT_EQ(title->block().text(), QString::fromStdString(c.title));
        EXPECT_EQ(h.submit()->text(), QString::fromStdString(c.submitLabel));
    }
}

TEST(ConversationFormViewTest, RequiredAnswersGateTheButtonAndTheContractGatesSending) {
    // A condition that shows the reason field only while rush equals true.
    JSONValue::Object showWhenRush{{"fieldId", "rush"}, {"operator", "equals"}, {"value", true}};
    FormHarness h(
        form({field("name", "text", true), field("qty", "number"), field("rush", "boolean"),
              field("reason", "text", true, {}, std::nullopt, {JSONValue(showWhenRush)})}));
    ASSERT_NE(h.submit(), nullptr);
    // The form starts with every answer empty, so the required name blocks the button.
    EXPECT_FALSE(h.submit()->isEnabled()) << "the required name is empty";
    // The required reason is hidden until rush is switched on, so it does not block.
    EXPECT_FALSE(h.input("reason")->parentWidget()->isVisibleTo(&h.view));
    // The padded name still counts as answered; the sent JSON below has "Ada", so the spaces are
    // trimmed between the answer and what is sent.
    h.type("name", "  Ada  ");
    EXPECT_TRUE(h.submit()->isEnabled());

    // Rush is the only boolean, so the first checkbox is its switch.
    h.view.findChildren<QCheckBox*>().front()->click();
    testing::drainEvents();
    EXPECT_TRUE(h.input("reason")->parentWidget()->isVisibleTo(&h.view));
    EXPECT_FALSE(h.submit()->isEnabled()) << "the reason now shows and is required";
    h.view.findChildren<QCheckBox*>().front()->click();
    testing::drainEvents();
    // After on and off, the answer is stored as the string "false", while the sent object carries
    // the JSON boolean false.
    EXPECT_EQ(h.view.answers().values.at("rush"), "false");
    EXPECT_TRUE(h.submit()->isEnabled());

    // Letters in a number field pass the required check; the contract refuses them.
    h.type("qty", "twelve");
    // The required check passes but the contract refuses "twelve" for a number field, so nothing
    // reaches the service and the validation message appears.
    h.clickSubmit();
    EXPECT_TRUE(h.forms->sent.empty());
    auto* validation = h.find<QWidget>("velmora.widget.form.validation");
    ASSERT_NE(validation, nullptr);
    EXPECT_TRUE(validation->isVisibleTo(&h.view));
    // Editing does not clear the message; the next accepted attempt does.
    h.input("qty")->clear();
    h.type("qty", "12");
    EXPECT_TRUE(validation->isVisibleTo(&h.view));
    h.clickSubmit();
    ASSERT_EQ(h.forms->sent.size(), 1u);
    // The hidden reason is left out and qty goes out as the number 12, not the typed string.
    EXPECT_EQ(encodeJSON(JSONValue(h.forms->sent.front())),
              R"({"name":"Ada","qty":12,"rush":false})");
    EXPECT_FALSE(validation->isVisibleTo(&h.view));
}

TEST(ConversationFormViewTest, AChoiceIsNeverMadeForTheUser) {
    struct Case {
        const char* name;
        std::optional<JSONValue> prefilled;
        // The combo box index expected: -1 means nothing is selected.
        int shownIndex;
        std::string answer;
        /// What the picker shows: the chosen option, else nothing (not the field's name).
        const char* shown;
    };
    const Case cases[] = {
        {"unanswered", std::nullopt, -1, "", ""},
        {"answered", JSONValue("Pro"), 1, "Pro", "Pro"},
        {"an answer that is no option", JSONValue("Gold"), -1, "Gold", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FormHarness h(form({field("plan", "select", true, {"Basic", "Pro"}, c.prefilled)}));
        auto* picker = h.find<QComboBox>("velmora.widget.form.field.plan");
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->currentIndex(), c.shownIndex);
        EXPECT_EQ(static_cast<FormPicker*>(picker)->shownText().toStdString(), c.shown);
        EXPECT_EQ(h.view.answers().values.at("plan"), c.answer);
        // A required select enables the button exactly when an answer is held, including "Gold".
        EXPECT_EQ(h.submit()->isEnabled(), !c.answer.empty());
        // The user's pick is stored; nothing else is.
        picker->activated(0);
        testing::drainEvents();
        EXPECT_EQ(h.view.answers().values.at("plan"), "Basic");
        EXPECT_EQ(picker->currentIndex(), 0);
    }
}

TEST(ConversationFormViewTest, TextIsKeptExactlyAsTypedWithoutTheViewRewritingIt) {
    // Seeds a no-break space and a line separator, characters a text view could be tempted to
    // normalise.
    const std::string seeded = "a\u00A0b\u2028c";
    FormHarness h(
        form({field("note", "text", false, {}, JSONValue(seeded)), field("other", "text")}));
    testing::drainEvents();
    EXPECT_EQ(h.view.answers().values.at("note"), seeded) << "nothing was typed";
    h.type("other", QString::fromUtf8(" x\u00A0y "));
    EXPECT_EQ(h.view.answers().values.at("other"), " x\u00A0y ");
    EXPECT_EQ(h.view.answers().values.at("note"), seeded);
    // Two more drains must not add redraws, so an edit does not set off a repaint loop.
    const int redraws = h.view.redrawCount();
    testing::drainEvents();
    testing::drainEvents();
    EXPECT_EQ(h.view.redrawCount(), redraws) << "the view settles after an edit";
}

TEST(ConversationFormViewTest, MultiSelectSearchHidesRowsButKeepsChoices) {
    // Ten options give no search field and eleven give one, so the search appears once the list
    // passes ten.
    std::vector<std::string> eleven = {"cab", "ABC",  "dog", "eel",  "fox", "gnu",
                                       "hen", "ibis", "jay", "kiwi", "lynx"};
    std::vector<std::string> ten(eleven.begin(), eleven.begin() + 10);
    {
        FormHarness h(form({field("pets", "multi_select", true, ten)}));
        EXPECT_EQ(
            h.find<VelmoraFormMultiSelectView>("velmora.widget.form.field.pets")->searchField(),
            nullptr);
    }
    FormHarness h(form({field("pets", "multi_select", true, eleven)}));
    auto* editor = h.find<VelmoraFormMultiSelectView>("velmora.widget.form.field.pets");
    ASSERT_NE(editor->searchField(), nullptr);
    EXPECT_FALSE(h.submit()->isEnabled());
    // Index 10 is "lynx" and index 2 is "dog" in the eleven options.
    editor->rows()[10]->click(); // lynx
    editor->rows()[2]->click();  // dog
    testing::drainEvents();
    // "  Ab " is expected to match "cab" and "ABC", so the search ignores surrounding spaces and
    // letter case.
    QTest::keyClicks(editor->searchField(), "  Ab ");
    testing::drainEvents();
    std::vector<std::string> shown;
    for (auto* row : editor->rows())
        if (row->isVisibleTo(editor))
            shown.push_back(row->text().toStdString());
    EXPECT_EQ(shown, (std::vector<std::string>{"cab", "ABC"}));
    // "dog" and "lynx" are hidden by the search and stay chosen.
    EXPECT_EQ(editor->selection(), (std::set<std::string>{"dog", "lynx"}));
    h.clickSubmit();
    ASSERT_EQ(h.forms->sent.size(), 1u);
    // Sent in option order, a hidden choice included.
    EXPECT_EQ(encodeJSON(JSONValue(h.forms->sent.front())), R"({"pets":["dog","lynx"]})");
}

TEST(ConversationFormViewTest, MultiSelectRowsStartWithTheirBoxAtTheLeadingEdge) {
    std::vector<std::string> options;
    for (int i = 0; i < 11; ++i)
        options.push_back("Option " + std::to_string(i));
    // Each direction runs on a fresh harness, and the direction is set after construction, so the
    // row must relayout when it changes.
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
        FormHarness h(form({field("pick", "multi_select", true, options)}));
        h.view.setLayoutDirection(direction);
        testing::drainEvents();
        auto* editor = h.find<VelmoraFormMultiSelectView>("velmora.widget.form.field.pick");
        ASSERT_TRUE(editor && editor->searchField());
        // A plain field: nothing inside it but the text.
        EXPECT_FALSE(editor->searchField()->isClearButtonEnabled());
        FormOptionRow* row = editor->rows().front();
        row->click();
        testing::drainEvents();
        EXPECT_GE(row->height(), 44);
        // Columns from the leading edge, past the room the focus mark keeps: the box's ink
        // within its first few points, a gap of 8 points after its 20, then the text.
        const QImage image = row->grab().toImage();
        // The trailing bottom corner is taken as background, since neither box nor text reaches
        // it.
        const QColor empty = image.pixelColor(direction == Qt::LeftToRight ? row->width() - 1 : 0,
                                              row->height() - 1);
        // One entry per column, counted from the leading edge, true when any pixel in that column
        // differs from the background.
        std::vector<bool> inked;
        for (int i = 0; i < row->width(); ++i) {
            const int x = direction == Qt::LeftToRight ? i : row->width() - 1 - i;
            bool ink = false;
            for (int y = 0; y < row->height() && !ink; ++y)
                ink = image.pixelColor(x, y) != empty;
            inked.push_back(ink);
        }
        // Returns the index of the first inked column at or after from, or the row width when none
        // is found.
        const auto firstInk = [&](int from) {
            return static_cast<int>(std::find(inked.begin() + from, inked.end(), true) -
                                    inked.begin());
        };
        // With room as r: the box's ink must start between r and r+3, and after skipping the
        // 20-point box, text ink must start between r+28 and r+31, i.e. the 8-point gap plus up to
        // 3 points of slack.
        const int room = kFocusMarkRoom;
        EXPECT_GE(firstInk(0), room);
        EXPECT_LE(firstInk(0), room + 3);
        EXPECT_GE(firstInk(room + 20), room + 28);
        EXPECT_LE(firstInk(room + 20), room + 31);
    }
}

/// WCAG's relative luminance of an sRGB colour.
double luminance(const QColor& color) {
    const auto channel = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}

// The ratio runs from 1 to 21; white on black gives (1 + 0.05) / (0 + 0.05) = 21, and identical
// colours give 1.
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(ConversationFormViewTest, LabelsSwitchesAndOptionsShowTheirWholeTextsAsWritten) {
    const std::string twoLines = "Call me before the courier arrives at the door\n"
                                 "(weekdays only, not on public holidays)";
    const std::string longOption =
        "Please call my mobile phone number before the courier arrives at the door";
    // Repeats the sentence to at least 300 characters, so that option must wrap over several
    // lines.
    std::string longest;
    while (longest.size() < 300)
        longest += "Leave the parcel with the neighbour at number four. ";
    struct Case {
        int width;
        double scale;
        Qt::LayoutDirection direction;
    };
    // Narrow widths with a 1.3 text scale, in both directions, are what push the labels to wrap.
    const Case cases[] = {{280, 1.3, Qt::LeftToRight},
                          {300, 1.3, Qt::RightToLeft},
                          {240, 1, Qt::LeftToRight},
                          {280, 1, Qt::RightToLeft}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " at " + std::to_string(c.scale) +
                     (c.direction == Qt::RightToLeft ? ", right to left" : ""));
        auto call = field("call", "boolean");
        call.name = twoLines;
        auto extras = field("extras", "multi_select", false, {longOption, twoLines, longest});
        extras.name = twoLines;
        auto street = field("street", "text", true);
        street.name = twoLines;
        auto slot = field("slot", "select", true, {"Morning", longOption, twoLines, longest},
                          JSONValue(longOption));
        const auto experience = fixtures::experience("en");
        // Built without the harness so the platform settings can carry the text scale.
        VelmoraConversationFormView view(form({call, extras, street, slot}),
                                         std::make_shared<ScriptedForms>(), experience.copy, "en",
                                         true, experience.appearance,
                                         std::make_shared<VelmoraFixedPlatformSettings>(
                                             VelmoraPlatformSettingsValues{.textScale = c.scale}));
        view.setLayoutDirection(c.direction);
        view.resize(c.width, view.heightForWidth(c.width));
        view.show();
        testing::drainEvents();

        // The switch's label as written, on as many lines as it takes, inside the form.
        auto* toggle = view.findChild<QCheckBox*>();
        ASSERT_TRUE(toggle);
        EXPECT_EQ(toggle->text(), QString::fromStdString(twoLines));
        // The switch must end inside the form's width rather than run past its right edge.
        EXPECT_LE(toggle->geometry().right(), c.width);
        EXPECT_GE(toggle->height(), toggle->heightForWidth(toggle->width()));
        // The label needs more than two font lines of height, so the two written lines are kept
        // and also wrap.
        EXPECT_GT(toggle->heightForWidth(toggle->width()), 2 * toggle->fontMetrics().height());

        // Each option as written, its row at least 44 high and as tall as its lines.
        auto* editor = view.findChild<VelmoraFormMultiSelectView*>();
        ASSERT_TRUE(editor);
        ASSERT_EQ(editor->rows().size(), 3u);
        const std::string options[] = {longOption, twoLines, longest};
        for (std::size_t i = 0; i < 3; ++i) {
            FormOptionRow* row = editor->rows()[i];
            EXPECT_EQ(row->text(), QString::fromStdString(options[i]));
            // laidOutHeight is the height the label's text needs at its width, and the row must be
            // at least that tall.
            const double lines = row->label().laidOutHeight();
            EXPECT_GE(row->height(), 44);
            EXPECT_GE(row->height(), lines) << options[i].substr(0, 30);
        }
        // A chosen entry too long for the picker ends in an ellipsis; the picker holds, and is
        // read, the whole choice.
        auto* picker = view.findChild<FormPicker*>();
        ASSERT_TRUE(picker);
        EXPECT_LE(picker->geometry().right(), c.width);
        EXPECT_EQ(picker->currentText(), QString::fromStdString(longOption));
        // 0x2026 is the horizontal ellipsis, used when the chosen option is too long for the
        // picker's face.
        EXPECT_TRUE(picker->shownText().endsWith(QChar(0x2026)))
            << picker->shownText().toStdString();
        // Its entries are the options as written: line breaks kept, none cut short.
        const std::string entries[] = {"Morning", longOption, twoLines, longest};
        ASSERT_EQ(picker->count(), 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(picker->itemText(i), QString::fromStdString(entries[i]));
        // The chosen entry shows on its one line.
        picker->setCurrentIndex(2);
        EXPECT_FALSE(picker->shownText().contains(QLatin1Char('\n')));
        picker->setCurrentIndex(1);
        // Assistive technology reads the whole long option as the value, not the shortened face
        // text.
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(picker);
        ASSERT_TRUE(element);
        EXPECT_EQ(element->text(QAccessible::Value), QString::fromStdString(longOption));
        // The field label above the text field keeps its lines too.
        bool labelled = false;
        for (auto* label : view.findChildren<TextBlockView*>())
            labelled = labelled || label->block().text() == QString::fromStdString(twoLines + " *");
        EXPECT_TRUE(labelled);
    }
}

TEST(ConversationFormViewTest, TheLinesOfAnOptionStartAtTheLeadingEdge) {
    const std::string option = "Leave the parcel with a neighbour\nor at the door";
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::LeftToRight ? "left to right" : "right to left");
        FormHarness h(form({field("pick", "multi_select", true, {option})}));
        h.view.setLayoutDirection(direction);
        testing::drainEvents();
        auto* editor = h.find<VelmoraFormMultiSelectView>("velmora.widget.form.field.pick");
        ASSERT_TRUE(editor);
        FormOptionRow* row = editor->rows().front();
        const QImage image = row->grab().toImage();
        // The top middle of the row is sampled as background.
        const QColor empty = image.pixelColor(row->width() / 2, 0);
        // The ink of each line beside the box's column.
        const auto lines =
            testing::inkLines(image, empty, direction == Qt::LeftToRight ? 28 : 0,
                              direction == Qt::LeftToRight ? row->width() : row->width() - 28);
        // The test compares first for left to right and second for right to left, within 2 pixels,
        // so both lines share their leading edge.
        ASSERT_EQ(lines.size(), 2u);
        if (direction == Qt::LeftToRight)
            EXPECT_NEAR(lines[0].first, lines[1].first, 2);
        else
            EXPECT_NEAR(lines[0].second, lines[1].second, 2);
    }
}

TEST(ConversationFormViewTest, AnUncheckedSwitchStandsOutInEitherScheme) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const auto experience = fixtures::experience("en");
        VelmoraConversationFormView view(
            form({field("call", "boolean")}), std::make_shared<ScriptedForms>(), experience.copy,
            "en", true, experience.appearance,
            std::make_shared<VelmoraFixedPlatformSettings>(VelmoraPlatformSettingsValues{
                .colorScheme = dark ? VelmoraColorScheme::dark : VelmoraColorScheme::light}));
        view.resize(320, view.heightForWidth(320));
        view.show();
        testing::drainEvents();
        auto* toggle = view.findChild<QCheckBox*>();
        ASSERT_TRUE(toggle && !toggle->isChecked());
        const QImage image = view.grab().toImage();
        // The box at the leading edge, short of the label beside it.
        const QRect box(toggle->mapTo(&view, QPoint()), QSize(16, toggle->height()));
        // Background is sampled at the box's column, two pixels above the view's bottom.
        const QColor background = image.pixelColor(box.left(), view.height() - 2);
        // Starts at 1, the lowest ratio possible, and keeps the highest found anywhere in the
        // strip.
        double strongest = 1;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                strongest = std::max(strongest, contrast(image.pixelColor(x, y), background));
        // Non-text contrast: a control's outline of at least 3 to 1.
        EXPECT_GE(strongest, 3);
    }
}

TEST(ConversationFormViewTest, TheDateEditorWritesTheFieldsAnswer) {
    // The prefilled date puts the editor on that month, so a button for the 14th exists, named by
    // its ISO date.
    FormHarness h(form({field("due", "date", true, {}, JSONValue("2024-02-10"))}));
    auto* day = h.find<QAbstractButton>("velmora.widget.form.date.due.2024-02-14");
    ASSERT_NE(day, nullptr);
    day->click();
    testing::drainEvents();
    EXPECT_EQ(h.view.answers().values.at("due"), "2024-02-14");
    h.clickSubmit();
    ASSERT_EQ(h.forms->sent.size(), 1u);
    EXPECT_EQ(encodeJSON(JSONValue(h.forms->sent.front())), R"({"due":"2024-02-14"})");
}

TEST(ConversationFormViewTest, BusyAndFinishedFormsOfferNoButton) {
    // With no fields there is nothing required, so the button starts enabled.
    FormHarness pending(form({}));
    EXPECT_TRUE(pending.submit()->isEnabled()) << "a form without fields can be sent";
    // Busy is raised from the service, not by this form, yet the view still swaps its button for
    // the loading label.
    pending.forms->setBusy(true); // another message's procedure action
    testing::drainEvents();
    EXPECT_FALSE(pending.submit()->isVisibleTo(&pending.view));
    EXPECT_TRUE(pending.find<QWidget>("velmora.widget.loading")->isVisibleTo(&pending.view));
    pending.forms->setBusy(false);
    testing::drainEvents();
    EXPECT_TRUE(pending.submit()->isVisibleTo(&pending.view));

    // A submitted form drops its inputs and button for a submitted notice; a cancelled one shows
    // neither the button nor that notice.
    FormHarness submitted(form({field("name", "text")}, "submitted"));
    EXPECT_EQ(submitted.submit(), nullptr);
    EXPECT_EQ(submitted.input("name"), nullptr);
    EXPECT_NE(submitted.find<QWidget>("velmora.widget.form.submitted"), nullptr);
    FormHarness expired(form({field("name", "text")}, "cancelled"));
    EXPECT_EQ(expired.submit(), nullptr);
    EXPECT_EQ(expired.find<QWidget>("velmora.widget.form.submitted"), nullptr);
}

TEST(ConversationFormViewTest, TheKeyboardStaysOnEachControlThroughItsOwnActionAndARestyle) {
    FormHarness h(form({field("name", "text", true), field("qty", "number"),
                        field("topics", "multi_select", false, {"Billing", "Delivery"})}));
    h.view.activateWindow();
    // A focus check needs the window active, otherwise focusWidget stays null.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&h.view));
    h.type("name", "Ada");
    h.type("qty", "twelve");
    QAbstractButton* submit = h.submit();
    // Checks that the control already holds focus, then presses Space on it as the keyboard would.
    const auto space = [&](QWidget* control) {
        ASSERT_EQ(QApplication::focusWidget(), control);
        QTest::keyClick(control, Qt::Key_Space);
        testing::drainEvents();
    };

    // A refused answer, twice: the message shows and the button keeps the keyboard.
    submit->setFocus(Qt::TabFocusReason);
    // Pressing twice shows that a second refusal keeps focus on the button just as the first does.
    for (int press = 0; press < 2; ++press) {
        space(submit);
        EXPECT_TRUE(h.view.validationFailed());
        EXPECT_EQ(QApplication::focusWidget(), submit) << press;
    }
    // A sent one, twice: the keyboard waits in the form while the busy label shows in the
    // button's place with the button's mark, then comes back to the button.
    h.input("qty")->clear();
    h.type("qty", "12");
    submit->setFocus(Qt::TabFocusReason);
    // Each press sends once more, so after press n the service has n value objects.
    for (int press = 0; press < 2; ++press) {
        space(submit);
        ASSERT_EQ(h.forms->sent.size(), static_cast<std::size_t>(press + 1));
        h.forms->setBusy(true);
        testing::drainEvents();
        EXPECT_FALSE(submit->isVisibleTo(&h.view));
        // With the button hidden, focus is parked on the view itself, not lost.
        EXPECT_EQ(QApplication::focusWidget(), &h.view) << press;
        auto* busy = h.find<QWidget>("velmora.widget.loading");
        ASSERT_NE(busy, nullptr);
        // The view lends its focus mark to the busy label, which draws it with no fault reported
        // by markFault.
        EXPECT_EQ(focusMarkHeldFor(h.view), busy) << press;
        EXPECT_TRUE(showsFocusMark(*busy)) << press;
        EXPECT_EQ(testing::markFault(*busy, h.view), "") << press;
        h.forms->setBusy(false);
        testing::drainEvents();
        // Clearing busy shows the button again and hands focus back to it.
        EXPECT_EQ(QApplication::focusWidget(), submit) << press;
    }

    // A reduced-motion flip and a settings change restyle the same controls in place.
    h.view.setReduceMotion(false);
    h.view.settingsChanged();
    testing::drainEvents();
    EXPECT_EQ(h.submit(), submit);
    EXPECT_EQ(QApplication::focusWidget(), submit);

    // An option of the multi-select, chosen and unchosen, and restyled under the keyboard.
    auto* select = h.find<VelmoraFormMultiSelectView>("velmora.widget.form.field.topics");
    ASSERT_NE(select, nullptr);
    // The last row is "Delivery".
    FormOptionRow* row = select->rows().back();
    row->setFocus(Qt::TabFocusReason);
    space(row);
    // Space toggles the row, choosing "Delivery"; the second press below clears it again.
    EXPECT_EQ(h.view.answers().selectedValues.at("topics"), std::set<std::string>{"Delivery"});
    EXPECT_EQ(QApplication::focusWidget(), row);
    h.view.settingsChanged();
    h.view.setReduceMotion(true);
    testing::drainEvents();
    EXPECT_EQ(QApplication::focusWidget(), row);
    space(row);
    EXPECT_TRUE(h.view.answers().selectedValues.at("topics").empty());
    EXPECT_EQ(QApplication::focusWidget(), row);
}

TEST(ConversationFormViewTest, ASwitchedPaletteAndTextScaleDrawAsAFreshForm) {
    auto experience = fixtures::experience("en");
    // System mode lets the platform's colour scheme choose the palette.
    experience.appearance.mode = VelmoraWidgetColorMode::system;
    const auto fields = form({field("name", "text", true), field("rush", "boolean"),
                              field("when", "date", false, {}, JSONValue("2026-03-14")),
                              field("topics", "multi_select", false, {"Billing", "Delivery"},
                                    JSONValue(JSONValue::Array{JSONValue("Delivery")}))});
    // Dark scheme with 1.3 text scale, used both as the switch target and the fresh start.
    const VelmoraPlatformSettingsValues dark{.colorScheme = VelmoraColorScheme::dark,
                                             .textScale = 1.3};
    // Builds a view, settles it, applies the change, then resizes to the new heightForWidth, since
    // a larger text scale makes the form taller, and returns a grab of it.
    const auto draw = [&](std::shared_ptr<VelmoraFixedPlatformSettings> settings,
                          const std::function<void(VelmoraConversationFormView&)>& change) {
        VelmoraConversationFormView view(fields, std::make_shared<ScriptedForms>(), experience.copy,
                                         "en", false, experience.appearance, settings);
        view.resize(360, view.heightForWidth(360));
        view.show();
        testing::drainEvents();
        change(view);
        testing::drainEvents();
        view.resize(360, view.heightForWidth(360));
        testing::drainEvents();
        return view.grab().toImage();
    };
    auto switched = std::make_shared<VelmoraFixedPlatformSettings>();
    const QImage restyled =
        draw(switched, [&](VelmoraConversationFormView&) { switched->set(dark); });
    const QImage fresh = draw(std::make_shared<VelmoraFixedPlatformSettings>(dark),
                              [](VelmoraConversationFormView&) {});
    EXPECT_EQ(restyled.size(), fresh.size());
    // Pixel equality means the restyle left no trace of the old palette or text size.
    EXPECT_TRUE(restyled == fresh);
}

// The form filled in and sent through the widget controller to the local widget service.
class ConversationFormServiceTest : public testing::ControllerServiceFixture {
protected:
    // Starts a session with a blocking wait on the future, opens a controller on it, waits for its
    // first snapshot, then clears recorded requests so posts counts only form traffic.
    std::shared_ptr<VelmoraWidgetController> openWithSession() {
        client = makeClient();
        VelmoraSessionStartInput opening;
        opening.message = "A conversation the host opened";
        sessionId = client->startSession(opening, boost::asio::use_future).get().sessionId;
        controller = makeController(client, std::make_shared<VelmoraWidgetDraftStore>());
        openAndSettle(*controller);
        testing::runUntil(io, [&] { return controller->snapshot().has_value(); });
        service.clearRequests();
        return controller;
    }
    // The path ends in "fr_contact", the request id every form helper form carries.
    std::string formPath() const {
        return "/api/widget/v1/sessions/" + sessionId + "/forms/fr_contact";
    }
    // activated(1) picks "Pro", the second option of the contact form's plan.
    void fillAndSubmit(FormHarness& h) {
        h.type("email", "ada@example.com");
        h.find<QComboBox>("velmora.widget.form.field.plan")->activated(1);
        testing::drainEvents();
        h.clickSubmit();
    }
    // The controller is destroyed before the io context is drained, so its pending work can
    // finish.
    void TearDown() override {
        if (controller)
            controller->destroy();
        testing::drain(io);
    }
    VelmoraConversationForm contactForm() {
        return form(
            {field("email", "email", true), field("plan", "select", true, {"Basic", "Pro"})});
    }

    std::shared_ptr<VelmoraClient> client;
    std::shared_ptr<VelmoraWidgetController> controller;
    std::string sessionId;
};

TEST_F(ConversationFormServiceTest, AFilledFormReachesTheServiceAndTheButtonWaitsForIt) {
    openWithSession();
    // The harness uses the controller-backed service here, so the scripted forms object receives
    // nothing.
    FormHarness h(contactForm(), makeControllerFormService(controller));
    fillAndSubmit(h);
    // The controller reports the action in flight right after the click, before io has run, so the
    // submit is marked busy at once.
    EXPECT_TRUE(controller->isActionInFlight());
    EXPECT_FALSE(h.submit()->isVisibleTo(&h.view)) << "the busy label takes its place";
    testing::runUntil(io, [&] { return !controller->isActionInFlight(); });
    testing::drainEvents();
    const auto sent = posts(formPath());
    ASSERT_EQ(sent.size(), 1u);
    // The posted body wraps the values under a "values" key.
    EXPECT_EQ(sent.front().bodyText(), R"({"values":{"email":"ada@example.com","plan":"Pro"}})");
    EXPECT_FALSE(controller->error());
    EXPECT_TRUE(h.submit()->isVisibleTo(&h.view));
    EXPECT_FALSE(h.view.validationFailed());
}

TEST_F(ConversationFormServiceTest, AFormTheServiceRefusesCanBeSentAgain) {
    openWithSession();
    // Makes only the next POST to this form's path fail with 422 and the code "field_invalid".
    service.failNext(422, std::string("field_invalid"), std::nullopt,
                     tools::FaultScope{"POST", formPath()});
    FormHarness h(contactForm(), makeControllerFormService(controller));
    fillAndSubmit(h);
    testing::runUntil(io, [&] { return !controller->isActionInFlight(); });
    testing::drainEvents();
    // The controller publishes the refusal; the form keeps its answers and its button.
    ASSERT_TRUE(controller->error());
    EXPECT_EQ(controller->error()->status(), 422);
    // A refusal from the service is not the view's own validation failure, so that message stays
    // hidden.
    EXPECT_FALSE(h.view.validationFailed());
    EXPECT_EQ(h.view.answers().values.at("email"), "ada@example.com");
    ASSERT_TRUE(h.submit()->isVisibleTo(&h.view));
    EXPECT_TRUE(h.submit()->isEnabled());
    h.clickSubmit();
    testing::runUntil(io, [&] { return !controller->isActionInFlight(); });
    // The second attempt posts again, giving two posts to the form path.
    EXPECT_EQ(posts(formPath()).size(), 2u);
}

} // namespace
} // namespace velmora
