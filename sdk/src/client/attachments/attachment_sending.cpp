#include "client/operations.hpp"

#include "client/message_defaults.hpp"
#include "client/wire_bodies.hpp"
#include "detail/rules/attachment_rules.hpp"
#include "detail/text/text.hpp"
#include "input_validation.hpp"

#include <memory>
#include <optional>
#include <string>
#include <type_traits>

namespace velmora::detail {
namespace {

/// The mark under which a send with files stores its operation and uploads its files: no other
/// process takes them up meanwhile (one that holds it is sending files of its own).
ClientCore::Task<std::shared_ptr<void>> markNewWork(ClientCore& core) {
    co_return co_await core.attachments().requireWorkMark();
}

/// The input of a send through this path, with or without files, completed before it goes on:
/// a text of blanks stands for the files when there are any (and stays as it is without them,
/// for the plain send to judge), and a missing key and start time are filled in now.
template <class Input> void complete(Input& input, ClientCore& core, bool withFiles) {
    std::string& text = [&]() -> std::string& {
        if constexpr (std::is_same_v<Input, VelmoraSessionStartInput>)
            return input.message;
        else
            return input.text;
    }();
    if (withFiles && text::trimmed(text).empty())
        text = core.attachments().onlyMessageText();
    fillMessageDefaults(input, core);
}

/// A session start or a message with files, in one sequence: the input (completed) checked,
/// the operation stored before anything is sent (a start's once it is claimed), the text sent the
/// plain way, the identifiers the service gave recorded, the files uploaded, the operation
/// removed. The operation is marked throughout, so that no other process takes it up meanwhile.
template <class Input>
auto sendWithFiles(ClientCore& core, Input input, std::vector<VelmoraAttachmentDraft> attachments)
    -> ClientCore::Task<std::conditional_t<std::is_same_v<Input, VelmoraSessionStartInput>,
                                           VelmoraSession, VelmoraAcceptedMessage>> {
    constexpr bool isStart = std::is_same_v<Input, VelmoraSessionStartInput>;
    MutationClaim claim(core.sessions(), VelmoraMutationOwner::attachment);
    validateAttachments(attachments);
    VelmoraInputValidation::requireIdempotencyKey(*input.idempotencyKey);
    VelmoraPendingAttachmentOperation record{
        .accountScope = core.configuration().accountScope(),
        .kind = isStart ? VelmoraPendingAttachmentOperationKind::sessionStart
                        : VelmoraPendingAttachmentOperationKind::message,
        .idempotencyKey = *input.idempotencyKey,
        .attachments = attachments,
        .createdAt = core.internetDateTimeNow(),
        .apiOrigin = core.configuration().apiOrigin(),
        .integrationId = core.configuration().integrationId()};
    if constexpr (isStart) {
        VelmoraInputValidation::requireSessionStartInput(input);
        record.requestBody = encodeSessionStartBody(core.configuration(), input);
        record.sessionInput = input;
    } else {
        VelmoraInputValidation::requireMessageInput(input);
        record.requestBody = encodeMessageBody(core.configuration(), input);
        record.messageInput = input;
        record.sessionId = core.sessions().requireCurrent().sessionId;
    }
    const std::int64_t generation = core.sessions().generation();
    const auto mark = co_await markNewWork(core);

    std::optional<std::conditional_t<isStart, VelmoraSession, VelmoraAcceptedMessage>> result;
    std::optional<std::string> messageId;
    if constexpr (isStart) {
        // Stored only once the start is claimed, so that a refused start leaves nothing; recorded
        // as the start's own message's before its pending start goes. That message is the one
        // the answer names: the conversation read since may end with a message another process
        // sent into the new session.
        auto started = co_await core.sessions().start(input, record.requestBody, record);
        result = std::move(started.session);
        messageId = std::move(started.messageId);
    } else {
        co_await core.sessions().requireReadableStores(Sessions::StoredSend::messageWithFiles);
        co_await core.attachments().savePendingOperation(record, generation);
        // The input is complete, so the outbox entry carries the very bytes stored above.
        std::exception_ptr failure;
        try {
            result = co_await core.outbox().send(input);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // Refused for good, the message goes with its files, which stay the caller's: a
            // later resume, retry or flush sends nothing of it.
            (void)co_await core.attachments().dropRefused(failure, record.idempotencyKey,
                                                          generation);
            std::rethrow_exception(failure);
        }
        messageId = result->messageId;
        co_await core.attachments().savePendingOperation(
            record.accepted(result->sessionId, messageId), core.sessions().generation());
    }
    if (!messageId) {
        throw VelmoraError(VelmoraErrorCode::http,
                           isStart ? "The accepted session did not include a message id."
                                   : "The accepted message did not include a message id.");
    }
    co_await core.attachments().upload(std::move(attachments), *messageId);
    co_await core.attachments().removePendingOperation();
    co_return std::move(*result);
}

} // namespace

ClientCore::Task<VelmoraSession> run(Operation<"startSession">, ClientCore& core,
                                     VelmoraSessionStartInput input,
                                     std::vector<VelmoraAttachmentDraft> attachments) {
    // The reset guard comes first, with or without files.
    core.sessions().checkResetGuard();
    complete(input, core, !attachments.empty());
    if (attachments.empty())
        co_return co_await run(Operation<"startSession">{}, core, std::move(input));
    co_return co_await sendWithFiles(core, std::move(input), std::move(attachments));
}

ClientCore::Task<VelmoraAcceptedMessage> run(Operation<"sendMessage">, ClientCore& core,
                                             VelmoraMessageInput input,
                                             std::vector<VelmoraAttachmentDraft> attachments) {
    complete(input, core, !attachments.empty());
    // Without files, the plain send applies its own checks.
    if (attachments.empty())
        co_return co_await run(Operation<"sendMessage">{}, core, std::move(input));
    core.sessions().checkResetGuard();
    co_return co_await sendWithFiles(core, std::move(input), std::move(attachments));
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
