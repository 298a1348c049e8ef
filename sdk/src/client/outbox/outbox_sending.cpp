#include "client/operations.hpp"

#include "client/message_defaults.hpp"
#include "client/send_stage.hpp"
#include "client/wire_bodies.hpp"
#include "detail/text/text.hpp"
#include "detail/time/date_time.hpp"
#include "input_validation.hpp"

#include <chrono>

namespace velmora::detail {

ClientCore::Task<VelmoraAcceptedMessage> Outbox::send(VelmoraMessageInput input) {
    const VelmoraSession session = core_.sessions().requireCurrent();
    const std::int64_t requestGeneration = core_.sessions().generation();
    std::string trimmedText = text::trimmed(input.text);
    if (trimmedText.empty()) {
        throw VelmoraError(VelmoraErrorCode::fieldInvalid, "Message text is required.");
    }
    fillMessageDefaults(input, core_);
    const std::string key = *input.idempotencyKey;
    VelmoraInputValidation::requireIdempotencyKey(key);
    VelmoraInputValidation::requireMessageInput(input);

    std::optional<VelmoraOutboxEntry> entry;
    try {
        VelmoraMessageInput completed = std::move(input);
        completed.text = trimmedText;

        const Data bytes = encodeMessageBody(core_.configuration(), completed);
        entry = VelmoraOutboxEntry{.id = key,
                                   .accountScope = core_.configuration().accountScope(),
                                   .sessionId = session.sessionId,
                                   .requestBody = bytes,
                                   .input = std::move(completed),
                                   .createdAt = core_.internetDateTimeNow(),
                                   .attempts = 0,
                                   .apiOrigin = core_.configuration().apiOrigin(),
                                   .integrationId = core_.configuration().integrationId()};
    } catch (...) {
        core_.failOperation(std::current_exception(), requestGeneration,
                            ClientCore::LoadingOnFailure::idleFromSending);
    }
    co_return co_await resend(std::move(*entry), session, requestGeneration);
}

ClientCore::Task<VelmoraAcceptedMessage> Outbox::sendEntry(VelmoraOutboxEntry entry,
                                                           VelmoraSession session,
                                                           std::int64_t requestGeneration) {
    core_.conversation().setLoadingState(VelmoraLoadingState::sendingMessage);
    std::exception_ptr failure;
    std::optional<VelmoraAcceptedMessage> accepted;
    try {
        PipelineRequest request;
        request.path = core_.sessionPath(session.sessionId, "/messages");
        request.method = "POST";
        request.encodedBody = entry.requestBody;
        request.token = session.sessionToken;
        request.idempotencyKey = entry.id;
        request.requestGeneration = requestGeneration;
        request.endsWithCaller = true; // the entry stays stored for the next send or flush
        auto raw = co_await core_.requestRaw(std::move(request));
        if (core_.sessions().generation() != requestGeneration)
            throw ClientCore::sessionChanged("while the message was in flight");
        auto answer = decodeAnswer<AcceptedResponse>(raw);
        if (answer.sessionId && !text::canonicallyEqual(*answer.sessionId, session.sessionId))
            throw ClientCore::anotherSessionsAnswer(raw.statusCode);

        accepted = VelmoraAcceptedMessage{.messageId = answer.messageId,
                                          .sessionId = answer.sessionId.value_or(session.sessionId),
                                          .conversationId = answer.conversationId,
                                          .status = answer.status};
        if (answer.messageId)
            core_.conversation().noteCustomerMessage(answer.messageId);
        core_.conversation().emit(event::messageAccepted{*accepted});
        if (core_.sessions().generation() != requestGeneration)
            throw ClientCore::sessionChanged("before the message was removed from the outbox");
    } catch (const VelmoraError& e) {
        failure = answeredUnreadably(e)
                      ? std::make_exception_ptr(e.withDetail(std::string(kMayHoldMessage)))
                      : std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }

    if (accepted && !failure) {
        // The service holds the message now, so the send has succeeded whatever happens to the
        // entry. Reporting a failed removal as a failed send would invite a resend under a new
        // key, and a duplicate message; a surviving entry is re-sent by a flush under its own
        // key, which the service recognises. For the same reason the removal need not reach
        // the disk before the send returns.
        std::exception_ptr removalFailure;
        try {
            co_await removeAccepted(entry.id, requestGeneration);
        } catch (...) {
            removalFailure = std::current_exception();
        }
        if (core_.sessions().generation() == requestGeneration) {
            if (removalFailure && !isCancellation(removalFailure))
                core_.conversation().emitError(removalFailure);
            core_.conversation().setLoadingState(VelmoraLoadingState::idle);
        }
        co_return *accepted;
    }

    // Refused for good: every record that would send it again is marked so before the caller
    // tells it, and goes once told (`forgetTold`). One that may yet arrive stays for the next
    // flush.
    if (core_.sessions().generation() == requestGeneration && !isCancellation(failure)) {
        if (!leavesQueued(failure)) {
            try {
                (void)co_await markRefused(entry.id, withStage(failure, VelmoraSendStage::notTaken),
                                           requestGeneration);
            } catch (...) {
                // The refusal is what the caller hears; an entry left unmarked goes again under
                // its key and is refused again.
            }
        } else if (!isRetryableMutationError(failure)) {
            // As after a lost answer: the message waits for a flush.
            core_.conversation().setLoadingState(VelmoraLoadingState::reconnecting);
        }
    }
    // Taken once the service accepted it; kept while its entry waits to go again under its
    // key; else refused, and its entry gone.
    failure = withStage(failure, accepted                ? VelmoraSendStage::delivered
                                 : leavesQueued(failure) ? VelmoraSendStage::kept
                                                         : VelmoraSendStage::notTaken);
    core_.failOperation(failure, requestGeneration,
                        ClientCore::LoadingOnFailure::reconnectingWhenRetryable);
}

bool Outbox::leavesQueued(const std::exception_ptr& failure) {
    if (isRetryableMutationError(failure))
        return true;
    try {
        std::rethrow_exception(failure);
    } catch (const VelmoraError& e) {
        return answeredUnreadably(e) ||
               (e.status() && e == ClientCore::anotherSessionsAnswer(*e.status()));
    } catch (...) {
        return false;
    }
}

bool Outbox::answeredUnreadably(const VelmoraError& error) {
    const auto status = error.status();
    if (!status || *status < 200 || *status > 299)
        return false;
    return error == invalidResponseShape(*status) || error == responseTooLarge(*status);
}

ClientCore::Task<VelmoraAcceptedMessage>
Outbox::resend(VelmoraOutboxEntry entry, VelmoraSession session, std::int64_t requestGeneration) {
    std::exception_ptr failure;
    // Marked as it is stored, so that no other process's flush takes it up while it is sent, or
    // tells its refusal while this one does.
    std::optional<std::shared_ptr<void>> mark;
    const std::string id = entry.id;
    try {
        {
            co_await core_.persistenceLock().acquire();
            PersistenceLockHold hold(core_.persistenceLock());
            if (core_.sessions().generation() != requestGeneration)
                throw ClientCore::sessionChanged("before the message was sent");
            mark = co_await core_.stores().outbox->saveForSending(entry);
        }
        if (core_.sessions().generation() != requestGeneration) {
            // A session change that is not a reset leaves the store alone: take the entry back.
            bool takenBack = true;
            try {
                co_await remove(entry.id, std::nullopt);
            } catch (...) {
                // A leftover entry is sent by a later flush under its own key, which the service
                // recognises; the session change is what the caller hears.
                takenBack = false;
            }
            throw ClientCore::sessionChanged("before the message was sent")
                .withSendStage(takenBack ? VelmoraSendStage::notTaken : VelmoraSendStage::kept);
        }
        co_return co_await sendEntry(std::move(entry), session, requestGeneration);
    } catch (...) {
        failure = std::current_exception();
    }
    // Not stored (or stored and taken back): nothing of it went.
    failure = withStageUnlessSaid(failure, VelmoraSendStage::notTaken);
    // A retryable failure of the request leaves the state `reconnecting` until the outbox is
    // flushed.
    std::exception_ptr told;
    try {
        core_.failOperation(failure, requestGeneration,
                            ClientCore::LoadingOnFailure::idleFromSending);
    } catch (...) {
        told = std::current_exception();
    }
    // Told: the entry, if the send marked it refused, goes while its mark is still held.
    if (mark && !isCancellation(failure) && !leavesQueued(failure))
        co_await forgetEntry(id);
    std::rethrow_exception(told);
}

ClientCore::Task<void> Outbox::remove(std::string id,
                                      std::optional<std::int64_t> requestGeneration) {
    co_await core_.persistenceLock().acquire();
    PersistenceLockHold hold(core_.persistenceLock());
    // A newer session owns the store now; what this entry left is the reset's to clear.
    if (requestGeneration && core_.sessions().generation() != *requestGeneration)
        co_return;
    co_await core_.stores().outbox->remove(std::move(id));
}

ClientCore::Task<void> Outbox::removeAccepted(std::string id, std::int64_t requestGeneration) {
    co_await core_.persistenceLock().acquire();
    PersistenceLockHold hold(core_.persistenceLock());
    if (core_.sessions().generation() != requestGeneration)
        co_return;
    co_await core_.stores().outbox->removeAccepted(std::move(id));
}

ClientCore::Task<void> Outbox::writeAcceptedRemovals(std::int64_t requestGeneration) {
    std::exception_ptr failure;
    try {
        co_await core_.persistenceLock().acquire();
        PersistenceLockHold hold(core_.persistenceLock());
        if (core_.sessions().generation() != requestGeneration)
            co_return;
        co_await core_.stores().outbox->writeAcceptedRemovals();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    if (isCancellation(failure))
        std::rethrow_exception(failure);
    if (core_.sessions().generation() != requestGeneration)
        co_return;
    std::string cause;
    try {
        std::rethrow_exception(failure);
    } catch (const VelmoraError& e) {
        cause = e.message() + (e.detail() ? " " + *e.detail() : "");
    } catch (const std::exception& e) {
        cause = e.what();
    } catch (...) {
        cause = "unknown failure";
    }
    core_.conversation().emitError(std::make_exception_ptr(
        VelmoraError(VelmoraErrorCode::outboxCorrupt, std::string(kSentButKept))
            .withDetail(std::move(cause))));
}

ClientCore::Task<VelmoraAcceptedMessage> run(Operation<"sendMessage">, ClientCore& core,
                                             VelmoraMessageInput input) {
    std::exception_ptr failure;
    std::optional<MutationClaim> claim;
    try {
        claim.emplace(core.sessions(), VelmoraMutationOwner::regular);
        core.sessions().checkResetGuard();
        co_return co_await core.outbox().send(std::move(input));
    } catch (...) {
        failure = std::current_exception();
    }
    // A refusal is told by now: what of it was marked goes.
    if (claim)
        co_await core.outbox().forgetTold();
    // Refused before anything was stored: the message is the caller's again.
    std::rethrow_exception(withStageUnlessSaid(failure, VelmoraSendStage::notTaken));
}

} // namespace velmora::detail

namespace velmora {

template VELMORA_SDK_EXPORT void
    VelmoraClient::start<"sendMessage">(Core, Done<VelmoraAcceptedMessage>, VelmoraMessageInput);

} // namespace velmora
