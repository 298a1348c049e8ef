// The panel over services a host does not control: a workspace name, questions, answers and
// workflow steps of 100,000 characters each stay inside their cards, the panel keeps the
// window's size and every screen is built; a design's base size holds with any font family.
#include "fixtures.hpp"
#include "panel_scene.hpp"
#include "platform/qt_child.hpp"
#include "platform/qt_conversions.hpp"
#include "ui/row_service_fakes.hpp"
#include "ui/service_client_fixture.hpp"
#include "ui/ui_test_support.hpp"
#include "velmora/json_coding.hpp"
#include "velmora/ui/qt_main_executor.hpp"
#include "velmora/ui/widget_draft_store.hpp"
#include "velmora/ui/widget_view.hpp"
#include "views/commerce/commerce_message_view.hpp"
#include "views/forms/conversation_form_view.hpp"
#include "views/forms/form_submission.hpp"
#include "views/help/help_content_model.hpp"
#include "views/help/help_screen_view.hpp"
#include "views/home/home_screen_view.hpp"
#include "views/keyboard/focus_mark.hpp"
#include "views/panel/panel_header.hpp"
#include "views/panel/widget_view_private.hpp"
#include "views/procedures/procedure_view_context.hpp"
#include "views/shared/bounded_text_view.hpp"
#include "views/shared/fitted_font.hpp"
#include "views/shared/line_height_text.hpp"
#include "views/shared/progress_label.hpp"
#include "views/shared/text_block_view.hpp"
#include "widget_service.hpp"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace velmora {
namespace {

using velmora::testing::IdleForms;

namespace json = boost::json;

// The window size every panel-level check measures against: expectBounded and expectInside cap
// heights at multiples of panelHeight, e.g. the default four screens give 4 * 700 = 2800.
constexpr int panelWidth = 380;
constexpr int panelHeight = 700;

/// About 100,000 characters: words, then one unbroken run (nothing to wrap at), then words.
std::string hostileText(const std::string& seed) {
    // The seed leads the text, so texts made from different seeds differ, and a test can tell
    // which text a view shows by comparing its accessible name with hostileText(seed).
    std::string text = seed + " ";
    // Phrases are appended until the text holds at least 40,000 bytes; the last append may
    // overshoot by up to one phrase.
    while (text.size() < 40000)
        text += "overlong words from the service ";
    // 30,000 letters with no space between them leave a view no place to wrap, so it must break
    // inside the run or cut it instead of growing wider.
    text += std::string(30000, 'W');
    // The filler brings the text to at least 100,000 bytes. The resize below then trims the
    // overshoot, so every result is exactly 100,000 bytes whatever the seed's length.
    while (text.size() < 100000)
        text += " and more";
    text.resize(100000); // the longest message text the content may carry
    return text;
}

/// The local service's English configuration and content with every text replaced.
tools::WidgetService::Options hostileTexts() {
    // Default options carry the local service's own configuration and content bodies; they are
    // parsed, edited and serialised back, so everything not replaced here stays as the service
    // ships it.
    tools::WidgetService::Options options;
    // as_object throws if the body is not a JSON object, and the operator[] below inserts a null
    // "config" if it is missing, which as_object would then reject, so a malformed body fails the
    // test at once.
    auto config = json::parse(options.configurationBody).as_object();
    config["config"].as_object()["workspacePublicName"] = hostileText("Workspace");
    options.configurationBody = json::serialize(config);
    // at throws std::out_of_range when there is no English body; only that locale is made hostile,
    // and other locales are left untouched.
    auto body = json::parse(options.contentBodies.at("en")).as_object();
    // As many as the client accepts in one answer (1 MiB).
    auto& messages = body["messages"].as_object();
    // Seven texts of 100,000 bytes each come to 700,000 bytes, under the 1,048,576 of 1 MiB with
    // room for the rest of the body. A key the body lacks is inserted by operator[].
    for (const char* key :
         {"faq.hours.title", "faq.hours.body", "faq.order.title", "workflow.track.title",
          "workflow.track.description", "workflow.track.prompt", "workflow.track.shipped"})
        messages[key] = hostileText(key);
    options.contentBodies["en"] = json::serialize(body);
    return options;
}

// Concatenates `piece` `times` times; zero or a negative count gives an empty string.
std::string repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// boundedText keeps at most `limit` characters and appends the ellipsis only when it cut
// something; the cases count whole characters, not bytes or UTF-16 units.
TEST(BoundedTextTest, KeepsWholeCharactersAndMarksTheCut) {
    const QString ellipsis(QChar(0x2026));
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9"; // one ZWJ cluster
    struct Case {
        std::string text;
        int limit;
        QString shown;
    };
    // Traced: "" stays empty; "abc" at 3 fits exactly, so no mark; "abcd" at 3 gives "abc" and the
    // mark. Three clusters at 2 keep two and add the mark, while two clusters at 2 come back
    // unchanged.
    const Case cases[] = {
        {"", 3, ""},
        {"abc", 3, "abc"},
        {"abcd", 3, "abc" + ellipsis},
        {family + family + family, 2, QString::fromStdString(family + family) + ellipsis},
        {family + family, 2, QString::fromStdString(family + family)},
        {"e\xCC\x81"
         "e\xCC\x81",
         1, QString::fromUtf8("e\xCC\x81") + ellipsis},
        // Longer than the bytes looked at: the prefix is cut on a sequence boundary.
        {"x" + repeated("\xC3\xA9", 100), 2, QString::fromUtf8("x\xC3\xA9") + ellipsis},
    };
    for (const auto& c : cases) {
        // The trace shows the first 40 bytes only; substr may split a multibyte sequence there,
        // which affects the trace message and not the check.
        SCOPED_TRACE(c.text.substr(0, 40));
        EXPECT_EQ(detail::boundedText(std::string_view(c.text), c.limit), c.shown);
    }
    // A million-byte input with a limit of 5 must still come back as five characters and the mark.
    const std::string longText(1'000'000, 'y');
    EXPECT_EQ(detail::boundedText(std::string_view(longText), 5), "yyyyy" + ellipsis);
}

TEST(BoundedTextTest, AViewShowsAtMostItsLinesAndNamesTheWholeText) {
    // BoundedTextView::apply takes the text, font, colour and the most lines to show; the view
    // shows at most that many lines and keeps the whole text as its accessible name.
    detail::BoundedTextView view;
    const QString text = QString::fromStdString(hostileText("Title"));
    view.apply(text, QFont(), Qt::black, 3);
    EXPECT_EQ(view.accessibleName(), text);
    // At every width, including 40 where almost nothing fits a line, exactly three lines are shown
    // and the last ends with the ellipsis. The height stays within three font lines plus 3 pixels
    // of slack.
    for (const int width : {40, 200, 380}) {
        SCOPED_TRACE(width);
        const auto lines = view.lines(width);
        ASSERT_EQ(lines.size(), 3);
        EXPECT_TRUE(lines.back().endsWith(QChar(0x2026)));
        EXPECT_LE(view.heightForWidth(width), 3 * QFontMetrics(QFont()).height() + 3);
    }
    // A minimum width of 0 means the 30,000-letter run cannot force the view's parent wider than
    // it is given.
    EXPECT_EQ(view.minimumSizeHint().width(), 0);
    view.apply("Short\nand two lines", QFont(), Qt::black, 3);
    // A newline in the text starts a new line even where both parts would fit on one at 380.
    EXPECT_EQ(view.lines(380), (QStringList{"Short", "and two lines"}));
    view.apply("", QFont(), Qt::black, 3);
    // An empty text takes no height at all.
    EXPECT_EQ(view.heightForWidth(380), 0);
}

/// A question as people write them: 240 characters, several lines in any of the panel's texts.
const std::string realQuestion =
    "I ordered a replacement charger for my laptop two weeks ago and the tracking page still "
    "says the parcel is waiting at the sorting centre; can you tell me whether it was lost, "
    "and if so, whether you can send another one to my office address?";

/// Help content of one question and one workflow, each title and text `realQuestion`; the
/// workflow's step offers `options`, each labelled by its id.
VelmoraWidgetContentSnapshot
questionAndWorkflow(std::vector<VelmoraWidgetContentWorkflowOption> options = {}) {
    // Only the snapshot's behaviour and messages are filled in; every key below is looked up by
    // the views through `messages`.
    VelmoraWidgetContentSnapshot snapshot;
    snapshot.locale = "en";
    snapshot.behavior.enabled = true;
    snapshot.behavior.showFaqFirst = true;
    // The FAQ entry "q" starts with its action "none" and three optional members unset;
    // ContentTextsKeepTheirLineBreaks overwrites action, workflowId and actionLabelKey to give it
    // a start-workflow button.
    snapshot.behavior.faq.push_back(
        {"q", "q.title", "q.body", "none", std::nullopt, std::nullopt, std::nullopt});
    VelmoraWidgetContentWorkflow workflow;
    workflow.id = "w";
    workflow.titleKey = "w.title";
    workflow.descriptionKey = "w.description";
    workflow.initialStepId = "start";
    // Each option's label text is its own id, so a button reads as its id. This must run before
    // the move on the next line, which leaves `options` in an unspecified state.
    for (const auto& option : options)
        snapshot.messages[option.labelKey] = option.id;
    // The single step "start" is a question whose prompt key is "w.title", so the prompt shows the
    // same text as the workflow's title.
    workflow.steps = {{"start", "question", "w.title", std::nullopt, std::move(options), {}}};
    snapshot.behavior.workflows.push_back(workflow);
    // All four keys share one text, so matching accessible names against realQuestion finds every
    // place the help content shows it.
    for (const char* key : {"q.title", "q.body", "w.title", "w.description"})
        snapshot.messages[key] = realQuestion;
    return snapshot;
}

TEST(WholeTextsTest, ARealQuestionIsShownWholeWhereverItStands) {
    // The length is asserted so that the text being wider than several lines at the panel's width
    // does not rest on an unchecked string.
    ASSERT_EQ(realQuestion.size(), 240u);
    const QString question = QString::fromStdString(realQuestion);
    auto experience = fixtures::experience("en");
    auto copy = experience.copy.values();
    // The home screen's own copy is replaced too, so the question and the contact card's title and
    // detail also carry realQuestion.
    for (const char* key : {"home.question", "home.sendMessage", "home.sendMessageDetail"})
        copy[key] = realQuestion;
    experience.copy = VelmoraWidgetCopy(copy);
    const detail::PanelContext context{experience};

    const VelmoraWidgetContentState content(questionAndWorkflow(), false, std::nullopt);
    const std::optional<VelmoraError> noError;

    struct Case {
        const char* where;
        std::function<std::unique_ptr<QWidget>()> make;
        /// Texts holding the question: the question and the title or the title and description.
        int texts;
    };
    const Case cases[] = {
        {"home: the question, the contact card and the help card's rows",
         [&]() -> std::unique_ptr<QWidget> {
             // The header sits above the home screen in one column, as in the panel, so both are
             // laid out at the same width.
             auto host = std::make_unique<QWidget>();
             auto* column = detail::makeQtChild<QVBoxLayout>(host.get());
             auto* header = detail::makeQtChild<detail::PanelHeaderView>(host.get());
             // The second argument to apply is the text scale (the brand-mark test below passes
             // its case's scale there).
             header->apply(
                 detail::panelHeaderModel(
                     {.screen = VelmoraWidgetViewMode::home, .isOpen = true, .hasHostClose = true},
                     context),
                 1, true);
             auto* home = detail::makeQtChild<detail::HomeScreenView>(host.get());
             home->apply(detail::homeScreenModel({content, true, true, noError}, context),
                         std::nullopt, true, 1);
             column->addWidget(header);
             column->addWidget(home);
             return host;
         },
         // The question, the card's title and detail, a FAQ row and a workflow row.
         5},
        {"help: a question and a workflow's title and description",
         [&]() -> std::unique_ptr<QWidget> {
             detail::HelpInputs inputs{.content = content};
             inputs.messagesAvailable = true;
             auto help = std::make_unique<detail::HelpScreenView>();
             help->apply(detail::helpScreenModel(inputs, context), "", true, 1);
             return help;
         },
         3},
    };
    // Each view is built fresh, resized to the height it asks for at the panel's width so no text
    // is clipped, and shown before its children are inspected.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        auto view = c.make();
        view->resize(panelWidth, view->heightForWidth(panelWidth));
        view->show();
        testing::drainEvents();
        int found = 0;
        // Only BoundedTextView and VelmoraLineHeightText children whose accessible name is the
        // whole question count; any other widget, or one naming another text, is skipped.
        for (auto* text : view->findChildren<QWidget*>()) {
            auto* bounded = qobject_cast<detail::BoundedTextView*>(text);
            auto* lineHeight = dynamic_cast<detail::VelmoraLineHeightText*>(text);
            if ((!bounded && !lineHeight) || text->accessibleName() != question)
                continue;
            ++found;
            SCOPED_TRACE(found);
            // At least as many lines as the question is wide, each given its height.
            const int width = text->width();
            // lines = floor(advance / width): a question 1,400 pixels long in a 330-pixel text
            // gives 4. Asserting more than 3 makes sure the checks below really concern wrapping.
            const double advance = QFontMetricsF(text->font()).horizontalAdvance(question);
            const int lines = static_cast<int>(advance / width);
            ASSERT_GT(lines, 3);
            // A text given less than its own height for its width would be clipped.
            EXPECT_GE(text->height(), text->heightForWidth(width));
            if (lineHeight) {
                EXPECT_GE(lineHeight->lineCount(), lines);
                continue;
            }
            const QStringList shown = bounded->lines(width);
            EXPECT_GE(shown.size(), lines);
            // Joining the shown lines with single spaces must give back the question byte for
            // byte: lines break only at spaces, no word is dropped and no ellipsis is added.
            EXPECT_EQ(shown.join(' ').toStdString(), realQuestion) << "every word, no ellipsis";
        }
        // The count must match exactly, so a text left out, or the question shown in one more
        // place than expected, fails the case.
        EXPECT_EQ(found, c.texts);
    }
}

TEST(WholeTextsTest, ContentTextsKeepTheirLineBreaks) {
    // One text with a line break, written into every message key, so each view must show it as
    // exactly the two lines below.
    const std::string written = "Where is my order?\nOrder 1234";
    const QStringList lines{"Where is my order?", "Order 1234"};
    const auto experience = fixtures::experience("en");
    const detail::PanelContext context{experience};

    // A question with an action, and a workflow whose step offers one option: every text the
    // written one.
    VelmoraWidgetContentWorkflowOption option;
    // The option leads back to the step it is on, so the step stays open with its button.
    option.id = "o";
    option.labelKey = "written";
    option.action = "next-step";
    option.nextStepId = "start";
    auto snapshot = questionAndWorkflow({option});
    // Turns the question's action into a start-workflow button into "w", whose label is looked up
    // by the key "written".
    snapshot.behavior.faq[0].action = "start-workflow";
    snapshot.behavior.faq[0].workflowId = "w";
    snapshot.behavior.faq[0].actionLabelKey = "written";
    // Every message, including the labels of the option and the action, becomes the written text.
    for (auto& [key, text] : snapshot.messages)
        text = written;
    const VelmoraWidgetContentState content(snapshot, false, std::nullopt);
    const std::optional<VelmoraError> noError;

    // Title and subtitle are set on the model after it is built, so both header texts carry the
    // line break whatever copy the experience gives them.
    const auto header = [&](VelmoraWidgetViewMode screen) {
        auto model = detail::panelHeaderModel(
            {.isInitialNavigationResolved = true, .screen = screen}, context);
        model.title = written;
        model.subtitle = written;
        auto view = std::make_unique<detail::PanelHeaderView>();
        view->apply(model, 1, true);
        return view;
    };
    // `open` and `workflow` choose which question and which workflow are expanded; the cases below
    // pass neither, one or the other.
    const auto help = [&](std::optional<std::string> open, std::optional<std::string> workflow) {
        detail::HelpInputs inputs{.content = content};
        inputs.activeFAQID = std::move(open);
        inputs.activeWorkflowID = std::move(workflow);
        auto view = std::make_unique<detail::HelpScreenView>();
        view->apply(detail::helpScreenModel(inputs, context), "", true, 1);
        return view;
    };
    struct Case {
        const char* where;
        std::function<std::unique_ptr<QWidget>()> make;
        /// Texts that show the written one, and buttons labelled with it.
        int texts;
        int buttons;
    };
    // Help counts three texts: the question's title and the workflow's title and description. An
    // opened question or workflow adds one button. The home header counts only the greeting, since
    // only BoundedTextView children are counted.
    const Case cases[] = {
        {"home: the FAQ row and the workflow row",
         [&]() -> std::unique_ptr<QWidget> {
             auto home = std::make_unique<detail::HomeScreenView>();
             home->apply(detail::homeScreenModel({content, true, true, noError}, context),
                         std::nullopt, true, 1);
             return home;
         },
         2, 0},
        {"help: the question, the workflow's title and description", [&] { return help({}, {}); },
         3, 0},
        {"help: the question's action button", [&] { return help("q", {}); }, 3, 1},
        {"help: the workflow's option button", [&] { return help({}, "w"); }, 3, 1},
        {"compact header: the title and the subtitle",
         [&] { return header(VelmoraWidgetViewMode::messages); }, 2, 0},
        {"home header: the greeting", [&] { return header(VelmoraWidgetViewMode::home); }, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        auto view = c.make();
        // A height of 10 lets the layout give each text its own height at the panel's width.
        view->resize(panelWidth, 10);
        view->show();
        testing::drainEvents();
        int texts = 0;
        for (auto* text : view->findChildren<detail::BoundedTextView*>())
            texts += text->lines(text->width()) == lines;
        EXPECT_EQ(texts, c.texts);
        int buttons = 0;
        for (auto* button : view->findChildren<QAbstractButton*>())
            buttons += button->text() == QString::fromStdString(written);
        EXPECT_EQ(buttons, c.buttons);
    }
}

TEST(HelpCardsViewTest, AHelpPageScrollsOnlyAsFarAsItsContentReaches) {
    const auto experience = fixtures::experience("en");
    const detail::PanelContext context{experience};
    std::vector<VelmoraWidgetContentWorkflowOption> options;
    // Six long option labels give the opened workflow enough buttons to overflow the smaller
    // heights.
    for (const char* id : {"Yes, it shipped last week", "No, nothing has arrived yet",
                           "It arrived damaged", "It arrived at the wrong address",
                           "I want to change the delivery address", "I want to cancel it"}) {
        VelmoraWidgetContentWorkflowOption option;
        option.id = id;
        option.labelKey = id;
        option.action = "next-step";
        options.push_back(option);
    }
    auto snapshot = questionAndWorkflow(options);
    // Short texts here keep the page's height decided mostly by the opened workflow's buttons.
    for (const char* key : {"q.title", "q.body", "w.title", "w.description"})
        snapshot.messages[key] = "Where is my order?";
    const VelmoraWidgetContentState content(snapshot, false, std::nullopt);
    detail::HelpInputs inputs{.content = content};
    // Heights where the opened workflow fits, and some where it does not.
    for (const int height : {400, 520, 560, 600, 640, 700, 800}) {
        SCOPED_TRACE(height);
        // Each height gets a new page, so no scroll state carries over between heights.
        detail::ScreenPage page("velmora.widget.help");
        auto* help = detail::makeQtChild<detail::HelpScreenView>(page.body);
        page.column->insertWidget(0, help);
        // The first apply shows the workflow closed; opening it only after the page is shown tests
        // buttons made while visible, which must still reach the scroll range.
        inputs.activeWorkflowID.reset();
        help->apply(detail::helpScreenModel(inputs, context), "", true, 1);
        page.resize(panelWidth, height);
        page.show();
        testing::drainEvents();
        // The workflow opens: its step's buttons are made while the page is shown.
        inputs.activeWorkflowID = "w";
        help->apply(detail::helpScreenModel(inputs, context), "", true, 1);
        testing::drainEvents();
        // reach is the content's height at the viewport's width; the scroll maximum must equal the
        // overflow or 0. For example, content of 900 in a 560-pixel viewport gives 340.
        const int reach = page.widget()->heightForWidth(page.viewport()->width());
        EXPECT_EQ(page.verticalScrollBar()->maximum(),
                  std::max(0, reach - page.viewport()->height()))
            << "content " << reach << " in " << page.viewport()->height();
    }
}

TEST(HelpCardsViewTest, HeadersHoldTheirTextsUnpaddedAndAHostActionShowsASpinner) {
    const auto experience = fixtures::experience("en");
    // A host-action option that is pending and in flight, with every host action reported
    // available, puts the step in its busy state.
    VelmoraWidgetContentWorkflowOption refund;
    refund.id = "refund";
    refund.labelKey = "refund";
    refund.action = "host-action";
    refund.hostActionId = "refund";
    const VelmoraWidgetContentState content(questionAndWorkflow({refund}), false, std::nullopt);
    detail::HelpInputs inputs{.content = content};
    inputs.activeWorkflowID = "w";
    inputs.hostActionPending = true;
    inputs.isActionInFlight = true;
    inputs.hostActionAvailable = [](const std::optional<std::string>&) { return true; };
    detail::HelpScreenView view;
    // Reduced motion: a busy text would show, but a host action's indicator is a spinner.
    view.apply(detail::helpScreenModel(inputs, detail::PanelContext{experience, false, true}), "",
               true, 1);
    view.resize(panelWidth, view.heightForWidth(panelWidth));
    view.show();
    testing::drainEvents();

    // Each header is as tall as its texts (at least its minimum), with no padding above or below.
    struct Header {
        const char* name;
        int minimum;
    };
    for (const Header& h : {Header{"velmora.widget.help.faq.q.header", 44},
                            Header{"velmora.widget.help.workflow.w.header", 56}}) {
        SCOPED_TRACE(h.name);
        auto* header = view.findChild<QWidget*>(h.name);
        ASSERT_TRUE(header);
        auto* title = header->findChild<detail::BoundedTextView*>();
        ASSERT_TRUE(title);
        // The question's texts: the title alone, or the title and description in a column.
        QWidget* texts = title->parentWidget() == header ? title : title->parentWidget();
        // Requiring texts taller than the minimum makes the equality below test fitting the texts,
        // not the minimum height.
        ASSERT_GT(texts->height(), h.minimum);
        EXPECT_EQ(header->height(), texts->height());
    }

    auto* spinner =
        view.findChild<detail::VelmoraProgressLabel*>("velmora.widget.help.host-action-loading");
    ASSERT_TRUE(spinner);
    EXPECT_TRUE(spinner->spinnerShown());
    // Even shown as a spinner, the indicator names the copy's working status for assistive
    // technology; at throws if the copy lacks the key.
    EXPECT_EQ(spinner->accessibleName().toStdString(),
              experience.copy.values().at("status.working"));
    EXPECT_GE(spinner->height(), 44);
    // Across the card, the spinner in its middle.
    EXPECT_EQ(spinner->width(), spinner->parentWidget()->width());
    // The spinner spans its card's width, and its content is centred within one pixel.
    EXPECT_NEAR(spinner->contentRect().center().x(), spinner->width() / 2, 1);
}

TEST(PanelHeaderViewTest, EveryLineOfTheTitleAndTheQuestionGetsItsHeight) {
    // "Wie können wir helfen?" fits the column but wraps at the question's 310 points.
    const auto experience = fixtures::experience("de");
    for (const auto screen : {VelmoraWidgetViewMode::home, VelmoraWidgetViewMode::help}) {
        SCOPED_TRACE(rawValue(screen));
        detail::PanelHeaderInputs inputs;
        inputs.screen = screen;
        inputs.workspacePublicName = "Kundendienst der Velmora Handelsgesellschaft mbH";
        auto model = detail::panelHeaderModel(inputs, detail::PanelContext{experience});
        // On home the subtitle is replaced with a short question; on help the model's own subtitle
        // stays.
        model.subtitle =
            screen == VelmoraWidgetViewMode::home ? "Wie können wir helfen?" : model.subtitle;
        detail::PanelHeaderView header;
        header.apply(model, 1, true);
        header.resize(420, 10);
        header.show();
        testing::drainEvents();
        // Both the title and the subtitle must get their full height for their width and end
        // inside the header.
        for (QWidget* text :
             {header.findChild<QWidget*>("velmora.widget.header.title"), header.subtitle()}) {
            ASSERT_TRUE(text);
            SCOPED_TRACE(text->metaObject()->className());
            EXPECT_GE(text->height(), text->heightForWidth(text->width()));
            EXPECT_LE(text->geometry().right(), header.width());
        }
        const bool home = screen == VelmoraWidgetViewMode::home;
        // On home the question has a fixed line height from the model; on help a line is the
        // subtitle font's height.
        const double line =
            home ? model.subtitleLineHeight : QFontMetricsF(header.subtitle()->font()).height();
        // At 310 pixels the home question takes at least two lines and the help subtitle at least
        // one; floor keeps a fractional line height from failing an exact fit.
        EXPECT_GE(header.subtitle()->heightForWidth(310), std::floor((home ? 2 : 1) * line));
    }
}

TEST(PanelHeaderViewTest, TheHomeGreetingAndTheCompactTitleAreWholeOnAsManyLinesAsTheyTake) {
    const auto experience = fixtures::experience("en");
    // The greeting grows with the tall band, as long as any title; the compact title is a name,
    // whole on more lines than the three it once stopped at.
    const struct {
        VelmoraWidgetViewMode screen;
        int sentences;
    } cases[] = {{VelmoraWidgetViewMode::home, 12}, {VelmoraWidgetViewMode::messages, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(rawValue(c.screen));
        std::string greeting;
        // Home repeats the sentence 12 times and messages 4; the trailing "End." shows that
        // nothing was cut off.
        for (int i = 0; i < c.sentences; ++i)
            greeting += "Welcome to the help centre of our shop. ";
        greeting += "End.";
        detail::PanelHeaderInputs inputs{.isInitialNavigationResolved = true, .screen = c.screen};
        auto model = detail::panelHeaderModel(inputs, detail::PanelContext{experience});
        model.title = greeting;
        model.subtitle = greeting;
        detail::PanelHeaderView header;
        header.apply(model, 1, true);
        header.resize(panelWidth, 10);
        header.show();
        testing::drainEvents();
        auto* title = header.findChild<detail::BoundedTextView*>("velmora.widget.header.title");
        ASSERT_TRUE(title);
        const QStringList lines = title->lines(title->width());
        ASSERT_FALSE(lines.isEmpty());
        // Lines are joined with nothing between them and then simplified, so spaces lost or kept
        // at the breaks do not matter, only that the last word is there.
        EXPECT_TRUE(lines.join(QString()).simplified().endsWith("End."));
        EXPECT_GT(lines.size(), 3);
        EXPECT_GE(title->height(), title->heightForWidth(title->width()));
        if (c.screen == VelmoraWidgetViewMode::messages) {
            auto* subtitle = qobject_cast<detail::BoundedTextView*>(header.subtitle());
            ASSERT_TRUE(subtitle);
            const QStringList subtitleLines = subtitle->lines(subtitle->width());
            EXPECT_TRUE(subtitleLines.join(QString()).simplified().endsWith("End."));
            EXPECT_GT(subtitleLines.size(), 3);
        }
    }
}

TEST(PanelHeaderViewTest, AnEmptyTitleStillTakesItsLine) {
    const auto experience = fixtures::experience("en");
    for (const auto screen : {VelmoraWidgetViewMode::home, VelmoraWidgetViewMode::messages}) {
        SCOPED_TRACE(rawValue(screen));
        // Indexed by `empty`: the subtitle's top with the title, then without it.
        int subtitleTop[2] = {};
        for (const bool empty : {false, true}) {
            auto model =
                detail::panelHeaderModel({.isInitialNavigationResolved = true, .screen = screen},
                                         detail::PanelContext{experience});
            if (empty)
                model.title.clear();
            detail::PanelHeaderView header;
            header.apply(model, 1, true);
            header.resize(panelWidth, 10);
            header.show();
            testing::drainEvents();
            ASSERT_TRUE(header.subtitle());
            subtitleTop[empty] = header.subtitle()->mapTo(&header, QPoint()).y();
        }
        // The subtitle must stay at the same height, so an empty title still takes its line.
        EXPECT_EQ(subtitleTop[true], subtitleTop[false]);
    }
}

TEST(PanelHeaderViewTest, TheHomeTintLiesBehindTheBandNotUnderTheVoiceLine) {
    const auto experience = fixtures::experience("en");
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const detail::PanelContext context{experience, dark};
        const auto model =
            detail::panelHeaderModel({.isInitialNavigationResolved = true,
                                      .screen = VelmoraWidgetViewMode::home,
                                      .voiceAvailable = true,
                                      .voiceState = VelmoraVoiceCapabilityState::failed},
                                     context);
        detail::PanelHeaderView header;
        header.apply(model, 1, true);
        header.resize(panelWidth, 10);
        header.show();
        testing::drainEvents();
        auto* status = header.findChild<QWidget*>("velmora.widget.voice.status");
        ASSERT_TRUE(status);
        // The header is grabbed as an image so the check reads the colours actually painted.
        const QImage image = header.grab().toImage();
        const QRect line(status->mapTo(&header, QPoint()), status->size());
        // Beside the voice line's text, at the band's trailing edge: the plain surface.
        EXPECT_EQ(image.pixelColor(panelWidth - 4, line.center().y()),
                  detail::toQColor(model.background));
        // The band above it is tinted.
        EXPECT_NE(image.pixelColor(panelWidth - 4, 4), detail::toQColor(model.background));
    }
}

TEST(PanelHeaderViewTest, TheHomeCloseButtonLiesOverTheBandAndMovesNoText) {
    const auto experience = fixtures::experience("en");
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction);
        // The rectangles of the title and the question, without and then with the close button.
        std::vector<QRect> placed[2];
        for (const bool close : {false, true}) {
            // A host widget carries the layout direction so the header inherits it.
            QWidget host;
            host.setLayoutDirection(direction);
            auto* header = detail::makeQtChild<detail::PanelHeaderView>(&host);
            header->apply(
                detail::panelHeaderModel(
                    {.screen = VelmoraWidgetViewMode::home, .isOpen = true, .hasHostClose = close},
                    detail::PanelContext{experience}),
                1, true);
            header->resize(panelWidth, 10);
            host.show();
            testing::drainEvents();
            auto* title = header->findChild<QWidget*>("velmora.widget.header.title");
            auto* question = dynamic_cast<detail::VelmoraLineHeightText*>(header->subtitle());
            ASSERT_TRUE(title && question);
            // The question is its own fixed-line-height text, without an identifier.
            EXPECT_TRUE(question->objectName().isEmpty());
            for (QWidget* text : {title, static_cast<QWidget*>(question)})
                placed[close].push_back(QRect(text->mapTo(header, QPoint()), text->size()));
            auto* button = header->findChild<QWidget*>("velmora.widget.close");
            ASSERT_EQ(button != nullptr, close);
            if (!button)
                continue;
            // 16 points in from the top and the trailing edge.
            const QRect at(button->mapTo(header, QPoint()), button->size());
            EXPECT_EQ(at.size(), QSize(44, 44));
            EXPECT_EQ(at.top(), 16);
            // QRect::right() is left + width - 1: a 44-pixel button at x 320 has right 363, and
            // 380 - 1 - 363 = 16. In right-to-left the same 16 is measured at its left edge.
            EXPECT_EQ(direction == Qt::LeftToRight ? panelWidth - 1 - at.right() : at.left(), 16);
            EXPECT_TRUE(button->isVisible());
        }
        // The same rectangles with and without the button: it lies over the band and moves no
        // text.
        EXPECT_EQ(placed[0], placed[1]);
    }
}

TEST(PanelHeaderViewTest, TheVoiceLineSpansTheHeaderAndShowsItsWholeText) {
    const auto experience = fixtures::experience("en");
    for (const auto screen : {VelmoraWidgetViewMode::home, VelmoraWidgetViewMode::messages}) {
        for (const auto state :
             {VelmoraVoiceCapabilityState::connected, VelmoraVoiceCapabilityState::connecting}) {
            SCOPED_TRACE(std::string(rawValue(screen)) + " " + std::string(rawValue(state)));
            detail::PanelHeaderView header;
            header.apply(detail::panelHeaderModel(
                             {.screen = screen, .voiceAvailable = true, .voiceState = state},
                             detail::PanelContext{experience}),
                         1, false);
            header.resize(panelWidth, 10);
            header.show();
            testing::drainEvents();
            auto* status =
                header.findChild<detail::VelmoraProgressLabel*>("velmora.widget.voice.status");
            ASSERT_TRUE(status);
            // The band's width less 16 on each side, as tall as what it shows.
            EXPECT_EQ(status->width(), panelWidth - 32);
            EXPECT_GE(status->height(), status->heightForWidth(status->width()));
            EXPECT_GT(status->height(), 0);
            // The text, or the spinner, at the leading edge.
            EXPECT_EQ(status->contentRect().left(), 0);
            // The spinner shows only while connecting; when connected the line shows its text.
            EXPECT_EQ(status->spinnerShown(), state == VelmoraVoiceCapabilityState::connecting);
        }
    }
}

/// A narrow compact header: the title gives way before the brand mark (its lines break between
/// words, then its type shrinks, never below 11 points); the mark goes only where the title's
/// longest word would not fit beside it even then, and then the title takes its room.
TEST(PanelHeaderViewTest, TheTitleGivesWayBeforeTheBrandMark) {
    struct Case {
        const char* locale;
        VelmoraWidgetViewMode screen;
        int width;
        double textScale;
        bool voice;
        // Whether the brand mark must still show at that width, scale and locale.
        bool markStays;
    };
    using Screen = VelmoraWidgetViewMode;
    const Case cases[] = {
        {"de", Screen::messages, 240, 1, false, true},
        {"uk", Screen::messages, 240, 1, false, true},
        {"es", Screen::messages, 240, 1.3, false, true},
        {"de", Screen::messages, 240, 1.3, false, true},
        {"uk", Screen::messages, 240, 1.3, false, true},
        {"uk", Screen::messages, 260, 1, false, true},
        {"uk", Screen::messages, 300, 1.3, false, true},
        {"es", Screen::help, 240, 1.3, false, true},
        // The voice button too: "Nachrichten", "Повідомлення" and the subtitle's "Support" at 11
        // points are wider than what is left beside the mark.
        {"en", Screen::help, 240, 1.3, true, false},
        {"de", Screen::messages, 240, 1, true, false},
        {"uk", Screen::messages, 240, 1.3, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + std::string(rawValue(c.screen)) + " at " +
                     std::to_string(c.width) + " x " + std::to_string(c.textScale) +
                     (c.voice ? " with voice" : ""));
        const auto experience = gallery::panelExperience(c.locale);
        // The fourth member of PanelContext is the text scale, which is also passed to apply
        // below.
        const detail::PanelContext context{experience, false, true, c.textScale};
        const auto model = detail::panelHeaderModel(
            {.screen = c.screen, .voiceAvailable = c.voice, .isOpen = true, .hasHostClose = true},
            context);
        detail::PanelHeaderView header;
        header.apply(model, c.textScale, true);
        header.resize(c.width, 10);
        header.show();
        testing::drainEvents();
        auto* title = header.findChild<detail::BoundedTextView*>("velmora.widget.header.title");
        ASSERT_TRUE(title);
        // Every child is checked and the last BrandMarkView found is kept; one must exist even
        // when it is hidden.
        detail::BrandMarkView* mark = nullptr;
        for (auto* child : header.findChildren<QWidget*>())
            if (auto* found = dynamic_cast<detail::BrandMarkView*>(child))
                mark = found;
        ASSERT_TRUE(mark);
        EXPECT_EQ(mark->isVisible(), c.markStays);
        // Never below the floor, and at that size every word of the title and the subtitle whole
        // in its room: their lines break between words only.
        auto* subtitle = qobject_cast<detail::BoundedTextView*>(header.subtitle());
        ASSERT_TRUE(subtitle);
        const std::pair<detail::BoundedTextView*, std::string> texts[] = {
            {title, model.title}, {subtitle, model.subtitle}};
        // The floor constant is in design pixels, and QFont points are three quarters of them: if
        // the floor is 11 design points, the font gets 8.25.
        const auto smallest = [](QFont font) {
            font.setPointSizeF(detail::kSmallestHeaderTitleSize * 72 / 96);
            return font;
        };
        bool fitsBesideAtTheFloor = true;
        for (const auto& [view, shown] : texts) {
            SCOPED_TRACE(shown);
            const QFont& font = view->textFont();
            // A hundredth is allowed for rounding between points and pixels.
            EXPECT_GE(font.pointSizeF() * 96 / 72, detail::kSmallestHeaderTitleSize - 0.01);
            const QString text = QString::fromStdString(shown);
            // The widest unbreakable word must fit the view as laid out, so lines break only
            // between words.
            EXPECT_LE(detail::widestUnbreakable(text, font), view->width());
            // With the mark hidden, the room it would have kept (its 42 plus a further 12) and one
            // pixel more are taken off: in a 150-pixel view a word must be at most 95 at the floor
            // to have fitted beside it.
            fitsBesideAtTheFloor =
                fitsBesideAtTheFloor && detail::widestUnbreakable(text, smallest(font)) <=
                                            view->width() - (mark->isVisible() ? 0 : 42 + 12) - 1;
        }
        // The title may shrink from the model's font but never grow past it.
        EXPECT_LE(title->textFont().pointSizeF(), detail::toQFont(model.titleFont).pointSizeF());
        // Gone only where a word would not fit beside it in the smallest type.
        EXPECT_EQ(mark->isVisible(), fitsBesideAtTheFloor);
        if (mark->isVisible()) {
            // Whole, beside the texts.
            EXPECT_EQ(mark->width(), 42);
            // With the mark showing, the title starts at or after the mark's trailing edge in this
            // left-to-right header.
            const int markEdge = mark->mapTo(&header, QPoint()).x() + mark->width();
            EXPECT_GE(title->mapTo(&header, QPoint()).x(), markEdge);
        }
    }
}

TEST(PanelHeaderViewTest, AWorkspaceNameIsDrawnAsWrittenWithoutItsControls) {
    const auto experience = fixtures::experience("en");
    struct Case {
        std::string name;
        /// Its lines: a line break of the name starts a new one.
        QStringList shown;
        /// What assistive technology reads: the name without controls or formatting.
        QString read;
    };
    const QString hebrew = QString::fromUtf8("תמיכה");
    // The std::string length of 12 keeps the embedded NUL, which must be dropped. A newline starts
    // a new line but reads as a space. Controls and formatting are removed from what is drawn and
    // read; an embedding that stays is closed in the drawn line, and the read name drops both
    // marks.
    const Case cases[] = {
        {std::string("Acme\0Support", 12), {"AcmeSupport"}, "AcmeSupport"},
        {"Acme\nSupport", {"Acme", "Support"}, "Acme Support"},
        {"\x1b[1;31m"
         "Acme\x1b[0m Support\x1b]0;owned\x07",
         {"Acme Support"},
         "Acme Support"},
        {"Acme\xC2\x85Support\xC2\x9B"
         "2J",
         {"Acme", "Support"},
         "Acme Support"},
        // A right-to-left override drew "evil" as "live".
        {"Acme \u202Eevil", {"Acme evil"}, "Acme evil"},
        {"Acme \u202B\u05EA\u05DE\u05D9\u05DB\u05D4",
         {QString("Acme ") + QChar(0x202B) + hebrew + QChar(0x202C)},
         "Acme " + hebrew},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown.join('/').toStdString());
        detail::PanelHeaderInputs inputs;
        inputs.screen = VelmoraWidgetViewMode::help;
        inputs.workspacePublicName = c.name;
        detail::PanelHeaderView header;
        header.apply(detail::panelHeaderModel(inputs, detail::PanelContext{experience}), 1, true);
        header.resize(380, 10);
        header.show();
        testing::drainEvents();
        // On the help screen the workspace name is the header's subtitle.
        auto* name = qobject_cast<detail::BoundedTextView*>(header.subtitle());
        ASSERT_TRUE(name);
        EXPECT_TRUE(name->objectName().isEmpty()) << "the subtitle carries no identifier";
        // Lines at 300 pixels, wide enough for each expected line, so any split comes from the
        // name itself.
        EXPECT_EQ(name->lines(300), c.shown);
        EXPECT_EQ(name->accessibleName(), c.read);
    }
}

/// Built at the panel's width: no wider than offered, and only a bounded part of each text laid
/// out (a card in the transcript scrolls, so it may be taller than the panel, not without end):
/// at most `screens` panels high.
void expectBounded(QWidget& view, const char* what, int screens = 4) {
    SCOPED_TRACE(what);
    // The view is given the height it asks for at the panel's width before it is measured.
    view.resize(panelWidth, view.heightForWidth(panelWidth));
    view.show();
    testing::drainEvents();
    EXPECT_LE(view.minimumSizeHint().width(), panelWidth);
    EXPECT_GT(view.heightForWidth(panelWidth), 0);
    // The default of 4 screens allows 2800 pixels; the form passes 8 for 5600, having many bounded
    // texts.
    EXPECT_LE(view.heightForWidth(panelWidth), screens * panelHeight);
    EXPECT_LE(view.width(), panelWidth);
}

TEST(CardLongTextsTest, FormsProceduresAndCommerceResultsKeepThePanelsWidth) {
    const auto experience = fixtures::experience("en");
    VelmoraConversationForm form;
    form.requestId = "fr_long";
    form.name = hostileText("Form");
    form.submitLabel = hostileText("Send");
    form.status = "pending";
    // The find matches both "select" and "multi_select", so both get two hostile options; text and
    // boolean fields have none.
    for (const char* type : {"text", "boolean", "select", "multi_select"}) {
        VelmoraConversationFormField field;
        field.id = type;
        field.name = hostileText(type);
        field.type = type;
        if (field.type.find("select") != std::string::npos)
            field.options = {hostileText("first option"), hostileText("second option")};
        form.fields.push_back(std::move(field));
    }
    detail::VelmoraConversationFormView formView(form, std::make_shared<IdleForms>(),
                                                 experience.copy, "en", true, experience.appearance,
                                                 std::make_shared<VelmoraFixedPlatformSettings>());
    // Its title, its button, its names and its options, each bounded as a title.
    expectBounded(formView, "form", 8);
    // The first checkbox belongs to the boolean field; its accessible name keeps the whole
    // 100,000-character name.
    auto* toggle = formView.findChild<QCheckBox*>();
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->accessibleName(), QString::fromStdString(hostileText("boolean")));

    const std::string store = hostileText("Store");
    // hostileText holds only letters and spaces, so it can be spliced into the JSON literal
    // without escaping. The store name, display number and currency code are each 100,000
    // characters.
    const std::string orders =
        R"({"kind":"order_collection","collection":{"source":{"storeDisplayName":")" + store +
        R"("},"orders":[{"reference":"o1","displayNumber":")" + hostileText("#") +
        R"(","createdAt":"2024-03-05T10:15:00Z","total":{"amount":"12.50","currencyCode":")" +
        hostileText("EUR") + R"("},"financialStatus":"paid"}]}})";
    detail::VelmoraCommerceMessageView commerce(decodeJSON<JSONValue>(orders),
                                                {.locale = "en",
                                                 .copy = experience.copy,
                                                 .primary = {},
                                                 .textScale = 1,
                                                 .timeZoneId = std::string("UTC")});
    // A non-empty list of texts shows that the payload decoded into a shown result, not an empty
    // view.
    ASSERT_FALSE(commerce.texts().empty());
    expectBounded(commerce, "commerce result");

    QWidget card;
    // procedureText returns a raw pointer; setParent hands it to the card, which deletes it at the
    // end of the test.
    auto* text = detail::procedureText(hostileText("Procedure"), {}, {});
    text->setParent(&card);
    auto* column = detail::makeQtChild<QVBoxLayout>(&card);
    column->addWidget(text);
    expectBounded(card, "procedure text");
    EXPECT_EQ(text->accessibleName(), QString::fromStdString(hostileText("Procedure")));
}

class PanelLongTextsTest : public testing::ServicePanelFixture {
protected:
    // Every test of this fixture runs over the hostile texts unless a subclass passes other
    // options, as PanelDesignTest does.
    explicit PanelLongTextsTest(tools::WidgetService::Options options = hostileTexts())
        : ServicePanelFixture(std::move(options)) {}

    /// The header's subtitle or question, if it shows one.
    QWidget* headerSubtitle() {
        auto* header = find<detail::PanelHeaderView>("velmora.widget.header");
        return header ? header->subtitle() : nullptr;
    }

    /// The panel keeps the window's size, and `name` (a card, the header) lies inside it. A card
    /// that shows a body whole (a question's answer, as a message) is as tall as that body.
    void expectInside(const std::string& name, bool wholeBody = false) {
        SCOPED_TRACE(name);
        testing::drainEvents();
        // However long its texts, the panel must keep exactly the window's 380 by 700 and ask for
        // no more.
        EXPECT_EQ(view->size(), QSize(panelWidth, panelHeight));
        EXPECT_LE(view->minimumSizeHint().width(), panelWidth);
        EXPECT_LE(view->minimumSizeHint().height(), panelHeight);
        auto* widget = find(name);
        ASSERT_TRUE(widget);
        EXPECT_LE(widget->width(), panelWidth);
        EXPECT_LE(widget->minimumSizeHint().width(), panelWidth);
        // A card scrolls with its screen, so it may be taller than the panel, but only what is
        // shown of a title is laid out: a few screens at most, never the whole text.
        // (Each control in it keeps the focus mark's room around its text, which so takes up to
        // a line more and the room above and below.)
        if (!wholeBody) {
            // Controls that follow the focus mark are counted, since each may add room around its
            // text.
            const auto controls = static_cast<int>(
                std::ranges::count_if(widget->findChildren<QWidget*>(), [](const QWidget* w) {
                    return detail::followsFocusMark(*w);
                }));
            // Each control may add its mark's room above and below plus one line: with a room of 4
            // and a line spacing of 17, ten controls raise the cap by 250.
            const int perControl =
                2 * detail::kFocusMarkRoom + QFontMetrics(widget->font()).lineSpacing();
            EXPECT_LE(widget->height(), 4 * panelHeight + perControl * controls);
        }
        // No screen scrolls sideways.
        for (auto* area : view->findChildren<QScrollArea*>())
            if (area->isVisible() && area->widget())
                EXPECT_LE(area->widget()->width(), area->viewport()->width());
    }
};

TEST_F(PanelLongTextsTest, EveryScreenStaysInsideThePanelAndNamesKeepTheWholeText) {
    view = std::make_unique<VelmoraWidgetView>(controller, fixtures::experience("en"),
                                               std::make_shared<VelmoraFixedPlatformSettings>());
    view->resize(panelWidth, panelHeight);
    view->show();
    controller->open();

    // Home: the help card lists the questions.
    ASSERT_TRUE(testing::processEventsUntil([&] {
        // Home is checked only once its help card exists and content has arrived; on failure the
        // content's error is printed.
        return find("velmora.widget.home.help-card") && controller->content().snapshot;
    })) << (controller->content().error ? controller->content().error->what() : "no error");
    expectInside("velmora.widget.home.help-card");
    expectInside("velmora.widget.header");

    // Help: the workspace name is the header's subtitle, a few lines of it.
    click("velmora.widget.tab.help");
    ASSERT_TRUE(testing::processEventsUntil(
        [&] { return controller->screen() == VelmoraWidgetViewMode::help; }));
    const std::string workspace = hostileText("Workspace");
    // The header changes after the screen does, so the wait lasts until the subtitle names the
    // whole workspace text.
    ASSERT_TRUE(testing::processEventsUntil([&] {
        auto* subtitle = headerSubtitle();
        return subtitle && subtitle->accessibleName() == QString::fromStdString(workspace);
    }));
    expectInside("velmora.widget.header");
    // The header shows a few lines of the 100,000-character name and stays at most 200 pixels
    // tall.
    EXPECT_LE(find("velmora.widget.header")->height(), 200);

    // A question opened: its answer wraps inside the card.
    click("velmora.widget.help.faq.opening-hours.header");
    ASSERT_TRUE(testing::processEventsUntil(
        [&] { return find("velmora.widget.help.faq.opening-hours.answer"); }));
    // The answer is shown whole, so the card's height cap is skipped; width and sideways scrolling
    // are still checked.
    expectInside("velmora.widget.help.faq.opening-hours", true);
    auto* answer = find<detail::TextBlockView>("velmora.widget.help.faq.opening-hours.answer");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->accessibleName(), QString::fromStdString(hostileText("faq.hours.body")));
    // Both the accessible name and the laid-out block carry the whole answer, not a cut.
    EXPECT_EQ(answer->block().text(), QString::fromStdString(hostileText("faq.hours.body")));

    // A workflow started: its prompt is whole, as an answer is, and its options stay inside the
    // card.
    click("velmora.widget.help.workflow.track-order.header");
    ASSERT_TRUE(testing::processEventsUntil(
        [&] { return find("velmora.widget.help.workflow-option.shipped"); }));
    // The prompt is whole like an answer, so the cap is skipped here too.
    expectInside("velmora.widget.help.workflow.track-order", true);
    auto* prompt = find<detail::TextBlockView>("velmora.widget.help.workflow.track-order.prompt");
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->block().text(), QString::fromStdString(hostileText("workflow.track.prompt")));
    EXPECT_EQ(find("velmora.widget.help.workflow-option.shipped")->accessibleName(),
              QString::fromStdString(hostileText("workflow.track.shipped")));
}

/// The same panel over the service as the project ships it.
class PanelDesignTest : public PanelLongTextsTest {
protected:
    // Default options give the service's shipped configuration and content instead of
    // hostileTexts.
    PanelDesignTest() : PanelLongTextsTest(tools::WidgetService::Options{}) {}
};

TEST_F(PanelDesignTest, TheComposerAndTheHomeQuestionKeepTheDesignsSizeWithAnyFamily) {
    for (const double base : {14.0, 20.0}) {
        SCOPED_TRACE(base);
        // A family list, a named family then a generic one, so the sizes below must hold whatever
        // family resolves.
        auto experience =
            fixtures::experience("en", VelmoraWidgetColorMode::system, "Inter, sans-serif");
        experience.appearance.typography.fontSizePx = base;
        // Each base size gets a new view over the same controller.
        view = std::make_unique<VelmoraWidgetView>(
            controller, experience, std::make_shared<VelmoraFixedPlatformSettings>());
        view->resize(panelWidth, panelHeight);
        view->show();
        controller->open();
        ASSERT_TRUE(testing::processEventsUntil([&] {
            auto* question = headerSubtitle();
            return question && controller->isInitialNavigationResolved() &&
                   controller->screen() == VelmoraWidgetViewMode::home;
        }));
        testing::drainEvents();
        // Design points are pixels: a QFont's points are three quarters of them.
        EXPECT_DOUBLE_EQ(headerSubtitle()->font().pointSizeF(), 0.75 * 1.75 * base);

        click("velmora.widget.tab.messages");
        QWidget* input = nullptr;
        ASSERT_TRUE(testing::processEventsUntil([&] {
            input = find("velmora.widget.message");
            return input && input->isVisible();
        }));
        // The composer keeps the base size: 0.75 * 14 = 10.5 points.
        EXPECT_DOUBLE_EQ(input->font().pointSizeF(), 0.75 * base);
        // The controller goes back to home before the view is dropped, because the next iteration
        // waits for the home screen.
        controller->setScreen(VelmoraWidgetViewMode::home);
        // The old view is destroyed and pending events are drained before the next view is built
        // over the same controller.
        view.reset();
        testing::drainEvents();
    }
}

} // namespace
} // namespace velmora
