#pragma once

#include "client/client_core.hpp"
#include "detail/encoding/uuid.hpp"

#include <optional>
#include <string>

namespace velmora::detail {

/// Fills in what the visitor's message (a session start's or a later one's) leaves to the
/// client: a new idempotency key, its start time (`startedAt` when given, else the present
/// moment) and the configured anti-bot token. The token goes into the input too, so the stored
/// input alone rebuilds the very bytes that were sent, whatever the configuration of a later run.
template <class Input>
void fillMessageDefaults(Input& input, const ClientCore& core,
                         std::optional<std::string> startedAt = std::nullopt) {
    if (!input.idempotencyKey)
        input.idempotencyKey = uuidString();
    if (!input.startedAt)
        input.startedAt = startedAt ? std::move(startedAt) : core.internetDateTimeNow();
    if (!input.turnstileToken)
        input.turnstileToken = core.configuration().turnstileToken();
}

} // namespace velmora::detail
