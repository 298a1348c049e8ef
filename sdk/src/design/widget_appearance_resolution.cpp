/*
 * Turns a raw widget appearance into a fully resolved one. Every absent value takes a fixed
 * default. A present value must be inside its inclusive range or its allowed set, or resolution
 * throws fieldInvalid naming the value. CSS lengths accept px or rem in any letter case, with rem
 * counted as 16 px. Palettes come from the raw tokens or, when those are absent, from the default
 * appearance. Spacing and most metrics are fixed and never read from the raw input.
 */
#include "design/widget_defaults.hpp"
#include "detail/text/pattern.hpp"
#include "detail/text/text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace velmora::detail::VelmoraWidgetDefaults {
namespace {

using Tokens = VelmoraWidgetRawAppearanceV2::Tokens;
using Layout = VelmoraWidgetRawAppearanceV2::Layout;

[[noreturn]] void outOfBounds(std::string_view name) {
    throwFieldInvalid("Widget " + std::string(name) + " is out of bounds.");
}

// Both bounds are inclusive, and NaN or infinity is always out of bounds.
double withinRange(double value, ClosedRange range, std::string_view name) {
    if (!std::isfinite(value) || value < range.lower || value > range.upper) {
        outOfBounds(name);
    }
    return value;
}

// Reads ASCII digits with an optional fraction, whatever the process locale says. A number
// too large for a double reads as infinity (and so fails its range), a too small one as 0.
double decimal(std::string_view digits) {
    double value = 0;
    // The fixed format accepts no exponent, and from_chars does not depend on the process locale.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                              std::chars_format::fixed);
    if (error == std::errc::result_out_of_range) {
        const std::string_view whole = digits.substr(0, digits.find('.'));
        // For example, a run of 400 nines reads as infinity and fails its range, while "0.000…1"
        // with hundreds of zeros reads as 0.
        const bool atLeastOne = whole.find_first_not_of('0') != std::string_view::npos;
        return atLeastOne ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return value;
}

bool isFontFamily(const std::string& text) {
    // In ASCII the word set is letters, digits and "_": checked here without compiling a pattern
    // (and loading ICU's property sets) while a design is resolved at start.
    if (text::isASCII(text)) {
        // ASCII characters are one code point each, so the 120-byte limit here matches the
        // pattern's 120 code points.
        return !text.empty() && text.size() <= 120 &&
               std::all_of(text.begin(), text.end(), [](char c) {
                   return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '_' || c == ' ' || c == ',' || c == '"' ||
                          c == '\'' || c == '-';
               });
    }
    // \w is ICU's word set: letters and marks of any script, decimal digits, connector
    // punctuation, ZWJ and ZWNJ. Quantifiers count code points.
    static const Pattern family(R"(^[\w ,"'\-]{1,120}$)");
    return family.matches(text);
}

bool allDigits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Compares case-insensitively against a lowercase unit: each unit letter also matches its
// uppercase form, so "12PX" ends with "px".
bool endsWithUnit(std::string_view text, std::string_view unit) {
    if (text.size() < unit.size()) {
        return false;
    }
    const auto tail = text.substr(text.size() - unit.size());
    return std::equal(tail.begin(), tail.end(), unit.begin(),
                      [](char c, char u) { return c == u || c == u - 'a' + 'A'; });
}

/// Digits with an optional fraction and the unit "px" or "rem" in any case; the length of the
/// unit, or 0 when `text` is not such a length.
std::size_t cssLengthUnit(std::string_view text) {
    // For example, "1.5rem" gives 3, "12px" gives 2, and "12" or "12em" give 0.
    const std::size_t unit = endsWithUnit(text, "rem") ? 3 : endsWithUnit(text, "px") ? 2 : 0;
    if (unit == 0) {
        return 0;
    }
    const auto number = text.substr(0, text.size() - unit);
    const auto dot = number.find('.');
    // Digits must come before any dot, and at least one must follow it, so ".5px" and "5.px" are
    // refused.
    const bool valid = allDigits(number.substr(0, dot)) &&
                       (dot == std::string_view::npos || allDigits(number.substr(dot + 1)));
    return valid ? unit : 0;
}

std::string wholePixels(double value) {
    // Truncates rather than rounds: 384.9 gives "384px".
    return std::to_string(static_cast<long long>(std::trunc(value))) + "px";
}

} // namespace

double bounded(std::optional<double> value, double defaultValue, ClosedRange range,
               std::string_view name) {
    if (!value) {
        return defaultValue;
    }
    return withinRange(*value, range, name);
}

double cssNumber(const std::optional<std::string>& value, double defaultValue, ClosedRange range,
                 std::string_view name) {
    if (!value) {
        return defaultValue;
    }
    const std::string text = text::trimmed(*value);
    const std::size_t unit = cssLengthUnit(text);
    if (unit == 0) {
        throwFieldInvalid("Widget " + std::string(name) + " is invalid.");
    }
    const bool rem = unit == 3;
    const std::string_view number = std::string_view(text).substr(0, text.size() - unit);
    // For example, "1.25rem" gives 20, which fits fontSize's range of 14 to 20, while "1.3rem"
    // gives 20.8 and is out of bounds.
    return withinRange(decimal(number) * (rem ? 16.0 : 1.0), range, name);
}

VelmoraWidgetAppearance resolve(const VelmoraWidgetRawAppearanceV2& raw) {
    // When the light surface style is given, it must be "cream" or "white".
    if (raw.lightSurfaceStyle && *raw.lightSurfaceStyle != "cream" &&
        *raw.lightSurfaceStyle != "white") {
        throwFieldInvalid("Widget light surface style is invalid.");
    }
    const Tokens tokens = raw.tokens.value_or(Tokens{});
    const Layout layout = raw.layout.value_or(Layout{});
    const auto& defaults = *appearance().tokens;

    const VelmoraWidgetPalette light = palette(tokens.light ? *tokens.light : *defaults.light);
    const VelmoraWidgetPalette dark = palette(tokens.dark ? *tokens.dark : *defaults.dark);

    // Each default sits inside its own range, so an absent value can never fail.
    const double panelWidth = bounded(layout.panelWidth, 384, {320, 480}, "panelWidth");
    const double panelHeight = bounded(layout.panelHeight, 640, {480, 720}, "panelHeight");
    const double fontSize = cssNumber(tokens.fontSize, 16, {14, 20}, "fontSize");
    const double lineHeight = bounded(tokens.lineHeight, 1.5, {1.2, 1.8}, "lineHeight");
    const double controlRadius = cssNumber(tokens.controlRadius, 8, {0, 32}, "controlRadius");
    // The default border width of 2 is also its upper bound.
    const double borderWidth = cssNumber(tokens.borderWidth, 2, {0, 2}, "borderWidth");
    const double offsetInline = bounded(layout.offsetInline, 20, {0, 128}, "offsetInline");
    const double offsetBlock = bounded(layout.offsetBlock, 20, {0, 128}, "offsetBlock");

    // The placement and font family checks run after the numeric ones, so an out-of-range number
    // is reported first.
    if (layout.placement && *layout.placement != "bottom-right" &&
        *layout.placement != "bottom-left") {
        throwFieldInvalid("Widget placement is invalid.");
    }
    if (tokens.fontFamily && !isFontFamily(*tokens.fontFamily)) {
        throwFieldInvalid("Widget font family is invalid.");
    }

    // Spacing, the touch target and the launcher height are constants; the layout's panel sizes
    // are the checked widths and heights, truncated to whole pixels.
    return {
        .mode = raw.mode.value_or(VelmoraWidgetColorMode::system),
        .light = light,
        .dark = dark,
        .typography = {.fontFamily = tokens.fontFamily.value_or("Velmora Noto Sans"),
                       .fontSizePx = fontSize,
                       .lineHeight = lineHeight},
        .spacing = {.xsPx = 4, .smPx = 8, .mdPx = 12, .lgPx = 16, .xlPx = 24},
        .metrics = {.touchTargetPx = 44,
                    .launcherMinHeightPx = 56,
                    .panelWidthPx = panelWidth,
                    .panelHeightPx = panelHeight,
                    .offsetInlinePx = offsetInline,
                    .offsetBlockPx = offsetBlock},
        .controlRadiusPx = controlRadius,
        .borderWidthPx = borderWidth,
        .shadow = tokens.shadow.value_or(VelmoraWidgetShadow::none),
        .layout = {.placement = layout.placement.value_or("bottom-right"),
                   .panelWidth = wholePixels(panelWidth),
                   .panelHeight = wholePixels(panelHeight)},
    };
}

} // namespace velmora::detail::VelmoraWidgetDefaults
