#pragma once

#include "velmora/config.hpp"

#include <string>
#include <string_view>

namespace velmora {

namespace detail {
template <class> inline constexpr bool kHasNoPublicJSONCoding = false;
} // namespace detail

/// Reads a record or enumeration from JSON text; throws `VelmoraDecodingError` on any failure.
/// The header of every type that travels in JSON declares an explicit specialisation, next to
/// its `std::string encodeJSON(const Type&)` overload, which writes compact JSON with keys in
/// declaration order and absent optionals left out (throws `VelmoraEncodingError` for NaN or
/// infinite numbers). An enumeration travels as the JSON string of its text form.
///
/// A type without a coding is refused here, while the host compiles, rather than when it links.
template <class T> T decodeJSON(std::string_view json) {
    static_assert(detail::kHasNoPublicJSONCoding<T>,
                  "velmora::decodeJSON<T>: T has no JSON coding. Include the Velmora header that "
                  "declares T; types that are only written or only read offer just one side.");
    (void)json;
}

/// Chosen only when no `encodeJSON` overload takes the argument's own type: refuses to compile.
template <class T> std::string encodeJSON(const T& value) {
    static_assert(detail::kHasNoPublicJSONCoding<T>,
                  "velmora::encodeJSON(value): the value's type has no JSON coding. Include the "
                  "Velmora header that declares it; types that are only read from JSON cannot be "
                  "written.");
    (void)value;
    return {};
}

} // namespace velmora
