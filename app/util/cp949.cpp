#include "util/cp949.h"

#include <array>
#include <memory>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

namespace zelvora {

namespace {

// Every two-byte character of the code page, by lead byte * 256 + trail byte; 0 where the pair is
// not in the code page (no pair decodes to U+0000). Filled once from ICU, then only read, so the
// table needs no converter, and no lock, on later calls.
using Cp949PairTable = std::array<char16_t, 65536>;

std::unique_ptr<Cp949PairTable> buildCp949PairTable() {
    auto table = std::make_unique<Cp949PairTable>();
    table->fill(0);
    UErrorCode status = U_ZERO_ERROR;
    UConverter* conv = ucnv_open("windows-949", &status);
    if (U_FAILURE(status) || conv == nullptr) return table;
    // Stop at the first bad pair instead of substituting, so that a gap stays a gap.
    ucnv_setToUCallBack(conv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        for (int trail = 0x00; trail <= 0xFF; ++trail) {
            const char pair[2] = {char(lead), char(trail)};
            UChar out[4];
            status = U_ZERO_ERROR;
            ucnv_resetToUnicode(conv);
            const int32_t n = ucnv_toUChars(conv, out, 4, pair, 2, &status);
            if (U_SUCCESS(status) && n == 1 && out[0] != 0 && out[0] != 0xFFFD && out[0] != 0x1A)
                (*table)[lead * 256 + trail] = out[0];
        }
    }
    ucnv_close(conv);
    return table;
}

const Cp949PairTable& cp949PairTable() {
    static const std::unique_ptr<Cp949PairTable> table = buildCp949PairTable();
    return *table;
}

} // namespace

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
        const auto trail = static_cast<unsigned char>(bytes.at(++i));
        const char16_t c = cp949PairTable()[b * 256 + trail];
        out.append(QChar(c != 0 ? c : char16_t(0xFFFD)));
    }
    return out;
}

} // namespace zelvora
