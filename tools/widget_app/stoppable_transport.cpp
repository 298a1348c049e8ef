/*
 * Wraps the provided URL-session transport so that any request can be ended on demand. Each send
 * registers a cancellation signal under a fresh id in the shared State, binds that signal as the
 * inner request's cancellation slot, and removes it when the request completes. stop() first marks
 * the State stopped, so later sends are refused with operation_aborted. It then emits every
 * registered signal on the client's executor. State sits behind a shared_ptr, so the posted stop
 * work and any pending completions keep it alive after the transport object is gone.
 */
#include "stoppable_transport.hpp"

#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/system/system_error.hpp>

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace velmora::widget_app {

namespace asio = boost::asio;

struct StoppableTransport::State {
    explicit State(asio::any_io_executor executor) : clientExecutor(std::move(executor)) {}

    asio::any_io_executor clientExecutor;
    VelmoraURLSessionTransport inner;
    mutable std::mutex mutex;
    // Set only by stop() and never cleared. It is read under the mutex in the same step that
    // registers a request, so no request is registered after the flag is set.
    bool stopped = false;
    // Starts at 1 because asyncSend reads an id of 0 as a refused send.
    std::uint64_t nextId = 1;
    /// One signal per request in flight; emitted only on the client's executor, where the
    /// provided transport installs and clears its handlers.
    std::map<std::uint64_t, std::shared_ptr<asio::cancellation_signal>> inFlight;

    /// Hands `handler` an abort without running it on this stack.
    static void refuse(Handler handler) {
        // The fork relationship asks the executor not to run the handler inline, so a refused send
        // never calls back before asyncSend returns.
        auto executor = asio::prefer(asio::get_associated_executor(handler),
                                     asio::execution::relationship.fork);
        executor.execute([handler = std::move(handler)]() mutable {
            std::move(handler)(std::make_exception_ptr(
                                   boost::system::system_error(asio::error::operation_aborted)),
                               VelmoraHTTPResponse{});
        });
    }
};

StoppableTransport::StoppableTransport(asio::any_io_executor clientExecutor)
    : state_(std::make_shared<State>(std::move(clientExecutor))) {}

StoppableTransport::~StoppableTransport() = default;

void StoppableTransport::stop() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopped = true;
    }
    asio::post(state_->clientExecutor, [state = state_] {
        // The signals are copied out under the lock and emitted only after it is released, because
        // a completion reached from emit erases its entry under the same mutex. The shared_ptr
        // copies keep each signal alive through that erase.
        std::vector<std::shared_ptr<asio::cancellation_signal>> signals;
        {
            std::lock_guard lock(state->mutex);
            for (const auto& [id, signal] : state->inFlight)
                signals.push_back(signal);
        }
        for (const auto& signal : signals)
            signal->emit(asio::cancellation_type::terminal);
    });
}

std::size_t StoppableTransport::inFlight() const {
    std::lock_guard lock(state_->mutex);
    return state_->inFlight.size();
}

void StoppableTransport::asyncSend(VelmoraHTTPRequest request, Handler handler) {
    auto signal = std::make_shared<asio::cancellation_signal>();
    std::uint64_t id = 0;
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->stopped) {
            id = state_->nextId++;
            state_->inFlight.emplace(id, signal);
        }
    }
    if (id == 0) {
        State::refuse(std::move(handler));
        return;
    }
    // The caller's own cancellation still reaches the request, through this signal.
    if (auto callerSlot = asio::get_associated_cancellation_slot(handler);
        callerSlot.is_connected())
        callerSlot.assign([signal](asio::cancellation_type type) { signal->emit(type); });
    auto executor = asio::get_associated_executor(handler);
    state_->inner.send(
        std::move(request),
        asio::bind_cancellation_slot(
            signal->slot(),
            asio::bind_executor(
                executor, [state = state_, id, handler = std::move(handler)](
                              std::exception_ptr failure, VelmoraHTTPResponse response) mutable {
                    {
                        std::lock_guard lock(state->mutex);
                        state->inFlight.erase(id);
                    }
                    // Clearing the caller's slot first drops the forwarding lambda, so a late
                    // cancellation from the caller no longer reaches the signal of this finished
                    // request.
                    asio::get_associated_cancellation_slot(handler).clear();
                    std::move(handler)(std::move(failure), std::move(response));
                })));
}

} // namespace velmora::widget_app
