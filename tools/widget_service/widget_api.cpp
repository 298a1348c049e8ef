/*
 * Answers widget API requests without HTTP, and holds sessions, messages, recorded replays and
 * queued assistant replies in memory. `handle` checks the target, prefix, client header, bearer
 * and integration, then takes the lock and lets `route` dispatch on the path segments after the
 * prefix. Customer messages pass through `mutate`, which validates the JSON body and records
 * committed answers in `replays_` under their idempotency key. Assistant replies are queued with a
 * due time and written by `deliverDueReplies` the next time the session is touched. The
 * service-side setters take the same lock and flush due replies before changing a session, and
 * each change raises its `revision`.
 */
#include "widget_api.hpp"

#include "rich_operations.hpp"

#include "detail/encoding/uuid.hpp"
#include "detail/json/json.hpp"
#include "detail/text/text.hpp"
#include "detail/time/date_time.hpp"

#include <boost/json.hpp>
#include <boost/url/parse.hpp>

#include <algorithm>
#include <stdexcept>

namespace velmora::tools {

namespace json = boost::json;
using velmora::detail::writeJSON;

namespace {

// `handle` rejects any raw path that does not start with this prefix, and `route` then drops the
// three segments it contributes.
constexpr std::string_view kApiPrefix = "/api/widget/v1/";

ServiceAnswer jsonAnswer(int status, const json::value& value) {
    return {status, writeJSON(value), "application/json"};
}

std::string now() {
    return velmora::detail::formatInternetDateTime(std::chrono::system_clock::now());
}

// Gives "st_" plus the UUID text with dashes removed and A–F lowered, so an uppercase and a
// lowercase UUID give the same token.
std::string newToken() {
    std::string token = "st_";
    for (char c : velmora::detail::uuidString()) {
        if (c != '-') {
            token += static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
        }
    }
    return token;
}

/// The members a customer message body must carry, all strings.
const json::object* messageBody(const json::value& body, bool sessionStart) {
    // Returns the body itself when it passes every check, otherwise null.
    const auto* object = body.if_object();
    if (!object) {
        return nullptr;
    }
    // A missing or non-string member among these five rejects the whole body.
    for (const char* key :
         {"integrationPublicId", "locale", "message", "startedAt", "idempotencyKey"}) {
        const auto* member = object->if_contains(key);
        if (!member || !member->is_string()) {
            return nullptr;
        }
    }
    // "prefill" is allowed only on a session's first message, and then only as an object; on a
    // later message any prefill rejects the body.
    if (const auto* prefill = object->if_contains("prefill");
        prefill && (!sessionStart || !prefill->is_object())) {
        return nullptr;
    }
    // "metadata" is optional, but when present it must be an object.
    if (const auto* metadata = object->if_contains("metadata");
        metadata && !metadata->is_object()) {
        return nullptr;
    }
    return object;
}

} // namespace

// The error object carries only the parts given, so with neither it is `{}`; for example, (429,
// "x", 5) gives `{"ok":false,"error":{"code":"x","retryAfterSeconds":5}}`.
ServiceAnswer errorAnswer(int status, std::optional<std::string> code,
                          std::optional<std::int64_t> retryAfterSeconds) {
    json::object error;
    if (code) {
        error["code"] = *code;
    }
    if (retryAfterSeconds) {
        error["retryAfterSeconds"] = *retryAfterSeconds;
    }
    return jsonAnswer(status, json::object{{"ok", false}, {"error", std::move(error)}});
}

WidgetApi::WidgetApi(const WidgetService::Options& options)
    : options_(options), rich_(std::make_unique<RichOperations>()) {}

WidgetApi::~WidgetApi() = default;

ServiceAnswer WidgetApi::handle(const RecordedRequest& request) {
    // The query is rejoined so that `parse_origin_form` checks both parts; an unparseable target
    // gets 400 before the prefix is even looked at.
    const std::string target =
        request.query.empty() ? request.path : request.path + "?" + request.query;
    auto url = boost::urls::parse_origin_form(target);
    if (!url) {
        return errorAnswer(400, "field_invalid");
    }
    if (!request.path.starts_with(kApiPrefix)) {
        return errorAnswer(404, "not_found");
    }
    Call call{request, {}, {}, {}, {}};
    for (auto segment : url->segments()) {
        call.segments.push_back(std::string(segment));
    }
    // Drop "api", "widget", "v1".
    call.segments.erase(call.segments.begin(), call.segments.begin() + 3);
    for (auto param : url->params()) {
        // `try_emplace` keeps the first value of a repeated key: "integration=a&integration=b"
        // yields "a".
        call.query.try_emplace(std::string(param.key), std::string(param.value));
    }

    // A missing header compares unequal too, so it also gets 400.
    if (request.header("x-velmora-client") != "native-v1") {
        return errorAnswer(400, "client_unsupported");
    }
    const auto authorization = request.header("authorization").value_or("");
    constexpr std::string_view bearerPrefix = "Bearer ";
    // The prefix is matched case-sensitively; any other scheme leaves the bearer empty.
    call.bearer = authorization.starts_with(bearerPrefix)
                      ? authorization.substr(bearerPrefix.size())
                      : std::string();
    // A blank bearer is always refused; beyond that, it must equal the configured token only when
    // one is set.
    if (velmora::detail::text::trimmed(call.bearer).empty() ||
        (options_.bearerToken && call.bearer != *options_.bearerToken)) {
        return errorAnswer(401, "unauthorized");
    }
    call.integration = call.queryItem("integration").value_or("");
    const auto& accepted = options_.integrations;
    // An empty accepted list admits any non-empty integration.
    if (call.integration.empty() ||
        (!accepted.empty() &&
         std::find(accepted.begin(), accepted.end(), call.integration) == accepted.end())) {
        return errorAnswer(403, "integration_disabled");
    }
    // Every check above reads only the request and options, so the lock is first needed here;
    // `route` and all handlers run under it.
    std::lock_guard lock(mutex_);
    return route(call);
}

// Routes match on segment count and literal segments, and the first match wins; `allow` turns a
// matched path with the wrong method into 405.
ServiceAnswer WidgetApi::route(Call& call) {
    const auto& s = call.segments;
    const auto& method = call.request.method;
    auto allow = [&](std::string_view expected, auto&& handler) -> ServiceAnswer {
        return method == expected ? handler() : errorAnswer(405, "method_not_allowed");
    };
    if (s.size() == 1 && s[0] == "config") {
        return allow("GET", [&] { return ServiceAnswer{200, options_.configurationBody}; });
    }
    if (s.size() == 1 && s[0] == "content") {
        return allow("GET", [&] { return content(call); });
    }
    if (s.size() == 1 && s[0] == "sessions") {
        return allow("POST", [&] { return startSession(call); });
    }
    if (s.size() == 2 && s[0] == "sessions" && s[1] == "resume") {
        return allow("POST", [&] { return resumeSession(call); });
    }
    // An unknown session, a session of another integration and a wrong session token all get the
    // same 401. Due replies are written before both GET and POST, so a read already shows replies
    // that have fallen due.
    if (s.size() == 3 && s[0] == "sessions" && s[2] == "messages") {
        Session* session = findSession(s[1], call.integration);
        if (!session || call.request.header("x-velmora-session-token") != session->token) {
            return errorAnswer(401, "session_expired");
        }
        deliverDueReplies(*session);
        if (method == "GET") {
            return readMessages(*session);
        }
        return allow("POST", [&] { return sendMessage(call, *session); });
    }
    // Here s[3] is the message the attachment intents belong to.
    if (s.size() == 6 && s[0] == "sessions" && s[2] == "messages" && s[4] == "attachments" &&
        s[5] == "intents") {
        Session* session = findSession(s[1], call.integration);
        if (!session || call.request.header("x-velmora-session-token") != session->token) {
            return errorAnswer(401, "session_expired");
        }
        return allow("POST", [&] { return grantIntents(call, *session, s[3]); });
    }
    if (s.size() == 2 && s[0] == "uploads") {
        return allow("PUT", [&] { return receiveUpload(call, s[1]); });
    }
    if (s.size() == 4 && s[0] == "sessions" && s[2] == "attachments") {
        return allow("GET", [&] { return sendDownload(call, s[1], s[3]); });
    }
    // Paths not matched above, such as "sessions/{id}/other", pass the same token check and go to
    // `RichOperations` with the segments after the id; when it declines, the request falls through
    // to 404.
    if (s.size() >= 3 && s[0] == "sessions") {
        Session* session = findSession(s[1], call.integration);
        if (!session || call.request.header("x-velmora-session-token") != session->token) {
            return errorAnswer(401, "session_expired");
        }
        const SessionCall sessionCall{
            call.request, session->id, {s.begin() + 2, s.end()}, call.query};
        if (auto answer = rich_->handle(sessionCall)) {
            return *answer;
        }
    }
    return errorAnswer(404, "not_found");
}

ServiceAnswer WidgetApi::content(const Call& call) const {
    // Without a locale parameter the lookup uses the empty string.
    auto found = options_.contentBodies.find(call.queryItem("locale").value_or(""));
    if (found == options_.contentBodies.end()) {
        return errorAnswer(404, "content_not_found");
    }
    return {200, found->second};
}

namespace {

/// What a mutation's idempotency rests on: the key (the header's, else the body's) and the body.
struct Mutation {
    // The header's key when present, else the body's, even when the body is invalid, so that a
    // replay can still be found.
    std::optional<std::string> key;
    const json::object* body = nullptr;
    // Set when the body failed its checks or when header and body keys differ.
    bool invalid = false;
};

// `storage` belongs to the caller because `body` points into it; a parse error leaves `body` null
// instead of throwing.
Mutation readMutation(const RecordedRequest& request, json::value& storage, bool sessionStart) {
    Mutation mutation;
    try {
        storage = velmora::detail::parseJSON(request.bodyText());
        mutation.body = messageBody(storage, sessionStart);
    } catch (const std::exception&) {
        mutation.body = nullptr;
    }
    auto header = request.header("x-velmora-idempotency-key");
    std::optional<std::string> bodyKey;
    if (mutation.body) {
        bodyKey = std::string(mutation.body->at("idempotencyKey").as_string());
    }
    if (header && bodyKey && *header != *bodyKey) {
        mutation.invalid = true;
    }
    mutation.key = header ? header : bodyKey;
    mutation.invalid = mutation.invalid || !mutation.body;
    return mutation;
}

} // namespace

// The replay lookup comes before validation and compares raw body bytes. A retry with an identical
// body returns the recorded answer even if the session changed since. Because only answers from
// `commit` are recorded, a rejected request is never replayed.
ServiceAnswer WidgetApi::mutate(Call& call, bool sessionStart, const Commit& commit) {
    json::value storage;
    Mutation mutation = readMutation(call.request, storage, sessionStart);
    std::optional<ReplayKey> replayKey;
    if (mutation.key) {
        // The key includes integration, method and path, so the same idempotency key on another
        // session's path is a separate entry.
        replayKey =
            ReplayKey{call.integration, call.request.method, call.request.path, *mutation.key};
        if (auto found = replays_.find(*replayKey); found != replays_.end()) {
            return found->second.body == call.request.bodyText()
                       ? found->second.answer
                       : errorAnswer(409, "idempotency_conflict");
        }
    }
    // When `invalid` is false the body is non-null, so the short-circuit guards the `at` calls
    // below.
    if (mutation.invalid ||
        mutation.body->at("integrationPublicId").as_string() != call.integration) {
        return errorAnswer(400, "field_invalid");
    }
    const std::string text =
        velmora::detail::text::trimmed(mutation.body->at("message").as_string());
    // A message that is only whitespace is rejected like a malformed one.
    if (text.empty()) {
        return errorAnswer(400, "field_invalid");
    }
    ServiceAnswer answer = commit(text);
    if (replayKey) {
        replays_[*replayKey] = Replay{call.request.bodyText(), answer};
    }
    return answer;
}

ServiceAnswer WidgetApi::startSession(Call& call) {
    return mutate(call, true, [&](const std::string& text) {
        // `sessions_` is a deque, so this reference and the one captured by later routes stay
        // valid as sessions are added. On a fresh service the ids come out as s_1 and c_2, and the
        // first message gets m_3.
        Session& session = sessions_.emplace_back();
        session.id = nextId("s_");
        session.conversationId = nextId("c_");
        session.token = newToken();
        session.bearer = call.bearer;
        session.integration = call.integration;
        const std::string messageId = acceptVisitorText(session, text);
        return jsonAnswer(200, json::object{{"ok", true},
                                            {"sessionId", session.id},
                                            {"conversationId", session.conversationId},
                                            {"sessionToken", session.token},
                                            {"messageId", messageId}});
    });
}

// Scans from the newest session; when none matches, the answer is just `{"ok":true}` with no
// session fields.
ServiceAnswer WidgetApi::resumeSession(Call& call) {
    // The caller's current session: the latest one its credential opened in this integration.
    for (auto it = sessions_.rbegin(); it != sessions_.rend(); ++it) {
        if (it->bearer == call.bearer && it->integration == call.integration) {
            return jsonAnswer(200, json::object{{"ok", true},
                                                {"sessionId", it->id},
                                                {"conversationId", it->conversationId},
                                                {"sessionToken", it->token}});
        }
    }
    return jsonAnswer(200, json::object{{"ok", true}});
}

ServiceAnswer WidgetApi::sendMessage(Call& call, Session& session) {
    return mutate(call, false, [&](const std::string& text) {
        const std::string messageId = acceptVisitorText(session, text);
        return jsonAnswer(200, json::object{{"ok", true},
                                            {"sessionId", session.id},
                                            {"conversationId", session.conversationId},
                                            {"messageId", messageId},
                                            {"status", "accepted"}});
    });
}

// Lists every message in stored order; "attachments" appears only on messages that have some.
ServiceAnswer WidgetApi::readMessages(Session& session) {
    json::array messages;
    for (const auto& message : session.messages) {
        json::object object{{"id", message.id},
                            {"conversationId", session.conversationId},
                            {"direction", message.direction},
                            {"authorKind", message.authorKind},
                            {"bodyText", message.bodyText},
                            {"sentAt", message.sentAt},
                            {"deliveryStatus", message.deliveryStatus}};
        if (!message.attachmentIds.empty()) {
            object["attachments"] = attachmentsOf(message);
        }
        messages.push_back(std::move(object));
    }
    json::object answer{{"ok", true},
                        {"sessionId", session.id},
                        {"conversationId", session.conversationId},
                        {"messages", std::move(messages)},
                        {"support", json::object{{"state", session.supportState}}},
                        {"conversationRevision", session.revision}};
    // These texts were checked as JSON in `setProcedureState`, so parsing them again here is
    // expected to succeed.
    if (session.procedureAction)
        answer["procedureAction"] = velmora::detail::parseJSON(*session.procedureAction);
    if (session.procedureQuickActions)
        answer["procedureQuickActions"] =
            velmora::detail::parseJSON(*session.procedureQuickActions);
    return jsonAnswer(200, std::move(answer));
}

// Takes the lock itself, outside `handle`, and ignores integration. Due replies are flushed first,
// so this message lands after any reply that had already fallen due. An unknown id throws
// `std::out_of_range`.
std::string WidgetApi::postServiceMessage(const std::string& sessionId,
                                          const std::string& authorKind, const std::string& text) {
    std::lock_guard lock(mutex_);
    Session& session = requireSession(sessionId);
    deliverDueReplies(session);
    appendMessage(session, "inbound", authorKind, text);
    return session.messages.back().id;
}

void WidgetApi::setSupportState(const std::string& sessionId, const std::string& state) {
    std::lock_guard lock(mutex_);
    Session& session = requireSession(sessionId);
    deliverDueReplies(session);
    session.supportState = state;
    ++session.revision;
}

// An empty optional clears that part. Both texts are checked before the lock, so a bad text throws
// `std::invalid_argument` and leaves the session untouched.
void WidgetApi::setProcedureState(const std::string& sessionId,
                                  std::optional<std::string> procedureAction,
                                  std::optional<std::string> quickActions) {
    // Checked here, so that reading the conversation never meets a broken text.
    const auto check = [](const std::optional<std::string>& text, bool array) {
        if (!text)
            return;
        // `invalid_argument` passes through unchanged; any other parse failure becomes one
        // carrying the same message.
        try {
            const auto value = velmora::detail::parseJSON(*text);
            if (array && !value.is_array())
                throw std::invalid_argument("procedure quick actions must be a JSON array");
        } catch (const std::invalid_argument&) {
            throw;
        } catch (const std::exception& e) {
            throw std::invalid_argument(e.what());
        }
    };
    check(procedureAction, false);
    check(quickActions, true);
    std::lock_guard lock(mutex_);
    Session& session = requireSession(sessionId);
    deliverDueReplies(session);
    session.procedureAction = std::move(procedureAction);
    session.procedureQuickActions = std::move(quickActions);
    ++session.revision;
}

// A linear scan; a session is found only when both its id and its integration match.
WidgetApi::Session* WidgetApi::findSession(const std::string& id, const std::string& integration) {
    for (auto& session : sessions_) {
        if (session.id == id && session.integration == integration) {
            return &session;
        }
    }
    return nullptr;
}

// Unlike `findSession`, ignores integration and throws instead of returning null.
WidgetApi::Session& WidgetApi::requireSession(const std::string& id) {
    for (auto& session : sessions_) {
        if (session.id == id) {
            return session;
        }
    }
    throw std::out_of_range("No session " + id);
}

void WidgetApi::appendMessage(Session& session, std::string direction, std::string authorKind,
                              std::string text) {
    // Every message starts as "sent" with no attachments, and each append raises the session's
    // revision.
    session.messages.push_back(Message{nextId("m_"),
                                       std::move(direction),
                                       std::move(authorKind),
                                       std::move(text),
                                       now(),
                                       "sent",
                                       {}});
    ++session.revision;
}

std::string WidgetApi::acceptVisitorText(Session& session, const std::string& text) {
    appendMessage(session, "outbound", "customer", text);
    scheduleReply(session, text);
    return session.messages.back().id;
}

void WidgetApi::scheduleReply(Session& session, const std::string& visitorText) {
    // Without a configured delay, no reply is ever queued and the assistant stays silent.
    if (options_.assistantDelay) {
        session.pendingReplies.push_back(
            PendingReply{Clock::now() + *options_.assistantDelay, visitorText});
    }
}

// Replies are written when the conversation is next touched after they fell due, so no timer
// thread is needed and the order of messages is the order in which they would have appeared.
void WidgetApi::deliverDueReplies(Session& session) {
    const auto current = Clock::now();
    auto& pending = session.pendingReplies;
    // `stable_partition` moves due replies to the front and keeps their order. With due times
    // t1≤now, t2>now and t3≤now, `ready` gets t1 and t3, and t2 stays pending.
    auto due =
        std::stable_partition(pending.begin(), pending.end(),
                              [&](const PendingReply& reply) { return reply.due <= current; });
    std::vector<PendingReply> ready(std::make_move_iterator(pending.begin()),
                                    std::make_move_iterator(due));
    pending.erase(pending.begin(), due);
    for (const auto& reply : ready) {
        // A configured reply function takes precedence; otherwise the service default builds the
        // text from the visitor's message.
        std::string text = options_.assistantReply
                               ? options_.assistantReply(reply.visitorText)
                               : WidgetService::defaultAssistantReply(reply.visitorText);
        appendMessage(session, "inbound", "ai", std::move(text));
    }
}

std::string WidgetApi::nextId(const char* prefix) {
    // One counter serves every prefix, so ids are unique across kinds: with the counter at 4,
    // `nextId("m_")` gives "m_5".
    return prefix + std::to_string(++counter_);
}

} // namespace velmora::tools
