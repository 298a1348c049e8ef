#pragma once

#include "client/client_component.hpp"
#include "client/wire_bodies.hpp"
#include "velmora/async_stream.hpp"
#include "velmora/events.hpp"
#include "velmora/models.hpp"
#include "velmora/transport.hpp"

#include <boost/asio/thread_pool.hpp>

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace velmora::detail {

/// What the client knows of the conversation and tells its subscribers: the snapshot, the
/// loading state, the visitor's last message, and the event streams. On the strand.
class Conversation : public ClientComponent {
public:
    using ClientComponent::ClientComponent;

    /// Immutable once read: the events handed to subscribers share it.
    std::shared_ptr<const VelmoraSnapshot> snapshot() const {
        return announced_ ? announced_->shared() : nullptr;
    }
    VelmoraLoadingState loadingState() const { return loadingState_; }
    const std::optional<std::string>& lastCustomerMessageId() const {
        return lastCustomerMessageId_;
    }
    std::size_t subscriberCount() const { return subscribers_.size(); }

    // Events.
    AsyncStream<VelmoraEvent> events();
    void emit(const VelmoraEvent& event);
    /// Emits `error` as a `VelmoraError`, with the stored message it made the client give up.
    void emitError(std::exception_ptr error,
                   std::optional<VelmoraOutboxEntry> droppedMessage = std::nullopt);
    void setLoadingState(VelmoraLoadingState state);

    /// Notes the id of a message of the visitor's that the service accepted.
    void noteCustomerMessage(std::optional<std::string> id) {
        lastCustomerMessageId_ = std::move(id);
    }
    /// Drops the snapshot (a change of session).
    void forgetSnapshot() { announced_.reset(); }
    /// Drops the snapshot and the visitor's last message (a reset).
    void forget() {
        announced_.reset();
        lastCustomerMessageId_.reset();
    }

    /// Reads the current session's conversation. The snapshot read is the one every subscriber
    /// was handed; it is never copied. An answer that says what the snapshot already says is
    /// announced as that same snapshot, so a subscriber tells "nothing new" by identity alone.
    Task<std::shared_ptr<const VelmoraSnapshot>> load(bool preserveLoading);
    /// Makes a decoded conversation the current snapshot and announces it to every subscriber,
    /// all of whom share it.
    std::shared_ptr<const VelmoraSnapshot> adopt(MessagesResponse response);
    /// Refuses a conversation answer that names another session than `session`
    /// ("Velmora answered for another session.", with `status`).
    static void requireOwn(const VelmoraSession& session, const MessagesResponse& response,
                           std::int64_t status);

private:
    /// Reads an answer into a conversation and compares it with `held`, on `reader_`: the
    /// strand (often a host's GUI thread) never does work that grows with the conversation for
    /// a read that brings nothing new. Empty when the answer says what `held` says.
    Task<std::optional<MessagesResponse>> readAway(VelmoraHTTPResponse answer,
                                                   VelmoraSession session,
                                                   std::shared_ptr<const VelmoraSnapshot> held);

    /// The snapshot as it was announced, so that it can be announced again unchanged.
    std::optional<event::snapshot> announced_;
    VelmoraLoadingState loadingState_ = VelmoraLoadingState::idle;
    std::optional<std::string> lastCustomerMessageId_;
    /// The subscribers of `events()`, by id.
    std::map<std::string, AsyncStreamContinuation<VelmoraEvent>> subscribers_;
    /// Where answers are read (last: it is joined before the rest goes). Started by the first
    /// read, so that a client that never reads a conversation keeps no thread waiting.
    std::optional<boost::asio::thread_pool> reader_;
};

} // namespace velmora::detail
