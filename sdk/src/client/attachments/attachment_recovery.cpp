#include "client/operations.hpp"
#include "client/send_stage.hpp"
#include "detail/text/text.hpp"

#include <string>
#include <vector>

namespace velmora::detail {
namespace {

VelmoraError otherAccount() {
    return VelmoraError(VelmoraErrorCode::sessionExpired,
                        "The pending attachment belongs to a different account.");
}

VelmoraError disappeared() {
    return VelmoraError(VelmoraErrorCode::outboxCorrupt,
                        "The pending attachment operation disappeared during recovery.");
}

/// "a.txt, b.txt": the files as their sender named them.
std::string fileNames(const std::vector<VelmoraAttachmentDraft>& files) {
    std::string names;
    for (const auto& file : files)
        names += (names.empty() ? "" : ", ") + file.fileName;
    return names;
}

VelmoraError resumeFirst() {
    return VelmoraError(VelmoraErrorCode::sessionExpired,
                        "Resume the accepted message before retrying its attachments.");
}

/// The message `operation` stores, to be sent again in `sessionId` under its own key, for the
/// service the operation was written for.
VelmoraOutboxEntry resentEntry(const VelmoraPendingAttachmentOperation& operation,
                               std::string sessionId) {
    return {.id = operation.idempotencyKey,
            .accountScope = operation.accountScope,
            .sessionId = std::move(sessionId),
            .requestBody = operation.requestBody,
            .input = *operation.messageInput,
            .createdAt = operation.createdAt,
            .attempts = 0,
            .apiOrigin = operation.apiOrigin,
            .integrationId = operation.integrationId};
}

} // namespace

void Attachments::requireOwn(const VelmoraPendingAttachmentOperation& operation) const {
    // A scope is a text: another spelling of it is the same account.
    if (!text::canonicallyEqual(operation.accountScope, core_.configuration().accountScope()))
        throw otherAccount();
    if (auto refusal = core_.refusalOfStored("The pending attachment operation",
                                             operation.apiOrigin, operation.integrationId))
        throw *refusal;
}

ClientCore::Task<VelmoraAcceptedMessage>
Attachments::retryOperation(VelmoraPendingAttachmentOperation operation) {
    // Whether the service holds the message: its id is recorded, or its send was answered.
    bool delivered = operation.messageId.has_value();
    std::exception_ptr failure;
    try {
        co_return co_await retryOperationSteps(std::move(operation), delivered);
    } catch (...) {
        failure = std::current_exception();
    }
    // The operation stays stored whatever failed (what was given up is told by `settle`): kept
    // to send again under its key, or, once the service holds the message, its files kept to
    // finish; unless the step that failed gave them up and said so.
    if (!givesUpFiles(failure)) {
        const auto said = stageOf(failure);
        delivered = delivered || said == VelmoraSendStage::delivered;
        failure = withStage(
            failure, delivered ? VelmoraSendStage::delivered : VelmoraSendStage::kept, delivered);
    }
    std::rethrow_exception(failure);
}

ClientCore::Task<VelmoraAcceptedMessage>
Attachments::retryOperationSteps(VelmoraPendingAttachmentOperation operation, bool& delivered) {
    requireOwn(operation);
    co_await endIfFilesGivenUp(operation);
    // One marked given up ends as that, with or without a session: no resume comes first, whose
    // telling of it would leave this call nothing to end with.
    if (!operation.refusal && (!operation.sessionId || !core_.sessions().current() ||
                               *operation.sessionId != core_.sessions().current()->sessionId)) {
        (void)co_await core_.sessions().resume();
        std::optional<VelmoraPendingAttachmentOperation> reread;
        {
            co_await core_.persistenceLock().acquire();
            PersistenceLockHold hold(core_.persistenceLock());
            reread = co_await core_.stores().pendingAttachmentOperations->load(
                core_.configuration().accountScope());
        }
        // Gone when the resume settled it (then `settle` told why) or another client did.
        if (!reread)
            throw disappeared();
        // Whatever is stored now is checked as the first was: another client may have written it.
        requireOwn(*reread);
        operation = std::move(*reread);
        delivered = operation.messageId.has_value();
    }
    if (operation.refusal) {
        // Given up (by a process that ended before it removed it): told, never sent again.
        const auto word = Outbox::toldWord(*operation.refusal);
        (void)co_await core_.outbox().markRefused(operation.idempotencyKey,
                                                  std::make_exception_ptr(word),
                                                  core_.sessions().generation(), true);
        settle(word, operation.messageId ? std::nullopt
                                         : std::optional<VelmoraOutboxEntry>(messageOf(operation)));
        throw word;
    }

    if (!operation.messageId) {
        std::string sessionId;
        std::optional<std::string> messageId;
        if (operation.kind == VelmoraPendingAttachmentOperationKind::message) {
            if (!operation.messageInput) {
                throw VelmoraError(VelmoraErrorCode::outboxCorrupt,
                                   "The pending message attachment operation is incomplete.");
            }
            // The stored bytes go out again as they are, under the stored key: re-encoding the
            // input could differ (another locale or integration now) and the service would see
            // a conflict instead of a repetition.
            co_await core_.sessions().requireReadableStores(Sessions::StoredSend::messageWithFiles);
            core_.sessions().checkResetGuard();
            const VelmoraSession session = core_.sessions().requireCurrent();
            const std::int64_t generation = core_.sessions().generation();
            std::exception_ptr failure;
            try {
                auto accepted = co_await core_.outbox().resend(
                    resentEntry(operation, session.sessionId), session, generation);
                sessionId = accepted.sessionId;
                messageId = accepted.messageId;
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) {
                if (auto files =
                        co_await dropRefused(failure, operation.idempotencyKey, generation))
                    settle(filesNotSent(failure, *files));
                std::rethrow_exception(failure);
            }
        } else {
            if (!operation.sessionInput) {
                throw VelmoraError(VelmoraErrorCode::outboxCorrupt,
                                   "The pending session attachment operation is incomplete.");
            }
            // The service answers the repeated key with the start's own message, whatever was
            // sent in the session since.
            std::optional<Sessions::Started> answered;
            std::exception_ptr failure;
            try {
                answered =
                    co_await core_.sessions().start(*operation.sessionInput, operation.requestBody);
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) {
                // A start refused for good is given up with its files (see `Sessions::start`).
                if (!isCancellation(failure)) {
                    const auto left = co_await loadPendingOperation();
                    if (!left || left->refusal)
                        settle(filesNotSent(failure, operation.attachments));
                }
                std::rethrow_exception(failure);
            }
            auto started = std::move(*answered);
            if (!started.messageId) {
                throw VelmoraError(VelmoraErrorCode::http,
                                   "The accepted session did not include a message id.");
            }
            sessionId = started.session.sessionId;
            messageId = std::move(started.messageId);
        }
        delivered = true;
        operation = operation.accepted(sessionId, messageId);
        co_await savePendingOperation(operation, core_.sessions().generation());
    }

    if (!operation.messageId || !core_.sessions().current())
        throw resumeFirst();
    if (!operation.sessionId || *operation.sessionId != core_.sessions().current()->sessionId) {
        throw VelmoraError(VelmoraErrorCode::sessionExpired,
                           "The pending attachment belongs to a different session.");
    }
    co_return co_await uploadAccepted(operation.attachments, *operation.messageId);
}

ClientCore::Task<void>
Attachments::endIfFilesGivenUp(const VelmoraPendingAttachmentOperation& operation) {
    if (!operation.messageId || !operation.sessionId)
        co_return;
    std::optional<VelmoraPendingAttachmentSend> send;
    {
        co_await core_.persistenceLock().acquire();
        PersistenceLockHold hold(core_.persistenceLock());
        const std::string& scope = core_.configuration().accountScope();
        send = co_await core_.stores().pendingAttachmentSends->load(scope);
        if (!send || !send->refusal || send->messageId != *operation.messageId ||
            send->sessionId != *operation.sessionId)
            co_return;
        // The operation would upload them again: it goes before they are told.
        if (auto stored = co_await core_.stores().pendingAttachmentOperations->load(scope);
            stored && stored->messageId == operation.messageId &&
            stored->sessionId == operation.sessionId)
            co_await core_.stores().pendingAttachmentOperations->remove(scope);
    }
    givenBackSendOf_ = send->sessionId;
    auto word = Outbox::toldWord(*send->refusal);
    settle(word);
    throw word;
}

ClientCore::Task<std::optional<VelmoraAcceptedMessage>> Attachments::retryPendingSend() {
    auto load = [this]() -> Task<std::optional<VelmoraPendingAttachmentSend>> {
        co_await core_.persistenceLock().acquire();
        PersistenceLockHold hold(core_.persistenceLock());
        co_return co_await core_.stores().pendingAttachmentSends->load(
            core_.configuration().accountScope());
    };
    auto record = co_await load();
    if (!record)
        co_return std::nullopt;
    if (!text::canonicallyEqual(record->accountScope, core_.configuration().accountScope()))
        throw otherAccount();
    if (record->refusal) {
        // Files given up by a run that ended before it was told: told now, never uploaded, and
        // the progress goes once told (`forgetGivenBack`), whether a session is current or not.
        givenBackSendOf_ = record->sessionId;
        auto word = Outbox::toldWord(*record->refusal);
        settle(word);
        throw word;
    }
    if (!core_.sessions().current() || core_.sessions().current()->sessionId != record->sessionId) {
        (void)co_await core_.sessions().resume();
        record = co_await load();
        if (!record) {
            throw VelmoraError(VelmoraErrorCode::outboxCorrupt,
                               "The pending attachment upload disappeared during recovery.");
        }
    }
    if (!core_.sessions().current() || core_.sessions().current()->sessionId != record->sessionId)
        throw resumeFirst();
    co_return co_await uploadAccepted(record->attachments, record->messageId);
}

ClientCore::Task<std::optional<VelmoraAcceptedMessage>> Attachments::retryPendingSendStaged() {
    std::exception_ptr failure;
    try {
        co_return co_await retryPendingSend();
    } catch (...) {
        failure = std::current_exception();
    }
    // The message of a kept upload is the service's: its files stay stored to finish, unless
    // the step that failed gave them up and said so.
    if (!givesUpFiles(failure))
        failure = withStage(failure, VelmoraSendStage::delivered, true);
    std::rethrow_exception(failure);
}

ClientCore::Task<VelmoraAcceptedMessage>
Attachments::uploadAccepted(std::vector<VelmoraAttachmentDraft> drafts, std::string messageId) {
    const VelmoraSession session = *core_.sessions().current();
    co_await upload(std::move(drafts), messageId);
    co_return VelmoraAcceptedMessage{.messageId = messageId,
                                     .sessionId = session.sessionId,
                                     .conversationId = session.conversationId,
                                     .status = "accepted"};
}

ClientCore::Task<void> Attachments::reconcilePendingOperation(std::int64_t requestGeneration) {
    auto operation = co_await loadPendingOperation();
    if (!operation) {
        // The uploads of a message of a session replaced since, left without their operation,
        // would hold back every later upload: they are given back too.
        co_await giveBackEarlierUploads(requestGeneration);
        co_return;
    }
    // An operation another process is sending or uploading is that process's to settle; once
    // marked, it is read again as that process may have left it.
    const auto mark = co_await markWork();
    if (!mark)
        co_return;
    operation = co_await loadPendingOperation();
    // One given up is never sent again (the resume told it, and removes it).
    if (!operation || operation->refusal)
        co_return;
    if (auto refusal = core_.refusalOfStored("The pending attachment operation",
                                             operation->apiOrigin, operation->integrationId))
        throw *refusal;
    if (core_.sessions().generation() != requestGeneration)
        throw ClientCore::sessionChanged("while restoring attachment intent");
    if (!core_.sessions().current())
        co_return;
    const VelmoraSession session = *core_.sessions().current();
    if (operation->sessionId && *operation->sessionId != session.sessionId) {
        // A session started since replaced the one its files were sent in, and with it the
        // proof they would be sent with: they are given back, and the client goes on.
        if (auto word = co_await dropEarlierSessions(session, requestGeneration))
            settled_ = std::move(word);
        co_return;
    }
    if (operation->kind == VelmoraPendingAttachmentOperationKind::sessionStart) {
        // Without the id the start's answer gave, the message stays unknown: the session's last
        // message of the visitor's may be one another process sent since. A retry sends the
        // start again under its key, and the service names the start's own message.
        co_await savePendingOperation(operation->accepted(session.sessionId, operation->messageId),
                                      requestGeneration);
        co_return;
    }
    if (!operation->sessionId) {
        throw VelmoraError(VelmoraErrorCode::sessionExpired,
                           "The pending message belongs to a different session.");
    }
    if (operation->messageId || !operation->messageInput)
        co_return;
    // The message's acceptance was never recorded: send the stored bytes once more under the
    // same key, so the service can recognise a repetition. The operation stays its one durable
    // record: a copy saved in the outbox would be sent again by a flush as well as by the next
    // retry. The send settles a copy the first attempt left there, as a flush would.
    std::optional<VelmoraAcceptedMessage> accepted;
    std::exception_ptr failure;
    try {
        accepted = co_await core_.outbox().sendEntry(resentEntry(*operation, session.sessionId),
                                                     session, requestGeneration);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Refused for good: nothing of it is sent again, the caller hears so, and the resume
        // goes on in its session.
        if (auto files =
                co_await dropRefused(failure, operation->idempotencyKey, requestGeneration)) {
            settle(filesNotSent(failure, *files));
            co_return;
        }
        // Not refused: the operation stays, to send again under its key (or, answered, to
        // finish its files).
        const bool answered = stageOf(failure) == VelmoraSendStage::delivered;
        std::rethrow_exception(withStage(
            failure, answered ? VelmoraSendStage::delivered : VelmoraSendStage::kept, answered));
    }
    co_await savePendingOperation(operation->accepted(session.sessionId, accepted->messageId),
                                  requestGeneration);
}

ClientCore::Task<void> Attachments::giveBackEarlierUploads(std::int64_t requestGeneration) {
    if (!core_.sessions().current())
        co_return;
    const VelmoraSession session = *core_.sessions().current();
    const auto ofAnotherSession = [&]() -> Task<bool> {
        co_await core_.persistenceLock().acquire();
        PersistenceLockHold hold(core_.persistenceLock());
        const auto send = co_await core_.stores().pendingAttachmentSends->load(
            core_.configuration().accountScope());
        co_return send && send->sessionId != session.sessionId;
    };
    if (!co_await ofAnotherSession())
        co_return;
    const auto mark = co_await markWork();
    if (!mark)
        co_return;
    if (auto word = co_await dropEarlierSessions(session, requestGeneration))
        settled_ = std::move(word);
}

ClientCore::Task<std::optional<Attachments::Settled>>
Attachments::dropEarlierSessions(const VelmoraSession& session, std::int64_t requestGeneration) {
    const std::string& scope = core_.configuration().accountScope();
    std::optional<std::vector<VelmoraAttachmentDraft>> files;
    // The message given up with its files, when the service never said it took it.
    std::optional<VelmoraOutboxEntry> message;
    std::optional<std::string> key;
    {
        co_await core_.persistenceLock().acquire();
        PersistenceLockHold hold(core_.persistenceLock());
        if (core_.sessions().generation() != requestGeneration)
            co_return std::nullopt;
        if (auto operation = co_await core_.stores().pendingAttachmentOperations->load(scope);
            operation && operation->sessionId && *operation->sessionId != session.sessionId) {
            if (!operation->messageId)
                message = messageOf(*operation);
            key = operation->idempotencyKey;
            files = std::move(operation->attachments);
        }
        if (auto send = co_await core_.stores().pendingAttachmentSends->load(scope);
            send && send->sessionId != session.sessionId) {
            // Removed once told (`forgetGivenBack`): until then the next resume finds it again.
            givenBackSendOf_ = send->sessionId;
            if (!files)
                files = std::move(send->attachments);
        }
    }
    if (!files)
        co_return std::nullopt;
    std::string detail = "Files: " + fileNames(*files) + ".";
    // A message the service took keeps its place there; only its files went.
    auto word =
        VelmoraError(VelmoraErrorCode::sessionExpired,
                     "The files of a message of an earlier session were not sent: that "
                     "session is no longer this device's.")
            .withDetail(std::move(detail))
            .withSendStage(message ? VelmoraSendStage::notTaken : VelmoraSendStage::delivered,
                           false, namesOf(*files));
    // The operation, and its text where the outbox keeps it for that session, are marked given
    // up before it is told (no flush or retry sends them), and go once told.
    if (key) {
        (void)co_await core_.outbox().markRefused(*key, std::make_exception_ptr(word),
                                                  requestGeneration, true);
    }
    co_return Settled{std::move(word), std::move(message)};
}

ClientCore::Task<void> Attachments::forgetGivenBack() {
    const auto sessionId = std::exchange(givenBackSendOf_, std::nullopt);
    if (!sessionId)
        co_return;
    co_await core_.persistenceLock().acquire();
    PersistenceLockHold hold(core_.persistenceLock());
    auto& sends = *core_.stores().pendingAttachmentSends;
    const std::string& scope = core_.configuration().accountScope();
    if (auto send = co_await sends.load(scope); send && send->sessionId == *sessionId)
        co_await sends.remove(scope);
}

VelmoraOutboxEntry Attachments::messageOf(const VelmoraPendingAttachmentOperation& operation) {
    if (operation.messageInput)
        return resentEntry(operation, operation.sessionId.value_or(""));
    VelmoraMessageInput input{.text = operation.sessionInput ? operation.sessionInput->message
                                                             : std::string()};
    if (operation.sessionInput) {
        input.idempotencyKey = operation.sessionInput->idempotencyKey;
        input.startedAt = operation.sessionInput->startedAt;
    }
    return {.id = operation.idempotencyKey,
            .accountScope = operation.accountScope,
            .sessionId = operation.sessionId.value_or(""),
            .requestBody = operation.requestBody,
            .input = std::move(input),
            .createdAt = operation.createdAt,
            .attempts = 0,
            .apiOrigin = operation.apiOrigin,
            .integrationId = operation.integrationId};
}

ClientCore::Task<std::optional<std::vector<VelmoraAttachmentDraft>>>
Attachments::dropRefused(std::exception_ptr failure, std::string key,
                         std::int64_t requestGeneration) {
    if (isCancellation(failure) || Outbox::leavesQueued(failure))
        co_return std::nullopt;
    // A store that could not be written refused nothing: the operation stays for a retry.
    try {
        std::rethrow_exception(failure);
    } catch (const VelmoraError& e) {
        if (e.code() == VelmoraErrorCode::outboxCorrupt)
            co_return std::nullopt;
    } catch (...) {
        co_return std::nullopt;
    }
    // Marked given up (with every other record that would send it again) before it is told;
    // removed once told (`Outbox::forgetTold`).
    co_return (co_await core_.outbox().markRefused(std::move(key),
                                                   withStage(failure, VelmoraSendStage::notTaken),
                                                   requestGeneration))
        .files;
}

VelmoraError Attachments::filesNotSent(std::exception_ptr refusal,
                                       const std::vector<VelmoraAttachmentDraft>& files) {
    std::string cause = "Files: " + fileNames(files) + ".";
    try {
        std::rethrow_exception(refusal);
    } catch (const VelmoraError& e) {
        return VelmoraError(e.code(), e.status(), std::nullopt,
                            "The service refused the message for good, and its files were not "
                            "sent: nothing of it is kept.")
            .withDetail(cause + " Refusal: " + e.message() + (e.detail() ? " " + *e.detail() : ""))
            .withSendStage(VelmoraSendStage::notTaken, false, namesOf(files));
    } catch (...) {
        return VelmoraError(VelmoraErrorCode::http,
                            "The service refused the message for good, and its files were not "
                            "sent: nothing of it is kept.")
            .withDetail(std::move(cause))
            .withSendStage(VelmoraSendStage::notTaken, false, namesOf(files));
    }
}

ClientCore::Task<Attachments::Finished> Attachments::finishStored() {
    settled_.reset();
    std::exception_ptr failure;
    try {
        if (auto operation = co_await loadPendingOperation())
            co_return Finished{.accepted = co_await retryOperation(std::move(*operation))};
        co_return Finished{.accepted = co_await retryPendingSendStaged()};
    } catch (...) {
        failure = std::current_exception();
    }
    // What was given up on the way is gone from the stores: it is told, not thrown as a failure
    // that leaves something to retry.
    if (!isCancellation(failure)) {
        if (auto word = takeSettled())
            co_return Finished{.givenUp = std::move(word)};
    }
    std::rethrow_exception(failure);
}

ClientCore::Task<void> Attachments::recordAnsweredStart(std::string key, std::string sessionId,
                                                        std::optional<std::string> messageId,
                                                        std::int64_t requestGeneration) {
    const auto unanswered = [&](const std::optional<VelmoraPendingAttachmentOperation>& stored) {
        return stored && stored->kind == VelmoraPendingAttachmentOperationKind::sessionStart &&
               stored->idempotencyKey == key && !stored->messageId &&
               (!stored->sessionId || *stored->sessionId == sessionId);
    };
    if (!unanswered(co_await loadPendingOperation()))
        co_return;
    const auto mark = co_await markWork();
    if (!mark)
        co_return;
    auto operation = co_await loadPendingOperation();
    if (!unanswered(operation))
        co_return;
    co_await savePendingOperation(operation->accepted(std::move(sessionId), std::move(messageId)),
                                  requestGeneration);
}

namespace {

/// The stored send with files, finished under the account scope's work mark; what another
/// process is sending or uploading is left to it, and reported by it.
ClientCore::Task<Attachments::Finished> finishUnderMark(ClientCore& core) {
    std::exception_ptr failure;
    try {
        core.sessions().checkResetGuard();
        const auto mark = co_await core.attachments().requireWorkMark();
        co_await core.stores().pendingAttachmentOperations->removeAbandonedMarks();
        co_return co_await core.attachments().finishStored();
    } catch (...) {
        failure = std::current_exception();
    }
    // Whatever is stored stays so, for a later finish.
    std::rethrow_exception(withStageUnlessSaid(failure, VelmoraSendStage::kept));
}

/// `finishUnderMark`, what it gave up told as an `error` event when `tellGivenUp` (else the
/// caller throws it), then what of it was marked goes.
ClientCore::Task<Attachments::Finished> finishThenForget(ClientCore& core, bool tellGivenUp) {
    std::optional<Attachments::Finished> finished;
    std::exception_ptr failure;
    try {
        finished = co_await finishUnderMark(core);
    } catch (...) {
        failure = std::current_exception();
    }
    if (tellGivenUp && finished && finished->givenUp) {
        core.conversation().emitError(std::make_exception_ptr(finished->givenUp->word),
                                      finished->givenUp->message);
    }
    co_await core.outbox().forgetTold();
    if (failure)
        std::rethrow_exception(failure);
    co_return std::move(*finished);
}

} // namespace

ClientCore::Task<VelmoraAcceptedMessage> run(Operation<"retryPendingAttachmentSend">,
                                             ClientCore& core) {
    MutationClaim claim(core.sessions(), VelmoraMutationOwner::attachment);
    auto finished = co_await finishThenForget(core, false);
    if (finished.accepted)
        co_return std::move(*finished.accepted);
    if (finished.givenUp)
        throw finished.givenUp->word;
    throw VelmoraError(VelmoraErrorCode::outboxCorrupt,
                       "No pending attachment operation is available for retry.");
}

ClientCore::Task<std::optional<VelmoraAcceptedMessage>>
run(Operation<"finishPendingAttachmentSend">, ClientCore& core) {
    MutationClaim claim(core.sessions(), VelmoraMutationOwner::attachment);
    // A send given up is told on the event stream: nothing of it stays to hold a new one back.
    co_return std::move((co_await finishThenForget(core, true)).accepted);
}

} // namespace velmora::detail

namespace velmora {

template VELMORA_SDK_EXPORT void
    VelmoraClient::start<"retryPendingAttachmentSend">(Core, Done<VelmoraAcceptedMessage>);
template VELMORA_SDK_EXPORT void VelmoraClient::start<"finishPendingAttachmentSend">(
    Core, Done<std::optional<VelmoraAcceptedMessage>>);

} // namespace velmora
