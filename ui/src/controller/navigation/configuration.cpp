#include "controller/controller_errors.hpp"
#include "controller/controller_tasks.hpp"

// The widget configuration is fetched once per controller; after that the controller only
// re-reads what the client kept. Both loads end by settling the initial screen.

namespace velmora {

namespace asio = boost::asio;

VelmoraMainTask detail::WidgetControllerCore::startOwnedTask(
    std::function<asio::awaitable<void>(VelmoraMainTask)> body) {
    // The body runs later (posted), by which time its handle has been filled in.
    auto handle = std::make_shared<std::optional<VelmoraMainTask>>();
    auto task = startTask([handle, body = std::move(body)] { return body(**handle); });
    *handle = task;
    return task;
}

bool detail::WidgetControllerCore::configurationLoadIsCurrent(std::int64_t lifecycle) const {
    return lifecycleGeneration_ == lifecycle && !destroyed_ && isOpen_ && isForeground_;
}

void detail::WidgetControllerCore::loadConfigurationIfNeeded() {
    if (!navigation_.configurationLoaded) {
        if (navigation_.configurationTask) {
            return; // one configuration load at a time
        }
        publish(VelmoraWidgetProperty::isLoadingConfiguration, navigation_.isLoadingConfiguration,
                true);
        clearConfigurationFailure();
        const std::int64_t lifecycle = lifecycleGeneration_;
        navigation_.configurationTask =
            startOwnedTask([weak = weak_from_this(), lifecycle](VelmoraMainTask task) {
                return detail::whileControllerLives(
                    weak, &detail::WidgetControllerCore::runConfigurationLoad, lifecycle, task);
            });
        return;
    }
    if (!destroyed_ && !navigation_.publishedStateTask) {
        loadPublishedConfigurationState();
    }
    reconcileIfNeeded();
}

asio::awaitable<void> detail::WidgetControllerCore::runConfigurationLoad(std::int64_t lifecycle,
                                                                         VelmoraMainTask task) {
    std::exception_ptr failure;
    std::optional<VelmoraWidgetNavigation> navigation;
    try {
        co_await client_->loadWidgetAppearance();
        if (!configurationLoadIsCurrent(lifecycle)) {
            releaseConfigurationLoad(task);
            loadStaleConfigurationAgain(lifecycle);
            co_return;
        }
        auto availability = co_await client_->currentWidgetAvailability();
        navigation = co_await client_->currentWidgetNavigation();
        auto workspaceName = co_await client_->currentWidgetWorkspacePublicName();
        if (!configurationLoadIsCurrent(lifecycle)) {
            releaseConfigurationLoad(task);
            loadStaleConfigurationAgain(lifecycle);
            co_return;
        }
        if (!navigation) {
            throw VelmoraError(VelmoraErrorCode::invalidConfig,
                               "Widget navigation configuration is missing.");
        }
        navigation_.configurationLoaded = true;
        owner().prepareNavigation(*navigation);
        publish(VelmoraWidgetProperty::availability, navigation_.availability,
                std::move(availability));
        publish(VelmoraWidgetProperty::workspacePublicName, navigation_.workspacePublicName,
                std::move(workspaceName));
        navigation_.publishedStateLoaded = true;
        reconcileInitialScreen();
        voice_.prepareVoiceCapabilityIfNeeded();
        releaseConfigurationLoad(task);
        reconcileIfNeeded();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!isCancellation(failure) && configurationLoadIsCurrent(lifecycle)) {
        auto published = detail::publishedError(failure, "Velmora widget configuration failed.");
        publish(VelmoraWidgetProperty::configurationError, navigation_.configurationError,
                std::optional(published));
        setError(std::move(published));
        showHomeUntilConfigured();
    }
    releaseConfigurationLoad(task);
    if (!isCancellation(failure)) {
        loadStaleConfigurationAgain(lifecycle);
    }
}

void VelmoraWidgetController::retryConfiguration() {
    const auto self = core_->shared_from_this();
    if (core_->destroyed_ || !core_->isOpen_ || !core_->isForeground_ ||
        core_->navigation_.configurationLoaded) {
        return;
    }
    core_->loadConfigurationIfNeeded(); // a load already running is left to finish
}

void detail::WidgetControllerCore::clearConfigurationFailure() {
    if (!navigation_.configurationError) {
        return;
    }
    if (error_ == navigation_.configurationError) {
        setError(std::nullopt);
    }
    publish(VelmoraWidgetProperty::configurationError, navigation_.configurationError,
            std::optional<VelmoraError>());
}

void detail::WidgetControllerCore::showHomeUntilConfigured() {
    // A first screen that waits for the configuration would otherwise keep the panel on its
    // placeholder for good; home tells the visitor what failed. A screen already chosen stays.
    // The host's wish stays pending, so a later load still honours it unless the visitor chose
    // a screen meanwhile.
    if (navigation_.isInitialNavigationResolved) {
        return;
    }
    if (!navigation_.initialScreenResolved) {
        publish(VelmoraWidgetProperty::screen, navigation_.screen, VelmoraWidgetViewMode::home);
    }
    publish(VelmoraWidgetProperty::isInitialNavigationResolved,
            navigation_.isInitialNavigationResolved, true);
}

void detail::WidgetControllerCore::loadStaleConfigurationAgain(std::int64_t lifecycle) {
    // Closing, backgrounding and destroying make a load stale too, but the next opening asks
    // again by itself; a send, a retry or a reconciliation leaves nobody to ask.
    if (lifecycleGeneration_ == lifecycle || destroyed_ || !isOpen_ || !isForeground_ ||
        navigation_.configurationLoaded) {
        return;
    }
    if (conversation_.mutationInFlight) {
        navigation_.configurationLoadWanted =
            true; // asked again by the send's or retry's finishing step
        return;
    }
    loadConfigurationIfNeeded();
}

void detail::WidgetControllerCore::releaseConfigurationLoad(const VelmoraMainTask& task) {
    // A load made stale by other work (a send, a retry, a reconciliation) still hands its field
    // back; one whose field now holds a newer load leaves that load alone.
    if (navigation_.configurationTask != task) {
        return;
    }
    publish(VelmoraWidgetProperty::isLoadingConfiguration, navigation_.isLoadingConfiguration,
            false);
    navigation_.configurationTask.reset();
}

void detail::WidgetControllerCore::loadPublishedConfigurationState() {
    if (destroyed_ || navigation_.publishedStateTask) {
        return;
    }
    const std::int64_t published = navigation_.publishedStateGeneration;
    navigation_.publishedStateTask = startTask([weak = weak_from_this(), published] {
        return detail::whileControllerLives(
            weak, &detail::WidgetControllerCore::runPublishedStateLoad, published);
    });
}

asio::awaitable<void> detail::WidgetControllerCore::runPublishedStateLoad(std::int64_t published) {
    try {
        auto availability = co_await client_->currentWidgetAvailability();
        auto navigation = co_await client_->currentWidgetNavigation();
        auto workspaceName = co_await client_->currentWidgetWorkspacePublicName();
        if (navigation_.publishedStateGeneration == published && !destroyed_ && isOpen_ &&
            isForeground_) {
            if (navigation) {
                owner().prepareNavigation(*navigation);
            }
            publish(VelmoraWidgetProperty::availability, navigation_.availability,
                    std::move(availability));
            publish(VelmoraWidgetProperty::workspacePublicName, navigation_.workspacePublicName,
                    std::move(workspaceName));
            navigation_.publishedStateLoaded = true;
            reconcileInitialScreen();
        }
    } catch (...) {
        // The readers do not fail; a cancelled read publishes nothing.
    }
    if (navigation_.publishedStateGeneration == published) {
        navigation_.publishedStateTask.reset();
    }
}

} // namespace velmora
