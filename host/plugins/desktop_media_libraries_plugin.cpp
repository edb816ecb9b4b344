/*
 * Lets the user pick album files in a dialog and shrinks wide photos before handing the paths on.
 * The dialog runs in the caller's thread; scaling, when a photo is among the picks, moves to the
 * thread pool, and the future delivers one path per pick in the same order. Scaled copies go into
 * a temporary folder that lives as long as the plug-in, so their paths are valid only until then.
 * When a photo cannot be scaled, its original path is used.
 */
#include "plugins/desktop_media_libraries_plugin.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

namespace zelvora::host {

namespace {

QFuture<QStringList> dmlAnswer(const QStringList& paths) {
    QPromise<QStringList> p;
    p.start();
    p.addResult(paths);
    p.finish();
    return p.future();
}

} // namespace

DesktopMediaLibrariesPlugin::DesktopMediaLibrariesPlugin(std::unique_ptr<FileDialogPlugin> dialogs)
    : _dialogs(std::move(dialogs)) {
    if (!_dialogs) _dialogs = std::make_unique<QtFileDialogPlugin>();
}

QString DesktopMediaLibrariesPlugin::scaledFolder() {
    // The lock keeps two callers from both creating the folder.
    std::lock_guard lock(_folderLock);
    // Made with only the user's access, and removed with the plug-in.
    if (!_folder) _folder.emplace(QDir::temp().filePath(QStringLiteral("zelvora-album-XXXXXX")));
    return _folder->isValid() ? _folder->path() : QString();
}

QString DesktopMediaLibrariesPlugin::fitPhoto(const QString& path, const QStringList& photoExtensions,
                                              const QString& folder) {
    const QString suffix = QFileInfo(path).suffix();
    if (folder.isEmpty() || !photoExtensions.contains(suffix, Qt::CaseInsensitive)) return path;
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() <= kMaxPhotoWidth) return path;
    // A picture too large to decode in memory stays as it came.
    if (qint64(size.width()) * size.height() > qint64(20000) * 20000) return path;
    // Height follows the width in proportion: if the limit were 2000, a 4000 x 3000 picture would
    // become 2000 x 1500. The product is taken in 64 bits so that it cannot overflow int.
    reader.setScaledSize(QSize(kMaxPhotoWidth, int(qint64(size.height()) * kMaxPhotoWidth / size.width())));
    const QImage img = reader.read();
    if (img.isNull()) return path;
    // The time and the hash of the full path keep apart photos that share a base name but come
    // from different folders.
    const QString out = QDir(folder).filePath(QFileInfo(path).completeBaseName() + QLatin1Char('_') +
                                              QString::number(QDateTime::currentMSecsSinceEpoch(), 36) +
                                              QLatin1Char('_') + QString::number(qHash(path), 36) +
                                              QStringLiteral(".jpg"));
    QImageWriter writer(out, "jpeg");
    writer.setQuality(kPhotoQuality);
    if (!writer.write(img)) {
        // A failed write can leave a partial file behind, so it is removed before falling back to
        // the original.
        QFile::remove(out);
        return path;
    }
    return out;
}

QFuture<QStringList> DesktopMediaLibrariesPlugin::pick(MediaSource source, const QStringList& photoExtensions,
                                                       const QStringList& videoExtensions) {
    if (source != MediaSource::album) return dmlAnswer({});
    QStringList picked;
    try {
        picked = _dialogs->pickOpenFiles(photoExtensions + videoExtensions, true);
    } catch (const std::exception&) {
        // A dialog that throws counts as one where nothing was picked.
        picked.clear();
    }
    if (picked.isEmpty()) return dmlAnswer({});
    bool anyPhoto = false;
    for (const QString& p : picked) anyPhoto = anyPhoto || photoExtensions.contains(QFileInfo(p).suffix(), Qt::CaseInsensitive);
    if (!anyPhoto) return dmlAnswer(picked);
    const QString folder = scaledFolder();
    // The task captures copies and calls a static method, so it does not touch the plug-in from
    // the pool thread.
    return QtConcurrent::run([picked, photoExtensions, folder] {
        QStringList out;
        for (const QString& p : picked) out << fitPhoto(p, photoExtensions, folder);
        return out;
    });
}

} // namespace zelvora::host
