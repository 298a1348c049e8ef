#pragma once

#include "velmora/config.hpp"
#include "velmora/export.hpp"

#include <string_view>

namespace velmora {

/// The version of the SDK library the program runs with, "MAJOR.MINOR.PATCH". Compare it with
/// `VELMORA_VERSION`, the version of the headers the program was compiled against: before 1.0
/// they have to agree on the major and minor version.
VELMORA_SDK_EXPORT std::string_view version() noexcept;

} // namespace velmora
