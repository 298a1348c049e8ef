/*
 * Checks that starting a session fails with an outboxCorrupt error before anything is sent when
 * one of the stores the start would write holds a JSON document that cannot be read. Each case
 * builds a fresh store folder with one broken file and runs the start through a harness built on
 * that folder. It then checks the error code and text, that the service got no session POST, and
 * that no pending start or attachment operation was stored for account-a. The harness is destroyed
 * before the folder is removed.
 */
#include "client_harness.hpp"

#include "detail/encoding/uuid.hpp"
#include "velmora/json_file_stores.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

VelmoraAttachmentDraft fileDraft() {
    const std::string text = "receipt";
    return VelmoraAttachmentDraft({.id = "one",
                                   .fileName = "one.txt",
                                   .mimeType = "text/plain",
                                   .kind = "text",
                                   .data = Data(text.begin(), text.end())});
}

// A start needs every store it writes once the service accepted it; when one of them cannot
// be read, nothing is sent and nothing is stored, so the visitor is never told that a message
// failed which the service in fact took, and no later flush sends it again.
TEST(ClientUnreadableStoreTest, AStartFailsBeforeItIsSentWhenAStoreItNeedsCannotBeRead) {
    struct Case {
        const char* unreadableFile;
        bool withFiles;
        const char* message;
    };
    const Case cases[] = {
        {"pending-attachments.json", false, "Velmora pending attachment storage is corrupt."},
        {"pending-attachments.json", true, "Velmora pending attachment storage is corrupt."},
        {"sessions.json", false, "Velmora session storage is corrupt."},
        {"sessions.json", true, "Velmora session storage is corrupt."},
        {"pending-sessions.json", true, "Velmora pending session storage is corrupt."},
        {"pending-attachment-operations.json", false,
         "Velmora pending attachment operation storage is corrupt."},
    };
    for (const auto& c : cases) {
        // The same file name appears in two cases, so the trace also says whether files were
        // attached.
        SCOPED_TRACE(std::string(c.unreadableFile) + (c.withFiles ? " with files" : ""));
        const fs::path dir =
            fs::temp_directory_path() / ("velmora-unreadable-" + detail::uuidString());
        fs::create_directories(dir);
        // The object is never closed, so any read of this file fails to parse, while the other
        // stores start out absent.
        std::ofstream(dir / c.unreadableFile) << R"({"account-a":)";
        const ClientStores stores = ClientStores::inFolder(dir);
        {
            // The inner block ends the harness before remove_all deletes the folder its stores
            // point at.
            ClientHarness h({}, stores);
            std::vector<VelmoraAttachmentDraft> files;
            if (c.withFiles)
                files.push_back(fileDraft());
            const auto error = expectVelmoraError([&] {
                h.run(call<"startSession">(
                    *h.core, VelmoraSessionStartInput{"Hello there", {}, {}, {}, {}, {}, {}},
                    files));
            });
            EXPECT_EQ(error.code(), VelmoraErrorCode::outboxCorrupt);
            EXPECT_EQ(error.message(), c.message);
            // No POST at all means the start failed before its request went out, not after the
            // service answered.
            EXPECT_TRUE(h.service.requests("POST", "/api/widget/v1/sessions").empty());
            // The store whose file is the broken one is not loaded here, since reading it would
            // hit the same broken file.
            if (std::string(c.unreadableFile) != "pending-sessions.json") {
                EXPECT_FALSE(h.run(h.stores.pendingSessionStarts->load("account-a")));
            }
            if (std::string(c.unreadableFile) != "pending-attachment-operations.json") {
                EXPECT_FALSE(h.run(h.stores.pendingAttachmentOperations->load("account-a")));
            }
        }
        fs::remove_all(dir);
    }
}

} // namespace
} // namespace velmora::testing
