#pragma once

#include "velmora/async_stream.hpp"
#include "velmora/client_options.hpp"
#include "velmora/client_tools.hpp"
#include "velmora/configuration.hpp"
#include "velmora/events.hpp"
#include "velmora/export.hpp"
#include "velmora/models.hpp"
#include "velmora/pending_attachment_files.hpp"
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

#include <algorithm>
#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

namespace detail {
class ClientCore;
/// The completion signature of a client operation that completes with `T`.
template <class T> struct ClientSignature { using type = void(std::exception_ptr, T); };
template <> struct ClientSignature<void> { using type = void(std::exception_ptr); };
/// A client operation's name as its public member spells it: the key under which the library
/// compiles the operation (overloads differ by their arguments).
template <std::size_t N> struct VELMORA_SDK_EXPORT OperationName {
    constexpr OperationName(const char (&name)[N]) { std::copy_n(name, N, text); }
    char text[N];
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
    /// Builds a client from named parts: `VelmoraClient client(executor, {.configuration = c})`
    /// keeps its state in the JSON file stores at their default location and talks through
    /// libcurl. Performs no I/O. Throws `VelmoraError` (`invalidConfig`) naming the first store
    /// or the transport that is null ("stores.outbox is required.", "transport is required.").
    VelmoraClient(boost::asio::any_io_executor executor, VelmoraClientOptions options);
    /// Stops the client (see `stop`).
    ~VelmoraClient();
    VelmoraClient(const VelmoraClient&) = delete;
    VelmoraClient& operator=(const VelmoraClient&) = delete;

    /// Ends the client's work at once, from any thread: every operation in flight completes
    /// with `boost::asio::error::operation_aborted` (a cancellation, never a result), and
    /// requests and transfers in flight are abandoned. Afterwards the readers (`current...`,
    /// `shouldWaitForAssistant`) still answer, from what the client held when it stopped, and
    /// `events` still subscribes (its stream gets the first `loading` event and nothing more);
    /// every other operation fails at once with `operation_aborted`. What the stores hold stays
    /// as it is, so a new client picks up where this one stopped. Nothing more is emitted:
    /// event streams already handed out get no further event, and stay open until their
    /// subscribers end them.
    void stop();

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
        return initiate<"events", AsyncStream<VelmoraEvent>>(token);
    }

    // Readers (each completes with a copy of one piece of the client's state).

    template <class Token = boost::asio::use_awaitable_t<>>
    auto currentSession(Token&& token = {}) {
        return initiate<"currentSession", std::optional<VelmoraSession>>(token);
    }
    template <class Token = boost::asio::use_awaitable_t<>>
    auto currentSnapshot(Token&& token = {}) {
        return initiate<"currentSnapshot", std::optional<VelmoraSnapshot>>(token);
    }
    template <class Token = boost::asio::use_awaitable_t<>>
    auto currentWidgetContent(Token&& token = {}) {
        return initiate<"currentWidgetContent", std::optional<VelmoraWidgetContentSnapshot>>(token);
    }
    template <class Token = boost::asio::use_awaitable_t<>>
    auto currentLoadingState(Token&& token = {}) {
        return initiate<"currentLoadingState", VelmoraLoadingState>(token);
    }
    template <class Token = boost::asio::use_awaitable_t<>>
    auto currentCustomerMessageId(Token&& token = {}) {
        return initiate<"currentCustomerMessageId", std::optional<std::string>>(token);
    }
    template <class Token = boost::asio::use_awaitable_t<>>
    auto currentWidgetChannels(Token&& token = {}) {
        return initiate<"currentWidgetChannels", std::vector<VelmoraWidgetChannel>>(token);
    }
    template <class Token = boost::asio::use_awaitable_t<>>
    auto currentWidgetNavigation(Token&& token = {}) {
        return initiate<"currentWidgetNavigation", std::optional<VelmoraWidgetNavigation>>(token);
    }
    template <class Token = boost::asio::use_awaitable_t<>>
    auto currentWidgetAvailability(Token&& token = {}) {
        return initiate<"currentWidgetAvailability", std::optional<VelmoraWidgetAvailability>>(
            token);
    }
    template <class Token = boost::asio::use_awaitable_t<>>
    auto currentWidgetVoiceSettings(Token&& token = {}) {
        return initiate<"currentWidgetVoiceSettings", std::optional<VelmoraWidgetVoiceSettings>>(
            token);
    }
    template <class Token = boost::asio::use_awaitable_t<>>
    auto currentWidgetWorkspacePublicName(Token&& token = {}) {
        return initiate<"currentWidgetWorkspacePublicName", std::optional<std::string>>(token);
    }
    /// Whether, after a send, the client should wait for the assistant's reply.
    template <class Token = boost::asio::use_awaitable_t<>>
    auto shouldWaitForAssistant(Token&& token = {}) {
        return initiate<"shouldWaitForAssistant", bool>(token);
    }

    // Widget configuration and help content.

    /// Loads the widget configuration; completes with the design object, its "mode" set to the
    /// theme's colour mode.
    template <class Token = boost::asio::use_awaitable_t<>>
    auto loadWidgetAppearance(Token&& token = {}) {
        return initiate<"loadWidgetAppearance", JSONValue::Object>(token);
    }
    /// Loads and validates the help content in the configured locale.
    template <class Token = boost::asio::use_awaitable_t<>>
    auto loadWidgetContent(Token&& token = {}) {
        return initiate<"loadWidgetContent", VelmoraWidgetContentSnapshot>(token);
    }

    // The conversation.

    /// Reads the current session's conversation again.
    template <class Token = boost::asio::use_awaitable_t<>> auto refresh(Token&& token = {}) {
        return initiate<"refresh", VelmoraSnapshot>(token);
    }
    /// As `refresh`, completing with the snapshot the `snapshot` event shares instead of a copy
    /// of it, so that a caller that reads often pays nothing per message. A read that finds
    /// nothing new completes with, and announces, the very snapshot already held.
    template <class Token = boost::asio::use_awaitable_t<>> auto refreshShared(Token&& token = {}) {
        return initiate<"refreshShared", std::shared_ptr<const VelmoraSnapshot>>(token);
    }
    /// Adopts a session the host already holds, stores it and reads its conversation.
    template <class Token = boost::asio::use_awaitable_t<>>
    auto restoreSession(VelmoraSession session, Token&& token = {}) {
        return initiate<"restoreSession", VelmoraSnapshot>(token, std::move(session));
    }
    /// Forgets the account scope's conversation: in memory at once, then in every store.
    template <class Token = boost::asio::use_awaitable_t<>> auto resetSession(Token&& token = {}) {
        return initiate<"resetSession", void>(token);
    }

    /// Opens a new conversation with the visitor's first message. The start is stored before it
    /// is sent, so an interrupted start is sent again, byte for byte, by the next resume.
    template <class Token = boost::asio::use_awaitable_t<>>
    auto startSession(VelmoraSessionStartInput input, Token&& token = {}) {
        return initiate<"startSession", VelmoraSession>(token, std::move(input));
    }
    /// Brings the client back to the conversation the device already has: an unacknowledged
    /// start is sent again, else the stored session is restored, else the service is asked for
    /// the user's current session. Completes with the session, or nothing when there is none.
    template <class Token = boost::asio::use_awaitable_t<>> auto resumeSession(Token&& token = {}) {
        return initiate<"resumeSession", std::optional<VelmoraSession>>(token);
    }

    // Messages through the outbox and the assistant's reply.

    /// Sends a text message in the current session. The exact request is stored in the outbox
    /// first and removed once the service accepts it or refuses it for good; after a retryable
    /// failure it stays for `flushOutbox`. Completes with the service's acceptance.
    template <class Token = boost::asio::use_awaitable_t<>>
    auto sendMessage(VelmoraMessageInput input, Token&& token = {}) {
        return initiate<"sendMessage", VelmoraAcceptedMessage>(token, std::move(input));
    }
    /// Sends again, oldest first and byte for byte under their own keys, the messages of the
    /// current session left in the outbox; stops at the first retryable failure. Completes with
    /// the messages accepted now.
    template <class Token = boost::asio::use_awaitable_t<>> auto flushOutbox(Token&& token = {}) {
        return initiate<"flushOutbox", std::vector<VelmoraAcceptedMessage>>(token);
    }
    /// Reads the conversation every poll interval until the assistant or a teammate answers
    /// after the first `afterMessageCount` messages (default: those known now) or a teammate
    /// takes over; fails with `network` once `timeout` seconds (at most 120) have passed.
    /// Completes with the snapshot in which the wait ended.
    template <class Token = boost::asio::use_awaitable_t<>>
    auto waitForAssistant(double timeout, std::optional<std::int64_t> afterMessageCount = {},
                          Token&& token = {}) {
        return initiate<"waitForAssistant", VelmoraSnapshot>(token, timeout, afterMessageCount);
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
        return initiate<"downloadAttachment", Data>(token, std::move(attachment));
    }
    /// Starts a session whose first message carries files (at most five, 10 MiB together). The
    /// whole operation is stored before anything is sent and removed once every file is
    /// uploaded; `retryPendingAttachmentSend` finishes an interrupted one. A start the service
    /// refuses for good leaves nothing stored: the refusal is the caller's, and so are the files,
    /// to send again. Without files, the input gets its key and start time now (when it has
    /// none) and goes to the plain `startSession`.
    template <class Token = boost::asio::use_awaitable_t<>>
    auto startSession(VelmoraSessionStartInput input,
                      std::vector<VelmoraAttachmentDraft> attachments, Token&& token = {}) {
        return initiate<"startSession", VelmoraSession>(token, std::move(input),
                                                        std::move(attachments));
    }
    /// Sends a message with files in the current session, stored first like `startSession`.
    template <class Token = boost::asio::use_awaitable_t<>>
    auto sendMessage(VelmoraMessageInput input, std::vector<VelmoraAttachmentDraft> attachments,
                     Token&& token = {}) {
        return initiate<"sendMessage", VelmoraAcceptedMessage>(token, std::move(input),
                                                               std::move(attachments));
    }
    /// Uploads files to a message the service has accepted. Resumable: a repeated call for the
    /// same message asks intents only for files without one and uploads only files not yet
    /// uploaded.
    template <class Token = boost::asio::use_awaitable_t<>>
    auto uploadAttachments(std::vector<VelmoraAttachmentDraft> attachments, std::string messageId,
                           Token&& token = {}) {
        return initiate<"uploadAttachments", void>(token, std::move(attachments),
                                                   std::move(messageId));
    }
    /// Finishes attachment work left stored by a failure or the end of the process: the stored
    /// start or message sent again, byte for byte under its key, then its files uploaded, each
    /// once. Completes with the message as accepted. Fails `outboxCorrupt` ("No pending
    /// attachment operation is available for retry.") when nothing is stored, and
    /// `requestInProgress` ("Another process is sending the pending attachments.") while a
    /// live process that shares the stores is sending it. What it cannot ever send goes, and the
    /// call fails once saying so: a message the service refused for good ("The service refused
    /// the message for good, and its files were not sent: nothing of it is kept.", with the
    /// refusal's code and status), or files of a session started over since ("The files of a
    /// message of an earlier session were not sent: that session is no longer this device's.",
    /// `sessionExpired`). Any other failure keeps it stored for the next call.
    template <class Token = boost::asio::use_awaitable_t<>>
    auto retryPendingAttachmentSend(Token&& token = {}) {
        return initiate<"retryPendingAttachmentSend", VelmoraAcceptedMessage>(token);
    }
    /// What to call before a new send with files: finishes, as `retryPendingAttachmentSend`
    /// does, a send with files that an earlier call or an ended process left stored and that no
    /// live process is sending, so that the new one is not refused for it ("A different
    /// attachment operation is already pending."). Completes with that earlier message as
    /// accepted, or with nothing when nothing was stored, or when what was stored could never
    /// be sent and went (told as an `error` event, with the words `retryPendingAttachmentSend`
    /// throws). Fails `requestInProgress` ("Another process is sending the pending
    /// attachments.") while another live process sends or uploads files of the account scope,
    /// and with the earlier send's failure when it stays stored (a retryable one): either way
    /// the new send would be refused, and nothing changed.
    template <class Token = boost::asio::use_awaitable_t<>>
    auto finishPendingAttachmentSend(Token&& token = {}) {
        return initiate<"finishPendingAttachmentSend", std::optional<VelmoraAcceptedMessage>>(
            token);
    }

    /// Which message's files the client keeps to send, and their names: the account scope's
    /// stored send with files (what `retryPendingAttachmentSend` would finish), whatever process
    /// stored it, or nothing when none waits (one given up for good, being told, waits no more).
    /// A read of the stores and nothing else: it takes no mutation slot, so it never holds back
    /// a send, and a send running meanwhile never holds it back. Fails with the stores' error
    /// (`outboxCorrupt`) when a record cannot be read.
    template <class Token = boost::asio::use_awaitable_t<>>
    auto pendingAttachmentFiles(Token&& token = {}) {
        return initiate<"pendingAttachmentFiles", std::optional<VelmoraPendingAttachmentFiles>>(
            token);
    }

    // Forms, procedures, commerce, client tools and the operation dispatcher. Each is one
    // request in the current session; none takes the mutation slot or emits events of its own.

    /// Submits a conversation form's values (at most 100; check them with
    /// `ConversationFormContract::submissionValues` first).
    template <class Token = boost::asio::use_awaitable_t<>>
    auto submitConversationForm(std::string requestId, JSONValue::Object values,
                                Token&& token = {}) {
        return initiate<"submitConversationForm", VelmoraFormSubmission>(
            token, std::move(requestId), std::move(values));
    }
    /// Performs one step of a procedure, then reads the conversation again; a failed read fails
    /// the call although the service performed the step.
    template <class Token = boost::asio::use_awaitable_t<>>
    auto performProcedureAction(VelmoraProcedureActionInput input, Token&& token = {}) {
        return initiate<"performProcedureAction", VelmoraProcedureActionResult>(token,
                                                                                std::move(input));
    }
    /// The customer's orders, a page at a time; completes with the service's answer as is.
    template <class Token = boost::asio::use_awaitable_t<>>
    auto listCommerceOrders(std::optional<std::string> cursor, std::optional<std::string> store,
                            Token&& token = {}) {
        return initiate<"listCommerceOrders", JSONValue>(token, std::move(cursor),
                                                         std::move(store));
    }
    /// One order; completes with the service's answer as is.
    template <class Token = boost::asio::use_awaitable_t<>>
    auto loadCommerceOrder(std::string reference, Token&& token = {}) {
        return initiate<"loadCommerceOrder", JSONValue>(token, std::move(reference));
    }
    /// Proposes a commerce action; the caller chooses the idempotency key of a repeat.
    template <class Token = boost::asio::use_awaitable_t<>>
    auto createCommerceProposal(VelmoraCommerceProposalInput input, std::string idempotencyKey,
                                Token&& token = {}) {
        return initiate<"createCommerceProposal", JSONValue>(token, std::move(input),
                                                             std::move(idempotencyKey));
    }
    /// Confirms a proposal (there is no way to decline one here).
    template <class Token = boost::asio::use_awaitable_t<>>
    auto confirmCommerceProposal(std::string proposalId, std::string idempotencyKey,
                                 Token&& token = {}) {
        return initiate<"confirmCommerceProposal", JSONValue>(token, std::move(proposalId),
                                                              std::move(idempotencyKey));
    }
    template <class Token = boost::asio::use_awaitable_t<>>
    auto commerceProposalStatus(std::string proposalId, Token&& token = {}) {
        return initiate<"commerceProposalStatus", JSONValue>(token, std::move(proposalId));
    }
    /// Asks the service to open a call of a client tool; the reply is checked (continuation
    /// "operator-review", the tool, its schemas, the echoed input) and passed on as is.
    template <class Token = boost::asio::use_awaitable_t<>>
    auto requestClientTool(VelmoraClientToolRequest request, Token&& token = {}) {
        return initiate<"requestClientTool", JSONValue>(token, std::move(request));
    }
    /// Hands a tool's result back for its call.
    template <class Token = boost::asio::use_awaitable_t<>>
    auto completeClientTool(VelmoraClientToolResult result, Token&& token = {}) {
        return initiate<"completeClientTool", JSONValue>(token, std::move(result));
    }
    template <class Token = boost::asio::use_awaitable_t<>>
    auto clientToolStatus(std::string callId, Token&& token = {}) {
        return initiate<"clientToolStatus", JSONValue>(token, std::move(callId));
    }
    /// For hosts that cannot call the typed operations: one JSON object naming an operation and
    /// its arguments (at most 65,536 bytes) in, the operation's answer as JSON text out.
    template <class Token = boost::asio::use_awaitable_t<>>
    auto performOperation(std::string requestJson, Token&& token = {}) {
        return initiate<"performOperation", std::string>(token, std::move(requestJson));
    }

private:
    using Core = std::shared_ptr<detail::ClientCore>;
    template <class T>
    using Done = boost::asio::any_completion_handler<typename detail::ClientSignature<T>::type>;

    /// Starts the operation named `Name` for these arguments, the way Asio's own operations
    /// start: the token decides how the caller waits for its `Result`. The initiation holds the
    /// core, not the client, so an operation started lazily (an awaitable awaited later) does
    /// not need the client then.
    template <detail::OperationName Name, class Result, class Token, class... Args>
    auto initiate(Token& token, Args&&... args) {
        return boost::asio::async_initiate<Token, typename detail::ClientSignature<Result>::type>(
            [core = core_](auto handler, auto&&... arguments) {
                start<Name>(core, Done<Result>(std::move(handler)),
                            std::forward<decltype(arguments)>(arguments)...);
            },
            token, std::forward<Args>(args)...);
    }

    /// Runs the operation `Name` for these arguments on the core's strand and completes `done`
    /// with its outcome. The library instantiates it beside each operation's code, for the
    /// operation's name and arguments, so that an operation is declared once, above. It takes the
    /// core by value, so an operation keeps it alive while it runs.
    template <detail::OperationName Name, class Signature, class... Args>
    static void start(Core core, boost::asio::any_completion_handler<Signature> done, Args... args);

    Core core_;
};

} // namespace velmora
