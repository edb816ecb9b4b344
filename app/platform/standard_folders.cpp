/*
 * Builds folder paths from QStandardPaths without creating anything on disk; only the support path
 * adds cleaned names below the platform's base.
 */
#include "platform/standard_folders.h"

#include <QDir>
#include <QStandardPaths>

namespace zelvora {

namespace {
const QString kCompany = QStringLiteral("com.Vantrel");
const QString kProduct = QStringLiteral("Zelvora");
} // namespace

QString StandardFolders::safeFolderName(const QString& name) {
    QString s = name;
    // Swapping one for one keeps the length: "a:b?" becomes "a_b_", and "a:b" and "a?b" give the
    // same folder.
    for (QChar c : QStringLiteral("<>:\"/\\|?*")) s.replace(c, QLatin1Char('_'));
    while (!s.isEmpty() && s.back().isSpace()) s.chop(1);
    while (s.endsWith(QLatin1Char('.'))) s.chop(1);
    return s.left(255);
}

QString StandardFolders::applicationSupport() {
    // GenericDataLocation is ~/.local/share on Linux and the roaming AppData folder on Windows.
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QDir dir(base);
    for (const QString& part : {safeFolderName(kCompany), safeFolderName(kProduct)}) {
        // Each name goes below the path built so far, so list order sets the nesting; a name
        // cleaned down to nothing adds no level.
        if (!part.isEmpty()) dir.setPath(dir.filePath(part));
    }
    return dir.path();
}

QString StandardFolders::documents() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString StandardFolders::temporary() { return QStandardPaths::writableLocation(QStandardPaths::TempLocation); }

} // namespace zelvora
