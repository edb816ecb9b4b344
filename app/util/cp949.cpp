/*
 * Decodes Korean bytes to UTF-16 through one flat table that ICU fills on first use.
 * _buildEucKrMap asks ICU about each lead and trail pair, _t keeps the result for the rest of the
 * process, and both decoders then only index into it. decode checks the byte ranges itself and
 * writes through a raw pointer, while decodeCp949 leaves the range check to lookup.
 */
#include "util/cp949.h"

#include <memory>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

namespace zelvora {

Cp949::Table Cp949::_buildEucKrMap() {
    Table table;
    table.fill(0);
    UErrorCode status = U_ZERO_ERROR;
    UConverter* conv = ucnv_open("windows-949", &status);
    // Without the converter the table stays all zero and is kept that way: ASCII still decodes,
    // and each two-byte pair becomes U+FFFD.
    if (U_FAILURE(status) || conv == nullptr) return table;
    // Stop at the first bad pair instead of substituting, so that a gap stays a gap.
    ucnv_setToUCallBack(conv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x41; trail <= 0xFE; ++trail) {
            const char pair[2] = {char(lead), char(trail)};
            UChar out[4];
            // ICU calls return at once when status already holds a failure, so one unmapped pair
            // would otherwise blank all pairs after it.
            status = U_ZERO_ERROR;
            ucnv_resetToUnicode(conv);
            const int32_t n = ucnv_toUChars(conv, out, 4, pair, 2, &status);
            if (U_FAILURE(status) || n != 1) continue;
            const char16_t c = out[0];
            // Private-use answers are the user-defined rows: no character anyone can read.
            if (c == 0 || c == 0xFFFD || c == 0x1A || (c >= 0xE000 && c <= 0xF8FF)) continue;
            // Example: the pair 0xB0 0xA1 lands at 47 * 190 + 96 = 9026 and holds U+AC00.
            table[(lead - 0x81) * kCols + (trail - 0x41)] = c;
        }
    }
    ucnv_close(conv);
    return table;
}

const Cp949::Table& Cp949::_t() {
    static const std::unique_ptr<Table> table = std::make_unique<Table>(_buildEucKrMap());
    return *table;
}

char16_t Cp949::lookup(unsigned lead, unsigned trail) {
    // decodeCp949 passes in whatever bytes it meets, so this test is what keeps the index inside
    // the table.
    if (lead < 0x81 || lead > 0xFE || trail < 0x41 || trail > 0xFE) return 0;
    return _t()[(lead - 0x81) * kCols + (trail - 0x41)];
}

QString Cp949::decode(const QByteArray& bytes) {
    const Table& t = _t();
    // Never more characters than bytes: write into a buffer of that size and cut it to length.
    QString out(bytes.size(), Qt::Uninitialized);
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    char16_t* const begin = o;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned b = p[i];
        if (b < 0x80) {
            *o++ = char16_t(b);
            ++i;
            continue;
        }
        if (b == 0x80 || b == 0xFF || i + 1 >= n) {
            *o++ = 0xFFFD;
            ++i;
            continue;
        }
        const unsigned trail = p[i + 1];
        // Only the lead is consumed here: 0xB0 0x0A gives U+FFFD and then the newline.
        if (trail < 0x41 || trail == 0xFF) {
            *o++ = 0xFFFD;
            ++i;
            continue;
        }
        // The tests above leave b in 0x81..0xFE and trail in 0x41..0xFE, so the index needs no
        // check. An unmapped pair uses up both bytes, unlike a bad trail.
        const char16_t c = t[(b - 0x81) * kCols + (trail - 0x41)];
        *o++ = c != 0 ? c : char16_t(0xFFFD);
        i += 2;
    }
    out.truncate(o - begin);
    return out;
}

QString decodeCp949(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(bytes.at(i));
        if (b < 0x80) {
            out.append(QChar(char16_t(b)));
            continue;
        }
        if (i + 1 >= n) {
            out.append(QChar(char16_t(0xFFFD)));
            break;
        }
        // The increment takes the trail before it is judged, so 0xB0 0x0A gives a single U+FFFD
        // and the newline is lost.
        const auto trail = static_cast<unsigned char>(bytes.at(++i));
        const char16_t c = Cp949::lookup(b, trail);
        out.append(QChar(c != 0 ? c : char16_t(0xFFFD)));
    }
    return out;
}

} // namespace zelvora
