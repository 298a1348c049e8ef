/*
 * Serialises writes of one drafts file. `enqueue` folds changes into the single job waiting for a
 * writer thread that starts on first use, while `write` waits until that thread is idle and then
 * writes on the caller's thread. Every write takes the next number from `nextSequence_`, and
 * `record` keeps only the newest number's outcome, so completions of older writes report nothing.
 */
#include "controller/draft_store/draft_file_writes.hpp"

#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>

namespace velmora::detail {

namespace asio = boost::asio;

DraftFileWrites::DraftFileWrites(WriteStates writeStates) : writeStates_(std::move(writeStates)) {}

DraftFileWrites::~DraftFileWrites() {
    stop();
}

void DraftFileWrites::enqueue(States states, asio::any_io_executor executor, Completion done) {
    // Like any pending asynchronous operation, an unfinished write keeps its executor busy.
    Waiter waiter{asio::prefer(std::move(executor), asio::execution::outstanding_work.tracked),
                  std::move(done)};
    {
        std::lock_guard lock(mutex_);
        // Only one job waits at a time; a new one is made once the writer has taken the last.
        if (!queued_) {
            queued_.emplace(Job{{}, 0, {}});
        }
        // A write that has not started yet takes these changes too.
        foldDraftChanges(queued_->states, states);
        // The job carries its newest number, so every waiter folded into it shares one outcome.
        queued_->sequence = ++nextSequence_;
        queued_->waiters.push_back(std::move(waiter));
    }
    if (!thread_.joinable()) {
        thread_ = std::thread([this] { run(); });
    }
    wake_.notify_one();
}

std::optional<VelmoraError> DraftFileWrites::write(const States& states) {
    waitForPendingWrites();
    // Numbered after every queued write, since the wait above returned with no job queued or
    // running.
    const std::uint64_t sequence = ++nextSequence_;
    auto failure = writeStates_(states);
    record(sequence, failure);
    return failure;
}

void DraftFileWrites::waitForPendingWrites() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !queued_ && !busy_; });
    const std::uint64_t sequence = finishedSequence_;
    auto failure = finishedFailure_;
    lock.unlock();
    // Recorded before the job's posted completion runs; that later `record` of the same number
    // changes nothing and still answers true.
    record(sequence, failure);
}

void DraftFileWrites::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool DraftFileWrites::record(std::uint64_t sequence, const std::optional<VelmoraError>& failure) {
    if (!failure && sequence > succeededSequence_) {
        succeededSequence_ = sequence;
    }
    // Example: job 3 delivered after synchronous write 4 was recorded keeps write 4's error and
    // answers false, so job 3's waiters get nothing.
    if (sequence > recordedSequence_) {
        recordedSequence_ = sequence;
        persistenceError_ = failure;
    }
    return sequence == recordedSequence_;
}

void DraftFileWrites::run() {
    for (;;) {
        Job job{{}, 0, {}};
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return queued_ || stopping_; });
            if (!queued_) {
                // `stop` therefore joins only after a queued job has been written.
                return; // stopping, and everything asked for is written
            }
            job = std::move(*queued_);
            queued_.reset();
            // Keeps `waitForPendingWrites` blocked while the write below runs without the lock.
            busy_ = true;
        }
        // Outside the lock, so `enqueue` can fold newer changes into the next job meanwhile.
        auto failure = writeStates_(job.states);
        job.states.clear();
        // The outcomes are on their way before anyone waiting is told the write has ended, so
        // a thread that waited and then runs its executor sees them.
        for (auto& waiter : job.waiters) {
            auto executor = waiter.executor;
            asio::post(executor, [self = shared_from_this(), sequence = job.sequence, failure,
                                  waiter = std::move(waiter)]() mutable {
                const bool latest = self->record(sequence, failure);
                waiter.done(latest ? failure : std::nullopt);
            });
        }
        {
            std::lock_guard lock(mutex_);
            busy_ = false;
            finishedSequence_ = job.sequence;
            finishedFailure_ = failure;
        }
        idle_.notify_all();
    }
}

} // namespace velmora::detail
