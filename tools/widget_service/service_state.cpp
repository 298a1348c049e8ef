// The service's state as a JSON text, so that a service can stop and a later one go on with the
// same sessions. The text is read as hostile: every member is checked for its type, references
// between sessions, messages and files must resolve, and a failure leaves the state untouched.
#include "rich_operations.hpp"
#include "widget_api.hpp"

#include "detail/encoding/base64.hpp"
#include "detail/json/json.hpp"

#include <boost/json.hpp>

#include <set>
#include <stdexcept>

namespace velmora::tools {

namespace json = boost::json;

namespace {

// saveState writes this number, and loadState refuses a text of any other version as a whole
// instead of reading part of it.
constexpr std::int64_t kStateVersion = 1;

/// Reads members of one object of the state, each checked for its type.
class Reader {
public:
    // Keeps a pointer into value, so the JSON value must outlive the Reader. "what" starts every
    // message, as in: a session: "id" is missing.
    Reader(const json::value& value, std::string what) : what_(std::move(what)) {
        object_ = value.if_object();
        if (!object_)
            throw std::runtime_error(what_ + " is not an object");
    }

    std::string text(std::string_view key) const {
        const auto* value = member(key).if_string();
        if (!value)
            throw mistake(key, "is not a text");
        return std::string(*value);
    }
    // Only a missing key counts as absent; a null or a number under the key throws, unlike the
    // looser control readers.
    std::optional<std::string> optionalText(std::string_view key) const {
        if (!object_->contains(key))
            return std::nullopt;
        return text(key);
    }
    // Stricter than the control readers: 3.0 is refused, and so is an unsigned number above
    // INT64_MAX.
    std::int64_t integer(std::string_view key) const {
        const auto& value = member(key);
        if (value.is_int64())
            return value.get_int64();
        if (value.is_uint64() && value.get_uint64() <= INT64_MAX)
            return static_cast<std::int64_t>(value.get_uint64());
        throw mistake(key, "is not a whole number");
    }
    bool boolean(std::string_view key) const {
        const auto* value = member(key).if_bool();
        if (!value)
            throw mistake(key, "is not true or false");
        return *value;
    }
    /// Text stored in Base64: what came from a request unchecked (headers, paths, bodies, files)
    /// need not be UTF-8, which JSON text must be.
    std::string bytes(std::string_view key) const {
        auto decoded = velmora::detail::base64Decode(text(key));
        if (!decoded)
            throw mistake(key, "is not Base64");
        return {decoded->begin(), decoded->end()};
    }
    const json::array& array(std::string_view key) const {
        const auto* value = member(key).if_array();
        if (!value)
            throw mistake(key, "is not a list");
        return *value;
    }
    const json::value& member(std::string_view key) const {
        const auto* value = object_->if_contains(key);
        if (!value)
            throw mistake(key, "is missing");
        return *value;
    }

private:
    // Returns the exception rather than throwing it, so each caller writes "throw mistake(...)".
    std::runtime_error mistake(std::string_view key, const char* problem) const {
        return std::runtime_error(what_ + ": \"" + std::string(key) + "\" " + problem);
    }

    const json::object* object_ = nullptr;
    std::string what_;
};

std::string base64(std::string_view bytes) {
    return velmora::detail::base64Encode(Data(bytes.begin(), bytes.end()));
}

// The body goes to Base64 because a recorded answer body need not be UTF-8.
json::object answerState(const ServiceAnswer& answer) {
    return {{"status", answer.status},
            {"body", base64(answer.body)},
            {"contentType", answer.contentType}};
}

// The status is range-checked before it is narrowed to int; a text with status 42 fails the whole
// load.
ServiceAnswer answerFrom(const json::value& value, const std::string& what) {
    const Reader reader(value, what);
    const auto status = reader.integer("status");
    if (status < 100 || status > 599)
        throw std::runtime_error(what + ": \"status\" is no HTTP status");
    return {static_cast<int>(status), reader.bytes("body"), reader.text("contentType")};
}

/// A JSON text the conversation reports as it is: it must parse, as reading it does.
std::optional<std::string> jsonText(const Reader& reader, std::string_view key) {
    auto text = reader.optionalText(key);
    if (text) {
        try {
            (void)velmora::detail::parseJSON(*text);
        } catch (const std::exception&) {
            throw std::runtime_error("a session's \"" + std::string(key) + "\" is not JSON");
        }
    }
    return text;
}

} // namespace

std::string WidgetApi::saveState(std::uint16_t port) const {
    // One lock for the whole walk, so sessions, replays, files and the rich state are saved as one
    // consistent picture.
    std::lock_guard lock(mutex_);
    const auto current = Clock::now();
    json::array sessions;
    for (const auto& session : sessions_) {
        json::array messages;
        for (const auto& message : session.messages) {
            json::array attachmentIds(message.attachmentIds.begin(), message.attachmentIds.end());
            messages.push_back(json::object{{"id", message.id},
                                            {"direction", message.direction},
                                            {"authorKind", message.authorKind},
                                            {"bodyText", message.bodyText},
                                            {"sentAt", message.sentAt},
                                            {"deliveryStatus", message.deliveryStatus},
                                            {"attachmentIds", std::move(attachmentIds)}});
        }
        // A reply not yet due keeps the time it still has to wait.
        json::array replies;
        // A reply already overdue is saved as 0. For example, due 40 ms ago gives 0, and the reply
        // becomes due at once after a load.
        for (const auto& reply : session.pendingReplies) {
            const auto wait =
                std::chrono::duration_cast<std::chrono::milliseconds>(reply.due - current);
            replies.push_back(
                json::object{{"dueInMilliseconds", std::max<std::int64_t>(0, wait.count())},
                             {"visitorText", reply.visitorText}});
        }
        // Ids and tokens are written as plain text; the bearer and integration, which come from
        // requests unchecked, are written in Base64.
        json::object object{{"id", session.id},
                            {"conversationId", session.conversationId},
                            {"token", session.token},
                            {"bearer", base64(session.bearer)},
                            {"integration", base64(session.integration)},
                            {"messages", std::move(messages)},
                            {"pendingReplies", std::move(replies)},
                            {"supportState", session.supportState},
                            {"revision", session.revision}};
        // Absent optionals are left out, which loadState's optionalText reads back as absent.
        if (session.procedureAction)
            object["procedureAction"] = *session.procedureAction;
        if (session.procedureQuickActions)
            object["procedureQuickActions"] = *session.procedureQuickActions;
        sessions.push_back(std::move(object));
    }
    json::array replays;
    for (const auto& [key, replay] : replays_) {
        const auto& [integration, method, path, idempotencyKey] = key;
        replays.push_back(json::object{{"integration", base64(integration)},
                                       {"method", base64(method)},
                                       {"path", base64(path)},
                                       {"key", base64(idempotencyKey)},
                                       {"body", base64(replay.body)},
                                       {"answer", answerState(replay.answer)}});
    }
    json::array attachments;
    for (const auto& [id, attachment] : attachments_) {
        // duration_cast truncates, so fractions of a second in the expiry are lost across a save
        // and load.
        const auto expires =
            std::chrono::duration_cast<std::chrono::seconds>(attachment.expires.time_since_epoch())
                .count();
        attachments.push_back(json::object{{"id", attachment.id},
                                           {"sessionId", attachment.sessionId},
                                           {"messageId", attachment.messageId},
                                           {"fileName", attachment.fileName},
                                           {"mimeType", attachment.mimeType},
                                           {"kind", attachment.kind},
                                           {"sizeBytes", attachment.sizeBytes},
                                           {"uploadToken", attachment.uploadToken},
                                           {"downloadToken", attachment.downloadToken},
                                           {"origin", base64(attachment.origin)},
                                           {"expiresAtSeconds", static_cast<std::int64_t>(expires)},
                                           {"uploaded", attachment.uploaded},
                                           {"bytes", base64(attachment.bytes)}});
    }
    // rich_->saveState runs while mutex_ is still held, which is the lock RichOperations relies
    // on.
    return velmora::detail::writeJSON(json::object{{"version", kStateVersion},
                                                   {"port", port},
                                                   {"counter", counter_},
                                                   {"sessions", std::move(sessions)},
                                                   {"replays", std::move(replays)},
                                                   {"attachments", std::move(attachments)},
                                                   {"rich", rich_->saveState()}});
}

// Everything is read into locals and only moved into the members at the end under the lock. A
// throw anywhere before that leaves the running state exactly as it was, and the saved port is
// returned for the caller to use.
std::uint16_t WidgetApi::loadState(std::string_view text) {
    json::value document;
    try {
        document = velmora::detail::parseJSON(text);
    } catch (const std::exception&) {
        throw std::runtime_error("it is not JSON");
    }
    const Reader top(document, "the state");
    if (top.integer("version") != kStateVersion)
        throw std::runtime_error("it is of another version");
    const auto port = top.integer("port");
    // The range is checked before the cast to std::uint16_t at the end, so 70000 is refused
    // instead of wrapping.
    if (port < 0 || port > 65535)
        throw std::runtime_error("its port is out of range");
    const auto counter = top.integer("counter");
    if (counter < 0)
        throw std::runtime_error("its counter is negative");

    std::deque<Session> sessions;
    std::set<std::string> sessionIds;
    std::set<std::pair<std::string, std::string>> messageIds; // session, message
    std::set<std::pair<std::string, std::string>> referenced; // message, attachment
    const auto current = Clock::now();
    for (const auto& item : top.array("sessions")) {
        const Reader reader(item, "a session");
        // Filling the entry before it is checked is harmless, because the whole local deque is
        // dropped on any throw.
        Session& session = sessions.emplace_back();
        session.id = reader.text("id");
        if (!sessionIds.insert(session.id).second)
            throw std::runtime_error("the session " + session.id + " appears twice");
        session.conversationId = reader.text("conversationId");
        session.token = reader.text("token");
        session.bearer = reader.bytes("bearer");
        session.integration = reader.bytes("integration");
        session.supportState = reader.text("supportState");
        session.procedureAction = jsonText(reader, "procedureAction");
        session.procedureQuickActions = jsonText(reader, "procedureQuickActions");
        // jsonText has already proven the text parses, so this second parse only adds the check
        // that it is a list.
        if (session.procedureQuickActions &&
            !velmora::detail::parseJSON(*session.procedureQuickActions).is_array())
            throw std::runtime_error("a session's procedure quick actions are not a list");
        session.revision = reader.integer("revision");
        for (const auto& entry : reader.array("messages")) {
            const Reader m(entry, "a message");
            Message message{m.text("id"),
                            m.text("direction"),
                            m.text("authorKind"),
                            m.text("bodyText"),
                            m.text("sentAt"),
                            m.text("deliveryStatus"),
                            {}};
            for (const auto& id : m.array("attachmentIds")) {
                if (!id.is_string())
                    throw std::runtime_error("a message's file id is not a text");
                message.attachmentIds.emplace_back(id.get_string());
                // Collected for the check after the files are read, since files come later in the
                // text.
                referenced.emplace(message.id, message.attachmentIds.back());
            }
            // Keyed by session as well, so a file must name both the right session and the right
            // message.
            messageIds.emplace(session.id, message.id);
            session.messages.push_back(std::move(message));
        }
        for (const auto& entry : reader.array("pendingReplies")) {
            const Reader r(entry, "a pending reply");
            // Bounded to between 0 and 86,400,000 ms, one day. For example, 90,000,000 becomes
            // 86,400,000 and -5 becomes 0.
            const auto wait =
                std::clamp<std::int64_t>(r.integer("dueInMilliseconds"), 0, 24 * 60 * 60 * 1000);
            session.pendingReplies.push_back(
                PendingReply{current + std::chrono::milliseconds(wait), r.text("visitorText")});
        }
    }

    std::map<ReplayKey, Replay> replays;
    for (const auto& item : top.array("replays")) {
        const Reader reader(item, "a recorded answer");
        // Same key, later entry wins, because this is map assignment.
        replays[ReplayKey{reader.bytes("integration"), reader.bytes("method"), reader.bytes("path"),
                          reader.bytes("key")}] =
            Replay{reader.bytes("body"), answerFrom(reader.member("answer"), "a recorded answer")};
    }

    std::map<std::string, Attachment> attachments;
    for (const auto& item : top.array("attachments")) {
        const Reader reader(item, "a file");
        Attachment attachment;
        attachment.id = reader.text("id");
        attachment.sessionId = reader.text("sessionId");
        attachment.messageId = reader.text("messageId");
        attachment.fileName = reader.text("fileName");
        attachment.mimeType = reader.text("mimeType");
        attachment.kind = reader.text("kind");
        attachment.sizeBytes = reader.integer("sizeBytes");
        attachment.uploadToken = reader.text("uploadToken");
        attachment.downloadToken = reader.text("downloadToken");
        attachment.origin = reader.bytes("origin");
        // Whole seconds within a few thousand years either way convert without overflow.
        const auto expires =
            std::clamp<std::int64_t>(reader.integer("expiresAtSeconds"), -(1LL << 36), 1LL << 36);
        attachment.expires = std::chrono::system_clock::time_point(std::chrono::seconds(expires));
        attachment.uploaded = reader.boolean("uploaded");
        attachment.bytes = reader.bytes("bytes");
        // Links each file to a message that exists in the session the file names.
        if (!messageIds.contains({attachment.sessionId, attachment.messageId}))
            throw std::runtime_error("the file " + attachment.id + " belongs to no message");
        const std::string id = attachment.id;
        if (!attachments.emplace(id, std::move(attachment)).second)
            throw std::runtime_error("the file " + id + " appears twice");
    }
    // This is the check in the other direction: every file id a message lists must exist and must
    // point back at that same message.
    for (const auto& [messageId, attachmentId] : referenced) {
        auto found = attachments.find(attachmentId);
        if (found == attachments.end() || found->second.messageId != messageId)
            throw std::runtime_error("a message lists the unknown file " + attachmentId);
    }

    // Read into a fresh object, so a failure here does not touch the current rich_.
    auto rich = std::make_unique<RichOperations>();
    rich->loadState(top.member("rich"));

    // The lock covers only the swap, so the running service is held up only briefly by a load.
    std::lock_guard lock(mutex_);
    sessions_ = std::move(sessions);
    replays_ = std::move(replays);
    attachments_ = std::move(attachments);
    counter_ = static_cast<std::uint64_t>(counter);
    rich_ = std::move(rich);
    return static_cast<std::uint16_t>(port);
}

// Takes no lock of its own; WidgetApi::saveState calls it under its mutex.
json::value RichOperations::saveState() const {
    json::array proposals;
    for (const auto& [id, proposal] : proposals_) {
        proposals.push_back(
            json::object{{"id", id}, {"sessionId", proposal.sessionId}, {"state", proposal.state}});
    }
    json::array toolCalls;
    for (const auto& [id, call] : toolCalls_) {
        toolCalls.push_back(
            json::object{{"id", id}, {"sessionId", call.sessionId}, {"status", call.status}});
    }
    json::array replays;
    for (const auto& [key, replay] : replays_) {
        replays.push_back(json::object{{"path", base64(key.first)},
                                       {"key", base64(key.second)},
                                       {"body", base64(replay.first)},
                                       {"answer", answerState(replay.second)}});
    }
    return json::object{{"counter", counter_},
                        {"proposals", std::move(proposals)},
                        {"toolCalls", std::move(toolCalls)},
                        {"replays", std::move(replays)}};
}

// Writes straight into the members, so a throw partway leaves this object half filled.
// WidgetApi::loadState calls it on a fresh object and drops that object on failure.
void RichOperations::loadState(const json::value& state) {
    const Reader top(state, "the state of forms and commerce");
    const auto counter = top.integer("counter");
    if (counter < 0)
        throw std::runtime_error("the counter of forms and commerce is negative");
    for (const auto& item : top.array("proposals")) {
        const Reader reader(item, "a commerce proposal");
        proposals_[reader.text("id")] = Proposal{reader.text("sessionId"), reader.text("state")};
    }
    for (const auto& item : top.array("toolCalls")) {
        const Reader reader(item, "a client tool call");
        toolCalls_[reader.text("id")] = ToolCall{reader.text("sessionId"), reader.text("status")};
    }
    for (const auto& item : top.array("replays")) {
        const Reader reader(item, "a recorded answer");
        // The key is the path and idempotency key, both stored in Base64, matching what saveState
        // writes.
        replays_[ReplayKey{reader.bytes("path"), reader.bytes("key")}] = {
            reader.bytes("body"), answerFrom(reader.member("answer"), "a recorded answer")};
    }
    // Set last, after every entry has been read, so that new ids continue from the saved count.
    counter_ = static_cast<std::uint64_t>(counter);
}

} // namespace velmora::tools
