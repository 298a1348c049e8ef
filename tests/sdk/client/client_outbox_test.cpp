/*
 * Tests the client's outbox, where a message is stored before it is posted and removed once the
 * service accepts it. They cover storing, resending stored messages in a flush, dropping refused
 * ones, keeping ones whose fate is unknown, and races with session changes and resets.
 * `Conversation` builds a harness whose client has restored a service session and whose event
 * subscription is past its first event. The tests drive `sendMessage`, `flushOutbox` and
 * `resetSession` through it and check the events raised, the stored entries, the posts the service
 * recorded and the customer texts the service holds. `ControlledOutbox` wraps the memory outbox,
 * logging each write; atomic flags set from the test thread let a test fail, or hold at set
 * points, the saves and removals that run on the client's executor.
 */
#include "client_harness.hpp"

#include "client/outbox/outbox.hpp"

#include "detail/text/pattern.hpp"
#include "detail/time/date_time.hpp"
#include "support/temporary_directory.hpp"

#include <gtest/gtest.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

#include <atomic>
#include <mutex>

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;
using tools::FaultScope;

// Matches message posts under the sessions path, so `failNext`, `inject`, `answerNext` and
// `delayNext` affect only message posts and not the session calls. Unlike the scopes built in
// `keepInTheOutbox` and elsewhere, it gives no count.
const FaultScope kMessagePosts{"POST", "/api/widget/v1/sessions/"};

VelmoraMessageInput input(std::string text, std::optional<std::string> key = {}) {
    return VelmoraMessageInput{std::move(text), std::move(key), {}, {}, {}, {}};
}

// Takes the input by value and swaps in the metadata, so a case can be built inline from
// `input(...)`.
VelmoraMessageInput withMetadata(VelmoraMessageInput input, JSONValue::Object metadata) {
    input.metadata = std::move(metadata);
    return input;
}

// Blocks on each of the next `n` events in turn and returns their `describe` names, which the
// tests compare as whole lists. Asking for more events than are raised blocks, or fails, inside
// `nextEvent`.
std::vector<std::string> take(AsyncStream<VelmoraEvent>& stream, int n) {
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i)
        names.push_back(describe(ClientHarness::nextEvent(stream)));
    return names;
}

// Polls up to 1000 times with a 2 ms sleep, so it waits about two seconds at most, then asserts. A
// failed `ASSERT_TRUE` returns only from this function, so the calling test goes on running after
// it.
template <class Predicate> void waitUntil(Predicate done) {
    for (int i = 0; i < 1000 && !done(); ++i)
        std::this_thread::sleep_for(2ms);
    ASSERT_TRUE(done());
}

/// An in-memory outbox that logs its writes, and that a test can make fail or stall.
class ControlledOutbox : public VelmoraMemoryOutbox {
public:
    // When set, `remove` throws `outboxCorrupt` before reaching the memory store, so the entry
    // stays stored.
    std::atomic<bool> failRemovals{false};
    /// While set, a save waits for `landSave` before writing and for `finishSave` after.
    std::atomic<bool> stallSaves{false};
    // A four-step handshake for a stalled save: `saveStarted` tells the test the save is held
    // before writing, `landSave` lets the write happen, `saveLanded` says the entry is stored, and
    // `finishSave` lets the save return.
    std::atomic<bool> saveStarted{false}, landSave{false}, saveLanded{false}, finishSave{false};
    /// While set, a removal waits for `finishRemoval`.
    std::atomic<bool> stallRemovals{false};
    // `removeStarted` tells the test that a removal is held; `finishRemoval` lets it go on.
    std::atomic<bool> removeStarted{false}, finishRemoval{false};

    // Logs before stalling, so `writes()` shows every save the client began, in order, even one
    // still held.
    asio::awaitable<void> save(VelmoraOutboxEntry entry) override {
        log("save " + entry.id);
        if (stallSaves) {
            saveStarted = true;
            // Holding here, before the entry is written, lets a test run a reset while the save is
            // under way but nothing is yet stored.
            co_await waitFor(landSave);
        }
        co_await VelmoraMemoryOutbox::save(std::move(entry));
        // The flag is read a second time after the write, so clearing it while the save is held
        // skips the second wait.
        if (stallSaves) {
            saveLanded = true;
            co_await waitFor(finishSave);
        }
    }
    // The stall comes before the failure check, so a test can change the session while a removal
    // is pending and still choose whether that removal then fails.
    asio::awaitable<void> remove(std::string id) override {
        log("remove " + id);
        if (stallRemovals) {
            removeStarted = true;
            co_await waitFor(finishRemoval);
        }
        if (failRemovals) {
            throw VelmoraError(VelmoraErrorCode::outboxCorrupt, std::nullopt, std::nullopt,
                               "Velmora outbox storage could not be saved.");
        }
        // Only reached when `failRemovals` is clear; this is what actually takes the entry out of
        // the memory store.
        co_await VelmoraMemoryOutbox::remove(std::move(id));
    }
    /// While set, writing the accepted removals fails, as on a full disk.
    std::atomic<bool> failRemovalWrites{false};
    // Logs and, when not failing, returns without calling the memory store's version, so in these
    // tests the entries are taken out only by `remove`.
    asio::awaitable<void> writeAcceptedRemovals() override {
        log("write removals");
        if (failRemovalWrites) {
            // The detail carries a disk message that the flush test finds in the error the client
            // raises.
            throw VelmoraError(VelmoraErrorCode::outboxCorrupt,
                               "Velmora outbox storage could not be saved.")
                .withDetail("outbox.json: No space left on device");
        }
        co_return;
    }
    // Returns a copy taken under the lock, since `log` runs on the client's executor while the
    // test thread reads.
    std::vector<std::string> writes() {
        std::lock_guard lock(mutex_);
        return writes_;
    }

private:
    void log(std::string line) {
        std::lock_guard lock(mutex_);
        writes_.push_back(std::move(line));
    }
    // Polls the flag every 1 ms with a timer on the coroutine's own executor. The coroutine
    // suspends between checks instead of blocking the executor's thread, so other client work,
    // such as a reset or a restore, runs while a save or removal is held.
    static asio::awaitable<void> waitFor(const std::atomic<bool>& flag) {
        asio::steady_timer timer(co_await asio::this_coro::executor);
        while (!flag) {
            timer.expires_after(1ms);
            co_await timer.async_wait(asio::use_awaitable);
        }
    }

    std::mutex mutex_;
    std::vector<std::string> writes_;
};

// With assistant replies turned off, the service's message list holds only customer messages,
// which keeps the `customerTexts` lists exact.
ClientHarness::Settings quietService() {
    ClientHarness::Settings settings;
    settings.service.assistantDelay = std::nullopt; // only the customer's messages
    return settings;
}

/// The stores of a test whose outbox is `outbox`, with the others in memory.
ClientStores withOutbox(std::shared_ptr<VelmoraOutboxStore> outbox) {
    // The stores other than the outbox stay at their defaults, which the harness keeps in memory.
    ClientStores stores;
    stores.outbox = std::move(outbox);
    return stores;
}

/// A harness whose client holds a session, with a subscription past its first event.
struct Conversation {
    // `h` is declared before `session`, so it is built first and `session` can be created through
    // it. The constructor restores the session into the client, subscribes and drops the first
    // event, so `events(n)` starts with what the test itself causes.
    explicit Conversation(ClientHarness::Settings settings = quietService(),
                          ClientStores stores = {})
        : h(std::move(settings), std::move(stores)), session(h.createServiceSession()) {
        h.run(call<"restoreSession">(*h.core, session));
        stream.emplace(h.subscribe());
        take(*stream, 1);
    }
    std::vector<std::string> events(int n) { return take(*stream, n); }
    /// Sends a message for each key (its text is the key), each answered 503, so each stays in
    /// the outbox; the events they raise are taken.
    void keepInTheOutbox(const std::vector<std::string>& keys) {
        // One fault per key with a 503 status, so each send fails and its entry stays stored.
        h.service.failNext(
            503, std::nullopt, std::nullopt,
            FaultScope{"POST", "/api/widget/v1/sessions/", static_cast<int>(keys.size())});
        for (const auto& key : keys)
            EXPECT_THROW(h.run(call<"sendMessage">(*h.core, input(key, key))), VelmoraError);
        // Each kept send raises four events (sending, reconnecting and the error twice, as the
        // failed-send test checks), so three keys drain twelve.
        events(4 * static_cast<int>(keys.size()));
    }
    // Waits 100 ms for any event; true when none comes.
    bool quiet() { return !ClientHarness::hasEventWithin(*stream, 100ms); }
    // Reads the store directly, not through the client, so it shows what is stored regardless of
    // the client's state.
    std::vector<VelmoraOutboxEntry> outbox() { return h.run(h.stores.outbox->load()); }
    std::vector<tools::RecordedRequest> posts() {
        return h.service.requests("POST", "/api/widget/v1/sessions/");
    }
    /// The customer's texts as the service holds them, read behind the client's back.
    std::vector<std::string> customerTexts() {
        VelmoraHTTPRequest request;
        request.url = h.service.origin() + "/api/widget/v1/sessions/" + session.sessionId +
                      "/messages?integration=local-demo";
        request.headers = {{"Authorization", "Bearer host-token"},
                           {"x-velmora-client", "native-v1"},
                           {"x-velmora-session-token", session.sessionToken}};
        auto response = h.transport->send(request, asio::use_future).get();
        const std::string body(response.body.begin(), response.body.end());
        auto document = detail::parseJSON(body);
        if (!document.is_object() || !document.as_object().contains("messages")) {
            ADD_FAILURE() << body;
            return {};
        }
        std::vector<std::string> texts;
        for (const auto& message : document.at("messages").as_array()) {
            if (message.at("authorKind") == "customer")
                texts.emplace_back(message.at("bodyText").as_string());
        }
        return texts;
    }

    ClientHarness h;
    VelmoraSession session;
    std::optional<AsyncStream<VelmoraEvent>> stream;
};

// Checks the whole happy path: the trimmed text is stored under a fresh key, posted, accepted and
// then removed.
TEST(ClientOutboxTest, AcceptedMessageIsStoredFirstThenPostedAndRemoved) {
    auto outbox = std::make_shared<ControlledOutbox>();
    ClientStores stores;
    stores.outbox = outbox;
    auto settings = quietService();
    // The input has no turnstile token, so the one from the settings goes into the body.
    settings.turnstileToken = "config-turnstile";
    Conversation c(settings, stores);

    // The surrounding spaces and newline are trimmed, so `"  Hello there \n"` is posted and held
    // as `"Hello there"`.
    auto accepted = c.h.run(call<"sendMessage">(*c.h.core, input("  Hello there \n")));
    EXPECT_EQ(c.events(3), (std::vector<std::string>{"loading(sending-message)", "messageAccepted",
                                                     "loading(idle)"}));
    EXPECT_TRUE(c.quiet());
    EXPECT_EQ(accepted.sessionId, c.session.sessionId);
    EXPECT_EQ(accepted.conversationId, c.session.conversationId);
    EXPECT_EQ(accepted.status, "accepted");
    ASSERT_TRUE(accepted.messageId);
    // `onStrand` reads the client's state on its own strand; the id must be the one just accepted.
    EXPECT_EQ(c.h.onStrand([core = c.h.core] { return call<"currentCustomerMessageId">(*core); }),
              accepted.messageId);

    // A fresh key names the entry, the body and the header alike.
    auto posts = c.posts();
    ASSERT_EQ(posts.size(), 1u);
    auto key = posts[0].header("x-velmora-idempotency-key").value_or("");
    // The key must be an uppercase version-4 UUID: a `4` opens the third group and the fourth
    // group starts with 8, 9, A or B.
    static const detail::Pattern uuid(
        "[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    EXPECT_TRUE(uuid.matches(key)) << key;
    // Exactly one save and one remove, both under the posted key, in that order; a plain send logs
    // no write of removals.
    EXPECT_EQ(outbox->writes(), (std::vector<std::string>{"save " + key, "remove " + key}));
    EXPECT_TRUE(c.outbox().empty());
    EXPECT_EQ(posts[0].header("x-velmora-session-token"), c.session.sessionToken);
    const auto body = posts[0].bodyText();
    // 13 is the length of the `"startedAt":"` prefix, and 20 is the length of a UTC timestamp such
    // as `2026-01-02T03:04:05Z`.
    const auto startedAt = body.substr(body.find("\"startedAt\":\"") + 13, 20);
    EXPECT_TRUE(detail::parseInternetDateTime(startedAt, false)) << startedAt;
    // The keys appear in alphabetical order, so the body can be compared as a whole string once
    // the key and time are spliced in.
    EXPECT_EQ(body, R"({"idempotencyKey":")" + key +
                        R"(","integrationPublicId":"local-demo","locale":"en",)"
                        R"("message":"Hello there","startedAt":")" +
                        startedAt + R"(","turnstileToken":"config-turnstile"})");
    // The service listed `"Hello there"` before this send, so the one sent adds a second copy.
    EXPECT_EQ(c.customerTexts(), (std::vector<std::string>{"Hello there", "Hello there"}));
}

// Checks that the entry keeps the input as completed, with trimmed text, along with the exact
// bytes posted.
TEST(ClientOutboxTest, StoredEntryHoldsTheCompletedInputAndTheBytesSent) {
    auto settings = quietService();
    settings.turnstileToken = "config-turnstile";
    Conversation c(settings);
    VelmoraMessageInput given{
        " Hi \t",
        "given-key-00000001",
        "2026-01-02T03:04:05Z",
        std::map<std::string, JSONValue>{{"b", JSONValue("x")}, {"a", JSONValue(1.0)}},
        "Europe/Kyiv",
        "input-turnstile"};
    // A 503 keeps the entry, so it can be read back after the send fails.
    c.h.service.failNext(503, std::nullopt, std::nullopt, kMessagePosts);
    EXPECT_THROW(c.h.run(call<"sendMessage">(*c.h.core, given)), VelmoraError);

    auto entries = c.outbox();
    ASSERT_EQ(entries.size(), 1u);
    const auto& entry = entries[0];
    EXPECT_EQ(entry.id, "given-key-00000001");
    // `"account-a"` is the scope these tests expect the harness to use by default.
    EXPECT_EQ(entry.accountScope, "account-a");
    EXPECT_EQ(entry.sessionId, c.session.sessionId);
    EXPECT_EQ(entry.attempts, 0);
    EXPECT_TRUE(detail::parseInternetDateTime(entry.createdAt, false)) << entry.createdAt;
    auto completed = given;
    completed.text = "Hi";
    // Only the text differs from what was given: the key, time, metadata, zone and token are
    // stored unchanged.
    EXPECT_EQ(entry.input, completed);
    // The metadata keys come out sorted (`a` before `b`), the number 1.0 is written as `1`, the
    // slash in the zone is escaped as `\/`, and the input's turnstile token wins over the
    // configured one.
    const std::string expected =
        R"({"idempotencyKey":"given-key-00000001","integrationPublicId":"local-demo",)"
        R"("locale":"en","message":"Hi","metadata":{"a":1,"b":"x"},)"
        R"("startedAt":"2026-01-02T03:04:05Z","timeZone":"Europe\/Kyiv",)"
        R"("turnstileToken":"input-turnstile"})";
    EXPECT_EQ(std::string(entry.requestBody.begin(), entry.requestBody.end()), expected);
    // The bytes first posted equal the stored bytes, so a flush can resend them unchanged.
    EXPECT_EQ(c.posts().at(0).bodyText(), expected);
}

// Each case must fail with its exact error before any event, stored entry or request.
TEST(ClientOutboxTest, InvalidSendsFailBeforeAnythingIsStoredOrEmitted) {
    struct Case {
        bool withSession;
        VelmoraMessageInput input;
        VelmoraErrorCode code;
        std::string message;
    };
    // The blank text includes U+3000, the ideographic space, so trimming covers more than ASCII
    // whitespace. `short-key-15chr` has 15 characters, while the keys accepted in this file have
    // 18. The nested metadata is 501 levels deep.
    const Case cases[] = {
        {false, input("Hello"), VelmoraErrorCode::sessionExpired,
         "Start or resume a session first."},
        {true, input(" \n\t\u3000 "), VelmoraErrorCode::fieldInvalid, "Message text is required."},
        {true, input("Hello", "short-key-15chr"), VelmoraErrorCode::fieldInvalid,
         "Idempotency key is invalid."},
        {true, input("Hello", "key with spaces 0001"), VelmoraErrorCode::fieldInvalid,
         "Idempotency key is invalid."},
        {true, withMetadata(input("Hello"), nestedMetadata(501)), VelmoraErrorCode::fieldInvalid,
         "Metadata is nested too deeply."},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.message);
        // A fresh harness per case, so no state carries over between cases.
        ClientHarness h(quietService());
        if (test.withSession)
            h.run(call<"restoreSession">(*h.core, h.createServiceSession()));
        // Clears the session's own requests so the final check sees only what the send did.
        h.service.clearRequests();
        auto stream = h.subscribe();
        take(stream, 1);
        auto error = expectVelmoraError([&] { h.run(call<"sendMessage">(*h.core, test.input)); });
        EXPECT_EQ(error, VelmoraError(test.code, std::nullopt, std::nullopt, test.message));
        // No event at all, not even the `sending-message` loading state, so validation runs before
        // anything is announced.
        EXPECT_FALSE(ClientHarness::hasEventWithin(stream, 50ms));
        EXPECT_TRUE(h.run(h.stores.outbox->load()).empty());
        EXPECT_TRUE(h.service.requests().empty());
    }
}

// The entry is kept for a 503, a rate limit or `session_expired`, and dropped for a rejection or
// an idempotency conflict. The 400 with `session_expired` is kept, so the choice follows the error
// code, not the HTTP status.
TEST(ClientOutboxTest, FailedSendKeepsTheEntryOnlyWhenARetryCanSucceed) {
    struct Case {
        int status;
        std::optional<std::string> code;
        VelmoraErrorCode expected;
        bool kept;
    };
    const Case cases[] = {
        {503, std::nullopt, VelmoraErrorCode::http, true},
        {429, "rate_limited", VelmoraErrorCode::rateLimited, true},
        {400, "session_expired", VelmoraErrorCode::sessionExpired, true},
        {422, "message_rejected", VelmoraErrorCode::messageRejected, false},
        {409, "idempotency_conflict", VelmoraErrorCode::idempotencyConflict, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.status);
        Conversation c;
        c.h.service.failNext(test.status, test.code, std::nullopt, kMessagePosts);
        auto error =
            expectVelmoraError([&] { c.h.run(call<"sendMessage">(*c.h.core, input("Hello"))); });
        EXPECT_EQ(error.code(), test.expected);
        EXPECT_EQ(error.status(), test.status);

        // The name comes from the code's raw value; for `messageRejected` that is
        // `error(message-rejected)`, as later events show.
        const std::string name = "error(" + std::string(rawValue(test.expected)) + ")";
        // The send reports the failure, then the send operation as a whole reports it again.
        const auto expectedEvents =
            test.kept
                ? std::vector<std::string>{"loading(sending-message)", "loading(reconnecting)",
                                           name, name}
                : std::vector<std::string>{"loading(sending-message)", name, "loading(idle)", name};
        EXPECT_EQ(c.events(4), expectedEvents);
        EXPECT_TRUE(c.quiet());
        EXPECT_EQ(c.outbox().size(), test.kept ? 1u : 0u);
    }
}

TEST(ClientOutboxTest, FlushResendsTheStoredBytesInCreationOrderAndTheServiceKeepsEachOnce) {
    // The first post is stored by the service but answered with 503; the second fails before the
    // service stores it. Both stay queued.
    Conversation c;
    // The first message reaches the service but its answer is lost; the second does not.
    tools::Fault committedThenFailed;
    committedThenFailed.scope = kMessagePosts;
    committedThenFailed.action = tools::Fault::Action::fail;
    committedThenFailed.afterCommit = true;
    committedThenFailed.status = 503;
    // Both faults are queued for message posts; the injected one is expected to meet the first
    // post and `failNext` the second.
    c.h.service.inject(committedThenFailed);
    c.h.service.failNext(503, std::nullopt, std::nullopt, kMessagePosts);
    EXPECT_THROW(c.h.run(call<"sendMessage">(*c.h.core, input("First", "first-key-00000001"))),
                 VelmoraError);
    EXPECT_THROW(c.h.run(call<"sendMessage">(*c.h.core, input("Second", "second-key-0000001"))),
                 VelmoraError);
    // Two failed sends, four events each.
    c.events(8);
    auto stored = c.outbox();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].id, "first-key-00000001");
    EXPECT_EQ(stored[1].id, "second-key-0000001");
    // After a kept failure the client stays in `reconnecting` until a flush.
    EXPECT_EQ(c.h.onStrand([core = c.h.core] { return call<"currentLoadingState">(*core); }),
              VelmoraLoadingState::reconnecting);

    auto accepted = c.h.run(call<"flushOutbox">(*c.h.core));
    // The flush wraps each resend in its own sending and idle pair and ends with one more `idle`
    // of its own.
    EXPECT_EQ(c.events(8), (std::vector<std::string>{
                               "loading(flushing-outbox)", "loading(sending-message)",
                               "messageAccepted", "loading(idle)", "loading(sending-message)",
                               "messageAccepted", "loading(idle)", "loading(idle)"}));
    ASSERT_EQ(accepted.size(), 2u);
    EXPECT_TRUE(c.outbox().empty());

    auto posts = c.posts();
    // Two original posts plus two resends. Each resend at index `i + 2` repeats the bytes and key
    // of post `i`.
    ASSERT_EQ(posts.size(), 4u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(posts[i + 2].body, stored[i].requestBody);
        EXPECT_EQ(posts[i + 2].body, posts[i].body);
        EXPECT_EQ(posts[i + 2].header("x-velmora-idempotency-key"), stored[i].id);
    }
    // `"First"` appears once although it was posted twice: the resend carried the same key, so the
    // service kept it once.
    EXPECT_EQ(c.customerTexts(), (std::vector<std::string>{"Hello there", "First", "Second"}));
    EXPECT_EQ(c.h.onStrand([core = c.h.core] { return call<"currentCustomerMessageId">(*core); }),
              accepted[1].messageId);
}

TEST(ClientOutboxTest, FlushDropsRefusedEntriesAndStopsAtARetryableFailure) {
    Conversation c;
    // Three entries, a, b and c, wait in creation order.
    c.keepInTheOutbox({"key-a-000000000001", "key-b-000000000001", "key-c-000000000001"});

    // a meets the 422 and is dropped; b meets the 503, which stops the flush with b and c still
    // stored and nothing accepted.
    c.h.service.failNext(422, "message_rejected", std::nullopt, kMessagePosts);
    c.h.service.failNext(503, std::nullopt, std::nullopt, kMessagePosts);
    auto accepted = c.h.run(call<"flushOutbox">(*c.h.core));
    EXPECT_TRUE(accepted.empty());
    // The rejection is told twice, once by the send and once by the flush, with `idle` between;
    // the 503 brings `reconnecting` and a single `error(http)`, then the flush ends idle.
    EXPECT_EQ(c.events(9),
              (std::vector<std::string>{"loading(flushing-outbox)", "loading(sending-message)",
                                        "error(message-rejected)", "loading(idle)",
                                        "error(message-rejected)", "loading(sending-message)",
                                        "loading(reconnecting)", "error(http)", "loading(idle)"}));
    EXPECT_TRUE(c.quiet());
    auto left = c.outbox();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].id, "key-b-000000000001");
    EXPECT_EQ(left[1].id, "key-c-000000000001");

    // With no faults left, the next flush sends both remaining entries.
    EXPECT_EQ(c.h.run(call<"flushOutbox">(*c.h.core)).size(), 2u);
    EXPECT_TRUE(c.outbox().empty());
    EXPECT_EQ(c.customerTexts(), (std::vector<std::string>{"Hello there", "key-b-000000000001",
                                                           "key-c-000000000001"}));
}

TEST(ClientOutboxTest, FlushNamesEachMessageItGivesUpBesideItsRefusal) {
    Conversation c;
    c.keepInTheOutbox({"key-a-000000000001", "key-b-000000000001", "key-c-000000000001"});

    // a meets a 400 `bad_request`; b meets a 200 whose body carries `message_rejected` and is
    // still treated as a refusal. Both are dropped, and only c is accepted.
    c.h.service.failNext(400, "bad_request", std::nullopt, kMessagePosts);
    c.h.service.failNext(200, "message_rejected", std::nullopt, kMessagePosts);
    const auto accepted = c.h.run(call<"flushOutbox">(*c.h.core));
    ASSERT_EQ(accepted.size(), 1u);
    // Each refusal is told by the send, then by the flush, which names the message it dropped.
    std::vector<std::pair<std::string, std::optional<std::string>>> told;
    // Collects only error events, skipping the loading and acceptance events, until two refusals
    // have each been told twice.
    while (told.size() < 4) {
        const auto event = ClientHarness::nextEvent(*c.stream);
        if (const auto* error = std::get_if<event::error>(&event)) {
            told.emplace_back(error->value.message(), error->droppedMessage
                                                          ? std::optional(error->droppedMessage->id)
                                                          : std::nullopt);
            if (error->droppedMessage) {
                // `keepInTheOutbox` used each key as its text, so the dropped entry's text equals
                // its id.
                EXPECT_EQ(error->droppedMessage->input.text, error->droppedMessage->id);
                EXPECT_EQ(error->droppedMessage->sessionId, c.session.sessionId);
            }
        }
    }
    using Told = std::pair<std::string, std::optional<std::string>>;
    // The first telling of each refusal comes from the send and names no message; the second comes
    // from the flush and names the dropped entry.
    EXPECT_EQ(told, (std::vector<Told>{{"bad_request", std::nullopt},
                                       {"bad_request", "key-a-000000000001"},
                                       {"message_rejected", std::nullopt},
                                       {"message_rejected", "key-b-000000000001"}}));
    EXPECT_TRUE(c.outbox().empty());
    EXPECT_EQ(c.customerTexts(), (std::vector<std::string>{"Hello there", "key-c-000000000001"}));
}

// An answer with a success status that cannot be read comes after the service acted on the
// message: the message stays stored, as after a connection lost once the request was out, the
// caller hears where it is, and a flush sends it again under its key: the service keeps it once.
// An answer that reads as a refusal is one, whatever its status.
TEST(ClientOutboxTest, AnUnreadableAnswerKeepsTheMessageTheServiceMayHold) {
    struct Case {
        const char* name;
        tools::Fault fault;
        VelmoraErrorCode code;
        bool kept;
    };
    // Every fault is applied after the service has stored the message and answers with status 200.
    // They differ only in what the answer carries.
    const auto committedThen = [](tools::Fault::Action action, std::string body) {
        tools::Fault fault;
        fault.scope = kMessagePosts;
        fault.action = action;
        fault.afterCommit = true;
        fault.status = 200;
        fault.body = std::move(body);
        fault.bytes = 2 * 1024 * 1024;
        return fault;
    };
    // Bodies that are not JSON, JSON of another shape, or too large are kept as unknown outcomes;
    // a body that reads as a refusal drops the entry.
    const Case cases[] = {
        {"not JSON", committedThen(tools::Fault::Action::answer, "<html>ok</html>"),
         VelmoraErrorCode::http, true},
        {"another shape", committedThen(tools::Fault::Action::answer, R"({"ok":true,"id":7})"),
         VelmoraErrorCode::http, true},
        {"too long", committedThen(tools::Fault::Action::oversize, ""),
         VelmoraErrorCode::payloadTooLarge, true},
        {"a refusal",
         committedThen(tools::Fault::Action::answer,
                       R"({"ok":false,"error":{"code":"message_rejected"}})"),
         VelmoraErrorCode::messageRejected, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Conversation c;
        c.h.service.inject(test.fault);
        const auto error = expectVelmoraError(
            [&] { c.h.run(call<"sendMessage">(*c.h.core, input("Held", "held-key-000000001"))); });
        EXPECT_EQ(error.code(), test.code);
        EXPECT_EQ(error.status(), 200);
        // Only a kept message carries the detail telling the caller that the service may hold it.
        EXPECT_EQ(error.detail(), test.kept
                                      ? std::optional(std::string(detail::Outbox::kMayHoldMessage))
                                      : std::nullopt);
        const std::string name = "error(" + std::string(rawValue(test.code)) + ")";
        EXPECT_EQ(c.events(4), test.kept
                                   ? (std::vector<std::string>{"loading(sending-message)",
                                                               "loading(reconnecting)", name, name})
                                   : (std::vector<std::string>{"loading(sending-message)", name,
                                                               "loading(idle)", name}));
        EXPECT_EQ(c.outbox().size(), test.kept ? 1u : 0u);
        if (!test.kept)
            continue;
        // The same fault in a flush stops it at the message, which stays for the next one.
        c.h.service.inject(test.fault);
        EXPECT_TRUE(c.h.run(call<"flushOutbox">(*c.h.core)).empty());
        EXPECT_EQ(c.outbox().size(), 1u);
        EXPECT_EQ(c.h.run(call<"flushOutbox">(*c.h.core)).size(), 1u);
        EXPECT_TRUE(c.outbox().empty());
        // `"Held"` appears once: the service stored it on the faulted post and recognised the
        // resend by its key.
        EXPECT_EQ(c.customerTexts(), (std::vector<std::string>{"Hello there", "Held"}));
    }
}

TEST(ClientOutboxTest, AnAcceptanceNamingAnotherSessionKeepsTheMessageForSendAndFlushAlike) {
    // Such an answer says nothing of where the visitor's message is: the send and the flush both
    // keep it queued, as after a lost answer, and a later flush sends it again under its key.
    const std::string error = "error(http)";
    for (const bool flushed : {false, true}) {
        SCOPED_TRACE(flushed ? "flush" : "send");
        Conversation c;
        // Reads the client's last customer message id on its strand, to show that the foreign
        // acceptance did not change it.
        const auto lastMessage = [&] {
            return c.h.onStrand(
                [core = c.h.core] { return call<"currentCustomerMessageId">(*core); });
        };
        const auto visitorsLast = lastMessage();
        const auto otherSessions = [&] {
            // An otherwise well-formed acceptance whose session, conversation and message ids all
            // belong elsewhere.
            c.h.service.answerNext(200,
                                   R"({"ok":true,"sessionId":"s_other","conversationId":"c_other",)"
                                   R"("messageId":"m_other","status":"accepted"})",
                                   "application/json", kMessagePosts);
        };
        if (flushed) {
            // Two messages wait in the outbox; the first is answered for another session.
            c.keepInTheOutbox({"key-a-000000000001", "key-b-000000000001"});
            otherSessions();
            EXPECT_TRUE(c.h.run(call<"flushOutbox">(*c.h.core)).empty());
            // The flush stops at the first entry with a single `error(http)` and ends idle,
            // accepting nothing.
            EXPECT_EQ(c.events(5), (std::vector<std::string>{
                                       "loading(flushing-outbox)", "loading(sending-message)",
                                       "loading(reconnecting)", error, "loading(idle)"}));
        } else {
            otherSessions();
            const auto refusal = expectVelmoraError([&] {
                c.h.run(call<"sendMessage">(*c.h.core,
                                            input("key-a-000000000001", "key-a-000000000001")));
            });
            // The send reports status 200 with this message and keeps the entry, as after a lost
            // answer.
            EXPECT_EQ(refusal, VelmoraError(VelmoraErrorCode::http, 200, std::nullopt,
                                            "Velmora answered for another session."));
            EXPECT_EQ(c.events(4),
                      (std::vector<std::string>{"loading(sending-message)", "loading(reconnecting)",
                                                error, error}));
        }
        EXPECT_TRUE(c.quiet());
        // In the flush case both entries remain, and the first is still the one that met the
        // foreign answer.
        EXPECT_EQ(c.outbox().size(), flushed ? 2u : 1u);
        EXPECT_EQ(c.outbox().front().id, "key-a-000000000001");
        EXPECT_EQ(lastMessage(), visitorsLast);

        // Without the fault, a flush sends everything queued: one entry in the send case, two in
        // the flush case.
        EXPECT_EQ(c.h.run(call<"flushOutbox">(*c.h.core)).size(), flushed ? 2u : 1u);
        EXPECT_TRUE(c.outbox().empty());
        auto texts = std::vector<std::string>{"Hello there", "key-a-000000000001"};
        if (flushed)
            texts.push_back("key-b-000000000001");
        EXPECT_EQ(c.customerTexts(), texts);
    }
}

TEST(ClientOutboxTest, FlushSendsOnlyThisScopeAndRefusesAnotherSessionsEntry) {
    Conversation c;
    // Builds an entry by hand with a `{}` body and a fixed creation time, with no service
    // recorded.
    auto entry = [&](std::string id, std::string scope, std::string sessionId) {
        return VelmoraOutboxEntry{
            id, scope, sessionId, Data{'{', '}'}, input("x"), "2026-01-01T00:00:00Z", 0};
    };
    // One entry belongs to another account scope; the other shares this scope but names an old
    // session.
    c.h.run(c.h.stores.outbox->save(entry("other-scope-000001", "account-b", "s_other")));
    c.h.run(c.h.stores.outbox->save(entry("old-session-000001", "account-a", "s_old")));
    // Clears earlier requests so the emptiness check at the end covers only the flushes.
    c.h.service.clearRequests();

    // The same-scope entry of another session stops the flush with an error and no event, and
    // nothing is removed.
    auto error = expectVelmoraError([&] { c.h.run(call<"flushOutbox">(*c.h.core)); });
    EXPECT_EQ(error, VelmoraError(VelmoraErrorCode::sessionExpired, std::nullopt, std::nullopt,
                                  "The queued message belongs to a different session."));
    EXPECT_TRUE(c.quiet());
    EXPECT_EQ(c.outbox().size(), 2u);

    c.h.run(c.h.stores.outbox->remove("old-session-000001"));
    // With only the other scope's entry left, the flush sends nothing, raises just its loading
    // pair, and leaves the entry stored.
    EXPECT_TRUE(c.h.run(call<"flushOutbox">(*c.h.core)).empty());
    EXPECT_EQ(c.events(2), (std::vector<std::string>{"loading(flushing-outbox)", "loading(idle)"}));
    EXPECT_EQ(c.outbox().size(), 1u);
    EXPECT_TRUE(c.h.service.requests().empty());

    // Without a session there is nothing to do, and nothing is said.
    ClientHarness bare;
    auto stream = bare.subscribe();
    take(stream, 1);
    EXPECT_TRUE(bare.run(call<"flushOutbox">(*bare.core)).empty());
    EXPECT_FALSE(ClientHarness::hasEventWithin(stream, 50ms));
}

// An account scope is a text: a client sends, and its reset removes, what was queued under
// another spelling of its scope, in the memory stores and the files alike.
TEST(ClientOutboxTest, FlushAndResetTakeTheEntriesOfTheirScopeInEverySpelling) {
    struct Case {
        const char* configured;
        const char* stored;
        bool inFiles;
    };
    // The same word written once with the precomposed é (U+00E9) and once as e followed by the
    // combining acute accent (U+0301).
    const std::string composed = "Caf\u00e9", decomposed = "Cafe\u0301";
    const Case cases[] = {
        {composed.c_str(), decomposed.c_str(), false},
        {decomposed.c_str(), composed.c_str(), false},
        {composed.c_str(), decomposed.c_str(), true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.configured) + (test.inFiles ? " in files" : " in memory"));
        TemporaryDirectory folder;
        auto settings = quietService();
        settings.accountScope = test.configured;
        // `h.core` is built with the configured spelling; the settings are then changed so that
        // `writer`, made next over the same stores, uses the other spelling.
        ClientHarness h(settings,
                        test.inFiles ? ClientStores::inFolder(folder.path()) : ClientStores{});
        // A client of the other spelling queues a message after a 503.
        h.settings.accountScope = test.stored;
        const auto writer = h.makeCore(h.stores);
        const auto session = h.createServiceSession();
        // `spawnOn(...).get()` runs the call on the writer's executor and blocks until it ends.
        h.spawnOn(*writer, call<"restoreSession">(*writer, session)).get();
        // Each call makes one send from the writer fail with 503, so exactly one entry is queued
        // under the writer's spelling.
        const auto queue = [&](const char* key) {
            h.service.failNext(503, std::nullopt, std::nullopt, kMessagePosts);
            EXPECT_THROW(h.spawnOn(*writer, call<"sendMessage">(*writer, input(key, key))).get(),
                         VelmoraError);
            ASSERT_EQ(h.run(h.stores.outbox->load()).size(), 1u);
        };
        queue("sent-key-000000001");

        // The client of the configured spelling resumes the session the writer restored, from the
        // shared stores.
        const auto resumed = h.run(call<"resumeSession">(*h.core));
        ASSERT_TRUE(resumed);
        EXPECT_EQ(resumed->sessionId, session.sessionId);
        // The flush finds and sends the entry queued under the other spelling.
        EXPECT_EQ(h.run(call<"flushOutbox">(*h.core)).size(), 1u);
        EXPECT_TRUE(h.run(h.stores.outbox->load()).empty());

        queue("swept-key-00000001");
        // The reset also removes an entry queued under the other spelling.
        h.run(call<"resetSession">(*h.core));
        EXPECT_TRUE(h.run(h.stores.outbox->load()).empty());
    }
}

// What was queued against another service (a staging origin, another integration) is never
// sent here: it stays stored and the error names whose it is. Entries written before the
// service was recorded are sent as they always were.
TEST(ClientOutboxTest, FlushSendsOnlyWhatWasQueuedForThisService) {
    Conversation c;
    // The count of 2 makes both sends fail, so both entries are stored with the service they were
    // queued for.
    c.h.service.failNext(503, std::nullopt, std::nullopt,
                         FaultScope{"POST", "/api/widget/v1/sessions/", 2});
    EXPECT_THROW(c.h.run(call<"sendMessage">(*c.h.core, input("Mine", "mine-key-000000001"))),
                 VelmoraError);
    EXPECT_THROW(c.h.run(call<"sendMessage">(*c.h.core, input("Older", "older-key-00000001"))),
                 VelmoraError);
    c.events(8);
    auto stored = c.outbox();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].apiOrigin, c.h.service.origin());
    EXPECT_EQ(stored[0].integrationId, "local-demo");

    auto older = stored[1];
    // Clearing both fields turns this entry into one written before the service was recorded;
    // saving it again under the same id replaces the stored one.
    older.apiOrigin.reset();
    older.integrationId.reset();
    c.h.run(c.h.stores.outbox->save(older));
    auto staging = stored[0];
    // Copies of the first entry under new ids, one pointing at another origin and one at another
    // integration.
    staging.id = "staging-key-000001";
    staging.apiOrigin = "https://staging.example.com";
    auto otherIntegration = stored[0];
    otherIntegration.id = "other-int-key-0001";
    otherIntegration.integrationId = "web-2";
    c.h.run(c.h.stores.outbox->save(staging));
    c.h.run(c.h.stores.outbox->save(otherIntegration));

    // The first entry and the one without a recorded service are sent; the staging and
    // other-integration entries are not.
    const auto accepted = c.h.run(call<"flushOutbox">(*c.h.core));
    ASSERT_EQ(accepted.size(), 2u);
    // The error naming the foreign origin is the first event after the drained sends.
    const auto said = ClientHarness::nextEvent(*c.stream);
    ASSERT_TRUE(std::holds_alternative<event::error>(said)) << describe(said);
    const auto& error = std::get<event::error>(said).value;
    EXPECT_EQ(error.code(), VelmoraErrorCode::invalidConfig);
    EXPECT_NE(error.message().find("https://staging.example.com"), std::string::npos)
        << error.message();
    EXPECT_EQ(c.customerTexts(), (std::vector<std::string>{"Hello there", "Mine", "Older"}));
    std::vector<std::string> left;
    for (const auto& entry : c.outbox())
        left.push_back(entry.id);
    // The two foreign entries remain, in the order they were saved.
    EXPECT_EQ(left, (std::vector<std::string>{"staging-key-000001", "other-int-key-0001"}));
}

TEST(ClientOutboxTest, FlushLeavesTheRestUnsentOnceTheSessionChanges) {
    auto outbox = std::make_shared<ControlledOutbox>();
    Conversation c(quietService(), withOutbox(outbox));
    c.h.service.failNext(503, std::nullopt, std::nullopt,
                         FaultScope{"POST", "/api/widget/v1/sessions/", 2});
    EXPECT_THROW(c.h.run(call<"sendMessage">(*c.h.core, input("First", "first-key-00000001"))),
                 VelmoraError);
    EXPECT_THROW(c.h.run(call<"sendMessage">(*c.h.core, input("Second", "second-key-0000001"))),
                 VelmoraError);

    // The first entry is accepted; while its removal is under way another session takes over.
    outbox->stallRemovals = true;
    auto flush = c.h.spawn(call<"flushOutbox">(*c.h.core));
    waitUntil([&] { return outbox->removeStarted.load(); });
    const VelmoraSession other{"s_elsewhere", std::nullopt, "token-elsewhere"};
    // The restore is spawned, not awaited, because the flush is still running on the client.
    auto restore = c.h.spawn(call<"restoreSession">(*c.h.core, other));
    // Waits until the client's current session is the new one before letting the removal finish.
    waitUntil([&] {
        return c.h.onStrand([core = c.h.core] { return call<"currentSession">(*core); }) == other;
    });
    // Releasing the held removal lets the flush go on; it then finds the session changed and
    // leaves the second entry unsent.
    outbox->finishRemoval = true;
    outbox->stallRemovals = false;

    auto error = expectVelmoraError([&] { flush.get(); });
    EXPECT_EQ(error, VelmoraError(VelmoraErrorCode::sessionExpired, std::nullopt, std::nullopt,
                                  "The session changed before the message was sent."));
    EXPECT_THROW(restore.get(), VelmoraError); // the service does not know that session
    // Only the first message reached the service.
    EXPECT_EQ(c.customerTexts(), (std::vector<std::string>{"Hello there", "First"}));
    auto left = c.outbox();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].id, "second-key-0000001");
}

TEST(ClientOutboxTest, SecondMutationWhileASendIsInFlightIsRefused) {
    Conversation c;
    // Long enough that both refusals come while the first is still in flight, even on a
    // loaded machine under a sanitizer.
    c.h.service.delayNext(3000ms, kMessagePosts);
    auto first = c.h.spawn(call<"sendMessage">(*c.h.core, input("First")));
    waitUntil([&] { return c.posts().size() == 1; });

    const VelmoraError busy(VelmoraErrorCode::requestInProgress, std::nullopt, std::nullopt,
                            "Another mutation is in progress.");
    // Both the second send and a flush are refused while the first send is in flight, and neither
    // raises an event, as the three events after the first send show.
    EXPECT_EQ(expectVelmoraError([&] { c.h.run(call<"sendMessage">(*c.h.core, input("Second"))); }),
              busy);
    EXPECT_EQ(expectVelmoraError([&] { c.h.run(call<"flushOutbox">(*c.h.core)); }), busy);
    EXPECT_EQ(first.get().status, "accepted");
    EXPECT_EQ(c.events(3), (std::vector<std::string>{"loading(sending-message)", "messageAccepted",
                                                     "loading(idle)"}));
    // Once the first send has ended, a new send goes through.
    EXPECT_NO_THROW(c.h.run(call<"sendMessage">(*c.h.core, input("Third"))));
}

TEST(ClientOutboxTest, ResetDuringASendEndsItQuietlyAndLeavesNoEntry) {
    Conversation c;
    // The post is held for 2 s so the reset lands while it is in flight.
    c.h.service.delayNext(2000ms, kMessagePosts);
    auto send = c.h.spawn(call<"sendMessage">(*c.h.core, input("Hello")));
    waitUntil([&] { return c.posts().size() == 1; });
    c.h.run(call<"resetSession">(*c.h.core));

    auto error = expectVelmoraError([&] { send.get(); });
    EXPECT_EQ(error, VelmoraError(VelmoraErrorCode::sessionExpired, std::nullopt, std::nullopt,
                                  "The session changed while the request was in flight."));
    // Between the loading states of the send, only `sessionCleared` is raised: no error event and
    // no `messageAccepted`.
    EXPECT_EQ(c.events(3), (std::vector<std::string>{"loading(sending-message)", "sessionCleared",
                                                     "loading(idle)"}));
    EXPECT_TRUE(c.quiet());
    // The entry saved before the post is gone after the reset.
    EXPECT_TRUE(c.outbox().empty());
}

TEST(ClientOutboxTest, ResetRacingTheOutboxWriteLeavesNoEntryBehind) {
    auto outbox = std::make_shared<ControlledOutbox>();
    Conversation c(quietService(), withOutbox(outbox));
    // The send will hold before writing its entry, so the reset starts while nothing is stored
    // yet.
    outbox->stallSaves = true;
    auto send = c.h.spawn(call<"sendMessage">(*c.h.core, input("Hello", "racing-key-0000001")));
    waitUntil([&] { return outbox->saveStarted.load(); });
    auto reset = c.h.spawn(call<"resetSession">(*c.h.core));
    EXPECT_EQ(c.events(1), std::vector<std::string>{"sessionCleared"});
    // Give a sweep that does not wait for the write every chance to finish first.
    reset.wait_for(200ms);
    outbox->landSave = true;
    // Lets the entry be written, then waits until it is stored while the save is still held.
    waitUntil([&] { return outbox->saveLanded.load(); });
    reset.wait_for(200ms);
    // Once a reset is over, nothing of the scope is stored, whatever was in flight.
    if (reset.wait_for(0ms) == std::future_status::ready)
        EXPECT_TRUE(c.outbox().empty());
    outbox->finishSave = true;
    // `reset.get()` waits for the reset and rethrows any failure; by then the store must be empty
    // whichever way the race went.
    reset.get();
    EXPECT_TRUE(c.outbox().empty());

    auto error = expectVelmoraError([&] { send.get(); });
    // The send learns of the reset only after its save, and never posts.
    EXPECT_EQ(error.message(), "The session changed before the message was sent.");
    EXPECT_EQ(c.events(1), std::vector<std::string>{"loading(idle)"});
    EXPECT_TRUE(c.quiet());
    EXPECT_TRUE(c.posts().empty());
}

TEST(ClientOutboxTest, AcceptedMessageWhoseEntryCannotBeRemovedIsStillSent) {
    auto outbox = std::make_shared<ControlledOutbox>();
    Conversation c(quietService(), withOutbox(outbox));
    // Every removal throws, so the accepted message's entry cannot be taken out.
    outbox->failRemovals = true;

    auto accepted =
        c.h.run(call<"sendMessage">(*c.h.core, input("Only once", "removal-key-000001")));
    // The send still succeeds, and the failed removal is reported as `outbox-corrupt` between the
    // acceptance and `idle`.
    EXPECT_EQ(c.events(4), (std::vector<std::string>{"loading(sending-message)", "messageAccepted",
                                                     "error(outbox-corrupt)", "loading(idle)"}));
    EXPECT_TRUE(c.quiet());
    ASSERT_EQ(c.outbox().size(), 1u);

    // The entry left behind goes again under its own key: the service knows it already.
    outbox->failRemovals = false;
    auto flushed = c.h.run(call<"flushOutbox">(*c.h.core));
    ASSERT_EQ(flushed.size(), 1u);
    // The resend under the same key gets the same acceptance, compared field by field with the
    // first.
    EXPECT_EQ(flushed[0], accepted);
    EXPECT_TRUE(c.outbox().empty());
    EXPECT_EQ(c.customerTexts(), (std::vector<std::string>{"Hello there", "Only once"}));
}

// The removals of what a flush sent are written together as it ends; when that write fails the
// flush still returns what was accepted, and says that the entries stay stored and will be
// recognised as repeats when they go again.
TEST(ClientOutboxTest, FlushWritesTheAcceptedRemovalsAsItEndsAndTellsWhenTheyStayStored) {
    auto outbox = std::make_shared<ControlledOutbox>();
    Conversation c(quietService(), withOutbox(outbox));
    c.h.service.failNext(503, std::nullopt, std::nullopt,
                         FaultScope{"POST", "/api/widget/v1/sessions/", 2});
    // The count of 2 makes both sends fail, so two entries wait.
    for (const char* key : {"kept-a-00000000001", "kept-b-00000000001"})
        EXPECT_THROW(c.h.run(call<"sendMessage">(*c.h.core, input(key, key))), VelmoraError);
    c.events(8);

    outbox->failRemovalWrites = true;
    // The flush still returns both acceptances although writing the removals fails.
    EXPECT_EQ(c.h.run(call<"flushOutbox">(*c.h.core)).size(), 2u);
    EXPECT_EQ(c.events(7), (std::vector<std::string>{"loading(flushing-outbox)",
                                                     "loading(sending-message)", "messageAccepted",
                                                     "loading(idle)", "loading(sending-message)",
                                                     "messageAccepted", "loading(idle)"}));
    // After the seven events of the two resends comes a single error for the failed write, then
    // the flush's closing `idle`.
    const auto told = ClientHarness::nextEvent(*c.stream);
    const auto* error = std::get_if<event::error>(&told);
    ASSERT_NE(error, nullptr) << describe(told);
    EXPECT_EQ(error->value.code(), VelmoraErrorCode::outboxCorrupt);
    EXPECT_EQ(error->value.message(), detail::Outbox::kSentButKept);
    ASSERT_TRUE(error->value.detail());
    EXPECT_NE(error->value.detail()->find("No space left on device"), std::string::npos);
    EXPECT_EQ(c.events(1), (std::vector<std::string>{"loading(idle)"}));
    EXPECT_TRUE(c.quiet());
    const auto writes = outbox->writes();
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.back(), "write removals");
    // The removals are written once, as the last write of the flush, not once per accepted
    // message.
    EXPECT_EQ(std::count(writes.begin(), writes.end(), "write removals"), 1);

    // With nothing left to send and the write working, the flush is quiet about it.
    outbox->failRemovalWrites = false;
    // Each `remove` succeeded here, so the second flush finds nothing queued and raises only its
    // loading pair.
    EXPECT_TRUE(c.h.run(call<"flushOutbox">(*c.h.core)).empty());
    EXPECT_EQ(c.events(2), (std::vector<std::string>{"loading(flushing-outbox)", "loading(idle)"}));
    EXPECT_TRUE(c.quiet());
}

} // namespace
} // namespace velmora::testing
