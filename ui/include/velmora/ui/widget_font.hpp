#pragma once

#include "velmora/ui/export.hpp"
#include "velmora/ui/platform_settings.hpp"

#include <QFont>

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

/// The widget's packaged font family, "Velmora Noto Sans" (upright and italic), compiled into
/// VelmoraUI and made available to the process once.
struct VELMORA_UI_EXPORT VelmoraWidgetFont {
    static constexpr std::string_view familyName = "Velmora Noto Sans";

    /// Makes the packaged family available to the whole process under `familyName`. Safe to call
    /// any number of times from any thread; the first call made once a QGuiApplication exists
    /// does the work, later calls return at once. A call before the application exists only
    /// reports that (`registrationFailure()`) and leaves the work to a later call. A failure
    /// never throws: the views then fall back to the system font, and `registrationFailure()`
    /// says what went wrong.
    static void registerFonts() noexcept;

    /// Whether the first family of a CSS-style, comma-separated family list (quotes allowed) is
    /// the packaged family, ignoring case.
    static bool usesBundledFamily(std::string_view fontFamilyList);

    /// The packaged family at `size` design points (drawn as pixels, as the widget draws every
    /// design length), scaled by the user's text size as the text style `relativeTo` is, with
    /// `weight` applied when given. Registers the family first (`registerFonts()`), so a host
    /// can draw its own texts in it. `textScale` is the user's text size as a multiple of the
    /// base sizes (`VelmoraPlatformSettingsValues::textScale`); the desktop scales every style
    /// alike, so `relativeTo` names the style the size stands for without changing it. A scale
    /// that is not a positive number counts as 1.
    static QFont custom(double size, VelmoraTextStyle relativeTo,
                        std::optional<QFont::Weight> weight = std::nullopt, double textScale = 1);

    /// Why the registration failed, once `registerFonts()` has run and failed; nothing otherwise.
    static std::optional<std::string> registrationFailure();
};

} // namespace velmora
