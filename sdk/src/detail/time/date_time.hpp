#pragma once

#include "velmora/export.hpp"
#include "velmora/types.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::detail {

/// "yyyy-MM-ddTHH:mm:ssZ" in UTC, whole seconds.
std::string formatInternetDateTime(Date date);

/// The same for a count of seconds since 1970-01-01T00:00:00Z, which reaches past the years a
/// `Date` holds (its nanoseconds end in 2262). Throws `VelmoraError` (`unsupported`) for a time
/// outside the years 0000 to 9999, which the four-digit form cannot write.
std::string formatInternetDateTime(std::chrono::sys_seconds time);

/// The wall clock's time now, formatted as above. Read in whole seconds rather than through
/// `std::chrono::system_clock`, whose nanoseconds wrap a clock past 2262 round to 1677.
std::string currentInternetDateTime();

/// The instant an internet date-time names, over the whole span its four-digit years can write
/// (a `Date` holds only about 1677 to 2262): whole seconds since 1970-01-01T00:00:00Z and the
/// nanoseconds of its fraction (digits past the ninth are dropped).
struct InternetInstant {
    std::chrono::sys_seconds seconds;
    std::chrono::nanoseconds fraction{0};

    friend auto operator<=>(const InternetInstant&, const InternetInstant&) = default;
};

/// Reads an RFC 3339 internet date-time: full date, "T", hh:mm:ss, then "Z" or a signed hh:mm
/// offset. With `fractionalSeconds` the seconds must be followed by "." and digits; without it
/// a fraction is refused. Only ASCII digits count. Any year 0000 to 9999 is read.
std::optional<InternetInstant> parseInternetInstant(std::string_view text, bool fractionalSeconds);

/// The same as a `Date`; nothing for an instant that a `Date` cannot hold.
std::optional<Date> parseInternetDateTime(std::string_view text, bool fractionalSeconds);

/// Whether `text` is an internet date-time, with fractional seconds when it holds a "." (the
/// writer then included them, so they are required), of any year 0000 to 9999.
bool isInternetDateTime(std::string_view text);

/// Days since 1970-01-01 of a proleptic Gregorian date (no validation).
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day);

} // namespace velmora::detail
