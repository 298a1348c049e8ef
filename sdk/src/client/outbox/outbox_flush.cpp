#include "client/operations.hpp"
#include "client/send_stage.hpp"
#include "detail/text/text.hpp"

#include <algorithm>

namespace velmora::detail {

ClientCore::Task<std::vector<VelmoraAcceptedMessage>> run(Operation<"flushOutbox">,
                                                          ClientCore& core) {
    MutationClaim claim(core.sessions(), VelmoraMutationOwner::regular);
    core.sessions().checkResetGuard();
    std::vector<VelmoraAcceptedMessage> accepted;
    if (!core.sessions().current())
        co_return accepted;
    const std::int64_t flushGeneration = core.sessions().generation();
    const VelmoraSession session = *core.sessions().current();
    const std::string& scope = core.configuration().accountScope();

    co_await core.stores().outbox->removeAbandonedMarks();
    // What a process given up and left stored is told, and goes, before anything is sent.
    co_await core.outbox().tellUntold();
    auto entries = co_await core.stores().outbox->load();
    // Entries read before a reset are the reset's to clear, never to send.
    if (core.sessions().generation() != flushGeneration)
        throw ClientCore::sessionChanged("before the message was sent");
    // Scopes and ids are texts: canonically equivalent spellings are one.
    std::erase_if(entries, [&](const VelmoraOutboxEntry& e) {
        return !text::canonicallyEqual(e.accountScope, scope);
    });
    // Entries written for another service stay stored, unsent; the error says whose they are.
    std::optional<VelmoraError> foreign;
    std::erase_if(entries, [&](const VelmoraOutboxEntry& e) {
        auto refusal = core.refusalOfStored("The queued message", e.apiOrigin, e.integrationId);
        if (refusal && !foreign)
            foreign = std::move(refusal);
        return refusal.has_value();
    });
    if (foreign)
        core.conversation().emitError(std::make_exception_ptr(*foreign));
    if (std::any_of(entries.begin(), entries.end(), [&](const VelmoraOutboxEntry& e) {
            return !e.refusal && !text::canonicallyEqual(e.sessionId, session.sessionId);
        })) {
        throw VelmoraError(VelmoraErrorCode::sessionExpired,
                           "The queued message belongs to a different session.");
    }

    core.conversation().setLoadingState(VelmoraLoadingState::flushingOutbox);
    for (auto& entry : entries) {
        // An entry another live process is sending is that process's to settle and report; the
        // mark keeps other processes' flushes off this one until its fate is settled here.
        // Taken, it makes the entry read again: one that a process settled since the load (sent,
        // or dropped as refused) is gone by now, and one saved again since is its saver's.
        const auto marked = co_await core.stores().outbox->markStored(entry.id);
        // Each send runs under the flush's generation: once a reset or another session has
        // taken over, the rest of the queue belongs to the past session and stays unsent.
        if (core.sessions().generation() != flushGeneration)
            throw ClientCore::sessionChanged("before the message was sent");
        // One given up (by a process still telling it) is never sent again.
        if (!marked || !(marked->entry == entry) || marked->entry.refusal)
            continue;
        const std::int64_t entryGeneration = core.sessions().generation();
        std::exception_ptr failure;
        try {
            accepted.push_back(co_await core.outbox().sendEntry(entry, session, entryGeneration));
            continue;
        } catch (...) {
            failure = std::current_exception();
        }
        if (isCancellation(failure))
            std::rethrow_exception(failure);
        if (Outbox::leavesQueued(failure)) {
            try {
                std::rethrow_exception(failure);
            } catch (const VelmoraError& e) {
                if (e.code() == VelmoraErrorCode::sessionExpired)
                    throw;
            }
            break; // the entry and the ones after it wait for the next flush
        }
        // Refused for good: the send marked it given up, with the files stored with it (which
        // no later call sends either). The flush's own word on it names the message and those
        // files; then what was marked goes.
        std::vector<std::string> files;
        try {
            if (auto op = co_await core.attachments().loadPendingOperation();
                op && op->refusal && text::canonicallyEqual(op->idempotencyKey, entry.id))
                files = op->refusal->unsentFiles;
        } catch (...) {
            // Told without the names; the operation, marked, tells them when it is found.
        }
        if (!files.empty())
            failure = withStage(failure, VelmoraSendStage::notTaken, false, std::move(files));
        core.conversation().emitError(failure, std::move(entry));
        co_await core.outbox().forgetTold();
    }
    // The removals of what was accepted wait to be written together, about once a second; what
    // is left of them is written now, so that the flush tells whether they were kept.
    co_await core.outbox().writeAcceptedRemovals(flushGeneration);
    if (core.sessions().generation() == flushGeneration)
        core.conversation().setLoadingState(VelmoraLoadingState::idle);
    co_return accepted;
}

} // namespace velmora::detail

namespace velmora {

template VELMORA_SDK_EXPORT void
    VelmoraClient::start<"flushOutbox">(Core, Done<std::vector<VelmoraAcceptedMessage>>);

} // namespace velmora
