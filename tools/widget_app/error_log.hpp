#pragma once

#include "velmora/error.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/cancellation_signal.hpp>

#include <ostream>
#include <string>

namespace velmora {
class VelmoraClient;
}

namespace velmora::widget_app {

/// "CODE: message", then the HTTP status and the cause (the transport's own words) when the
/// error carries them: what a developer needs in a log, never shown to the visitor.
std::string errorText(const VelmoraError& error);

/// Writes every error the client reports to its subscribers to `err`, one line each, until
/// stopped. Runs on `executor`; `client` and `err` must outlive it.
class ClientErrorLog {
public:
    ClientErrorLog(VelmoraClient& client, boost::asio::any_io_executor executor, std::ostream& err);
    ClientErrorLog(const ClientErrorLog&) = delete;
    ClientErrorLog& operator=(const ClientErrorLog&) = delete;

    /// Ends the subscription; it winds down on the executor.
    void stop();

private:
    boost::asio::cancellation_signal stop_;
};

} // namespace velmora::widget_app
