/*
 * Tests the widget service in this process, over the SDK's HTTP transport and, in one case, over a
 * raw socket. The fixture builds a service from testOptions, starts it in SetUp and can swap it
 * for one with other options. Its helpers build requests that carry the widget's standard headers,
 * start sessions, post messages and read conversations back. The tests cover the session and
 * message API, idempotent replay, refused requests and the request record. They also cover faults
 * injected through methods and through the control HTTP prefix, stopping and restarting, and a
 * state file that survives one service and is refused with a sentence naming it when malformed.
 */
#include "support/temporary_directory.hpp"
#include "widget_service.hpp"

#include "detail/encoding/uuid.hpp"
#include "detail/json/json.hpp"
#include "input_validation.hpp"
#include "velmora/error.hpp"
#include "velmora/models.hpp"
#include "velmora/transport.hpp"

#include <boost/asio/use_future.hpp>
#include <boost/json.hpp>
#include <boost/system/system_error.hpp>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <thread>

namespace velmora::tools {
namespace {

namespace asio = boost::asio;
namespace json = boost::json;

// The only integration testOptions enables; url() appends it unless a test names another.
constexpr const char* kIntegration = "int-test";
// The answer size limit probed below: an answer of exactly kMiB is accepted, and one of kMiB + 1
// bytes is refused as payloadTooLarge.
constexpr std::size_t kMiB = 1'048'576;

// canonicalJSON gives equal inputs equal bytes, which idempotent replay depends on: a second send
// with the same key and text is byte-identical to the first. The key travels inside the body;
// start() and post() also send it as a header.
std::string messageBody(const std::string& text, const std::string& key) {
    return detail::canonicalJSON(json::object{{"integrationPublicId", kIntegration},
                                              {"locale", "en"},
                                              {"message", text},
                                              {"startedAt", "2026-01-01T00:00:00Z"},
                                              {"idempotencyKey", key}});
}

// Parses the whole body; as_object throws if the body is JSON of another kind.
json::object objectOf(const VelmoraHTTPResponse& response) {
    return detail::parseJSON(std::string(response.body.begin(), response.body.end())).as_object();
}

// Throws if the key is missing or its value is not a string.
std::string text(const json::object& object, std::string_view key) {
    return std::string(object.at(key).as_string());
}

/// The error code of an error envelope, or "" when the body carries none.
std::string errorCode(const VelmoraHTTPResponse& response) {
    auto body = objectOf(response);
    EXPECT_EQ(body.at("ok"), json::value(false));
    const auto& error = body.at("error").as_object();
    return error.contains("code") ? text(error, "code") : "";
}

// The ids from a session start; messageId is the id of the first customer message.
struct Started {
    std::string sessionId;
    std::string conversationId;
    std::string token;
    std::string messageId;
};

class WidgetServiceTest : public ::testing::Test {
protected:
    // Every test starts from these options unless it hands use() a copy with changes.
    static WidgetService::Options testOptions() {
        WidgetService::Options options;
        options.integrations = {kIntegration};
        // Replies fall due far beyond any test, so that the order of messages never depends on
        // timing; the assistant's test shortens the delay.
        options.assistantDelay = std::chrono::hours(1);
        // The reply echoes the visitor's text, so "Hello there" is answered with "re: Hello there"
        // and the tests can match replies to messages.
        options.assistantReply = [](std::string_view visitor) {
            return "re: " + std::string(visitor);
        };
        return options;
    }

    // The service built by the member initializer starts here; use() replaces it later if a test
    // needs other options.
    void SetUp() override { service->start(); }

    /// Replaces the service by one with these options.
    void use(WidgetService::Options options) {
        service->stop();
        service = std::make_unique<WidgetService>(std::move(options));
        service->start();
    }

    // The query already begins with "integration=", so callers add further items with "&", as in
    // "&locale=en".
    std::string url(const std::string& path, const std::string& integration = kIntegration) {
        return service->origin() + path + "?integration=" + integration;
    }

    // The headers keep a fixed order, and tests overwrite the bearer as headers[3], so inserting a
    // header ahead of Authorization would break them. Extra headers go after these four.
    VelmoraHTTPRequest request(std::string method, std::string url,
                               std::optional<std::string> body = std::nullopt,
                               VelmoraHTTPHeaders extra = {}) {
        VelmoraHTTPRequest r;
        r.method = std::move(method);
        r.url = std::move(url);
        r.headers = {{"Accept", "application/json"},
                     {"Content-Type", "application/json"},
                     {"x-velmora-client", "native-v1"},
                     {"Authorization", "Bearer visitor-1"}};
        for (auto& header : extra) {
            r.headers.push_back(std::move(header));
        }
        if (body) {
            r.body = Data(body->begin(), body->end());
        }
        r.timeout = std::chrono::seconds(10);
        return r;
    }

    // Blocks on the future; failures surface from get() as exceptions, such as system_error on a
    // dropped connection or VelmoraError on an oversized answer.
    VelmoraHTTPResponse send(VelmoraHTTPRequest r) {
        return transport.send(std::move(r), asio::use_future).get();
    }

    VelmoraHTTPResponse startRaw(const std::string& body, VelmoraHTTPHeaders extra = {}) {
        return send(request("POST", url("/api/widget/v1/sessions"), body, std::move(extra)));
    }

    // The key goes in the header and in the body, and the two match; when they differ, the start
    // is refused with field_invalid.
    Started start(const std::string& message, const std::string& key) {
        auto response = startRaw(messageBody(message, key), {{"x-velmora-idempotency-key", key}});
        EXPECT_EQ(response.statusCode, 200);
        auto body = objectOf(response);
        return {text(body, "sessionId"), text(body, "conversationId"), text(body, "sessionToken"),
                text(body, "messageId")};
    }

    VelmoraHTTPResponse post(const Started& session, const std::string& message,
                             const std::string& key) {
        return send(request(
            "POST", messagesURL(session), messageBody(message, key),
            {{"x-velmora-session-token", session.token}, {"x-velmora-idempotency-key", key}}));
    }

    std::string messagesURL(const Started& session) {
        return url("/api/widget/v1/sessions/" + session.sessionId + "/messages");
    }

    // Expects 200; a refused read would still be parsed and returned.
    json::object read(const Started& session) {
        auto response = send(request("GET", messagesURL(session), std::nullopt,
                                     {{"x-velmora-session-token", session.token}}));
        EXPECT_EQ(response.statusCode, 200);
        return objectOf(response);
    }

    /// Reads until the conversation holds `count` messages (bounded).
    json::object readUntil(const Started& session, std::size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            auto conversation = read(session);
            if (conversation.at("messages").as_array().size() >= count ||
                std::chrono::steady_clock::now() > deadline) {
                return conversation;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // A unique_ptr, so that use() and the restart tests can replace the service during a test.
    std::unique_ptr<WidgetService> service = std::make_unique<WidgetService>(testOptions());
    // Declared after the service, so its kept-alive connections close before the service stops.
    VelmoraURLSessionTransport transport;
};

TEST_F(WidgetServiceTest, SessionMessageAndTheAssistantsReplies) {
    auto options = testOptions();
    // 30 ms makes the assistant's replies arrive within readUntil's wait.
    options.assistantDelay = std::chrono::milliseconds(30);
    use(options);
    const auto session = start("  Hello there\n", "key-start-0000000001");
    // rfind with position 0 checks that the session id begins with "s_".
    EXPECT_EQ(session.sessionId.rfind("s_", 0), 0u);
    EXPECT_FALSE(session.token.empty());
    ASSERT_EQ(readUntil(session, 2).at("messages").as_array().size(), 2u);

    auto accepted = post(session, "Where is my order?", "key-message-00000001");
    ASSERT_EQ(accepted.statusCode, 200);
    auto acceptedBody = objectOf(accepted);
    EXPECT_EQ(acceptedBody.at("ok"), json::value(true));
    EXPECT_EQ(text(acceptedBody, "sessionId"), session.sessionId);
    EXPECT_EQ(text(acceptedBody, "conversationId"), session.conversationId);
    EXPECT_EQ(text(acceptedBody, "status"), "accepted");
    const auto messageId = text(acceptedBody, "messageId");

    // Two customer messages and two replies make 4 messages, and the revision is 4 too: each
    // stored message raises it by one.
    auto conversation = readUntil(session, 4);
    EXPECT_EQ(text(conversation, "sessionId"), session.sessionId);
    EXPECT_EQ(text(conversation, "conversationId"), session.conversationId);
    EXPECT_EQ(conversation.at("support"), (json::object{{"state", "ai"}}));
    EXPECT_EQ(conversation.at("conversationRevision").to_number<std::int64_t>(), 4);
    const auto& messages = conversation.at("messages").as_array();
    ASSERT_EQ(messages.size(), 4u);
    struct Expected {
        std::string id, direction, authorKind, bodyText;
    };
    // The stored text is trimmed.
    const std::vector<Expected> expected = {
        {session.messageId, "outbound", "customer", "Hello there"},
        {"", "inbound", "ai", "re: Hello there"},
        {messageId, "outbound", "customer", "Where is my order?"},
        {"", "inbound", "ai", "re: Where is my order?"},
    };
    std::set<std::string> ids;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const auto& m = messages[i].as_object();
        // The replies' ids cannot be known in advance; collecting every id in a set still checks
        // that all four differ.
        if (!expected[i].id.empty()) {
            EXPECT_EQ(text(m, "id"), expected[i].id) << i;
        }
        ids.insert(text(m, "id"));
        EXPECT_EQ(text(m, "conversationId"), session.conversationId) << i;
        EXPECT_EQ(text(m, "direction"), expected[i].direction) << i;
        EXPECT_EQ(text(m, "authorKind"), expected[i].authorKind) << i;
        EXPECT_EQ(text(m, "bodyText"), expected[i].bodyText) << i;
        EXPECT_EQ(text(m, "deliveryStatus"), "sent") << i;
        // 20 characters is the length of a timestamp in the form YYYY-MM-DDTHH:MM:SSZ.
        EXPECT_EQ(text(m, "sentAt").size(), 20u) << i;
    }
    EXPECT_EQ(ids.size(), 4u);
}

// The answers are decoded with the SDK's own decodeJSON types, and requireSession validates the
// session the SDK would accept.
TEST_F(WidgetServiceTest, AnswersDecodeAsTheSdksRecords) {
    auto bodyText = [](const VelmoraHTTPResponse& response) {
        return std::string(response.body.begin(), response.body.end());
    };
    auto started = startRaw(messageBody("Hello there", "key-records-0000001"));
    const auto session = decodeJSON<VelmoraSession>(bodyText(started));
    EXPECT_NO_THROW(detail::VelmoraInputValidation::requireSession(session));
    ASSERT_TRUE(session.conversationId.has_value());
    // Built by hand from the decoded session; post() and messagesURL() need no messageId.
    const Started s{session.sessionId, *session.conversationId, session.sessionToken, ""};

    const auto accepted = decodeJSON<VelmoraAcceptedMessage>(
        bodyText(post(s, "Second message", "key-records-0000002")));
    EXPECT_EQ(accepted.sessionId, session.sessionId);
    EXPECT_TRUE(accepted.messageId.has_value());

    // With the reply delay of one hour no assistant message comes, so the conversation holds
    // exactly the start message, the posted one and this one, revision 3.
    service->postServiceMessage(session.sessionId, "ai", "An answer");
    const auto snapshot = decodeJSON<VelmoraSnapshot>(
        bodyText(send(request("GET", messagesURL(s), std::nullopt,
                              {{"x-velmora-session-token", session.sessionToken}}))));
    ASSERT_EQ(snapshot.messages.size(), 3u);
    EXPECT_EQ(snapshot.messages[1].id, *accepted.messageId);
    EXPECT_EQ(snapshot.messages[2].authorKind, "ai");
    ASSERT_TRUE(snapshot.support.has_value());
    EXPECT_EQ(snapshot.support->state, "ai");
    EXPECT_EQ(snapshot.conversationRevision, 3);
}

TEST_F(WidgetServiceTest, ResumeAnswersTheLatestSessionOfTheSameCredential) {
    auto resume = [&](const std::string& bearer) {
        // The body is empty; the bearer is the credential whose sessions are looked up.
        auto r = request("POST", url("/api/widget/v1/sessions/resume"), std::string());
        r.headers[3].second = "Bearer " + bearer;
        return objectOf(send(r));
    };
    // For a credential with no session the answer is just {"ok":true}, without ids.
    EXPECT_EQ(resume("visitor-1"), (json::object{{"ok", true}}));
    start("First one", "key-resume-00000001");
    const auto latest = start("Second one", "key-resume-00000002");
    // Of the credential's two sessions, only the newer one is answered.
    EXPECT_EQ(resume("visitor-1"), (json::object{{"ok", true},
                                                 {"sessionId", latest.sessionId},
                                                 {"conversationId", latest.conversationId},
                                                 {"sessionToken", latest.token}}));
    EXPECT_EQ(resume("visitor-2"), (json::object{{"ok", true}}));
}

TEST_F(WidgetServiceTest, IdempotentReplayAndConflict) {
    const auto session = start("Hello there", "key-replay-start-001");
    const std::string key = "key-replay-msg-00001";
    auto first = post(session, "Once only", key);
    ASSERT_EQ(first.statusCode, 200);

    // Same key, same bytes: the same answer, and nothing new is stored.
    auto again = post(session, "Once only", key);
    EXPECT_EQ(again.statusCode, 200);
    EXPECT_EQ(again.body, first.body);
    // No header key here: the key inside the body alone finds the recorded start and replays it.
    auto replayedStart = startRaw(messageBody("Hello there", "key-replay-start-001"));
    EXPECT_EQ(text(objectOf(replayedStart), "sessionId"), session.sessionId);

    // Same key, other bytes: a conflict, whether the key travels in the header or the body only.
    auto conflict = post(session, "Something else", key);
    EXPECT_EQ(conflict.statusCode, 409);
    EXPECT_EQ(errorCode(conflict), "idempotency_conflict");
    auto startConflict = startRaw(messageBody("Other start", "key-replay-start-001"));
    EXPECT_EQ(startConflict.statusCode, 409);
    EXPECT_EQ(errorCode(startConflict), "idempotency_conflict");

    auto conversation = read(session);
    std::size_t customerMessages = 0;
    for (const auto& m : conversation.at("messages").as_array()) {
        customerMessages += text(m.as_object(), "authorKind") == "customer";
    }
    // Two customer messages: the start message and one "Once only". The replays and conflicts
    // stored nothing, and no assistant reply is due within the hour.
    EXPECT_EQ(customerMessages, 2u);
}

TEST_F(WidgetServiceTest, RefusedRequests) {
    const auto session = start("Hello there", "key-refused-0000001");
    struct Case {
        const char* name;
        VelmoraHTTPRequest request;
        int status;
        std::string code;
    };
    // Removes headers by exact, case-sensitive name, as request() spells them.
    auto withoutHeader = [](VelmoraHTTPRequest r, const std::string& name) {
        std::erase_if(r.headers, [&](const auto& h) { return h.first == name; });
        return r;
    };
    auto readWith = [&](const std::string& token) {
        return request("GET", messagesURL(session), std::nullopt,
                       {{"x-velmora-session-token", token}});
    };
    // Two spaces after "Bearer" leave a blank token, which is refused like no header at all.
    auto emptyBearer = request("GET", url("/api/widget/v1/config"));
    emptyBearer.headers[3].second = "Bearer  ";
    // Each case gives the status and error code expected; the order of the cases does not matter,
    // since none of them stores anything.
    const std::vector<Case> cases = {
        {"unknown integration", request("GET", url("/api/widget/v1/config", "other")), 403,
         "integration_disabled"},
        {"no integration", request("GET", service->origin() + "/api/widget/v1/config"), 403,
         "integration_disabled"},
        {"no client header",
         withoutHeader(request("GET", url("/api/widget/v1/config")), "x-velmora-client"), 400,
         "client_unsupported"},
        {"no authorization",
         withoutHeader(request("GET", url("/api/widget/v1/config")), "Authorization"), 401,
         "unauthorized"},
        {"blank bearer token", emptyBearer, 401, "unauthorized"},
        {"wrong session token", readWith("st_wrong"), 401, "session_expired"},
        {"no session token", withoutHeader(readWith(session.token), "x-velmora-session-token"), 401,
         "session_expired"},
        {"unknown session",
         request("GET", url("/api/widget/v1/sessions/s_999/messages"), std::nullopt,
                 {{"x-velmora-session-token", session.token}}),
         401, "session_expired"},
        {"body not JSON", request("POST", url("/api/widget/v1/sessions"), "{nope"), 400,
         "field_invalid"},
        {"message missing",
         request(
             "POST", url("/api/widget/v1/sessions"),
             R"({"idempotencyKey":"key-refused-0000002","integrationPublicId":"int-test","locale":"en","startedAt":"x"})"),
         400, "field_invalid"},
        {"blank message",
         request("POST", url("/api/widget/v1/sessions"), messageBody(" \n", "key-refused-0000003")),
         400, "field_invalid"},
        {"header and body keys differ",
         request("POST", url("/api/widget/v1/sessions"),
                 messageBody("Hello", "key-refused-0000004"),
                 {{"x-velmora-idempotency-key", "key-refused-0000005"}}),
         400, "field_invalid"},
        {"unknown path", request("GET", url("/api/widget/v1/nothing")), 404, "not_found"},
        {"wrong method", request("GET", url("/api/widget/v1/sessions")), 405, "method_not_allowed"},
    };
    for (const auto& c : cases) {
        auto response = send(c.request);
        EXPECT_EQ(response.statusCode, c.status) << c.name;
        EXPECT_EQ(errorCode(response), c.code) << c.name;
    }
    // Still only the start message: none of the refused requests stored anything.
    EXPECT_EQ(read(session).at("messages").as_array().size(), 1u);
}

TEST_F(WidgetServiceTest, OneAcceptedBearerToken) {
    auto options = testOptions();
    // With one accepted token set, the default "Bearer visitor-1" is refused and only "Bearer
    // secret" passes.
    options.bearerToken = "secret";
    use(options);
    auto r = request("GET", url("/api/widget/v1/config"));
    EXPECT_EQ(send(r).statusCode, 401);
    r.headers[3].second = "Bearer secret";
    EXPECT_EQ(send(r).statusCode, 200);
}

TEST_F(WidgetServiceTest, ConfigurationAndContentPerLocale) {
    auto config = send(request("GET", url("/api/widget/v1/config")));
    ASSERT_EQ(config.statusCode, 200);
    // The configuration answer matches the service's default body byte for byte.
    EXPECT_EQ(std::string(config.body.begin(), config.body.end()),
              WidgetService::defaultConfigurationBody());
    // The integration's appearance alone, as presenters lay host options over it: no design
    // document keys.
    const auto configuration = objectOf(config);
    const auto& appearance = configuration.at("config").at("appearance").as_object();
    EXPECT_EQ(appearance.at("mode"), json::value("system"));
    EXPECT_FALSE(appearance.contains("schemaVersion"));
    EXPECT_FALSE(appearance.contains("locale"));

    // For each locale, visit walks the behaviour document recursively: any member whose name ends
    // in "Key" and whose value is a string must name an entry of messages, so "fooKey": "bar"
    // requires messages to contain "bar".
    for (const char* locale : {"en", "de", "es", "uk"}) {
        auto content = send(request("GET", url("/api/widget/v1/content") + "&locale=" + locale));
        ASSERT_EQ(content.statusCode, 200) << locale;
        auto body = objectOf(content);
        EXPECT_EQ(text(body, "locale"), locale);
        // Every message key the behaviour refers to has a text.
        const auto& messages = body.at("messages").as_object();
        std::function<void(const json::value&)> visit = [&](const json::value& value) {
            if (const auto* object = value.if_object()) {
                for (const auto& [key, member] : *object) {
                    if (key.ends_with("Key") && member.is_string()) {
                        EXPECT_TRUE(messages.contains(member.as_string()))
                            << locale << " " << member;
                    }
                    visit(member);
                }
            } else if (const auto* array = value.if_array()) {
                for (const auto& element : *array) {
                    visit(element);
                }
            }
        };
        visit(body.at("behavior"));
    }
    // A locale with no content is refused with 404 and content_not_found.
    auto unknown = send(request("GET", url("/api/widget/v1/content") + "&locale=fr"));
    EXPECT_EQ(unknown.statusCode, 404);
    EXPECT_EQ(errorCode(unknown), "content_not_found");
}

TEST_F(WidgetServiceTest, RecordsEveryRequestAsSent) {
    // The body carries non-ASCII bytes, so the record has to keep the bytes exactly as sent.
    const std::string body = messageBody("Caf\u00e9 \xF0\x9F\x98\x80", "key-record-00000001");
    startRaw(body, {{"X-Custom", "  spaced  "}});
    // The raw query is recorded as sent; queryItem decodes percent escapes, so "%2D" becomes "-"
    // and "%20" a space.
    send(request("GET", service->origin() + "/api/widget/v1/config?integration=int%2Dtest&b=%20"));
    auto requests = service->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/api/widget/v1/sessions");
    EXPECT_EQ(requests[0].query, "integration=int-test");
    EXPECT_EQ(requests[0].bodyText(), body);
    EXPECT_EQ(requests[0].header("x-custom"), "spaced"); // the HTTP library trims header values
    // Header lookup ignores case.
    EXPECT_EQ(requests[0].header("AUTHORIZATION"), "Bearer visitor-1");
    EXPECT_EQ(requests[0].header("x-velmora-session-token"), std::nullopt);
    EXPECT_EQ(requests[1].query, "integration=int%2Dtest&b=%20");
    EXPECT_EQ(requests[1].queryItem("integration"), "int-test");
    EXPECT_EQ(requests[1].queryItem("b"), " ");
    // An empty method filters by path alone.
    EXPECT_EQ(service->requests("POST", "/api/widget/v1/sessions").size(), 1u);
    EXPECT_EQ(service->requests("", "/api/widget/v1/config").size(), 1u);
    // After clearRequests the record starts over empty.
    service->clearRequests();
    EXPECT_TRUE(service->requests().empty());
}

TEST_F(WidgetServiceTest, FailNextAnswersTheEnvelopeForMatchingRequestsOnly) {
    // The first fault applies twice, only to GET config; the second has no scope. The content
    // request skips the first and uses the second, then the two config requests use up the first,
    // and the third config request is answered normally.
    service->failNext(429, "rate_limited", 30, FaultScope{"GET", "/api/widget/v1/config", 2});
    service->failNext(503);
    auto content = send(request("GET", url("/api/widget/v1/content") + "&locale=en"));
    EXPECT_EQ(content.statusCode, 503); // the second fault matches any request
    EXPECT_EQ(std::string(content.body.begin(), content.body.end()), R"({"ok":false,"error":{}})");
    for (int i = 0; i < 2; ++i) {
        auto config = send(request("GET", url("/api/widget/v1/config")));
        EXPECT_EQ(config.statusCode, 429);
        EXPECT_EQ(std::string(config.body.begin(), config.body.end()),
                  R"({"ok":false,"error":{"code":"rate_limited","retryAfterSeconds":30}})");
    }
    EXPECT_EQ(send(request("GET", url("/api/widget/v1/config"))).statusCode, 200);

    service->failNext(500, "internal");
    // A pending fault cleared before any request uses it has no effect.
    service->clearFaults();
    EXPECT_EQ(send(request("GET", url("/api/widget/v1/config"))).statusCode, 200);
}

TEST_F(WidgetServiceTest, FailAfterCommitKeepsTheEffectForTheRetry) {
    const auto session = start("Hello there", "key-lostack-000001");
    Fault lostAnswer;
    // A scope of "POST" and this session's prefix, once.
    lostAnswer.scope = {"POST", "/api/widget/v1/sessions/" + session.sessionId, 1};
    lostAnswer.action = Fault::Action::fail;
    lostAnswer.status = 503;
    // The message is stored before the 503 is sent, so the retry with the same key and text
    // replays the stored id: messages[1] follows the start message, and no reply comes within the
    // hour.
    lostAnswer.afterCommit = true;
    service->inject(lostAnswer);
    EXPECT_EQ(post(session, "Stored anyway", "key-lostack-000002").statusCode, 503);
    auto retry = post(session, "Stored anyway", "key-lostack-000002");
    EXPECT_EQ(retry.statusCode, 200);
    const auto conversation = read(session);
    const auto& messages = conversation.at("messages").as_array();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(text(objectOf(retry), "messageId"), text(messages[1].as_object(), "id"));
}

TEST_F(WidgetServiceTest, DropClosesTheConnectionWithoutAnAnswer) {
    const auto session = start("Hello there", "key-drop-000000001");
    // The prefix matches message posts of any session, and each fault made with it applies once.
    const FaultScope messages{"POST", "/api/widget/v1/sessions/", 1};

    // The first drop closes the connection before anything is stored; the second stores the
    // message and then drops. Both throw from the transport.
    service->dropNext(messages);
    EXPECT_THROW(post(session, "Never stored", "key-drop-000000002"), boost::system::system_error);
    service->dropNextAfterCommit(messages);
    EXPECT_THROW(post(session, "Stored before the drop", "key-drop-000000003"),
                 boost::system::system_error);

    std::vector<std::string> customerTexts;
    const auto conversation = read(session);
    for (const auto& m : conversation.at("messages").as_array()) {
        if (text(m.as_object(), "authorKind") == "customer") {
            customerTexts.push_back(text(m.as_object(), "bodyText"));
        }
    }
    EXPECT_EQ(customerTexts, (std::vector<std::string>{"Hello there", "Stored before the drop"}));
    // Both dropped requests were read and recorded.
    EXPECT_EQ(service->requests("POST", "/api/widget/v1/sessions/" + session.sessionId).size(), 2u);
    // The retry of the committed one is a replay.
    EXPECT_EQ(post(session, "Stored before the drop", "key-drop-000000003").statusCode, 200);
}

TEST_F(WidgetServiceTest, DelayedAnswerOutlastsTheClientsTimeout) {
    // A 30 s delay outlasts the client's 200 ms timeout, so the transport throws.
    service->delayNext(std::chrono::seconds(30), FaultScope{"GET", "/api/widget/v1/config", 1});
    auto slow = request("GET", url("/api/widget/v1/config"));
    slow.timeout = std::chrono::milliseconds(200);
    EXPECT_THROW(send(slow), boost::system::system_error);
    // A short delay ends in the ordinary answer.
    service->delayNext(std::chrono::milliseconds(20));
    EXPECT_EQ(send(request("GET", url("/api/widget/v1/config"))).statusCode, 200);
    // The long delay still holds its handler; stopping the service cuts it short.
    service->stop();
}

TEST_F(WidgetServiceTest, OversizedAnswersKeepTheirContentAndHitTheLimit) {
    const auto session = start("Hello there", "key-big-0000000001");
    // Each round uses one plain and one chunked answer; only the plain one carries a
    // Content-Length.
    for (bool chunked : {false, true}) {
        SCOPED_TRACE(chunked);
        // The answer is padded to exactly kMiB bytes and remains the same conversation, with a
        // "padding" member added.
        service->oversizeNext(kMiB, chunked);
        auto exact = read(session); // still a whole conversation, padded
        EXPECT_EQ(text(exact, "sessionId"), session.sessionId);
        EXPECT_GT(text(exact, "padding").size(), 1000u);
        service->oversizeNext(kMiB, chunked);
        auto response = send(request("GET", messagesURL(session), std::nullopt,
                                     {{"x-velmora-session-token", session.token}}));
        EXPECT_EQ(response.body.size(), kMiB);
        EXPECT_EQ(response.header("content-length").has_value(), !chunked);

        // One byte over the limit makes the transport refuse the answer with payloadTooLarge.
        service->oversizeNext(kMiB + 1, chunked);
        try {
            read(session);
            ADD_FAILURE() << "an answer over the limit was accepted";
        } catch (const VelmoraError& error) {
            EXPECT_EQ(error.code(), VelmoraErrorCode::payloadTooLarge);
        }
    }
}

TEST_F(WidgetServiceTest, AnswerNextSendsAnyBody) {
    struct Case {
        int status;
        std::string body;
        std::string contentType;
    };
    const std::vector<Case> cases = {
        {200, R"({"ok":false,"error":{"code":"rate_limited"}})", "application/json"},
        {204, "", ""},
        {404, "<html>not here</html>", "text/html"},
        {418, R"({"ok":false,"error":{"code":"brand_new_code","retryAfterSeconds":1.5}})",
         "application/json"},
    };
    for (const auto& c : cases) {
        // The next answer carries this status, body and content type verbatim; an empty content
        // type sends no Content-Type header, so value_or("") reads it back as empty.
        service->answerNext(c.status, c.body, c.contentType);
        auto response = send(request("GET", url("/api/widget/v1/config")));
        EXPECT_EQ(response.statusCode, c.status);
        EXPECT_EQ(std::string(response.body.begin(), response.body.end()), c.body);
        EXPECT_EQ(response.header("content-type").value_or(""), c.contentType);
    }
}

// The start message, the service message and the support state change each raise the revision by
// one, making 3.
TEST_F(WidgetServiceTest, ServiceMessagesAndSupportState) {
    const auto session = start("Hello there", "key-teammate-000001");
    const auto id = service->postServiceMessage(session.sessionId, "teammate", "A person here");
    service->setSupportState(session.sessionId, "teammate-joined");
    const auto conversation = read(session);
    const auto& last = conversation.at("messages").as_array().back().as_object();
    EXPECT_EQ(text(last, "id"), id);
    EXPECT_EQ(text(last, "authorKind"), "teammate");
    EXPECT_EQ(text(last, "direction"), "inbound");
    EXPECT_EQ(conversation.at("support").at("state"), json::value("teammate-joined"));
    EXPECT_EQ(conversation.at("conversationRevision"), json::value(3));
    // A session the service does not know is refused with out_of_range.
    EXPECT_THROW(service->postServiceMessage("s_404", "ai", "x"), std::out_of_range);
}

TEST_F(WidgetServiceTest, ProcedureStateIsReportedUntilChanged) {
    const auto session = start("Hello there", "key-procedure-00001");
    EXPECT_FALSE(read(session).contains("procedureAction"));
    // Both arguments are JSON texts; reads keep reporting them unchanged until the next call, and
    // nullopt removes each one.
    service->setProcedureState(session.sessionId, R"({"procedureId":"p","runId":"wr_1"})",
                               R"([{"procedureId":"p"}])");
    auto conversation = read(session);
    EXPECT_EQ(conversation.at("procedureAction").at("runId"), json::value("wr_1"));
    EXPECT_EQ(conversation.at("procedureQuickActions").as_array().size(), 1u);
    EXPECT_EQ(read(session).at("procedureAction"), conversation.at("procedureAction"));
    service->setProcedureState(session.sessionId, std::nullopt, std::nullopt);
    conversation = read(session);
    EXPECT_FALSE(conversation.contains("procedureAction"));
    EXPECT_FALSE(conversation.contains("procedureQuickActions"));
    // Refused before anything changes.
    EXPECT_THROW(service->setProcedureState(session.sessionId, "{", std::nullopt),
                 std::invalid_argument);
    EXPECT_THROW(service->setProcedureState(session.sessionId, std::nullopt, "{}"),
                 std::invalid_argument);
    EXPECT_THROW(service->setProcedureState("s_404", std::nullopt, std::nullopt),
                 std::out_of_range);
}

TEST_F(WidgetServiceTest, ControlOverHttp) {
    // Control requests carry none of the widget's headers; the path follows
    // WidgetService::controlPrefix.
    auto control = [&](const std::string& method, const std::string& path,
                       std::optional<std::string> body = std::nullopt) {
        VelmoraHTTPRequest r;
        r.method = method;
        r.url = service->origin() + std::string(WidgetService::controlPrefix) + path;
        if (body) {
            r.body = Data(body->begin(), body->end());
        }
        return send(r);
    };
    const auto session = start("Hello there", "key-control-000001");

    // The same fault as failNext with a scope, in JSON: two GET config requests get 429 with
    // retryAfterSeconds 7.
    auto added =
        control("POST", "faults",
                R"({"method":"GET","pathPrefix":"/api/widget/v1/config","times":2,)"
                R"("action":"fail","status":429,"code":"rate_limited","retryAfterSeconds":7})");
    EXPECT_EQ(added.statusCode, 200);
    for (int i = 0; i < 2; ++i) {
        auto failed = send(request("GET", url("/api/widget/v1/config")));
        EXPECT_EQ(failed.statusCode, 429);
        EXPECT_EQ(objectOf(failed).at("error").at("retryAfterSeconds"), json::value(7));
    }
    EXPECT_EQ(send(request("GET", url("/api/widget/v1/config"))).statusCode, 200);

    // An "answer" fault with status 204 and no content type. The "drop" fault added next is
    // cleared before any request uses it, so the following config request gets 200.
    EXPECT_EQ(control("POST", "faults", R"({"action":"answer","status":204,"contentType":""})")
                  .statusCode,
              200);
    EXPECT_EQ(send(request("GET", url("/api/widget/v1/config"))).statusCode, 204);
    EXPECT_EQ(control("POST", "faults", R"({"action":"drop"})").statusCode, 200);
    EXPECT_EQ(control("POST", "faults/clear").statusCode, 200);
    EXPECT_EQ(send(request("GET", url("/api/widget/v1/config"))).statusCode, 200);

    auto posted = control("POST", "sessions/" + session.sessionId + "/messages",
                          R"({"authorKind":"teammate","text":"Hi from a person"})");
    EXPECT_EQ(posted.statusCode, 200);
    EXPECT_EQ(control("POST", "sessions/" + session.sessionId + "/support",
                      R"({"state":"waiting-for-teammate"})")
                  .statusCode,
              200);
    EXPECT_EQ(read(session).at("support").at("state"), json::value("waiting-for-teammate"));
    // An unknown session is refused with 404 over HTTP, where the method call throws instead.
    EXPECT_EQ(control("POST", "sessions/s_404/support", R"({"state":"x"})").statusCode, 404);

    // The record lists widget API requests only, never the control requests themselves.
    auto listed =
        objectOf(control("GET", "requests?method=POST&pathPrefix=/api/widget/v1/sessions"));
    const auto& requests = listed.at("requests").as_array();
    ASSERT_EQ(requests.size(), 1u);
    const auto& first = requests[0].as_object();
    EXPECT_EQ(text(first, "path"), "/api/widget/v1/sessions");
    EXPECT_EQ(text(first, "query"), "integration=int-test");
    EXPECT_EQ(text(first, "body"), messageBody("Hello there", "key-control-000001"));
    EXPECT_FALSE(text(first, "bodyBase64").empty());
    // The unfiltered list over HTTP holds as many entries as the method's record.
    EXPECT_EQ(objectOf(control("GET", "requests")).at("requests").as_array().size(),
              service->requests().size());
    EXPECT_EQ(control("POST", "requests/clear").statusCode, 200);
    EXPECT_TRUE(service->requests().empty());

    // Each body must be refused with field_invalid: not JSON, an array, an unknown action, zero
    // times, a status given as a string, a negative delay, and fractional times.
    for (const char* bad : {"{nope", "[]", R"({"action":"explode"})", R"({"times":0})",
                            R"({"status":"500"})", R"({"delayMs":-1})", R"({"times":1.5})"}) {
        auto refused = control("POST", "faults", bad);
        EXPECT_EQ(refused.statusCode, 400) << bad;
        EXPECT_EQ(errorCode(refused), "field_invalid") << bad;
    }
    EXPECT_EQ(control("GET", "nothing").statusCode, 404);
}

/// Sends `head` (a request's lines and the blank line, nothing more) over a new connection to
/// the service on `port`, and returns what came back before the service closed the connection or
/// ten seconds passed.
std::string exchangeRaw(std::uint16_t port, const std::string& head) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, head.data(), head.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(head.size())) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd ready{fd, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0)
                continue;
            char chunk[4096];
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            answer.append(chunk, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return answer;
}

TEST_F(WidgetServiceTest, ARequestWithNoBodyNeedsNoLength) {
    // As `curl -X POST URL` sends them: no Content-Length, no body.
    const auto port = service->port();
    // Each request is the request line, Host, "Connection: close", any extra headers and the blank
    // line. Connection: close makes the service close after answering, so exchangeRaw ends without
    // waiting out its ten seconds.
    const auto ask = [&](const std::string& method, const std::string& target,
                         const std::string& headers = "") {
        return exchangeRaw(port, method + " " + target +
                                     " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n" +
                                     headers + "\r\n");
    };
    // A pending config fault that only the bodiless control request below can clear, so the 200
    // afterwards shows that request took effect.
    service->failNext(503, std::nullopt, std::nullopt, {"GET", "/api/widget/v1/config"});
    const auto cleared = ask("POST", "/__velmora/control/faults/clear");
    EXPECT_TRUE(cleared.starts_with("HTTP/1.1 200 ")) << cleared;
    EXPECT_TRUE(cleared.ends_with(R"({"ok":true})")) << cleared;
    EXPECT_EQ(send(request("GET", url("/api/widget/v1/config"))).statusCode, 200);

    // A widget API request with no body is answered by the API, as one with an empty body is.
    const auto refused =
        ask("POST", "/api/widget/v1/sessions?integration=" + std::string(kIntegration),
            "x-velmora-client: native-v1\r\nAuthorization: Bearer visitor-1\r\n");
    EXPECT_TRUE(refused.starts_with("HTTP/1.1 400 ")) << refused;
    EXPECT_TRUE(refused.ends_with(R"({"ok":false,"error":{"code":"field_invalid"}})")) << refused;
    // Two records: the config GET and this bodiless POST. The control request is not recorded.
    ASSERT_EQ(service->requests().size(), 2u);
    EXPECT_TRUE(service->requests().back().body.empty());
}

TEST_F(WidgetServiceTest, BurstOfConcurrentRequests) {
    const auto session = start("Hello there", "key-burst-00000001");
    std::vector<std::future<VelmoraHTTPResponse>> futures;
    // Even indexes read the configuration and odd ones post; the keys "key-burst-1000000NN" stay
    // distinct and equal in length, as 100000000 + i for i below 60 always has nine digits.
    for (int i = 0; i < 60; ++i) {
        auto r = i % 2 == 0 ? request("GET", url("/api/widget/v1/config"))
                            : request("POST", messagesURL(session),
                                      messageBody("Message " + std::to_string(i),
                                                  "key-burst-" + std::to_string(100000000 + i)),
                                      {{"x-velmora-session-token", session.token}});
        futures.push_back(transport.send(std::move(r), asio::use_future));
    }
    for (auto& f : futures) {
        EXPECT_EQ(f.get().statusCode, 200);
    }
    // The start plus 60 requests gives 61 records.
    EXPECT_EQ(service->requests().size(), 61u);
}

TEST_F(WidgetServiceTest, StopsWithKeptAliveConnectionsAndRestartsWithItsState) {
    const auto session = start("Hello there", "key-restart-000001");
    const auto port = service->port();
    service->stop(); // the transport still holds a kept-alive connection
    // The kept-alive connection does not survive the stop, so the next request throws.
    EXPECT_THROW(send(request("GET", url("/api/widget/v1/config"))), boost::system::system_error);
    // A second stop is accepted.
    service->stop();
    // Restarting on the same port keeps the service's state, so the session can still be read.
    ASSERT_EQ(service->start(port), port);
    EXPECT_EQ(text(read(session), "sessionId"), session.sessionId);
    // start() on a running service throws.
    EXPECT_THROW(service->start(), std::runtime_error);
}

TEST_F(WidgetServiceTest, AMalformedFileAmongSeveralIsNamedInTheIntentsRefusal) {
    const auto session = start("Hello there", "key-named-start-0001");
    // The intents are made for the conversation's last message.
    const std::string basis =
        text(read(session).at("messages").as_array().back().as_object(), "id");
    // The first attachment is valid; the second is given by each case.
    const auto intents = [&](const std::string& second) {
        return send(request("POST",
                            url("/api/widget/v1/sessions/" + session.sessionId + "/messages/" +
                                basis + "/attachments/intents"),
                            R"({"attachments":[{"clientId":"c1","fileName":"a.txt",)"
                            R"("mimeType":"text/plain","sizeBytes":5,"kind":"text"},)" +
                                second + "]}",
                            {{"x-velmora-session-token", session.token}}));
    };
    // Announced as an image though it is text.
    auto named = intents(R"({"clientId":"c2","fileName":"b.txt","mimeType":"text/plain",)"
                         R"("sizeBytes":4,"kind":"image"})");
    EXPECT_EQ(named.statusCode, 400);
    EXPECT_EQ(errorCode(named), "field_invalid");
    // The refusal names the faulty file by its clientId, "c2".
    EXPECT_EQ(objectOf(named).at("error").at("clientId"), json::value("c2"));
    // Without a client id of its own, no file is named.
    auto unnamed = intents(R"({"fileName":"b.txt"})");
    EXPECT_EQ(unnamed.statusCode, 400);
    EXPECT_FALSE(objectOf(unnamed).at("error").as_object().contains("clientId"));
}

/// A directory for the service's state file.
struct ScratchDirectory : testing::TemporaryDirectory {
    ScratchDirectory() : TemporaryDirectory("velmora-service-state-") {}
};

TEST_F(WidgetServiceTest, AServiceWithTheSameStateFileGoesOnWhereTheLastStopped) {
    // The same directory serves both services of this test.
    ScratchDirectory scratch;
    auto options = testOptions();
    options.stateFile = scratch.path() / "service.json";
    use(options);
    const auto port = service->port();

    const auto session = start("Hello there", "key-state-start-0001");
    ASSERT_EQ(post(session, "Where is my order?", "key-state-msg-000001").statusCode, 200);
    const std::string basis =
        text(read(session).at("messages").as_array().back().as_object(), "id");
    // A file announced and uploaded, and a second one announced only: its upload comes later.
    const std::string intentsBody =
        R"({"attachments":[{"clientId":"c1","fileName":"note.txt","mimeType":"text/plain",)"
        R"("sizeBytes":5,"kind":"text"},{"clientId":"c2","fileName":"late.txt",)"
        R"("mimeType":"text/plain","sizeBytes":4,"kind":"text"}]})";
    auto intents = send(request("POST",
                                url("/api/widget/v1/sessions/" + session.sessionId + "/messages/" +
                                    basis + "/attachments/intents"),
                                intentsBody, {{"x-velmora-session-token", session.token}}));
    ASSERT_EQ(intents.statusCode, 200);
    const auto granted = objectOf(intents).at("intents").as_array();
    auto upload = [&](const json::value& intent, const std::string& bytes) {
        return send(request("PUT", text(intent.as_object(), "uploadUrl"), bytes,
                            {{"x-velmora-upload-token", text(intent.as_object(), "uploadToken")},
                             {"x-velmora-session-token", session.token}}));
    };
    ASSERT_EQ(upload(granted.at(0), "hello").statusCode, 200);
    const auto before = read(session);
    service->stop();

    // The new service's constructor reads the state file the stopped one left; the next test shows
    // malformed files are refused there.
    service = std::make_unique<WidgetService>(options);
    // The port of the last run, so that the addresses a client holds still lead here.
    ASSERT_EQ(service->start(), port);
    EXPECT_EQ(read(session), before);
    // An upload token granted before the restart still works after it.
    EXPECT_EQ(upload(granted.at(1), "late").statusCode, 200);
    const auto files = read(session).at("messages").as_array().back().at("attachments");
    ASSERT_EQ(files.as_array().size(), 2u);
    auto download = send(request("GET", text(files.at(0).as_object(), "downloadUrl")));
    EXPECT_EQ(std::string(download.body.begin(), download.body.end()), "hello");

    // Recorded answers replay, the credential's session resumes, and new ids do not repeat.
    EXPECT_EQ(
        text(objectOf(startRaw(messageBody("Hello there", "key-state-start-0001"))), "sessionId"),
        session.sessionId);
    // "{}" with the default bearer "visitor-1" resumes the session created before the restart.
    auto resumed = send(request("POST", url("/api/widget/v1/sessions/resume"), "{}"));
    EXPECT_EQ(text(objectOf(resumed), "sessionToken"), session.token);
    const auto other = start("Another one", "key-state-start-0002");
    // Ids given after the restart differ from the stored ones.
    EXPECT_NE(other.sessionId, session.sessionId);
    EXPECT_NE(other.messageId, session.messageId);
}

TEST_F(WidgetServiceTest, RefusesAStateFileItCannotUseWithASentenceNamingIt) {
    ScratchDirectory scratch;
    const auto file = scratch.path() / "service.json";
    auto options = testOptions();
    options.stateFile = file;
    {
        // A service that writes a real state, cut into the cases below.
        WidgetService writer(options);
        writer.start();
        auto first = send(
            request("POST", writer.origin() + "/api/widget/v1/sessions?integration=" + kIntegration,
                    messageBody("Hello there", "key-state-bad-000001")));
        ASSERT_EQ(first.statusCode, 200);
    }
    std::ifstream in(file, std::ios::binary);
    const std::string good{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Replaces the first occurrence of `from` in the good file. If it is missing, that counts as a
    // failure and the file is returned unchanged.
    auto replaced = [&](std::string_view from, std::string_view to) {
        std::string changed = good;
        const auto at = changed.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? changed : changed.replace(at, from.size(), to);
    };
    const struct {
        std::string contents;
        std::string reason;
    } cases[] = {
        {"", "is not JSON"},
        {"[1,2]", "is not an object"},
        {R"({"version":1})", "\"port\" is missing"},
        {replaced(R"("version":1)", R"("version":2)"), "another version"},
        {replaced(R"("port":)", R"("port":-)"), "port is out of range"},
        {replaced(R"("messages":[)", R"("messages":[7,)"), "a message is not an object"},
        {replaced(R"("attachmentIds":[])", R"("attachmentIds":["a_9"])"), "unknown file a_9"},
        {replaced(R"("bearer":")", R"("bearer":"!)"), "\"bearer\" is not Base64"},
        {replaced(R"("revision":)", R"("revision":"x",)" + std::string("\"old\":")),
         "\"revision\" is not a whole number"},
    };
    for (const auto& [contents, reason] : cases) {
        // The temporary stream truncates, writes and closes before the constructor below reads the
        // file.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << contents;
        try {
            // A bad file must make the constructor throw, with a message that contains both the
            // path and the reason.
            WidgetService refused(options);
            ADD_FAILURE() << "accepted: " << contents;
        } catch (const std::runtime_error& error) {
            const std::string sentence = error.what();
            EXPECT_NE(sentence.find(file.string()), std::string::npos) << sentence;
            EXPECT_NE(sentence.find(reason), std::string::npos) << sentence;
        }
    }
    // A directory where the file should be is refused too; nothing there is a fresh start.
    std::filesystem::remove(file);
    // A directory where the file should be is refused as well.
    std::filesystem::create_directory(file);
    EXPECT_THROW(WidgetService{options}, std::runtime_error);
    std::filesystem::remove(file);
    // With no file at the path, the service starts fresh; start() returns the port it chose, never
    // 0.
    WidgetService fresh(options);
    EXPECT_NE(fresh.start(), 0);
}

} // namespace
} // namespace velmora::tools
