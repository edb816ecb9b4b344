#include "services/research/source_map_service.h"

#include <QRegularExpression>

namespace zelvora {

namespace {
// White space as the stored texts' own tools saw it: Unicode spaces, line breaks and the byte-order
// mark, but not U+0085.
const QString kBlank =
    QStringLiteral("[\\t\\n\\x{000B}\\f\\r "
                   "\\x{00A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}"
                   "\\x{FEFF}]");

bool isBlank(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0xA0 || u == 0x1680 ||
           (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F ||
           u == 0x3000 || u == 0xFEFF;
}

QString trimBlank(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s.at(b)))
        ++b;
    while (e > b && isBlank(s.at(e - 1)))
        --e;
    return s.mid(b, e - b);
}

// Each letter matches both cases in ASCII only, and the word boundary is ASCII too, so letters such as
// the long s or the Kelvin sign never stand in for an abbreviation.
QString asciiCaseless(const char* word) {
    QString out;
    for (const char* p = word; *p; ++p) {
        const QChar c = QLatin1Char(*p);
        if (c.isLetter())
            out += QStringLiteral("[%1%2]").arg(c.toLower(), c.toUpper());
        else if (c == QLatin1Char('.'))
            out += QStringLiteral("\\.");
        else
            out += c;
    }
    return out;
}

const QRegularExpression& abbreviation() {
    static const QRegularExpression re = [] {
        const char* words[] = {"Mr",  "Mrs", "Ms", "Dr", "St",  "vs",  "No",
                               "Vol", "pp",  "ed", "al", "etc", "i.e", "e.g"};
        QStringList alternatives;
        for (const char* w : words)
            alternatives << asciiCaseless(w);
        return QRegularExpression(QStringLiteral("(?<![A-Za-z0-9_])(") + alternatives.join(QLatin1Char('|')) +
                                  QStringLiteral(")\\."));
    }();
    return re;
}

const QRegularExpression& sentenceGap() {
    static const QRegularExpression re(QStringLiteral("(?<=[.!?])") + kBlank + QStringLiteral("+"));
    return re;
}
} // namespace

SourceMapService& SourceMapService::instance() {
    static SourceMapService service;
    return service;
}

QStringList SourceMapService::splitSentences(const QString& text) {
    QString guarded = text;
    guarded.replace(abbreviation(), QStringLiteral("\\1") + QChar(0x0001));
    QStringList out;
    for (QString piece : guarded.split(sentenceGap())) {
        piece.replace(QChar(0x0001), QLatin1Char('.'));
        piece = trimBlank(piece);
        if (piece.size() >= 25) out << piece;
    }
    return out;
}

} // namespace zelvora
