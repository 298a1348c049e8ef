/*
 * Submits a conversation form's values for the current session. A current session, a valid request
 * id and at most 100 values are required. The values are then posted as {"values": ...} to the
 * session's forms path, with the token and generation. The answer is decoded as a
 * VelmoraFormSubmission.
 */
#include "client/client_core.hpp"
#include "client/operation_entry.hpp"

#include "detail/json/procedure_model_codecs.hpp"
#include "detail/text/url.hpp"
#include "input_validation.hpp"

namespace velmora::detail {

// With no current session, sessionExpired is thrown; otherwise a copy is returned.
VelmoraSession ClientCore::requireCurrentSession() const {
    if (!sessionState().current) {
        throw VelmoraError(VelmoraErrorCode::sessionExpired, "Start or resume a session first.");
    }
    return *sessionState().current;
}

ClientCore::Task<VelmoraFormSubmission>
ClientCore::submitConversationForm(std::string requestId, JSONValue::Object values) {
    // 100 values pass; 101 are refused with fieldInvalid.
    constexpr std::size_t kMaxValues = 100;
    const VelmoraSession session = requireCurrentSession();
    VelmoraInputValidation::requireReference(requestId, "Conversation form request id is invalid.");
    if (values.size() > kMaxValues) {
        throw VelmoraError(VelmoraErrorCode::fieldInvalid, "Conversation form values are invalid.");
    }
    PipelineRequest request;
    // Percent-encoding keeps the request id inside one path segment.
    request.path = sessionPath(session.sessionId, "/forms/" + percentEncodePathSegment(requestId));
    request.method = "POST";
    request.body = json::object{{"values", Codec<JSONValue::Object>::encode(values)}};
    request.token = session.sessionToken;
    // The generation is recorded so the pipeline can tell the answer belongs to this session.
    request.requestGeneration = sessionState().generation;
    co_return co_await this->request<VelmoraFormSubmission>(std::move(request));
}

ClientCore::Task<VelmoraFormSubmission> run(Operation<"submitConversationForm">, ClientCore& core,
                                            std::string requestId, JSONValue::Object values) {
    return core.submitConversationForm(std::move(requestId), std::move(values));
}

} // namespace velmora::detail

namespace velmora {

template VELMORA_SDK_EXPORT void
    VelmoraClient::start<"submitConversationForm">(Core, Done<VelmoraFormSubmission>, std::string,
                                                   JSONValue::Object);

} // namespace velmora
