#include "controller/controller_tasks.hpp"

#include <utility>

// The one mutation that may run at a time, a send or a retry: its slot, its task and the
// finishing step that frees the slot whatever happens to the task.

namespace velmora {

namespace asio = boost::asio;

struct detail::ControllerConversation::MutationTicket {
    std::weak_ptr<detail::ControllerConversation> conversation;
    std::int64_t mutation = 0;
    bool ran = false;
    std::optional<VelmoraMainTask> task;

    MutationTicket() = default;
    MutationTicket(const MutationTicket&) = delete;
    MutationTicket& operator=(const MutationTicket&) = delete;

    ~MutationTicket() {
        // A task cancelled before it ran never reached its finishing step: without this,
        // `mutationInFlight` would stay set and no send or retry could start again. (Only when
        // the task has finished: a task dropped with its executor does nothing.)
        if (!ran && task && task->isFinished()) {
            if (const auto self = conversation.lock()) {
                self->finishMutation(mutation);
            }
        }
    }
};

std::int64_t detail::ControllerConversation::claimMutation(Mutation kind) {
    core_.publish(VelmoraWidgetProperty::mutationInFlight, published_.mutationInFlight, true);
    const std::int64_t mutation = ++mutationGeneration_;
    mutation_ = kind;
    cutShort_ = Mutation::none;
    return mutation;
}

void detail::ControllerConversation::runMutation(std::int64_t mutation,
                                                 std::function<asio::awaitable<void>()> body) {
    auto ticket = std::make_shared<MutationTicket>();
    ticket->conversation = core_.weakFor(*this);
    ticket->mutation = mutation;
    auto task = core_.startTask([ticket, body = std::move(body)] {
        ticket->ran = true;
        return body();
    });
    ticket->task = task;
    operationTask_ = std::move(task);
}

void detail::ControllerConversation::finishMutation(std::int64_t recordedMutationGeneration) {
    if (mutationGeneration_ != recordedMutationGeneration) {
        return; // a newer send or retry owns the state
    }
    core_.publish(VelmoraWidgetProperty::mutationInFlight, published_.mutationInFlight, false);
    operationTask_.reset();
    if (needsReconcile_ && core_.isOpen() && core_.isForeground()) {
        reconcileIfNeeded();
    }
    // After the reconciliation, which a resumed send waits for.
    resumeCutShortWork();
    // After the reconciliation, whose start would make a new load stale at once.
    navigation_.loadWhatWaitedForTheSend();
    // The visitor acted: a conversation that waits for a person is read again soon.
    followSooner();
}

void detail::ControllerConversation::resumeCutShortWork() {
    if (cutShort_ == Mutation::none || core_.destroyed() || !core_.isMounted() || !core_.isOpen() ||
        !core_.isForeground() || published_.mutationInFlight) {
        return; // a cut-short task still finishing resumes from its finishing step
    }
    const Mutation resumed = std::exchange(cutShort_, Mutation::none);
    if (resumed == Mutation::retry && !drafts_.startedMessage()) {
        startRetry();
    } else if (drafts_.startedMessage()) {
        // The same message under the same key: if the service took it before the move to the
        // background, it answers with what it holds and nothing goes twice.
        startSend(true);
    }
}

} // namespace velmora
