#pragma once

#include <QString>
#include <QtGlobal>

namespace zelvora {

// A text file bigger than this is no book we can hold in memory; no document gives more
// characters than such a file could.
constexpr qint64 kMaxImportTextBytes = 64LL * 1024 * 1024;

// Trimming as every import path does it: Unicode white space (U+0085 included) and U+FEFF at
// both ends.
bool isImportSpace(QChar c);
QString importTrimmed(const QString& text);

} // namespace zelvora
