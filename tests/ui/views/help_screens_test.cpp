// The home and help screens of the panel over the help content the local widget service
// publishes: the home card, a search typed into the help screen, a question opened and a
// workflow followed to a handoff that opens the conversation prefilled.
#include "fixtures.hpp"
#include "ui/controller/controller_test_support.hpp"
#include "ui/help_keyboard_content.hpp"
#include "ui/service_client_fixture.hpp"
#include "ui/ui_test_support.hpp"
#include "velmora/json_file_stores.hpp"
#include "velmora/stores.hpp"
#include "velmora/transport.hpp"
#include "velmora/ui/qt_main_executor.hpp"
#include "velmora/ui/widget_view.hpp"
#include "views/shared/text_block_view.hpp"
#include "widget_service.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <algorithm>

namespace velmora {
namespace {

namespace json = boost::json;

// The handoff text is used twice: prefilledHandoff writes it into the content, and the first test
// expects it verbatim as the composer draft once the "missing" option is chosen.
constexpr const char* handoffMessage = "My order has not shipped yet.";

/// The service's English content, with its "nothing yet" option carrying a prefill.
tools::WidgetService::Options prefilledHandoff() {
    // Default options carry the service's own content bodies keyed by locale. Only the English
    // body is parsed, edited and written back, so other locales stay as the service ships them.
    // at("en") throws if there is no English body.
    tools::WidgetService::Options options;
    auto body = json::parse(options.contentBodies.at("en")).as_object();
    // The message is stored under a key, and the prefill below names that key rather than holding
    // the text itself.
    body["messages"].as_object()["workflow.track.handoffMessage"] = handoffMessage;
    // Walks every step of every workflow and skips steps without "options" through if_contains.
    // Each option whose id is "missing" gains a prefill naming the message key and a product area,
    // so the first test's handoff lands with this text in the composer.
    for (auto& workflow : body["behavior"].as_object()["workflows"].as_array())
        for (auto& step : workflow.as_object()["steps"].as_array())
            if (auto* opts = step.as_object().if_contains("options"))
                for (auto& option : opts->as_array())
                    if (option.as_object()["id"] == "missing")
                        option.as_object()["prefill"] =
                            json::object{{"messageKey", "workflow.track.handoffMessage"},
                                         {"productArea", "shipping"}};
    // The serialised body replaces the English entry in the options handed to the fixture, so the
    // service publishes the edited content.
    options.contentBodies["en"] = json::serialize(body);
    return options;
}

/// A help article's worth of answer: what a support team writes when one question covers a few
/// cases (about 2,600 characters).
constexpr const char* longAnswer =
    "Most orders leave our warehouse within one working day of payment. Orders placed after "
    "2 pm, at weekends or on public holidays are packed on the next working day. As soon as your "
    "parcel has been handed to the carrier you receive an email with the tracking number and a "
    "link to the carrier's tracking page; it can take up to 24 hours before the carrier shows "
    "the first scan.\n\n"
    "Standard delivery takes three to five working days within the country and five to ten "
    "working days to the rest of the continent. Express delivery arrives on the next working day "
    "when the order is placed before noon, except for remote areas and islands, where one or "
    "two days more are usual. Large items such as furniture are delivered by a freight partner "
    "who calls you to agree on a delivery slot; please make sure the phone number on your order "
    "is one we can reach you on during the day.\n\n"
    "If the tracking page has not changed for more than three working days, the parcel is most "
    "likely waiting at a sorting centre. This happens more often in the weeks before holidays "
    "and is usually resolved without anything you need to do. When a delivery attempt fails, the "
    "carrier leaves a card or sends a message with the address of the nearest pick-up point, "
    "where the parcel is kept for seven days before it is returned to us.\n\n"
    "A parcel that reaches us again is refunded in full once it has been checked, including the "
    "original shipping cost when the return was caused by the carrier. If you still want the "
    "items, you can place a new order at any time; we cannot send the same parcel out a second "
    "time, because its contents go back into stock when it arrives.\n\n"
    "Parcels marked as delivered that you have not received should be reported within 14 days. "
    "Please check first with neighbours and with your building's reception, as carriers often "
    "leave parcels with them when nobody answers the door. Then write to us with your order "
    "number and we will open an investigation with the carrier, which usually takes five to "
    "seven working days. While it runs, we can send a replacement or refund the order, "
    "whichever you prefer.\n\n"
    "Orders to a pick-up point or a parcel locker wait there for seven days; you receive a code "
    "by text message or email that opens the locker. Customs duties for deliveries outside the "
    "customs union are shown at checkout and already included in the price you pay, so the "
    "carrier will not ask you for any further payment at the door.\n\n"
    "Should anything in this answer not match what you see on the tracking page, start a "
    "conversation with us and include your order number: the team can see the carrier's "
    "internal events, which often say more than the public page, within two working days of "
    "your message.";

/// The service's English content, with the order question's answer a long one, and the order
/// workflow's first step answering at the same length.
tools::WidgetService::Options longOrderAnswer() {
    tools::WidgetService::Options options;
    auto body = json::parse(options.contentBodies.at("en")).as_object();
    // The order question's answer and the workflow's first prompt share one constant, so both
    // long-answer tests compare their text block against longAnswer.
    body["messages"].as_object()["faq.order.body"] = longAnswer;
    body["messages"].as_object()["workflow.track.prompt"] = longAnswer;
    options.contentBodies["en"] = json::serialize(body);
    return options;
}

// Runs the service over the prefilled-handoff content. The helpers below poll the panel by object
// name through the fixture's find.
class HelpScreensTest : public testing::ServicePanelFixture {
protected:
    HelpScreensTest() : ServicePanelFixture(prefilledHandoff()) {}

    // A missing widget counts as not shown rather than failing, so this can sit inside a
    // processEventsUntil poll while the screen is still being built.
    bool shown(const std::string& name) {
        auto* widget = find(name);
        return widget && widget->isVisible();
    }
    /// The buttons of the home help card in order, by what they read out.
    std::vector<std::string> homeRows() {
        // Returns an empty list while the card doesn't exist yet, so polling on its size keeps
        // waiting instead of dereferencing null.
        std::vector<std::string> rows;
        auto* card = find("velmora.widget.home.help-card");
        if (!card)
            return rows;
        // Only direct children without an object name count as rows. The card's named header
        // button is a direct child too and is excluded by its name. Rows are read by accessible
        // name because they carry no object name. Order follows the card's child order.
        for (auto* row : card->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
            if (row->objectName().isEmpty())
                rows.push_back(row->accessibleName().toStdString());
        return rows;
    }
    // Checks that the button exists and is enabled before clicking, and reports the name on
    // failure. A failed ASSERT returns only from this helper, so the calling test goes on
    // afterwards.
    void click(const std::string& name) {
        auto* button = find<QAbstractButton>(name);
        ASSERT_TRUE(button) << name;
        ASSERT_TRUE(button->isEnabled()) << name;
        button->click();
    }
};

TEST_F(HelpScreensTest, SearchesOpensAQuestionAndFollowsAWorkflowIntoAPrefilledConversation) {
    // Each test builds its own view over the fixture's controller at a fixed size. open() then
    // starts loading configuration and content.
    view = std::make_unique<VelmoraWidgetView>(controller, fixtures::experience("en"),
                                               std::make_shared<VelmoraFixedPlatformSettings>());
    view->resize(380, 700);
    view->show();
    controller->open();

    // Home: the contact card and the help card with the two questions above the workflow.
    ASSERT_TRUE(testing::processEventsUntil([&] { return homeRows().size() == 3; }));
    EXPECT_EQ(homeRows(), (std::vector<std::string>{"When are you open?", "Where is my order?",
                                                    "Track an order"}));
    EXPECT_TRUE(shown("velmora.widget.home.contact"));
    // The loading and error placeholders must be gone entirely, not just hidden.
    EXPECT_FALSE(find("velmora.widget.content.loading"));
    EXPECT_FALSE(find("velmora.widget.content.error"));

    // The card's header opens help; every entry is listed for the empty query.
    click("velmora.widget.home.help");
    // The search field appearing marks the help screen as built. Both the question and the
    // workflow are listed while the query is empty.
    ASSERT_TRUE(testing::processEventsUntil([&] { return shown("velmora.widget.help.search"); }));
    EXPECT_TRUE(shown("velmora.widget.help.faq.opening-hours"));
    EXPECT_TRUE(shown("velmora.widget.help.workflow.track-order"));

    // Typing filters at each keystroke, the field keeps what was typed.
    auto* field = find<QLineEdit>("velmora.widget.help.search");
    field->setFocus();
    // The leading space and upper case are deliberate. The controller keeps the query exactly as
    // typed, while the filter is still expected to keep "order-status" and "track-order" and drop
    // "opening-hours".
    QTest::keyClicks(field, " ORDER");
    // Checked with no event processing in between, so the controller must take each keystroke
    // synchronously.
    EXPECT_EQ(controller->helpQuery(), " ORDER");
    ASSERT_TRUE(testing::processEventsUntil(
        [&] { return !find("velmora.widget.help.faq.opening-hours"); }));
    EXPECT_TRUE(shown("velmora.widget.help.faq.order-status"));
    EXPECT_TRUE(shown("velmora.widget.help.workflow.track-order"));
    // The same field, not a rebuilt one, still holds what was typed.
    EXPECT_EQ(find<QLineEdit>("velmora.widget.help.search"), field);
    EXPECT_EQ(field->text(), " ORDER");

    // Appending gives " ORDERzzz", which matches nothing, so the empty state shows. Three
    // Backspaces then return the query to " ORDER".
    QTest::keyClicks(field, "zzz");
    ASSERT_TRUE(testing::processEventsUntil([&] { return shown("velmora.widget.help.empty"); }));
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(field, Qt::Key_Backspace);
    // The question's header reappearing shows that the filter ran again after the deletions.
    ASSERT_TRUE(testing::processEventsUntil(
        [&] { return shown("velmora.widget.help.faq.order-status.header"); }));

    // The question opens with its answer and its action.
    EXPECT_FALSE(find("velmora.widget.help.faq-action.order-status"));
    click("velmora.widget.help.faq.order-status.header");
    ASSERT_TRUE(testing::processEventsUntil(
        [&] { return shown("velmora.widget.help.faq-action.order-status"); }));
    EXPECT_EQ(controller->activeFAQID(), "order-status");
    // The answer is checked through its accessible name, holding the default content's text for
    // this question.
    EXPECT_EQ(find("velmora.widget.help.faq.order-status.answer")->accessibleName().toStdString(),
              "Most orders arrive within five working days.");

    // Its action starts the workflow at its first step and closes the question.
    click("velmora.widget.help.faq-action.order-status");
    // The "missing" option is visible only once the workflow sits at its first step.
    ASSERT_TRUE(testing::processEventsUntil(
        [&] { return shown("velmora.widget.help.workflow-option.missing"); }));
    // activeFAQID is empty once the action has started the workflow, so starting one closes the
    // question.
    EXPECT_FALSE(controller->activeFAQID());
    EXPECT_FALSE(find("velmora.widget.help.faq-action.order-status"));
    EXPECT_EQ(controller->activeWorkflowID(), "track-order");
    EXPECT_EQ(find<QAbstractButton>("velmora.widget.help.workflow-option.shipped")
                  ->accessibleName()
                  .toStdString(),
              "Yes, it shipped");

    // The handoff option opens the conversation with its message in the composer.
    click("velmora.widget.help.workflow-option.missing");
    // The handoff switches the controller to the messages screen. The composer must also be
    // visible before the draft is read.
    ASSERT_TRUE(testing::processEventsUntil([&] {
        return controller->screen() == VelmoraWidgetViewMode::messages &&
               shown("velmora.widget.composer");
    }));
    // The draft equals the prefill's message, resolved from its key, and the workflow has ended.
    EXPECT_EQ(controller->draft(), handoffMessage);
    EXPECT_FALSE(controller->activeWorkflowID());

    // Back on help the search is kept and every card is collapsed.
    controller->setScreen(VelmoraWidgetViewMode::help);
    ASSERT_TRUE(testing::processEventsUntil(
        [&] { return shown("velmora.widget.help.workflow.track-order"); }));
    // Dereferences the field pointer taken before the trip to messages, so the test relies on the
    // help screen's search field living on through it.
    EXPECT_EQ(field->text(), " ORDER");
    // The workflow's options are gone, which is what "collapsed" means for its card.
    EXPECT_FALSE(find("velmora.widget.help.workflow-option.missing"));
}

TEST_F(HelpScreensTest, AFailedContentLoadOffersARetryThatLoadsIt) {
    // Arms a 400 for the content request before the view exists, so the panel's first content load
    // fails.
    service.failNext(400, "bad_request", std::nullopt,
                     tools::FaultScope{"GET", "/api/widget/v1/content", 1});
    view = std::make_unique<VelmoraWidgetView>(controller, fixtures::experience("en"),
                                               std::make_shared<VelmoraFixedPlatformSettings>());
    view->resize(380, 700);
    view->show();
    controller->open();
    ASSERT_TRUE(testing::processEventsUntil([&] { return shown("velmora.widget.content.retry"); }));
    // While the content has failed, no help card is built at all.
    EXPECT_FALSE(find("velmora.widget.home.help-card"));
    click("velmora.widget.content.retry");
    // The retry issues a new content request, and three rows mean it loaded.
    ASSERT_TRUE(testing::processEventsUntil([&] { return homeRows().size() == 3; }));
    EXPECT_FALSE(find("velmora.widget.content.error"));
}

/// The panel on the help screen in an active window, walked with the keyboard.
// ---- Where home and help stand ----

class HomeHelpSpacingTest : public testing::ServicePanelFixture {
protected:
    /// A length measured on the panel beside the length it must be.
    struct Gap {
        // The label is printed with a mismatch, so a failing expectation names what was measured.
        std::string what;
        int measured;
        int expected;
    };

    void show(VelmoraWidgetExperience experience, const std::string& tab,
              const std::string& shown) {
        // Shows the panel through the fixture helper on the given tab. Clicking the tab, waiting
        // for the named widget and then draining events lets layout settle before any geometry is
        // read.
        ASSERT_NO_FATAL_FAILURE(showAtTheKeyboard(std::move(experience), 900, tab));
        click(tab);
        ASSERT_TRUE(testing::processEventsUntil([&] {
            auto* widget = find(shown);
            return widget && widget->isVisible();
        })) << shown;
        testing::drainEvents();
    }
    /// Where `widget` lies on `page`.
    static QRect on(const QWidget& page, const QWidget& widget) {
        // mapTo of the origin gives the widget's top-left in the page's coordinates. The widget's
        // own size is kept, so right() and bottom() are comparable with the page.
        return {widget.mapTo(&page, QPoint()), widget.size()};
    }
    static void expectGaps(const std::vector<Gap>& gaps) {
        // Uses EXPECT, so every wrong gap is reported in one run rather than only the first.
        for (const auto& gap : gaps)
            EXPECT_EQ(gap.measured, gap.expected) << gap.what;
    }
};

TEST_F(HomeHelpSpacingTest, HomeStandsInItsPaddingAndItsRowsAsCloseAsTheCardSetsThem) {
    const auto experience = fixtures::experience("en");
    // The spacing value is truncated to int because geometry is measured in whole pixels.
    const int xs = static_cast<int>(experience.appearance.spacing.xsPx);
    show(experience, "velmora.widget.tab.home", "velmora.widget.home.help-card");
    QWidget* page = find("velmora.widget.home");
    QWidget* card = find("velmora.widget.home.help-card");
    QWidget* header = find("velmora.widget.home.help");
    ASSERT_TRUE(page && card && header);
    std::vector<QWidget*> rows;
    // Rows are the card's visible unnamed direct buttons. They are sorted by y because child order
    // need not match where the layout puts them.
    for (auto* row : card->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
        if (row->objectName().isEmpty() && row->isVisible())
            rows.push_back(row);
    std::ranges::sort(rows, {}, [](const QWidget* row) { return row->y(); });
    // At least two rows are needed to measure the distance between rows.
    ASSERT_GE(rows.size(), 2u);
    const QRect cardOn = on(*page, *card);
    std::vector<Gap> gaps{
        {"the card from the page's leading edge", cardOn.left(), 12},
        {"the card from the page's trailing edge", page->width() - 1 - cardOn.right(), 12},
        {"the header below the card's top", header->y(), 10},
        {"the header from the card's side", header->x(), 10},
        {"the header's height", header->height(), 44},
        {"the first row below the header", rows[0]->y() - header->geometry().bottom() - 1, xs},
    };
    // Stops one before the last row. Each row but the last has its height checked, and the step
    // from one row's top to the next must be a 44-pixel row plus xs. The last row is covered by
    // the card-bottom gap instead.
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
        gaps.push_back({"row " + std::to_string(i) + "'s height", rows[i]->height(), 44});
        gaps.push_back({"rule to rule below row " + std::to_string(i),
                        rows[i + 1]->y() - rows[i]->y(), 44 + xs});
    }
    gaps.push_back({"the last row above the card's bottom",
                    card->height() - 1 - rows.back()->geometry().bottom(), 10});
    expectGaps(gaps);
}

TEST_F(HomeHelpSpacingTest, HelpStandsInItsPaddingWithCardHeadersAsTallAsTheirMinimum) {
    // Runs with two large-spacing values, so padding that follows lgPx can't pass by coinciding
    // with a fixed number.
    for (const double large : {16.0, 24.0}) {
        SCOPED_TRACE(large);
        auto experience = fixtures::experience("en");
        experience.appearance.spacing.lgPx = large;
        const auto& spacing = experience.appearance.spacing;
        show(experience, "velmora.widget.tab.help", "velmora.widget.help.workflow.track-order");
        QWidget* page = find("velmora.widget.help");
        QWidget* field = find("velmora.widget.help.search");
        QWidget* faq = find("velmora.widget.help.faq.order-status");
        QWidget* workflow = find("velmora.widget.help.workflow.track-order");
        ASSERT_TRUE(page && field && faq && workflow);
        // The search row is the field's parent. Its icon is taken as the last direct child that
        // isn't the field.
        QWidget* search = field->parentWidget();
        const QWidget* icon = nullptr;
        for (auto* part : search->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (part != field)
                icon = part;
        ASSERT_TRUE(icon);
        std::vector<QWidget*> cards;
        // The cards are the visible direct children of the question card's parent, sorted by y
        // into on-screen order.
        for (auto* card : faq->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (card->isVisible())
                cards.push_back(card);
        std::ranges::sort(cards, {}, [](const QWidget* card) { return card->y(); });
        // Three cards are needed: two questions and the workflow.
        ASSERT_GE(cards.size(), 3u);
        QWidget* faqHeader = find("velmora.widget.help.faq.order-status.header");
        QWidget* workflowHeader = find("velmora.widget.help.workflow.track-order.header");
        ASSERT_TRUE(faqHeader && workflowHeader);
        // The search row's rectangle in page coordinates. Its top and sides must equal the large
        // spacing under test.
        const QRect searchOn = on(*page, *search);
        std::vector<Gap> gaps{
            {"the search row from the page's top", searchOn.top(), static_cast<int>(large)},
            {"the search row from the page's leading edge", searchOn.left(),
             static_cast<int>(large)},
            {"the search row from the page's trailing edge", page->width() - 1 - searchOn.right(),
             static_cast<int>(large)},
            {"the search row's height", search->height(), 44},
            {"the magnifier inside the search row", icon->x(), static_cast<int>(spacing.mdPx)},
            {"the first card below the search row",
             on(*page, *cards.front()).top() - searchOn.bottom() - 1,
             static_cast<int>(spacing.mdPx)},
            {"the question's header below its card's top", faqHeader->y(),
             static_cast<int>(spacing.xsPx)},
            {"the question's header's height", faqHeader->height(), 44},
            {"the workflow's header's height", workflowHeader->height(), 56},
        };
        // Each gap between consecutive cards must equal mdPx, measured from one card's bottom to
        // the next card's top.
        for (std::size_t i = 0; i + 1 < cards.size(); ++i)
            gaps.push_back({"below card " + std::to_string(i),
                            cards[i + 1]->y() - cards[i]->geometry().bottom() - 1,
                            static_cast<int>(spacing.mdPx)});
        expectGaps(gaps);
        // Drops the view so the next iteration's show() builds a fresh one with the new spacing.
        view.reset();
    }
}

class HelpKeyboardTest : public testing::ServicePanelFixture {
protected:
    // Starts the service with the keyboard help content. The fixture's controller is destroyed and
    // replaced by one that allows the "open-orders" host action and has its own draft store. This
    // happens before any view is built, so every view sees the new controller.
    HelpKeyboardTest() : ServicePanelFixture(testing::helpKeyboardContent()) {
        controller->destroy();
        controller = VelmoraWidgetController::create(
            qtContext.get_executor(), {.client = client,
                                       .hostActionIds = {"open-orders"},
                                       .draftStore = std::make_shared<VelmoraWidgetDraftStore>()});
        // The host action handler does nothing, so each request stays active until the test
        // completes it through completeHostAction.
        controller->setOnHostActionEvent([](const VelmoraEvent&) {});
    }
    void openHelp() {
        ASSERT_NO_FATAL_FAILURE(
            showAtTheKeyboard(fixtures::experience("en"), 900, "velmora.widget.tab.help"));
        // Sets the help screen on the controller as well, then waits until the workflow's header
        // is visible before any focus is placed.
        controller->setScreen(VelmoraWidgetViewMode::help);
        ASSERT_TRUE(testing::processEventsUntil([&] {
            auto* header = find("velmora.widget.help.workflow.track-order.header");
            return header && header->isVisible();
        }));
    }
    static std::string focused() {
        QWidget* widget = QApplication::focusWidget();
        return widget ? widget->objectName().toStdString() : "<none>";
    }
    /// Presses Space on the control with the keyboard and waits for what it does.
    void press(const std::function<bool()>& done) {
        QWidget* widget = QApplication::focusWidget();
        ASSERT_TRUE(widget);
        // Space goes to whatever holds focus, as a user pressing it would. The wait makes the
        // following check see the action's effect.
        QTest::keyClick(widget, Qt::Key_Space);
        ASSERT_TRUE(testing::processEventsUntil(done)) << "after Space on " << focused();
        testing::drainEvents();
    }
};

TEST_F(HelpKeyboardTest, TabWalksTheSearchFieldThenTheCardsThenTheTabBar) {
    openHelp();
    // Starts from the search field with a Tab reason, so focus handling treats it as a keyboard
    // move.
    find("velmora.widget.help.search")->setFocus(Qt::TabFocusReason);
    std::vector<std::string> walked;
    // Four Tabs: past the three card headers and out of the help page to the tab bar's home tab. A
    // closed card adds no stops of its own.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walked.push_back(focused());
    }
    EXPECT_EQ(walked, (std::vector<std::string>{"velmora.widget.help.faq.opening-hours.header",
                                                "velmora.widget.help.faq.order-status.header",
                                                "velmora.widget.help.workflow.track-order.header",
                                                "velmora.widget.tab.home"}));
    // Opening a question adds its action between its header and the next card.
    find("velmora.widget.help.faq.order-status.header")->setFocus(Qt::TabFocusReason);
    // Waits only for the action to exist. The Tabs that follow show it is placed between its
    // header and the next card in the chain.
    press([&] { return find("velmora.widget.help.faq-action.order-status"); });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(focused(), "velmora.widget.help.faq-action.order-status");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(focused(), "velmora.widget.help.workflow.track-order.header");
}

TEST_F(HelpKeyboardTest, EachControlKeepsTheKeyboardThroughItsOwnActionPressedTwice) {
    openHelp();
    const std::string faq = "velmora.widget.help.faq.order-status.header";
    const std::string workflow = "velmora.widget.help.workflow.track-order.header";
    const std::string shipped = "velmora.widget.help.workflow-option.shipped";
    const std::string call = "velmora.widget.help.workflow-option.call";

    // A question opens and closes under the keyboard.
    find(faq)->setFocus(Qt::TabFocusReason);
    // The first press opens the question and the second closes it. Focus must stay on the header
    // both times, although the card's contents change under it.
    press([&] { return controller->activeFAQID() == "order-status"; });
    EXPECT_EQ(focused(), faq);
    press([&] { return !controller->activeFAQID(); });
    EXPECT_EQ(focused(), faq);

    // The workflow's header starts it, then starts it again.
    find(workflow)->setFocus(Qt::TabFocusReason);
    // The first press starts the workflow, shown by the "shipped" option. The second restarts it
    // at its "start" step with focus still on the header.
    press([&] { return find(shipped) && find(shipped)->isVisible(); });
    EXPECT_EQ(focused(), workflow);
    press([&] { return controller->activeWorkflowStepID() == "start"; });
    EXPECT_EQ(focused(), workflow);

    // An option that shows an answer, offered again there.
    find(shipped)->setFocus(Qt::TabFocusReason);
    press([&] { return controller->activeWorkflowStepID() == "shipped-answer"; });
    EXPECT_EQ(focused(), shipped);
    // A second Space on the option that moved the workflow to "shipped-answer" leaves it there.
    // Only events are drained here, since nothing is expected to change.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    testing::drainEvents();
    EXPECT_EQ(controller->activeWorkflowStepID(), "shipped-answer");
    EXPECT_EQ(focused(), shipped);

    // A host action: while it runs the keyboard waits in its card, then comes back to it.
    find(workflow)->setFocus(Qt::TabFocusReason);
    press([&] { return find(call) && find(call)->isVisible(); });
    // Two runs check that focus comes back after a completed host action and again after a second
    // one.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        find(call)->setFocus(Qt::TabFocusReason);
        // While the request is active, the option is disabled and focus waits on the workflow card
        // itself, whose object name has no ".header" suffix.
        press([&] { return controller->activeHostActionRequestId().has_value(); });
        EXPECT_FALSE(find(call)->isEnabled());
        EXPECT_EQ(focused(), "velmora.widget.help.workflow.track-order");
        const auto requestId = controller->activeHostActionRequestId();
        // Completes the active request with its id and the action id, which re-enables the option.
        controller->completeHostAction(
            {*requestId, "open-orders",
             VelmoraHostActionResult{true, VelmoraHostActionStatus::completed, std::nullopt,
                                     std::nullopt, std::nullopt}});
        ASSERT_TRUE(testing::processEventsUntil([&] { return find(call)->isEnabled(); }));
        testing::drainEvents();
        EXPECT_EQ(focused(), call);
    }
}

/// The panel over a service whose configuration answer fails while its help content loads.
class HomeConfigurationTest : public testing::ServicePanelFixture {
protected:
    std::size_t configurationRequests() const {
        // Counts the configuration GETs the service has recorded. The log persists across cases,
        // so callers compare against a baseline.
        return service.requests("GET", "/api/widget/v1/config").size();
    }
};

TEST_F(HomeConfigurationTest, AFailedConfigurationShowsItsFailureOnHomeWithARetryWhereOneMayCure) {
    // Every fault below is scoped to the configuration GET, so the content request is answered
    // normally.
    const tools::FaultScope configuration{"GET", "/api/widget/v1/config"};
    // The service's own answer, spoilt in one place.
    const auto spoilt = [](const std::string& from, const std::string& to) {
        std::string body = tools::WidgetService::defaultConfigurationBody();
        body.replace(body.find(from), from.size(), to);
        return body;
    };
    // The quotes are part of the searched text, so only the JSON string value is replaced.
    const std::string name = "\"Velmora Local\"";
    const std::string surrogate = spoilt(name, "\"Velmora \\ud800\"");
    const std::string badUtf8 = spoilt(name, "\"Velmora \xC3\x28\"");
    const std::string refusedNumber =
        spoilt("\"expectedReplyMinutes\":5", "\"expectedReplyMinutes\":1e300");
    // A prefix cut from the body, which leaves it short of a complete JSON document.
    const std::string truncated = tools::WidgetService::defaultConfigurationBody().substr(0, 40);
    const auto answer = [&](const std::string& body) {
        // The body is captured by value so each case serves its own text. Service and scope are
        // captured by reference and outlive the loop.
        return [&, body] { service.answerNext(200, body, "application/json", configuration); };
    };
    struct Case {
        const char* name;
        std::function<void()> fault;
        bool retryShown;
    };
    // An answer that cannot be read is the service's fault, like a 5xx: the retry is offered.
    const Case cases[] = {
        {"server error", [&] { service.failNext(500, "internal", std::nullopt, configuration); },
         true},
        {"lone surrogate in the name", answer(surrogate), true},
        {"malformed UTF-8 in the name", answer(badUtf8), true},
        {"a number the record refuses", answer(refusedNumber), true},
        {"not JSON", answer(truncated), true},
        {"the integration is refused",
         [&] { service.failNext(403, "integration_disabled", std::nullopt, configuration); },
         false},
    };
    const auto experience = fixtures::experience("en");
    // The warning expected in the error block is the experience's copy for
    // "status.operationFailed".
    const QString warning =
        QString::fromStdString(experience.copy.values().at("status.operationFailed"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The view is dropped before the controller is destroyed. Each case then gets a fresh
        // controller and view, so one failure can't leak into the next.
        view.reset();
        if (controller)
            controller->destroy();
        controller = VelmoraWidgetController::create(
            qtContext.get_executor(),
            {.client = client, .draftStore = std::make_shared<VelmoraWidgetDraftStore>()});
        // The fault is armed before the view is built and open() is called, so the first
        // configuration request meets it.
        c.fault();
        const auto before = configurationRequests();
        view = std::make_unique<VelmoraWidgetView>(
            controller, experience, std::make_shared<VelmoraFixedPlatformSettings>());
        view->resize(380, 700);
        view->show();
        controller->open();

        // Waits until the error block is visible and both the configuration and the content loads
        // have finished, so the checks see the final state.
        ASSERT_TRUE(testing::processEventsUntil([&] {
            auto* block = find("velmora.widget.configuration.error");
            return block && block->isVisible() && !controller->isLoadingConfiguration() &&
                   !controller->content().isLoading;
        }));
        // Exactly one request: a failure is not retried on its own.
        EXPECT_EQ(configurationRequests(), before + 1);
        // The warning is heard once, from the block's label; the block holds it and the retry
        // as separate elements.
        auto* block = find("velmora.widget.configuration.error");
        EXPECT_TRUE(block->accessibleName().isEmpty());
        // Counts every descendant whose accessible name is the warning, which must be exactly one.
        const auto parts = block->findChildren<QWidget*>();
        EXPECT_EQ(
            std::count_if(parts.begin(), parts.end(),
                          [&](const QWidget* part) { return part->accessibleName() == warning; }),
            1);
        EXPECT_FALSE(find("velmora.widget.tabbar.loading")); // nothing is coming
        EXPECT_TRUE(find("velmora.widget.home"));
        auto* retry = find<QAbstractButton>("velmora.widget.configuration.retry");
        // ASSERT, so a retry shown or hidden against the case ends the test rather than clicking a
        // missing button.
        ASSERT_EQ(retry != nullptr, c.retryShown);
        if (!retry)
            continue;
        retry->click();
        // Asked again; the answer brings the tabs, and the failure goes.
        ASSERT_TRUE(testing::processEventsUntil([&] {
            // The messages tab appearing shows the configuration arrived on the retry.
            return find("velmora.widget.tab.messages") && !controller->isLoadingConfiguration();
        }));
        // Two requests since the baseline: the failed one and the retry.
        EXPECT_EQ(configurationRequests(), before + 2);
        EXPECT_FALSE(find("velmora.widget.configuration.error"));
        EXPECT_FALSE(controller->error());
        EXPECT_TRUE(find("velmora.widget.home.contact"));
    }
}

/// The panel over the service's content whose order question has a long answer.
class HelpLongAnswerTest : public testing::ServicePanelFixture {
protected:
    HelpLongAnswerTest() : ServicePanelFixture(longOrderAnswer()) {}

    std::unique_ptr<VelmoraWidgetView> panel(VelmoraColorScheme scheme) {
        // Each call replaces the settings member with reduced motion and the given scheme. The
        // returned view shares the fixture's controller and is owned by the caller.
        settings = std::make_shared<VelmoraFixedPlatformSettings>(
            VelmoraPlatformSettingsValues{.reduceMotion = true, .colorScheme = scheme});
        auto shown =
            std::make_unique<VelmoraWidgetView>(controller, fixtures::experience("en"), settings);
        shown->resize(380, 700);
        shown->show();
        return shown;
    }
    /// Opens the order question on the help screen of a panel at rest.
    void openOrderQuestion() {
        // Opening resumes the visitor's session: the client says it is starting one, asks
        // the service, and says it is idle again once the answer is in, and until then the
        // messages screen shows "Working…" over its empty transcript. That answer lands whenever
        // the client's thread gets to it, so the panel is at rest only once the controller has
        // left a busy state and is idle. (Observers are told before the new value is assigned:
        // what they read is the state being left.)
        bool leftBusy = false;
        // leftBusy latches true the first time a notification finds a non-idle state, so the wait
        // below can't pass before the session resumption has run.
        const auto resuming =
            controller->observe(VelmoraWidgetProperty::loadingState, [&](VelmoraWidgetProperty) {
                leftBusy = leftBusy || controller->loadingState() != VelmoraLoadingState::idle;
            });
        controller->open();
        // Help is offered once the configuration and the content are both in.
        ASSERT_TRUE(testing::processEventsUntil([&] {
            // Requires content, help availability, resolved navigation and a return to idle after
            // being busy. Switching screens earlier could race the resumption's answer.
            return controller->content().snapshot && controller->helpAvailable() &&
                   controller->isInitialNavigationResolved() && leftBusy &&
                   controller->loadingState() == VelmoraLoadingState::idle;
        }));
        controller->setScreen(VelmoraWidgetViewMode::help);
        ASSERT_EQ(controller->screen(), VelmoraWidgetViewMode::help);
        // Toggles only when the question isn't already open, since toggling an open question would
        // close it.
        if (controller->activeFAQID() != "order-status")
            controller->toggleFAQ("order-status");
        ASSERT_TRUE(testing::processEventsUntil([&] {
            auto* answer = find("velmora.widget.help.faq.order-status.answer");
            return answer && answer->isVisible();
        }));
        testing::drainEvents();
    }

    /// Lays the open answer out to its end, as reading it does: a view that kept its answer
    /// through a change has laid out more of it than one just built, and so knows more of its
    /// height.
    static void layOutAnswer(VelmoraWidgetView& shown) {
        auto* answer =
            shown.findChild<detail::TextBlockView*>("velmora.widget.help.faq.order-status.answer");
        // Returns quietly when the answer is absent or hidden, as it is on the home and messages
        // screens.
        if (!answer || !answer->isVisible())
            return;
        // grab() paints the widget on each poll, which drives the lazy layout forward. The block
        // is done once it is complete and the widget is at least as tall as the laid-out text.
        // EXPECT records a timeout and lets the caller continue.
        EXPECT_TRUE(testing::processEventsUntil([&] {
            (void)answer->grab();
            return answer->block().complete() &&
                   answer->height() >= answer->block().laidOutHeight();
        }));
        testing::drainEvents();
    }

    std::shared_ptr<VelmoraFixedPlatformSettings> settings;
};

TEST_F(HelpLongAnswerTest, AnOpenQuestionShowsItsWholeAnswer) {
    view = panel(VelmoraColorScheme::light);
    openOrderQuestion();
    auto* answer = find<detail::TextBlockView>("velmora.widget.help.faq.order-status.answer");
    ASSERT_TRUE(answer);
    // The length check keeps the test meaningful should the constant ever be shortened.
    EXPECT_GT(QString::fromUtf8(longAnswer).size(), 2500);
    EXPECT_EQ(answer->block().text(), QString::fromUtf8(longAnswer));
    // Once laid out to its end, every line lies inside the answer.
    EXPECT_TRUE(testing::processEventsUntil([&] {
        (void)answer->grab();
        // The same paint-and-poll as layOutAnswer: the widget's height must cover all the laid-out
        // text.
        return answer->block().complete() && answer->height() >= answer->block().laidOutHeight();
    }));
}

TEST_F(HelpLongAnswerTest, AWorkflowStepShowsItsWholeText) {
    view = panel(VelmoraColorScheme::light);
    openOrderQuestion();
    // Starts the workflow directly on the controller. Its first step shows the long prompt from
    // longOrderAnswer.
    controller->startWorkflow("track-order", std::nullopt);
    detail::TextBlockView* prompt = nullptr;
    ASSERT_TRUE(testing::processEventsUntil([&] {
        prompt = find<detail::TextBlockView>("velmora.widget.help.workflow.track-order.prompt");
        return prompt && prompt->isVisible();
    }));
    EXPECT_EQ(prompt->block().text(), QString::fromUtf8(longAnswer));
}

TEST_F(HelpLongAnswerTest, APaletteSwitchedAtRunTimeDrawsEachScreenAsOneBuiltInIt) {
    struct Case {
        const char* name;
        VelmoraColorScheme from;
        VelmoraColorScheme to;
    };
    const Case cases[] = {{"light to dark", VelmoraColorScheme::light, VelmoraColorScheme::dark},
                          {"dark to light", VelmoraColorScheme::dark, VelmoraColorScheme::light}};
    // Covers every screen in both directions, since each screen keeps its own widgets through the
    // switch.
    for (const auto screen : {VelmoraWidgetViewMode::home, VelmoraWidgetViewMode::messages,
                              VelmoraWidgetViewMode::help}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.name << ", " << rawValue(screen));
            // Builds the panel in the starting scheme and brings it to rest with the order
            // question open before moving to the screen under test.
            view = panel(c.from);
            openOrderQuestion();
            controller->setScreen(screen);
            testing::drainEvents();
            // Switches the palette on the running panel, then drains events so the restyle is
            // fully applied before painting.
            settings->set({.reduceMotion = true, .colorScheme = c.to});
            testing::drainEvents();
            layOutAnswer(*view);
            const QImage switched = view->grab().toImage();
            // A second panel built in the target scheme over the same controller shows the same
            // state. Both have their answers laid out, so equal images mean the switched view
            // matches one built that way.
            const auto fresh = panel(c.to);
            testing::drainEvents();
            layOutAnswer(*fresh);
            EXPECT_TRUE(switched == fresh->grab().toImage());
            // The fresh panel goes at the end of the iteration, and the switched view is dropped
            // here.
            view.reset();
        }
    }
}

/// The panel on the home screen in an active window, at the keyboard, over settings a test
/// switches at run time.
class HomeKeyboardTest : public testing::ServicePanelFixture {
protected:
    void showHome() {
        // Settings are created here and kept in the member, so tests can switch them while the
        // panel is shown.
        settings = std::make_shared<VelmoraFixedPlatformSettings>(
            VelmoraPlatformSettingsValues{.reduceMotion = true});
        ASSERT_NO_FATAL_FAILURE(showAtTheKeyboard(fixtures::experience("en"), 900,
                                                  "velmora.widget.tab.home", settings));
    }
    /// The control with the keyboard, by its name or, for a home row, what it reads out.
    std::string focused() const {
        QWidget* widget = QApplication::focusWidget();
        if (!widget || !view->isAncestorOf(widget))
            return "<none>";
        return widget->objectName().isEmpty() ? widget->accessibleName().toStdString()
                                              : widget->objectName().toStdString();
    }
    QWidget* control(const std::string& described) {
        // Returns the first descendant whose object name or accessible name matches and which
        // accepts Tab focus. Widgets that share the text but can't take focus are skipped.
        for (auto* widget : view->findChildren<QWidget*>())
            if ((widget->objectName().toStdString() == described ||
                 widget->accessibleName().toStdString() == described) &&
                (widget->focusPolicy() & Qt::TabFocus))
                return widget;
        return nullptr;
    }
    void pressSpace(const std::function<bool()>& done) {
        QWidget* widget = QApplication::focusWidget();
        ASSERT_TRUE(widget);
        QTest::keyClick(widget, Qt::Key_Space);
        ASSERT_TRUE(testing::processEventsUntil(done)) << "after Space on " << focused();
        testing::drainEvents();
    }
    bool retryShown() {
        auto* retry = find("velmora.widget.content.retry");
        // The retry only counts while no load is running, so a wait on it can't pass mid-reload.
        return retry && retry->isVisible() && !controller->content().isLoading;
    }

    std::shared_ptr<VelmoraFixedPlatformSettings> settings;
};

TEST_F(HomeKeyboardTest, EachControlKeepsTheKeyboardThroughAPaletteAndATextScaleSwitch) {
    ASSERT_NO_FATAL_FAILURE(showHome());
    // A focusable "Track an order" row means the content is in and home's rows are built.
    ASSERT_TRUE(testing::processEventsUntil([&] { return control("Track an order"); }));
    struct Restyle {
        const char* name;
        VelmoraPlatformSettingsValues values;
    };
    // The last restyle returns to light at scale 1, so each control starts from the default look.
    const Restyle restyles[] = {
        {"dark", {.reduceMotion = true, .colorScheme = VelmoraColorScheme::dark}},
        {"text scale 1.3", {.reduceMotion = true, .textScale = 1.3}},
        {"back to light at scale 1", {.reduceMotion = true}},
    };
    // Covers the contact button, the help card's header and two home rows. Rows are named by what
    // they read out, since they have no object name.
    for (const std::string name : {"velmora.widget.home.contact", "velmora.widget.home.help",
                                   "When are you open?", "Track an order"}) {
        SCOPED_TRACE(name);
        QWidget* widget = control(name);
        ASSERT_TRUE(widget);
        widget->setFocus(Qt::TabFocusReason);
        for (const auto& restyle : restyles) {
            SCOPED_TRACE(restyle.name);
            settings->set(restyle.values);
            testing::drainEvents();
            // After every restyle the same control must still hold focus, checked by name through
            // focused().
            EXPECT_EQ(focused(), name);
        }
    }
}

TEST_F(HomeKeyboardTest, TryAgainKeepsTheKeyboardWhetherTheReloadFailsOrSucceeds) {
    const tools::FaultScope content{"GET", "/api/widget/v1/content", 1};
    // Arms a 400 for the content load before home is shown, so the first load fails and offers the
    // retry.
    service.failNext(400, "bad_request", std::nullopt, content);
    ASSERT_NO_FATAL_FAILURE(showHome());
    ASSERT_TRUE(testing::processEventsUntil([&] { return retryShown(); }));
    find("velmora.widget.content.retry")->setFocus(Qt::TabFocusReason);

    // Failing again, the warning comes back with the keyboard on its retry.
    service.failNext(400, "bad_request", std::nullopt, content);
    // Waits for both the retry and a content error, so the check runs after the failed reload has
    // settled.
    pressSpace([&] { return retryShown() && controller->content().error; });
    EXPECT_EQ(focused(), "velmora.widget.content.retry");

    // Loaded, the column's first control takes it, and Tab goes on from there.
    pressSpace([&] { return control("Track an order") && !find("velmora.widget.content.error"); });
    // Once loaded, focus moves to the column's first control, and one Tab goes on to the help
    // card's header.
    EXPECT_EQ(focused(), "velmora.widget.home.contact");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(focused(), "velmora.widget.home.help");
}

} // namespace
} // namespace velmora
