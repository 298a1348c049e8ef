/*
 * Implements the session's commerce calls: listing and loading orders, creating and confirming an
 * action proposal, and reading a proposal's status, each exported as an operation. Every call
 * copies the current session, checks its arguments, then builds a pipeline request carrying the
 * session path, the session token and the session generation. The answer is decoded as raw JSON.
 * The two POSTs also carry an idempotency key, which is checked like the other inputs before
 * anything is sent.
 */
#include "client/client_core.hpp"
#include "client/operation_entry.hpp"

#include "detail/json/procedure_model_codecs.hpp"
#include "detail/text/url.hpp"
#include "input_validation.hpp"

namespace velmora::detail {
namespace {

constexpr std::string_view kProposals = "/commerce/actions/proposals";

// "?integration=..." followed by the optional items that have a value, in the given order.
std::string withQueryItems(
    std::string path,
    std::initializer_list<std::pair<const char*, const std::optional<std::string>*>> items) {
    // Items are appended in list order and absent ones are skipped, so cursor "c1" with no store
    // gives path + "&cursor=c1". The path must already hold a query, as sessionPath's does.
    for (const auto& [name, value] : items) {
        if (*value) {
            path += std::string("&") + name + "=" + percentEncodeQueryValue(**value);
        }
    }
    return path;
}

} // namespace

ClientCore::Task<JSONValue> ClientCore::listCommerceOrders(std::optional<std::string> cursor,
                                                           std::optional<std::string> store) {
    // Takes a copy, so the id and token used below stay those of one session for the whole
    // request.
    const VelmoraSession session = requireCurrentSession();
    if (cursor) {
        // Optional filters are validated only when given; a rejected value throws before any
        // request is built.
        VelmoraInputValidation::requireReference(*cursor, "Commerce order cursor is invalid.");
    }
    if (store) {
        VelmoraInputValidation::requireReference(*store, "Commerce store reference is invalid.");
    }
    PipelineRequest request;
    request.path = withQueryItems(sessionPath(session.sessionId, "/commerce/orders"),
                                  {{"cursor", &cursor}, {"store", &store}});
    request.token = session.sessionToken;
    // Tags the request with the session generation it was built under, the number that moves on
    // every change of session.
    request.requestGeneration = sessionState().generation;
    co_return co_await this->request<JSONValue>(std::move(request));
}

ClientCore::Task<JSONValue> ClientCore::loadCommerceOrder(std::string reference) {
    const VelmoraSession session = requireCurrentSession();
    VelmoraInputValidation::requireReference(reference, "Order reference is invalid.");
    PipelineRequest request;
    // Encodes the reference as one path segment under /commerce/orders/.
    request.path =
        sessionPath(session.sessionId, "/commerce/orders/" + percentEncodePathSegment(reference));
    request.token = session.sessionToken;
    request.requestGeneration = sessionState().generation;
    co_return co_await this->request<JSONValue>(std::move(request));
}

ClientCore::Task<JSONValue> ClientCore::createCommerceProposal(VelmoraCommerceProposalInput input,
                                                               std::string idempotencyKey) {
    const VelmoraSession session = requireCurrentSession();
    // Both the proposal input and the key are checked before the body is encoded, so invalid input
    // fails without a request.
    VelmoraInputValidation::requireCommerceProposal(input);
    VelmoraInputValidation::requireIdempotencyKey(idempotencyKey);
    PipelineRequest request;
    request.path = sessionPath(session.sessionId, kProposals);
    request.method = "POST";
    // The body is the proposal input as its codec writes it.
    request.body = Codec<VelmoraCommerceProposalInput>::encode(input);
    request.token = session.sessionToken;
    // The caller's key goes with the request unchanged.
    request.idempotencyKey = idempotencyKey;
    request.requestGeneration = sessionState().generation;
    co_return co_await this->request<JSONValue>(std::move(request));
}

ClientCore::Task<JSONValue> ClientCore::confirmCommerceProposal(std::string proposalId,
                                                                std::string idempotencyKey) {
    const VelmoraSession session = requireCurrentSession();
    VelmoraInputValidation::requireReference(proposalId, "Commerce proposal id is invalid.");
    VelmoraInputValidation::requireIdempotencyKey(idempotencyKey);
    PipelineRequest request;
    request.path =
        sessionPath(session.sessionId, std::string(kProposals) + "/" +
                                           percentEncodePathSegment(proposalId) + "/confirm");
    request.method = "POST";
    // Confirmation sends only {"confirmed": true} to .../proposals/<id>/confirm, with its own
    // idempotency key.
    request.body = json::object{{"confirmed", true}};
    request.token = session.sessionToken;
    request.idempotencyKey = idempotencyKey;
    request.requestGeneration = sessionState().generation;
    co_return co_await this->request<JSONValue>(std::move(request));
}

ClientCore::Task<JSONValue> ClientCore::commerceProposalStatus(std::string proposalId) {
    const VelmoraSession session = requireCurrentSession();
    VelmoraInputValidation::requireReference(proposalId, "Commerce proposal id is invalid.");
    PipelineRequest request;
    // The status read sets no method and no key, only the path .../proposals/<id>.
    request.path = sessionPath(session.sessionId, std::string(kProposals) + "/" +
                                                      percentEncodePathSegment(proposalId));
    request.token = session.sessionToken;
    request.requestGeneration = sessionState().generation;
    co_return co_await this->request<JSONValue>(std::move(request));
}

// Each run entry only forwards its moved arguments to the core member of the same name.
ClientCore::Task<JSONValue> run(Operation<"listCommerceOrders">, ClientCore& core,
                                std::optional<std::string> cursor,
                                std::optional<std::string> store) {
    return core.listCommerceOrders(std::move(cursor), std::move(store));
}

ClientCore::Task<JSONValue> run(Operation<"loadCommerceOrder">, ClientCore& core,
                                std::string reference) {
    return core.loadCommerceOrder(std::move(reference));
}

ClientCore::Task<JSONValue> run(Operation<"createCommerceProposal">, ClientCore& core,
                                VelmoraCommerceProposalInput input, std::string idempotencyKey) {
    return core.createCommerceProposal(std::move(input), std::move(idempotencyKey));
}

ClientCore::Task<JSONValue> run(Operation<"confirmCommerceProposal">, ClientCore& core,
                                std::string proposalId, std::string idempotencyKey) {
    return core.confirmCommerceProposal(std::move(proposalId), std::move(idempotencyKey));
}

ClientCore::Task<JSONValue> run(Operation<"commerceProposalStatus">, ClientCore& core,
                                std::string proposalId) {
    return core.commerceProposalStatus(std::move(proposalId));
}

} // namespace velmora::detail

namespace velmora {

// Exported instantiations of start for the five commerce operations, with the argument types their
// run entries take.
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
