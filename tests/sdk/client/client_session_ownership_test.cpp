// Whose a stored session is: the service it was started with, and the process that started it.
// Sessions and pending records of another origin or integration stay stored and unsent; two
// spellings of one origin are one service; two clients of one account never both start.
#include "client_harness.hpp"
#include "support/temporary_directory.hpp"

#include <gtest/gtest.h>

namespace velmora::testing {
namespace {

using tools::FaultScope;

const FaultScope kResume{"POST", "/api/widget/v1/sessions/resume"};

/// Whether any request the service received carried `token`.
bool anyRequestCarries(const ClientHarness& h, const std::string& token) {
    for (const auto& request : h.service.requests()) {
        if (request.header("x-velmora-session-token") == token)
            return true;
    }
    return false;
}

/// The origin of `h`'s service spelt another way: upper-case host, a trailing "/".
std::string respelt(const std::string& origin, bool upperHost, bool trailingSlash) {
    std::string result = origin;
    if (upperHost) {
        const auto host = result.find("localhost");
        result.replace(host, 9, "LocalHost");
    }
    if (trailingSlash)
        result += "/";
    return result;
}

struct StoredServiceCase {
    const char* name;
    /// The record's service, from the harness's origin; nothing for an older record.
    std::optional<std::string> (*origin)(const std::string& own);
    std::optional<std::string> integrationId;
    bool belongsHere;
};

TEST(ClientSessionOwnershipTest, StoredSessionIsResumedOnlyByItsOwnService) {
    const StoredServiceCase cases[] = {
        {"another origin",
         [](const std::string&) -> std::optional<std::string> { return "http://localhost:1"; },
         "local-demo", false},
        {"another integration",
         [](const std::string& own) -> std::optional<std::string> { return own; }, "other-site",
         false},
        {"a trailing slash",
         [](const std::string& own) -> std::optional<std::string> {
             return respelt(own, false, true);
         },
         "local-demo", true},
        {"an upper-case host and a trailing slash",
         [](const std::string& own) -> std::optional<std::string> {
             return respelt(own, true, true);
         },
         "local-demo", true},
        {"an older record without its service",
         [](const std::string&) -> std::optional<std::string> { return std::nullopt; },
         std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientHarness h;
        auto session = h.createServiceSession();
        VelmoraSession stored = session;
        stored.apiOrigin = c.origin(h.service.origin());
        stored.integrationId = c.integrationId;
        h.run(h.stores.sessions->save(stored, "account-a"));
        h.service.clearRequests();
        auto stream = h.subscribe();
        ClientHarness::nextEvent(stream); // the subscription's first state

        h.service.answerNext(200, R"({"ok":true})", "application/json", kResume);
        const auto resumed = h.run(call<"resumeSession">(*h.core));
        if (c.belongsHere) {
            EXPECT_EQ(resumed, session); // handed out without its service
            EXPECT_TRUE(h.service.requests("POST", "/api/widget/v1/sessions/resume").empty());
            // An older record now belongs to the client that read it first.
            EXPECT_EQ(h.run(h.stores.sessions->load("account-a")),
                      c.origin(h.service.origin()) ? stored : h.asStored(session));
            continue;
        }
        EXPECT_EQ(resumed, std::nullopt);
        EXPECT_FALSE(anyRequestCarries(h, session.sessionToken));
        EXPECT_EQ(h.run(h.stores.sessions->load("account-a")), stored);
        // The host hears whose session was left alone.
        std::optional<VelmoraError> refusal;
        for (int i = 0; i < 4 && !refusal; ++i) {
            auto event = ClientHarness::nextEvent(stream);
            if (const auto* error = std::get_if<event::error>(&event))
                refusal = error->value;
        }
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->code(), VelmoraErrorCode::invalidConfig);
        EXPECT_NE(refusal->message().find("The stored session was written for " +
                                          *stored.apiOrigin + " (integration " +
                                          *stored.integrationId + ")"),
                  std::string::npos)
            << refusal->message();
    }
}

// An integration id is a text: a record written for one spelling of the client's integration
// ("K" or the Kelvin sign U+212A, a precomposed or a combining accent) is the client's own.
TEST(ClientSessionOwnershipTest, AStoredRecordsIntegrationInAnotherSpellingIsTheClientsOwn) {
    struct Case {
        const char* name;
        std::string client;
        std::string record;
        bool own;
    };
    const Case cases[] = {
        {"Kelvin sign in the client", "\u212Aiosk-site", "Kiosk-site", true},
        {"Kelvin sign in the record", "Kiosk-site", "\u212Aiosk-site", true},
        {"combining accent in the record", "caf\u00E9", "cafe\u0301", true},
        {"another integration", "Kiosk-site", "kiosk-site", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientHarness::Settings settings;
        settings.integrationId = c.client;
        ClientHarness h(settings);
        const auto refusal = h.onStrand([&, core = h.core] {
            return core->refusalOfStored("The stored session", h.service.origin(), c.record);
        });
        EXPECT_EQ(!refusal, c.own);
    }
}

// A client of service B on a store that keeps service A's session of the account: B starts its
// own, which is kept beside A's; each resumes its own; B's reset removes only B's.
TEST(ClientSessionOwnershipTest, EachServiceKeepsItsOwnSessionOfOneAccount) {
    ClientHarness a;
    ClientHarness b(ClientHarness::Settings{}, a.stores);
    b.createServiceSession(); // so that the two services' session ids differ
    const auto first = a.run(call<"startSession">(
        *a.core, VelmoraSessionStartInput{"Hello from A", {}, {}, {}, {}, {}, {}}));
    b.service.answerNext(200, R"({"ok":true})", "application/json", kResume);
    ASSERT_EQ(b.run(call<"resumeSession">(*b.core)), std::nullopt);
    const auto second = b.run(call<"startSession">(
        *b.core, VelmoraSessionStartInput{"Hello from B", {}, {}, {}, {}, {}, {}}));
    EXPECT_NE(first.sessionId, second.sessionId);
    EXPECT_EQ(a.run(a.stores.sessions->load("account-a")), a.asStored(first));
    EXPECT_FALSE(anyRequestCarries(b, first.sessionToken));
    EXPECT_FALSE(anyRequestCarries(a, second.sessionToken));

    auto laterA = a.makeCore(a.stores);
    auto laterB = b.makeCore(b.stores);
    EXPECT_EQ(a.spawnOn(*laterA, call<"resumeSession">(*laterA)).get(), first);
    EXPECT_EQ(b.spawnOn(*laterB, call<"resumeSession">(*laterB)).get(), second);

    b.run(call<"resetSession">(*b.core));
    EXPECT_EQ(a.run(a.stores.sessions->load("account-a")), a.asStored(first));
    auto afterReset = b.makeCore(b.stores);
    b.service.answerNext(200, R"({"ok":true})", "application/json", kResume);
    EXPECT_EQ(b.spawnOn(*afterReset, call<"resumeSession">(*afterReset)).get(), std::nullopt);
}

// Records queued through one spelling of the origin are sent through another.
TEST(ClientSessionOwnershipTest, PendingRecordsGoToTheSameOriginSpeltAnotherWay) {
    ClientHarness h;
    const std::string origin = respelt(h.service.origin(), true, true);
    const std::string startBody =
        R"({"idempotencyKey":"key-start-0000000001","integrationPublicId":"local-demo",)"
        R"("locale":"en","message":"Hello there","startedAt":"2026-01-01T00:00:00Z"})";
    h.run(h.stores.pendingSessionStarts->save(VelmoraPendingSessionStart{
        "account-a", "key-start-0000000001", Data(startBody.begin(), startBody.end()),
        VelmoraSessionStartInput{"Hello there", {}, {}, {}, {}, {}, {}}, "2026-01-01T00:00:00Z",
        origin, "local-demo"}));
    const auto session = h.run(call<"resumeSession">(*h.core));
    ASSERT_TRUE(session);
    EXPECT_EQ(h.run(h.stores.pendingSessionStarts->load("account-a")), std::nullopt);

    const std::string messageBody =
        R"({"idempotencyKey":"key-message-00000001","integrationPublicId":"local-demo",)"
        R"("locale":"en","message":"Queued earlier","startedAt":"2026-01-01T00:00:01Z"})";
    h.run(h.stores.outbox->save(VelmoraOutboxEntry{
        "key-message-00000001", "account-a", session->sessionId,
        Data(messageBody.begin(), messageBody.end()),
        VelmoraMessageInput{.text = "Queued earlier", .idempotencyKey = "key-message-00000001"},
        "2026-01-01T00:00:01Z", 0, origin, "local-demo"}));
    const auto flushed = h.run(call<"flushOutbox">(*h.core));
    ASSERT_EQ(flushed.size(), 1u);
    EXPECT_TRUE(h.run(h.stores.outbox->load()).empty());
}

// A client that looked and found no session, while another process of the same service then
// started and stored one: its own start would replace (and orphan) that one, so it is refused,
// and a resume finds the other's session.
TEST(ClientSessionOwnershipTest, StartOverASessionAnotherProcessStoredIsRefused) {
    TemporaryDirectory dir;
    ClientHarness h(ClientHarness::Settings{}, ClientStores::inFolder(dir.path()));
    auto other = h.makeCore(ClientStores::inFolder(dir.path()));
    h.service.answerNext(200, R"({"ok":true})", "application/json", kResume);
    ASSERT_EQ(h.run(call<"resumeSession">(*h.core)), std::nullopt);

    const auto theirs =
        h.spawnOn(*other, call<"startSession">(*other,
                                               VelmoraSessionStartInput{
                                                   "Hello from the other", {}, {}, {}, {}, {}, {}}))
            .get();
    const auto refusal = expectVelmoraError([&] {
        h.run(call<"startSession">(
            *h.core, VelmoraSessionStartInput{"Hello from this one", {}, {}, {}, {}, {}, {}}));
    });
    EXPECT_EQ(refusal.code(), VelmoraErrorCode::requestInProgress);
    std::size_t starts = 0;
    for (const auto& request : h.service.requests("POST", "/api/widget/v1/sessions"))
        starts += request.path == "/api/widget/v1/sessions";
    EXPECT_EQ(starts, 1u);
    EXPECT_EQ(h.run(h.stores.sessions->load("account-a")), h.asStored(theirs));
    EXPECT_EQ(h.run(h.stores.pendingSessionStarts->load("account-a")), std::nullopt);
    EXPECT_EQ(h.run(call<"resumeSession">(*h.core)), theirs);
}

} // namespace
} // namespace velmora::testing
