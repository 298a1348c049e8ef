/*
 * Turns a commerce result given as JSON into the blocks the commerce view draws, and provides the
 * text lookups used for them. commerceMessageModel parses the result and sends it, according to
 * which kind it is, to addStores, addCollection or addDetail, each of which appends blocks through
 * one shared Builder. The Builder carries state across a whole result: the first block it makes
 * gets no spacing above it, one date formatter is created on first use, and the status texts are
 * cached per pair of statuses. Every text goes through commerceText, which tries the locale's
 * procedure texts first and then the copy table.
 */
#include "views/commerce/commerce_message_model.hpp"

#include "detail/time/date_time.hpp"
#include "velmora/procedure_locale_catalog.hpp"
#include "views/calendar/calendar_text.hpp"
#include "views/shared/widget_view_model.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <utility>

namespace velmora::detail {

namespace {

// The status values that have their own texts; any other value is shown with the "unknown" text.
constexpr std::array<std::string_view, 8> financialStatuses = {
    "pending",  "authorized", "paid",   "partially_paid", "partially_refunded",
    "refunded", "voided",     "unknown"};
constexpr std::array<std::string_view, 5> fulfillmentStatuses = {
    "unfulfilled", "partial", "fulfilled", "in_progress", "unknown"};

template <std::size_t N>
std::string statusText(const CommerceTextContext& context, const char* kind,
                       const std::array<std::string_view, N>& vocabulary,
                       const std::string& status) {
    // For example, "refunded" of kind "financial" becomes the key "financial.refunded", which
    // commerceText reads as "commerce.financial.refunded"; a value outside the list becomes
    // "financial.unknown".
    const bool known = std::find(vocabulary.begin(), vocabulary.end(), status) != vocabulary.end();
    return commerceText(context, std::string(kind) + "." + (known ? status : "unknown"));
}

// Builds the texts of one view with the context's fonts and colours.
class Builder {
public:
    explicit Builder(const CommerceTextContext& context) : c(context) {}

    // Secondary texts use the primary colour at 0.6 opacity; when no weight is given, the choice
    // is left to systemFontSpec.
    CommerceText caption(std::string text, bool secondary = false,
                         std::optional<VelmoraFontWeight> weight = std::nullopt) const {
        return make(std::move(text), VelmoraTextStyle::caption1, weight, secondary);
    }
    // maxLines of 0 means the text is not limited in lines.
    CommerceText footnote(std::string text, bool secondary = false,
                          std::optional<VelmoraFontWeight> weight = std::nullopt,
                          int maxLines = 0) const {
        auto t = make(std::move(text), VelmoraTextStyle::footnote, weight, secondary);
        t.maxLines = maxLines;
        return t;
    }
    // Amounts are drawn with monospaced digits so that figures stacked above one another line up.
    CommerceText money(const std::optional<VelmoraCommerceMoney>& value) const {
        auto t = caption(commerceMoneyText(c, value));
        t.monospacedDigits = true;
        return t;
    }

    // Only the first block of a result has its spacing forced to 0, which keeps the view's top
    // edge flush.
    CommerceBlock block(std::vector<CommerceText> texts, double spacingBefore) {
        CommerceBlock b;
        b.texts = std::move(texts);
        b.spacingBefore = first_ ? 0 : spacingBefore;
        first_ = false;
        return b;
    }

    CommerceBlock statusLine(const VelmoraCommerceOrder& order, double spacingBefore) {
        // Orders share a few statuses: each pair's texts are looked up once.
        auto& texts = statusTexts_[{order.financialStatus, order.fulfillmentStatus}];
        // An empty first text means the pair has not been filled in yet; a filled one always
        // contains ": ", so it is never empty.
        if (texts.first.empty())
            texts = {commerceText(c, "paymentStatus") + ": " +
                         financialStatusText(c, order.financialStatus),
                     commerceText(c, "deliveryStatus") + ": " +
                         fulfillmentStatusText(c, order.fulfillmentStatus)};
        // The payment and delivery texts sit side by side with 8 between them, both drawn as
        // secondary captions.
        auto b = block({caption(texts.first, true), caption(texts.second, true)}, spacingBefore);
        b.sideBySide = true;
        b.textSpacing = 8;
        return b;
    }

    /// `commerceDateText`, with one formatter for all the dates of the result.
    std::string date(std::string_view isoText) {
        // Text that fails to parse never creates a formatter.
        if (const auto instant = parseInternetDateTime(isoText, false)) {
            // The formatter is created once per Builder with the context's locale and zone, and
            // then reused for every date of the result.
            if (!dates_)
                dates_.emplace(c.locale, c.timeZoneId);
            if (auto text = dates_->format(*instant))
                return std::move(*text);
        }
        // Reached both when parsing fails and when the formatter gives no text.
        return commerceText(c, "unavailable");
    }

    const CommerceTextContext& c;

private:
    CommerceText make(std::string text, VelmoraTextStyle style,
                      std::optional<VelmoraFontWeight> weight, bool secondary) const {
        return {.text = std::move(text),
                .font = systemFontSpec(style, weight, c.textScale),
                .color = secondary ? c.primary.withOpacity(0.6) : c.primary};
    }

    bool first_ = true;
    std::optional<MediumDateFormatter> dates_;
    std::map<std::pair<std::string, std::string>, std::pair<std::string, std::string>> statusTexts_;
};

// The default spacing between blocks; section headings add 6 to it.
constexpr double bodySpacing = 8;

// One semibold heading, then one footnote row per store; each row's accessible name is the store's
// name or the "storeUnknown" text.
void addStores(Builder& b, const VelmoraCommerceStores& stores, std::vector<CommerceBlock>& out) {
    out.push_back(
        b.block({b.caption(commerceText(b.c, "chooseStore"), false, VelmoraFontWeight::semibold)},
                bodySpacing));
    for (const auto& store : stores.stores) {
        const std::string name =
            store.displayName ? *store.displayName : commerceText(b.c, "storeUnknown");
        auto row = b.block({b.footnote(name)}, bodySpacing);
        row.accessibleName = name;
        out.push_back(std::move(row));
    }
}

// Each order gives three blocks, the number of blocks the reserve in addCollection allows for: a
// header with the total at the trailing edge, the date with 4 above it, and the status line with 4
// above it.
void addOrderRow(Builder& b, const VelmoraCommerceOrder& order, std::vector<CommerceBlock>& out) {
    auto header = b.block({b.footnote(order.displayNumber, false, VelmoraFontWeight::semibold, 2)},
                          bodySpacing);
    header.trailing = b.money(order.total);
    header.spacer = true;
    out.push_back(std::move(header));
    out.push_back(b.block({b.caption(b.date(order.createdAt), true)}, 4));
    out.push_back(b.statusLine(order, 4));
}

void addCollection(Builder& b, const VelmoraCommerceCollection& collection,
                   std::vector<CommerceBlock>& out) {
    out.push_back(b.block(
        {b.caption(commerceText(b.c, "orders"), false, VelmoraFontWeight::semibold)}, bodySpacing));
    if (collection.storeDisplayName)
        out.push_back(b.block({b.caption(*collection.storeDisplayName, true)}, bodySpacing));
    // When there are no orders, the "noOrders" note follows the heading and the optional store
    // name, and no rows are added.
    if (collection.orders.empty()) {
        out.push_back(b.block({b.footnote(commerceText(b.c, "noOrders"), true)}, bodySpacing));
        return;
    }
    out.reserve(out.size() + 3 * collection.orders.size());
    for (const auto& order : collection.orders)
        addOrderRow(b, order, out);
}

void addDetail(Builder& b, const VelmoraCommerceDetail& detail, std::vector<CommerceBlock>& out) {
    const auto& order = detail.order;
    if (detail.storeDisplayName)
        out.push_back(b.block({b.caption(*detail.storeDisplayName, true)}, bodySpacing));
    // The order number and the "orderedOn" date are stacked in one block, 3 apart, with the total
    // at the trailing edge.
    auto header =
        b.block({b.footnote(order.displayNumber, false, VelmoraFontWeight::semibold),
                 b.caption(commerceText(b.c, "orderedOn") + " " + b.date(order.createdAt), true)},
                bodySpacing);
    header.textSpacing = 3;
    header.trailing = b.money(order.total);
    header.spacer = true;
    out.push_back(std::move(header));
    out.push_back(b.statusLine(order, bodySpacing));
    if (order.cancelledAt)
        out.push_back(b.block(
            {b.caption(commerceText(b.c, "cancelledOn") + " " + b.date(*order.cancelledAt), true)},
            bodySpacing));

    // Both the items heading and the tracking heading open a section with a divider line and 8 + 6
    // = 14 above them.
    if (!detail.lineItems.empty()) {
        auto heading =
            b.block({b.caption(commerceText(b.c, "items"), false, VelmoraFontWeight::semibold)},
                    bodySpacing + 6);
        heading.dividerAbove = true;
        out.push_back(std::move(heading));
        for (const auto& item : detail.lineItems) {
            std::vector<CommerceText> texts{
                b.footnote(item.title, false, VelmoraFontWeight::medium, 2)};
            // A variant title that is present but empty is left out instead of taking up an empty
            // line.
            if (item.variantTitle && !item.variantTitle->empty())
                texts.push_back(b.caption(*item.variantTitle, true));
            texts.push_back(b.caption(
                commerceText(b.c, "quantity", {{"count", std::to_string(item.quantity)}}), true));
            auto row = b.block(std::move(texts), 6);
            row.textSpacing = 2;
            row.parcelIcon = true;
            row.spacer = true;
            // An item without a total has no trailing amount; the spacer is still set.
            if (item.totalPrice)
                row.trailing = b.money(item.totalPrice);
            out.push_back(std::move(row));
        }
    } else {
        // With no items, "available" means the order truly has none ("noItems"); any other
        // availability is shown as "itemsUnavailable".
        out.push_back(
            b.block({b.caption(commerceText(b.c, detail.lineItemsAvailability == "available"
                                                     ? "noItems"
                                                     : "itemsUnavailable"),
                               true)},
                    bodySpacing + 6));
    }

    if (!detail.tracking.empty()) {
        auto heading =
            b.block({b.caption(commerceText(b.c, "tracking"), false, VelmoraFontWeight::semibold)},
                    bodySpacing + 6);
        heading.dividerAbove = true;
        out.push_back(std::move(heading));
        for (const auto& shipment : detail.tracking)
            out.push_back(b.block({b.caption(shipmentText(b.c, shipment))}, 4));
    } else if (detail.trackingAvailability != "available") {
        out.push_back(
            b.block({b.caption(commerceText(b.c, "trackingUnavailable"), true)}, bodySpacing + 6));
    }
}

} // namespace

// The key always gets the "commerce." prefix; the copy table is asked only when the locale catalog
// gives no message.
std::string commerceText(const CommerceTextContext& context, std::string_view key,
                         const std::map<std::string, std::string>& parameters) {
    const std::string fullKey = "commerce." + std::string(key);
    if (auto text = WidgetProcedureLocaleCatalog::message(context.locale, fullKey, parameters,
                                                          std::nullopt))
        return std::move(*text);
    return copyText(context.copy, {fullKey});
}

std::string commerceMoneyText(const CommerceTextContext& context,
                              const std::optional<VelmoraCommerceMoney>& money) {
    // A missing value, an empty amount or an empty currency code all give the "unavailable" text.
    if (!money || money->amount.empty() || money->currencyCode.empty())
        return commerceText(context, "unavailable");
    return money->amount + " " + money->currencyCode;
}

std::string commerceDateText(const CommerceTextContext& context, std::string_view isoText) {
    // A fresh Builder is made on each call, so separate calls do not share a formatter.
    return Builder(context).date(isoText);
}

std::string financialStatusText(const CommerceTextContext& context, const std::string& status) {
    return statusText(context, "financial", financialStatuses, status);
}

std::string fulfillmentStatusText(const CommerceTextContext& context, const std::string& status) {
    return statusText(context, "fulfillment", fulfillmentStatuses, status);
}

std::string shipmentText(const CommerceTextContext& context,
                         const VelmoraCommerceTracking& tracking) {
    std::string text;
    // Carrier first, then number, with " · " only between two present parts; for example, carrier
    // "Post" and number "123" give "Post · 123", and a lone number gives just the number.
    for (const auto& part : {tracking.carrier, tracking.trackingNumber}) {
        if (!part || part->empty())
            continue;
        if (!text.empty())
            text += " \u00B7 ";
        text += *part;
    }
    return text.empty() ? commerceText(context, "trackingPending") : text;
}

CommerceMessageModel commerceMessageModel(const JSONValue& result,
                                          const CommerceTextContext& context) {
    CommerceMessageModel model;
    const auto parsed = commerceResultFromJSON(result);
    // A result that fails to parse gives a model with no blocks.
    if (!parsed)
        return model;
    Builder builder(context);
    std::visit(
        [&](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            // The third alternative of the parsed result is handled as an order detail.
            if constexpr (std::is_same_v<T, VelmoraCommerceStores>)
                addStores(builder, value, model.blocks);
            else if constexpr (std::is_same_v<T, VelmoraCommerceCollection>)
                addCollection(builder, value, model.blocks);
            else
                addDetail(builder, value, model.blocks);
        },
        *parsed);
    return model;
}

} // namespace velmora::detail
