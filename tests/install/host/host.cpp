// A host program built against an installed Velmora: every public header through the umbrella
// header, a validated configuration, a refused one and a client on an executor. It links every
// client operation, so an operation the library does not provide fails the host's link.
#include <velmora/velmora.hpp>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <iostream>
#include <memory>
#include <string>

namespace {

// Every configuration here shares the same integration, scope, locale, token and a poll interval
// of 2, so the refused case and the accepted case differ in the origin alone.
velmora::VelmoraConfiguration configuration(std::string origin) {
    return velmora::VelmoraConfiguration(
        {.apiOrigin = std::move(origin),
         .integrationId = "host-integration",
         .accountScope = "host-account",
         .locale = "en",
         .credentialProvider = []() -> boost::asio::awaitable<std::string> { co_return "token"; },
         .pollInterval = 2});
}

/// Starts every operation of the client; `main` only takes its address, so nothing is sent.
void startEveryOperation(velmora::VelmoraClient& client) {
    using boost::asio::detached;
    using namespace velmora;
    // Each call is started with detached as its completion token, so its result is dropped; what
    // counts is that each operation's symbol must resolve when the host links.
    client.events(detached);
    client.currentSession(detached);
    client.currentSnapshot(detached);
    client.currentWidgetContent(detached);
    client.currentLoadingState(detached);
    client.currentCustomerMessageId(detached);
    client.currentWidgetChannels(detached);
    client.currentWidgetNavigation(detached);
    client.currentWidgetAvailability(detached);
    client.currentWidgetVoiceSettings(detached);
    client.currentWidgetWorkspacePublicName(detached);
    client.shouldWaitForAssistant(detached);
    client.loadWidgetAppearance(detached);
    client.loadWidgetContent(detached);
    client.refresh(detached);
    // Empty inputs are enough because nothing runs: this function is never called.
    client.restoreSession(VelmoraSession{}, detached);
    client.resetSession(detached);
    client.startSession(VelmoraSessionStartInput{}, detached);
    client.resumeSession(detached);
    client.sendMessage(VelmoraMessageInput{}, detached);
    client.flushOutbox(detached);
    client.waitForAssistant(1.0, std::nullopt, detached);
    client.downloadAttachment(VelmoraAttachment{}, detached);
    // These two calls take the overloads with a second argument, here empty, so both the plain and
    // the attachment forms of start and send are linked.
    client.startSession(VelmoraSessionStartInput{}, {}, detached);
    client.sendMessage(VelmoraMessageInput{}, {}, detached);
    client.uploadAttachments({}, "message", detached);
    client.retryPendingAttachmentSend(detached);
    client.submitConversationForm("request", {}, detached);
    client.performProcedureAction(VelmoraProcedureActionInput{}, detached);
    client.listCommerceOrders(std::nullopt, std::nullopt, detached);
    client.loadCommerceOrder("order", detached);
    client.createCommerceProposal(VelmoraCommerceProposalInput{}, "key", detached);
    client.confirmCommerceProposal("proposal", "key", detached);
    client.commerceProposalStatus("proposal", detached);
    client.requestClientTool(VelmoraClientToolRequest{}, detached);
    client.completeClientTool(VelmoraClientToolResult{}, detached);
    client.clientToolStatus("call", detached);
    client.performOperation("{}", detached);
}

} // namespace

int main() {
    // Taken, not called: the host must link every operation.
    void (*volatile everyOperation)(velmora::VelmoraClient&) = &startEveryOperation;
    // Reading the volatile pointer keeps the compiler from dropping the address, so
    // startEveryOperation and all it calls stay referenced at link time; the test against null is
    // never true.
    if (everyOperation == nullptr)
        return 1;
    try {
        // An ftp origin must make the constructor throw; if it returns instead, the host says so
        // and exits with 1.
        configuration("ftp://support.example.com");
        std::cout << "accepted an ftp origin\n";
        return 1;
    } catch (const velmora::VelmoraError& error) {
        // Prints the refused error's code in its raw form through rawValue.
        std::cout << "refused: " << velmora::rawValue(error.code()) << "\n";
    }
    // The context is never run; the client is only constructed and its origin read back.
    boost::asio::io_context io;
    // The store file names are relative, so they resolve against the working directory.
    velmora::VelmoraClient client(
        io.get_executor(),
        {.configuration = configuration("https://support.example.com"),
         .stores =
             {.outbox = std::make_shared<velmora::VelmoraJSONFileOutboxStore>("outbox.json"),
              .pendingSessionStarts =
                  std::make_shared<velmora::VelmoraJSONPendingSessionStartStore>("starts.json"),
              .sessionStore = std::make_shared<velmora::VelmoraJSONSessionStore>("sessions.json"),
              .pendingAttachmentSends =
                  std::make_shared<velmora::VelmoraJSONPendingAttachmentStore>("attachments.json"),
              .pendingAttachmentOperations =
                  std::make_shared<velmora::VelmoraJSONPendingAttachmentOperationStore>(
                      "operations.json")},
         .transport = std::make_shared<velmora::VelmoraURLSessionTransport>()});
    // Reads the origin back from the client's configuration, which prints the https origin passed
    // above.
    std::cout << "client for " << client.configuration().apiOrigin() << "\n";
    return 0;
}
