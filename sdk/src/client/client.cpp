/*
 * Builds the public client around a shared core and forwards its plain calls to the core. It also
 * defines the readers, each answering with a copy of one piece of the core's state. The
 * constructor checks the options before any core exists, and it starts listening for store lock
 * waits only once a shared pointer owns the core. Each reader and the events subscription is
 * explicitly instantiated as an exported specialisation of start.
 */
#include "velmora/client.hpp"

#include "client/client_core.hpp"
#include "client/operations.hpp"
#include "detail/rules/attachment_rules.hpp"
#include "velmora/error.hpp"

#include <string>

namespace velmora {

namespace {

// Rejects options that lack any of the five stores or the transport before a core is built, so the
// core and its components can use them without checks; only the first missing member, in the order
// below, is reported.
std::shared_ptr<detail::ClientCore> makeCore(boost::asio::any_io_executor executor,
                                             VelmoraClientOptions options) {
    // Throws invalidConfig naming the member's path; for example, a null outbox gives
    // "stores.outbox is required.".
    const auto require = [](bool present, const char* member) {
        if (!present) {
            throw VelmoraError(VelmoraErrorCode::invalidConfig,
                               std::string(member) + " is required.");
        }
    };
    const auto& stores = options.stores;
    require(stores.outbox != nullptr, "stores.outbox");
    require(stores.pendingSessionStarts != nullptr, "stores.pendingSessionStarts");
    require(stores.sessionStore != nullptr, "stores.sessionStore");
    require(stores.pendingAttachmentSends != nullptr, "stores.pendingAttachmentSends");
    require(stores.pendingAttachmentOperations != nullptr, "stores.pendingAttachmentOperations");
    require(options.transport != nullptr, "transport");
    auto core = std::make_shared<detail::ClientCore>(std::move(executor), std::move(options));
    // Called only after make_shared, because the listener captures weak_from_this, which stays
    // empty until a shared pointer owns the core.
    core->listenForLockWaits();
    return core;
}

} // namespace

VelmoraClient::VelmoraClient(boost::asio::any_io_executor executor, VelmoraClientOptions options)
    : core_(makeCore(std::move(executor), std::move(options))) {}

// Cancels whatever still runs on the core. After an explicit stop this call does nothing, since
// the core's stop acts only on its first call.
VelmoraClient::~VelmoraClient() {
    core_->stop();
}

void VelmoraClient::stop() {
    core_->stop();
}

// Returns the strand, not the executor that was given, so work dispatched here runs serialised
// with the client's operations.
boost::asio::any_io_executor VelmoraClient::executor() const {
    return core_->strand();
}

const VelmoraConfiguration& VelmoraClient::configuration() const {
    return core_->configuration();
}

std::string VelmoraClient::attachmentOnlyMessageText() const {
    return core_->attachments().onlyMessageText();
}

// Joins origin, integration, account scope and locale with the ASCII unit separator. Origin "o",
// integration "i", scope "s" and locale "en" give "o\x1Fi\x1Fs\x1Fen", so "ab" followed by "c"
// differs from "a" followed by "bc" unless a part itself holds the separator.
std::string VelmoraClient::widgetDraftIdentity() const {
    const auto& c = core_->configuration();
    const char separator = '\x1f';
    return c.apiOrigin() + separator + c.integrationId() + separator + c.accountScope() +
           separator + c.locale();
}

bool VelmoraClient::canDownloadAttachment(const VelmoraAttachment& attachment) const {
    return core_->attachments().canDownload(attachment);
}

void VelmoraClient::validateAttachments(const std::vector<VelmoraAttachmentDraft>& attachments) {
    detail::validateAttachments(attachments);
}

} // namespace velmora

// The subscription and the readers, which complete with a copy of one piece of the core's state.

namespace velmora::detail {

AsyncStream<VelmoraEvent> run(Operation<"events">, ClientCore& core) {
    return core.conversation().events();
}

std::optional<VelmoraSession> run(Operation<"currentSession">, const ClientCore& core) {
    return core.sessions().current();
}

std::optional<VelmoraSnapshot> run(Operation<"currentSnapshot">, const ClientCore& core) {
    const auto& current = core.conversation().snapshot();
    // The snapshot is shared and immutable, so the reader hands back its own copy, or nothing
    // while no snapshot is known.
    return current ? std::optional<VelmoraSnapshot>(*current) : std::nullopt;
}

std::optional<VelmoraWidgetContentSnapshot> run(Operation<"currentWidgetContent">,
                                                const ClientCore& core) {
    return core.widget().content();
}

VelmoraLoadingState run(Operation<"currentLoadingState">, const ClientCore& core) {
    return core.conversation().loadingState();
}

std::optional<std::string> run(Operation<"currentCustomerMessageId">, const ClientCore& core) {
    return core.conversation().lastCustomerMessageId();
}

std::vector<VelmoraWidgetChannel> run(Operation<"currentWidgetChannels">, const ClientCore& core) {
    return core.widget().channels();
}

std::optional<VelmoraWidgetNavigation> run(Operation<"currentWidgetNavigation">,
                                           const ClientCore& core) {
    return core.widget().navigation();
}

std::optional<VelmoraWidgetAvailability> run(Operation<"currentWidgetAvailability">,
                                             const ClientCore& core) {
    return core.widget().availability();
}

std::optional<VelmoraWidgetVoiceSettings> run(Operation<"currentWidgetVoiceSettings">,
                                              const ClientCore& core) {
    return core.widget().voiceSettings();
}

std::optional<std::string> run(Operation<"currentWidgetWorkspacePublicName">,
                               const ClientCore& core) {
    return core.widget().workspacePublicName();
}

// Waits only when automatic AI is available and the conversation has not been handed over. With no
// snapshot yet, or a snapshot without a support section, it answers true.
bool run(Operation<"shouldWaitForAssistant">, const ClientCore& core) {
    if (!core.widget().automaticAiAvailable())
        return false;
    const auto& snapshot = core.conversation().snapshot();
    return !(snapshot && snapshot->support && snapshot->support->isHandedOver());
}

} // namespace velmora::detail

namespace velmora {

// Each operation above is instantiated and exported once, with the result type its run returns.
template VELMORA_SDK_EXPORT void VelmoraClient::start<"events">(Core,
                                                                Done<AsyncStream<VelmoraEvent>>);
template VELMORA_SDK_EXPORT void
    VelmoraClient::start<"currentSession">(Core, Done<std::optional<VelmoraSession>>);
template VELMORA_SDK_EXPORT void
    VelmoraClient::start<"currentSnapshot">(Core, Done<std::optional<VelmoraSnapshot>>);
template VELMORA_SDK_EXPORT void
    VelmoraClient::start<"currentWidgetContent">(Core,
                                                 Done<std::optional<VelmoraWidgetContentSnapshot>>);
template VELMORA_SDK_EXPORT void
    VelmoraClient::start<"currentLoadingState">(Core, Done<VelmoraLoadingState>);
template VELMORA_SDK_EXPORT void
    VelmoraClient::start<"currentCustomerMessageId">(Core, Done<std::optional<std::string>>);
template VELMORA_SDK_EXPORT void
    VelmoraClient::start<"currentWidgetChannels">(Core, Done<std::vector<VelmoraWidgetChannel>>);
template VELMORA_SDK_EXPORT void
    VelmoraClient::start<"currentWidgetNavigation">(Core,
                                                    Done<std::optional<VelmoraWidgetNavigation>>);
template VELMORA_SDK_EXPORT void VelmoraClient::start<"currentWidgetAvailability">(
    Core, Done<std::optional<VelmoraWidgetAvailability>>);
template VELMORA_SDK_EXPORT void VelmoraClient::start<"currentWidgetVoiceSettings">(
    Core, Done<std::optional<VelmoraWidgetVoiceSettings>>);
template VELMORA_SDK_EXPORT void
    VelmoraClient::start<"currentWidgetWorkspacePublicName">(Core,
                                                             Done<std::optional<std::string>>);
template VELMORA_SDK_EXPORT void VelmoraClient::start<"shouldWaitForAssistant">(Core, Done<bool>);

} // namespace velmora
