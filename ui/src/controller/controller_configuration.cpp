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
    if (!configurationLoaded_) {
        if (configurationTask_) {
            return; // one configuration load at a time
        }
        publish(VelmoraWidgetProperty::isLoadingConfiguration, isLoadingConfiguration_, true);
        clearConfigurationFailure();
        const std::int64_t lifecycle = lifecycleGeneration_;
        configurationTask_ =
            startOwnedTask([weak = weak_from_this(), lifecycle](VelmoraMainTask task) {
                return detail::whileControllerLives(
                    weak, &detail::WidgetControllerCore::runConfigurationLoad, lifecycle, task);
            });
        return;
    }
    if (!destroyed_ && !publishedStateTask_) {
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
        configurationLoaded_ = true;
        prepareNavigation(*navigation);
        publish(VelmoraWidgetProperty::availability, availability_, std::move(availability));
        publish(VelmoraWidgetProperty::workspacePublicName, workspacePublicName_,
                std::move(workspaceName));
        publishedStateLoaded_ = true;
        reconcileInitialScreen();
        prepareVoiceCapabilityIfNeeded();
        releaseConfigurationLoad(task);
        reconcileIfNeeded();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!isCancellation(failure) && configurationLoadIsCurrent(lifecycle)) {
        auto published = detail::publishedError(failure, "Velmora widget configuration failed.");
        publish(VelmoraWidgetProperty::configurationError, configurationError_,
                std::optional(published));
        setError(std::move(published));
        showHomeUntilConfigured();
    }
    releaseConfigurationLoad(task);
    if (!isCancellation(failure)) {
        loadStaleConfigurationAgain(lifecycle);
    }
}

void detail::WidgetControllerCore::retryConfiguration() {
    const auto self = shared_from_this();
    if (destroyed_ || !isOpen_ || !isForeground_ || configurationLoaded_) {
        return;
    }
    loadConfigurationIfNeeded(); // a load already running is left to finish
}

void detail::WidgetControllerCore::clearConfigurationFailure() {
    if (!configurationError_) {
        return;
    }
    if (error_ == configurationError_) {
        setError(std::nullopt);
    }
    publish(VelmoraWidgetProperty::configurationError, configurationError_,
            std::optional<VelmoraError>());
}

void detail::WidgetControllerCore::showHomeUntilConfigured() {
    // A first screen that waits for the configuration would otherwise keep the panel on its
    // placeholder for good; home tells the visitor what failed. A screen already chosen stays.
    // The host's wish stays pending, so a later load still honours it unless the visitor chose
    // a screen meanwhile.
    if (isInitialNavigationResolved_) {
        return;
    }
    if (!initialScreenResolved_) {
        publish(VelmoraWidgetProperty::screen, screen_, VelmoraWidgetViewMode::home);
    }
    publish(VelmoraWidgetProperty::isInitialNavigationResolved, isInitialNavigationResolved_, true);
}

void detail::WidgetControllerCore::loadStaleConfigurationAgain(std::int64_t lifecycle) {
    // Closing, backgrounding and destroying make a load stale too, but the next opening asks
    // again by itself; a send, a retry or a reconciliation leaves nobody to ask.
    if (lifecycleGeneration_ == lifecycle || destroyed_ || !isOpen_ || !isForeground_ ||
        configurationLoaded_) {
        return;
    }
    if (mutationInFlight_) {
        configurationLoadWanted_ = true; // asked again by the send's or retry's finishing step
        return;
    }
    loadConfigurationIfNeeded();
}

void detail::WidgetControllerCore::releaseConfigurationLoad(const VelmoraMainTask& task) {
    // A load made stale by other work (a send, a retry, a reconciliation) still hands its field
    // back; one whose field now holds a newer load leaves that load alone.
    if (configurationTask_ != task) {
        return;
    }
    publish(VelmoraWidgetProperty::isLoadingConfiguration, isLoadingConfiguration_, false);
    configurationTask_.reset();
}

void detail::WidgetControllerCore::loadPublishedConfigurationState() {
    if (destroyed_ || publishedStateTask_) {
        return;
    }
    const std::int64_t published = publishedStateGeneration_;
    publishedStateTask_ = startTask([weak = weak_from_this(), published] {
        return detail::whileControllerLives(
            weak, &detail::WidgetControllerCore::runPublishedStateLoad, published);
    });
}

asio::awaitable<void> detail::WidgetControllerCore::runPublishedStateLoad(std::int64_t published) {
    try {
        auto availability = co_await client_->currentWidgetAvailability();
        auto navigation = co_await client_->currentWidgetNavigation();
        auto workspaceName = co_await client_->currentWidgetWorkspacePublicName();
        if (publishedStateGeneration_ == published && !destroyed_ && isOpen_ && isForeground_) {
            if (navigation) {
                prepareNavigation(*navigation);
            }
            publish(VelmoraWidgetProperty::availability, availability_, std::move(availability));
            publish(VelmoraWidgetProperty::workspacePublicName, workspacePublicName_,
                    std::move(workspaceName));
            publishedStateLoaded_ = true;
            reconcileInitialScreen();
        }
    } catch (...) {
        // The readers do not fail; a cancelled read publishes nothing.
    }
    if (publishedStateGeneration_ == published) {
        publishedStateTask_.reset();
    }
}

} // namespace velmora
