#include "client/operations.hpp"

#include "detail/json/procedure_model_codecs.hpp"
#include "input_validation.hpp"

namespace velmora::detail {

ClientCore::Task<VelmoraProcedureActionResult>
run(Operation<"performProcedureAction">, ClientCore& core, VelmoraProcedureActionInput input) {
    const VelmoraSession session = core.sessions().requireCurrent();
    VelmoraInputValidation::requireProcedureAction(input);
    auto request = core.richOperations().inSession(session, "/procedure-actions", "POST");
    request.body = Codec<VelmoraProcedureActionInput>::encode(input);
    request.idempotencyKey = input.idempotencyKey;
    auto answer = co_await core.requestRaw(std::move(request));
    auto result = decodeAnswer<VelmoraProcedureActionResult>(answer);
    if (result.sessionId != session.sessionId)
        throw ClientCore::anotherSessionsAnswer(answer.statusCode);
    // The service has performed the action by now; a failed reload still fails the call, so
    // the caller knows the conversation on screen is not the one the action produced.
    co_await core.conversation().load(false);
    co_return result;
}

} // namespace velmora::detail

namespace velmora {

template VELMORA_SDK_EXPORT void
    VelmoraClient::start<"performProcedureAction">(Core, Done<VelmoraProcedureActionResult>,
                                                   VelmoraProcedureActionInput);

} // namespace velmora
