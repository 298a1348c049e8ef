#pragma once

#include "velmora/ui/main_task.hpp"
#include "velmora/ui/widget_controller.hpp"

#include "controller/actions/actions.hpp"
#include "controller/controller_facilities.hpp"
#include "controller/conversation/conversation.hpp"
#include "controller/drafts/drafts.hpp"
#include "controller/help/help.hpp"
#include "controller/host_actions/host_actions.hpp"
#include "controller/navigation/navigation.hpp"
#include "controller/observer_list.hpp"
#include "controller/voice/voice.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

namespace detail {

/// What `VelmoraWidgetController::create` hands to the controller it builds.
struct WidgetControllerArguments {
    boost::asio::any_io_executor executor;
    std::shared_ptr<VelmoraWidgetClient> client;
    bool configurationLoaded;
    std::optional<VelmoraWidgetNavigation> navigation;
    std::optional<VelmoraWidgetPreparedState> preparedState;
    std::vector<std::string> hostActionIds;
    JSONValue::Object hostActionContext;
    std::shared_ptr<VelmoraWidgetDraftStore> draftStore;
    std::shared_ptr<VelmoraWidgetClock> clock;
};

/// What ties the controller's concerns together: it owns one component per concern, each in a
/// folder beside this header with its own state, tasks and generation counters, and hands each
/// only its shared facilities (the base, see `controller_facilities.hpp`) and the components it
/// names in its constructor. The controller's public operations, defined beside each component,
/// reach the components through the accessors below. The controller owns the core; tasks and
/// the client's callbacks hold a component weakly (`weakFor`), and each public operation keeps
/// the core alive while it runs.
class WidgetControllerCore final : public ControllerFacilities {
public:
    explicit WidgetControllerCore(WidgetControllerArguments arguments);

    /// Ties the core's own references to the controller that owns it: whatever holds the core
    /// (a running task, an operation) holds that controller, so the controller lives, as a host
    /// sees it, until its work has wound down, and its end is still what cancels that work.
    void adopt(const std::shared_ptr<VelmoraWidgetController>& owner) {
        self_ = std::shared_ptr<WidgetControllerCore>(owner, this);
        ownerSelf_ = owner;
    }
    /// Throws `std::bad_weak_ptr` once the owning controller is gone.
    std::shared_ptr<WidgetControllerCore> shared_from_this() const {
        return std::shared_ptr<WidgetControllerCore>(self_);
    }
    /// Each component cancels its running tasks as it ends; nothing saves or removes the draft.
    ~WidgetControllerCore() = default;
    WidgetControllerCore(const WidgetControllerCore&) = delete;
    WidgetControllerCore& operator=(const WidgetControllerCore&) = delete;

    /// Whether the controller follows the client's events.
    bool hasEventSubscription() const { return conversation_.hasEventSubscription(); }

    // The components, for the controller's public operations and the lifecycle.
    ControllerDrafts& drafts() { return drafts_; }
    ControllerConversation& conversation() { return conversation_; }
    ControllerNavigation& navigation() { return navigation_; }
    ControllerHelp& help() { return help_; }
    ControllerHostActions& hostActions() { return hostActions_; }
    ControllerActions& actions() { return actions_; }
    ControllerVoice& voice() { return voice_; }

private:
    friend class velmora::VelmoraWidgetController;

    bool errorIsPreserved() const override { return conversation_.preservesError(); }
    void errorChanged() override { actions_.errorChanged(); }

    // Lifecycle (`controller_lifecycle.cpp`).
    /// The views are in place: the controller is mounted and follows the client's events.
    void mountOnce();
    enum class Restart { opening, foreground };
    /// Starts the work of an open widget again, in the order observers know: opening asks for
    /// the reconciliation and re-reads the published state, a return to the foreground renews
    /// the event subscription that going to the background ended.
    void restartWork(Restart restart);
    /// Stops every concern's running work (closing, backgrounding, destroying).
    void stopActiveWork();

    std::weak_ptr<WidgetControllerCore> self_;
    VelmoraWidgetController::HostCloseCallback onHostClose_;

    // The concerns, each with its own tasks and generation counters.
    ControllerDrafts drafts_{*this};
    ControllerConversation conversation_{*this,        drafts_,     actions_,
                                         hostActions_, navigation_, voice_};
    ControllerNavigation navigation_{*this, conversation_, help_, voice_};
    ControllerHelp help_{*this, navigation_, drafts_};
    ControllerHostActions hostActions_{*this, help_, actions_, conversation_};
    ControllerActions actions_{*this, hostActions_};
    ControllerVoice voice_{*this};
};

/// Reaches the core of a controller, for the library's own code and its tests.
struct WidgetControllerAccess {
    static WidgetControllerCore& core(const VelmoraWidgetController& controller) {
        return *controller.core_;
    }
};

} // namespace detail
} // namespace velmora
