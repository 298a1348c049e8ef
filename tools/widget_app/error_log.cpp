/*
 * Formats a client error as one log line, and runs a coroutine on the given executor that reads
 * the client's event stream and writes each error event in that format until the stream fails or
 * ends, or until stop() emits on the cancellation signal bound to it.
 */
#include "error_log.hpp"

#include "velmora/client.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/co_spawn.hpp>

#include <variant>

namespace velmora::widget_app {
namespace {

namespace asio = boost::asio;

asio::awaitable<void> followErrors(VelmoraClient& client, std::ostream& err) {
    auto events = co_await client.events();
    for (;;) {
        auto [failure, event] = co_await events.next(asio::as_tuple(asio::use_awaitable));
        // A failed read, including the cancellation from stop(), or an empty event ends the
        // subscription.
        if (failure || !event)
            co_return;
        if (const auto* failed = std::get_if<event::error>(&*event))
            err << "velmora-widget: the client failed: " << errorText(failed->value) << std::endl;
    }
}

} // namespace

std::string errorText(const VelmoraError& error) {
    std::string text = std::string(rawValue(error.code())) + ": " + error.message();
    // For example, status 503 and no detail gives "<code>: <message> (HTTP status 503)".
    if (error.status())
        text += " (HTTP status " + std::to_string(*error.status()) + ")";
    if (error.detail())
        text += " (cause: " + *error.detail() + ")";
    return text;
}

ClientErrorLog::ClientErrorLog(VelmoraClient& client, asio::any_io_executor executor,
                               std::ostream& err) {
    // The completion handler ignores the exception_ptr, so an exception from the coroutine ends
    // only the logging.
    asio::co_spawn(std::move(executor), followErrors(client, err),
                   asio::bind_cancellation_slot(stop_.slot(), [](std::exception_ptr) {}));
}

void ClientErrorLog::stop() {
    stop_.emit(asio::cancellation_type::terminal);
}

} // namespace velmora::widget_app
