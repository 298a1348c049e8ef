#include "hosting/host_keyboard.hpp"
#include "hosting/hosting_model.hpp"
#include "platform/leading_edge.hpp"
#include "platform/qt_child.hpp"
#include "platform/qt_conversions.hpp"
#include "platform/redraw_scheduler.hpp"
#include "platform/text/display_text.hpp"
#include "velmora/ui/widget_hosting.hpp"
#include "velmora/ui/widget_launcher.hpp"
#include "views/keyboard/focus_mark.hpp"
#include "views/shared/widget_icon.hpp"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QShowEvent>
#include <QToolTip>

#include <memory>
#include <stdexcept>
#include <utility>

namespace velmora {

using namespace detail;

namespace {

/// The symbol's frame, and the button's own inset around it: the focus mark's room.
constexpr int kSymbolFrame = 56;
constexpr int kButtonInset = kFocusMarkRoom;
constexpr double kSymbolSize = 26;
constexpr int kContainerPadding = 16;

std::shared_ptr<VelmoraWidgetController>
requireController(std::shared_ptr<VelmoraWidgetController> controller) {
    if (!controller)
        throw std::invalid_argument("The widget needs a controller.");
    return controller;
}

std::shared_ptr<VelmoraPlatformSettings>
orDesktopSettings(std::shared_ptr<VelmoraPlatformSettings> settings) {
    if (settings)
        return settings;
    return std::make_shared<VelmoraDesktopPlatformSettings>();
}

} // namespace

namespace detail {

class WidgetLauncherPrivate {
public:
    WidgetLauncherPrivate(VelmoraWidgetLauncher& launcher,
                          std::shared_ptr<VelmoraWidgetController> c, VelmoraWidgetExperience e,
                          std::shared_ptr<VelmoraPlatformSettings> s)
        : q(launcher), controller(requireController(std::move(c))), experience(std::move(e)),
          settings(orDesktopSettings(std::move(s))),
          scheduler(std::make_unique<RedrawScheduler>(&launcher, [this] { redraw(); })) {}

    void redraw();

    VelmoraWidgetLauncher& q;
    std::shared_ptr<VelmoraWidgetController> controller;
    VelmoraWidgetExperience experience;
    std::shared_ptr<VelmoraPlatformSettings> settings;
    std::unique_ptr<RedrawScheduler> scheduler;
    VelmoraObservation observation;
    VelmoraPlatformSettings::Subscription settingsSubscription;
    QColor tint;
    QColor foreground;
};

class WidgetContainerPrivate {
public:
    WidgetContainerPrivate(VelmoraWidgetContainer& container,
                           std::shared_ptr<VelmoraWidgetController> c, VelmoraWidgetExperience e,
                           std::shared_ptr<VelmoraPlatformSettings> s)
        : q(container), controller(requireController(std::move(c))), experience(std::move(e)),
          settings(std::move(s)),
          scheduler(std::make_unique<RedrawScheduler>(&container, [this] { redraw(); })) {}

    void redraw();
    void placeChildren();
    /// The panel, built when the widget first opens (or a host asks for it), hidden until then.
    VelmoraWidgetScreen& ensureScreen();

    VelmoraWidgetContainer& q;
    std::shared_ptr<VelmoraWidgetController> controller;
    VelmoraWidgetExperience experience;
    std::shared_ptr<VelmoraPlatformSettings> settings;
    std::unique_ptr<RedrawScheduler> scheduler;
    VelmoraObservation observation;
    VelmoraWidgetScreen* screen = nullptr;
    VelmoraWidgetLauncher* launcher = nullptr;
    /// Where the keyboard was as the widget opened or closed: it follows into the panel, or
    /// back to the launcher.
    bool keyboardOnLauncher = false;
    bool keyboardInPanel = false;
    /// Opened from the launcher by the keyboard, before the panel had a control to take it: it
    /// goes in once the panel draws one (the tabs may wait for the service's answer).
    bool handingIn = false;
    bool waitsInPanel = false;
    VelmoraObservation handingInObservation;
};

} // namespace detail

VelmoraWidgetLauncher::VelmoraWidgetLauncher(std::shared_ptr<VelmoraWidgetController> controller,
                                             VelmoraWidgetExperience experience,
                                             std::shared_ptr<VelmoraPlatformSettings> settings,
                                             QWidget* parent)
    : QAbstractButton(parent),
      d_(std::make_unique<WidgetLauncherPrivate>(*this, std::move(controller),
                                                 std::move(experience), std::move(settings))) {
    auto& d = *d_;
    setObjectName("velmora.widget.launcher");
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    followFocusMark(*this);
    connect(this, &QAbstractButton::clicked, this, [this] { d_->controller->open(); });
    d.observation = d.controller->observe(
        VelmoraWidgetProperty::isOpen, [this](VelmoraWidgetProperty) { d_->scheduler->request(); });
    d.settingsSubscription = d.settings->observe([this] { d_->scheduler->request(); });
    d.redraw();
}

VelmoraWidgetLauncher::~VelmoraWidgetLauncher() = default;

void VelmoraWidgetLauncher::setExperience(VelmoraWidgetExperience experience) {
    d_->experience = std::move(experience);
    d_->redraw();
}

QSize VelmoraWidgetLauncher::sizeHint() const {
    return {kSymbolFrame + 2 * kButtonInset, kSymbolFrame + 2 * kButtonInset};
}

void detail::WidgetLauncherPrivate::redraw() {
    const auto model =
        launcherModel(experience, settings->values().colorScheme, controller->isOpen());
    tint = toQColor(model.tint);
    foreground = toQColor(model.foreground);
    q.setAccessibleName(accessibleText(toQString(model.accessibleName)));
    // The launcher sits among the host's controls, outside any panel: it carries its colours.
    setFocusMarkColors(q, {toQColor(model.focus), toQColor(model.surface)});
    q.setVisible(model.visible);
    q.update();
}

bool VelmoraWidgetLauncher::event(QEvent* event) {
    // The symbol says nothing to the mouse: its name shows on hovering. Shown here rather than
    // as a tool tip, which a screen reader would read again as the button's description.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (accessibleName().isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), accessibleName(), this);
        return true;
    }
    return QAbstractButton::event(event);
}

void VelmoraWidgetLauncher::paintEvent(QPaintEvent*) {
    const QColor& foreground = d_->foreground;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF button = focusMarkContent(QRectF(rect()));
    QColor fill = d_->tint;
    if (isDown())
        fill = fill.darker(115);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(button);
    // The message symbol, filled.
    const QRectF symbol(button.center().x() - kSymbolSize / 2,
                        button.center().y() - kSymbolSize / 2, kSymbolSize, kSymbolSize);
    painter.translate(symbol.topLeft());
    const QPainterPath path =
        iconPath(VelmoraWidgetIconKind::messages, QRectF(0, 0, kSymbolSize, kSymbolSize));
    painter.setPen(QPen(foreground, iconStrokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(foreground);
    painter.drawPath(path);
    painter.resetTransform();
    paintFocusMark(painter, *this, QRectF(rect()), button.width() / 2);
}

VelmoraWidgetContainer::VelmoraWidgetContainer(std::shared_ptr<VelmoraWidgetController> controller,
                                               VelmoraWidgetExperience experience,
                                               std::shared_ptr<VelmoraPlatformSettings> settings,
                                               QWidget* parent)
    : QWidget(parent),
      d_(std::make_unique<WidgetContainerPrivate>(*this, std::move(controller), experience,
                                                  orDesktopSettings(std::move(settings)))) {
    auto& d = *d_;
    setObjectName("velmora.widget.container");
    d.launcher =
        makeQtChild<VelmoraWidgetLauncher>(d.controller, std::move(experience), d.settings, this);
    d.observation =
        d.controller->observe(VelmoraWidgetProperty::isOpen, [this](VelmoraWidgetProperty) {
            // Told before the change: the launcher and the panel still show as they were.
            auto& d = *d_;
            const QWidget* focused = window()->focusWidget();
            if (d.controller->isOpen())
                d.keyboardInPanel = focused && d.screen && d.screen->isAncestorOf(focused);
            else
                d.keyboardOnLauncher = focused == d.launcher;
            d.scheduler->request();
        });
    d.redraw();
}

VelmoraWidgetContainer::~VelmoraWidgetContainer() {
    d_->observation.cancel();
    // Only the container's own end ends the widget: its draft goes with it.
    d_->controller->destroy();
}

const std::shared_ptr<VelmoraWidgetController>&
VelmoraWidgetContainer::controller() const noexcept {
    return d_->controller;
}

VelmoraWidgetLauncher& VelmoraWidgetContainer::launcher() const noexcept {
    return *d_->launcher;
}

VelmoraWidgetScreen& VelmoraWidgetContainer::widgetScreen() const noexcept {
    return d_->ensureScreen();
}

VelmoraWidgetScreen& detail::WidgetContainerPrivate::ensureScreen() {
    if (!screen) {
        screen = makeQtChild<VelmoraWidgetScreen>(controller, experience, settings, &q);
        screen->setVisible(false);
        // Built when the widget first opens: it takes the container's place among the host's
        // controls, not the end of the window's keyboard order.
        placeInKeyboardOrder(*screen, q);
        placeChildren();
    }
    return *screen;
}

void detail::WidgetContainerPrivate::redraw() {
    const bool open = controller->isOpen();
    if (open)
        ensureScreen().setVisible(true);
    else if (screen)
        screen->setVisible(false);
    placeChildren();
    // The launcher hides as the widget opens and the panel as it closes: the keyboard they held
    // goes into the panel, or back to the launcher, rather than on to the host's next control.
    if (open && std::exchange(keyboardOnLauncher, false)) {
        handingIn = true;
        waitsInPanel = false;
    } else if (!open && std::exchange(keyboardInPanel, false) && launcher->isVisible())
        launcher->setFocus(Qt::OtherFocusReason);
    if (!open)
        handingIn = false;
    if (handingIn) {
        // A keyboard the visitor moved elsewhere while it waited (a click, a Tab) is theirs.
        if ((waitsInPanel && q.window()->focusWidget() != screen) || giveKeyboardInto(*screen)) {
            handingIn = false;
        } else {
            // Waits on the panel, neither on the hidden launcher nor on the host's next control,
            // and looks again after each change the panel draws.
            screen->setFocus(Qt::OtherFocusReason);
            waitsInPanel = true;
            if (!handingInObservation.isActive())
                handingInObservation =
                    controller->observe([this](VelmoraWidgetProperty) { scheduler->request(); });
        }
    }
    if (!handingIn)
        handingInObservation.cancel();
}

void detail::WidgetContainerPrivate::placeChildren() {
    if (screen)
        screen->setGeometry(q.rect());
    const QSize size = launcher->sizeHint();
    // In the bottom-trailing corner.
    launcher->setGeometry(inLayoutDirection(q, QRect(q.width() - kContainerPadding - size.width(),
                                                     q.height() - kContainerPadding - size.height(),
                                                     size.width(), size.height())));
    launcher->raise();
}

void VelmoraWidgetContainer::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        d_->placeChildren();
}

void VelmoraWidgetContainer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous())
        d_->controller->mount();
    d_->scheduler->request();
}

void VelmoraWidgetContainer::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // The host moved away (another tab or page): the widget closes and keeps its draft. A
    // minimised window is the panel's business (background).
    if (!event->spontaneous())
        d_->controller->close();
}

void VelmoraWidgetContainer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    d_->placeChildren();
}

} // namespace velmora
