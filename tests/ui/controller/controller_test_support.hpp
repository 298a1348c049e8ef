/*
 * Shared helpers for widget controller tests that run without a network. A test scripts each
 * client operation on ScriptedWidgetClient, and a script may co_await a Gate to keep that
 * operation in flight until the test opens it. The client's calls list records which operations
 * the controller made, in order. The test steps the controller's io_context itself with runUntil
 * or drain, pushes events through emit, and checks notifications with NotificationLog.
 * velmoraError and snapshotWithMessages build the errors and snapshots that scripts return.
 */
#pragma once

#include "support/temporary_directory.hpp"
#include "velmora/client.hpp"
#include "velmora/ui/widget_controller.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::testing {

namespace asio = boost::asio;

// The status is optional, and the error's third argument is always left empty here.
inline VelmoraError velmoraError(VelmoraErrorCode code, std::string message,
                                 std::optional<std::int64_t> status = std::nullopt) {
    return VelmoraError(code, status, std::nullopt, std::move(message));
}

/// A client whose answers the test scripts. Events go to every open subscription by `emit`;
/// each operation the controller calls is recorded by name.
class ScriptedWidgetClient final : public VelmoraWidgetClient {
public:
    // widgetDraftIdentity() returns whatever is given here, unchanged.
    explicit ScriptedWidgetClient(std::string identity = "https://service\x1fint\x1f"
                                                         "acct\x1f"
                                                         "en")
        : identity(std::move(identity)) {}

    std::string identity;
    // Operation names in call order; pendingAttachmentFiles adds none, and neither does a finish
    // or retry of a pending attachment send that has no script.
    std::vector<std::string> calls;
    // One continuation per events() call; ended ones stay in the list, which is why
    // openSubscriptions() checks each one for termination.
    std::vector<AsyncStreamContinuation<VelmoraEvent>> subscribers;
    // The loading state that each new subscription receives first.
    VelmoraLoadingState initialLoading = VelmoraLoadingState::idle;

    /// Sends `event` to every subscription still open.
    void emit(const VelmoraEvent& event) {
        for (const auto& subscriber : subscribers) {
            subscriber.yield(event);
        }
    }
    /// Ends every subscription's stream.
    void finishStreams() {
        for (const auto& subscriber : subscribers) {
            subscriber.finish();
        }
    }
    // Counts the continuations whose stream is not terminated; for example, two events() calls
    // with one stream since ended give 1.
    std::size_t openSubscriptions() const {
        std::size_t open = 0;
        for (const auto& subscriber : subscribers) {
            open += subscriber.isTerminated() ? 0 : 1;
        }
        return open;
    }

    std::string widgetDraftIdentity() const override { return identity; }
    // Fixed answers: no attachment can be downloaded, and validation accepts every draft.
    std::string attachmentOnlyMessageText() const override { return "Attached file"; }
    bool canDownloadAttachment(const VelmoraAttachment&) const override { return false; }
    void validateAttachments(const std::vector<VelmoraAttachmentDraft>&) const override {}

    asio::awaitable<AsyncStream<VelmoraEvent>> events() override {
        calls.push_back("events");
        auto [stream, continuation] = makeAsyncStream<VelmoraEvent>();
        // The loading event is yielded before the stream is returned, so each subscriber's first
        // event is initialLoading as it is at the moment of subscribing.
        continuation.yield(event::loading{initialLoading});
        subscribers.push_back(continuation);
        co_return std::move(stream);
    }
    // Readers answer these values.
    std::optional<VelmoraSession> session;
    std::optional<std::string> customerMessageId;
    std::optional<VelmoraSnapshot> clientSnapshot;
    bool waitWanted = false;
    std::optional<VelmoraWidgetNavigation> navigation;
    std::optional<VelmoraWidgetAvailability> availability;
    std::optional<std::string> workspaceName;

    // Operations run these scripts when set; an operation without a script fails the test's
    // expectations by throwing (the controller shows it as an unexpected failure).
    template <class T, class... A> using Script = std::function<asio::awaitable<T>(A...)>;
    // Each script runs as a coroutine of the controller's call, so it may co_await a Gate, or
    // throw to make the operation fail.
    Script<VelmoraSnapshot> onRefresh;
    Script<VelmoraSnapshot, double, std::optional<std::int64_t>> onWaitForAssistant;
    Script<JSONValue::Object> onLoadWidgetAppearance;
    Script<std::optional<VelmoraSession>> onResumeSession;
    Script<std::vector<VelmoraAcceptedMessage>> onFlushOutbox;
    Script<void> onResetSession;
    Script<VelmoraSession, VelmoraSessionStartInput, std::vector<VelmoraAttachmentDraft>>
        onStartSession;
    Script<VelmoraAcceptedMessage, VelmoraMessageInput, std::vector<VelmoraAttachmentDraft>>
        onSendMessage;
    Script<void, std::vector<VelmoraAttachmentDraft>, std::string> onUploadAttachments;
    /// Unscripted, nothing is stored (and the call is not recorded).
    Script<std::optional<VelmoraAcceptedMessage>> onFinishPendingAttachmentSend;
    Script<std::optional<VelmoraAcceptedMessage>> onRetryPendingAttachmentSend;
    Script<VelmoraWidgetContentSnapshot> onLoadWidgetContent;
    Script<Data, VelmoraAttachment> onDownloadAttachment;
    Script<VelmoraFormSubmission, std::string, JSONValue::Object> onSubmitConversationForm;
    Script<VelmoraProcedureActionResult, VelmoraProcedureActionInput> onPerformProcedureAction;
    // Answered by currentWidgetVoiceSettings(), which records its name as the other readers do.
    std::optional<VelmoraWidgetVoiceSettings> voiceSettings;
    /// What `pendingAttachmentFiles` answers (not recorded): the files the client keeps.
    std::optional<VelmoraPendingAttachmentFiles> keptFiles;

    // Readers never fail: each one records its name and then returns its field as it is set.
    asio::awaitable<std::optional<VelmoraSession>> currentSession() override {
        co_return record("currentSession", session);
    }
    asio::awaitable<std::optional<std::string>> currentCustomerMessageId() override {
        co_return record("currentCustomerMessageId", customerMessageId);
    }
    asio::awaitable<std::optional<VelmoraSnapshot>> currentSnapshot() override {
        co_return record("currentSnapshot", clientSnapshot);
    }
    asio::awaitable<bool> shouldWaitForAssistant() override {
        co_return record("shouldWaitForAssistant", waitWanted);
    }
    asio::awaitable<std::optional<VelmoraWidgetNavigation>> currentWidgetNavigation() override {
        co_return record("currentWidgetNavigation", navigation);
    }
    asio::awaitable<std::optional<VelmoraWidgetAvailability>> currentWidgetAvailability() override {
        co_return record("currentWidgetAvailability", availability);
    }
    asio::awaitable<std::optional<std::string>> currentWidgetWorkspacePublicName() override {
        co_return record("currentWidgetWorkspacePublicName", workspaceName);
    }
    asio::awaitable<std::optional<VelmoraWidgetVoiceSettings>>
    currentWidgetVoiceSettings() override {
        co_return record("currentWidgetVoiceSettings", voiceSettings);
    }

    asio::awaitable<VelmoraSnapshot> refresh() override {
        co_return co_await run("refresh", onRefresh);
    }
    asio::awaitable<VelmoraSnapshot>
    waitForAssistant(double timeout, std::optional<std::int64_t> afterMessageCount) override {
        // Both arguments reach the script as given, so a test can check the timeout and the
        // message count the controller chose.
        co_return co_await run("waitForAssistant", onWaitForAssistant, timeout, afterMessageCount);
    }
    asio::awaitable<JSONValue::Object> loadWidgetAppearance() override {
        co_return co_await run("loadWidgetAppearance", onLoadWidgetAppearance);
    }
    asio::awaitable<VelmoraWidgetContentSnapshot> loadWidgetContent() override {
        co_return co_await run("loadWidgetContent", onLoadWidgetContent);
    }
    asio::awaitable<std::optional<VelmoraSession>> resumeSession() override {
        co_return co_await run("resumeSession", onResumeSession);
    }
    asio::awaitable<std::vector<VelmoraAcceptedMessage>> flushOutbox() override {
        co_return co_await run("flushOutbox", onFlushOutbox);
    }
    asio::awaitable<void> resetSession() override { co_await run("resetSession", onResetSession); }
    asio::awaitable<VelmoraSession>
    startSession(VelmoraSessionStartInput input,
                 std::vector<VelmoraAttachmentDraft> attachments) override {
        // The input and attachments are moved into the script, so it can check what the controller
        // sent.
        co_return co_await run("startSession", onStartSession, std::move(input),
                               std::move(attachments));
    }
    asio::awaitable<VelmoraAcceptedMessage>
    sendMessage(VelmoraMessageInput input,
                std::vector<VelmoraAttachmentDraft> attachments) override {
        co_return co_await run("sendMessage", onSendMessage, std::move(input),
                               std::move(attachments));
    }
    asio::awaitable<void> uploadAttachments(std::vector<VelmoraAttachmentDraft> attachments,
                                            std::string messageId) override {
        co_await run("uploadAttachments", onUploadAttachments, std::move(attachments),
                     std::move(messageId));
    }
    asio::awaitable<std::optional<VelmoraAcceptedMessage>> finishPendingAttachmentSend() override {
        // Unlike run(), a missing script here means there is no pending send, not a failure.
        if (!onFinishPendingAttachmentSend) {
            co_return std::nullopt;
        }
        co_return co_await run("finishPendingAttachmentSend", onFinishPendingAttachmentSend);
    }
    asio::awaitable<std::optional<VelmoraAcceptedMessage>> retryPendingAttachmentSend() override {
        if (!onRetryPendingAttachmentSend) {
            co_return std::nullopt;
        }
        co_return co_await run("retryPendingAttachmentSend", onRetryPendingAttachmentSend);
    }
    asio::awaitable<std::optional<VelmoraPendingAttachmentFiles>>
    pendingAttachmentFiles() override {
        co_return keptFiles;
    }
    asio::awaitable<Data> downloadAttachment(VelmoraAttachment attachment) override {
        co_return co_await run("downloadAttachment", onDownloadAttachment, std::move(attachment));
    }
    asio::awaitable<VelmoraFormSubmission>
    submitConversationForm(std::string requestId, JSONValue::Object values) override {
        co_return co_await run("submitConversationForm", onSubmitConversationForm,
                               std::move(requestId), std::move(values));
    }
    asio::awaitable<VelmoraProcedureActionResult>
    performProcedureAction(VelmoraProcedureActionInput input) override {
        co_return co_await run("performProcedureAction", onPerformProcedureAction,
                               std::move(input));
    }

private:
    // Records the reader's name and returns a copy of the field taken at the call.
    template <class T> T record(const char* name, T value) {
        calls.push_back(name);
        return value;
    }
    template <class T, class... A, class... Args>
    asio::awaitable<T> run(const char* name, const Script<T, A...>& script, Args... args) {
        // When there is no script, unscripted() puts the name into calls once and throws
        // logic_error inside the coroutine, so the error surfaces where the controller awaits the
        // operation.
        if (!script) {
            unscripted(name);
        }
        calls.push_back(name);
        // A copy: the script may replace itself while it runs.
        const auto copy = script;
        co_return co_await copy(std::move(args)...);
    }
    [[noreturn]] void unscripted(const char* name) {
        calls.push_back(name);
        throw std::logic_error(std::string("unscripted client call: ") + name);
    }
};

/// Holds a scripted operation until the test opens it. A waiter whose task is cancelled first
/// fails with `operation_aborted`, as a cancelled client operation does.
class Gate {
public:
    // Completes at once if the gate is already open.
    asio::awaitable<void> wait();
    /// Waits as a request in flight does that the caller's cancellation does not stop: only
    /// `open()` ends it.
    asio::awaitable<void> waitThroughCancellation();
    /// Lets every waiter (and every later one) through.
    void open();
    // A waiter leaves this count only when it resumes, so the count can stay above zero for a
    // moment after open().
    std::size_t waiting() const { return timers_.size(); }

private:
    asio::awaitable<void> park(bool throughCancellation);

    // Nothing sets it back to false, so once opened a gate stays open.
    bool open_ = false;
    // Shared with the parked coroutine, which removes its own timer when it wakes.
    std::vector<std::shared_ptr<asio::steady_timer>> timers_;
};

/// Runs handlers of `io` until `done()` holds, failing the test after a few seconds. Never
/// sleeps: it waits for the next handler.
void runUntil(asio::io_context& io, const std::function<bool()>& done);

/// Runs every handler that is ready, as often as new ones become ready.
void drain(asio::io_context& io);

/// Records every notification of a controller, by property name.
struct NotificationLog {
    // Names in the order the controller sent them, one per notification, repeats included.
    std::vector<std::string> names;
    VelmoraObservation observation;

    // The callback captures this, so the log must stay at one address, and stay alive, while the
    // controller can still notify it through observation.
    explicit NotificationLog(VelmoraWidgetController& controller)
        : observation(controller.observe([this](VelmoraWidgetProperty property) {
              names.emplace_back(propertyName(property));
          })) {}
};

// The snapshot and every message share conversation c-1, and each message is marked delivered;
// sessionId defaults to s-1.
VelmoraSnapshot snapshotWithMessages(std::size_t count, const std::string& sessionId = "s-1");

} // namespace velmora::testing
