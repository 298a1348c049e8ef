// Hosting the widget in a Qt application: the view controller shown modally, pushed and
// embedded, the navigation stack, the launcher and the container.
#include "hosting/hosting_model.hpp"
#include "platform/qt_child.hpp"
#include "views/transcript/message_text_view.hpp"

#include "fixtures.hpp"
#include "ui/controller/controller_test_support.hpp"
#include "ui/ui_test_support.hpp"
#include "velmora/client.hpp"
#include "velmora/stores.hpp"
#include "velmora/transport.hpp"
#include "velmora/ui/qt_main_executor.hpp"
#include "velmora/ui/widget_hosting.hpp"
#include "velmora/ui/widget_launcher.hpp"
#include "velmora/ui/widget_view.hpp"
#include "widget_service.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>
#include <boost/asio/executor_work_guard.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>

namespace velmora {
namespace {

using namespace detail;
using Presentation = VelmoraWidgetHostPresentation;

// ---- The pure decisions ----

struct SurfaceCase {
    const char* name;
    VelmoraWidgetColorMode mode;
    VelmoraColorScheme scheme;
    const char* light;
    const char* dark;
    VelmoraColor expected;
};

TEST(HostingModelTest, SurfaceColourFollowsTheModeAndReadsEveryPaletteForm) {
    using M = VelmoraWidgetColorMode;
    using S = VelmoraColorScheme;
    const SurfaceCase cases[] = {
        {"light mode ignores dark surroundings",
         M::light,
         S::dark,
         "#275cf6",
         "#000000",
         {0x27, 0x5c, 0xf6, 255}},
        {"dark mode ignores light surroundings",
         M::dark,
         S::light,
         "#ffffff",
         "#101828",
         {0x10, 0x18, 0x28, 255}},
        {"system follows dark surroundings",
         M::system,
         S::dark,
         "#ffffff",
         "#101828",
         {0x10, 0x18, 0x28, 255}},
        {"system follows light surroundings",
         M::system,
         S::light,
         "#fafafa",
         "#101828",
         {0xfa, 0xfa, 0xfa, 255}},
        {"blanks around six digits",
         M::light,
         S::light,
         " #275cf6\n",
         "#000",
         {0x27, 0x5c, 0xf6, 255}},
        {"three digits double each", M::light, S::light, "#1a3", "#000", {0x11, 0xaa, 0x33, 255}},
        {"eight digits carry opacity",
         M::dark,
         S::light,
         "#fff",
         "#10182880",
         {0x10, 0x18, 0x28, 0x80}},
    };
    for (const auto& c : cases) {
        VelmoraWidgetAppearance appearance = fixtures::experience("en").appearance;
        appearance.mode = c.mode;
        appearance.light.surface = c.light;
        appearance.dark.surface = c.dark;
        EXPECT_EQ(hostSurfaceColor(appearance, c.scheme), c.expected) << c.name;
    }
}

TEST(HostingModelTest, CrossFadeWhenAnyMotionLimitHolds) {
    struct Case {
        const char* name;
        bool profile;
        VelmoraPlatformSettingsValues values;
        bool expected;
    };
    using T = VelmoraThermalState;
    const Case cases[] = {
        {"nothing asks", false, {}, false},
        {"the design forces reduced motion", true, {}, true},
        {"reduce motion", false, {.reduceMotion = true}, true},
        {"cross-fade preference", false, {.preferCrossFadeTransitions = true}, true},
        {"low power", false, {.lowPowerMode = true}, true},
        {"fair thermal state", false, {.thermalState = T::fair}, false},
        {"serious thermal state", false, {.thermalState = T::serious}, true},
        {"critical thermal state", false, {.thermalState = T::critical}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shouldCrossFadeTransitions(c.profile, c.values), c.expected) << c.name;
}

TEST(HostingModelTest, SafeAreaInsetsTakeWhatTheDesignGivesAndZeroForTheRest) {
    EXPECT_EQ(hostSafeAreaInsets(std::nullopt), VelmoraSafeAreaInsets{});
    VelmoraWidgetPlatformOverride withoutArea;
    EXPECT_EQ(hostSafeAreaInsets(withoutArea), VelmoraSafeAreaInsets{});
    VelmoraWidgetPlatformOverride partial;
    partial.safeArea = VelmoraWidgetPlatformOverride::SafeArea{.topPx = 24, .leftPx = 8};
    EXPECT_EQ(hostSafeAreaInsets(partial), (VelmoraSafeAreaInsets{24, 8, 0, 0}));
}

TEST(HostingModelTest, LauncherHidesWhileOpenAndTakesThePaletteInEffect) {
    auto experience = fixtures::experience("en", VelmoraWidgetColorMode::system);
    experience.appearance.light.accent = "#275cf6";
    experience.appearance.light.onAccent = "#ffffff";
    experience.appearance.dark.accent = "#8ab4ff";
    experience.appearance.dark.onAccent = "#101828";
    auto values = experience.copy.values();
    values["panel.title"] = "Support";
    experience.copy = VelmoraWidgetCopy(values);

    const auto light = launcherModel(experience, VelmoraColorScheme::light, false);
    EXPECT_EQ(light, (LauncherModel{true,
                                    {0x27, 0x5c, 0xf6, 255},
                                    {255, 255, 255, 255},
                                    "Support",
                                    colorFromHex(experience.appearance.light.focus),
                                    colorFromHex(experience.appearance.light.surface)}));
    const auto dark = launcherModel(experience, VelmoraColorScheme::dark, false);
    EXPECT_EQ(dark.tint, (VelmoraColor{0x8a, 0xb4, 0xff, 255}));
    EXPECT_EQ(dark.foreground, (VelmoraColor{0x10, 0x18, 0x28, 255}));
    EXPECT_EQ(dark.focus, colorFromHex(experience.appearance.dark.focus));
    EXPECT_FALSE(launcherModel(experience, VelmoraColorScheme::light, true).visible);

    // A copy table without the title leaves the button unnamed rather than naming it by key.
    experience.copy = decodeJSON<VelmoraWidgetCopy>(R"({"values":{"nav.home":"Home"}})");
    EXPECT_EQ(launcherModel(experience, VelmoraColorScheme::light, false).accessibleName, "");
}

// ---- Show and close on a scripted client ----

/// Keeps the process's shared draft file inside a scratch directory for the whole run.
class ScratchDataHome : public ::testing::Environment {
public:
    void SetUp() override {
        directory_.emplace();
        ::setenv("XDG_DATA_HOME", directory_->path().c_str(), 1);
    }
    void TearDown() override { directory_.reset(); }

private:
    std::optional<testing::TemporaryDirectory> directory_;
};
const auto* const scratchDataHome = ::testing::AddGlobalTestEnvironment(new ScratchDataHome);

/// A host window holding a navigation stack with one page of the host's own, and widgets over
/// a scripted client.
class HostingFixture : public ::testing::Test {
protected:
    HostingFixture() {
        auto* layout = makeQtChild<QVBoxLayout>(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        stack = makeQtChild<VelmoraWidgetNavigationStack>(&window);
        layout->addWidget(stack);
        home = makeQtChild<QWidget>();
        home->setObjectName("home");
        stack->push(home);
        window.resize(420, 720);
        window.show();
        testing::drainEvents();
    }
    ~HostingFixture() override {
        for (const auto& vc : made) {
            VelmoraWidgetViewController* widget = vc.data();
            if (widget)
                destroyQtChild(widget);
        }
        // Work cancelled by closing completes on later turns; the executor must outlive it.
        testing::processEventsUntil([&] {
            for (const auto& weak : controllers)
                if (!weak.expired())
                    return false;
            return true;
        });
    }

    /// A widget the host window owns as its Qt child, or with `parent` null one the caller
    /// holds (and must end itself).
    VelmoraWidgetViewController*
    makeWidget(const std::string& identity,
               VelmoraWidgetExperience experience = fixtures::experience("en"),
               std::optional<QWidget*> parent = std::nullopt) {
        auto client = std::make_shared<testing::ScriptedWidgetClient>(identity);
        client->onLoadWidgetContent = []() -> boost::asio::awaitable<VelmoraWidgetContentSnapshot> {
            co_return VelmoraWidgetContentSnapshot{};
        };
        clients.push_back(client);
        VelmoraWidgetNavigation navigation{true, true};
        auto* vc = makeQtChild<VelmoraWidgetViewController>(
            qtContext.get_executor(),
            VelmoraWidgetViewControllerOptions{
                .client = std::static_pointer_cast<VelmoraWidgetClient>(client),
                .experience = std::move(experience),
                .configurationLoaded = true,
                .navigation = navigation,
                .preparedState = VelmoraWidgetPreparedState(navigation, std::nullopt, "Acme"),
                .settings = std::make_shared<VelmoraFixedPlatformSettings>(),
                .parent = parent.value_or(&window)});
        // Counted by address: one freed earlier in the test may have had this one's.
        dismissals.erase(vc);
        vc->setOnHostDismissed([this, vc] { ++dismissals[vc]; });
        made.emplace_back(vc);
        controllers.push_back(vc->widgetController());
        return vc;
    }
    /// Embeds `vc` in a container of the host window and activates it.
    QWidget* embed(VelmoraWidgetViewController* vc) {
        auto* container = makeQtChild<QWidget>(&window);
        auto* layout = makeQtChild<QVBoxLayout>(container);
        layout->addWidget(vc);
        window.layout()->addWidget(container);
        container->show();
        vc->activateEmbeddedHost();
        testing::drainEvents();
        return container;
    }

    VelmoraQtExecutionContext qtContext;
    QWidget window;
    VelmoraWidgetNavigationStack* stack = nullptr;
    QWidget* home = nullptr;
    std::vector<std::shared_ptr<testing::ScriptedWidgetClient>> clients;
    std::vector<QPointer<VelmoraWidgetViewController>> made;
    /// Every controller made, also of widgets a test destroyed itself: all must be gone before
    /// the executor their cancelled work still runs on.
    std::vector<std::weak_ptr<VelmoraWidgetController>> controllers;
    std::map<VelmoraWidgetViewController*, int> dismissals;
};

using HostingShowCloseTest = HostingFixture;

/// What a view controller holds when it first paints: the size of its panel, empty when it has
/// none.
class FirstPaintProbe final : public QObject {
public:
    explicit FirstPaintProbe(VelmoraWidgetViewController& widget) : widget_(widget) {
        widget.installEventFilter(this);
    }

    bool painted = false;
    QSize screenSize;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &widget_ && event->type() == QEvent::Paint && !painted) {
            painted = true;
            if (const auto* screen = widget_.findChild<VelmoraWidgetScreen*>())
                screenSize = screen->isVisible() ? screen->size() : QSize();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    VelmoraWidgetViewController& widget_;
};

TEST_F(HostingShowCloseTest, ConstructionMountsWithoutOpeningAndKeepsTheDesignSurface) {
    auto experience = fixtures::experience("en", VelmoraWidgetColorMode::light);
    experience.appearance.light.surface = "#1a3"; // three digits: the views' parser reads them
    experience.platformOverride = VelmoraWidgetPlatformOverride{};
    experience.platformOverride->safeArea =
        VelmoraWidgetPlatformOverride::SafeArea{.topPx = 20, .leftPx = 10};
    auto* vc = makeWidget("construction", experience);
    EXPECT_TRUE(vc->widgetController()->isMounted());
    EXPECT_FALSE(vc->widgetController()->isOpen());
    EXPECT_EQ(vc->hostPresentation(), Presentation::modal);

    // The margins the design asks for show its surface, not the desktop's window colour.
    vc->resize(300, 400);
    const QImage picture = vc->grab().toImage();
    EXPECT_EQ(picture.pixelColor(4, 4), QColor(0x11, 0xaa, 0x33));
    EXPECT_EQ(picture.pixelColor(150, 8), QColor(0x11, 0xaa, 0x33));
    EXPECT_EQ(vc->widgetScreen().geometry().topLeft(), QPoint(10, 20));
}

/// One round of show, a refused second show, and close, for each way of showing.
TEST_F(HostingShowCloseTest, EachModeShowsOnceRefusesASecondShowAndClosesOnce) {
    struct Case {
        const char* name;
        Presentation mode;
        bool embedded;
    };
    const Case cases[] = {{"modal", Presentation::modal, false},
                          {"push", Presentation::push, false},
                          {"embedded", Presentation::modal, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* vc = makeWidget(std::string("round-") + c.name);
        if (c.embedded)
            embed(vc);
        else
            vc->show(c.mode == Presentation::push ? static_cast<QWidget*>(home) : &window, c.mode,
                     false);
        testing::drainEvents();
        const auto& controller = *vc->widgetController();
        EXPECT_TRUE(controller.isOpen());
        EXPECT_TRUE(controller.isForeground());
        EXPECT_TRUE(vc->isVisible());
        EXPECT_EQ(vc->hostPresentation(), c.mode);
        if (c.mode == Presentation::modal && !c.embedded) {
            EXPECT_TRUE(vc->isWindow());
            EXPECT_EQ(vc->windowModality(), Qt::WindowModal);
            // It keeps the parent it was made with; the window it covers is only the one it
            // stands over.
            EXPECT_EQ(vc->parentWidget(), &window);
            ASSERT_TRUE(vc->windowHandle());
            EXPECT_EQ(vc->windowHandle()->transientParent(), window.windowHandle());
            EXPECT_EQ(vc->geometry(), window.geometry());
        }
        if (c.mode == Presentation::push)
            EXPECT_EQ(stack->pages(), (std::vector<QWidget*>{home, vc}));

        // A second show, in either mode, is refused and changes nothing.
        for (const auto mode : {Presentation::modal, Presentation::push}) {
            try {
                vc->show(home, mode, false);
                ADD_FAILURE() << "a second show was accepted";
            } catch (const VelmoraError& error) {
                EXPECT_EQ(error.code(), VelmoraErrorCode::requestInProgress);
                EXPECT_STREQ(error.what(), "Velmora widget is already shown.");
            }
            EXPECT_EQ(vc->hostPresentation(), c.mode);
            EXPECT_TRUE(controller.isOpen());
            EXPECT_TRUE(vc->isVisible());
            EXPECT_EQ(stack->count(), c.mode == Presentation::push ? 2 : 1);
        }
        EXPECT_EQ(dismissals[vc], 0);

        if (c.embedded) {
            // Hidden on purpose: closed, draft kept; shown again: open again.
            vc->widgetController()->updateDraft("half a thought");
            vc->setEmbeddedVisible(false);
            EXPECT_FALSE(vc->isVisible());
            EXPECT_FALSE(controller.isOpen());
            EXPECT_EQ(VelmoraWidgetDraftStore::shared()->state(*clients.back())->text,
                      "half a thought");
            vc->setEmbeddedVisible(true);
            EXPECT_TRUE(vc->isVisible());
            EXPECT_TRUE(controller.isOpen());
            EXPECT_EQ(controller.draft(), "half a thought");
            EXPECT_EQ(dismissals[vc], 0);
            // Removed by the host: that is leaving for good.
            const auto kept = vc->widgetController();
            auto* key = vc;
            destroyQtChild(vc);
            EXPECT_FALSE(kept->isOpen());
            EXPECT_EQ(dismissals[key], 1);
            continue;
        }

        vc->close(false);
        testing::drainEvents();
        EXPECT_FALSE(controller.isOpen());
        EXPECT_FALSE(vc->isVisible());
        EXPECT_EQ(dismissals[vc], 1);
        EXPECT_EQ(stack->pages(), std::vector<QWidget*>{home});
        EXPECT_TRUE(home->isVisible());
        // Closing again does nothing and reports nothing.
        vc->close(false);
        testing::drainEvents();
        EXPECT_EQ(dismissals[vc], 1);
        // Once closed, it may be shown again.
        vc->show(home, c.mode, false);
        testing::drainEvents();
        EXPECT_TRUE(controller.isOpen());
        vc->close(false);
        testing::drainEvents();
        EXPECT_EQ(dismissals[vc], 2);
    }
}

/// A host hiding the panel of a modal or pushed widget: the window or the page stays put, the
/// panel inside it hides and the controller closes; shown again, it opens.
TEST_F(HostingShowCloseTest, AModalOrPushedWidgetHidesItsPanelAndClosesOnRequest) {
    for (const auto mode : {Presentation::modal, Presentation::push}) {
        SCOPED_TRACE(mode == Presentation::modal ? "modal" : "push");
        auto* vc = makeWidget(mode == Presentation::modal ? "hide-modal" : "hide-push");
        vc->show(mode == Presentation::push ? static_cast<QWidget*>(home) : &window, mode, false);
        testing::drainEvents();
        const auto& controller = *vc->widgetController();
        vc->widgetController()->updateDraft("kept while hidden");

        vc->setEmbeddedVisible(false);
        testing::drainEvents();
        EXPECT_FALSE(vc->embeddedVisible());
        EXPECT_TRUE(vc->isVisible());
        EXPECT_FALSE(vc->widgetScreen().isVisible());
        EXPECT_FALSE(controller.isOpen());
        EXPECT_EQ(VelmoraWidgetDraftStore::shared()->state(*clients.back())->text,
                  "kept while hidden");
        EXPECT_EQ(dismissals[vc], 0);
        if (mode == Presentation::push)
            EXPECT_EQ(stack->pages(), (std::vector<QWidget*>{home, vc}));

        vc->setEmbeddedVisible(true);
        testing::drainEvents();
        EXPECT_TRUE(vc->widgetScreen().isVisible());
        EXPECT_TRUE(controller.isOpen());
        EXPECT_TRUE(controller.isForeground());
        EXPECT_EQ(controller.draft(), "kept while hidden");
        EXPECT_EQ(dismissals[vc], 0);

        vc->close(false);
        testing::drainEvents();
        EXPECT_EQ(dismissals[vc], 1);
    }
}

TEST_F(HostingShowCloseTest, ThePanelIsBuiltWhenTheWidgetFirstShowsInEachMode) {
    struct Case {
        const char* name;
        Presentation mode;
        bool embedded;
    };
    const Case cases[] = {{"modal", Presentation::modal, false},
                          {"push", Presentation::push, false},
                          {"embedded", Presentation::modal, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* vc = makeWidget(std::string("lazy-") + c.name);
        // A design that arrives before the first showing is the one the panel is built in.
        vc->setExperience(fixtures::experience("de"));
        EXPECT_EQ(vc->findChild<VelmoraWidgetView*>(), nullptr);
        EXPECT_EQ(vc->findChild<VelmoraWidgetScreen*>(), nullptr);

        // The panel is there, shown and laid out, when the widget's first frame is drawn.
        FirstPaintProbe firstPaint(*vc);
        if (c.embedded)
            embed(vc);
        else
            vc->show(c.mode == Presentation::push ? static_cast<QWidget*>(home) : &window, c.mode,
                     false);
        testing::drainEvents();
        auto* screen = vc->findChild<VelmoraWidgetScreen*>();
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen, &vc->widgetScreen());
        EXPECT_TRUE(screen->isVisible());
        EXPECT_EQ(screen->geometry(), vc->contentsRect());
        EXPECT_TRUE(firstPaint.painted);
        EXPECT_EQ(firstPaint.screenSize, vc->contentsRect().size());
        EXPECT_EQ(screen->view().experience().locale, "de");
        EXPECT_EQ(vc->findChildren<VelmoraWidgetScreen*>().size(), 1);
    }
}

TEST_F(HostingShowCloseTest, EmbeddedChildRemovedByItsHostIsDismissedOnce) {
    auto* vc = makeWidget("embedded-removed");
    embed(vc);
    auto controller = vc->widgetController();
    ASSERT_TRUE(controller->isOpen());
    auto* key = vc;
    destroyQtChild(vc);
    EXPECT_FALSE(controller->isOpen());
    EXPECT_EQ(dismissals[key], 1);
}

TEST_F(HostingShowCloseTest, EmbeddedChildHiddenWithItsSurroundingsComesBackWithItsDraft) {
    auto* vc = makeWidget("embedded-tab-switch");
    QWidget* container = embed(vc);
    vc->widgetController()->updateDraft("typed before switching");
    // The host switches to another tab: the child goes with its container, it is not removed.
    container->hide();
    testing::drainEvents();
    EXPECT_FALSE(vc->widgetController()->isForeground());
    EXPECT_EQ(dismissals[vc], 0);
    container->show();
    testing::drainEvents();
    EXPECT_TRUE(vc->widgetController()->isOpen());
    EXPECT_TRUE(vc->widgetController()->isForeground());
    EXPECT_EQ(vc->widgetController()->draft(), "typed before switching");
    EXPECT_EQ(dismissals[vc], 0);
}

TEST_F(HostingShowCloseTest, PushWithoutAStackIsUnsupportedAndShowsNothing) {
    auto* vc = makeWidget("no-stack");
    QWidget outside;
    try {
        vc->show(&outside, Presentation::push, true);
        ADD_FAILURE() << "push without a stack was accepted";
    } catch (const VelmoraError& error) {
        EXPECT_EQ(error.code(), VelmoraErrorCode::unsupported);
        EXPECT_STREQ(error.what(),
                     "Widget push presentation requires a navigation controller host.");
        EXPECT_FALSE(error.status());
    }
    EXPECT_EQ(vc->hostPresentation(), Presentation::push);
    EXPECT_FALSE(vc->widgetController()->isOpen());
    EXPECT_FALSE(vc->isVisible());
    // Closing it pops nothing of the host's.
    vc->close(false);
    EXPECT_EQ(stack->pages(), std::vector<QWidget*>{home});
    EXPECT_EQ(dismissals[vc], 0);
    // The same widget can still be pushed onto a real stack, from the stack itself.
    vc->show(stack, Presentation::push, false);
    EXPECT_EQ(stack->top(), vc);
}

/// A page pushed with a cross-dissolve shows itself as it fades in, never the page it covers.
TEST_F(HostingShowCloseTest, ACrossDissolvedPageNeverShowsThePageItCovers) {
    auto* vc = makeWidget("dissolve");
    vc->widgetController()->applyInitialNavigation(VelmoraWidgetViewMode::home, std::nullopt);
    home->setAutoFillBackground(true);
    QPalette red = home->palette();
    red.setColor(QPalette::Window, Qt::red);
    home->setPalette(red);
    testing::drainEvents();
    stack->push(vc, VelmoraWidgetNavigationStack::Transition::crossDissolve);
    vc->widgetController()->open();
    const auto redPixels = [&] {
        QCoreApplication::processEvents();
        const QImage frame = window.screen()->grabWindow(window.winId()).toImage();
        int count = 0;
        for (int y = 0; y < frame.height(); y += 4)
            for (int x = 0; x < frame.width(); x += 4)
                count += frame.pixelColor(x, y) == QColor(Qt::red);
        return count;
    };
    QElapsedTimer fading;
    fading.start();
    while (fading.elapsed() < 400) {
        EXPECT_EQ(redPixels(), 0) << "at " << fading.elapsed() << " ms";
        QTest::qWait(20);
    }
}

TEST_F(HostingShowCloseTest, ClosingAWidgetThatIsNotOnTopRemovesExactlyIt) {
    auto* vc = makeWidget("covered-close");
    vc->show(home, Presentation::push, false);
    auto* other = makeQtChild<QWidget>();
    stack->push(other);
    testing::drainEvents();
    // Covered: in the background, neither dismissed nor taken off.
    EXPECT_FALSE(vc->isVisible());
    EXPECT_FALSE(vc->widgetController()->isForeground());
    EXPECT_EQ(dismissals[vc], 0);

    vc->close(false);
    testing::drainEvents();
    EXPECT_EQ(stack->pages(), (std::vector<QWidget*>{home, other}));
    EXPECT_EQ(stack->top(), other);
    EXPECT_TRUE(other->isVisible());
    EXPECT_FALSE(home->isVisible());
    EXPECT_FALSE(vc->widgetController()->isOpen());
    EXPECT_EQ(dismissals[vc], 1);
}

// A Qt host follows the stack and the widget through their signals.
TEST_F(HostingShowCloseTest, QtSignalsTellThePageRemovedAndTheWidgetDismissed) {
    auto* vc = makeWidget("signals");
    std::vector<std::string> heard;
    QObject::connect(stack, &VelmoraWidgetNavigationStack::pageRemoved, [&](QWidget* page) {
        heard.push_back(page == vc ? "widget page removed" : "other page removed");
    });
    QObject::connect(vc, &VelmoraWidgetViewController::dismissed,
                     [&] { heard.push_back("dismissed after " + std::to_string(dismissals[vc])); });
    vc->show(home, Presentation::push, false);
    auto* other = makeQtChild<QWidget>();
    stack->push(other);
    testing::drainEvents();
    EXPECT_TRUE(heard.empty());

    vc->close(false);
    testing::drainEvents();
    EXPECT_EQ(stack->pop(), other);
    testing::drainEvents();
    const std::vector<std::string> expected = {"widget page removed", "dismissed after 1",
                                               "other page removed"};
    EXPECT_EQ(heard, expected);
}

TEST_F(HostingShowCloseTest, CoveredThenUncoveredComesBackAndTheHostsPopDismissesOnce) {
    auto* vc = makeWidget("covered-back");
    vc->show(home, Presentation::push, false);
    testing::drainEvents();
    vc->widgetController()->updateDraft("kept while covered");
    auto* other = makeQtChild<QWidget>();
    stack->push(other);
    testing::drainEvents();
    EXPECT_EQ(dismissals[vc], 0);

    EXPECT_EQ(stack->pop(), other);
    testing::drainEvents();
    EXPECT_TRUE(vc->isVisible());
    EXPECT_TRUE(vc->widgetController()->isOpen());
    EXPECT_TRUE(vc->widgetController()->isForeground());
    EXPECT_EQ(vc->widgetController()->draft(), "kept while covered");
    EXPECT_EQ(dismissals[vc], 0);

    // The host's own back navigation ends the widget just as close does.
    EXPECT_EQ(stack->pop(), vc);
    testing::drainEvents();
    EXPECT_FALSE(vc->widgetController()->isOpen());
    EXPECT_EQ(dismissals[vc], 1);
    EXPECT_TRUE(home->isVisible());
}

TEST_F(HostingShowCloseTest, ModalClosedByTheUserIsDismissedOnceAndKeepsTheDraft) {
    auto* vc = makeWidget("modal-user-close");
    vc->show(&window, Presentation::modal, true);
    testing::drainEvents();
    vc->widgetController()->updateDraft("unsent");
    // The window's own close button.
    EXPECT_TRUE(vc->close());
    testing::drainEvents();
    EXPECT_FALSE(vc->isVisible());
    EXPECT_FALSE(vc->widgetController()->isOpen());
    EXPECT_EQ(dismissals[vc], 1);
    EXPECT_EQ(VelmoraWidgetDraftStore::shared()->state(*clients.back())->text, "unsent");
    vc->close(true);
    EXPECT_EQ(dismissals[vc], 1);
}

// A host that made a widget without a parent and holds it ends it itself, whichever of the two
// goes first; embedded, the layout's widget took it as its child and owns it. Run under ASan, a
// widget deleted twice or used after its window went fails here.
TEST_F(HostingShowCloseTest, AHostOwnsWhatItMadeWhicheverWindowGoesFirst) {
    enum class Way { modal, push, embedded };
    struct Case {
        const char* name;
        Way way;
        bool windowFirst;
    };
    const Case cases[] = {
        {"modal, the host's window destroyed first", Way::modal, true},
        {"modal, the host's window destroyed last", Way::modal, false},
        {"pushed, the host's window destroyed first", Way::push, true},
        {"pushed, the host's window destroyed last", Way::push, false},
        {"embedded, the host's window destroyed first", Way::embedded, true},
        {"embedded, the host's window destroyed last", Way::embedded, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The host's own window: a page of its own on a navigation stack.
        auto hostWindow = std::make_unique<QWidget>();
        auto* layout = makeQtChild<QVBoxLayout>(hostWindow.get());
        auto* hostStack = makeQtChild<VelmoraWidgetNavigationStack>();
        layout->addWidget(hostStack);
        auto* page = makeQtChild<QWidget>();
        hostStack->push(page);
        hostWindow->resize(420, 720);
        hostWindow->show();
        testing::drainEvents();

        std::unique_ptr<VelmoraWidgetViewController> held(
            makeWidget(std::string("owned-") + c.name, fixtures::experience("en"), nullptr));
        const QPointer<VelmoraWidgetViewController> vc = held.get();
        VelmoraWidgetViewController* const key = held.get();
        const auto controller = vc->widgetController();
        switch (c.way) {
        case Way::modal:
            vc->show(page, Presentation::modal, false);
            EXPECT_TRUE(vc->isWindow());
            EXPECT_EQ(vc->parent(), nullptr);
            EXPECT_EQ(vc->windowModality(), Qt::WindowModal);
            ASSERT_TRUE(vc->windowHandle());
            EXPECT_EQ(vc->windowHandle()->transientParent(), hostWindow->windowHandle());
            break;
        case Way::push:
            vc->show(page, Presentation::push, false);
            EXPECT_EQ(hostStack->top(), vc.data());
            break;
        case Way::embedded:
            // The layout takes it as a child of its widget, which owns it from here on.
            layout->addWidget(held.release());
            vc->activateEmbeddedHost();
            EXPECT_EQ(vc->parentWidget(), hostWindow.get());
            break;
        }
        testing::drainEvents();
        ASSERT_TRUE(controller->isOpen());
        ASSERT_TRUE(vc->isVisible());

        if (c.windowFirst) {
            hostWindow.reset();
            testing::drainEvents();
            EXPECT_FALSE(controller->isOpen());
            EXPECT_EQ(dismissals[key], 1);
            if (c.way == Way::embedded) {
                EXPECT_TRUE(vc.isNull()) << "the layout's widget owned it";
                continue;
            }
            // Still the host's, off screen, and as good as new: shown again over another window.
            ASSERT_FALSE(vc.isNull());
            EXPECT_FALSE(vc->isVisible());
            EXPECT_EQ(vc->parent(), nullptr);
            vc->show(&window, Presentation::modal, false);
            testing::drainEvents();
            EXPECT_TRUE(controller->isOpen());
            held.reset();
            EXPECT_FALSE(controller->isOpen());
            EXPECT_EQ(dismissals[key], 2);
            continue;
        }
        if (c.way == Way::embedded) {
            auto* child = vc.data();
            destroyQtChild(child);
        } else {
            held.reset();
        }
        EXPECT_FALSE(controller->isOpen());
        EXPECT_EQ(dismissals[key], 1);
        hostWindow.reset();
        testing::drainEvents();
        EXPECT_EQ(dismissals[key], 1);
    }
}

// Taken off the stack, a widget its host holds is the host's again: destroying the stack later
// leaves it alone, and it can be shown another way.
TEST_F(HostingShowCloseTest, APoppedWidgetTheHostHoldsIsGivenBackParentless) {
    std::unique_ptr<VelmoraWidgetViewController> held(
        makeWidget("popped-held", fixtures::experience("en"), nullptr));
    auto* key = held.get();
    auto* ownStack = makeQtChild<VelmoraWidgetNavigationStack>(&window);
    window.layout()->addWidget(ownStack);
    ownStack->show();
    held->show(ownStack, Presentation::push, false);
    testing::drainEvents();
    EXPECT_EQ(ownStack->pop(), key);
    testing::drainEvents();
    EXPECT_EQ(dismissals[key], 1);
    EXPECT_EQ(held->parent(), nullptr);
    EXPECT_FALSE(held->isVisible());
    destroyQtChild(ownStack);
    held->show(&window, Presentation::modal, false);
    testing::drainEvents();
    EXPECT_TRUE(held->widgetController()->isOpen());
    held->close(false);
    EXPECT_EQ(dismissals[key], 2);
}

TEST_F(HostingShowCloseTest, MinimisingIsBackgroundAndLosingFocusIsNot) {
    struct Case {
        const char* name;
        bool modal;
    };
    for (const auto& c : {Case{"modal", true}, Case{"embedded", false}}) {
        SCOPED_TRACE(c.name);
        auto* vc = makeWidget(std::string("minimise-") + c.name);
        if (c.modal)
            vc->show(&window, Presentation::modal, false);
        else
            embed(vc);
        testing::drainEvents();
        QWidget* sceneWindow = vc->window();
        const auto& controller = *vc->widgetController();

        QEvent deactivate(QEvent::WindowDeactivate);
        QApplication::sendEvent(sceneWindow, &deactivate);
        QEvent focusOut(QEvent::FocusOut);
        QApplication::sendEvent(vc, &focusOut);
        EXPECT_TRUE(controller.isForeground());
        EXPECT_TRUE(controller.isOpen());

        // Another window of the application going down is not this widget's business.
        QWidget elsewhere;
        elsewhere.show();
        elsewhere.setWindowState(Qt::WindowMinimized);
        EXPECT_TRUE(controller.isForeground());

        sceneWindow->setWindowState(Qt::WindowMinimized);
        testing::drainEvents();
        EXPECT_FALSE(controller.isForeground());
        EXPECT_EQ(dismissals[vc], 0);
        sceneWindow->setWindowState(Qt::WindowNoState);
        testing::drainEvents();
        EXPECT_TRUE(controller.isForeground());
        EXPECT_EQ(dismissals[vc], 0);
        if (c.modal)
            vc->close(false);
        else
            vc->setEmbeddedVisible(false);
        testing::drainEvents();
    }
}

// ---- The launcher and the container ----

struct ContainerTest : HostingFixture {
    /// A controller over a scripted client whose configuration and navigation are known.
    std::shared_ptr<VelmoraWidgetController>
    preparedController(std::shared_ptr<testing::ScriptedWidgetClient> client,
                       std::shared_ptr<VelmoraWidgetDraftStore> store) {
        client->onLoadWidgetContent = []() -> boost::asio::awaitable<VelmoraWidgetContentSnapshot> {
            co_return VelmoraWidgetContentSnapshot{};
        };
        VelmoraWidgetNavigation navigation{true, true};
        return VelmoraWidgetController::create(
            qtContext.get_executor(),
            {.client = client,
             .configurationLoaded = true,
             .navigation = navigation,
             .preparedState = VelmoraWidgetPreparedState(navigation, std::nullopt, std::nullopt),
             .draftStore = std::move(store)});
    }
};

TEST_F(ContainerTest, HidingClosesAndKeepsTheDraftDestroyingEndsTheController) {
    // The host switches between two pages of its own; the container is on the first.
    auto* pages = makeQtChild<QStackedWidget>(&window);
    window.layout()->addWidget(pages);
    auto client = std::make_shared<testing::ScriptedWidgetClient>("container");
    auto store = std::make_shared<VelmoraWidgetDraftStore>();
    auto controller = preparedController(client, store);
    auto experience = fixtures::experience("en", VelmoraWidgetColorMode::light);
    auto values = experience.copy.values();
    values["panel.title"] = "Support";
    experience.copy = VelmoraWidgetCopy(values);
    auto* container = makeQtChild<VelmoraWidgetContainer>(
        controller, experience, std::make_shared<VelmoraFixedPlatformSettings>());
    auto* elsewhere = makeQtChild<QWidget>();
    pages->addWidget(container);
    pages->addWidget(elsewhere);
    pages->setCurrentWidget(container);
    testing::drainEvents();
    EXPECT_TRUE(controller->isMounted());
    EXPECT_FALSE(controller->isOpen());

    auto* launcher = container->findChild<QAbstractButton*>("velmora.widget.launcher");
    ASSERT_TRUE(launcher);
    EXPECT_EQ(launcher->accessibleName(), "Support");
    EXPECT_TRUE(launcher->isVisible());
    // The launcher alone: the panel waits until the widget opens.
    EXPECT_EQ(container->findChild<VelmoraWidgetView*>(), nullptr);
    EXPECT_FALSE(container->widgetScreen().isVisible());
    // Bottom trailing, 16 points in.
    EXPECT_EQ(launcher->geometry().right(), container->width() - 16 - 1);
    EXPECT_EQ(launcher->geometry().bottom(), container->height() - 16 - 1);
    // Trailing is the left in a host laid out right to left.
    container->setLayoutDirection(Qt::RightToLeft);
    EXPECT_EQ(launcher->geometry().left(), 16);
    EXPECT_EQ(launcher->geometry().bottom(), container->height() - 16 - 1);
    container->setLayoutDirection(Qt::LeftToRight);
    EXPECT_EQ(launcher->geometry().right(), container->width() - 16 - 1);

    launcher->click();
    ASSERT_TRUE(testing::processEventsUntil([&] { return container->widgetScreen().isVisible(); }));
    EXPECT_TRUE(controller->isOpen());
    EXPECT_FALSE(launcher->isVisible());
    controller->updateDraft("draft across tabs");

    // The host shows another page: the widget closes, the draft stays (in memory and stored).
    pages->setCurrentWidget(elsewhere);
    testing::drainEvents();
    EXPECT_FALSE(controller->isOpen());
    EXPECT_TRUE(controller->isMounted());
    EXPECT_EQ(store->state(*client)->text, "draft across tabs");

    // Back again: the launcher shows, and reopening finds the draft in the composer.
    pages->setCurrentWidget(container);
    testing::drainEvents();
    EXPECT_TRUE(launcher->isVisible());
    launcher->click();
    ASSERT_TRUE(testing::processEventsUntil([&] { return container->widgetScreen().isVisible(); }));
    EXPECT_EQ(controller->draft(), "draft across tabs");

    // The container's own end ends the widget for good.
    destroyQtChild(container);
    EXPECT_FALSE(controller->isMounted());
    EXPECT_FALSE(store->state(*client));
    controller->open();
    EXPECT_FALSE(controller->isOpen());
    const std::weak_ptr<VelmoraWidgetController> weak = controller;
    controller.reset();
    testing::processEventsUntil([&] { return weak.expired(); });
}

TEST_F(ContainerTest, AnOpenControllerShowsTheScreenAndNoLauncher) {
    auto controller =
        preparedController(std::make_shared<testing::ScriptedWidgetClient>("container-open"),
                           std::make_shared<VelmoraWidgetDraftStore>());
    controller->open();
    auto* container = makeQtChild<VelmoraWidgetContainer>(
        controller, fixtures::experience("en"), std::make_shared<VelmoraFixedPlatformSettings>(),
        &window);
    window.layout()->addWidget(container);
    container->show();
    testing::drainEvents();
    EXPECT_TRUE(container->widgetScreen().isVisible());
    EXPECT_FALSE(container->launcher().isVisible());
    destroyQtChild(container);
    const std::weak_ptr<VelmoraWidgetController> weak = controller;
    controller.reset();
    testing::processEventsUntil([&] { return weak.expired(); });
}

/// A host's own window, shown and active: a button, a place the host made for the widget, a
/// button, made in that order.
struct HostRow {
    explicit HostRow(const std::function<QWidget*(QWidget& window)>& place) {
        auto* column = makeQtChild<QVBoxLayout>(&window);
        before = makeQtChild<QPushButton>("Before", &window);
        column->addWidget(before);
        column->addWidget(place(window), 1);
        after = makeQtChild<QPushButton>("After", &window);
        column->addWidget(after);
        window.resize(420, 800);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    /// Tab from the button before: the controls inside `panel` it meets until it leaves it.
    int tabThrough(const QWidget& panel) {
        before->setFocus(Qt::TabFocusReason);
        int met = 0;
        for (QTest::keyClick(before, Qt::Key_Tab); met < 60 && holdsKeyboard(panel); ++met)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        return met;
    }
    static bool holdsKeyboard(const QWidget& panel) {
        QWidget* focused = QApplication::focusWidget();
        return focused && panel.isAncestorOf(focused);
    }

    QWidget window;
    QPushButton* before = nullptr;
    QPushButton* after = nullptr;
};

TEST_F(ContainerTest, TheKeyboardGoesIntoThePanelAndBackToTheLauncherWhereTheContainerSits) {
    // The panel is built only as the widget first opens, long after the host's buttons.
    auto controller =
        preparedController(std::make_shared<testing::ScriptedWidgetClient>("container-keys"),
                           std::make_shared<VelmoraWidgetDraftStore>());
    // The host lets the panel close itself: its header shows a close button.
    controller->setOnHostClose([] {});
    VelmoraWidgetContainer* container = nullptr;
    HostRow host([&](QWidget& window) {
        return container = makeQtChild<VelmoraWidgetContainer>(
                   controller, fixtures::experience("en"),
                   std::make_shared<VelmoraFixedPlatformSettings>(), &window);
    });
    auto& screen = container->widgetScreen();

    for (const char* closing : {"the host", "the panel"}) {
        SCOPED_TRACE(closing);
        // Space on the launcher opens the widget with the keyboard in it.
        auto& launcher = container->launcher();
        launcher.setFocus(Qt::TabFocusReason);
        QTest::keyClick(&launcher, Qt::Key_Space);
        ASSERT_TRUE(testing::processEventsUntil([&] { return screen.isVisible(); }));
        testing::drainEvents();
        EXPECT_TRUE(HostRow::holdsKeyboard(screen));

        // Tab meets the panel where the container sits: after the button before it, and before
        // the button after it; Backtab walks back into it.
        EXPECT_GT(host.tabThrough(screen), 0);
        EXPECT_EQ(QApplication::focusWidget(), host.after);
        QTest::keyClick(host.after, Qt::Key_Backtab);
        EXPECT_TRUE(HostRow::holdsKeyboard(screen));

        // Closing from inside the panel gives the keyboard back to the launcher.
        if (std::string(closing) == "the host") {
            controller->close();
        } else {
            auto* close = container->findChild<QAbstractButton*>("velmora.widget.close");
            ASSERT_TRUE(close && close->isVisible());
            close->setFocus(Qt::TabFocusReason);
            QTest::keyClick(close, Qt::Key_Space);
        }
        ASSERT_TRUE(testing::processEventsUntil([&] { return launcher.isVisible(); }));
        testing::drainEvents();
        EXPECT_FALSE(controller->isOpen());
        EXPECT_EQ(QApplication::focusWidget(), &launcher);
    }
    destroyQtChild(container);
    const std::weak_ptr<VelmoraWidgetController> weak = controller;
    controller.reset();
    testing::processEventsUntil([&] { return weak.expired(); });
}

TEST_F(HostingShowCloseTest, AnEmbeddedPanelBuiltLateSitsInTheHostsTabOrderWhereItIsDrawn) {
    // The host made its buttons first and the widget's place between them; the widget itself
    // is made later (as a presenter makes it) and its panel when it first shows.
    QWidget* slot = nullptr;
    HostRow host([&](QWidget& window) { return slot = makeQtChild<QWidget>(&window); });
    auto* vc = makeWidget("embedded-keys", fixtures::experience("en"), slot);
    auto* layout = makeQtChild<QVBoxLayout>(slot);
    layout->addWidget(vc);
    vc->show();
    vc->activateEmbeddedHost();
    testing::drainEvents();
    EXPECT_GT(host.tabThrough(*vc), 0);
    EXPECT_EQ(QApplication::focusWidget(), host.after);
}

// ---- Construction from named options ----

using HostingOptionsTest = HostingFixture;

// Only the client (and the design) given: the host knows nothing yet, the widget is mounted but
// not shown, and the draft comes back from the process's shared store.
TEST_F(HostingOptionsTest, OptionsLeftOutTakeTheirDefaults) {
    auto client = std::make_shared<testing::ScriptedWidgetClient>("named-options");
    clients.push_back(client);
    ASSERT_FALSE(VelmoraWidgetDraftStore::shared()->save({.text = "kept for later"}, *client));
    const auto controller =
        VelmoraWidgetController::create(qtContext.get_executor(), {.client = client});
    controllers.push_back(controller);
    auto* vc = makeQtChild<VelmoraWidgetViewController>(
        qtContext.get_executor(), VelmoraWidgetViewControllerOptions{
                                      .client = client, .experience = fixtures::experience("de")});
    made.emplace_back(vc);
    controllers.push_back(vc->widgetController());
    const VelmoraWidgetController& hosted = *vc->widgetController();

    struct Case {
        const char* what;
        bool actual;
        bool expected;
    };
    const Case cases[] = {
        {"controller: navigation resolved", controller->isInitialNavigationResolved(), false},
        {"controller: navigation ready", controller->navigationReady(), false},
        {"controller: messages available", controller->messagesAvailable(), false},
        {"controller: help available", controller->helpAvailable(), false},
        {"controller: availability known", controller->availability().has_value(), false},
        {"controller: workspace known", controller->workspacePublicName().has_value(), false},
        {"controller: shared draft", controller->draft() == "kept for later", true},
        {"controller: mounted", controller->isMounted(), false},
        {"hosted: navigation resolved", hosted.isInitialNavigationResolved(), false},
        {"hosted: navigation ready", hosted.navigationReady(), false},
        {"hosted: availability known", hosted.availability().has_value(), false},
        {"hosted: shared draft", hosted.draft() == "kept for later", true},
        {"hosted: mounted", hosted.isMounted(), true},
        {"hosted: open", hosted.isOpen(), false},
        {"view controller: modal", vc->hostPresentation() == Presentation::modal, true},
        {"view controller: embedded visible", vc->embeddedVisible(), true},
        {"view controller: parent", vc->parentWidget() != nullptr, false},
        {"view controller: its design", vc->experience().locale == "de", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.actual, c.expected) << c.what;
    }
}

// The options take the SDK's client as well as any widget client, and refuse to go without one.
TEST_F(HostingOptionsTest, OptionsTakeEitherKindOfClientAndRefuseNone) {
    auto sdkClient = std::make_shared<VelmoraClient>(
        qtContext.get_executor(),
        VelmoraClientOptions{
            .configuration = VelmoraConfiguration(
                {.apiOrigin = "https://support.example.com",
                 .integrationId = "int_1",
                 .accountScope = "named-options-sdk",
                 .credentialProvider = []() -> boost::asio::awaitable<std::string> {
                     co_return "token";
                 }}),
            .stores = VelmoraClientStores::inMemory()});
    ASSERT_FALSE(VelmoraWidgetDraftStore::shared()->save({.text = "sdk draft"}, *sdkClient));
    const auto overSdk =
        VelmoraWidgetController::create(qtContext.get_executor(), {.client = sdkClient});
    controllers.push_back(overSdk);
    EXPECT_EQ(overSdk->draft(), "sdk draft");

    struct Case {
        const char* name;
        VelmoraWidgetClientHandle client;
    };
    const Case missing[] = {
        {"nothing", {}},
        {"null", nullptr},
        {"empty SDK client", std::shared_ptr<VelmoraClient>()},
        {"empty widget client", std::shared_ptr<VelmoraWidgetClient>()},
    };
    for (const auto& c : missing) {
        try {
            VelmoraWidgetController::create(qtContext.get_executor(), {.client = c.client});
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const VelmoraError& error) {
            EXPECT_EQ(error.code(), VelmoraErrorCode::invalidConfig) << c.name;
            EXPECT_EQ(error.message(), "client is required.") << c.name;
        }
    }
}

// Each required part left out is refused by name, before anything is built.
TEST_F(HostingOptionsTest, EachRequiredPartLeftOutIsNamed) {
    auto client = std::make_shared<testing::ScriptedWidgetClient>();
    struct Case {
        const char* name;
        std::function<void()> build;
        const char* message;
    };
    const Case cases[] = {
        {"controller without an executor",
         [&] { VelmoraWidgetController::create({}, {.client = client}); },
         "mainExecutor is required."},
        {"controller without a draft store",
         [&] {
             VelmoraWidgetController::create(qtContext.get_executor(),
                                             {.client = client, .draftStore = nullptr});
         },
         "draftStore is required."},
        {"view controller without a client",
         [&] {
             VelmoraWidgetViewController vc(qtContext.get_executor(),
                                            {.experience = fixtures::experience("en")});
         },
         "client is required."},
        {"view controller without a design",
         [&] { VelmoraWidgetViewController vc(qtContext.get_executor(), {.client = client}); },
         "experience is required."},
    };
    for (const auto& c : cases) {
        try {
            c.build();
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const VelmoraError& error) {
            EXPECT_EQ(error.code(), VelmoraErrorCode::invalidConfig) << c.name;
            EXPECT_EQ(error.message(), c.message) << c.name;
        }
    }
}

} // namespace
} // namespace velmora
