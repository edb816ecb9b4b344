#include "services/sync/lan/sync_wire_text.h"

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

void SyncWireText::appendReal(std::string& out, double value) {
    // Rare in rows; nlohmann's own shortest form (and "null" for infinities) keeps the bytes equal.
    out += nlohmann::ordered_json(value).dump();
}

} // namespace zelvora
