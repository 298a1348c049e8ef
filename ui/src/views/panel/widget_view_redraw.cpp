/*
 * Draws the panel from its controller. redraw reads the controller, settings and policy once into
 * a PanelContext and hands it to each part in turn: palette, header, the screen for the current
 * content, composer and tab bar. It fades in a screen that differs from the last one drawn, then
 * rebuilds the keyboard order. It must run after the parts are drawn, because drawing may add
 * controls.
 */
#include "views/panel/widget_view_private.hpp"

#include "platform/qt_child.hpp"
#include "platform/qt_conversions.hpp"
#include "views/help/help_content_model.hpp"
#include "views/help/help_screen_view.hpp"
#include "views/home/home_screen_view.hpp"
#include "views/keyboard/focus_mark.hpp"
#include "views/keyboard/kept_focus.hpp"
#include "views/panel/composer.hpp"
#include "views/panel/composer_model.hpp"
#include "views/panel/panel_header.hpp"
#include "views/panel/screen_fade.hpp"
#include "views/panel/tab_bar.hpp"
#include "views/shared/progress_label.hpp"
#include "views/transcript/availability_model.hpp"
#include "views/transcript/error_row_model.hpp"
#include "views/transcript/transcript.hpp"

#include <QStackedWidget>

#include <algorithm>
#include <array>
#include <vector>

// A redraw shows the controller's state as it is now. The panel repaints its surface only when
// its colour changes and each part leaves a model it already shows alone, so a redraw that
// changes nothing on screen (a read that brought nothing new) repaints nothing.

namespace velmora {

using namespace detail;

void detail::WidgetViewPrivate::redraw() {
    const auto& c = *controller;
    const auto values = settings->values();
    const PanelMotionInputs motionInputs = motion();
    const PanelContext context{.experience = experience,
                               .dark = dark(),
                               .reduceMotion = panelReduceMotion(motionInputs),
                               .textScale = values.textScale};
    // The palette goes first so that every part below is drawn against the surface and text
    // colours of this redraw.
    applyPalette(context);
    // Both the header and the composer take this flag, so it is computed once and both stay in
    // agreement.
    const bool editable =
        detail::composerIsEditable(c.pendingFirstDraftText().has_value(), c.loadingState());
    drawHeader(context, editable);
    const PanelContent content = panelContent(c.isInitialNavigationResolved(), c.screen());
    drawScreen(content, context);
    // No fade on the first redraw, because shownContent is still empty. There is also none when
    // the content is unchanged or when the motion inputs yield no navigation animation. The fade
    // runs after drawScreen has switched the stacked widget, so it covers the new screen.
    if (shownContent && *shownContent != content)
        if (const auto animation = panelNavigationAnimation(motionInputs))
            fadeInCurrentScreen(*animation);
    shownContent = content;
    drawComposer(context, editable);
    drawTabBar(context);
    // This runs last so that controls the parts made during this redraw are already in the
    // window's focus chain.
    orderKeyboard();
}

void detail::WidgetViewPrivate::orderKeyboard() {
    // A control made later (a row, a card, an error's retry) joins the window's keyboard order
    // at its end, after the composer and the tab bar drawn below it, and after the host's
    // controls that follow the panel.
    const std::array<QWidget*, 4> parts{header, screens, composer, tabBar};
    // Each part's controls are kept in chain order, and `current` holds all of them in the order
    // the chain has them now.
    std::array<std::vector<QWidget*>, 4> controls;
    std::vector<QWidget*> current;
    // The host's control just before the panel's first one, and whether one of the host's comes
    // between two of the panel's.
    QWidget* before = nullptr;
    QWidget* lastOutside = nullptr;
    bool split = false;
    // The walk goes once around the window's focus chain and stops on returning to the window.
    // Controls that take no Tab focus, and those that hand focus to a proxy, are skipped.
    QWidget* window = q.window();
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
        if (!(w->focusPolicy() & Qt::TabFocus) || w->focusProxy())
            continue;
        if (!q.isAncestorOf(w)) {
            lastOutside = w;
            continue;
        }
        // `before` is taken at the panel's first control and never changes. Any later host control
        // that differs from it means the host has one of its controls between two of the panel's.
        if (current.empty())
            before = lastOutside;
        else if (lastOutside && lastOutside != before)
            split = true;
        // Controls under the panel but under none of the four parts are not collected, so they are
        // left out of the new order.
        for (std::size_t part = 0; part < parts.size(); ++part)
            if (parts[part]->isAncestorOf(w)) {
                controls[part].push_back(w);
                current.push_back(w);
                break;
            }
    }
    std::vector<QWidget*> order;
    // The extra slot is for `before`.
    order.reserve(current.size() + 1);
    for (const auto& part : controls)
        order.insert(order.end(), part.begin(), part.end());
    // Suppose the chain has hostA, a composer button, a header button and a tab button. Then
    // current is [composer, header, tab] and order is [header, composer, tab]. They differ, so the
    // order is set again. An unchanged order with no host control interleaved needs no work.
    if (order == current && !split)
        return;
    // The host's preceding control heads the list, so the reordered sequence is placed after it.
    // With no host control before the panel, the list starts at the panel's first control.
    if (before)
        order.insert(order.begin(), before);
    KeptFocus::order(order);
}

void detail::WidgetViewPrivate::applyPalette(const PanelContext& context) {
    const VelmoraColor shown = context.color(&VelmoraWidgetPalette::surface);
    // Only a change of surface colour schedules a repaint. The text colour is stored on every
    // call.
    if (shown != surface) {
        surface = shown;
        q.update();
    }
    text = context.color(&VelmoraWidgetPalette::text);
    // What Qt draws itself (scroll bars, selections, fields, tool tips) takes the design's
    // scheme too: bevels and shades derive from the raised surface, as buttons do.
    const auto color = [&](const std::string VelmoraWidgetPalette::*role) {
        return toQColor(context.color(role));
    };
    const QColor shownText = toQColor(text);
    const QColor muted = color(&VelmoraWidgetPalette::mutedText);
    // The two-colour QPalette constructor takes the raised surface as the button colour, from
    // which Qt derives bevels and shades, and the surface as the window colour. The roles set
    // below override what it derives.
    QPalette palette(color(&VelmoraWidgetPalette::raisedSurface), toQColor(surface));
    for (const auto role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText})
        palette.setColor(role, shownText);
    // In the Disabled group the three text roles use the muted colour. Tool tip text keeps the
    // normal text colour.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, muted);
    palette.setColor(QPalette::Base, toQColor(surface));
    palette.setColor(QPalette::AlternateBase, color(&VelmoraWidgetPalette::raisedSurface));
    palette.setColor(QPalette::ToolTipBase, color(&VelmoraWidgetPalette::raisedSurface));
    palette.setColor(QPalette::PlaceholderText, muted);
    palette.setColor(QPalette::Highlight, color(&VelmoraWidgetPalette::accent));
    palette.setColor(QPalette::HighlightedText, color(&VelmoraWidgetPalette::onAccent));
    palette.setColor(QPalette::Link, color(&VelmoraWidgetPalette::accent));
    palette.setColor(QPalette::LinkVisited, color(&VelmoraWidgetPalette::accent));
    // The palette is set only when it differs from the current one, so an unchanged redraw does
    // not push a palette change down to every child.
    if (palette != q.palette())
        q.setPalette(palette);
    setFocusMarkColors(q, {color(&VelmoraWidgetPalette::focus), toQColor(surface)});
}

void detail::WidgetViewPrivate::drawHeader(const PanelContext& context, bool editable) {
    const auto& c = *controller;
    const PanelHeaderInputs inputs{.isInitialNavigationResolved = c.isInitialNavigationResolved(),
                                   .screen = c.screen(),
                                   .workspacePublicName = c.workspacePublicName(),
                                   .voiceAvailable = c.voiceAvailable(),
                                   .voiceState = c.voiceState(),
                                   .isOpen = c.isOpen(),
                                   .hasHostClose = static_cast<bool>(c.onHostClose()),
                                   .composerIsEditable = editable};
    header->apply(panelHeaderModel(inputs, context), context.textScale, context.reduceMotion);
}

void detail::WidgetViewPrivate::drawScreen(PanelContent content, const PanelContext& context) {
    switch (content) {
    case PanelContent::navigationLoading:
        drawNavigationLoading(context);
        break;
    case PanelContent::home:
        drawHome(context);
        break;
    case PanelContent::messages:
        drawTranscript(context);
        break;
    case PanelContent::help:
        drawHelp(context);
        break;
    }
}

void detail::WidgetViewPrivate::drawNavigationLoading(const PanelContext& context) {
    auto model =
        progressLabelModel(context.copy("status.working"), context.reduceMotion, context.textScale);
    model.objectName = "velmora.widget.navigation.loading";
    navigationLoading->apply(model);
    navigationLoading->setColor(toQColor(context.color(&VelmoraWidgetPalette::mutedText)));
    // The stacked widget switches to the loading label only after the label has its new model and
    // colour.
    screens->setCurrentWidget(navigationLoading);
}

void detail::WidgetViewPrivate::drawHome(const PanelContext& context) {
    const auto& c = *controller;
    homeScreen->apply(homeScreenModel({.content = c.content(),
                                       .messagesAvailable = c.messagesAvailable(),
                                       .helpAvailable = c.helpAvailable(),
                                       .helpError = c.helpError(),
                                       .configurationError = c.configurationError()},
                                      context),
                      availabilityCardModel(c.availability(), context), context.reduceMotion,
                      context.textScale);
    screens->setCurrentWidget(home);
}

void detail::WidgetViewPrivate::drawTranscript(const PanelContext& context) {
    const auto& c = *controller;
    std::optional<ErrorRowModel> error;
    // An error row model is built only while the controller reports an error. Without one,
    // errorAwaitsRetry stays false.
    if (c.error())
        error = errorRowModel(*c.error(), c.mutationInFlight(), context);
    const auto model = transcriptModel({.messages = c.messages(),
                                        .availability = c.availability(),
                                        .isLoadingConfiguration = c.isLoadingConfiguration(),
                                        .loadingState = c.loadingState(),
                                        .snapshot = c.snapshot(),
                                        .hasError = error.has_value(),
                                        .errorAwaitsRetry = error && error->awaitsRetry()},
                                       context);
    // The support font is three pixels under the base size but never below 12. A base of 14 gives
    // 12, and a base of 17 gives 14.
    const double base = experience.appearance.typography.fontSizePx;
    const VelmoraColor muted = context.color(&VelmoraWidgetPalette::mutedText);
    transcript->apply(TranscriptState{
        .model = model,
        .messages = c.messages(),
        .availability = availabilityCardModel(c.availability(), context),
        .error = std::move(error),
        .snapshot = c.snapshot(),
        .loadingState = c.loadingState(),
        .reduceMotion = context.reduceMotion,
        .dark = context.dark,
        .textScale = context.textScale,
        .supportFont = context.font(std::max(base - 3, 12.0), VelmoraTextStyle::footnote),
        .supportColor = muted,
        .progressColor = muted});
    screens->setCurrentWidget(transcript);
}

void detail::WidgetViewPrivate::drawHelp(const PanelContext& context) {
    const auto& c = *controller;
    // The help model's callback holds only a weak reference. It does not keep the controller
    // alive, and it answers false once the controller is gone.
    const auto weak = std::weak_ptr<VelmoraWidgetController>(controller);
    const HelpInputs inputs{.query = c.helpQuery(),
                            .helpError = c.helpError(),
                            .content = c.content(),
                            .activeFAQID = c.activeFAQID(),
                            .activeWorkflowID = c.activeWorkflowID(),
                            .activeWorkflowStepID = c.activeWorkflowStepID(),
                            .messagesAvailable = c.messagesAvailable(),
                            .isActionInFlight = c.isActionInFlight(),
                            .hostActionPending = c.activeHostActionRequestId().has_value(),
                            .hostActionResult = c.hostActionResult(),
                            .hostActionResultActionID = c.hostActionResultActionID(),
                            .hostActionAvailable = [weak](const std::optional<std::string>& id) {
                                const auto controller = weak.lock();
                                return controller && controller->isHostActionAvailable(id);
                            }};
    helpScreen->apply(helpScreenModel(inputs, context), c.helpQuery(), context.reduceMotion,
                      context.textScale);
    screens->setCurrentWidget(help);
}

void detail::WidgetViewPrivate::fadeInCurrentScreen(const VelmoraWidgetAnimation& animation) {
    // The duration is converted from seconds to milliseconds and truncated, so 0.25 becomes 250.
    // The fade starts from the current surface colour.
    screenFade->start(toQColor(surface), static_cast<int>(animation.duration * 1000));
}

void detail::WidgetViewPrivate::drawComposer(const PanelContext& context, bool editable) {
    const auto& c = *controller;
    // Visibility follows the controller's screen, not the content drawn above. While hidden, the
    // composer is not given a new model and keeps the last one it was shown.
    const bool shown = c.screen() == VelmoraWidgetViewMode::messages;
    if (shown) {
        const auto& typography = experience.appearance.typography;
        const QFont inputFont =
            toQFont(sizedWidgetFontSpec(typography.fontFamily, typography.fontSizePx,
                                        VelmoraFontWeight::regular, context.textScale));
        composer->apply(composerModel({.draft = c.draft(),
                                       .pendingAttachments = c.pendingAttachments(),
                                       .loadingState = c.loadingState(),
                                       .editable = editable,
                                       .attachmentError = c.attachmentError()},
                                      context),
                        c.draft(), inputFont);
    }
    composer->setVisible(shown);
}

void detail::WidgetViewPrivate::drawTabBar(const PanelContext& context) {
    const auto& c = *controller;
    tabBar->apply(tabBarModel({.navigationReady = c.navigationReady(),
                               .messagesAvailable = c.messagesAvailable(),
                               .helpAvailable = c.helpAvailable(),
                               .screen = c.screen(),
                               .configurationFailed = c.configurationError().has_value()},
                              context),
                  context.textScale, context.reduceMotion);
}

} // namespace velmora
