// The widget's drafts file as left on disk: read by a store, and one draft read on its own. A
// file the store cannot decode is set aside and the store starts empty; a draft it holds, saved
// back, reads again the same from a new store.
//
// Beside the file lies another process's temporary file, and that process holds the file's
// lock while the store first reads: the temporary stays until a write under the store's own
// lock removes it.
#include "detail/files/store_file_lock.hpp"
#include "fuzz_support.hpp"
#include "offline_client.hpp"
#include "scratch_dir.hpp"
#include "velmora/decoding_error.hpp"
#include "velmora/ui/widget_draft_store.hpp"

#include <fstream>

using namespace velmora;

namespace {

const VelmoraClient& client() {
    static fuzz::OfflineClient offline("{}");
    return offline.client;
}

bool isThere(const std::filesystem::path& path) {
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

void savesAndReadsBack(const std::filesystem::path& file, const VelmoraWidgetDraftState& state) {
    VelmoraWidgetDraftStore store(file);
    if (store.save(state, client())) {
        return;
    }
    fuzz::check(!isThere(file.parent_path() / ".widget-drafts.json.Fz0001"),
                "a write under the lock removes what writers left");
    VelmoraWidgetDraftStore again(file);
    const auto read = again.state(client());
    fuzz::check(!again.persistenceError(), "a saved drafts file reads back");
    if (state.text.empty() && state.attachments.empty()) {
        fuzz::check(!read, "an empty draft is cleared");
    } else {
        fuzz::check(read == state, "a saved draft reads back the same");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = fuzz::asText(data, size);
    const auto file = fuzz::scratchFile("widget-drafts.json", bytes);
    const auto temporary = file.parent_path() / ".widget-drafts.json.Fz0001";
    std::ofstream(temporary, std::ios::binary) << "{\"half";
    {
        VelmoraWidgetDraftStore store(file);
        std::optional<VelmoraWidgetDraftState> state;
        {
            // Its own open file description: to the store, another process.
            const auto other = detail::StoreFileLock::exclusive(file);
            state = store.state(client());
            fuzz::check(isThere(temporary),
                        "a temporary file stays while another process holds the lock");
        }
        if (state) {
            savesAndReadsBack(file, *state);
        }
    }
    try {
        const auto state = decodeWidgetDraftState(bytes);
        fuzz::check(decodeWidgetDraftState(encodeJSON(state)) == state,
                    "a draft's JSON reads back the same");
        savesAndReadsBack(fuzz::scratchPath("widget-drafts.json"), state);
    } catch (const VelmoraDecodingError&) {
    } catch (const VelmoraError&) {
    }
    return 0;
}
