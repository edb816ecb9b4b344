#include "ui/pilgrimage/journal_media.h"

#include "ui/pilgrimage/pilgrimage_text.h"
#include "util/iso_time.h"
#include "util/state_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvora {

namespace {

QMutex& jmLock() {
    static QMutex m;
    return m;
}

// Names handed out whose copies have not ended yet: two batches never pick the same one.
QSet<QString>& jmReserved() {
    static QSet<QString> s;
    return s;
}

StateError jmCopyError(const QString& source) {
    return StateError(_tf(QStringLiteral("파일을 옮기지 못했습니다: %1").arg(QFileInfo(source).fileName()),
                          "Could not copy the file: {0}", {QFileInfo(source).fileName()}));
}

} // namespace

const QStringList& JournalMedia::photoExtensions() {
    static const QStringList l{".jpg", ".jpeg", ".png", ".heic", ".webp", ".gif", ".bmp"};
    return l;
}

const QStringList& JournalMedia::videoExtensions() {
    static const QStringList l{".mp4", ".mov", ".m4v", ".3gp", ".webm", ".mkv"};
    return l;
}

QString JournalMedia::extensionOf(const QString& path) {
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : path.mid(dot).toLower();
}

std::optional<QString> JournalMedia::kindOf(const QString& path) {
    const QString ext = extensionOf(path);
    if (ext.isEmpty()) return std::nullopt;
    if (videoExtensions().contains(ext)) return QStringLiteral("video");
    if (photoExtensions().contains(ext)) return QStringLiteral("photo");
    return std::nullopt;
}

bool JournalMedia::isRegularFile(const QString& path) {
    struct stat st {};
    // stat follows a link: a link to a device or a FIFO is what it points to.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return false;
    return S_ISREG(st.st_mode);
}

QString JournalMedia::reserveName(const QString& dir, const QString& prefix, const QString& ext) {
    QMutexLocker lock(&jmLock());
    qint64 us = nowMicros();
    for (;; ++us) {
        const QString name = prefix + QLatin1Char('_') + QString::number(us, 36) + ext;
        const QString key = dir + QLatin1Char('/') + name;
        if (jmReserved().contains(key) || QFileInfo::exists(key)) continue;
        jmReserved().insert(key);
        return name;
    }
}

void JournalMedia::release(const QString& dir, const QString& name) {
    QMutexLocker lock(&jmLock());
    jmReserved().remove(dir + QLatin1Char('/') + name);
}

namespace {

// Copies what is left of `in` to `out` a chunk at a time, each chunk's writing-back to the disk
// started as soon as it is written, so that the sync at the end waits for the last chunk, not
// for the whole file. The kernel copies the bytes between the files itself where it can (as cp
// does); a file system or a file it cannot copy that way (a pseudo file reads as empty) is read
// and written here. False on a read or write error.
bool jmCopyBytes(int in, int out) {
    constexpr qint64 kChunk = 4 << 20;
    qint64 written = 0;
    const auto startWriteBack = [&](qint64 n) {
        // Only a start: the sync of the commit is what makes the copy durable.
        ::sync_file_range(out, written, n, SYNC_FILE_RANGE_WRITE);
        written += n;
    };
    bool inKernel = true;
    for (;;) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(kChunk), 0);
        if (n > 0) {
            startWriteBack(n);
            continue;
        }
        if (n == 0) break;
        if (errno == EINTR) continue;
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EBADF) return false;
        inKernel = false;
        break;
    }
    // After a kernel copy this reads nothing more from a plain file; a pseudo file it left whole.
    QByteArray buf(inKernel ? 64 << 10 : 1 << 20, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(in, buf.data(), size_t(buf.size()));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        for (ssize_t at = 0; at < n;) {
            const ssize_t w = ::write(out, buf.constData() + at, size_t(n - at));
            if (w < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            at += w;
        }
        startWriteBack(n);
    }
}

} // namespace

void JournalMedia::copyNow(const QString& source, const QString& target) {
    if (!isRegularFile(source)) throw jmCopyError(source);
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) throw jmCopyError(source);
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) throw jmCopyError(source);
    if (!jmCopyBytes(in.handle(), out.handle())) {
        out.cancelWriting();
        throw jmCopyError(source);
    }
    // The copy never replaces a file that appeared under its name meanwhile.
    if (QFileInfo::exists(target)) {
        out.cancelWriting();
        throw jmCopyError(source);
    }
    if (!out.commit()) throw jmCopyError(source);
}

QFuture<QString> JournalMedia::copy(const QString& source, const QString& dir, const QString& name) {
    const QString target = QDir(dir).filePath(name);
    return QtConcurrent::run([source, target]() -> QString {
        try {
            copyNow(source, target);
            return {};
        } catch (const StateError& e) {
            return e.message();
        }
    });
}

} // namespace zelvora
