/*
 * Unit tests for the SDK's small helpers: UTC date-time formatting and parsing, strict base64,
 * random UUID strings, query and path percent-encoding, whole-text pattern matching and trimming,
 * and reading store files. Most tests list their cases in an array of inputs and exact expected
 * outputs, loop over them, and attach the input to any failure. The date tests mark the bounds of
 * `Date`, whose nanosecond count spans about 1677 to 2262. They also cover the wider second-based
 * forms that reach every four-digit year.
 */
#include "detail/encoding/base64.hpp"
#include "detail/encoding/uuid.hpp"
#include "detail/files/bounded_file_read.hpp"
#include "detail/files/store_file.hpp"
#include "detail/text/pattern.hpp"
#include "detail/text/text.hpp"
#include "detail/text/url.hpp"
#include "detail/time/date_time.hpp"
#include "detail/time/time_zone.hpp"
#include "velmora/error.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <system_error>

namespace velmora::detail {
namespace {

using namespace std::chrono;

// Builds a UTC instant from calendar fields by adding hours, minutes and seconds to the day. It
// serves both as expected parse results and as input to the formatter.
Date at(int y, unsigned m, unsigned d, int hh, int mm, int ss) {
    return sys_days{year{y} / month{m} / day{d}} + hours{hh} + minutes{mm} + seconds{ss};
}

// Fractions are dropped rather than rounded, so .999 still writes :59. The 1969 case lies before
// the epoch, and writing :40 shows the fraction is floored; truncating toward zero would give :41.
TEST(DateTimeTest, FormatsUtcWithWholeSeconds) {
    EXPECT_EQ(formatInternetDateTime(at(2024, 5, 1, 10, 0, 0)), "2024-05-01T10:00:00Z");
    EXPECT_EQ(formatInternetDateTime(at(1999, 12, 31, 23, 59, 59) + milliseconds(999)),
              "1999-12-31T23:59:59Z");
    EXPECT_EQ(formatInternetDateTime(at(1969, 7, 20, 20, 17, 40) + milliseconds(500)),
              "1969-07-20T20:17:40Z");
}

// A clock past 2262 (where a nanosecond count ends) is written as it reads, up to the last
// second the four-digit year can write; after that it is refused, never wrapped.
TEST(DateTimeTest, WallClockTimesPast2262AreWrittenOrRefusedNeverWrapped) {
    // `sys_seconds` counts whole seconds, so it reaches years a nanosecond `Date` cannot hold.
    const auto atSeconds = [](int y, unsigned m, unsigned d, int hh, int mm, int ss) {
        return sys_seconds{sys_days{year{y} / month{m} / day{d}}} + hours{hh} + minutes{mm} +
               seconds{ss};
    };
    struct Case {
        sys_seconds time;
        const char* written;
    };
    for (const Case c : {Case{atSeconds(2262, 4, 12, 0, 0, 0), "2262-04-12T00:00:00Z"},
                         Case{atSeconds(9999, 12, 31, 23, 59, 59), "9999-12-31T23:59:59Z"},
                         Case{atSeconds(0, 1, 1, 0, 0, 0), "0000-01-01T00:00:00Z"},
                         Case{atSeconds(2026, 1, 2, 3, 4, 5), "2026-01-02T03:04:05Z"}}) {
        EXPECT_EQ(formatInternetDateTime(c.time), c.written);
    }
    // Year 10000 would need five digits and year -1 a sign. Both must throw VelmoraError with the
    // `unsupported` code rather than being written in some other form.
    for (const auto outside :
         {atSeconds(10000, 1, 1, 0, 0, 0), atSeconds(-1, 12, 31, 23, 59, 59)}) {
        try {
            formatInternetDateTime(outside);
            ADD_FAILURE() << "a time outside 0000-9999 was written";
        } catch (const VelmoraError& error) {
            EXPECT_EQ(error.code(), VelmoraErrorCode::unsupported);
        }
    }
    // The clock is read in whole seconds: now, as the clock reads it.
    const auto before = floor<seconds>(system_clock::now());
    // Parsing with the fraction option off rejects any fraction, so a successful parse also shows
    // that the current time is written in whole seconds. The five-second bound allows for a slow
    // run.
    const auto now = parseInternetDateTime(currentInternetDateTime(), false);
    ASSERT_TRUE(now.has_value());
    EXPECT_GE(*now, before);
    EXPECT_LE(*now, before + seconds(5));
}

// The second argument requires a fraction when true and forbids one when false. An offset is
// subtracted to reach UTC: 10:00+02:00 is 08:00Z and 10:00-00:30 is 10:30Z. Leap days, month and
// hour ranges, the uppercase T and Z, the colon in the offset, a trailing newline and non-ASCII
// digits are all checked.
TEST(DateTimeTest, ParsesInternetDateTimes) {
    struct Case {
        const char* text;
        bool fraction;
        std::optional<Date> expected;
    };
    const Case cases[] = {
        {"2024-05-01T10:00:00Z", false, at(2024, 5, 1, 10, 0, 0)},
        {"2024-05-01T10:00:00+02:00", false, at(2024, 5, 1, 8, 0, 0)},
        {"2024-05-01T10:00:00-00:30", false, at(2024, 5, 1, 10, 30, 0)},
        {"2024-05-01T10:00:00.250+02:00", true, at(2024, 5, 1, 8, 0, 0) + milliseconds(250)},
        {"2024-02-29T00:00:00Z", false, at(2024, 2, 29, 0, 0, 0)},
        {"2024-05-01T10:00:00.250Z", false, std::nullopt}, // fraction without the option
        {"2024-05-01T10:00:00Z", true, std::nullopt},      // option without a fraction
        {"2024-05-01T10:00:00.Z", true, std::nullopt},
        {"2024-05-01", false, std::nullopt},
        {"2024-05-01 10:00:00Z", false, std::nullopt},
        {"2024-05-01t10:00:00Z", false, std::nullopt},
        {"2024-05-01T10:00:00", false, std::nullopt},
        {"2024-05-01T10:00:00+0200", false, std::nullopt},
        {"2023-02-29T00:00:00Z", false, std::nullopt},
        {"2024-13-01T00:00:00Z", false, std::nullopt},
        {"2024-05-01T24:00:00Z", false, std::nullopt},
        {"2024-05-01T10:00:00Z\n", false, std::nullopt},
        {"\uFF12024-05-01T10:00:00Z", false, std::nullopt}, // full-width digit
        // A Date spans about 1677-09-21 to 2262-04-11: outside it there is no such date.
        {"1013-01-01T09:00:00Z", false, std::nullopt},
        {"9999-12-31T23:59:59.999Z", true, std::nullopt},
        {"1677-09-21T00:12:43Z", false, std::nullopt},
        {"1677-09-21T00:12:44Z", false, at(1677, 9, 21, 0, 12, 44)},
        {"2262-04-11T23:47:16.854775807Z", true,
         at(2262, 4, 11, 23, 47, 16) + nanoseconds(854775807)},
        {"2262-04-11T23:47:16.854775808Z", true, std::nullopt},
        {"2262-04-11T23:47:17Z", false, std::nullopt},
        {"2262-04-12T00:47:16+01:00", false, at(2262, 4, 11, 23, 47, 16)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseInternetDateTime(c.text, c.fraction), c.expected) << c.text;
    }
}

// `parseInternetInstant` returns whole seconds plus a nanosecond fraction, so it reads years that
// `Date` cannot. For example, 0000-01-01T00:00:00Z is -62167219200 s and adding +01:00 subtracts
// 3600. Ten fraction digits of 9 give 999999999 ns, which shows digits past the ninth are dropped;
// rounding would carry into the next second. The fraction flag is passed as true exactly when the
// text contains a dot.
TEST(DateTimeTest, ReadsTheInstantOfEveryYearTheFormWrites) {
    struct Case {
        const char* text;
        std::int64_t seconds;
        std::int64_t nanoseconds;
    };
    const Case cases[] = {
        {"0000-01-01T00:00:00Z", -62167219200, 0},
        {"0000-01-01T00:00:00+01:00", -62167219200 - 3600, 0},
        {"1013-01-01T09:00:00Z", -30199964400, 0},
        {"1677-09-21T00:12:43Z", -9223372037, 0},
        {"2024-05-01T10:00:00.250+02:00", 1714550400, 250'000'000},
        {"9999-12-31T23:59:59.9999999999Z", 253402300799, 999'999'999},
        {"9999-12-31T23:59:59-01:00", 253402300799 + 3600, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto instant = parseInternetInstant(c.text, std::string_view(c.text).find('.') !=
                                                              std::string_view::npos);
        ASSERT_TRUE(instant.has_value());
        EXPECT_EQ(instant->seconds.time_since_epoch().count(), c.seconds);
        EXPECT_EQ(instant->fraction.count(), c.nanoseconds);
        EXPECT_TRUE(isInternetDateTime(c.text));
    }
    // `isInternetDateTime` rejects five-digit and signed years, a missing zone and anything after
    // the zone.
    for (const char* text : {"10000-01-01T00:00:00Z", "-0001-01-01T00:00:00Z",
                             "2024-05-01T10:00:00.5", "2024-05-01T10:00:00Z."}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(isInternetDateTime(text));
    }
}

// The encoder pads to a multiple of four with '='. The decoder returns nullopt for missing or
// extra padding, padding followed by data, '-' or whitespace, and unused low bits that are set: in
// "YR==", R leaves a 1 bit after the byte, while Q leaves none. The "+/+/" case covers the two
// symbols that are not letters or digits.
TEST(Base64Test, EncodesAndDecodesStrictly) {
    struct Case {
        Data data;
        std::string text;
    };
    const Case cases[] = {
        {{}, ""},
        {{'a'}, "YQ=="},
        {{'a', 'b'}, "YWI="},
        {{'a', 'b', 'c'}, "YWJj"},
        {{0xfb, 0xff, 0xbf}, "+/+/"},
        {{'a', 'b', 'c', 'd'}, "YWJjZA=="},
        {{'a', 'b', 'c', 'd', 'e', 'f'}, "YWJjZGVm"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base64Encode(c.data), c.text);
        EXPECT_EQ(base64Decode(c.text), c.data);
    }
    for (const char* bad : {"YQ=", "YQ", "Y===", "YQ==YQ==", "YWJj\n", "YW-j", "YR==", "Y Q=",
                            "YW-jYWJj", "=WJjYWJj", "YWJjYR==", "YWJj=Q==", "YWJjZA=A"}) {
        EXPECT_EQ(base64Decode(bad), std::nullopt) << bad;
    }
}

// In the 8-4-4-4-12 layout, index 14 is the version digit. The set size checks that none of the
// 100 ids repeats within this run.
TEST(UuidTest, RandomUpperCaseVersion4) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        auto id = uuidString();
        ASSERT_EQ(id.size(), 36u);
        EXPECT_EQ(id[8], '-');
        EXPECT_EQ(id[14], '4');
        for (char c : id) {
            EXPECT_TRUE(c == '-' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << id;
        }
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 100u);
}

// Everything except letters, digits and `-._~` is encoded as uppercase %XX of its UTF-8 bytes.
// This keeps '&' and '=' from starting a new parameter, and a space becomes %20, never '+'.
TEST(UrlTest, QueryValuesCannotSplitOrInjectParameters) {
    EXPECT_EQ(percentEncodeQueryValue("x&locale=fr"), "x%26locale%3Dfr");
    EXPECT_EQ(percentEncodeQueryValue("a+b/c?d#e f"), "a%2Bb%2Fc%3Fd%23e%20f");
    EXPECT_EQ(percentEncodeQueryValue("Az09-._~"), "Az09-._~");
    EXPECT_EQ(percentEncodeQueryValue("\u00e9"), "%C3%A9");
    EXPECT_EQ(percentEncodePathSegment("a/b"), "a%2Fb");
}

// The services the widget library takes from the SDK, as it calls them.
TEST(PlatformServicesTest, MatchesWholeTextsAndTrimsThePlatformsWhitespace) {
    // A trailing newline fails the match, so '$' must not match just before a final newline.
    const Pattern pattern(R"(^[a-z0-9][a-z0-9:_-]{0,63}$)");
    EXPECT_TRUE(pattern.matches("open-orders"));
    EXPECT_FALSE(pattern.matches("open-orders\n"));
    EXPECT_FALSE(pattern.matches("Open"));
    // `trimmed` strips the no-break space, the ideographic space and newlines, but keeps the
    // zero-width space as text.
    EXPECT_EQ(text::trimmed("\u00A0 hi \n\u3000"), "hi");
    EXPECT_EQ(text::trimmed("\u200Bhi"), "\u200Bhi");
    EXPECT_FALSE(deviceTimeZoneIdentifier().empty());
    EXPECT_EQ(uuidString().size(), 36u);
    const auto now = parseInternetDateTime("2026-01-02T03:04:05Z", false);
    ASSERT_TRUE(now);
    EXPECT_EQ(formatInternetDateTime(*now), "2026-01-02T03:04:05Z");
}

// A file missing along with its parent directories reads as empty, and `writeStoreFileAtomically`
// creates the missing "nested" directory. A path that exists but is a directory throws
// `system_error` instead of reading as nothing.
TEST(PlatformServicesTest, ReadsNothingOnlyWhenNothingIsThere) {
    const auto directory =
        std::filesystem::temp_directory_path() / ("velmora-platform-" + uuidString());
    const auto file = directory / "nested" / "data.json";
    EXPECT_FALSE(readStoreFile(file));
    writeStoreFileAtomically(file, "{}");
    EXPECT_EQ(readStoreFile(file), "{}");
    EXPECT_THROW(readStoreFile(directory), std::system_error);
    std::filesystem::remove_all(directory);
}

// The limit is inclusive: five bytes are read with a limit of 5 and refused with a limit of 4.
// Going over the limit gives an empty result, while a directory or a missing path throws
// `system_error` with the matching errno code.
TEST(PlatformServicesTest, ReadsAFileOnlyWithinItsLimit) {
    const auto directory =
        std::filesystem::temp_directory_path() / ("velmora-platform-" + uuidString());
    const auto file = directory / "data.bin";
    writeStoreFileAtomically(file, "12345");
    EXPECT_EQ(readFileWithinLimit(file, 5), (Data{'1', '2', '3', '4', '5'}));
    EXPECT_FALSE(readFileWithinLimit(file, 4));
    // Judged by its size before any byte is read: a sparse file of 8 GiB costs nothing.
    std::filesystem::resize_file(file, std::uintmax_t{8} << 30);
    // The limit here is 10 MiB.
    EXPECT_FALSE(readFileWithinLimit(file, 10'485'760));
    const auto code = [](const std::filesystem::path& path) {
        try {
            readFileWithinLimit(path, 100);
        } catch (const std::system_error& e) {
            return e.code();
        }
        return std::error_code();
    };
    EXPECT_EQ(code(directory), std::errc::invalid_argument);
    EXPECT_EQ(code(directory / "missing"), std::errc::no_such_file_or_directory);
    std::filesystem::remove_all(directory);
}

} // namespace
} // namespace velmora::detail
