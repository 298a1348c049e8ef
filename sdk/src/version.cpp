#include "velmora/version.hpp"

namespace velmora {

// VELMORA_VERSION as the library was compiled, whichever headers the host has.
std::string_view version() noexcept {
    return VELMORA_VERSION;
}

} // namespace velmora
