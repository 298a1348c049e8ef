// A host as the README shows it: every public object built from its named options, with what
// it leaves out taking its default. Compiled, never run, by host_build_check.cmake.
#include <velmora/ui/qt_main_executor.hpp>
#include <velmora/ui/widget_bridge_presenter.hpp>
#include <velmora/ui/widget_controller.hpp>
#include <velmora/ui/widget_experience_loading.hpp>
#include <velmora/ui/widget_hosting.hpp>
#include <velmora/velmora.hpp>

#include <QWidget>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace asio = boost::asio;

// Builds the client from named options; the configuration leaves out the poll interval, and
// without a store path the stores are default-constructed instead of JSON files under the path.
std::shared_ptr<velmora::VelmoraClient> makeClient(asio::io_context& io, std::string origin,
                                                   std::optional<std::filesystem::path> store) {
    velmora::VelmoraConfiguration configuration({
        .apiOrigin = origin,
        .integrationId = "local-demo",
        .accountScope = "example-account",
        .locale = "en",
        .credentialProvider = []() -> asio::awaitable<std::string> { co_return "demo-token"; },
    });
    // Returned as a shared_ptr because the bridge, view controller and widget controller functions
    // below all take the client in that form.
    return std::make_shared<velmora::VelmoraClient>(
        io.get_executor(), velmora::VelmoraClientOptions{
                               .configuration = std::move(configuration),
                               .stores = store ? velmora::VelmoraClientStores::jsonFiles(*store)
                                               : velmora::VelmoraClientStores{}});
}

// Exercises the client's awaitable calls in order: start a session, send text, send again with one
// attachment, then wait for the assistant with 30 as the argument.
asio::awaitable<void> converse(velmora::VelmoraClient& client, std::string text) {
    const velmora::VelmoraSessionStartInput start{.message = "Hello!"};
    const velmora::VelmoraSession session = co_await client.startSession(start);
    const velmora::VelmoraMessageInput message{.text = std::move(text)};
    co_await client.sendMessage(message);
    // The draft's data is the two bytes 'o' and 'k', typed as text/plain.
    const velmora::VelmoraAttachmentDraft draft({.id = "receipt",
                                                 .fileName = "receipt.txt",
                                                 .mimeType = "text/plain",
                                                 .kind = "text",
                                                 .data = {'o', 'k'}});
    const std::vector<velmora::VelmoraAttachmentDraft> drafts{draft};
    const velmora::VelmoraMessageInput withFile{.text = "The receipt"};
    // This call uses the overload that takes a vector of drafts next to the message input.
    co_await client.sendMessage(withFile, drafts);
    const velmora::VelmoraSnapshot snapshot = co_await client.waitForAssistant(30);
    (void)session;
    (void)snapshot;
}

asio::awaitable<void> presentThroughTheBridge(velmora::VelmoraQtExecutionContext& qtContext,
                                              std::shared_ptr<velmora::VelmoraClient> client,
                                              QWidget* hostWindow) {
    // The presenter is created on the Qt context's executor; the modal's closing can be heard
    // through the setter's callback, the modalClosed signal, or both, as here.
    auto presenter = velmora::VelmoraWidgetBridgePresenter::create(qtContext.get_executor());
    presenter->setOnModalClosed([] { /* tell the wrapper */ });
    QObject::connect(presenter.get(), &velmora::VelmoraWidgetBridgePresenter::modalClosed,
                     [] { /* or follow the signal */ });
    // The options nest: the outer key widget holds its own dictionary with locale and view.
    const velmora::VelmoraHostDictionary options{
        {"widget", velmora::VelmoraHostDictionary{{"locale", "de"}, {"view", "messages"}}}};
    co_await presenter->present(client, options, hostWindow);
    // The operation is passed as raw JSON text, and its reply is discarded.
    auto reply = presenter->performLocalOperation(R"({"operation":"complete-host-action"})");
    (void)reply;
}

asio::awaitable<void> showOverTheWindow(
    velmora::VelmoraQtExecutionContext& mainContext, std::shared_ptr<velmora::VelmoraClient> client,
    std::unique_ptr<velmora::VelmoraWidgetViewController>& widget, QWidget& hostWindow) {
    // The experience is loaded through the client before the view controller exists, then moved
    // into the controller's options.
    velmora::VelmoraWidgetExperienceLoad load =
        co_await velmora::loadWidgetExperience(*client, "en");
    widget = std::make_unique<velmora::VelmoraWidgetViewController>(
        mainContext.get_executor(),
        velmora::VelmoraWidgetViewControllerOptions{.client = client,
                                                    .experience = std::move(load.experience)});
    // The close callback reaches the controller through the caller's unique_ptr, so that pointer
    // must still hold the controller whenever the callback runs.
    widget->widgetController()->setOnHostClose([&] { widget->close(true); });
    QObject::connect(widget.get(), &velmora::VelmoraWidgetViewController::dismissed,
                     [] { /* the widget left the screen */ });
    widget->show(&hostWindow, velmora::VelmoraWidgetHostPresentation::modal, true);
}

std::shared_ptr<velmora::VelmoraWidgetController>
placeViewsYourself(velmora::VelmoraQtExecutionContext& mainContext,
                   std::shared_ptr<velmora::VelmoraClient> client) {
    // Creates the widget controller on its own, with no view, from the client and the single host
    // action id open-orders.
    return velmora::VelmoraWidgetController::create(
        mainContext.get_executor(), {.client = client, .hostActionIds = {"open-orders"}});
}
