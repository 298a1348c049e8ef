// The panel's views: the transcript keeps its rows, and the whole panel over the real client and
// the local widget service.
#include "platform/qt_child.hpp"
#include "ui/service_client_fixture.hpp"
#include "views/panel/composer.hpp"
#include "views/panel/panel_buttons.hpp"
#include "views/panel/screen_fade.hpp"
#include "views/panel/tab_bar.hpp"
#include "views/shared/styled_button.hpp"
#include "views/transcript/message_row.hpp"
#include "views/transcript/message_text_view.hpp"
#include "views/transcript/transcript.hpp"
#include "views/transcript/transcript_rows.hpp"

#include "fixtures.hpp"
#include "ui/controller/controller_test_support.hpp"
#include "ui/ui_test_support.hpp"
#include "velmora/json_file_stores.hpp"
#include "velmora/stores.hpp"
#include "velmora/transport.hpp"
#include "velmora/ui/qt_main_executor.hpp"
#include "velmora/ui/widget_view.hpp"
#include "widget_service.hpp"

#include <QAccessible>
#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

namespace velmora {
namespace {

using namespace detail;

std::vector<VelmoraMessage> conversation(std::size_t count) {
    std::vector<VelmoraMessage> messages;
    for (std::size_t i = 0; i < count; ++i)
        messages.push_back(
            fixtures::message("m" + std::to_string(i), i % 2 ? "inbound" : "outbound",
                              i % 2 ? "ai" : "customer", "Message number " + std::to_string(i)));
    return messages;
}

struct TranscriptFixture {
    VelmoraWidgetExperience experience = fixtures::experience("en");
    std::shared_ptr<VelmoraPlatformSettings> settings =
        std::make_shared<VelmoraFixedPlatformSettings>();
    TranscriptView view{nullptr, experience, settings};
    std::optional<VelmoraWidgetAvailability> availability;
    std::optional<VelmoraSnapshot> snapshot;

    TranscriptFixture() { view.resize(380, 600); }

    void apply(const std::vector<VelmoraMessage>& messages,
               VelmoraLoadingState loading = VelmoraLoadingState::idle,
               std::optional<VelmoraError> error = std::nullopt) {
        const PanelContext context{experience};
        TranscriptState state{
            transcriptModel({messages, availability, false, loading, snapshot, error.has_value()},
                            context),
            messages,
            std::nullopt,
            error ? std::optional(errorRowModel(*error, false, context)) : std::nullopt,
            snapshot,
            loading,
            false,
            false,
            1,
            context.font(12, VelmoraTextStyle::footnote),
            VelmoraColor{},
            VelmoraColor{}};
        view.apply(state);
    }
};

TEST(TranscriptViewTest, AppendingOneMessageBuildsOneRowAndKeepsTheOthers) {
    TranscriptFixture f;
    f.view.show();
    auto messages = conversation(1000);
    f.apply({});
    f.apply(messages);
    // Opened at the newest message (the scroll there is animated): only the rows around it
    // have widgets.
    ASSERT_TRUE(testing::processEventsUntil([&] {
        QWidget* last = f.view.itemWidget("m999");
        return last && last->geometry().bottom() + 1 == f.view.viewport()->height();
    }));
    testing::drainEvents();
    const int built = f.view.rowBuilds();
    EXPECT_LT(f.view.liveRowCount(), 60);
    std::vector<std::pair<std::string, QWidget*>> before;
    for (const auto& m : messages)
        if (QWidget* row = f.view.itemWidget(m.id))
            before.emplace_back(m.id, row);
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(before.back().first, "m999");

    messages.push_back(fixtures::message("m1000", "inbound", "ai", "One more"));
    f.apply(messages, VelmoraLoadingState::waitingForAssistant);
    ASSERT_TRUE(testing::processEventsUntil([&] {
        QWidget* last = f.view.itemWidget("m1000");
        return last && last->geometry().bottom() + 1 == f.view.viewport()->height();
    }));
    EXPECT_EQ(f.view.rowBuilds(), built + 1);
    for (const auto& [id, row] : before)
        if (QWidget* now = f.view.itemWidget(id))
            ASSERT_EQ(now, row) << id;
    // The newest message is the scroll target, also with the loading row below it.
    EXPECT_EQ(f.view.lastScrollTarget(), "m1000");
    EXPECT_EQ(f.view.keys().back(), "loading");

    // A message whose content changes keeps its row.
    QWidget* edited = f.view.itemWidget("m999");
    ASSERT_TRUE(edited);
    messages[999].bodyText = "Edited";
    f.apply(messages, VelmoraLoadingState::waitingForAssistant);
    testing::drainEvents();
    EXPECT_EQ(f.view.itemWidget("m999"), edited);
    EXPECT_EQ(f.view.rowBuilds(), built + 1);
}

TEST(TranscriptViewTest, AnEmptyTranscriptThatIsBusyHasNoScrollTargetAndDoesNotFail) {
    TranscriptFixture f;
    f.apply({});
    f.apply({}, VelmoraLoadingState::startingSession);
    EXPECT_FALSE(f.view.lastScrollTarget());
    EXPECT_EQ(f.view.keys(), std::vector<std::string>{"working"});
    EXPECT_TRUE(f.view.findChild<QWidget*>("velmora.widget.loading"));

    // An error row replaces nothing and shows the retry only when it may cure.
    f.apply({}, VelmoraLoadingState::idle,
            VelmoraError(VelmoraErrorCode::http, 501, std::nullopt, "Not implemented"));
    auto* row = f.view.itemWidget("error");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->objectName(), "velmora.widget.error");
    EXPECT_FALSE(row->findChild<QWidget*>("velmora.widget.retry"));
}

TEST(TranscriptViewTest, TheAvailabilityCardIsReadAsOneElementWithBothSentences) {
    const auto experience = fixtures::experience("en");
    const auto model =
        availabilityCardModel(fixtures::availability(VelmoraWidgetAvailabilityState::busy, 20,
                                                     VelmoraWidgetReplyExpectationSource::sla),
                              PanelContext{experience});
    ASSERT_TRUE(model && !model->status.empty() && !model->reply.empty());
    QWidget host;
    auto* card = makeQtChild<AvailabilityCardView>(*model, &host);
    host.resize(380, 200);
    card->resize(380, card->heightForWidth(380));
    host.show();
    testing::drainEvents();
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(card);
    ASSERT_TRUE(element);
    EXPECT_EQ(element->text(QAccessible::Name).toStdString(), model->status + " " + model->reply);
    // Its sentences are not reached again on their own.
    EXPECT_EQ(element->childCount(), 0);
}

/// The largest difference of one colour channel between `image` and `color`.
int differenceFrom(const QImage& image, QColor color) {
    int most = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            most =
                std::max({most, std::abs(p.red() - color.red()),
                          std::abs(p.green() - color.green()), std::abs(p.blue() - color.blue())});
        }
    return most;
}

/// The panel over a scripted client, shown on Home with a conversation waiting in Messages.
struct ScriptedPanel {
    explicit ScriptedPanel(VelmoraWidgetExperience experience,
                           VelmoraPlatformSettingsValues values = {})
        : settings(std::make_shared<VelmoraFixedPlatformSettings>(values)) {
        controller->applyInitialNavigation(VelmoraWidgetViewMode::home, std::nullopt);
        view = std::make_unique<VelmoraWidgetView>(controller, std::move(experience), settings);
        view->resize(380, 700);
        view->show();
        controller->open();
        EXPECT_TRUE(testing::processEventsUntil([&] { return client->openSubscriptions() > 0; }));
        client->emit(event::snapshot{testing::snapshotWithMessages(40)});
        EXPECT_TRUE(testing::processEventsUntil([&] {
            auto* tab = view->findChild<QAbstractButton*>("velmora.widget.tab.messages");
            return controller->messages().size() == 40 && tab && tab->isVisible() &&
                   tab->isEnabled();
        }));
        testing::drainEvents();
    }
    ~ScriptedPanel() {
        view.reset();
        controller->destroy();
        testing::drainEvents();
    }
    /// What the window shows now, as its pending updates leave its backing store.
    QImage onScreen(const QRect& area) {
        QCoreApplication::processEvents();
        return view->screen()->grabWindow(view->winId()).toImage().copy(area);
    }

    VelmoraQtExecutionContext qtContext;
    std::shared_ptr<testing::ScriptedWidgetClient> client =
        std::make_shared<testing::ScriptedWidgetClient>();
    std::shared_ptr<VelmoraWidgetController> controller = VelmoraWidgetController::create(
        qtContext.get_executor(), {.client = client,
                                   .configurationLoaded = true,
                                   .navigation = VelmoraWidgetNavigation{true, true},
                                   .draftStore = std::make_shared<VelmoraWidgetDraftStore>()});
    std::shared_ptr<VelmoraFixedPlatformSettings> settings;
    std::unique_ptr<VelmoraWidgetView> view;
};

TEST(PanelLifecycleTest, TheMotionPolicyRunsOnlyWhileTheSceneIsActive) {
    VelmoraQtExecutionContext qtContext;
    auto controller = VelmoraWidgetController::create(
        qtContext.get_executor(), {.client = std::make_shared<testing::ScriptedWidgetClient>(),
                                   .configurationLoaded = true,
                                   .navigation = VelmoraWidgetNavigation{true, true},
                                   .draftStore = std::make_shared<VelmoraWidgetDraftStore>()});
    {
        VelmoraWidgetView view(controller, fixtures::experience("en"),
                               std::make_shared<VelmoraFixedPlatformSettings>());
        view.resize(380, 700);
        // Shown into a minimised window: mounted, but the scene is not active yet.
        view.showMinimized();
        testing::drainEvents();
        EXPECT_TRUE(controller->isMounted());
        EXPECT_FALSE(view.runtimePolicy().isStarted());
        // The window comes back: now it runs.
        view.setWindowState(Qt::WindowNoState);
        testing::drainEvents();
        EXPECT_TRUE(view.runtimePolicy().isStarted());
        view.setWindowState(Qt::WindowMinimized);
        testing::drainEvents();
        EXPECT_FALSE(view.runtimePolicy().isStarted());
    }
    controller->destroy();
    testing::drainEvents();
}

TEST(PanelScreenChangeTest, TheNewScreenFadesInFromTheSurfaceNotThePreviousScreen) {
    struct Case {
        const char* tab;
        const char* screen;
    };
    const auto experience = fixtures::experience("en", VelmoraWidgetColorMode::light);
    const QColor surface(QString::fromStdString(experience.appearance.light.surface));
    ScriptedPanel panel(experience);
    auto& view = *panel.view;
    auto* content = view.findChild<QStackedWidget*>("velmora.widget.content");
    ASSERT_TRUE(content);
    const auto* fade = view.findChild<detail::ScreenFade*>();
    ASSERT_TRUE(fade);
    for (const auto& c : {Case{"velmora.widget.tab.messages", "velmora.widget.screen"},
                          Case{"velmora.widget.tab.home", "velmora.widget.home"}}) {
        SCOPED_TRACE(c.screen);
        ASSERT_TRUE(view.navigationAnimation());
        const QImage previous = panel.onScreen(content->geometry());
        view.findChild<QAbstractButton*>(c.tab)->click();
        ASSERT_TRUE(testing::processEventsUntil(
            [&] { return content->currentWidget()->objectName() == c.screen; }));
        // The composer comes and goes with Messages: the content area changes its height.
        const QRect area = content->geometry();
        const QRect shared(QPoint(0, 0), area.size().boundedTo(previous.size()));
        // The fade starts from the bare surface: nothing of the previous screen is left.
        const QImage start = panel.onScreen(area);
        EXPECT_NE(start.copy(shared), previous.copy(shared));
        EXPECT_LE(differenceFrom(start, surface), 24);
        // Then the new screen shows through more and more, at the end whole, and stays.
        int shown = differenceFrom(start, surface);
        QImage last = start;
        // A loaded machine can paint two frames of a running fade alike: the fade's end is
        // its veil gone, then one picture that no longer changes.
        ASSERT_TRUE(testing::processEventsUntil([&] {
            const QImage now = panel.onScreen(area);
            EXPECT_GE(differenceFrom(now, surface), shown);
            shown = differenceFrom(now, surface);
            const bool still = now == last;
            last = now;
            return still && !fade->isVisible();
        }));
        EXPECT_GT(differenceFrom(panel.onScreen(area), surface), 96);
    }
}

TEST(PanelSchemeTest, WhatQtDrawsItselfTakesTheDesignsScheme) {
    using Mode = VelmoraWidgetColorMode;
    struct Case {
        const char* name;
        Mode mode;
        VelmoraColorScheme system;
        bool dark;
    };
    const Case cases[] = {
        {"dark design on a light desktop", Mode::dark, VelmoraColorScheme::light, true},
        {"system design on a dark desktop", Mode::system, VelmoraColorScheme::dark, true},
        {"light design on a dark desktop", Mode::light, VelmoraColorScheme::dark, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPanel panel(fixtures::experience("en", c.mode),
                            {.reduceMotion = true, .colorScheme = c.system});
        panel.view->findChild<QAbstractButton*>("velmora.widget.tab.messages")->click();
        auto* transcript = panel.view->findChild<TranscriptView*>();
        ASSERT_TRUE(transcript);
        QScrollBar* bar = transcript->verticalScrollBar();
        ASSERT_TRUE(testing::processEventsUntil([&] { return bar->isVisible(); }));
        testing::drainEvents();
        // The scroll bar's groove and handle: most of it in the scheme's shades (its arrows
        // take the text colour).
        const QImage picture = bar->grab().toImage();
        std::vector<int> lightness;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                lightness.push_back(picture.pixelColor(x, y).lightness());
        std::nth_element(lightness.begin(), lightness.begin() + lightness.size() / 2,
                         lightness.end());
        const int median = lightness[lightness.size() / 2];
        if (c.dark)
            EXPECT_LT(median, 96);
        else
            EXPECT_GT(median, 160);
        // Selected text stands out in the design's own colours.
        const auto& colors = c.dark ? fixtures::experience("en").appearance.dark
                                    : fixtures::experience("en").appearance.light;
        const QPalette palette = transcript->palette();
        EXPECT_EQ(palette.color(QPalette::Highlight),
                  QColor(QString::fromStdString(colors.accent)));
        EXPECT_EQ(palette.color(QPalette::HighlightedText),
                  QColor(QString::fromStdString(colors.onAccent)));
    }
}

/// The panel on a controller over the real client, which talks to the local widget service.
class PanelEndToEndTest : public testing::ServicePanelFixture {
protected:
    std::vector<VelmoraMessage> customerMessages(const std::string& text) const {
        std::vector<VelmoraMessage> found;
        for (const auto& m : controller->messages())
            if (m.authorKind == "customer" && m.bodyText == text)
                found.push_back(m);
        return found;
    }
    /// Waits for the bubble of the first message by `author` after `after` messages, answering
    /// its id.
    std::optional<std::string> waitForBubble(const std::string& author, std::size_t after) {
        std::optional<std::string> id;
        testing::processEventsUntil([&] {
            const auto& messages = controller->messages();
            for (std::size_t i = after; i < messages.size(); ++i)
                if (messages[i].authorKind == author &&
                    find("velmora.widget.message-bubble." + messages[i].id)) {
                    id = messages[i].id;
                    return true;
                }
            return false;
        });
        return id;
    }
    void typeAndSend(const std::string& text) {
        auto* input = find<VelmoraMessageTextView>("velmora.widget.message");
        ASSERT_TRUE(input);
        ASSERT_TRUE(testing::processEventsUntil([&] { return !input->isReadOnly(); }));
        input->setFocus();
        QTest::keyClicks(input, QString::fromStdString(text));
        EXPECT_EQ(controller->draft(), text);
        auto* send = find<QAbstractButton>("velmora.widget.send");
        ASSERT_TRUE(send);
        ASSERT_TRUE(testing::processEventsUntil([&] { return send->isEnabled(); }));
        send->click();
    }
};

TEST_F(PanelEndToEndTest, SendsAMessageShowsTheReplyThenRetriesAFailedSendOnce) {
    view = std::make_unique<VelmoraWidgetView>(controller, fixtures::experience("en"),
                                               std::make_shared<VelmoraFixedPlatformSettings>());
    view->resize(380, 700);
    view->show();
    EXPECT_TRUE(controller->isMounted());
    controller->open();

    // The configuration offers messages and help: the tabs replace the working indicator.
    ASSERT_TRUE(testing::processEventsUntil([&] { return find("velmora.widget.tab.messages"); }));
    EXPECT_TRUE(find("velmora.widget.tab.home"));
    EXPECT_TRUE(find("velmora.widget.tab.help"));
    find<QAbstractButton>("velmora.widget.tab.messages")->click();
    ASSERT_TRUE(testing::processEventsUntil([&] {
        return controller->screen() == VelmoraWidgetViewMode::messages &&
               find("velmora.widget.composer") && find("velmora.widget.composer")->isVisible();
    }));
    EXPECT_TRUE(find<QAbstractButton>("velmora.widget.tab.messages")->isChecked());

    // The first message starts the session; the customer's bubble, then the assistant's.
    typeAndSend("Hello from the panel");
    const auto customer = waitForBubble("customer", 0);
    ASSERT_TRUE(customer);
    const auto reply = waitForBubble("ai", 1);
    ASSERT_TRUE(reply);
    // Each step arrives on its own turn of the GUI thread: every check waits for its state.
    EXPECT_TRUE(testing::processEventsUntil(
        [&] { return controller->draft().empty() && !find("velmora.widget.error"); }));

    // The service fails the next message: the error row offers a retry.
    service.failNext(503, "service_unavailable", std::nullopt,
                     tools::FaultScope{"POST", "/api/widget/v1/sessions/s_"});
    const std::size_t before = controller->messages().size();
    typeAndSend("Where is my order?");
    ASSERT_TRUE(testing::processEventsUntil([&] {
        auto* retry = find<QAbstractButton>("velmora.widget.retry");
        return retry && retry->isEnabled();
    }));
    EXPECT_TRUE(find("velmora.widget.error"));
    ASSERT_TRUE(controller->error());
    EXPECT_EQ(controller->error()->status(), 503);
    // The client stays reconnecting until the retry (its loading state comes as an event of
    // its own, maybe after the failure); the transcript waits for the visitor without a
    // spinner.
    EXPECT_TRUE(testing::processEventsUntil([&] {
        return controller->loadingState() == VelmoraLoadingState::reconnecting &&
               !find("velmora.widget.loading");
    }));
    EXPECT_EQ(controller->loadingState(), VelmoraLoadingState::reconnecting);
    EXPECT_FALSE(find("velmora.widget.loading"));
    EXPECT_TRUE(find<QAbstractButton>("velmora.widget.retry"));
    EXPECT_TRUE(customerMessages("Where is my order?").empty());

    find<QAbstractButton>("velmora.widget.retry")->click();
    ASSERT_TRUE(testing::processEventsUntil([&] {
        return customerMessages("Where is my order?").size() == 1 &&
               find("velmora.widget.message-bubble." +
                    customerMessages("Where is my order?").front().id);
    }));
    // Its answer arrives too, and the message is still there once.
    ASSERT_TRUE(waitForBubble("ai", before + 1));
    EXPECT_EQ(customerMessages("Where is my order?").size(), 1u);
    EXPECT_TRUE(testing::processEventsUntil([&] { return !find("velmora.widget.error"); }));
    std::size_t accepted = 0;
    for (const auto& request : service.requests("POST", "/api/widget/v1/sessions/s_"))
        accepted += request.bodyText().find("Where is my order?") != std::string::npos;
    EXPECT_EQ(accepted, 2u); // the failed attempt and the retry of the same stored message

    // Hiding the panel closes the controller.
    view->hide();
    EXPECT_FALSE(controller->isOpen());
}

TEST_F(PanelEndToEndTest, TryAgainHandsTheKeyboardToTheMessageInputAndBackWhenItFailsAgain) {
    ASSERT_NO_FATAL_FAILURE(
        showAtTheKeyboard(fixtures::experience("en"), 700, "velmora.widget.tab.messages"));
    controller->setScreen(VelmoraWidgetViewMode::messages);
    ASSERT_TRUE(testing::processEventsUntil([&] {
        return find("velmora.widget.message") && find("velmora.widget.message")->isVisible();
    }));
    typeAndSend("Hello from the panel");
    ASSERT_TRUE(waitForBubble("ai", 0));

    const auto focused = [] {
        QWidget* widget = QApplication::focusWidget();
        return widget ? widget->objectName().toStdString() : std::string("<none>");
    };
    // A retry button shown and enabled, other than `gone` (the one of the last failure).
    const auto failedRetry = [&](QPointer<QAbstractButton> gone = {}) {
        return testing::processEventsUntil([&] {
            auto* retry = find<QAbstractButton>("velmora.widget.retry");
            return !gone && retry && retry->isVisible() && retry->isEnabled();
        });
    };
    // Two sends fail, so Try again is pressed twice.
    for (int i = 0; i < 2; ++i)
        service.failNext(503, "service_unavailable", std::nullopt,
                         tools::FaultScope{"POST", "/api/widget/v1/sessions/s_"});
    typeAndSend("Where is my order?");
    ASSERT_TRUE(failedRetry());
    testing::drainEvents();
    for (int press = 0; press < 2; ++press) {
        SCOPED_TRACE(press);
        // The transcript comes before the composer: back from the input is the retry, and on
        // from the retry is the input.
        auto* input = find("velmora.widget.message");
        input->setFocus(Qt::TabFocusReason);
        QTest::keyClick(input, Qt::Key_Backtab);
        ASSERT_EQ(focused(), "velmora.widget.retry");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(focused(), "velmora.widget.message");
        QTest::keyClick(input, Qt::Key_Backtab);

        QPointer<QAbstractButton> pressed = find<QAbstractButton>("velmora.widget.retry");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        EXPECT_EQ(focused(), "velmora.widget.message");
        if (press == 0) {
            // Failed again before the visitor moved on: back on Try again, as home's is.
            ASSERT_TRUE(failedRetry(pressed));
            testing::drainEvents();
            EXPECT_EQ(focused(), "velmora.widget.retry");
        }
    }
    ASSERT_TRUE(testing::processEventsUntil([&] {
        return customerMessages("Where is my order?").size() == 1 && !find("velmora.widget.error");
    }));
    testing::drainEvents();
    EXPECT_EQ(focused(), "velmora.widget.message");
}

} // namespace
} // namespace velmora
