#include "services/import/import_text.h"

namespace zelvora {

bool isImportSpace(QChar c) {
    return c.isSpace() || c.unicode() == 0xFEFF;
}

QString importTrimmed(const QString& text) {
    qsizetype a = 0, b = text.size();
    while (a < b && isImportSpace(text.at(a))) ++a;
    while (b > a && isImportSpace(text.at(b - 1))) --b;
    return text.mid(a, b - a);
}

} // namespace zelvora
