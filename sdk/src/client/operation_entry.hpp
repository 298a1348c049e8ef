#pragma once

#include "client/client_core.hpp"
#include "client/operation_spawn.hpp"
#include "velmora/client.hpp"

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/cancellation_signal.hpp>

#include <memory>
#include <utility>

// What each of the client's type-erased entries (`VelmoraClient::...With`) does: spawn one of the
// core's coroutines on its strand and complete the caller's handler with the outcome.

namespace velmora {
namespace detail {

using ClientCorePointer = std::shared_ptr<ClientCore>;

/// The caller's type-erased completion under a type of the library's own (hidden), so that the
/// spawn's instantiations for it stay inside the library instead of being exported with the
/// public result types they name.
template <class Handler> struct OperationEntryCompletion {
    Handler handler;

    using cancellation_slot_type = boost::asio::cancellation_slot;
    cancellation_slot_type get_cancellation_slot() const noexcept {
        return handler.get_cancellation_slot();
    }

    template <class... Results> void operator()(Results&&... results) {
        std::move(handler)(std::forward<Results>(results)...);
    }
};

/// The operation as spawned: its frame holds the core, and `make` builds the core's coroutine
/// only once the operation has begun on the strand.
template <class Make>
auto operation(ClientCorePointer core, Make make) -> decltype(make(std::declval<ClientCore&>())) {
    co_await enterOperation();
    co_return co_await make(*core);
}

/// Runs one of the core's coroutines on its strand and completes `done` with its outcome.
template <class Done, class Make>
void startOperation(ClientCorePointer core, Done done, Make make) {
    auto strand = core->strand();
    spawnOperation(strand, operation(std::move(core), std::move(make)),
                   OperationEntryCompletion<Done>{std::move(done)});
}

template <class Read>
auto reading(ClientCorePointer core, Read read)
    -> boost::asio::awaitable<decltype(read(std::declval<ClientCore&>()))> {
    co_return read(*core);
}

/// Completes `done` with a copy of one piece of the core's state, read on its strand.
template <class Done, class Read> void readState(ClientCorePointer core, Done done, Read read) {
    auto strand = core->strand();
    spawnOperation(strand, reading(std::move(core), std::move(read)),
                   OperationEntryCompletion<Done>{std::move(done)});
}

} // namespace detail
} // namespace velmora

/// A completion runs on the executor its caller's handler names, else on the client's strand.
template <class Handler, class Executor>
struct boost::asio::associated_executor<velmora::detail::OperationEntryCompletion<Handler>,
                                        Executor> {
    using type = decltype(boost::asio::get_associated_executor(std::declval<const Handler&>(),
                                                               std::declval<const Executor&>()));
    static type get(const velmora::detail::OperationEntryCompletion<Handler>& completion,
                    const Executor& fallback = Executor()) noexcept {
        return boost::asio::get_associated_executor(completion.handler, fallback);
    }
};
