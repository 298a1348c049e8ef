#include "controller_service_fixture.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <functional>

// What a host does in one turn of its event loop, against the real client and the local widget
// service: it asks for help before the widget opens (the service answers the help content
// before the configuration says whether help is offered), or it resets the conversation between
// a close and the next opening (the client is still clearing its stores when the widget asks it
// for the session).

namespace velmora::testing {
namespace {

using Mode = VelmoraWidgetViewMode;
using namespace std::chrono_literals;

const std::string kConfig = "/api/widget/v1/config";

std::string configurationWithHelp(bool help) {
    std::string body = tools::WidgetService::defaultConfigurationBody();
    const std::string offered = "\"navigation\":{\"messages\":true,\"help\":true}";
    const auto at = body.find(offered);
    if (!help && at != std::string::npos) {
        body.replace(at, offered.size(), "\"navigation\":{\"messages\":true,\"help\":false}");
    }
    return body;
}

class ControllerHostTurnTest : public ControllerServiceFixture {};

TEST_F(ControllerHostTurnTest, HelpAskedForBeforeOpeningWaitsForTheNavigation) {
    enum class Config { slow, failsOnce };
    const struct Case {
        const char* name;
        bool helpOffered;
        std::optional<Mode> view;
        std::optional<std::string> article;
        Config config;
        Mode screen;
        std::optional<std::string> faq;
        std::optional<std::string> helpError;
    } cases[] = {
        {"help, the configuration answered late",
         true,
         Mode::help,
         {},
         Config::slow,
         Mode::help,
         {},
         {}},
        {"an article, the configuration answered late",
         true,
         {},
         "order-status",
         Config::slow,
         Mode::help,
         "order-status",
         {}},
        {"help, the configuration failed once and was tried again",
         true,
         Mode::help,
         {},
         Config::failsOnce,
         Mode::help,
         {},
         {}},
        {"an article, help not offered",
         false,
         {},
         "order-status",
         Config::slow,
         Mode::home,
         {},
         "Help is not enabled for this widget."},
        {"help, help not offered",
         false,
         Mode::help,
         {},
         Config::slow,
         Mode::home,
         {},
         "Help is not enabled for this widget."},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        tools::WidgetService::Options options;
        options.configurationBody = configurationWithHelp(row.helpOffered);
        tools::WidgetService configured(std::move(options));
        configured.start();
        const tools::FaultScope config{"GET", kConfig};
        if (row.config == Config::slow) {
            configured.delayNext(800ms, config);
        } else {
            configured.failNext(503, "service_unavailable", std::nullopt, config);
        }
        auto client = makeServiceClient(clientIo.get_executor(), configured.origin());
        auto controller = makeController(client, std::make_shared<VelmoraWidgetDraftStore>());

        controller->applyInitialNavigation(row.view, row.article);
        controller->open();
        // The help content is there before the navigation is known.
        runUntil(io, [&] {
            return controller->content().snapshot.has_value() &&
                   (controller->navigationReady() || controller->configurationError());
        });
        if (row.config == Config::failsOnce) {
            // Home shows meanwhile; the host's wish stays for the configuration tried again.
            controller->retryConfiguration();
        }
        runUntil(io, [&] {
            return controller->navigationReady() && controller->isInitialNavigationResolved() &&
                   !controller->isLoadingConfiguration();
        });
        drain(io);
        EXPECT_EQ(controller->screen(), row.screen);
        EXPECT_EQ(controller->activeFAQID(), row.faq);
        EXPECT_EQ(controller->helpError() ? std::optional(controller->helpError()->message())
                                          : std::nullopt,
                  row.helpError);
        controller->destroy();
        drain(io);
    }
}

/// The session store of a client whose removals wait until the test lets them go: a reset is
/// still clearing the stores for as long as the test wants.
class HeldRemovals : public VelmoraSessionStore {
public:
    explicit HeldRemovals(asio::any_io_executor executor) : gate_(executor) {}

    asio::awaitable<std::optional<VelmoraSession>> load(std::string accountScope) override {
        co_return co_await inner_.load(std::move(accountScope));
    }
    asio::awaitable<void> save(VelmoraSession session, std::string accountScope) override {
        co_await inner_.save(std::move(session), std::move(accountScope));
    }
    asio::awaitable<void> remove(std::string accountScope) override {
        if (held_) {
            waiting_ = true;
            boost::system::error_code ignored;
            co_await gate_.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
        }
        co_await inner_.remove(std::move(accountScope));
    }

    /// From the test's thread.
    void hold() {
        asio::post(gate_.get_executor(), [this] {
            held_ = true;
            gate_.expires_at(asio::steady_timer::time_point::max());
        });
    }
    void release() {
        asio::post(gate_.get_executor(), [this] {
            held_ = false;
            gate_.cancel();
        });
    }
    /// A removal waits at the gate.
    bool waiting() const { return waiting_; }

private:
    VelmoraMemorySessionStore inner_;
    asio::steady_timer gate_;
    bool held_ = false;
    std::atomic<bool> waiting_ = false;
};

TEST_F(ControllerHostTurnTest, AReopeningDuringAResetWaitsForIt) {
    const struct Case {
        const char* name;
        std::function<void(VelmoraWidgetController&)> leave;
        std::function<void(VelmoraWidgetController&)> comeBack;
    } cases[] = {
        {"closed, reset, opened", [](VelmoraWidgetController& c) { c.close(); },
         [](VelmoraWidgetController& c) { c.open(); }},
        {"backgrounded, reset, foregrounded", [](VelmoraWidgetController& c) { c.background(); },
         [](VelmoraWidgetController& c) { c.foreground(); }},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto sessions = std::make_shared<HeldRemovals>(clientIo.get_executor());
        VelmoraClientStores stores = VelmoraClientStores::inMemory();
        stores.sessionStore = sessions;
        VelmoraConfiguration configuration(
            {.apiOrigin = service.origin(),
             .integrationId = "local-demo",
             .accountScope = "account-" + std::to_string(&row - cases),
             .locale = "en",
             .credentialProvider = []() -> asio::awaitable<std::string> { co_return "host-token"; },
             .pollInterval = 0.25});
        auto client = std::make_shared<VelmoraClient>(
            clientIo.get_executor(),
            VelmoraClientOptions{.configuration = std::move(configuration),
                                 .stores = std::move(stores),
                                 .transport = std::make_shared<VelmoraURLSessionTransport>()});
        VelmoraSessionStartInput opening;
        opening.message = "A conversation the host opened";
        client->startSession(opening, asio::use_future).get();
        auto controller = makeController(client, std::make_shared<VelmoraWidgetDraftStore>());
        openAndSettle(*controller);
        runUntil(io, [&] { return controller->snapshot().has_value(); });

        sessions->hold();
        // One turn of the host's loop.
        row.leave(*controller);
        controller->resetSession();
        row.comeBack(*controller);

        runUntil(io, [&] { return sessions->waiting(); });
        // The reopened widget asks the client for nothing while the reset runs: no error.
        for (int turn = 0; turn < 20; ++turn) {
            io.restart();
            io.run_one_for(10ms);
        }
        EXPECT_FALSE(controller->error()) << controller->error()->message();
        sessions->release();
        // Once the reset is over, the widget resumes the visitor's conversation.
        runUntil(io, [&] { return controller->snapshot() || controller->error(); });
        drain(io);
        EXPECT_FALSE(controller->error()) << controller->error()->message();
        EXPECT_TRUE(controller->snapshot());
        controller->destroy();
        drain(io);
    }
}

} // namespace
} // namespace velmora::testing
