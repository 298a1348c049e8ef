/*
 * Defines equality and JSON coding, through the shared record macros, for the raw palette and for
 * the version-two raw appearance with its nested Tokens and Layout records.
 */
#include "velmora/widget_raw_appearance.hpp"

#include "detail/json/record_equality.hpp"
#include "detail/json/widget_codecs.hpp"

namespace velmora {

VELMORA_DEFINE_RECORD_EQUALITY(VelmoraWidgetRawPalette)
VELMORA_DEFINE_RECORD_EQUALITY(VelmoraWidgetRawAppearanceV2::Tokens)
VELMORA_DEFINE_RECORD_EQUALITY(VelmoraWidgetRawAppearanceV2::Layout)
VELMORA_DEFINE_RECORD_EQUALITY(VelmoraWidgetRawAppearanceV2)

VELMORA_DEFINE_JSON_CODING(VelmoraWidgetRawPalette)
VELMORA_DEFINE_JSON_CODING(VelmoraWidgetRawAppearanceV2::Tokens)
VELMORA_DEFINE_JSON_CODING(VelmoraWidgetRawAppearanceV2::Layout)
VELMORA_DEFINE_JSON_CODING(VelmoraWidgetRawAppearanceV2)

} // namespace velmora
