#include "client/operations.hpp"

#include "client/conversation/conversation_reader.hpp"
#include "client/pipeline_request.hpp"
#include "client/wire_bodies.hpp"
#include "detail/rules/error_responses.hpp"
#include "input_validation.hpp"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>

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
        request.okCheckedByCaller = true;
        const auto held = snapshot();
        auto answer = co_await core_.requestRaw(std::move(request));
        auto response = co_await readAway(std::move(answer), session, held);
        // A long answer may be read to its end after the client stopped: nothing of it is kept.
        if (core_.stopped())
            std::rethrow_exception(cancellationError());
        if (core_.sessions().generation() != recorded)
            throw ClientCore::sessionChanged("while loading messages");

        std::shared_ptr<const VelmoraSnapshot> snapshot;
        if (response) {
            snapshot = adopt(std::move(*response));
        } else {
            // Nothing new: the snapshot already announced is announced again. A read that
            // adopted another meanwhile has announced that one already.
            if (announced_ && announced_->shared() == held)
                emit(*announced_);
            snapshot = held;
        }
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

namespace {

bool saysTheSame(const MessagesResponse& response, const VelmoraSnapshot& snapshot) {
    return response.sessionId == snapshot.sessionId &&
           response.conversationId == snapshot.conversationId &&
           response.conversationRevision == snapshot.conversationRevision &&
           response.support == snapshot.support &&
           response.procedureAction == snapshot.procedureAction &&
           response.procedureQuickActions == snapshot.procedureQuickActions &&
           response.messages == snapshot.messages;
}

} // namespace

ClientCore::Task<std::optional<MessagesResponse>>
Conversation::readAway(VelmoraHTTPResponse answer, VelmoraSession session,
                       std::shared_ptr<const VelmoraSnapshot> held) {
    // Only values cross: the answer, the session and the immutable snapshot. What is read and
    // found unchanged is freed there too. A caller's cancellation waits for the read to end.
    boost::asio::cancellation_signal unused;
    if (!reader_)
        reader_.emplace(1);
    co_return co_await boost::asio::co_spawn(
        *reader_,
        [answer = std::move(answer), session = std::move(session),
         held = std::move(held)]() mutable -> Task<std::optional<MessagesResponse>> {
            if (saysNotOk(answer.body))
                throw parseError(answer.body, answer.statusCode);
            std::optional<MessagesResponse> response =
                readConversation(std::string_view(reinterpret_cast<const char*>(answer.body.data()),
                                                  answer.body.size()),
                                 answer.statusCode);
            answer.body = Data(); // the bytes are freed as soon as they are read
            requireOwn(session, *response, answer.statusCode);
            if (held && saysTheSame(*response, *held))
                response.reset();
            co_return std::move(response);
        },
        boost::asio::bind_cancellation_slot(unused.slot(), boost::asio::use_awaitable));
}

std::shared_ptr<const VelmoraSnapshot> Conversation::adopt(MessagesResponse response) {
    // Moved, never copied: the event shares this one snapshot with every subscriber.
    announced_.emplace(
        VelmoraSnapshot{std::move(response.sessionId), std::move(response.conversationId),
                        std::move(response.messages), std::move(response.support),
                        std::move(response.procedureAction),
                        std::move(response.procedureQuickActions), response.conversationRevision});
    const auto& messages = announced_->value().messages;
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
        if (it->direction == "outbound" || it->authorKind == "customer") {
            noteCustomerMessage(it->id);
            break;
        }
    }
    emit(*announced_);
    return snapshot();
}

ClientCore::Task<VelmoraSnapshot> run(Operation<"refresh">, ClientCore& core) {
    co_return *co_await core.conversation().load(false);
}

ClientCore::Task<std::shared_ptr<const VelmoraSnapshot>> run(Operation<"refreshShared">,
                                                             ClientCore& core) {
    co_return co_await core.conversation().load(false);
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
template VELMORA_SDK_EXPORT void
    VelmoraClient::start<"refreshShared">(Core, Done<std::shared_ptr<const VelmoraSnapshot>>);
template VELMORA_SDK_EXPORT void VelmoraClient::start<"restoreSession">(Core, Done<VelmoraSnapshot>,
                                                                        VelmoraSession);

} // namespace velmora
