// What a bridged host hands the widget: the completion of a host action (as the JSON text the
// bridge receives), the context a host configures, and the host dictionaries of its envelope,
// of a session start and of a message. Input: one byte choosing the reader, then the text (a
// JSON object for the dictionaries). Refusals are `VelmoraError`s; a completion that reads is
// one whose result passes the codec's own checks and can be written back.
#include "fuzz_support.hpp"
#include "host_values.hpp"
#include "velmora/bridge_codec.hpp"
#include "velmora/bridge_inputs.hpp"
#include "velmora/error.hpp"
#include "velmora/host_actions.hpp"

using namespace velmora;

namespace {

void completion(std::string_view text) {
    (void)VelmoraHostActionCodec::isCompletionOperation(text);
    VelmoraHostActionCompletion read;
    try {
        read = VelmoraHostActionCodec::decodeCompletion(text);
    } catch (const VelmoraError&) {
        return;
    }
    try {
        VelmoraHostActionCodec::validateResult(read.result);
        (void)VelmoraHostActionCodec::encodeResult(read.result);
    } catch (const VelmoraError&) {
        fuzz::violated("a completion that reads carries a result that passes its checks");
    }
    (void)encodeJSON(read);
}

void context(std::string_view text) {
    const auto json = fuzz::json(text);
    if (!json || !json->ifObject()) {
        return;
    }
    try {
        VelmoraHostActionCodec::validateContext(*json->ifObject());
    } catch (const VelmoraError&) {
    }
}

void dictionaries(std::string_view text) {
    const auto dictionary = fuzz::hostDictionary(text);
    if (!dictionary) {
        return;
    }
    const auto config = VelmoraBridgeCodec::configValues(*dictionary);
    const auto values = VelmoraBridgeCodec::operationValues(*dictionary);
    for (const auto* key : {"pollIntervalMs", "timeoutMs", "afterMessageCount"}) {
        (void)VelmoraBridgeCodec::integer(config, key);
        (void)VelmoraBridgeCodec::duration(config, key);
        (void)VelmoraBridgeCodec::integer(values, key);
    }
    const auto inputs = VelmoraBridgeInput::operationValues(values);
    try {
        (void)VelmoraBridgeInput::sessionStart(inputs);
    } catch (const VelmoraError&) {
    }
    try {
        (void)VelmoraBridgeInput::message(inputs);
    } catch (const VelmoraError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const auto text = fuzz::asText(data + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        completion(text);
        break;
    case 1:
        context(text);
        break;
    default:
        dictionaries(text);
        break;
    }
    return 0;
}
