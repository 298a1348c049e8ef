/*
 * Adapts a shared VelmoraClient to the widget's client interface: each method forwards to the
 * client and awaits it, so the result comes back to the calling coroutine. A few calls add a rule
 * of their own. startSession and sendMessage pick the client overload without attachments when the
 * draft list is empty. retryPendingAttachmentSend turns the client's stage-less outboxCorrupt
 * error into an empty result. The VelmoraWidgetClient defaults defined here give nothing for
 * pending attachment sends, and its readConversation falls back to a full refresh.
 */
#include "velmora/client.hpp"
#include "velmora/ui/widget_client.hpp"

#include <stdexcept>

namespace velmora {

namespace asio = boost::asio;

// Each client operation is spawned on the client's strand; awaiting it with `use_awaitable`
// brings its completion back to the awaiting coroutine's own executor (the main executor).

VelmoraClientWidgetAdapter::VelmoraClientWidgetAdapter(std::shared_ptr<VelmoraClient> client)
    : client_(std::move(client)) {
    // Refused here so that no forwarding method below has to check client_ for null; every one of
    // them dereferences it.
    if (!client_) {
        throw std::invalid_argument("VelmoraClientWidgetAdapter needs a client");
    }
}

std::string VelmoraClientWidgetAdapter::widgetDraftIdentity() const {
    return client_->widgetDraftIdentity();
}

std::string VelmoraClientWidgetAdapter::attachmentOnlyMessageText() const {
    return client_->attachmentOnlyMessageText();
}

bool VelmoraClientWidgetAdapter::canDownloadAttachment(const VelmoraAttachment& attachment) const {
    return client_->canDownloadAttachment(attachment);
}

void VelmoraClientWidgetAdapter::validateAttachments(
    const std::vector<VelmoraAttachmentDraft>& attachments) const {
    // A static member of the client class, so the check uses no client instance and gives the same
    // answer whichever client this adapter wraps.
    VelmoraClient::validateAttachments(attachments);
}

double VelmoraClientWidgetAdapter::pollInterval() const {
    // Read from the client's configuration on each call, so the adapter keeps no copy that could
    // fall behind a changed configuration.
    return client_->configuration().pollInterval();
}

asio::awaitable<AsyncStream<VelmoraEvent>> VelmoraClientWidgetAdapter::events() {
    co_return co_await client_->events();
}

asio::awaitable<std::optional<VelmoraSession>> VelmoraClientWidgetAdapter::currentSession() {
    co_return co_await client_->currentSession();
}

asio::awaitable<std::optional<std::string>> VelmoraClientWidgetAdapter::currentCustomerMessageId() {
    co_return co_await client_->currentCustomerMessageId();
}

asio::awaitable<std::optional<VelmoraSnapshot>> VelmoraClientWidgetAdapter::currentSnapshot() {
    co_return co_await client_->currentSnapshot();
}

asio::awaitable<bool> VelmoraClientWidgetAdapter::shouldWaitForAssistant() {
    co_return co_await client_->shouldWaitForAssistant();
}

asio::awaitable<std::optional<VelmoraWidgetNavigation>>
VelmoraClientWidgetAdapter::currentWidgetNavigation() {
    co_return co_await client_->currentWidgetNavigation();
}

asio::awaitable<std::optional<VelmoraWidgetAvailability>>
VelmoraClientWidgetAdapter::currentWidgetAvailability() {
    co_return co_await client_->currentWidgetAvailability();
}

asio::awaitable<std::optional<std::string>>
VelmoraClientWidgetAdapter::currentWidgetWorkspacePublicName() {
    co_return co_await client_->currentWidgetWorkspacePublicName();
}

asio::awaitable<std::optional<VelmoraWidgetVoiceSettings>>
VelmoraClientWidgetAdapter::currentWidgetVoiceSettings() {
    co_return co_await client_->currentWidgetVoiceSettings();
}

// The base interface's default: it runs refresh() and drops the returned snapshot; the adapter
// overrides it below with the client's shared refresh.
asio::awaitable<void> VelmoraWidgetClient::readConversation() {
    co_await refresh();
}

asio::awaitable<VelmoraSnapshot> VelmoraClientWidgetAdapter::refresh() {
    co_return co_await client_->refresh();
}

asio::awaitable<void> VelmoraClientWidgetAdapter::readConversation() {
    // The shared snapshot, not a copy: the caller's thread neither copies nor frees a
    // conversation per read.
    co_await client_->refreshShared();
}

asio::awaitable<VelmoraSnapshot>
VelmoraClientWidgetAdapter::waitForAssistant(double timeout,
                                             std::optional<std::int64_t> afterMessageCount) {
    // The timeout and the optional message count go through unchanged; the adapter adds no default
    // of its own for either.
    co_return co_await client_->waitForAssistant(timeout, afterMessageCount);
}

asio::awaitable<JSONValue::Object> VelmoraClientWidgetAdapter::loadWidgetAppearance() {
    co_return co_await client_->loadWidgetAppearance();
}

asio::awaitable<VelmoraWidgetContentSnapshot> VelmoraClientWidgetAdapter::loadWidgetContent() {
    co_return co_await client_->loadWidgetContent();
}

asio::awaitable<std::optional<VelmoraSession>> VelmoraClientWidgetAdapter::resumeSession() {
    co_return co_await client_->resumeSession();
}

asio::awaitable<std::vector<VelmoraAcceptedMessage>> VelmoraClientWidgetAdapter::flushOutbox() {
    co_return co_await client_->flushOutbox();
}

asio::awaitable<void> VelmoraClientWidgetAdapter::resetSession() {
    co_await client_->resetSession();
}

asio::awaitable<VelmoraSession>
VelmoraClientWidgetAdapter::startSession(VelmoraSessionStartInput input,
                                         std::vector<VelmoraAttachmentDraft> attachments) {
    // Without files the plain start is the same request, without an attachment operation.
    if (attachments.empty()) {
        co_return co_await client_->startSession(std::move(input));
    }
    co_return co_await client_->startSession(std::move(input), std::move(attachments));
}

asio::awaitable<VelmoraAcceptedMessage>
VelmoraClientWidgetAdapter::sendMessage(VelmoraMessageInput input,
                                        std::vector<VelmoraAttachmentDraft> attachments) {
    // Same choice as in startSession: an empty draft list takes the overload without attachments,
    // so no attachment operation is started for a plain message.
    if (attachments.empty()) {
        co_return co_await client_->sendMessage(std::move(input));
    }
    co_return co_await client_->sendMessage(std::move(input), std::move(attachments));
}

asio::awaitable<void>
VelmoraClientWidgetAdapter::uploadAttachments(std::vector<VelmoraAttachmentDraft> attachments,
                                              std::string messageId) {
    // Both arguments are moved into the client call, so the adapter keeps no copy of the drafts or
    // the message id once the upload starts.
    co_await client_->uploadAttachments(std::move(attachments), std::move(messageId));
}

asio::awaitable<std::optional<VelmoraAcceptedMessage>>
VelmoraWidgetClient::finishPendingAttachmentSend() {
    // The base interface's default for clients that keep no attachment sends: there is never a
    // stored send to finish.
    co_return std::nullopt;
}

asio::awaitable<std::optional<VelmoraAcceptedMessage>>
VelmoraClientWidgetAdapter::finishPendingAttachmentSend() {
    // Nothing when no send with files is stored; one that another live process sends is refused.
    co_return co_await client_->finishPendingAttachmentSend();
}

asio::awaitable<std::optional<VelmoraAcceptedMessage>>
VelmoraWidgetClient::retryPendingAttachmentSend() {
    // Base default again: with no stored send there is nothing to retry, so the result is always
    // empty.
    co_return std::nullopt;
}

asio::awaitable<std::optional<VelmoraAcceptedMessage>>
VelmoraClientWidgetAdapter::retryPendingAttachmentSend() {
    try {
        // Any other error, and an outboxCorrupt one that names a send stage, reaches the caller
        // unchanged; only a stage-less outboxCorrupt falls through to the empty result at the end.
        co_return co_await client_->retryPendingAttachmentSend();
    } catch (const VelmoraError& error) {
        // The client's word for "nothing is stored": no send's failure, so it has no stage.
        if (error.code() != VelmoraErrorCode::outboxCorrupt || error.sendStage()) {
            throw;
        }
    }
    co_return std::nullopt;
}

asio::awaitable<std::optional<VelmoraPendingAttachmentFiles>>
VelmoraWidgetClient::pendingAttachmentFiles() {
    // Base default: no attachment files are ever reported as pending.
    co_return std::nullopt;
}

asio::awaitable<std::optional<VelmoraPendingAttachmentFiles>>
VelmoraClientWidgetAdapter::pendingAttachmentFiles() {
    co_return co_await client_->pendingAttachmentFiles();
}

asio::awaitable<Data> VelmoraClientWidgetAdapter::downloadAttachment(VelmoraAttachment attachment) {
    co_return co_await client_->downloadAttachment(std::move(attachment));
}

asio::awaitable<VelmoraFormSubmission>
VelmoraClientWidgetAdapter::submitConversationForm(std::string requestId,
                                                   JSONValue::Object values) {
    co_return co_await client_->submitConversationForm(std::move(requestId), std::move(values));
}

asio::awaitable<VelmoraProcedureActionResult>
VelmoraClientWidgetAdapter::performProcedureAction(VelmoraProcedureActionInput input) {
    co_return co_await client_->performProcedureAction(std::move(input));
}

} // namespace velmora
