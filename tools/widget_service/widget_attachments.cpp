// The attachment endpoints of the widget API: upload intents, signed uploads and downloads.
#include "widget_api.hpp"

#include "detail/encoding/uuid.hpp"
#include "detail/json/json.hpp"
#include "detail/text/url.hpp"
#include "detail/time/date_time.hpp"

#include <boost/json.hpp>

#include <algorithm>
#include <cmath>

namespace velmora::tools {

namespace json = boost::json;

namespace {

// Builds the token from the prefix plus the characters of a fresh uuid string, dropping every '-'
// and lowering A–F. Any other character, including other letters, is kept as it is.
std::string randomToken(const char* prefix) {
    std::string token = prefix;
    for (char c : velmora::detail::uuidString()) {
        if (c != '-') {
            token += static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
        }
    }
    return token;
}

// Compares the lower-cased type with fixed lists, so "IMAGE/PNG" gives "image". Any type not
// listed, such as "application/zip", falls through to "text". Client-declared kinds are checked
// against this, so both must agree.
std::string kindOf(std::string mimeType) {
    std::transform(mimeType.begin(), mimeType.end(), mimeType.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (mimeType == "image/apng" || mimeType == "image/gif" || mimeType == "image/png" ||
        mimeType == "image/jpeg" || mimeType == "image/webp") {
        return "image";
    }
    if (mimeType == "video/mp4" || mimeType == "video/webm") {
        return "video";
    }
    return mimeType == "application/pdf" ? "pdf" : "text";
}

/// One announced file, or nothing when the descriptor is malformed.
std::optional<std::tuple<std::string, std::string, std::string, std::int64_t, std::string>>
readDescriptor(const json::value& value) {
    // A descriptor is refused if it is not an object, if any of the four text members is missing,
    // not a string or empty, or if sizeBytes is missing or not a number.
    const auto* object = value.if_object();
    if (!object) {
        return std::nullopt;
    }
    auto text = [&](const char* key) -> std::optional<std::string> {
        const auto* member = object->if_contains(key);
        if (!member || !member->is_string() || member->as_string().empty()) {
            return std::nullopt;
        }
        return std::string(member->as_string());
    };
    const auto* size = object->if_contains("sizeBytes");
    auto clientId = text("clientId");
    auto fileName = text("fileName");
    auto mimeType = text("mimeType");
    auto kind = text("kind");
    if (!clientId || !fileName || !mimeType || !kind || !size || !size->is_number()) {
        return std::nullopt;
    }
    // The size is read as a double so that integer and fractional JSON numbers both reach the
    // checks below. Values like 2.5 or 1e300 are refused there rather than being cut short by a
    // cast.
    const double bytes = size->to_number<double>();
    // The size must be whole and between 1 and 10,485,760 (10 MiB). The declared kind must equal
    // kindOf(mimeType): kind "image" with mimeType "application/pdf" is refused, because kindOf
    // gives "pdf".
    if (!std::isfinite(bytes) || std::trunc(bytes) != bytes || bytes < 1 || bytes > 10'485'760.0 ||
        *kind != kindOf(*mimeType)) {
        return std::nullopt;
    }
    return std::tuple{*clientId, *fileName, *mimeType, static_cast<std::int64_t>(bytes), *kind};
}

/// The refusal of a malformed descriptor in a list of several: it names the file, by its
/// `clientId` when it has one, so that a client gives up that file alone.
ServiceAnswer descriptorRefused(const json::value& item) {
    json::object error{{"code", "field_invalid"}};
    const auto* object = item.if_object();
    // The clientId is echoed only when it is a non-empty string. Otherwise the error carries just
    // the code.
    if (const auto* clientId = object ? object->if_contains("clientId") : nullptr;
        clientId && clientId->is_string() && !clientId->as_string().empty()) {
        error["clientId"] = clientId->as_string();
    }
    return {400, velmora::detail::writeJSON(json::object{{"ok", false}, {"error", error}})};
}

} // namespace

ServiceAnswer WidgetApi::grantIntents(Call& call, Session& session, const std::string& messageId) {
    // Only messages in this session that a customer wrote can receive attachments. An unknown id
    // and a non-customer author both give the same 404.
    auto message = std::find_if(session.messages.begin(), session.messages.end(),
                                [&](const Message& m) { return m.id == messageId; });
    if (message == session.messages.end() || message->authorKind != "customer") {
        return errorAnswer(404, "message_not_found");
    }
    json::value body;
    try {
        body = velmora::detail::parseJSON(call.request.bodyText());
    } catch (const std::exception&) {
        return errorAnswer(400, "field_invalid");
    }
    const auto* list = body.is_object() ? body.as_object().if_contains("attachments") : nullptr;
    // The request must name between one and five attachments. An empty list is refused like a
    // missing one.
    if (!list || !list->is_array() || list->as_array().empty() || list->as_array().size() > 5) {
        return errorAnswer(400, "field_invalid");
    }
    // The origin is built from the Host header with a fixed http scheme. It is stored on each
    // attachment, so later download URLs point back at the same host.
    const auto origin = "http://" + call.request.header("host").value_or("localhost");
    json::array intents;
    std::vector<Attachment> granted;
    // One malformed item refuses the whole request. Attachments go into attachments_ only after
    // the loop, so a refusal leaves nothing half-granted.
    for (const auto& item : list->as_array()) {
        auto descriptor = readDescriptor(item);
        if (!descriptor) {
            return descriptorRefused(item);
        }
        // The binding order must match the tuple order that readDescriptor returns.
        auto& [clientId, fileName, mimeType, sizeBytes, kind] = *descriptor;
        Attachment attachment;
        attachment.id = nextId("a_");
        attachment.sessionId = session.id;
        attachment.messageId = messageId;
        attachment.fileName = fileName;
        attachment.mimeType = mimeType;
        attachment.kind = kind;
        attachment.sizeBytes = sizeBytes;
        attachment.uploadToken = randomToken("ut_");
        attachment.downloadToken = randomToken("dt_");
        attachment.origin = origin;
        attachment.expires = std::chrono::system_clock::now() + options_.attachmentIntentLifetime;
        intents.push_back(json::object{
            {"clientId", clientId},
            {"attachmentId", attachment.id},
            {"uploadUrl", origin + "/api/widget/v1/uploads/" + attachment.id + "?integration=" +
                              velmora::detail::percentEncodeQueryValue(call.integration)},
            {"uploadToken", attachment.uploadToken},
            {"expiresAt", velmora::detail::formatInternetDateTime(attachment.expires)}});
        granted.push_back(std::move(attachment));
    }
    // Granted attachments are stored together, only once every descriptor has passed.
    for (auto& attachment : granted) {
        attachments_.emplace(attachment.id, std::move(attachment));
    }
    return {200, velmora::detail::writeJSON(
                     json::object{{"ok", true}, {"intents", std::move(intents)}})};
}

ServiceAnswer WidgetApi::receiveUpload(Call& call, const std::string& attachmentId) {
    auto found = attachments_.find(attachmentId);
    // A missing upload-token header compares unequal to the stored token, so it gets 403 like a
    // wrong token. An unknown id gets the same answer, which hides whether the attachment exists.
    if (found == attachments_.end() ||
        call.request.header("x-velmora-upload-token") != found->second.uploadToken) {
        return errorAnswer(403, "upload_forbidden");
    }
    Attachment& attachment = found->second;
    Session& session = requireSession(attachment.sessionId);
    if (call.request.header("x-velmora-session-token") != session.token) {
        return errorAnswer(401, "session_expired");
    }
    const auto ok = json::object{{"ok", true}, {"attachmentId", attachment.id}};
    // Once stored, a repeated upload is answered 200 without checking expiry or size again, so a
    // client may retry after a lost answer.
    if (attachment.uploaded) {
        return {200, velmora::detail::writeJSON(ok)};
    }
    if (std::chrono::system_clock::now() >= attachment.expires) {
        return errorAnswer(410, "upload_expired");
    }
    // The body must be exactly the announced size. For example, 1,000 bytes announced and 999 sent
    // gives 400, and the intent stays open for another try.
    if (static_cast<std::int64_t>(call.request.body.size()) != attachment.sizeBytes) {
        return errorAnswer(400, "field_invalid");
    }
    attachment.bytes = call.request.bodyText();
    attachment.uploaded = true;
    // The attachment joins its message only once its bytes arrive. The session revision rises for
    // each message that matches.
    for (auto& message : session.messages) {
        if (message.id == attachment.messageId) {
            message.attachmentIds.push_back(attachment.id);
            ++session.revision;
        }
    }
    return {200, velmora::detail::writeJSON(ok)};
}

ServiceAnswer WidgetApi::sendDownload(Call& call, const std::string& sessionId,
                                      const std::string& attachmentId) {
    auto found = attachments_.find(attachmentId);
    // Not yet uploaded, wrong session, wrong token and unknown id all answer the same 404.
    if (found == attachments_.end() || !found->second.uploaded ||
        found->second.sessionId != sessionId ||
        call.queryItem("token") != found->second.downloadToken) {
        return errorAnswer(404, "attachment_not_found");
    }
    return {200, found->second.bytes, found->second.mimeType};
}

json::array WidgetApi::attachmentsOf(const Message& message) const {
    json::array list;
    for (const auto& id : message.attachmentIds) {
        // at() throws std::out_of_range if a message lists an id that attachments_ does not hold.
        const auto& attachment = attachments_.at(id);
        list.push_back(json::object{{"id", attachment.id},
                                    {"fileName", attachment.fileName},
                                    {"mimeType", attachment.mimeType},
                                    {"kind", attachment.kind},
                                    {"sizeBytes", attachment.sizeBytes},
                                    {"downloadUrl", downloadUrl(attachment)}});
    }
    return list;
}

std::string WidgetApi::downloadUrl(const Attachment& attachment) const {
    const Session* session = nullptr;
    // The scan keeps the last session with a matching id. If none matches, the integration query
    // value is empty.
    for (const auto& candidate : sessions_) {
        if (candidate.id == attachment.sessionId) {
            session = &candidate;
        }
    }
    const std::string integration = session ? session->integration : "";
    // The download token travels in the query, so anyone holding this URL can fetch the file.
    return attachment.origin + "/api/widget/v1/sessions/" + attachment.sessionId + "/attachments/" +
           attachment.id + "?integration=" + velmora::detail::percentEncodeQueryValue(integration) +
           "&token=" + attachment.downloadToken;
}

std::string WidgetApi::postServiceAttachment(const std::string& sessionId,
                                             const std::string& origin, const std::string& fileName,
                                             const std::string& mimeType, const Data& bytes) {
    std::lock_guard lock(mutex_);
    Session& session = requireSession(sessionId);
    deliverDueReplies(session);
    // appendMessage is called first so that messages.back() below is the new teammate message that
    // carries this file.
    appendMessage(session, "inbound", "teammate", fileName);
    Attachment attachment;
    attachment.id = nextId("a_");
    attachment.sessionId = sessionId;
    attachment.messageId = session.messages.back().id;
    attachment.fileName = fileName;
    attachment.mimeType = mimeType;
    // Unlike readDescriptor, no size bound applies here and the kind is derived from the type. The
    // file counts as uploaded at once and has no upload token.
    attachment.kind = kindOf(mimeType);
    attachment.sizeBytes = static_cast<std::int64_t>(bytes.size());
    attachment.downloadToken = randomToken("dt_");
    attachment.origin = origin;
    attachment.uploaded = true;
    attachment.bytes.assign(bytes.begin(), bytes.end());
    session.messages.back().attachmentIds.push_back(attachment.id);
    // The URL is taken before the attachment is moved into the map.
    const std::string url = downloadUrl(attachment);
    attachments_.emplace(attachment.id, std::move(attachment));
    return url;
}

} // namespace velmora::tools
