#include "client/operations.hpp"

namespace velmora::detail {

ClientCore::Task<void> run(Operation<"resetSession">, ClientCore& core) {
    auto& sessions = core.sessions();
    // Memory is cleared in one step, before any suspension: no operation sees half of it.
    const std::int64_t resetGeneration = sessions.beginReset();
    core.cancelInFlightRequests(sessions.beginCancellation());
    core.widget().dropContent();
    sessions.forget();
    core.conversation().forget();
    core.attachments().forgetUploads();
    core.conversation().emit(event::sessionCleared{});

    const std::string& scope = core.configuration().accountScope();
    const auto& stores = core.stores();
    std::exception_ptr failure;
    {
        co_await core.persistenceLock().acquire();
        PersistenceLockHold hold(core.persistenceLock());
        try {
            for (const auto& entry : co_await stores.outbox->load()) {
                if (entry.accountScope == scope)
                    co_await stores.outbox->remove(entry.id);
            }
            co_await stores.pendingSessionStarts->remove(scope);
            co_await stores.pendingAttachmentSends->remove(scope);
            co_await stores.pendingAttachmentOperations->remove(scope);
            // Only this service's session: another's stays for its own clients.
            co_await stores.sessionStore->remove((co_await sessions.storedSlot()).key);
            sessions.noteStoredRemoved();
        } catch (...) {
            failure = std::current_exception();
        }
    } // The lock's next holder resumes only after this step, so it sees the outcome below.
    const bool current = sessions.generation() == resetGeneration;
    if (!failure) {
        sessions.endReset(resetGeneration, std::nullopt);
        if (current)
            core.conversation().setLoadingState(VelmoraLoadingState::idle);
        co_return;
    }

    VelmoraError error(VelmoraErrorCode::outboxCorrupt,
                       "The durable account state could not be reset.");
    try {
        std::rethrow_exception(failure);
    } catch (const VelmoraError& e) {
        error = e;
    } catch (...) {
        // Any other failure is reported as the generic error above.
    }
    sessions.endReset(resetGeneration, error);
    core.failOperation(std::make_exception_ptr(error), resetGeneration);
}

} // namespace velmora::detail

namespace velmora {

template VELMORA_SDK_EXPORT void VelmoraClient::start<"resetSession">(Core, Done<void>);

} // namespace velmora
