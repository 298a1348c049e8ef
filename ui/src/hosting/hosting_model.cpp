/*
 * Derives what the hosting layer needs from the widget's appearance, platform override and
 * settings: the surface colour, safe-area insets, whether transitions cross-fade, and the
 * launcher's look. The light or dark palette is chosen by the appearance mode together with the
 * colour scheme.
 */
#include "hosting/hosting_model.hpp"

#include "views/shared/widget_view_model.hpp"

namespace velmora::detail {

namespace {

const VelmoraWidgetPalette& paletteInEffect(const VelmoraWidgetAppearance& appearance,
                                            VelmoraColorScheme scheme) {
    return usesDarkPalette(appearance.mode, scheme) ? appearance.dark : appearance.light;
}

} // namespace

VelmoraColor hostSurfaceColor(const VelmoraWidgetAppearance& appearance,
                              VelmoraColorScheme scheme) {
    return colorFromHex(paletteInEffect(appearance, scheme).surface);
}

VelmoraSafeAreaInsets
hostSafeAreaInsets(const std::optional<VelmoraWidgetPlatformOverride>& platformOverride) {
    // With no override or no safe area, the default insets apply. Within a safe area, each missing
    // side counts as 0, in the order top, left, bottom, right.
    if (!platformOverride || !platformOverride->safeArea)
        return {};
    const auto& area = *platformOverride->safeArea;
    return {area.topPx.value_or(0), area.leftPx.value_or(0), area.bottomPx.value_or(0),
            area.rightPx.value_or(0)};
}

bool shouldCrossFadeTransitions(bool profileReducedMotion,
                                const VelmoraPlatformSettingsValues& values) noexcept {
    // Any one of these reasons is enough to cross-fade; the thermal state counts only at serious
    // or critical.
    return profileReducedMotion || values.reduceMotion || values.preferCrossFadeTransitions ||
           values.lowPowerMode || values.thermalState == VelmoraThermalState::serious ||
           values.thermalState == VelmoraThermalState::critical;
}

LauncherModel launcherModel(const VelmoraWidgetExperience& experience, VelmoraColorScheme scheme,
                            bool widgetOpen) {
    const auto& palette = paletteInEffect(experience.appearance, scheme);
    // The launcher shows only while the widget is closed, labelled with the copy's "panel.title"
    // and coloured from the palette in effect.
    return {!widgetOpen,
            colorFromHex(palette.accent),
            colorFromHex(palette.onAccent),
            copyText(experience.copy, {"panel.title"}),
            colorFromHex(palette.focus),
            colorFromHex(palette.surface)};
}

} // namespace velmora::detail
