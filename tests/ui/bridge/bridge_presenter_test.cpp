// The presenter that cross-platform hosts drive with an option dictionary: presenting,
// embedding and closing, one widget per window, and stale preparations that must not attach.
#include "platform/qt_child.hpp"
#include "ui/service_client_fixture.hpp"
#include "views/transcript/message_text_view.hpp"

#include "ui/controller/controller_test_support.hpp"
#include "ui/ui_test_support.hpp"
#include "velmora/stores.hpp"
#include "velmora/transport.hpp"
#include "velmora/ui/qt_main_executor.hpp"
#include "velmora/ui/widget_bridge_presenter.hpp"
#include "velmora/ui/widget_hosting.hpp"
#include "velmora/ui/widget_locale_catalog.hpp"
#include "widget_service.hpp"

#include <QAbstractButton>
#include <QTest>
#include <QVBoxLayout>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace velmora {
namespace {

using namespace detail;
using Dictionary = VelmoraHostDictionary;
using Presenter = VelmoraWidgetBridgePresenter;

/// How one present or embed ended.
struct Outcome {
    // done is set by the completion callback only; finish polls it.
    bool done = false;
    // failure stays null when the operation succeeded.
    std::exception_ptr failure;

    /// The `VelmoraError` it failed with, as "code: message"; "ok" when it succeeded.
    std::string text() const {
        if (!failure)
            return "ok";
        // The stored exception is rethrown so it can be classified by type.
        try {
            std::rethrow_exception(failure);
        } catch (const VelmoraError& e) {
            // Every VelmoraError expected here must have no status set.
            EXPECT_FALSE(e.status());
            // rawValue turns the code into the text seen in the expectations, such as "network" in
            // "network: offline".
            return std::string(rawValue(e.code())) + ": " + e.message();
        } catch (const std::exception& e) {
            // Any other exception is tagged "other:", so it can never match an expected
            // VelmoraError text.
            return std::string("other: ") + e.what();
        }
    }
};

/// A host window with a navigation stack holding one page of its own, a second window, and
/// presenters over scripted clients. The service's appearance can be held back by a gate.
class PresenterFixture : public ::testing::Test {
protected:
    // Builds the host window: a zero-margin layout, a navigation stack, and one page of the
    // window's own. Both windows are shown and events drained, so tests start from visible
    // windows; the "host not in a shown window" case depends on that.
    PresenterFixture() {
        auto* layout = makeQtChild<QVBoxLayout>(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        stack = makeQtChild<VelmoraWidgetNavigationStack>(&window);
        layout->addWidget(stack);
        home = makeQtChild<QWidget>();
        // home is the only page, and tests check that the stack returns to exactly {home} after
        // each close.
        stack->push(home);
        window.resize(420, 720);
        window.show();
        otherWindow.resize(420, 720);
        otherWindow.show();
        drain();
    }
    ~PresenterFixture() override {
        // Installed factories are process-wide; none may outlive a test.
        Presenter::uninstallVoiceFactory();
        // closeAll runs before the final drain, so the deletions it requests are processed while
        // the executor still exists.
        closeAll();
        drain();
    }

    /// Closes every presented widget and waits until its controller, and the client work it
    /// still holds, is gone.
    void closeAll() {
        // Weak pointers are taken before closing, because close clears presentedHost and they are
        // then the only way to tell when each controller is gone.
        std::vector<std::weak_ptr<VelmoraWidgetController>> controllers;
        for (const auto& presenter : presenters)
            if (auto* vc = presenter->presentedHost())
                controllers.push_back(vc->widgetController());
        for (const auto& presenter : presenters)
            presenter->close(false);
        // Dropping the fixture's strong references lets presenters with nothing left to do be
        // destroyed.
        presenters.clear();
        // Cancelling the gate wakes any appearance load still waiting on it. Without this, a held
        // load would keep its controller alive for the timer's full hour.
        gate.cancel();
        // Deletions and cancelled work complete on later turns; the executor must outlive them.
        testing::processEventsUntil([&] {
            for (const auto& weak : controllers)
                if (!weak.expired())
                    return false;
            return true;
        });
    }

    // Each presenter runs on the Qt executor, counts its closings in the fixture's counters, and
    // is recorded so closeAll can close it.
    std::shared_ptr<Presenter> makePresenter() {
        auto presenter = Presenter::create(qtContext.get_executor(),
                                           std::make_shared<VelmoraFixedPlatformSettings>());
        presenter->setOnModalClosed([this] { ++modalClosed; });
        presenter->setOnEmbeddedClosed([this] { ++embeddedClosed; });
        presenters.push_back(presenter);
        return presenter;
    }

    // A scripted client that is ready to present by default. Navigation is set (one case removes
    // it to get "Widget navigation configuration is missing"), content loads empty, and appearance
    // returns the fixture's member object.
    std::shared_ptr<testing::ScriptedWidgetClient> makeClient(const std::string& identity) {
        auto client = std::make_shared<testing::ScriptedWidgetClient>(identity);
        client->navigation = VelmoraWidgetNavigation{true, true};
        client->workspaceName = "Acme";
        client->onLoadWidgetContent = []() -> boost::asio::awaitable<VelmoraWidgetContentSnapshot> {
            co_return VelmoraWidgetContentSnapshot{};
        };
        client->onLoadWidgetAppearance = [this]() -> boost::asio::awaitable<JSONValue::Object> {
            // While holdAppearance is set, the load waits on the gate. as_tuple turns the
            // cancellation into a returned value instead of an exception, so the coroutine goes on
            // to return the appearance once released.
            if (holdAppearance)
                co_await gate.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
            co_return appearance;
        };
        return client;
    }

    // The outcome is shared with the completion callback through a shared_ptr, so the callback can
    // still write to it after this helper returns.
    std::shared_ptr<Outcome> present(Presenter& presenter, Dictionary options, QWidget* from,
                                     const std::string& identity = "presenter") {
        auto outcome = std::make_shared<Outcome>();
        presenter.present(makeClient(identity), std::move(options), from,
                          [outcome](std::exception_ptr failure) {
                              outcome->done = true;
                              outcome->failure = failure;
                          });
        return outcome;
    }
    // Same as present, but mounts into container under parent. The client identity defaults to a
    // different string from present's.
    std::shared_ptr<Outcome> embed(Presenter& presenter, Dictionary options, QWidget* container,
                                   QWidget* parent, const std::string& identity = "embedded") {
        auto outcome = std::make_shared<Outcome>();
        presenter.embed(makeClient(identity), std::move(options), container, parent,
                        [outcome](std::exception_ptr failure) {
                            outcome->done = true;
                            outcome->failure = failure;
                        });
        return outcome;
    }
    // Waits for the completion callback, then drains once more so any deletions caused by the
    // ending have happened before the result is read. A timeout fails the expectation and returns
    // the outcome as it stands.
    std::string finish(const std::shared_ptr<Outcome>& outcome) {
        EXPECT_TRUE(testing::processEventsUntil([&] { return outcome->done; }));
        drain();
        return outcome->text();
    }
    /// One turn, and the deletions the widgets asked for (which the event loop of a running
    /// application performs as it returns, and `processEvents` does not).
    static void drain() {
        testing::drainEvents();
        // Deferred deletes are only delivered when asked for by name; processEvents alone leaves
        // them queued.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void release() {
        // The flag is cleared before cancelling, so loads started later do not wait on a timer
        // that would only end after an hour.
        holdAppearance = false;
        gate.cancel();
    }

    VelmoraQtExecutionContext qtContext;
    QWidget window;
    QWidget otherWindow;
    VelmoraWidgetNavigationStack* stack = nullptr;
    QWidget* home = nullptr;
    // A one-hour timer never fires within a test; only cancel, from release or closeAll, ends a
    // wait on it.
    boost::asio::steady_timer gate{qtContext.get_executor(), std::chrono::hours(1)};
    bool holdAppearance = false;
    // The appearance every scripted client returns unless a case replaces its loader.
    JSONValue::Object appearance = {{"mode", "light"}};
    std::vector<std::shared_ptr<Presenter>> presenters;
    int modalClosed = 0;
    int embeddedClosed = 0;
};

using BridgePresenterTest = PresenterFixture;

TEST_F(BridgePresenterTest, PresentsWhatTheOptionsAskAndClosesOnce) {
    auto presenter = makePresenter();
    // Wrapped options: locale, screen and a title that must override the catalogue's.
    const Dictionary options{
        {"widget", Dictionary{{"locale", "de"}, {"view", "messages"}, {"title", "Hilfe-Team"}}}};
    EXPECT_EQ(finish(present(*presenter, options, &window)), "ok");

    // QPointer goes null when the widget is deleted, which the last check relies on.
    QPointer<VelmoraWidgetViewController> vc = presenter->presentedHost();
    ASSERT_TRUE(vc);
    EXPECT_TRUE(vc->isVisible());
    // A modal presentation is its own top-level window, not a child of the host.
    EXPECT_TRUE(vc->isWindow());
    EXPECT_EQ(vc->hostPresentation(), VelmoraWidgetHostPresentation::modal);
    // Once the completion callback has fired, nothing is left in flight.
    EXPECT_FALSE(presenter->isPresentationInFlight());
    const auto& controller = *vc->widgetController();
    EXPECT_TRUE(controller.isOpen());
    EXPECT_EQ(controller.screen(), VelmoraWidgetViewMode::messages);
    // The design was resolved in the options' locale, with the host's title over it.
    EXPECT_EQ(vc->experience().locale, "de");
    EXPECT_EQ(vc->experience().copy.values().at("panel.title"), "Hilfe-Team");
    // Keys the options do not override keep the catalogue's German text.
    EXPECT_EQ(vc->experience().copy.values().at("nav.help"), "Hilfe");

    presenter->close(false);
    drain();
    // The presenter's own close reports the modal closing exactly once.
    EXPECT_EQ(modalClosed, 1);
    EXPECT_FALSE(presenter->presentedHost());
    // A widget that left the screen is deleted.
    EXPECT_FALSE(vc);
}

TEST_F(BridgePresenterTest, HostSideDismissalReportsOnceAndFreesThePresenter) {
    auto presenter = makePresenter();
    ASSERT_EQ(finish(present(*presenter, {}, &window)), "ok");
    QPointer<VelmoraWidgetViewController> vc = presenter->presentedHost();
    ASSERT_TRUE(vc);
    // The qualified call runs QWidget::close itself, as a window close from outside would, not
    // through the presenter.
    vc->QWidget::close(); // the user closes the widget's window
    drain();
    // The closing is reported through the widget, and the widget is deleted after the drain.
    EXPECT_EQ(modalClosed, 1);
    EXPECT_FALSE(vc);
    // Closing afterwards reports nothing more; a new presentation is possible.
    presenter->close(false);
    EXPECT_EQ(modalClosed, 1);
    // The dismissed presentation no longer reserves the presenter or the window.
    EXPECT_EQ(finish(present(*presenter, {}, &window)), "ok");
}

// Where the design sends the widget, from a page inside the host's navigation stack or from a
// window without one.
TEST_F(BridgePresenterTest, DesignNavigationChoosesHowToPresent) {
    // A shown window with no navigation stack, for the push case that must fail.
    QWidget plainWindow;
    plainWindow.resize(300, 300);
    plainWindow.show();
    drain();
    const std::string push = "unsupported: Widget push presentation requires a navigation "
                             "controller host.";
    // fromStack chooses home (inside the stack) or plainWindow as the origin. A mode of nullopt
    // means the case must fail.
    struct Case {
        const char* name;
        Dictionary navigation;
        bool fromStack;
        std::string outcome;
        std::optional<VelmoraWidgetHostPresentation> mode;
    } cases[] = {
        {"no navigation", {}, true, "ok", VelmoraWidgetHostPresentation::modal},
        {"modal and dismiss",
         {{"presentation", "modal"}, {"closeBehavior", "dismiss"}},
         true,
         "ok",
         VelmoraWidgetHostPresentation::modal},
        {"push alone means push and pop",
         {{"presentation", "push"}},
         true,
         "ok",
         VelmoraWidgetHostPresentation::push},
        {"push without a stack",
         {{"presentation", "push"}, {"closeBehavior", "pop"}},
         false,
         push,
         std::nullopt},
        {"modal with pop",
         {{"presentation", "modal"}, {"closeBehavior", "pop"}},
         true,
         "unsupported: Widget navigation presentation and close behavior are incompatible.",
         std::nullopt},
        {"hidden close",
         {{"presentation", "modal"}, {"closeBehavior", "hidden"}},
         true,
         "unsupported: Widget hidden close behavior is unsupported by the native host.",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto presenter = makePresenter();
        Dictionary options;
        // With no navigation, no "platform" key is sent at all, which gives the default modal
        // presentation.
        if (!c.navigation.empty())
            options.set("platform", Dictionary{{"navigation", c.navigation}});
        EXPECT_EQ(finish(present(*presenter, options, c.fromStack ? home : &plainWindow)),
                  c.outcome);
        if (c.mode) {
            ASSERT_TRUE(presenter->presentedHost());
            EXPECT_EQ(presenter->presentedHost()->hostPresentation(), *c.mode);
            // A push puts the presented host on top of the host's own stack.
            if (*c.mode == VelmoraWidgetHostPresentation::push)
                EXPECT_EQ(stack->top(), presenter->presentedHost());
        } else {
            // Nothing attached, nothing left in flight.
            EXPECT_FALSE(presenter->presentedHost());
            EXPECT_FALSE(presenter->isPresentationInFlight());
            // A failed presentation pushes nothing; home is still the only page.
            EXPECT_EQ(stack->count(), 1);
        }
        presenter->close(false);
        drain();
        // After each case's close, even a pushed widget has left the stack.
        EXPECT_EQ(stack->pages(), std::vector<QWidget*>{home});
    }
}

TEST_F(BridgePresenterTest, FailuresLeaveNothingBehind) {
    // Never shown, so it belongs to no active window.
    QWidget hidden;
    struct Case {
        const char* name;
        Dictionary options;
        QWidget* from;
        std::function<void(testing::ScriptedWidgetClient&)> script;
        std::string outcome;
    } cases[] = {
        {"options",
         {{"locale", "fr"}},
         &window,
         nullptr,
         "field-invalid: Unsupported widget locale."},
        {"host not in a shown window",
         {},
         &hidden,
         nullptr,
         "invalid-config: Velmora widget presenter is not attached to a window."},
        {"no host at all",
         {},
         nullptr,
         nullptr,
         "invalid-config: Velmora widget presenter is not attached to a window."},
        {"no widget navigation",
         {},
         &window,
         [](auto& client) { client.navigation = std::nullopt; },
         "invalid-config: Widget navigation configuration is missing."},
        {"the service's appearance fails",
         {},
         &window,
         [](auto& client) {
             // The throw comes before any suspension. The unreachable co_return is still what
             // makes the lambda a coroutine returning an awaitable.
             client.onLoadWidgetAppearance = []() -> boost::asio::awaitable<JSONValue::Object> {
                 throw testing::velmoraError(VelmoraErrorCode::network, "offline");
                 co_return JSONValue::Object{};
             };
         },
         "network: offline"},
        {"something other than a VelmoraError",
         {},
         &window,
         [](auto& client) {
             // A foreign exception from the service is not passed through; the host gets a generic
             // invalid-config VelmoraError instead.
             client.onLoadWidgetAppearance = []() -> boost::asio::awaitable<JSONValue::Object> {
                 throw std::runtime_error("boom");
                 co_return JSONValue::Object{};
             };
         },
         "invalid-config: Widget appearance or presentation options are invalid."},
        {"the service's design has a stray key",
         {},
         &window,
         [](auto& client) {
             // The service's design passes the same key check as the host's options, with its path
             // rooted at "appearance".
             client.onLoadWidgetAppearance = []() -> boost::asio::awaitable<JSONValue::Object> {
                 co_return JSONValue::Object{{"light", JSONValue::Object{}}};
             };
         },
         "field-invalid: Unknown widget option: appearance.light"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto presenter = makePresenter();
        // The client is built here rather than in present, so the case's script can change it
        // first.
        auto client = makeClient(c.name);
        if (c.script)
            c.script(*client);
        auto outcome = std::make_shared<Outcome>();
        presenter->present(client, c.options, c.from, [outcome](std::exception_ptr failure) {
            outcome->done = true;
            outcome->failure = failure;
        });
        EXPECT_EQ(finish(outcome), c.outcome);
        EXPECT_FALSE(presenter->presentedHost());
        EXPECT_FALSE(presenter->isPresentationInFlight());
        // No view controller may be left under the window, not even a hidden one.
        EXPECT_TRUE(window.findChildren<VelmoraWidgetViewController*>().empty());
        // The presenter is free again.
        EXPECT_EQ(finish(present(*presenter, {}, &window)), "ok");
        presenter->close(false);
        drain();
    }
}

TEST_F(BridgePresenterTest, AnEmptyClientIsRefusedBeforeAnythingIsReserved) {
    auto* container = makeQtChild<QWidget>(&window);
    window.layout()->addWidget(container);
    container->show();
    drain();
    using Done = std::function<void(std::exception_ptr)>;
    // Null pointers of both client types reach the separate present and embed overloads for each.
    const std::shared_ptr<VelmoraWidgetClient> noWidgetClient;
    const std::shared_ptr<VelmoraClient> noClient;
    const struct Case {
        const char* name;
        std::function<void(Presenter&, Done)> start;
    } cases[] = {
        {"present", [&](Presenter& p, Done done) { p.present(noWidgetClient, {}, &window, done); }},
        {"present, the SDK's client",
         [&](Presenter& p, Done done) { p.present(noClient, {}, &window, done); }},
        {"embed",
         [&](Presenter& p, Done done) { p.embed(noWidgetClient, {}, container, &window, done); }},
        {"embed, the SDK's client",
         [&](Presenter& p, Done done) { p.embed(noClient, {}, container, &window, done); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto presenter = makePresenter();
        auto outcome = std::make_shared<Outcome>();
        c.start(*presenter, [outcome](std::exception_ptr failure) {
            outcome->done = true;
            outcome->failure = failure;
        });
        // All four are refused with the same message before any reservation: nothing is in flight
        // and nothing is shown.
        EXPECT_EQ(finish(outcome), "invalid-config: client is required.");
        EXPECT_FALSE(presenter->isPresentationInFlight());
        EXPECT_FALSE(presenter->presentedHost());
        EXPECT_TRUE(window.findChildren<VelmoraWidgetViewController*>().empty());
        EXPECT_EQ(finish(present(*presenter, {}, &window)), "ok");
        presenter->close(false);
        drain();
    }
}

TEST_F(BridgePresenterTest, TheSharedPresenterIsOneLivePresenterWhoseCallbacksCanBeWrapped) {
    // shared() hands back the same instance each time. It is not in the fixture's list, so this
    // test closes it itself.
    const auto shared = Presenter::shared();
    ASSERT_TRUE(shared);
    EXPECT_EQ(Presenter::shared(), shared);
    // Live like any other: an installed voice factory reaches it.
    Presenter::installVoiceFactory(
        [](std::shared_ptr<VelmoraWidgetClient>, VelmoraWidgetVoiceSettings)
            -> boost::asio::awaitable<std::shared_ptr<VelmoraVoiceCapability>> {
            co_return nullptr;
        });
    EXPECT_TRUE(shared->voiceFactory());

    // A wrapper reads the callback set before it and calls it from its own.
    std::vector<std::string> heard;
    shared->setOnModalClosed([&] { heard.push_back("modal"); });
    shared->setOnEmbeddedClosed([&] { heard.push_back("embedded"); });
    // The init-capture copies the callback that is set now, before setOnModalClosed replaces it,
    // so the wrapper can call it after its own work.
    shared->setOnModalClosed([&, earlier = shared->onModalClosed()] {
        heard.push_back("wrapper");
        earlier();
    });
    shared->setOnEmbeddedClosed([&, earlier = shared->onEmbeddedClosed()] {
        heard.push_back("wrapper");
        earlier();
    });
    // The container sits in otherWindow and is sized by hand, since that window has no layout.
    auto* container = makeQtChild<QWidget>(&otherWindow);
    container->resize(300, 400);
    container->show();
    drain();
    ASSERT_EQ(finish(present(*shared, {}, &otherWindow)), "ok");
    shared->close(false);
    drain();
    ASSERT_EQ(finish(embed(*shared, {}, container, &otherWindow)), "ok");
    shared->close(false);
    drain();
    // Each close runs its wrapper first and then the callback that was wrapped.
    EXPECT_EQ(heard, (std::vector<std::string>{"wrapper", "modal", "wrapper", "embedded"}));
    // Both callbacks are cleared so the long-lived shared presenter keeps no lambda that refers to
    // this test's local heard.
    shared->setOnModalClosed(nullptr);
    shared->setOnEmbeddedClosed(nullptr);
    EXPECT_FALSE(shared->onModalClosed());
}

TEST_F(BridgePresenterTest, StalePreparationsNeverAttach) {
    auto presenter = makePresenter();
    // Holding the appearance keeps the first presentation in flight.
    holdAppearance = true;

    // A second present while the first loads is refused at once.
    auto first = present(*presenter, {}, &window);
    // One drain lets the first presentation start and reach the gate.
    drain();
    EXPECT_TRUE(presenter->isPresentationInFlight());
    EXPECT_EQ(finish(present(*presenter, {}, &window)),
              "request-in-progress: Velmora widget is already presented.");

    // Closing while it loads cancels it: nothing appears, nothing is reported.
    presenter->close(false);
    release();
    EXPECT_EQ(finish(first), "session-expired: Velmora widget presentation was cancelled.");
    EXPECT_FALSE(presenter->presentedHost());
    EXPECT_TRUE(window.findChildren<VelmoraWidgetViewController*>().empty());
    // Nothing was shown, so no closing is reported.
    EXPECT_EQ(modalClosed, 0);

    // A later presentation is not disturbed by the one that was cancelled.
    EXPECT_EQ(finish(present(*presenter, {}, &window)), "ok");
    EXPECT_TRUE(presenter->presentedHost());
}

TEST_F(BridgePresenterTest, OneWidgetPerWindow) {
    auto first = makePresenter();
    auto second = makePresenter();
    holdAppearance = true;
    // The first presenter reserves window while its appearance is held.
    auto loading = present(*first, {}, &window);
    drain();
    // home lies inside window's stack, so it counts as the same scene, and the second presenter is
    // refused there.
    EXPECT_EQ(finish(present(*second, {}, home)),
              "request-in-progress: A Velmora widget already owns this scene.");
    // Another window is free.
    auto elsewhere = present(*second, {}, &otherWindow);
    release();
    EXPECT_EQ(finish(loading), "ok");
    EXPECT_EQ(finish(elsewhere), "ok");
    // A modal host is parented to the window it was presented from.
    EXPECT_EQ(first->presentedHost()->parentWidget(), &window);
    EXPECT_EQ(second->presentedHost()->parentWidget(), &otherWindow);

    // Once the first closes, its window takes a widget of another presenter.
    auto third = makePresenter();
    EXPECT_EQ(finish(present(*third, {}, &window)),
              "request-in-progress: A Velmora widget already owns this scene.");
    // The window is freed by close itself: the next present is started before any drain.
    first->close(false);
    EXPECT_EQ(finish(present(*third, {}, &window)), "ok");
}

// A Qt host connects to the closings as signals: each is emitted once, after its callback,
// beside the dismissed widget's own signal.
TEST_F(BridgePresenterTest, QtSignalsFollowEachClosing) {
    auto presenter = makePresenter();
    std::vector<std::string> heard;
    // Each slot reads the counter, which shows the callback has already run by the time the signal
    // is emitted.
    QObject::connect(presenter.get(), &Presenter::modalClosed, [&] {
        heard.push_back("modal closed after " + std::to_string(modalClosed) + " callback");
    });
    QObject::connect(presenter.get(), &Presenter::embeddedClosed, [&] {
        heard.push_back("embedded closed after " + std::to_string(embeddedClosed) + " callback");
    });
    // Every presentation has a new host, so the dismissed signal is connected again after each
    // present.
    const auto followDismissal = [&] {
        QObject::connect(presenter->presentedHost(), &VelmoraWidgetViewController::dismissed,
                         [&] { heard.push_back("dismissed"); });
    };

    ASSERT_EQ(finish(present(*presenter, {}, &window)), "ok");
    followDismissal();
    // A user close: the presenter's closing comes first, then the widget's dismissal.
    presenter->presentedHost()->QWidget::close(); // the user closes the widget's window
    drain();
    ASSERT_EQ(finish(present(*presenter, {}, &window)), "ok");
    followDismissal();
    // The presenter's close: the widget's dismissal comes first, then the presenter's closing.
    presenter->close(false);
    drain();
    auto* container = makeQtChild<QWidget>(&window);
    window.layout()->addWidget(container);
    container->show();
    drain();
    // No dismissal slot is connected for the embedded widget, so only the presenter's signal is
    // heard.
    ASSERT_EQ(finish(embed(*presenter, {}, container, &window)), "ok");
    presenter->close(false);
    drain();

    // The user's closing reaches the presenter through the widget, which tells its own
    // followers after; the presenter's close lets the widget go first.
    const std::vector<std::string> expected = {
        "modal closed after 1 callback",
        "dismissed",
        "dismissed",
        "modal closed after 2 callback",
        "embedded closed after 1 callback",
    };
    EXPECT_EQ(heard, expected);
}

TEST_F(BridgePresenterTest, EmbedsFillingTheContainerAndReportsEachClosingOnce) {
    auto* container = makeQtChild<QWidget>(&window);
    window.layout()->addWidget(container);
    container->show();
    drain();

    auto presenter = makePresenter();
    ASSERT_EQ(finish(embed(*presenter, {{"view", "messages"}}, container, &window)), "ok");
    QPointer<VelmoraWidgetViewController> vc = presenter->presentedHost();
    ASSERT_TRUE(vc);
    EXPECT_EQ(vc->parentWidget(), container);
    EXPECT_TRUE(vc->isVisible());
    // The host covers the whole of its container.
    EXPECT_EQ(vc->geometry(), container->rect());
    const auto controller = vc->widgetController();
    EXPECT_TRUE(controller->isOpen());

    // Hidden and shown again: closed (draft kept), then open again.
    controller->updateDraft("half-written");
    // Hiding closes the controller but keeps the draft, which comes back when it is shown again.
    presenter->setEmbeddedVisible(false);
    EXPECT_FALSE(vc->isVisible());
    EXPECT_FALSE(controller->isOpen());
    presenter->setEmbeddedVisible(true);
    EXPECT_TRUE(vc->isVisible());
    EXPECT_TRUE(controller->isOpen());
    EXPECT_EQ(controller->draft(), "half-written");

    // The presenter's close reports once; the widget goes.
    presenter->close(false);
    drain();
    EXPECT_EQ(embeddedClosed, 1);
    EXPECT_FALSE(vc);
    EXPECT_EQ(modalClosed, 0);

    // A host that deletes the embedded widget itself is reported once too.
    ASSERT_EQ(finish(embed(*presenter, {}, container, &window)), "ok");
    VelmoraWidgetViewController* child = presenter->presentedHost();
    // The host deletes the embedded widget directly. The presenter still reports it once, and the
    // later close reports nothing more.
    destroyQtChild(child);
    drain();
    EXPECT_EQ(embeddedClosed, 2);
    EXPECT_FALSE(presenter->presentedHost());
    presenter->close(false);
    EXPECT_EQ(embeddedClosed, 2);
}

TEST_F(BridgePresenterTest, EmbedNeedsAContainerAttachedToItsParent) {
    auto* container = makeQtChild<QWidget>(&window);
    window.layout()->addWidget(container);
    container->show();
    // stranger is no ancestor of the container, and hiddenWindow is never shown.
    QWidget stranger;
    QWidget hiddenWindow;
    auto* hiddenContainer = makeQtChild<QWidget>(&hiddenWindow);
    drain();

    const std::string detached =
        "invalid-config: Embedded widget container must be attached to its parent controller.";
    struct Case {
        const char* name;
        QWidget* container;
        QWidget* parent;
        std::string outcome;
    } cases[] = {
        {"container outside the parent", container, &stranger, detached},
        {"no container", nullptr, &window, detached},
        {"window not shown", hiddenContainer, &hiddenWindow,
         "invalid-config: Embedded widget requires an active host scene."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto presenter = makePresenter();
        // Each case fails at once and leaves nothing presented.
        EXPECT_EQ(finish(embed(*presenter, {}, c.container, c.parent)), c.outcome);
        EXPECT_FALSE(presenter->presentedHost());
    }

    // A container taken out of its parent, or destroyed, while the widget is prepared gets no
    // widget, and the host is told the same.
    const struct Detach {
        const char* name;
        // The pointer is taken by reference so the destroying detach can change target itself; the
        // later check on target depends on this.
        std::function<void(QWidget*&)> detach;
    } detaches[] = {
        {"taken out of its parent", [&](QWidget*& taken) { taken->setParent(&stranger); }},
        {"destroyed", [](QWidget*& taken) { destroyQtChild(taken); }},
    };
    for (const auto& d : detaches) {
        SCOPED_TRACE(d.name);
        auto* target = makeQtChild<QWidget>(&window);
        window.layout()->addWidget(target);
        target->show();
        drain();
        auto presenter = makePresenter();
        // The load is held so the detach happens between the start and the mount.
        holdAppearance = true;
        auto loading = embed(*presenter, {}, target, &window);
        drain();
        d.detach(target);
        // The held load resumes only after the container was moved or destroyed, and must then
        // refuse to mount.
        release();
        EXPECT_EQ(finish(loading),
                  "invalid-config: Embedded widget host detached before mounting.");
        EXPECT_FALSE(presenter->presentedHost());
        EXPECT_FALSE(presenter->isPresentationInFlight());
        drain();
        // Only a target that still exists is checked for a stray widget and then removed.
        if (target) {
            EXPECT_TRUE(target->findChildren<VelmoraWidgetViewController*>().empty());
            destroyQtChild(target);
        }
    }
}

TEST_F(BridgePresenterTest, HostActionsReachOnlyTheActionsTheWidgetWasGiven) {
    auto presenter = makePresenter();
    const auto handler =
        [](VelmoraHostActionRequest) -> boost::asio::awaitable<VelmoraHostActionResult> {
        co_return VelmoraHostActionResult{};
    };
    // The handler is registered per action id, before any widget exists.
    presenter->setHostActionHandler(handler, "open-cart");
    ASSERT_EQ(finish(present(*presenter,
                             {{"hostActionIds", VelmoraHostValue::Array{"open-cart", "track"}}},
                             &window)),
              "ok");
    const auto& controller = *presenter->presentedHost()->widgetController();
    // Installed before the widget existed, and passed on to it.
    EXPECT_TRUE(controller.isHostActionAvailable("open-cart"));
    // An action is available only when it is both among the configured ids and has a handler.
    EXPECT_FALSE(controller.isHostActionAvailable("track"));
    // A handler added while the widget is live reaches it at once.
    presenter->setHostActionHandler(handler, "track");
    EXPECT_TRUE(controller.isHostActionAvailable("track"));
    // An action the widget was not configured with stays the presenter's own.
    presenter->setHostActionHandler(handler, "refund");
    EXPECT_FALSE(controller.isHostActionAvailable("refund"));
    // A null handler removes the action from the live widget.
    presenter->setHostActionHandler(nullptr, "open-cart");
    EXPECT_FALSE(controller.isHostActionAvailable("open-cart"));
}

TEST_F(BridgePresenterTest, AnswersHostActionCompletionsAsText) {
    auto presenter = makePresenter();
    const std::string completion =
        R"({"operation":"complete-host-action","requestId":"har_0123456789abcdef0123456789abcdef",)"
        R"("actionId":"open-cart","result":{"ok":true,"status":"completed"}})";
    // Operations this method does not handle, and text that does not parse, give nullopt, which
    // means not handled.
    EXPECT_EQ(presenter->performLocalOperation(R"({"operation":"other"})"), std::nullopt);
    EXPECT_EQ(presenter->performLocalOperation("not json"), std::nullopt);
    // A well-formed completion with nothing pending gives {"completed":false}.
    EXPECT_EQ(presenter->performLocalOperation(completion), R"({"completed":false})");
    ASSERT_EQ(finish(present(*presenter, {{"hostActionIds", VelmoraHostValue::Array{"open-cart"}}},
                             &window)),
              "ok");
    // Nothing is pending under that request.
    EXPECT_EQ(presenter->performLocalOperation(completion), R"({"completed":false})");
    // A complete-host-action missing its actionId and result is not passed on; it throws.
    EXPECT_THROW(
        presenter->performLocalOperation(R"({"operation":"complete-host-action","requestId":"x"})"),
        VelmoraError);
}

TEST_F(BridgePresenterTest, CompletesThePendingHostActionItsHostAnswers) {
    auto presenter = makePresenter();
    std::vector<VelmoraEvent> events;
    ASSERT_EQ(finish(present(*presenter, {{"hostActionIds", VelmoraHostValue::Array{"open-cart"}}},
                             &window)),
              "ok");
    // Set after the widget exists: the live widget takes it.
    presenter->setHostActionEventHandler(
        [&](const VelmoraEvent& event) { events.push_back(event); });
    const auto controller = presenter->presentedHost()->widgetController();
    // Choosing a workflow option whose action is host-action raises the request event. Its
    // requestId is what a completion must quote.
    controller->selectWorkflowOption(
        {.id = "buy", .labelKey = "k", .action = "host-action", .hostActionId = "open-cart"});
    drain();
    ASSERT_EQ(events.size(), 1u);
    const auto* requested = std::get_if<event::hostActionRequested>(&events.front());
    ASSERT_TRUE(requested);
    const std::string requestId = requested->value.requestId();

    const auto completion = [&](const std::string& id, const std::string& action) {
        return R"({"operation":"complete-host-action","requestId":")" + id + R"(","actionId":")" +
               action + R"(","result":{"ok":true,"status":"completed"}})";
    };
    // Another action's answer under the same request completes nothing.
    EXPECT_EQ(presenter->performLocalOperation(completion(requestId, "track")),
              R"({"completed":false})");
    EXPECT_TRUE(controller->isActionInFlight());
    // The right pair completes the action, clears the in-flight state, and stores the result on
    // the controller.
    EXPECT_EQ(presenter->performLocalOperation(completion(requestId, "open-cart")),
              R"({"completed":true})");
    EXPECT_FALSE(controller->isActionInFlight());
    ASSERT_TRUE(controller->hostActionResult());
    EXPECT_EQ(controller->hostActionResult()->status, VelmoraHostActionStatus::completed);
    // Answered once: a second answer finds nothing pending.
    EXPECT_EQ(presenter->performLocalOperation(completion(requestId, "open-cart")),
              R"({"completed":false})");
}

TEST_F(BridgePresenterTest, AnInstalledVoiceFactoryReachesEveryShownWidget) {
    std::vector<std::string> asked;
    const VelmoraVoiceFactory factory = [&asked](std::shared_ptr<VelmoraWidgetClient> client,
                                                 VelmoraWidgetVoiceSettings)
        -> boost::asio::awaitable<std::shared_ptr<VelmoraVoiceCapability>> {
        // Records which client asked, so both widgets can be told apart.
        asked.push_back(client->widgetDraftIdentity());
        co_return nullptr;
    };
    // Widgets in a conversation whose service offers voice ask the factory once they show.
    const auto presentInSession = [&](Presenter& presenter, QWidget* from,
                                      const std::string& identity) {
        auto client = makeClient(identity);
        // A session, voice settings that offer voice, and refresh and resume that succeed: without
        // these the widget would not ask for voice.
        client->session = VelmoraSession{"s-" + identity, std::nullopt, "token"};
        client->voiceSettings = VelmoraWidgetVoiceSettings{true, "en", {"en"}};
        client->onRefresh = []() -> boost::asio::awaitable<VelmoraSnapshot> {
            co_return VelmoraSnapshot{};
        };
        client->onResumeSession = [session = *client->session]()
            -> boost::asio::awaitable<std::optional<VelmoraSession>> { co_return session; };
        auto outcome = std::make_shared<Outcome>();
        presenter.present(client, {}, from, [outcome](std::exception_ptr failure) {
            outcome->done = true;
            outcome->failure = failure;
        });
        return finish(outcome);
    };
    auto first = makePresenter();
    auto second = makePresenter();
    ASSERT_EQ(presentInSession(*first, &window, "voice-a"), "ok");
    ASSERT_EQ(presentInSession(*second, &otherWindow, "voice-b"), "ok");
    // With no factory installed, neither shown widget asks.
    EXPECT_TRUE(asked.empty());

    Presenter::installVoiceFactory(factory);
    // Installing reaches widgets already on screen; the drain lets their asks run.
    drain();
    // The order across presenters is not fixed, so the list is sorted before comparing.
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{"voice-a", "voice-b"}));
    EXPECT_TRUE(first->voiceFactory());
    // A presenter made later starts with it; uninstalling takes it from every presenter.
    EXPECT_TRUE(makePresenter()->voiceFactory());
    Presenter::uninstallVoiceFactory();
    EXPECT_FALSE(first->voiceFactory());
    EXPECT_FALSE(second->voiceFactory());
}

// ---- Against the local widget service ----

/// The service's configuration with a design of its own: an accent colour the host keeps.
std::string configurationWithDesign() {
    // Parses the service's default body, puts a light-mode accent under config.appearance.tokens,
    // and serializes it again.
    auto body = boost::json::parse(tools::WidgetService::defaultConfigurationBody()).as_object();
    body["config"].as_object()["appearance"] =
        boost::json::parse(R"({"tokens":{"light":{"accent":"#0a7d55"}}})");
    return boost::json::serialize(body);
}

class BridgePresenterServiceTest : public PresenterFixture,
                                   protected testing::ServiceClientFixture {
protected:
    // Defaults to the design above; a subclass can pass other service options.
    explicit BridgePresenterServiceTest(tools::WidgetService::Options options = serviceOptions())
        : ServiceClientFixture(std::move(options), "account-bridge") {}
    // This body runs before either base destructor, while the client still exists. After it, the
    // draft the tests leave in the process-wide store for this client is cleared.
    ~BridgePresenterServiceTest() override {
        // The client and its executor go with the service fixture, before the presenter
        // fixture: no controller may still hold the client then.
        closeAll();
        drain();
        VelmoraWidgetDraftStore::shared()->clear(*client);
    }
    static tools::WidgetService::Options serviceOptions() {
        tools::WidgetService::Options options;
        options.configurationBody = configurationWithDesign();
        return options;
    }

    // Presents through the service fixture's real client, always from window.
    std::string presentOverService(Presenter& presenter, Dictionary options) {
        auto outcome = std::make_shared<Outcome>();
        presenter.present(client, std::move(options), &window,
                          [outcome](std::exception_ptr failure) {
                              outcome->done = true;
                              outcome->failure = failure;
                          });
        return finish(outcome);
    }
    // Looks up a child of the presented host by object name; gives null when nothing is presented.
    template <class T = QWidget> T* find(Presenter& presenter, const std::string& name) {
        auto* vc = presenter.presentedHost();
        return vc ? vc->findChild<T*>(QString::fromStdString(name)) : nullptr;
    }
};

TEST_F(BridgePresenterServiceTest, HostSendsAMessageThroughThePresentedWidgetAndKeepsItsDraft) {
    auto presenter = makePresenter();
    ASSERT_EQ(presentOverService(*presenter, {{"widget", Dictionary{{"view", "messages"}}}}), "ok");
    auto* vc = presenter->presentedHost();
    ASSERT_TRUE(vc);
    // The service's design, resolved for the native widget.
    EXPECT_EQ(vc->experience().appearance.light.accent, "#0a7d55");
    EXPECT_EQ(vc->experience().platform, VelmoraWidgetPlatform::ios);
    const auto controller = vc->widgetController();

    // The input field may appear or unlock later, so it is looked up again until it is visible and
    // writable.
    auto* input = find<VelmoraMessageTextView>(*presenter, "velmora.widget.message");
    ASSERT_TRUE(testing::processEventsUntil([&] {
        input = find<VelmoraMessageTextView>(*presenter, "velmora.widget.message");
        return input && input->isVisible() && !input->isReadOnly();
    }));
    input->setFocus();
    QTest::keyClicks(input, "Hello through the bridge");
    auto* send = find<QAbstractButton>(*presenter, "velmora.widget.send");
    ASSERT_TRUE(send);
    // Send is enabled only once the typed text has been taken in.
    ASSERT_TRUE(testing::processEventsUntil([&] { return send->isEnabled(); }));
    send->click();
    // True when any message in the controller has the given author kind.
    const auto authored = [&](const std::string& author) {
        for (const auto& m : controller->messages())
            if (m.authorKind == author)
                return true;
        return false;
    };
    ASSERT_TRUE(testing::processEventsUntil([&] {
        // The send has finished its own work too: it tidies the stored draft as it ends.
        return authored("customer") && authored("ai") && !controller->mutationInFlight();
    }));

    // A draft left behind survives the host's close, and the next presentation shows it.
    controller->updateDraft("Still typing");
    // The draft is saved to the shared store, which outlives the widget.
    presenter->close(false);
    drain();
    EXPECT_EQ(modalClosed, 1);
    EXPECT_EQ(VelmoraWidgetDraftStore::shared()->state(*client)->text, "Still typing");
    // Flat options this time; the same client finds the saved draft.
    ASSERT_EQ(presentOverService(*presenter, {{"view", "messages"}}), "ok");
    const auto reopened = presenter->presentedHost()->widgetController();
    EXPECT_EQ(reopened->draft(), "Still typing");
    // Settled before the widget goes: its loads are done.
    ASSERT_TRUE(testing::processEventsUntil([&] {
        return !reopened->isLoadingConfiguration() && !reopened->content().isLoading &&
               !reopened->messages().empty();
    }));
}

/// The local service exactly as the project ships it.
class BridgePresenterDefaultServiceTest : public BridgePresenterServiceTest {
protected:
    // Empty options give the service's shipped configuration instead of the design above.
    BridgePresenterDefaultServiceTest()
        : BridgePresenterServiceTest(tools::WidgetService::Options{}) {}
};

TEST_F(BridgePresenterDefaultServiceTest, PresentsTheServicesDesignInTheLocaleAsked) {
    auto presenter = makePresenter();
    ASSERT_EQ(presentOverService(*presenter,
                                 {{"widget", Dictionary{{"locale", "de"}, {"view", "help"}}}}),
              "ok");
    auto* vc = presenter->presentedHost();
    ASSERT_TRUE(vc);
    const auto& experience = vc->experience();
    EXPECT_EQ(experience.locale, "de");
    // No title override is sent, so the copy must equal the German catalogue exactly.
    EXPECT_EQ(experience.copy.values(), VelmoraWidgetLocaleCatalog::copy("de"));
    // The service's own design, not the defaults.
    EXPECT_EQ(experience.appearance.light.accent, "#2453d6");
    EXPECT_DOUBLE_EQ(experience.appearance.controlRadiusPx, 12);
    EXPECT_DOUBLE_EQ(experience.appearance.borderWidthPx, 1);

    const auto controller = vc->widgetController();
    // Waits until the help screen's configuration and content have loaded.
    ASSERT_TRUE(testing::processEventsUntil([&] {
        return controller->screen() == VelmoraWidgetViewMode::help &&
               !controller->isLoadingConfiguration() && !controller->content().isLoading &&
               controller->content().snapshot;
    }));
    // The help screen with the catalogue's German texts.
    ASSERT_TRUE(testing::processEventsUntil([&] {
        // The header's accessible name must match the catalogue's "nav.help" text.
        auto* title = find(*presenter, "velmora.widget.header.title");
        return title && title->accessibleName() ==
                            QString::fromStdString(experience.copy.values().at("nav.help"));
    }));
    EXPECT_EQ(experience.copy.values().at("nav.help"), "Hilfe");
    // An entry from the service's help content must appear on the screen.
    EXPECT_TRUE(testing::processEventsUntil(
        [&] { return find(*presenter, "velmora.widget.help.faq.opening-hours"); }));
}

} // namespace
} // namespace velmora
