#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace velmora::demo {

/// A failure as the demo reports it: `headline` after "error: " (for the system's errors, its
/// code and fixed sentence), then one line for each detail the user needs beside it.
class DemoFailure : public std::runtime_error {
public:
    explicit DemoFailure(std::string headline, std::vector<std::string> details = {})
        : std::runtime_error(headline), details_(std::move(details)) {}

    const std::vector<std::string>& details() const noexcept { return details_; }

private:
    std::vector<std::string> details_;
};

} // namespace velmora::demo
