/*
 * Carries out the visitor's help actions. Most public controller methods keep the core alive,
 * return early once it is destroyed and hand over to the help part, which checks the navigation
 * and the content before it publishes the open answer or leaves for the messages screen. Article
 * ids are matched through text keys, so a differently spelled id finds its entry and the content's
 * own spelling is what gets published. Prefill keys from the content are resolved into visitor
 * details for the drafts.
 */
#include "controller/widget_controller_core.hpp"
#include "detail/text/text_key.hpp"

#include <algorithm>
#include <utility>

// What the help screen does with its content: open an article (also from outside, before
// anything is loaded), expand and collapse entries, keep the search text, and leave for the
// conversation carrying details taken from the content.

namespace velmora {

// Compares text keys rather than raw strings and returns the entry's own id. When several entries
// share a key, the first one wins; an empty FAQ list gives none.
std::optional<std::string> detail::listedArticle(const VelmoraWidgetContentSnapshot& content,
                                                 const std::string& articleID) {
    const auto& faq = content.behavior.faq;
    const text::TextKey wanted(articleID);
    const auto found = std::find_if(faq.begin(), faq.end(), [&](const auto& entry) {
        return text::TextKey(entry.id) == wanted;
    });
    return found == faq.end() ? std::nullopt : std::optional(found->id);
}

void VelmoraWidgetController::openArticle(const std::string& articleID) {
    const auto self = core_->shared_from_this();
    if (core_->destroyed()) {
        return;
    }
    core_->help().openArticle(articleID);
}

void VelmoraWidgetController::toggleFAQ(const std::string& articleID) {
    const auto self = core_->shared_from_this();
    if (core_->destroyed()) {
        return;
    }
    core_->help().toggleArticle(articleID);
}

void VelmoraWidgetController::updateHelpQuery(std::string query) {
    const auto self = core_->shared_from_this();
    if (core_->destroyed()) {
        return;
    }
    core_->help().setQuery(std::move(query));
}

// Unlike the other entry points, this one runs even after the core is destroyed.
void VelmoraWidgetController::clearHelpSelection() {
    const auto self = core_->shared_from_this();
    core_->help().clearSelection();
}

void VelmoraWidgetController::openContact(std::optional<VelmoraWidgetContentPrefill> prefill) {
    const auto self = core_->shared_from_this();
    // Does nothing when messages are not offered. Otherwise the prefill is applied before the
    // screen changes, and the selection is cleared after it.
    if (core_->destroyed() || !core_->navigation().published().messagesAvailable) {
        return;
    }
    core_->help().applyContentPrefill(prefill);
    core_->navigation().showScreen(VelmoraWidgetViewMode::messages);
    core_->help().clearSelection();
}

void detail::ControllerHelp::openArticle(const std::string& articleID) {
    // An article waits in order for the navigation, then, when help is allowed, for enabled
    // content; only after both is it looked up.
    if (!navigation_.published().navigationReady) {
        // Opened by the help content load once the navigation allows help.
        navigation_.requestArticle(articleID);
        navigation_.loadConfigurationIfNeeded();
        return;
    }
    if (!navigation_.published().helpAvailable) {
        navigation_.rejectUnavailableHelpNavigation();
        return;
    }
    const auto& snapshot = published_.content.snapshot;
    // When content is missing or disabled, the article is kept as a request and an unforced load
    // is started; a successful load later opens it through openRequestedHelp.
    if (!snapshot || !snapshot->behavior.enabled) {
        navigation_.requestArticle(articleID);
        loadWidgetContentIfNeeded(false);
        return;
    }
    const auto listed = listedArticle(*snapshot, articleID);
    if (!listed) {
        // Unlike the refusal in openRequestedHelp, this reports only the core error and leaves the
        // help error untouched.
        navigation_.dropRequestedArticle();
        core_.setError(VelmoraError(VelmoraErrorCode::fieldInvalid,
                                    "The requested help article is not published."));
        return;
    }
    // Every pending navigation request is dropped because the article opens now, and opening it
    // closes any workflow and its step.
    navigation_.dropRequests();
    core_.publish(VelmoraWidgetProperty::activeFAQID, published_.activeFAQID, listed);
    core_.publish(VelmoraWidgetProperty::activeWorkflowID, published_.activeWorkflowID,
                  std::optional<std::string>());
    core_.publish(VelmoraWidgetProperty::activeWorkflowStepID, published_.activeWorkflowStepID,
                  std::optional<std::string>());
    navigation_.showScreen(VelmoraWidgetViewMode::help);
}

// Toggling the open entry closes it. With entry "Billing" open, toggling another spelling of that
// same id publishes none, while any other listed id opens its own entry.
void detail::ControllerHelp::toggleArticle(const std::string& articleID) {
    // Without content nothing toggles, and an id the content does not list is ignored without an
    // error.
    const auto listed = published_.content.snapshot
                            ? listedArticle(*published_.content.snapshot, articleID)
                            : std::nullopt;
    if (!listed) {
        return;
    }
    // The entry is named as the content spells it, so one spelling is ever published for it.
    core_.publish(VelmoraWidgetProperty::activeFAQID, published_.activeFAQID,
                  published_.activeFAQID &&
                          text::TextKey(*published_.activeFAQID) == text::TextKey(*listed)
                      ? std::nullopt
                      : listed);
}

void detail::ControllerHelp::applyContentPrefill(
    const std::optional<VelmoraWidgetContentPrefill>& prefill) {
    const auto& content = published_.content.snapshot;
    // Needs both a prefill and loaded content, because the prefill's texts are keys into the
    // content.
    if (!prefill || !content) {
        return;
    }
    // A missing key, or one the content's text lookup does not resolve, gives no text.
    const auto textOf = [&](const std::optional<std::string>& key) {
        return key ? content->text(*key) : std::nullopt;
    };
    // Every field of the visitor prefill that is not set below keeps its default.
    VelmoraPrefill visitor;
    visitor.subject = textOf(prefill->subjectKey);
    visitor.message = textOf(prefill->messageKey);
    // The product area is passed on as the single custom field `productArea`.
    if (prefill->productArea) {
        visitor.fields = std::map<std::string, JSONValue>{{"productArea", *prefill->productArea}};
    }
    // Replaces an earlier prefill whole: nothing of it survives.
    drafts_.applyPrefill(std::move(visitor));
}

} // namespace velmora
