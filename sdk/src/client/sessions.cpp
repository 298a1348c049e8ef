/*
 * Holds the session state shared by session operations: the current session, a generation counter
 * bumped by each change, restore and reset, the mutation slot, and the reset guard. The
 * persistence helpers take the persistence lock. While holding it, they compare the caller's
 * generation with the current one, so work begun for an older session does not touch the stores of
 * a newer one.
 */
#include "client/sessions.hpp"

#include "client/client_core.hpp"

namespace velmora::detail {

// Returns a copy, so later changes to the current session do not reach the caller.
VelmoraSession Sessions::requireCurrent() const {
    if (!current_) {
        throw VelmoraError(VelmoraErrorCode::sessionExpired, "Start or resume a session first.");
    }
    return *current_;
}

std::int64_t Sessions::beginChange() {
    // The generation is bumped first; the rest clears what belonged to the old session, tells
    // observers, and leaves the loading state at startingSession.
    const std::int64_t newGeneration = ++generation_;
    current_.reset();
    core_.conversation().forgetSnapshot();
    core_.attachments().forgetUploads();
    core_.conversation().emit(event::sessionCleared{});
    core_.conversation().setLoadingState(VelmoraLoadingState::startingSession);
    return newGeneration;
}

// Unlike beginChange, a restore takes a new generation and sets the session without clearing
// anything or emitting events.
std::int64_t Sessions::beginRestore(VelmoraSession session) {
    const std::int64_t recorded = ++generation_;
    current_ = std::move(session);
    return recorded;
}

void Sessions::claimMutation(VelmoraMutationOwner owner) {
    // The slot is exclusive: a second claim fails even from the owner that already holds it.
    if (mutationOwner_) {
        throw VelmoraError(VelmoraErrorCode::requestInProgress, "Another mutation is in progress.");
    }
    mutationOwner_ = owner;
}

void Sessions::releaseMutation(VelmoraMutationOwner owner) {
    // A release by an owner that does not hold the slot does nothing, so a caller whose claim
    // failed cannot free another's.
    if (mutationOwner_ == owner)
        mutationOwner_.reset();
}

void Sessions::checkResetGuard() const {
    if (resetInProgress_) {
        throw VelmoraError(VelmoraErrorCode::requestInProgress,
                           "A session reset is still clearing durable state.");
    }
    // A recorded reset failure blocks every guarded operation until endReset records a new outcome
    // at the current generation.
    if (resetFailure_)
        throw *resetFailure_;
}

std::int64_t Sessions::beginReset() {
    if (resetInProgress_) {
        throw VelmoraError(VelmoraErrorCode::requestInProgress,
                           "A session reset is already in progress.");
    }
    resetInProgress_ = true;
    return ++generation_;
}

void Sessions::endReset(std::int64_t resetGeneration, const std::optional<VelmoraError>& failure) {
    // A reset overtaken by a newer generation leaves the recorded failure alone; the in-progress
    // flag is cleared in every case.
    if (generation_ == resetGeneration)
        resetFailure_ = failure;
    resetInProgress_ = false;
}

ClientCore::Task<std::optional<VelmoraPendingSessionStart>>
Sessions::loadPendingStart(std::int64_t requestGeneration) {
    auto& lock = core_.persistenceLock();
    co_await lock.acquire();
    PersistenceLockHold hold(lock);
    // Checked after the lock is acquired, since the generation may change while waiting for it.
    if (generation_ != requestGeneration)
        throw ClientCore::sessionChanged("while loading pending state");
    co_return co_await core_.stores().pendingSessionStarts->load(
        core_.configuration().accountScope());
}

ClientCore::Task<void> Sessions::persistPendingStart(VelmoraPendingSessionStart pending,
                                                     std::int64_t requestGeneration) {
    auto& lock = core_.persistenceLock();
    co_await lock.acquire();
    PersistenceLockHold hold(lock);
    if (generation_ != requestGeneration) {
        throw ClientCore::sessionChanged("before pending state was persisted");
    }
    auto& store = *core_.stores().pendingSessionStarts;
    auto stored = co_await store.load(core_.configuration().accountScope());
    // One pending start per account scope: the same key and bytes again is a no-op, while a
    // different start fails until the stored one is removed.
    if (stored) {
        if (stored->idempotencyKey == pending.idempotencyKey &&
            stored->requestBody == pending.requestBody) {
            co_return; // the same start is already durable
        }
        throw VelmoraError(VelmoraErrorCode::requestInProgress,
                           "The previous session start is awaiting acknowledgement.");
    }
    co_await store.save(std::move(pending));
}

ClientCore::Task<void>
Sessions::removePendingStart(std::int64_t requestGeneration,
                             std::optional<std::string> expectedIdempotencyKey) {
    auto& lock = core_.persistenceLock();
    co_await lock.acquire();
    PersistenceLockHold hold(lock);
    // A stale caller must not remove what a newer session stored: skip quietly.
    if (generation_ != requestGeneration)
        co_return;
    auto& store = *core_.stores().pendingSessionStarts;
    // Example: a failed start with key K1 does not remove a start with key K2 stored since; with
    // no key expected, whatever is stored is removed.
    if (expectedIdempotencyKey) {
        auto stored = co_await store.load(core_.configuration().accountScope());
        if (!stored || stored->idempotencyKey != *expectedIdempotencyKey)
            co_return;
    }
    co_await store.remove(core_.configuration().accountScope());
}

ClientCore::Task<void> Sessions::persist(VelmoraSession session,
                                         std::optional<std::int64_t> requestGeneration) {
    auto& lock = core_.persistenceLock();
    co_await lock.acquire();
    PersistenceLockHold hold(lock);
    // Without a generation the session is saved unconditionally.
    if (requestGeneration && generation_ != *requestGeneration) {
        throw ClientCore::sessionChanged("before its proof was persisted");
    }
    co_await core_.stores().sessionStore->save(std::move(session),
                                               core_.configuration().accountScope());
}

ClientCore::Task<std::optional<VelmoraSession>>
Sessions::loadPersisted(std::int64_t requestGeneration) {
    auto& lock = core_.persistenceLock();
    co_await lock.acquire();
    PersistenceLockHold hold(lock);
    if (generation_ != requestGeneration)
        throw ClientCore::sessionChanged("while loading the saved session");
    co_return co_await core_.stores().sessionStore->load(core_.configuration().accountScope());
}

// Each read's result is discarded; only a store that fails to read matters, and it fails the send
// before anything is written. A session start reads the pending starts and the session store,
// other sends read the outbox, and every send reads the pending attachment sends.
ClientCore::Task<void> Sessions::requireReadableStores(StoredSend send) {
    auto& lock = core_.persistenceLock();
    co_await lock.acquire();
    PersistenceLockHold hold(lock);
    const auto& stores = core_.stores();
    const std::string& scope = core_.configuration().accountScope();
    if (send == StoredSend::sessionStart) {
        (void)co_await stores.pendingSessionStarts->load(scope);
        (void)co_await stores.sessionStore->load(scope);
    } else {
        (void)co_await stores.outbox->load();
    }
    (void)co_await stores.pendingAttachmentSends->load(scope);
}

} // namespace velmora::detail
