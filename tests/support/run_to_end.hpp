#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <utility>

namespace velmora::testing {

/// Runs one operation to its end on an io_context of its own: its result.
template <class T> T run(boost::asio::awaitable<T> operation) {
    boost::asio::io_context io;
    auto future = boost::asio::co_spawn(io, std::move(operation), boost::asio::use_future);
    io.run();
    return future.get();
}

} // namespace velmora::testing
