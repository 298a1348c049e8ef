#include "client_harness.hpp"
#include "file_send_helpers.hpp"
#include "support/temporary_directory.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

// Which message's files the client keeps: read from the stores, the same for every process that
// shares them, and answered while a change runs, which it never waits for nor holds back.

namespace velmora::testing {
namespace {

using tools::Fault;
using tools::FaultScope;

const std::string kUploads = "/api/widget/v1/uploads/";

TEST(ClientPendingAttachmentFilesTest, SaysWhoseFilesWaitForEveryProcessWithoutTakingATurn) {
    TemporaryDirectory directory;
    const auto stores = ClientStores::inFolder(directory.path());
    ClientHarness h({}, stores);
    EXPECT_FALSE(h.run(call<"pendingAttachmentFiles">(*h.core)));
    const auto session =
        h.run(call<"startSession">(*h.core, VelmoraSessionStartInput{.message = "Hello there"}));

    // The first file goes up; the second's upload is refused until a new token.
    Fault passes;
    passes.scope = FaultScope{"PUT", kUploads, 1};
    h.service.inject(passes);
    Fault refused;
    refused.scope = FaultScope{"PUT", kUploads, 1000};
    refused.action = Fault::Action::fail;
    refused.status = 401;
    refused.code = "unauthorized";
    h.service.inject(refused);
    const std::string key = "5B1D0A43-6E0F-4C47-9E56-2E3C0D7A1F00";
    const VelmoraError failure = expectVelmoraError([&] {
        h.run(call<"sendMessage">(*h.core,
                                  VelmoraMessageInput{.text = "Two notes", .idempotencyKey = key},
                                  std::vector{note("a"), note("b")}));
    });
    ASSERT_EQ(failure.sendStage(), VelmoraSendStage::delivered);
    ASSERT_TRUE(failure.filesKept());

    const auto kept = h.run(call<"pendingAttachmentFiles">(*h.core));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->idempotencyKey, key);
    EXPECT_EQ(kept->sessionId, session.sessionId);
    EXPECT_TRUE(kept->messageId);
    EXPECT_EQ(kept->fileNames, std::vector<std::string>{"b.txt"});

    // Another process over the same stores, which has sent nothing, says the same.
    const auto other = h.makeCore(stores);
    EXPECT_EQ(h.spawnOn(*other, call<"pendingAttachmentFiles">(*other)).get(), kept);

    // While the retry that finishes them runs, the question is answered at once.
    h.service.clearFaults();
    const auto uploadsBefore = h.service.requests("PUT", kUploads).size();
    h.service.delayNext(std::chrono::milliseconds(400), FaultScope{"PUT", kUploads});
    auto retry = h.spawn(call<"retryPendingAttachmentSend">(*h.core));
    ASSERT_TRUE(h.awaitRequests("PUT", kUploads, uploadsBefore + 1));
    EXPECT_EQ(h.run(call<"pendingAttachmentFiles">(*h.core)), kept);
    EXPECT_NO_THROW(retry.get());
    EXPECT_FALSE(h.run(call<"pendingAttachmentFiles">(*h.core)));
    EXPECT_FALSE(h.spawnOn(*other, call<"pendingAttachmentFiles">(*other)).get());
}

} // namespace
} // namespace velmora::testing
