/*
 * Builds a request in a given session: the path under that session, its token, and the session
 * generation read at build time, which ties the request to that generation.
 */
#include "client/rich/rich_operations.hpp"

#include "client/client_core.hpp"

namespace velmora::detail {

PipelineRequest RichOperations::inSession(const VelmoraSession& session, std::string_view rest,
                                          std::string method) const {
    PipelineRequest request;
    request.path = core_.sessionPath(session.sessionId, rest);
    request.method = std::move(method);
    request.token = session.sessionToken;
    request.requestGeneration = core_.sessions().generation();
    return request;
}

} // namespace velmora::detail
