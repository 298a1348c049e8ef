#pragma once

#include "velmora/export.hpp"
#include "velmora/json_coding.hpp"
#include "velmora/json_value.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Structured work a conversation can carry besides messages: forms the service asks the user to
// fill in, guided procedures, and commerce actions on the user's orders. Field names are the
// JSON keys; absent optionals are left out when written and a JSON null reads as absent.

/// One field of a conversation form, identified by `id`.
struct VELMORA_SDK_EXPORT VelmoraConversationFormField {
    std::string id;
    std::string name;
    /// The field's kind as the service names it.
    std::string type;
    std::vector<std::string> options;
    bool required = false;
    std::vector<JSONValue> conditions;
    /// The current or prefilled value. A JSON null reads as no value.
    std::optional<JSONValue> value;

    friend VELMORA_SDK_EXPORT bool operator==(const VelmoraConversationFormField&,
                                              const VelmoraConversationFormField&);
};

/// A form requested in the conversation.
struct VELMORA_SDK_EXPORT VelmoraConversationForm {
    /// Named by a submission.
    std::string requestId;
    std::string name;
    std::string submitLabel;
    std::string status;
    std::vector<VelmoraConversationFormField> fields;

    friend VELMORA_SDK_EXPORT bool operator==(const VelmoraConversationForm&,
                                              const VelmoraConversationForm&);
};

/// The service's answer to a form submission.
struct VELMORA_SDK_EXPORT VelmoraFormSubmission {
    bool ok = false;
    std::string requestId = {};
    std::string status = {};

    friend VELMORA_SDK_EXPORT bool operator==(const VelmoraFormSubmission&,
                                              const VelmoraFormSubmission&);
};

/// One step the user takes in a procedure; the body of a procedure action request.
struct VELMORA_SDK_EXPORT VelmoraProcedureActionInput {
    /// "start", "answer", "availability", "select", "calendar_date", "back", "confirm" or
    /// "decline".
    std::string action = {};
    std::string value = {};
    std::string idempotencyKey = {};
    /// The procedure to start (with "start").
    std::optional<std::string> procedureId = {};
    std::optional<std::string> locale = {};
    /// The running procedure, "wr_..." (every action but "start").
    std::optional<std::string> runId = {};
    /// The run's update time the client expects, an ISO 8601 internet date-time.
    std::optional<std::string> expectedUpdatedAt = {};
    std::optional<std::string> stepId = {};
    std::optional<std::string> parameterId = {};
    std::optional<std::string> timeZone = {};
    /// True announces that commerce steps are shown with native controls; only true or absent
    /// passes validation.
    std::optional<bool> nativeCommerceUi = {};

    friend VELMORA_SDK_EXPORT bool operator==(const VelmoraProcedureActionInput&,
                                              const VelmoraProcedureActionInput&);
};

/// The service's answer to a procedure action.
struct VELMORA_SDK_EXPORT VelmoraProcedureActionResult {
    bool ok = false;
    std::string sessionId;

    friend VELMORA_SDK_EXPORT bool operator==(const VelmoraProcedureActionResult&,
                                              const VelmoraProcedureActionResult&);
};

/// One line of an order chosen for a commerce action.
struct VELMORA_SDK_EXPORT VelmoraCommerceLineItemSelection {
    std::string lineItemReference = {};
    std::int64_t quantity = 0;

    friend VELMORA_SDK_EXPORT bool operator==(const VelmoraCommerceLineItemSelection&,
                                              const VelmoraCommerceLineItemSelection&);
};

/// The order, and optionally the lines of it, a commerce action applies to.
struct VELMORA_SDK_EXPORT VelmoraCommerceSelection {
    std::string storeReference = {};
    std::string orderReference = {};
    std::optional<std::vector<VelmoraCommerceLineItemSelection>> lineItems = {};

    friend VELMORA_SDK_EXPORT bool operator==(const VelmoraCommerceSelection&,
                                              const VelmoraCommerceSelection&);
};

/// A request to propose a commerce action; the body of a proposal request.
struct VELMORA_SDK_EXPORT VelmoraCommerceProposalInput {
    std::string actionId = {};
    VelmoraCommerceSelection selection = {};

    friend VELMORA_SDK_EXPORT bool operator==(const VelmoraCommerceProposalInput&,
                                              const VelmoraCommerceProposalInput&);
};

struct VELMORA_SDK_EXPORT VelmoraCommerceProposalResult {
    std::string state;
    std::optional<std::string> proposalId;
    std::optional<std::string> actionId;
    std::optional<std::string> code;
    std::optional<std::string> confirmationExpiresAt;

    friend VELMORA_SDK_EXPORT bool operator==(const VelmoraCommerceProposalResult&,
                                              const VelmoraCommerceProposalResult&);
};

struct VELMORA_SDK_EXPORT VelmoraCommerceConfirmationResult {
    std::string state;
    std::optional<std::string> proposalId;
    std::optional<std::string> actionId;
    std::optional<std::string> executionState;
    std::optional<std::string> code;

    friend VELMORA_SDK_EXPORT bool operator==(const VelmoraCommerceConfirmationResult&,
                                              const VelmoraCommerceConfirmationResult&);
};

VELMORA_SDK_EXPORT std::string encodeJSON(const VelmoraConversationFormField& value);
VELMORA_SDK_EXPORT std::string encodeJSON(const VelmoraConversationForm& value);
VELMORA_SDK_EXPORT std::string encodeJSON(const VelmoraFormSubmission& value);
VELMORA_SDK_EXPORT std::string encodeJSON(const VelmoraProcedureActionInput& value);
VELMORA_SDK_EXPORT std::string encodeJSON(const VelmoraProcedureActionResult& value);
VELMORA_SDK_EXPORT std::string encodeJSON(const VelmoraCommerceLineItemSelection& value);
VELMORA_SDK_EXPORT std::string encodeJSON(const VelmoraCommerceSelection& value);
VELMORA_SDK_EXPORT std::string encodeJSON(const VelmoraCommerceProposalInput& value);
VELMORA_SDK_EXPORT std::string encodeJSON(const VelmoraCommerceProposalResult& value);
VELMORA_SDK_EXPORT std::string encodeJSON(const VelmoraCommerceConfirmationResult& value);

template <>
VELMORA_SDK_EXPORT VelmoraConversationFormField
decodeJSON<VelmoraConversationFormField>(std::string_view json);
template <>
VELMORA_SDK_EXPORT VelmoraConversationForm
decodeJSON<VelmoraConversationForm>(std::string_view json);
template <>
VELMORA_SDK_EXPORT VelmoraFormSubmission decodeJSON<VelmoraFormSubmission>(std::string_view json);
template <>
VELMORA_SDK_EXPORT VelmoraProcedureActionInput
decodeJSON<VelmoraProcedureActionInput>(std::string_view json);
template <>
VELMORA_SDK_EXPORT VelmoraProcedureActionResult
decodeJSON<VelmoraProcedureActionResult>(std::string_view json);
template <>
VELMORA_SDK_EXPORT VelmoraCommerceLineItemSelection
decodeJSON<VelmoraCommerceLineItemSelection>(std::string_view json);
template <>
VELMORA_SDK_EXPORT VelmoraCommerceSelection
decodeJSON<VelmoraCommerceSelection>(std::string_view json);
template <>
VELMORA_SDK_EXPORT VelmoraCommerceProposalInput
decodeJSON<VelmoraCommerceProposalInput>(std::string_view json);
template <>
VELMORA_SDK_EXPORT VelmoraCommerceProposalResult
decodeJSON<VelmoraCommerceProposalResult>(std::string_view json);
template <>
VELMORA_SDK_EXPORT VelmoraCommerceConfirmationResult
decodeJSON<VelmoraCommerceConfirmationResult>(std::string_view json);

} // namespace velmora
