#pragma once

#include "velmora/error.hpp"
#include "velmora/models.hpp"
#include "velmora/pending_attachment_files.hpp"
#include "velmora/ui/widget_draft_store.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::detail {

class ControllerFacilities;
class ControllerDrafts;
class ControllerActions;
class ControllerConversation;

/// Sending one message: the route it takes to the client (`sending.cpp`), finishing what the
/// client stored of a message with files (`stored_files.cpp`), and what the message leaves once
/// delivered or failed (`send_outcome.cpp`, the one place that decides what a failed send
/// keeps). Part of the conversation, which owns it and holds the one mutation slot a send runs
/// in; besides the core's facilities it uses the drafts (what a send takes, keeps and gives
/// back) and the actions (a file that was not sent is told beside the composer).
class ConversationSending {
public:
    ConversationSending(ControllerFacilities& core, ControllerDrafts& drafts,
                        ControllerActions& actions, ControllerConversation& conversation)
        : core_(core), drafts_(drafts), actions_(actions), conversation_(conversation) {}
    ConversationSending(const ConversationSending&) = delete;
    ConversationSending& operator=(const ConversationSending&) = delete;

    /// Takes the message out of the composer, stores it with its key and starts its task in the
    /// conversation's mutation slot. `resumed`: the send a move to the background cut short
    /// goes on; what the visitor typed or help put into the composer meanwhile stays there.
    void start(bool resumed);

private:
    struct Plan;
    enum class Route { recovery, start, message };
    /// What a failed send keeps: nothing (the composer has it back), the message pending under
    /// its key, or the message as delivered.
    enum class Keeps { nothing, message, delivered };

    boost::asio::awaitable<void> run(Plan plan);
    /// The route taken, or nothing when the send ended on the way (drafts discarded, or a
    /// failure after delivery already handled).
    boost::asio::awaitable<std::optional<Route>> deliver(Plan& plan);
    boost::asio::awaitable<void> sendIntoSession(Plan& plan, const VelmoraSession& session);
    /// A message with files whose send the client keeps stored is finished by the client under
    /// its key, never sent anew (`stored_files.cpp`); another message's stored files are
    /// finished before this one goes. Answers whether this message is delivered so.
    boost::asio::awaitable<bool> finishStoredFiles(Plan& plan, bool hasSession);
    /// Whether the files the client keeps are this message's: stored under its key.
    static bool isThisMessages(const Plan& plan, const VelmoraPendingAttachmentFiles& kept);

    // What the send leaves (`send_outcome.cpp`).
    /// The message is with the service: nothing of it stays pending, open widget or not.
    void settleDelivery(const Plan& plan, Route route);
    /// Waits for the assistant's reply while the widget is still open and in the foreground.
    boost::asio::awaitable<void> awaitReply(const Plan& plan);
    /// A send cut short by a close, a move to the background or a discarded draft.
    boost::asio::awaitable<void> settleCancelledSend(const Plan& plan);
    /// A send that failed: what it keeps follows from how far the client says it got, and from
    /// nothing the widget reads afterwards.
    boost::asio::awaitable<void> settleFailure(const Plan& plan, std::exception_ptr failure);
    /// The message is not with the service: its text goes back to the composer, kept under its
    /// key (`keep`) or given back for a new send with a new key.
    void failDelivery(const Plan& plan, const VelmoraError& error, bool keep);
    /// The one rule for what a failed send keeps.
    static Keeps whatAFailedSendKeeps(const Plan& plan, const VelmoraError& error);
    /// What failed after the service took the message (the conversation's read, the wait for
    /// the reply, its files): the message stays shown and the error with it; a cancellation
    /// shows nothing.
    boost::asio::awaitable<void> failAfterDelivery(const Plan& plan, std::exception_ptr failure);
    /// The message went, but the files of an earlier one the client kept did not: their error
    /// is shown again (and the files given up named), not dropped by the send.
    void showEarlierFilesFailure(const Plan& plan);
    void tidyAfterDelivery(const Plan& plan);
    /// The conversation the client holds already answers the visitor's last message.
    boost::asio::awaitable<bool> replyIsAlreadyThere();
    /// A delivered message whose conversation could not be read stays on screen: from the last
    /// snapshot when it holds it, or else added to it (or to an empty one) from what was sent.
    boost::asio::awaitable<void> keepDeliveredMessageShown(const Plan& plan);
    /// Neither closed, backgrounded, reset nor destroyed since the send started.
    bool mayPublish(const Plan& plan) const;

    ControllerFacilities& core_;
    ControllerDrafts& drafts_;
    ControllerActions& actions_;
    ControllerConversation& conversation_;
};

/// Which files of a delivered message the client gave up (`error`'s `unsentFiles`), in the
/// visitor's words in `locale`, as the composer's band says it; `error`'s code and status, its
/// message and detail as the detail.
VelmoraError filesNotSent(const VelmoraError& error, std::string_view locale);

/// What one send carries from its start to its end.
struct ConversationSending::Plan {
    std::int64_t mutation = 0;                       // this send's mutation generation
    std::int64_t drafts = 0;                         // draft generation when it started
    std::int64_t lifecycle = 0;                      // lifecycle generation after its increase
    std::vector<VelmoraAttachmentDraft> attachments; // the composer's files at the call
    bool reusesPending = false;                      // an earlier send's message is sent again
    bool firstMayHaveGone = false;                   // it went to the client before
    bool wentOut = false;                            // this send handed it to the client
    VelmoraWidgetDraftState first;                   // the pending first draft in use
    std::string text;                                // the text to send
    std::string shownSession;                        // the conversation shown when the send began
    std::size_t shownMessages = 0;                   // how many messages it held
    bool keepsComposer = false; // text put into the composer before this send stays there
    // Set while the session itself is being brought about: a cancellation there restores the
    // message into the closed widget's composer.
    bool startingSession = false;
    // The files go to a message the service accepted earlier, outside any send the client
    // stored: the widget alone keeps them to upload again.
    bool uploadsToAccepted = false;
    // The files of an earlier message, which go first, could not be finished: what failed is
    // theirs, and this message did not go.
    bool earlierFilesFailed = false;
    // For a message without files, which goes all the same: how finishing the earlier message's
    // files failed, shown once the message has gone.
    std::optional<VelmoraError> earlierFiles;
};

} // namespace velmora::detail
