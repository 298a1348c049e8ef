/*
 * Tests how the client's options are checked and where its stores live: configuration defaults,
 * the order of configuration checks, the refusal of null stores or transport, and the JSON files
 * written by the default stores and by a folder given by the host. The fixture starts the local
 * widget service and runs one io_context on a thread of its own, which every client in a test
 * shares. ScopedDataHome redirects the per-user data directory, so the default stores write into a
 * temporary folder.
 */
#include "detail/encoding/uuid.hpp"
#include "support/temporary_directory.hpp"
#include "velmora/client.hpp"
#include "velmora/client_options.hpp"
#include "velmora/configuration.hpp"
#include "velmora/error.hpp"
#include "widget_service.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace velmora {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;

// Every test uses the same provider, so a configuration never fails over its credentials unless a
// case clears the provider on purpose.
VelmoraCredentialProvider tokenProvider() {
    return []() -> asio::awaitable<std::string> { co_return "host-token"; };
}

struct TemporaryDirectory : testing::TemporaryDirectory {
    TemporaryDirectory() : testing::TemporaryDirectory("velmora-options-") {}
};

/// Points the per-user data directory somewhere else for one scope.
class ScopedDataHome {
public:
    // Saves any earlier value before overwriting it, so the destructor can put back exactly what
    // was there before.
    explicit ScopedDataHome(const fs::path& directory) {
        if (const char* old = std::getenv("XDG_DATA_HOME")) {
            old_ = old;
        }
        ::setenv("XDG_DATA_HOME", directory.c_str(), 1);
    }
    ~ScopedDataHome() {
        // With no earlier value the variable is removed rather than set to an empty string, so
        // later tests see the environment as it was.
        if (old_) {
            ::setenv("XDG_DATA_HOME", old_->c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
    }
    // Not copyable: two copies would each restore the variable, and the second restore would undo
    // the first.
    ScopedDataHome(const ScopedDataHome&) = delete;
    ScopedDataHome& operator=(const ScopedDataHome&) = delete;

private:
    std::optional<std::string> old_;
};

/// The local widget service and an io_context on a thread of its own for the clients.
class ClientOptionsServiceTest : public ::testing::Test {
protected:
    ClientOptionsServiceTest() {
        service_.start();
        // The work guard is a member built before this body runs, so run() finds work and does not
        // return at once, even while no client has posted anything.
        thread_ = std::thread([this] { io_.run(); });
    }
    ~ClientOptionsServiceTest() override {
        // Dropping the guard lets run() return once the queued handlers are done; only then can
        // join() finish, and the service stops after the clients' last requests.
        work_.reset();
        thread_.join();
        service_.stop();
    }

    // pollInterval 0.25 is the lowest value the checks accept, which keeps the clients' polling
    // quick.
    VelmoraConfiguration configuration() const {
        return VelmoraConfiguration({.apiOrigin = service_.origin(),
                                     .integrationId = "local-demo",
                                     .accountScope = "account-a",
                                     .credentialProvider = tokenProvider(),
                                     .pollInterval = 0.25});
    }

    tools::WidgetService service_;
    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> work_{io_.get_executor()};
    std::thread thread_;
};

TEST(VelmoraConfigurationOptionsTest, LeftOutValuesTakeTheirDefaults) {
    const VelmoraConfiguration configuration({.apiOrigin = "https://support.example.com",
                                              .integrationId = "int_1",
                                              .accountScope = "user-42",
                                              .credentialProvider = tokenProvider()});
    struct Case {
        const char* field;
        bool isDefault;
    };
    // Each result is worked out up front and paired with its field's name, so a failing check
    // names the field it concerns.
    const Case cases[] = {
        {"locale", configuration.locale() == "en"},
        {"turnstileToken", configuration.turnstileToken() == std::nullopt},
        {"pollInterval", configuration.pollInterval() == 1.0},
        {"apiOrigin", configuration.apiOrigin() == "https://support.example.com"},
        {"integrationId", configuration.integrationId() == "int_1"},
        {"accountScope", configuration.accountScope() == "user-42"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(c.isDefault) << c.field;
    }
}

TEST(VelmoraConfigurationOptionsTest, NamedValuesMeetTheSameChecksInTheSameOrder) {
    struct Case {
        const char* name;
        std::function<void(VelmoraConfigurationOptions&)> change;
        const char* refusedWith; // nullptr: accepted
    };
    // NaN is refused because every comparison with it is false, so it cannot pass a range check.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"valid", [](auto&) {}, nullptr},
        {"local http", [](auto& o) { o.apiOrigin = "http://localhost:8080"; }, nullptr},
        {"remote http", [](auto& o) { o.apiOrigin = "http://support.example.com"; },
         "apiOrigin must use HTTPS."},
        {"path", [](auto& o) { o.apiOrigin = "https://support.example.com/api"; },
         "apiOrigin must be an origin without credentials, path, query or fragment."},
        {"blank integration", [](auto& o) { o.integrationId = "   "; },
         "integrationId and accountScope are required."},
        {"blank account", [](auto& o) { o.accountScope = ""; },
         "integrationId and accountScope are required."},
        {"interval 0.24", [](auto& o) { o.pollInterval = 0.24; },
         "pollInterval must be between 0.25 and 30 seconds."},
        {"interval NaN", [nan](auto& o) { o.pollInterval = nan; },
         "pollInterval must be between 0.25 and 30 seconds."},
        {"interval 30", [](auto& o) { o.pollInterval = 30; }, nullptr},
        {"no provider", [](auto& o) { o.credentialProvider = nullptr; },
         "credentialProvider is required."},
        // The earlier checks still come first.
        {"no provider, remote http",
         [](auto& o) {
             o.credentialProvider = nullptr;
             o.apiOrigin = "http://support.example.com";
         },
         "apiOrigin must use HTTPS."},
    };
    for (const auto& c : cases) {
        // Every case starts from a complete, valid set of options and changes only what it names,
        // so each refusal comes from the changed field alone.
        VelmoraConfigurationOptions options{.apiOrigin = "https://support.example.com",
                                            .integrationId = " int_1 ",
                                            .accountScope = "user-42",
                                            .locale = "de",
                                            .turnstileToken = "t",
                                            .credentialProvider = tokenProvider(),
                                            .pollInterval = 2};
        c.change(options);
        // The values as given after the change are what the accepted configuration is compared
        // against; " int_1 " must come back with its spaces.
        const auto expected = options;
        try {
            const VelmoraConfiguration configuration(options);
            // Reached only when construction succeeded, so a case that expects a refusal fails
            // here with its name.
            EXPECT_EQ(c.refusedWith, nullptr) << c.name;
            // Kept exactly as given, the identifiers untrimmed.
            EXPECT_EQ(configuration.apiOrigin(), expected.apiOrigin) << c.name;
            EXPECT_EQ(configuration.integrationId(), expected.integrationId) << c.name;
            EXPECT_EQ(configuration.locale(), expected.locale) << c.name;
            EXPECT_EQ(configuration.turnstileToken(), expected.turnstileToken) << c.name;
            EXPECT_EQ(configuration.pollInterval(), expected.pollInterval) << c.name;
        } catch (const VelmoraError& error) {
            // An unexpected refusal ends the whole test here, and its message is printed next to
            // the case's name.
            ASSERT_NE(c.refusedWith, nullptr) << c.name << ": " << error.message();
            EXPECT_EQ(error.message(), c.refusedWith) << c.name;
            EXPECT_EQ(error.code(), VelmoraErrorCode::invalidConfig) << c.name;
            // Configuration errors come from local checks, not from an HTTP reply, so they carry
            // no status.
            EXPECT_EQ(error.status(), std::nullopt) << c.name;
        }
    }
}

TEST_F(ClientOptionsServiceTest, ANullStoreOrTransportIsRefusedByName) {
    struct Case {
        const char* name;
        std::function<void(VelmoraClientOptions&)> change;
        const char* message;
    };
    const Case cases[] = {
        {"outbox", [](auto& o) { o.stores.outbox = nullptr; }, "stores.outbox is required."},
        {"pending session starts", [](auto& o) { o.stores.pendingSessionStarts = nullptr; },
         "stores.pendingSessionStarts is required."},
        {"sessions", [](auto& o) { o.stores.sessionStore = nullptr; },
         "stores.sessionStore is required."},
        {"pending attachments", [](auto& o) { o.stores.pendingAttachmentSends = nullptr; },
         "stores.pendingAttachmentSends is required."},
        {"attachment operations", [](auto& o) { o.stores.pendingAttachmentOperations = nullptr; },
         "stores.pendingAttachmentOperations is required."},
        {"transport", [](auto& o) { o.transport = nullptr; }, "transport is required."},
    };
    for (const auto& c : cases) {
        // In-memory stores give every store field a value, so the single field a case clears is
        // the one the refusal must name.
        VelmoraClientOptions options{.configuration = configuration(),
                                     .stores = VelmoraClientStores::inMemory()};
        c.change(options);
        try {
            VelmoraClient client(io_.get_executor(), std::move(options));
            // Reports the case and moves on to the next one instead of stopping the loop.
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const VelmoraError& error) {
            EXPECT_EQ(error.code(), VelmoraErrorCode::invalidConfig) << c.name;
            EXPECT_EQ(error.message(), c.message) << c.name;
        }
    }
}

// Only the configuration given: the conversation lives in the JSON files of the data directory,
// so a second client in their place comes back to it.
TEST_F(ClientOptionsServiceTest, DefaultStoresKeepTheConversationInTheDataDirectory) {
    TemporaryDirectory data;
    // Lasts for the whole test, so both clients below resolve the same data directory,
    // data/Velmora.
    ScopedDataHome home(data.path());
    const fs::path folder = data.path() / "Velmora";
    std::string sessionId;
    {
        // This client lives in its own scope, so it is destroyed before the files are checked and
        // before a second client opens them.
        VelmoraClient client(io_.get_executor(), {.configuration = configuration()});
        const VelmoraSessionStartInput first{.message = "Hello there"};
        sessionId = client.startSession(first, asio::use_future).get().sessionId;
        const VelmoraMessageInput second{.text = "And again"};
        client.sendMessage(second, asio::use_future).get();
    }
    struct Case {
        const char* file;
    };
    // Only these three files are checked; starting a session and sending one message is enough to
    // write each of them.
    for (const Case c :
         {Case{"sessions.json"}, Case{"pending-sessions.json"}, Case{"outbox.json"}}) {
        EXPECT_TRUE(fs::is_regular_file(folder / c.file)) << c.file;
    }
    VelmoraClient again(io_.get_executor(), {.configuration = configuration()});
    // A new client built from the same configuration finds the earlier session in those files and
    // resumes it with the same id.
    const auto resumed = again.resumeSession(asio::use_future).get();
    ASSERT_TRUE(resumed.has_value());
    EXPECT_EQ(resumed->sessionId, sessionId);
}

// A folder of the host's own gets the five files under their usual names.
TEST_F(ClientOptionsServiceTest, JSONFileStoresInAFolderUseTheUsualFileNames) {
    TemporaryDirectory data;
    // The folder does not exist yet when the client is given it; the files are expected to appear
    // inside it afterwards.
    const fs::path folder = data.path() / "account-a";
    {
        VelmoraClient client(
            io_.get_executor(),
            {.configuration = configuration(), .stores = VelmoraClientStores::jsonFiles(folder)});
        const VelmoraSessionStartInput first{.message = "Hello there"};
        client.startSession(first, asio::use_future).get();
        const VelmoraMessageInput second{.text = "And again"};
        client.sendMessage(second, asio::use_future).get();
        // Forgetting the conversation rewrites every store's file.
        client.resetSession(asio::use_future).get();
    }
    // All five store files must exist, the attachment ones included, even though no attachment was
    // sent; the test relies on resetSession to write them.
    for (const char* file : {"outbox.json", "pending-sessions.json", "sessions.json",
                             "pending-attachments.json", "pending-attachment-operations.json"}) {
        EXPECT_TRUE(fs::is_regular_file(folder / file)) << file;
    }
    // With the folder given by the host, no default Velmora folder may be created next to it.
    EXPECT_FALSE(fs::exists(data.path() / "Velmora"));
}

} // namespace
} // namespace velmora
