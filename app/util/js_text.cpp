/*
 * Keeps one table of character ranges and derives from it both the test of a single character and
 * the text of a regular expression class. Trimming, the blank test and the patterns therefore
 * agree, and a change to the table reaches them together.
 */
#include "util/js_text.h"

namespace zelvora {

namespace {

struct CodeRange {
    char16_t first;
    char16_t last;
};

// The one list that both the predicate and the pattern class are made from.
constexpr CodeRange kJsSpace[] = {
    {u'\t', u'\r'},         {u' ', u' '},           {u'\u00A0', u'\u00A0'}, {u'\u1680', u'\u1680'},
    {u'\u2000', u'\u200A'}, {u'\u2028', u'\u2029'}, {u'\u202F', u'\u202F'}, {u'\u205F', u'\u205F'},
    {u'\u3000', u'\u3000'}, {u'\uFEFF', u'\uFEFF'},
};

// Pads to four hex digits: a tab becomes \x{0009}. The braces end the number, so a digit that
// follows in the pattern is not taken into it.
QString classCode(char16_t c) {
    return QStringLiteral("\\x{%1}").arg(uint(c), 4, 16, QLatin1Char('0'));
}

} // namespace

bool isJsSpace(QChar c) {
    const char16_t u = c.unicode();
    for (const CodeRange& r : kJsSpace)
        if (u >= r.first && u <= r.last) return true;
    return false;
}

// These four also lie in the ranges of kJsSpace, so a line terminator counts as a space as well.
bool isJsLineTerminator(QChar c) {
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == u'\u2028' || u == u'\u2029';
}

bool isJsBlank(const QString& text) {
    for (const QChar c : text)
        if (!isJsSpace(c)) return false;
    return true;
}

QString jsTrimmed(const QString& text) {
    qsizetype a = 0, b = text.size();
    while (a < b && isJsSpace(text.at(a)))
        ++a;
    // Stops at a, so a text of spaces alone ends with a == b and yields an empty string.
    while (b > a && isJsSpace(text.at(b - 1)))
        --b;
    return text.mid(a, b - a);
}

QString jsSpaceClassMembers() {
    // Built on the first call and shared afterwards. The first range gives \x{0009}-\x{000d}; a
    // range of one character is written without the hyphen.
    static const QString members = [] {
        QString out;
        for (const CodeRange& r : kJsSpace) {
            out += classCode(r.first);
            if (r.last != r.first) out += QLatin1Char('-') + classCode(r.last);
        }
        return out;
    }();
    return members;
}

QString jsSpaceClass() {
    return QLatin1Char('[') + jsSpaceClassMembers() + QLatin1Char(']');
}

QString jsAnyButLineTerminator() {
    return QStringLiteral("[^\\n\\r\\x{2028}\\x{2029}]");
}

} // namespace zelvora
