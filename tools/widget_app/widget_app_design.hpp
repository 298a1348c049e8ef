#pragma once

#include <boost/asio/any_io_executor.hpp>

#include <ostream>
#include <string>

namespace velmora {
class VelmoraClient;
}

namespace velmora::widget_app {

class HostWindow;

/// Asks the service for the integration's design in `locale` without holding up the window,
/// which shows the packaged design meanwhile, and hands the design to `host` when it arrives.
/// When the service's design cannot be loaded or read, says why on `err` and `host` keeps the
/// packaged one. The answer is handled on `mainExecutor`; a window gone by then is left alone.
void loadServiceDesign(VelmoraClient& client, const std::string& locale,
                       boost::asio::any_io_executor mainExecutor, HostWindow& host,
                       std::ostream& err);

} // namespace velmora::widget_app
