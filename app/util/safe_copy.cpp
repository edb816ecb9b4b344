#include "util/safe_copy.h"

#include "platform/standard_folders.h"
#include "util/debug_log.h"
#include "util/kill_point.h"
#include "util/whole_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvora {

namespace {

constexpr int kRandomLetters = 6;
// A name longer than this is shortened in its temporary, which must stay under NAME_MAX.
constexpr qsizetype kNameBytesKept = 200;
// Each chunk copied is handed to the disk at once, so the closing sync waits for the last chunk
// only, not for the whole file: a 1 GB copy with its sync then takes about as long as without.
constexpr size_t kKernelChunk = size_t(32) << 20;
constexpr size_t kBufferChunk = size_t(4) << 20;
std::atomic<size_t> g_testChunk{0};

size_t kernelChunk() {
    const size_t chunk = g_testChunk.load(std::memory_order_relaxed);
    return chunk ? chunk : kKernelChunk;
}

size_t bufferChunk() {
    const size_t chunk = g_testChunk.load(std::memory_order_relaxed);
    return chunk ? chunk : kBufferChunk;
}

QMutex& journalMutex() {
    static QMutex mutex;
    return mutex;
}

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The targets a journal lists; anything that is not an absolute path is no target.
QStringList readJournal(const QString& path) {
    QFile file(path);
    if (!file.exists()) return {};
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QJsonDocument doc = QJsonDocument::fromJson(file.read(1 << 20));
    const QJsonValue pending = doc.object().value(QStringLiteral("pending"));
    if (!pending.isArray()) {
        debugLog("COPY", QStringLiteral("pending copies journal unreadable, ignored: %1").arg(path));
        return {};
    }
    QStringList targets;
    for (const QJsonValue& v : pending.toArray()) {
        const QString target = v.toString();
        if (!target.isEmpty() && QDir::isAbsolutePath(target) && !target.contains(QChar(0))) targets << target;
    }
    return targets;
}

bool writeJournal(const QString& path, const QStringList& targets) {
    if (targets.isEmpty()) return !QFile::exists(path) || QFile::remove(path);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QJsonObject root;
    root.insert(QStringLiteral("pending"), QJsonArray::fromStringList(targets));
    const QString error = writeWholeFile(path, QJsonDocument(root).toJson(QJsonDocument::Compact), "copy.journal");
    if (!error.isEmpty()) debugLog("COPY", QStringLiteral("pending copies journal not written: %1").arg(error));
    return error.isEmpty();
}

// Lists the target while its copy runs. A journal that cannot be written does not stop the copy:
// the copy is as safe without it, only a kill would leave its temporary.
class PendingCopy {
  public:
    explicit PendingCopy(QString target) : _target(std::move(target)) {
        QMutexLocker lock(&journalMutex());
        const QString path = pendingCopiesJournalPath();
        QStringList targets = readJournal(path);
        targets << _target;
        _listed = writeJournal(path, targets);
    }
    ~PendingCopy() {
        if (!_listed) return;
        QMutexLocker lock(&journalMutex());
        const QString path = pendingCopiesJournalPath();
        QStringList targets = readJournal(path);
        targets.removeOne(_target);
        writeJournal(path, targets);
    }
    PendingCopy(const PendingCopy&) = delete;
    PendingCopy& operator=(const PendingCopy&) = delete;

  private:
    QString _target;
    bool _listed = false;
};

bool isRandomPart(QStringView part) {
    if (part.size() != kRandomLetters) return false;
    for (const QChar c : part)
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))) return false;
    return true;
}

QString randomPart() {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString part;
    for (int i = 0; i < kRandomLetters; ++i) part += QLatin1Char(letters[QRandomGenerator::global()->bounded(62)]);
    return part;
}

// A new temporary beside the target, open for writing; -1 with errno set when none can be made.
int createTemporary(const QString& folder, const QString& name, mode_t mode, QString* made) {
    const QString prefix = QDir(folder).filePath(copyTemporaryPrefix(name));
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate = prefix + randomPart();
        const int fd = ::open(QFile::encodeName(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            *made = candidate;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Copies the rest of `in` to `out`; 0, or the errno that stopped it.
int copyContent(int in, int out) {
    // The kernel copies (or shares the blocks) without a trip through this process; a file
    // system that cannot falls back to reading and writing.
    bool kernelCopied = false;
    off_t written = 0;
    const auto startWriteback = [out, &written](ssize_t n) {
        ::sync_file_range(out, written, n, SYNC_FILE_RANGE_WRITE);
        written += n;
    };
    for (;;) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, kernelChunk(), 0);
        if (n > 0) {
            kernelCopied = true;
            startWriteback(n);
            killPoint("copy.chunk");
            continue;
        }
        if (n == 0 && kernelCopied) return 0;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && kernelCopied) return errno;
        break;
    }
    const size_t step = bufferChunk();
    QByteArray buffer(qsizetype(step), Qt::Uninitialized);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), step);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) return 0;
        if (!writeAll(out, buffer.constData(), size_t(got))) return errno ? errno : EIO;
        startWriteback(got);
        killPoint("copy.chunk");
    }
}

// The renamed entry is on the disk once its folder is.
void syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

void setCopyChunkBytesForTests(qint64 bytes) { g_testChunk.store(size_t(std::max<qint64>(0, bytes)), std::memory_order_relaxed); }

QString pendingCopiesJournalPath() {
    return QDir(StandardFolders::applicationSupport()).filePath(QStringLiteral("pending_copies.json"));
}

QString copyTemporaryPrefix(const QString& targetFileName) {
    QString kept = targetFileName;
    while (kept.toUtf8().size() > kNameBytesKept) {
        kept.chop(1);
        if (!kept.isEmpty() && kept.back().isHighSurrogate()) kept.chop(1);
    }
    return QLatin1Char('.') + kept + QStringLiteral(".zvsave-");
}

QString copyFileSafely(const QString& source, const QString& target) {
    const QFileInfo from(source);
    QFileInfo to(target);
    if (!from.isFile()) return QStringLiteral("no such file: ") + source;
    // Opening the target for writing would empty the source when both are one file.
    if (to.exists() && from.canonicalFilePath() == to.canonicalFilePath()) return {};
    // A link keeps pointing where it did: the file it names is replaced, not the link.
    if (to.isSymLink() && to.exists()) to = QFileInfo(to.canonicalFilePath());
    if (to.isDir()) return systemError(EISDIR);
    const QString finalPath = to.absoluteFilePath();
    const QString folder = to.absolutePath();

    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return systemError(errno);
    struct stat old {};
    const bool replacing = ::stat(QFile::encodeName(finalPath).constData(), &old) == 0;

    PendingCopy pending(finalPath);
    QString temporary;
    // Until it has the old file's permissions, nobody else may read the copy.
    const int out = createTemporary(folder, to.fileName(), replacing ? 0600 : 0666, &temporary);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return systemError(error);
    }
    const QByteArray temporaryName = QFile::encodeName(temporary);
    auto fail = [&](int error) {
        ::close(in);
        ::close(out);
        ::unlink(temporaryName.constData());
        return systemError(error);
    };
    if (const int error = copyContent(in, out)) return fail(error);
    if (replacing && ::fchmod(out, old.st_mode & 07777) != 0) return fail(errno);
    // A file system that cannot sync (some network mounts) says so; a failed sync is an error.
    if (::fdatasync(out) != 0 && errno != EINVAL && errno != ENOTSUP) return fail(errno);
    ::close(in);
    if (::close(out) != 0) {
        const int error = errno;
        ::unlink(temporaryName.constData());
        return systemError(error);
    }
    killPoint("copy.rename");
    if (::rename(temporaryName.constData(), QFile::encodeName(finalPath).constData()) != 0) {
        const int error = errno;
        ::unlink(temporaryName.constData());
        return systemError(error);
    }
    syncFolder(folder);
    return {};
}

QStringList removeAbandonedCopies() {
    QMutexLocker lock(&journalMutex());
    const QString path = pendingCopiesJournalPath();
    const QFileInfo journal(path);
    QStringList removed;
    // The journal's own write, killed before its rename.
    const QString journalTemp = journal.fileName() + QLatin1Char('.');
    for (const QFileInfo& f : QDir(journal.absolutePath()).entryInfoList(QDir::Files | QDir::Hidden)) {
        const QString name = f.fileName();
        if (name.startsWith(journalTemp) && isRandomPart(QStringView(name).mid(journalTemp.size())) &&
            QFile::remove(f.absoluteFilePath()))
            removed << f.absoluteFilePath();
    }
    for (const QString& target : readJournal(path)) {
        const QFileInfo t(target);
        const QString name = t.fileName();
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) continue;
        const QString prefix = copyTemporaryPrefix(name);
        const QDir folder(t.absolutePath());
        for (const QString& entry : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            if (!entry.startsWith(prefix) || !isRandomPart(QStringView(entry).mid(prefix.size()))) continue;
            const QString found = folder.filePath(entry);
            // Only a plain file: never what a link points at, never a folder.
            struct stat st {};
            if (::lstat(QFile::encodeName(found).constData(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            if (::unlink(QFile::encodeName(found).constData()) == 0) removed << found;
        }
    }
    for (const QString& r : removed) debugLog("COPY", QStringLiteral("removed an abandoned copy: %1").arg(r));
    writeJournal(path, {});
    return removed;
}

} // namespace zelvora
