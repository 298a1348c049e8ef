#include "client/client_core.hpp"
#include "client/operation_entry.hpp"

#include "detail/json/procedure_model_codecs.hpp"
#include "input_validation.hpp"

namespace velmora::detail {

ClientCore::Task<VelmoraProcedureActionResult>
ClientCore::performProcedureAction(VelmoraProcedureActionInput input) {
    const VelmoraSession session = requireCurrentSession();
    VelmoraInputValidation::requireProcedureAction(input);
    PipelineRequest request;
    request.path = sessionPath(session.sessionId, "/procedure-actions");
    request.method = "POST";
    request.body = Codec<VelmoraProcedureActionInput>::encode(input);
    request.token = session.sessionToken;
    request.idempotencyKey = input.idempotencyKey;
    request.requestGeneration = sessionState().generation;
    auto answer = co_await requestRaw(std::move(request));
    auto result = decodeAnswer<VelmoraProcedureActionResult>(answer);
    if (result.sessionId != session.sessionId)
        throw anotherSessionsAnswer(answer.statusCode);
    // The service has performed the action by now; a failed reload still fails the call, so
    // the caller knows the conversation on screen is not the one the action produced.
    co_await loadSnapshot(false);
    co_return result;
}

ClientCore::Task<VelmoraProcedureActionResult>
run(Operation<"performProcedureAction">, ClientCore& core, VelmoraProcedureActionInput input) {
    return core.performProcedureAction(std::move(input));
}

} // namespace velmora::detail

namespace velmora {

template VELMORA_SDK_EXPORT void
    VelmoraClient::start<"performProcedureAction">(Core, Done<VelmoraProcedureActionResult>,
                                                   VelmoraProcedureActionInput);

} // namespace velmora
