/*
 * Writes JSON pieces directly into a caller's string and checks bytes ahead of a UTF-8 to UTF-16
 * conversion. The append methods add to what out already holds and place no commas or braces, so
 * the caller supplies the structure. The two checks share a trick: eight bytes are tested at once
 * for a set high bit.
 */
#include "services/sync/sync_wire_text.h"

#include <charconv>
#include <cstring>
#include <nlohmann/json.hpp>

namespace zelvora {

void SyncWireText::appendString(std::string& out, std::string_view utf8) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    const char* run = utf8.data();
    const char* const end = utf8.data() + utf8.size();
    for (const char* p = run; p != end; ++p) {
        // Unsigned, so that bytes from 0x80 up compare as large and are copied; as negative values
        // they would be taken for control characters.
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(run, size_t(p - run));
        run = p + 1;
        out += '\\';
        switch (c) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '\b': out += 'b'; break;
        case '\t': out += 't'; break;
        case '\n': out += 'n'; break;
        case '\f': out += 'f'; break;
        case '\r': out += 'r'; break;
        default:
            out += "u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    out.append(run, size_t(end - run));
    out += '"';
}

void SyncWireText::appendInt(std::string& out, qint64 value) {
    char digits[24];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    (void)ec; // 24 characters hold every 64-bit number
    out.append(digits, size_t(end - digits));
}

// A whole number keeps its fraction, 1.0 giving "1.0", so it stays distinct from appendInt()
// output. NaN gives "null" as well.
void SyncWireText::appendReal(std::string& out, double value) {
    // Rare in rows; nlohmann's own shortest form (and "null" for infinities) keeps the bytes equal.
    out += nlohmann::ordered_json(value).dump();
}

bool SyncWireText::ascii(const unsigned char* bytes, qsizetype size) {
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 word;
        // memcpy reads the word without needing aligned bytes. The mask is the same for each byte,
        // so byte order does not matter.
        std::memcpy(&word, bytes + i, 8);
        if (word & 0x8080808080808080ULL) return false;
    }
    for (; i < size; ++i)
        if (bytes[i] & 0x80) return false;
    return true;
}

bool SyncWireText::keptThroughUtf16(const unsigned char* bytes, qsizetype size) {
    // Does no range check itself; the callers below test the size first and rely on || stopping
    // there.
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
            // ED A0 80 would be U+D800, half of a surrogate pair, which has no valid UTF-8 form.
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

} // namespace zelvora
