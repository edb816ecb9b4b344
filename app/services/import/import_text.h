#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <initializer_list>
#include <span>

namespace zelvora {

// A text file bigger than this is no book we can hold in memory; no document gives more
// characters than such a file could.
constexpr qint64 kMaxImportTextBytes = 64LL * 1024 * 1024;

// Trimming as every import path does it: Unicode white space (U+0085 included) and U+FEFF at
// both ends.
bool isImportSpace(QChar c);
QString importTrimmed(const QString& text);

// The text ends with a stop, an ellipsis or a closing quote or bracket, white space after it aside.
bool isSentenceEnd(QChar c);
bool endsWithSentenceEnd(const QString& text);

// The shared normaliser of extracted text, run over the pieces as if they were one text, so a
// caller that joins parts needs no joined copy first.
QString normalizedImportText(std::span<const QStringView> pieces);
inline QString normalizedImportText(std::initializer_list<QStringView> pieces) {
    return normalizedImportText(std::span<const QStringView>(pieces.begin(), pieces.size()));
}

} // namespace zelvora
