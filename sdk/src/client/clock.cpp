/*
 * Reads the system wall clock directly, with no stored state.
 */
#include "velmora/clock.hpp"

namespace velmora {

Date VelmoraSystemClock::now() const {
    return std::chrono::system_clock::now();
}

} // namespace velmora
