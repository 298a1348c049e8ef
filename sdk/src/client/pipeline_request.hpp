#pragma once

#include "detail/json/json.hpp"
#include "velmora/models.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace velmora::detail {

/// One call of the request pipeline, before it is sent.
struct PipelineRequest {
    /// Path and query appended to the origin; identifiers in it are already encoded.
    std::string path;
    std::string method = "GET";
    /// Encoded canonically just before sending.
    std::optional<json::value> body;
    /// Stored bytes, sent unchanged; wins over `body`.
    std::optional<Data> encodedBody;
    std::optional<std::string> token;
    std::optional<std::string> idempotencyKey;
    std::optional<std::int64_t> requestGeneration;
    std::optional<std::int64_t> requestContentGeneration;
    /// For a send stored before it goes (the outbox, the pending start): the caller's
    /// cancellation ends the transport call at once, and an answer that did arrive counts.
    bool endsWithCaller = false;
};

} // namespace velmora::detail
