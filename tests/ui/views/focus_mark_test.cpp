// Where the keyboard is: every control the widget paints itself shows a mark in the design's
// focus colour while the keyboard has it, moves nothing to show it, and shows none after a
// mouse click. First each control beside a host's own buttons, then a walk over the panel.
#include "fixtures.hpp"
#include "focusable_controls.hpp"
#include "platform/color.hpp"
#include "platform/qt_child.hpp"
#include "platform/qt_conversions.hpp"
#include "ui/focus_mark_checks.hpp"
#include "ui/service_client_fixture.hpp"
#include "ui/ui_test_support.hpp"
#include "velmora/ui/widget_launcher.hpp"
#include "velmora/ui/widget_view.hpp"
#include "views/forms/form_switch.hpp"
#include "views/keyboard/focus_mark.hpp"
#include "views/keyboard/focus_mark_outside.hpp"
#include "views/panel/composer.hpp"
#include "views/panel/composer_model.hpp"
#include "views/panel/screen_fade.hpp"
#include "views/panel/widget_view_access.hpp"
#include "views/transcript/message_text_view.hpp"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QFocusFrame>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>

namespace velmora {
namespace {

using namespace detail;

const QColor focusColor("#275cf6");
const VelmoraColor text = colorFromHex("#1f2937");
const VelmoraColor accent = colorFromHex("#0f766e");
const VelmoraColor surface = colorFromHex("#ffffff");
const VelmoraColor edge = colorFromHex("#d1d5db");

QImage picture(QWidget& widget) {
    return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

/// How many pixels of `image` are near `color` (antialiased edges drift a little).
int pixelsNear(const QImage& image, const QColor& color) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - color.red()) < 8 &&
                std::abs(pixel.green() - color.green()) < 8 &&
                std::abs(pixel.blue() - color.blue()) < 8)
                ++count;
        }
    return count;
}

using FocusCase = gallery::FocusableControl;

std::vector<FocusCase> focusCases() {
    auto cases = gallery::focusableControls({.font = {.pointSize = 13},
                                             .text = text,
                                             .accent = accent,
                                             .onAccent = surface,
                                             .raised = surface,
                                             .border = edge,
                                             .link = accent});
    // A form's switch: its box at the edge, a label with descenders on two lines.
    cases.push_back({"switch", [](QWidget& parent) {
                         auto* toggle =
                             makeQtChild<FormSwitch>("Keep my gift wrapping,\nplease", &parent);
                         QPalette palette = toggle->palette();
                         palette.setColor(QPalette::WindowText, toQColor(text));
                         toggle->setPalette(palette);
                         return toggle;
                     }});
    return cases;
}

/// A host's window: its own button, the control, its own field.
struct HostWindow {
    explicit HostWindow(const FocusCase& test) {
        window.setLayoutDirection(Qt::LeftToRight);
        setFocusMarkColors(window, {focusColor, Qt::white});
        auto* column = makeQtChild<QVBoxLayout>(&window);
        before = makeQtChild<QPushButton>("Before", &window);
        column->addWidget(before);
        control = test.make(window);
        control->setFocusPolicy(test.policy);
        column->addWidget(control);
        after = makeQtChild<QLineEdit>(&window);
        column->addWidget(after);
        window.resize(300, 200);
        window.show();
        window.activateWindow();
    }
    QWidget window;
    QPushButton* before = nullptr;
    QWidget* control = nullptr;
    QLineEdit* after = nullptr;
};

TEST(FocusMarkTest, TabShowsTheMarkInTheFocusColourAndMovesNothing) {
    for (const auto& test : focusCases()) {
        SCOPED_TRACE(test.name);
        HostWindow host(test);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host.window));
        host.before->setFocus(Qt::OtherFocusReason);
        testing::drainEvents();
        const QRect geometry = host.control->geometry();
        const QImage unfocused = picture(*host.control);

        QTest::keyClick(host.before, Qt::Key_Tab);
        ASSERT_TRUE(host.control->hasFocus());
        testing::drainEvents();
        const QImage focused = picture(*host.control);
        EXPECT_NE(focused, unfocused) << "the keyboard's place cannot be seen";
        EXPECT_GT(pixelsNear(focused, focusColor), pixelsNear(unfocused, focusColor) + 20);
        EXPECT_EQ(host.control->geometry(), geometry);
        // Its mark lies in the room the control leaves clear along its edges, over nothing the
        // control draws.
        EXPECT_EQ(testing::markFault(*host.control, host.window), "");

        // Shift+Tab back and forth: the mark follows the keyboard and leaves nothing behind.
        QTest::keyClick(host.control, Qt::Key_Tab);
        ASSERT_TRUE(host.after->hasFocus());
        testing::drainEvents();
        EXPECT_EQ(picture(*host.control), unfocused);
        QTest::keyClick(host.after, Qt::Key_Backtab, Qt::ShiftModifier);
        ASSERT_TRUE(host.control->hasFocus());
        testing::drainEvents();
        EXPECT_EQ(picture(*host.control), focused);
        EXPECT_EQ(host.control->geometry(), geometry);
    }
}

TEST(FocusMarkTest, AMouseClickShowsNoMarkEvenAfterTheKeyboardWasUsed) {
    for (const auto& test : focusCases()) {
        SCOPED_TRACE(test.name);
        HostWindow host(test);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host.window));
        // The visitor has used Tab in this window before.
        host.before->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(host.before, Qt::Key_Tab);
        QTest::keyClick(host.control, Qt::Key_Tab);
        ASSERT_TRUE(host.after->hasFocus());

        // A click: the control takes the keyboard or leaves it where it is, and shows no mark.
        QTest::mouseClick(host.control, Qt::LeftButton, {}, host.control->rect().center());
        testing::drainEvents();
        EXPECT_EQ(host.control->hasFocus(), test.policy == Qt::StrongFocus);
        const QImage clicked = picture(*host.control);
        host.before->setFocus(Qt::OtherFocusReason);
        testing::drainEvents();
        EXPECT_EQ(clicked, picture(*host.control)) << "a click drew the focus mark";

        // Tabbed to, then clicked: the mark goes with the mouse.
        QTest::keyClick(host.before, Qt::Key_Tab);
        ASSERT_TRUE(host.control->hasFocus());
        QTest::mouseClick(host.control, Qt::LeftButton, {}, host.control->rect().center());
        testing::drainEvents();
        const QImage clickedAfterTab = picture(*host.control);
        host.before->setFocus(Qt::OtherFocusReason);
        testing::drainEvents();
        EXPECT_EQ(clickedAfterTab, picture(*host.control));
    }
}

TEST(FocusMarkTest, TheKeyboardBringsTheMarkBackAndARedrawKeepsIt) {
    FocusCase test = focusCases().front();
    HostWindow host(test);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host.window));
    host.before->setFocus(Qt::OtherFocusReason);
    testing::drainEvents();
    const QImage unfocused = picture(*host.control);

    // Clicked, then a key pressed on it: the visitor now works it by the keyboard.
    QTest::mouseClick(host.control, Qt::LeftButton, {}, host.control->rect().center());
    ASSERT_TRUE(host.control->hasFocus());
    EXPECT_FALSE(showsFocusMark(*host.control));
    QTest::keyClick(host.control, Qt::Key_Space);
    EXPECT_TRUE(showsFocusMark(*host.control));

    // A view parks the keyboard while it redraws and gives it back: the mark comes back with it,
    // as it does when the window is activated again.
    host.window.setFocus(Qt::OtherFocusReason);
    host.control->setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(showsFocusMark(*host.control));
    testing::drainEvents();
    EXPECT_NE(picture(*host.control), unfocused);

    // Focus given by the program after a click goes unmarked.
    QTest::mouseClick(host.before, Qt::LeftButton);
    host.control->setFocus(Qt::OtherFocusReason);
    QTest::mouseClick(host.control, Qt::LeftButton, {}, host.control->rect().center());
    host.window.setFocus(Qt::OtherFocusReason);
    host.control->setFocus(Qt::OtherFocusReason);
    EXPECT_FALSE(showsFocusMark(*host.control));
}

TEST(FocusMarkTest, AFilesRemoveButtonShowsWhereTheKeyboardIs) {
    ComposerInputs inputs;
    for (const std::string file : {"notes.txt", "receipt.png"})
        inputs.pendingAttachments.emplace_back(
            VelmoraAttachmentDraftOptions{.id = "id-" + file, .fileName = file, .kind = "text"});
    ComposerView composer;
    composer.apply(composerModel(inputs, PanelContext{fixtures::experience("en"), false}), "",
                   QFont());
    composer.resize(380, composer.sizeHint().height());
    composer.show();
    composer.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&composer));
    auto* chip = composer.findChild<QWidget*>("velmora.widget.pending-attachment.receipt.png");
    ASSERT_TRUE(chip);
    auto* remove = chip->findChild<QAbstractButton*>();
    ASSERT_TRUE(remove);
    composer.input()->setFocus(Qt::OtherFocusReason);
    testing::drainEvents();
    const QImage unfocused = picture(*remove);
    const QRect geometry = remove->geometry();
    for (int i = 0; i < 6 && !remove->hasFocus(); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(remove->hasFocus());
    testing::drainEvents();
    EXPECT_NE(picture(*remove), unfocused);
    EXPECT_EQ(remove->geometry(), geometry);
    QTest::mouseClick(remove, Qt::LeftButton, {}, remove->rect().center());
    testing::drainEvents();
    EXPECT_EQ(picture(*remove), unfocused);
}

// ---- The panel, walked with Tab ----

class PanelFocusWalkTest : public testing::ServicePanelFixture {
protected:
    /// Presses Tab through the whole window; for every control the widget paints itself that the
    /// keyboard reaches, its picture with the keyboard and after the keyboard left must differ,
    /// at the same place. Returns the names of the controls met.
    std::set<std::string> walk(int presses) {
        std::set<std::string> met;
        for (int i = 0; i < presses; ++i) {
            QWidget* from = QApplication::focusWidget();
            QTest::keyClick(from ? from : view.get(), Qt::Key_Tab);
            settle();
            QWidget* control = QApplication::focusWidget();
            if (!control || !paintedByTheWidget(*control))
                continue;
            const QString name = !control->objectName().isEmpty() ? control->objectName()
                                                                  : control->accessibleName();
            const auto layout = layoutOf(*view);
            const QImage focused = testing::markPicture(*control);
            control->clearFocus();
            settle();
            EXPECT_NE(testing::markPicture(*control), focused)
                << name.toStdString() << " looks the same with and without the keyboard";
            EXPECT_EQ(layoutOf(*view), layout) << name.toStdString() << " moved something";
            control->setFocus(Qt::TabFocusReason);
            met.insert(name.toStdString());
        }
        return met;
    }
    /// Waits until the panel is at rest: no redraw waiting, no screen fading in, the mark of the
    /// control with the keyboard placed around it, and what all that asked to lay out and
    /// repaint done.
    void settle() {
        ASSERT_TRUE(testing::processEventsUntil([&] {
            const auto fades =
                view ? view->findChildren<detail::ScreenFade*>() : QList<detail::ScreenFade*>{};
            const QWidget* focused = QApplication::focusWidget();
            const QWidget* frame = focused ? focusMarkOutsideFrame(*focused) : nullptr;
            return !(view && detail::widgetViewRedrawPending(*view)) &&
                   std::none_of(fades.begin(), fades.end(),
                                [](const detail::ScreenFade* fade) { return fade->isVisible(); }) &&
                   (!frame || frame->isVisible());
        }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    }
    /// Where every shown widget of the panel sits, in the window.
    static std::vector<QRect> layoutOf(QWidget& root) {
        std::vector<QRect> places;
        for (auto* widget : root.findChildren<QWidget*>())
            // A scroll area's mark lies on a frame of its own, shown with it.
            if (widget->isVisible() && !qobject_cast<QFocusFrame*>(widget))
                places.emplace_back(widget->mapTo(&root, QPoint(0, 0)), widget->size());
        return places;
    }
    static bool paintedByTheWidget(const QWidget& control) {
        return qobject_cast<const QAbstractButton*>(&control) &&
               !qobject_cast<const QPushButton*>(&control);
    }
    void openOn(const std::string& tab) {
        view =
            std::make_unique<VelmoraWidgetView>(controller, fixtures::experience("en"),
                                                std::make_shared<VelmoraFixedPlatformSettings>());
        view->resize(380, 900);
        view->show();
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
        controller->open();
        ASSERT_TRUE(testing::processEventsUntil([&] { return find(tab); }));
        find<QAbstractButton>(tab)->click();
        settle();
    }
};

TEST_F(PanelFocusWalkTest, EveryControlOnHomeAndHelpShowsWhereTheKeyboardIs) {
    openOn("velmora.widget.tab.home");
    ASSERT_TRUE(testing::processEventsUntil([&] { return find("velmora.widget.home.help-card"); }));
    const auto home = walk(14);
    for (const char* name :
         {"velmora.widget.tab.home", "velmora.widget.tab.messages", "velmora.widget.tab.help",
          "velmora.widget.home.contact", "velmora.widget.home.help", "Where is my order?"})
        EXPECT_TRUE(home.contains(name)) << name;

    find<QAbstractButton>("velmora.widget.tab.help")->click();
    ASSERT_TRUE(testing::processEventsUntil(
        [&] { return find("velmora.widget.help.workflow.track-order.header"); }));
    find<QAbstractButton>("velmora.widget.help.workflow.track-order.header")->click();
    ASSERT_TRUE(testing::processEventsUntil(
        [&] { return find("velmora.widget.help.workflow.track-order.prompt"); }));
    settle();
    const auto help = walk(20);
    for (const char* name : {"velmora.widget.help.faq.order-status.header",
                             "velmora.widget.help.workflow.track-order.header"})
        EXPECT_TRUE(help.contains(name)) << name;
    // The workflow's options are styled buttons.
    EXPECT_TRUE(std::any_of(help.begin(), help.end(), [](const std::string& name) {
        return name.starts_with("velmora.widget.help.workflow-option.");
    }));
}

TEST_F(PanelFocusWalkTest, AControlsShapeLinesUpWithWhatStandsBesideItWhateverItsMarksRoom) {
    // Left and right edges in the window: of what a control draws (inside its mark's room), and
    // of a widget that takes no keyboard.
    const auto shapeSpan = [&](const QWidget& control) {
        const QRect shape = velmora::detail::focusMarkContent(control.rect());
        return std::pair(control.mapTo(view.get(), shape.topLeft()).x(),
                         control.mapTo(view.get(), shape.topRight()).x());
    };
    const auto span = [&](const QWidget& widget) {
        return std::pair(widget.mapTo(view.get(), QPoint(0, 0)).x(),
                         widget.mapTo(view.get(), QPoint(widget.width() - 1, 0)).x());
    };
    openOn("velmora.widget.tab.home");
    ASSERT_TRUE(testing::processEventsUntil([&] { return find("velmora.widget.home.help-card"); }));
    auto* contact = find("velmora.widget.home.contact");
    ASSERT_TRUE(contact);
    EXPECT_EQ(shapeSpan(*contact), span(*find("velmora.widget.home.help-card")));

    find<QAbstractButton>("velmora.widget.tab.help")->click();
    ASSERT_TRUE(testing::processEventsUntil(
        [&] { return find("velmora.widget.help.workflow.track-order.header"); }));
    find<QAbstractButton>("velmora.widget.help.workflow.track-order.header")->click();
    ASSERT_TRUE(testing::processEventsUntil(
        [&] { return find("velmora.widget.help.workflow.track-order.prompt"); }));
    settle();
    const QWidget* prompt = find("velmora.widget.help.workflow.track-order.prompt");
    int options = 0;
    for (auto* option : view->findChildren<QAbstractButton*>())
        if (option->isVisible() &&
            option->objectName().startsWith("velmora.widget.help.workflow-option.")) {
            ++options;
            EXPECT_EQ(shapeSpan(*option), span(*prompt)) << option->objectName().toStdString();
        }
    EXPECT_GT(options, 1);
}

TEST_F(PanelFocusWalkTest, TheMarkTakesTheDesignsFocusColourAndFollowsASchemeSwitch) {
    auto settings = std::make_shared<VelmoraFixedPlatformSettings>();
    view = std::make_unique<VelmoraWidgetView>(controller, fixtures::experience("en"), settings);
    view->resize(380, 700);
    view->show();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    controller->open();
    ASSERT_TRUE(testing::processEventsUntil([&] { return find("velmora.widget.tab.help"); }));
    auto* tab = find<QAbstractButton>("velmora.widget.tab.help");
    tab->setFocus(Qt::TabFocusReason);
    const auto& appearance = fixtures::experience("en").appearance;
    for (const auto scheme : {VelmoraColorScheme::light, VelmoraColorScheme::dark}) {
        settings->set({.colorScheme = scheme});
        settle();
        const auto& palette =
            scheme == VelmoraColorScheme::dark ? appearance.dark : appearance.light;
        const QColor focus = toQColor(colorFromHex(palette.focus));
        EXPECT_EQ(focusMarkColors(*tab).ring, focus);
        EXPECT_GT(pixelsNear(picture(*tab), focus), 40);
    }
}

TEST_F(PanelFocusWalkTest, TheComposersButtonsShowWhereTheKeyboardIs) {
    openOn("velmora.widget.tab.messages");
    auto* input = find<VelmoraMessageTextView>("velmora.widget.message");
    ASSERT_TRUE(input);
    ASSERT_TRUE(testing::processEventsUntil([&] { return !input->isReadOnly(); }));
    input->setFocus();
    QTest::keyClicks(input, "Hello");
    ASSERT_TRUE(testing::processEventsUntil(
        [&] { return find<QAbstractButton>("velmora.widget.send")->isEnabled(); }));
    const auto met = walk(8);
    EXPECT_TRUE(met.contains("velmora.widget.attachment"));
    EXPECT_TRUE(met.contains("velmora.widget.send"));
}

// ---- The screens' scroll areas ----

/// Every element assistive technology is offered under `element`.
void collectElements(QAccessibleInterface* element, std::vector<QObject*>& objects) {
    objects.push_back(element->object());
    for (int i = 0; i < element->childCount(); ++i)
        if (QAccessibleInterface* child = element->child(i))
            collectElements(child, objects);
}

struct ScrollAreaCase {
    const char* tab;
    const char* area;
    /// Shown once the screen has its content.
    const char* content;
};

const ScrollAreaCase scrollAreaCases[] = {
    {"velmora.widget.tab.home", "velmora.widget.home", "velmora.widget.home.help-card"},
    {"velmora.widget.tab.help", "velmora.widget.help",
     "velmora.widget.help.faq.order-status.header"},
    {"velmora.widget.tab.messages", "velmora.widget.screen", "velmora.widget.message"},
};

TEST_F(PanelFocusWalkTest, AScreensScrollAreaShowsTheMarkForTheKeyboardOnlyAndMovesNothing) {
    openOn("velmora.widget.tab.home");
    const QColor focus = toQColor(colorFromHex(fixtures::experience("en").appearance.light.focus));
    for (const auto& test : scrollAreaCases) {
        SCOPED_TRACE(test.area);
        find<QAbstractButton>(test.tab)->click();
        ASSERT_TRUE(testing::processEventsUntil([&] { return find(test.content); }));
        auto* area = find<QAbstractScrollArea>(test.area);
        ASSERT_TRUE(area);
        // Tab from the screen's own tab until the area has the keyboard.
        find(test.tab)->setFocus(Qt::OtherFocusReason);
        for (int i = 0; i < 40 && !area->hasFocus(); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_TRUE(area->hasFocus());
        settle();
        const QImage focused = picture(*area);
        const auto layout = layoutOf(*view);
        std::vector<QObject*> focusedElements;
        collectElements(QAccessible::queryAccessibleInterface(view.get()), focusedElements);

        area->clearFocus();
        settle();
        const QImage unfocused = picture(*area);
        EXPECT_GT(pixelsNear(focused, focus), pixelsNear(unfocused, focus) + 200)
            << "the keyboard's place cannot be seen";
        EXPECT_EQ(layoutOf(*view), layout) << "the mark moved something";
        // The mark lies along the edges, over what is there: inside it everything is the same.
        const QRect inside = area->rect().adjusted(4, 4, -4, -4);
        EXPECT_EQ(focused.copy(inside), unfocused.copy(inside));
        // Nothing more to read out, and nothing the area holds besides its viewport and its
        // scroll bars is offered.
        std::vector<QObject*> elements;
        collectElements(QAccessible::queryAccessibleInterface(view.get()), elements);
        EXPECT_EQ(focusedElements, elements);
        for (auto* part : area->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (part != area->viewport() && !part->isAncestorOf(area->verticalScrollBar()) &&
                !part->isAncestorOf(area->horizontalScrollBar()))
                EXPECT_EQ(std::ranges::count(focusedElements, part), 0)
                    << part->metaObject()->className();

        // A click on the area, taking the keyboard or leaving it there, shows no mark.
        const QPoint corner(3, 3);
        QTest::mouseClick(area->viewport(), Qt::LeftButton, {}, corner);
        settle();
        ASSERT_TRUE(area->hasFocus());
        EXPECT_EQ(picture(*area), unfocused) << "a click drew the mark";
        area->clearFocus();
        area->setFocus(Qt::TabFocusReason);
        settle();
        EXPECT_EQ(picture(*area), focused);
        QTest::mouseClick(area->viewport(), Qt::LeftButton, {}, corner);
        settle();
        ASSERT_TRUE(area->hasFocus());
        EXPECT_EQ(picture(*area), unfocused) << "the mark stayed after a click";
    }
}

// ---- The launcher, among a host's own controls ----

TEST_F(PanelFocusWalkTest, TheLauncherShowsTheMarkInTheDesignsFocusColourForTheKeyboardOnly) {
    auto experience = fixtures::experience("en", VelmoraWidgetColorMode::light);
    experience.appearance.light.focus = "#d9480f";
    const QColor focus("#d9480f");
    QWidget window;
    auto* column = makeQtChild<QVBoxLayout>(&window);
    auto* before = makeQtChild<QPushButton>("Before", &window);
    column->addWidget(before);
    auto* launcher = makeQtChild<VelmoraWidgetLauncher>(
        controller, experience, std::make_shared<VelmoraFixedPlatformSettings>(), &window);
    column->addWidget(launcher);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    before->setFocus(Qt::OtherFocusReason);
    settle();
    const QRect geometry = launcher->geometry();
    const QImage unfocused = picture(*launcher);
    launcher->setDown(true);
    const QImage pressed = picture(*launcher);
    launcher->setDown(false);

    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(launcher->hasFocus());
    settle();
    EXPECT_GT(pixelsNear(picture(*launcher), focus), pixelsNear(unfocused, focus) + 20);
    EXPECT_EQ(launcher->geometry(), geometry);

    // Tab has been used in this window. Pressed while it has the keyboard, or pressed from
    // elsewhere: no mark. (Released outside, so that the widget does not open.)
    const QPoint center = launcher->rect().center();
    for (const bool fromElsewhere : {false, true}) {
        SCOPED_TRACE(fromElsewhere ? "pressed from elsewhere" : "pressed with the keyboard on it");
        if (fromElsewhere)
            before->setFocus(Qt::TabFocusReason);
        QTest::mousePress(launcher, Qt::LeftButton, {}, center);
        settle();
        EXPECT_TRUE(launcher->hasFocus());
        EXPECT_EQ(picture(*launcher), pressed) << "a click drew the mark";
        QTest::mouseRelease(launcher, Qt::LeftButton, {}, QPoint(-4, -4));
        settle();
    }
    EXPECT_FALSE(controller->isOpen());
}

} // namespace
} // namespace velmora
