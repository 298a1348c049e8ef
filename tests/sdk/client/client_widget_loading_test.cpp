/*
 * Tests loading the widget's configuration and content through the client against the fake widget
 * service. It covers both loads in two locales, with the cached values readable afterwards, and
 * how aiMode and the snapshot's aiAvailable flag decide shouldWaitForAssistant. It also checks
 * that content answering in another locale than the one asked for is refused and not kept. Replies
 * are shaped by editing the service's default bodies and queuing them with answerNext before the
 * call.
 */
#include "client_harness.hpp"

#include <gtest/gtest.h>

namespace velmora::testing {
namespace {

TEST(ClientWidgetLoadingTest, ConfigurationAndContentLoadEndToEndInTheLocale) {
    // Each locale gets a new harness, so the one content GET counted at the end belongs to this
    // locale.
    for (std::string locale : {"en", "de"}) {
        SCOPED_TRACE(locale);
        ClientHarness::Settings settings;
        settings.locale = locale;
        ClientHarness h(settings);
        auto appearance = h.run(call<"loadWidgetAppearance">(*h.core));
        ASSERT_TRUE(appearance.count("mode"));
        EXPECT_TRUE(appearance.at("mode").ifString());
        EXPECT_TRUE(
            h.onStrand([c = h.core] { return call<"currentWidgetNavigation">(*c).has_value(); }));
        EXPECT_TRUE(
            h.onStrand([c = h.core] { return call<"currentWidgetAvailability">(*c).has_value(); }));

        auto content = h.run(call<"loadWidgetContent">(*h.core));
        EXPECT_EQ(content.locale, locale);
        EXPECT_TRUE(
            h.onStrand([c = h.core] { return call<"currentWidgetContent">(*c).has_value(); }));
        auto requests = h.service.requests("GET", "/api/widget/v1/content");
        ASSERT_EQ(requests.size(), 1u);
        // The locale is sent as the locale query item of the content request.
        EXPECT_EQ(requests[0].queryItem("locale"), locale);
    }
}

TEST(ClientWidgetLoadingTest, AssistantAvailabilityFollowsTheModeAndTheSnapshot) {
    struct Case {
        const char* aiMode;
        bool aiAvailable;
        bool expected;
    };
    // With automatic-allowed the result follows the snapshot's flag, while ai-only and human-only
    // decide it whatever the flag is.
    const Case cases[] = {
        {"automatic-allowed", false, false},
        {"automatic-allowed", true, true},
        {"ai-only", true, true},
        {"human-only", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.aiMode);
        ClientHarness h;
        std::string body = tools::WidgetService::defaultConfigurationBody();
        auto document = detail::parseJSON(body);
        auto& config = document.as_object()["config"].as_object();
        config["aiMode"] = c.aiMode;
        config["availability"].as_object()["snapshot"].as_object()["aiAvailable"] = c.aiAvailable;
        // A mode of "stale" lets the check at the end show the returned appearance does not pass
        // this value through.
        config["appearance"].as_object()["mode"] = "stale";
        h.service.answerNext(200, detail::writeJSON(document));
        auto appearance = h.run(call<"loadWidgetAppearance">(*h.core));
        EXPECT_EQ(h.onStrand([core = h.core] { return call<"shouldWaitForAssistant">(*core); }),
                  c.expected);
        EXPECT_NE(appearance.at("mode"), JSONValue("stale"));
    }
}

TEST(ClientWidgetLoadingTest, RejectedAnswersStoreNothing) {
    ClientHarness h;
    auto body = tools::WidgetService::defaultContentBodies().at("en");
    auto document = detail::parseJSON(body);
    // The English body is relabelled "de" while the harness keeps its default settings, and the
    // client refuses such an answer.
    document.as_object()["locale"] = "de";
    h.service.answerNext(200, detail::writeJSON(document));
    auto error = expectVelmoraError([&] { h.run(call<"loadWidgetContent">(*h.core)); });
    EXPECT_EQ(error, VelmoraError(VelmoraErrorCode::http, std::nullopt, std::nullopt,
                                  "Widget content was rejected."));
    // After the refusal no content is cached, so an earlier or half-read answer never shows.
    EXPECT_FALSE(h.onStrand([c = h.core] { return call<"currentWidgetContent">(*c).has_value(); }));
}

} // namespace
} // namespace velmora::testing
