#include "client/client_core.hpp"
#include "client/operation_entry.hpp"

#include <algorithm>

namespace velmora::detail {

ClientCore::Task<std::vector<VelmoraAcceptedMessage>> ClientCore::flushOutbox() {
    MutationClaim claim(*this, VelmoraMutationOwner::regular);
    checkResetGuard();
    std::vector<VelmoraAcceptedMessage> accepted;
    if (!sessionState().current)
        co_return accepted;
    const std::int64_t flushGeneration = sessionState().generation;
    const VelmoraSession session = *sessionState().current;
    const std::string& scope = configuration_.accountScope();

    auto entries = co_await outbox().load();
    // Entries read before a reset are the reset's to clear, never to send.
    if (sessionState().generation != flushGeneration)
        throw sessionChanged("before the message was sent");
    std::erase_if(entries, [&](const VelmoraOutboxEntry& e) { return e.accountScope != scope; });
    // Entries written for another service stay stored, unsent; the error says whose they are.
    std::optional<VelmoraError> foreign;
    std::erase_if(entries, [&](const VelmoraOutboxEntry& e) {
        auto refusal = refusalOfStored("The queued message", e.apiOrigin, e.integrationId);
        if (refusal && !foreign)
            foreign = std::move(refusal);
        return refusal.has_value();
    });
    if (foreign)
        emitError(std::make_exception_ptr(*foreign));
    if (std::any_of(entries.begin(), entries.end(), [&](const VelmoraOutboxEntry& e) {
            return e.sessionId != session.sessionId;
        })) {
        throw VelmoraError(VelmoraErrorCode::sessionExpired,
                           "The queued message belongs to a different session.");
    }

    setLoadingState(VelmoraLoadingState::flushingOutbox);
    for (auto& entry : entries) {
        // Each send runs under the flush's generation: once a reset or another session has
        // taken over, the rest of the queue belongs to the past session and stays unsent.
        if (sessionState().generation != flushGeneration)
            throw sessionChanged("before the message was sent");
        const std::int64_t entryGeneration = sessionState().generation;
        std::exception_ptr failure;
        try {
            accepted.push_back(co_await sendOutboxEntry(entry, session, entryGeneration));
            continue;
        } catch (...) {
            failure = std::current_exception();
        }
        if (isCancellation(failure))
            std::rethrow_exception(failure);
        if (isRetryableMutationError(failure)) {
            try {
                std::rethrow_exception(failure);
            } catch (const VelmoraError& e) {
                if (e.code() == VelmoraErrorCode::sessionExpired)
                    throw;
            }
            break; // the entry and the ones after it wait for the next flush
        }
        // Refused for good: the send normally removed the entry already.
        if (sessionState().generation == entryGeneration) {
            try {
                co_await removeOutboxEntry(entry.id, entryGeneration);
            } catch (...) {
            }
        }
        emitError(failure);
    }
    if (sessionState().generation == flushGeneration)
        setLoadingState(VelmoraLoadingState::idle);
    co_return accepted;
}

ClientCore::Task<std::vector<VelmoraAcceptedMessage>> run(Operation<"flushOutbox">,
                                                          ClientCore& core) {
    return core.flushOutbox();
}

} // namespace velmora::detail

namespace velmora {

template VELMORA_SDK_EXPORT void
    VelmoraClient::start<"flushOutbox">(Core, Done<std::vector<VelmoraAcceptedMessage>>);

} // namespace velmora
