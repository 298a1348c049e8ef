/*
 * Computes the shared presentation values the panel's views read: copy lookups, fonts built from
 * the design's family and the user's text scale, which palette applies, whether motion is reduced
 * and which animations run, whether the composer takes edits, fixed signal colours and the
 * hairline width. Most functions are pure and independent. panelNavigationAnimation builds on
 * panelReduceMotion, so anything that reduces motion also removes the navigation animation.
 */
#include "views/shared/widget_view_model.hpp"

#include <algorithm>

namespace velmora::detail {

// Keys are tried in the order given, and the first one present wins: with keys {"a", "b"} and both
// stored, the text of "a" is returned. An empty list or no hit gives the empty string, which looks
// the same as a stored empty text.
std::string copyText(const VelmoraWidgetCopy& copy, std::initializer_list<std::string_view> keys) {
    for (const std::string_view key : keys)
        if (const auto found = copy.values().find(std::string(key)); found != copy.values().end())
            return found->second;
    return {};
}

std::string PanelContext::copy(std::string_view key) const {
    return copyText(experience.copy, {key});
}

VelmoraFontSpec PanelContext::font(double size, VelmoraTextStyle style,
                                   std::optional<VelmoraFontWeight> weight) const {
    return widgetFontSpec(experience.appearance.typography.fontFamily, size, style, weight,
                          textScale);
}

bool usesDarkPalette(VelmoraWidgetColorMode mode, VelmoraColorScheme scheme) noexcept {
    switch (mode) {
    case VelmoraWidgetColorMode::system:
        return scheme == VelmoraColorScheme::dark;
    case VelmoraWidgetColorMode::dark:
        return true;
    case VelmoraWidgetColorMode::light:
        return false;
    }
    // Reached only for a mode value outside the three named cases, which then gets the light
    // palette.
    return false;
}

bool panelReduceMotion(const PanelMotionInputs& inputs) noexcept {
    // Any phase other than active reduces motion, including inactive as well as background.
    if (inputs.scenePhase != PanelScenePhase::active || !inputs.isOpen ||
        inputs.accessibilityReduceMotion || inputs.forcedReducedMotion ||
        inputs.limitsNonEssentialMotion)
        return true;
    // Only when every blocking input is off does the cross-fade preference alone decide.
    return inputs.prefersCrossFadeTransitions;
}

std::optional<VelmoraWidgetAnimation> panelNavigationAnimation(const PanelMotionInputs& inputs) {
    // A cross-fade preference makes panelReduceMotion true, so it also removes the navigation
    // animation.
    if (panelReduceMotion(inputs) || inputs.limitsNonEssentialMotion || !inputs.animationsEnabled)
        return std::nullopt;
    return VelmoraWidgetAnimation{VelmoraWidgetAnimation::Curve::easeInOut, 0.22};
}

std::optional<VelmoraWidgetAnimation> transcriptScrollAnimation(bool reduceMotion) {
    if (reduceMotion)
        return std::nullopt;
    return VelmoraWidgetAnimation{VelmoraWidgetAnimation::Curve::easeOut, 0.18};
}

bool composerIsEditable(bool hasPendingFirstDraft, VelmoraLoadingState loadingState) noexcept {
    return !hasPendingFirstDraft && loadingState != VelmoraLoadingState::sendingMessage &&
           loadingState != VelmoraLoadingState::startingSession;
}

VelmoraColor systemRed(bool dark) noexcept {
    return dark ? VelmoraColor{255, 69, 58} : VelmoraColor{255, 59, 48};
}
VelmoraColor systemGreen(bool dark) noexcept {
    return dark ? VelmoraColor{48, 209, 88} : VelmoraColor{52, 199, 89};
}
VelmoraColor systemOrange(bool dark) noexcept {
    return dark ? VelmoraColor{255, 159, 10} : VelmoraColor{255, 149, 0};
}

double hairline(const VelmoraWidgetAppearance& appearance) noexcept {
    // Thin borders are raised to one point: a borderWidthPx of 0.5 gives 1.0, and 2 stays 2.
    return std::max(appearance.borderWidthPx, 1.0);
}

} // namespace velmora::detail
