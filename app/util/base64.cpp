#include "util/base64.h"

#include <array>
#include <cstdint>
#include <cstring>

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
    for (qsizetype i = 0; i < whole; i += 4) {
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
