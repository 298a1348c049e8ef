#include "controller/controller_errors.hpp"
#include "controller/conversation/sending.hpp"
#include "controller/widget_controller_core.hpp"

// A message with files is stored by the client before anything of it goes out: its start or
// message under its key, then what each file's upload has reached. While that record is stored
// the client refuses every other send with files, the same message sent again included (it
// would be a second record of one message). So the widget never repeats such a message itself:
// it asks the client to finish what it stored, which sends the start or message again under
// the same key (the service recognises the repetition) and uploads only the files not yet up.
// This is the one place that asks for it, for a Try again, for the send that goes on when the
// widget is back from the background, and for a new message with files, before which an earlier
// stored one that no live process is sending is finished first. Files of a delivered message
// the client keeps go before a message without files too: they are not left waiting on the
// chance of a later file. What a failure here keeps is decided where every failed send's is
// (`send_outcome.cpp`).

namespace velmora {

namespace asio = boost::asio;

asio::awaitable<bool> detail::ConversationSending::finishStoredFiles(Plan& plan, bool hasSession) {
    if (plan.attachments.empty() && !conversation_.keptFilesError()) {
        co_return false;
    }
    // The message went to the client before: what the client stored is this message's.
    const bool thisMessage =
        !plan.attachments.empty() && plan.reusesPending && plan.firstMayHaveGone;
    if (thisMessage) {
        plan.wentOut = true;
        // Finishing a stored start brings the session about: a close meanwhile puts the message
        // back into the composer.
        plan.startingSession = !hasSession;
        // This message's own stored send fails with whatever the client gives up of it, which
        // ends the send: a message refused for good never goes again under its key.
        const auto accepted = co_await core_.client()->retryPendingAttachmentSend();
        plan.startingSession = false;
        conversation_.noteFilesFinished();
        co_return accepted.has_value();
    }
    if (plan.attachments.empty()) {
        // Only the files this widget was told are kept. A message without files goes whatever
        // becomes of them; what did (kept still, or given up) is shown once it has gone.
        try {
            co_await conversation_.finishKeptFiles();
        } catch (...) {
            const auto failure = std::current_exception();
            if (isCancellation(failure)) {
                throw;
            }
            plan.earlierFiles = detail::publishedError(failure, "Velmora request failed.");
        }
        co_return false;
    }
    // An earlier one's given-up send is told by the client and holds nothing back.
    std::exception_ptr failure;
    try {
        co_await core_.client()->finishPendingAttachmentSend();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        // Nothing stored: the message goes its usual way. An earlier message finished now is in
        // the conversation the client reports; this one goes after it.
        conversation_.noteFilesFinished();
        co_return false;
    }
    if (isCancellation(failure)) {
        std::rethrow_exception(failure);
    }
    if (const auto error = detail::velmoraErrorOf(failure)) {
        conversation_.noteFilesOutcome(*error);
    }
    // The client takes no new files while earlier ones are stored: this message waits for them,
    // under its key.
    plan.earlierFilesFailed = true;
    std::rethrow_exception(failure);
}

} // namespace velmora
