#include "views/panel/widget_view_private.hpp"

#include "controller/widget_controller_core.hpp"

#include "platform/qt_child.hpp"
#include "platform/qt_conversions.hpp"
#include "platform/size_policy.hpp"
#include "platform/text/display_text.hpp"
#include "views/help/help_action.hpp"
#include "views/help/help_content_model.hpp"
#include "views/help/help_screen_view.hpp"
#include "views/home/home_screen_view.hpp"
#include "views/keyboard/dismiss_keyboard.hpp"
#include "views/keyboard/scroll_area_focus_mark.hpp"
#include "views/panel/composer.hpp"
#include "views/panel/panel_header.hpp"
#include "views/panel/screen_fade.hpp"
#include "views/panel/tab_bar.hpp"
#include "views/shared/progress_label.hpp"
#include "views/transcript/message_text_view.hpp"
#include "views/transcript/transcript.hpp"

#include <QApplication>
#include <QBoxLayout>
#include <QFileDialog>
#include <QPainter>
#include <QShowEvent>
#include <QStackedWidget>

#include <stdexcept>
#include <utility>

namespace velmora {

using namespace detail;

namespace {

/// Qt's file dialog, allowing several files of any type.
VelmoraWidgetView::FilePicker qtFilePicker() {
    return [](QWidget* parent, std::function<void(std::vector<std::filesystem::path>)> picked) {
        auto* dialog = makeQtChild<QFileDialog>(parent);
        dialog->setFileMode(QFileDialog::ExistingFiles);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(dialog, &QFileDialog::filesSelected, dialog,
                         [picked](const QStringList& files) {
                             std::vector<std::filesystem::path> paths;
                             for (const auto& file : files)
                                 paths.emplace_back(file.toStdString());
                             picked(std::move(paths));
                         });
        dialog->open();
    };
}

} // namespace

namespace detail {

WindowStateWatch::WindowStateWatch(QWidget& window, std::function<void()> changed, QObject* parent)
    : QObject(parent), changed_(std::move(changed)) {
    window.installEventFilter(this);
}

bool WindowStateWatch::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::WindowStateChange)
        changed_();
    return false;
}

ScreenPage::ScreenPage(const char* identifier, QWidget* parent) : QScrollArea(parent) {
    setObjectName(identifier);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    body = makeQtChild<QWidget>();
    body->setAutoFillBackground(false);
    // The page scrolls as far as its content reaches at its width: the minimum a control
    // reports before it is given its width (a button just made is narrow, so tall) plays no
    // part.
    body->setSizePolicy(heightForWidthPolicy(QSizePolicy::Preferred, QSizePolicy::Ignored));
    column = makeQtChild<QVBoxLayout>(body);
    // The screen keeps its own padding from the page's edges, the mark's room around the
    // viewport included (the screen is told how much that is); the page adds none.
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch(1);
    setWidget(body);
    followScrollAreaFocusMark(*this, 0);
}

int widgetViewRedrawCount(const VelmoraWidgetView& view) noexcept {
    return WidgetViewPrivate::of(view).scheduler->redrawCount();
}

bool widgetViewRedrawPending(const VelmoraWidgetView& view) noexcept {
    return WidgetViewPrivate::of(view).scheduler->pending();
}

} // namespace detail

VelmoraWidgetView::VelmoraWidgetView(std::shared_ptr<VelmoraWidgetController> controller,
                                     VelmoraWidgetExperience experience,
                                     std::shared_ptr<VelmoraPlatformSettings> settings,
                                     QWidget* parent)
    : QWidget(parent) {
    if (!controller)
        throw std::invalid_argument("VelmoraWidgetView needs a controller");
    if (!settings)
        settings = std::make_shared<VelmoraDesktopPlatformSettings>();
    d_ = std::make_unique<WidgetViewPrivate>(*this, std::move(controller), std::move(experience),
                                             std::move(settings));
    auto& p = *d_;
    // What the controller words itself (a file refused, a file not sent) reads in the panel's
    // language, as the rest of the panel does.
    detail::WidgetControllerAccess::core(*p.controller).showTextsIn(p.experience.locale);
    setObjectName("velmora.widget.panel");
    // No name of its own: the header says where the visitor is, and the transcript is named
    // after the panel; a name here would be heard again over both.
    p.buildLayout();
    p.connectHeader();
    p.connectScreens();
    p.connectComposer();
    p.filePicker = qtFilePicker();
    p.observeChanges();
    p.redraw();
}

VelmoraWidgetView::~VelmoraWidgetView() {
    auto& p = *d_;
    // The composer outlives this object's state while QWidget's destructor closes the window and
    // moves the focus out of it.
    if (p.composer)
        p.composer->onFocusChanged = {};
    QObject::disconnect(p.keyboardOrderConnection);
    // QWidget's destructor hides the view without a hide event reaching it: a view destroyed
    // on screen disappears here, or its controller would go on reading for no one. What the
    // controller publishes on the way no longer redraws anything.
    p.controllerObservation.cancel();
    p.policyObservation.cancel();
    if (p.scenePhase != PanelScenePhase::inactive) {
        p.scenePhase = PanelScenePhase::inactive;
        p.policy.stop();
        p.controller->close();
    }
}

const std::shared_ptr<VelmoraWidgetController>& VelmoraWidgetView::controller() const noexcept {
    return d_->controller;
}
const VelmoraWidgetExperience& VelmoraWidgetView::experience() const noexcept {
    return d_->experience;
}
VelmoraWidgetRuntimePolicy& VelmoraWidgetView::runtimePolicy() noexcept {
    return d_->policy;
}
bool VelmoraWidgetView::isDarkPalette() const {
    return d_->dark();
}
bool VelmoraWidgetView::reduceMotion() const {
    return panelReduceMotion(d_->motion());
}
std::optional<VelmoraWidgetAnimation> VelmoraWidgetView::navigationAnimation() const {
    return panelNavigationAnimation(d_->motion());
}
bool VelmoraWidgetView::composerIsEditable() const {
    const auto& c = *d_->controller;
    return detail::composerIsEditable(c.pendingFirstDraftText().has_value(), c.loadingState());
}
bool VelmoraWidgetView::composerFocused() const noexcept {
    return d_->composerFocused;
}
void VelmoraWidgetView::setFilePicker(FilePicker picker) {
    d_->filePicker = std::move(picker);
}

void VelmoraWidgetView::dismissKeyboard() {
    d_->composerFocused = false;
    DismissKeyboardNotification::post();
    if (QWidget* focused = window()->focusWidget())
        focused->clearFocus();
}

void detail::WidgetViewPrivate::showFilePicker() {
    if (!filePicker)
        return;
    const auto weak = std::weak_ptr<VelmoraWidgetController>(controller);
    filePicker(&q, [weak](std::vector<std::filesystem::path> files) {
        // Each file on its own: one the controller refuses leaves the others attached.
        for (const auto& file : files)
            if (const auto c = weak.lock())
                c->addAttachment(file);
    });
}

void VelmoraWidgetView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    auto& p = *d_;
    const bool appearing = !event->spontaneous();
    if (appearing)
        p.controller->mount();
    if (window()->isMinimized()) {
        // Shown into a minimised window: the scene is not active yet, and becomes active when
        // the window comes back (which shows nothing again).
        p.scenePhase = PanelScenePhase::background;
        p.watchRestore();
        p.scheduler->request();
        return;
    }
    p.scenePhase = PanelScenePhase::active;
    p.policy.start();
    // The window came back from being minimised.
    if (!appearing)
        p.controller->foreground();
    p.scheduler->request();
}

void detail::WidgetViewPrivate::watchRestore() {
    if (restoreWatch)
        return;
    // The panel's own: it goes with the panel, whichever goes first.
    auto* watch = makeQtChild<WindowStateWatch>(
        *q.window(),
        [this] {
            if (q.window()->isMinimized() || !q.isVisible())
                return;
            std::exchange(restoreWatch, nullptr)->deleteLater();
            scenePhase = PanelScenePhase::active;
            policy.start();
            controller->foreground();
            scheduler->request();
        },
        &q);
    restoreWatch = watch;
}

void VelmoraWidgetView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    auto& p = *d_;
    if (p.restoreWatch)
        std::exchange(p.restoreWatch, nullptr)->deleteLater();
    p.policy.stop();
    if (event->spontaneous()) {
        // Minimised: the scene went to the background.
        p.scenePhase = PanelScenePhase::background;
        p.controller->background();
    } else {
        p.scenePhase = PanelScenePhase::inactive;
        p.controller->close();
    }
    p.scheduler->request();
}

void VelmoraWidgetView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), toQColor(d_->surface));
}

void detail::WidgetViewPrivate::buildLayout() {
    auto* column = makeQtChild<QVBoxLayout>(&q);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    header = makeQtChild<PanelHeaderView>(&q);
    screens = makeQtChild<QStackedWidget>(&q);
    screens->setObjectName("velmora.widget.content");
    navigationLoading =
        makeQtChild<VelmoraProgressLabel>(progressLabelModel(std::string(), false, 1), screens);
    home = makeQtChild<ScreenPage>("velmora.widget.home", screens);
    transcript = makeQtChild<TranscriptView>(controller, experience, settings, screens);
    help = makeQtChild<ScreenPage>("velmora.widget.help", screens);
    homeScreen = makeQtChild<HomeScreenView>(home->body);
    homeScreen->setRoomAroundPage(home->frameWidth());
    home->column->insertWidget(0, homeScreen);
    helpScreen = makeQtChild<HelpScreenView>(help->body);
    helpScreen->setRoomAroundPage(help->frameWidth());
    help->column->insertWidget(0, helpScreen);
    screens->addWidget(navigationLoading);
    screens->addWidget(home);
    screens->addWidget(transcript);
    screens->addWidget(help);
    screenFade = makeQtChild<ScreenFade>(screens);
    composer = makeQtChild<ComposerView>(&q);
    tabBar = makeQtChild<TabBarView>(&q);
    column->addWidget(header);
    column->addWidget(screens, 1);
    column->addWidget(composer);
    column->addWidget(tabBar);
}

void detail::WidgetViewPrivate::connectHeader() {
    const auto weak = std::weak_ptr<VelmoraWidgetController>(controller);
    header->onVoiceAction = [weak](HeaderButtonModel::Action action) {
        const auto c = weak.lock();
        if (!c)
            return;
        switch (action) {
        case HeaderButtonModel::Action::mute:
            c->setVoiceMuted(true);
            break;
        case HeaderButtonModel::Action::unmute:
            c->setVoiceMuted(false);
            break;
        case HeaderButtonModel::Action::toggleVoice:
            c->toggleVoice();
            break;
        }
    };
    header->onClose = [weak] {
        if (const auto c = weak.lock())
            c->requestHostClose();
    };
    header->onTitleTapped = [this] { q.dismissKeyboard(); };
}

void detail::WidgetViewPrivate::connectScreens() {
    const auto weak = std::weak_ptr<VelmoraWidgetController>(controller);
    tabBar->onSelect = [weak](VelmoraWidgetViewMode mode) {
        if (const auto c = weak.lock())
            c->setScreen(mode);
    };
    transcript->onRetry = [this, weak] {
        // The error row goes with its error: a keyboard on its retry goes on to the message
        // input rather than to whatever follows the row, and back to Try again when the retry
        // fails before the visitor moved it, as home's Try again keeps it.
        if (auto* input = composer->input())
            transcript->handKeyboardOn(*input);
        if (const auto c = weak.lock())
            c->retry();
    };
    const auto performHelp = [weak](const HelpAction& action) {
        if (const auto c = weak.lock())
            performHelpAction(*c, action);
    };
    homeScreen->onAction = performHelp;
    helpScreen->onAction = performHelp;
    helpScreen->onQueryChanged = [weak](const std::string& query) {
        const auto c = weak.lock();
        if (c && c->helpQuery() != query)
            c->updateHelpQuery(query);
    };
}

void detail::WidgetViewPrivate::connectComposer() {
    const auto weak = std::weak_ptr<VelmoraWidgetController>(controller);
    composer->onDraftChanged = [weak](const std::string& text) {
        const auto c = weak.lock();
        if (c && c->draft() != text)
            c->updateDraft(text);
    };
    composer->onFocusChanged = [this](bool focused) { composerFocused = focused; };
    composer->onRemoveAttachment = [weak](const std::string& id) {
        const auto c = weak.lock();
        if (!c)
            return;
        for (const auto& attachment : c->pendingAttachments())
            if (attachment.id == id) {
                c->removeAttachment(attachment);
                return;
            }
    };
    composer->onAddAttachment = [this] { showFilePicker(); };
    composer->onSend = [weak] {
        if (const auto c = weak.lock())
            c->send();
    };
}

void detail::WidgetViewPrivate::observeChanges() {
    scheduler = std::make_unique<RedrawScheduler>(&q, [this] { redraw(); });
    controllerObservation =
        controller->observe([this](VelmoraWidgetProperty) { scheduler->request(); });
    policyObservation =
        policy.observe([this](VelmoraWidgetRuntimePolicyProperty) { scheduler->request(); });
    settingsSubscription = settings->observe([this] { scheduler->request(); });
    // A row built as the visitor scrolls joins the keyboard order at its end: put it in place
    // before the keyboard moves on from within the panel.
    keyboardOrderConnection =
        QObject::connect(qApp, &QApplication::focusChanged, &q, [this](QWidget*, QWidget* now) {
            if (now && q.isAncestorOf(now))
                orderKeyboard();
        });
    dismissKeyboardObservation = DismissKeyboardNotification::observe([this] {
        composerFocused = false;
        if (auto* input = composer->input())
            input->setFocused(false);
    });
}

} // namespace velmora
