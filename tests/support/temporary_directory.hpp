#pragma once

#include "detail/encoding/uuid.hpp"

#include <filesystem>
#include <string>
#include <system_error>

namespace velmora::testing {

/// A fresh directory under the system's temporary directory, removed with everything in it
/// (even where a test took away the owner's rights to it). `prefix` names the tests that made it.
class TemporaryDirectory {
public:
    explicit TemporaryDirectory(const std::string& prefix = "velmora-test-")
        : path_(std::filesystem::temp_directory_path() / (prefix + detail::uuidString())) {
        std::filesystem::create_directories(path_);
    }
    ~TemporaryDirectory() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace velmora::testing
