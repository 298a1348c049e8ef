#pragma once

#include "velmora/client.hpp"
#include "velmora/error.hpp"
#include "velmora/json_value.hpp"
#include "velmora/ui/export.hpp"
#include "velmora/widget_experience.hpp"

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace velmora {

namespace detail {
/// A design with no texts: what a default-constructed load holds (a failed operation completes
/// with one beside its error). Not for showing.
VELMORA_UI_EXPORT VelmoraWidgetExperience emptyWidgetExperience();
} // namespace detail

/// The widget's design as `loadWidgetExperience` found it.
struct VELMORA_UI_EXPORT VelmoraWidgetExperienceLoad {
    /// The service's design resolved in the asked locale, or the packaged design when that
    /// could not be used.
    VelmoraWidgetExperience experience = detail::emptyWidgetExperience();
    /// Why the service's design is not used (`experience` is then the packaged design); empty
    /// when it is used.
    std::optional<VelmoraError> designError;
};

/// The design the widget ships with, in `locale` ("en", "uk", "de" or "es") with that locale's
/// packaged texts, as a host shows it before (or instead of) the service's design. Sends
/// nothing. Throws `VelmoraError` (fieldInvalid) for a locale without packaged texts.
VELMORA_UI_EXPORT VelmoraWidgetExperience packagedWidgetExperience(const std::string& locale);

namespace detail {
/// Runs `loadWidgetExperience` on `executor`: checks the locale, then awaits `appearance` and
/// resolves it.
VELMORA_UI_EXPORT void startWidgetExperienceLoad(
    boost::asio::any_io_executor executor, boost::asio::awaitable<JSONValue::Object> appearance,
    std::string locale,
    boost::asio::any_completion_handler<void(std::exception_ptr, VelmoraWidgetExperienceLoad)>
        done);
} // namespace detail

/// Loads the service's design for the client's integration (`loadWidgetAppearance`) and
/// resolves it in `locale` with that locale's packaged texts, as the bridge presenter does for
/// a host without options of its own. When the design cannot be loaded (the service is
/// unreachable or refuses) or is not a design the widget can read, completes with the packaged
/// design (`packagedWidgetExperience`) and `designError` saying why.
///
/// Completion signature: `void(std::exception_ptr, VelmoraWidgetExperienceLoad)`. Fails only
/// with `VelmoraError` (fieldInvalid) for a locale without packaged texts, checked before
/// anything is sent, or with `operation_aborted` when cancelled. Runs on the client's executor,
/// never on the caller's thread; the client need not outlive the call.
template <class Token = boost::asio::use_awaitable_t<>>
auto loadWidgetExperience(VelmoraClient& client, std::string locale, Token&& token = {}) {
    // The appearance load is built here, holding the client's state rather than the client,
    // but starts only when the operation awaits it, after the locale was checked.
    return boost::asio::async_initiate<Token,
                                       void(std::exception_ptr, VelmoraWidgetExperienceLoad)>(
        [](auto handler, boost::asio::any_io_executor executor,
           boost::asio::awaitable<JSONValue::Object> appearance, std::string checkedLocale) {
            detail::startWidgetExperienceLoad(std::move(executor), std::move(appearance),
                                              std::move(checkedLocale), std::move(handler));
        },
        token, client.executor(), client.loadWidgetAppearance(boost::asio::use_awaitable),
        std::move(locale));
}

} // namespace velmora
