#pragma once

#include <boost/asio/awaitable.hpp>

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace velmora::detail {

/// A store's cross-process sending mark of one account scope, taken once for this client and
/// shared by every call of it that needs the mark meanwhile; it goes when the last holder lets go.
class SharedSendingMark {
public:
    /// A hold of the mark, taken through `store.markSending(accountScope)` when no call of this
    /// client holds it; nothing when another live process holds it.
    template <class Store>
    boost::asio::awaitable<std::optional<std::shared_ptr<void>>> take(Store& store,
                                                                      std::string accountScope) {
        if (auto held = held_.lock())
            co_return held;
        auto mark = co_await store.markSending(std::move(accountScope));
        if (!mark)
            co_return std::nullopt;
        // Another call of this client may have taken it meanwhile: one hold is kept, shared.
        if (auto held = held_.lock())
            co_return held;
        auto held = std::make_shared<std::shared_ptr<void>>(std::move(*mark));
        held_ = held;
        co_return held;
    }

private:
    std::weak_ptr<void> held_;
};

} // namespace velmora::detail
