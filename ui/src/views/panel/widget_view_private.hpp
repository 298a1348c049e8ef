#pragma once

#include "platform/redraw_scheduler.hpp"
#include "velmora/ui/widget_view.hpp"
#include "views/shared/widget_view_model.hpp"
#include "views/transcript/transcript_model.hpp"

#include <QPointer>
#include <QScrollArea>

#include <functional>
#include <memory>
#include <optional>

class QStackedWidget;
class QVBoxLayout;

namespace velmora::detail {

class ComposerView;
class HelpScreenView;
class HomeScreenView;
class PanelHeaderView;
class ScreenFade;
class TabBarView;
class TranscriptView;
class VelmoraProgressLabel;

/// Tells of each change of a window's state (minimised, restored) while it lives.
class WindowStateWatch final : public QObject {
public:
    WindowStateWatch(QWidget& window, std::function<void()> changed, QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> changed_;
};

/// A scrolling page holding one vertical stack.
class ScreenPage final : public QScrollArea {
public:
    explicit ScreenPage(const char* identifier, QWidget* parent = nullptr);
    QWidget* body;
    QVBoxLayout* column;
};

/// The panel's state and parts. Built and wired in widget_view.cpp; drawn from the controller
/// in widget_view_redraw.cpp.
class WidgetViewPrivate {
public:
    VelmoraWidgetView& q;
    std::shared_ptr<VelmoraWidgetController> controller;
    VelmoraWidgetExperience experience;
    std::shared_ptr<VelmoraPlatformSettings> settings;
    VelmoraWidgetRuntimePolicy policy;
    PanelScenePhase scenePhase = PanelScenePhase::inactive;
    /// Watches the window the panel was shown into while it stays minimised.
    QPointer<QObject> restoreWatch;
    bool composerFocused = false;
    VelmoraWidgetView::FilePicker filePicker;

    PanelHeaderView* header = nullptr;
    QStackedWidget* screens = nullptr;
    /// Over the screens: a new screen fades in from the surface.
    ScreenFade* screenFade = nullptr;
    VelmoraProgressLabel* navigationLoading = nullptr;
    ScreenPage* home = nullptr;
    TranscriptView* transcript = nullptr;
    ScreenPage* help = nullptr;
    ComposerView* composer = nullptr;
    TabBarView* tabBar = nullptr;
    HomeScreenView* homeScreen = nullptr;
    HelpScreenView* helpScreen = nullptr;
    std::optional<PanelContent> shownContent;
    VelmoraColor surface;
    VelmoraColor text;

    VelmoraObservation controllerObservation;
    VelmoraObservation policyObservation;
    VelmoraPlatformSettings::Subscription settingsSubscription;
    std::shared_ptr<void> dismissKeyboardObservation;
    QMetaObject::Connection keyboardOrderConnection;
    std::unique_ptr<RedrawScheduler> scheduler;

    WidgetViewPrivate(VelmoraWidgetView& view, std::shared_ptr<VelmoraWidgetController> c,
                      VelmoraWidgetExperience e, std::shared_ptr<VelmoraPlatformSettings> s)
        : q(view), controller(std::move(c)), experience(std::move(e)), settings(std::move(s)),
          policy(settings) {}

    static const WidgetViewPrivate& of(const VelmoraWidgetView& view) { return *view.d_; }

    PanelMotionInputs motion() const {
        const auto values = settings->values();
        return PanelMotionInputs{.scenePhase = scenePhase,
                                 .isOpen = controller->isOpen(),
                                 .accessibilityReduceMotion = values.reduceMotion,
                                 .forcedReducedMotion = experience.requiresForcedReducedMotion(),
                                 .limitsNonEssentialMotion = policy.limitsNonEssentialMotion(),
                                 .prefersCrossFadeTransitions =
                                     policy.prefersCrossFadeTransitions(),
                                 .animationsEnabled = policy.animationsEnabled()};
    }
    bool dark() const {
        return usesDarkPalette(experience.appearance.mode, settings->values().colorScheme);
    }

    void buildLayout();
    /// Shown into a minimised window: the scene becomes active once the window comes back.
    void watchRestore();
    // Every tap is one call on the controller; what it changes comes back as a redraw.
    void connectHeader();
    void connectScreens();
    void connectComposer();
    void observeChanges();
    void showFilePicker();

    void redraw();
    void applyPalette(const PanelContext& context);
    void drawHeader(const PanelContext& context, bool editable);
    void drawScreen(PanelContent content, const PanelContext& context);
    void drawNavigationLoading(const PanelContext& context);
    void drawHome(const PanelContext& context);
    void drawTranscript(const PanelContext& context);
    void drawHelp(const PanelContext& context);
    void fadeInCurrentScreen(const VelmoraWidgetAnimation& animation);
    void drawComposer(const PanelContext& context, bool editable);
    void drawTabBar(const PanelContext& context);
    /// Sets the keyboard order to the order the parts are drawn in: the header, the screen,
    /// the composer, the tab bar, whenever each control was made.
    void orderKeyboard();
};

} // namespace velmora::detail
