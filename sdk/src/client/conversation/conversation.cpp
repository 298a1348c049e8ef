#include "client/conversation/conversation.hpp"

#include "client/client_core.hpp"
#include "detail/encoding/uuid.hpp"

#include <boost/asio/post.hpp>

namespace velmora::detail {

AsyncStream<VelmoraEvent> Conversation::events() {
    auto [stream, continuation] = makeAsyncStream<VelmoraEvent>();
    auto id = uuidString();
    subscribers_.emplace(id, continuation);
    continuation.yield(event::loading{loadingState_});
    // The stream may end on any thread; its entry is removed later on the strand, and not at
    // all once the client is gone.
    continuation.setOnTermination([weak = core_.weak_from_this(), strand = core_.strand(), id] {
        boost::asio::post(strand, [weak, id] {
            if (auto self = weak.lock())
                self->conversation().subscribers_.erase(id);
        });
    });
    return std::move(stream);
}

void Conversation::emit(const VelmoraEvent& event) {
    // Once the client is stopped (or its host let it go) it tells nobody anything more: what
    // still unwinds ends as a cancellation, without a word.
    if (core_.stopped())
        return;
    for (const auto& [id, continuation] : subscribers_) {
        continuation.yield(event);
    }
}

void Conversation::emitError(std::exception_ptr error,
                             std::optional<VelmoraOutboxEntry> droppedMessage) {
    try {
        std::rethrow_exception(error);
    } catch (const VelmoraError& e) {
        emit(event::error{e, std::move(droppedMessage)});
    } catch (const std::exception& e) {
        emit(event::error{VelmoraError(VelmoraErrorCode::network, e.what()),
                          std::move(droppedMessage)});
    } catch (...) {
        // Reported, not swallowed: a failure of no known type becomes a network error event.
        emit(event::error{
            VelmoraError(VelmoraErrorCode::network, "The operation couldn't be completed."),
            std::move(droppedMessage)});
    }
}

void Conversation::setLoadingState(VelmoraLoadingState state) {
    loadingState_ = state;
    emit(event::loading{state});
}

} // namespace velmora::detail
