#include "services/research/cards/source_map_service.h"

#include "util/js_text.h"

#include <QRegularExpression>

namespace zelvora {

namespace {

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
    static const QRegularExpression re(QStringLiteral("(?<=[.!?])") + jsSpaceClass() + QStringLiteral("+"));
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
        piece = jsTrimmed(piece);
        if (piece.size() >= 25) out << piece;
    }
    return out;
}

} // namespace zelvora
