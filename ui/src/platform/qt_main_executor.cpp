#include "velmora/ui/qt_main_executor.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELMORA_TSAN 1
#endif
#elif defined(__SANITIZE_THREAD__)
#define VELMORA_TSAN 1
#endif
#ifdef VELMORA_TSAN
#include <sanitizer/tsan_interface.h>
#endif

namespace velmora {

namespace {

// Qt hands a posted event to the receiving thread under its own lock, which ThreadSanitizer cannot
// see in an uninstrumented Qt; these mark that hand-over so the handler's state reads as published.
void publishToReceiver([[maybe_unused]] QEvent* event) {
#ifdef VELMORA_TSAN
    __tsan_release(event);
#endif
}

void receiveFromPoster([[maybe_unused]] QEvent* event) {
#ifdef VELMORA_TSAN
    __tsan_acquire(event);
#endif
}

QEvent::Type postedHandlerEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

} // namespace

struct detail::QtExecutionState {
    /// Held by every post while it hands an event to Qt and by the context while it closes, so
    /// that the receiver is never deleted under a post.
    std::mutex mutex;
    /// Set under `mutex`; read alone only to answer `runningInThisThread`.
    std::atomic<bool> closed{false};
    /// Owned by the context; deleted only once `closed` is set.
    QObject* receiver = nullptr;
    QThread* thread = nullptr;
    std::atomic<std::size_t> queued{0};
    std::atomic<std::size_t> trackingExecutors{0};
};

namespace {

// Owns its handler: Qt deletes a posted event it never delivers (its receiver went away), which
// destroys the handler without running it, as a stopped io_context does.
class PostedHandlerEvent final : public QEvent {
public:
    PostedHandlerEvent(std::unique_ptr<detail::QtPostedHandler> handler,
                       std::shared_ptr<detail::QtExecutionState> state)
        : QEvent(postedHandlerEventType()), handler_(std::move(handler)), state_(std::move(state)) {
    }
    ~PostedHandlerEvent() override { state_->queued.fetch_sub(1, std::memory_order_acq_rel); }

    std::unique_ptr<detail::QtPostedHandler> take() { return std::move(handler_); }

private:
    std::unique_ptr<detail::QtPostedHandler> handler_;
    std::shared_ptr<detail::QtExecutionState> state_;
};

class HandlerReceiver final : public QObject {
public:
    bool event(QEvent* e) override {
        receiveFromPoster(e);
        if (e->type() != postedHandlerEventType())
            return QObject::event(e);
        // Taken out first: the handler may post more work or destroy things that are queued.
        if (auto handler = static_cast<PostedHandlerEvent*>(e)->take())
            handler->invoke();
        return true;
    }
};

} // namespace

void detail::postToQtContext(const std::shared_ptr<QtExecutionState>& state,
                             std::unique_ptr<QtPostedHandler> handler) {
    {
        std::lock_guard lock(state->mutex);
        if (!state->closed.load(std::memory_order_relaxed)) {
            state->queued.fetch_add(1, std::memory_order_acq_rel);
            auto event = std::make_unique<PostedHandlerEvent>(std::move(handler), state);
            publishToReceiver(event.get());
            // Qt takes ownership of the posted event.
            QCoreApplication::postEvent(state->receiver, event.release());
            return;
        }
    }
    // The context is gone or going: the handler is destroyed unrun, as after io_context::stop
    // and destruction, outside the lock, since its destructor may post again.
    handler.reset();
}

void detail::qtContextWorkStarted(const std::shared_ptr<QtExecutionState>& state) noexcept {
    state->trackingExecutors.fetch_add(1, std::memory_order_acq_rel);
}

void detail::qtContextWorkFinished(const std::shared_ptr<QtExecutionState>& state) noexcept {
    state->trackingExecutors.fetch_sub(1, std::memory_order_acq_rel);
}

bool detail::qtContextRunningInThisThread(const std::shared_ptr<QtExecutionState>& state) noexcept {
    return !state->closed.load(std::memory_order_acquire) &&
           QThread::currentThread() == state->thread;
}

VelmoraQtExecutionContext::VelmoraQtExecutionContext()
    : state_(std::make_shared<detail::QtExecutionState>()) {
    auto receiver = std::make_unique<HandlerReceiver>();
    if (auto* app = QCoreApplication::instance(); app && receiver->thread() != app->thread())
        receiver->moveToThread(app->thread());
    state_->thread = receiver->thread();
    state_->receiver = receiver.release(); // deleted by the destructor, once closed
}

VelmoraQtExecutionContext::~VelmoraQtExecutionContext() {
    {
        // Waits for a post in progress on another thread; every later one is dropped.
        std::lock_guard lock(state_->mutex);
        state_->closed.store(true, std::memory_order_release);
    }
    // Queued handlers go first (Qt drops the events of a deleted receiver), while the services
    // they may still refer to (timers) exist; then the services stop as in any execution context.
    std::unique_ptr<QObject> receiver(std::exchange(state_->receiver, nullptr));
    receiver.reset();
    shutdown();
    destroy();
}

bool VelmoraQtExecutionContext::runningInThisThread() const noexcept {
    return detail::qtContextRunningInThisThread(state_);
}

std::size_t VelmoraQtExecutionContext::outstandingWork() const noexcept {
    return state_->queued.load(std::memory_order_acquire) +
           state_->trackingExecutors.load(std::memory_order_acquire);
}

void VelmoraQtExecutionContext::post(std::unique_ptr<detail::QtPostedHandler> handler) {
    detail::postToQtContext(state_, std::move(handler));
}

void VelmoraQtExecutionContext::workStarted() noexcept {
    detail::qtContextWorkStarted(state_);
}

void VelmoraQtExecutionContext::workFinished() noexcept {
    detail::qtContextWorkFinished(state_);
}

} // namespace velmora
