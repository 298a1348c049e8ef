#pragma once

#include "velmora/async_stream.hpp"
#include "velmora/client_options.hpp"
#include "velmora/client_tools.hpp"
#include "velmora/configuration.hpp"
#include "velmora/events.hpp"
#include "velmora/export.hpp"
#include "velmora/models.hpp"
#include "velmora/procedure_models.hpp"
#include "velmora/stores.hpp"
#include "velmora/transport.hpp"
#include "velmora/widget_configuration.hpp"
#include "velmora/widget_content.hpp"

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <exception>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

namespace detail {
class ClientCore;
/// The type-erased completion of a client operation that completes with `T`.
template <class T> struct ClientCompletion {
    using type = boost::asio::any_completion_handler<void(std::exception_ptr, T)>;
};
template <> struct ClientCompletion<void> {
    using type = boost::asio::any_completion_handler<void(std::exception_ptr)>;
};
} // namespace detail

/// The SDK's client: talks to the widget API and keeps the conversation's durable state.
///
/// The client is an actor: its state lives on a strand of the executor it is given, and its
/// operations run there one step at a time. Every asynchronous member takes an Asio completion
/// token (default: `boost::asio::use_awaitable`); completion signatures are
/// `void(std::exception_ptr, T)`. Failures are `VelmoraError`; a cancelled operation fails with
/// `boost::asio::error::operation_aborted`. Cancelling a call does not abort a request already
/// in flight; only `resetSession` does. The exception is a send's own request (`sendMessage`,
/// `startSession`, `flushOutbox`): it is stored before it goes, so a caller's cancellation ends
/// it at once and the stored copy is sent again, under its key, by the next attempt.
class VELMORA_SDK_EXPORT VelmoraClient {
public:
    VelmoraClient(
        boost::asio::any_io_executor executor, VelmoraConfiguration configuration,
        std::shared_ptr<VelmoraOutboxStore> outbox,
        std::shared_ptr<VelmoraPendingSessionStartStore> pendingSessionStarts,
        std::shared_ptr<VelmoraSessionStore> sessionStore,
        std::shared_ptr<VelmoraPendingAttachmentStore> pendingAttachmentSends,
        std::shared_ptr<VelmoraPendingAttachmentOperationStore> pendingAttachmentOperations,
        std::shared_ptr<VelmoraHTTPTransport> transport);
    /// The same from named parts: `VelmoraClient client(executor, {.configuration = c})` keeps
    /// its state in the JSON file stores at their default location and talks through libcurl.
    /// Throws `VelmoraError` (`invalidConfig`) when a store or the transport is null.
    VelmoraClient(boost::asio::any_io_executor executor, VelmoraClientOptions options);
    ~VelmoraClient();
    VelmoraClient(const VelmoraClient&) = delete;
    VelmoraClient& operator=(const VelmoraClient&) = delete;

    /// The strand on which the client runs.
    boost::asio::any_io_executor executor() const;

    // Synchronous members: they read only the immutable configuration.

    /// The configuration the client was built with.
    const VelmoraConfiguration& configuration() const;
    /// The text standing for a message that carries only files, in the configured locale.
    std::string attachmentOnlyMessageText() const;
    /// Identifies the widget's saved drafts: origin, integration, account scope and locale
    /// joined by U+001F.
    std::string widgetDraftIdentity() const;

    // Events.

    /// A new subscription. Its first event is `loading` with the current state; every stream
    /// buffers without limit. Dropping the stream ends the subscription.
    template <class Token = boost::asio::use_awaitable_t<>> auto events(Token&& token = {}) {
        return initiate(token, &eventsWith);
    }

    // Readers (each completes with a copy of one piece of the client's state).

    template <class Token = boost::asio::use_awaitable_t<>>
    auto currentSession(Token&& token = {}) {
        return initiate(token, &currentSessionWith);
    }
    template <class Token = boost::asio::use_awaitable_t<>>
    auto currentSnapshot(Token&& token = {}) {
        return initiate(token, &currentSnapshotWith);
    }
    template <class Token = boost::asio::use_awaitable_t<>>
    auto currentWidgetContent(Token&& token = {}) {
        return initiate(token, &currentWidgetContentWith);
    }
    template <class Token = boost::asio::use_awaitable_t<>>
    auto currentLoadingState(Token&& token = {}) {
        return initiate(token, &currentLoadingStateWith);
    }
    template <class Token = boost::asio::use_awaitable_t<>>
    auto currentCustomerMessageId(Token&& token = {}) {
        return initiate(token, &currentCustomerMessageIdWith);
    }
    template <class Token = boost::asio::use_awaitable_t<>>
    auto currentWidgetChannels(Token&& token = {}) {
        return initiate(token, &currentWidgetChannelsWith);
    }
    template <class Token = boost::asio::use_awaitable_t<>>
    auto currentWidgetNavigation(Token&& token = {}) {
        return initiate(token, &currentWidgetNavigationWith);
    }
    template <class Token = boost::asio::use_awaitable_t<>>
    auto currentWidgetAvailability(Token&& token = {}) {
        return initiate(token, &currentWidgetAvailabilityWith);
    }
    template <class Token = boost::asio::use_awaitable_t<>>
    auto currentWidgetVoiceSettings(Token&& token = {}) {
        return initiate(token, &currentWidgetVoiceSettingsWith);
    }
    template <class Token = boost::asio::use_awaitable_t<>>
    auto currentWidgetWorkspacePublicName(Token&& token = {}) {
        return initiate(token, &currentWidgetWorkspacePublicNameWith);
    }
    /// Whether, after a send, the client should wait for the assistant's reply.
    template <class Token = boost::asio::use_awaitable_t<>>
    auto shouldWaitForAssistant(Token&& token = {}) {
        return initiate(token, &shouldWaitForAssistantWith);
    }

    // Widget configuration and help content.

    /// Loads the widget configuration; completes with the design object, its "mode" set to the
    /// theme's colour mode.
    template <class Token = boost::asio::use_awaitable_t<>>
    auto loadWidgetAppearance(Token&& token = {}) {
        return initiate(token, &loadWidgetAppearanceWith);
    }
    /// Loads and validates the help content in the configured locale.
    template <class Token = boost::asio::use_awaitable_t<>>
    auto loadWidgetContent(Token&& token = {}) {
        return initiate(token, &loadWidgetContentWith);
    }

    // The conversation.

    /// Reads the current session's conversation again.
    template <class Token = boost::asio::use_awaitable_t<>> auto refresh(Token&& token = {}) {
        return initiate(token, &refreshWith);
    }
    /// Adopts a session the host already holds, stores it and reads its conversation.
    template <class Token = boost::asio::use_awaitable_t<>>
    auto restoreSession(VelmoraSession session, Token&& token = {}) {
        return initiate(token, &restoreSessionWith, std::move(session));
    }
    /// Forgets the account scope's conversation: in memory at once, then in every store.
    template <class Token = boost::asio::use_awaitable_t<>> auto resetSession(Token&& token = {}) {
        return initiate(token, &resetSessionWith);
    }

    /// Opens a new conversation with the visitor's first message. The start is stored before it
    /// is sent, so an interrupted start is sent again, byte for byte, by the next resume.
    template <class Token = boost::asio::use_awaitable_t<>>
    auto startSession(VelmoraSessionStartInput input, Token&& token = {}) {
        return initiate(token, &startSessionWith, std::move(input));
    }
    /// Brings the client back to the conversation the device already has: an unacknowledged
    /// start is sent again, else the stored session is restored, else the service is asked for
    /// the user's current session. Completes with the session, or nothing when there is none.
    template <class Token = boost::asio::use_awaitable_t<>> auto resumeSession(Token&& token = {}) {
        return initiate(token, &resumeSessionWith);
    }

    // Messages through the outbox and the assistant's reply.

    /// Sends a text message in the current session. The exact request is stored in the outbox
    /// first and removed once the service accepts it or refuses it for good; after a retryable
    /// failure it stays for `flushOutbox`. Completes with the service's acceptance.
    template <class Token = boost::asio::use_awaitable_t<>>
    auto sendMessage(VelmoraMessageInput input, Token&& token = {}) {
        return initiate(token, &sendMessageWith, std::move(input));
    }
    /// Sends again, oldest first and byte for byte under their own keys, the messages of the
    /// current session left in the outbox; stops at the first retryable failure. Completes with
    /// the messages accepted now.
    template <class Token = boost::asio::use_awaitable_t<>> auto flushOutbox(Token&& token = {}) {
        return initiate(token, &flushOutboxWith);
    }
    /// Reads the conversation every poll interval until the assistant or a teammate answers
    /// after the first `afterMessageCount` messages (default: those known now) or a teammate
    /// takes over; fails with `network` once `timeout` seconds (at most 120) have passed.
    /// Completes with the snapshot in which the wait ended.
    template <class Token = boost::asio::use_awaitable_t<>>
    auto waitForAssistant(double timeout, std::optional<std::int64_t> afterMessageCount = {},
                          Token&& token = {}) {
        return initiate(token, &waitForAssistantWith, timeout, afterMessageCount);
    }

    // Attachments.

    /// Whether the attachment offers a signed download address on the configured service.
    bool canDownloadAttachment(const VelmoraAttachment& attachment) const;
    /// The check both sending operations run on their files before anything is stored or sent:
    /// at most five files and 10 MiB in all, each kind matching its MIME type, images at most
    /// 5 MiB. Throws `VelmoraError` (payloadTooLarge or fieldInvalid).
    static void validateAttachments(const std::vector<VelmoraAttachmentDraft>& attachments);
    /// Fetches an attachment's bytes (at most 10 MiB) from its signed download address; any
    /// other address is refused without a request. Completes with the bytes.
    template <class Token = boost::asio::use_awaitable_t<>>
    auto downloadAttachment(VelmoraAttachment attachment, Token&& token = {}) {
        return initiate(token, &downloadAttachmentWith, std::move(attachment));
    }
    /// Starts a session whose first message carries files (at most five, 10 MiB together). The
    /// whole operation is stored before anything is sent and removed once every file is
    /// uploaded; `retryPendingAttachmentSend` finishes an interrupted one.
    template <class Token = boost::asio::use_awaitable_t<>>
    auto startSession(VelmoraSessionStartInput input,
                      std::vector<VelmoraAttachmentDraft> attachments, Token&& token = {}) {
        return initiate(token, &startSessionWithAttachmentsWith, std::move(input),
                        std::move(attachments));
    }
    /// Sends a message with files in the current session, stored first like `startSession`.
    template <class Token = boost::asio::use_awaitable_t<>>
    auto sendMessage(VelmoraMessageInput input, std::vector<VelmoraAttachmentDraft> attachments,
                     Token&& token = {}) {
        return initiate(token, &sendMessageWithAttachmentsWith, std::move(input),
                        std::move(attachments));
    }
    /// Uploads files to a message the service has accepted. Resumable: a repeated call for the
    /// same message asks intents only for files without one and uploads only files not yet
    /// uploaded.
    template <class Token = boost::asio::use_awaitable_t<>>
    auto uploadAttachments(std::vector<VelmoraAttachmentDraft> attachments, std::string messageId,
                           Token&& token = {}) {
        return initiate(token, &uploadAttachmentsWith, std::move(attachments),
                        std::move(messageId));
    }
    /// Finishes attachment work left stored by a failure or the end of the process. Completes
    /// with the message as accepted.
    template <class Token = boost::asio::use_awaitable_t<>>
    auto retryPendingAttachmentSend(Token&& token = {}) {
        return initiate(token, &retryPendingAttachmentSendWith);
    }

    // Forms, procedures, commerce, client tools and the operation dispatcher. Each is one
    // request in the current session; none takes the mutation slot or emits events of its own.

    /// Submits a conversation form's values (at most 100; check them with
    /// `ConversationFormContract::submissionValues` first).
    template <class Token = boost::asio::use_awaitable_t<>>
    auto submitConversationForm(std::string requestId, JSONValue::Object values,
                                Token&& token = {}) {
        return initiate(token, &submitConversationFormWith, std::move(requestId),
                        std::move(values));
    }
    /// Performs one step of a procedure, then reads the conversation again; a failed read fails
    /// the call although the service performed the step.
    template <class Token = boost::asio::use_awaitable_t<>>
    auto performProcedureAction(VelmoraProcedureActionInput input, Token&& token = {}) {
        return initiate(token, &performProcedureActionWith, std::move(input));
    }
    /// The customer's orders, a page at a time; completes with the service's answer as is.
    template <class Token = boost::asio::use_awaitable_t<>>
    auto listCommerceOrders(std::optional<std::string> cursor, std::optional<std::string> store,
                            Token&& token = {}) {
        return initiate(token, &listCommerceOrdersWith, std::move(cursor), std::move(store));
    }
    /// One order; completes with the service's answer as is.
    template <class Token = boost::asio::use_awaitable_t<>>
    auto loadCommerceOrder(std::string reference, Token&& token = {}) {
        return initiate(token, &loadCommerceOrderWith, std::move(reference));
    }
    /// Proposes a commerce action; the caller chooses the idempotency key of a repeat.
    template <class Token = boost::asio::use_awaitable_t<>>
    auto createCommerceProposal(VelmoraCommerceProposalInput input, std::string idempotencyKey,
                                Token&& token = {}) {
        return initiate(token, &createCommerceProposalWith, std::move(input),
                        std::move(idempotencyKey));
    }
    /// Confirms a proposal (there is no way to decline one here).
    template <class Token = boost::asio::use_awaitable_t<>>
    auto confirmCommerceProposal(std::string proposalId, std::string idempotencyKey,
                                 Token&& token = {}) {
        return initiate(token, &confirmCommerceProposalWith, std::move(proposalId),
                        std::move(idempotencyKey));
    }
    template <class Token = boost::asio::use_awaitable_t<>>
    auto commerceProposalStatus(std::string proposalId, Token&& token = {}) {
        return initiate(token, &commerceProposalStatusWith, std::move(proposalId));
    }
    /// Asks the service to open a call of a client tool; the reply is checked (continuation
    /// "operator-review", the tool, its schemas, the echoed input) and passed on as is.
    template <class Token = boost::asio::use_awaitable_t<>>
    auto requestClientTool(VelmoraClientToolRequest request, Token&& token = {}) {
        return initiate(token, &requestClientToolWith, std::move(request));
    }
    /// Hands a tool's result back for its call.
    template <class Token = boost::asio::use_awaitable_t<>>
    auto completeClientTool(VelmoraClientToolResult result, Token&& token = {}) {
        return initiate(token, &completeClientToolWith, std::move(result));
    }
    template <class Token = boost::asio::use_awaitable_t<>>
    auto clientToolStatus(std::string callId, Token&& token = {}) {
        return initiate(token, &clientToolStatusWith, std::move(callId));
    }
    /// For hosts that cannot call the typed operations: one JSON object naming an operation and
    /// its arguments (at most 65,536 bytes) in, the operation's answer as JSON text out.
    template <class Token = boost::asio::use_awaitable_t<>>
    auto performOperation(std::string requestJson, Token&& token = {}) {
        return initiate(token, &performOperationWith, std::move(requestJson));
    }

private:
    using Core = std::shared_ptr<detail::ClientCore>;
    template <class T> using Done = typename detail::ClientCompletion<T>::type;

    /// Starts an operation through its type-erased entry, the way Asio's own operations start:
    /// the token decides how the caller waits. The initiation holds the core, not the client, so
    /// an operation started lazily (an awaitable awaited later) does not need the client then.
    template <class Token, class Signature, class... Params, class... Args>
    auto initiate(Token& token,
                  void (*start)(Core, boost::asio::any_completion_handler<Signature>, Params...),
                  Args&&... args) {
        return boost::asio::async_initiate<Token, Signature>(
            [core = core_, start](auto handler, auto&&... arguments) {
                start(core, std::move(handler), std::forward<decltype(arguments)>(arguments)...);
            },
            token, std::forward<Args>(args)...);
    }

    // The type-erased entries, one per operation, each defined beside the operation's code
    // (the readers in client.cpp).
    // Each takes the core by value, so an operation keeps it alive while it runs.
    static void eventsWith(Core core, Done<AsyncStream<VelmoraEvent>> done);
    static void currentSessionWith(Core core, Done<std::optional<VelmoraSession>> done);
    static void currentSnapshotWith(Core core, Done<std::optional<VelmoraSnapshot>> done);
    static void currentWidgetContentWith(Core core,
                                         Done<std::optional<VelmoraWidgetContentSnapshot>> done);
    static void currentLoadingStateWith(Core core, Done<VelmoraLoadingState> done);
    static void currentCustomerMessageIdWith(Core core, Done<std::optional<std::string>> done);
    static void currentWidgetChannelsWith(Core core, Done<std::vector<VelmoraWidgetChannel>> done);
    static void currentWidgetNavigationWith(Core core,
                                            Done<std::optional<VelmoraWidgetNavigation>> done);
    static void currentWidgetAvailabilityWith(Core core,
                                              Done<std::optional<VelmoraWidgetAvailability>> done);
    static void
    currentWidgetVoiceSettingsWith(Core core, Done<std::optional<VelmoraWidgetVoiceSettings>> done);
    static void currentWidgetWorkspacePublicNameWith(Core core,
                                                     Done<std::optional<std::string>> done);
    static void shouldWaitForAssistantWith(Core core, Done<bool> done);
    static void loadWidgetAppearanceWith(Core core, Done<JSONValue::Object> done);
    static void loadWidgetContentWith(Core core, Done<VelmoraWidgetContentSnapshot> done);
    static void refreshWith(Core core, Done<VelmoraSnapshot> done);
    static void restoreSessionWith(Core core, Done<VelmoraSnapshot> done, VelmoraSession session);
    static void resetSessionWith(Core core, Done<void> done);
    static void resumeSessionWith(Core core, Done<std::optional<VelmoraSession>> done);
    static void startSessionWith(Core core, Done<VelmoraSession> done,
                                 VelmoraSessionStartInput input);
    static void sendMessageWith(Core core, Done<VelmoraAcceptedMessage> done,
                                VelmoraMessageInput input);
    static void flushOutboxWith(Core core, Done<std::vector<VelmoraAcceptedMessage>> done);
    static void waitForAssistantWith(Core core, Done<VelmoraSnapshot> done, double timeout,
                                     std::optional<std::int64_t> afterMessageCount);
    static void downloadAttachmentWith(Core core, Done<Data> done, VelmoraAttachment attachment);
    static void startSessionWithAttachmentsWith(Core core, Done<VelmoraSession> done,
                                                VelmoraSessionStartInput input,
                                                std::vector<VelmoraAttachmentDraft> attachments);
    static void sendMessageWithAttachmentsWith(Core core, Done<VelmoraAcceptedMessage> done,
                                               VelmoraMessageInput input,
                                               std::vector<VelmoraAttachmentDraft> attachments);
    static void uploadAttachmentsWith(Core core, Done<void> done,
                                      std::vector<VelmoraAttachmentDraft> attachments,
                                      std::string messageId);
    static void retryPendingAttachmentSendWith(Core core, Done<VelmoraAcceptedMessage> done);
    static void submitConversationFormWith(Core core, Done<VelmoraFormSubmission> done,
                                           std::string requestId, JSONValue::Object values);
    static void performProcedureActionWith(Core core, Done<VelmoraProcedureActionResult> done,
                                           VelmoraProcedureActionInput input);
    static void listCommerceOrdersWith(Core core, Done<JSONValue> done,
                                       std::optional<std::string> cursor,
                                       std::optional<std::string> store);
    static void loadCommerceOrderWith(Core core, Done<JSONValue> done, std::string reference);
    static void createCommerceProposalWith(Core core, Done<JSONValue> done,
                                           VelmoraCommerceProposalInput input,
                                           std::string idempotencyKey);
    static void confirmCommerceProposalWith(Core core, Done<JSONValue> done, std::string proposalId,
                                            std::string idempotencyKey);
    static void commerceProposalStatusWith(Core core, Done<JSONValue> done, std::string proposalId);
    static void requestClientToolWith(Core core, Done<JSONValue> done,
                                      VelmoraClientToolRequest request);
    static void completeClientToolWith(Core core, Done<JSONValue> done,
                                       VelmoraClientToolResult result);
    static void clientToolStatusWith(Core core, Done<JSONValue> done, std::string callId);
    static void performOperationWith(Core core, Done<std::string> done, std::string requestJson);

    Core core_;
};

} // namespace velmora
