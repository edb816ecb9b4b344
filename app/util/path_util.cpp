/*
 * Two independent checks: one asks the file system whether an entry lies below a folder, the other
 * judges a name by its characters alone.
 */
#include "util/path_util.h"

#include <QFileInfo>

namespace zelvora {

bool isInsideFolder(const QString& path, const QString& folder) {
    if (path.isEmpty() || folder.isEmpty()) return false;
    const QFileInfo folderInfo(folder);
    if (!folderInfo.isDir()) return false;
    QString root = folderInfo.canonicalFilePath();
    const QString target = QFileInfo(path).canonicalFilePath();
    // Qt gives an empty canonical path for an entry that doesn't exist, so a file not yet created
    // counts as outside.
    if (root.isEmpty() || target.isEmpty()) return false;
    // Qt gives "/" separators on every platform; the root "/" already ends with one.
    if (!root.endsWith(QLatin1Char('/'))) root += QLatin1Char('/');
#ifdef Q_OS_WIN
    constexpr Qt::CaseSensitivity cs = Qt::CaseInsensitive;
#else
    constexpr Qt::CaseSensitivity cs = Qt::CaseSensitive;
#endif
    // The length test matters for the root: "/" starts with "/", yet isn't inside itself.
    return target.size() > root.size() && target.startsWith(root, cs);
}

bool isPlainPathComponent(const QString& name, bool refuseColon) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0)) &&
           !(refuseColon && name.contains(QLatin1Char(':')));
}

} // namespace zelvora
