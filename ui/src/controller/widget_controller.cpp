#include "controller/widget_controller_core.hpp"

#include <utility>

// The public controller holds only its core: what the controller keeps and how it works can
// change without changing the class hosts compile against. Its operations are defined beside
// the state of their concern (see README.md); what is left here is the core's own.

namespace velmora {

VelmoraWidgetController::VelmoraWidgetController(std::shared_ptr<detail::WidgetControllerCore> core)
    : core_(std::move(core)) {}

// What holds the core holds the controller (see `WidgetControllerCore::adopt`), so the two end
// together; the core's destruction cancels what still runs.
VelmoraWidgetController::~VelmoraWidgetController() = default;

const boost::asio::any_io_executor& VelmoraWidgetController::mainExecutor() const {
    return core_->executor();
}

bool VelmoraWidgetController::isMounted() const {
    return core_->isMounted();
}

bool VelmoraWidgetController::isOpen() const {
    return core_->isOpen();
}

bool VelmoraWidgetController::isForeground() const {
    return core_->isForeground();
}

const std::optional<VelmoraError>& VelmoraWidgetController::error() const {
    return core_->error();
}

const VelmoraWidgetController::HostCloseCallback& VelmoraWidgetController::onHostClose() const {
    return core_->onHostClose_;
}

void VelmoraWidgetController::setOnHostClose(HostCloseCallback callback) {
    core_->onHostClose_ = std::move(callback);
}

} // namespace velmora
