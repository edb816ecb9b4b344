#include "util/whole_file.h"

#include "util/kill_point.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace zelvora {

namespace {
std::atomic<DiskFlush> gFlush{nullptr};
} // namespace

int flushToDisk(int fd) {
    const DiskFlush flush = gFlush.load();
    if ((flush ? flush : ::fsync)(fd) == 0) return 0;
    const int error = errno;
    return error == EINVAL || error == ENOTSUP ? 0 : error;
}

void setDiskFlushForTests(DiskFlush flush) { gFlush.store(flush); }

int flushFolderOf(const QString& path) {
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int error = flushToDisk(fd);
    ::close(fd);
    return error;
}

QString writeWholeFile(const QString& path, const QByteArray& bytes, const char* killPointName) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error.isEmpty() ? QStringLiteral("write failed") : error;
    }
    if (const int error = file.handle() >= 0 ? flushToDisk(file.handle()) : 0) {
        // The old file stays: a copy that may not be on the disk never takes its place.
        file.cancelWriting();
        return QString::fromLocal8Bit(std::strerror(error));
    }
    killPoint(killPointName);
    if (!file.commit()) {
        const QString error = file.errorString();
        return error.isEmpty() ? QStringLiteral("rename failed") : error;
    }
    // Until the folder is on the disk, a power cut may bring back the old file's entry.
    if (const int error = flushFolderOf(path)) return QString::fromLocal8Bit(std::strerror(error));
    return {};
}

void removeKilledWriteCopies(const QString& path, KilledCopies which) {
    const QFileInfo file(path);
    // Compared as text, not as a name filter: a file's name may hold a filter's characters, and
    // the filter's match ignores case.
    const QString start = file.fileName() + QLatin1Char('.');
    const auto isCopy = [which](QStringView suffix) {
        if (suffix.size() != 6 || !std::all_of(suffix.begin(), suffix.end(), [](QChar c) {
                return c.unicode() < 128 && c.isLetterOrNumber();
            }))
            return false;
        return which == KilledCopies::All || suffix.toString() != suffix.toString().toLower();
    };
    for (const QFileInfo& entry : file.absoluteDir().entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString name = entry.fileName();
        if (entry.isSymLink() || !name.startsWith(start) || !isCopy(QStringView(name).mid(start.size()))) continue;
        QFile::remove(entry.absoluteFilePath());
    }
}

} // namespace zelvora
