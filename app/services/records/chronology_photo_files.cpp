#include "services/records/chronology_photo_files.h"

#include "services/shell/shell_opener.h"

#include <QDir>
#include <QFileInfo>

namespace zelvora {

namespace {

// The one plain name after "chronology_photos/" (either separator), or nothing.
QString chronoPhotoNameAfter(const QString& ref, qsizetype at) {
    const QString name = ref.mid(at);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/')) ||
        name.contains(QLatin1Char('\\')))
        return {};
    return name;
}

} // namespace

QString ChronologyPhotoFiles::folder() {
    return QDir(ShellOpener::documentsFolderOrPlatform()).filePath(kFolderName);
}

QString ChronologyPhotoFiles::storedName(const QString& path) {
    if (!QDir::isAbsolutePath(path)) return path;
    const QFileInfo file(path);
    if (QDir::cleanPath(file.absolutePath()) != QDir::cleanPath(folder())) return path;
    return kFolderName + QLatin1Char('/') + file.fileName();
}

QString ChronologyPhotoFiles::localPath(const QString& ref) {
    QString normal = ref;
    normal.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString prefix = kFolderName + QLatin1Char('/');
    if (normal.startsWith(prefix)) {
        const QString name = chronoPhotoNameAfter(normal, prefix.size());
        return name.isEmpty() ? QString() : QDir(folder()).filePath(name);
    }
    // A path from a device of another kind counts too ("C:/Users/…").
    const bool drivePath = normal.size() > 2 && normal.at(0).isLetter() && normal.at(1) == QLatin1Char(':') &&
                           normal.at(2) == QLatin1Char('/');
    if ((!QDir::isAbsolutePath(normal) && !drivePath) || QFileInfo::exists(ref)) return ref;
    // Another home's folder: the restored copy lies in this one's under the same name.
    const qsizetype at = normal.lastIndexOf(QLatin1Char('/') + prefix);
    if (at < 0) return ref;
    const QString name = chronoPhotoNameAfter(normal, at + 1 + prefix.size());
    if (name.isEmpty()) return ref;
    const QString here = QDir(folder()).filePath(name);
    return QFileInfo::exists(here) ? here : ref;
}

} // namespace zelvora
