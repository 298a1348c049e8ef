/*
 * Checks catalogue lookup and filling. Revision keys apply only to procedures listed in
 * revisionedProcedureIds. Placeholders are filled once from a parameter map, and locales must
 * match exactly. Decoding rejects resources that lack a required key or hold a mistyped value.
 * revisionCatalogue builds a small catalogue for the first tests. The last test decodes the
 * embedded resource and checks every locale against shippedKeys, using placeholdersIn to read the
 * placeholders in each stored text.
 */
#include "velmora/procedure_locale_catalog.hpp"

#include "detail/files/embedded_resources.hpp"
#include "detail/json/json.hpp"
#include "detail/json/procedure_catalogue.hpp"

#include <gtest/gtest.h>

#include <set>

namespace velmora {
namespace {

using detail::catalogueMessage;
using Parameters = std::map<std::string, std::string>;

// Builds one English table with a plain title, a revision 2 title and step, a three-segment key,
// and a greeting full of placeholder edge cases. The listed flag decides whether "shop.cancel"
// appears in revisionedProcedureIds, which is what switches revision lookup on.
detail::ProcedureCatalogue revisionCatalogue(bool listed) {
    const std::string ids = listed ? R"("shop.cancel")" : "";
    auto catalogue = detail::decodeProcedureCatalogue(R"json({"revisionedProcedureIds": [)json" +
                                                      ids + R"json(], "locales": {"en": {
        "procedure.shop.cancel": "short key",
        "procedure.shop.cancel.title": "Cancel order",
        "procedure.shop.cancel.revision.2.title": "Cancel your order (v2)",
        "procedure.shop.cancel.revision.2.step.one": "Step one (v2)",
        "procedure.shop.cancel.step.one": "Step one",
        "greeting": "Hi {first_name}, order {order} is {Name} {name1} {} {first_name"
    }}})json");
    // The dereference on the next line needs a value, so this check is what names the cause if the
    // literal above stops decoding.
    EXPECT_TRUE(catalogue.has_value());
    return *catalogue;
}

TEST(ProcedureCatalogueTest, RevisionKeysAreUsedOnlyForListedProcedures) {
    struct Case {
        bool listed;
        std::string key;
        std::optional<std::int64_t> revision;
        std::optional<std::string> expected;
    };
    // For a listed procedure with a revision, ".revision.N" is inserted after the first three
    // segments, so title with 2 reads "procedure.shop.cancel.revision.2.title". If that key is
    // missing, the result is nullopt, not the plain text. Unlisted procedures ignore the revision.
    // A key of only three segments, or one already carrying a revision, is read as given. A
    // capitalized prefix finds nothing because keys match case-sensitively.
    const Case cases[] = {
        {true, "procedure.shop.cancel.title", 2, "Cancel your order (v2)"},
        {true, "procedure.shop.cancel.step.one", 2, "Step one (v2)"},
        {true, "procedure.shop.cancel.title", std::nullopt, "Cancel order"},
        {true, "procedure.shop.cancel.title", 3, std::nullopt}, // no fallback to the plain key
        {false, "procedure.shop.cancel.title", 2, "Cancel order"},
        {false, "procedure.shop.cancel.title", 3, "Cancel order"},
        {true, "procedure.shop.cancel", 2, "short key"},                               // 3 segments
        {true, "procedure.shop.cancel.revision.2.title", 5, "Cancel your order (v2)"}, // no repeat
        {true, "Procedure.shop.cancel.title", 2, std::nullopt},
    };
    // A fresh catalogue is decoded per case, so each row depends only on its own listed flag.
    for (const auto& c : cases) {
        EXPECT_EQ(catalogueMessage(revisionCatalogue(c.listed), "en", c.key, {}, c.revision),
                  c.expected)
            << c.key << " listed=" << c.listed;
    }
    // The rewrite works on segments as text: a negative revision keeps its sign and the empty
    // segment after the procedure id is kept, giving "procedure.shop.cancel.revision.-1..x".
    EXPECT_EQ(detail::revisionedKey(revisionCatalogue(true), "procedure.shop.cancel..x", -1),
              "procedure.shop.cancel.revision.-1..x");
}

TEST(ProcedureCatalogueTest, PlaceholdersAreFilledOnceFromTheParameters) {
    const auto catalogue = revisionCatalogue(false);
    // With only first_name given, {order} becomes empty, while {Name}, {name1}, {} and the
    // unclosed {first_name stay literal: uppercase letters, digits and empty braces do not form a
    // placeholder here.
    EXPECT_EQ(catalogueMessage(catalogue, "en", "greeting", {{"first_name", "Ana"}}, std::nullopt),
              "Hi Ana, order  is {Name} {name1} {} {first_name");
    // A parameter value that looks like a placeholder is inserted verbatim and not scanned again,
    // so first_name = "{order}" stays "{order}" even though order is given.
    EXPECT_EQ(catalogueMessage(catalogue, "en", "greeting",
                               {{"first_name", "{order}"}, {"order", "7"}}, std::nullopt),
              "Hi {order}, order 7 is {Name} {name1} {} {first_name");
    // Tracing "{a}{b}{{c}}x{_}": a and b are unset and vanish, the outer braces of {{c}} stay
    // while {c} becomes C, x is copied and {_} becomes u, giving "{C}xu".
    EXPECT_EQ(detail::fillCataloguePlaceholders("{a}{b}{{c}}x{_}", {{"c", "C"}, {"_", "u"}}),
              "{C}xu");
}

TEST(ProcedureCatalogueTest, LocalesMatchExactly) {
    const auto catalogue = revisionCatalogue(false);
    // No fallback: a regional tag, different case, a prefix and an empty locale all miss the "en"
    // table.
    for (const char* locale : {"en-GB", "EN", "e", ""}) {
        EXPECT_EQ(
            catalogueMessage(catalogue, locale, "procedure.shop.cancel.title", {}, std::nullopt),
            std::nullopt)
            << locale;
    }
}

TEST(ProcedureCatalogueTest, AResourceMissingARequiredKeyIsAbsent) {
    // Each text lacks locales or revisionedProcedureIds, has a non-string id or message, a null id
    // list, a non-object root, or no JSON at all, and each must decode to nullopt.
    for (const char* text : {
             R"({"locales": {"en": {"a": "b"}}})",
             R"({"revisionedProcedureIds": []})",
             R"({"revisionedProcedureIds": [1], "locales": {}})",
             R"({"revisionedProcedureIds": [], "locales": {"en": {"a": 1}}})",
             R"({"revisionedProcedureIds": null, "locales": {}})",
             "[]",
             "",
         }) {
        EXPECT_EQ(detail::decodeProcedureCatalogue(text), std::nullopt) << text;
    }
    // Unknown top-level keys are ignored, and an empty id list and an empty locale map are
    // accepted.
    EXPECT_TRUE(detail::decodeProcedureCatalogue(
                    R"({"revisionedProcedureIds": [], "locales": {}, "extra": true})")
                    .has_value());
}

// Every key that the widget looks up in the shipped catalogue, with the placeholders its callers
// fill. The service's availability keys are the ones the widget service sends.
const std::map<std::string, std::set<std::string>>& shippedKeys() {
    // Built once by an immediately invoked lambda into a function-local static, so every caller
    // shares one map from key to the placeholder names its text must contain.
    static const std::map<std::string, std::set<std::string>> keys = [] {
        std::map<std::string, std::set<std::string>> k;
        for (const char* key : {
                 "behavior.agentTag",
                 "behavior.teammateTag",
                 "attachment.label",
                 "help.search",
                 "status.working",
                 "procedure.action.confirm",
                 "procedure.action.records.previous",
                 "procedure.action.records.next",
                 "procedure.action.loading_availability",
                 "procedure.action.date_picker_unavailable",
                 "procedure.action.status.action_month_no_availability",
                 "procedure.action.status.action_no_availability",
                 "voice.connecting",
                 "voice.connected",
                 "voice.error",
                 "voice.mute",
                 "voice.unmute",
                 "voice.start",
                 "voice.end",
                 "availability.status.teamOnline",
                 "availability.status.aiOnline",
                 "availability.status.busy",
                 "availability.status.offline",
                 "availability.reply.unknown",
                 "availability.duration.fewMinutes",
                 "availability.duration.15Minutes",
                 "availability.duration.30Minutes",
                 "availability.duration.oneHour",
                 "availability.duration.fewHours",
                 "availability.duration.oneBusinessDay",
                 "availability.duration.severalBusinessDays",
                 "commerce.chooseStore",
                 "commerce.storeUnknown",
                 "commerce.orders",
                 "commerce.noOrders",
                 "commerce.unavailable",
                 "commerce.paymentStatus",
                 "commerce.deliveryStatus",
                 "commerce.orderedOn",
                 "commerce.cancelledOn",
                 "commerce.items",
                 "commerce.noItems",
                 "commerce.itemsUnavailable",
                 "commerce.tracking",
                 "commerce.trackingPending",
                 "commerce.trackingUnavailable",
             }) {
            k[key] = {};
        }
        // Status families are built from suffix lists, so each payment and fulfillment status gets
        // its own key with no placeholders.
        for (const char* status : {"pending", "authorized", "paid", "partially_paid",
                                   "partially_refunded", "refunded", "voided", "unknown"}) {
            k[std::string("commerce.financial.") + status] = {};
        }
        for (const char* status :
             {"unfulfilled", "partial", "fulfilled", "in_progress", "unknown"}) {
            k[std::string("commerce.fulfillment.") + status] = {};
        }
        // Each reply text takes a time placeholder. availability.reply.unknown is listed above
        // with none.
        for (const char* reply :
             {"team", "ai", "busy", "offline", "teamSla", "aiSla", "busySla", "offlineSla"}) {
            k[std::string("availability.reply.") + reply] = {"time"};
        }
        // commerce.quantity is the only key filled with count.
        k["commerce.quantity"] = {"count"};
        return k;
    }();
    return keys;
}

// Filling with no parameters empties every real placeholder, so an unchanged text has none.
// Otherwise every '{' is paired with the next '}' and the text between is collected, including
// braced text that is not a placeholder. A stored text mixing both would therefore report extra
// names and fail the comparison below.
std::set<std::string> placeholdersIn(const std::string& text) {
    std::set<std::string> names;
    const auto marked = detail::fillCataloguePlaceholders(text, {});
    if (marked == text) {
        return names;
    }
    for (std::size_t open = text.find('{'); open != std::string::npos;
         open = text.find('{', open + 1)) {
        const auto close = text.find('}', open);
        if (close != std::string::npos) {
            names.insert(text.substr(open + 1, close - open - 1));
        }
    }
    return names;
}

// Decodes the embedded resource directly to compare key sets, then reads through
// WidgetProcedureLocaleCatalog::message to check what callers receive.
TEST(ShippedProcedureCatalogueTest, EveryLocaleHoldsExactlyTheKeysTheWidgetUses) {
    const auto catalogue = detail::decodeProcedureCatalogue(detail::procedureCopyResource());
    ASSERT_TRUE(catalogue.has_value());
    // The shipped copy has no revisioned procedures, so the revision 4 passed below cannot change
    // which key is read.
    EXPECT_TRUE(catalogue->revisionedProcedureIds.empty());
    std::set<std::string> locales;
    for (const auto& [locale, table] : catalogue->locales) {
        locales.insert(locale);
        std::set<std::string> present;
        for (const auto& [key, text] : table) {
            present.insert(key);
        }
        std::set<std::string> expected;
        for (const auto& [key, names] : shippedKeys()) {
            expected.insert(key);
        }
        // Comparing whole sets rules out both missing and extra keys in each locale.
        EXPECT_EQ(present, expected) << locale;
    }
    EXPECT_EQ(locales, (std::set<std::string>{"en", "uk", "de", "es"}));

    for (const char* locale : {"en", "uk", "de", "es"}) {
        for (const auto& [key, names] : shippedKeys()) {
            // Each key must resolve to non-empty text without parameters, even where its
            // placeholders would be emptied.
            const auto raw = WidgetProcedureLocaleCatalog::message(locale, key, {}, std::nullopt);
            ASSERT_TRUE(raw.has_value()) << locale << " " << key;
            EXPECT_FALSE(raw->empty()) << locale << " " << key;
            const auto& stored = catalogue->locales.at(locale).at(key);
            EXPECT_EQ(placeholdersIn(stored), names) << locale << " " << key;
            // Each placeholder gets a distinct marker such as "<time>", so finding it in the
            // filled text proves that name was substituted.
            Parameters parameters;
            for (const auto& name : names) {
                parameters[name] = "<" + name + ">";
            }
            const auto filled = WidgetProcedureLocaleCatalog::message(locale, key, parameters, 4);
            for (const auto& name : names) {
                // filled is dereferenced without a check, relying on raw having been found for the
                // same locale and key above.
                EXPECT_NE(filled->find("<" + name + ">"), std::string::npos) << locale << key;
            }
        }
    }
    // Shows the English quantity text filled with 3, and that a regional tag and an unknown key
    // both give nullopt.
    EXPECT_EQ(WidgetProcedureLocaleCatalog::message("en", "commerce.quantity", {{"count", "3"}},
                                                    std::nullopt),
              "Quantity: 3");
    EXPECT_EQ(WidgetProcedureLocaleCatalog::message("en-GB", "commerce.quantity", {}, std::nullopt),
              std::nullopt);
    EXPECT_EQ(WidgetProcedureLocaleCatalog::message("en", "commerce.nothing", {}, std::nullopt),
              std::nullopt);
}

} // namespace
} // namespace velmora
