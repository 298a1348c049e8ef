// A host window shows the widget modally, pushed and embedded over the real client, which talks
// to the local widget service: a message goes out and the assistant's answer comes back, and
// closing keeps the draft.
#include "platform/qt_child.hpp"
#include "ui/service_client_fixture.hpp"
#include "views/transcript/message_text_view.hpp"

#include "fixtures.hpp"
#include "ui/controller/controller_test_support.hpp"
#include "ui/ui_test_support.hpp"
#include "velmora/stores.hpp"
#include "velmora/transport.hpp"
#include "velmora/ui/qt_main_executor.hpp"
#include "velmora/ui/widget_hosting.hpp"
#include "widget_service.hpp"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace detail;

// Picks how each test run shows the widget; modal and push map onto a host presentation, while
// embedded is placed in the window's layout and activated instead.
enum class HostMode { modal, push, embedded };

// Gives each mode the name used both as the test-name suffix and in the per-mode account name, so
// runs never share a draft file; the final return is reached only by a value outside the three
// enumerators.
std::string modeName(HostMode mode) {
    switch (mode) {
    case HostMode::modal:
        return "modal";
    case HostMode::push:
        return "push";
    case HostMode::embedded:
        return "embedded";
    }
    return "";
}

class HostedWidgetServiceTest : public ::testing::TestWithParam<HostMode>,
                                protected testing::ServiceClientFixture {
protected:
    // An account of its own per mode: the shared draft file is keyed by it.
    HostedWidgetServiceTest() : ServiceClientFixture({}, "hosting-" + modeName(GetParam())) {
        // Builds the host window: a margin-free layout holding a navigation stack with one page of
        // the host's own, which push mode covers and which the test later expects to be the
        // stack's only page again.
        auto* layout = makeQtChild<QVBoxLayout>(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        stack = makeQtChild<VelmoraWidgetNavigationStack>(&window);
        layout->addWidget(stack);
        auto* home = makeQtChild<QWidget>();
        stack->push(home);
        window.resize(400, 720);
        window.show();
    }
    // Destroys the widget first, then pumps events until its controller is gone, because cancelled
    // work still completes on later turns of the Qt executor; only then is the client stopped.
    ~HostedWidgetServiceTest() override {
        std::weak_ptr<VelmoraWidgetController> weak;
        if (VelmoraWidgetViewController* widget = vc.data()) {
            weak = widget->widgetController();
            destroyQtChild(widget);
        }
        // If the widget was already gone, `weak` stays empty and counts as expired, so this
        // returns at once.
        testing::processEventsUntil([&] { return weak.expired(); });
        stopClient();
    }

    // Looks up a descendant of the widget by object name and returns null if there is none; `vc`
    // must already be set.
    template <class T = QWidget> T* find(const std::string& name) {
        return vc->findChild<T*>(QString::fromStdString(name));
    }
    // A message counts only when it is in the controller's list and a bubble named after its id is
    // also drawn.
    bool hasBubbleBy(const std::string& author) {
        for (const auto& m : vc->widgetController()->messages())
            if (m.authorKind == author && find("velmora.widget.message-bubble." + m.id))
                return true;
        return false;
    }
    // Waits until the composer exists, is visible and is no longer read-only before typing; a
    // failed ASSERT here leaves only this helper, not the test.
    void type(const std::string& text) {
        VelmoraMessageTextView* input = nullptr;
        ASSERT_TRUE(testing::processEventsUntil([&] {
            input = find<VelmoraMessageTextView>("velmora.widget.message");
            return input && input->isVisible();
        }));
        ASSERT_TRUE(testing::processEventsUntil([&] { return !input->isReadOnly(); }));
        input->setFocus();
        QTest::keyClicks(input, QString::fromStdString(text));
    }

    // Declared before the window and widgets, so it is destroyed after them and the executor
    // outlives their pending work.
    VelmoraQtExecutionContext qtContext;
    QWidget window;
    VelmoraWidgetNavigationStack* stack = nullptr;
    QPointer<VelmoraWidgetViewController> vc;
    /// A member: an embedded widget is still dismissed when the fixture removes it.
    int dismissed = 0;
};

TEST_P(HostedWidgetServiceTest, SendsAMessageGetsTheAnswerAndClosingKeepsTheDraft) {
    auto* widget = makeQtChild<VelmoraWidgetViewController>(
        qtContext.get_executor(), VelmoraWidgetViewControllerOptions{
                                      .client = client,
                                      .experience = fixtures::experience("en"),
                                      .settings = std::make_shared<VelmoraFixedPlatformSettings>(),
                                      .parent = &window});
    vc = widget;
    // Counts every host dismissal; the end of the test checks this count per mode.
    widget->setOnHostDismissed([this] { ++dismissed; });
    switch (GetParam()) {
    case HostMode::modal:
        widget->show(&window, VelmoraWidgetHostPresentation::modal, true);
        break;
    case HostMode::push:
        widget->show(stack->top(), VelmoraWidgetHostPresentation::push, true);
        break;
    case HostMode::embedded:
        window.layout()->addWidget(widget);
        widget->show();
        widget->activateEmbeddedHost();
        break;
    }
    // Kept as a shared pointer so the controller can still be queried after the widget closes.
    const auto controller = widget->widgetController();
    EXPECT_TRUE(controller->isOpen());

    // The tab exists only once the panel is built, so the test waits for it before clicking.
    ASSERT_TRUE(testing::processEventsUntil([&] { return find("velmora.widget.tab.messages"); }));
    find<QAbstractButton>("velmora.widget.tab.messages")->click();
    type("Hello from the host");
    auto* send = find<QAbstractButton>("velmora.widget.send");
    ASSERT_TRUE(send);
    ASSERT_TRUE(testing::processEventsUntil([&] { return send->isEnabled(); }));
    send->click();
    // The customer's bubble must appear first; the assistant's answer then has to arrive from the
    // service.
    ASSERT_TRUE(testing::processEventsUntil([&] { return hasBubbleBy("customer"); }));
    ASSERT_TRUE(testing::processEventsUntil([&] { return hasBubbleBy("ai"); }));
    EXPECT_FALSE(find("velmora.widget.error"));
    // Automation finds the transcript and the hosted screen each under a name of its own.
    const auto screens = vc->findChildren<QWidget*>("velmora.widget.screen");
    ASSERT_EQ(screens.size(), 1);
    EXPECT_TRUE(qobject_cast<QAbstractScrollArea*>(screens.front()));
    EXPECT_EQ(find("velmora.widget.host.screen"), &widget->widgetScreen());
    // Each session POST whose body holds the text adds one, so exactly one means the message went
    // out once and was not resent.
    std::size_t carried = 0;
    for (const auto& request : service.requests("POST", "/api/widget/v1/sessions"))
        carried += request.bodyText().find("Hello from the host") != std::string::npos;
    EXPECT_EQ(carried, 1u);

    // Something typed and not sent survives closing, in the composer and in the draft file.
    type("Still thinking");
    EXPECT_EQ(controller->draft(), "Still thinking");
    // Embedded hosts close by hiding; the others close through the host, with `true` passed as the
    // second argument.
    if (GetParam() == HostMode::embedded)
        widget->setEmbeddedVisible(false);
    else
        widget->close(true);
    testing::drainEvents();
    EXPECT_FALSE(controller->isOpen());
    EXPECT_FALSE(widget->isVisible());
    // Hiding an embedded widget closes it without dismissing it; closing a modal or pushed one
    // dismisses it exactly once.
    EXPECT_EQ(dismissed, GetParam() == HostMode::embedded ? 0 : 1);
    EXPECT_EQ(controller->draft(), "Still thinking");
    // The draft store is keyed by the client, so the text must also be found on disk under this
    // run's account.
    const auto stored = VelmoraWidgetDraftStore::shared()->state(*client);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->text, "Still thinking");
    // Closing a pushed widget pops it, leaving only the host's home page.
    if (GetParam() == HostMode::push)
        EXPECT_EQ(stack->count(), 1);
}

INSTANTIATE_TEST_SUITE_P(EachMode, HostedWidgetServiceTest,
                         ::testing::Values(HostMode::modal, HostMode::push, HostMode::embedded),
                         [](const auto& info) { return modeName(info.param); });

/// The host window of a host that builds its widget from named options only.
class NamedOptionsServiceTest : public ::testing::Test, protected testing::ServiceClientFixture {
protected:
    // Uses one fixed account and a parentless layout that `setLayout` hands to the window.
    NamedOptionsServiceTest() : ServiceClientFixture({}, "hosting-named-options") {
        window.setLayout(makeQtChild<QVBoxLayout>());
        window.resize(400, 720);
        window.show();
    }
    ~NamedOptionsServiceTest() override { stopClient(); }

    VelmoraQtExecutionContext qtContext;
    QWidget window;
};

TEST_F(NamedOptionsServiceTest, AWidgetBuiltFromTheClientAndTheDesignConverses) {
    std::weak_ptr<VelmoraWidgetController> weak;
    {
        // A stack object without a parent: adding it to the layout reparents it to the window, and
        // its own destructor at the block's end detaches it, so the window never deletes it a
        // second time.
        VelmoraWidgetViewController widget(
            qtContext.get_executor(),
            {.client = client,
             .experience = fixtures::experience("en"),
             .settings = std::make_shared<VelmoraFixedPlatformSettings>()});
        weak = widget.widgetController();
        window.layout()->addWidget(&widget);
        widget.show();
        widget.activateEmbeddedHost();
        const auto controller = widget.widgetController();
        ASSERT_TRUE(controller->isOpen());
        // Sending is possible only after navigation is ready, so the draft is set and sent after
        // this wait.
        ASSERT_TRUE(testing::processEventsUntil([&] { return controller->navigationReady(); }));
        controller->setDraft("Hello from named options");
        controller->send();
        // True once any message written by the assistant is present.
        const auto answered = [&] {
            for (const auto& message : controller->messages())
                if (message.authorKind == "ai")
                    return true;
            return false;
        };
        ASSERT_TRUE(testing::processEventsUntil(answered));
        EXPECT_FALSE(controller->error());
        std::size_t carried = 0;
        for (const auto& request : service.requests("POST", "/api/widget/v1/sessions"))
            carried += request.bodyText().find("Hello from named options") != std::string::npos;
        EXPECT_EQ(carried, 1u);
    }
    // The controller may outlive the widget while cancelled work drains, so the test pumps events
    // until it expires.
    testing::processEventsUntil([&] { return weak.expired(); });
}

} // namespace
} // namespace velmora
