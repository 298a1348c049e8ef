#include "client/operations.hpp"

#include "client/conversation/conversation_reader.hpp"
#include "client/wire_bodies.hpp"
#include "input_validation.hpp"

namespace velmora::detail {

void Conversation::requireOwn(const VelmoraSession& session, const MessagesResponse& response,
                              std::int64_t status) {
    // A cache or a confused service may hand over another visitor's conversation. The service
    // may open a new conversation within the session, though: the answer's conversation is
    // taken as it is, and its messages were each checked against it while read.
    if (response.sessionId != session.sessionId)
        throw ClientCore::anotherSessionsAnswer(status);
}

ClientCore::Task<std::shared_ptr<const VelmoraSnapshot>> Conversation::load(bool preserveLoading) {
    const VelmoraSession session = core_.sessions().requireCurrent();
    const std::int64_t recorded = core_.sessions().generation();
    if (!preserveLoading)
        setLoadingState(VelmoraLoadingState::loadingMessages);
    std::exception_ptr failure;
    try {
        PipelineRequest request;
        request.path = core_.sessionPath(session.sessionId, "/messages");
        request.token = session.sessionToken;
        request.requestGeneration = recorded;
        request.responseLimit = kConversationResponseLimit;
        MessagesResponse response;
        {
            // The answer's bytes go as soon as they are read.
            const auto answer = co_await core_.requestRaw(std::move(request));
            response =
                readConversation(std::string_view(reinterpret_cast<const char*>(answer.body.data()),
                                                  answer.body.size()),
                                 answer.statusCode);
            requireOwn(session, response, answer.statusCode);
        }
        if (core_.sessions().generation() != recorded)
            throw ClientCore::sessionChanged("while loading messages");

        auto snapshot = adopt(std::move(response));
        if (!preserveLoading)
            setLoadingState(VelmoraLoadingState::idle);
        co_return snapshot;
    } catch (...) {
        failure = std::current_exception();
    }
    // A caller that keeps its own loading state reports the failure itself.
    core_.failOperation(failure, recorded,
                        preserveLoading ? ClientCore::LoadingOnFailure::leftToCaller
                                        : ClientCore::LoadingOnFailure::idle);
}

std::shared_ptr<const VelmoraSnapshot> Conversation::adopt(MessagesResponse response) {
    // Moved, never copied: the event shares this one snapshot with every subscriber.
    const event::snapshot announced(
        VelmoraSnapshot{std::move(response.sessionId), std::move(response.conversationId),
                        std::move(response.messages), std::move(response.support),
                        std::move(response.procedureAction),
                        std::move(response.procedureQuickActions), response.conversationRevision});
    snapshot_ = announced.shared();
    const auto& messages = snapshot()->messages;
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
        if (it->direction == "outbound" || it->authorKind == "customer") {
            noteCustomerMessage(it->id);
            break;
        }
    }
    emit(announced);
    return snapshot();
}

ClientCore::Task<VelmoraSnapshot> run(Operation<"refresh">, ClientCore& core) {
    co_return *co_await core.conversation().load(false);
}

ClientCore::Task<VelmoraSnapshot> run(Operation<"restoreSession">, ClientCore& core,
                                      VelmoraSession session) {
    core.sessions().checkResetGuard();
    VelmoraInputValidation::requireSession(session);
    const std::int64_t recorded = core.sessions().beginRestore(session);
    // The previous session's conversation and uploads go at once, so no reader ever sees the
    // new session beside the old conversation, even when persisting fails below.
    core.conversation().forgetSnapshot();
    core.attachments().forgetUploads();
    co_await core.sessions().persist(session, recorded);
    if (core.sessions().generation() != recorded)
        throw ClientCore::sessionChanged("while restoring");
    core.conversation().forgetSnapshot();
    core.attachments().forgetUploads();
    auto snapshot = co_await core.conversation().load(false);
    if (core.sessions().generation() != recorded)
        throw ClientCore::sessionChanged("after restoring");
    co_return *snapshot;
}

} // namespace velmora::detail

namespace velmora {

template VELMORA_SDK_EXPORT void VelmoraClient::start<"refresh">(Core, Done<VelmoraSnapshot>);
template VELMORA_SDK_EXPORT void VelmoraClient::start<"restoreSession">(Core, Done<VelmoraSnapshot>,
                                                                        VelmoraSession);

} // namespace velmora
