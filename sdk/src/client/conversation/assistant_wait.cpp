/*
 * Waits, by polling, until the conversation holds a new reply from the assistant or a teammate, or
 * support has been handed over. The arguments are checked first. A baseline is then taken from the
 * held snapshot: its message count, its message ids and its support state. Each round checks the
 * deadline, reloads the conversation without touching the loading state, checks the session
 * generation and tests for a reply, then sleeps one poll interval. Success sets the loading state
 * back to idle; any failure is passed to core.failOperation with the generation recorded at the
 * start.
 */
#include "client/operations.hpp"
#include "detail/text/text_key.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace velmora::detail {
namespace {

/// Seconds as whole nanoseconds, truncated, never below one.
std::chrono::nanoseconds atLeastOneNanosecond(double seconds) {
    // duration_cast truncates toward zero, so 1e-10 seconds becomes 0 ns, which max lifts to 1 ns:
    // a tiny positive value never yields an empty span.
    auto span = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(seconds));
    return std::max(span, std::chrono::nanoseconds(1));
}

} // namespace

ClientCore::Task<VelmoraSnapshot> run(Operation<"waitForAssistant">, ClientCore& core,
                                      double timeout,
                                      std::optional<std::int64_t> afterMessageCount) {
    if (afterMessageCount && *afterMessageCount < 0) {
        throw VelmoraError(VelmoraErrorCode::invalidConfig,
                           "Assistant message count must be zero or greater.");
    }
    // isfinite is needed because NaN fails every comparison below; 120 passes, 120.5 is refused.
    if (!std::isfinite(timeout) || timeout <= 0 || timeout > 120) {
        throw VelmoraError(VelmoraErrorCode::invalidConfig,
                           "Assistant wait timeout must be greater than 0 and at most 120 "
                           "seconds.");
    }

    // What counts as new is fixed before the first read.
    std::size_t baseline = 0;
    text::TextKeySet knownIds; // message ids, compared as texts
    std::optional<std::string> initialSupportState;
    if (core.conversation().snapshot()) {
        baseline = core.conversation().snapshot()->messages.size();
        for (const auto& message : core.conversation().snapshot()->messages)
            knownIds.insert(text::TextKey(message.id));
        if (core.conversation().snapshot()->support)
            initialSupportState = core.conversation().snapshot()->support->state;
    }
    // An explicit count replaces the snapshot's count, but knownIds still excludes messages
    // already held. With a count of 0, every message is scanned, yet only unseen ids count.
    if (afterMessageCount)
        baseline = static_cast<std::size_t>(*afterMessageCount);
    // A different generation later means the session changed mid-wait.
    const std::int64_t requestGeneration = core.sessions().generation();
    const auto deadline = std::chrono::steady_clock::now() + atLeastOneNanosecond(timeout);
    const auto pollInterval = atLeastOneNanosecond(core.configuration().pollInterval());

    // load(true) below leaves this state in place across every poll.
    core.conversation().setLoadingState(VelmoraLoadingState::waitingForAssistant);
    std::exception_ptr failure;
    try {
        boost::asio::steady_timer timer(core.strand());
        for (;;) {
            // Checked only before each read, so a read in progress may finish after the deadline.
            if (std::chrono::steady_clock::now() >= deadline) {
                throw VelmoraError(VelmoraErrorCode::network,
                                   "Assistant response did not arrive before the timeout.");
            }
            auto snapshot = co_await core.conversation().load(true);
            if (core.sessions().generation() != requestGeneration)
                throw ClientCore::sessionChanged("while waiting for a response");

            const auto& messages = snapshot->messages;
            // When baseline is at or past the end, this is false and begin()+baseline is never
            // formed. With baseline 3 and 5 messages, indices 3 and 4 are scanned.
            const bool replied =
                baseline < messages.size() &&
                std::any_of(messages.begin() + static_cast<std::ptrdiff_t>(baseline),
                            messages.end(), [&](const VelmoraMessage& message) {
                                return !text::containsText(knownIds, message.id) &&
                                       (message.authorKind == "ai" ||
                                        message.authorKind == "teammate");
                            });
            // Only a change from the state at the start counts, so a conversation already handed
            // over does not end the wait at once; with no initial support, any handed-over state
            // counts.
            const bool handedOver = snapshot->support &&
                                    snapshot->support->state != initialSupportState &&
                                    snapshot->support->isHandedOver();
            if (replied || handedOver) {
                core.conversation().setLoadingState(VelmoraLoadingState::idle);
                co_return *snapshot; // the caller's own copy
            }

            // Cancellation is checked after each read and before the sleep.
            if (co_await isCancelled())
                std::rethrow_exception(cancellationError());
            // The sleep is cancelled with the caller's operation.
            timer.expires_after(pollInterval);
            co_await timer.async_wait(boost::asio::use_awaitable);
        }
    } catch (...) {
        // Every exception, a timeout included, goes to failOperation with the recorded generation.
        failure = std::current_exception();
    }
    core.failOperation(failure, requestGeneration);
}

} // namespace velmora::detail

namespace velmora {

// Exports the start entry for this operation with its argument types.
template VELMORA_SDK_EXPORT void
VelmoraClient::start<"waitForAssistant">(Core, Done<VelmoraSnapshot>, double,
                                         std::optional<std::int64_t>);

} // namespace velmora
