// A widget process that shares the drafts file with others: for the account ACCOUNT it saves
// COUNT drafts one after another ("ACCOUNT 0" to "ACCOUNT COUNT-1"), every other one in the
// background as typing does, and ends once the last has reached the file.
// Usage: velmora-draft-writer-child DRAFTS_FILE ACCOUNT COUNT
#include "velmora/client.hpp"
#include "velmora/ui/widget_client.hpp"
#include "velmora/ui/widget_draft_store.hpp"

#include <boost/asio/io_context.hpp>

#include <cstdio>
#include <filesystem>
#include <string>

namespace asio = boost::asio;
using namespace velmora;

int main(int argc, char** argv) {
    if (argc != 4) {
        return 2;
    }
    const std::string account = argv[2];
    const int count = std::stoi(argv[3]);
    asio::io_context io;
    const VelmoraClientWidgetAdapter client(std::make_shared<VelmoraClient>(
        io.get_executor(),
        VelmoraClientOptions{
            .configuration = VelmoraConfiguration(
                {.apiOrigin = "https://localhost",
                 .integrationId = "drafts",
                 .accountScope = account,
                 .locale = "en",
                 .credentialProvider = []() -> asio::awaitable<std::string> { co_return "t"; }}),
            .stores = VelmoraClientStores::inMemory()}));
    VelmoraWidgetDraftStore store{std::filesystem::path(argv[1])};
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        VelmoraWidgetDraftState draft;
        draft.text = account + " " + std::to_string(i);
        if (i % 2 == 0) {
            failures += store.save(draft, client) ? 1 : 0;
        } else {
            store.saveInBackground(
                draft, client, io.get_executor(),
                [&](std::optional<VelmoraError> failure) { failures += failure ? 1 : 0; });
        }
    }
    store.waitForPendingWrites();
    io.run();
    if (failures != 0 || store.persistenceError()) {
        std::fprintf(stderr, "%d drafts not saved\n", failures);
        return 1;
    }
    return 0;
}
