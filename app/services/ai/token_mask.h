#pragma once

#include "util/state_error.h"

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <utility>

namespace zelvora {

// (token, replacement) pairs of one kind, in the order the tokens were made.
using MaskList = QList<std::pair<QString, QString>>;

// The name → rendering pairs of the transliteration glossary that get tokens (insertion order; a
// later line for the same name replaces the rendering), and the lines left for the prompt.
struct TranslitSplit {
    QList<std::pair<QString, QString>> names;
    QString rest;
};

struct MaskedText {
    QString text;
    MaskList list;
};

// An answer that still holds token-like text; the request's answer is refused.
class TokenLeakException : public StateError {
  public:
    TokenLeakException(int count, QStringList samples);
    // The localised "tkLeakMsg" with the count and the samples joined by " · ".
    QString toString() const;

    int count;
    QStringList samples;
};

// Opaque tokens ("⟦T500⟧") that stand for text with a fixed rendering while a request runs, and
// their restoring. Every function is pure.
class TokenMask {
  public:
    static QString _normApos(const QString& text);
    static TranslitSplit _splitTranslit(const QString& glossary);
    static bool _hasDiacriticOrHamza(const QString& name);
    static MaskedText _maskTranslit(const QString& text, const QList<std::pair<QString, QString>>& names);
    static QString _unmaskIdx(const QString& answer, const MaskList& list, QChar kind);
    static QString _unmaskQuotes(const QString& answer, const MaskList& list) { return _unmaskIdx(answer, list, u'Q'); }
    static QString _unmaskStd(const QString& answer, const MaskList& list) { return _unmaskIdx(answer, list, u'S'); }
    // Throws TokenLeakException when the answer holds token-like text.
    static void _guardTokens(const QString& answer);
    static int tokenLeakCount(const QString& text);
    static QStringList tokenLeakSamples(const QString& text);
    static const QRegularExpression& kTokenLeakRe();

    static QString token(QChar kind, int number);

    // Whole-word tests of names: not preceded or followed by an ASCII letter or digit,
    // case-sensitive, non-overlapping from the left.
    static bool containsWholeWord(const QString& text, const QString& needle);
    // Replaces every whole-word occurrence; gives how many there were.
    static int replaceWholeWord(QString& text, const QString& needle, const QString& replacement);
};

} // namespace zelvora
