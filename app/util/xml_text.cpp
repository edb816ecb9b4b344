/*
 * Filters text in one pass over its UTF-16 units, copying what passes into a new string.
 */
#include "util/xml_text.h"

namespace zelvora {

QString stripInvalidXmlChars(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            // The extra step skips the low half, which the range test below would drop.
            out += text.at(++i);
            continue;
        }
        const char16_t u = c.unicode();
        if (u == 0x09 || u == 0x0A || u == 0x0D || (u >= 0x20 && u <= 0xD7FF) || (u >= 0xE000 && u <= 0xFFFD)) out += c;
    }
    return out;
}

} // namespace zelvora
