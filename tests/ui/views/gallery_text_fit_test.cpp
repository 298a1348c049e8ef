// Every gallery scene (every view in every state it shows, in the four languages, light and
// dark) at every panel width from 240 to 440 points, in both writing directions: each takes the
// width it is given (none asks for more), no text is cut by its widget or by a clip, cut
// mid-glyph or drawn over another, no word breaks inside unless it is too wide for its line even
// in the smallest type, none ends in an ellipsis unless it is one of the few the panel bounds or a
// label elided whole in its tooltip, none is drawn below the smallest type, and texts that stand
// together (tabs, weekday names, a month's days, a card's back, confirm and decline, the same part
// of each line of a list) are drawn at one size.
// Scenes built at a larger text size are checked as built; the panel's scenes are checked at text
// scales 1 and 1.3 as well. The same tests run a second time under a screen scale of 1.3 (see
// tests/CMakeLists.txt).
#include "gallery.hpp"
#include "panel_scene.hpp"
#include "ui/text_fit_checks.hpp"
#include "ui/ui_test_support.hpp"
#include "views/shared/text_block_view.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace velmora {
namespace {

/// The height `widget` asks for at `width`.
int wantedHeight(const QWidget& widget, int width) {
    return std::max(1, widget.hasHeightForWidth() ? widget.heightForWidth(width)
                                                  : widget.sizeHint().height());
}

/// Whether every long text in view has laid out its last line: until then its height is an
/// estimate.
bool textsInViewLaidOut(const QWidget& widget) {
    for (const auto* text : widget.findChildren<detail::TextBlockView*>())
        if (text->isVisible() && !text->visibleRegion().isEmpty() && !text->block().complete())
            return false;
    return true;
}

/// Whether every long text has been given the height its lines take: the exact height that
/// replaced an estimate reaches its layouts on a later turn.
bool textsAtTheirHeights(const QWidget& widget) {
    for (const auto* text : widget.findChildren<detail::TextBlockView*>())
        if (text->isVisible() && text->height() < text->heightForWidth(text->width()))
            return false;
    return true;
}

/// Shows `widget` at `width` and the height it asks for there, once its layouts have settled.
/// The width is asked for, not forced: whether the widget takes it is checked apart.
bool showAt(QWidget& widget, int width) {
    widget.setMinimumWidth(0);
    widget.setMaximumWidth(QWIDGETSIZE_MAX);
    return testing::processEventsUntil([&] {
        if (!textsInViewLaidOut(widget)) {
            // A long text lays out the rest of its lines once it has been painted.
            testing::paintedRuns(widget);
            return false;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // A layout may hold the widget taller than its height for the width says.
        const int height =
            std::clamp(wantedHeight(widget, width), widget.minimumHeight(), widget.maximumHeight());
        if (widget.width() == width && widget.height() == height)
            return textsAtTheirHeights(widget);
        widget.resize(width, height);
        return false;
    });
}

/// The screen scale the tests run under (see tests/CMakeLists.txt).
double screenScale() {
    bool valid = false;
    const double scale = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&valid);
    return valid ? scale : 1;
}

/// The scenes are split into shards that ctest runs side by side.
constexpr int kShards = 8;

class GalleryTextFitTest : public ::testing::TestWithParam<int> {};

TEST_P(GalleryTextFitTest, EverySceneShowsEveryTextWholeAtEveryWidthAndDirection) {
    const auto scenes = gallery::everyScene();
    int checked = 0;
    for (std::size_t index = static_cast<std::size_t>(GetParam()); index < scenes.size();
         index += kShards) {
        const auto& scene = scenes[index];
        // Hostile texts are built to exceed any room (marks stacked hundreds high, emoji chains
        // past the bound): hostile_text_test checks what matters of them.
        if (scene.name.find("hostile") != std::string::npos)
            continue;
        auto widget = gallery::showScene(scene);
        // Under a screen scale the views are painted, and their text recorded, at that ratio.
        ASSERT_NEAR(widget->devicePixelRatioF(), screenScale(), 1e-3);
        auto* panel = dynamic_cast<gallery::PanelScene*>(widget.get());
        std::vector<double> scales = {0};
        if (panel)
            scales = {1, 1.3};
        bool clean = true;
        for (const double scale : scales) {
            if (panel)
                ASSERT_TRUE(panel->showAtTextScale(scale)) << scene.name;
            for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
                widget->setLayoutDirection(direction);
                for (int width = 240; width <= 440 && clean; width += 20) {
                    ASSERT_TRUE(showAt(*widget, width)) << scene.name << " at " << width;
                    std::string where = scene.name + " at " + std::to_string(width) +
                                        (direction == Qt::RightToLeft ? ", right to left" : "");
                    if (scale > 0)
                        where += ", text scale " + std::to_string(scale).substr(0, 3);
                    // A widget that cannot take the width its host gives it is squeezed there.
                    if (const int least = widget->minimumSizeHint().width(); least > width) {
                        ADD_FAILURE() << where << ": needs at least " << least << " points";
                        clean = false;
                    }
                    for (const auto& fault :
                         testing::textFaults(*widget, testing::shownInPartByDesign)) {
                        ADD_FAILURE() << where << ": " << fault.where << ": " << fault.what;
                        clean = false; // one width's faults say enough for a scene
                    }
                    ++checked;
                }
            }
        }
    }
    EXPECT_GT(checked, 0);
}

INSTANTIATE_TEST_SUITE_P(Shard, GalleryTextFitTest, ::testing::Range(0, kShards));

} // namespace
} // namespace velmora
