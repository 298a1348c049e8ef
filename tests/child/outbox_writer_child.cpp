// A process that shares a store folder with others: it queues COUNT outbox entries, one save at
// a time, with ids "PREFIX-0" to "PREFIX-(COUNT-1)", and removes every third one again.
// Usage: velmora-outbox-writer-child OUTBOX_FILE PREFIX COUNT
#include "velmora/json_file_stores.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <cstdio>
#include <exception>
#include <string>

namespace asio = boost::asio;
using namespace velmora;

int main(int argc, char** argv) {
    if (argc != 4)
        return 2;
    const std::string prefix = argv[2];
    const int count = std::stoi(argv[3]);
    try {
        VelmoraJSONFileOutboxStore outbox{std::filesystem::path(argv[1])};
        asio::io_context io;
        auto done = asio::co_spawn(
            io,
            [&]() -> asio::awaitable<void> {
                for (int i = 0; i < count; ++i) {
                    const std::string id = prefix + "-" + std::to_string(i);
                    co_await outbox.save(VelmoraOutboxEntry{
                        id, "acct", "s1", Data{1, 2, 3}, {.text = id}, "2026-01-02T10:00:00Z", 0});
                    if (i % 3 == 2)
                        co_await outbox.remove(prefix + "-" + std::to_string(i - 1));
                }
            },
            asio::use_future);
        io.run();
        done.get();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
