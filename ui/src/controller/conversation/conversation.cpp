#include "controller/widget_controller_core.hpp"

#include <utility>

// The conversation the controller publishes, as the client last reported it.

namespace velmora {

namespace {

const std::vector<VelmoraMessage>& noMessages() {
    static const std::vector<VelmoraMessage> none;
    return none;
}

const std::optional<VelmoraSnapshot>& noSnapshot() {
    static const std::optional<VelmoraSnapshot> none;
    return none;
}

} // namespace

const std::vector<VelmoraMessage>& VelmoraWidgetController::messages() const {
    return core_->conversation().messages ? core_->conversation().messages->value().messages
                                          : noMessages();
}

const std::optional<VelmoraSnapshot>& VelmoraWidgetController::snapshot() const {
    return core_->conversation().snapshot ? core_->conversation().snapshot->asOptional()
                                          : noSnapshot();
}

VelmoraLoadingState VelmoraWidgetController::loadingState() const {
    return core_->conversation().loadingState;
}

bool VelmoraWidgetController::mutationInFlight() const {
    return core_->conversation().mutationInFlight;
}

} // namespace velmora
