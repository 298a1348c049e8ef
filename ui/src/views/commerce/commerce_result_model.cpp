/*
 * Turns a commerce result in JSON into the typed structs in the header. commerceResultFromJSON
 * reads the envelope's "kind" and passes its payload to the store, collection or detail parser.
 * Each entity parser needs its identifying strings and returns nothing without them, while
 * optional fields simply stay empty or take a default. The list helper parses each array element
 * on its own and skips the ones that fail, so one bad order or line item never rejects its
 * neighbours.
 */
#include "views/commerce/commerce_result_model.hpp"

#include "detail/json/json_member.hpp"

#include <cmath>

namespace velmora::detail {

namespace {

// A missing key and a value of the wrong type both give null, so callers treat a non-string field
// exactly like an absent one.
const std::string* stringAt(const JSONValue::Object& object, const char* key) {
    const auto* value = member(object, key);
    return value ? value->ifString() : nullptr;
}

std::optional<std::string> optionalString(const JSONValue::Object& object, const char* key) {
    if (const auto* text = stringAt(object, key))
        return *text;
    return std::nullopt;
}

// The name sits one level down, in a "source" object. A missing source, a source that is not an
// object, or a name that is not a string each give nothing.
std::optional<std::string> sourceStoreName(const JSONValue::Object& object) {
    if (const auto* source = member(object, "source"))
        if (const auto* fields = source->ifObject())
            return optionalString(*fields, "storeDisplayName");
    return std::nullopt;
}

// A quantity: finite, whole, at least 1 and within the 64-bit range. The range is checked on
// the double before converting it: 2^63 itself does not fit.
std::optional<std::int64_t> positiveWholeNumber(const JSONValue* value) {
    const double* number = value ? value->ifNumber() : nullptr;
    // For example, 3.0 passes and becomes 3. 2.5 fails the rounding test because it rounds to 3, 0
    // fails the lower bound, and NaN or infinity fail the finiteness check.
    if (!number || !std::isfinite(*number) || std::round(*number) != *number || *number < 1 ||
        *number >= 9223372036854775808.0)
        return std::nullopt;
    return static_cast<std::int64_t>(*number);
}

// A missing key or a non-array value gives an empty vector, not a failure. Elements whose parse
// gives nothing are skipped, and the rest keep their array order. Parse must return something
// testable whose dereferenced value moves into T.
template <class T, class Parse>
std::vector<T> parsedElements(const JSONValue::Object& object, const char* key, Parse parse) {
    std::vector<T> result;
    if (const auto* value = member(object, key))
        if (const auto* array = value->ifArray())
            for (const auto& element : *array)
                if (auto parsed = parse(element))
                    result.push_back(std::move(*parsed));
    return result;
}

} // namespace

// The pointer form lets callers pass the result of member() straight in. A non-object value, or a
// missing or non-string amount or currency, gives nothing.
std::optional<VelmoraCommerceMoney> VelmoraCommerceMoney::fromJSON(const JSONValue* json) {
    const auto* object = json ? json->ifObject() : nullptr;
    if (!object)
        return std::nullopt;
    const auto* amount = stringAt(*object, "amount");
    const auto* currency = stringAt(*object, "currencyCode");
    if (!amount || !currency)
        return std::nullopt;
    return VelmoraCommerceMoney{*amount, *currency};
}

// Only the three identifying strings are required. A malformed total leaves total empty without
// rejecting the order, and a missing or non-string status becomes "unknown".
std::optional<VelmoraCommerceOrder> VelmoraCommerceOrder::fromJSON(const JSONValue& json) {
    const auto* object = json.ifObject();
    if (!object)
        return std::nullopt;
    const auto* reference = stringAt(*object, "reference");
    const auto* displayNumber = stringAt(*object, "displayNumber");
    const auto* createdAt = stringAt(*object, "createdAt");
    if (!reference || !displayNumber || !createdAt)
        return std::nullopt;
    VelmoraCommerceOrder order;
    order.reference = *reference;
    order.displayNumber = *displayNumber;
    order.createdAt = *createdAt;
    order.cancelledAt = optionalString(*object, "cancelledAt");
    order.total = VelmoraCommerceMoney::fromJSON(member(*object, "total"));
    order.financialStatus = optionalString(*object, "financialStatus").value_or("unknown");
    order.fulfillmentStatus = optionalString(*object, "fulfillmentStatus").value_or("unknown");
    return order;
}

std::optional<VelmoraCommerceLineItem> VelmoraCommerceLineItem::fromJSON(const JSONValue& json) {
    const auto* object = json.ifObject();
    if (!object)
        return std::nullopt;
    const auto* reference = stringAt(*object, "reference");
    const auto* title = stringAt(*object, "title");
    // The quantity rule is applied to whatever member() returns, including null for a missing key.
    const auto quantity = positiveWholeNumber(member(*object, "quantity"));
    if (!reference || !title || !quantity)
        return std::nullopt;
    return VelmoraCommerceLineItem{*reference, *title, optionalString(*object, "variantTitle"),
                                   *quantity,
                                   VelmoraCommerceMoney::fromJSON(member(*object, "totalPrice"))};
}

// With carrier "abc" and number "42" the id is "abc:42". With both parts absent it is ":", so
// entries with the same parts share an id.
std::string VelmoraCommerceTracking::id() const {
    return carrier.value_or("") + ":" + trackingNumber.value_or("");
}

// Never fails: a missing or malformed "orders" gives a collection with no orders.
VelmoraCommerceCollection VelmoraCommerceCollection::fromJSON(const JSONValue::Object& json) {
    return {sourceStoreName(json),
            parsedElements<VelmoraCommerceOrder>(json, "orders", VelmoraCommerceOrder::fromJSON)};
}

std::optional<VelmoraCommerceDetail>
VelmoraCommerceDetail::fromJSON(const JSONValue::Object& json) {
    const auto* orderJSON = member(json, "order");
    // The order is the only part whose failure rejects the whole detail. Line items and tracking
    // are parsed leniently.
    auto order = orderJSON ? VelmoraCommerceOrder::fromJSON(*orderJSON) : std::nullopt;
    if (!order)
        return std::nullopt;
    VelmoraCommerceDetail detail;
    detail.storeDisplayName = sourceStoreName(json);
    detail.order = std::move(*order);
    // The availability texts default on their own and are not derived from whether the matching
    // list is empty.
    detail.lineItemsAvailability =
        optionalString(json, "lineItemsAvailability").value_or("unavailable");
    detail.lineItems = parsedElements<VelmoraCommerceLineItem>(json, "lineItems",
                                                               VelmoraCommerceLineItem::fromJSON);
    detail.trackingAvailability =
        optionalString(json, "trackingAvailability").value_or("unavailable");
    detail.tracking = parsedElements<VelmoraCommerceTracking>(
        json, "tracking", [](const JSONValue& element) -> std::optional<VelmoraCommerceTracking> {
            const auto* object = element.ifObject();
            if (!object)
                return std::nullopt;
            return VelmoraCommerceTracking{optionalString(*object, "carrier"),
                                           optionalString(*object, "trackingNumber")};
        });
    return detail;
}

std::optional<VelmoraCommerceResult> commerceResultFromJSON(const JSONValue& json) {
    const auto* object = json.ifObject();
    if (!object)
        return std::nullopt;
    const auto* kind = stringAt(*object, "kind");
    if (!kind)
        return std::nullopt;
    // The kinds are compared exactly, so a different case or extra spaces fall through to nothing.
    if (*kind == "order_store_selection") {
        const auto* stores = member(*object, "stores");
        // Unlike other lists, "stores" must exist and be an array. An empty array, or one whose
        // every element is dropped, still gives an empty store list.
        if (!stores || !stores->ifArray())
            return std::nullopt;
        return VelmoraCommerceStores{parsedElements<VelmoraCommerceStore>(
            *object, "stores", [](const JSONValue& element) -> std::optional<VelmoraCommerceStore> {
                const auto* store = element.ifObject();
                const auto* reference = store ? stringAt(*store, "reference") : nullptr;
                // A store with an empty or non-string reference is dropped; this is what keeps the
                // header's never-empty rule.
                if (!reference || reference->empty())
                    return std::nullopt;
                return VelmoraCommerceStore{*reference, optionalString(*store, "displayName")};
            })};
    }
    if (*kind == "order_collection") {
        const auto* collection = member(*object, "collection");
        if (!collection || !collection->ifObject())
            return std::nullopt;
        // The collection payload must be an object; after that its parse cannot fail.
        return VelmoraCommerceCollection::fromJSON(*collection->ifObject());
    }
    if (*kind == "order_detail") {
        const auto* detail = member(*object, "detail");
        if (!detail || !detail->ifObject())
            return std::nullopt;
        // A detail whose order is invalid makes the whole result nothing.
        if (auto parsed = VelmoraCommerceDetail::fromJSON(*detail->ifObject()))
            return std::move(*parsed);
        return std::nullopt;
    }
    // Any other kind gives nothing.
    return std::nullopt;
}

} // namespace velmora::detail
