#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::demo {

/// One operation of the client's JSON dispatcher, as `--operation` takes it.
struct DemoOperation {
    std::string_view name;
    /// Members the operation needs beside "operation".
    std::vector<std::string_view> required;
    /// Members it may have.
    std::vector<std::string_view> optional;
    std::string_view example;
};

/// Every operation, in the order the usage lists them.
std::span<const DemoOperation> demoOperations();

/// Checks `json` as the dispatcher will read it, so a mistake costs no request: a JSON object
/// naming a known operation, with every member it needs and no other. Throws
/// `std::invalid_argument` with a sentence for the user.
void checkDemoOperation(std::string_view json);

/// The operations with their members, one per line, for the usage text.
std::string demoOperationsUsage();

} // namespace velmora::demo
