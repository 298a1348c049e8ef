#include "controller/controller_errors.hpp"
#include "controller/widget_controller_core.hpp"
#include "controller/work_stop.hpp"

#include <algorithm>
#include <chrono>

// Replies reach the client only when it reads the conversation again. After a send the wait for
// the assistant reads it; once the conversation is handed to a person, or the wait ran out, no
// one would. So while the visitor watches, the conversation is read again now and then: first
// after the client's poll interval, then twice as long after each read that brought nothing,
// up to every 30 seconds; anything new, or the visitor acting, starts over at the short
// interval. One read at a time: the loop skips its turn while a send, a retry or the
// reconciliation reads.

namespace velmora {

namespace asio = boost::asio;
using Duration = VelmoraWidgetClock::Duration;

namespace {

constexpr Duration kLongestFollowInterval = std::chrono::seconds(30);

bool isReply(const VelmoraMessage& message) {
    return message.authorKind == "ai" || message.authorKind == "teammate";
}

} // namespace

bool detail::ControllerConversation::followWanted() const {
    if (core_.destroyed() || !core_.isOpen() || !core_.isForeground() || sessionResetting_ ||
        !published_.snapshot) {
        return false;
    }
    const auto& support = published_.snapshot->value().support;
    return replyOverdue_ || (support && support->isHandedOver());
}

Duration detail::ControllerConversation::shortFollowInterval() const {
    // The client checks its own interval; a scripted one gets the same bounds.
    const double seconds = std::clamp(core_.client()->pollInterval(), 0.25, 30.0);
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
}

void detail::ControllerConversation::followIfWanted() {
    if (followTask_ || !followWanted()) {
        return;
    }
    followInterval_ = shortFollowInterval();
    const std::int64_t generation = ++followGeneration_;
    followTask_ = core_.startTask(
        [weak = core_.weakFor(*this), generation] { return runFollowing(weak, generation); });
}

void detail::ControllerConversation::followSooner() {
    ++followNews_;
    if (!followTask_) {
        followIfWanted();
        return;
    }
    const Duration interval = shortFollowInterval();
    followInterval_ = interval;
    // A loop that sleeps longer than the short interval starts over; one that reads takes the
    // short interval after its read.
    if (followDueAt_ && *followDueAt_ > core_.clock()->now() + interval) {
        stopFollowing();
        followIfWanted();
    }
}

void detail::ControllerConversation::stopFollowing() {
    ++followGeneration_;
    followDueAt_.reset();
    followReading_ = false;
    detail::cancelAndClear({&followTask_});
}

void detail::ControllerConversation::noteSnapshotNews(const VelmoraSnapshot* before,
                                                      const VelmoraSnapshot& after) {
    const std::size_t known = before ? before->messages.size() : 0;
    const bool news = !before || after.messages.size() != known ||
                      after.conversationRevision != before->conversationRevision ||
                      after.support != before->support;
    // Only what was appended is looked at, never the whole conversation.
    if (after.messages.size() > known &&
        std::any_of(after.messages.begin() + static_cast<std::ptrdiff_t>(known),
                    after.messages.end(), isReply)) {
        replyOverdue_ = false;
    }
    if (news) {
        followSooner();
    } else {
        followIfWanted();
    }
}

asio::awaitable<void>
detail::ControllerConversation::runFollowing(std::weak_ptr<ControllerConversation> weak,
                                             std::int64_t generation) {
    // Holds the controller only while it reads, never across a sleep: a host that lets the
    // widget go without closing it ends the loop at its next turn.
    for (;;) {
        std::shared_ptr<VelmoraWidgetClock> clock;
        Duration interval{};
        {
            const auto self = weak.lock();
            if (!self || self->followGeneration_ != generation) {
                co_return;
            }
            clock = self->core_.clock();
            interval = self->followInterval_;
            self->followDueAt_ = clock->now() + interval;
        }
        try {
            co_await clock->sleep(interval);
        } catch (...) {
            co_return; // stopped
        }
        const auto self = weak.lock();
        if (!self || self->followGeneration_ != generation) {
            co_return;
        }
        self->followDueAt_.reset();
        if (!self->followWanted()) {
            self->followTask_.reset();
            co_return;
        }
        if (self->published_.mutationInFlight || self->reconciliationTask_) {
            // Another read runs (a send's wait among them); the next turn comes soon after.
            self->followInterval_ = self->shortFollowInterval();
            continue;
        }
        const std::int64_t newsBefore = self->followNews_;
        std::exception_ptr failure;
        self->followReading_ = true;
        try {
            co_await self->core_.client()->refresh();
        } catch (...) {
            failure = std::current_exception();
        }
        if (self->followGeneration_ != generation) {
            co_return;
        }
        self->followReading_ = false;
        if (failure) {
            const auto error = detail::velmoraErrorOf(failure);
            if (isCancellation(failure) || (error && !detail::widgetMayRetry(*error))) {
                // Reading again would fail the same way (the client reports the failure
                // itself); the visitor's next action or opening starts over.
                self->followTask_.reset();
                co_return;
            }
        }
        const bool news = self->followNews_ != newsBefore;
        self->followInterval_ =
            news ? self->shortFollowInterval()
                 : std::min<Duration>(self->followInterval_ * 2, kLongestFollowInterval);
    }
}

} // namespace velmora
