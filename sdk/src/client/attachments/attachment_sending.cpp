#include "client/operations.hpp"

#include "client/message_defaults.hpp"
#include "client/send_stage.hpp"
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
/// the operation stored before anything is sent (a start's before it is claimed), the text sent
/// the plain way, the identifiers the service gave recorded, the files uploaded, the operation
/// removed. The operation is marked throughout, so that no other process takes it up meanwhile.
/// A failure says how far the send got (`VelmoraError::sendStage`).
template <class Input>
auto sendWithFiles(ClientCore& core, Input input, std::vector<VelmoraAttachmentDraft> attachments)
    -> ClientCore::Task<std::conditional_t<std::is_same_v<Input, VelmoraSessionStartInput>,
                                           VelmoraSession, VelmoraAcceptedMessage>> {
    constexpr bool isStart = std::is_same_v<Input, VelmoraSessionStartInput>;
    using Result = std::conditional_t<isStart, VelmoraSession, VelmoraAcceptedMessage>;
    // Once the service holds the message, a failure keeps its files stored to finish, unless
    // the step that failed gave them up (and said so).
    bool delivered = false;
    bool filesUp = false;
    std::exception_ptr failure;
    try {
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

        std::optional<Result> result;
        std::optional<std::string> messageId;
        if constexpr (isStart) {
            // Stored before the start is claimed, so that the files and the start are never
            // apart; recorded as the start's own message's before its pending start goes. That
            // message is the one the answer names: the conversation read since may end with a
            // message another process sent into the new session. The start says its own stage.
            auto started = co_await core.sessions().start(input, record.requestBody, record);
            delivered = true;
            result = std::move(started.session);
            messageId = std::move(started.messageId);
        } else {
            co_await core.sessions().requireReadableStores(Sessions::StoredSend::messageWithFiles);
            co_await core.attachments().savePendingOperation(record, generation);
            // The input is complete, so the outbox entry carries the very bytes stored above.
            std::exception_ptr sendFailure;
            try {
                result = co_await core.outbox().send(input);
            } catch (...) {
                sendFailure = std::current_exception();
            }
            if (sendFailure) {
                // Refused for good, the message goes with its files, which stay the caller's:
                // a later resume, retry or flush sends nothing of it.
                const auto droppedFiles = co_await core.attachments().dropRefused(
                    sendFailure, record.idempotencyKey, generation);
                const bool dropped = droppedFiles.has_value();
                const auto said = stageOf(sendFailure);
                if (said == VelmoraSendStage::delivered)
                    std::rethrow_exception(withStage(sendFailure, *said, true));
                std::rethrow_exception(withStage(sendFailure, dropped ? VelmoraSendStage::notTaken
                                                                      : VelmoraSendStage::kept));
            }
            delivered = true;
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
        filesUp = true;
        // The files are up: what fails from here keeps nothing to finish.
        std::exception_ptr removal;
        try {
            co_await core.attachments().removePendingOperation();
        } catch (...) {
            removal = std::current_exception();
        }
        if (removal)
            std::rethrow_exception(withStage(removal, VelmoraSendStage::delivered));
        co_return std::move(*result);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!stageOf(failure)) {
        failure =
            withStage(failure, delivered ? VelmoraSendStage::delivered : VelmoraSendStage::notTaken,
                      delivered);
    } else if (delivered && !filesUp && !givesUpFiles(failure)) {
        // A step after the service took the message (an upload, a store) keeps the files.
        failure = withStage(failure, VelmoraSendStage::delivered, true);
    } else if (givesUpFiles(failure)) {
        // Files given up while the message is delivered are told before their marked progress
        // goes: a process that ends between leaves them for the next one to tell.
        core.conversation().emitError(failure);
    }
    // A refusal is told by now: what of it was marked goes.
    co_await core.outbox().forgetTold();
    std::rethrow_exception(failure);
}

} // namespace

ClientCore::Task<VelmoraSession> run(Operation<"startSession">, ClientCore& core,
                                     VelmoraSessionStartInput input,
                                     std::vector<VelmoraAttachmentDraft> attachments) {
    // The reset guard comes first, with or without files.
    try {
        core.sessions().checkResetGuard();
    } catch (const VelmoraError& e) {
        throw e.withSendStage(VelmoraSendStage::notTaken);
    }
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
    try {
        core.sessions().checkResetGuard();
    } catch (const VelmoraError& e) {
        throw e.withSendStage(VelmoraSendStage::notTaken);
    }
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
