#include "client/sessions/sessions.hpp"

#include "client/client_core.hpp"
#include "input_validation.hpp"

namespace velmora::detail {

VelmoraError Sessions::acceptedNotStored(const VelmoraError& storeFailure) {
    return VelmoraError(VelmoraErrorCode::outboxCorrupt, std::string(acceptedNotStoredMessage))
        .withDetail(storeFailure.detail().value_or(storeFailure.message()));
}

ClientCore::Task<void> Sessions::makeCurrent(VelmoraSession session, std::int64_t requestGeneration,
                                             BecomingCurrent steps) {
    using Keeping = BecomingCurrent::Keeping;
    VelmoraInputValidation::requireSession(session);
    adopt(session);
    if (steps.keeping != Keeping::stored) {
        try {
            co_await persist(session, requestGeneration);
        } catch (const VelmoraError& e) {
            if (steps.keeping != Keeping::storeAcceptedStart ||
                e.code() != VelmoraErrorCode::outboxCorrupt)
                throw;
            // The start is on the service: never report it as unsent. The pending start stays,
            // so the next resume sends it again under its key and is answered this session.
            throw acceptedNotStored(e);
        }
    }
    co_await core_.attachments().restorePendingState(session, requestGeneration);
    if (steps.answeredStartKey) {
        // Recorded before the pending start goes: once it is gone, nothing else knows which
        // message the start's files belong to.
        co_await core_.attachments().recordAnsweredStart(*steps.answeredStartKey, session.sessionId,
                                                         std::move(steps.answeredStartMessageId),
                                                         requestGeneration);
        co_await removePendingStart(requestGeneration, std::move(steps.answeredStartKey));
    }
    if (steps.reconcileAttachmentOperation)
        co_await core_.attachments().reconcilePendingOperation(requestGeneration);
    if (steps.checkBeforeAnnouncing && generation() != requestGeneration)
        throw ClientCore::sessionChanged("while " + std::string(steps.doing));
    if (steps.firstMessage)
        core_.conversation().noteCustomerMessage(std::move(steps.firstMessage->id));
    core_.conversation().emit(event::sessionStarted{session});
    co_await core_.conversation().load(false);
    if (generation() != requestGeneration)
        throw ClientCore::sessionChanged("after " + std::string(steps.doing));
}

} // namespace velmora::detail
