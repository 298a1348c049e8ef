#pragma once

#include "velmora/ui/main_task.hpp"
#include "velmora/ui/widget_controller.hpp"

#include "controller/observer_list.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace velmora::detail {

/// What every component of the controller may use of the core, and nothing more: publishing,
/// the shared error and its clearing rule, starting tasks, weak handles that share the
/// controller's lifetime, the executor, client and clock, and the lifecycle flags. A component
/// holds this, not the core, so it can reach neither another component nor the public
/// operations through it; what it needs of another component it is given at construction and
/// uses through that component's operations.
class ControllerFacilities {
public:
    ControllerFacilities(const ControllerFacilities&) = delete;
    ControllerFacilities& operator=(const ControllerFacilities&) = delete;

    // Publishing: observers hear of the change before the value is stored.
    template <class T, class U> void publish(VelmoraWidgetProperty property, T& field, U&& value) {
        T next(std::forward<U>(value));
        observers_.notify(property);
        field = std::move(next);
    }
    void setError(std::optional<VelmoraError> error) {
        publish(VelmoraWidgetProperty::error, error_, std::move(error));
        errorChanged();
    }
    /// Clears `error` unless a failed send's error must stay visible.
    void clearErrorUnlessPreserved() {
        if (!errorIsPreserved()) {
            setError(std::nullopt);
        }
    }

    VelmoraMainTask startTask(std::function<boost::asio::awaitable<void>()> body);
    /// Starts a task that is handed its own handle, so that it can tell whether the field that
    /// owns it still holds it (a stale task must not clear its successor's field).
    VelmoraMainTask
    startOwnedTask(std::function<boost::asio::awaitable<void>(VelmoraMainTask)> body);

    /// A weak handle on `part` (a component) that lives exactly as long as the controller:
    /// what a task or a callback holds, so that it never keeps a closed controller alive and
    /// finds nothing once the controller is gone.
    template <class Part> std::weak_ptr<Part> weakFor(Part& part) const {
        if (const auto owner = ownerSelf_.lock()) {
            return std::shared_ptr<Part>(owner, &part);
        }
        return {};
    }

    const boost::asio::any_io_executor& executor() const { return executor_; }
    const std::shared_ptr<VelmoraWidgetClient>& client() const { return client_; }
    const std::shared_ptr<VelmoraWidgetClock>& clock() const { return clock_; }
    const std::optional<VelmoraError>& error() const { return error_; }

    /// The locale of the texts the controller writes in the visitor's words (a file refused, a
    /// file not sent): the widget's, as its view shows the rest, else the client's.
    std::string textLocale() const;
    /// The view over the controller shows its texts in `locale`: so do the controller's own.
    void showTextsIn(std::string locale) { textLocale_ = std::move(locale); }

    // Lifecycle.
    bool isMounted() const { return isMounted_; }
    bool isOpen() const { return isOpen_; }
    bool isForeground() const { return isForeground_; }
    bool destroyed() const { return destroyed_; }
    /// Moves on whenever the widget closes, goes to the background or is reset, so that work
    /// started before can tell it is stale.
    std::int64_t lifecycleGeneration() const { return lifecycleGeneration_; }
    /// Makes work started so far stale (the reconciliation after the widget opens does).
    std::int64_t advanceLifecycle() { return ++lifecycleGeneration_; }

protected:
    ControllerFacilities(boost::asio::any_io_executor executor,
                         std::shared_ptr<VelmoraWidgetClient> client,
                         std::shared_ptr<VelmoraWidgetClock> clock)
        : executor_(std::move(executor)), client_(std::move(client)), clock_(std::move(clock)) {}
    ~ControllerFacilities() = default;

    /// Whether a failed send's error must stay visible; the conversation decides.
    virtual bool errorIsPreserved() const = 0;
    /// `error` was published anew: what was shown beside the error before may be over.
    virtual void errorChanged() = 0;

    std::weak_ptr<VelmoraWidgetController> ownerSelf_;
    VelmoraObserverList<VelmoraWidgetProperty> observers_;
    boost::asio::any_io_executor executor_;
    std::shared_ptr<VelmoraWidgetClient> client_;
    std::shared_ptr<VelmoraWidgetClock> clock_;
    /// Published.
    std::optional<VelmoraError> error_;
    /// See `textLocale`; empty until a view says its own.
    std::string textLocale_;
    bool isMounted_ = false;
    bool isOpen_ = false;
    bool isForeground_ = true;
    std::int64_t lifecycleGeneration_ = 0;
    bool destroyed_ = false;
};

} // namespace velmora::detail
