/*
 * Runs the help content load as a task tagged with a generation number. Starting a load publishes
 * a loading state, and the coroutine publishes the snapshot or an error only while its generation
 * is still current; stopping or restarting moves the generation on so late results are dropped.
 * After a successful load, openRequestedHelp settles what the navigation asked for, or marks it as
 * waiting until navigationArrived is called. A retry clears the errors before forcing a new load.
 */
#include "controller/controller_errors.hpp"
#include "controller/controller_tasks.hpp"
#include "controller/work_stop.hpp"

#include <algorithm>
#include <utility>

// The help content is fetched once per controller, while the widget is open and in the
// foreground; only the user's retry fetches it again. The same load opens a help screen or an
// article that was asked for before the content was there.

namespace velmora {

namespace asio = boost::asio;

void detail::ControllerHelp::loadWidgetContentIfNeeded(bool force) {
    // Nothing starts while the core is destroyed, closed or in the background, or while a load is
    // already running.
    if (core_.destroyed() || !core_.isOpen() || !core_.isForeground() || contentTask_) {
        return;
    }
    if (!force && published_.content.snapshot) {
        // Already loaded: only a pending help screen is left to show.
        if (navigation_.helpIsRequested() && navigation_.published().helpAvailable) {
            navigation_.showRequestedScreen(VelmoraWidgetViewMode::help);
            navigation_.settleInitialScreen();
        }
        return;
    }
    // Each load takes a fresh generation: with generation_ at 3 this load is 4, and a later stop
    // or load moves generation_ on, so this load's results no longer match.
    const std::int64_t generation = ++generation_;
    // Keeps any snapshot already shown, marks it as loading and drops the previous content error.
    core_.publish(VelmoraWidgetProperty::content, published_.content,
                  VelmoraWidgetContentState(published_.content.snapshot, true, std::nullopt));
    // The task reaches the help part only through a weak handle, so the load runs only while the
    // part lives.
    contentTask_ = core_.startTask([weak = core_.weakFor(*this), generation] {
        return detail::whilePartLives(weak, &detail::ControllerHelp::runContentLoad, generation);
    });
}

asio::awaitable<void> detail::ControllerHelp::runContentLoad(std::int64_t generation) {
    std::exception_ptr failure;
    try {
        auto loaded = co_await core_.client()->loadWidgetContent();
        // A result is used only by the current generation and only while the widget is still open
        // and in the foreground; otherwise it is dropped without a trace.
        if (generation_ == generation && !core_.destroyed() && core_.isOpen() &&
            core_.isForeground()) {
            core_.publish(VelmoraWidgetProperty::content, published_.content,
                          VelmoraWidgetContentState(std::move(loaded), false, std::nullopt));
            core_.publish(VelmoraWidgetProperty::helpError, published_.helpError,
                          std::optional<VelmoraError>());
            // Needs the snapshot just published, which openRequestedHelp dereferences when an
            // article was asked for.
            openRequestedHelp();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Cancellations and failures of a superseded load publish nothing. A failure keeps the old
    // snapshot and adds an error with a fallback message.
    if (failure && !isCancellation(failure) && generation_ == generation && !core_.destroyed()) {
        core_.publish(VelmoraWidgetProperty::content, published_.content,
                      VelmoraWidgetContentState(
                          published_.content.snapshot, false,
                          detail::publishedError(failure, "Widget content could not be loaded.")));
        // Whether help shows is the navigation's to say: without one, the request waits for it.
        if (navigation_.helpIsRequested() && navigation_.published().navigationReady) {
            // Even without content, a failed load still shows help when the navigation offers it;
            // otherwise it falls back to home.
            navigation_.showRequestedScreen(navigation_.published().helpAvailable
                                                ? VelmoraWidgetViewMode::help
                                                : VelmoraWidgetViewMode::home);
            navigation_.settleInitialScreen();
        }
    }
    // Only the current load clears the task slot, so a superseded one leaves a newer load's task
    // alone.
    if (generation_ == generation) {
        contentTask_.reset();
    }
}

void detail::ControllerHelp::navigationArrived() {
    // The waiting flag is cleared in every case, but the request is opened only when a snapshot is
    // loaded.
    if (std::exchange(helpWaitsForNavigation_, false) && published_.content.snapshot) {
        openRequestedHelp();
    }
}

void detail::ControllerHelp::openRequestedHelp() {
    // The navigation gates only real requests; when neither help nor an article is asked for,
    // these checks are skipped.
    if (navigation_.helpIsRequested() || navigation_.articleIsRequested()) {
        // The content often comes before the navigation: what was asked for waits for it, and
        // only a navigation that offers help shows an article.
        if (!navigation_.published().navigationReady) {
            // Remembered so that navigationArrived can finish opening once the navigation is
            // ready.
            helpWaitsForNavigation_ = true;
            return;
        }
        if (navigation_.articleIsRequested() && !navigation_.published().helpAvailable) {
            navigation_.rejectUnavailableHelpNavigation();
            return;
        }
    }
    // Taking the article consumes the request. A listed article becomes the open answer in the
    // content's spelling, an unlisted one is refused with an error, and in both cases the help
    // screen is asked for.
    if (const auto articleID = navigation_.takeRequestedArticle()) {
        if (auto listed = listedArticle(*published_.content.snapshot, *articleID)) {
            core_.publish(VelmoraWidgetProperty::activeFAQID, published_.activeFAQID,
                          std::move(listed));
        } else {
            refuse(VelmoraError(VelmoraErrorCode::fieldInvalid,
                                "The requested help article is not published."));
        }
        navigation_.showRequestedScreen(VelmoraWidgetViewMode::help);
    } else if (navigation_.helpIsRequested()) {
        navigation_.showRequestedScreen(navigation_.published().helpAvailable
                                            ? VelmoraWidgetViewMode::help
                                            : VelmoraWidgetViewMode::home);
    }
    // The initial screen is settled only once no screen request is left pending.
    if (!navigation_.screenIsRequested()) {
        navigation_.settleInitialScreen();
    }
}

void VelmoraWidgetController::retryContent() {
    // Keeps the core alive for the whole call, as the other public entry points do.
    const auto self = core_->shared_from_this();
    if (core_->destroyed() || !core_->isOpen() || !core_->isForeground()) {
        return;
    }
    core_->help().retryContentLoad();
}

// Clears the help error and the content error while keeping the snapshot, then forces a load. The
// forced load skips the already-loaded check but still needs an open, foreground widget with no
// load running.
void detail::ControllerHelp::retryContentLoad() {
    core_.publish(VelmoraWidgetProperty::helpError, published_.helpError,
                  std::optional<VelmoraError>());
    core_.publish(VelmoraWidgetProperty::content, published_.content,
                  VelmoraWidgetContentState(published_.content.snapshot, false, std::nullopt));
    loadWidgetContentIfNeeded(true);
}

void detail::ControllerHelp::stopContentLoad() {
    detail::cancelAndClear({&contentTask_});
    // Moving the generation on makes a load that is still finishing discard its result and leave
    // the task slot alone.
    ++generation_;
    // Only a loading state is rewritten; the snapshot and any error stay as they are.
    if (published_.content.isLoading) {
        core_.publish(VelmoraWidgetProperty::content, published_.content,
                      VelmoraWidgetContentState(published_.content.snapshot, false,
                                                published_.content.error));
    }
}

} // namespace velmora
