#include "client/operations.hpp"

#include "client/attachments/attachment_wire_bodies.hpp"
#include "detail/rules/attachment_rules.hpp"
#include "detail/text/pattern.hpp"
#include "detail/text/text.hpp"
#include "detail/text/url.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include <chrono>

namespace velmora::detail {
namespace {

VelmoraError attachmentChanged() {
    return ClientCore::sessionChanged("while the attachment was in flight");
}

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (auto& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::optional<std::uint16_t> effectivePort(const boost::urls::url_view& url) {
    if (url.has_port())
        return portNumber(url.port());
    const auto scheme = asciiLower(url.scheme());
    if (scheme == "http")
        return 80;
    if (scheme == "https")
        return 443;
    return std::nullopt;
}

std::optional<std::string> optionalText(bool present, std::string value) {
    return present ? std::optional(std::move(value)) : std::nullopt;
}

/// The value of the one query item of that name; nothing when it is absent, repeated or has no
/// value.
std::optional<std::string> queryValue(std::string_view name, const boost::urls::url_view& url) {
    std::optional<std::string> value;
    int count = 0;
    for (auto param : url.params()) {
        if (param.key != name)
            continue;
        ++count;
        if (param.has_value)
            value = std::string(param.value);
    }
    return count == 1 ? value : std::nullopt;
}

/// The decoded path of a signed address that names exactly one resource: no user, password or
/// fragment, and no "." or ".." segment (plain or percent-encoded) that would lead elsewhere once
/// resolved by the transport or the service.
std::optional<std::string> exactPath(const boost::urls::url_view& url) {
    if (url.has_userinfo() || url.has_fragment())
        return std::nullopt;
    std::string path = url.path();
    if (hasDotSegment(path))
        return std::nullopt;
    return path;
}

} // namespace

bool Attachments::isSameAPIOrigin(std::string_view text) const {
    auto url = boost::urls::parse_uri(text);
    auto origin = boost::urls::parse_uri(core_.configuration().apiOrigin());
    if (!url || !origin)
        return false;
    const auto scheme = [](const boost::urls::url_view& u) {
        return optionalText(u.has_scheme(), asciiLower(u.scheme()));
    };
    const auto host = [](const boost::urls::url_view& u) {
        return optionalText(u.has_authority(), asciiLower(u.host()));
    };
    const auto port = effectivePort(*url);
    // A port the transport cannot use (0, beyond 65535) is on no origin, whatever the configured
    // one is.
    if (url->has_port() && !port)
        return false;
    return scheme(*url) == scheme(*origin) && host(*url) == host(*origin) &&
           port == effectivePort(*origin);
}

bool Attachments::isSafeUploadURL(std::string_view text) const {
    static const Pattern uploadPath(R"(^/api/widget/v1/uploads/[^/]+$)");
    auto url = boost::urls::parse_uri(text);
    if (!url || !isSameAPIOrigin(text))
        return false;
    auto path = exactPath(*url);
    return path && queryValue("integration", *url) == core_.configuration().integrationId() &&
           uploadPath.matches(*path);
}

bool Attachments::isSafeAttachmentURL(std::string_view text) const {
    static const Pattern attachmentPath(R"(^/api/widget/v1/sessions/[^/]+/attachments/[^/]+$)");
    auto url = boost::urls::parse_uri(text);
    if (!url || !isSameAPIOrigin(text))
        return false;
    auto path = exactPath(*url);
    auto token = queryValue("token", *url);
    return path && token && !token->empty() && attachmentPath.matches(*path);
}

bool Attachments::canDownload(const VelmoraAttachment& attachment) const {
    return attachment.downloadUrl && isSafeAttachmentURL(*attachment.downloadUrl);
}

ClientCore::Task<void> Attachments::uploadOne(VelmoraAttachmentDraft draft,
                                              VelmoraAttachmentUploadIntent intent,
                                              VelmoraSession session,
                                              std::int64_t requestGeneration) {
    if (core_.sessions().generation() != requestGeneration)
        throw attachmentChanged();
    if (isAttachmentIntentExpired(intent.expiresAt, core_.now())) {
        throw VelmoraError(VelmoraErrorCode::http, "Attachment upload intent has expired.");
    }
    if (!isSafeUploadURL(intent.uploadUrl)) {
        throw VelmoraError(VelmoraErrorCode::fieldInvalid,
                           "Attachment upload URL is not a signed Velmora URL.");
    }
    RawRequest put{.url = intent.uploadUrl,
                   .method = "PUT",
                   .body = std::move(draft.data),
                   .contentType = draft.mimeType,
                   .token = session.sessionToken,
                   .uploadToken = intent.uploadToken,
                   .requestGeneration = requestGeneration};
    auto response = co_await core_.rawRequest(std::move(put));
    if (core_.sessions().generation() != requestGeneration)
        throw attachmentChanged();
    if (response.statusCode < 200 || response.statusCode > 299)
        throw parseError(response.body, response.statusCode);
    std::optional<AttachmentUploadResponse> answer;
    try {
        auto document = parseJSON(std::string_view(
            reinterpret_cast<const char*>(response.body.data()), response.body.size()));
        answer = Codec<AttachmentUploadResponse>::decode(document, "");
    } catch (const VelmoraDecodingError&) {
        // A body of another shape leaves no answer: refused below.
    }
    if (!answer || !answer->ok || answer->attachmentId != intent.attachmentId) {
        throw VelmoraError(VelmoraErrorCode::http, response.statusCode, std::nullopt,
                           "Velmora returned an invalid attachment upload response.");
    }
}

ClientCore::Task<Data> run(Operation<"downloadAttachment">, ClientCore& core,
                           VelmoraAttachment attachment) {
    if (!core.attachments().canDownload(attachment)) {
        throw VelmoraError(VelmoraErrorCode::fieldInvalid,
                           "Attachment download URL is not a signed Velmora URL.");
    }
    // The limit goes with the request: the transport cannot tell every signed address it may
    // be given from any other address.
    RawRequest get{.url = *attachment.downloadUrl,
                   .method = "GET",
                   .responseLimit = static_cast<std::size_t>(kMaxAttachmentBytes)};
    if (core.sessions().current())
        get.token = core.sessions().current()->sessionToken;
    VelmoraHTTPResponse response;
    try {
        response = co_await core.rawRequest(std::move(get));
    } catch (const VelmoraError& e) {
        // The transport stops reading at the cap; the caller hears the download's own words.
        if (e.code() == VelmoraErrorCode::payloadTooLarge && e.status() && *e.status() >= 200 &&
            *e.status() <= 299) {
            throw VelmoraError(VelmoraErrorCode::payloadTooLarge, e.status(), std::nullopt,
                               "Attachment is too large.");
        }
        throw;
    }
    if (response.statusCode < 200 || response.statusCode > 299) {
        // The file's room is the file's alone: an error answer is held to the limit of any
        // other answer, whatever limit the request gave the transport.
        if (response.body.size() > VelmoraURLSessionTransport::ordinaryResponseLimit)
            throw responseTooLarge(response.statusCode);
        throw parseError(response.body, response.statusCode);
    }
    if (static_cast<std::int64_t>(response.body.size()) > kMaxAttachmentBytes) {
        throw VelmoraError(VelmoraErrorCode::payloadTooLarge, response.statusCode, std::nullopt,
                           "Attachment is too large.");
    }
    co_return std::move(response.body);
}

} // namespace velmora::detail

namespace velmora {

template VELMORA_SDK_EXPORT void VelmoraClient::start<"downloadAttachment">(Core, Done<Data>,
                                                                            VelmoraAttachment);

} // namespace velmora
