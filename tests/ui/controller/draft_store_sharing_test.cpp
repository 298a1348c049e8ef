// The drafts file shared by several stores: processes of the widget, or two stores of one
// process, each saving the drafts of its own conversation.
#include "controller_test_support.hpp"
#include "support/child_process.hpp"

#include "detail/files/store_file_lock.hpp"
#include "velmora/json_value.hpp"

#include <fstream>
#include <map>
#include <string>

#include <sys/wait.h>

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

/// The text of every draft in the file, by identity.
std::map<std::string, std::string> draftTexts(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::map<std::string, std::string> texts;
    const auto document = decodeJSON<JSONValue>(bytes);
    for (const auto& [identity, draft] : *document.ifObject()) {
        texts[identity] = *draft.ifObject()->at("text").ifString();
    }
    return texts;
}

VelmoraWidgetDraftState typedDraft(std::string text) {
    VelmoraWidgetDraftState draft;
    draft.text = std::move(text);
    return draft;
}

class DraftStoreSharingTest : public ::testing::Test {
protected:
    TemporaryDirectory directory;
    fs::path file = directory.path() / "Velmora" / "widget-drafts.json";
    ScriptedWidgetClient alice{"https://service\x1fint\x1f"
                               "alice\x1f"
                               "en"};
    ScriptedWidgetClient bob{"https://service\x1fint\x1f"
                             "bob\x1f"
                             "en"};
};

// Each process read the file before the other wrote: without taking turns and reading again,
// the later write puts back the file as its process first read it and the other's draft is gone.
TEST_F(DraftStoreSharingTest, TwoProcessesSavingDraftsOfTwoAccountsKeepBoth) {
    constexpr int count = 40;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fs::remove(file);
        ChildProcess a({VELMORA_DRAFT_WRITER_CHILD, file.string(), "alice", std::to_string(count)});
        ChildProcess b({VELMORA_DRAFT_WRITER_CHILD, file.string(), "bob", std::to_string(count)});
        ASSERT_GT(a.pid(), 0);
        ASSERT_GT(b.pid(), 0);
        for (ChildProcess* child : {&a, &b}) {
            const int status = child->wait();
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 0);
        }
        std::vector<std::string> texts;
        for (const auto& [identity, text] : draftTexts(file)) {
            texts.push_back(text);
        }
        EXPECT_EQ(texts, (std::vector<std::string>{"alice 39", "bob 39"}));
    }
}

// Two stores of one file stand for two processes: each keeps the other's drafts, and one sees
// what the other saved once it has replaced the file.
TEST_F(DraftStoreSharingTest, AStoreKeepsAndSeesWhatAnotherSavedSinceItRead) {
    VelmoraWidgetDraftStore first(file);
    VelmoraWidgetDraftStore second(file);
    EXPECT_FALSE(first.state(alice));
    EXPECT_FALSE(second.state(bob));

    EXPECT_FALSE(first.save(typedDraft("from the first"), alice));
    EXPECT_FALSE(second.save(typedDraft("from the second"), bob));
    EXPECT_EQ(second.state(alice), typedDraft("from the first"));
    EXPECT_EQ(first.state(bob), typedDraft("from the second"));

    // A clear removes only the store's own draft.
    EXPECT_FALSE(first.clear(alice));
    EXPECT_EQ(draftTexts(file),
              (std::map<std::string, std::string>{{bob.identity, "from the second"}}));
    EXPECT_FALSE(second.state(alice));

    // Typing in the background merges the same way, and what this store typed but has not
    // written yet is never undone by reading the other's file.
    asio::io_context io;
    first.saveInBackground(typedDraft("typed"), alice, io.get_executor(),
                           [](std::optional<VelmoraError>) {});
    EXPECT_EQ(first.state(alice), typedDraft("typed"));
    first.waitForPendingWrites();
    io.run();
    EXPECT_FALSE(second.save(typedDraft("edited"), bob));
    EXPECT_EQ(first.state(alice), typedDraft("typed"));
    EXPECT_EQ(first.state(bob), typedDraft("edited"));
    EXPECT_EQ(draftTexts(file), (std::map<std::string, std::string>{{alice.identity, "typed"},
                                                                    {bob.identity, "edited"}}));
}

// A temporary file beside the drafts may be another process's write in flight: opening the
// store neither removes it nor waits while another holds the lock; the first write under the
// store's own lock removes it.
TEST_F(DraftStoreSharingTest, ATemporaryStaysWhileAnotherProcessHoldsTheLock) {
    EXPECT_FALSE(VelmoraWidgetDraftStore(file).save(typedDraft("kept"), alice));
    const fs::path temporary = file.parent_path() / ".widget-drafts.json.Ab3xZ9";
    std::ofstream(temporary, std::ios::binary) << "{\"half";

    VelmoraWidgetDraftStore store(file);
    {
        // A writer elsewhere (its own open file description) holds the lock.
        const auto other = detail::StoreFileLock::exclusive(file);
        EXPECT_EQ(store.state(alice), typedDraft("kept"));
        EXPECT_TRUE(fs::exists(temporary));
    }
    EXPECT_TRUE(fs::exists(temporary));
    EXPECT_FALSE(store.save(typedDraft("next"), bob));
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_EQ(draftTexts(file), (std::map<std::string, std::string>{{alice.identity, "kept"},
                                                                    {bob.identity, "next"}}));
}

} // namespace
} // namespace velmora::testing
