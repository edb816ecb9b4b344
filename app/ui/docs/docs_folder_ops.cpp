/*
 * Lists, copies, moves, renames and deletes files and folders, working mostly through system calls
 * with natively encoded paths. New names come from uniquePath, and docsFolderLock covers choosing
 * and taking them within the process, while calls that refuse an existing target catch names taken
 * from outside. A folder copy goes through a hidden work folder that is renamed at the end, and
 * each listing first sweeps away work folders no running copy owns. The rest serves the page: icon
 * and cover colours for a file, and a wrapper widget that turns dropped URLs into local paths for
 * a callback.
 */
#include "ui/docs/docs_folder_ops.h"

#include "services/settings/l10n_service.h"
#include "ui/theme/palette.h"
#include "util/kill_point.h"
#include "util/safe_copy.h"
#include "util/whole_file.h"

#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <algorithm>
#include <map>
#include <memory>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zelvora {
namespace {

QByteArray docsNative(const QString& path) { return QFile::encodeName(path); }

QString docsJoin(const QString& folder, const QString& name) {
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

QString docsSystemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

int docsCopyDirAs(const QString& source, const QString& parent, const QString& name, bool exact, QString* madePath);

// The names in a folder as the system gives them, "." and ".." left out; none when unreadable.
// Names whose bytes do not survive decoding (not UTF-8) go to `lossy` when given.
std::optional<QStringList> docsRawNames(const QString& folder, QStringList* lossy = nullptr) {
    // A null result means the folder could not be opened; an empty list means it was opened and
    // held nothing. Callers rely on the difference, for example to report a listing as failed
    // rather than as empty.
    DIR* dir = ::opendir(docsNative(folder).constData());
    if (!dir) return std::nullopt;
    QStringList names;
    while (const dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        const QString name = QFile::decodeName(e->d_name);
        names << name;
        // The round trip is the test: if encoding the decoded name does not give the same bytes
        // back, a path built from it does not lead to this entry.
        if (lossy && QFile::encodeName(name) != QByteArray(e->d_name)) *lossy << name;
    }
    ::closedir(dir);
    return names;
}

// Choosing a free name and taking it are two steps; operations of this process into one folder
// take them one at a time, so two copies at once cannot pick the same name and replace each other.
QMutex& docsFolderLock(const QString& folder) {
    static QMutex guard;
    static std::map<QString, std::unique_ptr<QMutex>> locks;
    // The key is the absolute path with "." and ".." folded, so "/a/x/../b" and "/a/b" share one
    // mutex. Links are not resolved here.
    const QString key = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    QMutexLocker held(&guard);
    // `guard` covers only this lookup. The mutex sits behind a unique_ptr and its map entry is
    // never erased, so the returned reference stays valid after `guard` is released. The caller
    // does the locking, and since the mutex is not recursive, it must not ask for the same folder
    // again while holding it.
    auto& lock = locks[key];
    if (!lock) lock = std::make_unique<QMutex>();
    return *lock;
}

// Renames without replacing; EEXIST when the target appeared.
int docsRenameNoReplace(const QString& from, const QString& to) {
    // The kernel checks for the target and renames in one step, which covers other processes that
    // docsFolderLock cannot hold back.
    if (::renameat2(AT_FDCWD, docsNative(from).constData(), AT_FDCWD, docsNative(to).constData(), RENAME_NOREPLACE) == 0)
        return 0;
    return errno;
}

std::optional<QString> docsRenameFree(const QString& path, const QString& folder, const QString& wanted,
                                      QString* error) {
    // Held over both the name choice and the rename, through all attempts.
    QMutexLocker held(&docsFolderLock(folder));
    // A name taken from outside between the free-name test and the rename is tried again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString target = DocsFolderOps::uniquePath(folder, wanted);
        const int failure = docsRenameNoReplace(path, target);
        if (failure == 0) return target;
        // Only a name collision is worth another try. Any other error, such as EXDEV for a target
        // on another file system, would come back the same, so it is reported at once.
        if (failure != EEXIST) {
            if (error) *error = docsSystemError(failure);
            return std::nullopt;
        }
    }
    if (error) *error = docsSystemError(EEXIST);
    return std::nullopt;
}

// Appends the folders below `folder` depth first: each one is followed by its own subfolders
// before its next sibling. A folder that cannot be read adds nothing below it.
void docsAllFoldersUnder(const QString& folder, QStringList& out) {
    const auto names = docsRawNames(folder);
    if (!names) return;
    QStringList subs;
    for (const QString& n : *names) {
        const QString p = docsJoin(folder, n);
        struct stat st {};
        // lstat does not follow links, so a link to a folder is left out and a link pointing back
        // up the tree cannot make the recursion endless.
        if (::lstat(docsNative(p).constData(), &st) == 0 && S_ISDIR(st.st_mode)) subs << p;
    }
    std::sort(subs.begin(), subs.end());
    for (const QString& s : subs) {
        out << s;
        docsAllFoldersUnder(s, out);
    }
}

} // namespace

QString docsFileLine(const DocsEntry& e) {
    const QString when = QDateTime::fromMSecsSinceEpoch(e.modifiedMs).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    // Whole bytes below 1024, then KB rounded to the nearest: 1023 gives "1023 B", 1536 is 1.5 and
    // gives "2 KB". There is no larger unit.
    const QString size = e.size < 1024 ? QString::number(e.size) + QStringLiteral(" B")
                                       : QString::number(qRound64(double(e.size) / 1024.0)) + QStringLiteral(" KB");
    return size + QStringLiteral(" · ") + when;
}

QString DocsFolderOps::name(const QString& path) {
    // Trailing slashes go first, so "/a/b//" gives "b". A lone "/" is kept by the size check and
    // then yields an empty name.
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/'))) p.chop(1);
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? p : p.mid(slash + 1);
}

QString DocsFolderOps::stem(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at position 0 starts a hidden name and not an extension: ".profile" is all stem. Only
    // the last dot counts, so "a.tar.gz" splits into "a.tar" and ".gz". ext() uses the same test,
    // so stem plus ext always gives the name back.
    return dot <= 0 ? name : name.left(dot);
}

QString DocsFolderOps::ext(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot <= 0 ? QString() : name.mid(dot);
}

QString DocsFolderOps::cleanName(const QString& typed) {
    // Trims first, then replaces one character by one, so "a/b:c" becomes "a_b_c". Blank input
    // comes back empty.
    QString out = typed.trimmed();
    for (QChar& c : out)
        if (QStringLiteral("\\/:*?\"<>|").contains(c)) c = QLatin1Char('_');
    return out;
}

bool DocsFolderOps::isImage(const QString& path) {
    static const QStringList kinds{QStringLiteral(".jpg"),  QStringLiteral(".jpeg"), QStringLiteral(".png"),
                                   QStringLiteral(".webp"), QStringLiteral(".gif"),  QStringLiteral(".heic"),
                                   QStringLiteral(".bmp")};
    const QString lower = path.toLower();
    return std::any_of(kinds.begin(), kinds.end(), [&](const QString& k) { return lower.endsWith(k); });
}

bool DocsFolderOps::taken(const QString& path) {
    struct stat st {};
    // lstat looks at the name itself, so a dangling link also counts as taken.
    return ::lstat(docsNative(path).constData(), &st) == 0;
}

// Gives a path that was free when tested, and reserves nothing. Callers hold docsFolderLock and
// take the name with a call that fails on an existing target, or copy to it under that lock.
QString DocsFolderOps::uniquePath(const QString& folder, const QString& name) {
    const QString first = docsJoin(folder, name);
    if (!taken(first)) return first;
    const QString s = stem(name);
    const QString e = ext(name);
    // The number goes before the extension: with "photo.jpg" and "photo_1.jpg" present the result
    // is "photo_2.jpg". After 199 taken numbers the current time in milliseconds is used instead,
    // without a test.
    for (int n = 1; n <= 199; ++n) {
        const QString candidate = docsJoin(folder, s + QLatin1Char('_') + QString::number(n) + e);
        if (!taken(candidate)) return candidate;
    }
    return docsJoin(folder, s + QLatin1Char('_') + QString::number(QDateTime::currentMSecsSinceEpoch()) + e);
}

DocsListing DocsFolderOps::list(const QString& folder) {
    DocsListing out;
    // Runs before the names are read, so that the work folders it removes do not appear in this
    // listing.
    sweepAbandonedCopies(folder);
    QStringList lossy;
    const auto names = docsRawNames(folder, &lossy);
    if (!names) return out;
    out.ok = true;
    for (const QString& n : *names) {
        DocsEntry e;
        e.path = docsJoin(folder, n);
        e.name = n;
        struct stat st {};
        // stat follows links, so a link to a folder is listed among the folders and a link to a
        // file carries the size and time of that file.
        if (::stat(docsNative(e.path).constData(), &st) != 0) {
            // A name that is not UTF-8 is shown as a file that cannot be read; a dangling link
            // is neither a folder nor a file.
            if (lossy.contains(n)) out.files << e;
            continue;
        }
        // Seconds and nanoseconds joined into milliseconds: 5 s and 250000000 ns give 5250.
        e.modifiedMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
        if (S_ISDIR(st.st_mode)) {
            e.isDir = true;
            // Counts direct entries only, hidden names included; a folder that cannot be read
            // counts 0.
            e.count = countIn(e.path);
            out.folders << e;
        } else {
            e.regular = S_ISREG(st.st_mode);
            // Pipes, devices and sockets are listed with the files, but with `regular` false and
            // size 0.
            e.size = e.regular ? qint64(st.st_size) : 0;
            out.files << e;
        }
    }
    std::sort(out.folders.begin(), out.folders.end(), [](const DocsEntry& a, const DocsEntry& b) {
        const QString la = a.name.toLower(), lb = b.name.toLower();
        // Case is ignored first; the exact name then decides between "Docs" and "docs", so the
        // order does not depend on how the system returned them.
        return la != lb ? la < lb : a.name < b.name;
    });
    std::sort(out.files.begin(), out.files.end(), [](const DocsEntry& a, const DocsEntry& b) {
        // Newest first, with the name deciding between equal times.
        return a.modifiedMs != b.modifiedMs ? a.modifiedMs > b.modifiedMs : a.name < b.name;
    });
    return out;
}

std::optional<QString> DocsFolderOps::makeFolder(const QString& folder, const QString& name, QString* error) {
    QMutexLocker held(&docsFolderLock(folder));
    // Starting at EEXIST lets the loop begin. It goes on only while a name was taken between the
    // test and mkdir, and any other error ends it and is the one reported.
    int failure = EEXIST;
    for (int attempt = 0; attempt < 8 && failure == EEXIST; ++attempt) {
        const QString path = uniquePath(folder, name);
        if (::mkdir(docsNative(path).constData(), 0777) == 0) return path;
        failure = errno;
    }
    if (error) *error = docsSystemError(failure);
    return std::nullopt;
}

int DocsFolderOps::countIn(const QString& folder) {
    const auto names = docsRawNames(folder);
    return names ? int(names->size()) : 0;
}

bool DocsFolderOps::holds(const QString& source, const QString& folder) {
    // Resolved paths are compared, so a link leading back into the source is seen through. The
    // result is empty when a path does not exist, and then nothing is held.
    const QString s = QFileInfo(source).canonicalFilePath();
    const QString f = QFileInfo(folder).canonicalFilePath();
    if (s.isEmpty() || f.isEmpty()) return false;
    // The added slash keeps "/a/b" from holding "/a/bc". The root already ends in one, and a
    // second would match nothing.
    return f == s || f.startsWith(s.endsWith(QLatin1Char('/')) ? s : s + QLatin1Char('/'));
}

DocsCopyResult DocsFolderOps::copyIn(const QStringList& sources, const QString& target) {
    DocsCopyResult result;
    for (const QString& raw : sources) {
        if (raw.trimmed().isEmpty()) continue;
        struct stat st {};
        // stat follows links, so a dropped link is handled as whatever it points to. A source that
        // is gone is skipped without a word.
        if (::stat(docsNative(raw).constData(), &st) != 0) continue;
        if (S_ISREG(st.st_mode)) {
            // Held until the copy has ended, so that no other operation here picks the same free
            // name while the file is being written.
            QMutexLocker held(&docsFolderLock(target));
            if (copyFileSafely(raw, uniquePath(target, name(raw))).isEmpty()) ++result.copied;
        } else if (S_ISDIR(st.st_mode)) {
            const QString folderName = name(raw);
            // Copying a folder into itself would copy its own new copy again and again.
            if (holds(raw, target)) {
                result.refused << folderName;
                continue;
            }
            // No folder lock is held here: docsCopyDirAs takes it itself for its last step. It
            // adds the number of files in the tree, so one folder with 12 files counts 12.
            try {
                result.copied += docsCopyDirAs(raw, target, folderName, false, nullptr);
            } catch (const DocsCopyError&) {
                // What was copied stays; the folder counts nothing.
            }
        }
        // Pipes, devices and sockets are never opened: reading one could block for ever.
    }
    return result;
}

namespace {

// Work folders of tree copies running in this process; a sweep leaves them alone.
QMutex& docsWorkLock() {
    static QMutex lock;
    return lock;
}
QSet<QString>& docsActiveWork() {
    static QSet<QString> active;
    return active;
}

const QString kDocsWorkPrefix = QStringLiteral(".work_copy_");

// Makes a uniquely named work folder and keeps it registered as active for the object's lifetime.
// It does not delete the folder: docsCopyDirAs has renamed or removed it before this object goes.
class DocsWorkFolder {
  public:
    explicit DocsWorkFolder(const QString& parent) {
        const QByteArray pattern = docsNative(docsJoin(parent, kDocsWorkPrefix + QStringLiteral("XXXXXX")));
        // mkdtemp writes the chosen name over the six X characters in place, so it needs a buffer
        // it may change.
        QByteArray buffer = pattern;
        if (::mkdtemp(buffer.data())) {
            _path = QFile::decodeName(buffer);
            QMutexLocker held(&docsWorkLock());
            docsActiveWork().insert(_path);
        } else {
            // `_path` stays empty here, which is how the caller recognises the failure.
            _error = errno;
        }
    }
    ~DocsWorkFolder() {
        QMutexLocker held(&docsWorkLock());
        docsActiveWork().remove(_path);
    }
    const QString& path() const { return _path; }
    int error() const { return _error; }

  private:
    QString _path;
    int _error = 0;
};

// Copies one regular file's bytes into a new file; the file is never opened when it is anything
// else, and a file cut short by a failure is removed.
int docsCopyFileTo(const QString& from, const QString& to) {
    // O_NOFOLLOW refuses a link and O_NONBLOCK keeps the open from waiting on a pipe. The entry
    // may have changed since the caller looked at it, so the check is made again with fstat on
    // what was really opened.
    const int in = ::open(docsNative(from).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (in < 0) return errno;
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return EINVAL;
    }
    const QByteArray target = docsNative(to);
    // O_EXCL makes this fail if the name exists, so the unlink on failure below can only concern a
    // file made here.
    const int out = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return error;
    }
    int error = 0;
    for (;;) {
        // Null offsets make the call use and advance the positions of both files. That is why the
        // loop needs no count of its own, and why the fallback can simply read on from the same
        // place. 0 means the end of the source.
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (n > 0) continue;
        if (n == 0) break;
        if (errno == EINTR) continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL) {
            error = errno;
            break;
        }
        // A file system without the call: plain reads and writes from where it stopped.
        std::vector<char> buffer(1 << 20);
        for (;;) {
            const ssize_t r = ::read(in, buffer.data(), buffer.size());
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) {
                if (r < 0) error = errno;
                break;
            }
            // write may take fewer bytes than asked for, so the rest of the block is offered again
            // from `done`. A write of 0 bytes is treated as a full disk, or this loop would never
            // end.
            for (ssize_t done = 0; done < r;) {
                const ssize_t w = ::write(out, buffer.data() + done, size_t(r - done));
                if (w < 0 && errno == EINTR) continue;
                if (w <= 0) {
                    error = w < 0 ? errno : ENOSPC;
                    break;
                }
                done += w;
            }
            if (error) break;
        }
        break;
    }
    // The disk starts on this file while the next ones are copied: the flush before the tree takes
    // its name then waits for little more than the last files.
    if (!error) ::sync_file_range(out, 0, 0, SYNC_FILE_RANGE_WRITE);
    ::close(in);
    // A write error may be reported only on close, so it counts as a failure too, unless an
    // earlier error is already known.
    if (::close(out) != 0 && !error) error = errno;
    if (error) ::unlink(target.constData());
    return error;
}

// The tree below `source` into the existing folder `target`: regular files and folders, hidden
// names, links and other kinds left out. Throws on the first failure.
int docsCopyTreeInto(const QString& source, const QString& target) {
    const auto names = docsRawNames(source);
    if (!names) throw DocsCopyError(docsSystemError(errno ? errno : EACCES).toStdString());
    int copied = 0;
    for (const QString& n : *names) {
        if (n.startsWith(QLatin1Char('.'))) continue;
        const QString from = docsJoin(source, n);
        const QString to = docsJoin(target, n);
        struct stat st {};
        // An entry that cannot be examined, for instance because it has just vanished, is skipped
        // and does not stop the copy.
        if (::lstat(docsNative(from).constData(), &st) != 0) continue;
        if (S_ISREG(st.st_mode)) {
            if (const int error = docsCopyFileTo(from, to)) throw DocsCopyError(docsSystemError(error).toStdString());
            // Only files are counted, so a tree of empty folders returns 0 although it was copied.
            ++copied;
            killPoint("docs.copy.file");
        } else if (S_ISDIR(st.st_mode)) {
            if (::mkdir(docsNative(to).constData(), 0777) != 0) throw DocsCopyError(docsSystemError(errno).toStdString());
            copied += docsCopyTreeInto(from, to);
        }
    }
    return copied;
}

// The tree is copied into a hidden work folder and given its name in one rename at the end, so a
// killed copy never leaves a folder that looks whole. A failure keeps what was copied, as the
// folder of that name, and is passed on. `exact`: the name must be `name` itself.
int docsCopyDirAs(const QString& source, const QString& parent, const QString& name, bool exact, QString* madePath) {
    if (!QDir().mkpath(parent)) throw DocsCopyError(docsSystemError(errno ? errno : EACCES).toStdString());
    DocsWorkFolder work(parent);
    if (work.path().isEmpty()) throw DocsCopyError(docsSystemError(work.error()).toStdString());
    int copied = 0;
    std::optional<DocsCopyError> failure;
    try {
        copied = docsCopyTreeInto(source, work.path());
    } catch (const DocsCopyError& e) {
        // Kept for later: the partial tree still has to be flushed and given its name before the
        // error is passed on.
        failure = e;
    }
    // Everything on the disk before the folder takes its name.
    if (const int fd = ::open(docsNative(work.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
    killPoint("docs.copy.rename");
    // Taken only now, so the long copy does not block other operations in the folder; just the
    // name choice and the rename need it.
    QMutexLocker held(&docsFolderLock(parent));
    QString target = exact ? docsJoin(parent, name) : DocsFolderOps::uniquePath(parent, name);
    int error = docsRenameNoReplace(work.path(), target);
    // With `exact` there is no second try: an existing target is an error. Otherwise a collision
    // gets a newly chosen name, up to eight times.
    for (int attempt = 0; !exact && error == EEXIST && attempt < 8; ++attempt) {
        target = DocsFolderOps::uniquePath(parent, name);
        error = docsRenameNoReplace(work.path(), target);
    }
    if (error) {
        // Without a name the copy cannot be kept, so the work folder goes, and this error is
        // thrown in place of an earlier copy failure.
        DocsFolderOps::removeTree(work.path());
        throw DocsCopyError(docsSystemError(error).toStdString());
    }
    // The name is taken by now, so others need not wait for the flush.
    held.unlock();
    // The name too is on the disk before the copy is reported done: a work folder found at the
    // next start is swept away.
    (void)flushFolderOf(target);
    // Set before the throw, so the caller also learns the path of a partly copied folder.
    if (madePath) *madePath = target;
    if (failure) throw *failure;
    return copied;
}

} // namespace

int DocsFolderOps::copyDir(const QString& source, const QString& target) {
    // Cleaning drops a trailing slash: "/a/b/" becomes parent "/a" and name "b". The target must
    // not exist yet, and failures arrive as DocsCopyError.
    const QString clean = QDir::cleanPath(target);
    return docsCopyDirAs(source, QFileInfo(clean).absolutePath(), name(clean), true, nullptr);
}

int DocsFolderOps::sweepAbandonedCopies(const QString& folder) {
    const auto names = docsRawNames(folder);
    if (!names) return 0;
    int removed = 0;
    for (const QString& n : *names) {
        if (!n.startsWith(kDocsWorkPrefix)) continue;
        const QString path = docsJoin(folder, n);
        {
            // The lock covers only the lookup and is released before the deletion, which can take
            // long.
            QMutexLocker held(&docsWorkLock());
            if (docsActiveWork().contains(path)) continue;
        }
        struct stat st {};
        // Only a real folder is removed; a file or a link that carries the prefix stays.
        if (::lstat(docsNative(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        if (removeTree(path)) ++removed;
    }
    return removed;
}

// True when nothing is left at `path`, which includes a path that was already gone. Links are
// removed themselves and never followed, so what they point to is untouched.
bool DocsFolderOps::removeTree(const QString& path) {
    const QByteArray native = docsNative(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0) return errno == ENOENT;
    if (!S_ISDIR(st.st_mode)) return ::unlink(native.constData()) == 0 || errno == ENOENT;
    bool whole = true;
    if (const auto names = docsRawNames(path)) {
        // The call stands before `&& whole` on purpose: the other way round, the first failure
        // would stop the remaining entries from being removed.
        for (const QString& n : *names) whole = removeTree(docsJoin(path, n)) && whole;
    } else {
        whole = false;
    }
    return (::rmdir(native.constData()) == 0 || errno == ENOENT) && whole;
}

std::optional<QString> DocsFolderOps::moveInto(const QString& path, const QString& folder, QString* error) {
    return docsRenameFree(path, folder, name(path), error);
}

std::optional<QString> DocsFolderOps::renameTo(const QString& path, const QString& folder, const QString& wanted,
                                               QString* error) {
    return docsRenameFree(path, folder, wanted, error);
}

QStringList DocsFolderOps::allFolders(const QString& root) {
    // The root comes first, even when it cannot be read.
    QStringList out{root};
    docsAllFoldersUnder(root, out);
    return out;
}

DocsTypeIcon docsTypeIcon(const QString& path) {
    const QString p = path.toLower();
    const auto ends = [&](std::initializer_list<const char*> kinds) {
        return std::any_of(kinds.begin(), kinds.end(), [&](const char* k) { return p.endsWith(QLatin1String(k)); });
    };
    const QColor pale(255, 255, 255, 178);
    if (ends({".pdf"})) return {QStringLiteral("picture_as_pdf"), QColor(0xEF, 0x9A, 0x9A)};
    if (ends({".doc", ".docx", ".hwp", ".hwpx"})) return {QStringLiteral("description"), QColor(0x90, 0xCA, 0xF9)};
    if (ends({".xls", ".xlsx", ".csv"})) return {QStringLiteral("table_chart"), QColor(0xA5, 0xD6, 0xA7)};
    if (ends({".ppt", ".pptx"})) return {QStringLiteral("slideshow"), QColor(0xFF, 0xCC, 0x80)};
    if (ends({".txt", ".md", ".json", ".log", ".srt"})) return {QStringLiteral("article"), pale};
    if (ends({".zip"})) return {QStringLiteral("zip"), pale};
    return {QStringLiteral("insert_drive_file"), pale};
}

int docsCoverPairIndex(const QString& name) {
    // FNV-1a over the UTF-8 bytes: the same pair for a name on every run and every device.
    quint32 h = 2166136261u;
    for (const char c : name.toUtf8()) {
        h ^= quint8(c);
        h *= 16777619u;
    }
    // The hash is read as a signed number and widened to 64 bits before abs, because the lowest
    // 32-bit value has no positive counterpart in 32 bits. For "a" the hash is 3826002220, read as
    // -468965076, and 468965076 % 7 gives pair 6.
    return int(std::abs(qint64(qint32(h))) % 7);
}

DocsCoverColours docsCoverPair(int index) {
    static const DocsCoverColours pairs[7] = {
        {QColor(0x4A, 0x7C, 0x80), QColor(0x2C, 0x4F, 0x52)}, // slate teal
        {QColor(0x7E, 0x5C, 0xAD), QColor(0x4F, 0x35, 0x75)}, // violet
        {QColor(0x8D, 0x6A, 0x4F), QColor(0x5A, 0x41, 0x2E)}, // brown
        {QColor(0x4F, 0x83, 0x55), QColor(0x2E, 0x53, 0x33)}, // green
        {QColor(0x91, 0x3E, 0x52), QColor(0x5D, 0x21, 0x31)}, // wine red
        {QColor(0x4B, 0x70, 0x99), QColor(0x2C, 0x46, 0x66)}, // steel blue
        {QColor(0x77, 0x71, 0x8E), QColor(0x4B, 0x46, 0x60)}, // grey violet
    };
    // Any int is accepted: the remainder of a negative number is negative in C++, so 7 is added
    // and the remainder taken again. -1 gives 6 and 9 gives 2.
    return pairs[((index % 7) + 7) % 7];
}

// ---- drop target --------------------------------------------------------------------------------

namespace {

class DocsDropOverlay : public QWidget {
  public:
    explicit DocsDropOverlay(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("docsDropOverlay"));
        // Clicks pass through to the page below, even while the overlay is visible.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }
    static QString text() {
        auto& l10n = L10nService::instance();
        return l10n.uiLanguage() == QLatin1String("ko") ? QStringLiteral("여기에 놓으면 이 폴더에 넣습니다")
                                                        : l10n.tE(QStringLiteral("Drop to add to this folder"));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(8, 8, -8, -8);
        QColor tint = palette::kBrand;
        tint.setAlphaF(0.08);
        p.setBrush(tint);
        p.setPen(QPen(palette::kBrand, 2));
        p.drawRoundedRect(box, 16, 16);
        QFont f = font();
        f.setBold(true);
        f.setPixelSize(15);
        p.setFont(f);
        const QString t = text();
        const QFontMetrics fm(f);
        // The label is sized from the text, with 18 free on the left and right and 10 above and
        // below, then centred in the box.
        const QRectF label(0, 0, fm.horizontalAdvance(t) + 36, fm.height() + 20);
        QRectF placed = label;
        placed.moveCenter(box.center());
        p.setPen(Qt::NoPen);
        p.setBrush(palette::kBrand);
        p.drawRoundedRect(placed, 12, 12);
        p.setPen(Qt::white);
        p.drawText(placed, Qt::AlignCenter, t);
    }
};

} // namespace

DocsDropWrap::DocsDropWrap(QWidget* page, std::function<void(bool)> onDragOver, std::function<void(QStringList)> onDrop,
                           QWidget* parent)
    : QWidget(parent), _onDragOver(std::move(onDragOver)), _onDrop(std::move(onDrop)) {
    setObjectName(QStringLiteral("docsDropWrap"));
    setAcceptDrops(true);
    // `page` must not be null. The overlay is created after it and so starts out above it.
    page->setParent(this);
    _overlay = new DocsDropOverlay(this);
}

QStringList DocsDropWrap::localPaths(const QList<QUrl>& urls) {
    QStringList out;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile()) continue;
        const QString path = url.toLocalFile();
        if (!path.trimmed().isEmpty()) out << path;
    }
    return out;
}

void DocsDropWrap::_setOver(bool over) {
    _overlay->setVisible(over);
    if (over) _overlay->raise();
    if (_onDragOver) _onDragOver(over);
}

void DocsDropWrap::dragEnterEvent(QDragEnterEvent* event) {
    // Without acceptance here Qt sends no move or drop for this drag. Any URL is enough at this
    // point; those that are not local files are sorted out at the drop.
    if (!event->mimeData() || !event->mimeData()->hasUrls()) return;
    event->acceptProposedAction();
    _setOver(true);
}

void DocsDropWrap::dragMoveEvent(QDragMoveEvent* event) { event->acceptProposedAction(); }

void DocsDropWrap::dragLeaveEvent(QDragLeaveEvent*) { _setOver(false); }

void DocsDropWrap::dropEvent(QDropEvent* event) {
    // Qt sends no leave event after a drop, so the overlay is taken down here.
    _setOver(false);
    const QStringList paths = event->mimeData() ? localPaths(event->mimeData()->urls()) : QStringList();
    event->acceptProposedAction();
    // Runs last, after the overlay is hidden and the drop is accepted. The list may be empty, for
    // example when only web addresses were dropped.
    if (_onDrop) _onDrop(paths);
}

void DocsDropWrap::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // There is no layout: every direct child widget, page and overlay alike, gets the full area,
    // and the overlay is then raised above the rest.
    for (QObject* c : children())
        if (auto* w = qobject_cast<QWidget*>(c)) w->setGeometry(rect());
    _overlay->raise();
}

} // namespace zelvora
