/*
 * Runs the two widget load operations as coroutines on a ClientCore. Each one builds its path with
 * widgetPath, awaits the raw HTTP response and decodes the body. A wrong body shape or an answer
 * with ok false becomes an http-coded VelmoraError. The appearance load hands the configuration to
 * the widget settings and returns the appearance object with the colour mode added. The content
 * load checks the widget's content generation around the request, so content dropped meanwhile is
 * never adopted.
 */
#include "client/operations.hpp"

#include "detail/json/widget_configuration_response.hpp"
#include "detail/text/url.hpp"
#include "velmora/widget_content_validation.hpp"

namespace velmora::detail {
namespace {

template <class Decode>
auto decodeOrShapeError(const VelmoraHTTPResponse& response, Decode decode) {
    try {
        // The body bytes are viewed as characters in place, and only a VelmoraDecodingError is
        // turned into the shape error, which keeps the HTTP status code.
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

ClientCore::Task<JSONValue::Object> run(Operation<"loadWidgetAppearance">, ClientCore& core) {
    PipelineRequest request;
    request.path = core.widgetPath("/api/widget/v1/config");
    auto raw = co_await core.requestRaw(std::move(request));
    auto response = decodeOrShapeError(
        raw, [](std::string_view body) { return decodeWidgetAppearanceResponse(body); });
    if (!response.ok)
        throw rejected("Widget configuration");
    auto& config = response.config;
    core.widget().adoptConfiguration(config);
    auto appearance = config.appearance;
    // insert_or_assign replaces any "mode" the service already put in the appearance, so the
    // theme's colour mode always wins.
    appearance.insert_or_assign("mode", JSONValue(std::string(rawValue(config.theme.colorMode))));
    co_return appearance;
}

ClientCore::Task<VelmoraWidgetContentSnapshot> run(Operation<"loadWidgetContent">,
                                                   ClientCore& core) {
    const auto& locale = core.configuration().locale();
    // Recorded before the await; dropContent bumps the generation, so a reset during the request
    // shows up as a difference afterwards.
    const std::int64_t recorded = core.widget().contentGeneration();
    PipelineRequest request;
    // The locale is percent-encoded so that reserved characters in it cannot split or extend the
    // query.
    request.path =
        core.widgetPath("/api/widget/v1/content") + "&locale=" + percentEncodeQueryValue(locale);
    request.requestContentGeneration = recorded;
    auto raw = co_await core.requestRaw(std::move(request));
    // Checked before decoding, so an answer that a reset made stale fails as sessionExpired rather
    // than as a shape or rejection error.
    if (recorded != core.widget().contentGeneration()) {
        throw VelmoraError(VelmoraErrorCode::sessionExpired,
                           "Widget content changed while loading.");
    }
    auto response = decodeOrShapeError(
        raw, [](std::string_view body) { return decodeJSON<VelmoraWidgetContentResponse>(body); });
    // An answer for another locale is refused just like ok false, since it would not match the
    // configured locale.
    if (!response.ok || response.locale != locale) {
        throw rejected("Widget content");
    }
    // Validation comes before adoptContent, so the widget only ever holds validated content.
    auto content = VelmoraWidgetContentValidation::validate(response, locale);
    core.widget().adoptContent(content);
    co_return content;
}

} // namespace velmora::detail

namespace velmora {

template VELMORA_SDK_EXPORT void
    VelmoraClient::start<"loadWidgetAppearance">(Core, Done<JSONValue::Object>);
template VELMORA_SDK_EXPORT void
    VelmoraClient::start<"loadWidgetContent">(Core, Done<VelmoraWidgetContentSnapshot>);

} // namespace velmora
