#include "detail/encoding/base64.hpp"

#include <array>
#include <cstdint>

namespace velmora::detail {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int, 256> makeReverse() {
    std::array<int, 256> table{};
    for (auto& v : table)
        v = -1;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = i;
    return table;
}

constexpr auto kReverse = makeReverse();

} // namespace

std::string base64Encode(const Data& data) {
    // Sized once and written in place: a stored file is encoded byte by byte.
    std::string out((data.size() + 2) / 3 * 4, '=');
    char* next = out.data();
    std::size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        std::uint32_t n = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        *next++ = kAlphabet[(n >> 18) & 63];
        *next++ = kAlphabet[(n >> 12) & 63];
        *next++ = kAlphabet[(n >> 6) & 63];
        *next++ = kAlphabet[n & 63];
    }
    std::size_t rest = data.size() - i;
    if (rest == 1) {
        std::uint32_t n = data[i] << 16;
        *next++ = kAlphabet[(n >> 18) & 63];
        *next++ = kAlphabet[(n >> 12) & 63];
    } else if (rest == 2) {
        std::uint32_t n = (data[i] << 16) | (data[i + 1] << 8);
        *next++ = kAlphabet[(n >> 18) & 63];
        *next++ = kAlphabet[(n >> 12) & 63];
        *next++ = kAlphabet[(n >> 6) & 63];
    }
    return out;
}

std::optional<Data> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    if (text.empty()) {
        return Data{};
    }
    // Padding stands only in the last group, only in its last two places, and only trailing.
    const std::size_t padding = text.back() != '=' ? 0 : text[text.size() - 2] == '=' ? 2 : 1;
    // Sized once and written in place, four characters a step.
    Data out(text.size() / 4 * 3 - padding);
    std::uint8_t* next = out.data();
    const std::size_t whole = text.size() - 4; // every group but the last
    for (std::size_t i = 0; i < whole; i += 4) {
        const int a = kReverse[static_cast<unsigned char>(text[i])];
        const int b = kReverse[static_cast<unsigned char>(text[i + 1])];
        const int c = kReverse[static_cast<unsigned char>(text[i + 2])];
        const int d = kReverse[static_cast<unsigned char>(text[i + 3])];
        // Any character outside the alphabet (a stray "=" too) reads as -1.
        if ((a | b | c | d) < 0) {
            return std::nullopt;
        }
        const auto n = static_cast<std::uint32_t>((a << 18) | (b << 12) | (c << 6) | d);
        *next++ = static_cast<std::uint8_t>(n >> 16);
        *next++ = static_cast<std::uint8_t>(n >> 8);
        *next++ = static_cast<std::uint8_t>(n);
    }
    int v[4];
    for (std::size_t k = 0; k < 4; ++k) {
        v[k] = k >= 4 - padding ? 0 : kReverse[static_cast<unsigned char>(text[whole + k])];
        if (v[k] < 0) {
            return std::nullopt;
        }
    }
    const auto n = static_cast<std::uint32_t>((v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3]);
    // The bits the padding stands for must be zero: one text per byte sequence.
    if ((padding == 1 && (n & 0xFF) != 0) || (padding == 2 && (n & 0xFFFF) != 0)) {
        return std::nullopt;
    }
    *next++ = static_cast<std::uint8_t>(n >> 16);
    if (padding < 2) {
        *next++ = static_cast<std::uint8_t>(n >> 8);
    }
    if (padding < 1) {
        *next = static_cast<std::uint8_t>(n);
    }
    return out;
}

} // namespace velmora::detail
