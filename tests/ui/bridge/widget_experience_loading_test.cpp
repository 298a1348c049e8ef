/*
 * Tests the loading of the widget's design against a local widget service. A service design is
 * resolved into the experience. A failing request or an unreadable design falls back to the
 * packaged design and reports the error. A locale without packaged texts throws before any request
 * is made. DesignService wraps the service-client fixture and lets a test rewrite the service's
 * JSON configuration body before the service starts. It also runs the asynchronous load to its end
 * through a future. appearanceOf reaches the appearance object inside that body so edits can
 * target it.
 */
#include "velmora/ui/widget_experience_loading.hpp"

#include "bridge/bridge_configuration.hpp"
#include "ui/service_client_fixture.hpp"
#include "velmora/ui/widget_locale_catalog.hpp"

#include <boost/asio/use_future.hpp>
#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace velmora {
namespace {

namespace asio = boost::asio;

/// The local service with a client of the given locale; `edit` changes its configuration answer.
class DesignService : public testing::ServiceClientFixture {
public:
    // The edit runs once, during construction, on the service's default configuration body; an
    // empty function leaves that body unchanged, and every fixture uses the account "account-a".
    explicit DesignService(const std::function<void(boost::json::object&)>& edit = {},
                           std::string locale = "en")
        : ServiceClientFixture(options(edit), "account-a", std::move(locale)) {}

    VelmoraWidgetExperienceLoad load(const std::string& locale) {
        // use_future turns the asynchronous load into a future; get blocks until it finishes and
        // rethrows any exception the load raised, which the locale test below relies on.
        return loadWidgetExperience(*client, locale, asio::use_future).get();
    }

    using ServiceClientFixture::client;
    using ServiceClientFixture::service;

private:
    static tools::WidgetService::Options
    options(const std::function<void(boost::json::object&)>& edit) {
        tools::WidgetService::Options options;
        if (edit) {
            // The default body is parsed, edited and serialized back; as_object throws if the
            // parsed body is not a JSON object.
            auto body = boost::json::parse(options.configurationBody).as_object();
            edit(body);
            options.configurationBody = boost::json::serialize(body);
        }
        return options;
    }
};

boost::json::object& appearanceOf(boost::json::object& configuration) {
    // operator[] inserts null for a missing key and as_object then throws, so both "config" and
    // "appearance" must already be objects in the body.
    return configuration["config"].as_object()["appearance"].as_object();
}

TEST(WidgetExperienceLoadingTest, ResolvesTheServicesDesignAsTheBridgeDoes) {
    for (const std::string locale : {"en", "de", "uk"}) {
        SCOPED_TRACE(locale);
        DesignService fixture([](boost::json::object& configuration) {
            // Changing the light accent away from the packaged value lets the inequality below
            // prove the service's answer was used, not the packaged fallback.
            appearanceOf(configuration)["tokens"].as_object()["light"].as_object()["accent"] =
                "#0a7d55";
        });
        const auto load = fixture.load(locale);
        EXPECT_FALSE(load.designError) << load.designError->what();
        EXPECT_EQ(load.experience.locale, locale);
        EXPECT_EQ(load.experience.appearance.light.accent, "#0a7d55");
        EXPECT_NE(load.experience, packagedWidgetExperience(locale));

        VelmoraNativeWidgetOptionValues options;
        options.locale = locale;
        // Builds the bridge's experience document from the same appearance answer, so the equality
        // below shows the loader and the bridge resolve the design identically.
        const auto document = VelmoraWidgetBridgeConfiguration::experienceData(
            fixture.client->loadWidgetAppearance(asio::use_future).get(), options);
        EXPECT_EQ(load.experience, VelmoraWidgetExperience::decodeAndResolve(
                                       document.data, VelmoraWidgetPlatform::ios, false,
                                       VelmoraWidgetLocaleCatalog::copy(locale)));
    }
}

TEST(WidgetExperienceLoadingTest, FallsBackToThePackagedDesignAndSaysWhy) {
    struct Case {
        const char* name;
        std::function<void(boost::json::object&)> edit;
        std::function<void(tools::WidgetService&)> fault;
        VelmoraErrorCode code;
        std::optional<std::string> message;
    };
    // Each case breaks the load in one way, either by editing the body or by injecting a fault,
    // and names the error code and, where given, the exact message.
    const Case cases[] = {
        {"the service refuses",
         {},
         [](tools::WidgetService& service) {
             // Only the next GET of the configuration path answers 503, which the loader reports
             // as an HTTP error.
             service.failNext(503, "service_unavailable", std::nullopt,
                              tools::FaultScope{"GET", "/api/widget/v1/config"});
         },
         VelmoraErrorCode::http,
         std::nullopt},
        {"the connection drops",
         {},
         [](tools::WidgetService& service) {
             // The next configuration request loses its connection, reported as a network error
             // rather than an HTTP one.
             service.dropNext(tools::FaultScope{"GET", "/api/widget/v1/config"});
         },
         VelmoraErrorCode::network,
         std::nullopt},
        {"a key the design has no place for",
         [](boost::json::object& configuration) {
             // "light" placed directly under appearance, not under tokens, is rejected as an
             // unknown option whose message names the dotted path.
             appearanceOf(configuration)["light"] = boost::json::object{{"accent", "#0a7d55"}};
         },
         {},
         VelmoraErrorCode::fieldInvalid,
         "Unknown widget option: appearance.light"},
        {"a value the design cannot read",
         [](boost::json::object& configuration) {
             // A number where the design expects something else is reported as invalid
             // configuration, not as an unknown field.
             appearanceOf(configuration)["tokens"].as_object()["fontSize"] = 16;
         },
         {},
         VelmoraErrorCode::invalidConfig,
         "Widget appearance or presentation options are invalid."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DesignService fixture(c.edit);
        // The fault is armed after the service starts and before the load, so it hits the load's
        // own request.
        if (c.fault)
            c.fault(fixture.service);
        const auto load = fixture.load("es");
        // ASSERT ends this case when no error came back, since the lines below dereference
        // designError.
        ASSERT_TRUE(load.designError);
        EXPECT_EQ(load.designError->code(), c.code) << load.designError->what();
        if (c.message)
            EXPECT_EQ(load.designError->message(), *c.message);
        // Whatever the failure, the result is exactly the packaged "es" design.
        EXPECT_EQ(load.experience, packagedWidgetExperience("es"));
    }
}

TEST(WidgetExperienceLoadingTest, ALocaleWithoutTextsFailsBeforeAnythingIsSent) {
    DesignService fixture;
    // An unsupported locale, a wrong case, an empty string and a trailing space are all rejected,
    // matching packagedWidgetExperience.
    for (const std::string locale : {"fr", "EN", "", "en "}) {
        SCOPED_TRACE(locale);
        EXPECT_THROW(packagedWidgetExperience(locale), VelmoraError);
        try {
            fixture.load(locale);
            ADD_FAILURE() << "loaded a design for a locale without texts";
        } catch (const VelmoraError& error) {
            EXPECT_EQ(error.code(), VelmoraErrorCode::fieldInvalid);
            EXPECT_EQ(error.message(), "Widget locale copy is unavailable.");
        }
    }
    // One fixture serves all four locales, so an empty request log shows none of them reached the
    // network.
    EXPECT_TRUE(fixture.service.requests().empty());
}

} // namespace
} // namespace velmora
