/*
 * Submits a visitor's answers to a conversation form in the current session. The request id and
 * the count of values are checked first. The values are then posted as a JSON object under
 * "values" to the form's path, and the answer is decoded as a form submission.
 */
#include "client/operations.hpp"

#include "detail/json/procedure_model_codecs.hpp"
#include "detail/text/url.hpp"
#include "input_validation.hpp"

namespace velmora::detail {

ClientCore::Task<VelmoraFormSubmission> run(Operation<"submitConversationForm">, ClientCore& core,
                                            std::string requestId, JSONValue::Object values) {
    constexpr std::size_t kMaxValues = 100;
    const VelmoraSession session = core.sessions().requireCurrent();
    VelmoraInputValidation::requireReference(requestId, "Conversation form request id is invalid.");
    // Exactly 100 values pass; 101 fail with fieldInvalid before any request is made.
    if (values.size() > kMaxValues) {
        throw VelmoraError(VelmoraErrorCode::fieldInvalid, "Conversation form values are invalid.");
    }
    auto request = core.richOperations().inSession(
        session, "/forms/" + percentEncodePathSegment(requestId), "POST");
    request.body = json::object{{"values", Codec<JSONValue::Object>::encode(values)}};
    co_return co_await core.request<VelmoraFormSubmission>(std::move(request));
}

} // namespace velmora::detail

namespace velmora {

template VELMORA_SDK_EXPORT void
    VelmoraClient::start<"submitConversationForm">(Core, Done<VelmoraFormSubmission>, std::string,
                                                   JSONValue::Object);

} // namespace velmora
