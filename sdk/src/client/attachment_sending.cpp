/*
 * Starts a session or sends a message together with attachments. Each input is completed first:
 * text, idempotency key, start time and anti-bot token. Without files, the call goes on to the
 * plain overload. With files, the encoded body and the input are stored as a pending attachment
 * operation before the request. The record is saved again with the accepted ids, the files are
 * uploaded against the accepted message id, and the record is removed. Each save passes the
 * current session generation, so a retry can continue from whatever was last stored.
 */
#include "client/client_core.hpp"
#include "client/operation_entry.hpp"

#include "client/attachment_rules.hpp"
#include "client/wire_bodies.hpp"
#include "detail/encoding/uuid.hpp"
#include "detail/text/text.hpp"
#include "detail/time/date_time.hpp"
#include "input_validation.hpp"

#include <chrono>
#include <type_traits>

namespace velmora::detail {
namespace {

/// What both sends do to their input first. The anti-bot token is filled in here too, so the
/// stored input alone rebuilds the very bytes that were sent, whatever the configuration of a
/// later run.
template <class Input>
void complete(Input& input, std::string& text, bool hasFiles, const ClientCore& core) {
    // Only with files is blank text replaced. For example, "  " sent with one file under locale
    // "de" becomes the German attachment-only text.
    if (hasFiles && text::trimmed(text).empty())
        text = core.attachmentOnlyMessageText();
    // The key is generated here, so the stored record, the encoded body and the request all share
    // it.
    if (!input.idempotencyKey)
        input.idempotencyKey = uuidString();
    // Without files the plain start fills the time itself, reusing the one stored with an
    // unacknowledged start of the same key: stamping "now" here would make a host's retry of
    // that start differ from the stored bytes and be refused.
    if (!input.startedAt && (hasFiles || !std::is_same_v<Input, VelmoraSessionStartInput>))
        input.startedAt = core.internetDateTimeNow();
    // A token already in the input is kept; only a missing one is taken from the configuration.
    if (!input.turnstileToken)
        input.turnstileToken = core.configuration().turnstileToken();
}

} // namespace

// The locale is compared exactly. So "de" gets the German text, while "de-AT" or any unlisted
// locale gets the English fallback.
std::string ClientCore::attachmentOnlyMessageText() const {
    const auto& locale = configuration_.locale();
    if (locale == "uk")
        return "Прикріплено файл";
    if (locale == "de")
        return "Datei angehängt";
    if (locale == "es")
        return "Archivo adjunto";
    return "Attached file";
}

ClientCore::Task<void> ClientCore::removePendingAttachmentOperation() {
    // The generation is noted before the lock is awaited, so a reset or new session while waiting
    // also keeps the store untouched.
    const std::int64_t noted = sessionState().generation;
    co_await persistenceLock_.acquire();
    PersistenceLockHold hold(persistenceLock_);
    // A reset or a new session meanwhile: what is stored is no longer this call's to remove.
    if (sessionState().generation == noted)
        co_await pendingAttachmentOperations().remove(configuration_.accountScope());
}

ClientCore::Task<VelmoraSession>
ClientCore::startSession(VelmoraSessionStartInput input,
                         std::vector<VelmoraAttachmentDraft> attachments) {
    checkResetGuard();
    // complete runs before the branch, so the plain start also receives a key and a token. Its
    // start time is left to the plain path when there are no files.
    complete(input, input.message, !attachments.empty(), *this);
    if (attachments.empty())
        co_return co_await startSession(std::move(input));

    // The attachment mutation claim is taken only on the path that handles files; the plain
    // overload above is reached without it.
    MutationClaim claim(*this, VelmoraMutationOwner::attachment);
    validateAttachments(attachments);
    // complete always fills idempotencyKey, so the dereference here always has a value.
    VelmoraInputValidation::requireIdempotencyKey(*input.idempotencyKey);
    VelmoraInputValidation::requireSessionStartInput(input);

    // The body is encoded once, and the same bytes are both stored and sent, so a retry resends an
    // identical request.
    const Data body = encodeSessionStartBody(configuration_, input);
    // The record starts with no session or message id. accepted() fills both once the service
    // answers.
    const VelmoraPendingAttachmentOperation record{
        configuration_.accountScope(),
        VelmoraPendingAttachmentOperationKind::sessionStart,
        *input.idempotencyKey,
        body,
        input,
        std::nullopt,
        attachments,
        std::nullopt,
        std::nullopt,
        internetDateTimeNow(),
        configuration_.apiOrigin(),
        configuration_.integrationId()};
    // The stores are checked before the first write, so an unreadable store stops the send before
    // anything is recorded or sent.
    co_await requireReadableStores(StoredSend::sessionStart);
    co_await savePendingAttachmentOperation(record, sessionState().generation);

    // The start is sent with the exact stored body rather than a re-encoding of the input.
    auto session = co_await startSessionMutation(input, body);
    // The accepted ids are saved before the missing-id check below. So even a start that returned
    // no message id leaves its session id recorded.
    co_await savePendingAttachmentOperation(
        record.accepted(session.sessionId, conversation().lastCustomerMessageId),
        sessionState().generation);
    if (!conversation().lastCustomerMessageId) {
        throw VelmoraError(VelmoraErrorCode::http,
                           "The accepted session did not include a message id.");
    }
    // Uploads go only after the accepted record is saved. A failure here leaves a record that
    // retryPendingAttachmentSend can continue from.
    co_await uploadAttachmentsMutation(attachments, *conversation().lastCustomerMessageId);
    // The record is cleared only after every upload succeeds.
    co_await removePendingAttachmentOperation();
    co_return session;
}

ClientCore::Task<VelmoraAcceptedMessage>
ClientCore::sendMessage(VelmoraMessageInput input,
                        std::vector<VelmoraAttachmentDraft> attachments) {
    complete(input, input.text, !attachments.empty(), *this);
    if (attachments.empty())
        co_return co_await sendMessage(std::move(input));

    checkResetGuard();
    MutationClaim claim(*this, VelmoraMutationOwner::attachment);
    validateAttachments(attachments);
    VelmoraInputValidation::requireIdempotencyKey(*input.idempotencyKey);
    VelmoraInputValidation::requireMessageInput(input);
    // A message with files needs a current session, because its record is bound to that session
    // id.
    if (!sessionState().current) {
        throw VelmoraError(VelmoraErrorCode::sessionExpired, "Start or resume a session first.");
    }

    const VelmoraPendingAttachmentOperation record{configuration_.accountScope(),
                                                   VelmoraPendingAttachmentOperationKind::message,
                                                   *input.idempotencyKey,
                                                   encodeMessageBody(configuration_, input),
                                                   std::nullopt,
                                                   input,
                                                   attachments,
                                                   sessionState().current->sessionId,
                                                   std::nullopt,
                                                   internetDateTimeNow(),
                                                   configuration_.apiOrigin(),
                                                   configuration_.integrationId()};
    co_await requireReadableStores(StoredSend::messageWithFiles);
    co_await savePendingAttachmentOperation(record, sessionState().generation);

    // The message input is complete, so the outbox entry carries the very bytes stored above.
    auto accepted = co_await sendMessageMutation(input);
    // The ids are saved before checking that a message id came back, so the record always reflects
    // what the service accepted.
    co_await savePendingAttachmentOperation(record.accepted(accepted.sessionId, accepted.messageId),
                                            sessionState().generation);
    if (!accepted.messageId) {
        throw VelmoraError(VelmoraErrorCode::http,
                           "The accepted message did not include a message id.");
    }
    // Upload failures leave the accepted record in place, so a later retry uploads without
    // resending the text.
    co_await uploadAttachmentsMutation(attachments, *accepted.messageId);
    co_await removePendingAttachmentOperation();
    co_return accepted;
}

// Binds the operation names to the core overloads that take attachments, so the client's generic
// start can dispatch them.
ClientCore::Task<VelmoraSession> run(Operation<"startSession">, ClientCore& core,
                                     VelmoraSessionStartInput input,
                                     std::vector<VelmoraAttachmentDraft> attachments) {
    return core.startSession(std::move(input), std::move(attachments));
}

ClientCore::Task<VelmoraAcceptedMessage> run(Operation<"sendMessage">, ClientCore& core,
                                             VelmoraMessageInput input,
                                             std::vector<VelmoraAttachmentDraft> attachments) {
    return core.sendMessage(std::move(input), std::move(attachments));
}

} // namespace velmora::detail

namespace velmora {

// Explicit, exported instantiations so hosts can start these operations without the template's
// definition.
template VELMORA_SDK_EXPORT void
    VelmoraClient::start<"startSession">(Core, Done<VelmoraSession>, VelmoraSessionStartInput,
                                         std::vector<VelmoraAttachmentDraft>);
template VELMORA_SDK_EXPORT void
    VelmoraClient::start<"sendMessage">(Core, Done<VelmoraAcceptedMessage>, VelmoraMessageInput,
                                        std::vector<VelmoraAttachmentDraft>);

} // namespace velmora
