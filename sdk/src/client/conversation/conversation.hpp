#pragma once

#include "client/client_component.hpp"
#include "velmora/async_stream.hpp"
#include "velmora/events.hpp"
#include "velmora/models.hpp"

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace velmora::detail {

struct MessagesResponse;

/// What the client knows of the conversation and tells its subscribers: the snapshot, the
/// loading state, the visitor's last message, and the event streams. On the strand.
class Conversation : public ClientComponent {
public:
    using ClientComponent::ClientComponent;

    /// Immutable once read: the events handed to subscribers share it.
    const std::shared_ptr<const VelmoraSnapshot>& snapshot() const { return snapshot_; }
    VelmoraLoadingState loadingState() const { return loadingState_; }
    const std::optional<std::string>& lastCustomerMessageId() const {
        return lastCustomerMessageId_;
    }
    std::size_t subscriberCount() const { return subscribers_.size(); }

    // Events.
    AsyncStream<VelmoraEvent> events();
    void emit(const VelmoraEvent& event);
    void emitError(std::exception_ptr error);
    void setLoadingState(VelmoraLoadingState state);

    /// Notes the id of a message of the visitor's that the service accepted.
    void noteCustomerMessage(std::optional<std::string> id) {
        lastCustomerMessageId_ = std::move(id);
    }
    /// Drops the snapshot (a change of session).
    void forgetSnapshot() { snapshot_.reset(); }
    /// Drops the snapshot and the visitor's last message (a reset).
    void forget() {
        snapshot_.reset();
        lastCustomerMessageId_.reset();
    }

    /// Reads the current session's conversation. The snapshot read is the one every subscriber
    /// was handed; it is never copied.
    Task<std::shared_ptr<const VelmoraSnapshot>> load(bool preserveLoading);
    /// Makes a decoded conversation the current snapshot and announces it to every subscriber,
    /// all of whom share it.
    std::shared_ptr<const VelmoraSnapshot> adopt(MessagesResponse response);
    /// Refuses a conversation answer that names another session than `session`
    /// ("Velmora answered for another session.", with `status`).
    static void requireOwn(const VelmoraSession& session, const MessagesResponse& response,
                           std::int64_t status);

private:
    std::shared_ptr<const VelmoraSnapshot> snapshot_;
    VelmoraLoadingState loadingState_ = VelmoraLoadingState::idle;
    std::optional<std::string> lastCustomerMessageId_;
    /// The subscribers of `events()`, by id.
    std::map<std::string, AsyncStreamContinuation<VelmoraEvent>> subscribers_;
};

} // namespace velmora::detail
