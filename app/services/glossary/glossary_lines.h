#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace zelvora {

// The one line grammar of glossary texts. A text is split at "\n" only; an entry line has a first
// "=" with a non-empty trimmed term before it, the trimmed rest being its rendering. Every other
// line is a free line (heading, rule, note, example, blank) that only the AI engines read.
struct GlossaryEntryLine {
    QString term;
    QString rendering;
    // Where the first "=" stands in the untrimmed line.
    qsizetype equalsAt = -1;
};

class GlossaryLines {
  public:
    static QStringList split(const QString& text) { return text.split(QLatin1Char('\n')); }
    // Trimming as the glossary texts were written: white space, the byte-order mark and a stray "\r".
    static QString trimmed(const QString& s);
    static QString rightTrimmed(const QString& s);
    static std::optional<GlossaryEntryLine> entry(const QString& line);
    // The term of an entry line, or the empty text for a free line.
    static QString termOf(const QString& line);
    // The merge's wider key: an entry's term, or the trimmed text before a first "→" that has at
    // least one character before it.
    static QString mergeKeyOf(const QString& line);
    // A changed rendering keeps everything before the first "=" exactly as it stood.
    static QString withRendering(const QString& line, const QString& rendering);
    // Created entries: "term = rendering" (editor, templates) or "term=rendering" (fixes, apply).
    static QString spacedEntry(const QString& term, const QString& rendering) {
        return term + QStringLiteral(" = ") + rendering;
    }
    static QString tightEntry(const QString& term, const QString& rendering) {
        return term + QLatin1Char('=') + rendering;
    }
};

} // namespace zelvora
