/*
 * Checks what a host meets when it branches on an error's code. The first test has the service
 * answer a session start with assorted statuses and bodies. It checks that an answer without a
 * usable code gets the http code and the library's fixed sentence, that an unrecognised code name
 * is kept as the message, and that rate_limited maps to its own code. The second test puts a fresh
 * harness into one of two unfinished stored-send states, tries one call, and compares the thrown
 * code and message, or success, with the expected outcome.
 */
#include "client_harness.hpp"

#include "velmora/error.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// What a host meets when it decides by an error's code: the errors of answers that name no code,
// and which calls each stored send blocks, and with what.

namespace velmora::testing {
namespace {

using tools::FaultScope;

// Matches POSTs to session creation, used to aim faults and answers at starts only.
const FaultScope kStarts{"POST", "/api/widget/v1/sessions"};
// Matches PUTs under the uploads prefix, so only attachment uploads are affected.
const FaultScope kUploads{"PUT", "/api/widget/v1/uploads/", 5};

// Only the message and the idempotency key are given; the remaining start fields are left empty.
VelmoraSessionStartInput startInput(std::string message, std::string key) {
    return VelmoraSessionStartInput{std::move(message), std::move(key), {}, {}, {}, {}, {}};
}

// Sets just text and key; every other field keeps its default.
VelmoraMessageInput messageInput(std::string text, std::string key) {
    VelmoraMessageInput input;
    input.text = std::move(text);
    input.idempotencyKey = std::move(key);
    return input;
}

// One small in-memory text file, enough to send a call down its attachment path.
std::vector<VelmoraAttachmentDraft> oneFile() {
    const std::string text = "a note";
    return {VelmoraAttachmentDraft({.id = "note",
                                    .fileName = "note.txt",
                                    .mimeType = "text/plain",
                                    .kind = "text",
                                    .data = Data(text.begin(), text.end())})};
}

// With no code in the answer, the status alone decides nothing beyond http: even a 429 stays http
// unless the body names rate_limited. A named code the library does not map becomes the message,
// as in the slow_down and service_unavailable cases.
TEST(ClientErrorAdviceTest, AnAnswerThatNamesNoCodeFailsWithTheLibrarysSentence) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::string contentType;
        VelmoraErrorCode code;
        std::string message;
    };
    const Case cases[] = {
        {"503 with a page", 503, "<html><body>Down for maintenance</body></html>", "text/html",
         VelmoraErrorCode::http, "Velmora request failed."},
        {"429 with no body", 429, "", "", VelmoraErrorCode::http, "Velmora request failed."},
        {"429 with an envelope of no code", 429, R"({"ok":false,"error":{}})", "application/json",
         VelmoraErrorCode::http, "Velmora request failed."},
        {"429 naming a code of no meaning here", 429,
         R"({"ok":false,"error":{"code":"slow_down"}})", "application/json", VelmoraErrorCode::http,
         "slow_down"},
        {"429 naming rate_limited", 429, R"({"ok":false,"error":{"code":"rate_limited"}})",
         "application/json", VelmoraErrorCode::rateLimited, "rate_limited"},
        {"503 naming its code", 503, R"({"ok":false,"error":{"code":"service_unavailable"}})",
         "application/json", VelmoraErrorCode::http, "service_unavailable"},
    };
    // Each case gets its own harness and service, so one case's armed answer cannot reach the
    // next, and the same key can be reused.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientHarness h;
        h.service.answerNext(c.status, c.body, c.contentType, kStarts);
        auto error = expectVelmoraError([&] {
            h.run(call<"startSession">(*h.core, startInput("Hello", "advice-key-0000001")));
        });
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(error.status(), c.status);
        EXPECT_EQ(error.message(), c.message);
    }
}

// Each state leaves one send stored and unfinished. A new call that would run alongside it is
// refused with requestInProgress, or with sessionExpired where no session exists yet, while
// unrelated calls still go through.
TEST(ClientErrorAdviceTest, EachStoredSendBlocksTheCallsThatWouldGoBesideIt) {
    using Call = std::function<void(ClientHarness&)>;
    struct Outcome {
        const char* call;
        Call run;
        // Nothing: the call goes through.
        std::optional<std::pair<VelmoraErrorCode, std::string>> failure;
    };
    const Call plainStart = [](ClientHarness& h) {
        h.run(call<"startSession">(*h.core, startInput("A new start", "advice-key-0000011")));
    };
    const Call startWithFile = [](ClientHarness& h) {
        h.run(call<"startSession">(*h.core, startInput("A new start", "advice-key-0000012"),
                                   oneFile()));
    };
    const Call plainMessage = [](ClientHarness& h) {
        h.run(call<"sendMessage">(*h.core, messageInput("A message", "advice-key-0000013")));
    };
    const Call messageWithFile = [](ClientHarness& h) {
        h.run(call<"sendMessage">(*h.core, messageInput("A message", "advice-key-0000014"),
                                  oneFile()));
    };
    // The refusal a new start meets while a stored start still awaits its answer.
    const std::pair awaiting{
        VelmoraErrorCode::requestInProgress,
        std::string("The previous session start is awaiting acknowledgement.")};
    // The refusal any further attachment call meets while one attachment operation is pending.
    const std::pair filesPending{
        VelmoraErrorCode::requestInProgress,
        std::string("A different attachment operation is already pending.")};
    // The call that finishes the stored send, and leaves nothing stored.
    const Call resume = [](ClientHarness& h) {
        EXPECT_TRUE(h.run(call<"resumeSession">(*h.core)));
        EXPECT_FALSE(h.run(h.stores.pendingSessionStarts->load("account-a")));
    };
    // Retrying must finish the pending attachment operation and remove it from the store.
    const Call retryFiles = [](ClientHarness& h) {
        h.run(call<"retryPendingAttachmentSend">(*h.core));
        EXPECT_FALSE(h.run(h.stores.pendingAttachmentOperations->load("account-a")));
    };
    // What a message meets when the only start is unanswered and no session is current.
    const std::pair noSession{VelmoraErrorCode::sessionExpired,
                              std::string("Start or resume a session first.")};
    struct State {
        const char* name;
        std::function<void(ClientHarness&)> make;
        std::vector<Outcome> outcomes;
    };
    const State states[] = {
        {"a start stored, its answer lost",
         [](ClientHarness& h) {
             // The 503 makes the start fail, but the start is left stored, which is the state
             // every outcome below begins from.
             h.service.failNext(503, std::nullopt, std::nullopt, kStarts);
             EXPECT_THROW(h.run(call<"startSession">(
                              *h.core, startInput("The first", "advice-key-0000001"))),
                          VelmoraError);
         },
         // No session is current until the start is answered.
         {{"startSession", plainStart, awaiting},
          {"startSession with files", startWithFile, awaiting},
          {"sendMessage", plainMessage, noSession},
          {"sendMessage with files", messageWithFile, noSession},
          {"resumeSession", resume, std::nullopt}}},
        {"the files of a message stored, their upload failed",
         [](ClientHarness& h) {
             h.run(call<"startSession">(*h.core, startInput("The first", "advice-key-0000001")));
             h.service.failNext(503, std::nullopt, std::nullopt, kUploads);
             EXPECT_THROW(
                 h.run(call<"sendMessage">(
                     *h.core, messageInput("With a file", "advice-key-0000002"), oneFile())),
                 VelmoraError);
             // Faults are cleared so the outcome call meets a healthy service; the stored
             // attachment operation remains.
             h.service.clearFaults();
         },
         {{"startSession", plainStart, std::nullopt},
          {"startSession with files", startWithFile, filesPending},
          {"sendMessage", plainMessage, std::nullopt},
          {"sendMessage with files", messageWithFile, filesPending},
          {"retryPendingAttachmentSend", retryFiles, std::nullopt}}},
    };
    for (const auto& state : states) {
        for (const auto& outcome : state.outcomes) {
            SCOPED_TRACE(std::string(state.name) + ", then " + outcome.call);
            ClientHarness h;
            // The state is rebuilt on a fresh harness for every outcome, so each call is judged
            // alone.
            state.make(h);
            std::optional<std::pair<VelmoraErrorCode, std::string>> failure;
            try {
                outcome.run(h);
            } catch (const VelmoraError& error) {
                failure.emplace(error.code(), error.message());
            }
            // An expected nullopt means the call must not throw; the streamed text shows the code
            // and message that actually came back.
            EXPECT_EQ(failure, outcome.failure)
                << (failure ? std::string(rawValue(failure->first)) + ": " + failure->second
                            : "went through");
        }
    }
}

} // namespace
} // namespace velmora::testing
