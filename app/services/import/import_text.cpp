#include "services/import/import_text.h"

#include "util/js_text.h"

namespace zelvora {

bool isImportSpace(QChar c) {
    return c.isSpace() || c.unicode() == 0xFEFF;
}

// Latin and full-width stops, the ellipsis and closing quotes and brackets.
bool isSentenceEnd(QChar c) {
    static const QString ends = QStringLiteral(".!?\u3002\uFF0E\uFF01\uFF1F\u2026\"\u201D\u2019)\u300D\u300F\uFF09"
                                               "\u3011\u300B\u3009");
    return ends.contains(c);
}

bool endsWithSentenceEnd(const QString& text) {
    qsizetype i = text.size() - 1;
    while (i >= 0 && isJsSpace(text.at(i))) --i;
    return i >= 0 && isSentenceEnd(text.at(i));
}

QString importTrimmed(const QString& text) {
    qsizetype a = 0, b = text.size();
    while (a < b && isImportSpace(text.at(a))) ++a;
    while (b > a && isImportSpace(text.at(b - 1))) --b;
    return text.mid(a, b - a);
}

QString normalizedImportText(std::span<const QStringView> pieces) {
    // One pass: every character gives at most one, so the output fits the input's size.
    // Private-use characters vanish before runs are counted, so they never split a run; tab,
    // U+000B, U+000C, U+0000 and the space all collapse into one space.
    qsizetype n = 0;
    for (const QStringView p : pieces) n += p.size();
    QString out(n, Qt::Uninitialized);
    char16_t* const begin = reinterpret_cast<char16_t*>(out.data());
    char16_t* o = begin;
    int newlines = 0;        // line breaks in the run just written
    bool inSpaces = false;
    bool afterCr = false;    // a "\n" right after "\r" is part of the same break
    for (const QStringView piece : pieces) {
        for (const QChar c : piece) {
            char16_t u = c.unicode();
            if (afterCr) {
                afterCr = false;
                if (u == u'\n') continue;
            }
            switch (u) {
            case u'\r':
                afterCr = true;
                [[fallthrough]];
            case u'\n':
                if (newlines < 2) *o++ = u'\n';
                ++newlines;
                inSpaces = false;
                continue;
            case 0x0000: case u'\t': case 0x000B: case 0x000C: case u' ':
                if (!inSpaces) *o++ = u' ';
                inSpaces = true;
                newlines = 0;
                continue;
            case 0xF0B7: case 0xF0A7: case 0x2219: case 0x00B7: case 0x2027: case 0x25E6: case 0x2043:
                u = 0x2022;
                break;
            case 0x2018: case 0x2019: case 0x201A: case 0x02BC: case 0x02B9: case 0x2032: case 0x00B4: case 0x0060:
                u = u'\'';
                break;
            case 0x201C: case 0x201D: case 0x201E: case 0x2033:
                u = u'"';
                break;
            default:
                if (u >= 0xE000 && u <= 0xF8FF) continue;
                break;
            }
            *o++ = u;
            newlines = 0;
            inSpaces = false;
        }
    }
    const char16_t* a = begin;
    while (a < o && isImportSpace(QChar(*a))) ++a;
    while (o > a && isImportSpace(QChar(o[-1]))) --o;
    if (a == begin) {
        out.truncate(o - begin);
        return out;
    }
    return QString(reinterpret_cast<const QChar*>(a), o - a);
}

} // namespace zelvora
