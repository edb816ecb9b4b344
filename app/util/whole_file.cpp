#include "util/whole_file.h"

#include "util/kill_point.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <atomic>
#include <cerrno>
#include <cstring>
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
    return {};
}

void removeKilledWriteCopies(const QString& path) {
    const QFileInfo file(path);
    static const QRegularExpression copy(QStringLiteral("^.+\\.[A-Za-z0-9]{6}$"));
    for (const QFileInfo& entry : file.absoluteDir().entryInfoList({file.fileName() + QStringLiteral(".??????")},
                                                                   QDir::Files | QDir::Hidden | QDir::System)) {
        const QString suffix = entry.fileName().right(6);
        if (entry.isSymLink() || !copy.match(entry.fileName()).hasMatch() || suffix == suffix.toLower()) continue;
        QFile::remove(entry.absoluteFilePath());
    }
}

} // namespace zelvora
