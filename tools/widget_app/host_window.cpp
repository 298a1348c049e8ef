#include "host_window.hpp"

#include "stoppable_transport.hpp"
#include "velmora/client.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace velmora::widget_app {

HostWindow::HostWindow(boost::asio::any_io_executor mainExecutor,
                       std::shared_ptr<VelmoraClient> client, VelmoraWidgetExperience experience,
                       std::shared_ptr<VelmoraPlatformSettings> settings, PageText pageText)
    : mainExecutor_(std::move(mainExecutor)), client_(std::move(client)),
      settings_(std::move(settings)), textAdded_(pageText == PageText::none) {
    setWindowTitle("Velmora widget");
    resize(420, 760);

    column_ = std::make_unique<QVBoxLayout>(this);
    column_->setContentsMargins(24, 24, 24, 24);
    // The page's text comes on screen one frame after the launcher (`addText`): measuring text
    // first loads the system's font database, which takes longer than everything else this
    // window draws.
    column_->addStretch(1);
    corner_ = std::make_unique<QHBoxLayout>();
    corner_->addStretch(1);
    column_->addLayout(corner_.get());

    buildWidget(std::move(experience));
}

HostWindow::~HostWindow() {
    // Nothing may call back into a window that is going, and the controller stops following
    // the client (a widget never opened is only mounted), so that its work winds down.
    widget_->setOnHostDismissed(nullptr);
    widget_->widgetController()->setOnHostClose(nullptr);
    widget_->widgetController()->close();
}

void HostWindow::addText() {
    title_ = std::make_unique<QLabel>("Acme Store", this);
    QFont titleFont = title_->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    titleFont.setBold(true);
    title_->setFont(titleFont);
    body_ = std::make_unique<QLabel>("Your orders and your account would be here. The button in "
                                     "the corner opens the support widget.",
                                     this);
    body_->setWordWrap(true);
    column_->insertWidget(0, title_.get());
    column_->insertWidget(1, body_.get());
    title_->show();
    body_->show();
}

void HostWindow::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (textAdded_)
        return;
    textAdded_ = true;
    // After this frame has gone out and what its painting queued has run, not in it.
    QTimer::singleShot(0, this, [this] { QTimer::singleShot(0, this, [this] { addText(); }); });
}

void HostWindow::useExperience(VelmoraWidgetExperience experience) {
    designSettled_ = true;
    // Applied to the launcher and the widget that exist, so a click on the launcher under way
    // is never lost to a replaced button; an open widget takes the design once it leaves.
    launcher_->setExperience(experience);
    widget_->setExperience(std::move(experience));
}

void HostWindow::buildWidget(VelmoraWidgetExperience experience) {
    // Not a part of this window's content: a window of its own that this one holds and shows
    // over itself when the launcher opens it. Its panel is built then, not before this window
    // first paints.
    widget_ = std::make_unique<VelmoraWidgetViewController>(
        mainExecutor_, VelmoraWidgetViewControllerOptions{
                           .client = client_, .experience = experience, .settings = settings_});
    auto* widget = widget_.get();
    controllers_.push_back(widget->widgetController());
    // The widget's close button asks its host to close it.
    widget->widgetController()->setOnHostClose([widget] { widget->close(true); });

    launcher_ = std::make_unique<VelmoraWidgetLauncher>(widget->widgetController(),
                                                        std::move(experience), settings_, this);
    // The launcher opens the controller; the host shows the widget's window over its own.
    connect(launcher_.get(), &QAbstractButton::clicked, this, [this, widget] {
        if (widget == widget_.get() && !widget->isVisible())
            widget->show(this, VelmoraWidgetHostPresentation::modal, true);
    });
    corner_->addWidget(launcher_.get());
}

namespace {

bool allEnded(const std::vector<std::weak_ptr<VelmoraWidgetController>>& controllers) {
    return std::all_of(controllers.begin(), controllers.end(),
                       [](const auto& controller) { return controller.expired(); });
}

} // namespace

/// Ends what the client still does for the closed window: its requests in flight are cancelled
/// and their completions run on the GUI thread, which lets the controllers wind down.
void windDown(StoppableTransport& transport,
              const std::vector<std::weak_ptr<VelmoraWidgetController>>& controllers) {
    transport.stop();
    QElapsedTimer timer;
    timer.start();
    while ((transport.inFlight() > 0 || !allEnded(controllers)) && timer.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace velmora::widget_app
