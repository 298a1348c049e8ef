#pragma once

#include "client/client_core.hpp"
#include "detail/async/operation_spawn.hpp"
#include "velmora/client.hpp"

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/cancellation_signal.hpp>

#include <memory>
#include <utility>

// How `VelmoraClient::start` runs each of the client's operations. The operation's file defines
// its body, found by the operation's name, and instantiates the entry for it:
//
//     namespace velmora::detail {
//     ClientCore::Task<Result> run(Operation<"name">, ClientCore& core, Args... args);
//     }
//     template VELMORA_SDK_EXPORT void VelmoraClient::start<"name">(Core, Done<Result>, Args...);
//
// (The instantiation is exported by name: it would otherwise take the hidden visibility of a
// result type the library does not export.) A body that returns a task is spawned on the strand
// as an operation; one that returns a value is a reader, run there to copy a piece of the core's
// state.

namespace velmora {
namespace detail {

using ClientCorePointer = std::shared_ptr<ClientCore>;

/// The tag that selects an operation's body (`run`) by the operation's name.
template <OperationName Name> struct Operation {};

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

template <class T> inline constexpr bool isTask = false;
template <class T> inline constexpr bool isTask<boost::asio::awaitable<T>> = true;

/// Keeps a running operation where the client's `stop` can cancel it, for the operation's life.
class OperationRegistration {
public:
    OperationRegistration(ClientCore& core, std::shared_ptr<OperationCancellation> cancellation)
        : core_(core), id_(core.beginOperation(std::move(cancellation))) {}
    ~OperationRegistration() { core_.endOperation(id_); }
    OperationRegistration(const OperationRegistration&) = delete;
    OperationRegistration& operator=(const OperationRegistration&) = delete;

private:
    ClientCore& core_;
    std::uint64_t id_;
};

/// The operation as spawned: its frame holds the core, and `make` builds the core's coroutine
/// only once the operation has begun on the strand. While it runs, the core can cancel it
/// through `cancellation` (when the client stops); once stopped, nothing begins.
template <class Make>
auto operation(ClientCorePointer core, std::shared_ptr<OperationCancellation> cancellation,
               Make make) -> decltype(make(std::declval<ClientCore&>())) {
    co_await enterOperation();
    const OperationRegistration registration(*core, std::move(cancellation));
    co_return co_await make(*core);
}

template <class Read>
auto reading(ClientCorePointer core, Read read)
    -> boost::asio::awaitable<decltype(read(std::declval<ClientCore&>()))> {
    co_return read(*core);
}

} // namespace detail

template <detail::OperationName Name, class Signature, class... Args>
void VelmoraClient::start(Core core, boost::asio::any_completion_handler<Signature> done,
                          Args... args) {
    auto body = [... args = std::move(args)](detail::ClientCore& core) mutable {
        return run(detail::Operation<Name>{}, core, std::move(args)...);
    };
    auto strand = core->strand();
    using Completion = detail::OperationEntryCompletion<decltype(done)>;
    if constexpr (detail::isTask<decltype(body(*core))>) {
        auto cancellation = std::make_shared<detail::OperationCancellation>();
        detail::spawnOperation(strand, cancellation,
                               detail::operation(std::move(core), cancellation, std::move(body)),
                               Completion{std::move(done)});
    } else {
        detail::spawnOperation(strand, detail::reading(std::move(core), std::move(body)),
                               Completion{std::move(done)});
    }
}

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
