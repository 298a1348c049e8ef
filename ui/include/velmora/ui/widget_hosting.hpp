#pragma once

#include "velmora/json_value.hpp"
#include "velmora/ui/export.hpp"
#include "velmora/ui/platform_settings.hpp"
#include "velmora/ui/widget_controller.hpp"
#include "velmora/widget_experience.hpp"

#include <QWidget>

#include <boost/asio/any_io_executor.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

namespace detail {
class NavigationStackPrivate;
class WidgetViewControllerPrivate;
} // namespace detail

class VelmoraClient;
class VelmoraWidgetClient;
class VelmoraWidgetView;

/// How a view controller is shown by `show`: a window of its own, modal to the host's window
/// and covering it, or a page pushed onto a `VelmoraWidgetNavigationStack`.
enum class VelmoraWidgetHostPresentation { modal, push };

/// The widget's root view: the panel (`VelmoraWidgetView`) filling the space it is given.
class VELMORA_UI_EXPORT VelmoraWidgetScreen final : public QWidget {
    Q_OBJECT

public:
    /// `settings` defaults to the desktop's. Throws `std::invalid_argument` when `controller`
    /// is null.
    VelmoraWidgetScreen(std::shared_ptr<VelmoraWidgetController> controller,
                        VelmoraWidgetExperience experience,
                        std::shared_ptr<VelmoraPlatformSettings> settings = nullptr,
                        QWidget* parent = nullptr);
    ~VelmoraWidgetScreen() override;

    VelmoraWidgetView& view() const noexcept { return *view_; }

private:
    VelmoraWidgetView* view_;
};

/// A stack of pages of which only the top one shows, for host applications that navigate by
/// pushing and popping screens (Qt has no such container of its own). A page pushed onto it
/// becomes its Qt child; a page popped or removed is hidden and, like a page taken out of a
/// `QStackedWidget`, stays its child until the host reparents or deletes it. A view controller
/// its host holds (made without a parent) is the exception: it goes back to the host,
/// parentless, when it leaves the stack or the stack is destroyed. GUI thread only.
class VELMORA_UI_EXPORT VelmoraWidgetNavigationStack final : public QWidget {
    Q_OBJECT

public:
    /// How a page arrives or leaves.
    enum class Transition {
        none,
        /// The platform's usual movement: the page slides in from (or out to) the trailing edge.
        standard,
        /// The page fades in (or out) over 0.2 s: for users who asked for less motion.
        crossDissolve
    };

    explicit VelmoraWidgetNavigationStack(QWidget* parent = nullptr);
    ~VelmoraWidgetNavigationStack() override;

    /// Puts `page` on top and shows it; the page below is hidden (covered). A page already on
    /// the stack, or a null one, is refused with `std::invalid_argument`.
    void push(QWidget* page, Transition transition = Transition::none);
    /// Takes the top page off and shows the one below; answers the page taken, or null when
    /// the stack is empty.
    QWidget* pop(Transition transition = Transition::none);
    /// Takes exactly `page` off, wherever it lies; the pages above it stay in their order.
    /// Answers false when `page` is not on the stack.
    bool remove(QWidget* page, Transition transition = Transition::none);

    QWidget* top() const;
    int count() const;
    bool contains(const QWidget* page) const;
    /// The pages, bottom first.
    std::vector<QWidget*> pages() const;

    /// The nearest stack that holds `widget` or one of its ancestors, or `widget` itself when
    /// it is a stack; null when there is none.
    static VelmoraWidgetNavigationStack* of(QWidget* widget);

Q_SIGNALS:
    /// `page` has been taken off the stack (already hidden).
    void pageRemoved(QWidget* page);

private:
    friend class detail::NavigationStackPrivate;
    std::unique_ptr<detail::NavigationStackPrivate> d_;
};

/// What a `VelmoraWidgetViewController` is built from, by name:
///
///     auto widget = std::make_unique<velmora::VelmoraWidgetViewController>(
///         mainContext.get_executor(),
///         velmora::VelmoraWidgetViewControllerOptions{.client = client, .experience =
///         experience});
///
/// `client` and `experience` are needed. Left out, the host knows nothing yet (the
/// configuration, navigation and published state are loaded when the widget opens), offers no
/// host actions, follows the desktop's settings, and gives the widget no parent: the host that
/// made it owns it.
struct VELMORA_UI_EXPORT VelmoraWidgetViewControllerOptions {
    VelmoraWidgetClientHandle client = {};
    /// The resolved design, e.g. from `loadWidgetExperience`.
    std::optional<VelmoraWidgetExperience> experience = std::nullopt;
    bool configurationLoaded = false;
    std::optional<VelmoraWidgetNavigation> navigation = std::nullopt;
    std::optional<VelmoraWidgetPreparedState> preparedState = std::nullopt;
    std::vector<std::string> hostActionIds = {};
    JSONValue::Object hostActionContext = {};
    /// Null: the desktop's.
    std::shared_ptr<VelmoraPlatformSettings> settings = nullptr;
    QWidget* parent = nullptr;
};

/// The widget for a native Qt host: owns one `VelmoraWidgetController` and shows the widget
/// screen either as a window modal to the host's window (`show` with `modal`), pushed onto a
/// `VelmoraWidgetNavigationStack` (`show` with `push`), or as a child the host puts inside its
/// own container (embedded: the host adds it to a layout and calls `activateEmbeddedHost`).
///
/// It ties the controller to its own life on screen. Construction mounts the controller (it
/// follows the client's events but is not open). Appearing opens it (or brings it back to the
/// foreground). Being covered (another page pushed on top, or the host hiding an embedded
/// child's surroundings) sends it to the background; while it shows, minimising its window is
/// going to the background and restoring it coming back; losing keyboard focus is neither.
/// Leaving for good (a modal window closed by `close` or by the user, a page taken off its
/// stack by `close` or by the host, an embedded child destroyed) closes the controller (the
/// draft is kept) and calls `onHostDismissed` once. The view controller never destroys the
/// controller.
///
/// Made with a `parent`, that widget owns it, as any Qt widget. Made without one, the host owns
/// it (e.g. in a `std::unique_ptr`), and showing it never hands it to anyone else: modal, it is
/// a window of its own that stands over `from`'s window (transient for it, as a dialog) without
/// being its child, and leaves the screen when that window is destroyed; pushed, the stack
/// holds it as its page while it is on it and gives it back, parentless, when it leaves or the
/// stack is destroyed. Embedded, the layout's widget takes it as its child and owns it from
/// then on, as it owns every widget put in its layout. The panel itself is built when the
/// widget first shows (or `widgetScreen` is asked for), so that a widget made early costs the
/// host's start nothing. GUI thread only; the controller runs on the GUI thread's executor
/// (`VelmoraQtExecutionContext`).
class VELMORA_UI_EXPORT VelmoraWidgetViewController final : public QWidget {
    Q_OBJECT

public:
    /// Creates the controller over `client` with the shared draft store (the screen waits until it
    /// shows): `VelmoraWidgetViewController(executor, {.client = client, .experience =
    /// experience})`. Throws `VelmoraError` (invalidConfig): "experience is required." without one,
    /// and what `VelmoraWidgetController::create` refuses ("client is required.", the host action
    /// identifiers and context).
    VelmoraWidgetViewController(boost::asio::any_io_executor mainExecutor,
                                VelmoraWidgetViewControllerOptions options);
    ~VelmoraWidgetViewController() override;

    const std::shared_ptr<VelmoraWidgetController>& widgetController() const noexcept;
    const VelmoraWidgetExperience& experience() const noexcept;
    /// The panel, built now when it has not been yet.
    VelmoraWidgetScreen& widgetScreen() const noexcept;
    /// The mode of the last `show`; `modal` until then.
    VelmoraWidgetHostPresentation hostPresentation() const noexcept;

    /// Draws the widget in `experience` from now on (a design that arrived after the widget
    /// was built), keeping its controller with the conversation and the draft. While the
    /// widget is on screen the design waits until it leaves, so that an open conversation is
    /// never redrawn under the visitor. GUI thread only.
    void setExperience(VelmoraWidgetExperience experience);

    /// Called once each time the widget leaves for good, whoever removed it; `dismissed` is
    /// emitted right after.
    const std::function<void()>& onHostDismissed() const noexcept;
    void setOnHostDismissed(std::function<void()> callback);

    /// Opens the controller and shows the widget from `from` (a widget of the host's window):
    /// `modal` as a window modal to `from`'s window, covering it; `push` onto `from` when it is
    /// a navigation stack, else onto the nearest stack holding `from`. Users who asked for
    /// less motion (or a design that forces it) get a cross-fade instead of the usual movement;
    /// nothing moves when `animated` is false or the desktop turned animations off.
    ///
    /// Throws `VelmoraError`: requestInProgress ("Velmora widget is already shown.") while it
    /// is shown or embedded, changing nothing; unsupported ("Widget push presentation requires
    /// a navigation controller host.") for a push without a stack, after which
    /// `hostPresentation` is `push` and nothing is shown or opened; invalidConfig for a null
    /// `from`, or a modal `from` inside this widget's own window.
    void show(QWidget* from, VelmoraWidgetHostPresentation mode, bool animated);
    /// Takes the widget off the screen: a pushed one off its stack (exactly this page, even
    /// when others lie above it), a modal one's window closes. Does nothing when it is not
    /// shown that way. The controller is closed and `onHostDismissed` called as for any
    /// leaving for good.
    void close(bool animated);
    using QWidget::close;
    using QWidget::show;

    /// For an embedded child once it sits in a shown window: watches that window and opens the
    /// controller (unless hidden with `setEmbeddedVisible(false)`). Does nothing before the
    /// child is in a shown window; appearing later opens it anyway.
    void activateEmbeddedHost();
    /// Hides an embedded child (ending editing; the controller closes and keeps the draft) or
    /// shows it again (the controller opens). A modal window or a pushed page stays where it
    /// is and only the panel inside it hides and shows again; while hidden so, showing the
    /// widget closes the controller instead of opening it.
    void setEmbeddedVisible(bool visible);
    bool embeddedVisible() const noexcept;

Q_SIGNALS:
    /// The widget left for good (after `onHostDismissed`), once each time, whoever removed it.
    void dismissed();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class detail::WidgetViewControllerPrivate;
    std::unique_ptr<detail::WidgetViewControllerPrivate> d_;
};

} // namespace velmora
