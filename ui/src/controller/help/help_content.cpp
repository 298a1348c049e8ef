#include "controller/controller_errors.hpp"
#include "controller/controller_tasks.hpp"

#include <algorithm>

// The help content is fetched once per controller, while the widget is open and in the
// foreground; only the user's retry fetches it again. The same load opens a help screen or an
// article that was asked for before the content was there.

namespace velmora {

namespace asio = boost::asio;

void detail::WidgetControllerCore::loadWidgetContentIfNeeded(bool force) {
    if (destroyed_ || !isOpen_ || !isForeground_ || help_.contentTask) {
        return;
    }
    if (!force && help_.content.snapshot) {
        // Already loaded: only a pending help screen is left to show.
        if (navigation_.pendingScreen == VelmoraWidgetViewMode::help && navigation_.helpAvailable) {
            publish(VelmoraWidgetProperty::screen, navigation_.screen, VelmoraWidgetViewMode::help);
            navigation_.pendingScreen.reset();
            navigation_.initialScreenResolved = true;
            publish(VelmoraWidgetProperty::isInitialNavigationResolved,
                    navigation_.isInitialNavigationResolved, true);
        }
        return;
    }
    const std::int64_t generation = ++help_.generation;
    publish(VelmoraWidgetProperty::content, help_.content,
            VelmoraWidgetContentState(help_.content.snapshot, true, std::nullopt));
    help_.contentTask = startTask([weak = weak_from_this(), generation] {
        return detail::whileControllerLives(weak, &detail::WidgetControllerCore::runContentLoad,
                                            generation);
    });
}

asio::awaitable<void> detail::WidgetControllerCore::runContentLoad(std::int64_t generation) {
    std::exception_ptr failure;
    try {
        auto loaded = co_await client_->loadWidgetContent();
        if (help_.generation == generation && !destroyed_ && isOpen_ && isForeground_) {
            publish(VelmoraWidgetProperty::content, help_.content,
                    VelmoraWidgetContentState(std::move(loaded), false, std::nullopt));
            publish(VelmoraWidgetProperty::helpError, help_.helpError,
                    std::optional<VelmoraError>());
            if (navigation_.pendingArticleID) {
                const auto articleID = *navigation_.pendingArticleID;
                const auto& faq = help_.content.snapshot->behavior.faq;
                const bool published = std::any_of(faq.begin(), faq.end(), [&](const auto& entry) {
                    return entry.id == articleID;
                });
                navigation_.pendingArticleID.reset();
                if (published) {
                    publish(VelmoraWidgetProperty::activeFAQID, help_.activeFAQID,
                            std::optional(articleID));
                } else {
                    const VelmoraError missing(VelmoraErrorCode::fieldInvalid, std::nullopt,
                                               std::nullopt,
                                               "The requested help article is not published.");
                    publish(VelmoraWidgetProperty::helpError, help_.helpError,
                            std::optional(missing));
                    setError(missing);
                }
                publish(VelmoraWidgetProperty::screen, navigation_.screen,
                        VelmoraWidgetViewMode::help);
                navigation_.pendingScreen.reset();
            } else if (navigation_.pendingScreen == VelmoraWidgetViewMode::help) {
                publish(VelmoraWidgetProperty::screen, navigation_.screen,
                        navigation_.helpAvailable ? VelmoraWidgetViewMode::help
                                                  : VelmoraWidgetViewMode::home);
                navigation_.pendingScreen.reset();
            }
            if (!navigation_.pendingScreen) {
                navigation_.initialScreenResolved = true;
                publish(VelmoraWidgetProperty::isInitialNavigationResolved,
                        navigation_.isInitialNavigationResolved, true);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && !isCancellation(failure) && help_.generation == generation && !destroyed_) {
        publish(VelmoraWidgetProperty::content, help_.content,
                VelmoraWidgetContentState(
                    help_.content.snapshot, false,
                    detail::publishedError(failure, "Widget content could not be loaded.")));
        if (navigation_.pendingScreen == VelmoraWidgetViewMode::help) {
            publish(VelmoraWidgetProperty::screen, navigation_.screen,
                    navigation_.helpAvailable ? VelmoraWidgetViewMode::help
                                              : VelmoraWidgetViewMode::home);
            navigation_.pendingScreen.reset();
            navigation_.initialScreenResolved = true;
            publish(VelmoraWidgetProperty::isInitialNavigationResolved,
                    navigation_.isInitialNavigationResolved, true);
        }
    }
    if (help_.generation == generation) {
        help_.contentTask.reset();
    }
}

void VelmoraWidgetController::retryContent() {
    const auto self = core_->shared_from_this();
    if (core_->destroyed_ || !core_->isOpen_ || !core_->isForeground_) {
        return;
    }
    core_->publish(VelmoraWidgetProperty::helpError, core_->help_.helpError,
                   std::optional<VelmoraError>());
    core_->publish(VelmoraWidgetProperty::content, core_->help_.content,
                   VelmoraWidgetContentState(core_->help_.content.snapshot, false, std::nullopt));
    core_->loadWidgetContentIfNeeded(true);
}

} // namespace velmora
