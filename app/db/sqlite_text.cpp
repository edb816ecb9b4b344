#include "db/sqlite_text.h"

#include "util/json_utf8.h"

#include <QtEndian>
#include <cstring>
#include <sqlite3.h>

namespace zelvora {

namespace {

bool asciiWord(const unsigned char* at) {
    quint64 word;
    std::memcpy(&word, at, 8);
    return !(word & 0x8080808080808080ULL);
}

// A three-byte sequence's unit that SQLite's conversion keeps as it is.
bool keptUnit(char16_t unit) { return unit >= 0x800 && (unit < 0xD800 || unit >= 0xE000) && unit < 0xFFFE; }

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
            // Two sequences a step inside a run of them: their leads and trailing bytes tested in
            // one word. Anything else, a broken or a refused one among them, takes the steps below.
            if (i + 8 <= size) {
                const quint64 w = qFromLittleEndian<quint64>(bytes + i);
                if ((w & 0x0000C0C0F0C0C0F0ULL) == 0x00008080E08080E0ULL) {
                    const auto unit = [w](int at) {
                        return char16_t(((w >> (8 * at)) & 0x0F) << 12 | ((w >> (8 * at + 8)) & 0x3F) << 6 | ((w >> (8 * at + 16)) & 0x3F));
                    };
                    const char16_t u0 = unit(0);
                    const char16_t u1 = unit(3);
                    if (keptUnit(u0) && keptUnit(u1)) {
                        if constexpr (Decode) {
                            out[o] = u0;
                            out[o + 1] = u1;
                        }
                        i += 6;
                        o += 2;
                        continue;
                    }
                }
            }
            if (i + 2 >= size) return -1;
            const unsigned c1 = bytes[i + 1] ^ 0x80u;
            const unsigned c2 = bytes[i + 2] ^ 0x80u;
            if ((c1 | c2) >= 0x40) return -1;
            const char16_t unit = char16_t(((c & 0x0F) << 12) | (c1 << 6) | c2);
            // Overlong forms, surrogates, U+FFFE and U+FFFF.
            if (!keptUnit(unit)) return -1;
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
    if (std::optional<QString> text = keptText(p, n)) return std::move(*text);
    const auto* wide = static_cast<const char16_t*>(sqlite3_column_text16(st, i));
    return wide ? QString::fromUtf16(wide, sqlite3_column_bytes16(st, i) / 2) : QString();
}

std::optional<QString> SqliteText::keptText(const unsigned char* p, qsizetype n) {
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
    return std::nullopt;
}

bool SqliteText::gives(sqlite3_stmt* st, int i, const unsigned char* p, int n, QStringView text) {
    if (ascii(p, n)) return n == text.size() && QLatin1StringView(reinterpret_cast<const char*>(p), n) == text;
    constexpr int kOnStack = 512;
    if (n <= kOnStack) {
        char16_t units[kOnStack];
        const qsizetype length = scanKept<true>(p, n, units);
        if (length >= 0) return QStringView(units, length) == text;
    }
    return column(st, i, p, n) == text;
}

namespace {

// UTF-16 to UTF-8 into `out` (room for three bytes a unit); the bytes written, or -1 at a lone
// surrogate.
qsizetype encodeUtf8(const char16_t* units, qsizetype size, unsigned char* out) {
    qsizetype o = 0;
    for (qsizetype i = 0; i < size; ++i) {
        // Runs of ASCII, most of what is stored, four units a step.
        while (i + 4 <= size) {
            quint64 four;
            std::memcpy(&four, units + i, 8);
            if (four & 0xFF80FF80FF80FF80ULL) break;
            for (int k = 0; k < 4; ++k) out[o + k] = static_cast<unsigned char>(units[i + k]);
            i += 4;
            o += 4;
        }
        if (i >= size) break;
        const char16_t u = units[i];
        if (u < 0x80) {
            out[o++] = static_cast<unsigned char>(u);
        } else if (u < 0x800) {
            out[o++] = static_cast<unsigned char>(0xC0 | (u >> 6));
            out[o++] = static_cast<unsigned char>(0x80 | (u & 0x3F));
        } else if (u < 0xD800 || u >= 0xE000) {
            out[o++] = static_cast<unsigned char>(0xE0 | (u >> 12));
            out[o++] = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
            out[o++] = static_cast<unsigned char>(0x80 | (u & 0x3F));
        } else {
            if (u >= 0xDC00 || i + 1 >= size || units[i + 1] < 0xDC00 || units[i + 1] >= 0xE000) return -1;
            const char32_t cp = 0x10000 + ((char32_t(u - 0xD800) << 10) | char32_t(units[++i] - 0xDC00));
            out[o++] = static_cast<unsigned char>(0xF0 | (cp >> 18));
            out[o++] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
            out[o++] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
            out[o++] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        }
    }
    return o;
}

} // namespace

namespace {

// A first character SQLite takes for a byte order mark (and drops): such a text, and one with a
// lone surrogate, is left to SQLite, so what is stored stays what it always was.
bool leftToSqlite(const QString& text) {
    return !text.isEmpty() && (text.front() == QChar(0xFEFF) || text.front() == QChar(0xFFFE));
}

int bindAsSqliteDoes(sqlite3_stmt* st, int i, const QString& text) {
    return sqlite3_bind_text16(st, i, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
}

} // namespace

int SqliteText::bind(sqlite3_stmt* st, int i, const QString& text) {
    // Valid UTF-16 encodes to the same bytes either way.
    if (leftToSqlite(text)) return bindAsSqliteDoes(st, i, text);
    const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype size = text.size();
    // Most texts of a bulk write are short: encoded on the stack and copied once by SQLite.
    constexpr qsizetype kOnStack = 1024;
    if (size <= kOnStack) {
        unsigned char bytes[3 * kOnStack];
        const qsizetype length = encodeUtf8(units, size, bytes);
        if (length < 0) return bindAsSqliteDoes(st, i, text);
        return sqlite3_bind_text64(st, i, reinterpret_cast<const char*>(bytes), sqlite3_uint64(length), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    // A long one is encoded into a block SQLite takes over, not copied again.
    auto* bytes = static_cast<unsigned char*>(sqlite3_malloc64(sqlite3_uint64(3 * size)));
    if (!bytes) return SQLITE_NOMEM;
    const qsizetype length = encodeUtf8(units, size, bytes);
    if (length < 0) {
        sqlite3_free(bytes);
        return bindAsSqliteDoes(st, i, text);
    }
    return sqlite3_bind_text64(st, i, reinterpret_cast<const char*>(bytes), sqlite3_uint64(length), sqlite3_free, SQLITE_UTF8);
}

int SqliteText::bindIn(sqlite3_stmt* st, int i, const QString& text, unsigned char* room) {
    if (leftToSqlite(text)) return bindAsSqliteDoes(st, i, text);
    const qsizetype length = encodeUtf8(reinterpret_cast<const char16_t*>(text.utf16()), text.size(), room);
    if (length < 0) return bindAsSqliteDoes(st, i, text);
    return sqlite3_bind_text64(st, i, reinterpret_cast<const char*>(room), sqlite3_uint64(length), SQLITE_STATIC, SQLITE_UTF8);
}

int SqliteText::bindUtf8(sqlite3_stmt* st, int i, const QByteArray& utf8, Bytes kept) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.constData());
    const qsizetype size = utf8.size();
    // A leading U+FEFF or U+FFFE, which bind() leaves to SQLite, and bytes that decoding changes
    // (broken sequences become U+FFFD) go the text's way. Well-formed UTF-8 is what encoding its
    // text gives again.
    const bool byteOrderMark = size >= 3 && bytes[0] == 0xEF &&
                               ((bytes[1] == 0xBB && bytes[2] == 0xBF) || (bytes[1] == 0xBF && bytes[2] == 0xBE));
    if (byteOrderMark || !json_utf8::wellFormed(bytes, bytes + size)) return bind(st, i, QString::fromUtf8(utf8));
    return sqlite3_bind_text64(st, i, utf8.constData(), sqlite3_uint64(size), kept == Bytes::keptByCaller ? SQLITE_STATIC : SQLITE_TRANSIENT,
                               SQLITE_UTF8);
}

} // namespace zelvora
