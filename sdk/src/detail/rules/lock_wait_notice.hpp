#pragma once

#include "velmora/error.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace velmora::detail {

/// What the client's events say once a store has waited over two seconds for another process to
/// let go of its lock: a notice, not a failure (the operation goes on once the lock is free), so
/// the widget shows nothing for it.
inline constexpr std::string_view lockWaitNoticeStart = "Waiting for another process to let go of ";

inline VelmoraError lockWaitNotice(const std::filesystem::path& lockFile) {
    return VelmoraError(VelmoraErrorCode::requestInProgress,
                        std::string(lockWaitNoticeStart) + lockFile.string() +
                            ": it has held it for over 2 seconds.");
}

inline bool isLockWaitNotice(const VelmoraError& error) {
    return error.code() == VelmoraErrorCode::requestInProgress &&
           error.message().starts_with(lockWaitNoticeStart);
}

} // namespace velmora::detail
