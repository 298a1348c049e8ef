#include "velmora/configuration.hpp"
#include "velmora/error.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace velmora {
namespace {

constexpr const char* kSchemeAndHost = "apiOrigin must use HTTPS.";
constexpr const char* kOtherParts =
    "apiOrigin must be an origin without credentials, path, query or fragment.";
constexpr const char* kIdentifiers = "integrationId and accountScope are required.";
constexpr const char* kPollInterval = "pollInterval must be between 0.25 and 30 seconds.";

VelmoraCredentialProvider tokenProvider(std::string token = "token") {
    return [token]() -> boost::asio::awaitable<std::string> { co_return token; };
}

struct Arguments {
    std::string apiOrigin = "https://support.example.com";
    std::string integrationId = "int_1";
    std::string accountScope = "user-42";
    std::string locale = "en-US";
    std::optional<std::string> turnstileToken;
    double pollInterval = 1.5;

    VelmoraConfiguration build() const {
        return VelmoraConfiguration({.apiOrigin = apiOrigin,
                                     .integrationId = integrationId,
                                     .accountScope = accountScope,
                                     .locale = locale,
                                     .turnstileToken = turnstileToken,
                                     .credentialProvider = tokenProvider(),
                                     .pollInterval = pollInterval});
    }
};

// The message of the check that refused the arguments, or nothing when they were accepted.
std::optional<std::string> refusal(const Arguments& arguments) {
    try {
        arguments.build();
        return std::nullopt;
    } catch (const VelmoraError& error) {
        EXPECT_EQ(error.code(), VelmoraErrorCode::invalidConfig);
        EXPECT_EQ(error.status(), std::nullopt);
        EXPECT_EQ(error.retryAfterSeconds(), std::nullopt);
        return error.message();
    }
}

TEST(VelmoraConfigurationTest, OriginChecksRunSchemeAndHostFirst) {
    struct Case {
        const char* origin;
        const char* refusedWith; // nullptr: accepted
    };
    const Case cases[] = {
        {"https://support.example.com", nullptr},
        {"https://support.example.com/", nullptr},
        {"https://support.example.com:8443", nullptr},
        {"http://localhost:8080", nullptr},
        {"http://localhost", nullptr},
        {"http://localhost:8080/", nullptr},
        // Plain HTTP only on "localhost" written exactly so; the scheme is checked before the
        // path, so a remote HTTP origin with a path fails here too.
        {"http://support.example.com", kSchemeAndHost},
        {"http://support.example.com/api/v1?x=1", kSchemeAndHost},
        {"http://127.0.0.1:8080", kSchemeAndHost},
        {"http://[::1]:8080", kSchemeAndHost},
        {"http://LOCALHOST:8080", kSchemeAndHost},
        {"http://localhost.example.com", kSchemeAndHost},
        {"HTTPS://support.example.com", kSchemeAndHost},
        {"ftp://support.example.com", kSchemeAndHost},
        {"http://user@support.example.com/path", kSchemeAndHost},
        // No host at all, or nothing readable as a URL.
        {"https://", kSchemeAndHost},
        {"https:///path", kSchemeAndHost},
        {"https:support.example.com", kSchemeAndHost},
        {"mailto:help@example.com", kSchemeAndHost},
        {"support.example.com", kSchemeAndHost},
        {"https://support example.com", kSchemeAndHost},
        {"", kSchemeAndHost},
        // Everything beyond scheme, host and port.
        {"https://support.example.com/api", kOtherParts},
        {"https://support.example.com//", kOtherParts},
        {"https://support.example.com?integration=x", kOtherParts},
        {"https://support.example.com/?", kOtherParts},
        {"https://support.example.com#top", kOtherParts},
        {"https://support.example.com#", kOtherParts},
        {"https://user@support.example.com", kOtherParts},
        {"https://user:secret@support.example.com", kOtherParts},
        {"https://:secret@support.example.com", kOtherParts},
        {"https://@support.example.com", kOtherParts},
        {"http://user@localhost:8080", kOtherParts},
    };
    for (const auto& c : cases) {
        Arguments arguments;
        arguments.apiOrigin = c.origin;
        const auto expected =
            c.refusedWith ? std::optional<std::string>(c.refusedWith) : std::nullopt;
        EXPECT_EQ(refusal(arguments), expected) << c.origin;
    }
}

TEST(VelmoraConfigurationTest, IdentifiersMustHoldMoreThanWhitespace) {
    struct Case {
        std::string integrationId;
        std::string accountScope;
        const char* refusedWith;
    };
    const Case cases[] = {
        {"   ", "user-42", kIdentifiers},
        {"int_1", "", kIdentifiers},
        {"int_1", "\t\r\n", kIdentifiers},
        {"\u00a0\u3000\u2028", "user-42", kIdentifiers},
        {"  int_1  ", "user-42", nullptr},
        // A zero-width space is not white space.
        {"int_1", "\u200b", nullptr},
        // Bytes that are not UTF-8 would make the stores' files unreadable.
        {"int_1", "user\xff", kIdentifiers},
        {"\xc0\xaf", "user-42", kIdentifiers},
    };
    for (const auto& c : cases) {
        Arguments arguments;
        arguments.integrationId = c.integrationId;
        arguments.accountScope = c.accountScope;
        const auto expected =
            c.refusedWith ? std::optional<std::string>(c.refusedWith) : std::nullopt;
        EXPECT_EQ(refusal(arguments), expected)
            << '"' << c.integrationId << "\" / \"" << c.accountScope << '"';
    }
}

TEST(VelmoraConfigurationTest, PollIntervalLiesBetweenAQuarterSecondAndThirtySeconds) {
    const double accepted[] = {0.25, 30, 1, 29.999};
    const double refused[] = {0.24,
                              30.5,
                              30.000001,
                              0,
                              -0.0,
                              -1,
                              std::nan(""),
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity()};
    for (double interval : accepted) {
        Arguments arguments;
        arguments.pollInterval = interval;
        EXPECT_EQ(refusal(arguments), std::nullopt) << interval;
    }
    for (double interval : refused) {
        Arguments arguments;
        arguments.pollInterval = interval;
        EXPECT_EQ(refusal(arguments), kPollInterval) << interval;
    }
}

TEST(VelmoraConfigurationTest, OnlyTheFirstFailingCheckIsReported) {
    Arguments remoteHTTPAndNoIdentifier;
    remoteHTTPAndNoIdentifier.apiOrigin = "http://support.example.com";
    remoteHTTPAndNoIdentifier.integrationId = "";
    remoteHTTPAndNoIdentifier.pollInterval = 0;
    EXPECT_EQ(refusal(remoteHTTPAndNoIdentifier), kSchemeAndHost);

    Arguments pathAndBadInterval;
    pathAndBadInterval.apiOrigin = "https://support.example.com/api";
    pathAndBadInterval.accountScope = " ";
    pathAndBadInterval.pollInterval = 31;
    EXPECT_EQ(refusal(pathAndBadInterval), kOtherParts);

    Arguments blankAndBadInterval;
    blankAndBadInterval.accountScope = " ";
    blankAndBadInterval.pollInterval = 31;
    EXPECT_EQ(refusal(blankAndBadInterval), kIdentifiers);
}

TEST(VelmoraConfigurationTest, KeepsEveryArgumentExactlyAsGiven) {
    VelmoraConfiguration configuration({.apiOrigin = "http://localhost:8080",
                                        .integrationId = "  int_1 ",
                                        .accountScope = "\tuser-42",
                                        .locale = "",
                                        .turnstileToken = "",
                                        .credentialProvider = tokenProvider("secret-token"),
                                        .pollInterval = 0.25});
    EXPECT_EQ(configuration.apiOrigin(), "http://localhost:8080");
    EXPECT_EQ(configuration.integrationId(), "  int_1 ");
    EXPECT_EQ(configuration.accountScope(), "\tuser-42");
    EXPECT_EQ(configuration.locale(), "");
    EXPECT_EQ(configuration.turnstileToken(), std::optional<std::string>(""));
    EXPECT_EQ(configuration.pollInterval(), 0.25);

    const VelmoraConfiguration copy = configuration;
    EXPECT_EQ(Arguments{}.build().turnstileToken(), std::nullopt);

    boost::asio::io_context context;
    auto token =
        boost::asio::co_spawn(context, copy.credentialProvider()(), boost::asio::use_future);
    context.run();
    EXPECT_EQ(token.get(), "secret-token");
}

} // namespace
} // namespace velmora
