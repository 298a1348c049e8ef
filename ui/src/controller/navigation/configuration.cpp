#include "controller/controller_errors.hpp"
#include "controller/controller_tasks.hpp"
#include "controller/work_stop.hpp"

#include <utility>

// The widget configuration is fetched once per controller; after that the controller only
// re-reads what the client kept. Both loads end by settling the initial screen.

namespace velmora {

namespace asio = boost::asio;

bool detail::ControllerNavigation::configurationLoadIsCurrent(std::int64_t lifecycle) const {
    return core_.lifecycleGeneration() == lifecycle && !core_.destroyed() && core_.isOpen() &&
           core_.isForeground();
}

void detail::ControllerNavigation::loadConfigurationIfNeeded() {
    if (!configurationLoaded_) {
        if (configurationTask_) {
            return; // one configuration load at a time
        }
        core_.publish(VelmoraWidgetProperty::isLoadingConfiguration,
                      published_.isLoadingConfiguration, true);
        clearConfigurationFailure();
        const std::int64_t lifecycle = core_.lifecycleGeneration();
        configurationTask_ =
            core_.startOwnedTask([weak = core_.weakFor(*this), lifecycle](VelmoraMainTask task) {
                return detail::whilePartLives(
                    weak, &detail::ControllerNavigation::runConfigurationLoad, lifecycle, task);
            });
        return;
    }
    if (!core_.destroyed() && !publishedStateTask_) {
        loadPublishedConfigurationState();
    }
    conversation_.reconcileIfNeeded();
}

asio::awaitable<void> detail::ControllerNavigation::runConfigurationLoad(std::int64_t lifecycle,
                                                                         VelmoraMainTask task) {
    std::exception_ptr failure;
    std::optional<VelmoraWidgetNavigation> navigation;
    try {
        co_await core_.client()->loadWidgetAppearance();
        if (!configurationLoadIsCurrent(lifecycle)) {
            releaseConfigurationLoad(task);
            loadStaleConfigurationAgain(lifecycle);
            co_return;
        }
        auto availability = co_await core_.client()->currentWidgetAvailability();
        navigation = co_await core_.client()->currentWidgetNavigation();
        auto workspaceName = co_await core_.client()->currentWidgetWorkspacePublicName();
        if (!configurationLoadIsCurrent(lifecycle)) {
            releaseConfigurationLoad(task);
            loadStaleConfigurationAgain(lifecycle);
            co_return;
        }
        if (!navigation) {
            throw VelmoraError(VelmoraErrorCode::invalidConfig,
                               "Widget navigation configuration is missing.");
        }
        configurationLoaded_ = true;
        adoptPublishedState(navigation, std::move(availability), std::move(workspaceName));
        voice_.prepareVoiceCapabilityIfNeeded();
        releaseConfigurationLoad(task);
        conversation_.reconcileIfNeeded();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!isCancellation(failure) && configurationLoadIsCurrent(lifecycle)) {
        auto published = detail::publishedError(failure, "Velmora widget configuration failed.");
        core_.publish(VelmoraWidgetProperty::configurationError, published_.configurationError,
                      std::optional(published));
        core_.setError(std::move(published));
        showHomeUntilConfigured();
    }
    releaseConfigurationLoad(task);
    if (!isCancellation(failure)) {
        loadStaleConfigurationAgain(lifecycle);
    }
}

void VelmoraWidgetController::retryConfiguration() {
    const auto self = core_->shared_from_this();
    if (core_->destroyed() || !core_->isOpen() || !core_->isForeground() ||
        core_->navigation().configurationLoaded()) {
        return;
    }
    core_->navigation().loadConfigurationIfNeeded(); // a load already running is left to finish
}

void detail::ControllerNavigation::clearConfigurationFailure() {
    if (!published_.configurationError) {
        return;
    }
    if (core_.error() == published_.configurationError) {
        core_.setError(std::nullopt);
    }
    core_.publish(VelmoraWidgetProperty::configurationError, published_.configurationError,
                  std::optional<VelmoraError>());
}

void detail::ControllerNavigation::showHomeUntilConfigured() {
    // A first screen that waits for the configuration would otherwise keep the panel on its
    // placeholder for good; home tells the visitor what failed. A screen already chosen stays.
    // The host's wish stays pending, so a later load still honours it unless the visitor chose
    // a screen meanwhile.
    if (published_.isInitialNavigationResolved) {
        return;
    }
    if (!initialScreenResolved_) {
        showScreen(VelmoraWidgetViewMode::home);
    }
    core_.publish(VelmoraWidgetProperty::isInitialNavigationResolved,
                  published_.isInitialNavigationResolved, true);
}

void detail::ControllerNavigation::loadStaleConfigurationAgain(std::int64_t lifecycle) {
    // Closing, backgrounding and destroying make a load stale too, but the next opening asks
    // again by itself; a send, a retry or a reconciliation leaves nobody to ask.
    if (core_.lifecycleGeneration() == lifecycle || core_.destroyed() || !core_.isOpen() ||
        !core_.isForeground() || configurationLoaded_) {
        return;
    }
    if (conversation_.published().mutationInFlight) {
        configurationLoadWanted_ = true; // asked again by the send's or retry's finishing step
        return;
    }
    loadConfigurationIfNeeded();
}

void detail::ControllerNavigation::releaseConfigurationLoad(const VelmoraMainTask& task) {
    // A load made stale by other work (a send, a retry, a reconciliation) still hands its field
    // back; one whose field now holds a newer load leaves that load alone.
    if (configurationTask_ != task) {
        return;
    }
    core_.publish(VelmoraWidgetProperty::isLoadingConfiguration, published_.isLoadingConfiguration,
                  false);
    configurationTask_.reset();
}

void detail::ControllerNavigation::loadPublishedConfigurationState() {
    if (core_.destroyed() || publishedStateTask_) {
        return;
    }
    const std::int64_t published = publishedStateGeneration_;
    publishedStateTask_ = core_.startTask([weak = core_.weakFor(*this), published] {
        return detail::whilePartLives(weak, &detail::ControllerNavigation::runPublishedStateLoad,
                                      published);
    });
}

asio::awaitable<void> detail::ControllerNavigation::runPublishedStateLoad(std::int64_t published) {
    try {
        auto availability = co_await core_.client()->currentWidgetAvailability();
        auto navigation = co_await core_.client()->currentWidgetNavigation();
        auto workspaceName = co_await core_.client()->currentWidgetWorkspacePublicName();
        if (publishedStateGeneration_ == published && !core_.destroyed() && core_.isOpen() &&
            core_.isForeground()) {
            adoptPublishedState(navigation, std::move(availability), std::move(workspaceName));
        }
    } catch (...) {
        // The readers do not fail; a cancelled read publishes nothing.
    }
    if (publishedStateGeneration_ == published) {
        publishedStateTask_.reset();
    }
}

void detail::ControllerNavigation::adoptPublishedState(
    const std::optional<VelmoraWidgetNavigation>& navigation,
    std::optional<VelmoraWidgetAvailability> availability,
    std::optional<std::string> workspaceName) {
    if (navigation) {
        adoptNavigation(*navigation);
    }
    core_.publish(VelmoraWidgetProperty::availability, published_.availability,
                  std::move(availability));
    core_.publish(VelmoraWidgetProperty::workspacePublicName, published_.workspacePublicName,
                  std::move(workspaceName));
    publishedStateLoaded_ = true;
    reconcileInitialScreen();
    if (published_.navigationReady) {
        help_.navigationArrived();
    }
}

void detail::ControllerNavigation::reloadPublishedState() {
    if (!configuredNavigation_) {
        publishedStateLoaded_ = false;
    }
    loadPublishedConfigurationState();
}

void detail::ControllerNavigation::makeLoadsStale() {
    configurationLoadWanted_ = false;
    ++publishedStateGeneration_;
}

void detail::ControllerNavigation::stopLoads() {
    detail::cancelAndClear({&configurationTask_, &publishedStateTask_});
}

void detail::ControllerNavigation::loadWhatWaitedForTheSend() {
    if (std::exchange(configurationLoadWanted_, false) && !configurationLoaded_ &&
        !core_.destroyed() && core_.isOpen() && core_.isForeground()) {
        loadConfigurationIfNeeded();
    }
}

} // namespace velmora
