/*
 * Drives the help screen from the widget content. openArticle opens a published FAQ article or
 * stores it as a pending article and screen while the navigation or the content is not ready yet.
 * toggleFAQ expands or collapses a listed entry, and updateHelpQuery stores the search text.
 * openContact switches to the messages screen after turning a content prefill into the visitor's
 * prefill and draft. Each public call holds the core alive for its duration and does nothing once
 * the core is destroyed.
 */
#include "controller/widget_controller_core.hpp"

#include <algorithm>

// What the help screen does with its content: open an article (also from outside, before
// anything is loaded), expand and collapse entries, keep the search text, and leave for the
// conversation carrying details taken from the content.

namespace velmora {

namespace {

bool listsArticle(const VelmoraWidgetContentSnapshot& content, const std::string& articleID) {
    const auto& faq = content.behavior.faq;
    // Matches the exact id against the content's FAQ list; a disabled behavior with a matching
    // entry still counts.
    return std::any_of(faq.begin(), faq.end(),
                       [&](const VelmoraWidgetContentFAQ& entry) { return entry.id == articleID; });
}

} // namespace

void detail::WidgetControllerCore::openArticle(const std::string& articleID) {
    // Held for the whole call, so the core cannot be freed while the publishes below run observer
    // callbacks.
    const auto self = shared_from_this();
    if (destroyed_) {
        return;
    }
    if (!navigationReady_) {
        // Opened by the help content load once the navigation allows help.
        pendingArticleID_ = articleID;
        pendingScreen_ = VelmoraWidgetViewMode::help;
        loadConfigurationIfNeeded();
        return;
    }
    if (!helpAvailable_) {
        rejectUnavailableHelpNavigation();
        return;
    }
    // Disabled help content is handled like absent content: the article waits as pending while the
    // content is loaded.
    if (!content_.snapshot || !content_.snapshot->behavior.enabled) {
        pendingArticleID_ = articleID;
        pendingScreen_ = VelmoraWidgetViewMode::help;
        loadWidgetContentIfNeeded(false);
        return;
    }
    // An unlisted id drops the pending article but leaves pendingScreen_ as it is, and reports the
    // miss as an error instead of navigating.
    if (!listsArticle(*content_.snapshot, articleID)) {
        pendingArticleID_.reset();
        setError(VelmoraError(VelmoraErrorCode::fieldInvalid,
                              "The requested help article is not published."));
        return;
    }
    pendingArticleID_.reset();
    pendingScreen_.reset();
    // Opening an article clears any active workflow and its step, so only one help selection is
    // active at a time.
    publish(VelmoraWidgetProperty::activeFAQID, activeFAQID_, std::optional(articleID));
    publish(VelmoraWidgetProperty::activeWorkflowID, activeWorkflowID_,
            std::optional<std::string>());
    publish(VelmoraWidgetProperty::activeWorkflowStepID, activeWorkflowStepID_,
            std::optional<std::string>());
    publish(VelmoraWidgetProperty::screen, screen_, VelmoraWidgetViewMode::help);
}

void detail::WidgetControllerCore::toggleFAQ(const std::string& articleID) {
    const auto self = shared_from_this();
    if (destroyed_ || !content_.snapshot || !listsArticle(*content_.snapshot, articleID)) {
        return;
    }
    // Toggling the article that is already open closes it; any other listed id becomes the open
    // one.
    publish(VelmoraWidgetProperty::activeFAQID, activeFAQID_,
            activeFAQID_ == articleID ? std::optional<std::string>() : std::optional(articleID));
}

void detail::WidgetControllerCore::updateHelpQuery(std::string query) {
    const auto self = shared_from_this();
    if (destroyed_) {
        return;
    }
    publish(VelmoraWidgetProperty::helpQuery, helpQuery_, std::move(query));
}

void detail::WidgetControllerCore::openContact(std::optional<VelmoraWidgetContentPrefill> prefill) {
    const auto self = shared_from_this();
    if (destroyed_ || !messagesAvailable_) {
        return;
    }
    applyContentPrefill(prefill);
    publish(VelmoraWidgetProperty::screen, screen_, VelmoraWidgetViewMode::messages);
    // Runs after the screen change, so observers hear of the messages screen before the help
    // selection is cleared.
    clearHelpSelection();
}

void detail::WidgetControllerCore::applyContentPrefill(
    const std::optional<VelmoraWidgetContentPrefill>& prefill) {
    if (!prefill || !content_.snapshot) {
        return;
    }
    const auto textOf = [this](const std::optional<std::string>& key) {
        // A key that is absent and a key the snapshot has no text for both leave that prefill part
        // empty.
        return key ? content_.snapshot->text(*key) : std::nullopt;
    };
    VelmoraPrefill visitor;
    visitor.subject = textOf(prefill->subjectKey);
    visitor.message = textOf(prefill->messageKey);
    if (prefill->productArea) {
        visitor.fields = std::map<std::string, JSONValue>{{"productArea", *prefill->productArea}};
    }
    // Replaces an earlier prefill whole: nothing of it survives.
    activePrefill_ = visitor;
    // Only a non-empty message replaces the draft; a prefill with only a subject leaves the draft
    // as it was.
    if (visitor.message && !visitor.message->empty()) {
        setDraft(*visitor.message);
    }
}

} // namespace velmora
