#pragma once

#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace zelvora {

// The last code point of `word` is a Hangul syllable with a final consonant.
bool _batchim(const QString& word);
// The last code point of `word` is a Hangul syllable whose final consonant is ㄹ.
bool _rieul(const QString& word);

// Where `old` may stand as a word of its own: no syllable, Latin letter or hyphen before it, a
// particle (group 1) or a boundary after it. "$" is the end of the whole text.
QRegularExpression srSwapPattern(const QString& old);

// One place the pattern matches: its span, and its particle (empty where the boundary matched),
// a view into the text searched.
struct SrSwapMatch {
    qsizetype start = 0;
    qsizetype end = 0;
    QStringView particle;
};

// Every match of srSwapPattern(old) in `text` for a non-empty `old`, as its globalMatch gives them;
// the pattern's engine runs only where a surrogate is in either.
QList<SrSwapMatch> srSwapMatches(const QString& text, const QString& old);

// `old` replaced by `replacement` wherever it stands as a word, the particle after it re-formed for
// the new word; places where a longer protected rendering begins stay as they are. Pure.
QString _swap(const QString& text, const QString& old, const QString& replacement, const QSet<QString>& protectedValues);
// The protected renderings longer than `old` that begin with it, and the swap with them found
// beforehand: one old rendering over many texts looks through the protected ones once.
QStringList srLongerGuards(const QString& old, const QSet<QString>& protectedValues);
QString _swapGuarded(const QString& text, const QString& old, const QString& replacement, const QStringList& longer);

} // namespace zelvora
