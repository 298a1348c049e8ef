#pragma once

#include "support/child_process.hpp"
#include "widget_service.hpp"

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace velmora::testing {

/// The idempotency keys of the session starts `service` received: one per session it holds.
inline std::set<std::string> startKeys(const tools::WidgetService& service) {
    std::set<std::string> keys;
    for (const auto& request : service.requests("POST", "/api/widget/v1/sessions")) {
        if (request.path == "/api/widget/v1/sessions")
            keys.insert(request.header("x-velmora-idempotency-key").value_or(""));
    }
    return keys;
}

/// One run of the session start child (tests/child/session_start_child.cpp), or of another child
/// `program` taking the same first arguments, against `origin` with the store folder `dir`, its
/// output in a file of the folder. With `barrier`, the child waits for that file to appear
/// before it starts, so that several start together.
class SessionStartChildClient {
public:
    SessionStartChildClient(const std::string& origin, const std::filesystem::path& dir,
                            std::vector<std::string> arguments, const std::string& name,
                            std::optional<std::filesystem::path> barrier = std::nullopt,
                            std::string program = VELMORA_SESSION_START_CHILD)
        : output_(dir / (name + ".out")),
          process_(command(std::move(program), origin, dir, std::move(arguments)),
                   {.output = output_, .environment = environment(barrier)}) {}

    /// The exit status; -1 when ended by a signal, -2 when it did not end within a minute.
    int wait() { return process_.exitCodeWithin(std::chrono::seconds(60)).value_or(-2); }
    void kill() { process_.kill(); }

    std::string output() const { return fileText(output_); }

private:
    static std::optional<std::vector<std::string>>
    environment(const std::optional<std::filesystem::path>& barrier) {
        if (!barrier)
            return std::nullopt;
        std::vector<std::string> variables;
        for (char** variable = environ; *variable; ++variable)
            variables.emplace_back(*variable);
        variables.push_back("VELMORA_START_BARRIER=" + barrier->string());
        return variables;
    }

    static std::vector<std::string> command(std::string program, const std::string& origin,
                                            const std::filesystem::path& dir,
                                            std::vector<std::string> arguments) {
        std::vector<std::string> all{std::move(program), origin, dir.string()};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return all;
    }

    std::filesystem::path output_;
    ChildProcess process_;
};

} // namespace velmora::testing
