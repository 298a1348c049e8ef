#include "client/operations.hpp"
#include "detail/text/text.hpp"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>

namespace velmora::detail {
namespace {

/// Removes every durable record of the account scope, under the persistence lock, then ends the
/// reset: its failure is kept by the reset guard, a cancellation (the client stopped) is not, so
/// what it left behind stays for a later reset and is never taken for a broken store.
ClientCore::Task<void> clearDurableState(std::shared_ptr<ClientCore> self,
                                         std::shared_ptr<OperationCancellation> cancellation,
                                         std::int64_t resetGeneration) {
    ClientCore& core = *self;
    auto& sessions = core.sessions();
    const std::string& scope = core.configuration().accountScope();
    const auto& stores = core.stores();
    std::exception_ptr failure;
    try {
        const OperationRegistration registration(core, std::move(cancellation));
        co_await core.persistenceLock().acquire();
        PersistenceLockHold hold(core.persistenceLock());
        for (const auto& entry : co_await stores.outbox->load()) {
            if (text::canonicallyEqual(entry.accountScope, scope))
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
    } // The lock's next holder resumes only after this step, so it sees the outcome below.
    const bool current = sessions.generation() == resetGeneration;
    if (!failure || isCancellation(failure)) {
        sessions.endReset(resetGeneration, std::nullopt);
        if (current)
            core.conversation().setLoadingState(VelmoraLoadingState::idle);
        if (failure)
            std::rethrow_exception(failure);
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

/// How the durable part of a reset ended, for the caller waiting on it.
struct DurableResetOutcome {
    explicit DurableResetOutcome(const ClientCore::Strand& strand)
        : ended(strand, boost::asio::steady_timer::time_point::max()) {}
    /// Cancelled once the durable part has ended.
    boost::asio::steady_timer ended;
    bool finished = false;
    std::exception_ptr failure;
};

} // namespace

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

    // The durable part runs as work of its own: a caller who stops waiting (another process may
    // hold a store's lock for long) gets its cancellation at once, while the stores are still
    // cleared, the reset guard holding other work off until then. Only stopping the client
    // abandons it.
    auto outcome = std::make_shared<DurableResetOutcome>(core.strand());
    auto cancellation = std::make_shared<OperationCancellation>();
    spawnOperation(core.strand(), cancellation,
                   clearDurableState(core.shared_from_this(), cancellation, resetGeneration),
                   [outcome](std::exception_ptr failure) {
                       outcome->finished = true;
                       outcome->failure = std::move(failure);
                       outcome->ended.cancel();
                   });
    if (!outcome->finished) {
        boost::system::error_code ignored;
        co_await outcome->ended.async_wait(
            boost::asio::redirect_error(boost::asio::use_awaitable, ignored));
    }
    if (!outcome->finished)
        std::rethrow_exception(cancellationError());
    if (outcome->failure)
        std::rethrow_exception(outcome->failure);
}

} // namespace velmora::detail

namespace velmora {

template VELMORA_SDK_EXPORT void VelmoraClient::start<"resetSession">(Core, Done<void>);

} // namespace velmora
