#pragma once

#include <QString>

namespace zelvora {

// Trimming as every import path does it: Unicode white space (U+0085 included) and U+FEFF at
// both ends.
bool isImportSpace(QChar c);
QString importTrimmed(const QString& text);

} // namespace zelvora
