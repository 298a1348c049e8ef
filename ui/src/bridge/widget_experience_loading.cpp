#include "velmora/ui/widget_experience_loading.hpp"

#include "bridge/bridge_configuration.hpp"
#include "detail/async/operation_spawn.hpp"
#include "velmora/ui/widget_locale_catalog.hpp"
#include "velmora/widget_copy.hpp"

#include <exception>

namespace velmora {

namespace {

// The bridge's steps for a host without options: the design document over the service's
// appearance, checked, then resolved for the widget's platform with the locale's packaged
// texts. The desktop has no reduce-motion setting of its own, so the device asks for none; the
// views follow the platform settings as they change.
VelmoraWidgetExperience resolve(const JSONValue::Object& appearance, const std::string& locale) {
    VelmoraNativeWidgetOptionValues options;
    options.locale = locale;
    const auto document = VelmoraWidgetBridgeConfiguration::experienceData(appearance, options);
    auto experience = VelmoraWidgetExperience::decodeAndResolve(
        document.data, VelmoraWidgetPlatform::ios, false,
        VelmoraWidgetLocaleCatalog::copy(document.locale));
    return experience;
}

VelmoraError designErrorOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const VelmoraError& error) {
        return error;
    } catch (...) {
        // A design whose values do not decode (a number where a length belongs); the bridge
        // reports it with this sentence too.
        return VelmoraError(VelmoraErrorCode::invalidConfig,
                            "Widget appearance or presentation options are invalid.");
    }
}

} // namespace

VelmoraWidgetExperience detail::emptyWidgetExperience() {
    VelmoraWidgetExperience experience{.copy = decodeJSON<VelmoraWidgetCopy>(R"({"values":{}})")};
    return experience;
}

VelmoraWidgetExperience packagedWidgetExperience(const std::string& locale) {
    // Checked first, with the catalogue's own sentence: a locale without texts is the caller's
    // mistake, whatever the design would say.
    VelmoraWidgetLocaleCatalog::data(locale);
    return resolve({}, locale);
}

namespace {

boost::asio::awaitable<VelmoraWidgetExperienceLoad>
loadWidgetExperienceFrom(boost::asio::awaitable<JSONValue::Object> appearance, std::string locale) {
    // Before anything is sent.
    VelmoraWidgetLocaleCatalog::data(locale);
    std::optional<VelmoraError> designError;
    try {
        const JSONValue::Object backend = co_await std::move(appearance);
        co_return VelmoraWidgetExperienceLoad{resolve(backend, locale), std::nullopt};
    } catch (...) {
        auto failure = std::current_exception();
        if (isCancellation(failure))
            throw;
        designError = designErrorOf(failure);
    }
    co_return VelmoraWidgetExperienceLoad{packagedWidgetExperience(locale), std::move(designError)};
}

} // namespace

void detail::startWidgetExperienceLoad(
    boost::asio::any_io_executor executor, boost::asio::awaitable<JSONValue::Object> appearance,
    std::string locale,
    boost::asio::any_completion_handler<void(std::exception_ptr, VelmoraWidgetExperienceLoad)>
        done) {
    spawnOperation(executor, loadWidgetExperienceFrom(std::move(appearance), std::move(locale)),
                   std::move(done));
}

} // namespace velmora
