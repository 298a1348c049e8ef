#include "controller/controller_errors.hpp"
#include "controller/controller_tasks.hpp"

#include <algorithm>

// The help content is fetched once per controller, while the widget is open and in the
// foreground; only the user's retry fetches it again. The same load opens a help screen or an
// article that was asked for before the content was there.

namespace velmora {

namespace asio = boost::asio;

void detail::ControllerHelp::loadWidgetContentIfNeeded(bool force) {
    if (core_.destroyed() || !core_.isOpen() || !core_.isForeground() || contentTask) {
        return;
    }
    if (!force && content.snapshot) {
        // Already loaded: only a pending help screen is left to show.
        if (navigation_.pendingScreen == VelmoraWidgetViewMode::help && navigation_.helpAvailable) {
            core_.publish(VelmoraWidgetProperty::screen, navigation_.screen,
                          VelmoraWidgetViewMode::help);
            navigation_.pendingScreen.reset();
            navigation_.initialScreenResolved = true;
            core_.publish(VelmoraWidgetProperty::isInitialNavigationResolved,
                          navigation_.isInitialNavigationResolved, true);
        }
        return;
    }
    const std::int64_t generation = ++this->generation;
    core_.publish(VelmoraWidgetProperty::content, content,
                  VelmoraWidgetContentState(content.snapshot, true, std::nullopt));
    contentTask = core_.startTask([weak = core_.weakFor(*this), generation] {
        return detail::whilePartLives(weak, &detail::ControllerHelp::runContentLoad, generation);
    });
}

asio::awaitable<void> detail::ControllerHelp::runContentLoad(std::int64_t generation) {
    std::exception_ptr failure;
    try {
        auto loaded = co_await core_.client()->loadWidgetContent();
        if (this->generation == generation && !core_.destroyed() && core_.isOpen() &&
            core_.isForeground()) {
            core_.publish(VelmoraWidgetProperty::content, this->content,
                          VelmoraWidgetContentState(std::move(loaded), false, std::nullopt));
            core_.publish(VelmoraWidgetProperty::helpError, helpError,
                          std::optional<VelmoraError>());
            if (navigation_.pendingArticleID) {
                const auto articleID = *navigation_.pendingArticleID;
                const auto& faq = this->content.snapshot->behavior.faq;
                const bool published = std::any_of(faq.begin(), faq.end(), [&](const auto& entry) {
                    return entry.id == articleID;
                });
                navigation_.pendingArticleID.reset();
                if (published) {
                    core_.publish(VelmoraWidgetProperty::activeFAQID, activeFAQID,
                                  std::optional(articleID));
                } else {
                    const VelmoraError missing(VelmoraErrorCode::fieldInvalid, std::nullopt,
                                               std::nullopt,
                                               "The requested help article is not published.");
                    core_.publish(VelmoraWidgetProperty::helpError, helpError,
                                  std::optional(missing));
                    core_.setError(missing);
                }
                core_.publish(VelmoraWidgetProperty::screen, navigation_.screen,
                              VelmoraWidgetViewMode::help);
                navigation_.pendingScreen.reset();
            } else if (navigation_.pendingScreen == VelmoraWidgetViewMode::help) {
                core_.publish(VelmoraWidgetProperty::screen, navigation_.screen,
                              navigation_.helpAvailable ? VelmoraWidgetViewMode::help
                                                        : VelmoraWidgetViewMode::home);
                navigation_.pendingScreen.reset();
            }
            if (!navigation_.pendingScreen) {
                navigation_.initialScreenResolved = true;
                core_.publish(VelmoraWidgetProperty::isInitialNavigationResolved,
                              navigation_.isInitialNavigationResolved, true);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && !isCancellation(failure) && this->generation == generation &&
        !core_.destroyed()) {
        core_.publish(VelmoraWidgetProperty::content, this->content,
                      VelmoraWidgetContentState(
                          this->content.snapshot, false,
                          detail::publishedError(failure, "Widget content could not be loaded.")));
        if (navigation_.pendingScreen == VelmoraWidgetViewMode::help) {
            core_.publish(VelmoraWidgetProperty::screen, navigation_.screen,
                          navigation_.helpAvailable ? VelmoraWidgetViewMode::help
                                                    : VelmoraWidgetViewMode::home);
            navigation_.pendingScreen.reset();
            navigation_.initialScreenResolved = true;
            core_.publish(VelmoraWidgetProperty::isInitialNavigationResolved,
                          navigation_.isInitialNavigationResolved, true);
        }
    }
    if (this->generation == generation) {
        contentTask.reset();
    }
}

void VelmoraWidgetController::retryContent() {
    const auto self = core_->shared_from_this();
    if (core_->destroyed_ || !core_->isOpen_ || !core_->isForeground_) {
        return;
    }
    core_->publish(VelmoraWidgetProperty::helpError, core_->help().helpError,
                   std::optional<VelmoraError>());
    core_->publish(VelmoraWidgetProperty::content, core_->help().content,
                   VelmoraWidgetContentState(core_->help().content.snapshot, false, std::nullopt));
    core_->help().loadWidgetContentIfNeeded(true);
}

} // namespace velmora
