/*
 * Builds the plain view models of the panel's home and help screens from the content snapshot, the
 * panel context and the screen's inputs. Each builder takes texts by key, fonts offset from the
 * typography's base size, palette colours and spacing, and attaches HelpActions that
 * performHelpAction later carries out. homeScreenModel composes the contact card, a help card of
 * at most three rows and the error models; helpScreenModel filters FAQs and workflows by a folded
 * search needle and builds their cards, opening only the active FAQ and expanding only the active
 * workflow.
 */
#include "views/help/help_content_model.hpp"

#include "controller/controller_errors.hpp"
#include "detail/text/text.hpp"
#include "detail/text/text_key.hpp"
#include "platform/font_spec.hpp"

#include <algorithm>

namespace velmora::detail {

namespace {

using Kind = HelpAction::Kind;

// A key with no text gives an empty string rather than an empty optional.
std::string contentText(const VelmoraWidgetContentSnapshot& snapshot, std::string_view key) {
    return snapshot.text(key).value_or(std::string());
}

double base(const PanelContext& context) {
    // The typography's base size, from which every derived font size here is offset.
    return context.appearance().typography.fontSizePx;
}

/// Secondary texts of the help content: never below 12 points.
VelmoraFontSpec footnoteFont(const PanelContext& context) {
    // For example a base of 17 gives 14, while a base of 13 gives 12 instead of 10.
    return context.font(std::max(base(context) - 3, 12.0), VelmoraTextStyle::footnote);
}

/// Row titles, placeholders, notes and answers: the palette's muted text in the dark, a darker
/// grey than the light palette's muted text in the light so they stay readable on white.
VelmoraColor quietText(const PanelContext& context) {
    return context.dark ? context.color(&VelmoraWidgetPalette::mutedText) : colorFromHex("475467");
}

VelmoraColor cardBorder(const PanelContext& context) {
    // One border at 35% opacity, shared by the contact, home help, FAQ and workflow cards.
    return context.color(&VelmoraWidgetPalette::border).withOpacity(0.35);
}

} // namespace

// The look of every help action button: the body font at the base size in medium weight, the
// raised surface, and a border at 65% opacity with the hairline width.
SecondaryButtonStyle helpActionStyle(const PanelContext& context) {
    const auto& appearance = context.appearance();
    return SecondaryButtonStyle{
        .font = context.font(base(context), VelmoraTextStyle::body, VelmoraFontWeight::medium),
        .foreground = context.color(&VelmoraWidgetPalette::text),
        .background = context.color(&VelmoraWidgetPalette::raisedSurface),
        .border = context.color(&VelmoraWidgetPalette::border).withOpacity(0.65),
        .radius = appearance.controlRadiusPx,
        .borderWidth = hairline(appearance)};
}

// Wraps a title, an object name and an action with the shared help action style.
HelpButtonModel helpActionButton(std::string title, std::string identifier, HelpAction action,
                                 const PanelContext& context) {
    return HelpButtonModel{std::move(title), std::move(identifier), std::move(action), true,
                           helpActionStyle(context)};
}

// Shared by a failed content load on both screens and, through configurationErrorModel, by a
// failed configuration; its retry starts as a content retry.
ContentErrorModel contentErrorModel(const PanelContext& context) {
    ContentErrorModel model;
    model.warning =
        // In the font the screen gives its texts: the platform's body font, not the widget's.
        StyledText{context.copy("status.operationFailed"),
                   systemFontSpec(VelmoraTextStyle::body, std::nullopt, context.textScale),
                   systemRed(context.dark)};
    model.retry = helpActionButton(context.copy("action.retry"), "velmora.widget.content.retry",
                                   HelpAction{Kind::retryContent}, context);
    model.padding = context.appearance().spacing.mdPx;
    model.spacing = context.appearance().spacing.smPx;
    return model;
}

ContentErrorModel configurationErrorModel(const VelmoraError& configurationError,
                                          bool contentFailed, const PanelContext& context) {
    ContentErrorModel model = contentErrorModel(context);
    model.identifier = "velmora.widget.configuration.error";
    // A retry is offered when content failed too or the error is one the widget may retry; one
    // press then retries configuration, and content as well when it failed. Otherwise the button
    // is removed and only the warning shows.
    if (contentFailed || widgetMayRetry(configurationError)) {
        model.retry->identifier = "velmora.widget.configuration.retry";
        model.retry->action = HelpAction{contentFailed ? Kind::retryConfigurationAndContent
                                                       : Kind::retryConfiguration};
    } else {
        model.retry.reset();
    }
    return model;
}

// ---- Home screen ----

std::vector<VelmoraWidgetContentFAQ> homeFAQs(const VelmoraWidgetContentSnapshot& snapshot,
                                              bool messagesAvailable) {
    // Home shows three rows in all. Without FAQs first, two published workflows leave one FAQ row,
    // and three or more leave none.
    const auto& behavior = snapshot.behavior;
    // The limit counts the other list as published, not as listed.
    const std::size_t limit =
        behavior.showFaqFirst ? 3 : 3 - std::min<std::size_t>(behavior.workflows.size(), 3);
    std::vector<VelmoraWidgetContentFAQ> listed;
    for (const auto& faq : behavior.faq) {
        if (listed.size() == limit)
            break;
        // A contact-support FAQ is skipped when messages are unavailable and does not count toward
        // the limit, so a later FAQ can take its row.
        if (faq.action != "contact-support" || messagesAvailable)
            listed.push_back(faq);
    }
    return listed;
}

std::vector<VelmoraWidgetContentWorkflow>
homeWorkflows(const VelmoraWidgetContentSnapshot& snapshot) {
    const auto& behavior = snapshot.behavior;
    // With FAQs first, workflows take what the published FAQs leave: one published FAQ leaves two
    // workflow rows even when that FAQ is hidden for lack of messaging; without FAQs first they
    // take up to three.
    const std::size_t limit =
        behavior.showFaqFirst ? 3 - std::min<std::size_t>(behavior.faq.size(), 3) : 3;
    const auto count = std::min(limit, behavior.workflows.size());
    // The first count workflows, in published order.
    return {behavior.workflows.begin(),
            behavior.workflows.begin() + static_cast<std::ptrdiff_t>(count)};
}

namespace {

HelpAction homeFAQAction(const VelmoraWidgetContentFAQ& faq) {
    // A start-workflow FAQ without a workflow id gets a row whose action does nothing; an FAQ with
    // any action other than the two named here opens the help screen on that FAQ.
    if (faq.action == "start-workflow")
        return faq.workflowId ? HelpAction{Kind::startWorkflow, *faq.workflowId, faq.prefill}
                              : HelpAction{Kind::none};
    if (faq.action == "contact-support")
        return HelpAction{Kind::openContact, {}, faq.prefill};
    return HelpAction{Kind::openFAQ, faq.id};
}

HomeHelpCardModel homeHelpCard(const VelmoraWidgetContentSnapshot& snapshot, bool messagesAvailable,
                               const PanelContext& context) {
    HomeHelpCardModel card;
    card.header =
        StyledText{context.copy("help.search"),
                   context.font(base(context), VelmoraTextStyle::body, VelmoraFontWeight::semibold),
                   context.color(&VelmoraWidgetPalette::text)};
    card.headerFill = context.color(&VelmoraWidgetPalette::text).withOpacity(0.05);
    card.background = context.color(&VelmoraWidgetPalette::raisedSurface);
    card.border = cardBorder(context);
    card.spacing = context.appearance().spacing.xsPx;
    card.rowSpacing = context.appearance().spacing.mdPx;
    // Every row shares one small body font (base less 3, at least 12), the quiet text colour, the
    // muted colour and a border at 55% opacity; only the title and the action differ.
    const auto row = [&](const std::string& titleKey, HelpAction action) {
        return HomeHelpRowModel{
            StyledText{contentText(snapshot, titleKey),
                       context.font(std::max(base(context) - 3, 12.0), VelmoraTextStyle::body),
                       quietText(context)},
            context.color(&VelmoraWidgetPalette::mutedText),
            context.color(&VelmoraWidgetPalette::border).withOpacity(0.55), std::move(action)};
    };
    // FAQ rows come before workflow rows whatever showFaqFirst says; that flag only shares out the
    // three rows.
    for (const auto& faq : homeFAQs(snapshot, messagesAvailable))
        card.rows.push_back(row(faq.titleKey, homeFAQAction(faq)));
    for (const auto& workflow : homeWorkflows(snapshot))
        card.rows.push_back(row(workflow.titleKey, HelpAction{Kind::startWorkflow, workflow.id}));
    return card;
}

} // namespace

HomeScreenModel homeScreenModel(const HomeScreenInputs& inputs, const PanelContext& context) {
    HomeScreenModel model;
    const auto& content = inputs.content;
    const auto& spacing = context.appearance().spacing;
    model.loadingPadding = spacing.lgPx;
    // The loading text shows only before anything has loaded; a reload over an existing snapshot
    // keeps showing the old content.
    if (content.isLoading && !content.snapshot)
        model.loading = StyledText{context.copy("status.working"), footnoteFont(context),
                                   context.color(&VelmoraWidgetPalette::text)};
    // The contact card needs loaded, enabled content, a showHomeContact that is true or absent,
    // and messaging.
    if (content.snapshot && content.snapshot->behavior.enabled &&
        content.snapshot->behavior.showHomeContact.value_or(true) && inputs.messagesAvailable) {
        ContactCardModel contact;
        contact.title = StyledText{
            context.copy("home.sendMessage"),
            context.font(base(context) - 1, VelmoraTextStyle::headline, VelmoraFontWeight::bold),
            context.color(&VelmoraWidgetPalette::text)};
        contact.detail =
            StyledText{context.copy("home.sendMessageDetail"),
                       context.font(std::max(base(context) - 4, 12.0), VelmoraTextStyle::caption1),
                       context.color(&VelmoraWidgetPalette::mutedText)};
        contact.accent = context.color(&VelmoraWidgetPalette::accent);
        contact.background = context.color(&VelmoraWidgetPalette::raisedSurface);
        contact.border = cardBorder(context);
        contact.spacing = spacing.mdPx;
        contact.action = HelpAction{Kind::openContact};
        model.contact = std::move(contact);
    }
    // The help card needs only a snapshot and help being available.
    if (content.snapshot && inputs.helpAvailable)
        model.help = homeHelpCard(*content.snapshot, inputs.messagesAvailable, context);
    // Only an unsupported help error gives the chat-only note; other help errors add nothing to
    // the home screen.
    if (inputs.helpError && inputs.helpError->code() == VelmoraErrorCode::unsupported)
        model.helpUnavailable = StyledText{context.copy("status.chatOnly"), footnoteFont(context),
                                           context.color(&VelmoraWidgetPalette::mutedText)};
    // At most one error model: a configuration error takes precedence and, when content failed
    // too, its retry covers both.
    if (inputs.configurationError)
        model.configurationError =
            configurationErrorModel(*inputs.configurationError, content.error.has_value(), context);
    else if (content.error)
        model.contentError = contentErrorModel(context);
    return model;
}

// ---- Help screen ----

std::string helpSearchNeedle(std::string_view query) {
    // Trimmed, lower-cased and then composed, the same folding the entries get in
    // helpEntryMatches, so a query of "  FAQ " matches a title containing "faq".
    return text::nfc(text::lowercased(text::trimmed(query)));
}

bool helpEntryMatches(std::string_view needle, const std::optional<std::string>& title,
                      const std::optional<std::string>& body) {
    // An empty needle, as from a blank query, matches every entry, so the full lists show.
    if (needle.empty())
        return true;
    // Composed after lower-casing: lower-casing may decompose (İ gives i and a dot above).
    const auto folded = [](std::string_view s) { return text::nfc(text::lowercased(s)); };
    // A missing title or body is searched as empty text.
    const std::string foldedTitle = folded(title.value_or(std::string()));
    const std::string foldedBody = folded(body.value_or(std::string()));
    // The title and the body are searched on their own as well as joined: a title ending in a
    // prepended concatenation mark (U+0600...U+0605, U+06DD) takes the joining space into its
    // last character, so the title would not be found whole in the joined text.
    return text::containsWholeGraphemes(foldedTitle, needle) ||
           text::containsWholeGraphemes(foldedBody, needle) ||
           text::containsWholeGraphemes(foldedTitle + " " + foldedBody, needle);
}

FAQCardModel faqCardModel(const VelmoraWidgetContentFAQ& faq,
                          const VelmoraWidgetContentSnapshot& snapshot, const HelpInputs& inputs,
                          const PanelContext& context) {
    const auto& spacing = context.appearance().spacing;
    FAQCardModel card;
    card.identifier = "velmora.widget.help.faq." + faq.id;
    // The active id and the FAQ's id are compared as text::TextKey values rather than as raw
    // strings.
    card.open = inputs.activeFAQID && text::TextKey(*inputs.activeFAQID) == text::TextKey(faq.id);
    card.question =
        StyledText{contentText(snapshot, faq.titleKey),
                   context.font(base(context), VelmoraTextStyle::body, VelmoraFontWeight::bold),
                   context.color(&VelmoraWidgetPalette::text)};
    card.chevron = context.color(&VelmoraWidgetPalette::mutedText);
    card.toggle = HelpAction{Kind::toggleFAQ, faq.id};
    card.background = context.color(&VelmoraWidgetPalette::raisedSurface);
    card.border = cardBorder(context);
    card.inset = spacing.mdPx;
    card.spacing = spacing.smPx;
    card.verticalPadding = spacing.xsPx;
    // A closed card carries neither the answer nor an action button.
    if (!card.open)
        return card;
    card.answer =
        StyledText{contentText(snapshot, faq.bodyKey), footnoteFont(context), quietText(context)};
    // An action button needs a label key, an action other than none and, for contact support,
    // messaging.
    const bool offered = faq.actionLabelKey && faq.action != "none" &&
                         (faq.action != "contact-support" || inputs.messagesAvailable);
    if (!offered)
        return card;
    // An offered action of another kind, or a start-workflow without an id, still gets a button,
    // whose action is none.
    HelpAction action{Kind::none};
    if (faq.action == "start-workflow" && faq.workflowId)
        action = HelpAction{Kind::startWorkflow, *faq.workflowId, faq.prefill};
    else if (faq.action == "contact-support")
        action = HelpAction{Kind::openContact, {}, faq.prefill};
    card.action =
        helpActionButton(contentText(snapshot, *faq.actionLabelKey),
                         "velmora.widget.help.faq-action." + faq.id, std::move(action), context);
    return card;
}

namespace {

WorkflowStepModel workflowStep(const VelmoraWidgetContentWorkflow& workflow,
                               const VelmoraWidgetContentSnapshot& snapshot,
                               const HelpInputs& inputs, const PanelContext& context) {
    WorkflowStepModel model;
    // The active step id, or the workflow's initial step when none is active; steps match by
    // canonical equality.
    const std::string& stepID = inputs.activeWorkflowStepID.value_or(workflow.initialStepId);
    const auto found =
        std::find_if(workflow.steps.begin(), workflow.steps.end(),
                     [&](const auto& step) { return text::canonicallyEqual(step.id, stepID); });
    // An id that names no step shows only the panel's failure text, with no prompt or options.
    if (found == workflow.steps.end()) {
        // A text of the panel's own, not the design's.
        model.unknownStep =
            StyledText{context.copy("status.failed"),
                       systemFontSpec(VelmoraTextStyle::body, std::nullopt, context.textScale),
                       systemRed(context.dark)};
        return model;
    }
    const auto& step = *found;
    // Every button of the step is disabled while an action is in flight.
    const bool enabled = !inputs.isActionInFlight;
    model.prompt =
        StyledText{contentText(snapshot, step.promptKey),
                   context.font(base(context), VelmoraTextStyle::body, VelmoraFontWeight::semibold),
                   context.color(&VelmoraWidgetPalette::text)};
    if (step.detailKey)
        model.detail = StyledText{contentText(snapshot, *step.detailKey), footnoteFont(context),
                                  context.color(&VelmoraWidgetPalette::mutedText)};
    // A handoff step offers the escalation button, labelled by the behavior's escalation key, only
    // when messaging is available.
    if (step.type == "handoff" && inputs.messagesAvailable) {
        model.escalation =
            helpActionButton(contentText(snapshot, snapshot.behavior.operatorEscalationLabelKey),
                             "velmora.widget.help.workflow-handoff." + workflow.id,
                             HelpAction{Kind::openContact}, context);
        model.escalation->enabled = enabled;
    }
    // A pending host action adds the working text to the step.
    if (inputs.hostActionPending)
        model.progress = context.copy("status.working");
    const bool lastRunFailed = inputs.hostActionResult &&
                               inputs.hostActionResult->status == VelmoraHostActionStatus::failed;
    // A host-action option is left out when no availability check is given or the check answers
    // false, and a handoff option when messaging is off; neither is shown disabled.
    for (const auto& option : step.options) {
        if (option.action == "host-action" &&
            !(inputs.hostActionAvailable && inputs.hostActionAvailable(option.hostActionId)))
            continue;
        if (option.action == "handoff" && !inputs.messagesAvailable)
            continue;
        WorkflowOptionRowModel row;
        // The label is filled with the option's values; the option itself travels in the action
        // for selectWorkflowOption.
        row.button = helpActionButton(
            snapshot.text(option.labelKey, option.labelValues).value_or(std::string()),
            "velmora.widget.help.workflow-option." + option.id,
            HelpAction{Kind::selectOption, option.id, std::nullopt, option}, context);
        row.button.enabled = enabled;
        // The failure line goes under the host-action option whose id matches the last failed run,
        // and under no other.
        if (option.action == "host-action" && lastRunFailed &&
            inputs.hostActionResultActionID == option.hostActionId)
            row.failure = StyledText{
                context.copy("status.operationFailed"),
                systemFontSpec(VelmoraTextStyle::footnote, std::nullopt, context.textScale),
                systemRed(context.dark)};
        model.options.push_back(std::move(row));
    }
    return model;
}

} // namespace

WorkflowCardModel workflowCardModel(const VelmoraWidgetContentWorkflow& workflow,
                                    const VelmoraWidgetContentSnapshot& snapshot,
                                    const HelpInputs& inputs, const PanelContext& context) {
    const auto& spacing = context.appearance().spacing;
    WorkflowCardModel card;
    card.identifier = "velmora.widget.help.workflow." + workflow.id;
    // Workflow titles sit one step below the base size, never under 12.
    card.title = StyledText{contentText(snapshot, workflow.titleKey),
                            context.font(std::max(base(context) - 1, 12.0), VelmoraTextStyle::body,
                                         VelmoraFontWeight::semibold),
                            context.color(&VelmoraWidgetPalette::text)};
    card.description =
        StyledText{contentText(snapshot, workflow.descriptionKey), footnoteFont(context),
                   context.color(&VelmoraWidgetPalette::mutedText)};
    // Only the active workflow expands and builds its step.
    card.expanded =
        inputs.activeWorkflowID && text::canonicallyEqual(*inputs.activeWorkflowID, workflow.id);
    card.chevron = context.color(&VelmoraWidgetPalette::mutedText);
    // The header never collapses the card: it starts the workflow again from the top.
    card.start = HelpAction{Kind::startWorkflow, workflow.id};
    card.background = context.color(&VelmoraWidgetPalette::raisedSurface);
    card.border = cardBorder(context);
    card.inset = spacing.mdPx;
    card.spacing = spacing.smPx;
    card.verticalPadding = spacing.xsPx;
    if (card.expanded)
        card.step = workflowStep(workflow, snapshot, inputs, context);
    return card;
}

// The state is chosen in order: a help error, then the first load, then enabled content as results
// or empty, then a content error. With none of these, as for disabled content with no error, the
// state keeps the model's default.
HelpScreenModel helpScreenModel(const HelpInputs& inputs, const PanelContext& context) {
    const auto& appearance = context.appearance();
    HelpScreenModel model;
    model.searchLabel = context.copy("help.search");
    model.fieldFont = context.font(base(context), VelmoraTextStyle::body);
    // The placeholder shows only while the query is empty.
    if (inputs.query.empty())
        model.placeholder = StyledText{model.searchLabel, model.fieldFont, quietText(context)};
    model.searchIcon = context.color(&VelmoraWidgetPalette::mutedText);
    model.searchBorder = context.color(&VelmoraWidgetPalette::border);
    model.searchBorderWidth = appearance.borderWidthPx;
    model.padding = appearance.spacing.lgPx;
    model.spacing = appearance.spacing.mdPx;
    model.smallSpacing = appearance.spacing.smPx;

    const auto& content = inputs.content;
    if (inputs.helpError) {
        model.state = HelpScreenModel::State::error;
        model.error = contentErrorModel(context);
    } else if (content.isLoading && !content.snapshot) {
        model.state = HelpScreenModel::State::loading;
        model.loading = StyledText{context.copy("status.working"), footnoteFont(context),
                                   context.color(&VelmoraWidgetPalette::text)};
    } else if (content.snapshot && content.snapshot->behavior.enabled) {
        const auto& snapshot = *content.snapshot;
        // The needle is folded once and matched against each FAQ's title and body and each
        // workflow's title and description; matches keep published order.
        const std::string needle = helpSearchNeedle(inputs.query);
        for (const auto& faq : snapshot.behavior.faq)
            if (helpEntryMatches(needle, snapshot.text(faq.titleKey), snapshot.text(faq.bodyKey)))
                model.faqs.push_back(faqCardModel(faq, snapshot, inputs, context));
        for (const auto& workflow : snapshot.behavior.workflows)
            if (helpEntryMatches(needle, snapshot.text(workflow.titleKey),
                                 snapshot.text(workflow.descriptionKey)))
                model.workflows.push_back(workflowCardModel(workflow, snapshot, inputs, context));
        // Results need at least one match; otherwise the empty text shows, as it also does for
        // content with no entries.
        if (model.faqs.empty() && model.workflows.empty()) {
            model.state = HelpScreenModel::State::empty;
            model.empty =
                StyledText{context.copy("help.empty"), footnoteFont(context), quietText(context)};
        } else {
            model.state = HelpScreenModel::State::results;
        }
    } else if (content.error) {
        model.state = HelpScreenModel::State::error;
        model.error = contentErrorModel(context);
    }
    return model;
}

} // namespace velmora::detail
