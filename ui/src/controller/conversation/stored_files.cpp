#include "controller/controller_errors.hpp"
#include "controller/conversation/sending.hpp"
#include "controller/widget_controller_core.hpp"

// A message with files is stored by the client before anything of it goes out: its start or
// message under its key, then what each file's upload has reached. While that record is stored
// the client refuses every other send with files, the same message sent again included (it
// would be a second record of one message). So the widget never repeats such a message itself:
// it asks the client to finish what it stored, which sends the start or message again under
// the same key (the service recognises the repetition) and uploads only the files not yet up.
//
// Whose files wait is the client's to say (`pendingAttachmentFiles`, read from the stores, so
// whatever process stored them), and a stored send is this message's only when it carries this
// message's key: each send ends as itself, never settled by another message's outcome. Files of
// another message go first, before any new message: one without files goes whatever becomes of
// them (what did is shown once it has gone); one with files waits for them, whole, in the
// composer and the drafts file under its key, and goes once they went. What a failure here
// keeps is decided where every failed send's is (`send_outcome.cpp`).

namespace velmora {

namespace asio = boost::asio;

bool detail::ConversationSending::isThisMessages(const Plan& plan,
                                                 const VelmoraPendingAttachmentFiles& kept) {
    if (kept.idempotencyKey) {
        return plan.reusesPending && plan.first.idempotencyKey == kept.idempotencyKey;
    }
    // Uploads kept without a send are those of a message the service took earlier: this one's
    // when the widget saw its start go out and never come back (the recovery route uploads to
    // the message the client then knows).
    return !plan.attachments.empty() && plan.reusesPending && plan.firstMayHaveGone &&
           plan.first.operation == VelmoraWidgetDraftOperation::sessionStart;
}

asio::awaitable<bool> detail::ConversationSending::finishStoredFiles(Plan& plan, bool hasSession) {
    const auto kept = co_await core_.client()->pendingAttachmentFiles();
    if (!kept) {
        // Nothing waits: the message goes its usual way (an earlier one finished by another
        // process is in the conversation the client reports; this one goes after it).
        conversation_.noteFilesFinished();
        co_return false;
    }
    if (isThisMessages(plan, *kept)) {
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
        // A message without files goes whatever becomes of them; what did (kept still, or given
        // up) is shown once it has gone.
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
    // whole and under its key.
    plan.earlierFilesFailed = true;
    std::rethrow_exception(failure);
}

} // namespace velmora
