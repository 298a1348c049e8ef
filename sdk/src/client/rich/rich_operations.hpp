#pragma once

#include "client/client_component.hpp"
#include "client/pipeline_request.hpp"
#include "detail/json/json.hpp"
#include "velmora/json_value.hpp"
#include "velmora/models.hpp"

#include <string>
#include <string_view>

namespace velmora::detail {

/// What forms, procedures, commerce, client tools and bridged hosts share: none takes the
/// mutation slot, uses the outbox or emits events of its own; each is one request in the
/// current session, tied to the session generation read when it is built.
class RichOperations : public ClientComponent {
public:
    using ClientComponent::ClientComponent;

    /// A request to "/api/widget/v1/sessions/<id>" + `rest` in `session` (the current one), with
    /// its token and the present session generation.
    PipelineRequest inSession(const VelmoraSession& session, std::string_view rest,
                              std::string method = "GET") const;
    /// The bridged form of the three client-tool operations, from a parsed operation object.
    Task<JSONValue> performClientToolOperation(json::object object, std::string operation);
};

} // namespace velmora::detail
