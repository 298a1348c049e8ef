/*
 * Resets the client's session. All memory state is cleared at once and observers are told. Then,
 * under the persistence lock, each durable record of the configured account scope is removed. If
 * that removal fails and no newer generation began meanwhile, the failure is recorded as the reset
 * failure, and the operation fails with it.
 */
#include "client/client_core.hpp"
#include "client/operation_entry.hpp"

namespace velmora::detail {

ClientCore::Task<void> ClientCore::resetSession() {
    if (sessionState().resetInProgress) {
        throw VelmoraError(VelmoraErrorCode::requestInProgress,
                           "A session reset is already in progress.");
    }
    // Memory is cleared in one step, before any suspension: no operation sees half of it.
    sessionState().resetInProgress = true;
    // The new generation makes session work already running throw sessionChanged at its next
    // check; the separate cancellation generation cancels requests in flight.
    const std::int64_t resetGeneration = ++sessionState().generation;
    cancelInFlightRequests(++sessionState().cancellationGeneration);
    ++widgetState().contentGeneration;
    sessionState().current.reset();
    conversation().snapshot.reset();
    widgetState().content.reset();
    conversation().lastCustomerMessageId.reset();
    attachmentUploads().clear();
    emit(event::sessionCleared{});

    const std::string& scope = configuration_.accountScope();
    std::exception_ptr failure;
    {
        co_await persistenceLock_.acquire();
        PersistenceLockHold hold(persistenceLock_);
        try {
            // Outbox entries of other account scopes stay; only those of this scope are removed.
            for (const auto& entry : co_await outbox().load()) {
                if (entry.accountScope == scope)
                    co_await outbox().remove(entry.id);
            }
            co_await pendingSessionStarts().remove(scope);
            co_await pendingAttachmentSends().remove(scope);
            co_await pendingAttachmentOperations().remove(scope);
            co_await sessionStore().remove(scope);
        } catch (...) {
            failure = std::current_exception();
        }
    } // The lock's next holder resumes only after this step, so it sees the outcome below.
    // False when another change bumped the generation while this reset awaited the lock or the
    // stores; then this reset leaves the recorded failure and the loading state alone.
    const bool current = sessionState().generation == resetGeneration;
    if (!failure) {
        if (current)
            sessionState().resetFailure.reset();
        sessionState().resetInProgress = false;
        if (current)
            setLoadingState(VelmoraLoadingState::idle);
        co_return;
    }

    // A failure of another type is reported as this generic error; a VelmoraError passes through
    // as it is.
    VelmoraError error(VelmoraErrorCode::outboxCorrupt,
                       "The durable account state could not be reset.");
    try {
        std::rethrow_exception(failure);
    } catch (const VelmoraError& e) {
        error = e;
    } catch (...) {
    }
    if (current)
        sessionState().resetFailure = error;
    sessionState().resetInProgress = false;
    failOperation(std::make_exception_ptr(error), resetGeneration);
}

ClientCore::Task<void> run(Operation<"resetSession">, ClientCore& core) {
    return core.resetSession();
}

} // namespace velmora::detail

namespace velmora {

template VELMORA_SDK_EXPORT void VelmoraClient::start<"resetSession">(Core, Done<void>);

} // namespace velmora
