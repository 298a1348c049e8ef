#pragma once

#include "velmora/export.hpp"

#include <string>

namespace velmora::detail {

/// The device's time zone identifier, e.g. "Europe/Berlin" ("UTC" when none is configured).
VELMORA_SDK_INTERNAL std::string deviceTimeZoneIdentifier();

} // namespace velmora::detail
