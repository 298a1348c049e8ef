/*
 * Runs the commerce operations in the current session: listing orders with optional cursor and
 * store filters, loading one order, and creating, confirming or reading the status of an action
 * proposal. Each run overload requires a current session first, validates references and
 * idempotency keys before building the request, and returns the service's reply as JSONValue. Path
 * segments and query values are percent-encoded. The two changing operations, create and confirm,
 * are POSTs that carry the caller's idempotency key.
 */
#include "client/operations.hpp"

#include "detail/json/procedure_model_codecs.hpp"
#include "detail/text/url.hpp"
#include "input_validation.hpp"

namespace velmora::detail {
namespace {

// Base path shared by proposal creation, confirmation and status.
constexpr std::string_view kProposals = "/commerce/actions/proposals";

// "?integration=..." followed by the optional items that have a value, in the given order.
std::string withQueryItems(
    std::string path,
    std::initializer_list<std::pair<const char*, const std::optional<std::string>*>> items) {
    // Every item is joined with "&", so the incoming path must already carry a query. For example,
    // cursor "c1" with no store appends "&cursor=c1" only.
    for (const auto& [name, value] : items) {
        if (*value) {
            path += std::string("&") + name + "=" + percentEncodeQueryValue(**value);
        }
    }
    return path;
}

} // namespace

ClientCore::Task<JSONValue> run(Operation<"listCommerceOrders">, ClientCore& core,
                                std::optional<std::string> cursor,
                                std::optional<std::string> store) {
    // The session is required before the inputs are checked, so a missing session is reported
    // first.
    const VelmoraSession session = core.sessions().requireCurrent();
    if (cursor) {
        VelmoraInputValidation::requireReference(*cursor, "Commerce order cursor is invalid.");
    }
    if (store) {
        VelmoraInputValidation::requireReference(*store, "Commerce store reference is invalid.");
    }
    // No method is given here, unlike the proposal POSTs below.
    auto request = core.richOperations().inSession(session, "/commerce/orders");
    request.path =
        withQueryItems(std::move(request.path), {{"cursor", &cursor}, {"store", &store}});
    co_return co_await core.request<JSONValue>(std::move(request));
}

ClientCore::Task<JSONValue> run(Operation<"loadCommerceOrder">, ClientCore& core,
                                std::string reference) {
    const VelmoraSession session = core.sessions().requireCurrent();
    VelmoraInputValidation::requireReference(reference, "Order reference is invalid.");
    // Encoded as one path segment so that reserved characters in the reference stay inside it.
    auto request = core.richOperations().inSession(
        session, "/commerce/orders/" + percentEncodePathSegment(reference));
    co_return co_await core.request<JSONValue>(std::move(request));
}

ClientCore::Task<JSONValue> run(Operation<"createCommerceProposal">, ClientCore& core,
                                VelmoraCommerceProposalInput input, std::string idempotencyKey) {
    const VelmoraSession session = core.sessions().requireCurrent();
    VelmoraInputValidation::requireCommerceProposal(input);
    // Checked here and sent by the pipeline as the idempotency header.
    VelmoraInputValidation::requireIdempotencyKey(idempotencyKey);
    auto request = core.richOperations().inSession(session, kProposals, "POST");
    request.body = Codec<VelmoraCommerceProposalInput>::encode(input);
    request.idempotencyKey = idempotencyKey;
    co_return co_await core.request<JSONValue>(std::move(request));
}

ClientCore::Task<JSONValue> run(Operation<"confirmCommerceProposal">, ClientCore& core,
                                std::string proposalId, std::string idempotencyKey) {
    const VelmoraSession session = core.sessions().requireCurrent();
    VelmoraInputValidation::requireReference(proposalId, "Commerce proposal id is invalid.");
    VelmoraInputValidation::requireIdempotencyKey(idempotencyKey);
    // Path is the proposal's own path followed by "/confirm".
    auto request = core.richOperations().inSession(
        session, std::string(kProposals) + "/" + percentEncodePathSegment(proposalId) + "/confirm",
        "POST");
    // The body is fixed; only the proposal id and idempotency key vary.
    request.body = json::object{{"confirmed", true}};
    request.idempotencyKey = idempotencyKey;
    co_return co_await core.request<JSONValue>(std::move(request));
}

ClientCore::Task<JSONValue> run(Operation<"commerceProposalStatus">, ClientCore& core,
                                std::string proposalId) {
    const VelmoraSession session = core.sessions().requireCurrent();
    VelmoraInputValidation::requireReference(proposalId, "Commerce proposal id is invalid.");
    // Same proposal path as confirmation, without "/confirm" and without a method of its own.
    auto request = core.richOperations().inSession(
        session, std::string(kProposals) + "/" + percentEncodePathSegment(proposalId));
    co_return co_await core.request<JSONValue>(std::move(request));
}

} // namespace velmora::detail

namespace velmora {

// Exports the start entry points for the five commerce operations.
template VELMORA_SDK_EXPORT void
    VelmoraClient::start<"listCommerceOrders">(Core, Done<JSONValue>, std::optional<std::string>,
                                               std::optional<std::string>);
template VELMORA_SDK_EXPORT void VelmoraClient::start<"loadCommerceOrder">(Core, Done<JSONValue>,
                                                                           std::string);
template VELMORA_SDK_EXPORT void
    VelmoraClient::start<"createCommerceProposal">(Core, Done<JSONValue>,
                                                   VelmoraCommerceProposalInput, std::string);
template VELMORA_SDK_EXPORT void VelmoraClient::start<"confirmCommerceProposal">(Core,
                                                                                 Done<JSONValue>,
                                                                                 std::string,
                                                                                 std::string);
template VELMORA_SDK_EXPORT void
    VelmoraClient::start<"commerceProposalStatus">(Core, Done<JSONValue>, std::string);

} // namespace velmora
