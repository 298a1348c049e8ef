/*
 * Maps each voice capability state to its text and back, and plugs that mapping into the JSON
 * codec, so states are written and read as those texts.
 */
#include "velmora/voice.hpp"

#include "detail/json/enum_text.hpp"
#include "detail/json/voice_state_codec.hpp"

#include <array>

namespace velmora {

namespace {

// Texts that VELMORA_ENUM_TEXT_FUNCTIONS below builds the state's text functions from.
constexpr std::array<std::string_view, 8> kStateTexts{
    "idle",   "requesting-permission", "starting", "connecting", "connected", "muted", "stopping",
    "failed",
};

} // namespace

VELMORA_ENUM_TEXT_FUNCTIONS(VelmoraVoiceCapabilityState, velmoraVoiceCapabilityStateFromRawValue,
                            kStateTexts)

namespace detail {

json::value Codec<VelmoraVoiceCapabilityState>::encode(VelmoraVoiceCapabilityState v) {
    return json::string(rawValue(v));
}

VelmoraVoiceCapabilityState Codec<VelmoraVoiceCapabilityState>::decode(const json::value& v,
                                                                       const std::string& path) {
    // Decodes through the from-text function that the macro built from kStateTexts.
    return decodeEnumText(v, path, &velmoraVoiceCapabilityStateFromRawValue);
}

} // namespace detail

VELMORA_DEFINE_JSON_CODING(VelmoraVoiceCapabilityState)

} // namespace velmora
