/*
 * Loads the current session's conversation from the service and installs it as the shared
 * snapshot, refusing any answer that names another session or conversation. restoreSession makes a
 * given session current, persists it, and then loads its messages. Each path records the
 * generation at its start and throws sessionChanged when it moved across a suspension.
 * loadSnapshot reports its failures through failOperation, leaving the loading state to a caller
 * that keeps its own. The run overloads route the refresh and restoreSession operations to these
 * methods, and the explicit instantiations export VelmoraClient::start for both.
 */
#include "client/client_core.hpp"
#include "client/operation_entry.hpp"

#include "client/conversation_reader.hpp"
#include "client/wire_bodies.hpp"
#include "input_validation.hpp"

namespace velmora::detail {

void ClientCore::requireOwnConversation(const VelmoraSession& session,
                                        const MessagesResponse& response,
                                        std::int64_t status) const {
    // A cache or a confused service may hand over another visitor's conversation: whatever
    // names a session or conversation other than the one asked for is not this visitor's.
    std::optional<std::string> conversationId = session.conversationId;
    // Without a conversation id on the session, the snapshot's is used only when it belongs to the
    // same session. Example: session s1 with none, snapshot of s1 in c7; an answer for s1 in c9 is
    // refused, while with no snapshot only the session id is compared.
    const auto& current = conversation().snapshot;
    if (!conversationId && current && current->sessionId == session.sessionId)
        conversationId = current->conversationId;
    if (response.sessionId != session.sessionId ||
        (conversationId && response.conversationId != *conversationId)) {
        throw anotherSessionsAnswer(status);
    }
}

ClientCore::Task<std::shared_ptr<const VelmoraSnapshot>>
ClientCore::loadSnapshot(bool preserveLoading) {
    if (!sessionState().current) {
        throw VelmoraError(VelmoraErrorCode::sessionExpired, "Start or resume a session first.");
    }
    // Recorded before any suspension; the request carries it too.
    const std::int64_t recorded = sessionState().generation;
    if (!preserveLoading)
        setLoadingState(VelmoraLoadingState::loadingMessages);
    const VelmoraSession session = *sessionState().current;
    std::exception_ptr failure;
    try {
        PipelineRequest request;
        request.path = sessionPath(session.sessionId, "/messages");
        request.token = session.sessionToken;
        request.requestGeneration = recorded;
        request.responseLimit = kConversationResponseLimit;
        MessagesResponse response;
        {
            // The answer's bytes go as soon as they are read.
            const auto answer = co_await requestRaw(std::move(request));
            // The body bytes are viewed as characters for the reader, without a copy.
            response =
                readConversation(std::string_view(reinterpret_cast<const char*>(answer.body.data()),
                                                  answer.body.size()),
                                 answer.statusCode);
            // Checked while the raw answer is still in scope, before the generation is compared.
            requireOwnConversation(session, response, answer.statusCode);
        }
        // Compared before adoption, so an answer that arrives for an older generation never
        // replaces the snapshot.
        if (sessionState().generation != recorded)
            throw sessionChanged("while loading messages");

        auto snapshot = adoptSnapshot(std::move(response));
        if (!preserveLoading)
            setLoadingState(VelmoraLoadingState::idle);
        co_return snapshot;
    } catch (...) {
        failure = std::current_exception();
    }
    // A caller that keeps its own loading state reports the failure itself.
    failOperation(failure, recorded,
                  preserveLoading ? LoadingOnFailure::leftToCaller : LoadingOnFailure::idle);
}

std::shared_ptr<const VelmoraSnapshot> ClientCore::adoptSnapshot(MessagesResponse response) {
    // Moved, never copied: the event shares this one snapshot with every subscriber.
    const event::snapshot announced(
        VelmoraSnapshot{std::move(response.sessionId), std::move(response.conversationId),
                        std::move(response.messages), std::move(response.support),
                        std::move(response.procedureAction),
                        std::move(response.procedureQuickActions), response.conversationRevision});
    // The stored snapshot is the very object the event carries.
    conversation().snapshot = announced.shared();
    const auto& messages = conversation().snapshot->messages;
    // Scanned from the end, taking the last message that is outbound or by the customer. Example:
    // customer m1, agent m2, customer m3 gives m3. With none, the previous id stays.
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
        if (it->direction == "outbound" || it->authorKind == "customer") {
            conversation().lastCustomerMessageId = it->id;
            break;
        }
    }
    // Emitted after the state is set, so a subscriber that reads conversation() finds the new
    // snapshot.
    emit(announced);
    return conversation().snapshot;
}

ClientCore::Task<VelmoraSnapshot> ClientCore::restoreSession(VelmoraSession session) {
    // Both checks run before the generation moves, so a refused call changes nothing.
    checkResetGuard();
    VelmoraInputValidation::requireSession(session);
    const std::int64_t recorded = ++sessionState().generation;
    sessionState().current = session;
    // The previous session's conversation and uploads go at once, so no reader ever sees the
    // new session beside the old conversation, even when persisting fails below.
    conversation().snapshot.reset();
    attachmentUploads().clear();
    // Persisted under the recorded generation, so a change of session meanwhile makes the save
    // fail.
    co_await persistSession(session, recorded);
    if (sessionState().generation != recorded)
        throw sessionChanged("while restoring");
    // Cleared again after the suspension, so nothing put there while persisting survives into the
    // load.
    conversation().snapshot.reset();
    attachmentUploads().clear();
    auto snapshot = co_await loadSnapshot(false);
    if (sessionState().generation != recorded)
        throw sessionChanged("after restoring");
    co_return *snapshot;
}

ClientCore::Task<std::optional<VelmoraSession>>
ClientCore::loadPersistedSession(std::int64_t requestGeneration) {
    // Reads the account scope's key directly: unlike Sessions::loadPersisted, there is no slot
    // resolution and no stamping.
    co_await persistenceLock_.acquire();
    PersistenceLockHold hold(persistenceLock_);
    if (sessionState().generation != requestGeneration)
        throw sessionChanged("while loading the saved session");
    co_return co_await sessionStore().load(configuration_.accountScope());
}

// The refresh operation runs ClientCore::refresh unchanged.
ClientCore::Task<VelmoraSnapshot> run(Operation<"refresh">, ClientCore& core) {
    return core.refresh();
}

ClientCore::Task<VelmoraSnapshot> run(Operation<"restoreSession">, ClientCore& core,
                                      VelmoraSession session) {
    return core.restoreSession(std::move(session));
}

} // namespace velmora::detail

namespace velmora {

// Explicit instantiations exported, so the start of both operations is built here, beside their
// run overloads.
template VELMORA_SDK_EXPORT void VelmoraClient::start<"refresh">(Core, Done<VelmoraSnapshot>);
template VELMORA_SDK_EXPORT void VelmoraClient::start<"restoreSession">(Core, Done<VelmoraSnapshot>,
                                                                        VelmoraSession);

} // namespace velmora
