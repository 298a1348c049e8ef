// The client's JSON operation dispatcher (input: the operation, NUL, the service's answer to
// every request it makes, and optionally NUL and the answer's HTTP status in decimal, 200 when
// absent), run in a resumed session against a transport that answers at once.
// The dispatcher refuses what it cannot read with a `VelmoraError`; nothing else may escape.
// Local files are looked for in a home directory of the run's own, holding one small picture;
// "file://~/" in the operation stands for that home's address, which differs from run to run.
#include "fuzz_support.hpp"
#include "offline_client.hpp"
#include "scratch_dir.hpp"
#include "velmora/error.hpp"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <stdlib.h>

using namespace velmora;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const auto& home = fuzz::scratchDirectory();
    // Typed by its extension, as every attachment is.
    const char picture[] = "\x89PNG\r\n\x1a\n fuzz";
    std::ofstream(home / "photo.png", std::ios::binary).write(picture, sizeof picture - 1);
    if (setenv("HOME", home.c_str(), 1) != 0) {
        fuzz::violated("no home directory for the run");
    }
    return 0;
}

namespace {

/// `operation` with each "file://~/" naming the run's home.
std::string inHome(std::string_view operation) {
    static constexpr std::string_view marker = "file://~/";
    const std::string home = "file://" + fuzz::scratchDirectory().string() + "/";
    std::string result;
    for (auto at = operation.find(marker); at != std::string_view::npos;
         at = operation.find(marker)) {
        result.append(operation.substr(0, at)).append(home);
        operation.remove_prefix(at + marker.size());
    }
    return result.append(operation);
}

/// The status a part names, kept within what a service can answer (100 to 599).
int statusOf(std::string_view text) {
    int status = 200;
    std::from_chars(text.data(), text.data() + text.size(), status);
    return status >= 100 && status <= 599 ? status : 200;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = fuzz::parts(fuzz::asText(data, size), 3);
    fuzz::OfflineClient offline(input[1].empty() ? "{}" : std::string(input[1]),
                                statusOf(input[2]));
    offline.run(
        [](fuzz::OfflineClient& offline, std::string request) -> boost::asio::awaitable<void> {
            co_await offline.sessions->save(fuzz::storedSession(), "account-a");
            co_await offline.client.resumeSession();
            offline.transport->resumed();
            try {
                (void)co_await offline.client.performOperation(std::move(request));
            } catch (const VelmoraError&) {
            }
        }(offline, inHome(input[0])));
    return 0;
}
