#include "controller/conversation/following.hpp"

#include "controller/controller_errors.hpp"
#include "controller/widget_controller_core.hpp"
#include "controller/work_stop.hpp"

#include <algorithm>
#include <chrono>
#include <vector>

// Replies reach the client only when it reads the conversation again. After a send the wait for
// the assistant reads it for a while; a teammate may write at any time after, whatever the
// support state said when it was last read (the service may hand an answered conversation
// over on its own). So while the visitor watches a conversation, it is read again now and
// then: first after the client's poll interval, then twice as long after each read that
// brought nothing or failed, up to every 30 seconds; anything new, or the visitor acting,
// starts over at the short interval. A failed read never ends the loop: the conversation comes
// back by itself once the service answers again. One read at a time: the loop skips its turn
// while a send, a retry or the reconciliation reads.

namespace velmora {

namespace asio = boost::asio;
using Duration = VelmoraWidgetClock::Duration;

namespace {

constexpr Duration kLongestFollowInterval = std::chrono::seconds(30);

bool isReply(const VelmoraMessage& message) {
    return message.authorKind == "ai" || message.authorKind == "teammate";
}

bool isVisitors(const VelmoraMessage& message) {
    return message.direction == "outbound" || message.authorKind == "customer";
}

/// Whether `appended` (the messages a read added) ends with a reply to the visitor: a message
/// of the assistant or a teammate after the visitor's last one. Looks from the end and stops at
/// the first message of either side.
bool endsWithReply(std::vector<VelmoraMessage>::const_iterator begin,
                   std::vector<VelmoraMessage>::const_iterator end) {
    for (auto it = end; it != begin;) {
        --it;
        if (isReply(*it)) {
            return true;
        }
        if (isVisitors(*it)) {
            return false;
        }
    }
    return false;
}

} // namespace

detail::ConversationFollowing::~ConversationFollowing() {
    detail::cancelAndClear({&task_});
}

bool detail::ConversationFollowing::wanted() const {
    return !core_.destroyed() && core_.isOpen() && core_.isForeground() &&
           conversation_.showsConversation();
}

Duration detail::ConversationFollowing::shortInterval() const {
    // The client checks its own interval; a scripted one gets the same bounds.
    const double seconds = std::clamp(core_.client()->pollInterval(), 0.25, 30.0);
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
}

void detail::ConversationFollowing::followIfWanted() {
    if (task_ || !wanted()) {
        return;
    }
    interval_ = shortInterval();
    const std::int64_t generation = ++generation_;
    task_ = core_.startTask(
        [weak = core_.weakFor(*this), generation] { return run(weak, generation); });
}

void detail::ConversationFollowing::followSooner() {
    ++news_;
    if (!task_) {
        followIfWanted();
        return;
    }
    const Duration interval = shortInterval();
    interval_ = interval;
    // A loop that sleeps longer than the short interval starts over; one that reads takes the
    // short interval after its read.
    if (dueAt_ && *dueAt_ > core_.clock()->now() + interval) {
        stop();
        followIfWanted();
    }
}

void detail::ConversationFollowing::stop() {
    ++generation_;
    dueAt_.reset();
    reading_ = false;
    detail::cancelAndClear({&task_});
}

void detail::ConversationFollowing::noteSnapshotNews(const VelmoraSnapshot* before,
                                                     const VelmoraSnapshot& after) {
    const std::size_t known = before ? before->messages.size() : 0;
    const bool news = !before || after.messages.size() != known ||
                      after.conversationRevision != before->conversationRevision ||
                      after.support != before->support;
    // Only what was appended is looked at, from its end, never the whole conversation.
    if (after.messages.size() > known &&
        endsWithReply(after.messages.begin() + static_cast<std::ptrdiff_t>(known),
                      after.messages.end())) {
        endErrorAnsweredByReply();
    }
    if (news) {
        followSooner();
    } else {
        followIfWanted();
    }
}

void detail::ConversationFollowing::noteErrorAReplyEnds(const VelmoraError& error) {
    if (core_.error() == error) {
        replyError_ = error;
    }
}

void detail::ConversationFollowing::noteFailedRead(VelmoraError error) {
    noteErrorAReplyEnds(error);
    lastFailedRead_ = std::move(error);
}

void detail::ConversationFollowing::endErrorOfFailedRead() {
    // The read that failed worked this time: what it reported is over (an error about an
    // unsent message stays).
    if (lastFailedRead_ && core_.error() == lastFailedRead_ && !drafts_.startedMessage()) {
        conversation_.dismissError();
    }
    lastFailedRead_.reset();
}

void detail::ConversationFollowing::endErrorAnsweredByReply() {
    // An error about a message the service never took stays until that message goes out.
    if (replyError_ && core_.error() == replyError_ && !drafts_.startedMessage()) {
        conversation_.dismissError();
    }
    replyError_.reset();
}

asio::awaitable<void> detail::ConversationFollowing::run(std::weak_ptr<ConversationFollowing> weak,
                                                         std::int64_t generation) {
    // Holds the controller only while it reads, never across a sleep: a host that lets the
    // widget go without closing it ends the loop at its next turn.
    for (;;) {
        std::shared_ptr<VelmoraWidgetClock> clock;
        Duration interval{};
        {
            const auto self = weak.lock();
            if (!self || self->generation_ != generation) {
                co_return;
            }
            clock = self->core_.clock();
            interval = self->interval_;
            self->dueAt_ = clock->now() + interval;
        }
        try {
            co_await clock->sleep(interval);
        } catch (...) {
            co_return; // stopped
        }
        const auto self = weak.lock();
        if (!self || self->generation_ != generation) {
            co_return;
        }
        self->dueAt_.reset();
        if (!self->wanted()) {
            self->task_.reset();
            co_return;
        }
        if (self->conversation_.anotherReadRuns()) {
            // Another read runs (a send's wait among them); the next turn comes soon after.
            self->interval_ = self->shortInterval();
            continue;
        }
        const std::int64_t newsBefore = self->news_;
        std::exception_ptr failure;
        self->reading_ = true;
        try {
            co_await self->core_.client()->readConversation();
        } catch (...) {
            failure = std::current_exception();
        }
        if (self->generation_ != generation) {
            co_return;
        }
        self->reading_ = false;
        if (isCancellation(failure)) {
            self->task_.reset();
            co_return;
        }
        if (failure) {
            // The client reports the failure through its events, before or after this point.
            self->noteFailedRead(detail::publishedError(failure, "Velmora request failed."));
        } else {
            self->endErrorOfFailedRead();
        }
        // A failure (the client reports it itself) backs off like a read that brought nothing:
        // at most two reads a minute against a service that keeps failing.
        const bool news = !failure && self->news_ != newsBefore;
        self->interval_ = news ? self->shortInterval()
                               : std::min<Duration>(self->interval_ * 2, kLongestFollowInterval);
    }
}

} // namespace velmora
