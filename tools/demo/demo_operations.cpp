/*
 * Holds the fixed table of the client's JSON dispatcher operations and uses it twice.
 * checkDemoOperation tests a --operation argument against it: it must be a JSON object with an
 * "operation" string naming a listed entry, every required member, and no member outside required,
 * optional and "operation". demoOperationsUsage renders the same table for the help text, so the
 * usage and the checks read one list.
 */
#include "demo_operations.hpp"

#include "velmora/decoding_error.hpp"
#include "velmora/json_value.hpp"

#include <algorithm>
#include <stdexcept>

namespace velmora::demo {

std::span<const DemoOperation> demoOperations() {
    // The static is built on the first call. Its string_views refer to literals, so the span
    // returned stays valid for the program's life.
    static const std::vector<DemoOperation> operations = {
        {"submit-form", {"requestId", "values"}, {}, {}},
        {"procedure-action", {"input"}, {}, {}},
        {"attachment-intents", {"messageId", "attachments"}, {}, {}},
        {"upload-attachment", {"intent", "fileUri", "mimeType"}, {}, {}},
        {"list-orders",
         {},
         {"query"},
         R"({"operation":"list-orders","query":{"cursor":"page_2"}})"},
        {"order-detail", {"orderRef"}, {}, R"({"operation":"order-detail","orderRef":"1001"})"},
        {"create-commerce-proposal", {"input", "idempotencyKey"}, {}, {}},
        {"confirm-commerce-proposal", {"proposalId", "input", "idempotencyKey"}, {}, {}},
        {"commerce-proposal", {"proposalId"}, {}, {}},
        {"request-client-tool", {"input"}, {}, {}},
        {"complete-client-tool", {"input"}, {}, {}},
        {"client-tool-status", {"callId"}, {}, {}},
    };
    return operations;
}

namespace {

// An empty list gives an empty string, which demoOperationsUsage uses to tell that an operation
// takes no required member.
std::string joined(const std::vector<std::string_view>& names) {
    std::string text;
    for (auto name : names) {
        if (!text.empty())
            text += ", ";
        text += name;
    }
    return text;
}

} // namespace

void checkDemoOperation(std::string_view json) {
    JSONValue value;
    try {
        value = decodeJSON<JSONValue>(json);
    } catch (const VelmoraDecodingError&) {
        throw std::invalid_argument("--operation takes one JSON object, and this is not JSON.");
    }
    const auto* object = value.ifObject();
    if (!object)
        throw std::invalid_argument("--operation takes one JSON object, not another JSON value.");
    auto name = object->find("operation");
    if (name == object->end() || !name->second.ifString())
        throw std::invalid_argument("--operation needs an \"operation\" member naming one: " + [] {
            std::vector<std::string_view> names;
            for (const auto& operation : demoOperations())
                names.push_back(operation.name);
            return joined(names);
        }() + ".");
    const std::string& operationName = *name->second.ifString();
    const auto operations = demoOperations();
    const auto found = std::find_if(operations.begin(), operations.end(),
                                    [&](const auto& o) { return o.name == operationName; });
    if (found == operations.end())
        throw std::invalid_argument("There is no operation \"" + operationName +
                                    "\" (--help lists them).");
    // Required members are checked before unknown ones, and only the first missing one is named,
    // together with the full required list.
    for (auto member : found->required) {
        if (!object->contains(std::string(member)))
            throw std::invalid_argument("The operation " + operationName + " needs \"" +
                                        std::string(member) + "\" (it takes " +
                                        joined(found->required) + ").");
    }
    // "operation" itself is always allowed. For example,
    // {"operation":"order-detail","orderRef":"1","x":1} passes the required check and fails here
    // on "x".
    for (const auto& [member, ignored] : *object) {
        const auto known = [&](const std::vector<std::string_view>& names) {
            return std::find(names.begin(), names.end(), member) != names.end();
        };
        if (member != "operation" && !known(found->required) && !known(found->optional))
            throw std::invalid_argument("The operation " + operationName + " has no member \"" +
                                        member + "\".");
    }
}

std::string demoOperationsUsage() {
    std::string text;
    for (const auto& operation : demoOperations()) {
        std::string line = "    " + std::string(operation.name);
        std::string members = joined(operation.required);
        if (!operation.optional.empty())
            members += (members.empty() ? "[" : ", [") + joined(operation.optional) + "]";
        if (!members.empty())
            line += std::string(std::max<std::size_t>(32, line.size() + 1) - line.size(), ' ') +
                    members;
        text += line + "\n";
        if (!operation.example.empty())
            text += "        e.g. '" + std::string(operation.example) + "'\n";
    }
    return text;
}

} // namespace velmora::demo
