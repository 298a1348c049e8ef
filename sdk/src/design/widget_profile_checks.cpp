/*
 * Checks a widget design profile, given as raw bytes, against a fixed set of field names for each
 * nesting level, and checks a platform override's values against small fixed sets.
 * validateWireProfile parses the bytes, requires an object and starts the recursive validate in
 * the "experience" context. validate looks the context up in allowedFields and rejects any unknown
 * key. It goes one level deeper only where childContext names the next context. Values that are
 * not objects are never looked into. Every refusal goes through throwFieldInvalid.
 */
#include "design/widget_defaults.hpp"
#include "detail/json/json.hpp"
#include "velmora/widget_copy.hpp"

#include <cmath>
#include <map>
#include <set>
#include <string>

namespace velmora::detail::VelmoraWidgetDefaults {
namespace {

using Names = std::set<std::string, std::less<>>;

// A fold over `==`: true as soon as one allowed value matches exactly, case included.
template <class... Allowed> bool isOneOf(const std::string& value, const Allowed&... allowed) {
    return ((value == allowed) || ...);
}

const std::map<std::string, Names, std::less<>>& allowedFields() {
    // Built once, on the first call; the language makes that first initialization safe across
    // threads.
    static const std::map<std::string, Names, std::less<>> table = [] {
        std::map<std::string, Names, std::less<>> t{
            {"experience",
             {"schemaVersion", "locale", "appearance", "platformOverrides", "presentation",
              "reducedMotion", "copy"}},
            {"appearance", {"mode", "lightSurfaceStyle", "tokens", "layout"}},
            {"tokens",
             {"light", "dark", "fontFamily", "fontSize", "lineHeight", "controlRadius",
              "borderWidth", "shadow"}},
            {"palette",
             {"surface", "raisedSurface", "text", "mutedText", "border", "accent", "onAccent",
              "link", "focus"}},
            {"layout", {"placement", "offsetInline", "offsetBlock", "panelWidth", "panelHeight"}},
            {"platformOverrides",
             {"web", "ios", "android", "flutter", "react-native", "nativescript", "capacitor"}},
            {"platform", {"appearance", "safeArea", "keyboard", "navigation"}},
            {"safeArea", {"topPx", "rightPx", "bottomPx", "leftPx"}},
            {"keyboard", {"resizeMode", "dismissOnSubmit"}},
            {"navigation", {"presentation", "closeBehavior"}},
            {"presentation", {"launcherVisible", "hideLauncherOnOpen", "panelPresentation"}},
        };
        // The copy object may hold only the keys VelmoraWidgetCopy requires, so that list and this
        // check stay in step.
        const auto& copyKeys = VelmoraWidgetCopy::requiredKeys();
        t.emplace("copy", Names(copyKeys.begin(), copyKeys.end()));
        return t;
    }();
    return table;
}

// The context of a field's value, or nothing for a leaf that is not looked into.
std::optional<std::string_view> childContext(std::string_view context, std::string_view field) {
    // For example, "tokens" with "light" gives "palette", and "appearance" with "mode" gives
    // nothing, so a leaf like "mode" is never descended into.
    if (context == "experience") {
        if (field == "appearance" || field == "platformOverrides" || field == "presentation" ||
            field == "copy") {
            return field;
        }
    } else if (context == "appearance") {
        if (field == "tokens" || field == "layout") {
            return field;
        }
    } else if (context == "tokens") {
        if (field == "light" || field == "dark") {
            return "palette";
        }
    } else if (context == "platformOverrides") {
        // Every key under "platformOverrides" ("web", "ios" and so on) opens a platform block.
        return "platform";
    } else if (context == "platform") {
        // The field names its own context, so a platform's "appearance" is checked with the same
        // names as the top-level one.
        return field;
    }
    return std::nullopt;
}

} // namespace

// Fields left unset pass; only values that are present are checked.
void validate(const VelmoraWidgetPlatformOverride& platformOverride) {
    if (const auto& area = platformOverride.safeArea) {
        for (const auto& side : {area->topPx, area->rightPx, area->bottomPx, area->leftPx}) {
            // Each side must be finite and between 0 and 100: NaN and 100.5 throw, while 0 and 100
            // pass.
            if (side && !(std::isfinite(*side) && *side >= 0 && *side <= 100)) {
                throwFieldInvalid("Widget safeArea is out of bounds.");
            }
        }
    }
    if (const auto& keyboard = platformOverride.keyboard; keyboard && keyboard->resizeMode) {
        if (!isOneOf(*keyboard->resizeMode, "resize", "pan", "overlay")) {
            throwFieldInvalid("Widget keyboard resize mode is invalid.");
        }
    }
    if (const auto& navigation = platformOverride.navigation) {
        if (navigation->presentation &&
            !isOneOf(*navigation->presentation, "modal", "push", "embedded")) {
            throwFieldInvalid("Widget navigation presentation is invalid.");
        }
        if (navigation->closeBehavior &&
            !isOneOf(*navigation->closeBehavior, "dismiss", "pop", "hidden")) {
            throwFieldInvalid("Widget navigation close behavior is invalid.");
        }
    }
}

// The bytes are viewed as characters in place, without a copy.
json::value validateWireProfile(const Data& profile) {
    const std::string_view text(reinterpret_cast<const char*>(profile.data()), profile.size());
    // A bare scalar at the top level is a parse failure; an array parses but is refused below.
    json::value document = parseJSON(text, ParseOptions{.allowFragments = false});
    if (!document.is_object()) {
        throwFieldInvalid("Widget design profile must be an object.");
    }
    // The path starts as "experience", so an unknown key reads, for example, "Unsupported widget
    // design field at experience.appearance.foo."
    validate(document, "experience", "experience");
    return document;
}

// A value that is not an object (an array too) returns unchecked, as does a context with no entry
// in the table.
void validate(const json::value& value, std::string_view context, const std::string& path) {
    const json::object* object = value.if_object();
    if (object == nullptr) {
        return;
    }
    const auto& table = allowedFields();
    const auto allowed = table.find(context);
    if (allowed == table.end()) {
        return;
    }
    for (const auto& member : *object) {
        const std::string_view field = member.key();
        // `contains` takes the string_view directly because the set's comparator is `std::less<>`.
        if (!allowed->second.contains(field)) {
            throwFieldInvalid("Unsupported widget design field at " + path + "." +
                              std::string(field) + ".");
        }
        if (const auto child = childContext(context, field)) {
            // Each level adds ".field" to the path, so the message names the full location of the
            // rejected key.
            validate(member.value(), *child, path + "." + std::string(field));
        }
    }
}

} // namespace velmora::detail::VelmoraWidgetDefaults
