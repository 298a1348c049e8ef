#include "controller/widget_controller_core.hpp"

#include <algorithm>

// What the help screen does with its content: open an article (also from outside, before
// anything is loaded), expand and collapse entries, keep the search text, and leave for the
// conversation carrying details taken from the content.

namespace velmora {

namespace {

bool listsArticle(const VelmoraWidgetContentSnapshot& content, const std::string& articleID) {
    const auto& faq = content.behavior.faq;
    return std::any_of(faq.begin(), faq.end(),
                       [&](const VelmoraWidgetContentFAQ& entry) { return entry.id == articleID; });
}

} // namespace

void VelmoraWidgetController::openArticle(const std::string& articleID) {
    const auto self = core_->shared_from_this();
    if (core_->destroyed_) {
        return;
    }
    if (!core_->navigation().navigationReady) {
        // Opened by the help content load once the navigation allows help.
        core_->navigation().pendingArticleID = articleID;
        core_->navigation().pendingScreen = VelmoraWidgetViewMode::help;
        core_->navigation().loadConfigurationIfNeeded();
        return;
    }
    if (!core_->navigation().helpAvailable) {
        core_->navigation().rejectUnavailableHelpNavigation();
        return;
    }
    if (!core_->help().content.snapshot || !core_->help().content.snapshot->behavior.enabled) {
        core_->navigation().pendingArticleID = articleID;
        core_->navigation().pendingScreen = VelmoraWidgetViewMode::help;
        core_->help().loadWidgetContentIfNeeded(false);
        return;
    }
    if (!listsArticle(*core_->help().content.snapshot, articleID)) {
        core_->navigation().pendingArticleID.reset();
        core_->setError(VelmoraError(VelmoraErrorCode::fieldInvalid,
                                     "The requested help article is not published."));
        return;
    }
    core_->navigation().pendingArticleID.reset();
    core_->navigation().pendingScreen.reset();
    core_->publish(VelmoraWidgetProperty::activeFAQID, core_->help().activeFAQID,
                   std::optional(articleID));
    core_->publish(VelmoraWidgetProperty::activeWorkflowID, core_->help().activeWorkflowID,
                   std::optional<std::string>());
    core_->publish(VelmoraWidgetProperty::activeWorkflowStepID, core_->help().activeWorkflowStepID,
                   std::optional<std::string>());
    core_->publish(VelmoraWidgetProperty::screen, core_->navigation().screen,
                   VelmoraWidgetViewMode::help);
}

void VelmoraWidgetController::toggleFAQ(const std::string& articleID) {
    const auto self = core_->shared_from_this();
    if (core_->destroyed_ || !core_->help().content.snapshot ||
        !listsArticle(*core_->help().content.snapshot, articleID)) {
        return;
    }
    core_->publish(VelmoraWidgetProperty::activeFAQID, core_->help().activeFAQID,
                   core_->help().activeFAQID == articleID ? std::optional<std::string>()
                                                          : std::optional(articleID));
}

void VelmoraWidgetController::updateHelpQuery(std::string query) {
    const auto self = core_->shared_from_this();
    if (core_->destroyed_) {
        return;
    }
    core_->publish(VelmoraWidgetProperty::helpQuery, core_->help().helpQuery, std::move(query));
}

void VelmoraWidgetController::openContact(std::optional<VelmoraWidgetContentPrefill> prefill) {
    const auto self = core_->shared_from_this();
    if (core_->destroyed_ || !core_->navigation().messagesAvailable) {
        return;
    }
    core_->help().applyContentPrefill(prefill);
    core_->publish(VelmoraWidgetProperty::screen, core_->navigation().screen,
                   VelmoraWidgetViewMode::messages);
    clearHelpSelection();
}

void detail::ControllerHelp::applyContentPrefill(
    const std::optional<VelmoraWidgetContentPrefill>& prefill) {
    if (!prefill || !content.snapshot) {
        return;
    }
    const auto textOf = [this](const std::optional<std::string>& key) {
        return key ? content.snapshot->text(*key) : std::nullopt;
    };
    VelmoraPrefill visitor;
    visitor.subject = textOf(prefill->subjectKey);
    visitor.message = textOf(prefill->messageKey);
    if (prefill->productArea) {
        visitor.fields = std::map<std::string, JSONValue>{{"productArea", *prefill->productArea}};
    }
    // Replaces an earlier prefill whole: nothing of it survives.
    drafts_.activePrefill = visitor;
    if (visitor.message && !visitor.message->empty()) {
        core_.owner().setDraft(*visitor.message);
    }
}

} // namespace velmora
