/*
 * Builds what the transcript shows: which panel content fills the middle, the ordered list of
 * transcript elements, their copy strings, and which message to keep in view. `transcriptModel`
 * lays the elements out in a fixed order: the availability card and working indicator, each only
 * when there are no messages, then one item per message, the procedure, the support banner, the
 * loading row and the error row. Message items' keys view the ids in `inputs.messages`, so the
 * model is valid only while that vector lives unchanged.
 */
#include "views/transcript/transcript_model.hpp"

namespace velmora::detail {

PanelContent panelContent(bool isInitialNavigationResolved, VelmoraWidgetViewMode screen) noexcept {
    // Until the initial navigation is resolved the placeholder is shown, whatever screen the
    // controller holds.
    if (!isInitialNavigationResolved)
        return PanelContent::navigationLoading;
    switch (screen) {
    case VelmoraWidgetViewMode::home:
        return PanelContent::home;
    case VelmoraWidgetViewMode::messages:
        return PanelContent::messages;
    case VelmoraWidgetViewMode::help:
        return PanelContent::help;
    }
    // Reached only for a screen value outside the three enumerators; it falls back to home.
    return PanelContent::home;
}

const char* supportLabelKey(const VelmoraSupport& support) noexcept {
    if (support.isHandedOver())
        return "status.replyWaiting";
    return "status.chatOnly";
}

const char* loadingLabelKey(VelmoraLoadingState state) noexcept {
    switch (state) {
    case VelmoraLoadingState::sendingMessage:
        return "action.sending";
    case VelmoraLoadingState::waitingForAssistant:
        return "status.replyWaiting";
    default:
        return "status.working";
    }
}

TranscriptModel transcriptModel(const TranscriptInputs& inputs, const PanelContext& context) {
    using Kind = TranscriptItemKind;
    TranscriptModel model;
    // The messages and at most six framing elements: one allocation, none per message.
    model.items.reserve(inputs.messages.size() + 6);
    const bool empty = inputs.messages.empty();
    // A failed send keeps the client's loading state busy (it holds the message for a retry);
    // a spinner beside "Try again" would say the widget is still trying when it waits for the
    // visitor.
    const bool busy = inputs.loadingState != VelmoraLoadingState::idle &&
                      !(inputs.hasError && inputs.errorAwaitsRetry);
    // With no messages, being busy shows as the working indicator at the top; once messages exist,
    // it shows as the loading row after them. For example, `sendingMessage` with two messages
    // gives message, message, loadingRow; with none it gives workingIndicator alone.
    if (empty && inputs.availability && inputs.availability->showAgentAvailability)
        model.items.push_back({Kind::availabilityCard, "availability"});
    if (empty && (inputs.isLoadingConfiguration || busy))
        model.items.push_back({Kind::workingIndicator, "working"});
    for (const auto& message : inputs.messages)
        model.items.push_back({Kind::message, message.id});
    if (inputs.snapshot &&
        (inputs.snapshot->procedureAction || inputs.snapshot->procedureQuickActions))
        model.items.push_back({Kind::procedure, "procedure"});
    // Every support state other than "ai-active" shows the banner; its text depends only on
    // whether support was handed over.
    if (inputs.snapshot && inputs.snapshot->support &&
        inputs.snapshot->support->state != "ai-active") {
        model.items.push_back({Kind::supportBanner, "support"});
        model.supportText = context.copy(supportLabelKey(*inputs.snapshot->support));
    }
    if (busy && !empty)
        model.items.push_back({Kind::loadingRow, "loading"});
    if (inputs.hasError)
        model.items.push_back({Kind::errorRow, "error"});
    // Both texts are filled even when their row is absent, so the views can read them
    // unconditionally.
    model.workingText = context.copy("status.working");
    model.loadingText = context.copy(loadingLabelKey(inputs.loadingState));
    return model;
}

std::optional<std::string> transcriptScrollTarget(const std::vector<VelmoraMessage>& messages) {
    if (messages.empty())
        return std::nullopt;
    return messages.back().id;
}

} // namespace velmora::detail
