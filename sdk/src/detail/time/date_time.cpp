/*
 * Writes and reads RFC 3339 internet date-times in UTC. Writing first refuses years outside 0000
 * to 9999, then splits seconds since the epoch into a calendar date and a time of day through
 * std::chrono. Reading checks each fixed-position field by hand and folds any offset into UTC
 * seconds through daysFromCivil. It keeps the fraction as nanoseconds in an InternetInstant, and
 * parseInternetDateTime narrows that to a Date only when the value fits.
 */
#include "detail/time/date_time.hpp"

#include "velmora/error.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace velmora::detail {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads exactly `count` ASCII digits at `pos`.
bool readNumber(std::string_view text, std::size_t pos, std::size_t count, int& out) {
    // The bounds are checked before any index, so a short text fails instead of reading past its
    // end; `out` is left untouched on failure.
    if (pos + count > text.size()) {
        return false;
    }
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        char c = text[pos + i];
        if (!isDigit(c)) {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    out = value;
    return true;
}

bool isLeap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be 1 to 12, which parseInternetInstant checks before it calls this.
    return month == 2 && isLeap(year) ? 29 : days[month - 1];
}

} // namespace

std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Howard Hinnant's days_from_civil.
    y -= m <= 2;
    // Counting years from March puts February, and any leap day, last. Example 1970-01-01: y
    // becomes 1969, era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

std::string formatInternetDateTime(Date date) {
    return formatInternetDateTime(std::chrono::floor<std::chrono::seconds>(date));
}

std::string currentInternetDateTime() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return formatInternetDateTime(
        std::chrono::sys_seconds(std::chrono::seconds(static_cast<std::int64_t>(now.tv_sec))));
}

std::string formatInternetDateTime(std::chrono::sys_seconds seconds) {
    using namespace std::chrono;
    // 0000-01-01T00:00:00Z and 9999-12-31T23:59:59Z.
    constexpr std::int64_t first = -62167219200;
    constexpr std::int64_t last = 253402300799;
    if (seconds.time_since_epoch().count() < first || seconds.time_since_epoch().count() > last) {
        throw VelmoraError(VelmoraErrorCode::unsupported,
                           "The device clock reads a date outside the years 0000 to 9999.");
    }
    // floor, not a cast, so a time before 1970 lands on its own day: -1 s gives 1969-12-31 at
    // 23:59:59.
    auto days = floor<std::chrono::days>(seconds);
    year_month_day ymd{days};
    hh_mm_ss<std::chrono::seconds> time{seconds - days};
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02dZ",
                  static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()), static_cast<int>(time.hours().count()),
                  static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return buffer;
}

std::optional<InternetInstant> parseInternetInstant(std::string_view text, bool fractionalSeconds) {
    int year, month, day, hour, minute, second;
    // The size test comes before any direct index such as text[4]; 20 bytes is the shortest form,
    // "0000-01-01T00:00:00Z".
    if (!readNumber(text, 0, 4, year) || text.size() < 20 || text[4] != '-' ||
        !readNumber(text, 5, 2, month) || text[7] != '-' || !readNumber(text, 8, 2, day) ||
        text[10] != 'T' || !readNumber(text, 11, 2, hour) || text[13] != ':' ||
        !readNumber(text, 14, 2, minute) || text[16] != ':' || !readNumber(text, 17, 2, second)) {
        return std::nullopt;
    }
    // Short-circuit order matters here, because the month is known to be 1 to 12 before
    // daysInMonth indexes its table; year 0000 counts as leap.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 ||
        minute > 59 || second > 59) {
        return std::nullopt;
    }
    std::size_t pos = 19;
    std::chrono::nanoseconds fraction{0};
    if (fractionalSeconds) {
        if (pos >= text.size() || text[pos] != '.') {
            return std::nullopt;
        }
        ++pos;
        std::size_t digits = 0;
        std::int64_t nanos = 0;
        while (pos < text.size() && isDigit(text[pos])) {
            // Digits past the ninth are consumed but not added, so the value stays in nanoseconds.
            if (digits < 9) {
                nanos = nanos * 10 + (text[pos] - '0');
            }
            ++digits;
            ++pos;
        }
        if (digits == 0) {
            return std::nullopt;
        }
        // Short fractions are scaled up: ".5" gives 500000000 ns and ".123" gives 123000000.
        for (std::size_t i = digits; i < 9; ++i) {
            nanos *= 10;
        }
        fraction = std::chrono::nanoseconds(nanos);
    }
    int offsetMinutes = 0;
    if (pos < text.size() && text[pos] == 'Z') {
        ++pos;
    } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        int sign = text[pos] == '-' ? -1 : 1;
        int oh, om;
        // The pos + 3 test guards text[pos + 3]; readNumber guards its own reads.
        if (!readNumber(text, pos + 1, 2, oh) || pos + 3 >= text.size() || text[pos + 3] != ':' ||
            !readNumber(text, pos + 4, 2, om) || oh > 23 || om > 59) {
            return std::nullopt;
        }
        // Example: "+05:30" gives 330, and subtracting it below turns local time into UTC, so
        // 12:00+05:30 is 06:30Z.
        offsetMinutes = sign * (oh * 60 + om);
        pos += 6;
    } else {
        return std::nullopt;
    }
    if (pos != text.size()) {
        return std::nullopt;
    }
    std::int64_t days =
        daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    std::int64_t secs = days * 86400 + hour * 3600 + minute * 60 + second - offsetMinutes * 60;
    return InternetInstant{std::chrono::sys_seconds(std::chrono::seconds(secs)), fraction};
}

std::optional<Date> parseInternetDateTime(std::string_view text, bool fractionalSeconds) {
    const auto instant = parseInternetInstant(text, fractionalSeconds);
    if (!instant) {
        return std::nullopt;
    }
    // A Date counts signed 64-bit nanoseconds, about 1677-09-21 to 2262-04-11; converting a
    // time outside that span would overflow, so such a text is not a date this reader gives.
    using std::chrono::seconds;
    // Rounding inward at both ends (ceil at the low end, floor at the high end) keeps both bounds
    // inside what a Date can hold.
    constexpr auto earliest = std::chrono::ceil<seconds>(Date::duration::min());
    constexpr auto latest = std::chrono::floor<seconds>(Date::duration::max());
    const std::int64_t secs = instant->seconds.time_since_epoch().count();
    if (secs < earliest.count() || secs > latest.count() ||
        (secs == latest.count() && instant->fraction > Date::duration::max() - latest)) {
        // A fraction in the last whole second that exceeds what Date::duration::max() leaves is
        // refused as well.
        return std::nullopt;
    }
    return Date(std::chrono::duration_cast<Date::duration>(seconds(secs) + instant->fraction));
}

bool isInternetDateTime(std::string_view text) {
    // A "." anywhere makes the fraction required, so a "." outside the seconds fails the parse.
    return parseInternetInstant(text, text.find('.') != std::string_view::npos).has_value();
}

} // namespace velmora::detail
