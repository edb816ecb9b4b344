#pragma once

#include <cstddef>
#include <cstdint>

// What the JSON reader and writer both check in a text's bytes, the way the JSON library does.
namespace zelvora::json_utf8 {

// Length of the well-formed UTF-8 sequence at `p` (Unicode's table of well-formed byte
// sequences: no overlong forms, no surrogates, nothing past U+10FFFF); 0 when it is none.
inline std::size_t sequenceLength(const unsigned char* p, const unsigned char* end) {
    const unsigned char c = p[0];
    const auto cont = [&](std::size_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
        return p + i < end && p[i] >= lo && p[i] <= hi;
    };
    if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
    if (c == 0xE0) return cont(1, 0xA0) && cont(2) ? 3 : 0;
    if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) return cont(1) && cont(2) ? 3 : 0;
    if (c == 0xED) return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
    if (c == 0xF0) return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
    if (c >= 0xF1 && c <= 0xF3) return cont(1) && cont(2) && cont(3) ? 4 : 0;
    if (c == 0xF4) return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
    return 0;
}

// Whether any of 8 bytes (read as one word) is below 0x20, '"', '\\' or 0x80 and above: a
// text's plain runs are passed over a word at a time.
inline bool anySpecial(std::uint64_t w) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t high = 0x8080808080808080ULL;
    const auto hasZero = [](std::uint64_t x) { return (x - ones) & ~x & high; };
    return ((w | ((w - ones * 0x20) & ~w)) & high) || hasZero(w ^ (ones * '"')) || hasZero(w ^ (ones * '\\'));
}

} // namespace zelvora::json_utf8
