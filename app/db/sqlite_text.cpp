#include "db/sqlite_text.h"

#include <QStringEncoder>
#include <cstring>
#include <sqlite3.h>

namespace zelvora {

namespace {

bool asciiWord(const unsigned char* at) {
    quint64 word;
    std::memcpy(&word, at, 8);
    return !(word & 0x8080808080808080ULL);
}

// One pass over the bytes that checks them and, with `Decode`, decodes them into `out`
// (room for `size` units: no sequence gives more units than bytes). The UTF-16 length, or -1
// where SQLite's conversion would not give the same text. Three-byte sequences (Hangul, CJK)
// come first and are checked on their decoded value, with one branch for the usual case.
template <bool Decode> qsizetype scanKept(const unsigned char* bytes, qsizetype size, char16_t* out) {
    const auto cont = [bytes](qsizetype at) { return (bytes[at] & 0xC0) == 0x80; };
    qsizetype i = 0;
    qsizetype o = 0;
    while (i < size) {
        const unsigned char c = bytes[i];
        if ((c & 0xF0) == 0xE0) {
            if (i + 2 >= size) return -1;
            const unsigned c1 = bytes[i + 1] ^ 0x80u;
            const unsigned c2 = bytes[i + 2] ^ 0x80u;
            if ((c1 | c2) >= 0x40) return -1;
            const char16_t unit = char16_t(((c & 0x0F) << 12) | (c1 << 6) | c2);
            // Overlong forms, surrogates, U+FFFE and U+FFFF.
            if (unit < 0x800 || (unit >= 0xD800 && unit < 0xE000) || unit >= 0xFFFE) return -1;
            if constexpr (Decode) out[o] = unit;
            i += 3;
            ++o;
            continue;
        }
        if (c < 0x80) {
            if (i + 8 <= size && asciiWord(bytes + i)) {
                if constexpr (Decode)
                    for (int k = 0; k < 8; ++k) out[o + k] = bytes[i + k];
                i += 8;
                o += 8;
                continue;
            }
            if constexpr (Decode) out[o] = c;
            ++i;
            ++o;
        } else if (c < 0xC2) {
            return -1; // a continuation byte, or an overlong lead
        } else if (c < 0xE0) {
            if (i + 1 >= size || !cont(i + 1)) return -1;
            if constexpr (Decode) out[o] = char16_t(((c & 0x1F) << 6) | (bytes[i + 1] & 0x3F));
            i += 2;
            ++o;
        } else if (c >= 0xF0 && c < 0xF5) {
            if (i + 3 >= size || !cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return -1;
            const unsigned char c1 = bytes[i + 1];
            if (c == 0xF0 && c1 < 0x90) return -1;  // overlong
            if (c == 0xF4 && c1 >= 0x90) return -1; // past U+10FFFF
            if constexpr (Decode) {
                const char32_t cp = (char32_t(c & 0x07) << 18) | (char32_t(c1 & 0x3F) << 12) |
                                    (char32_t(bytes[i + 2] & 0x3F) << 6) | char32_t(bytes[i + 3] & 0x3F);
                out[o] = char16_t(0xD800 + ((cp - 0x10000) >> 10));
                out[o + 1] = char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
            }
            i += 4;
            o += 2;
        } else {
            return -1;
        }
    }
    return o;
}

} // namespace

bool SqliteText::ascii(const unsigned char* bytes, qsizetype size) {
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8)
        if (!asciiWord(bytes + i)) return false;
    for (; i < size; ++i)
        if (bytes[i] & 0x80) return false;
    return true;
}

bool SqliteText::keptThroughUtf16(const unsigned char* bytes, qsizetype size) {
    return scanKept<false>(bytes, size, nullptr) >= 0;
}

QString SqliteText::column(sqlite3_stmt* st, int i) {
    const unsigned char* p = sqlite3_column_text(st, i);
    if (!p) return {};
    return column(st, i, p, sqlite3_column_bytes(st, i));
}

QString SqliteText::column(sqlite3_stmt* st, int i, const unsigned char* p, int n) {
    if (ascii(p, n)) return QString::fromLatin1(reinterpret_cast<const char*>(p), n);
    // Checked and decoded in one pass; SQLite's own conversion is slower and allocates on its side too.
    constexpr int kOnStack = 2048;
    if (n <= kOnStack) {
        char16_t units[kOnStack];
        const qsizetype length = scanKept<true>(p, n, units);
        if (length >= 0) return QString(reinterpret_cast<const QChar*>(units), length);
    } else {
        // A long text is decoded straight into its string; giving back the unused tail shrinks the
        // block where it lies instead of copying the text a second time.
        QString text(n, Qt::Uninitialized);
        const qsizetype length = scanKept<true>(p, n, reinterpret_cast<char16_t*>(text.data()));
        if (length >= 0) {
            text.truncate(length);
            text.squeeze();
            return text;
        }
    }
    const auto* wide = static_cast<const char16_t*>(sqlite3_column_text16(st, i));
    return wide ? QString::fromUtf16(wide, sqlite3_column_bytes16(st, i) / 2) : QString();
}

int SqliteText::bind(sqlite3_stmt* st, int i, const QString& text) {
    // Valid UTF-16 encodes to the same bytes either way. A lone surrogate, and a first character
    // SQLite takes for a byte order mark (and drops), are left to SQLite, so what is stored stays
    // what it always was.
    const auto sqlites = [&] { return sqlite3_bind_text16(st, i, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT); };
    if (!text.isEmpty() && (text.front() == QChar(0xFEFF) || text.front() == QChar(0xFFFE))) return sqlites();
    // Without any half of a pair the plain encoder gives the same bytes, and is quicker than the
    // checking one; the test runs over every unit without a branch.
    bool halves = false;
    for (const QChar c : text) halves |= (c.unicode() & 0xF800) == 0xD800;
    if (!halves) {
        const QByteArray bytes = text.toUtf8();
        return sqlite3_bind_text64(st, i, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    const QByteArray bytes = utf8.encode(text);
    if (utf8.hasError()) return sqlites();
    return sqlite3_bind_text64(st, i, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
}

} // namespace zelvora
