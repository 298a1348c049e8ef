/*
 * Turns the host's dictionary of widget options into checked native option values, throwing a
 * fieldInvalid VelmoraError at the first problem it finds. decodeNativeOptions unwraps an optional
 * sole "widget" entry and rejects unknown keys. It then reads each option through a typed reader:
 * optionalString and optionalCopyString for text, optionalJSONDictionary for free-form objects
 * (which recurses through foundationJSONValue under a depth limit), and optionalHostActionIds for
 * the action list. Each reader returns nothing for an absent option, so only options that are
 * present get checked.
 */
#include "bridge/bridge_configuration.hpp"

#include "detail/text/pattern.hpp"
#include "detail/text/text.hpp"
#include "velmora/error.hpp"
#include "velmora/host_actions.hpp"

#include <algorithm>
#include <cmath>

namespace velmora {
namespace {

using Configuration = VelmoraWidgetBridgeConfiguration;

// Every validation failure in this file goes through here, so all of them carry the fieldInvalid
// code.
[[noreturn]] void fail(std::string message) {
    throw VelmoraError(VelmoraErrorCode::fieldInvalid, std::move(message));
}

std::string joined(std::string_view path, std::string_view tail) {
    std::string out(path);
    out += tail;
    return out;
}

// Text that is not UTF-8 is not text, whatever the wrapper called it.
const std::string* textOf(const VelmoraHostValue& value) {
    const auto* text = value.ifString();
    return text != nullptr && detail::text::isValidUTF8(*text) ? text : nullptr;
}

// Whitespace-only text counts as blank, so "   " fails wherever this check applies.
bool isBlank(std::string_view text) {
    return detail::text::trimmed(text).empty();
}

// The option a dotted path starts from names the value in a nesting failure.
std::string_view optionOf(std::string_view path) {
    // Example: "appearance.colors.primary" gives "appearance". A path without a dot is returned
    // whole.
    return path.substr(0, path.find('.'));
}

// Integers also reach here after conversion to double, and that conversion cannot produce NaN or
// infinity. In practice only floating host values are refused here.
JSONValue finite(double value, const std::string& path) {
    if (!std::isfinite(value)) {
        fail(path + " must be finite.");
    }
    return value;
}

} // namespace

// The top-level keys a widget options dictionary may hold. decodeNativeOptions checks every key
// against this set before it reads any value.
const Configuration::KeySet& Configuration::nativeOptionKeys() {
    static const KeySet keys = {"locale",       "title", "subtitle",  "appearance",    "platform",
                                "reduceMotion", "view",  "articleId", "hostActionIds", "context"};
    return keys;
}

// Locales are matched exactly against these codes, with no case folding and no region fallback.
const Configuration::KeySet& Configuration::supportedLocales() {
    static const KeySet locales = {"en", "uk", "de", "es"};
    return locales;
}

// Converts every key to text up front, in the dictionary's own order, and keeps a pointer to each
// value rather than a copy. A single key that is not a UTF-8 string fails the whole dictionary.
Configuration::HostEntries
Configuration::foundationDictionary(const VelmoraHostDictionary& dictionary) {
    HostEntries entries;
    entries.reserve(dictionary.size());
    for (const auto& [key, value] : dictionary.entries()) {
        const auto* text = textOf(key);
        if (text == nullptr) {
            fail("Widget option keys must be strings.");
        }
        entries.emplace_back(*text, &value);
    }
    return entries;
}

namespace {

// Fails on the first key, in iteration order, that the allowed set lacks. Example: key "colour"
// under path "widget" gives "Unknown widget option: widget.colour".
template <class Keys>
void rejectFirstUnknown(const Keys& keys, const Configuration::KeySet& allowed,
                        std::string_view path) {
    for (const auto& key : keys) {
        if (!allowed.contains(key)) {
            fail("Unknown widget option: " + std::string(path) + "." + std::string(key));
        }
    }
}

} // namespace

// Both overloads collect views of the keys and share one check, so host entries and decoded JSON
// objects report unknown keys the same way.
void Configuration::rejectUnknown(const HostEntries& dictionary, const KeySet& allowed,
                                  std::string_view path) {
    std::vector<std::string_view> keys;
    for (const auto& entry : dictionary) {
        keys.push_back(entry.first);
    }
    rejectFirstUnknown(keys, allowed, path);
}

// The same check for an already decoded JSON object. The views point into the object's own keys.
void Configuration::rejectUnknown(const JSONValue::Object& dictionary, const KeySet& allowed,
                                  std::string_view path) {
    std::vector<std::string_view> keys;
    for (const auto& entry : dictionary) {
        keys.push_back(entry.first);
    }
    rejectFirstUnknown(keys, allowed, path);
}

// An absent option yields nullopt. A present one must be UTF-8, contain something besides
// whitespace, and be at most maxLength graphemes, counted as characters a reader sees rather than
// as bytes.
std::optional<std::string> Configuration::optionalString(const VelmoraHostValue* value,
                                                         std::string_view path,
                                                         std::size_t maxLength) {
    if (value == nullptr) {
        return std::nullopt;
    }
    const auto* text = textOf(*value);
    if (text == nullptr || isBlank(*text) || detail::text::graphemeCount(*text) > maxLength) {
        fail(joined(path, " is invalid."));
    }
    return *text;
}

// Unlike optionalString, this refuses only the empty string, so whitespace-only copy such as " "
// passes. The length limit is fixed at 500 graphemes.
std::optional<std::string> Configuration::optionalCopyString(const VelmoraHostValue* value,
                                                             std::string_view path) {
    constexpr std::size_t maximumCharacters = 500;
    if (value == nullptr) {
        return std::nullopt;
    }
    const auto* text = textOf(*value);
    if (text == nullptr || text->empty() ||
        detail::text::graphemeCount(*text) > maximumCharacters) {
        fail(joined(path, " is invalid."));
    }
    return *text;
}

// Each member is converted under a dotted path such as "platform.navigation", starting at depth 1.
std::optional<JSONValue::Object>
Configuration::optionalJSONDictionary(const VelmoraHostValue* value, std::string_view path) {
    if (value == nullptr) {
        return std::nullopt;
    }
    const auto* dictionary = value->ifDictionary();
    if (dictionary == nullptr) {
        fail(joined(path, " must be an object."));
    }
    // The option's own dictionary is the first level; its entries sit one level down.
    JSONValue::Object out;
    for (const auto& [key, member] : foundationDictionary(*dictionary)) {
        out.insert_or_assign(std::string(key),
                             foundationJSONValue(*member, joined(path, ".") + std::string(key), 1));
    }
    return out;
}

// Converts one host value to JSON, recursing through dictionaries and arrays. A container is
// refused once depth + 1 exceeds maxOptionDepth. The error names only the top option, so a
// container too deep under "appearance.a.b" reports "appearance is nested too deeply".
JSONValue Configuration::foundationJSONValue(const VelmoraHostValue& value, const std::string& path,
                                             std::size_t depth) {
    // Booleans and numbers are different kinds of host value: 0 and 1 stay numbers and true
    // stays a boolean, whichever order the kinds are asked in.
    const bool isContainer = value.ifDictionary() != nullptr || value.ifArray() != nullptr;
    if (isContainer && depth + 1 > maxOptionDepth) {
        fail(std::string(optionOf(path)) + " is nested too deeply.");
    }
    switch (value.kind()) {
    case VelmoraHostValue::Kind::string:
        if (const auto* text = textOf(value)) {
            return *text;
        }
        // Text that is not valid UTF-8 falls through to the unsupported-value failure below, as
        // does null.
        break;
    case VelmoraHostValue::Kind::boolean:
        return *value.ifBool();
    case VelmoraHostValue::Kind::signedInteger:
        return finite(static_cast<double>(*value.ifSigned()), path);
    case VelmoraHostValue::Kind::unsignedInteger:
        return finite(static_cast<double>(*value.ifUnsigned()), path);
    case VelmoraHostValue::Kind::floating:
        return finite(*value.ifDouble(), path);
    case VelmoraHostValue::Kind::dictionary: {
        JSONValue::Object out;
        for (const auto& [key, member] : foundationDictionary(*value.ifDictionary())) {
            // insert_or_assign keeps the last value when two keys convert to the same text.
            out.insert_or_assign(
                std::string(key),
                foundationJSONValue(*member, path + "." + std::string(key), depth + 1));
        }
        return out;
    }
    case VelmoraHostValue::Kind::array: {
        JSONValue::Array out;
        for (const auto& element : *value.ifArray()) {
            // Elements keep the array's own path: no index is added.
            out.push_back(foundationJSONValue(element, path, depth + 1));
        }
        return out;
    }
    case VelmoraHostValue::Kind::null:
        break;
    }
    fail(path + " contains an unsupported value.");
}

// Absent means no actions. A present value must be an array of UTF-8 strings no longer than
// maxHostActions. Each ID must start with a lowercase letter or digit, use only lowercase letters,
// digits, ':', '_' and '-', be 1 to 64 characters long, and appear only once. The list keeps the
// host's order.
std::vector<std::string> Configuration::optionalHostActionIds(const VelmoraHostValue* value) {
    if (value == nullptr) {
        return {};
    }
    const auto* array = value->ifArray();
    const bool allText =
        array != nullptr && std::all_of(array->begin(), array->end(), [](const auto& element) {
            return textOf(element) != nullptr;
        });
    // When the value is not an array, allText is false and the condition stops before array is
    // dereferenced.
    if (!allText || array->size() > VelmoraHostActionCodec::maxHostActions) {
        fail("hostActionIds must contain at most " +
             std::to_string(VelmoraHostActionCodec::maxHostActions) + " strings.");
    }
    static const detail::Pattern pattern(R"(^[a-z0-9][a-z0-9:_-]{0,63}$)");
    std::vector<std::string> ids;
    for (const auto& element : *array) {
        const std::string& id = *element.ifString();
        // The duplicate search is linear over the IDs kept so far, and maxHostActions bounds it.
        if (!pattern.matches(id) || std::find(ids.begin(), ids.end(), id) != ids.end()) {
            fail("hostActionIds contains an invalid or duplicate ID.");
        }
        ids.push_back(id);
    }
    return ids;
}

VelmoraNativeWidgetOptionValues
Configuration::decodeNativeOptions(const VelmoraHostDictionary& dictionary) {
    // Either the options sit at top level, or the dictionary holds exactly one entry, "widget",
    // whose own dictionary holds them. A "widget" key beside any other key fails.
    const HostEntries outer = foundationDictionary(dictionary);
    HostEntries options = outer;
    if (const auto* widget = dictionary.find("widget")) {
        if (outer.size() != 1 || widget->ifDictionary() == nullptr) {
            fail("Widget options must contain only a widget presentation object.");
        }
        options = foundationDictionary(*widget->ifDictionary());
    }
    // Unknown keys fail before any value is read, and they are reported under "widget." whichever
    // layout was used.
    rejectUnknown(options, nativeOptionKeys(), "widget");

    // Returns the first entry with the key, or null, which every reader treats as an absent
    // option.
    const auto find = [&](std::string_view key) -> const VelmoraHostValue* {
        for (const auto& [name, value] : options) {
            if (name == key) {
                return value;
            }
        }
        return nullptr;
    };

    VelmoraNativeWidgetOptionValues values;
    values.locale = optionalString(find("locale"), "locale", 10);
    // Compared as given: " en" and "EN" are not locales the widget ships.
    if (values.locale && !supportedLocales().contains(*values.locale)) {
        fail("Unsupported widget locale.");
    }
    values.title = optionalCopyString(find("title"), "title");
    values.subtitle = optionalCopyString(find("subtitle"), "subtitle");
    values.appearance = optionalJSONDictionary(find("appearance"), "appearance");
    values.platform = optionalJSONDictionary(find("platform"), "platform");
    if (const auto* reduceMotion = find("reduceMotion")) {
        if (reduceMotion->ifBool() == nullptr) {
            fail("reduceMotion must be a boolean.");
        }
        values.reduceMotion = *reduceMotion->ifBool();
    }
    if (const auto view = optionalString(find("view"), "view", 10)) {
        values.view = velmoraWidgetViewModeFromRawValue(*view);
        if (!values.view) {
            fail("view is invalid.");
        }
    }
    // An article ID forces the help view. View "help" together with an ID is kept, an ID alone
    // sets help, and any other explicit view fails. The pattern allows 1 to 128 characters,
    // starting with a letter or digit.
    values.articleId = optionalString(find("articleId"), "articleId", 128);
    if (values.articleId) {
        static const detail::Pattern pattern(R"(^[A-Za-z0-9][A-Za-z0-9:_-]{0,127}$)");
        if (!pattern.matches(*values.articleId)) {
            fail("articleId is invalid.");
        }
        if (values.view && *values.view != VelmoraWidgetViewMode::help) {
            fail("articleId requires the help view.");
        }
        values.view = VelmoraWidgetViewMode::help;
    }
    values.hostActionIds = optionalHostActionIds(find("hostActionIds"));
    // An absent context becomes an empty object before validation, so validateContext receives an
    // object in every case.
    values.context =
        optionalJSONDictionary(find("context"), "context").value_or(JSONValue::Object{});
    VelmoraHostActionCodec::validateContext(values.context);
    return values;
}

} // namespace velmora
