#pragma once

#include "velmora/ui/export.hpp"

#include <boost/asio/execution.hpp>
#include <boost/asio/execution_context.hpp>

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

namespace velmora {

namespace detail {

/// A handler waiting in the Qt event queue; move-only, type-erased.
class VELMORA_UI_EXPORT QtPostedHandler {
public:
    virtual ~QtPostedHandler() = default;
    virtual void invoke() = 0;
};

template <class F> class QtPostedHandlerOf final : public QtPostedHandler {
public:
    explicit QtPostedHandlerOf(F&& f) : f_(std::move(f)) {}
    explicit QtPostedHandlerOf(const F& f) : f_(f) {}
    void invoke() override { std::move(f_)(); }

private:
    F f_;
};

/// What a context shares with its executors, which may outlive it: an executor copied into a
/// completion on another thread still holds this after the context is gone, and its posts are
/// then dropped instead of reaching freed memory.
struct QtExecutionState;

/// Queues `handler` on the context's event loop; once the context is destroyed (or while it is
/// being destroyed) the handler is destroyed unrun instead. Safe from any thread.
VELMORA_UI_EXPORT void postToQtContext(const std::shared_ptr<QtExecutionState>& state,
                                       std::unique_ptr<QtPostedHandler> handler);
VELMORA_UI_EXPORT void
qtContextWorkStarted(const std::shared_ptr<QtExecutionState>& state) noexcept;
VELMORA_UI_EXPORT void
qtContextWorkFinished(const std::shared_ptr<QtExecutionState>& state) noexcept;
VELMORA_UI_EXPORT bool
qtContextRunningInThisThread(const std::shared_ptr<QtExecutionState>& state) noexcept;

} // namespace detail

class VelmoraQtMainExecutor;

/// The widget's "main" execution context in a Qt application: every handler submitted through
/// its executor runs later, on the thread of the Qt event loop that owns the context (the GUI
/// thread), one per posted event, in submission order. Nothing ever runs inline from the caller.
///
/// Create it on the GUI thread once the QCoreApplication exists. Destroying it destroys the
/// handlers still queued without running them; work submitted through one of its executors
/// afterwards (a client's late completion arriving from another thread) is destroyed unrun
/// too, on the submitting thread. Keep it alive as long as its results matter: a host stops
/// its clients before it ends the context. Submitting work is safe from any thread. Asio timers
/// and I/O objects built on its executor complete through the Qt event loop too (their reactor
/// runs on a thread Asio owns, which the context joins when it is destroyed); like any I/O
/// object they must not outlive the context.
class VELMORA_UI_EXPORT VelmoraQtExecutionContext : public boost::asio::execution_context {
public:
    using executor_type = VelmoraQtMainExecutor;

    VelmoraQtExecutionContext();
    ~VelmoraQtExecutionContext();
    VelmoraQtExecutionContext(const VelmoraQtExecutionContext&) = delete;
    VelmoraQtExecutionContext& operator=(const VelmoraQtExecutionContext&) = delete;

    executor_type get_executor() noexcept;

    /// True on the thread whose event loop runs this context's handlers.
    bool runningInThisThread() const noexcept;

    /// Handlers queued and not yet run, plus executors that track outstanding work.
    std::size_t outstandingWork() const noexcept;

    // Used by the executor.
    void post(std::unique_ptr<detail::QtPostedHandler> handler);
    void workStarted() noexcept;
    void workFinished() noexcept;

private:
    friend class VelmoraQtMainExecutor;
    std::shared_ptr<detail::QtExecutionState> state_;
};

/// A standard Asio executor (usable in `boost::asio::any_io_executor`, with `co_spawn`, `post`,
/// `dispatch`, `defer` and timers) that posts onto the Qt event loop of its context.
/// Its blocking property is always `never`, so even `dispatch` queues the handler.
class VELMORA_UI_EXPORT VelmoraQtMainExecutor {
public:
    explicit VelmoraQtMainExecutor(VelmoraQtExecutionContext& context,
                                   bool tracksWork = false) noexcept
        : context_(&context), state_(context.state_), tracksWork_(tracksWork) {
        if (tracksWork_)
            detail::qtContextWorkStarted(state_);
    }
    VelmoraQtMainExecutor(const VelmoraQtMainExecutor& other) noexcept
        : context_(other.context_), state_(other.state_), tracksWork_(other.tracksWork_) {
        if (tracksWork_)
            detail::qtContextWorkStarted(state_);
    }
    VelmoraQtMainExecutor(VelmoraQtMainExecutor&& other) noexcept
        : context_(other.context_), state_(other.state_),
          tracksWork_(std::exchange(other.tracksWork_, false)) {}
    VelmoraQtMainExecutor& operator=(const VelmoraQtMainExecutor& other) noexcept {
        if (this != &other) {
            VelmoraQtMainExecutor copy(other);
            swap(copy);
        }
        return *this;
    }
    VelmoraQtMainExecutor& operator=(VelmoraQtMainExecutor&& other) noexcept {
        if (this != &other) {
            VelmoraQtMainExecutor moved(std::move(other));
            swap(moved);
        }
        return *this;
    }
    ~VelmoraQtMainExecutor() {
        if (tracksWork_)
            detail::qtContextWorkFinished(state_);
    }

    /// The context; valid only while it lives (the executor itself may outlive it).
    VelmoraQtExecutionContext& context() const noexcept { return *context_; }
    /// False once the context is gone.
    bool runningInThisThread() const noexcept {
        return detail::qtContextRunningInThisThread(state_);
    }

    // Properties.
    VelmoraQtExecutionContext& query(boost::asio::execution::context_t) const noexcept {
        return *context_;
    }
    static constexpr boost::asio::execution::blocking_t
    query(boost::asio::execution::blocking_t) noexcept {
        return boost::asio::execution::blocking.never;
    }
    VelmoraQtMainExecutor require(boost::asio::execution::blocking_t::never_t) const noexcept {
        return *this;
    }
    static constexpr boost::asio::execution::relationship_t
    query(boost::asio::execution::relationship_t) noexcept {
        return boost::asio::execution::relationship.fork;
    }
    boost::asio::execution::outstanding_work_t
    query(boost::asio::execution::outstanding_work_t) const noexcept {
        return tracksWork_ ? boost::asio::execution::outstanding_work_t(
                                 boost::asio::execution::outstanding_work.tracked)
                           : boost::asio::execution::outstanding_work_t(
                                 boost::asio::execution::outstanding_work.untracked);
    }
    VelmoraQtMainExecutor
    require(boost::asio::execution::outstanding_work_t::tracked_t) const noexcept {
        return VelmoraQtMainExecutor(*this, true);
    }
    VelmoraQtMainExecutor
    require(boost::asio::execution::outstanding_work_t::untracked_t) const noexcept {
        return VelmoraQtMainExecutor(*this, false);
    }

    template <class F> void execute(F&& f) const {
        using Handler = std::decay_t<F>;
        detail::postToQtContext(
            state_, std::make_unique<detail::QtPostedHandlerOf<Handler>>(std::forward<F>(f)));
    }

    friend bool operator==(const VelmoraQtMainExecutor& a,
                           const VelmoraQtMainExecutor& b) noexcept {
        return a.state_ == b.state_ && a.tracksWork_ == b.tracksWork_;
    }
    friend bool operator!=(const VelmoraQtMainExecutor& a,
                           const VelmoraQtMainExecutor& b) noexcept {
        return !(a == b);
    }

private:
    VelmoraQtMainExecutor(const VelmoraQtMainExecutor& other, bool tracksWork) noexcept
        : context_(other.context_), state_(other.state_), tracksWork_(tracksWork) {
        if (tracksWork_)
            detail::qtContextWorkStarted(state_);
    }

    void swap(VelmoraQtMainExecutor& other) noexcept {
        std::swap(context_, other.context_);
        std::swap(state_, other.state_);
        std::swap(tracksWork_, other.tracksWork_);
    }

    VelmoraQtExecutionContext* context_;
    std::shared_ptr<detail::QtExecutionState> state_;
    bool tracksWork_;
};

inline VelmoraQtMainExecutor VelmoraQtExecutionContext::get_executor() noexcept {
    return VelmoraQtMainExecutor(*this);
}

} // namespace velmora
