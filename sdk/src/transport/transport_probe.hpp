#pragma once

#include "velmora/transport.hpp"

#include <cstdint>

namespace velmora::detail {

/// What tests may observe of the provided transport's thread.
struct TransportProbe {
    /// How many times the transport thread has woken from its wait.
    static std::uint64_t wakeups(const VelmoraURLSessionTransport& transport);
};

} // namespace velmora::detail
