/*
 * Declares each operation's body as an overload of `run`, told apart by its `Operation<"name">`
 * tag and then by its arguments, so the tag, the result type and the argument list must match what
 * the `VelmoraClient::start<"name">` instantiation passes. `start` looks at the return type to
 * choose a path. A `ClientCore::Task` is spawned through `operation`: it runs once it has entered
 * on the strand, and it stays registered so that the client's stop can cancel it. Any other return
 * type is a reader: `reading` wraps it in an awaitable and gives it no cancellation registration.
 */
#pragma once

#include "client/client_core.hpp"
#include "client/operation_entry.hpp"
#include "velmora/client_tools.hpp"
#include "velmora/procedure_models.hpp"

#include <optional>
#include <string>
#include <vector>

// Every operation of the client, by its body: `run(Operation<"name">, core, arguments...)`, each
// defined in the file of its concern. `VelmoraClient::start` finds the body by the operation's
// name; another operation, the operation dispatcher or a test calls it through these
// declarations.
namespace velmora::detail {

// Readers, run on the strand to copy a piece of the state (client.cpp).
AsyncStream<VelmoraEvent> run(Operation<"events">, ClientCore& core);
// These readers take a const core, so they can only copy state, never change it. Because their
// results are plain values, `isTask` is false for them and `start` spawns them through `reading`
// instead of `operation`.
std::optional<VelmoraSession> run(Operation<"currentSession">, const ClientCore& core);
std::optional<VelmoraSnapshot> run(Operation<"currentSnapshot">, const ClientCore& core);
std::optional<VelmoraWidgetContentSnapshot> run(Operation<"currentWidgetContent">,
                                                const ClientCore& core);
VelmoraLoadingState run(Operation<"currentLoadingState">, const ClientCore& core);
std::optional<std::string> run(Operation<"currentCustomerMessageId">, const ClientCore& core);
std::vector<VelmoraWidgetChannel> run(Operation<"currentWidgetChannels">, const ClientCore& core);
std::optional<VelmoraWidgetNavigation> run(Operation<"currentWidgetNavigation">,
                                           const ClientCore& core);
std::optional<VelmoraWidgetAvailability> run(Operation<"currentWidgetAvailability">,
                                             const ClientCore& core);
std::optional<VelmoraWidgetVoiceSettings> run(Operation<"currentWidgetVoiceSettings">,
                                              const ClientCore& core);
std::optional<std::string> run(Operation<"currentWidgetWorkspacePublicName">,
                               const ClientCore& core);
bool run(Operation<"shouldWaitForAssistant">, const ClientCore& core);

// Sessions.
ClientCore::Task<VelmoraSession> run(Operation<"startSession">, ClientCore& core,
                                     VelmoraSessionStartInput input);
// Same name and result as the overload above; a call whose arguments include a vector of drafts
// resolves here instead.
ClientCore::Task<VelmoraSession> run(Operation<"startSession">, ClientCore& core,
                                     VelmoraSessionStartInput input,
                                     std::vector<VelmoraAttachmentDraft> attachments);
// An empty optional is a possible result of the resume.
ClientCore::Task<std::optional<VelmoraSession>> run(Operation<"resumeSession">, ClientCore& core);
ClientCore::Task<VelmoraSnapshot> run(Operation<"restoreSession">, ClientCore& core,
                                      VelmoraSession session);
ClientCore::Task<void> run(Operation<"resetSession">, ClientCore& core);

// The conversation and the outbox.
ClientCore::Task<VelmoraSnapshot> run(Operation<"refresh">, ClientCore& core);
ClientCore::Task<std::shared_ptr<const VelmoraSnapshot>> run(Operation<"refreshShared">,
                                                             ClientCore& core);
// Takes the regular mutation claim, then checks the reset guard, then delegates to `Outbox::send`.
// Once the claim is held, any failure runs `forgetTold` before it is rethrown, so that records
// marked refused go once their refusal has been told. The failure is rethrown with the `notTaken`
// stage unless an inner step already set a stage.
ClientCore::Task<VelmoraAcceptedMessage> run(Operation<"sendMessage">, ClientCore& core,
                                             VelmoraMessageInput input);
// With attachments the argument list differs, so only a call that passes the drafts reaches this
// overload.
ClientCore::Task<VelmoraAcceptedMessage> run(Operation<"sendMessage">, ClientCore& core,
                                             VelmoraMessageInput input,
                                             std::vector<VelmoraAttachmentDraft> attachments);
// Returns the accepted messages in the order they were loaded. With no current session it returns
// an empty vector and sends nothing. It stops at the first entry that `Outbox::leavesQueued`
// keeps; if that failure is `sessionExpired`, it is thrown instead. A generation change at any
// check throws `sessionChanged`, and the messages accepted before it are not returned.
ClientCore::Task<std::vector<VelmoraAcceptedMessage>> run(Operation<"flushOutbox">,
                                                          ClientCore& core);
ClientCore::Task<VelmoraSnapshot> run(Operation<"waitForAssistant">, ClientCore& core,
                                      double timeout,
                                      std::optional<std::int64_t> afterMessageCount);

// The widget's configuration and content.
ClientCore::Task<JSONValue::Object> run(Operation<"loadWidgetAppearance">, ClientCore& core);
ClientCore::Task<VelmoraWidgetContentSnapshot> run(Operation<"loadWidgetContent">,
                                                   ClientCore& core);

// Attachments.
ClientCore::Task<void> run(Operation<"uploadAttachments">, ClientCore& core,
                           std::vector<VelmoraAttachmentDraft> attachments, std::string messageId);
// Returns an accepted message, not an optional, unlike the `finishPendingAttachmentSend` body
// below.
ClientCore::Task<VelmoraAcceptedMessage> run(Operation<"retryPendingAttachmentSend">,
                                             ClientCore& core);
ClientCore::Task<std::optional<VelmoraAcceptedMessage>>
run(Operation<"finishPendingAttachmentSend">, ClientCore& core);
ClientCore::Task<std::optional<VelmoraPendingAttachmentFiles>>
run(Operation<"pendingAttachmentFiles">, ClientCore& core);
// The result is the attachment's raw bytes as `Data`.
ClientCore::Task<Data> run(Operation<"downloadAttachment">, ClientCore& core,
                           VelmoraAttachment attachment);

// Forms, procedures, commerce, client tools and bridged hosts.
ClientCore::Task<VelmoraFormSubmission> run(Operation<"submitConversationForm">, ClientCore& core,
                                            std::string requestId, JSONValue::Object values);
ClientCore::Task<VelmoraProcedureActionResult>
run(Operation<"performProcedureAction">, ClientCore& core, VelmoraProcedureActionInput input);
ClientCore::Task<JSONValue> run(Operation<"listCommerceOrders">, ClientCore& core,
                                std::optional<std::string> cursor,
                                std::optional<std::string> store);
ClientCore::Task<JSONValue> run(Operation<"loadCommerceOrder">, ClientCore& core,
                                std::string reference);
ClientCore::Task<JSONValue> run(Operation<"createCommerceProposal">, ClientCore& core,
                                VelmoraCommerceProposalInput input, std::string idempotencyKey);
ClientCore::Task<JSONValue> run(Operation<"confirmCommerceProposal">, ClientCore& core,
                                std::string proposalId, std::string idempotencyKey);
ClientCore::Task<JSONValue> run(Operation<"commerceProposalStatus">, ClientCore& core,
                                std::string proposalId);
ClientCore::Task<JSONValue> run(Operation<"requestClientTool">, ClientCore& core,
                                VelmoraClientToolRequest request);
ClientCore::Task<JSONValue> run(Operation<"completeClientTool">, ClientCore& core,
                                VelmoraClientToolResult result);
ClientCore::Task<JSONValue> run(Operation<"clientToolStatus">, ClientCore& core,
                                std::string callId);
ClientCore::Task<std::string> run(Operation<"performOperation">, ClientCore& core,
                                  std::string requestJson);

} // namespace velmora::detail
