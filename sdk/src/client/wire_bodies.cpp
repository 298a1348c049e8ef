/*
 * Builds the exact request bytes for a session start and for a message. Each copies the
 * configuration's integration and locale and the input's fields into a wire record, encodes it
 * with the record codec, and serialises it canonically into Data. Both trim the text and fall back
 * to the configuration's turnstile token.
 */
#include "client/wire_bodies.hpp"

#include "detail/json/model_codecs.hpp"
#include "detail/text/text.hpp"

namespace velmora::detail {

namespace {

// canonicalJSON gives one spelling for one JSON value, so equal requests always produce equal
// bytes.
Data bytesOf(const json::value& body) {
    const std::string text = canonicalJSON(body);
    return Data(text.begin(), text.end());
}

} // namespace

Data encodeSessionStartBody(const VelmoraConfiguration& configuration,
                            const VelmoraSessionStartInput& completed) {
    // startedAt and idempotencyKey are read with value(), which throws bad_optional_access when
    // either is unset; callers pass an input that already has both.
    const SessionStartRequest request{configuration.integrationId(),
                                      configuration.locale(),
                                      text::trimmed(completed.message),
                                      completed.startedAt.value(),
                                      completed.prefill,
                                      completed.metadata,
                                      completed.timeZone,
                                      completed.turnstileToken ? completed.turnstileToken
                                                               : configuration.turnstileToken(),
                                      completed.idempotencyKey.value()};
    return bytesOf(Codec<SessionStartRequest>::encode(request));
}

Data encodeMessageBody(const VelmoraConfiguration& configuration,
                       const VelmoraMessageInput& completed) {
    const MessageRequest request{configuration.integrationId(),
                                 configuration.locale(),
                                 text::trimmed(completed.text),
                                 completed.startedAt.value(),
                                 completed.metadata,
                                 completed.timeZone,
                                 completed.turnstileToken ? completed.turnstileToken
                                                          : configuration.turnstileToken(),
                                 completed.idempotencyKey.value()};
    // The message body differs from the start body only in having no prefill.
    return bytesOf(Codec<MessageRequest>::encode(request));
}

} // namespace velmora::detail
