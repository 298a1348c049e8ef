/*
 * Defines equality and JSON coding for the procedure, form and commerce records. Each operator==
 * hands both records to detail::recordsEqual, so one rule compares the fields of every record
 * here, and each coding macro supplies the JSON codec for one record type. Nothing here holds
 * state; every function only forwards to the shared helpers.
 */
#include "velmora/procedure_models.hpp"

#include "detail/json/procedure_model_codecs.hpp"
#include "detail/json/record_equality.hpp"

namespace velmora {

bool operator==(const VelmoraConversationFormField& a, const VelmoraConversationFormField& b) {
    return detail::recordsEqual(a, b);
}
bool operator==(const VelmoraConversationForm& a, const VelmoraConversationForm& b) {
    return detail::recordsEqual(a, b);
}
bool operator==(const VelmoraFormSubmission& a, const VelmoraFormSubmission& b) {
    return detail::recordsEqual(a, b);
}
bool operator==(const VelmoraProcedureActionInput& a, const VelmoraProcedureActionInput& b) {
    return detail::recordsEqual(a, b);
}
bool operator==(const VelmoraProcedureActionResult& a, const VelmoraProcedureActionResult& b) {
    return detail::recordsEqual(a, b);
}
bool operator==(const VelmoraCommerceLineItemSelection& a,
                const VelmoraCommerceLineItemSelection& b) {
    return detail::recordsEqual(a, b);
}
bool operator==(const VelmoraCommerceSelection& a, const VelmoraCommerceSelection& b) {
    return detail::recordsEqual(a, b);
}
bool operator==(const VelmoraCommerceProposalInput& a, const VelmoraCommerceProposalInput& b) {
    return detail::recordsEqual(a, b);
}
bool operator==(const VelmoraCommerceProposalResult& a, const VelmoraCommerceProposalResult& b) {
    return detail::recordsEqual(a, b);
}
bool operator==(const VelmoraCommerceConfirmationResult& a,
                const VelmoraCommerceConfirmationResult& b) {
    return detail::recordsEqual(a, b);
}

// One coding definition per record type, matching the ten equality operators above one for one.
VELMORA_DEFINE_JSON_CODING(VelmoraConversationFormField)
VELMORA_DEFINE_JSON_CODING(VelmoraConversationForm)
VELMORA_DEFINE_JSON_CODING(VelmoraFormSubmission)
VELMORA_DEFINE_JSON_CODING(VelmoraProcedureActionInput)
VELMORA_DEFINE_JSON_CODING(VelmoraProcedureActionResult)
VELMORA_DEFINE_JSON_CODING(VelmoraCommerceLineItemSelection)
VELMORA_DEFINE_JSON_CODING(VelmoraCommerceSelection)
VELMORA_DEFINE_JSON_CODING(VelmoraCommerceProposalInput)
VELMORA_DEFINE_JSON_CODING(VelmoraCommerceProposalResult)
VELMORA_DEFINE_JSON_CODING(VelmoraCommerceConfirmationResult)

} // namespace velmora
