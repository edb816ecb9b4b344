#pragma once

#include <QRegularExpression>
#include <QSet>
#include <QString>

namespace zelvora {

// The last code point of `word` is a Hangul syllable with a final consonant.
bool _batchim(const QString& word);
// The last code point of `word` is a Hangul syllable whose final consonant is ㄹ.
bool _rieul(const QString& word);

// Where `old` may stand as a word of its own: no syllable, Latin letter or hyphen before it, a
// particle (group 1) or a boundary after it. "$" is the end of the whole text.
QRegularExpression srSwapPattern(const QString& old);

// `old` replaced by `replacement` wherever it stands as a word, the particle after it re-formed for
// the new word; places where a longer protected rendering begins stay as they are. Pure.
QString _swap(const QString& text, const QString& old, const QString& replacement, const QSet<QString>& protectedValues);

} // namespace zelvora
