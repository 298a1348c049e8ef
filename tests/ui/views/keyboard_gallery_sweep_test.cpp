// Tab and Backtab through every scene of the gallery (every view in every state it shows), at a
// narrow and a wide width, on a page scrolled to its middle and to its end too, and again after
// a scheme, text-scale and direction switch with the keyboard on each control in turn: every
// control is reached in the order drawn, the one with the keyboard lies whole inside every
// scroll area around it with its mark and its row, and its mark is clear of what it draws.
#include "gallery.hpp"
#include "panel_scene.hpp"
#include "ui/focus_mark_checks.hpp"
#include "ui/keyboard_watch.hpp"
#include "ui/ui_test_support.hpp"
#include "views/keyboard/focus_mark.hpp"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace velmora {
namespace {

using testing::describeWidget;

constexpr int kShards = 8;
constexpr int kWidths[] = {240, 440};

bool takesTab(const QWidget& w) {
    return (w.focusPolicy() & Qt::TabFocus) && w.isVisible() && w.isEnabled() && !w.focusProxy();
}

/// The controls of the scene Tab may reach, by name.
std::vector<QPointer<QWidget>> controlsOf(QWidget& root) {
    std::vector<QPointer<QWidget>> out;
    // A stop the visitor never sees (of no size) only hands the keyboard on.
    for (QWidget* w : root.findChildren<QWidget*>())
        if (takesTab(*w) && !w->size().isEmpty())
            out.emplace_back(w);
    return out;
}

/// Where `w` is seen in `root`: the part of it inside every scroll area around it, or, when it
/// is scrolled out of one, the edge of that area's viewport it lies beyond.
QRect rectIn(const QWidget& w, const QWidget& root) {
    QRect seen(w.mapTo(&root, QPoint(0, 0)), w.size());
    for (const QWidget* p = w.parentWidget(); p && p != &root; p = p->parentWidget()) {
        const auto* area = qobject_cast<const QAbstractScrollArea*>(p);
        if (!area || !area->viewport()->isAncestorOf(&w))
            continue;
        const QRect port(area->viewport()->mapTo(&root, QPoint(0, 0)), area->viewport()->size());
        const auto clamp = [](int v, int low, int high) { return std::clamp(v, low, high); };
        const int left = clamp(seen.left(), port.left(), port.right() + 1);
        const int right = clamp(seen.right() + 1, port.left(), port.right() + 1);
        const int top = clamp(seen.top(), port.top(), port.bottom() + 1);
        const int bottom = clamp(seen.bottom() + 1, port.top(), port.bottom() + 1);
        seen = QRect(left, top, right - left, bottom - top);
    }
    return seen;
}

/// Whether a control drawn at `next` comes after one drawn at `previous` in reading order: below
/// it, beside it on the side the text runs to, or inside it (the controls of a scroll area come
/// after the area itself).
bool drawnAfter(const QRect& previous, const QRect& next, bool rightToLeft) {
    constexpr int slack = 2 * detail::kFocusMarkRoom;
    if (previous.contains(next))
        return true;
    if (next.top() >= previous.bottom() - slack)
        return true;
    if (next.bottom() <= previous.top() + slack)
        return false;
    return rightToLeft ? next.right() <= previous.right() + slack
                       : next.left() >= previous.left() - slack;
}

class KeyboardGallerySweepTest : public ::testing::TestWithParam<int> {
protected:
    /// Shows `scene` `width` wide in an active window, as a visitor at the keyboard has it.
    std::unique_ptr<QWidget> show(gallery::Scene scene, int width) {
        scene.width = width;
        auto root = gallery::showScene(scene);
        root->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(root.get())) << scene.name;
        settle();
        return root;
    }

    static void settle() {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }

    /// The control that shows where the keyboard is: the one that has it, or the disabled one
    /// its view holds it for.
    static QWidget* markedControl(QWidget& focused) {
        if (detail::followsFocusMark(focused) || testing::typesText(focused) ||
            testing::walksLinks(focused))
            return &focused;
        return detail::focusMarkHeldFor(focused);
    }

    /// The launcher's round mark is checked against the round room its own test measures.
    static bool markCheckedElsewhere(const QWidget& control) {
        return std::string(control.metaObject()->className()) == "velmora::VelmoraWidgetLauncher";
    }

    /// The widget whose mark colours `control` draws in (a panel sets its own, the launcher
    /// too): the farthest one up that gives the same colours.
    static QWidget& colorsOwner(QWidget& control, QWidget& root) {
        for (QWidget* w = &control; w && w != &root; w = w->parentWidget())
            if (w->property("velmoraFocusColor").isValid())
                return *w;
        return root;
    }

    /// Where the keyboard is now: inside the scene, shown, in view, its mark clear. The control
    /// with the mark, or null after a failure.
    QWidget* check(QWidget& root, const std::string& where) {
        SCOPED_TRACE(where);
        QWidget* focused = QApplication::focusWidget();
        if (!focused || !root.isAncestorOf(focused)) {
            ADD_FAILURE() << "the keyboard left the scene for " << describeWidget(focused);
            return nullptr;
        }
        QWidget* control = markedControl(*focused);
        if (!control || !control->isVisible()) {
            ADD_FAILURE() << "the keyboard waits on " << describeWidget(focused)
                          << ", which shows no mark";
            return nullptr;
        }
        EXPECT_TRUE(
            testing::processEventsUntil([&] { return testing::markInView(*control); }, 2000))
            << describeWidget(control) << " is out of view";
        if (!testing::typesText(*control) && !testing::walksLinks(*control) &&
            !markCheckedElsewhere(*control))
            EXPECT_EQ(testing::markFault(*control, colorsOwner(*control, root)), "")
                << describeWidget(control);
        return control;
    }

    /// Tab (or Backtab) from the control drawn first (last) round the scene: every control met
    /// once, in the order drawn, until the keyboard comes back to one it met.
    void walk(QWidget& root, bool forward, const std::string& where) {
        // From the top of every screen's page, where the order drawn is the order read (a scene
        // may show one scrolled).
        for (auto* page : root.findChildren<QScrollArea*>())
            page->verticalScrollBar()->setValue(0);
        settle();
        const auto controls = controlsOf(root);
        if (controls.empty())
            return;
        const bool rtl = root.layoutDirection() == Qt::RightToLeft;
        // The first control drawn (the last, going back).
        QWidget* start = nullptr;
        for (const auto& control : controls) {
            if (!start) {
                start = control;
                continue;
            }
            const bool after = drawnAfter(rectIn(*start, root), rectIn(*control, root), rtl);
            if (after != forward)
                start = control;
        }
        start->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        // Reached by the keys, as a visitor at the keyboard does: on and back again.
        settle();
        for (const bool on : {forward, !forward}) {
            QTest::keyClick(QApplication::focusWidget(), on ? Qt::Key_Tab : Qt::Key_Backtab,
                            on ? Qt::NoModifier : Qt::ShiftModifier);
            settle();
        }
        std::set<QWidget*> met;
        // By name and the part marked: a row built again is a new widget, perhaps at the
        // address of one gone.
        std::set<std::tuple<const QWidget*, std::string, int, int, int, int>> stops;
        QPointer<QWidget> previous;
        const int limit = 2 * static_cast<int>(controls.size()) + 20;
        bool round = false;
        int inside = 0;
        for (int press = 0; press <= limit; ++press) {
            const std::string step =
                where + (forward ? ", Tab " : ", Backtab ") + std::to_string(press);
            QWidget* control = check(root, step);
            // A list walks its rows with Tab: a stop is the control and the part marked.
            if (!control)
                return;
            // A control that walks parts of its own with Tab (a text's links) stays on for a
            // press or two.
            const bool within = control == previous && ++inside < 20;
            if (control != previous)
                inside = 0;
            const QRect part = testing::markBounds(*control);
            const auto stop =
                std::tuple(static_cast<const QWidget*>(control), describeWidget(control), part.x(),
                           part.y(), part.width(), part.height());
            if (!stops.insert(stop).second && !within) {
                round = true;
                break;
            }
            met.insert(control);
            if (previous && previous != control) {
                const QRect from = rectIn(*previous, root);
                const QRect to = rectIn(*control, root);
                EXPECT_TRUE(forward ? drawnAfter(from, to, rtl) : drawnAfter(to, from, rtl))
                    << step << ": " << describeWidget(control) << " is drawn "
                    << (forward ? "before " : "after ") << describeWidget(previous);
            }
            previous = control;
            QTest::keyClick(QApplication::focusWidget(), forward ? Qt::Key_Tab : Qt::Key_Backtab,
                            forward ? Qt::NoModifier : Qt::ShiftModifier);
            settle();
        }
        // A long transcript builds a row for each file Tab reaches: a walk cut short there
        // proves nothing about the controls after it.
        if (!round)
            return;
        for (const auto& control : controls)
            if (control && control->isVisible() && control->isEnabled())
                EXPECT_TRUE(met.contains(control)) << where << (forward ? ", Tab" : ", Backtab")
                                                   << " never reaches " << describeWidget(control);
    }

    /// The scene's scroll areas that scroll, each set to `at` of its range (0.5 its middle, 1
    /// its end); the tallest of them, or null when none scrolls.
    static QAbstractScrollArea* scrollTo(QWidget& root, double at) {
        QAbstractScrollArea* tallest = nullptr;
        for (auto* area : root.findChildren<QAbstractScrollArea*>()) {
            QScrollBar* bar = area->verticalScrollBar();
            if (!area->isVisible() || bar->maximum() <= 0)
                continue;
            bar->setValue(static_cast<int>(bar->maximum() * at));
            if (!tallest || area->viewport()->height() > tallest->viewport()->height())
                tallest = area;
        }
        return tallest;
    }

    /// On a page scrolled to its middle and to its end, the keyboard on the control cut by the
    /// viewport's edge it moves towards (the visitor left it there and scrolled), then Tab (or
    /// Backtab) a few times from there: each control it reaches comes whole into view.
    void walkScrolled(QWidget& root, const std::string& where) {
        for (const double at : {0.5, 1.0})
            for (const bool forward : {true, false}) {
                const std::string here =
                    where + (at < 1 ? ", scrolled to the middle" : ", scrolled to the end") +
                    (forward ? ", Tab" : ", Backtab");
                QAbstractScrollArea* area = scrollTo(root, at);
                if (!area)
                    return;
                settle();
                QWidget* viewport = area->viewport();
                // Nearest the bottom edge going on, the top edge going back, among those shown.
                QWidget* start = nullptr;
                int best = 0;
                for (const auto& control : controlsOf(root)) {
                    if (!control || !viewport->isAncestorOf(control))
                        continue;
                    const QRect r(control->mapTo(viewport, QPoint()), control->size());
                    if (!r.intersects(viewport->rect()))
                        continue;
                    const int edge = forward ? r.bottom() : -r.top();
                    if (!start || edge > best) {
                        start = control;
                        best = edge;
                    }
                }
                if (!start)
                    continue;
                start->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                settle();
                scrollTo(root, at); // where the visitor scrolled, the keyboard where it was
                settle();
                for (int press = 1; press <= 4; ++press) {
                    QTest::keyClick(QApplication::focusWidget(),
                                    forward ? Qt::Key_Tab : Qt::Key_Backtab,
                                    forward ? Qt::NoModifier : Qt::ShiftModifier);
                    settle();
                    if (!check(root, here + " " + std::to_string(press)))
                        break;
                }
            }
    }

    /// With the keyboard on each control in turn, `restyle` then `back`: the keyboard stays on
    /// the control of the same name, in view and marked.
    void restyleUnderEach(QWidget& root, const std::string& where,
                          const std::function<void()>& restyle, const std::function<void()>& back) {
        for (const auto& control : controlsOf(root)) {
            if (!control || !takesTab(*control))
                continue;
            control->setFocus(Qt::TabFocusReason);
            settle();
            // What took the keyboard (a control may hand it to a part of its own).
            QWidget* focused = QApplication::focusWidget();
            QWidget* before = focused ? markedControl(*focused) : nullptr;
            if (!before)
                continue;
            const std::string name = describeWidget(before);
            restyle();
            settle();
            QWidget* marked = check(root, where + " on " + name);
            if (marked)
                EXPECT_EQ(describeWidget(marked), name) << where << ": the keyboard moved";
            back();
            settle();
        }
    }
};

TEST_P(KeyboardGallerySweepTest, EveryControlOfEveryScene) {
    const auto scenes = gallery::everyScene();
    int swept = 0;
    for (std::size_t index = 0; index < scenes.size(); ++index) {
        if (static_cast<int>(index % kShards) != GetParam())
            continue;
        const auto& scene = scenes[index];
        // A list of 20,000 choices is one control: its pictures are measured elsewhere.
        if (scene.name.find("20000") != std::string::npos)
            continue;
        for (const int width : kWidths) {
            const std::string where = scene.name + " at " + std::to_string(width);
            SCOPED_TRACE(where);
            auto root = show(scene, width);
            walk(*root, true, where);
            walk(*root, false, where);
            walkScrolled(*root, where);
            restyleUnderEach(
                *root, where + ", right to left",
                [&] { root->setLayoutDirection(Qt::RightToLeft); },
                [&] { root->setLayoutDirection(Qt::LeftToRight); });
            if (auto* panel = dynamic_cast<gallery::PanelScene*>(root.get())) {
                const auto before = panel->settings().values();
                auto dark = before;
                dark.colorScheme = before.colorScheme == VelmoraColorScheme::dark
                                       ? VelmoraColorScheme::light
                                       : VelmoraColorScheme::dark;
                auto larger = before;
                larger.textScale = 1.3;
                restyleUnderEach(
                    *root, where + ", scheme switched", [&] { panel->settings().set(dark); },
                    [&] { panel->settings().set(before); });
                restyleUnderEach(
                    *root, where + ", text scale 1.3", [&] { panel->settings().set(larger); },
                    [&] { panel->settings().set(before); });
            }
            ++swept;
        }
    }
    EXPECT_GT(swept, 0);
}

INSTANTIATE_TEST_SUITE_P(Shards, KeyboardGallerySweepTest, ::testing::Range(0, kShards));

} // namespace
} // namespace velmora
