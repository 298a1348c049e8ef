#pragma once

#include "velmora/transport.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <cstddef>
#include <memory>

namespace velmora::widget_app {

/// The application's transport: the provided one, with a way to end at quit what it still
/// has in flight. The client does not abort a request its caller gave up on, so without this a
/// slow answer (a service trickling its reply) would keep the client's thread, and the quit,
/// waiting for as long as the request's time-out allows.
class StoppableTransport final : public VelmoraHTTPTransport {
public:
    /// `clientExecutor` is the one the client's requests are sent from: cancellations are
    /// delivered there, as the client itself delivers them.
    explicit StoppableTransport(boost::asio::any_io_executor clientExecutor);
    ~StoppableTransport() override;
    StoppableTransport(const StoppableTransport&) = delete;
    StoppableTransport& operator=(const StoppableTransport&) = delete;

    /// Every request in flight fails as cancelled (`operation_aborted`), and so does every later
    /// one, at once. Safe from any thread.
    void stop();
    /// Requests sent and not yet completed.
    std::size_t inFlight() const;

protected:
    void asyncSend(VelmoraHTTPRequest request, Handler handler) override;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace velmora::widget_app
