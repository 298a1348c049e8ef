/*
 * Checks and performs the raw HTTP traffic for attachments. Each URL check parses the text with
 * Boost.URL and requires the API origin's scheme, host and effective port. It also requires no
 * userinfo or fragment, a fixed path shape and one expected query item. rawRequest builds every
 * request: it fetches a credential from the configured provider, then checks the cancellation and
 * session generations again after that await. uploadAttachment uses it to PUT a draft's bytes to a
 * checked upload URL, and downloadAttachment uses it to GET a checked attachment URL. Both check
 * the status, the response and the size.
 */
#include "client/client_core.hpp"
#include "client/operation_entry.hpp"

#include "client/attachment_rules.hpp"
#include "client/attachment_wire_bodies.hpp"
#include "detail/text/pattern.hpp"
#include "detail/text/text.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include <chrono>

namespace velmora::detail {
namespace {

VelmoraError attachmentChanged() {
    return ClientCore::sessionChanged("while the attachment was in flight");
}

// Only ASCII letters are lowered; other bytes are kept as they are. This is enough for comparing
// schemes and hosts without regard to case.
std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (auto& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::optional<std::uint32_t> effectivePort(const boost::urls::url_view& url) {
    if (url.has_port())
        return url.port_number();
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
    // Examples: "?token=a&token=b" gives a count of 2, so nullopt; "?token" gives a count of 1
    // with no value, so nullopt too.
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

bool hasNoCredentialsOrFragment(const boost::urls::url_view& url) {
    return !url.has_userinfo() && !url.has_fragment();
}

// The explicit length of 3 keeps the NUL in the set; building the view from the C string alone
// would stop before it.
bool breaksHeader(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

} // namespace

bool ClientCore::isSameAPIOrigin(std::string_view text) const {
    auto url = boost::urls::parse_uri(text);
    auto origin = boost::urls::parse_uri(configuration_.apiOrigin());
    // A text that fails to parse, or an API origin that fails to parse, is never counted as the
    // same origin.
    if (!url || !origin)
        return false;
    // Wrapping in optional keeps a missing scheme or authority apart from an empty one, so a
    // relative reference cannot match an origin.
    const auto scheme = [](const boost::urls::url_view& u) {
        return optionalText(u.has_scheme(), asciiLower(u.scheme()));
    };
    const auto host = [](const boost::urls::url_view& u) {
        return optionalText(u.has_authority(), asciiLower(u.host()));
    };
    return scheme(*url) == scheme(*origin) && host(*url) == host(*origin) &&
           effectivePort(*url) == effectivePort(*origin);
}

bool ClientCore::isSafeUploadURL(std::string_view text) const {
    // The pattern is compiled once. It admits exactly one non-empty path segment after "uploads",
    // so no nested or trailing-slash path passes.
    static const Pattern uploadPath(R"(^/api/widget/v1/uploads/[^/]+$)");
    auto url = boost::urls::parse_uri(text);
    // A missing or repeated "integration" item yields nullopt, which never equals the configured
    // id.
    return url && isSameAPIOrigin(text) && hasNoCredentialsOrFragment(*url) &&
           queryValue("integration", *url) == configuration_.integrationId() &&
           uploadPath.matches(std::string(url->path()));
}

bool ClientCore::isSafeAttachmentURL(std::string_view text) const {
    static const Pattern attachmentPath(R"(^/api/widget/v1/sessions/[^/]+/attachments/[^/]+$)");
    auto url = boost::urls::parse_uri(text);
    if (!url || !isSameAPIOrigin(text) || !hasNoCredentialsOrFragment(*url))
        return false;
    // The token must be present once and non-empty; its content is not otherwise checked.
    auto token = queryValue("token", *url);
    return token && !token->empty() && attachmentPath.matches(std::string(url->path()));
}

bool ClientCore::canDownloadAttachment(const VelmoraAttachment& attachment) const {
    return attachment.downloadUrl && isSafeAttachmentURL(*attachment.downloadUrl);
}

ClientCore::Task<VelmoraHTTPResponse>
ClientCore::rawRequest(std::string url, std::string method, std::optional<Data> body,
                       std::optional<std::string> contentType, std::optional<std::string> token,
                       std::optional<std::string> uploadToken,
                       std::optional<std::string> idempotencyKey,
                       std::optional<std::int64_t> requestGeneration) {
    checkResetGuard();
    // The cancellation generation is recorded on entry, so a cancellation during the credential
    // await below is caught after it.
    const std::int64_t recordedCancellation = sessionState().cancellationGeneration;
    VelmoraHTTPRequest request;
    request.url = std::move(url);
    request.method = std::move(method);
    request.timeout = std::chrono::seconds(60);
    request.headers = {{"Accept", "application/json"}, {"x-velmora-client", "native-v1"}};
    // The session generation is checked both before and after the provider is awaited, because the
    // session can change while it runs.
    if (requestGeneration && *requestGeneration != sessionState().generation)
        throw attachmentChanged();

    std::string authorization = co_await configuration_.credentialProvider()();
    // A token that is blank after trimming is a configuration error, not a network failure.
    if (text::trimmed(authorization).empty()) {
        throw VelmoraError(VelmoraErrorCode::invalidConfig,
                           "credentialProvider must return a non-empty authorization token.");
    }
    // CR, LF or NUL in the token could split or cut the header, so such a token is refused before
    // any header is built.
    if (breaksHeader(authorization)) {
        throw VelmoraError(VelmoraErrorCode::invalidConfig,
                           "credentialProvider returned an authorization token that cannot be "
                           "sent in a header.");
    }
    if (sessionState().cancellationGeneration != recordedCancellation)
        throw sessionChanged("while the request was in flight");
    if (requestGeneration && *requestGeneration != sessionState().generation)
        throw attachmentChanged();

    request.headers.emplace_back("Authorization", "Bearer " + authorization);
    if (token)
        request.headers.emplace_back("x-velmora-session-token", *token);
    if (uploadToken)
        request.headers.emplace_back("x-velmora-upload-token", *uploadToken);
    if (idempotencyKey)
        request.headers.emplace_back("x-velmora-idempotency-key", *idempotencyKey);
    if (body) {
        // Content-Length is taken from the body's size before the body is moved into the request.
        request.headers.emplace_back("Content-Length", std::to_string(body->size()));
        request.body = std::move(*body);
    }
    if (contentType)
        request.headers.emplace_back("Content-Type", *contentType);

    // VelmoraError and cancellation pass through as they are; every other exception from the
    // transport becomes a network failure.
    try {
        co_return co_await sendTransportRequest(std::move(request), requestGeneration,
                                                recordedCancellation);
    } catch (const VelmoraError&) {
        throw;
    } catch (...) {
        if (isCancellation(std::current_exception()))
            throw;
        throw networkFailure(std::current_exception());
    }
}

ClientCore::Task<void> ClientCore::uploadAttachment(VelmoraAttachmentDraft draft,
                                                    VelmoraAttachmentUploadIntent intent,
                                                    VelmoraSession session,
                                                    std::int64_t requestGeneration) {
    if (sessionState().generation != requestGeneration)
        throw attachmentChanged();
    // An expired intent is refused before any bytes are sent.
    if (isAttachmentIntentExpired(intent.expiresAt, now())) {
        throw VelmoraError(VelmoraErrorCode::http, "Attachment upload intent has expired.");
    }
    if (!isSafeUploadURL(intent.uploadUrl)) {
        throw VelmoraError(VelmoraErrorCode::fieldInvalid,
                           "Attachment upload URL is not a signed Velmora URL.");
    }
    // Only the generation is passed for checking: no idempotency key is sent with the upload.
    auto response = co_await rawRequest(intent.uploadUrl, "PUT", std::move(draft.data),
                                        draft.mimeType, session.sessionToken, intent.uploadToken,
                                        std::nullopt, requestGeneration);
    // The generation is checked again after the await, so a session change during the upload wins
    // over its result.
    if (sessionState().generation != requestGeneration)
        throw attachmentChanged();
    if (response.statusCode < 200 || response.statusCode > 299)
        throw parseError(response.body, response.statusCode);
    // A decode failure leaves answer empty. It then joins the not-ok and wrong-id cases in one
    // invalid-response error.
    std::optional<AttachmentUploadResponse> answer;
    try {
        auto document = parseJSON(std::string_view(
            reinterpret_cast<const char*>(response.body.data()), response.body.size()));
        answer = Codec<AttachmentUploadResponse>::decode(document, "");
    } catch (const VelmoraDecodingError&) {
    }
    // The reply must name the same attachment id as the intent; a reply for another id counts as
    // invalid.
    if (!answer || !answer->ok || answer->attachmentId != intent.attachmentId) {
        throw VelmoraError(VelmoraErrorCode::http, response.statusCode, std::nullopt,
                           "Velmora returned an invalid attachment upload response.");
    }
}

ClientCore::Task<Data> ClientCore::downloadAttachment(VelmoraAttachment attachment) {
    if (!canDownloadAttachment(attachment)) {
        throw VelmoraError(VelmoraErrorCode::fieldInvalid,
                           "Attachment download URL is not a signed Velmora URL.");
    }
    std::optional<std::string> token;
    // Without a current session, the download is sent with no session token and relies on the
    // URL's own token.
    if (sessionState().current)
        token = sessionState().current->sessionToken;
    VelmoraHTTPResponse response;
    try {
        response = co_await rawRequest(*attachment.downloadUrl, "GET", std::nullopt, std::nullopt,
                                       token, std::nullopt, std::nullopt, std::nullopt);
    } catch (const VelmoraError& e) {
        // The transport stops reading at the cap; the caller hears the download's own words.
        if (e.code() == VelmoraErrorCode::payloadTooLarge && e.status() && *e.status() >= 200 &&
            *e.status() <= 299) {
            throw VelmoraError(VelmoraErrorCode::payloadTooLarge, e.status(), std::nullopt,
                               "Attachment is too large.");
        }
        throw;
    }
    if (response.statusCode < 200 || response.statusCode > 299)
        throw parseError(response.body, response.statusCode);
    // The cap is checked again on the whole body, for a response that arrives in full but is still
    // over kMaxAttachmentBytes.
    if (static_cast<std::int64_t>(response.body.size()) > kMaxAttachmentBytes) {
        throw VelmoraError(VelmoraErrorCode::payloadTooLarge, response.statusCode, std::nullopt,
                           "Attachment is too large.");
    }
    co_return std::move(response.body);
}

// Binds "downloadAttachment" to the core method so the client's generic start can dispatch it.
ClientCore::Task<Data> run(Operation<"downloadAttachment">, ClientCore& core,
                           VelmoraAttachment attachment) {
    return core.downloadAttachment(std::move(attachment));
}

} // namespace velmora::detail

namespace velmora {

// Explicit, exported instantiation so hosts can start downloads without the template's definition.
template VELMORA_SDK_EXPORT void VelmoraClient::start<"downloadAttachment">(Core, Done<Data>,
                                                                            VelmoraAttachment);

} // namespace velmora
