// Every file kept after its message was delivered has an end: a refusal the service keeps giving
// and no retry mends ends it within its bound, counted by every process on its stored progress,
// and told; what a retry may cure keeps it however often it fails, until it goes. Either way the
// account's next message with files goes.
#include "client/send_stage.hpp"
#include "client_harness.hpp"
#include "file_send_helpers.hpp"
#include "support/temporary_directory.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

using tools::FaultScope;

const FaultScope kUploads{"PUT", "/api/widget/v1/uploads/"};

enum class Request { intent, upload };

/// Where `request` of the files of a message of `session` goes.
FaultScope scopeOf(Request request, const VelmoraSession& session) {
    // The intents of any message of the session; not the message's own post.
    return request == Request::intent
               ? FaultScope{"POST", "/api/widget/v1/sessions/" + session.sessionId + "/messages/"}
               : kUploads;
}

/// The error of a send or finish that ends, or nothing when it succeeded.
std::optional<VelmoraError> failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const VelmoraError& e) {
        return e;
    }
    return std::nullopt;
}

// The service answers every request for the file alike, in every process that finishes it: the
// file is given up within its bound (at once when its message is gone), told as given up, and
// nothing of it is left to hold back the next message with files.
TEST(ClientKeptFileEndTest, AFileTheServiceKeepsRefusingEndsWithinItsBoundAndIsTold) {
    struct Case {
        const char* name;
        Request request;
        int status;
        const char* code;
        /// Sends and finishes it may take at most, each in a process of its own.
        std::int64_t runs;
        /// How many files the message carries: each meets its own refusal at every attempt.
        std::size_t files = 1;
    };
    const Case cases[] = {
        {"intent 404 message_not_found", Request::intent, 404, "message_not_found", 1},
        {"upload 404 every time", Request::upload, 404, "attachment_not_found",
         detail::kFileRefusalBound},
        {"upload 409 every time", Request::upload, 409, "idempotency_conflict",
         detail::kFileRefusalBound},
        {"upload 409 every time, three files", Request::upload, 409, "idempotency_conflict",
         detail::kFileRefusalBound, 3},
        {"intent 409 every time", Request::intent, 409, "idempotency_conflict",
         detail::kFileRefusalBound},
    };
    const std::vector<std::string> ids{"one", "two", "three"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory dir;
        ClientHarness h(ClientHarness::Settings{}, ClientStores::inFolder(dir.path()));
        const auto session =
            h.run(call<"startSession">(*h.core, VelmoraSessionStartInput{.message = "Hi there"}));
        const auto scope = scopeOf(c.request, session);
        h.service.failNext(c.status, std::string(c.code), std::nullopt,
                           {scope.method, scope.pathPrefix, 1000});

        std::vector<VelmoraAttachmentDraft> files;
        std::vector<std::string> names;
        for (std::size_t i = 0; i < c.files; ++i) {
            files.push_back(note(ids[i]));
            names.push_back(ids[i] + ".txt");
        }
        auto ended = failureOf([&] {
            h.run(call<"sendMessage">(*h.core, VelmoraMessageInput{.text = "With a file"}, files));
        });
        std::int64_t runs = 1;
        while (ended && ended->filesKept() && runs < c.runs + 1) {
            // A new process finishes what the one before kept.
            h.core = h.makeCore(h.stores);
            ended = failureOf([&] { h.run(call<"finishPendingAttachmentSend">(*h.core)); });
            ++runs;
        }
        ASSERT_TRUE(ended) << "delivered while refused";
        EXPECT_LE(runs, c.runs);
        EXPECT_EQ(ended->sendStage(), VelmoraSendStage::delivered);
        EXPECT_FALSE(ended->filesKept());
        EXPECT_EQ(ended->unsentFiles(), names);
        EXPECT_EQ(ended->status(), c.status);
        ASSERT_TRUE(ended->detail());
        EXPECT_NE(ended->detail()->find("one.txt"), std::string::npos) << *ended->detail();
        EXPECT_LE(h.service.requests(*scope.method, scope.pathPrefix).size(),
                  c.files * static_cast<std::size_t>(detail::kFileRefusalBound));
        EXPECT_TRUE(nothingStored(h));

        // Nothing is left to finish, and the next message with files goes.
        h.service.clearFaults();
        EXPECT_EQ(h.run(call<"finishPendingAttachmentSend">(*h.core)), std::nullopt);
        h.run(call<"sendMessage">(*h.core, VelmoraMessageInput{.text = "Another"},
                                  std::vector{note("next")}));
        EXPECT_EQ(filesOfMessages(h, session, "Another"), std::vector<std::size_t>{1});
        EXPECT_EQ(filesOfMessages(h, session, "With a file"), std::vector<std::size_t>{0});
        EXPECT_TRUE(nothingStored(h));
    }
}

// What a retry may cure keeps the file, past any bound, until the fault clears: then it goes.
TEST(ClientKeptFileEndTest, WhatARetryMayCureKeepsTheFileUntilItGoes) {
    struct Case {
        const char* name;
        Request request;
        /// The status answered, or nothing for no answer at all.
        std::optional<int> status;
        std::optional<std::string> code;
    };
    const auto code = [](const char* text) { return std::optional<std::string>(text); };
    const Case cases[] = {
        {"upload, no answer", Request::upload, std::nullopt, std::nullopt},
        {"upload 500", Request::upload, 500, std::nullopt},
        {"upload 503", Request::upload, 503, code("service_unavailable")},
        {"upload 408", Request::upload, 408, std::nullopt},
        {"upload 425", Request::upload, 425, std::nullopt},
        {"upload 429", Request::upload, 429, code("rate_limited")},
        {"upload 401", Request::upload, 401, code("session_expired")},
        {"upload 403", Request::upload, 403, code("upload_forbidden")},
        {"intent 503", Request::intent, 503, std::nullopt},
        {"intent 401", Request::intent, 401, code("unauthorized")},
        {"intent 403", Request::intent, 403, code("forbidden")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory dir;
        ClientHarness h(ClientHarness::Settings{}, ClientStores::inFolder(dir.path()));
        const auto session =
            h.run(call<"startSession">(*h.core, VelmoraSessionStartInput{.message = "Hi there"}));
        const auto scope = scopeOf(c.request, session);
        const FaultScope every{scope.method, scope.pathPrefix, 1000};
        if (c.status)
            h.service.failNext(*c.status, c.code, std::nullopt, every);
        else
            h.service.dropNext(every);

        auto kept = failureOf([&] {
            h.run(call<"sendMessage">(*h.core, VelmoraMessageInput{.text = "With a file"},
                                      std::vector{note("one")}));
        });
        for (std::int64_t run = 0; run < detail::kFileRefusalBound + 1; ++run) {
            ASSERT_TRUE(kept);
            EXPECT_EQ(kept->sendStage(), VelmoraSendStage::delivered);
            EXPECT_TRUE(kept->filesKept());
            EXPECT_TRUE(kept->unsentFiles().empty());
            h.core = h.makeCore(h.stores);
            kept = failureOf([&] { h.run(call<"finishPendingAttachmentSend">(*h.core)); });
        }
        ASSERT_TRUE(kept);
        EXPECT_TRUE(kept->filesKept());

        // The fault clears: the kept file goes, once, and so does the next message's.
        h.service.clearFaults();
        h.core = h.makeCore(h.stores);
        EXPECT_TRUE(h.run(call<"finishPendingAttachmentSend">(*h.core)));
        EXPECT_TRUE(nothingStored(h));
        h.run(call<"sendMessage">(*h.core, VelmoraMessageInput{.text = "Another"},
                                  std::vector{note("two")}));
        EXPECT_EQ(filesOfMessages(h, session, "With a file"), std::vector<std::size_t>{1});
        EXPECT_EQ(filesOfMessages(h, session, "Another"), std::vector<std::size_t>{1});
    }
}

// Of files whose intents are asked in one request, a refusal for good that names one gives up
// that one alone; the others are asked for again and go.
TEST(ClientKeptFileEndTest, AnIntentRefusalNamingOneFileGivesUpThatFileAlone) {
    ClientHarness h;
    const auto session =
        h.run(call<"startSession">(*h.core, VelmoraSessionStartInput{.message = "Hi there"}));
    const auto intents = scopeOf(Request::intent, session);
    h.service.answerNext(413,
                         R"({"ok":false,"error":{"code":"payload_too_large","clientId":"two"}})",
                         "application/json", intents);
    const auto error = failureOf([&] {
        h.run(call<"sendMessage">(*h.core, VelmoraMessageInput{.text = "Three files"},
                                  std::vector{note("one"), note("two"), note("three")}));
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->sendStage(), VelmoraSendStage::delivered);
    EXPECT_EQ(error->unsentFiles(), std::vector<std::string>{"two.txt"});
    EXPECT_EQ(error->code(), VelmoraErrorCode::payloadTooLarge);
    EXPECT_TRUE(nothingStored(h));
    EXPECT_EQ(filesOfMessages(h, session, "Three files"), std::vector<std::size_t>{2});

    // A refusal that names no file, or one not asked for, is about all of them.
    h.service.answerNext(413,
                         R"({"ok":false,"error":{"code":"payload_too_large","clientId":"nine"}})",
                         "application/json", intents);
    const auto all = failureOf([&] {
        h.run(call<"sendMessage">(*h.core, VelmoraMessageInput{.text = "Two files"},
                                  std::vector{note("four"), note("five")}));
    });
    ASSERT_TRUE(all);
    EXPECT_EQ(all->unsentFiles(), (std::vector<std::string>{"four.txt", "five.txt"}));
    EXPECT_EQ(filesOfMessages(h, session, "Two files"), std::vector<std::size_t>{0});
}

// Stored progress of a release without the counter reads as no refusal met.
TEST(ClientKeptFileEndTest, ProgressStoredWithoutTheCounterLoadsAsNoRefusal) {
    const auto upload =
        decodeJSON<VelmoraPendingAttachmentUpload>(R"({"clientId":"one","uploaded":false})");
    EXPECT_EQ(upload.refusedAttempts, std::nullopt);
    // Written back as it was: a file without refusals gains no member.
    EXPECT_EQ(encodeJSON(upload), R"({"clientId":"one","uploaded":false})");
    auto counted = upload;
    counted.refusedAttempts = 2;
    EXPECT_EQ(decodeJSON<VelmoraPendingAttachmentUpload>(encodeJSON(counted)), counted);
}

} // namespace
} // namespace velmora::testing
