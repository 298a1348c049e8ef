// The focus mark of every control the widget paints itself: each control as the mouse leaves it
// and as the keyboard reaches it, side by side.
#include "gallery.hpp"
#include "panel_scene.hpp"

#include "fixtures.hpp"
#include "focusable_controls.hpp"
#include "platform/color.hpp"
#include "platform/qt_child.hpp"
#include "platform/qt_conversions.hpp"
#include "velmora/ui/widget_draft_store.hpp"
#include "velmora/ui/widget_launcher.hpp"
#include "views/keyboard/focus_mark.hpp"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>
#include <vector>

namespace velmora::gallery {

using namespace detail;

namespace {

// Every control is drawn in a window this wide; its height is heightForWidth at this width when
// the control has one, otherwise its size hint's height.
constexpr int kControlWidth = 160;

using ControlMaker = std::function<QWidget*(QWidget& parent)>;

// The controls' look comes from the chosen palette: text at 0.875 of the base size in medium
// weight, with textScale passed on for the larger-text sheets.
FocusableLook lookOf(const VelmoraWidgetExperience& experience, bool dark, double textScale) {
    const auto& appearance = experience.appearance;
    const auto& p = dark ? appearance.dark : appearance.light;
    return {.font = widgetFontSpec(appearance.typography.fontFamily,
                                   appearance.typography.fontSizePx * 0.875, VelmoraTextStyle::body,
                                   VelmoraFontWeight::medium, textScale),
            .text = colorFromHex(p.text),
            .accent = colorFromHex(p.accent),
            .onAccent = colorFromHex(p.onAccent),
            .raised = colorFromHex(p.raisedSurface),
            .border = colorFromHex(p.border),
            .link = colorFromHex(p.link),
            .radius = appearance.controlRadiusPx,
            .borderWidth = appearance.borderWidthPx};
}

/// The control alone in a window of its own, as the keyboard leaves it and as it reaches it.
std::pair<QPixmap, QPixmap> unfocusedAndFocused(const ControlMaker& make, const QColor& surface,
                                                const QColor& focus,
                                                Qt::LayoutDirection direction) {
    // A window of its own for each control, destroyed on return; only the two grabbed pixmaps
    // outlive it.
    QWidget window;
    window.setLayoutDirection(direction);
    window.setAutoFillBackground(true);
    // The background and the focus mark colours come from the caller, so the pictures match the
    // sheet they are placed on.
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, surface);
    window.setPalette(palette);
    setFocusMarkColors(window, {focus, surface});
    auto* column = makeQtChild<QVBoxLayout>(&window);
    // No margins, so each grab shows the control alone at the window's size.
    column->setContentsMargins(0, 0, 0, 0);
    QWidget* control = make(window);
    column->addWidget(control);
    const int height = control->hasHeightForWidth() ? control->heightForWidth(kControlWidth)
                                                    : control->sizeHint().height();
    // Short controls still get a window at least 44 high.
    window.resize(kControlWidth, std::max(44, height));
    window.show();
    window.activateWindow();
    // Only an active window's control has the keyboard.
    for (int i = 0; i < 100 && !window.isActiveWindow(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The wait above is at most 100 rounds of up to 10 ms each; if the window is still not active,
    // only this warning is printed and both pictures are still taken.
    if (!window.isActiveWindow())
        std::fprintf(stderr, "focus scene: the window did not become active\n");
    // The window hands its first focus to the control on activation: take it back.
    control->clearFocus();
    // Events are processed after each focus change so the grab shows the repaint it causes.
    QCoreApplication::processEvents();
    const QPixmap unfocused = window.grab();
    // As Tab gives it.
    control->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    // The unfocused picture is taken first, then the focused one, and the control keeps focus
    // until the window goes away.
    return {unfocused, window.grab()};
}

/// Gives the keyboard to the named control of `scene`, as Tab would, as its window becomes
/// active (the window then keeps it there rather than handing its first focus out).
class FocusOnActivation final : public QObject {
public:
    // Parented to the scene, so the filter is deleted together with it.
    FocusOnActivation(QWidget& scene, QString control)
        : QObject(&scene), scene_(scene), control_(std::move(control)) {
        scene.installEventFilter(this);
    }

    // Every activation, not only the first, puts the keyboard on the child with that object name;
    // a name that matches no child leaves focus as it is. Returning false lets the scene handle
    // the event as usual.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::WindowActivate)
            if (auto* control = scene_.findChild<QWidget*>(control_))
                control->setFocus(Qt::TabFocusReason);
        return false;
    }

private:
    QWidget& scene_;
    QString control_;
};

// An English panel in the light or dark mode with no events, whose keyboard goes to `control` when
// its window activates.
std::unique_ptr<QWidget> focusedPanel(VelmoraWidgetViewMode screen, bool dark,
                                      const std::string& control) {
    // The panel sets its own focus colours.
    auto scene = std::make_unique<PanelScene>(
        panelExperience("en", dark ? VelmoraWidgetColorMode::dark : VelmoraWidgetColorMode::light),
        std::vector<VelmoraEvent>{}, std::nullopt, screen, VelmoraColorScheme::light, 560);
    makeQtChild<FocusOnActivation>(*scene, QString::fromStdString(control));
    return scene;
}

/// Two launchers on a host's surface, on one controller that never opens: as the mouse leaves
/// the first, and with the keyboard on the second.
class LauncherScene final : public QWidget {
public:
    explicit LauncherScene(bool dark) {
        const auto experience = fixtures::experience("en", dark ? VelmoraWidgetColorMode::dark
                                                                : VelmoraWidgetColorMode::light);
        const auto& p = dark ? experience.appearance.dark : experience.appearance.light;
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, toQColor(colorFromHex(p.surface)));
        setPalette(palette);
        // The controller runs on this scene's own execution context, with a scene client and a new
        // draft store.
        controller_ = VelmoraWidgetController::create(
            context_.get_executor(), {.client = std::make_shared<SceneClient>(),
                                      .draftStore = std::make_shared<VelmoraWidgetDraftStore>()});
        auto* row = makeQtChild<QHBoxLayout>(this);
        row->setContentsMargins(16, 16, 16, 16);
        row->setSpacing(16);
        // Two launchers share the one controller and differ only in object name, so
        // FocusOnActivation can find the one that should take the keyboard.
        for (const char* name : {"launcher.unfocused", "launcher.focused"}) {
            auto* launcher = makeQtChild<VelmoraWidgetLauncher>(
                controller_, experience, std::make_shared<VelmoraFixedPlatformSettings>(), this);
            launcher->setObjectName(name);
            row->addWidget(launcher);
        }
        // The stretch keeps both launchers at the start of the row.
        row->addStretch(1);
    }
    ~LauncherScene() override {
        // The launchers go first, so nothing observes the controller while it winds down.
        for (auto* launcher : findChildren<VelmoraWidgetLauncher*>())
            destroyQtChild(launcher);
        // The weak pointer shows when the last reference held elsewhere is gone after destroy and
        // the scene drops its own.
        const std::weak_ptr<VelmoraWidgetController> weak = controller_;
        controller_->destroy();
        controller_.reset();
        // Events are pumped for at most 1000 turns until the controller is gone, while context_
        // still exists: members are destroyed only after this body ends.
        for (int turn = 0; turn < 1000 && !weak.expired(); ++turn)
            QCoreApplication::processEvents();
    }

private:
    VelmoraQtExecutionContext context_;
    std::shared_ptr<VelmoraWidgetController> controller_;
};

} // namespace

// Unlike a panel, the wrapped scene gets its focus mark colours here, from the English fixture's
// palette, and then its keyboard target.
std::unique_ptr<QWidget> withKeyboardOn(std::unique_ptr<QWidget> scene, const std::string& control,
                                        bool dark) {
    const auto experience = fixtures::experience("en");
    const auto& p = dark ? experience.appearance.dark : experience.appearance.light;
    setFocusMarkColors(*scene,
                       {toQColor(colorFromHex(p.focus)), toQColor(colorFromHex(p.surface))});
    makeQtChild<FocusOnActivation>(*scene, QString::fromStdString(control));
    return scene;
}

void addFocusScenes(std::vector<Scene>& scenes) {
    // Whole panels with the keyboard on one control.
    for (const bool dark : {false, true}) {
        const std::string palette = dark ? "dark" : "light";
        // Tab-bar and attachment targets, one of each in every palette.
        scenes.push_back({"panel-home-focus-tab-" + palette + "-en", 380, [dark] {
                              return focusedPanel(VelmoraWidgetViewMode::home, dark,
                                                  "velmora.widget.tab.messages");
                          }});
        scenes.push_back({"panel-messages-focus-file-" + palette + "-en", 380, [dark] {
                              return focusedPanel(VelmoraWidgetViewMode::messages, dark,
                                                  "velmora.widget.attachment");
                          }});
    }
    // A screen's scroll area, reached by Tab so that the arrow keys scroll it; the launcher.
    for (const bool dark : {false, true}) {
        const std::string palette = dark ? "dark" : "light";
        scenes.push_back({"panel-home-focus-screen-" + palette + "-en", 380, [dark] {
                              return focusedPanel(VelmoraWidgetViewMode::home, dark,
                                                  "velmora.widget.home");
                          }});
        scenes.push_back({"launcher-focus-" + palette + "-en", 380, [dark] {
                              auto scene = std::make_unique<LauncherScene>(dark);
                              // The keyboard goes to the launcher named "launcher.focused" when
                              // the scene activates, and the other launcher is left without it.
                              makeQtChild<FocusOnActivation>(*scene, "launcher.focused");
                              return scene;
                          }});
    }
    // The right-to-left panel scenes use the light palette only.
    scenes.push_back({"panel-help-focus-screen-rtl-light-en", 380, [] {
                          return rightToLeft(focusedPanel(VelmoraWidgetViewMode::help, false,
                                                          "velmora.widget.help"));
                      }});
    scenes.push_back({"panel-home-focus-tab-rtl-light-en", 380, [] {
                          return rightToLeft(focusedPanel(VelmoraWidgetViewMode::home, false,
                                                          "velmora.widget.tab.help"));
                      }});

    struct MarksScene {
        bool dark;
        bool rtl;
        double textScale;
    };
    // Six sheets: every palette and direction at text scale 1, plus scale 1.3 for light
    // left-to-right and dark right-to-left.
    for (const MarksScene m :
         {MarksScene{false, false, 1}, MarksScene{false, true, 1}, MarksScene{true, false, 1},
          MarksScene{true, true, 1}, MarksScene{false, false, 1.3}, MarksScene{true, true, 1.3}}) {
        // The name spells out each setting: {true, true, 1.3} gives
        // "focus-marks-dark-rtl-x1.3-en".
        const std::string name = std::string("focus-marks-") + (m.dark ? "dark" : "light") +
                                 (m.rtl ? "-rtl" : "") + (m.textScale > 1 ? "-x1.3" : "") + "-en";
        scenes.push_back(
            {name, 380, [m] {
                 const auto experience = fixtures::experience("en");
                 const auto& p = m.dark ? experience.appearance.dark : experience.appearance.light;
                 const QColor surface = toQColor(colorFromHex(p.surface));
                 const QColor focus = toQColor(colorFromHex(p.focus));
                 // One grid row per control, with the unfocused picture in column 0 and the
                 // focused one in column 1.
                 auto grid = std::make_unique<QWidget>();
                 auto* layout = makeQtChild<QGridLayout>(grid.get());
                 layout->setContentsMargins(16, 16, 16, 16);
                 layout->setHorizontalSpacing(16);
                 layout->setVerticalSpacing(12);
                 int row = 0;
                 for (const auto& control :
                      focusableControls(lookOf(experience, m.dark, m.textScale))) {
                     // Both pictures are taken while the sheet is being built, each control in a
                     // window of its own drawn in the sheet's direction.
                     const auto [unfocused, focused] = unfocusedAndFocused(
                         control.make, surface, focus, m.rtl ? Qt::RightToLeft : Qt::LeftToRight);
                     auto* before = makeQtChild<QLabel>(grid.get());
                     before->setPixmap(unfocused);
                     auto* after = makeQtChild<QLabel>(grid.get());
                     after->setPixmap(focused);
                     // Pictures of the controls at the width they were drawn: a narrower
                     // sheet crops them rather than asking for more.
                     before->setMinimumWidth(1);
                     after->setMinimumWidth(1);
                     layout->addWidget(before, row, 0);
                     layout->addWidget(after, row, 1);
                     ++row;
                 }
                 // release hands the grid to stack; for right-to-left sheets the whole sheet is
                 // then also set right to left, on top of the controls already drawn that way.
                 auto scene = stack({grid.release()}, surface, 0, 0);
                 return m.rtl ? rightToLeft(std::move(scene)) : std::move(scene);
             }});
    }
}

} // namespace velmora::gallery
