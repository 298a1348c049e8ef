#include "demo_run.hpp"

#include "demo_failure.hpp"
#include "demo_input.hpp"
#include "demo_stores.hpp"
#include "message_text.hpp"
#include "send_outcome.hpp"
#include "told_outcomes.hpp"
#include "transcript.hpp"
#include "velmora/client.hpp"
#include "widget_service.hpp"

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace velmora::demo {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;

constexpr double kAssistantTimeout = 30;
constexpr double kPollInterval = 0.5;
/// The in-process service's state, beside the client's stores.
constexpr const char* kServiceStateFile = "widget-service.json";

/// The client's refusal of a session start while another start of the account awaits the
/// service's answer (in this process or another one on the same store).
constexpr std::string_view kAwaitingAcknowledgement =
    "The previous session start is awaiting acknowledgement.";
/// The client's refusal of pending files that another live process holds.
constexpr std::string_view kSentByAnotherProcess =
    "Another process is sending the pending attachments.";
/// The client's answer to a retry of pending files when none are stored (any more).
constexpr std::string_view kNothingPending =
    "No pending attachment operation is available for retry.";
/// The client's word for a session start the service accepted but the store could not keep.
constexpr std::string_view kAcceptedNotStored =
    "The service accepted the session start, but the session could not be stored on this device.";

/// A directory of our own for the stores, removed again when the demo ends.
class TemporaryDirectory {
public:
    TemporaryDirectory() {
        std::string pattern = (fs::temp_directory_path() / "velmora-demo-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::system_error(errno, std::generic_category(), "mkdtemp");
        path_ = pattern;
    }
    ~TemporaryDirectory() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

/// Whether the assistant or a teammate has already answered the customer's last message.
bool hasReply(const VelmoraSnapshot& snapshot) {
    bool replied = false;
    for (const auto& message : snapshot.messages) {
        if (message.authorKind == "customer")
            replied = false;
        else if (message.authorKind == "ai" || message.authorKind == "teammate")
            replied = true;
    }
    return replied;
}

/// Where the reader of the client's events is, so that a failed run stops it only once it has
/// heard what the client told before failing (a resume tells what it gave up just before it
/// fails).
struct Following {
    bool active = false;
    /// Waiting for the next event.
    bool waiting = false;
    /// How many events it has been handed.
    std::size_t heard = 0;
};

/// Stops the reader once it has heard every event told before now. Each event handed to it
/// takes it a turn of the (single-threaded) executor: it is stopped after a whole turn in which
/// it waited and was handed nothing.
void stopOnceHeard(asio::io_context& io, const Following& following,
                   asio::cancellation_signal& stop, std::size_t heard) {
    asio::post(io, [&io, &following, &stop, heard] {
        if (!following.active || (following.waiting && following.heard == heard)) {
            stop.emit(asio::cancellation_type::terminal);
            return;
        }
        stopOnceHeard(io, following, stop, following.heard);
    });
}

/// The client's refusal of a send with files while the files of an earlier send are stored.
constexpr std::string_view kOtherFilesPending =
    "A different attachment operation is already pending.";

/// The line on this run's `count` messages when none of them went and none is kept; `then` says
/// when to run it again.
std::string noneSentNorKept(std::size_t count, std::string_view then) {
    return std::string(count == 1 ? "This run's message was" : "This run's messages were") +
           " neither sent nor kept: " + std::string(then);
}

/// Run again to send them: the line when nothing of this run's `count` messages went.
std::string runAgain(std::size_t count) {
    return noneSentNorKept(count,
                           count == 1 ? "run it again to send it." : "run it again to send them.");
}

/// A file as the transcript lists it once the service holds it.
ListedFile listed(const VelmoraAttachmentDraft& file) {
    return {.name = file.fileName,
            .type = file.mimeType,
            .bytes = static_cast<std::int64_t>(file.data.size())};
}

/// What the demo is doing, for a failure's details.
struct Step {
    std::string doing;
    /// Set while the stored session is resumed: a refusal then means the service has no such
    /// session.
    bool resuming = false;
    /// The last message this run sent or was sending, or the earlier run's stored session start
    /// that its resume was sending.
    std::optional<Sending> sending;
    /// Set while the files an earlier run left stored are finished, before anything of this
    /// run's own goes.
    bool finishingEarlierFiles = false;

    /// Begins the send of the `number`th message, under `key`.
    void send(Transcript& transcript, std::size_t number, const std::string& text,
              const std::string& key, const std::vector<VelmoraAttachmentDraft>& files,
              bool opensSession) {
        transcript.markSend();
        sending = Sending{.number = number,
                          .text = std::string(trimmed(text)),
                          .key = key,
                          .opensSession = opensSession};
        for (const auto& file : files) {
            sending->files.push_back(listed(file));
        }
    }
    void sent() { sending->done = true; }
};

/// Shows the conversation up to the assistant's answer to the customer's last message.
/// `afterSend` is the conversation as read since the send, if it was: a quick assistant may have
/// answered in it already, and a wait only ever ends on a message it has not seen.
asio::awaitable<void> showReply(VelmoraClient& client, Transcript& transcript,
                                std::optional<VelmoraSnapshot> afterSend, Step& step,
                                std::size_t number) {
    if (afterSend) {
        transcript.show(*afterSend);
        if (hasReply(*afterSend))
            co_return;
    }
    step.doing = "waiting for the assistant's answer to the " + ordinal(number) + " message";
    transcript.show(co_await client.waitForAssistant(kAssistantTimeout));
}

/// What the conversation looks like once a send has returned; for a send with files it is read
/// again, since the send read it before the files were uploaded.
asio::awaitable<std::optional<VelmoraSnapshot>>
afterSending(VelmoraClient& client, Transcript& transcript, Step& step, bool sentFiles) {
    if (!sentFiles)
        co_return std::nullopt;
    step.doing = "reading the conversation";
    auto snapshot = co_await client.refresh();
    transcript.release(snapshot);
    co_return snapshot;
}

/// The session's first message an earlier run left stored, which a resume sends before anything
/// else: with its files when they were stored with it, or alone of them when its start record is
/// gone.
asio::awaitable<std::optional<Sending>> storedStart(Stores& stores, const std::string& scope) {
    std::optional<VelmoraPendingSessionStart> start;
    std::optional<VelmoraPendingAttachmentOperation> operation;
    try {
        start = co_await stores.pendingStarts->load(scope);
        operation = co_await stores.pendingOperations->load(scope);
    } catch (const VelmoraError&) {
        // A store that cannot be read is the client's to report, as its resume meets it.
        co_return std::nullopt;
    }
    if (operation && (operation->kind != VelmoraPendingAttachmentOperationKind::sessionStart ||
                      operation->sessionId || !operation->sessionInput))
        operation.reset();
    if (start && operation && operation->idempotencyKey != start->idempotencyKey)
        operation.reset();
    if (!start && !operation)
        co_return std::nullopt;
    Sending sending{.text = start ? start->input.message : operation->sessionInput->message,
                    .key = start ? start->idempotencyKey : operation->idempotencyKey,
                    .opensSession = true};
    if (operation) {
        for (const auto& file : operation->attachments) {
            sending.files.push_back(listed(file));
        }
    }
    co_return sending;
}

/// Tells at once that the message `sending` was given up, when `error` says so: this run's own
/// refused for good, or an earlier run's stored first message that a resume sent again and lost.
/// The client keeps nothing of it.
void tellIfRefused(const VelmoraError& error, const Sending& sending, ToldOutcomes& told) {
    if (error.sendStage() != VelmoraSendStage::notTaken)
        return;
    if (sending.earlier())
        told.tellRefused(error, sending.text, sending.key);
    else if (refusedForGood(error))
        told.tellOwnRefused(error, sending.number, sending.text, sending.key);
}

/// Resumes the stored session; a session start an earlier run left stored is sent first, and
/// is what a failure meanwhile tells of: refused for good, it is told at once.
asio::awaitable<bool> resumeStored(VelmoraClient& client, Step& step, Stores& stores,
                                   const std::string& scope, ToldOutcomes& told) {
    step.doing = "resuming the stored session";
    step.sending = co_await storedStart(stores, scope);
    step.resuming = true;
    bool resumed = false;
    try {
        resumed = (co_await client.resumeSession()).has_value();
    } catch (const VelmoraError& error) {
        if (step.sending)
            tellIfRefused(error, *step.sending, told);
        throw;
    }
    step.resuming = false;
    step.sending.reset();
    co_return resumed;
}

// The files go with the first message: the session's opening one, or with --store of a session
// kept there, the first one sent in it.
/// Whether a start was refused because another process stored a session of the account since
/// this run looked: the run goes on in that session.
bool isSessionStoredMeanwhile(const VelmoraError& error) {
    return error.code() == VelmoraErrorCode::requestInProgress &&
           error.message() != kAwaitingAcknowledgement;
}

/// Whether the client left pending files alone because another live process is sending them.
bool isBeingSentElsewhere(const VelmoraError& error) {
    return error.code() == VelmoraErrorCode::requestInProgress &&
           error.message() == kSentByAnotherProcess;
}

/// Before this run's send with files: the send with files an earlier run left stored (killed,
/// say) is finished first, as the client decides, so that it does not hold this one back.
/// Another live run that is sending files fails this one, which then keeps nothing.
asio::awaitable<void> finishEarlierFiles(VelmoraClient& client, std::ostream& out, Step& step,
                                         bool& resumed) {
    step.doing = "finishing the files of an earlier send";
    step.finishingEarlierFiles = true;
    if (auto earlier = co_await client.finishPendingAttachmentSend()) {
        out << "sent: the files of message " << earlier->messageId.value_or("(no id)")
            << ", left by an earlier run" << std::endl;
    }
    // Finishing an earlier start opens its session: this run goes on in it.
    if (!resumed)
        resumed = (co_await client.currentSession()).has_value();
    step.finishingEarlierFiles = false;
}

/// Shows the conversation as it grows, tells what the client gave up the moment it says so, and
/// keeps what else the client reports on its event stream and goes on: its refusals of records
/// stored for another service, and the last failure of what stays stored.
/// A refusal for good of the message on its way (`step`) is told from its event, which the client
/// sends before it lets go of the message's records.
asio::awaitable<void> followEvents(AsyncStream<VelmoraEvent> events, Transcript& transcript,
                                   Refusals& refusals, std::optional<VelmoraError>& lastFailure,
                                   ToldOutcomes& told, const Step& step, Following& following) {
    struct Active {
        Following& following;
        explicit Active(Following& f) : following(f) { following.active = true; }
        ~Active() { following.active = false; }
    } active(following);
    std::optional<VelmoraError> failureBefore;
    for (;;) {
        following.waiting = true;
        auto [error, event] = co_await events.next(asio::as_tuple(asio::use_awaitable));
        following.waiting = false;
        ++following.heard;
        if (error || !event)
            co_return;
        if (const auto* snapshot = std::get_if<event::snapshot>(&*event)) {
            transcript.show(snapshot->value());
        } else if (const auto* failure = std::get_if<event::error>(&*event)) {
            refusals.hear(failure->value);
            // A word on files given up names its own message (or files), never this one.
            if (!failure->droppedMessage && !ToldOutcomes::givesUp(failure->value) &&
                step.sending && !step.sending->done)
                tellIfRefused(failure->value, *step.sending, told);
            const bool givenUp = told.tell(failure->value, failure->droppedMessage);
            if (!failure->droppedMessage) {
                if (!givenUp)
                    failureBefore = std::exchange(lastFailure, failure->value);
                continue;
            }
            // The send told the refusal first: it is why this message is gone, not why
            // anything stays stored.
            if (lastFailure == failure->value)
                lastFailure = std::exchange(failureBefore, std::nullopt);
        }
    }
}

asio::awaitable<void> converse(VelmoraClient& client, Stores& stores, const DemoOptions& options,
                               DemoInput input, Transcript& transcript, Step& step, RunKeys& run,
                               ToldOutcomes& told, std::ostream& out) {
    bool resumed = false;
    if (options.storeDirectory)
        resumed = co_await resumeStored(client, step, stores, options.accountScope, told);
    auto files = std::move(input.files);
    if (!files.empty() && options.storeDirectory)
        co_await finishEarlierFiles(client, out, step, resumed);
    const auto& messages = input.messages;
    std::size_t next = 0;
    if (!resumed) {
        const bool sentFiles = !files.empty();
        if (sentFiles)
            transcript.hold();
        step.doing = sentFiles ? "opening the session with the 1st message and its files"
                               : "opening the session with the 1st message";
        VelmoraSessionStartInput start{.message = messages.front(), .idempotencyKey = run.next()};
        step.send(transcript, 1, messages.front(), *start.idempotencyKey, files, true);
        bool storedMeanwhile = false;
        try {
            co_await client.startSession(std::move(start), files);
            step.sent();
        } catch (const VelmoraError& error) {
            if (!isSessionStoredMeanwhile(error)) {
                tellIfRefused(error, *step.sending, told);
                throw;
            }
            storedMeanwhile = true;
            step.sending.reset();
        }
        if (storedMeanwhile) {
            // Another run opened the conversation meanwhile: this one goes on in it.
            resumed = co_await resumeStored(client, step, stores, options.accountScope, told);
            if (!resumed) {
                throw DemoFailure(
                    "The session another run stored in the store could not be resumed.",
                    {runAgain(messages.size())});
            }
        } else {
            files.clear();
            auto afterSend = co_await afterSending(client, transcript, step, sentFiles);
            // Without files, the start's own read of the conversation.
            if (!afterSend)
                afterSend = co_await client.currentSnapshot();
            co_await showReply(client, transcript, std::move(afterSend), step, 1);
            next = 1;
        }
    }
    for (std::size_t i = next; i < messages.size(); ++i) {
        const bool sentFiles = !files.empty();
        if (sentFiles)
            transcript.hold();
        step.doing =
            "sending the " + ordinal(i + 1) + " message" + (sentFiles ? " and its files" : "");
        VelmoraMessageInput message{.text = messages[i], .idempotencyKey = run.next()};
        step.send(transcript, i + 1, messages[i], *message.idempotencyKey, files, false);
        try {
            co_await client.sendMessage(std::move(message), std::exchange(files, {}));
        } catch (const VelmoraError& error) {
            tellIfRefused(error, *step.sending, told);
            throw;
        }
        step.sent();
        auto afterSend = co_await afterSending(client, transcript, step, sentFiles);
        co_await showReply(client, transcript, std::move(afterSend), step, i + 1);
    }
}

/// The report's pointer to the give-ups told as they came ("note: " lines above it).
std::string givenUpAbove(std::size_t count) {
    return count == 1 ? std::string("What was given up is named above, as the client told it.")
                      : "The " + std::to_string(count) +
                            " given up are named above, as the client told them.";
}

/// Sends what an earlier run left stored: a session start (by the resume), the files of a send,
/// then the outbox. Fails when something stays stored (for records kept for another service,
/// with the client's refusal that names it), and when the service refused a stored message,
/// which the flush gives up.
asio::awaitable<void> flushStored(VelmoraClient& client, Stores& stores, const DemoOptions& options,
                                  const fs::path& directory, Transcript& transcript,
                                  std::ostream& out, Step& step, Unsent& before,
                                  const Refusals& refusals,
                                  const std::optional<VelmoraError>& lastFailure,
                                  ToldOutcomes& told) {
    before = co_await unsent(stores, options.accountScope, {});
    const bool session = co_await resumeStored(client, step, stores, options.accountScope, told);
    bool sent = false;
    if (before.files) {
        step.doing = "sending the files of an earlier send";
        try {
            auto accepted = co_await client.retryPendingAttachmentSend();
            out << "sent: the files of message " << accepted.messageId.value_or("(no id)")
                << std::endl;
            sent = true;
        } catch (const VelmoraError& error) {
            // Another live run holds them, or has sent them since this run looked: they are its
            // to send and to report.
            if (isBeingSentElsewhere(error)) {
                out << "left: the files of an earlier send, which another run is sending"
                    << std::endl;
            } else if (error.message() == kNothingPending) {
                // Unless this run's own resume gave them up, and told so.
                if (!told.toldFiles())
                    out << "left: the files of an earlier send, which another run sent"
                        << std::endl;
            } else if (told.tell(error)) {
                // Nothing of them is kept, and that is told now.
            } else {
                throw;
            }
            before.files.reset();
        }
    }
    if (session || sent) {
        step.doing = "sending the messages left in the outbox";
        for (const auto& message : co_await client.flushOutbox()) {
            out << "sent: message " << message.messageId.value_or("(no id)") << ", "
                << message.status << std::endl;
            sent = true;
        }
        // What was sent leaves the store as the flush ends: a removal the disk refused leaves
        // the messages stored, and the next flush sends them again.
        try {
            co_await stores.outbox->writeAcceptedRemovals();
        } catch (const VelmoraError& error) {
            throw DemoFailure(headline(error),
                              {"Cause: " + error.detail().value_or("unknown"),
                               "Sent, but kept in " + directory.string() +
                                   ": the next --flush sends them again, and the service "
                                   "recognises them as repeats."});
        }
    }
    // Only what was stored when the flush began: what another run queued since is its own.
    const auto left =
        co_await unsent(stores, options.accountScope, refusals.services(), nullptr, &before);
    if (!left.empty() || !left.otherServices.empty()) {
        std::vector<std::string> details;
        // The client reports a send that failed on its event stream and goes on.
        if (!left.empty() && lastFailure) {
            details.push_back("The last failure: " + summary(*lastFailure) + ".");
        } else if (!left.empty() && !session && !sent) {
            details.push_back("No stored session was resumed to send it in.");
        } else if (left.messages > 0) {
            // A flush that failed at nothing leaves only what another process held: it sends
            // what it finds marked by none.
            details.push_back(std::string(left.messages == 1 ? "It was" : "They were") +
                              " being sent by another run when this flush came to " +
                              (left.messages == 1 ? "it" : "them") + ", and that run kept " +
                              (left.messages == 1 ? "it" : "them") +
                              " stored: the next --flush sends what no other run is sending.");
        }
        // A message whose answer never came may be with the service: it goes again under its key.
        for (auto& line :
             unsentDetails(left, options, directory,
                           !left.empty() && lastFailure && mayHaveReached(*lastFailure)))
            details.push_back(std::move(line));
        for (const auto& service : left.otherServices) {
            for (auto& line : serviceAdvice(*refusals.of(service), options, directory))
                details.push_back(std::move(line));
        }
        if (told.count() > 0)
            details.push_back(givenUpAbove(told.count()));
        throw DemoFailure(left.empty() ? headline(*refusals.of(left.otherServices.front()))
                                       : "Something stays stored that could not be sent.",
                          std::move(details));
    }
    if (before.sessionStart && session)
        sent = true;
    if (told.count() > 0) {
        if (sent) {
            step.doing = "reading the conversation";
            transcript.show(co_await client.refresh());
        }
        throw DemoFailure(told.headline(), {givenUpAbove(told.count())});
    }
    if (!sent) {
        out << (session ? "Nothing was stored to send in the stored session."
                        : "No session to resume and nothing stored to send.")
            << std::endl;
        co_return;
    }
    step.doing = "reading the conversation";
    transcript.show(co_await client.refresh());
}

// The session the operation runs in: the stored one, else a new one.
asio::awaitable<void> performOperation(VelmoraClient& client, Stores& stores,
                                       const DemoOptions& options, const DemoInput& input,
                                       std::ostream& out, Step& step, RunKeys& run,
                                       ToldOutcomes& told) {
    if (!co_await resumeStored(client, step, stores, options.accountScope, told)) {
        step.doing = "opening the session with the 1st message";
        VelmoraSessionStartInput start{.message = input.messages.front(),
                                       .idempotencyKey = run.next()};
        co_await client.startSession(std::move(start));
    }
    step.doing = "running the operation";
    out << co_await client.performOperation(*options.operation) << std::endl;
}

/// The store directory, created when missing.
fs::path storeDirectory(const std::string& name) {
    const fs::path directory(name);
    std::error_code error;
    if (fs::exists(directory, error) && !fs::is_directory(directory, error))
        throw DemoFailure("The store " + name + " is not a directory.");
    fs::create_directories(directory, error);
    if (error)
        throw DemoFailure("The store directory " + name + " cannot be created: " + error.message() +
                          ".");
    if (!fs::is_directory(directory, error))
        throw DemoFailure("The store " + name + " is not a directory.");
    return directory;
}

void report(std::ostream& err, const std::string& headline,
            const std::vector<std::string>& details) {
    err << "error: " << headline << "\n";
    for (const auto& line : details)
        err << "  " << line << "\n";
    err.flush();
}

} // namespace

int runDemo(const DemoOptions& options, std::istream& in, std::ostream& out, std::ostream& err) {
    try {
        // Every message and file is read and checked before anything is sent, so a mistake
        // costs no request.
        DemoInput input = readDemoInput(options, in);
        const std::string token = options.token;
        auto configure = [&](std::string origin) {
            return VelmoraConfiguration(
                {.apiOrigin = std::move(origin),
                 .integrationId = options.integrationId,
                 .accountScope = options.accountScope,
                 .locale = options.locale,
                 .credentialProvider = [token]() -> asio::awaitable<std::string> {
                     co_return token;
                 },
                 .pollInterval = kPollInterval});
        };
        std::string origin = options.origin.value_or("http://localhost");
        try {
            (void)configure(origin);
        } catch (const VelmoraError& error) {
            throw DemoFailure(headline(error),
                              {"Given: --origin " + origin + " --integration " +
                               options.integrationId + " --account " + options.accountScope});
        }
        std::optional<TemporaryDirectory> temporary;
        const fs::path directory = options.storeDirectory ? storeDirectory(*options.storeDirectory)
                                                          : temporary.emplace().path();
        std::optional<tools::WidgetService> service;
        if (!options.origin) {
            tools::WidgetService::Options serviceOptions;
            // The service keeps its sessions beside the client's, so a later run resumes them.
            if (options.storeDirectory)
                serviceOptions.stateFile = directory / kServiceStateFile;
            try {
                service.emplace(std::move(serviceOptions));
                service->start();
            } catch (const std::runtime_error& error) {
                throw DemoFailure(error.what());
            }
            origin = service->origin();
        }

        asio::io_context io;
        Stores stores(directory);
        // A wait for another process's lock on the store is said once, on the error stream.
        std::atomic<bool> toldWait{false};
        stores.onLongLockWait([&err, &toldWait](const fs::path& lockFile) {
            if (!toldWait.exchange(true))
                err << "Waiting for another process that holds " << lockFile.string()
                    << " (over 2 seconds so far)." << std::endl;
        });
        VelmoraClient client(io.get_executor(),
                             {.configuration = configure(origin),
                              .stores = {.outbox = stores.outbox,
                                         .pendingSessionStarts = stores.pendingStarts,
                                         .sessionStore = stores.sessions,
                                         .pendingAttachmentSends = stores.pendingSends,
                                         .pendingAttachmentOperations = stores.pendingOperations},
                              .transport = std::make_shared<VelmoraURLSessionTransport>()});

        Transcript transcript(out);
        asio::cancellation_signal stopFollowing;
        Following following;
        std::exception_ptr failure;
        Step step;
        RunKeys run;
        std::optional<Unsent> flushed;
        Refusals refusals;
        std::optional<VelmoraError> lastFailure;
        ToldOutcomes told(err);
        const std::size_t ownMessages = input.messages.size();
        auto demo = [&]() -> asio::awaitable<void> {
            // An operation prints only its answer on the standard output: no conversation.
            if (options.operation)
                transcript.hold();
            auto events = co_await client.events();
            asio::co_spawn(
                io,
                followEvents(std::move(events), transcript, refusals, lastFailure, told, step,
                             following),
                asio::bind_cancellation_slot(stopFollowing.slot(), [](std::exception_ptr) {}));
            if (options.operation)
                co_await performOperation(client, stores, options, input, out, step, run, told);
            else if (options.flush)
                co_await flushStored(client, stores, options, directory, transcript, out, step,
                                     flushed.emplace(), refusals, lastFailure, told);
            else
                co_await converse(client, stores, options, std::move(input), transcript, step, run,
                                  told, out);
        };
        asio::co_spawn(io, demo(), [&](std::exception_ptr error) {
            failure = error;
            stopOnceHeard(io, following, stopFollowing, following.heard);
        });
        io.run();
        // What the client gave up on the way (stored sends of earlier runs, a resume's or a
        // finish's) was told as it came.
        if (!failure)
            return EXIT_SUCCESS;
        try {
            std::rethrow_exception(failure);
        } catch (const VelmoraError& error) {
            // What the failed run left stored of its own, read once the client has settled; what
            // the client refused as another service's stays for that service.
            refusals.hear(error);
            const auto refused = refusals.services();
            std::optional<Unsent> left;
            // Whether the files an earlier run left stored are still there, when finishing them
            // failed.
            bool earlierFilesStored = false;
            bool sessionOpened = false;
            // This run's own message on its way, or the earlier run's that its resume was sending.
            const Sending* sending =
                step.sending && !step.sending->earlier() ? &*step.sending : nullptr;
            const Sending* earlier =
                step.sending && step.sending->earlier() ? &*step.sending : nullptr;
            // Whether the store still holds the earlier run's message under its key.
            bool earlierStillStored = false;
            io.restart();
            asio::co_spawn(
                io,
                [&]() -> asio::awaitable<void> {
                    left = co_await unsent(stores, options.accountScope, refused,
                                           flushed ? nullptr : &run, flushed ? &*flushed : nullptr);
                    // A start is made only when no session is current, so one that is current now
                    // is the one the service opened on this run's message.
                    if (sending && sending->opensSession && !sending->done)
                        sessionOpened = (co_await client.currentSession()).has_value();
                    if (earlier) {
                        const auto stored = co_await storedStart(stores, options.accountScope);
                        earlierStillStored = stored && stored->key == earlier->key;
                    }
                    if (step.finishingEarlierFiles)
                        earlierFilesStored =
                            (co_await unsent(stores, options.accountScope, refused))
                                .files.has_value();
                },
                [](std::exception_ptr) {});
            io.run();

            const auto outcome =
                sending ? outcomeOf(error, *sending, sessionOpened, left) : SendOutcome{};
            const bool delivered = outcome.delivered;

            std::vector<std::string> details;
            if (error.detail())
                details.push_back("Cause: " + *error.detail());
            if (nothingReached(error))
                details.push_back("Nothing reached the service: no connection could be made.");
            if (error.status())
                details.push_back("HTTP status " + std::to_string(*error.status()) + ".");
            if (error.retryAfterSeconds())
                details.push_back("The service asks to wait " +
                                  std::to_string(*error.retryAfterSeconds()) +
                                  " seconds before trying again.");

            const bool acceptedNotStored = error.message() == kAcceptedNotStored;
            const bool withFiles = delivered && !sending->files.empty() &&
                                   outcome.filesSent.size() == sending->files.size();
            if (delivered)
                transcript.showSent(sending->text, outcome.filesSent);
            if (delivered && !acceptedNotStored) {
                std::string after = step.doing;
                if (!sending->done) {
                    // Not done, its files are not all on the service: what stays of them is said
                    // below.
                    after = sending->opensSession
                                ? std::string("the client finished opening the session on it") +
                                      (sending->files.empty() ? "" : ", before its files were sent")
                            : sending->files.empty() ? "the client finished the send"
                                                     : "the client was sending its files";
                }
                details.push_back("Sent: the " + ordinal(sending->number) + " message" +
                                  (withFiles ? " and its files" : "") +
                                  "; the service has it, so do not send it again.");
                details.push_back("What failed came after it, while " + after + " (" + origin +
                                  ").");
                if (!outcome.unsentFiles.empty()) {
                    std::string names;
                    for (const auto& name : outcome.unsentFiles)
                        names += (names.empty() ? "" : ", ") + name;
                    details.push_back(
                        "Not sent: " +
                        std::string(outcome.unsentFiles.size() == 1 ? "its file " : "its files ") +
                        names + ", given up for good (" + headline(error) +
                        "); the service has the message without " +
                        (outcome.unsentFiles.size() == 1 ? "it." : "them."));
                }
            } else if (!step.doing.empty()) {
                details.push_back("While " + step.doing + " (" + origin + ").");
            }
            if (earlier && !acceptedNotStored && !refusedService(error)) {
                for (auto& line :
                     earlierSendLines(error, *earlier, earlierStillStored, !flushed,
                                      directory.string(), flushCommand(options, "sends it") + "."))
                    details.push_back(std::move(line));
            }
            if (step.resuming && error.code() == VelmoraErrorCode::sessionExpired)
                details.push_back("The service does not know the session stored in " +
                                  directory.string() + ".");
            for (auto& line : serviceAdvice(error, options, directory))
                details.push_back(std::move(line));
            if (error.message() == kAwaitingAcknowledgement && !flushed) {
                details.push_back("Another run's session start in " + directory.string() +
                                  " awaits the service's answer, so this run opened no session "
                                  "and kept nothing: run it again once that one is done.");
            }
            if (step.finishingEarlierFiles && !isBeingSentElsewhere(error)) {
                details.push_back(noneSentNorKept(
                    ownMessages, "run it again once the earlier send is finished."));
                if (earlierFilesStored) {
                    details.push_back("The files of the earlier send stay stored in " +
                                      directory.string() + ": " +
                                      flushCommand(options, "sends them") + ".");
                }
            }
            // A resume comes before anything of this run's own is sent.
            if (step.resuming && !flushed && !options.operation &&
                error.message() != kAwaitingAcknowledgement && !isBeingSentElsewhere(error)) {
                details.push_back(runAgain(ownMessages));
            }
            if (isBeingSentElsewhere(error) && !flushed) {
                details.push_back("Another run is sending the files of an earlier send in " +
                                  directory.string() +
                                  ", so this run sent nothing and kept nothing of its own: run "
                                  "it again once that one is done.");
            }
            if (sending && !delivered && !outcome.kept && !flushed) {
                const std::string what = ordinal(sending->number) + " message" +
                                         (sending->files.empty() ? "" : " and its files");
                // A refusal for good leaves nothing stored: nothing is kept to send later.
                if (outcome.refused) {
                    details.push_back("Refused: the service will not take the " + what +
                                      "; nothing of it was kept to send later.");
                } else if (outcome.notTaken) {
                    details.push_back("The " + what + (sending->files.empty() ? " was" : " were") +
                                      " neither sent nor kept: run it again to send " +
                                      (sending->files.empty() ? "it." : "them."));
                }
            }
            // Kept, but no longer in the store: another run's --flush has taken it up since.
            if (sending && outcome.kept && options.storeDirectory && left && left->empty()) {
                details.push_back("Kept in " + directory.string() + ", not sent: the " +
                                  ordinal(sending->number) +
                                  " message, which another run's --flush has taken up since.");
            }
            if (error.message() == kOtherFilesPending && !flushed) {
                details.push_back("The files of an earlier send are still stored in " +
                                  directory.string() +
                                  ", so this run sent nothing and kept nothing of its own.");
                if (options.storeDirectory)
                    details.push_back(flushCommand(options, "finishes that send") +
                                      "; then run this one again.");
            }
            if (error.message() == kAcceptedNotStored) {
                details.push_back("Sent: the session's first message; the service has it. " +
                                  directory.string() +
                                  " could not keep the session: the next run with this store "
                                  "resumes it without sending the message twice.");
                if (left)
                    left->sessionStart = false;
            }
            if (left) {
                // A message (or a session start) whose answer never came, or could not be read,
                // may be with the service: kept, it goes again under its own key.
                const bool unconfirmed =
                    mayHaveReached(error) && (left->messages > 0 || left->sessionStart);
                if (unconfirmed && (sending || earlier)) {
                    const Sending& what = sending ? *sending : *earlier;
                    details.push_back("The service may hold the " +
                                      (what.opensSession ? std::string("session's first message")
                                                         : ordinal(what.number) + " message") +
                                      ": " + whyUnconfirmed(error) + ".");
                }
                for (auto& line : unsentDetails(*left, options, directory, unconfirmed))
                    details.push_back(std::move(line));
            }
            report(err, headline(error), details);
        }
    } catch (const DemoFailure& failure) {
        report(err, failure.what(), failure.details());
    } catch (const VelmoraError& error) {
        std::vector<std::string> details;
        if (error.detail())
            details.push_back("Cause: " + *error.detail());
        report(err, headline(error), details);
    } catch (const std::exception& error) {
        report(err, error.what(), {});
    }
    return EXIT_FAILURE;
}

} // namespace velmora::demo
