// What a failed send of a message says of itself: how far it got (`sendStage`), whether its
// files are kept to finish or given up, for every way of sending one and every step that can
// fail. The stage is checked against what is stored and what the service holds, and what it
// promises is then done: a kept send finished once, a delivered one's files finished once,
// nothing of a message not taken ever sent.
#include "client_harness.hpp"
#include "file_send_helpers.hpp"
#include "support/temporary_directory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

using tools::FaultScope;

enum class Way { message, messageWithFile, start, startWithFile };

bool withFile(Way way) {
    return way == Way::messageWithFile || way == Way::startWithFile;
}
bool isStart(Way way) {
    return way == Way::start || way == Way::startWithFile;
}

/// The step a fault hits.
enum class Step {
    post,      // the message's or the start's own request
    upload,    // the first file's bytes
    readAfter, // the first read of the conversation after the send was taken
};

enum class Outcome { status503, drop, status400, answerLost, status403 };

struct Case {
    Way way;
    Step step;
    Outcome outcome;
    /// Absent: the send succeeds.
    std::optional<VelmoraSendStage> stage;
    bool filesKept = false;
    std::vector<std::string> unsentFiles = {};
};

std::string describe(const Case& c) {
    const char* ways[] = {"message", "message with a file", "start", "start with a file"};
    const char* steps[] = {"post", "upload", "read after"};
    const char* outcomes[] = {"503", "drop", "400", "answer lost", "403"};
    return std::string(ways[static_cast<int>(c.way)]) + ", " + steps[static_cast<int>(c.step)] +
           " " + outcomes[static_cast<int>(c.outcome)];
}

void inject(ClientHarness& h, const FaultScope& scope, Outcome outcome) {
    switch (outcome) {
    case Outcome::status503:
        h.service.failNext(503, std::nullopt, std::nullopt, scope);
        break;
    case Outcome::drop:
        h.service.dropNext(scope);
        break;
    case Outcome::status400:
        h.service.failNext(400, std::string("field_invalid"), std::nullopt, scope);
        break;
    case Outcome::answerLost:
        h.service.dropNextAfterCommit(scope);
        break;
    case Outcome::status403:
        // A permission a new upload address may mend: not a refusal for good.
        h.service.failNext(403, std::string("upload_forbidden"), std::nullopt, scope);
        break;
    }
}

TEST(ClientSendStageTest, EveryFailedSendSaysHowFarItGotAndWhatIsKept) {
    using S = VelmoraSendStage;
    const std::vector<std::string> oneFile{"one.txt"};
    const Case cases[] = {
        {Way::message, Step::post, Outcome::status503, S::kept},
        {Way::message, Step::post, Outcome::drop, S::kept},
        {Way::message, Step::post, Outcome::status400, S::notTaken},
        {Way::message, Step::post, Outcome::answerLost, S::kept},
        {Way::messageWithFile, Step::post, Outcome::status503, S::kept},
        {Way::messageWithFile, Step::post, Outcome::drop, S::kept},
        {Way::messageWithFile, Step::post, Outcome::status400, S::notTaken},
        {Way::messageWithFile, Step::post, Outcome::answerLost, S::kept},
        {Way::messageWithFile, Step::upload, Outcome::status503, S::delivered, true},
        {Way::messageWithFile, Step::upload, Outcome::drop, S::delivered, true},
        {Way::messageWithFile, Step::upload, Outcome::status400, S::delivered, false, oneFile},
        {Way::messageWithFile, Step::upload, Outcome::answerLost, std::nullopt},
        {Way::messageWithFile, Step::upload, Outcome::status403, S::delivered, true},
        {Way::messageWithFile, Step::readAfter, Outcome::status503, std::nullopt},
        {Way::start, Step::post, Outcome::status503, S::kept},
        {Way::start, Step::post, Outcome::drop, S::kept},
        {Way::start, Step::post, Outcome::status400, S::notTaken},
        {Way::start, Step::post, Outcome::answerLost, S::kept},
        {Way::start, Step::readAfter, Outcome::status503, S::delivered},
        {Way::startWithFile, Step::post, Outcome::status503, S::kept},
        {Way::startWithFile, Step::post, Outcome::drop, S::kept},
        {Way::startWithFile, Step::post, Outcome::status400, S::notTaken},
        {Way::startWithFile, Step::post, Outcome::answerLost, S::kept},
        {Way::startWithFile, Step::upload, Outcome::status503, S::delivered, true},
        {Way::startWithFile, Step::upload, Outcome::status400, S::delivered, false, oneFile},
        {Way::startWithFile, Step::readAfter, Outcome::status503, S::delivered, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(describe(c));
        ClientHarness h;
        std::optional<VelmoraSession> session;
        if (!isStart(c.way))
            session = h.run(
                call<"startSession">(*h.core, VelmoraSessionStartInput{.message = "Hi there"}));
        const std::string text = "The text of the send";
        const FaultScope post =
            session
                ? FaultScope{"POST", "/api/widget/v1/sessions/" + session->sessionId + "/messages"}
                : FaultScope{"POST", "/api/widget/v1/sessions"};
        switch (c.step) {
        case Step::post:
            inject(h, post, c.outcome);
            break;
        case Step::upload:
            inject(h, {"PUT", "/api/widget/v1/uploads/"}, c.outcome);
            break;
        case Step::readAfter:
            inject(h, {"GET", "/api/widget/v1/sessions/"}, c.outcome);
            break;
        }
        const auto files =
            withFile(c.way) ? std::vector{note("one")} : std::vector<VelmoraAttachmentDraft>{};
        const auto send = [&] {
            if (isStart(c.way))
                h.run(call<"startSession">(*h.core, VelmoraSessionStartInput{.message = text},
                                           files));
            else
                h.run(call<"sendMessage">(*h.core, VelmoraMessageInput{.text = text}, files));
        };
        if (!c.stage) {
            EXPECT_NO_THROW(send());
        } else {
            const auto error = expectVelmoraError(send);
            EXPECT_EQ(error.sendStage(), c.stage);
            EXPECT_EQ(error.filesKept(), c.filesKept);
            EXPECT_EQ(error.unsentFiles(), c.unsentFiles);
            if (!c.unsentFiles.empty()) {
                // The refusal itself, with its status, says why.
                EXPECT_EQ(error.status(), 400);
            }
        }
        h.service.clearFaults();

        // What the stage promises is what is stored, and what is kept is finished once.
        const auto stage = c.stage.value_or(S::delivered);
        const bool keeps = stage == S::kept || c.filesKept;
        EXPECT_EQ(!nothingStored(h), keeps);
        if (stage == S::notTaken) {
            if (session)
                EXPECT_TRUE(filesOfMessages(h, *session, text).empty());
            else
                EXPECT_EQ(h.onStrand([k = h.core] { return k->sessions().current(); }),
                          std::nullopt);
            continue;
        }
        if (keeps) {
            if (isStart(c.way))
                h.run(call<"resumeSession">(*h.core));
            if (withFile(c.way))
                EXPECT_TRUE(h.run(call<"finishPendingAttachmentSend">(*h.core)));
            else if (!isStart(c.way))
                EXPECT_EQ(h.run(call<"flushOutbox">(*h.core)).size(), 1u);
            EXPECT_TRUE(nothingStored(h));
        }
        if (!session)
            session = h.onStrand([k = h.core] { return k->sessions().current(); });
        ASSERT_TRUE(session);
        const std::size_t filesSent = withFile(c.way) && c.unsentFiles.empty() ? 1 : 0;
        EXPECT_EQ(filesOfMessages(h, *session, text), std::vector<std::size_t>{filesSent});
    }
}

} // namespace
} // namespace velmora::testing

namespace velmora::testing {
namespace {

const FaultScope kUploads{"PUT", "/api/widget/v1/uploads/"};
const FaultScope kStarts{"POST", "/api/widget/v1/sessions"};

/// The posts of session starts the service received.
std::size_t startPosts(ClientHarness& h) {
    const auto posts = h.service.requests("POST", kStarts.pathPrefix);
    return static_cast<std::size_t>(
        std::count_if(posts.begin(), posts.end(),
                      [](const auto& request) { return request.path == kStarts.pathPrefix; }));
}

// A file the service refuses for good is given up: the message stays delivered, the caller
// hears which file went and why, and nothing of it holds back a later send with files.
TEST(ClientRefusedFileTest, AFileRefusedForGoodIsGivenUpAndLaterSendsGoOn) {
    struct RefusedCase {
        const char* name;
        std::vector<std::string> files;
        /// How many uploads are refused (the first ones).
        int refusals;
        /// The message is first kept (its post answered 503) and finished by a later finish.
        bool finishedLater;
        std::vector<std::string> unsent;
        std::size_t filesUp;
    };
    const RefusedCase cases[] = {
        {"refused every time", {"one"}, 100, false, {"one.txt"}, 0},
        {"the first of two refused", {"one", "two"}, 1, false, {"one.txt"}, 1},
        {"refused when a kept message is finished", {"one"}, 100, true, {"one.txt"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientHarness h;
        const auto session =
            h.run(call<"startSession">(*h.core, VelmoraSessionStartInput{.message = "Hi there"}));
        std::vector<VelmoraAttachmentDraft> drafts;
        for (const auto& id : c.files)
            drafts.push_back(note(id));
        h.service.failNext(400, std::string("field_invalid"), std::nullopt,
                           {kUploads.method, kUploads.pathPrefix, c.refusals});
        const FaultScope messages{"POST",
                                  "/api/widget/v1/sessions/" + session.sessionId + "/messages"};
        if (c.finishedLater)
            h.service.failNext(503, std::nullopt, std::nullopt, messages);
        std::function<void()> send = [&] {
            h.run(call<"sendMessage">(*h.core, VelmoraMessageInput{.text = "With files"}, drafts));
        };
        if (c.finishedLater) {
            EXPECT_EQ(expectVelmoraError(send).sendStage(), VelmoraSendStage::kept);
            send = [&] { h.run(call<"finishPendingAttachmentSend">(*h.core)); };
        }
        const auto error = expectVelmoraError(send);
        EXPECT_EQ(error.sendStage(), VelmoraSendStage::delivered);
        EXPECT_FALSE(error.filesKept());
        EXPECT_EQ(error.unsentFiles(), c.unsent);
        EXPECT_EQ(error.status(), 400);
        EXPECT_EQ(error.code(), VelmoraErrorCode::fieldInvalid);
        ASSERT_TRUE(error.detail());
        EXPECT_NE(error.detail()->find("one.txt"), std::string::npos) << *error.detail();
        EXPECT_TRUE(nothingStored(h));
        EXPECT_EQ(filesOfMessages(h, session, "With files"), std::vector<std::size_t>{c.filesUp});

        // Nothing is left to finish, and the next send with a file goes through.
        EXPECT_EQ(h.run(call<"finishPendingAttachmentSend">(*h.core)), std::nullopt);
        h.service.clearFaults();
        h.run(call<"sendMessage">(*h.core, VelmoraMessageInput{.text = "Another"},
                                  std::vector{note("three")}));
        EXPECT_EQ(filesOfMessages(h, session, "Another"), std::vector<std::size_t>{1});
        EXPECT_EQ(filesOfMessages(h, session, "With files"), std::vector<std::size_t>{c.filesUp});
    }
}

// Only a refusal of what the file is, or of its message as gone, gives it up. Every other failed
// answer to its intent or its upload keeps it, to finish later; an upload address the service
// says ran out or does not know is renewed at once, and kept when the renewed one is refused the
// same way.
TEST(ClientFileFateTest, EachAnswerToAnIntentOrUploadGivesUpKeepsOrRenewsTheFile) {
    enum class Fate { givenUp, kept, renewed };
    enum class Request { intent, upload };
    struct FateCase {
        Request request;
        int status;
        std::optional<std::string> code;
        Fate fate;
        /// How many requests in a row are answered so.
        int times = 1;
    };
    const auto code = [](const char* text) { return std::optional<std::string>(text); };
    const FateCase cases[] = {
        {Request::intent, 400, code("field_invalid"), Fate::givenUp},
        {Request::intent, 413, code("payload_too_large"), Fate::givenUp},
        {Request::intent, 415, std::nullopt, Fate::givenUp},
        {Request::intent, 422, code("field_invalid"), Fate::givenUp},
        {Request::intent, 401, code("session_expired"), Fate::kept},
        {Request::intent, 403, code("upload_forbidden"), Fate::kept},
        {Request::intent, 404, code("message_not_found"), Fate::givenUp},
        {Request::intent, 404, code("not_found"), Fate::kept},
        {Request::intent, 409, code("idempotency_conflict"), Fate::kept},
        {Request::intent, 410, code("upload_expired"), Fate::kept},
        {Request::intent, 429, code("rate_limited"), Fate::kept},
        {Request::intent, 503, std::nullopt, Fate::kept},
        {Request::upload, 400, code("field_invalid"), Fate::givenUp},
        {Request::upload, 413, code("payload_too_large"), Fate::givenUp},
        {Request::upload, 415, std::nullopt, Fate::givenUp},
        {Request::upload, 422, code("field_invalid"), Fate::givenUp},
        {Request::upload, 401, code("session_expired"), Fate::kept},
        {Request::upload, 403, code("upload_forbidden"), Fate::kept},
        {Request::upload, 404, code("attachment_not_found"), Fate::renewed},
        {Request::upload, 404, code("attachment_not_found"), Fate::kept, 2},
        {Request::upload, 408, std::nullopt, Fate::kept},
        {Request::upload, 409, code("idempotency_conflict"), Fate::kept},
        {Request::upload, 410, code("upload_expired"), Fate::renewed},
        {Request::upload, 410, code("upload_expired"), Fate::kept, 2},
        {Request::upload, 500, std::nullopt, Fate::kept},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.request == Request::intent ? "intent " : "upload ") +
                     std::to_string(c.status) + " x" + std::to_string(c.times));
        ClientHarness h;
        const auto session =
            h.run(call<"startSession">(*h.core, VelmoraSessionStartInput{.message = "Hi there"}));
        // The intents of any message of the session; not the message's own post.
        const FaultScope intents{"POST",
                                 "/api/widget/v1/sessions/" + session.sessionId + "/messages/"};
        const FaultScope& scope = c.request == Request::intent ? intents : kUploads;
        h.service.failNext(c.status, c.code, std::nullopt,
                           {scope.method, scope.pathPrefix, c.times});
        const auto send = [&] {
            h.run(call<"sendMessage">(*h.core, VelmoraMessageInput{.text = "With a file"},
                                      std::vector{note("one")}));
        };
        switch (c.fate) {
        case Fate::givenUp: {
            const auto error = expectVelmoraError(send);
            EXPECT_EQ(error.sendStage(), VelmoraSendStage::delivered);
            EXPECT_FALSE(error.filesKept());
            EXPECT_EQ(error.unsentFiles(), std::vector<std::string>{"one.txt"});
            EXPECT_EQ(error.status(), c.status);
            EXPECT_TRUE(nothingStored(h));
            EXPECT_EQ(h.run(call<"finishPendingAttachmentSend">(*h.core)), std::nullopt);
            EXPECT_EQ(filesOfMessages(h, session, "With a file"), std::vector<std::size_t>{0});
            continue;
        }
        case Fate::kept: {
            const auto error = expectVelmoraError(send);
            EXPECT_EQ(error.sendStage(), VelmoraSendStage::delivered);
            EXPECT_TRUE(error.filesKept());
            EXPECT_TRUE(error.unsentFiles().empty());
            EXPECT_FALSE(nothingStored(h));
            h.service.clearFaults();
            EXPECT_TRUE(h.run(call<"finishPendingAttachmentSend">(*h.core)));
            break;
        }
        case Fate::renewed:
            EXPECT_NO_THROW(send());
            // A second intent was asked for the file, and the file went up under it.
            EXPECT_EQ(h.service.requests("POST", intents.pathPrefix).size(), 2u);
            EXPECT_EQ(h.service.requests("PUT", kUploads.pathPrefix).size(), 2u);
            break;
        }
        EXPECT_TRUE(nothingStored(h));
        EXPECT_EQ(filesOfMessages(h, session, "With a file"), std::vector<std::size_t>{1});
    }
}

// The service's own answer when an upload address ran out while the upload was on its way:
// the file goes up under a new address in the same send.
TEST(ClientFileFateTest, AnUploadAddressThatRunsOutOnTheWayIsRenewed) {
    ClientHarness::Settings settings;
    settings.service.attachmentIntentLifetime = std::chrono::seconds(2);
    ClientHarness h(settings);
    const auto session =
        h.run(call<"startSession">(*h.core, VelmoraSessionStartInput{.message = "Hi there"}));
    // The first upload reaches the service after its address ran out.
    h.service.delayNext(std::chrono::milliseconds(2500), kUploads);
    EXPECT_NO_THROW(h.run(call<"sendMessage">(*h.core, VelmoraMessageInput{.text = "With a file"},
                                              std::vector{note("one")})));

    const auto uploads = h.service.requests("PUT", kUploads.pathPrefix);
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_NE(uploads[0].path, uploads[1].path);
    EXPECT_TRUE(nothingStored(h));
    h.run(call<"restoreSession">(*h.core, session));
    const auto snapshot = h.onStrand([c = h.core] { return call<"currentSnapshot">(*c); });
    std::vector<std::string> listed;
    for (const auto& message : snapshot->messages) {
        if (message.bodyText == "With a file" && message.attachments) {
            for (const auto& attachment : *message.attachments)
                listed.push_back(kUploads.pathPrefix + attachment.id.value_or(""));
        }
    }
    EXPECT_EQ(listed, std::vector<std::string>{uploads[1].path});
}

// A start the service refuses for good ends there: whichever way it is sent again, no path of
// the client posts it once more, and what is given up is told as not taken.
TEST(ClientRefusedStartTest, ARefusedKeptStartIsNeverPostedAgain) {
    enum class Again { sameCall, retry, resume };
    struct StartCase {
        const char* name;
        bool withFile;
        Again again;
    };
    const StartCase cases[] = {
        {"plain start, the same call again", false, Again::sameCall},
        {"plain start, a resume", false, Again::resume},
        {"start with a file, a retry", true, Again::retry},
        {"start with a file, a resume", true, Again::resume},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto clock = std::make_shared<VelmoraManualClock>();
        ClientHarness::Settings settings;
        settings.clock = clock;
        ClientHarness h(settings);
        // Asked for again as the widget repeats a first message: with its key and its start
        // time. Without the time, a call through the files path is completed with the present
        // moment, and once the clock has moved it is another start, refused while this one is
        // kept.
        const VelmoraSessionStartInput input{.message = "Hello with a note",
                                             .idempotencyKey = "start-key-000001",
                                             .startedAt = "2026-01-01T00:00:00Z"};
        const auto files =
            c.withFile ? std::vector{note("one")} : std::vector<VelmoraAttachmentDraft>{};
        h.service.failNext(503, std::nullopt, std::nullopt, kStarts);
        EXPECT_EQ(expectVelmoraError([&] {
                      h.run(call<"startSession">(*h.core, input, files));
                  }).sendStage(),
                  VelmoraSendStage::kept);
        // Whatever time passes before the start is asked for again.
        clock->advance(std::chrono::seconds(2));

        h.service.failNext(400, std::string("field_invalid"), std::nullopt, kStarts);
        auto stream = h.subscribe();
        std::optional<VelmoraError> refusal;
        switch (c.again) {
        case Again::sameCall:
            refusal =
                expectVelmoraError([&] { h.run(call<"startSession">(*h.core, input, files)); });
            break;
        case Again::retry:
            refusal =
                expectVelmoraError([&] { h.run(call<"retryPendingAttachmentSend">(*h.core)); });
            break;
        case Again::resume:
            refusal = expectVelmoraError([&] { h.run(call<"resumeSession">(*h.core)); });
            break;
        }
        EXPECT_EQ(refusal->sendStage(), VelmoraSendStage::notTaken);
        EXPECT_EQ(refusal->status(), 400);
        EXPECT_TRUE(nothingStored(h));
        if (c.withFile && c.again == Again::resume) {
            // The resume tells the files given up with the message, by name, before it returns.
            std::optional<event::error> told;
            while (!told) {
                const auto event = ClientHarness::nextEvent(stream);
                if (const auto* error = std::get_if<event::error>(&event);
                    error && !error->value.unsentFiles().empty())
                    told = *error;
            }
            EXPECT_EQ(told->value.sendStage(), VelmoraSendStage::notTaken);
            EXPECT_EQ(told->value.unsentFiles(), std::vector<std::string>{"one.txt"});
        }

        // No later call of the client posts the refused start again.
        const auto posts = startPosts(h);
        EXPECT_EQ(h.run(call<"resumeSession">(*h.core)), std::nullopt);
        EXPECT_EQ(h.run(call<"finishPendingAttachmentSend">(*h.core)), std::nullopt);
        expectVelmoraError([&] { h.run(call<"retryPendingAttachmentSend">(*h.core)); });
        EXPECT_EQ(startPosts(h), posts);
        EXPECT_TRUE(nothingStored(h));
    }
}

// A start the caller sends again under a key the service refused is a start like any other: it
// is posted, and the service's answer is what the caller hears, the same in the process that
// saw the refusal as in a new one over the same stores. Here the visitor mends what was refused
// (the turnstile token), and the service takes it.
TEST(ClientRefusedStartTest, AStartSentAgainUnderARefusedKeyIsPostedInEveryProcess) {
    for (const bool newProcess : {false, true}) {
        SCOPED_TRACE(newProcess ? "a new process" : "the same process");
        TemporaryDirectory folder;
        const auto stores = ClientStores::inFolder(folder.path());
        ClientHarness h(ClientHarness::Settings{}, stores);
        VelmoraSessionStartInput input{.message = "Hello, a start",
                                       .idempotencyKey = "refused-key-000001",
                                       .startedAt = "2026-01-01T00:00:00Z"};
        h.service.failNext(400, std::string("turnstile_required"), std::nullopt, kStarts);
        const auto refusal =
            expectVelmoraError([&] { h.run(call<"startSession">(*h.core, input)); });
        EXPECT_EQ(refusal.sendStage(), VelmoraSendStage::notTaken);
        EXPECT_TRUE(nothingStored(h));

        input.turnstileToken = "mended-token";
        const auto again = newProcess ? h.makeCore(ClientStores::inFolder(folder.path())) : h.core;
        const auto session = h.spawnOn(*again, call<"startSession">(*again, input)).get();
        const auto posts = h.service.requests("POST", kStarts.pathPrefix);
        ASSERT_EQ(startPosts(h), 2u);
        EXPECT_EQ(posts.back().header("x-velmora-idempotency-key"), input.idempotencyKey);
        EXPECT_NE(posts.back().bodyText().find("mended-token"), std::string::npos);
        EXPECT_FALSE(session.sessionId.empty());
    }
}

// A message with a file kept after a 503, whose text a flush then finds refused for good: the
// flush names the message and its file, and no later call sends either.
TEST(ClientRefusedStartTest, AFlushThatRefusesAKeptMessageGivesUpItsFilesToo) {
    ClientHarness h;
    const auto session =
        h.run(call<"startSession">(*h.core, VelmoraSessionStartInput{.message = "Hi there"}));
    const FaultScope messages{"POST", "/api/widget/v1/sessions/" + session.sessionId + "/messages"};
    h.service.failNext(503, std::nullopt, std::nullopt, messages);
    EXPECT_EQ(expectVelmoraError([&] {
                  h.run(call<"sendMessage">(*h.core,
                                            VelmoraMessageInput{.text = "Kept with a note"},
                                            std::vector{note("one")}));
              }).sendStage(),
              VelmoraSendStage::kept);

    h.service.failNext(422, std::string("message_rejected"), std::nullopt, messages);
    auto stream = h.subscribe();
    EXPECT_TRUE(h.run(call<"flushOutbox">(*h.core)).empty());
    std::optional<event::error> named;
    while (const auto event = ClientHarness::eventWithin(stream, std::chrono::milliseconds(200))) {
        if (const auto* error = std::get_if<event::error>(&*event); error && error->droppedMessage)
            named = *error;
    }
    ASSERT_TRUE(named);
    EXPECT_EQ(named->droppedMessage->input.text, "Kept with a note");
    EXPECT_EQ(named->value.sendStage(), VelmoraSendStage::notTaken);
    EXPECT_EQ(named->value.unsentFiles(), std::vector<std::string>{"one.txt"});

    EXPECT_EQ(h.run(call<"finishPendingAttachmentSend">(*h.core)), std::nullopt);
    EXPECT_TRUE(h.run(call<"flushOutbox">(*h.core)).empty());
    EXPECT_EQ(h.service.requests("POST", messages.pathPrefix).size(), 2u);
    EXPECT_TRUE(nothingStored(h));
    EXPECT_TRUE(filesOfMessages(h, session, "Kept with a note").empty());
}

// A message with a file kept unsent, then a session started over it: the resume gives the
// message up with its file, and names both, its text too, as a flush names a message it drops.
TEST(ClientRefusedStartTest, AReplacedSessionNamesTheMessageItGivesUp) {
    ClientHarness h;
    const auto earlier =
        h.run(call<"startSession">(*h.core, VelmoraSessionStartInput{.message = "Hi there"}));
    h.service.failNext(503, std::nullopt, std::nullopt,
                       {"POST", "/api/widget/v1/sessions/" + earlier.sessionId + "/messages"});
    expectVelmoraError([&] {
        h.run(call<"sendMessage">(*h.core, VelmoraMessageInput{.text = "Kept with a note"},
                                  std::vector{note("one")}));
    });
    const auto later = h.run(
        call<"startSession">(*h.core, VelmoraSessionStartInput{.message = "A new conversation"}));
    auto stream = h.subscribe();
    EXPECT_EQ(h.run(call<"resumeSession">(*h.core))->sessionId, later.sessionId);
    std::vector<event::error> told;
    while (const auto event = ClientHarness::eventWithin(stream, std::chrono::milliseconds(200))) {
        if (const auto* error = std::get_if<event::error>(&*event);
            error && !error->value.unsentFiles().empty())
            told.push_back(*error);
    }
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].value.sendStage(), VelmoraSendStage::notTaken);
    EXPECT_EQ(told[0].value.unsentFiles(), std::vector<std::string>{"one.txt"});
    ASSERT_TRUE(told[0].droppedMessage);
    EXPECT_EQ(told[0].droppedMessage->input.text, "Kept with a note");
    EXPECT_EQ(told[0].droppedMessage->sessionId, earlier.sessionId);
    EXPECT_TRUE(nothingStored(h));
    EXPECT_TRUE(filesOfMessages(h, earlier, "Kept with a note").empty());
}

} // namespace
} // namespace velmora::testing
