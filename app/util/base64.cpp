#include "util/base64.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define ZELVORA_BASE64_AVX2 1
#endif

namespace zelvora::base64 {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Two output characters for every 12 bits of input: one lookup replaces two shifts and two lookups.
struct PairTable {
    std::array<std::uint16_t, 4096> pairs{};
    PairTable() {
        for (int i = 0; i < 4096; ++i) {
            const char two[2] = {kAlphabet[i >> 6], kAlphabet[i & 63]};
            std::memcpy(&pairs[std::size_t(i)], two, 2);
        }
    }
};

// Per input position, a character's six bits already shifted into place in a 24-bit group; a
// character outside the alphabet sets a bit above those 24, so one test per group finds it.
constexpr std::uint32_t kBad = 0x01000000;
struct DecodeTables {
    std::array<std::array<std::uint32_t, 256>, 4> at{};
    DecodeTables() {
        for (auto& t : at) t.fill(kBad);
        for (std::uint32_t v = 0; v < 64; ++v) {
            const auto c = static_cast<unsigned char>(kAlphabet[v]);
            at[0][c] = v << 18;
            at[1][c] = v << 12;
            at[2][c] = v << 6;
            at[3][c] = v;
        }
    }
};

const PairTable& pairTable() {
    static const PairTable t;
    return t;
}

const DecodeTables& decodeTables() {
    static const DecodeTables t;
    return t;
}

std::optional<QByteArray> decodeWithQt(QByteArrayView in) {
    auto decoded = QByteArray::fromBase64Encoding(in.toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return std::move(decoded.decoded);
}

#ifdef ZELVORA_BASE64_AVX2
bool hasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// 32 characters to 24 bytes a step: the characters are checked and mapped to their six bits by
// nibble lookups, then packed. Each step stores 32 bytes, so it stops while 8 bytes of room are
// left past its 24. The characters read, or -1 where one is outside the alphabet.
__attribute__((target("avx2"))) qsizetype decodeWideGroups(const unsigned char* in, qsizetype n, unsigned char* out) {
    // A character is in the alphabet when its low and high nibbles' classes share no bit.
    const __m256i loClass = _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A,
                                             0x1B, 0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                             0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
    const __m256i hiClass = _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10,
                                             0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08,
                                             0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
    // What to add to a character by its high nibble ("/" has a slot of its own) to get its value.
    const __m256i shift = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 19, 4, -65,
                                           -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i slash = _mm256_set1_epi8(0x2f);
    const __m256i pack = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6, 5, 4, 10,
                                          9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, -1, -1);
    qsizetype i = 0;
    for (; n - i >= 44; i += 32, out += 24) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        const __m256i hiNibbles = _mm256_and_si256(_mm256_srli_epi32(s, 4), slash);
        const __m256i lo = _mm256_shuffle_epi8(loClass, _mm256_and_si256(s, slash));
        const __m256i hi = _mm256_shuffle_epi8(hiClass, hiNibbles);
        if (!_mm256_testz_si256(lo, hi)) return -1;
        const __m256i isSlash = _mm256_cmpeq_epi8(s, slash);
        const __m256i values = _mm256_add_epi8(s, _mm256_shuffle_epi8(shift, _mm256_add_epi8(isSlash, hiNibbles)));
        const __m256i pairs = _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
        const __m256i groups = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
        const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(groups, pack), lanes);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), bytes);
    }
    return i;
}

// 24 bytes to 32 characters a step. Each step reads from 4 bytes before its input (so each lane
// holds its 12 bytes where the shuffle wants them) to 4 past it, so it starts at byte 6 and stops
// while fewer than 4 bytes would be left past its 24. The bytes encoded.
__attribute__((target("avx2"))) qsizetype encodeWideGroups(const unsigned char* in, qsizetype n, char* out) {
    // Per 32-bit slot, the three bytes of one group as [b1 b0 b2 b1], which the masks and
    // multiplications below turn into four 6-bit values, one per byte.
    const __m256i spread = _mm256_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1, 14, 15, 13, 14, 11, 12,
                                           10, 11, 8, 9, 7, 8, 5, 6, 4, 5);
    // What to add to a 6-bit value to get its character, by the value's range.
    const __m256i offsets = _mm256_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                             '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0,
                                             'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                             '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
    qsizetype i = 6;
    for (; i + 28 <= n; i += 24, out += 32) {
        const __m256i s = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i - 4)), spread);
        const __m256i hi = _mm256_mulhi_epu16(_mm256_and_si256(s, _mm256_set1_epi32(0x0fc0fc00)),
                                              _mm256_set1_epi32(0x04000040));
        const __m256i lo = _mm256_mullo_epi16(_mm256_and_si256(s, _mm256_set1_epi32(0x003f03f0)),
                                              _mm256_set1_epi32(0x01000010));
        const __m256i values = _mm256_or_si256(hi, lo);
        // 0..51 -> 0, 52..61 -> 1..10, 62 -> 11, 63 -> 12; then 0..25 -> 13.
        __m256i range = _mm256_subs_epu8(values, _mm256_set1_epi8(51));
        const __m256i upper = _mm256_cmpgt_epi8(_mm256_set1_epi8(26), values);
        range = _mm256_or_si256(range, _mm256_and_si256(upper, _mm256_set1_epi8(13)));
        const __m256i chars = _mm256_add_epi8(_mm256_shuffle_epi8(offsets, range), values);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), chars);
    }
    return i;
}
#endif

} // namespace

qsizetype encodedSize(qsizetype bytes) { return (bytes + 2) / 3 * 4; }

namespace {

// One pass for both character widths: `Pair` is two output characters for 12 bits of input.
template <typename Char, typename Pairs> void encodeWith(const Pairs& pairs, QByteArrayView in, Char* out) {
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    qsizetype left = in.size();
    while (left >= 3) {
        const std::uint32_t group = (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
        std::memcpy(out, &pairs[group >> 12], sizeof(pairs[0]));
        std::memcpy(out + 2, &pairs[group & 0xfff], sizeof(pairs[0]));
        p += 3;
        out += 4;
        left -= 3;
    }
    if (left == 0) return;
    const std::uint32_t group = (std::uint32_t(p[0]) << 16) | (left == 2 ? std::uint32_t(p[1]) << 8 : 0);
    out[0] = Char(kAlphabet[group >> 18]);
    out[1] = Char(kAlphabet[(group >> 12) & 63]);
    out[2] = Char(left == 2 ? kAlphabet[(group >> 6) & 63] : '=');
    out[3] = Char('=');
}

struct WidePairTable {
    std::array<std::uint32_t, 4096> pairs{};
    WidePairTable() {
        for (int i = 0; i < 4096; ++i) {
            const char16_t two[2] = {char16_t(kAlphabet[i >> 6]), char16_t(kAlphabet[i & 63])};
            std::memcpy(&pairs[std::size_t(i)], two, 4);
        }
    }
};

} // namespace

void encodeInto(QByteArrayView in, char* out) {
#ifdef ZELVORA_BASE64_AVX2
    // Worth it only past a few steps; the first 6 bytes go the table's way.
    if (in.size() >= 64 && hasAvx2()) {
        encodeWith(pairTable().pairs, in.first(6), out);
        const qsizetype done = encodeWideGroups(reinterpret_cast<const unsigned char*>(in.data()), in.size(), out + 8);
        encodeWith(pairTable().pairs, in.sliced(done), out + done / 3 * 4);
        return;
    }
#endif
    encodeWith(pairTable().pairs, in, out);
}

void encodeInto(QByteArrayView in, char16_t* out) {
    static const WidePairTable wide;
    encodeWith(wide.pairs, in, out);
}

QByteArray encode(QByteArrayView in) {
    QByteArray out(encodedSize(in.size()), Qt::Uninitialized);
    encodeInto(in, out.data());
    return out;
}

bool decodeInto(QByteArrayView in, QByteArray& out) {
    const qsizetype n = in.size();
    if (n == 0) {
        out.resize(0);
        return true;
    }
    const auto viaQt = [&] {
        std::optional<QByteArray> decoded = decodeWithQt(in);
        if (decoded) out = std::move(*decoded);
        return decoded.has_value();
    };
    // Anything but whole padded groups (unpadded text, for one) is left to Qt's own reader.
    if (n % 4 != 0) return viaQt();
    const qsizetype pad = in[n - 1] == '=' ? (in[n - 2] == '=' ? 2 : 1) : 0;
    const auto& t = decodeTables().at;
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    const qsizetype whole = pad ? n - 4 : n;
    out.resize(whole / 4 * 3 + (pad ? 3 - pad : 0));
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    std::uint32_t bad = 0;
    qsizetype i = 0;
#ifdef ZELVORA_BASE64_AVX2
    if (hasAvx2()) {
        const qsizetype done = decodeWideGroups(p, whole, o);
        if (done < 0) return viaQt();
        i = done;
        o += done / 4 * 3;
    }
#endif
    for (; i < whole; i += 4) {
        const std::uint32_t group = t[0][p[i]] | t[1][p[i + 1]] | t[2][p[i + 2]] | t[3][p[i + 3]];
        bad |= group;
        o[0] = static_cast<unsigned char>(group >> 16);
        o[1] = static_cast<unsigned char>(group >> 8);
        o[2] = static_cast<unsigned char>(group);
        o += 3;
    }
    if (bad & kBad) return viaQt();
    if (pad) {
        const unsigned char* q = p + whole;
        std::uint32_t group = t[0][q[0]] | t[1][q[1]];
        if (pad == 1) group |= t[2][q[2]];
        if (group & kBad) return viaQt();
        o[0] = static_cast<unsigned char>(group >> 16);
        if (pad == 1) o[1] = static_cast<unsigned char>(group >> 8);
    }
    return true;
}

std::optional<QByteArray> decode(QByteArrayView in) {
    QByteArray out;
    if (!decodeInto(in, out)) return std::nullopt;
    return out;
}

} // namespace zelvora::base64
