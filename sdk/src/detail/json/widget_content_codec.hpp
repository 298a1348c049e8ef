#pragma once

// The widget content answer's codecs: most records are their fields, read by the
// described-record codec.

#include "detail/json/record_codec.hpp"
#include "velmora/widget_content.hpp"

#include <boost/describe/class.hpp>

namespace velmora {

BOOST_DESCRIBE_STRUCT(VelmoraWidgetContentPrefill, (), (subjectKey, messageKey, productArea))
BOOST_DESCRIBE_STRUCT(VelmoraWidgetContentFAQ, (),
                      (id, titleKey, bodyKey, action, actionLabelKey, workflowId, prefill))
BOOST_DESCRIBE_STRUCT(VelmoraWidgetContentWorkflowOption, (),
                      (id, labelKey, labelValues, action, nextStepId, hostActionId, prefill))
BOOST_DESCRIBE_STRUCT(VelmoraWidgetContentWorkflowStep, (),
                      (id, type, promptKey, detailKey, options, handoffReasonKey))
BOOST_DESCRIBE_STRUCT(VelmoraWidgetContentWorkflow, (),
                      (id, titleKey, descriptionKey, initialStepId, steps))
BOOST_DESCRIBE_STRUCT(VelmoraWidgetContentBehavior, (),
                      (enabled, mode, showHomeContact, showFaqFirst, faqSectionTitleKey,
                       workflowSectionTitleKey, contactFallbackLabelKey, operatorEscalationLabelKey,
                       faq, workflows))
BOOST_DESCRIBE_STRUCT(VelmoraWidgetContentResponse, (), (ok, locale, behavior, messages))

} // namespace velmora

namespace velmora::detail {

// An option's "labelValues" may be left out and then reads as empty.
template <> struct Codec<VelmoraWidgetContentWorkflowOption> {
    static VelmoraWidgetContentWorkflowOption decode(const json::value& v, const std::string& path);
};
// The "messages" table is keyed by text: two spellings of one key are one message.
template <> struct Codec<VelmoraWidgetContentResponse> {
    static VelmoraWidgetContentResponse decode(const json::value& v, const std::string& path);
};
// A step's "options" may be left out and then reads as empty.
template <> struct Codec<VelmoraWidgetContentWorkflowStep> {
    static VelmoraWidgetContentWorkflowStep decode(const json::value& v, const std::string& path);
};

} // namespace velmora::detail
