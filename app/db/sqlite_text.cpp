#include "db/sqlite_text.h"

#include <cstring>
#include <sqlite3.h>

namespace zelvora {

bool SqliteText::ascii(const unsigned char* bytes, qsizetype size) {
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 word;
        std::memcpy(&word, bytes + i, 8);
        if (word & 0x8080808080808080ULL) return false;
    }
    for (; i < size; ++i)
        if (bytes[i] & 0x80) return false;
    return true;
}

bool SqliteText::keptThroughUtf16(const unsigned char* bytes, qsizetype size) {
    const auto cont = [bytes](qsizetype at) { return (bytes[at] & 0xC0) == 0x80; };
    qsizetype i = 0;
    while (i < size) {
        if (i + 8 <= size) {
            quint64 word;
            std::memcpy(&word, bytes + i, 8);
            if (!(word & 0x8080808080808080ULL)) {
                i += 8;
                continue;
            }
        }
        const unsigned char c = bytes[i];
        if (c < 0x80) {
            ++i;
        } else if (c < 0xC2) {
            return false; // a continuation byte, or an overlong lead
        } else if (c < 0xE0) {
            if (i + 1 >= size || !cont(i + 1)) return false;
            i += 2;
        } else if (c < 0xF0) {
            if (i + 2 >= size || !cont(i + 1) || !cont(i + 2)) return false;
            const unsigned char c1 = bytes[i + 1];
            if (c == 0xE0 && c1 < 0xA0) return false;                          // overlong
            if (c == 0xED && c1 >= 0xA0) return false;                         // surrogate
            if (c == 0xEF && c1 == 0xBF && bytes[i + 2] >= 0xBE) return false; // U+FFFE, U+FFFF
            i += 3;
        } else if (c < 0xF5) {
            if (i + 3 >= size || !cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return false;
            const unsigned char c1 = bytes[i + 1];
            if (c == 0xF0 && c1 < 0x90) return false;  // overlong
            if (c == 0xF4 && c1 >= 0x90) return false; // past U+10FFFF
            i += 4;
        } else {
            return false;
        }
    }
    return true;
}

QString SqliteText::column(sqlite3_stmt* st, int i) {
    const unsigned char* p = sqlite3_column_text(st, i);
    if (!p) return {};
    const int n = sqlite3_column_bytes(st, i);
    if (ascii(p, n)) return QString::fromLatin1(reinterpret_cast<const char*>(p), n);
    if (keptThroughUtf16(p, n)) return QString::fromUtf8(reinterpret_cast<const char*>(p), n);
    const auto* wide = static_cast<const char16_t*>(sqlite3_column_text16(st, i));
    return wide ? QString::fromUtf16(wide, sqlite3_column_bytes16(st, i) / 2) : QString();
}

} // namespace zelvora
