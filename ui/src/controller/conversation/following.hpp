#pragma once

#include "velmora/error.hpp"
#include "velmora/models.hpp"
#include "velmora/ui/main_task.hpp"
#include "velmora/ui/widget_clock.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <optional>

namespace velmora::detail {

class ControllerFacilities;
class ControllerDrafts;
class ControllerConversation;

/// Following the conversation (`following.cpp`). The client has no push channel: while the
/// widget is open and in the foreground and shows a conversation, whatever its support state,
/// the conversation is read again, first after the client's poll interval, then less and less
/// often, up to every 30 seconds. Never while another read of it runs. It also keeps which error
/// a reply, or the next read that works, ends. Part of the conversation, which owns it; it reads
/// of the conversation only whether it shows one and whether another read runs, and of the
/// drafts whether a message waits to be sent.
class ConversationFollowing {
public:
    ConversationFollowing(ControllerFacilities& core, ControllerDrafts& drafts,
                          ControllerConversation& conversation)
        : core_(core), drafts_(drafts), conversation_(conversation) {}
    /// Cancels the loop.
    ~ConversationFollowing();
    ConversationFollowing(const ConversationFollowing&) = delete;
    ConversationFollowing& operator=(const ConversationFollowing&) = delete;

    /// Starts following when the visitor watches a conversation and nothing follows yet.
    void followIfWanted();
    /// Something new arrived or the visitor acted: the next read comes after the short interval.
    void followSooner();
    void stop();

    /// A follow read is running: its loading state is not shown (the visitor did not ask).
    bool reading() const { return reading_; }
    /// What the snapshot being published brings that the one before did not.
    void noteSnapshotNews(const VelmoraSnapshot* before, const VelmoraSnapshot& after);
    /// `error`, when it is the one shown, reported a reply that did not come or a failed read:
    /// the next reply ends it.
    void noteErrorAReplyEnds(const VelmoraError& error);
    /// A read of the conversation failed with `error`: the next reply, or the next read that
    /// works, ends it (its event may come after the reader heard of it).
    void noteFailedRead(VelmoraError error);
    /// Whether `error` is what the last read failed with.
    bool isFailedRead(const VelmoraError& error) const { return lastFailedRead_ == error; }
    /// The session was reset: no reply ends an error of the old one.
    void forgetReplyError() { replyError_.reset(); }

private:
    bool wanted() const;
    VelmoraWidgetClock::Duration shortInterval() const;
    static boost::asio::awaitable<void> run(std::weak_ptr<ConversationFollowing> weak,
                                            std::int64_t generation);
    /// A reply arrived: the error it answers goes.
    void endErrorAnsweredByReply();
    /// A follow read worked: the error of the read that failed before it goes.
    void endErrorOfFailedRead();

    ControllerFacilities& core_;
    ControllerDrafts& drafts_;
    ControllerConversation& conversation_;

    std::optional<VelmoraMainTask> task_;
    /// Moves on whenever following stops or starts over, so a stale loop ends when it wakes.
    std::int64_t generation_ = 0;
    VelmoraWidgetClock::Duration interval_{};
    /// When the sleeping loop reads next; absent while it reads.
    std::optional<Date> dueAt_;
    /// Counts news and visitor actions, so a read can tell whether any came while it ran.
    std::int64_t news_ = 0;
    bool reading_ = false;
    /// The error shown because a reply did not come in time or a read of the delivered
    /// conversation failed: the next reply ends it.
    std::optional<VelmoraError> replyError_;
    /// What the last read of the reconciliation or the loop failed with, if it failed: the next
    /// read that works ends its error (and its event may come after the loop heard of it).
    std::optional<VelmoraError> lastFailedRead_;
};

} // namespace velmora::detail
