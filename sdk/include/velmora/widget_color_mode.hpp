#pragma once

#include "velmora/export.hpp"
#include "velmora/json_coding.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

/// Which palette the widget draws with: `system` follows the device's colour scheme.
/// Travels as "system", "light" or "dark".
enum class VelmoraWidgetColorMode { system, light, dark };

VELMORA_SDK_EXPORT std::string_view rawValue(VelmoraWidgetColorMode mode) noexcept;

/// The mode whose text equals `text` exactly (case-sensitive, untrimmed), or nothing.
VELMORA_SDK_EXPORT std::optional<VelmoraWidgetColorMode>
velmoraWidgetColorModeFromRawValue(std::string_view text) noexcept;

VELMORA_SDK_EXPORT std::string encodeJSON(const VelmoraWidgetColorMode& value);
template <>
VELMORA_SDK_EXPORT VelmoraWidgetColorMode decodeJSON<VelmoraWidgetColorMode>(std::string_view json);

} // namespace velmora
