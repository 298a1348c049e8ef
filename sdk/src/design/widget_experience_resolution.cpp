/*
 * Turns a widget design profile into the concrete experience for one platform. decodeAndResolve
 * parses and field-checks the wire bytes, decodes them into the typed input and calls resolve.
 * resolve runs checkProfile first, so a rejected profile is never layered. It then merges the copy
 * over the locale texts, layers the defaults, profile and platform appearance, resolves and checks
 * that appearance, and records where each part came from.
 */
#include "design/widget_defaults.hpp"
#include "detail/json/widget_codecs.hpp"
#include "velmora/error.hpp"
#include "velmora/widget_experience.hpp"

#include <algorithm>

namespace velmora {
namespace {

namespace defaults = detail::VelmoraWidgetDefaults;

// A fold over ||: it is true as soon as one allowed text equals the value, and false for an empty
// list.
template <class... Allowed> bool isOneOf(const std::string& value, const Allowed&... allowed) {
    return ((value == allowed) || ...);
}

void checkProfile(const VelmoraWidgetExperienceInput& input) {
    // A wrong version is reported as unsupported rather than field-invalid, and before any other
    // check.
    if (input.schemaVersion != 2) {
        throw VelmoraError(VelmoraErrorCode::unsupported, "Unsupported widget design schema.");
    }
    if (!isOneOf(input.locale, "en", "uk", "de", "es")) {
        defaults::throwFieldInvalid("Unsupported widget locale.");
    }
    if (input.reducedMotion && !isOneOf(*input.reducedMotion, "system", "always")) {
        defaults::throwFieldInvalid("Reduced motion must be system or always.");
    }
    if (const auto& overrides = input.platformOverrides) {
        // Every name first, then every override's contents.
        for (const auto& [name, ignored] : *overrides) {
            // An unknown name is therefore reported even when an override's contents would also
            // fail.
            if (!velmoraWidgetPlatformFromRawValue(name)) {
                defaults::throwFieldInvalid("Unsupported widget platform override.");
            }
        }
        for (const auto& [ignored, platformOverride] : *overrides) {
            // Overrides for other platforms are checked too, although resolve uses only the
            // running one.
            defaults::validate(platformOverride);
        }
    }
    if (input.presentation && input.presentation->panelPresentation &&
        !isOneOf(*input.presentation->panelPresentation, "floating", "fullscreen", "embedded")) {
        defaults::throwFieldInvalid("Unsupported widget panel presentation.");
    }
    if (const auto& copy = input.copy) {
        const auto& required = VelmoraWidgetCopy::requiredKeys();
        // Only unknown keys are refused here. Missing keys are filled from the locale copy, and
        // the VelmoraWidgetCopy constructor in mergedCopy throws if the merged set is still
        // incomplete.
        if (!std::all_of(copy->begin(), copy->end(),
                         [&](const auto& entry) { return required.contains(entry.first); })) {
            defaults::throwFieldInvalid("Widget copy contains an unknown key.");
        }
    }
}

VelmoraWidgetCopy mergedCopy(const VelmoraWidgetExperienceInput& input,
                             const std::map<std::string, std::string>& localeCopy) {
    std::map<std::string, std::string> values = localeCopy;
    if (input.copy) {
        for (const auto& [key, text] : *input.copy) {
            // For the same key, the profile's text replaces the locale's.
            values.insert_or_assign(key, text);
        }
    }
    return VelmoraWidgetCopy(std::move(values));
}

VelmoraWidgetPresentation
resolvedPresentation(const std::optional<VelmoraWidgetPresentationInput>& input) {
    const VelmoraWidgetPresentation& fallback = defaults::presentation();
    if (!input) {
        return fallback;
    }
    // Each field absent from the input falls back on its own. A block with only panelPresentation
    // therefore keeps both launcher defaults.
    return {
        .launcherVisible = input->launcherVisible.value_or(fallback.launcherVisible),
        .hideLauncherOnOpen = input->hideLauncherOnOpen.value_or(fallback.hideLauncherOnOpen),
        .panelPresentation = input->panelPresentation.value_or(fallback.panelPresentation),
    };
}

} // namespace

VelmoraWidgetExperience
VelmoraWidgetExperience::resolve(const VelmoraWidgetExperienceInput& input,
                                 VelmoraWidgetPlatform platform, bool osReducedMotion,
                                 const std::map<std::string, std::string>& localeCopy) {
    checkProfile(input);
    VelmoraWidgetCopy copy = mergedCopy(input, localeCopy);

    // Defaults, then the profile, then the running platform's override; each layer tints its
    // own light surfaces before it is laid over the ones below.
    std::optional<VelmoraWidgetPlatformOverride> platformOverride;
    if (input.platformOverrides) {
        // The lookup uses the platform's text form, so a key must match it exactly.
        if (const auto found = input.platformOverrides->find(std::string(rawValue(platform)));
            found != input.platformOverrides->end()) {
            platformOverride = found->second;
        }
    }
    // An absent profile appearance becomes an empty layer. Each layer is materialised before
    // merging, so cream surfaces the profile sets stay in raw even when the override later states
    // another style without surfaces of its own.
    VelmoraWidgetRawAppearanceV2 raw = defaults::merge(
        defaults::appearance(),
        defaults::materialize(input.appearance.value_or(VelmoraWidgetRawAppearanceV2{})));
    if (platformOverride && platformOverride->appearance) {
        raw = defaults::merge(raw, defaults::materialize(*platformOverride->appearance));
    }
    // This throws field-invalid if any merged value fails its check.
    VelmoraWidgetAppearance appearance = defaults::resolve(raw);

    // An absent text or "system" gives system; checkProfile has already refused any other text.
    const VelmoraWidgetReducedMotionMode mode = input.reducedMotion == "always"
                                                    ? VelmoraWidgetReducedMotionMode::always
                                                    : VelmoraWidgetReducedMotionMode::system;
    const bool forced = mode == VelmoraWidgetReducedMotionMode::always;

    // Example: reduced motion "system" with osReducedMotion true gives mode system, reducedMotion
    // true and source "system". A present but empty profile copy still reports "profile".
    std::map<std::string, std::string> sources = {
        {"appearance", input.appearance ? "profile" : "default"},
        {"platform", platformOverride ? "platform" : "default"},
        {"copy", input.copy ? "profile" : "locale"},
        {"reducedMotion", forced ? "profile" : (osReducedMotion ? "system" : "default")},
    };

    return {
        .schemaVersion = 2,
        .locale = input.locale,
        .platform = platform,
        .rawAppearanceV2 = std::move(raw),
        .appearance = std::move(appearance),
        .platformOverride = std::move(platformOverride),
        .presentation = resolvedPresentation(input.presentation),
        .reducedMotionMode = mode,
        .reducedMotion = forced || osReducedMotion,
        .copy = std::move(copy),
        .sources = std::move(sources),
    };
}

VelmoraWidgetExperience
VelmoraWidgetExperience::decodeAndResolve(const Data& profile, VelmoraWidgetPlatform platform,
                                          bool osReducedMotion,
                                          const std::map<std::string, std::string>& localeCopy) {
    // Unknown field names fail here, before typed decoding sees the document.
    const detail::json::value document = defaults::validateWireProfile(profile);
    const VelmoraWidgetExperienceInput input =
        detail::Codec<VelmoraWidgetExperienceInput>::decode(document, "");
    return resolve(input, platform, osReducedMotion, localeCopy);
}

} // namespace velmora
