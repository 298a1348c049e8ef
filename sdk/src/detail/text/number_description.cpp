/*
 * Formats a double by first printing its shortest round-trip digits in scientific form with
 * to_chars. It then splits that text into a sign, a digit string without the point, and a decimal
 * exponent. From those parts it rebuilds either an exponent form or a plain decimal with the point
 * placed by the exponent.
 */
#include "detail/text/number_description.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace velmora::detail {

std::string describeNumber(double value) {
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-inf" : "inf";
    }
    // Zero is handled before to_chars, and signbit keeps negative zero distinct as "-0.0".
    if (value == 0) {
        return std::signbit(value) ? "-0.0" : "0.0";
    }
    // Shortest round-trip digits in scientific form: d[.ddd]e(+|-)XX.
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::scientific);
    const std::string_view scientific(buffer.data(),
                                      static_cast<std::size_t>(result.ptr - buffer.data()));
    const auto ePosition = scientific.find('e');
    std::string_view mantissa = scientific.substr(0, ePosition);
    // atoi reads the signed exponent text, such as "+02" or "-05", including its sign.
    const int exponent = std::atoi(std::string(scientific.substr(ePosition + 1)).c_str());
    const bool negative = mantissa.front() == '-';
    if (negative) {
        mantissa.remove_prefix(1);
    }
    std::string digits;
    for (char c : mantissa) {
        if (c != '.') {
            digits += c;
        }
    }

    std::string out = negative ? "-" : "";
    // Value = 0.digits x 10^(exponent + 1).
    const int decimalExponent = exponent + 1;
    // For 0.0001, decimalExponent is -3, so it prints "0.0001". For 0.00005, it is -4, giving
    // "5e-05". Anything beyond 2^53 in size, such as 1e20, prints "1e+20".
    if (decimalExponent < -3 || std::fabs(value) > 9007199254740992.0) {
        out += digits.front();
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += exponent < 0 ? '-' : '+';
        const int magnitude = std::abs(exponent);
        // The exponent always has at least two digits, as in "e+05".
        if (magnitude < 10) {
            out += '0';
        }
        out += std::to_string(magnitude);
        return out;
    }
    const int digitCount = static_cast<int>(digits.size());
    // For 0.05 ("5e-02", decimalExponent -1), one zero goes after "0.", giving "0.05".
    if (decimalExponent <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-decimalExponent), '0');
        out += digits;
    } else if (decimalExponent < digitCount) {
        out += digits.substr(0, static_cast<std::size_t>(decimalExponent));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(decimalExponent));
    } else {
        // For 1200 ("1.2e+03", digits "12", decimalExponent 4), two zeros are padded and ".0" is
        // added, giving "1200.0".
        out += digits;
        out.append(static_cast<std::size_t>(decimalExponent - digitCount), '0');
        out += ".0";
    }
    return out;
}

} // namespace velmora::detail
