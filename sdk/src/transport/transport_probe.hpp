#pragma once

#include "velmora/transport.hpp"

#include <cstdint>
#include <string>

namespace velmora::detail {

/// What tests may observe of the provided transport's thread.
struct TransportProbe {
    /// How many times the transport thread has woken from its wait.
    static std::uint64_t wakeups(const VelmoraURLSessionTransport& transport);
    /// Makes `transport` load libcurl from `libraryName` for its requests from now on.
    static void useCurlLibrary(VelmoraURLSessionTransport& transport, std::string libraryName);
};

} // namespace velmora::detail
