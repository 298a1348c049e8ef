/*
 * Keeps the client's current session and a generation counter that every change of session moves,
 * so that coroutines which suspend compare the generation they recorded and give up once it moved.
 * Work on durable records runs only while the persistence lock is held, and each such method
 * checks the generation right after winning the lock. A pending start is claimed through
 * saveIfAbsent, so one start per account scope awaits acknowledgement; the stored slot is then
 * consulted so that a claim never replaces a session another process stored. storedSlot decides
 * which key of the session store belongs to this client's service. The mutation slot and the reset
 * guard are plain fields checked synchronously.
 */
#include "client/sessions/sessions.hpp"

#include "client/client_core.hpp"
#include "detail/text/url.hpp"

namespace velmora::detail {

// Returns by value, so a later change of current_ leaves the caller's copy as it was.
VelmoraSession Sessions::requireCurrent() const {
    if (!current_) {
        throw VelmoraError(VelmoraErrorCode::sessionExpired, "Start or resume a session first.");
    }
    return *current_;
}

// The counter moves first, so coroutines of the previous generation fail their next comparison.
// The snapshot and uploads are dropped before sessionCleared is emitted, so subscribers of that
// event never find leftovers of the old session.
std::int64_t Sessions::beginChange() {
    const std::int64_t newGeneration = ++generation_;
    current_.reset();
    core_.conversation().forgetSnapshot();
    core_.attachments().forgetUploads();
    core_.conversation().emit(event::sessionCleared{});
    core_.conversation().setLoadingState(VelmoraLoadingState::startingSession);
    return newGeneration;
}

// Unlike beginChange, nothing is dropped or announced here; the given session is current at once
// under the new generation.
std::int64_t Sessions::beginRestore(VelmoraSession session) {
    const std::int64_t recorded = ++generation_;
    current_ = std::move(session);
    return recorded;
}

// One optional holds the owner, so a second claim fails whichever owner asks, the same one
// included.
void Sessions::claimMutation(VelmoraMutationOwner owner) {
    if (mutationOwner_) {
        throw VelmoraError(VelmoraErrorCode::requestInProgress, "Another mutation is in progress.");
    }
    mutationOwner_ = owner;
}

// A release by the owner that does not hold the slot does nothing, so one owner cannot free the
// other's claim.
void Sessions::releaseMutation(VelmoraMutationOwner owner) {
    if (mutationOwner_ == owner)
        mutationOwner_.reset();
}

// A running reset is reported before a failed one; the recorded failure is thrown as a copy and
// stays recorded.
void Sessions::checkResetGuard() const {
    if (resetInProgress_) {
        throw VelmoraError(VelmoraErrorCode::requestInProgress,
                           "A session reset is still clearing durable state.");
    }
    if (resetFailure_)
        throw *resetFailure_;
}

// Example: with generation 4 the reset runs under 5, and any work recorded under 4 is stale from
// here on.
std::int64_t Sessions::beginReset() {
    if (resetInProgress_) {
        throw VelmoraError(VelmoraErrorCode::requestInProgress,
                           "A session reset is already in progress.");
    }
    resetInProgress_ = true;
    return ++generation_;
}

// The outcome is recorded only while the reset's generation is still current: a nullopt then
// clears an earlier failure. Example: a reset of 5 that failed after a start moved the generation
// to 6 records nothing. The running flag is cleared in every case.
void Sessions::endReset(std::int64_t resetGeneration, const std::optional<VelmoraError>& failure) {
    if (generation_ == resetGeneration)
        resetFailure_ = failure;
    resetInProgress_ = false;
}

ClientCore::Task<std::optional<VelmoraPendingSessionStart>>
Sessions::loadPendingStart(std::int64_t requestGeneration) {
    // The generation is compared only after the lock is won, because waiting for it may suspend
    // while the session changes.
    auto& lock = core_.persistenceLock();
    co_await lock.acquire();
    PersistenceLockHold hold(lock);
    if (generation_ != requestGeneration)
        throw ClientCore::sessionChanged("while loading pending state");
    co_return co_await core_.stores().pendingSessionStarts->load(
        core_.configuration().accountScope());
}

// Built anew on every call, so each thrower owns its own error.
VelmoraError Sessions::awaitingAcknowledgement() {
    return VelmoraError(VelmoraErrorCode::requestInProgress,
                        "The previous session start is awaiting acknowledgement.");
}

// Goes through startMark_, so calls of this client that overlap share one hold of the store's
// mark.
ClientCore::Task<std::optional<std::shared_ptr<void>>> Sessions::markStart() {
    co_return co_await startMark_.take(*core_.stores().pendingSessionStarts,
                                       core_.configuration().accountScope());
}

ClientCore::Task<bool> Sessions::persistPendingStart(VelmoraPendingSessionStart pending,
                                                     std::int64_t requestGeneration) {
    // Kept for refuseStartOverNewerSession, which runs after this scope ends.
    std::string key = pending.idempotencyKey;
    {
        auto& lock = core_.persistenceLock();
        co_await lock.acquire();
        PersistenceLockHold hold(lock);
        if (generation_ != requestGeneration) {
            throw ClientCore::sessionChanged("before pending state was persisted");
        }
        // Looked at and written in one step of the store, so that another process starting a
        // session of this account at the same moment is refused here, or refuses this one.
        const Data body = pending.requestBody;
        // Empty when nothing was stored and this start is stored now; otherwise the start that was
        // already there.
        auto stored = co_await core_.stores().pendingSessionStarts->saveIfAbsent(pending);
        // A stored start that was refused is replaced by this one, which then counts as newly
        // stored.
        if (stored && stored->refusal) {
            // Given up and told (the start told what was left untold first): it awaits nothing.
            co_await core_.stores().pendingSessionStarts->save(std::move(pending));
        } else if (stored) {
            // Same key and same bytes: this start is the one already stored, so true is not
            // returned and the newer-session check is skipped.
            if (stored->idempotencyKey == key && stored->requestBody == body) {
                co_return false; // the same start is already durable
            }
            throw awaitingAcknowledgement();
        }
    }
    // Runs once the hold above is released, since that method takes the lock itself.
    co_await refuseStartOverNewerSession(requestGeneration, std::move(key));
    co_return true;
}

ClientCore::Task<void> Sessions::refuseStartOverNewerSession(std::int64_t requestGeneration,
                                                             std::string key) {
    if (!knownStored_)
        co_return; // never looked: the caller knows what it starts over
    auto& lock = core_.persistenceLock();
    co_await lock.acquire();
    PersistenceLockHold hold(lock);
    if (generation_ != requestGeneration)
        throw ClientCore::sessionChanged("before pending state was persisted");
    // A process that stored its session did so before it let go of its pending start, so with
    // ours claimed, what is stored now is all another process will have stored.
    const auto slot = co_await storedSlot();
    // Nothing more to do when nothing is stored or it is the session last known. Example:
    // knownStored_ holds an empty id and the slot now has session s2; the comparison fails, so the
    // claim is dropped and the start refused.
    if (!slot.session || slot.session->sessionId == *knownStored_)
        co_return;
    auto& starts = *core_.stores().pendingSessionStarts;
    const std::string& scope = core_.configuration().accountScope();
    // The pending start is removed only while it still carries this start's key, so a start
    // another process claimed stays.
    if (auto stored = co_await starts.load(scope); stored && stored->idempotencyKey == key)
        co_await starts.remove(scope);
    throw VelmoraError(VelmoraErrorCode::requestInProgress,
                       "Another session of this account was stored meanwhile: resume it.");
}

ClientCore::Task<bool> Sessions::claimStartOfFiles(VelmoraPendingSessionStart start,
                                                   std::int64_t requestGeneration) {
    // A start recorded for another service is refused before the lock is even awaited.
    if (auto refusal = core_.refusalOfStored("The pending attachment operation", start.apiOrigin,
                                             start.integrationId))
        throw *refusal;
    auto& lock = core_.persistenceLock();
    co_await lock.acquire();
    PersistenceLockHold hold(lock);
    if (generation_ != requestGeneration)
        throw ClientCore::sessionChanged("before pending state was persisted");
    auto& starts = *core_.stores().pendingSessionStarts;
    const std::string key = start.idempotencyKey;
    const Data body = start.requestBody;
    // Claimed as any start is, then the stored session looked at: a process that stored its
    // session did so before it let go of its claim.
    const auto kept = co_await starts.saveIfAbsent(std::move(start));
    // Another start, by key or by bytes, is kept: it awaits its answer.
    if (kept && (kept->idempotencyKey != key || kept->requestBody != body))
        throw awaitingAcknowledgement();
    // No session of this service is stored, so the claim stands.
    if (!(co_await storedSlot()).session)
        co_return true;
    // When kept is empty this call stored the start, so it removes it again; a same start stored
    // earlier stays.
    if (!kept)
        co_await starts.remove(core_.configuration().accountScope());
    co_return false;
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
    // With a key, removal happens only when the stored start has that key; an absent or different
    // one is left.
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
    // Without a generation the save goes ahead whatever changed meanwhile.
    if (requestGeneration && generation_ != *requestGeneration) {
        throw ClientCore::sessionChanged("before its proof was persisted");
    }
    // The slot is resolved first, so the save lands under this service's key, which may be the
    // side key beside a foreign session.
    const auto slot = co_await storedSlot();
    const std::string id = session.sessionId;
    // Stamped with the configured origin and integration, so a later storedSlot reads the record
    // as this service's own.
    session.apiOrigin = core_.configuration().apiOrigin();
    session.integrationId = core_.configuration().integrationId();
    co_await core_.stores().sessionStore->save(std::move(session), slot.key);
    // Updated only after the save returned; a save that throws leaves what this client knew
    // before.
    knownStored_.emplace(id);
}

ClientCore::Task<std::optional<VelmoraSession>>
Sessions::loadPersisted(std::int64_t requestGeneration) {
    auto& lock = core_.persistenceLock();
    co_await lock.acquire();
    PersistenceLockHold hold(lock);
    if (generation_ != requestGeneration)
        throw ClientCore::sessionChanged("while loading the saved session");
    auto slot = co_await storedSlot();
    // The foreign session is reported but not touched, and loading continues with this service's
    // slot.
    if (slot.foreign) {
        // Left for its own service; the host hears whose it is.
        core_.conversation().emitError(
            std::make_exception_ptr(foreignSessionRefusal(*slot.foreign)));
    }
    if (!slot.session) {
        // Recorded as having looked and found none, so refuseStartOverNewerSession now compares
        // against any session stored later.
        knownStored_.emplace(std::nullopt);
        co_return std::nullopt;
    }
    knownStored_.emplace(slot.session->sessionId);
    if (!slot.session->apiOrigin || !slot.session->integrationId) {
        // An older record goes to the first client that reads it: from now on it is this
        // service's, and a client of another one leaves it alone.
        VelmoraSession stamped = *slot.session;
        stamped.apiOrigin = stamped.apiOrigin.value_or(core_.configuration().apiOrigin());
        stamped.integrationId =
            stamped.integrationId.value_or(core_.configuration().integrationId());
        // A failed stamp is swallowed; the unstamped record is still returned.
        try {
            co_await core_.stores().sessionStore->save(std::move(stamped), slot.key);
        } catch (const VelmoraError&) {
            // Still usable; the stamp is tried again by the next resume.
        }
    }
    // Built from the id, conversation id and token alone.
    co_return VelmoraSession{slot.session->sessionId, slot.session->conversationId,
                             slot.session->sessionToken};
}

ClientCore::Task<Sessions::StoredSlot> Sessions::storedSlot() {
    auto& store = *core_.stores().sessionStore;
    const auto& configuration = core_.configuration();
    // The account scope's key is read first.
    StoredSlot slot{configuration.accountScope(), co_await store.load(configuration.accountScope()),
                    std::nullopt};
    // Empty or this service's own: the account scope's key is the slot.
    if (!slot.session || isOwnService(*slot.session))
        co_return slot;
    // The foreign record is moved aside and a side key is built from the scope, a unit separator,
    // the comparable form of the configured origin, another separator and the integration id.
    slot.foreign = std::move(slot.session);
    const char separator = '\x1f';
    slot.key = configuration.accountScope() + separator +
               comparableOrigin(configuration.apiOrigin()) + separator +
               configuration.integrationId();
    slot.session = co_await store.load(slot.key);
    // A foreign record under the side key is dropped from the slot without being reported; only
    // the account scope's one goes to foreign.
    if (slot.session && !isOwnService(*slot.session))
        slot.session.reset();
    co_return slot;
}

bool Sessions::isOwnService(const VelmoraSession& stored) const {
    // Own exactly when refusalOfStored finds nothing to refuse.
    return !core_.refusalOfStored("The stored session", stored.apiOrigin, stored.integrationId);
}

VelmoraError Sessions::foreignSessionRefusal(const VelmoraSession& stored) const {
    // Only for a session isOwnService rejected: the refusal is taken as present.
    return *core_.refusalOfStored("The stored session", stored.apiOrigin, stored.integrationId);
}

// Results are discarded; only a read that throws matters. Holding the lock keeps other persistence
// work of this client out while the stores are read.
ClientCore::Task<void> Sessions::requireReadableStores(StoredSend send) {
    auto& lock = core_.persistenceLock();
    co_await lock.acquire();
    PersistenceLockHold hold(lock);
    const auto& stores = core_.stores();
    const std::string& scope = core_.configuration().accountScope();
    if (send == StoredSend::sessionStart) {
        (void)co_await stores.pendingSessionStarts->load(scope);
        (void)co_await stores.sessionStore->load(scope);
        // Where the files of a start, if it has any, are recorded as its message's.
        (void)co_await stores.pendingAttachmentOperations->load(scope);
    } else {
        (void)co_await stores.outbox->load();
    }
    (void)co_await stores.pendingAttachmentSends->load(scope);
}

} // namespace velmora::detail
