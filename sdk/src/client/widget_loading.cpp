/*
 * Performs the same two widget loads as ClientCore member coroutines, with the run overloads for
 * each operation name only forwarding to them. Each load builds a path with widgetPath, awaits
 * requestRaw, and decodes the body. A malformed body or ok false becomes an http-coded
 * VelmoraError. The appearance load writes the kept configuration fields straight into
 * widgetState() and returns the appearance with the colour mode added. The content load compares
 * the recorded content generation before and after the request and stores only content that passed
 * validation.
 */
#include "client/client_core.hpp"
#include "client/operation_entry.hpp"

#include "detail/json/widget_configuration_response.hpp"
#include "detail/text/url.hpp"
#include "velmora/widget_content_validation.hpp"

namespace velmora::detail {
namespace {

template <class Decode>
auto decodeOrShapeError(const VelmoraHTTPResponse& response, Decode decode) {
    try {
        // No copy of the body is made; decode sees the bytes as text, and only decoding errors are
        // mapped to the shape error carrying the status code.
        return decode(std::string_view(reinterpret_cast<const char*>(response.body.data()),
                                       response.body.size()));
    } catch (const VelmoraDecodingError&) {
        throw VelmoraError(VelmoraErrorCode::http, response.statusCode, std::nullopt,
                           "Velmora returned an invalid response shape.");
    }
}

VelmoraError rejected(std::string_view what) {
    return VelmoraError(VelmoraErrorCode::http, std::string(what) + " was rejected.");
}

} // namespace

ClientCore::Task<JSONValue::Object> ClientCore::loadWidgetAppearance() {
    PipelineRequest request;
    request.path = widgetPath("/api/widget/v1/config");
    auto raw = co_await requestRaw(std::move(request));
    auto response = decodeOrShapeError(
        raw, [](std::string_view body) { return decodeWidgetAppearanceResponse(body); });
    if (!response.ok)
        throw rejected("Widget configuration");
    auto& config = response.config;
    // Automatic AI needs both an allowing mode ("automatic-allowed" or "ai-only") and the
    // availability snapshot saying AI is available; either one alone yields false.
    widgetState().automaticAiAvailable =
        (config.aiMode == "automatic-allowed" || config.aiMode == "ai-only") &&
        config.availability.snapshot.aiAvailable;
    widgetState().channels = config.channels;
    widgetState().navigation = config.navigation;
    widgetState().availability = config.availability;
    widgetState().voiceSettings = config.voice;
    widgetState().workspacePublicName = config.workspacePublicName;
    auto appearance = config.appearance;
    // Any "mode" key in the service's appearance object is overwritten by the theme's colour mode.
    appearance.insert_or_assign("mode", JSONValue(std::string(rawValue(config.theme.colorMode))));
    co_return appearance;
}

ClientCore::Task<VelmoraWidgetContentSnapshot> ClientCore::loadWidgetContent() {
    // The generation is read before the request, so a content reset while awaiting is detected
    // below.
    const std::int64_t recorded = widgetState().contentGeneration;
    PipelineRequest request;
    request.path = widgetPath("/api/widget/v1/content") +
                   "&locale=" + percentEncodeQueryValue(configuration_.locale());
    request.requestContentGeneration = recorded;
    auto raw = co_await requestRaw(std::move(request));
    // A changed generation means the content was reset during the load, so the stale answer is
    // refused as sessionExpired before it is decoded.
    if (recorded != widgetState().contentGeneration) {
        throw VelmoraError(VelmoraErrorCode::sessionExpired,
                           "Widget content changed while loading.");
    }
    auto response = decodeOrShapeError(
        raw, [](std::string_view body) { return decodeJSON<VelmoraWidgetContentResponse>(body); });
    // An answer in a locale other than the configured one is refused as well.
    if (!response.ok || response.locale != configuration_.locale()) {
        throw rejected("Widget content");
    }
    auto content = VelmoraWidgetContentValidation::validate(response, configuration_.locale());
    // Only content that passed validation against the configured locale is stored.
    widgetState().content = content;
    co_return content;
}

ClientCore::Task<JSONValue::Object> run(Operation<"loadWidgetAppearance">, ClientCore& core) {
    return core.loadWidgetAppearance();
}

ClientCore::Task<VelmoraWidgetContentSnapshot> run(Operation<"loadWidgetContent">,
                                                   ClientCore& core) {
    return core.loadWidgetContent();
}

} // namespace velmora::detail

namespace velmora {

template VELMORA_SDK_EXPORT void
    VelmoraClient::start<"loadWidgetAppearance">(Core, Done<JSONValue::Object>);
template VELMORA_SDK_EXPORT void
    VelmoraClient::start<"loadWidgetContent">(Core, Done<VelmoraWidgetContentSnapshot>);

} // namespace velmora
