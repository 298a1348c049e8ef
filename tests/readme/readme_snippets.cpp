// The README's C++ snippets, each copied here verbatim, built with the tests so that a snippet
// that stops compiling fails the build; readme_snippets_check.cmake fails when a snippet of the
// README is not found here word for word. The complete console host comes first, as it is.
// clang-format off
#include <velmora/velmora.hpp>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <iostream>
#include <ranges>

namespace asio = boost::asio;

// Prints what the client gives up for good as it tells it: a message an earlier run kept that
// the service refused names itself in `droppedMessage`; files given up are named.
asio::awaitable<void> tell(velmora::AsyncStream<velmora::VelmoraEvent> events) {
    while (const auto event = co_await events.next()) { // throws once `ask` is over
        const auto* told = std::get_if<velmora::event::error>(&*event);
        if (!told || (!told->droppedMessage && told->value.unsentFiles().empty()))
            continue; // the failures of `ask`'s own calls, which `ask` hears itself
        std::cerr << "not sent:";
        if (told->droppedMessage)
            std::cerr << " \"" << told->droppedMessage->input.text << '"';
        for (const std::string& file : told->value.unsentFiles())
            std::cerr << ' ' << file;
        std::cerr << " (" << velmora::rawValue(told->value.code()) << ": "
                  << told->value.message() << ")\n";
    }
}

asio::awaitable<void> ask(velmora::VelmoraClient& client, std::string text,
                          asio::cancellation_slot askEnded) {
    // Subscribed before the resume: what an ended process left given up is told once, by the
    // first call that finds it (the resume), and only to those already listening.
    auto events = co_await client.events();
    asio::co_spawn(co_await asio::this_coro::executor, tell(std::move(events)),
                   asio::bind_cancellation_slot(askEnded, [](std::exception_ptr) {}));
    std::size_t before = 0; // the messages there were before this run's own
    if (co_await client.resumeSession()) { // the conversation an earlier run kept
        if (const auto kept = co_await client.currentSnapshot())
            before = kept->messages.size();
        const velmora::VelmoraMessageInput message{.text = text};
        co_await client.sendMessage(message);
    } else {
        const velmora::VelmoraSessionStartInput start{.message = text};
        co_await client.startSession(start);
    }
    // The read that ends a send may hold the answer already, and a wait counts only messages
    // it has not seen: wait only when no answer follows the messages there were before.
    std::optional<velmora::VelmoraSnapshot> snapshot = co_await client.currentSnapshot();
    const auto answers = [](const velmora::VelmoraMessage& message) {
        return message.authorKind == "ai" || message.authorKind == "teammate";
    };
    if (!snapshot || std::ranges::none_of(snapshot->messages | std::views::drop(before), answers))
        snapshot = co_await client.waitForAssistant(30);
    for (const velmora::VelmoraMessage& message : snapshot->messages)
        std::cout << message.authorKind.value_or("?") << ": " << message.bodyText << '\n';
}

int main(int argc, char** argv) try {
    velmora::VelmoraConfiguration configuration({
        .apiOrigin = argc > 1 ? argv[1] : "http://localhost:8080",
        .integrationId = "local-demo",
        .accountScope = "example-account",
        .credentialProvider = []() -> asio::awaitable<std::string> { co_return "token"; },
    });
    asio::io_context io;
    velmora::VelmoraClient client(io.get_executor(), {.configuration = std::move(configuration)});
    asio::cancellation_signal askEnded; // stops `tell`
    std::exception_ptr failure;
    asio::co_spawn(io, ask(client, "Where is my order?", askEnded.slot()),
                   [&](std::exception_ptr error) {
                       failure = error;
                       askEnded.emit(asio::cancellation_type::terminal);
                   });
    io.run(); // returns once `ask`, `tell` and the client's work have ended
    if (failure)
        std::rethrow_exception(failure);
} catch (const velmora::VelmoraError& error) {
    std::cerr << velmora::rawValue(error.code()) << ": " << error.message() << '\n';
    return 1;
} catch (const std::exception& error) { // a cancellation
    std::cerr << error.what() << '\n';
    return 1;
}

#include <velmora/ui/qt_main_executor.hpp>
#include <velmora/ui/widget_bridge_presenter.hpp>
#include <velmora/ui/widget_experience_loading.hpp>
#include <velmora/ui/widget_hosting.hpp>

#include <QLayout>
#include <QWidget>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace readme {

void clientFromOptions(asio::io_context& io, std::string origin,
                       std::optional<std::string> storeDirectory) {
velmora::VelmoraConfiguration configuration({
    .apiOrigin = origin,
    .integrationId = "local-demo",
    .accountScope = "example-account",
    .locale = "en",
    .credentialProvider = []() -> asio::awaitable<std::string> { co_return "demo-token"; },
});
// Left out, `.stores` keeps the conversation in JSON files in the user's data folder.
velmora::VelmoraClient client(
    io.get_executor(),
    {.configuration = std::move(configuration),
     .stores = storeDirectory ? velmora::VelmoraClientStores::jsonFiles(*storeDirectory)
                              : velmora::VelmoraClientStores{}});
}

asio::awaitable<void> startSendWait(velmora::VelmoraClient& client, std::string text) {
const velmora::VelmoraSessionStartInput start{.message = "Hello!"};
const velmora::VelmoraSession session = co_await client.startSession(start);
const velmora::VelmoraMessageInput message{.text = std::move(text)};
co_await client.sendMessage(message);
const velmora::VelmoraSnapshot snapshot = co_await client.waitForAssistant(30);
}

asio::awaitable<void> sendWhatIsStored(velmora::VelmoraClient& client) {
    // A stored first message is sent again; else the stored session is restored; else the
    // service is asked for the user's current one. Nothing: there is no conversation yet.
    if (!co_await client.resumeSession())
        co_return;
    co_await client.finishPendingAttachmentSend(); // a send with files, its files uploaded once
    co_await client.flushOutbox();                 // the messages left, oldest first
}

asio::awaitable<void> showKeptFiles(velmora::VelmoraClient& client) {
if (auto kept = co_await client.pendingAttachmentFiles()) {
    // kept->idempotencyKey: the key the message went with (absent for uploads kept by
    //   `uploadAttachments` without a send of their own)
    // kept->messageId: set once the service took the message, when only its files wait
    // kept->fileNames: the files not uploaded yet, as their sender named them
}
}

asio::awaitable<void> presentFromABridge(velmora::VelmoraQtExecutionContext& qtContext,
                                         std::shared_ptr<velmora::VelmoraClient> client,
                                         QWidget* hostWindow) {
auto presenter = velmora::VelmoraWidgetBridgePresenter::create(qtContext.get_executor());
presenter->setOnModalClosed([] { /* tell the wrapper */ });  // or connect to modalClosed
const velmora::VelmoraHostDictionary options{
    {"widget", velmora::VelmoraHostDictionary{{"locale", "de"}, {"view", "messages"}}}};
co_await presenter->present(client, options, hostWindow);
// The wrapper's answer to a host action, as JSON text: the request's id (from the
// `hostActionRequested` event), its action and the result.
const std::optional<std::string> reply = presenter->performLocalOperation(
    R"({"operation":"complete-host-action","requestId":"har_0123456789abcdef0123456789abcdef",)"
    R"("actionId":"open-cart","result":{"ok":true,"status":"completed"}})");
}

asio::awaitable<void> widgetOverWindow(std::shared_ptr<velmora::VelmoraClient> client,
                                       std::unique_ptr<velmora::VelmoraWidgetViewController>& widget,
                                       QWidget& hostWindow) {
velmora::VelmoraQtExecutionContext mainContext;  // on the GUI thread, after the QApplication
// ...
velmora::VelmoraWidgetExperienceLoad load =
    co_await velmora::loadWidgetExperience(*client, "en");
widget = std::make_unique<velmora::VelmoraWidgetViewController>(
    mainContext.get_executor(),
    velmora::VelmoraWidgetViewControllerOptions{.client = client,
                                                .experience = std::move(load.experience)});
// The widget shows its close button only when the host says what closing does.
widget->widgetController()->setOnHostClose([&] { widget->close(true); });
widget->show(&hostWindow, velmora::VelmoraWidgetHostPresentation::modal, true);
}

void embedded(velmora::VelmoraQtExecutionContext& mainContext,
              std::shared_ptr<velmora::VelmoraClient> client, QLayout* layout,
              QWidget& hostWindow) {
auto made = std::make_unique<velmora::VelmoraWidgetViewController>(
    mainContext.get_executor(),
    velmora::VelmoraWidgetViewControllerOptions{
        .client = client, .experience = velmora::packagedWidgetExperience("en")});
velmora::VelmoraWidgetViewController* embedded = made.get();
layout->addWidget(made.release()); // the layout's widget owns it from here on
hostWindow.show();
embedded->activateEmbeddedHost();
}

class TaggingTransport : public velmora::VelmoraHTTPTransport {
protected:
    void asyncSend(velmora::VelmoraHTTPRequest request, Handler handler) override {
        request.headers.emplace_back("x-host-build", "4.2.0");
        libcurl_->send(std::move(request), std::move(handler));
    }

private:
    std::shared_ptr<velmora::VelmoraHTTPTransport> libcurl_ =
        std::make_shared<velmora::VelmoraURLSessionTransport>();
};

class SettingsSessionStore : public velmora::VelmoraSessionStore {
public:
    asio::awaitable<std::optional<velmora::VelmoraSession>> load(std::string scope) override {
        const std::lock_guard lock(mutex_);
        const auto found = settings_.find(scope);
        if (found == settings_.end()) {
            co_return std::nullopt;
        }
        try {
            co_return velmora::decodeJSON<velmora::VelmoraSession>(found->second);
        } catch (const velmora::VelmoraDecodingError&) {
            throw velmora::VelmoraError(velmora::VelmoraErrorCode::outboxCorrupt,
                                        "The stored session cannot be read.");
        }
    }
    asio::awaitable<void> save(velmora::VelmoraSession session, std::string scope) override {
        const std::lock_guard lock(mutex_);
        settings_[scope] = velmora::encodeJSON(session);
        co_return;
    }
    asio::awaitable<void> remove(std::string scope) override {
        const std::lock_guard lock(mutex_);
        settings_.erase(scope);
        co_return;
    }

private:
    std::mutex mutex_;  // one store may serve clients on several threads
    std::map<std::string, std::string> settings_;
};

void ownTransportAndStores(asio::io_context& io, velmora::VelmoraConfiguration configuration) {
velmora::VelmoraClientStores stores = velmora::VelmoraClientStores::inMemory();
stores.sessionStore = std::make_shared<SettingsSessionStore>();
velmora::VelmoraClient client(io.get_executor(),
                              {.configuration = std::move(configuration),
                               .stores = std::move(stores),
                               .transport = std::make_shared<TaggingTransport>()});
}

} // namespace readme
// clang-format on
