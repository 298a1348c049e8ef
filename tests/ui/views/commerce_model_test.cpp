/*
 * Tests how decoded JSON becomes a commerce result and then a message model. `json` decodes test
 * text, and `detailWith` wraps line items in a minimal order_detail envelope.
 * `commerceResultFromJSON` returns an optional variant holding stores, a collection or a detail.
 * The text tests use a `CommerceTextContext` from `context` to check how `commerceText`,
 * `commerceMoneyText`, `commerceDateText` and the status helpers render values. The final test
 * flattens a model with `texts` and compares the whole visible sequence for each kind.
 */
#include "views/commerce/commerce_message_model.hpp"
#include "views/commerce/commerce_result_model.hpp"

#include "fixtures.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace detail;

// Decodes test text into a generic JSON value, which is what both `commerceResultFromJSON` and
// `commerceMessageModel` take.
JSONValue json(std::string_view text) {
    return decodeJSON<JSONValue>(text);
}

// The given text is spliced verbatim between "[" and "]}}". A caller can therefore close the array
// early and append more detail fields, as the unavailable case at the end of the file does. The
// order carries reference, displayNumber and createdAt, the fields the envelope test shows are
// required.
std::string detailWith(std::string_view lineItems) {
    return std::string(R"({"kind":"order_detail","detail":{"order":{"reference":"o1",
        "displayNumber":"#1001","createdAt":"2024-03-05T10:15:00Z"},"lineItems":[)") +
           std::string(lineItems) + "]}}";
}

// The kind must be a known lowercase string, and the section it names must have the right JSON
// shape. An empty stores array or an empty collection object still parses, while a missing or
// wrongly typed section does not.
TEST(CommerceResultTest, TheEnvelopeMustBeValid) {
    struct Case {
        const char* name;
        std::string json;
        bool parses;
    };
    // "detail without order" fails but `detailWith("")` parses, so the order object is required
    // while an empty lineItems array is accepted.
    const std::vector<Case> cases = {
        {"null", "null", false},
        {"array", "[]", false},
        {"string", R"("order_detail")", false},
        {"no kind", R"({"stores":[]})", false},
        {"kind a number", R"({"kind":1,"stores":[]})", false},
        {"kind in other case", R"({"kind":"Order_Detail","detail":{}})", false},
        {"unknown kind", R"({"kind":"order_refund","stores":[]})", false},
        {"stores empty", R"({"kind":"order_store_selection","stores":[]})", true},
        {"stores missing", R"({"kind":"order_store_selection"})", false},
        {"stores an object", R"({"kind":"order_store_selection","stores":{}})", false},
        {"collection empty", R"({"kind":"order_collection","collection":{}})", true},
        {"collection an array", R"({"kind":"order_collection","collection":[]})", false},
        {"detail without order", R"({"kind":"order_detail","detail":{}})", false},
        {"detail order lacks displayNumber", R"({"kind":"order_detail","detail":{"order":
            {"reference":"o","createdAt":"x"}}})",
         false},
        {"detail", detailWith(""), true},
    };
    // The case name is streamed so that a failure says which envelope broke.
    for (const auto& c : cases)
        EXPECT_EQ(commerceResultFromJSON(json(c.json)).has_value(), c.parses) << c.name;
}

// Bad elements are dropped one by one rather than failing the whole result. A store with an empty
// or numeric reference, or a bare string, disappears. A non-string displayName only becomes
// nullopt, and the store stays.
TEST(CommerceResultTest, StoresAndOrdersDropOnlyTheirInvalidElements) {
    const auto stores = commerceResultFromJSON(json(R"({"kind":"order_store_selection","stores":[
        {"reference":"a","displayName":"Alpha"},{"reference":""},{"reference":3},"b",
        {"reference":"c","displayName":7}]})"));
    ASSERT_TRUE(stores);
    EXPECT_EQ(std::get<VelmoraCommerceStores>(*stores).stores,
              (std::vector<VelmoraCommerceStore>{{"a", "Alpha"}, {"c", std::nullopt}}));

    // o2 has no createdAt and is dropped, which leaves two orders. o3 has an empty createdAt yet
    // is kept, and its numeric amount costs only its total.
    const auto list = commerceResultFromJSON(json(R"({"kind":"order_collection","collection":{
        "source":{"storeDisplayName":"Demo"},"orders":[
        {"reference":"o1","displayNumber":"#1","createdAt":"2024-03-05T10:15:00Z",
         "cancelledAt":"2024-03-06T10:15:00Z","total":{"amount":"12.50","currencyCode":"EUR"},
         "financialStatus":3,"fulfillmentStatus":"SHIPPED"},
        {"reference":"o2","displayNumber":"#2"},
        {"reference":"o3","displayNumber":"#3","createdAt":"","total":{"amount":12.5,
         "currencyCode":"EUR"}}]}})"));
    ASSERT_TRUE(list);
    const auto& collection = std::get<VelmoraCommerceCollection>(*list);
    EXPECT_EQ(collection.storeDisplayName, "Demo");
    ASSERT_EQ(collection.orders.size(), 2u);
    const auto& first = collection.orders[0];
    EXPECT_EQ(first.cancelledAt, "2024-03-06T10:15:00Z");
    EXPECT_EQ(first.total, (VelmoraCommerceMoney{"12.50", "EUR"}));
    // A numeric financialStatus becomes "unknown". The uppercase fulfillmentStatus string is kept
    // as written, because mapping to display text happens later in the message model.
    EXPECT_EQ(first.financialStatus, "unknown");
    EXPECT_EQ(first.fulfillmentStatus, "SHIPPED");
    EXPECT_EQ(collection.orders[1].reference, "o3");
    EXPECT_FALSE(collection.orders[1].total); // an amount must be text
    // An orders value that is an object rather than an array yields an empty list, not a parse
    // failure.
    EXPECT_TRUE(std::get<VelmoraCommerceCollection>(
                    *commerceResultFromJSON(
                        json(R"({"kind":"order_collection","collection":{"orders":{}}})")))
                    .orders.empty());
}

// A case with `parsed` set to nullopt means the line item is dropped while the detail itself still
// parses.
TEST(CommerceResultTest, QuantitiesMustBeWholePositiveAndFitSixtyFourBits) {
    struct Case {
        const char* quantity;
        std::optional<std::int64_t> parsed;
    };
    // Quantities arrive as JSON numbers. "2.0" is whole and accepted. 2^63 is one past the largest
    // int64 value, so it is rejected. Zero, negatives, fractions, and the string, bool and null
    // values are all rejected.
    const std::vector<Case> cases = {
        {"2", 2},
        {"2.0", 2},
        {"1", 1},
        {"9007199254740992", 9007199254740992},
        {"9223372036854774784", 9223372036854774784}, // the largest double below 2^63
        {"9223372036854775808", std::nullopt},        // 2^63: whole and finite, but too large
        {"1e300", std::nullopt},
        {"2.5", std::nullopt},
        {"0", std::nullopt},
        {"-1", std::nullopt},
        {"-0.0", std::nullopt},
        {"0.5", std::nullopt},
        {R"("2")", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto result = commerceResultFromJSON(json(detailWith(
            std::string(R"({"reference":"l","title":"Mug","quantity":)") + c.quantity + "}")));
        // A bad quantity must never fail the whole envelope, only its line item.
        ASSERT_TRUE(result) << c.quantity;
        const auto& items = std::get<VelmoraCommerceDetail>(*result).lineItems;
        if (c.parsed) {
            ASSERT_EQ(items.size(), 1u) << c.quantity;
            EXPECT_EQ(items[0].quantity, *c.parsed) << c.quantity;
        } else {
            EXPECT_TRUE(items.empty()) << c.quantity;
        }
    }
}

// A numeric lineItemsAvailability becomes "unavailable", and a missing trackingAvailability
// defaults to "unavailable" too. Of the four tracking entries, the bare string "DHL" is dropped
// and the other three are kept. `id()` joins carrier and number with ':' and uses an empty side
// for a missing part, so {} gives ":" and a null carrier gives ":Z9".
TEST(CommerceResultTest, DetailDefaultsAndTracking) {
    const auto result = commerceResultFromJSON(json(R"({"kind":"order_detail","detail":{
        "order":{"reference":"o","displayNumber":"#9","createdAt":"x"},
        "lineItemsAvailability":5,"tracking":[{},"DHL",{"carrier":"DHL","trackingNumber":"JD1"},
        {"trackingNumber":"Z9","carrier":null}],"lineItems":[{"reference":"l","title":"Mug",
        "quantity":1,"variantTitle":"Blue","totalPrice":{"amount":"3","currencyCode":""}}]}})"));
    ASSERT_TRUE(result);
    const auto& detail = std::get<VelmoraCommerceDetail>(*result);
    EXPECT_EQ(detail.lineItemsAvailability, "unavailable");
    EXPECT_EQ(detail.trackingAvailability, "unavailable");
    ASSERT_EQ(detail.tracking.size(), 3u);
    EXPECT_EQ(detail.tracking[0].id(), ":");
    EXPECT_EQ(detail.tracking[1].id(), "DHL:JD1");
    EXPECT_EQ(detail.tracking[2].id(), ":Z9");
    ASSERT_EQ(detail.lineItems.size(), 1u);
    EXPECT_EQ(detail.lineItems[0].variantTitle, "Blue");
    // An empty currency code survives parsing unchanged; `commerceMoneyText` is what later renders
    // it as unavailable.
    EXPECT_EQ(detail.lineItems[0].totalPrice, (VelmoraCommerceMoney{"3", ""}));
}

// Builds a text context from the fixture copy of the given locale, with black as the primary
// colour, a text scale of 1 and the UTC time zone, so date conversions give fixed results.
CommerceTextContext context(std::string locale = "en") {
    return {.locale = locale,
            .copy = fixtures::experience(locale).copy,
            .primary = {0, 0, 0, 255},
            .textScale = 1,
            .timeZoneId = "UTC"};
}

// Uses German to check formatting. Money is amount, a space and the currency exactly as given,
// with no regrouping of "1,234.5". If either part is empty or the money is missing, the
// unavailable text is shown.
TEST(CommerceMessageModelTest, MoneyDatesStatusesAndShipments) {
    const auto c = context("de");
    const std::string unavailable = commerceText(c, "unavailable");
    ASSERT_FALSE(unavailable.empty());
    struct MoneyCase {
        std::optional<VelmoraCommerceMoney> money;
        std::string text;
    };
    for (const auto& m :
         std::vector<MoneyCase>{{VelmoraCommerceMoney{"12.50", "EUR"}, "12.50 EUR"},
                                {VelmoraCommerceMoney{"1,234.5", "UAH"}, "1,234.5 UAH"},
                                {VelmoraCommerceMoney{"12.50", ""}, unavailable},
                                {VelmoraCommerceMoney{"", "EUR"}, unavailable},
                                {std::nullopt, unavailable}})
        EXPECT_EQ(commerceMoneyText(c, m.money), m.text);

    struct DateCase {
        const char* text;
        std::string shown;
    };
    // German dates show as dd.MM.yyyy in the context's UTC zone. 23:15 at -05:00 is 04:15 UTC on
    // the next day, hence 06.03.2024. Fractional seconds, a date alone, an impossible day or an
    // empty string all give the unavailable text.
    for (const auto& d : std::vector<DateCase>{{"2024-03-05T10:15:00Z", "05.03.2024"},
                                               {"2024-03-05T23:15:00-05:00", "06.03.2024"},
                                               {"2024-03-05T10:15:00.250Z", unavailable},
                                               {"2024-03-05", unavailable},
                                               {"2024-02-30T10:15:00Z", unavailable},
                                               {"9999-99-99T99:99:99Z", unavailable},
                                               {"", unavailable}})
        EXPECT_EQ(commerceDateText(c, d.text), d.shown) << d.text;

    // "PAID" falls back to the unknown text while "paid" maps to its own text in the last test, so
    // statuses are matched in lowercase. "shipped" is not a known fulfillment value.
    EXPECT_EQ(financialStatusText(c, "PAID"), commerceText(c, "financial.unknown"));
    EXPECT_EQ(financialStatusText(c, "partially_refunded"),
              commerceText(c, "financial.partially_refunded"));
    EXPECT_NE(commerceText(c, "financial.partially_refunded"),
              commerceText(c, "financial.unknown"));
    EXPECT_EQ(fulfillmentStatusText(c, "shipped"), commerceText(c, "fulfillment.unknown"));

    // Carrier and number are joined by a spaced middle dot. Without a carrier only the number
    // shows, and with both empty the trackingPending text is shown.
    EXPECT_EQ(shipmentText(c, {"DHL", "JD1"}), "DHL \u00B7 JD1");
    EXPECT_EQ(shipmentText(c, {std::nullopt, "JD1"}), "JD1");
    EXPECT_EQ(shipmentText(c, {"", ""}), commerceText(c, "trackingPending"));
}

// With a locale that has catalogue texts, {count} is substituted. For the unknown locale "xx",
// texts come from the copy table under "commerce."-prefixed keys with placeholders left
// unsubstituted. A key found in neither source yields an empty string.
TEST(CommerceMessageModelTest, TextsComeFromTheCatalogueThenTheCopyTable) {
    auto c = context("en");
    const auto quantity = commerceText(c, "quantity", {{"count", "3"}});
    EXPECT_NE(quantity.find('3'), std::string::npos);
    EXPECT_EQ(quantity.find("{count}"), std::string::npos);
    // A locale without catalogue texts falls back to the copy table, placeholders as written.
    c.locale = "xx";
    c.copy = decodeJSON<VelmoraWidgetCopy>(
        R"({"values":{"commerce.quantity":"Qty {count}","commerce.orders":"Orders"}})");
    EXPECT_EQ(commerceText(c, "quantity", {{"count", "3"}}), "Qty {count}");
    EXPECT_EQ(commerceText(c, "orders"), "Orders");
    EXPECT_EQ(commerceText(c, "noOrders"), "");
}

// Flattens a model into the order it is drawn: each block's texts, then its trailing text if it
// has one.
std::vector<std::string> texts(const CommerceMessageModel& model) {
    std::vector<std::string> out;
    for (const auto& block : model.blocks) {
        for (const auto& text : block.texts)
            out.push_back(text.text);
        if (block.trailing)
            out.push_back(block.trailing->text);
    }
    return out;
}

// A non-object envelope yields no blocks. A store without a displayName shows the storeUnknown
// text. A collection without orders shows its title, the store name and noOrders.
TEST(CommerceMessageModelTest, EachKindDrawsItsSections) {
    const auto c = context("en");
    const auto t = [&](const char* key) { return commerceText(c, key); };
    EXPECT_TRUE(commerceMessageModel(json("[]"), c).blocks.empty());
    EXPECT_EQ(texts(commerceMessageModel(json(R"({"kind":"order_store_selection","stores":[
                  {"reference":"a","displayName":"Alpha"},{"reference":"b"}]})"),
                                         c)),
              (std::vector<std::string>{t("chooseStore"), "Alpha", t("storeUnknown")}));
    EXPECT_EQ(texts(commerceMessageModel(
                  json(R"({"kind":"order_collection","collection":{"source":{"storeDisplayName":
                      "Demo"}}})"),
                  c)),
              (std::vector<std::string>{t("orders"), "Demo", t("noOrders")}));

    const auto detail = commerceMessageModel(json(R"({"kind":"order_detail","detail":{
        "order":{"reference":"o","displayNumber":"#9","createdAt":"2024-03-05T10:15:00Z",
        "cancelledAt":"2024-03-06T10:15:00Z","total":{"amount":"12.50","currencyCode":"EUR"},
        "financialStatus":"paid","fulfillmentStatus":"fulfilled"},
        "lineItemsAvailability":"available","trackingAvailability":"available"}})"),
                                             c);
    const auto shown = texts(detail);
    // English dates read "Mar 5, 2024". The cancellation line follows the two status lines, and
    // noItems is shown because the available line items are absent.
    const std::vector<std::string> expected = {
        "#9",
        t("orderedOn") + " Mar 5, 2024",
        "12.50 EUR",
        t("paymentStatus") + ": " + t("financial.paid"),
        t("deliveryStatus") + ": " + t("fulfillment.fulfilled"),
        t("cancelledOn") + " Mar 6, 2024",
        t("noItems"),
    };
    EXPECT_EQ(shown, expected); // no tracking section when tracking was available
    EXPECT_EQ(std::find(shown.begin(), shown.end(), "o"), shown.end()); // references never show

    // lineItemsAvailability "no" and the unknown "x" field ride along inside the lineItems splice.
    // trackingAvailability is absent and so defaults to unavailable, which makes
    // trackingUnavailable the last text, while the Mug item still shows.
    const auto unavailable = texts(commerceMessageModel(
        json(detailWith(
            R"({"reference":"l","title":"Mug","quantity":3}],"lineItemsAvailability":"no","x":[)")),
        c));
    EXPECT_EQ(unavailable.back(), t("trackingUnavailable"));
    EXPECT_NE(std::find(unavailable.begin(), unavailable.end(), "Mug"), unavailable.end());
}

} // namespace
} // namespace velmora
