/*
 * Checks the client's request pipeline from the outside through the test harness: how error
 * answers become VelmoraError values, which headers and query text go out, which tokens are
 * refused before any connection, how large an answer may be, how long a request may last, what a
 * network failure reports, and what happens when a caller cancels. Most tests drive the fake
 * service with one-shot faults and then inspect the requests it saw. RecordingTransport and
 * recordRequests let a test see the timeout and size fields the core puts on each outgoing
 * request. recordRequests must replace the harness's core before any request is sent, because
 * earlier requests went through the old core's transport and are not recorded.
 */
#include "client_harness.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

namespace velmora::testing {
namespace {

using tools::FaultScope;

// One row of the envelope table: the status, body and content type the fake service answers with
// next, and the exact error that loading the widget appearance must then throw.
struct EnvelopeCase {
    const char* name;
    int status;
    std::string body;
    std::string contentType;
    VelmoraError expected;
};

// Argument order is code, HTTP status, retry-after seconds, message; a missing status stands for
// an error raised without any HTTP answer, as in the token and network cases.
VelmoraError err(VelmoraErrorCode code, std::optional<std::int64_t> status,
                 std::optional<std::int64_t> retry, std::string message) {
    return VelmoraError(code, status, retry, std::move(message));
}

// A known code in the envelope picks its own error code; an unknown code, including one differing
// only in letter case, becomes a plain http error carrying the code text. The answer's status is
// kept even when it is 2xx.
TEST(ClientPipelineTest, ErrorAnswersBecomeTheirVelmoraErrors) {
    using C = VelmoraErrorCode;
    const std::string json = "application/json";
    // For example, the 429 row with retryAfterSeconds 1.5 expects http, no retry and the generic
    // sentence rather than rateLimited, so a malformed member voids the whole envelope. A 204 or
    // ok:true body without the expected fields instead reports an invalid response shape.
    const EnvelopeCase cases[] = {
        {"ok false inside a 2xx", 200,
         R"({"ok":false,"error":{"code":"rate_limited","retryAfterSeconds":30}})", json,
         err(C::rateLimited, 200, 30, "rate_limited")},
        {"unknown code keeps its text", 400, R"({"ok":false,"error":{"code":"teapot"}})", json,
         err(C::http, 400, std::nullopt, "teapot")},
        {"code differing in case is unknown", 400, R"({"error":{"code":"Rate_Limited"}})", json,
         err(C::http, 400, std::nullopt, "Rate_Limited")},
        {"fractional retry voids the envelope", 429,
         R"({"error":{"code":"rate_limited","retryAfterSeconds":1.5}})", json,
         err(C::http, 429, std::nullopt, "Velmora request failed.")},
        {"negative retry taken as is", 503, R"({"error":{"code":"x","retryAfterSeconds":-5}})",
         json, err(C::http, 503, -5, "x")},
        {"no code", 500, R"({"error":{"retryAfterSeconds":2}})", json,
         err(C::http, 500, 2, "Velmora request failed.")},
        {"empty code", 400, R"({"error":{"code":""}})", json, err(C::http, 400, std::nullopt, "")},
        {"no error member", 200, R"({"ok":false})", json,
         err(C::http, 200, std::nullopt, "Velmora request failed.")},
        {"conflict", 409, R"({"ok":false,"error":{"code":"idempotency_conflict"}})", json,
         err(C::idempotencyConflict, 409, std::nullopt, "idempotency_conflict")},
        {"404 not JSON", 404, "<html>gone</html>", "text/html",
         err(C::http, 404, std::nullopt, "Velmora request failed.")},
        {"503 empty", 503, "", "", err(C::http, 503, std::nullopt, "Velmora request failed.")},
        {"204 empty", 204, "", "",
         err(C::http, 204, std::nullopt, "Velmora returned an invalid response shape.")},
        {"ok true but missing fields", 200, R"({"ok":true})", json,
         err(C::http, 200, std::nullopt, "Velmora returned an invalid response shape.")},
    };
    // One harness serves every row; each row queues its answer just before the call that consumes
    // it.
    ClientHarness h;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        h.service.answerNext(c.status, c.body, c.contentType);
        auto error = expectVelmoraError([&] { h.run(call<"loadWidgetAppearance">(*h.core)); });
        EXPECT_EQ(error, c.expected) << error.message();
    }
}

TEST(ClientPipelineTest, SendsTheFixedHeadersAndEscapesQueryValues) {
    ClientHarness::Settings settings;
    // The '&' and '=' must be percent-encoded, or the service would read a second query item named
    // locale; the expectations below check both the raw query and the decoded items.
    settings.integrationId = "x&locale=fr";
    settings.token = "  spaced token"; // (trailing blanks are optional white space in HTTP)
    settings.service.integrations = {};
    ClientHarness h(settings);
    h.run(call<"loadWidgetAppearance">(*h.core));
    auto requests = h.service.requests("GET", "/api/widget/v1/config");
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_EQ(r.query, "integration=x%26locale%3Dfr");
    EXPECT_EQ(r.queryItem("integration"), "x&locale=fr");
    EXPECT_EQ(r.queryItem("locale"), std::nullopt);
    EXPECT_EQ(r.header("Accept"), "application/json");
    EXPECT_EQ(r.header("Content-Type"), "application/json"); // also on a GET
    EXPECT_EQ(r.header("x-velmora-client"), "native-v1");
    EXPECT_EQ(r.header("Authorization"), "Bearer   spaced token"); // as the provider gave it
    EXPECT_EQ(r.header("x-velmora-session-token"), std::nullopt);
    EXPECT_TRUE(r.body.empty());
    // Read on the strand, where the core keeps the count; zero means the finished request released
    // its slot.
    EXPECT_EQ(h.onStrand([c = h.core] { return c->inFlightRequestCount(); }), 0u);
}

// Each row is what the credential provider hands back; the call must fail with invalidConfig and
// the fake service must record no request at all.
TEST(ClientPipelineTest, UnusableTokensOpenNoConnection) {
    struct Case {
        std::string token;
        std::string message;
    };
    // Blank text, including a no-break space, counts as empty. CR/LF would let a token add its own
    // header line. The NUL row is built with an explicit length of 7, since a plain literal would
    // end at the NUL.
    const Case cases[] = {
        {" \n\t\u00a0", "credentialProvider must return a non-empty authorization token."},
        {"", "credentialProvider must return a non-empty authorization token."},
        {"abc\r\nX-Injected: 1",
         "credentialProvider returned an authorization token that cannot be sent in a header."},
        {std::string("abc\0def", 7),
         "credentialProvider returned an authorization token that cannot be sent in a header."},
    };
    for (const auto& c : cases) {
        ClientHarness::Settings settings;
        settings.token = c.token;
        // A fresh harness per row, because the token is fixed when the harness is built.
        ClientHarness h(settings);
        auto error = expectVelmoraError([&] { h.run(call<"loadWidgetAppearance">(*h.core)); });
        EXPECT_EQ(error,
                  err(VelmoraErrorCode::invalidConfig, std::nullopt, std::nullopt, c.message));
        EXPECT_TRUE(h.service.requests().empty());
    }
}

// The caps are 16,777,216 bytes (16 MiB) for conversation reads and 1,048,576 bytes (1 MiB) for
// the widget configuration.
TEST(ClientPipelineTest, ConversationReadsAreCappedAtSixteenMebibytesOtherAnswersAtOne) {
    ClientHarness h;
    auto session = h.createServiceSession();
    // Restoring a service session first gives refresh a conversation to read.
    h.run(call<"restoreSession">(*h.core, session));
    struct Case {
        const char* name;
        std::size_t limit;
        FaultScope scope;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"conversation read", 16'777'216, FaultScope{"GET", "/api/widget/v1/sessions/"},
         [&] { h.run(call<"refresh">(*h.core)); }},
        {"widget configuration", 1'048'576, FaultScope{"GET", "/api/widget/v1/config"},
         [&] { h.run(call<"loadWidgetAppearance">(*h.core)); }},
    };
    for (const auto& c : cases) {
        // Each cap is tried with a body of exactly the limit, which must pass, and one byte over,
        // which must fail. Both are tried with and without chunked encoding, where the size is not
        // announced in advance and must be counted while reading.
        for (bool chunked : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (chunked ? ", chunked" : ""));
            h.service.oversizeNext(c.limit, chunked, c.scope);
            EXPECT_NO_THROW(c.call());
            h.service.oversizeNext(c.limit + 1, chunked, c.scope);
            auto error = expectVelmoraError(c.call);
            // Status 200 stays on the error: the size is judged from the body after a successful
            // status line.
            EXPECT_EQ(error, err(VelmoraErrorCode::payloadTooLarge, 200, std::nullopt,
                                 "Velmora response is too large."));
        }
    }
}

// Forwards to the real transport and keeps a copy of every request.
class RecordingTransport : public VelmoraHTTPTransport {
public:
    // Returns a copy taken under the lock, so a test can inspect it while sends on other threads
    // keep appending.
    std::vector<VelmoraHTTPRequest> requests() {
        std::lock_guard guard(mutex_);
        return requests_;
    }

protected:
    // The copy is stored before the request is moved into the real transport, and the lock is
    // released before sending, so a slow send never blocks requests().
    void asyncSend(VelmoraHTTPRequest request, Handler handler) override {
        {
            std::lock_guard guard(mutex_);
            requests_.push_back(request);
        }
        inner_.send(std::move(request), std::move(handler));
    }

private:
    std::mutex mutex_;
    std::vector<VelmoraHTTPRequest> requests_;
    VelmoraURLSessionTransport inner_;
};

/// Gives the harness a client whose requests go through a recording transport, and returns it.
std::shared_ptr<RecordingTransport> recordRequests(ClientHarness& h) {
    // Builds a new core on the same executor with the old core's configuration and the harness's
    // stores, differing only in its transport. Anything still holding the previous core keeps
    // using the unrecorded transport.
    auto recording = std::make_shared<RecordingTransport>();
    h.core = std::make_shared<detail::ClientCore>(
        h.io.get_executor(), VelmoraClientOptions{.configuration = h.core->configuration(),
                                                  .stores = h.stores.clientStores(),
                                                  .transport = recording});
    return recording;
}

// Thirty seconds without a byte end a request; in all it may last as long as its largest answer
// takes over a slow link (16 KiB/s), and no longer, so a trickling service cannot hold it.
TEST(ClientPipelineTest, AWidgetAPIRequestEndsWhenIdleAndInAllOnceItsAnswerCouldHaveCrawledIn) {
    // Idle timeout is 30 s; overall timeout is 30 s plus responseLimit / 16384 seconds. For the
    // configuration: 1,048,576 / 16384 = 64, so 94 s.
    ClientHarness h;
    const auto recording = recordRequests(h);
    h.run(call<"loadWidgetAppearance">(*h.core));
    h.run(call<"restoreSession">(*h.core, h.createServiceSession()));
    const auto requests = recording->requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& r : requests) {
        SCOPED_TRACE(r.url);
        EXPECT_EQ(r.timeout, std::chrono::seconds(30));
        ASSERT_TRUE(r.overallTimeout && r.responseLimit);
        EXPECT_EQ(*r.overallTimeout, std::chrono::seconds(30) +
                                         std::chrono::duration<double>(*r.responseLimit / 16384.0));
    }
    // The order matches the calls above: the configuration load first, then the session restore.
    EXPECT_EQ(requests[0].responseLimit, 1'048'576u);
    EXPECT_EQ(requests[1].responseLimit, 16'777'216u);
    // A sixteen-mebibyte conversation is read within the quarter of an hour it needs.
    EXPECT_EQ(requests[1].overallTimeout, std::chrono::seconds(30 + 1024));
}

// A signed transfer waits sixty seconds for a byte; in all it may last as long as its file and its
// answer take over the slow link, so the largest file still crosses one whole.
TEST(ClientPipelineTest, ASignedTransferEndsWhenIdleAndInAllOnceItsBytesCouldHaveCrawledAcross) {
    ClientHarness h;
    const auto recording = recordRequests(h);
    // 10,485,760 bytes is 10 MiB, which takes 640 s at 16 KiB/s.
    constexpr std::size_t kFile = 10'485'760;
    const std::string text(kFile, 't');
    const VelmoraAttachmentDraft draft({.id = "draft-large",
                                        .fileName = "large.txt",
                                        .mimeType = "text/plain",
                                        .kind = "text",
                                        .data = Data(text.begin(), text.end())});
    // Starting a session with the draft uploads the file with a PUT; the download below then
    // produces the GET checked later.
    h.run(call<"startSession">(*h.core,
                               VelmoraSessionStartInput{"Hello there", {}, {}, {}, {}, {}, {}},
                               std::vector{draft}));
    // The loop keeps overwriting, so the last message that has attachments supplies the one
    // downloaded.
    const auto snapshot = *h.onStrand([c = h.core] { return call<"currentSnapshot">(*c); });
    const VelmoraAttachment* attachment = nullptr;
    for (const auto& message : snapshot.messages) {
        if (message.attachments && !message.attachments->empty())
            attachment = &message.attachments->front();
    }
    ASSERT_TRUE(attachment);
    // A download of the full size shows the file crossed whole in both directions.
    EXPECT_EQ(h.run(call<"downloadAttachment">(*h.core, *attachment)).size(), kFile);

    struct Case {
        const char* method;
        const char* path;
        std::chrono::duration<double> overall;
    };
    // PUT: 60 + (10,485,760 + 1,048,576) / 16384 = 60 + 640 + 64 = 764 s. GET: 60 + 640 = 700 s.
    const Case cases[] = {
        // The file goes out, then an answer of up to 1 MiB comes back.
        {"PUT", "/api/widget/v1/uploads/",
         std::chrono::seconds(60) + std::chrono::duration<double>((kFile + 1'048'576) / 16384.0)},
        // Nothing goes out; up to the file's 10 MiB comes back.
        {"GET", "/attachments/",
         std::chrono::seconds(60) + std::chrono::duration<double>(kFile / 16384.0)},
    };
    const auto requests = recording->requests();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        // Picks the first recorded request with the row's method whose URL contains the path
        // fragment.
        const auto found = std::find_if(requests.begin(), requests.end(), [&](const auto& r) {
            return r.method == c.method && r.url.find(c.path) != std::string::npos;
        });
        ASSERT_NE(found, requests.end());
        EXPECT_EQ(found->timeout, std::chrono::seconds(60));
        EXPECT_EQ(found->overallTimeout, c.overall);
    }
}

// The code and sentence stay fixed; the transport's cause rides along as the detail, also on
// the error event, so a host can log whether the service refused, dropped or never answered.
TEST(ClientPipelineTest, NetworkFailuresBecomeNetworkErrorsThatNameTheirCause) {
    // Each row injects one failure before the refresh and names the curl text expected as the
    // error's detail.
    struct Case {
        const char* name;
        std::function<void(ClientHarness&)> fault;
        const char* detail;
    };
    const Case cases[] = {
        {"the connection is dropped", [](ClientHarness& h) { h.service.dropNext(); },
         "curl 52: Server returned nothing (no headers, no data)"},
        {"nothing listens", [](ClientHarness& h) { h.service.stop(); },
         "curl 7: Couldn't connect to server"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientHarness h;
        h.run(call<"restoreSession">(*h.core, h.createServiceSession()));
        auto events = h.subscribe();
        c.fault(h);
        auto error = expectVelmoraError([&] { h.run(call<"refresh">(*h.core)); });
        EXPECT_EQ(error, err(VelmoraErrorCode::network, std::nullopt, std::nullopt,
                             "Velmora network request failed."));
        // The detail varies with the cause while the code and message above stay the same for both
        // rows.
        EXPECT_EQ(error.detail(), c.detail);
        std::optional<VelmoraError> announced;
        // Other events can come before the error one; reading at most ten bounds the search, so an
        // error that never comes fails the assertion.
        for (int read = 0; read < 10 && !announced; ++read) {
            const VelmoraEvent event = ClientHarness::nextEvent(events);
            if (const auto* failed = std::get_if<event::error>(&event))
                announced = failed->value;
        }
        ASSERT_TRUE(announced.has_value());
        EXPECT_EQ(announced->detail(), c.detail);
    }
}

// Cancelling the awaiting caller ends its wait with operation_aborted, but the HTTP exchange
// itself still runs to completion on the service.
TEST(ClientPipelineTest, CallerCancellationDoesNotAbortTheRequestInFlight) {
    ClientHarness h;
    // Long enough that the caller gives up while the request is still on the wire.
    h.service.delayNext(std::chrono::seconds(1));
    asio::cancellation_signal cancel;
    auto future = asio::co_spawn(
        h.core->strand(),
        [core = h.core]() -> asio::awaitable<JSONValue::Object> {
            co_await detail::enterOperation();
            co_return co_await call<"loadWidgetAppearance">(*core);
        },
        asio::bind_cancellation_slot(cancel.slot(), asio::use_future));
    // Waiting until the service has seen the request makes sure the cancellation hits a request
    // already on the wire.
    ASSERT_TRUE(h.awaitRequests("GET", "/api/widget/v1/config", 1));
    // The signal is emitted from the strand the coroutine runs on, since an Asio
    // cancellation_signal is not meant to be emitted concurrently with the operation it is bound
    // to.
    asio::post(h.core->strand(), [&] { cancel.emit(asio::cancellation_type::terminal); });
    try {
        future.get();
        ADD_FAILURE() << "completed";
    } catch (const boost::system::system_error& e) {
        EXPECT_EQ(e.code(), asio::error::operation_aborted);
    }
    // The request still reached the service and ran to its end.
    EXPECT_EQ(h.service.requests("GET", "/api/widget/v1/config").size(), 1u);
    // The finished request has left the in-flight count, even though its caller was gone.
    EXPECT_EQ(h.onStrand([c = h.core] { return c->inFlightRequestCount(); }), 0u);
}

// One row of the given-up send test, naming the case and choosing between a message send and a
// session start.
struct GivenUpSend {
    const char* name;
    bool intoSession; // a message into a session, else the session start
};

TEST(ClientPipelineTest, ACallerThatGivesUpOnASendEndsItsRequestAndKeepsItStored) {
    for (const GivenUpSend row : {GivenUpSend{"message", true}, GivenUpSend{"start", false}}) {
        SCOPED_TRACE(row.name);
        ClientHarness h;
        // A session start posts to /api/widget/v1/sessions; a message goes to
        // /api/widget/v1/sessions/<id>/messages of a session started first.
        std::string path = "/api/widget/v1/sessions";
        if (row.intoSession) {
            VelmoraSessionStartInput opening;
            opening.message = "An earlier conversation";
            const auto session = h.run(call<"startSession">(*h.core, opening));
            path += "/" + session.sessionId + "/messages";
        }
        // The service takes the request in and holds its answer far longer than the caller waits.
        tools::Fault held;
        held.scope = FaultScope{"POST", path};
        held.afterCommit = true;
        held.delay = std::chrono::seconds(60);
        h.service.inject(held);
        const auto send = [core = h.core, row]() -> asio::awaitable<void> {
            co_await detail::enterOperation();
            if (row.intoSession) {
                VelmoraMessageInput input;
                input.text = "Still there?";
                input.idempotencyKey = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
                co_await call<"sendMessage">(*core, input);
            } else {
                VelmoraSessionStartInput input;
                input.message = "Still there?";
                input.idempotencyKey = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
                co_await call<"startSession">(*core, input);
            }
        };
        asio::cancellation_signal cancel;
        auto future = asio::co_spawn(h.core->strand(), send,
                                     asio::bind_cancellation_slot(cancel.slot(), asio::use_future));
        // Polls every 5 ms until the POST reaches the service. The future check stops the loop if
        // the send ends early instead, so a quick failure cannot spin forever.
        while (h.service.requests("POST", path).empty() &&
               future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        asio::post(h.core->strand(), [&] { cancel.emit(asio::cancellation_type::terminal); });
        // Ended by the caller, not by the answer a minute later.
        ASSERT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        try {
            future.get();
            ADD_FAILURE() << "completed";
        } catch (const boost::system::system_error& e) {
            EXPECT_EQ(e.code(), asio::error::operation_aborted);
        }
        EXPECT_EQ(h.onStrand([c = h.core] { return c->inFlightRequestCount(); }), 0u);
        // Kept for the next attempt under its key.
        if (row.intoSession) {
            // A message is kept in the outbox under its idempotency key as id; a start is kept as
            // the pending session start of account-a.
            const auto entries = h.run(h.stores.outbox->load());
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries[0].id, "6F9619FF-8B86-D011-B42D-00C04FC964FF");
        } else {
            const auto pending = h.run(h.stores.pendingSessionStarts->load("account-a"));
            ASSERT_TRUE(pending);
            EXPECT_EQ(pending->idempotencyKey, "6F9619FF-8B86-D011-B42D-00C04FC964FF");
        }
        // The mutation is free again: the stored bytes go again at once and are recognised (a
        // fresh send under the same key would carry a new timestamp, which the service refuses).
        if (row.intoSession)
            EXPECT_EQ(h.run(call<"flushOutbox">(*h.core)).size(), 1u);
        else
            EXPECT_TRUE(h.run(call<"resumeSession">(*h.core)));
        // Two POSTs: the one the caller gave up on, then the stored replay.
        EXPECT_EQ(h.service.requests("POST", path).size(), 2u);
        h.service.stop();
    }
}

} // namespace
} // namespace velmora::testing
