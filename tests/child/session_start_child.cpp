// A client on JSON file stores that opens the account's conversation as the demo does: it
// resumes the stored session, else starts one with its message. Tests run two at once on one
// folder, and can have one end itself with SIGKILL at a write of the session start.
//
//   velmora-session-start-child ORIGIN STORE_DIR start TEXT [before:N|after:N]
//       resumes and sends TEXT, or starts the session with it; with a kill point, dies just
//       before or just after the Nth write of a pending start or session (1: the pending start,
//       2: the session, 3: the pending start's removal)
//       With VELMORA_START_BARRIER=DIR in its environment, it writes DIR/ready-PID once it has
//       resumed, and goes on only once DIR/go exists.
//   velmora-session-start-child ORIGIN STORE_DIR resume
//       resumes and prints the texts of the conversation's customer messages
//   velmora-session-start-child ORIGIN STORE_DIR flush
//       resumes and flushes the outbox, printing "sent MESSAGE_ID" for each message it sent
//       and "error CODE MESSAGE" for each failure the client reported
//   velmora-session-start-child ORIGIN STORE_DIR start-files TEXT [before:N|after:N]
//       resumes, then starts the session with TEXT and two files; the kill point counts every
//       write of every store from the start on
//   velmora-session-start-child ORIGIN STORE_DIR message-files TEXT [before:N|after:N]
//       resumes, else starts a session with "Hello there"; then sends TEXT with two files, the
//       kill point counting every write of every store from that send on
//   velmora-session-start-child ORIGIN STORE_DIR message TEXT [before:N|after:N]
//       as message-files, with TEXT alone
//   velmora-session-start-child ORIGIN STORE_DIR resume-kill [before:N|after:N]
//       resumes, the kill point counting every write of every store from the start on
//   velmora-session-start-child ORIGIN STORE_DIR flush-kill [before:N|after:N]
//       resumes, then flushes the outbox, the kill point counting every write from the flush on
//   velmora-session-start-child ORIGIN STORE_DIR finish
//       resumes, finishes the stored files and flushes the outbox as a next run would; prints
//       "told CODE STAGE UNSENT_COUNT DROPPED_TEXT" for each failure the client reported, then
//       "files TEXT COUNT" for each customer message of the conversation
//   velmora-session-start-child ORIGIN STORE_DIR finish-first|retry-first
//       as finish, but first, before it resumes, finishes (finishPendingAttachmentSend) or retries
//       (retryPendingAttachmentSend) the stored files; a failure of that first call is printed
//       as "first CODE STAGE MESSAGE" (and, of the retry, told as its refusal would be); one of
//       the finish fails the run
//
// Every mode but finish prints "told CODE STAGE UNSENT_COUNT DROPPED_TEXT" for each failure the
// client reports, as it is reported (a kill point lets those already reported be printed first).
// Prints "session ID", then for resume "message TEXT" for each customer message. Exits 0, 3 when
// the start was refused because another start awaits acknowledgement (printing "refused"), and 1
// on any other failure.
#include "velmora/client.hpp"
#include "velmora/error.hpp"
#include "velmora/json_file_stores.hpp"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include <unistd.h>

namespace asio = boost::asio;
using namespace velmora;

namespace {

/// Where the process ends itself: before or after the `write`th write of the start's records
/// (of every store's records, once it is armed for a send with files).
class KillPoint {
public:
    explicit KillPoint(const std::string& point) {
        if (point.empty())
            return;
        const auto colon = point.find(':');
        before_ = point.substr(0, colon) == "before";
        write_ = std::stoi(point.substr(colon + 1));
    }
    /// Counts writes from now on (a start's own are counted from the first).
    void arm(bool everyStore) {
        writes_ = 0;
        everyStore_ = everyStore;
        armed_ = true;
    }
    void disarm() { armed_ = false; }
    /// For the stores a plain start does not write: counted only once armed for them.
    template <class Write> asio::awaitable<void> aroundOther(Write write) {
        if (!everyStore_) {
            co_await write();
            co_return;
        }
        co_await around(std::move(write));
    }
    template <class Write> asio::awaitable<void> around(Write write) {
        if (!armed_) {
            co_await write();
            co_return;
        }
        const int number = ++writes_;
        if (number == write_ && before_)
            co_await die();
        co_await write();
        if (number == write_ && !before_)
            co_await die();
    }

private:
    /// Lets what the client reported so far be printed, then ends the process.
    static asio::awaitable<void> die() {
        for (int i = 0; i < 8; ++i)
            co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
        std::fflush(stdout);
        ::kill(::getpid(), SIGKILL);
    }

    std::atomic<int> writes_{0};
    int write_ = 0;
    bool before_ = false;
    std::atomic<bool> armed_{true};
    std::atomic<bool> everyStore_{false};
};

class PendingStarts : public VelmoraPendingSessionStartStore {
public:
    PendingStarts(const std::filesystem::path& file, KillPoint& kill) : store_(file), kill_(kill) {}
    asio::awaitable<std::optional<VelmoraPendingSessionStart>> load(std::string scope) override {
        return store_.load(std::move(scope));
    }
    asio::awaitable<void> save(VelmoraPendingSessionStart pending) override {
        co_await kill_.around([&] { return store_.save(pending); });
    }
    asio::awaitable<void> remove(std::string scope) override {
        co_await kill_.around([&] { return store_.remove(scope); });
    }
    asio::awaitable<std::optional<VelmoraPendingSessionStart>>
    saveIfAbsent(VelmoraPendingSessionStart pending) override {
        std::optional<VelmoraPendingSessionStart> kept;
        co_await kill_.around(
            [&]() -> asio::awaitable<void> { kept = co_await store_.saveIfAbsent(pending); });
        co_return kept;
    }

private:
    VelmoraJSONPendingSessionStartStore store_;
    KillPoint& kill_;
};

class Sessions : public VelmoraSessionStore {
public:
    Sessions(const std::filesystem::path& file, KillPoint& kill) : store_(file), kill_(kill) {}
    asio::awaitable<std::optional<VelmoraSession>> load(std::string scope) override {
        return store_.load(std::move(scope));
    }
    asio::awaitable<void> save(VelmoraSession session, std::string scope) override {
        co_await kill_.around([&] { return store_.save(session, scope); });
    }
    asio::awaitable<void> remove(std::string scope) override {
        co_await kill_.around([&] { return store_.remove(scope); });
    }

private:
    VelmoraJSONSessionStore store_;
    KillPoint& kill_;
};

class Outbox : public VelmoraOutboxStore {
public:
    Outbox(const std::filesystem::path& file, KillPoint& kill) : store_(file), kill_(kill) {}
    asio::awaitable<std::vector<VelmoraOutboxEntry>> load() override { return store_.load(); }
    asio::awaitable<void> save(VelmoraOutboxEntry entry) override {
        co_await kill_.aroundOther([&] { return store_.save(entry); });
    }
    asio::awaitable<void> remove(std::string id) override {
        co_await kill_.aroundOther([&] { return store_.remove(id); });
    }
    asio::awaitable<void> removeAccepted(std::string id) override {
        co_await kill_.aroundOther([&] { return store_.removeAccepted(id); });
    }
    asio::awaitable<void> writeAcceptedRemovals() override {
        co_await kill_.aroundOther([&] { return store_.writeAcceptedRemovals(); });
    }
    asio::awaitable<std::optional<std::shared_ptr<void>>> markSending(std::string id) override {
        return store_.markSending(std::move(id));
    }
    asio::awaitable<std::optional<VelmoraMarkedOutboxEntry>> markStored(std::string id) override {
        return store_.markStored(std::move(id));
    }
    asio::awaitable<std::optional<std::shared_ptr<void>>>
    saveForSending(VelmoraOutboxEntry entry) override {
        std::optional<std::shared_ptr<void>> mark;
        co_await kill_.aroundOther(
            [&]() -> asio::awaitable<void> { mark = co_await store_.saveForSending(entry); });
        co_return mark;
    }
    asio::awaitable<void> removeAbandonedMarks() override { return store_.removeAbandonedMarks(); }

private:
    VelmoraJSONFileOutboxStore store_;
    KillPoint& kill_;
};

class AttachmentSends : public VelmoraPendingAttachmentStore {
public:
    AttachmentSends(const std::filesystem::path& file, KillPoint& kill)
        : store_(file), kill_(kill) {}
    asio::awaitable<std::optional<VelmoraPendingAttachmentSend>> load(std::string scope) override {
        return store_.load(std::move(scope));
    }
    asio::awaitable<void> save(VelmoraPendingAttachmentSend pending) override {
        co_await kill_.aroundOther([&] { return store_.save(pending); });
    }
    asio::awaitable<void> remove(std::string scope) override {
        co_await kill_.aroundOther([&] { return store_.remove(scope); });
    }

private:
    VelmoraJSONPendingAttachmentStore store_;
    KillPoint& kill_;
};

class AttachmentOperations : public VelmoraPendingAttachmentOperationStore {
public:
    AttachmentOperations(const std::filesystem::path& file, KillPoint& kill)
        : store_(file), kill_(kill) {}
    asio::awaitable<std::optional<VelmoraPendingAttachmentOperation>>
    load(std::string scope) override {
        return store_.load(std::move(scope));
    }
    asio::awaitable<void> save(VelmoraPendingAttachmentOperation operation) override {
        co_await kill_.aroundOther([&] { return store_.save(operation); });
    }
    asio::awaitable<void> remove(std::string scope) override {
        co_await kill_.aroundOther([&] { return store_.remove(scope); });
    }
    asio::awaitable<std::optional<std::shared_ptr<void>>> markSending(std::string scope) override {
        return store_.markSending(std::move(scope));
    }
    asio::awaitable<void> removeAbandonedMarks() override { return store_.removeAbandonedMarks(); }

private:
    VelmoraJSONPendingAttachmentOperationStore store_;
    KillPoint& kill_;
};

VelmoraAttachmentDraft textFile(const std::string& id, const std::string& text) {
    return VelmoraAttachmentDraft({.id = id,
                                   .fileName = id + ".txt",
                                   .mimeType = "text/plain",
                                   .kind = "text",
                                   .data = Data(text.begin(), text.end())});
}

std::vector<VelmoraAttachmentDraft> twoFiles() {
    return {textFile("one", "first file"), textFile("two", "second file")};
}

std::string stageText(const VelmoraError& error) {
    const auto stage = error.sendStage();
    return stage ? std::string(rawValue(*stage)) : "none";
}

void printTold(const event::error& failure) {
    std::printf("told %s %s %zu %s\n", std::string(rawValue(failure.value.code())).c_str(),
                stageText(failure.value).c_str(), failure.value.unsentFiles().size(),
                failure.droppedMessage ? failure.droppedMessage->input.text.c_str() : "-");
    std::fflush(stdout);
}

/// Prints each failure the client reports as it comes, on the client's own thread.
asio::awaitable<void> printEachTold(AsyncStream<VelmoraEvent> stream) {
    while (auto event = co_await stream.next(asio::use_awaitable)) {
        if (const auto* failure = std::get_if<event::error>(&*event))
            printTold(*failure);
    }
}

/// Refused because another start of the account awaits acknowledgement.
bool isPendingRefusal(const VelmoraError& error) {
    return error.code() == VelmoraErrorCode::requestInProgress &&
           error.message() == "The previous session start is awaiting acknowledgement.";
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s ORIGIN STORE_DIR start TEXT [KILL]|resume\n", argv[0]);
        return 2;
    }
    const std::string origin = argv[1];
    const std::filesystem::path dir = argv[2];
    const std::string mode = argv[3];
    const std::string text = argc > 4 ? argv[4] : "";
    // The text of a kill mode is its kill point.
    const bool killMode = mode == "resume-kill" || mode == "flush-kill";
    // Finishes the stored files before anything else, as a host may.
    const bool firstMode = mode == "finish-first" || mode == "retry-first";
    KillPoint kill(killMode ? text : (argc > 5 ? argv[5] : ""));

    asio::io_context io;
    auto work = asio::make_work_guard(io);
    std::thread runner([&] { io.run(); });
    int status = 1;
    try {
        VelmoraClient client(
            io.get_executor(),
            {.configuration = VelmoraConfiguration(
                 {.apiOrigin = origin,
                  .integrationId = "local-demo",
                  .accountScope = "account-a",
                  .credentialProvider = []() -> asio::awaitable<std::string> { co_return "t"; },
                  .pollInterval = 0.25}),
             .stores = {.outbox = std::make_shared<Outbox>(dir / "outbox.json", kill),
                        .pendingSessionStarts =
                            std::make_shared<PendingStarts>(dir / "pending-sessions.json", kill),
                        .sessionStore = std::make_shared<Sessions>(dir / "sessions.json", kill),
                        .pendingAttachmentSends = std::make_shared<AttachmentSends>(
                            dir / "pending-attachments.json", kill),
                        .pendingAttachmentOperations = std::make_shared<AttachmentOperations>(
                            dir / "pending-attachment-operations.json", kill)},
             .transport = std::make_shared<VelmoraURLSessionTransport>()});
        if (mode == "message-files" || mode == "message" || mode == "flush-kill" ||
            mode == "finish" || firstMode)
            kill.disarm();
        else if (mode == "start-files" || mode == "resume-kill")
            kill.arm(true);
        std::optional<AsyncStream<VelmoraEvent>> told;
        // Ended, and awaited, before the client goes: nothing of it outlives the client.
        struct Printing {
            asio::io_context& io;
            asio::cancellation_signal stop;
            std::future<void> done;
            ~Printing() {
                if (!done.valid())
                    return;
                asio::post(io, [this] { stop.emit(asio::cancellation_type::terminal); });
                done.wait();
            }
        } printing{io, {}, {}};
        if (mode == "finish" || firstMode) {
            told = client.events(asio::use_future).get();
        } else {
            printing.done = asio::co_spawn(
                io, printEachTold(client.events(asio::use_future).get()),
                asio::bind_cancellation_slot(printing.stop.slot(), asio::use_future));
        }
        if (firstMode) {
            try {
                if (mode == "finish-first")
                    (void)client.finishPendingAttachmentSend(asio::use_future).get();
                else
                    (void)client.retryPendingAttachmentSend(asio::use_future).get();
            } catch (const VelmoraError& error) {
                std::printf("first %s %s %s\n", std::string(rawValue(error.code())).c_str(),
                            stageText(error).c_str(), error.message().c_str());
                if (mode == "finish-first")
                    throw;
                // A retry tells what it gave up by failing with it.
                std::printf("told %s %s %zu -\n", std::string(rawValue(error.code())).c_str(),
                            stageText(error).c_str(), error.unsentFiles().size());
            }
        }
        auto session = client.resumeSession(asio::use_future).get();
        if (const char* barrier = std::getenv("VELMORA_START_BARRIER")) {
            // Says it is about to start, then waits for the test to let every child go at once.
            std::ofstream(std::filesystem::path(barrier) / ("ready-" + std::to_string(::getpid())));
            while (!std::filesystem::exists(std::filesystem::path(barrier) / "go"))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (mode == "start-files") {
            session = client
                          .startSession(VelmoraSessionStartInput{.message = text}, twoFiles(),
                                        asio::use_future)
                          .get();
            std::printf("session %s\n", session->sessionId.c_str());
        } else if (mode == "flush-kill") {
            kill.arm(true);
            for (const auto& accepted : client.flushOutbox(asio::use_future).get())
                std::printf("sent %s\n", accepted.messageId.value_or("").c_str());
        } else if (mode == "message-files" || mode == "message") {
            if (!session) {
                session = client
                              .startSession(VelmoraSessionStartInput{.message = "Hello there"},
                                            asio::use_future)
                              .get();
            }
            kill.arm(true);
            client
                .sendMessage(VelmoraMessageInput{.text = text},
                             mode == "message" ? std::vector<VelmoraAttachmentDraft>{} : twoFiles(),
                             asio::use_future)
                .get();
            std::printf("session %s\n", session->sessionId.c_str());
        } else if (mode == "finish" || firstMode) {
            (void)client.finishPendingAttachmentSend(asio::use_future).get();
            if (client.currentSession(asio::use_future).get())
                (void)client.flushOutbox(asio::use_future).get();
            // What the calls reported is queued by now: read until the stream stays quiet.
            for (;;) {
                auto next = told->next(asio::use_future);
                if (next.wait_for(std::chrono::milliseconds(500)) != std::future_status::ready)
                    break;
                const auto event = next.get();
                if (!event)
                    break;
                if (const auto* failure = std::get_if<event::error>(&*event))
                    printTold(*failure);
            }
            if (auto current = client.currentSession(asio::use_future).get()) {
                for (const auto& message : client.refresh(asio::use_future).get().messages) {
                    if (message.authorKind == "customer") {
                        std::printf("files %s %zu\n", message.bodyText.c_str(),
                                    message.attachments ? message.attachments->size() : 0);
                    }
                }
            }
        } else if (mode == "start") {
            if (session) {
                client.sendMessage(VelmoraMessageInput{.text = text}, asio::use_future).get();
            } else {
                try {
                    session = client
                                  .startSession(VelmoraSessionStartInput{.message = text},
                                                asio::use_future)
                                  .get();
                } catch (const VelmoraError& error) {
                    if (isPendingRefusal(error)) {
                        std::printf("refused: %s\n", error.message().c_str());
                        status = 3;
                    } else if (error.code() == VelmoraErrorCode::requestInProgress) {
                        // Another process stored its session meanwhile: go on in that one.
                        session = client.resumeSession(asio::use_future).get();
                        if (!session)
                            throw;
                        client.sendMessage(VelmoraMessageInput{.text = text}, asio::use_future)
                            .get();
                    } else {
                        throw;
                    }
                }
            }
            if (session)
                std::printf("session %s\n", session->sessionId.c_str());
        } else if (mode == "flush" && session) {
            std::printf("session %s\n", session->sessionId.c_str());
            auto events = client.events(asio::use_future).get();
            for (const auto& accepted : client.flushOutbox(asio::use_future).get())
                std::printf("sent %s\n", accepted.messageId.value_or("").c_str());
            // What the flush reported is queued by now: read until the stream stays quiet.
            for (;;) {
                auto next = events.next(asio::use_future);
                if (next.wait_for(std::chrono::milliseconds(500)) != std::future_status::ready)
                    break;
                const auto event = next.get();
                if (!event)
                    break;
                if (const auto* failure = std::get_if<event::error>(&*event)) {
                    std::printf("error %s %s\n",
                                std::string(rawValue(failure->value.code())).c_str(),
                                failure->value.message().c_str());
                }
            }
        } else if (session) {
            std::printf("session %s\n", session->sessionId.c_str());
            for (const auto& message : client.refresh(asio::use_future).get().messages) {
                if (message.authorKind == "customer")
                    std::printf("message %s\n", message.bodyText.c_str());
            }
        }
        if (status != 3)
            status = 0;
    } catch (const std::exception& error) {
        std::printf("failed: %s\n", error.what());
        status = 1;
    }
    std::fflush(stdout);
    work.reset();
    io.stop();
    runner.join();
    return status;
}
