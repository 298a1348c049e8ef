#pragma once

#include "controller/widget_controller_core.hpp"

#include <boost/asio/awaitable.hpp>

#include <memory>
#include <type_traits>

namespace velmora::detail {

/// The body of a component's task: runs `run` on the component while the controller exists,
/// holding it for the run (the handle comes from `ControllerFacilities::weakFor`). Arguments are
/// taken by value, so they live in the coroutine's own frame.
template <class Part, class... Params>
boost::asio::awaitable<void> whilePartLives(std::weak_ptr<Part> weak,
                                            boost::asio::awaitable<void> (Part::*run)(Params...),
                                            std::type_identity_t<Params>... args) {
    if (const auto self = weak.lock()) {
        weak.reset();
        co_await ((*self).*run)(std::move(args)...);
    }
}

} // namespace velmora::detail
