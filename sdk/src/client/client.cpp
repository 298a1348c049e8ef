#include "velmora/client.hpp"

#include "client/attachment_rules.hpp"
#include "client/client_core.hpp"
#include "client/operation_entry.hpp"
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

void VelmoraClient::eventsWith(Core core, Done<AsyncStream<VelmoraEvent>> done) {
    detail::readState(std::move(core), std::move(done),
                      [](detail::ClientCore& core) { return core.events(); });
}

void VelmoraClient::currentSessionWith(Core core, Done<std::optional<VelmoraSession>> done) {
    detail::readState(std::move(core), std::move(done),
                      [](const detail::ClientCore& core) { return core.session(); });
}

void VelmoraClient::currentSnapshotWith(Core core, Done<std::optional<VelmoraSnapshot>> done) {
    detail::readState(std::move(core), std::move(done),
                      [](const detail::ClientCore& core) { return core.snapshot(); });
}

void VelmoraClient::currentWidgetContentWith(
    Core core, Done<std::optional<VelmoraWidgetContentSnapshot>> done) {
    detail::readState(std::move(core), std::move(done),
                      [](const detail::ClientCore& core) { return core.widgetContent(); });
}

void VelmoraClient::currentLoadingStateWith(Core core, Done<VelmoraLoadingState> done) {
    detail::readState(std::move(core), std::move(done),
                      [](const detail::ClientCore& core) { return core.loadingState(); });
}

void VelmoraClient::currentCustomerMessageIdWith(Core core, Done<std::optional<std::string>> done) {
    detail::readState(std::move(core), std::move(done),
                      [](const detail::ClientCore& core) { return core.lastCustomerMessageId(); });
}

void VelmoraClient::currentWidgetChannelsWith(Core core,
                                              Done<std::vector<VelmoraWidgetChannel>> done) {
    detail::readState(std::move(core), std::move(done),
                      [](const detail::ClientCore& core) { return core.widgetChannels(); });
}

void VelmoraClient::currentWidgetNavigationWith(Core core,
                                                Done<std::optional<VelmoraWidgetNavigation>> done) {
    detail::readState(std::move(core), std::move(done),
                      [](const detail::ClientCore& core) { return core.widgetNavigation(); });
}

void VelmoraClient::currentWidgetAvailabilityWith(
    Core core, Done<std::optional<VelmoraWidgetAvailability>> done) {
    detail::readState(std::move(core), std::move(done),
                      [](const detail::ClientCore& core) { return core.widgetAvailability(); });
}

void VelmoraClient::currentWidgetVoiceSettingsWith(
    Core core, Done<std::optional<VelmoraWidgetVoiceSettings>> done) {
    detail::readState(std::move(core), std::move(done),
                      [](const detail::ClientCore& core) { return core.widgetVoiceSettings(); });
}

void VelmoraClient::currentWidgetWorkspacePublicNameWith(Core core,
                                                         Done<std::optional<std::string>> done) {
    detail::readState(std::move(core), std::move(done), [](const detail::ClientCore& core) {
        return core.widgetWorkspacePublicName();
    });
}

void VelmoraClient::shouldWaitForAssistantWith(Core core, Done<bool> done) {
    detail::readState(std::move(core), std::move(done),
                      [](const detail::ClientCore& core) { return core.shouldWaitForAssistant(); });
}

} // namespace velmora
