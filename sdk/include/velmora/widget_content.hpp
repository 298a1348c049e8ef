#pragma once

#include "velmora/export.hpp"
#include "velmora/json_coding.hpp"
#include "velmora/json_value.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

/// What to put into a new conversation started from a FAQ entry or a workflow option.
struct VELMORA_SDK_EXPORT VelmoraWidgetContentPrefill {
    /// Message key of the subject.
    std::optional<std::string> subjectKey;
    /// Message key of the first message.
    std::optional<std::string> messageKey;
    /// Passed on as it is; not a message key.
    std::optional<std::string> productArea;

    friend VELMORA_SDK_EXPORT bool operator==(const VelmoraWidgetContentPrefill&,
                                              const VelmoraWidgetContentPrefill&);
};

/// A frequently asked question. Fields ending in "Key" are message keys.
struct VELMORA_SDK_EXPORT VelmoraWidgetContentFAQ {
    std::string id;
    std::string titleKey;
    std::string bodyKey;
    /// "none", "contact-support" or "start-workflow" in valid content.
    std::string action;
    std::optional<std::string> actionLabelKey;
    /// The workflow that "start-workflow" starts.
    std::optional<std::string> workflowId;
    std::optional<VelmoraWidgetContentPrefill> prefill;

    friend VELMORA_SDK_EXPORT bool operator==(const VelmoraWidgetContentFAQ&,
                                              const VelmoraWidgetContentFAQ&);
};

/// A choice offered at a workflow step.
struct VELMORA_SDK_EXPORT VelmoraWidgetContentWorkflowOption {
    std::string id;
    std::string labelKey;
    /// Values for the placeholders of the label's text; empty when the service sends none.
    std::map<std::string, JSONValue> labelValues;
    /// "next-step", "show-answer", "handoff" or "host-action" in valid content.
    std::string action;
    /// A step of the same workflow; present for every action but "host-action".
    std::optional<std::string> nextStepId;
    /// Present exactly for "host-action".
    std::optional<std::string> hostActionId;
    std::optional<VelmoraWidgetContentPrefill> prefill;

    friend VELMORA_SDK_EXPORT bool operator==(const VelmoraWidgetContentWorkflowOption&,
                                              const VelmoraWidgetContentWorkflowOption&);
};

struct VELMORA_SDK_EXPORT VelmoraWidgetContentWorkflowStep {
    std::string id;
    /// "question", "answer" or "handoff" in valid content.
    std::string type;
    std::string promptKey;
    std::optional<std::string> detailKey;
    /// Empty when the service sends none (or null).
    std::vector<VelmoraWidgetContentWorkflowOption> options;
    std::optional<std::string> handoffReasonKey;

    friend VELMORA_SDK_EXPORT bool operator==(const VelmoraWidgetContentWorkflowStep&,
                                              const VelmoraWidgetContentWorkflowStep&);
};

/// A guided workflow: a small graph of steps.
struct VELMORA_SDK_EXPORT VelmoraWidgetContentWorkflow {
    std::string id;
    std::string titleKey;
    std::string descriptionKey;
    std::string initialStepId;
    std::vector<VelmoraWidgetContentWorkflowStep> steps;

    friend VELMORA_SDK_EXPORT bool operator==(const VelmoraWidgetContentWorkflow&,
                                              const VelmoraWidgetContentWorkflow&);
};

/// The help screen's switches, its FAQ entries and its workflows.
struct VELMORA_SDK_EXPORT VelmoraWidgetContentBehavior {
    bool enabled = false;
    /// "guided" or "ai-assisted" in valid content.
    std::string mode;
    std::optional<bool> showHomeContact;
    bool showFaqFirst = false;
    std::string faqSectionTitleKey;
    std::string workflowSectionTitleKey;
    std::string contactFallbackLabelKey;
    std::string operatorEscalationLabelKey;
    std::vector<VelmoraWidgetContentFAQ> faq;
    std::vector<VelmoraWidgetContentWorkflow> workflows;

    friend VELMORA_SDK_EXPORT bool operator==(const VelmoraWidgetContentBehavior&,
                                              const VelmoraWidgetContentBehavior&);
};

/// The body of the service's help-content answer. Never shown as it comes: validate it with
/// `VelmoraWidgetContentValidation`.
struct VELMORA_SDK_EXPORT VelmoraWidgetContentResponse {
    bool ok = false;
    std::string locale;
    VelmoraWidgetContentBehavior behavior;
    /// Message key to text, in `locale`.
    std::map<std::string, std::string> messages;

    friend VELMORA_SDK_EXPORT bool operator==(const VelmoraWidgetContentResponse&,
                                              const VelmoraWidgetContentResponse&);
};

template <>
VELMORA_SDK_EXPORT VelmoraWidgetContentResponse
decodeJSON<VelmoraWidgetContentResponse>(std::string_view json);

namespace detail {

/// The messages of a content snapshot by key text, for `VelmoraWidgetContentSnapshot::text`:
/// built by the first look-up that needs it and read by every later one, from any thread. A copy
/// starts without it; it is no part of the content.
class VELMORA_SDK_EXPORT MessageKeyIndex {
public:
    MessageKeyIndex() = default;
    MessageKeyIndex(const MessageKeyIndex&) noexcept {}
    MessageKeyIndex& operator=(const MessageKeyIndex&) noexcept;
    ~MessageKeyIndex();

    /// The text `messages` holds under `key` in any spelling of it, or null. The index is built
    /// again when the number of messages has changed since it was built.
    const std::string* find(const std::map<std::string, std::string>& messages,
                            std::string_view key) const;

private:
    struct Spellings;

    mutable std::mutex mutex_;
    mutable std::shared_ptr<const Spellings> built_;
};

} // namespace detail

/// Validated help content with its text look-ups. Built directly, it carries no guarantee.
struct VELMORA_SDK_EXPORT VelmoraWidgetContentSnapshot {
    std::string locale;
    VelmoraWidgetContentBehavior behavior;
    std::map<std::string, std::string> messages;

    /// The text stored under `key` (keys compare canonically), or nothing.
    std::optional<std::string> text(std::string_view key) const;

    /// The text under `key` with each "{name}" of `values` replaced by the value's text: a
    /// string as it is, a number in its shortest round-trip digits, a whole one with ".0" (2
    /// gives "2.0", 1e20 gives "1e+20"), a boolean as "true"/"false", anything else as nothing.
    /// Tokens without a value stay as they are; inserted values are never searched again.
    std::optional<std::string> text(std::string_view key,
                                    const std::map<std::string, JSONValue>& values) const;

    friend VELMORA_SDK_EXPORT bool operator==(const VelmoraWidgetContentSnapshot&,
                                              const VelmoraWidgetContentSnapshot&);

    /// Where `text` finds a key written in another spelling than the stored one. Fill `messages`
    /// before reading texts: the index follows a change of their number, not a key replaced by
    /// another in place.
    detail::MessageKeyIndex messageKeyIndex = {};
};

} // namespace velmora
