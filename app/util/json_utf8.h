#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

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

// The bytes a JSON text holds only as escapes.
constexpr std::array<bool, 256> kEscaped = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[std::size_t(c)] = true;
    t['"'] = true;
    t['\\'] = true;
    return t;
}();

constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Whether any of 8 bytes (read as one word) is one of those: below 0x20, '"' or '\\'. Bytes from
// 0x80 up are not; their sequences are checked apart.
inline bool anyEscape(std::uint64_t w) {
    // Each test is exact for the word as a whole, which is all that is asked.
    const auto zeroByte = [](std::uint64_t x) { return (x - kEveryByte) & ~x; };
    return (((w - kEveryByte * 0x20) & ~w) | zeroByte(w ^ (kEveryByte * '"')) | zeroByte(w ^ (kEveryByte * '\\'))) & kHighBits;
}

// The first byte in [p, end) that is one of those, or `end`: sixteen bytes at a time where the
// processor has SSE2 (every x86-64), else a word at a time. A writer copies what lies before it
// whole, a reader takes it as it stands.
inline const unsigned char* nextEscape(const unsigned char* p, const unsigned char* end) {
#if defined(__SSE2__) || defined(_M_X64)
    const __m128i below = _mm_set1_epi8(0x1F);
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, below), v);
        const __m128i hit = _mm_or_si128(control, _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)));
        if (const int bits = _mm_movemask_epi8(hit)) return p + std::countr_zero(unsigned(bits));
        p += 16;
    }
#endif
    while (end - p >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        if (anyEscape(w)) break;
        p += 8;
    }
    while (p < end && !kEscaped[*p]) ++p;
    return p;
}

// Whether the three bytes at `p` are one well-formed sequence (U+0800..U+FFFF less the
// surrogates), which is where Hangul lies. One test without branches of its own: in a Korean text
// whether a syllable starts with ED (U+D000 on) is as good as random.
inline bool threeByteSequence(const unsigned char* p) {
    const unsigned c = p[0], c1 = p[1], c2 = p[2];
    return ((c & 0xF0) == 0xE0) & ((c1 & 0xC0) == 0x80) & ((c2 & 0xC0) == 0x80) & !((c == 0xE0) & (c1 < 0xA0)) &
           !((c == 0xED) & (c1 >= 0xA0));
}

#if defined(__SSE2__) || defined(_M_X64)
namespace detail {
// Per byte of the 64 at `p`, one bit each of: high bit set, three-byte lead (E0..EF), continuation,
// ED, E0, and A0 or above.
struct Blocks64 {
    std::uint64_t high = 0, lead3 = 0, cont = 0, ed = 0, e0 = 0, a0 = 0;
};
inline Blocks64 blocks64(const unsigned char* p) {
    Blocks64 b;
    const __m128i f0 = _mm_set1_epi8(char(0xF0)), e0 = _mm_set1_epi8(char(0xE0));
    const __m128i c0 = _mm_set1_epi8(char(0xC0)), x80 = _mm_set1_epi8(char(0x80));
    const __m128i ed = _mm_set1_epi8(char(0xED)), a0 = _mm_set1_epi8(char(0xA0));
    for (int i = 0; i < 4; ++i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        const auto bits = [i](__m128i m) { return std::uint64_t(unsigned(_mm_movemask_epi8(m))) << (16 * i); };
        b.high |= bits(v);
        b.lead3 |= bits(_mm_cmpeq_epi8(_mm_and_si128(v, f0), e0));
        b.cont |= bits(_mm_cmpeq_epi8(_mm_and_si128(v, c0), x80));
        b.ed |= bits(_mm_cmpeq_epi8(v, ed));
        b.e0 |= bits(_mm_cmpeq_epi8(v, e0));
        b.a0 |= bits(_mm_cmpeq_epi8(_mm_max_epu8(v, a0), v));
    }
    return b;
}
} // namespace detail
#endif

// Whether [p, end) is whole well-formed UTF-8, by the library's rules; a sequence cut off at
// `end` is not.
inline bool wellFormed(const unsigned char* p, const unsigned char* end) {
#if defined(__SSE2__) || defined(_M_X64)
    // Text of ASCII and three-byte sequences (Korean, most of the BMP) is checked 64 bytes at a
    // time from a sequence's start: each continuation byte must be one of the two after a lead,
    // each of those one, E0 takes A0 and up next, ED below A0. A block of anything else is
    // checked byte by byte. A sequence that runs past the block is checked with the next.
    while (end - p >= 64) {
        const detail::Blocks64 b = detail::blocks64(p);
        const bool plain = (~b.high | b.lead3 | b.cont) == ~std::uint64_t(0) &&
                           b.cont == ((b.lead3 << 1) | (b.lead3 << 2)) && ((b.ed << 1) & b.a0) == 0 &&
                           ((b.e0 << 1) & ~b.a0) == 0;
        if (plain) {
            p += 64 - ((b.lead3 >> 63) ? 1 : ((b.lead3 >> 62) & 1) ? 2 : 0);
            continue;
        }
        const unsigned char* const blockEnd = p + 64;
        while (p < blockEnd) {
            if (*p < 0x80) {
                ++p;
                continue;
            }
            const std::size_t n = sequenceLength(p, end);
            if (!n) return false;
            p += n;
        }
    }
#endif
    while (p < end) {
        if (*p < 0x80) {
            std::uint64_t w;
            if (end - p >= 8 && (std::memcpy(&w, p, 8), !(w & kHighBits)))
                p += 8;
            else
                ++p;
            continue;
        }
        if (end - p >= 3 && threeByteSequence(p)) {
            p += 3;
            continue;
        }
        const std::size_t n = sequenceLength(p, end);
        if (!n) return false;
        p += n;
    }
    return true;
}

} // namespace zelvora::json_utf8
