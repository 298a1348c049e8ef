#pragma once

#include <boost/asio/any_io_executor.hpp>

#include <functional>
#include <string>

namespace velmora {
class VelmoraClient;
}

namespace velmora::widget_app {

class HostWindow;

/// Asks the service for the integration's design in `locale` without holding up the window,
/// which shows the packaged design meanwhile, and hands the design to `host` when it arrives.
/// When the service's design cannot be loaded or read, says why in one line to `warn` (if
/// given) and `host` keeps the packaged one. The answer is handled on `mainExecutor`; a window gone by then
/// is left alone. A line rather than a stream: a host that logs otherwise builds no stream (and
/// no C++ locale) for it at start.
void loadServiceDesign(VelmoraClient& client, const std::string& locale,
                       boost::asio::any_io_executor mainExecutor, HostWindow& host,
                       std::function<void(const std::string& line)> warn);

} // namespace velmora::widget_app
