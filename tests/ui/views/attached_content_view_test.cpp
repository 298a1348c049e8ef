/*
 * Tests how a chat message row picks and lays out its attached content: a conversation form, a
 * commerce result, or a chat-only note when neither can be shown. A small harness builds a
 * MessageRowView from a fixture message, optional form and commerce JSON and an optional forms
 * controller, sizes it to 360 wide and lets queued events run. The commerce tests build
 * VelmoraCommerceMessageView straight from JSON and a text context. They compare its model blocks
 * with the layout rects, painted texts, accessibility children and rendered pixels it reports,
 * using exact widths, spacings and fonts.
 */
#include "platform/qt_conversions.hpp"
#include "views/commerce/commerce_message_view.hpp"
#include "views/forms/conversation_form_view.hpp"
#include "views/forms/form_submission.hpp"
#include "views/shared/bounded_text_view.hpp"
#include "views/transcript/message_row.hpp"

#include "fixtures.hpp"
#include "ui/row_service_fakes.hpp"
#include "ui/ui_test_support.hpp"

#include <QAccessible>
#include <QFontMetricsF>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

namespace velmora {
namespace {

using namespace detail;
using velmora::testing::IdleForms;

// A pending form with two fields: a required text field "street" and an optional number field
// "qty". The field ids reappear in the line edits' object names, "velmora.widget.form.field.<id>",
// which later tests use to type into them.
const char* kForm =
    R"({"requestId":"fr_1","name":"Delivery","submitLabel":"Send","status":"pending",
  "fields":[{"id":"street","name":"Street","type":"text","required":true},
  {"id":"qty","name":"Parcels","type":"number","required":false}]})";
// "required" given as text makes the whole form unusable.
const char* kBrokenForm = R"({"requestId":"fr_1","name":"Delivery","submitLabel":"Send",
  "status":"pending","fields":[{"id":"street","name":"Street","type":"text","required":"true"}]})";
// One paid order from a named store. The expected texts in the commerce tests ("Harbour Shop",
// "#1001", "12.50 EUR", "Mar 5, 2024") come from this payload.
const char* kOrders =
    R"({"kind":"order_collection","collection":{"source":{"storeDisplayName":"Harbour Shop"},
  "orders":[{"reference":"o1","displayNumber":"#1001","createdAt":"2024-03-05T10:15:00Z",
  "total":{"amount":"12.50","currencyCode":"EUR"},"financialStatus":"paid"}]}})";
// A quantity far outside the 64-bit range only drops its line; a detail without an order number
// is no result at all.
const char* kBrokenCommerce = R"({"kind":"order_detail","detail":{"order":{"reference":"o1",
  "createdAt":"2024-03-05T10:15:00Z"},"lineItems":[{"reference":"l","title":"T","quantity":1e300}]}})";

// Builds one message row for a test. The members are declared after the constructor, but they are
// still initialized first, in declaration order, so experience and settings exist when the body
// passes them to the row. The row is declared last, so it is destroyed first, before the settings
// and message it was built from.
struct RowHarness {
    RowHarness(std::optional<const char*> formJSON, std::optional<const char*> commerceJSON,
               bool withForms)
        : message(fixtures::message("m1", "inbound", "ai", "Here is what I found.")) {
        // A missing payload leaves the message field unset. That differs from a payload that is
        // present but malformed, which the cases below treat separately.
        if (formJSON)
            message.conversationForm = decodeJSON<JSONValue>(*formJSON);
        if (commerceJSON)
            message.commerceResult = decodeJSON<JSONValue>(*commerceJSON);
        // Passing the forms controller only when withForms is set lets a test show how the row
        // behaves with no controller, where a form cannot be offered.
        row = std::make_unique<MessageRowView>(message, experience.appearance, experience.copy,
                                               nullptr, "en", false, settings, nullptr,
                                               withForms ? std::make_shared<IdleForms>() : nullptr);
        // Sizing the row to its own height for 360 puts the attached view in place. Draining
        // events afterwards lets deferred layout and show events finish before the test reads
        // geometry.
        row->resize(360, row->heightForWidth(360));
        testing::drainEvents();
    }
    VelmoraWidgetExperience experience = fixtures::experience("en");
    std::shared_ptr<VelmoraFixedPlatformSettings> settings =
        std::make_shared<VelmoraFixedPlatformSettings>();
    VelmoraMessage message;
    std::unique_ptr<MessageRowView> row;
};

// Table-driven: each case pairs form and commerce payloads with whether a controller exists, and
// gives the expected content kind and the class of the widget shown. Reading the table: a usable
// form plus a controller beats commerce. Without a usable form, a commerce result is shown if
// present, otherwise the plain note. A commerce payload that draws nothing still counts as
// commerce but shows no widget.
TEST(MessageRowAttachedContentTest, AtMostOneContentAndBrokenPayloadsNeverBreakTheRow) {
    using K = AttachedContentKind;
    struct Case {
        const char* name;
        std::optional<const char*> form;
        std::optional<const char*> commerce;
        bool withForms;
        K kind;
        const char* shownClass; // null: nothing drawn
    };
    // The expected class names are compared against Qt's meta-object names, so they must be the
    // fully qualified names, namespace included. The note is a plain QWidget.
    const Case cases[] = {
        {"form wins over commerce", kForm, kOrders, true, K::form,
         "velmora::detail::VelmoraConversationFormView"},
        {"no controller: the commerce result", kForm, kOrders, false, K::commerce,
         "velmora::detail::VelmoraCommerceMessageView"},
        {"broken form: the note", kBrokenForm, std::nullopt, true, K::chatOnlyNote, "QWidget"},
        {"no controller, no commerce: the note", kForm, std::nullopt, false, K::chatOnlyNote,
         "QWidget"},
        {"broken form, commerce shown", kBrokenForm, kOrders, true, K::commerce,
         "velmora::detail::VelmoraCommerceMessageView"},
        {"broken commerce draws nothing", std::nullopt, kBrokenCommerce, true, K::commerce,
         nullptr},
        {"a form JSON that is a string", "\"form\"", std::nullopt, true, K::chatOnlyNote,
         "QWidget"},
        {"neither", std::nullopt, std::nullopt, true, K::none, nullptr},
    };
    // Baseline height of a row with no attached content. Each case is measured against it at the
    // same width of 360.
    const RowHarness plain(std::nullopt, std::nullopt, true);
    const int plainHeight = plain.row->heightForWidth(360);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RowHarness h(c.form, c.commerce, c.withForms);
        EXPECT_EQ(h.row->attachedContentKind(), c.kind);
        QWidget* shown = h.row->attachedContentView();
        // When nothing is shown, the row must be exactly as tall as the plain row. Content that is
        // hidden or empty must not leave a gap.
        if (!c.shownClass) {
            EXPECT_EQ(shown, nullptr);
            EXPECT_EQ(h.row->heightForWidth(360), plainHeight) << "no room taken";
            continue;
        }
        ASSERT_NE(shown, nullptr);
        EXPECT_STREQ(shown->metaObject()->className(), c.shownClass);
        EXPECT_TRUE(shown->isVisibleTo(h.row.get()));
        // The row must grow by more than half the shown widget's height, so the widget really
        // takes space in the row's layout and is not merely overlaid on it.
        EXPECT_GT(h.row->heightForWidth(360), plainHeight + shown->height() / 2);
        // The note is a QWidget with no text of its own that a test can read. Its accessible name,
        // which must be the copy's "status.chatOnly" string, is what identifies it.
        if (c.kind == K::chatOnlyNote)
            EXPECT_EQ(shown->accessibleName().toStdString(),
                      h.experience.copy.values().at("status.chatOnly"));
    }
}

// Checks that typed answers survive a full row redraw and that the row grows when the form adds
// its validation line.
TEST(MessageRowAttachedContentTest, AFormKeepsItsAnswersWhenTheRowRedrawsAndTheRowGrowsWithIt) {
    RowHarness h(kForm, std::nullopt, true);
    auto* form = h.row->findChild<VelmoraConversationFormView*>();
    ASSERT_NE(form, nullptr);
    // Types into the street field found by its object name. Draining events lets the text change
    // reach the form's answers before the redraw.
    QTest::keyClicks(h.row->findChild<QLineEdit*>("velmora.widget.form.field.street"), "Quay 4");
    testing::drainEvents();
    // A change of the platform's settings redraws the whole row.
    h.settings->set({.colorScheme = VelmoraColorScheme::dark});
    testing::drainEvents();
    form = h.row->findChild<VelmoraConversationFormView*>();
    ASSERT_NE(form, nullptr);
    // The answer must come through in both places: in the form's model and in the rebuilt line
    // edit. The dark flag shows that the new scheme reached the rebuilt form.
    EXPECT_EQ(form->answers().values.at("street"), "Quay 4");
    EXPECT_EQ(h.row->findChild<QLineEdit*>("velmora.widget.form.field.street")->text(), "Quay 4");
    EXPECT_TRUE(form->model().dark);

    // A refused attempt adds the validation line: the row makes room for it.
    const int before = h.row->heightForWidth(360);
    // "twelve" is not a number for the qty field, so the submit below is refused. The street field
    // is already filled, so this number is the failing value.
    QTest::keyClicks(h.row->findChild<QLineEdit*>("velmora.widget.form.field.qty"), "twelve");
    testing::drainEvents();
    form->submit();
    testing::drainEvents();
    ASSERT_TRUE(form->validationFailed());
    // After the refused submit the row must be taller at the same width. The form's height must
    // again match its own height for its width, which shows the row re-ran layout for it.
    EXPECT_GT(h.row->heightForWidth(360), before);
    EXPECT_EQ(form->height(), form->heightForWidth(form->width())) << "the row placed it again";
}

// The collection shows its store, order number, formatted total and date. The date is read in UTC,
// so "2024-03-05T10:15:00Z" reads "Mar 5, 2024" on any host time zone.
TEST(CommerceMessageViewTest, AnOrderListShowsItsLinesAndABrokenResultNothing) {
    const auto experience = fixtures::experience("en");
    CommerceTextContext context{.locale = "en",
                                .copy = experience.copy,
                                .primary = {},
                                .textScale = 1,
                                .timeZoneId = std::string("UTC")};
    // kOrders decodes to a list of one order. texts() gives the strings the view shows, so each
    // expected string is searched for anywhere in it.
    VelmoraCommerceMessageView orders(decodeJSON<JSONValue>(kOrders), context);
    const auto texts = orders.texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Harbour Shop"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "#1001"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "12.50 EUR"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Mar 5, 2024"), texts.end());
    EXPECT_GT(orders.heightForWidth(300), 0);

    // The broken detail has no order number, so the view must be empty: no texts, zero height, and
    // hidden. A row holding it then takes no room.
    VelmoraCommerceMessageView broken(decodeJSON<JSONValue>(kBrokenCommerce), context);
    EXPECT_TRUE(broken.texts().empty());
    EXPECT_EQ(broken.heightForWidth(300), 0);
    EXPECT_TRUE(broken.isHidden());
}

/// An order list of `count` orders numbered from #1000, paid and unpaid in turn.
std::string orderList(int count) {
    // Builds each order as a JSON fragment with a comma before every one but the first. For i = 2
    // this gives reference "o2", number "#1002", amount "2.50" and status "paid", since even
    // indices are paid.
    std::string orders;
    for (int i = 0; i < count; ++i)
        orders += std::string(i ? "," : "") + R"({"reference":"o)" + std::to_string(i) +
                  R"(","displayNumber":"#)" + std::to_string(1000 + i) +
                  R"(","createdAt":"2024-03-05T10:15:00Z","total":{"amount":")" +
                  std::to_string(i) + R"(.50","currencyCode":"EUR"},"financialStatus":")" +
                  (i % 2 ? "pending" : "paid") + R"("})";
    // Wraps the orders in a collection whose source store is "Harbour Shop". That adds a store
    // line after the heading, before the first order.
    return R"({"kind":"order_collection","collection":{"source":{"storeDisplayName":"Harbour Shop"},)"
           R"("orders":[)" +
           orders + "]}}";
}

// The same English, UTC, unscaled context as in the first commerce test. Fixing the time zone
// keeps the formatted dates the same on every host.
CommerceTextContext commerceContext(const VelmoraWidgetExperience& experience) {
    return {.locale = "en",
            .copy = experience.copy,
            .primary = {},
            .textScale = 1,
            .timeZoneId = std::string("UTC")};
}

/// Amounts are drawn with digits of one width, so that totals stacked in a list keep their
/// digits in columns: "11.11 EUR" takes the room of "88.88 EUR".
TEST(CommerceMessageViewTest, AmountsTakeTheSameRoomForEveryDigit) {
    const auto experience = fixtures::experience("en");
    const std::string list =
        R"({"kind":"order_collection","collection":{"orders":[)"
        R"({"reference":"o1","displayNumber":"#1","createdAt":"2024-03-05T10:15:00Z",)"
        R"("total":{"amount":"11.11","currencyCode":"EUR"},"financialStatus":"paid"},)"
        R"({"reference":"o2","displayNumber":"#2","createdAt":"2024-03-05T10:15:00Z",)"
        R"("total":{"amount":"88.88","currencyCode":"EUR"},"financialStatus":"paid"}]}})";
    // Runs at text scale 1 and 1.3 so the equal-width check also holds for scaled fonts.
    for (const double scale : {1.0, 1.3}) {
        SCOPED_TRACE(scale);
        auto context = commerceContext(experience);
        context.textScale = scale;
        VelmoraCommerceMessageView view(decodeJSON<JSONValue>(list), context);
        // Sizing the view to its own height for 300 is needed before textRects gives real
        // positions.
        view.resize(300, view.heightForWidth(300));
        // The lines holding an order's number and, at the trailing edge, its total.
        std::vector<QRect> amounts;
        // This list has no store, so the only lines with two rects whose second ends at the right
        // edge (width - 1) are the two order-number lines with their trailing totals. Hence
        // exactly two amounts.
        for (int line = 0; line < view.blockCount(); ++line) {
            const auto rects = view.textRects(line);
            if (rects.size() == 2 && rects[1].right() == view.width() - 1)
                amounts.push_back(rects[1]);
        }
        ASSERT_EQ(amounts.size(), 2u);
        // With digits of equal width, "11.11 EUR" and "88.88 EUR" must be equally wide. Because
        // both end at the same edge, their left edges must match too.
        EXPECT_EQ(amounts[0].width(), amounts[1].width());
        EXPECT_EQ(amounts[0].left(), amounts[1].left());
    }
}

TEST(CommerceMessageViewTest, EachLineIsAnAccessibleElementReadingItsTexts) {
    const auto experience = fixtures::experience("en");
    const auto context = commerceContext(experience);
    struct Case {
        std::string name;
        std::string json;
        /// Line index and what it reads.
        std::vector<std::pair<int, QString>> lines;
    };
    // Line indices follow the view's block order. For orderList(3): 0 is the heading, 1 is the
    // store, then three lines per order (number, date, status). Order 2's number line is 2 + 3 * 2
    // = 8. A store without a display name reads as "Unnamed store".
    const Case cases[] = {
        {"stores",
         R"({"kind":"order_store_selection","stores":[{"reference":"s1","displayName":"Harbour Shop"},)"
         R"({"reference":"s2"}]})",
         {{0, "Choose a store"}, {1, "Harbour Shop"}, {2, "Unnamed store"}}},
        {"orders",
         orderList(3),
         {{0, "Your orders"},
          {1, "Harbour Shop"},
          {2, "#1000 0.50 EUR"},
          {3, "Mar 5, 2024"},
          {4, "Payment: Paid Delivery: Unknown"},
          {8, "#1002 2.50 EUR"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VelmoraCommerceMessageView view(decodeJSON<JSONValue>(c.json), context);
        view.resize(320, view.heightForWidth(320));
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&view);
        ASSERT_TRUE(element);
        // One accessible child per model block. A line's name is its texts joined by a space, so
        // the number and its trailing amount read "#1000 0.50 EUR".
        ASSERT_EQ(element->childCount(), static_cast<int>(view.model().blocks.size()));
        for (const auto& [index, text] : c.lines) {
            QAccessibleInterface* line = element->child(index);
            ASSERT_TRUE(line) << index;
            EXPECT_EQ(line->text(QAccessible::Name).toStdString(), text.toStdString()) << index;
            EXPECT_EQ(line->role(), QAccessible::StaticText);
            // Each child must round-trip through indexOfChild and point back to the group, so
            // assistive tools can move between the lines.
            EXPECT_EQ(element->indexOfChild(line), index);
            EXPECT_EQ(line->parent(), element);
        }
        // The lines are heard once: the group around them is not named after them as well.
        EXPECT_EQ(element->text(QAccessible::Name).toStdString(), "");
        EXPECT_EQ(element->text(QAccessible::Description).toStdString(), "");
    }
}

// Builds a list where "#1000" is both the store and two order numbers, and where 40 nines plus "
// EUR" is both an amount and a number. A view that looked texts up by their string alone would
// then paint the wrong font or bound for them.
TEST(CommerceMessageViewTest, ARepeatedTextIsPaintedInEachLinesOwnFontAndBound) {
    // The same texts recur across orders and in other roles: "#1000" names the store and two
    // orders, and a long amount is also an order's number. Each line paints its own text, in
    // its own font, cut where its role cuts it: an amount to a few characters, a number not.
    const std::string longAmount = std::string(40, '9') + " EUR";
    const auto order = [](const std::string& number, const std::string& amount) {
        return R"({"reference":"o)" + number + R"(","displayNumber":")" + number +
               R"(","createdAt":"2024-03-05T10:15:00Z","total":{"amount":")" + amount +
               R"(","currencyCode":"EUR"},"financialStatus":"paid"})";
    };
    const std::string json =
        R"({"kind":"order_collection","collection":{"source":{"storeDisplayName":"#1000"},)"
        R"("orders":[)" +
        order("#1000", std::string(40, '9')) + "," + order(longAmount, "12.50") + "," +
        order("#1000", "12.50") + "]}}";
    const auto experience = fixtures::experience("en");
    VelmoraCommerceMessageView view(decodeJSON<JSONValue>(json), commerceContext(experience));

    // The expected painted list is rebuilt from the model in block order: each block's texts as
    // they are, then its trailing amount. An amount longer than text_bounds::inlineCharacters is
    // cut to that many characters plus the marker QChar(0x2026).
    std::vector<VelmoraCommerceMessageView::PaintedText> expected;
    for (const auto& block : view.model().blocks) {
        for (const auto& text : block.texts)
            expected.push_back({QString::fromStdString(text.text), toQFont(text.font)});
        if (block.trailing) {
            QString amount = QString::fromStdString(block.trailing->text);
            if (amount.size() > text_bounds::inlineCharacters)
                amount = amount.left(text_bounds::inlineCharacters) + QChar(0x2026);
            expected.push_back({amount, toQFont(block.trailing->font)});
        }
    }
    const auto painted = view.paintedTexts();
    ASSERT_EQ(painted.size(), expected.size());
    // Painted texts and texts() must match one for one. So a repeated text is painted once per
    // line where it appears, not once in total.
    ASSERT_EQ(painted.size(), view.texts().size());
    int cutAmounts = 0;
    for (std::size_t i = 0; i < painted.size(); ++i) {
        EXPECT_EQ(painted[i].text.toStdString(), expected[i].text.toStdString()) << i;
        EXPECT_EQ(painted[i].font.toString().toStdString(),
                  expected[i].font.toString().toStdString())
            << i << " " << expected[i].text.toStdString();
        cutAmounts += painted[i].text.endsWith(QChar(0x2026)) ? 1 : 0;
    }
    // Only the first order's amount, 40 nines, goes over the bound. The same string used as the
    // second order's number must come through uncut.
    EXPECT_EQ(cutAmounts, 1) << "only the long amount is cut, not the same text as a number";
    // Block 1 is the store line and block 2 is the first order's number line. Both read "#1000"
    // but must use different fonts.
    EXPECT_NE(toQFont(view.model().blocks[1].texts[0].font),
              toQFont(view.model().blocks[2].texts[0].font))
        << "the store and the order number differ in font";
}

// Checks that a large list lays out as painted lines, with no child widget per line, stacked
// without overlap or gaps at the bottom.
TEST(CommerceMessageViewTest, AThousandOrdersArePaintedLinesPlacedTopToBottom) {
    const auto experience = fixtures::experience("en");
    VelmoraCommerceMessageView view(decodeJSON<JSONValue>(orderList(1000)),
                                    commerceContext(experience));
    // Heading and store, plus three lines per order: 2 + 3 * 1000 = 3002 blocks.
    ASSERT_EQ(view.blockCount(), 2 + 3 * 1000);
    EXPECT_TRUE(view.findChildren<QWidget*>().isEmpty()) << "no widget per line";

    const int height = view.heightForWidth(320);
    view.resize(320, height);
    int bottom = 0;
    // Each line must start at or below where the previous one ended and have a real height. The
    // last bottom + 1 must equal the height the view asked for.
    for (int i = 0; i < view.blockCount(); ++i) {
        const QRect line = view.blockRect(i);
        ASSERT_GE(line.top(), bottom) << i;
        ASSERT_GT(line.height(), 0) << i;
        bottom = line.bottom() + 1;
    }
    EXPECT_EQ(bottom, height) << "the last line ends the view";
    // Narrower, the same lines wrap: the view grows.
    EXPECT_GT(view.heightForWidth(40), height);

    // A region far down paints its own lines, and only what lies in it.
    const QRect last = view.blockRect(view.blockCount() - 3);
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view.render(&image, last.topLeft(), QRegion(last), QWidget::RenderFlags());
    const auto inked = [&](const QRect& area) {
        // Clamps the rows to the image so a rect at the image edge cannot index outside it. Any
        // pixel with nonzero alpha counts as ink.
        for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) != 0)
                    return true;
        return false;
    };
    EXPECT_TRUE(inked(last)) << "the amount and number of the last order";
}

// Renders the number line of a one-order list in both directions. In left-to-right the short
// number leads on the left; in right-to-left the wider amount sits on the left.
TEST(CommerceMessageViewTest, ARightToLeftLayoutMirrorsTheLine) {
    const auto experience = fixtures::experience("en");
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction);
        VelmoraCommerceMessageView view(decodeJSON<JSONValue>(orderList(1)),
                                        commerceContext(experience));
        view.setLayoutDirection(direction);
        view.resize(320, view.heightForWidth(320));
        // The order's number and, at the trailing edge, its amount.
        const QRect header = view.blockRect(2);
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        view.render(&image, header.topLeft(), QRegion(header), QWidget::RenderFlags());
        const auto inkedColumns = [&](int from, int to) {
            for (int y = header.top(); y <= header.bottom(); ++y)
                for (int x = from; x < to; ++x)
                    if (qAlpha(image.pixel(x, y)) != 0)
                        return true;
            return false;
        };
        // The amount ends at the trailing edge and the short number starts at the leading edge:
        // both edges are inked, the wider amount on the left in a right-to-left line.
        const bool rightToLeft = direction == Qt::RightToLeft;
        // Both edges, 6 columns each, must hold ink: the amount at the trailing edge and the
        // number at the leading edge.
        EXPECT_TRUE(inkedColumns(view.width() - 6, view.width()));
        EXPECT_TRUE(inkedColumns(0, 6));
        // How far the ink reaches in from an edge before a gap wider than a space.
        const auto reach = [&](bool fromLeft) {
            int gap = 0;
            for (int i = 0; i < view.width(); ++i) {
                const int x = fromLeft ? i : view.width() - 1 - i;
                gap = inkedColumns(x, x + 1) ? 0 : gap + 1;
                if (gap > 12)
                    return i - gap;
            }
            return view.width();
        };
        // The wider amount reaches further in from its edge. So reach from the left exceeds reach
        // from the right exactly when the line is right-to-left.
        EXPECT_EQ(reach(true) > reach(false), rightToLeft);
    }
}

// Long order numbers and long line-item titles are held to two lines in their own font. Below them
// nothing else is painted. The trailing amount keeps a fixed distance from the text.
TEST(CommerceMessageViewTest, NumbersAndTitlesTakeTwoLinesAndTheAmountKeepsItsDistance) {
    const auto experience = fixtures::experience("en");
    const std::string digits(400, '7');
    const std::string longTitle = "Ceramic travel mug with a lid that seals, a handle that folds "
                                  "away and a sleeve of cork, in the colour of the sea at noon";
    struct Case {
        const char* what;
        std::string json;
        /// The line of the number or the title, which ends in an amount.
        int line;
        /// Where the number or title stands among the line's texts.
        std::size_t text;
    };
    // line and text point at the long text. In the list without a store it is block 1, text 0,
    // after the heading. In the detail it is block 3, text 0.
    const Case cases[] = {
        {"an order's number in the list",
         R"({"kind":"order_collection","collection":{"orders":[{"reference":"o","displayNumber":")" +
             digits +
             R"(","createdAt":"2024-03-05T10:15:00Z","total":{"amount":"12.50","currencyCode":"EUR"},)"
             R"("financialStatus":"paid"}]}})",
         1, 0},
        {"a line item's title",
         R"({"kind":"order_detail","detail":{"order":{"reference":"o","displayNumber":"#9",)"
         R"("createdAt":"2024-03-05T10:15:00Z","total":{"amount":"12.50","currencyCode":"EUR"},)"
         R"("financialStatus":"paid"},"lineItems":[{"reference":"l","title":")" +
             longTitle + longTitle +
             R"(","quantity":3,"totalPrice":{"amount":"4.00","currencyCode":"EUR"}}]}})",
         3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VelmoraCommerceMessageView view(decodeJSON<JSONValue>(c.json), commerceContext(experience));
        // Filling the background makes the grabbed image opaque, so any later ink shows as a pixel
        // that differs from the background colour.
        view.setAutoFillBackground(true);
        view.resize(300, view.heightForWidth(300));
        const auto rects = view.textRects(c.line);
        // Needs at least one rect after the long text, since rects.back() is taken below as the
        // amount.
        ASSERT_GT(rects.size(), c.text + 1);
        const QRect text = rects[c.text];
        // In the type it is painted in: a number of hundreds of digits takes the smallest.
        const std::string& shown =
            view.model().blocks[static_cast<std::size_t>(c.line)].texts[c.text].text;
        QFont font;
        // The painted text may be cut, so it is matched on the first 40 characters of the model
        // text. Its font may be smaller than the block's font, which is why the height is measured
        // in it.
        for (const auto& painted : view.paintedTexts())
            if (painted.text.startsWith(QString::fromStdString(shown.substr(0, 40))))
                font = painted.font;
        // Two lines exactly, rounded up: a line height of 14.6 would give ceil(29.2) = 30.
        EXPECT_EQ(text.height(), static_cast<int>(std::ceil(2 * QFontMetricsF(font).height())));
        // Nothing of the rest is painted under the two lines, down to the next text.
        const QImage image = view.grab().toImage();
        // The bottom-left pixel sits below all text, so its colour is taken as the background.
        const QColor background = image.pixelColor(0, image.height() - 1);
        const auto textCount = view.model().blocks[static_cast<std::size_t>(c.line)].texts.size();
        // The next element is either the following text in the same line or, after the last text,
        // the next block's top. The area checked runs from just below the two lines up to that
        // point.
        const int next =
            c.text + 1 < textCount ? rects[c.text + 1].top() : view.blockRect(c.line + 1).top();
        ASSERT_GT(next, text.bottom() + 1);
        for (int y = text.bottom() + 1; y < next; ++y)
            for (int x = text.left(); x <= text.right(); ++x)
                ASSERT_EQ(image.pixelColor(x, y), background) << x << "," << y;
        // The row's spacing, a spacer of at least 4 and the spacing again before the amount.
        EXPECT_EQ(rects.back().left() - (text.right() + 1), 8 + 4 + 8);
    }
}

/// Every status pair at every width of a narrow to a wide bubble: the status line's texts are
/// painted inside the room the line takes, never over the next order (list) or the items
/// (detail), and each text's lines stay in its own column.
TEST(CommerceMessageViewTest, TheStatusLineIsPaintedInsideItsRoomAtEveryWidth) {
    const auto experience = fixtures::experience("en");
    // Every financial status (8) is crossed with every fulfillment status (5). The count check at
    // the end relies on these sizes.
    const char* financial[] = {
        "pending",  "authorized", "paid",   "partially_paid", "partially_refunded",
        "refunded", "voided",     "unknown"};
    const char* fulfillment[] = {"unfulfilled", "partial", "fulfilled", "in_progress", "unknown"};
    const auto order = [](const std::string& reference, const char* paid, const char* shipped) {
        return R"({"reference":")" + reference +
               R"(","displayNumber":"#1001","createdAt":"2024-03-05T10:15:00Z",)"
               R"("total":{"amount":"12.50","currencyCode":"EUR"},"financialStatus":")" +
               paid + R"(","fulfillmentStatus":")" + shipped + R"("})";
    };
    int checked = 0;
    for (const char* paid : financial)
        for (const char* shipped : fulfillment) {
            // The list has two orders so the first order's status line has another order after it.
            // The detail has a line item after it.
            const std::string list = R"({"kind":"order_collection","collection":{"orders":[)" +
                                     order("o1", paid, shipped) + "," + order("o2", paid, shipped) +
                                     "]}}";
            const std::string detail =
                R"({"kind":"order_detail","detail":{"order":)" + order("o1", paid, shipped) +
                R"(,"lineItems":[{"reference":"l","title":"Mug","quantity":1}]}})";
            for (const auto& [what, json] :
                 {std::pair{"list", list}, std::pair{"detail", detail}}) {
                VelmoraCommerceMessageView view(decodeJSON<JSONValue>(json),
                                                commerceContext(experience));
                // The first order's status line.
                int status = 0;
                // The status line is the first block marked sideBySide. The test needs a block
                // after it to bound the area it checks.
                while (status < view.blockCount() &&
                       !view.model().blocks[static_cast<std::size_t>(status)].sideBySide)
                    ++status;
                ASSERT_LT(status + 1, view.blockCount());
                ASSERT_EQ(view.model().blocks[static_cast<std::size_t>(status)].texts.size(), 2u);
                // Widths 300 to 440 in steps of 10 give 15 widths. With both layouts, the loops
                // run 8 * 5 * 2 * 15 times.
                for (int width = 300; width <= 440; width += 10) {
                    SCOPED_TRACE(std::string(what) + " " + paid + "/" + shipped + " at " +
                                 std::to_string(width));
                    view.resize(width, view.heightForWidth(width));
                    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
                    image.fill(Qt::transparent);
                    view.render(&image, {}, {}, QWidget::RenderFlags());
                    const QRect line = view.blockRect(status);
                    const auto rects = view.textRects(status);
                    ASSERT_EQ(rects.size(), 2u);
                    // The two status texts may wrap within their own columns but must never
                    // overlap each other.
                    EXPECT_FALSE(rects[0].intersects(rects[1]));
                    // Ink of the status line's rows lies in its texts' columns, and nothing
                    // is painted below it before the next line (a divider's row aside).
                    const int next = view.blockRect(status + 1).top();
                    for (int y = line.top(); y < next; ++y) {
                        // The row 6 pixels above the next line is skipped, as stated above, since
                        // a divider may be painted there.
                        const bool divider = y == next - 6;
                        for (int x = 0; x < width; ++x) {
                            if (qAlpha(image.pixel(x, y)) == 0 || divider)
                                continue;
                            // A glyph's edge may reach a pixel or two past its advance.
                            const QPoint at(x, y);
                            // Allows 2 pixels on each side of a text rect for glyphs whose ink
                            // reaches past their advance. Any other ink between the line's top and
                            // the next line is a failure.
                            const QMargins overhang(2, 0, 2, 0);
                            ASSERT_TRUE(rects[0].marginsAdded(overhang).contains(at) ||
                                        rects[1].marginsAdded(overhang).contains(at))
                                << "ink at " << x << "," << y << " outside the status texts "
                                << "ending at " << line.bottom() << ", next line at " << next;
                        }
                    }
                    ++checked;
                }
            }
        }
    // Guards against the loops silently checking fewer combinations than intended.
    EXPECT_EQ(checked, 8 * 5 * 2 * 15);
}

/// A line item's title and quantity are a column 2 apart at the top of the row, however much
/// taller the parcel icon beside them is.
TEST(CommerceMessageViewTest, ALineItemsTextsAreAColumnTwoApart) {
    const auto experience = fixtures::experience("en");
    const std::string json =
        R"({"kind":"order_detail","detail":{"order":{"reference":"o","displayNumber":"#9",)"
        R"("createdAt":"2024-03-05T10:15:00Z","financialStatus":"paid"},"lineItems":[)"
        R"({"reference":"l","title":"Mug","quantity":3}]}})";
    VelmoraCommerceMessageView view(decodeJSON<JSONValue>(json), commerceContext(experience));
    view.resize(360, view.heightForWidth(360));
    // Keeps the index of the last block with a parcel icon. This detail has one line item, so that
    // is its line.
    int item = -1;
    for (int i = 0; i < view.blockCount(); ++i)
        if (view.model().blocks[static_cast<std::size_t>(i)].parcelIcon)
            item = i;
    ASSERT_GE(item, 0);
    const QRect line = view.blockRect(item);
    const auto rects = view.textRects(item);
    ASSERT_EQ(rects.size(), 2u);
    // The title starts at the line's top, and each following text starts 2 pixels below the one
    // before. The last text ends above the line's bottom, which only holds if the icon is taller
    // than the texts.
    EXPECT_EQ(rects[0].top(), line.top());
    for (std::size_t i = 1; i < rects.size(); ++i)
        EXPECT_EQ(rects[i].top() - (rects[i - 1].bottom() + 1), 2) << i;
    EXPECT_LT(rects.back().bottom(), line.bottom()) << "the icon is the taller";
}

TEST(CommerceMessageViewTest, TheStatusLineIsARowOfItsTwoTextsEightApart) {
    const auto experience = fixtures::experience("en");
    VelmoraCommerceMessageView view(decodeJSON<JSONValue>(orderList(1)),
                                    commerceContext(experience));
    // The same view is reused for both directions; it is resized after each direction change so
    // the rects are laid out again.
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction);
        view.setLayoutDirection(direction);
        view.resize(360, view.heightForWidth(360));
        // In orderList(1) the status line is block 4. Its two texts read "Payment: Paid" and
        // "Delivery: Unknown" in the accessibility test above.
        const int status = 4; // the heading, the store, the number, the date
        ASSERT_EQ(view.model().blocks[status].texts.size(), 2u);
        const auto rects = view.textRects(status);
        ASSERT_EQ(rects.size(), 2u);
        // Each text as wide as it is on one line, the second 8 after the first.
        for (std::size_t i = 0; i < 2; ++i)
            EXPECT_NEAR(rects[i].width(),
                        QFontMetricsF(toQFont(view.model().blocks[status].texts[i].font))
                            .horizontalAdvance(
                                QString::fromStdString(view.model().blocks[status].texts[i].text)),
                        1);
        // Left-to-right, the first text starts at 0 and the second starts 8 after it.
        // Right-to-left mirrors this: the first text ends at the right edge and the second ends 8
        // before the first begins.
        if (direction == Qt::LeftToRight) {
            EXPECT_EQ(rects[0].left(), 0);
            EXPECT_EQ(rects[1].left() - (rects[0].right() + 1), 8);
        } else {
            EXPECT_EQ(rects[0].right(), view.width() - 1);
            EXPECT_EQ(rects[0].left() - (rects[1].right() + 1), 8);
        }
    }
}

} // namespace
} // namespace velmora
