/*
 * Assembles the design document for a host that drives the widget through the bridge, and checks
 * it. `experienceData` starts from the service's appearance, merges the host's appearance and
 * platform options over it with `merge`, and sets copy and reduced motion from the host's options.
 * It then hands the whole document to `validateExperience`, which walks it against the fixed key
 * sets and bounds its nesting with `withinDepth`, and finally encodes it to JSON text. Each
 * key-set accessor builds its set once as a function-local static. Every failure goes through
 * `fail`, so it surfaces as one `VelmoraError` with a fixed message.
 */
#include "bridge/bridge_configuration.hpp"

#include "detail/json/json_member.hpp"

#include "velmora/decoding_error.hpp"
#include "velmora/error.hpp"
#include "velmora/widget_copy.hpp"

#include <algorithm>

namespace velmora {
namespace {

using Configuration = VelmoraWidgetBridgeConfiguration;

// Every check in this file throws through here, so each failure carries the fieldInvalid code and
// no status.
[[noreturn]] void fail(std::string message) {
    throw VelmoraError(VelmoraErrorCode::fieldInvalid, std::move(message));
}

using detail::member;

// Whether `value` nests no container deeper than `limit`, `depth` being the containers that
// hold it. Stops at the limit, so the walk's own recursion is bounded too.
bool withinDepth(const JSONValue& value, std::size_t depth, std::size_t limit) {
    // Scalars end the walk at any depth; only objects and arrays count toward the limit.
    if (value.ifObject() == nullptr && value.ifArray() == nullptr) {
        return true;
    }
    // With limit 32, the outermost container has depth 0 and passes (1 ≤ 32), a container with 31
    // above it passes (32 ≤ 32), and one with 32 above it fails (33 > 32). So at most 32
    // containers may nest, the outermost included.
    if (depth + 1 > limit) {
        return false;
    }
    // `std::all_of` stops at the first member that breaks the limit, so an over-deep branch ends
    // the walk early.
    if (const auto* object = value.ifObject()) {
        return std::all_of(object->begin(), object->end(), [&](const auto& entry) {
            return withinDepth(entry.second, depth + 1, limit);
        });
    }
    // Neither scalar nor object, so the value is an array here.
    const auto& array = *value.ifArray();
    return std::all_of(array.begin(), array.end(), [&](const JSONValue& element) {
        return withinDepth(element, depth + 1, limit);
    });
}

// Options may be built by hand as well as decoded, so the bound decoding enforces is checked
// again before anything recurses over them.
void requireOptionDepth(const std::optional<JSONValue::Object>& option, const char* name) {
    // The option is wrapped as a value and walked from depth 0, so its own dictionary counts as
    // the first container. An absent option passes.
    if (option && !withinDepth(JSONValue(*option), 0, Configuration::maxOptionDepth)) {
        fail(std::string(name) + " is nested too deeply.");
    }
}

// Allowed keys of a platform override's "safeArea" part. Like the keyboard and navigation sets
// below, only `validatePlatformOverride` uses it.
const Configuration::KeySet& safeAreaKeys() {
    static const Configuration::KeySet keys = {"topPx", "rightPx", "bottomPx", "leftPx"};
    return keys;
}

const Configuration::KeySet& keyboardKeys() {
    static const Configuration::KeySet keys = {"resizeMode", "dismissOnSubmit"};
    return keys;
}

const Configuration::KeySet& navigationKeys() {
    static const Configuration::KeySet keys = {"presentation", "closeBehavior"};
    return keys;
}

// Built once from `VelmoraWidgetCopy::requiredKeys`, so the copy keys a document may carry are
// exactly the widget's required table.
const Configuration::KeySet& copyKeys() {
    static const Configuration::KeySet keys(VelmoraWidgetCopy::requiredKeys().begin(),
                                            VelmoraWidgetCopy::requiredKeys().end());
    return keys;
}

} // namespace

const Configuration::KeySet& Configuration::experienceKeys() {
    static const KeySet keys = {"schemaVersion", "locale",        "appearance", "platformOverrides",
                                "presentation",  "reducedMotion", "copy"};
    return keys;
}

const Configuration::KeySet& Configuration::appearanceKeys() {
    static const KeySet keys = {"mode", "lightSurfaceStyle", "tokens", "layout"};
    return keys;
}

const Configuration::KeySet& Configuration::tokenKeys() {
    static const KeySet keys = {"light",      "dark",          "fontFamily",  "fontSize",
                                "lineHeight", "controlRadius", "borderWidth", "shadow"};
    return keys;
}

const Configuration::KeySet& Configuration::paletteKeys() {
    static const KeySet keys = {"surface", "raisedSurface", "text", "mutedText", "border",
                                "accent",  "onAccent",      "link", "focus"};
    return keys;
}

const Configuration::KeySet& Configuration::layoutKeys() {
    static const KeySet keys = {"placement", "offsetInline", "offsetBlock", "panelWidth",
                                "panelHeight"};
    return keys;
}

const Configuration::KeySet& Configuration::platformOverrideKeys() {
    static const KeySet keys = {"appearance", "safeArea", "keyboard", "navigation"};
    return keys;
}

const Configuration::KeySet& Configuration::presentationKeys() {
    static const KeySet keys = {"launcherVisible", "hideLauncherOnOpen", "panelPresentation"};
    return keys;
}

// The only names allowed as keys under "platformOverrides".
const Configuration::KeySet& Configuration::platformNames() {
    static const KeySet names = {"web",          "ios",          "android",  "flutter",
                                 "react-native", "nativescript", "capacitor"};
    return names;
}

// Example: base {"a":1,"b":{"x":1}} with override {"b":{"y":2},"c":[3]} gives
// {"a":1,"b":{"x":1,"y":2},"c":[3]}. Base keys the override lacks are kept. A null base yields the
// override unchanged. Recursion follows the override's depth, which `requireOptionDepth` has
// already bounded.
JSONValue Configuration::merge(const JSONValue* base, const JSONValue& override) {
    const auto* overrideObject = override.ifObject();
    const auto* baseObject = base != nullptr ? base->ifObject() : nullptr;
    if (overrideObject == nullptr || baseObject == nullptr) {
        // Arrays and scalars replace whole; an object replaces whatever is not an object.
        return override;
    }
    // Each override key is merged against the base's value under that key. A key the base lacks
    // finds null there, so the override's value is taken whole.
    JSONValue::Object out = *baseObject;
    for (const auto& [key, value] : *overrideObject) {
        out.insert_or_assign(key, merge(member(*baseObject, key), value));
    }
    return out;
}

// An absent value gives nothing, so callers can fall back to an empty object. A present non-object
// fails. The object found is returned as a copy.
std::optional<JSONValue::Object> Configuration::object(const JSONValue* value,
                                                       std::string_view path) {
    if (value == nullptr) {
        return std::nullopt;
    }
    if (const auto* object = value->ifObject()) {
        return *object;
    }
    fail(std::string(path) + " must be an object.");
}

// Checks only shape and key names; the values under allowed keys are left to the caller.
void Configuration::validateObject(const JSONValue& value, const KeySet& allowed,
                                   const std::string& path) {
    const auto* object = value.ifObject();
    if (object == nullptr) {
        fail(path + " must be an object.");
    }
    rejectUnknown(*object, allowed, path);
}

void Configuration::validateTokens(const JSONValue& value, const std::string& path) {
    validateObject(value, tokenKeys(), path);
    const auto& tokens = *value.ifObject();
    // Only the two palettes are checked further, and only their key names; the other token values
    // are not inspected here.
    for (const char* palette : {"light", "dark"}) {
        if (const auto* entry = member(tokens, palette)) {
            validateObject(*entry, paletteKeys(), path + "." + palette);
        }
    }
}

// Only "tokens" and "layout" are checked below the appearance's own keys; "mode" and
// "lightSurfaceStyle" pass with any value.
void Configuration::validateAppearance(const JSONValue& value, const std::string& path) {
    validateObject(value, appearanceKeys(), path);
    const auto& appearance = *value.ifObject();
    if (const auto* tokens = member(appearance, "tokens")) {
        validateTokens(*tokens, path + ".tokens");
    }
    if (const auto* layout = member(appearance, "layout")) {
        if (layout->ifObject() == nullptr) {
            fail(path + ".layout must be an object.");
        }
        rejectUnknown(*layout->ifObject(), layoutKeys(), path + ".layout");
    }
}

void Configuration::validatePlatformOverride(const JSONValue& value, const std::string& path) {
    validateObject(value, platformOverrideKeys(), path);
    const auto& override = *value.ifObject();
    if (const auto* appearance = member(override, "appearance")) {
        validateAppearance(*appearance, path + ".appearance");
    }
    // Safe area, keyboard and navigation get only a shape and key-name check, so one table drives
    // all three.
    const std::pair<const char*, const KeySet*> parts[] = {
        {"safeArea", &safeAreaKeys()},
        {"keyboard", &keyboardKeys()},
        {"navigation", &navigationKeys()},
    };
    for (const auto& [key, allowed] : parts) {
        if (const auto* part = member(override, key)) {
            validateObject(*part, *allowed, path + "." + key);
        }
    }
}

void Configuration::validateExperience(const JSONValue::Object& document) {
    // Unknown top-level keys are refused first, before any value is read.
    rejectUnknown(document, experienceKeys(), "experience");

    const auto* version = member(document, "schemaVersion");
    const auto* number = version != nullptr ? version->ifNumber() : nullptr;
    // The version must be a number equal to 2; a missing version or the text "2" fails.
    if (number == nullptr || *number != 2.0) {
        fail("Unsupported widget design schema.");
    }
    const auto* locale = member(document, "locale");
    if (locale == nullptr || locale->ifString() == nullptr ||
        !supportedLocales().contains(*locale->ifString())) {
        fail("Unsupported widget locale.");
    }
    // The service's part of the document is as unbounded as the host's: bound it before the
    // resolver walks it.
    if (!withinDepth(JSONValue(document), 0, maxDocumentDepth)) {
        fail("The widget design configuration is nested too deeply.");
    }
    if (const auto* appearance = member(document, "appearance")) {
        validateAppearance(*appearance, "appearance");
    }
    if (const auto* overrides = member(document, "platformOverrides")) {
        if (overrides->ifObject() == nullptr) {
            fail("Platform overrides must be an object.");
        }
        // The first override under an unknown platform name stops validation, before that
        // override's contents are checked.
        for (const auto& [name, override] : *overrides->ifObject()) {
            if (!platformNames().contains(name)) {
                fail("Unsupported widget platform override.");
            }
            validatePlatformOverride(override, "platformOverrides." + name);
        }
    }
    if (const auto* presentation = member(document, "presentation")) {
        if (presentation->ifObject() == nullptr) {
            fail("Presentation must be an object.");
        }
        rejectUnknown(*presentation->ifObject(), presentationKeys(), "presentation");
    }
    if (const auto* reducedMotion = member(document, "reducedMotion")) {
        // A text value must be "system" or "always".
        if (const auto* mode = reducedMotion->ifString();
            mode != nullptr && *mode != "system" && *mode != "always") {
            fail("Reduced motion must be system or always.");
        }
    }
    if (const auto* copy = member(document, "copy")) {
        if (copy->ifObject() == nullptr) {
            fail("Widget copy must be an object.");
        }
        // Copy keys must come from the required table; keys of that table may still be absent.
        rejectUnknown(*copy->ifObject(), copyKeys(), "copy");
        for (const auto& [key, text] : *copy->ifObject()) {
            // Every copy value present must be non-empty text.
            if (text.ifString() == nullptr || text.ifString()->empty()) {
                fail("Widget copy contains an empty value.");
            }
        }
    }
}

VelmoraWidgetExperienceDocument
Configuration::experienceData(const JSONValue::Object& backend,
                              const VelmoraNativeWidgetOptionValues& options) {
    // Both options are bounded before `merge` recurses over them.
    requireOptionDepth(options.appearance, "appearance");
    requireOptionDepth(options.platform, "platform");

    // The fresh document holds only these three keys, so the copy and override lookups below find
    // nothing and start from empty objects.
    JSONValue::Object document = {
        {"schemaVersion", 2},
        {"locale", options.locale.value_or("en")},
        {"appearance", backend},
    };
    if (options.appearance) {
        // The host's appearance wins over the service's at every leaf it sets.
        document.insert_or_assign(
            "appearance", merge(member(document, "appearance"), JSONValue(*options.appearance)));
    }
    if (options.platform) {
        JSONValue::Object overrides =
            object(member(document, "platformOverrides"), "platformOverrides")
                .value_or(JSONValue::Object{});
        // The host's platform option is merged into the "ios" override.
        overrides.insert_or_assign("ios",
                                   merge(member(overrides, "ios"), JSONValue(*options.platform)));
        document.insert_or_assign("platformOverrides", std::move(overrides));
    }
    if (options.title || options.subtitle) {
        JSONValue::Object copy =
            object(member(document, "copy"), "copy").value_or(JSONValue::Object{});
        if (options.title) {
            // The host's title and subtitle become the "panel.title" and "panel.subtitle" copy
            // entries.
            copy.insert_or_assign("panel.title", *options.title);
        }
        if (options.subtitle) {
            copy.insert_or_assign("panel.subtitle", *options.subtitle);
        }
        document.insert_or_assign("copy", std::move(copy));
    }
    if (options.reduceMotion) {
        // True maps to "always" and false to "system".
        document.insert_or_assign("reducedMotion", *options.reduceMotion ? "always" : "system");
    }

    // Validation runs on the assembled document, so the service's appearance is checked as
    // strictly as the host's values.
    validateExperience(document);

    const auto* locale = member(document, "locale");
    if (locale == nullptr || locale->ifString() == nullptr) {
        fail("Widget locale is invalid.");
    }
    std::string text;
    // An encoding failure is rethrown as the same fieldInvalid error as every other check.
    try {
        text = encodeJSON(JSONValue(document));
    } catch (const VelmoraEncodingError&) {
        fail("The widget design configuration is not serializable.");
    }
    // The text's bytes become the document data, returned with the locale that validation
    // accepted.
    return {Data(text.begin(), text.end()), *locale->ifString()};
}

} // namespace velmora
