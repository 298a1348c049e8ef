#include "velmora/client.hpp"

#include "client/attachment_rules.hpp"
#include "client/client_core.hpp"
#include "client/operation_spawn.hpp"
#include "velmora/error.hpp"

namespace velmora {

VelmoraClient::VelmoraClient(
    boost::asio::any_io_executor executor, VelmoraConfiguration configuration,
    std::shared_ptr<VelmoraOutboxStore> outbox,
    std::shared_ptr<VelmoraPendingSessionStartStore> pendingSessionStarts,
    std::shared_ptr<VelmoraSessionStore> sessionStore,
    std::shared_ptr<VelmoraPendingAttachmentStore> pendingAttachmentSends,
    std::shared_ptr<VelmoraPendingAttachmentOperationStore> pendingAttachmentOperations,
    std::shared_ptr<VelmoraHTTPTransport> transport)
    : core_(std::make_shared<detail::ClientCore>(
          std::move(executor),
          VelmoraClientOptions{
              .configuration = std::move(configuration),
              .stores = {.outbox = std::move(outbox),
                         .pendingSessionStarts = std::move(pendingSessionStarts),
                         .sessionStore = std::move(sessionStore),
                         .pendingAttachmentSends = std::move(pendingAttachmentSends),
                         .pendingAttachmentOperations = std::move(pendingAttachmentOperations)},
              .transport = std::move(transport)})) {}

namespace {

std::shared_ptr<detail::ClientCore> makeCore(boost::asio::any_io_executor executor,
                                             VelmoraClientOptions options) {
    auto& stores = options.stores;
    if (!stores.outbox || !stores.pendingSessionStarts || !stores.sessionStore ||
        !stores.pendingAttachmentSends || !stores.pendingAttachmentOperations ||
        !options.transport) {
        throw VelmoraError(VelmoraErrorCode::invalidConfig,
                           "The client needs five stores and a transport.");
    }
    return std::make_shared<detail::ClientCore>(std::move(executor), std::move(options));
}

} // namespace

VelmoraClient::VelmoraClient(boost::asio::any_io_executor executor, VelmoraClientOptions options)
    : core_(makeCore(std::move(executor), std::move(options))) {}

VelmoraClient::~VelmoraClient() = default;

boost::asio::any_io_executor VelmoraClient::executor() const {
    return core_->strand();
}

const VelmoraConfiguration& VelmoraClient::configuration() const {
    return core_->configuration();
}

std::string VelmoraClient::attachmentOnlyMessageText() const {
    return core_->attachmentOnlyMessageText();
}

std::string VelmoraClient::widgetDraftIdentity() const {
    const auto& c = core_->configuration();
    const char separator = '\x1f';
    return c.apiOrigin() + separator + c.integrationId() + separator + c.accountScope() +
           separator + c.locale();
}

bool VelmoraClient::canDownloadAttachment(const VelmoraAttachment& attachment) const {
    return core_->canDownloadAttachment(attachment);
}

void VelmoraClient::validateAttachments(const std::vector<VelmoraAttachmentDraft>& attachments) {
    detail::validateAttachments(attachments);
}

namespace {

using Core = std::shared_ptr<detail::ClientCore>;

/// The caller's type-erased completion under a type of this file's own, so that the spawn's
/// instantiations for it stay inside the library instead of being exported with the public
/// result types they name.
template <class Handler> struct Completion {
    Handler handler;

    using cancellation_slot_type = boost::asio::cancellation_slot;
    cancellation_slot_type get_cancellation_slot() const noexcept {
        return handler.get_cancellation_slot();
    }

    template <class... Results> void operator()(Results&&... results) {
        std::move(handler)(std::forward<Results>(results)...);
    }
};

/// The operation as spawned: its frame holds the core, and `make` builds the core's coroutine
/// only once the operation has begun on the strand.
template <class Make>
auto operation(Core core, Make make) -> decltype(make(std::declval<detail::ClientCore&>())) {
    co_await detail::enterOperation();
    co_return co_await make(*core);
}

/// Runs one of the core's coroutines on its strand and completes `done` with its outcome.
template <class Done, class Make> void start(Core core, Done done, Make make) {
    auto strand = core->strand();
    detail::spawnOperation(strand, operation(std::move(core), std::move(make)),
                           Completion<Done>{std::move(done)});
}

template <class Read>
auto reading(Core core, Read read)
    -> boost::asio::awaitable<decltype(read(std::declval<detail::ClientCore&>()))> {
    co_return read(*core);
}

/// Completes `done` with a copy of one piece of the core's state, read on its strand.
template <class Done, class Read> void read(Core core, Done done, Read read) {
    auto strand = core->strand();
    detail::spawnOperation(strand, reading(std::move(core), std::move(read)),
                           Completion<Done>{std::move(done)});
}

} // namespace

} // namespace velmora

/// A completion runs on the executor its caller's handler names, else on the client's strand.
template <class Handler, class Executor>
struct boost::asio::associated_executor<velmora::Completion<Handler>, Executor> {
    using type = decltype(boost::asio::get_associated_executor(std::declval<const Handler&>(),
                                                               std::declval<const Executor&>()));
    static type get(const velmora::Completion<Handler>& completion,
                    const Executor& fallback = Executor()) noexcept {
        return boost::asio::get_associated_executor(completion.handler, fallback);
    }
};

namespace velmora {

void VelmoraClient::eventsWith(Core core, Done<AsyncStream<VelmoraEvent>> done) {
    read(std::move(core), std::move(done), [](detail::ClientCore& core) { return core.events(); });
}

void VelmoraClient::currentSessionWith(Core core, Done<std::optional<VelmoraSession>> done) {
    read(std::move(core), std::move(done),
         [](const detail::ClientCore& core) { return core.session(); });
}

void VelmoraClient::currentSnapshotWith(Core core, Done<std::optional<VelmoraSnapshot>> done) {
    read(std::move(core), std::move(done),
         [](const detail::ClientCore& core) { return core.snapshot(); });
}

void VelmoraClient::currentWidgetContentWith(
    Core core, Done<std::optional<VelmoraWidgetContentSnapshot>> done) {
    read(std::move(core), std::move(done),
         [](const detail::ClientCore& core) { return core.widgetContent(); });
}

void VelmoraClient::currentLoadingStateWith(Core core, Done<VelmoraLoadingState> done) {
    read(std::move(core), std::move(done),
         [](const detail::ClientCore& core) { return core.loadingState(); });
}

void VelmoraClient::currentCustomerMessageIdWith(Core core, Done<std::optional<std::string>> done) {
    read(std::move(core), std::move(done),
         [](const detail::ClientCore& core) { return core.lastCustomerMessageId(); });
}

void VelmoraClient::currentWidgetChannelsWith(Core core,
                                              Done<std::vector<VelmoraWidgetChannel>> done) {
    read(std::move(core), std::move(done),
         [](const detail::ClientCore& core) { return core.widgetChannels(); });
}

void VelmoraClient::currentWidgetNavigationWith(Core core,
                                                Done<std::optional<VelmoraWidgetNavigation>> done) {
    read(std::move(core), std::move(done),
         [](const detail::ClientCore& core) { return core.widgetNavigation(); });
}

void VelmoraClient::currentWidgetAvailabilityWith(
    Core core, Done<std::optional<VelmoraWidgetAvailability>> done) {
    read(std::move(core), std::move(done),
         [](const detail::ClientCore& core) { return core.widgetAvailability(); });
}

void VelmoraClient::currentWidgetVoiceSettingsWith(
    Core core, Done<std::optional<VelmoraWidgetVoiceSettings>> done) {
    read(std::move(core), std::move(done),
         [](const detail::ClientCore& core) { return core.widgetVoiceSettings(); });
}

void VelmoraClient::currentWidgetWorkspacePublicNameWith(Core core,
                                                         Done<std::optional<std::string>> done) {
    read(std::move(core), std::move(done),
         [](const detail::ClientCore& core) { return core.widgetWorkspacePublicName(); });
}

void VelmoraClient::shouldWaitForAssistantWith(Core core, Done<bool> done) {
    read(std::move(core), std::move(done),
         [](const detail::ClientCore& core) { return core.shouldWaitForAssistant(); });
}

void VelmoraClient::loadWidgetAppearanceWith(Core core, Done<JSONValue::Object> done) {
    start(std::move(core), std::move(done),
          [](detail::ClientCore& core) { return core.loadWidgetAppearance(); });
}

void VelmoraClient::loadWidgetContentWith(Core core, Done<VelmoraWidgetContentSnapshot> done) {
    start(std::move(core), std::move(done),
          [](detail::ClientCore& core) { return core.loadWidgetContent(); });
}

void VelmoraClient::refreshWith(Core core, Done<VelmoraSnapshot> done) {
    start(std::move(core), std::move(done),
          [](detail::ClientCore& core) { return core.refresh(); });
}

void VelmoraClient::restoreSessionWith(Core core, Done<VelmoraSnapshot> done,
                                       VelmoraSession session) {
    start(std::move(core), std::move(done),
          [session = std::move(session)](detail::ClientCore& core) mutable {
              return core.restoreSession(std::move(session));
          });
}

void VelmoraClient::resetSessionWith(Core core, Done<void> done) {
    start(std::move(core), std::move(done),
          [](detail::ClientCore& core) { return core.resetSession(); });
}

void VelmoraClient::resumeSessionWith(Core core, Done<std::optional<VelmoraSession>> done) {
    start(std::move(core), std::move(done),
          [](detail::ClientCore& core) { return core.resumeSession(); });
}

void VelmoraClient::startSessionWith(Core core, Done<VelmoraSession> done,
                                     VelmoraSessionStartInput input) {
    start(std::move(core), std::move(done),
          [input = std::move(input)](detail::ClientCore& core) mutable {
              return core.startSession(std::move(input));
          });
}

void VelmoraClient::sendMessageWith(Core core, Done<VelmoraAcceptedMessage> done,
                                    VelmoraMessageInput input) {
    start(std::move(core), std::move(done),
          [input = std::move(input)](detail::ClientCore& core) mutable {
              return core.sendMessage(std::move(input));
          });
}

void VelmoraClient::flushOutboxWith(Core core, Done<std::vector<VelmoraAcceptedMessage>> done) {
    start(std::move(core), std::move(done),
          [](detail::ClientCore& core) { return core.flushOutbox(); });
}

void VelmoraClient::waitForAssistantWith(Core core, Done<VelmoraSnapshot> done, double timeout,
                                         std::optional<std::int64_t> afterMessageCount) {
    start(std::move(core), std::move(done), [timeout, afterMessageCount](detail::ClientCore& core) {
        return core.waitForAssistant(timeout, afterMessageCount);
    });
}

void VelmoraClient::downloadAttachmentWith(Core core, Done<Data> done,
                                           VelmoraAttachment attachment) {
    start(std::move(core), std::move(done),
          [attachment = std::move(attachment)](detail::ClientCore& core) mutable {
              return core.downloadAttachment(std::move(attachment));
          });
}

void VelmoraClient::startSessionWithAttachmentsWith(
    Core core, Done<VelmoraSession> done, VelmoraSessionStartInput input,
    std::vector<VelmoraAttachmentDraft> attachments) {
    start(std::move(core), std::move(done),
          [input = std::move(input),
           attachments = std::move(attachments)](detail::ClientCore& core) mutable {
              return core.startSession(std::move(input), std::move(attachments));
          });
}

void VelmoraClient::sendMessageWithAttachmentsWith(
    Core core, Done<VelmoraAcceptedMessage> done, VelmoraMessageInput input,
    std::vector<VelmoraAttachmentDraft> attachments) {
    start(std::move(core), std::move(done),
          [input = std::move(input),
           attachments = std::move(attachments)](detail::ClientCore& core) mutable {
              return core.sendMessage(std::move(input), std::move(attachments));
          });
}

void VelmoraClient::uploadAttachmentsWith(Core core, Done<void> done,
                                          std::vector<VelmoraAttachmentDraft> attachments,
                                          std::string messageId) {
    start(std::move(core), std::move(done),
          [attachments = std::move(attachments),
           messageId = std::move(messageId)](detail::ClientCore& core) mutable {
              return core.uploadAttachments(std::move(attachments), std::move(messageId));
          });
}

void VelmoraClient::retryPendingAttachmentSendWith(Core core, Done<VelmoraAcceptedMessage> done) {
    start(std::move(core), std::move(done),
          [](detail::ClientCore& core) { return core.retryPendingAttachmentSend(); });
}

void VelmoraClient::submitConversationFormWith(Core core, Done<VelmoraFormSubmission> done,
                                               std::string requestId, JSONValue::Object values) {
    start(std::move(core), std::move(done),
          [requestId = std::move(requestId),
           values = std::move(values)](detail::ClientCore& core) mutable {
              return core.submitConversationForm(std::move(requestId), std::move(values));
          });
}

void VelmoraClient::performProcedureActionWith(Core core, Done<VelmoraProcedureActionResult> done,
                                               VelmoraProcedureActionInput input) {
    start(std::move(core), std::move(done),
          [input = std::move(input)](detail::ClientCore& core) mutable {
              return core.performProcedureAction(std::move(input));
          });
}

void VelmoraClient::listCommerceOrdersWith(Core core, Done<JSONValue> done,
                                           std::optional<std::string> cursor,
                                           std::optional<std::string> store) {
    start(std::move(core), std::move(done),
          [cursor = std::move(cursor), store = std::move(store)](detail::ClientCore& core) mutable {
              return core.listCommerceOrders(std::move(cursor), std::move(store));
          });
}

void VelmoraClient::loadCommerceOrderWith(Core core, Done<JSONValue> done, std::string reference) {
    start(std::move(core), std::move(done),
          [reference = std::move(reference)](detail::ClientCore& core) mutable {
              return core.loadCommerceOrder(std::move(reference));
          });
}

void VelmoraClient::createCommerceProposalWith(Core core, Done<JSONValue> done,
                                               VelmoraCommerceProposalInput input,
                                               std::string idempotencyKey) {
    start(std::move(core), std::move(done),
          [input = std::move(input),
           idempotencyKey = std::move(idempotencyKey)](detail::ClientCore& core) mutable {
              return core.createCommerceProposal(std::move(input), std::move(idempotencyKey));
          });
}

void VelmoraClient::confirmCommerceProposalWith(Core core, Done<JSONValue> done,
                                                std::string proposalId,
                                                std::string idempotencyKey) {
    start(std::move(core), std::move(done),
          [proposalId = std::move(proposalId),
           idempotencyKey = std::move(idempotencyKey)](detail::ClientCore& core) mutable {
              return core.confirmCommerceProposal(std::move(proposalId), std::move(idempotencyKey));
          });
}

void VelmoraClient::commerceProposalStatusWith(Core core, Done<JSONValue> done,
                                               std::string proposalId) {
    start(std::move(core), std::move(done),
          [proposalId = std::move(proposalId)](detail::ClientCore& core) mutable {
              return core.commerceProposalStatus(std::move(proposalId));
          });
}

void VelmoraClient::requestClientToolWith(Core core, Done<JSONValue> done,
                                          VelmoraClientToolRequest request) {
    start(std::move(core), std::move(done),
          [request = std::move(request)](detail::ClientCore& core) mutable {
              return core.requestClientTool(std::move(request));
          });
}

void VelmoraClient::completeClientToolWith(Core core, Done<JSONValue> done,
                                           VelmoraClientToolResult result) {
    start(std::move(core), std::move(done),
          [result = std::move(result)](detail::ClientCore& core) mutable {
              return core.completeClientTool(std::move(result));
          });
}

void VelmoraClient::clientToolStatusWith(Core core, Done<JSONValue> done, std::string callId) {
    start(std::move(core), std::move(done),
          [callId = std::move(callId)](detail::ClientCore& core) mutable {
              return core.clientToolStatus(std::move(callId));
          });
}

void VelmoraClient::performOperationWith(Core core, Done<std::string> done,
                                         std::string requestJson) {
    start(std::move(core), std::move(done),
          [requestJson = std::move(requestJson)](detail::ClientCore& core) mutable {
              return core.performOperation(std::move(requestJson));
          });
}

} // namespace velmora
