// Type a visitor can read: a label too long for its room shrinks no further than the smallest
// size any text is drawn at, and there only the word that still does not fit breaks; texts that
// stand together (a group's labels, a decision's buttons) take one size. The tabs' own are in
// tab_bar_view_test.cpp.
#include "platform/qt_child.hpp"
#include "platform/qt_conversions.hpp"
#include "views/commerce/commerce_message_view.hpp"
#include "views/procedures/procedure_card_view.hpp"
#include "views/shared/fitted_font.hpp"
#include "views/shared/styled_button.hpp"

#include "fixtures.hpp"
#include "ui/controller/controller_test_support.hpp"
#include "ui/ui_test_support.hpp"
#include "velmora/json_coding.hpp"
#include "velmora/ui/qt_main_executor.hpp"
#include "velmora/ui/widget_controller.hpp"
#include "velmora/ui/widget_draft_store.hpp"

#include <QApplication>
#include <QFontMetricsF>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace velmora {
namespace {

using namespace detail;

/// The application's font at `pixels`, given in points as the views give theirs.
QFont fontOfPixels(double pixels) {
    QFont font = QApplication::font();
    font.setPixelSize(1);
    font.setPointSizeF(pixels * 72.0 / 96.0);
    return font;
}

TEST(FittedTypeTest, ShrinksUntilEveryWordFitsButNeverBelowTheFloor) {
    const QFont font = fontOfPixels(20);
    const double september = widestUnbreakable("September", font);
    const struct {
        const char* what;
        QString text;
        /// The room, as a share of "September"'s width at 20 px.
        double room;
        /// The size expected: 0 for between the floor and 20, exclusive.
        double pixels;
    } cases[] = {
        {"every word fits", "September 2024", 1.05, 20},
        {"the long word shrinks a little", "September 2024", 0.8, 0},
        // Past the floor the long word breaks inside in the smallest type, and the rest stays
        // whole beside it: not every word broken at the full size.
        {"the long word misses even at the floor", "September 2024", 0.3, kSmallestFittedPixelSize},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const double room = september * c.room;
        const QFont fitted = fittedFont(c.text, font, room);
        const double size = pixelSizeOf(fitted);
        if (c.pixels > 0) {
            EXPECT_NEAR(size, c.pixels, 0.01);
        } else {
            EXPECT_GT(size, kSmallestFittedPixelSize);
            EXPECT_LT(size, 20);
            EXPECT_LE(widestUnbreakable(c.text, fitted), room);
        }
        EXPECT_LE(widestUnbreakable("2024", fitted), room) << "a short word stays whole";
    }
    // Type already at or below the floor is left as it is.
    const QFont small = fontOfPixels(10);
    EXPECT_EQ(fittedFont("September", small, 5), small);
}

TEST(FittedTypeTest, AGroupTakesTheSizeItsWidestWordNeeds) {
    const QFont font = fontOfPixels(16);
    const QStringList tabs{"Home", "Messages", "Help"};
    const double room = widestUnbreakable("Messages", font) * 0.85;
    const QFont group = fittedFont(tabs, font, room);
    EXPECT_EQ(pixelSizeOf(group), pixelSizeOf(fittedFont(QStringLiteral("Messages"), font, room)));
    EXPECT_LT(pixelSizeOf(group), 16);
    // "Home" alone would keep its size: in the group it takes the group's.
    EXPECT_EQ(pixelSizeOf(fittedFont(QStringLiteral("Home"), font, room)), 16);
}

TEST(FittedTypeTest, ConfirmAndDeclineShareTheirRowEquallyInOneSizeWithBack) {
    VelmoraQtExecutionContext qtContext;
    const auto controller = VelmoraWidgetController::create(
        qtContext.get_executor(), {.client = std::make_shared<testing::ScriptedWidgetClient>(),
                                   .draftStore = std::make_shared<VelmoraWidgetDraftStore>()});
    const auto experience = fixtures::experience("uk");
    const char* step =
        R"({"procedureId":"p","runId":"r","locale":"uk","phase":"awaiting_confirmation",)"
        R"("proposalId":"pp_1","backStepId":"when","localizedTitle":"Запис на ремонт"})";
    for (const int width : {200, 380}) {
        SCOPED_TRACE(width);
        ProcedureCardView card(*procedureCardFromJSON(decodeJSON<JSONValue>(step)),
                               ProcedureViewContext{.controller = controller,
                                                    .experience = &experience,
                                                    .textScale = 1.3});
        card.resize(width, card.heightForWidth(width));
        card.show();
        testing::drainEvents();
        auto* confirm = card.findChild<VelmoraStyledButton*>("velmora.widget.procedure.confirm");
        auto* decline = card.findChild<VelmoraStyledButton*>("velmora.widget.procedure.decline");
        ASSERT_TRUE(confirm && decline);
        EXPECT_LE(std::abs(confirm->width() - decline->width()), 1);
        VelmoraStyledButton* back = nullptr;
        for (auto* button : card.findChildren<VelmoraStyledButton*>())
            if (button != confirm && button != decline)
                back = button;
        ASSERT_TRUE(back);
        const double size = pixelSizeOf(confirm->labelFont(confirm->width()));
        EXPECT_GE(size, kSmallestFittedPixelSize - 0.01);
        EXPECT_NEAR(pixelSizeOf(decline->labelFont(decline->width())), size, 0.01);
        EXPECT_NEAR(pixelSizeOf(back->labelFont(back->width())), size, 0.01);
    }
}

/// Two line items in a narrow bubble at a large text size: the first beside a long amount, the
/// second without one. Each item's title keeps at least half its row (the amount breaks and
/// shrinks first), and each part of the list's lines is drawn at one size.
TEST(FittedTypeTest, ALineItemKeepsHalfItsRowAndTheListsLinesShareTheirSizes) {
    const auto experience = fixtures::experience("en");
    const char* detail = R"({"kind":"order_detail","detail":{"order":{"reference":"o",)"
                         R"("displayNumber":"#9","createdAt":"2024-03-05T10:15:00Z",)"
                         R"("total":{"amount":"1112.50","currencyCode":"EUR"},)"
                         R"("financialStatus":"paid"},"lineItems":[{"reference":"l1",)"
                         R"("title":"Linen shirt with a rather long product title","quantity":2,)"
                         R"("totalPrice":{"amount":"1112.50","currencyCode":"EUR"}},)"
                         R"({"reference":"l2","title":"Gift card","quantity":1}]}})";
    VelmoraCommerceMessageView view(decodeJSON<JSONValue>(detail),
                                    {.locale = "en",
                                     .copy = experience.copy,
                                     .primary = {},
                                     .textScale = 1.3,
                                     .timeZoneId = std::string("UTC")});
    const int width = 170;
    view.resize(width, view.heightForWidth(width));
    int items = 0;
    for (int line = 0; line < view.blockCount(); ++line) {
        const auto& block = view.model().blocks[static_cast<std::size_t>(line)];
        if (!block.parcelIcon || !block.trailing)
            continue;
        ++items;
        const auto rects = view.textRects(line);
        ASSERT_GE(rects.size(), 2u);
        // Beside the parcel icon the title and the amount share the row: the title at least half.
        EXPECT_GE(rects.front().width() + 1, rects.back().width())
            << "the title is " << rects.front().width() << " wide beside an amount of "
            << rects.back().width();
    }
    EXPECT_EQ(items, 1);
    // Every part of the list at one size: the quantities of both items, whichever has an amount.
    std::vector<double> quantities;
    for (const auto& text : view.paintedTexts())
        if (text.text.startsWith(QStringLiteral("Quantity")))
            quantities.push_back(pixelSizeOf(text.font));
    ASSERT_EQ(quantities.size(), 2u);
    EXPECT_NEAR(quantities[0], quantities[1], 0.01);
    for (const double size : quantities)
        EXPECT_GE(size, kSmallestFittedPixelSize - 0.01);
}

} // namespace
} // namespace velmora
