#pragma once

#include <boost/asio/awaitable.hpp>

namespace velmora::detail {

class ClientCore;

/// What every component of the client starts from: the core it belongs to, through which it
/// reaches the shared facilities and the other components' operations. A component lives as long
/// as its core and is never copied.
class ClientComponent {
public:
    template <class T> using Task = boost::asio::awaitable<T>;

    explicit ClientComponent(ClientCore& core) : core_(core) {}
    ClientComponent(const ClientComponent&) = delete;
    ClientComponent& operator=(const ClientComponent&) = delete;

protected:
    ~ClientComponent() = default;

    ClientCore& core_;
};

} // namespace velmora::detail
