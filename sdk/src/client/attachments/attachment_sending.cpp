#include "client/operations.hpp"

#include "client/wire_bodies.hpp"
#include "detail/encoding/uuid.hpp"
#include "detail/rules/attachment_rules.hpp"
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
void complete(Input& input, std::string& text, bool hasFiles, ClientCore& core) {
    if (hasFiles && text::trimmed(text).empty())
        text = core.attachments().onlyMessageText();
    if (!input.idempotencyKey)
        input.idempotencyKey = uuidString();
    // Without files the plain start fills the time itself, reusing the one stored with an
    // unacknowledged start of the same key: stamping "now" here would make a host's retry of
    // that start differ from the stored bytes and be refused.
    if (!input.startedAt && (hasFiles || !std::is_same_v<Input, VelmoraSessionStartInput>))
        input.startedAt = core.internetDateTimeNow();
    if (!input.turnstileToken)
        input.turnstileToken = core.configuration().turnstileToken();
}

/// The mark under which a send with files stores its operation and uploads its files: no other
/// process takes them up meanwhile.
ClientCore::Task<std::shared_ptr<void>> markNewWork(ClientCore& core) {
    auto mark = co_await core.attachments().markWork();
    if (!mark) {
        throw VelmoraError(VelmoraErrorCode::requestInProgress,
                           "A different attachment operation is already pending.");
    }
    co_return std::move(*mark);
}

} // namespace

ClientCore::Task<VelmoraSession> run(Operation<"startSession">, ClientCore& core,
                                     VelmoraSessionStartInput input,
                                     std::vector<VelmoraAttachmentDraft> attachments) {
    core.sessions().checkResetGuard();
    complete(input, input.message, !attachments.empty(), core);
    if (attachments.empty())
        co_return co_await run(Operation<"startSession">{}, core, std::move(input));

    MutationClaim claim(core.sessions(), VelmoraMutationOwner::attachment);
    validateAttachments(attachments);
    VelmoraInputValidation::requireIdempotencyKey(*input.idempotencyKey);
    VelmoraInputValidation::requireSessionStartInput(input);
    const auto mark = co_await markNewWork(core);

    const Data body = encodeSessionStartBody(core.configuration(), input);
    const VelmoraPendingAttachmentOperation record{
        .accountScope = core.configuration().accountScope(),
        .kind = VelmoraPendingAttachmentOperationKind::sessionStart,
        .idempotencyKey = *input.idempotencyKey,
        .requestBody = body,
        .sessionInput = input,
        .attachments = attachments,
        .createdAt = core.internetDateTimeNow(),
        .apiOrigin = core.configuration().apiOrigin(),
        .integrationId = core.configuration().integrationId()};
    // Stored only once the start is claimed, so that a refused start leaves nothing behind.
    auto session = co_await core.sessions().start(input, body, record);
    co_await core.attachments().savePendingOperation(
        record.accepted(session.sessionId, core.conversation().lastCustomerMessageId()),
        core.sessions().generation());
    if (!core.conversation().lastCustomerMessageId()) {
        throw VelmoraError(VelmoraErrorCode::http,
                           "The accepted session did not include a message id.");
    }
    co_await core.attachments().upload(attachments, *core.conversation().lastCustomerMessageId());
    co_await core.attachments().removePendingOperation();
    co_return session;
}

ClientCore::Task<VelmoraAcceptedMessage> run(Operation<"sendMessage">, ClientCore& core,
                                             VelmoraMessageInput input,
                                             std::vector<VelmoraAttachmentDraft> attachments) {
    complete(input, input.text, !attachments.empty(), core);
    if (attachments.empty())
        co_return co_await run(Operation<"sendMessage">{}, core, std::move(input));

    core.sessions().checkResetGuard();
    MutationClaim claim(core.sessions(), VelmoraMutationOwner::attachment);
    validateAttachments(attachments);
    VelmoraInputValidation::requireIdempotencyKey(*input.idempotencyKey);
    VelmoraInputValidation::requireMessageInput(input);
    const VelmoraSession session = core.sessions().requireCurrent();
    const std::int64_t generation = core.sessions().generation();
    const auto mark = co_await markNewWork(core);

    const VelmoraPendingAttachmentOperation record{
        .accountScope = core.configuration().accountScope(),
        .kind = VelmoraPendingAttachmentOperationKind::message,
        .idempotencyKey = *input.idempotencyKey,
        .requestBody = encodeMessageBody(core.configuration(), input),
        .messageInput = input,
        .attachments = attachments,
        .sessionId = session.sessionId,
        .createdAt = core.internetDateTimeNow(),
        .apiOrigin = core.configuration().apiOrigin(),
        .integrationId = core.configuration().integrationId()};
    co_await core.sessions().requireReadableStores(Sessions::StoredSend::messageWithFiles);
    co_await core.attachments().savePendingOperation(record, generation);

    // The message input is complete, so the outbox entry carries the very bytes stored above.
    auto accepted = co_await core.outbox().send(input);
    co_await core.attachments().savePendingOperation(
        record.accepted(accepted.sessionId, accepted.messageId), core.sessions().generation());
    if (!accepted.messageId) {
        throw VelmoraError(VelmoraErrorCode::http,
                           "The accepted message did not include a message id.");
    }
    co_await core.attachments().upload(attachments, *accepted.messageId);
    co_await core.attachments().removePendingOperation();
    co_return accepted;
}

} // namespace velmora::detail

namespace velmora {

template VELMORA_SDK_EXPORT void
    VelmoraClient::start<"startSession">(Core, Done<VelmoraSession>, VelmoraSessionStartInput,
                                         std::vector<VelmoraAttachmentDraft>);
template VELMORA_SDK_EXPORT void
    VelmoraClient::start<"sendMessage">(Core, Done<VelmoraAcceptedMessage>, VelmoraMessageInput,
                                        std::vector<VelmoraAttachmentDraft>);

} // namespace velmora
