/*
 * Packs the databases, files and preferences kept under the documents folder into one .qrvbak zip,
 * and unpacks such a zip into a staging folder for a later start to put in place. `create`
 * collects the entries, writes the manifest and preferences into a work folder, builds the archive
 * beside its target and renames it last; `autoIfDue` runs it for two alternating slots. `stage`
 * goes the other way: it checks the manifest, extracts, checks the databases and writes READY as
 * its last step, which is what `hasPending` looks for. Both call `load` first and share `_busy`,
 * so one runs at a time. The heavy work runs on workers that get copies and ready-made texts and
 * answer "ok" or a message for the user.
 */
#include "services/backup/device_backup_service.h"

#include "platform/preferences.h"
#include "platform/standard_folders.h"
#include "services/workspace/database_workspace_service.h"
#include "services/backup/device_backup_snapshot.h"
#include "services/backup/device_backup_zip.h"
#include "services/backup/restore_prefs.h"
#include "services/backup/staged_database_check.h"
#include "services/settings/l10n_service.h"
#include "util/debug_log.h"
#include "util/iso_time.h"
#include "util/json_reader.h"
#include "util/run_logged.h"
#include "util/kill_point.h"
#include "util/state_error.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

namespace zelvora {

namespace {

const QString kAutoKey = QStringLiteral("devbak_auto");
const QString kBooksKey = QStringLiteral("devbak_books");
// Holds a JSON object from slot name to the time of its last good automatic backup, with the keys
// "1" and "2".
const QString kSlotsKey = QStringLiteral("devbak_slots");
const QString kCustomDirKey = QStringLiteral("backup_dir_custom");
// The unfinished archive of a backup under way, wherever its target lies.
const QString kPendingTmpKey = QStringLiteral("devbak_pending_tmp");
// 1 << 20 is 1,048,576 bytes, the most that `inspect` and `_extract` read of a manifest, so a huge
// entry under that name is not taken into memory whole.
constexpr qint64 kMaxManifestBytes = 1 << 20;

// Takes the text by value because `replace` works in place; the translated original stays as it
// is.
QString withPath(QString text, const QString& path) {
    return text.replace(QStringLiteral("{path}"), QDir::toNativeSeparators(path));
}


// Entries that are compressed already go in stored.
bool storedExtension(const QString& rel) {
    // Compared in lower case and without the dot. The last two are the program's own zip formats,
    // whose contents have been through compression once.
    static const QSet<QString> stored{
        QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),    QStringLiteral("webp"),
        QStringLiteral("heic"), QStringLiteral("gif"),  QStringLiteral("mp4"),    QStringLiteral("mov"),
        QStringLiteral("m4v"),  QStringLiteral("m4a"),  QStringLiteral("mp3"),    QStringLiteral("aac"),
        QStringLiteral("pdf"),  QStringLiteral("zip"),  QStringLiteral("qrvpkg"), QStringLiteral("qrvbak")};
    // Works on the whole relative path: for "a.b/c" the part after the last dot is "b/c", which is
    // not in the set, so a dot in a folder name does no harm.
    const qsizetype dot = rel.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && stored.contains(rel.mid(dot + 1).toLower());
}

// SQLite's side files stay out because `_build` stores a snapshot of each database; a log taken at
// another moment would not match that copy after a restore.
bool skippedName(const QString& name) {
    return name == QLatin1String(".DS_Store") || name.endsWith(QLatin1String("-wal")) ||
           name.endsWith(QLatin1String("-shm")) || name.endsWith(QLatin1String("-journal")) ||
           name.endsWith(QLatin1String(".part"));
}

} // namespace

// Local time to the minute: 5 March 2024, 07:09 gives "20240305_0709". Two backups within one
// minute get the same stamp, so the later one with a default name replaces the earlier archive.
QString DeviceBackupService::stampOf(const QDateTime& t) {
    const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    const QDate d = t.date();
    const QTime h = t.time();
    return QString::number(d.year()) + two(d.month()) + two(d.day()) + QLatin1Char('_') + two(h.hour()) +
           two(h.minute());
}

// Decides on both sides: `_collect` marks these files for a snapshot, and `_extract` sends the
// ones below data/ through the database check. An extension added here therefore changes backup
// and restore together. Case does not matter ("A.DB" counts), and a name without a dot is no
// database.
bool DeviceBackupService::isDatabaseName(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return false;
    const QString ext = name.mid(dot + 1).toLower();
    return ext == QLatin1String("sqlite") || ext == QLatin1String("qrvr") || ext == QLatin1String("qrvi") ||
           ext == QLatin1String("db");
}

namespace {

// The flush is part of the test because QFile buffers: on a full disk `write` can accept all bytes
// and the error shows first at the flush.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush())
        throw StateError(withPath(L10nService::instance().tr(QStringLiteral("devbakWriteFailed")), path));
}

// Goes through UTF-16 so that the standard library does the conversion to its own path encoding.
std::filesystem::path fsPath(const QString& p) { return std::filesystem::path(p.toStdU16String()); }

// The staging folder lies directly in the documents folder, so that moving its files into place
// stays on that file system unless a mount lies between.
const QString kPendingFolder = QStringLiteral("_restore_pending");
const QString kReadyName = QStringLiteral("READY");

// Returns a reference so that `setFreeSpaceProbe` can replace the function; empty means the real
// disk is asked. The staging reads it on a worker without a lock, so it has to be set while no
// staging runs.
std::function<qint64(const QString&)>& freeSpaceProbe() {
    static std::function<qint64(const QString&)> probe;
    return probe;
}

// -1 means the free space is unknown. `SpaceWatch` then lets the entry through, and a full disk
// shows up as a failed write instead.
qint64 freeBytesAt(const QString& folder) {
    if (const auto& probe = freeSpaceProbe()) return probe(folder);
    std::error_code ec;
    const std::filesystem::space_info info = std::filesystem::space(fsPath(folder), ec);
    return ec ? -1 : qint64(info.available);
}

// The staging's own folder inside the staged-restore folder while entries are written.
const QString kStagingWork = QStringLiteral(".work_staging");

// A file written by the staging, closed on every way out.
struct FileHandle {
    // -1 stands for nothing to close. `_extract` takes the descriptor out with `std::exchange`
    // when it hands the file to the writeback thread, so the destructor then leaves it alone.
    int fd = -1;
    explicit FileHandle(int handle) : fd(handle) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() {
        if (fd >= 0) ::close(fd);
    }
    bool close() { return ::close(std::exchange(fd, -1)) == 0; }
};

// One `write` may take only part of the data, so the loop moves on by what was taken. An
// interrupted call is repeated; a result of 0 counts as failure, since going on with it could loop
// for ever.
bool writeAll(int fd, const char* data, qint64 size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= n;
    }
    return true;
}

// Everything written to the file system that holds `folder` is on the disk when this returns true.
bool syncFileSystemOf(const QString& folder) {
    // `syncfs` needs any open descriptor on the file system; the folder itself will do. One call
    // covers the files and also the folder entries made by the renames, which syncing file by file
    // would not.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::syncfs(fd) == 0;
    ::close(fd);
    return synced;
}

// Starts the disk on each written file at once, on a thread of its own, and closes it: left to
// the kernel, writing out begins only when gigabytes wait, and the sync before READY then waits
// for all of them. A backlog is taken by the caller, so at most a few hundred files stay open.
class WritebackStarter {
  public:
    WritebackStarter() {
        try {
            // Started in the constructor's body, when every member, also those declared further
            // down, is already initialised; `_run` uses the lock and the queue at once.
            _thread = std::thread([this] { _run(); });
        } catch (const std::system_error&) {
            // Without a thread the caller starts each file itself.
        }
    }
    // Also reached when `_extract` throws: the object is destroyed before the handler runs, so the
    // files are closed and the thread has ended by the time the staging folder is removed.
    ~WritebackStarter() { finish(); }
    WritebackStarter(const WritebackStarter&) = delete;
    WritebackStarter& operator=(const WritebackStarter&) = delete;

    // Takes a file written whole.
    void take(int fd) {
        // Ownership of the descriptor passes to this class. The file that the caller has to start
        // itself is only noted under the lock and handled after it, so the disk work does not hold
        // up the thread.
        int now = -1;   // the one the caller starts itself
        {
            const std::lock_guard lock(_mutex);
            if (!_thread.joinable()) {
                now = fd;
            } else {
                // With 256 files waiting, the oldest is handed to the caller and the new one goes
                // to the back, so the queue stays at 256. This also slows the caller down to the
                // pace of the disk.
                if (_queue.size() >= kMaxQueued) {
                    now = _queue.front();
                    _queue.pop_front();
                }
                _queue.push_back(fd);
            }
        }
        _wake.notify_one();
        if (now >= 0) _start(now);
    }
    // Every file taken is closed; false when a close failed.
    bool finish() {
        // Can be called again: after the first call the thread is no longer joinable and only the
        // result is returned. `_extract` calls it for the answer, the destructor later calls it
        // once more.
        if (_thread.joinable()) {
            {
                const std::lock_guard lock(_mutex);
                // Set under the lock; otherwise the thread could test its condition, miss the
                // change and then sleep through the notification, and the join would not return.
                _done = true;
            }
            _wake.notify_one();
            _thread.join();
        }
        return !_failed;
    }

  private:
    static constexpr size_t kMaxQueued = 256;

    // Offset 0 with length 0 means the whole file. The call begins writing out without waiting for
    // the end, and its result is not looked at because it is only a head start; `syncFileSystemOf`
    // does the sync that counts. The result of the close does matter, since some file systems
    // report a failed write there.
    void _start(int fd) {
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        if (::close(fd) != 0) _failed = true;
    }
    void _run() {
        std::unique_lock lock(_mutex);
        for (;;) {
            _wake.wait(lock, [this] { return _done || !_queue.empty(); });
            // Reached with an empty queue only when `_done` is set, so files still waiting at
            // `finish` are handled before the thread ends.
            if (_queue.empty()) return;
            const int fd = _queue.front();
            _queue.pop_front();
            // The lock is let go during the disk call, so `take` can go on adding files meanwhile.
            lock.unlock();
            _start(fd);
            lock.lock();
        }
    }

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<int> _queue;
    bool _done = false;
    // Atomic because `_start` runs on the writeback thread and, when the queue is full, on the
    // caller as well.
    std::atomic<bool> _failed{false};
    std::thread _thread;
};

// Keeps the staging above the disk's reserve without asking the disk at every entry: it is asked
// again once what was written since could have used half the room above the reserve, and every
// few hundred entries, for what others write meanwhile.
class SpaceWatch {
  public:
    explicit SpaceWatch(QString folder) : _folder(std::move(folder)) {}

    // Whether `bytes` more leave the reserve free.
    bool room(qint64 bytes) {
        // A file takes whole blocks.
        const qint64 used = (bytes + kBlock - 1) / kBlock * kBlock + kBlock;
        // `used` is the size rounded up to blocks plus one more block: 5000 bytes count as 8192 +
        // 4096 = 12288, an empty file as 4096. With 1 GiB above the reserve the disk is asked
        // again once the tally would pass 512 MiB. Close to the reserve the half becomes tiny, so
        // it is asked at every entry, and likewise while the answer is -1.
        if (_free < 0 || _entries >= kEntriesPerProbe || _since + used > (_free - DeviceBackupService::kMinFreeBytes) / 2) {
            _free = freeBytesAt(_folder);
            _since = 0;
            _entries = 0;
        }
        // `_since` holds what was let through since the disk was last asked, so it is taken off
        // the old answer. A refused entry is not added to the tally.
        if (_free >= 0 && _free - _since - bytes < DeviceBackupService::kMinFreeBytes) return false;
        _since += used;
        ++_entries;
        return true;
    }

  private:
    static constexpr qint64 kBlock = 4096;
    static constexpr int kEntriesPerProbe = 256;
    QString _folder;
    qint64 _free = -1;
    qint64 _since = 0;
    int _entries = 0;
};

// A planted link in place of the folder goes alone; its target is never emptied.
void removeTree(const QString& path) {
    // `exists` follows a link and is false for a dangling one, hence the separate test for links.
    // A path that does not exist at all falls through both branches and nothing happens.
    const QFileInfo fi(path);
    if (fi.isSymLink() || (fi.exists() && !fi.isDir()))
        QFile::remove(path);
    else if (fi.isDir())
        QDir(path).removeRecursively();
}

// Only plain files come out of a backup: links, devices, pipes and sockets are skipped.
bool plainFileMode(quint32 mode) {
    // The mask leaves the file type of a Unix mode: 0100644 gives 0100000, a plain file, while a
    // link's 0120777 gives 0120000 and is refused. Type 0 is let through, since an archive need
    // not carry Unix modes.
    const quint32 type = mode & 0170000;
    return type == 0 || type == 0100000;
}

// The entry's path below the folder, or nothing when a segment could leave it or says nothing.
std::optional<QStringList> safeSegments(const QString& name) {
    // Backslashes become slashes first, so a Windows-style separator cannot hide a segment from
    // the checks.
    QString n = name;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList segments = n.split(QLatin1Char('/'));
    for (const QString& s : segments) {
        // An empty segment covers a leading slash, a doubled slash and an empty name. "data/a.db"
        // gives two segments; "/etc/x", "data//x" and "data/../x" give nothing, and `_extract`
        // passes over such an entry.
        if (s.isEmpty() || s == QLatin1String(".") || s == QLatin1String("..")) return std::nullopt;
        for (const QChar c : s)
            if (c.unicode() < 0x20 || c == QChar(0x7f)) return std::nullopt;
    }
    return segments;
}

// The fault's detail plays two parts: for a damaged file it is an error text for the log, for the
// other kinds it is the name that is put into the message.
QString databaseRefusal(const lexfile::SchemaFault& fault, const QString& rel, const DeviceBackupTexts& texts) {
    using Kind = lexfile::SchemaFault::Kind;
    if (fault.kind == Kind::damaged) {
        // SQLite's own words stay in the log; the user reads which file.
        debugLog("BAK", QStringLiteral("stage: database refused path=%1 error=%2").arg(rel, fault.detail));
        return QString(texts.dbDamaged).replace(QStringLiteral("{path}"), rel);
    }
    const QString& what = fault.kind == Kind::trigger ? texts.dbTrigger
                          : fault.kind == Kind::view  ? texts.dbView
                          : fault.kind == Kind::check ? texts.dbCheck
                                                      : texts.dbCall;
    return QString(texts.dbForeign)
        .replace(QStringLiteral("{path}"), rel)
        .replace(QStringLiteral("{what}"), QString(what).replace(QStringLiteral("{name}"), fault.detail));
}

} // namespace

// Made at first use and never deleted, so code that still runs while the program ends can go on
// using it.
DeviceBackupService& DeviceBackupService::instance() {
    static DeviceBackupService* service = new DeviceBackupService();
    return *service;
}

// Runs once per process, and the flag is set before the work so that a nested call returns at
// once. The public operations that change settings or start work call it first, so leftovers are
// cleared before a backup of this process creates files of the same pattern.
void DeviceBackupService::load() {
    if (_loaded) return;
    _loaded = true;
    runLogged(QStringLiteral("device backup leftovers"), [this] { _dropLeftovers(); });
    Preferences& prefs = Preferences::instance();
    _autoEnabled = prefs.getBool(kAutoKey).value_or(true);
    _includeBooks = prefs.getBool(kBooksKey).value_or(false);
    const QString text = prefs.getString(kSlotsKey).value_or(QStringLiteral("{}"));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    // The switches are already read at this point; an unreadable slot list only leaves `_slots`
    // empty, which makes the next automatic backup due.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return;
    QMap<QString, QString> parsed;
    const QJsonObject obj = doc.object();
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        // All or nothing: one value that is not a string drops the whole list, and for that reason
        // the entries are gathered in `parsed` and taken over only at the end.
        if (!it.value().isString()) return;
        parsed.insert(it.key(), it.value().toString());
    }
    _slots = parsed;
}

// Puts back the same defaults that `load` falls back to. The stored preferences stay, so the next
// `load` reads them again and also clears leftovers again.
void DeviceBackupService::forgetSettingsForTests() {
    _loaded = false;
    _autoEnabled = true;
    _includeBooks = false;
    _slots.clear();
    _status.clear();
}

void DeviceBackupService::_dropLeftovers() const {
    // A backup cut short by a killed process leaves its work folder and its unfinished archive;
    // no backup of this process has started yet when the settings are first read.
    const QDir dir(backupsDir());
    // The folder names begin with a dot, so without `QDir::Hidden` they would not be listed.
    for (const QString& name : dir.entryList({QStringLiteral(".work_*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
        QDir(dir.filePath(name)).removeRecursively();
    for (const QString& name : dir.entryList({QStringLiteral("*.qrvbak.tmp")}, QDir::Files | QDir::Hidden))
        QFile::remove(dir.filePath(name));
    // A target the user chose lies elsewhere; only the note says where its archive was begun.
    Preferences& prefs = Preferences::instance();
    if (const std::optional<QString> pending = prefs.getString(kPendingTmpKey)) {
        const QFileInfo file(*pending);
        // The note is only a stored path, so the file goes only if it ends in .tmp and is a plain
        // file, not a link. The note itself is removed in either case.
        if (pending->endsWith(QLatin1String(".tmp")) && file.isFile() && !file.isSymLink())
            QFile::remove(*pending);
        prefs.remove(kPendingTmpKey);
    }
}

// An empty argument means that the step was not reached or is already cleaned up. The archive is
// removed before its note, so a process killed in between still finds the note at the next start.
void DeviceBackupService::_dropUnfinished(const QString& work, const QString& tmp) const {
    if (!work.isEmpty()) QDir(work).removeRecursively();
    if (tmp.isEmpty()) return;
    QFile::remove(tmp);
    Preferences::instance().remove(kPendingTmpKey);
}

// An empty function brings back the system clock.
void DeviceBackupService::setClock(std::function<QDateTime()> clock) { _clock = std::move(clock); }

QDateTime DeviceBackupService::_now() const { return _clock ? _clock() : QDateTime::currentDateTime(); }

// Cleaned and absolute, so without a trailing slash: `_collect` adds the slash itself to tell
// "/docs/x" from "/docs2/x".
QString DeviceBackupService::_docs() const { return QDir::cleanPath(QDir(StandardFolders::documents()).absolutePath()); }

std::optional<QString> DeviceBackupService::publicDir() const { return std::nullopt; }

// A chosen folder that is not there now, such as one on an unplugged drive, counts as none, but
// the preference is kept and applies again once the folder is back.
std::optional<QString> DeviceBackupService::customDir() const {
    const std::optional<QString> p = Preferences::instance().getString(kCustomDirKey);
    if (!p || p->isEmpty() || !QFileInfo(*p).isDir()) return std::nullopt;
    return p;
}

QString DeviceBackupService::backupsDir() const {
    if (std::optional<QString> custom = customDir()) return *custom;
    // No public folder exists on this platform (publicDir), so the documents folder holds them.
    const QString dir = QDir(_docs()).filePath(QStringLiteral("QRV_Backups"));
    if (!QDir().mkpath(dir)) throw StateError(withPath(L10nService::instance().tr(QStringLiteral("devbakFolderFailed")), dir));
    return dir;
}

// Stores the path unchecked; `customDir` looks at every read whether the folder exists. An empty
// path clears the choice just as no path does.
void DeviceBackupService::setCustomDir(const std::optional<QString>& path) {
    if (path && !path->isEmpty())
        Preferences::instance().setString(kCustomDirKey, *path);
    else
        Preferences::instance().remove(kCustomDirKey);
    emit changed();
}

QList<DeviceBackupInfo> DeviceBackupService::list() const {
    const QString dir = backupsDir();
    const QDir d(dir);
    if (!d.exists() || !d.isReadable()) throw StateError(withPath(L10nService::instance().tr(QStringLiteral("devbakListFailed")), dir));
    QList<DeviceBackupInfo> out;
    for (const QFileInfo& fi : d.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
        // An unfinished archive ends in ".qrvbak.tmp" and so does not get into the list.
        if (!fi.isFile() || !fi.filePath().endsWith(QLatin1String(".qrvbak"))) continue;
        out.append({fi.absoluteFilePath(), fi.size(), fi.lastModified()});
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const DeviceBackupInfo& a, const DeviceBackupInfo& b) { return a.modified > b.modified; });
    return out;
}

void DeviceBackupService::setAuto(bool on) {
    // Loads first, so that listeners of `changed` see the stored books switch and slots and not
    // the defaults.
    load();
    _autoEnabled = on;
    Preferences::instance().setBool(kAutoKey, on);
    emit changed();
}

void DeviceBackupService::setBooks(bool on) {
    load();
    _includeBooks = on;
    Preferences::instance().setBool(kBooksKey, on);
    emit changed();
}

// A stored time that cannot be parsed counts as no backup, so `autoIfDue` fills that slot before
// it replaces a good one.
std::optional<QDateTime> DeviceBackupService::slotAt(const QString& slot) const {
    const auto it = _slots.constFind(slot);
    if (it == _slots.constEnd()) return std::nullopt;
    const QDateTime t = parseIsoTime(*it);
    if (!t.isValid()) return std::nullopt;
    return t;
}

bool DeviceBackupService::autoDue() const {
    const std::optional<QDateTime> a = slotAt(QStringLiteral("1"));
    const std::optional<QDateTime> b = slotAt(QStringLiteral("2"));
    if (!a && !b) return true;
    // Counts from the newer slot: with slot 1 three days old and slot 2 an hour old, the period
    // runs from an hour ago.
    const QDateTime newest = !a ? *b : !b ? *a : std::max(*a, *b);
    return newest.msecsTo(_now()) >= kAutoPeriodMs;
}

// The slots take turns, so the newer automatic archive is left alone while the older one is being
// replaced.
QCoro::Task<> DeviceBackupService::autoIfDue() {
    load();
    if (!_autoEnabled || _busy || !autoDue()) co_return;
    const std::optional<QDateTime> a = slotAt(QStringLiteral("1"));
    const std::optional<QDateTime> b = slotAt(QStringLiteral("2"));
    // An empty slot goes first, then the older one: slot 1 from 1 May and slot 2 from 3 May means
    // slot 1 is written. Equal times choose slot 2.
    const QString slot = !a ? QStringLiteral("1") : !b ? QStringLiteral("2") : (*a < *b ? QStringLiteral("1") : QStringLiteral("2"));
    const QString target = QDir(backupsDir()).filePath(QStringLiteral("QRV_Auto_") + slot + QStringLiteral(".qrvbak"));
    debugLog("BAK", QStringLiteral("auto: slot=") + slot);
    auto task = create(QString(), target);
    const std::optional<QString> made = co_await std::move(task);
    // The slot keeps its old time after a failure, so the backup stays due and the next call tries
    // again.
    if (!made) {
        debugLog("BAK", QStringLiteral("auto: slot=") + slot + QStringLiteral(" failed=") + _status);
        co_return;
    }
    // Noted only after the archive is in place, with the time of its completion and not of its
    // start.
    _slots.insert(slot, isoTime(_now(), 6));
    QJsonObject obj;
    for (auto it = _slots.constBegin(); it != _slots.constEnd(); ++it) obj.insert(it.key(), it.value());
    Preferences::instance().setString(kSlotsKey,
                                      QString::fromUtf8(QJsonDocument(obj).toJson(QJsonDocument::Compact)));
    emit changed();
}

// Lists what goes into the archive, with paths relative to the documents folder: with docs "/d",
// "/d/ws/db/a.sqlite" becomes "ws/db/a.sqlite". Files outside that folder are left out because
// they have no such path.
QList<DeviceBackupEntry> DeviceBackupService::_collect(const QString& docs) const {
    QList<DeviceBackupEntry> out;
    QSet<QString> seen;
    const QString prefix = docs + QLatin1Char('/');
    auto addFile = [&](const QFileInfo& fi) {
        const QString abs = QDir::cleanPath(fi.absoluteFilePath());
        if (!abs.startsWith(prefix)) return;
        const QString rel = abs.mid(prefix.size());
        // ".cache" is looked for as a whole path segment, so a file anywhere below such a folder
        // stays out, while "my.cache" does not match.
        if (skippedName(fi.fileName()) || rel.split(QLatin1Char('/')).contains(QLatin1String(".cache"))) return;
        // The trees may overlap, for instance when a workspace lies below one of the fixed
        // folders. A path listed twice would also make the restore fail, since `_extract` creates
        // each file new.
        if (seen.contains(rel)) return;
        seen.insert(rel);
        out.append({abs, rel, isDatabaseName(fi.fileName())});
    };
    std::function<void(const QString&)> walk = [&](const QString& dir) {
        const QFileInfoList items = QDir(dir).entryInfoList(
            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
        for (const QFileInfo& fi : items) {
            // Links are not followed: they could lead out of the documents folder or back up the
            // tree and never end.
            if (fi.isSymLink()) continue;
            if (fi.isDir())
                walk(fi.absoluteFilePath());
            else if (fi.isFile())
                addFile(fi);
        }
    };
    auto addTree = [&](const QString& root) {
        const QFileInfo fi(root);
        if (fi.isDir() && !fi.isSymLink()) walk(fi.absoluteFilePath());
    };

    QStringList roots;
    for (const DatabaseWorkspace& ws : DatabaseWorkspaceService::instance().workspaces()) {
        const QString root = QDir::cleanPath(QDir(ws.rootPath()).absolutePath());
        // The prefix ends in a slash, so a workspace outside the documents folder, or one that is
        // that folder itself, is not taken as a root.
        if (root.startsWith(prefix) && !roots.contains(root)) roots.append(root);
    }
    // Without a usable workspace in the list, each folder directly below the documents folder that
    // holds a "db" folder is taken for one.
    if (roots.isEmpty()) {
        for (const QFileInfo& fi : QDir(docs).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name))
            if (QFileInfo(QDir(fi.absoluteFilePath()).filePath(QStringLiteral("db"))).isDir())
                roots.append(fi.absoluteFilePath());
    }
    for (const QString& root : roots) addTree(root);
    const QDir d(docs);
    // The chronology's photos are named by its entries, so they travel with them.
    for (const char* sub : {"research_db", "index_db", "pilgrimage", "Pilgrim", "Documents", "PhotoAlbums", "research",
                            "ContactPhotos", "chronology_photos"})
        addTree(d.filePath(QString::fromLatin1(sub)));
    if (_includeBooks) {
        addTree(d.filePath(QStringLiteral("KqzPackages")));
        addTree(d.filePath(QStringLiteral("KqzFiles")));
    }
    const QFileInfo docSync(d.filePath(QStringLiteral(".docsync.json")));
    if (docSync.isFile() && !docSync.isSymLink()) addFile(docSync);
    return out;
}

// Writes the two files that `_build` puts at the top of the archive. `files` is the number of
// collected entries; `_build` passes over those that have disappeared since, so the archive may
// hold fewer.
void DeviceBackupService::_writeWork(const QString& work, const QString& docs, const QString& deviceName,
                                     const QDateTime& now, qsizetype files) const {
    Preferences& prefs = Preferences::instance();
    QStringList keys = prefs.keys();
    // Sorted, and written through the ordered JSON type, so equal preferences give equal text.
    keys.sort();
    nlohmann::ordered_json p = nlohmann::ordered_json::object();
    for (const QString& key : keys) {
        // The restored device keeps its own sync identity, slots and notes of unfinished work.
        if (RestorePrefs::deviceOnly(key)) continue;
        const std::optional<QVariant> v = prefs.raw(key);
        if (!v) continue;
        const std::string k = key.toStdString();
        switch (prefs.typeOf(key)) {
        case Preferences::Type::String: p[k] = v->toString().toStdString(); break;
        case Preferences::Type::Bool: p[k] = v->toBool(); break;
        case Preferences::Type::Int: p[k] = v->toLongLong(); break;
        case Preferences::Type::Double: p[k] = v->toDouble(); break;
        case Preferences::Type::StringList: {
            nlohmann::ordered_json items = nlohmann::ordered_json::array();
            for (const QString& item : v->toStringList()) items.push_back(item.toStdString());
            // A list is wrapped in an object, so ["a","b"] is written as {"__list":["a","b"]} and
            // is marked as a string list for whoever reads it back.
            p[k] = nlohmann::ordered_json{{"__list", items}};
            break;
        }
        case Preferences::Type::None: break;
        }
    }
    writeFile(QDir(work).filePath(QStringLiteral("prefs.json")), QByteArray::fromStdString(p.dump()));

    nlohmann::ordered_json m;
    m["kind"] = kKind.toStdString();
    m["v"] = kVersion;
    m["created"] = isoTime(now, 6).toStdString();
    m["device"] = deviceName.toStdString();
#ifdef Q_OS_WIN
    m["platform"] = "windows";
#else
    m["platform"] = "linux";
#endif
    m["docs"] = QDir::toNativeSeparators(docs).toStdString();
    m["files"] = qint64(files);
    m["books"] = _includeBooks;
    writeFile(QDir(work).filePath(QStringLiteral("manifest.json")), QByteArray::fromStdString(m.dump()));
}

// Runs on a worker and uses no member of the service; failures come back as text. The unfinished
// archive at `tmpPath` is left for `create` to remove.
QString DeviceBackupService::_build(const QList<DeviceBackupEntry>& entries, const QString& workDir,
                                    const QString& tmpPath, const DeviceBackupTexts& texts) {
    const QDir work(workDir);
    QStringList snapshots;
    // libzip reads its sources while closing, so the snapshots stay until then.
    auto dropSnapshots = [&snapshots] {
        // All snapshots exist side by side until the archive is closed, so the work folder needs
        // room for a copy of every database at once.
        for (const QString& s : snapshots) QFile::remove(s);
    };
    try {
        ZipWriter zip(tmpPath);
        zip.addFile(QStringLiteral("manifest.json"), work.filePath(QStringLiteral("manifest.json")), 1);
        zip.addFile(QStringLiteral("prefs.json"), work.filePath(QStringLiteral("prefs.json")), 1);
        int counter = 0;
        for (const DeviceBackupEntry& e : entries) {
            // Time passes between collecting and packing; a file deleted meanwhile is passed over
            // and does not end the backup.
            if (!QFileInfo::exists(e.absPath)) continue;
            QString source = e.absPath;
            if (e.database) {
                const QString snap = work.filePath(QStringLiteral("snap_%1.db").arg(counter));
                // Noted before the snapshot is taken, so that a half-written one is removed as
                // well.
                snapshots.append(snap);
                const QString answer = snapshotDatabase(e.absPath, snap);
                // One database that cannot be copied ends the whole backup: an archive without it
                // would look complete.
                if (answer != QLatin1String("ok")) {
                    zip.discard();
                    dropSnapshots();
                    return QString(texts.dbFailed)
                        .replace(QStringLiteral("{path}"), e.relPath)
                        .replace(QStringLiteral("{error}"), answer);
                }
                ++counter;
                source = snap;
                killPoint("backup.snapshot");
            }
            zip.addFile(QStringLiteral("data/") + e.relPath, source, storedExtension(e.relPath) ? 0 : 1, e.absPath);
        }
        // The archive is written out here, so errors in reading a source or a full disk can show
        // up as late as this call and end in the handler below.
        zip.close();
        dropSnapshots();
        return QStringLiteral("ok");
    } catch (const std::exception& ex) {
        dropSnapshots();
        return QString(texts.archiveFailed).replace(QStringLiteral("{error}"), QString::fromUtf8(ex.what()));
    }
}

// The values fill the fields by position, so their order has to match the declaration of
// `DeviceBackupTexts`. Made on the calling thread and copied to the worker.
DeviceBackupTexts DeviceBackupService::texts() {
    L10nService& l10n = L10nService::instance();
    const auto tr = [&l10n](const char* key) { return l10n.tr(QString::fromLatin1(key)); };
    return {tr("devbakDbFailed"),     tr("devbakArchiveFailed"), tr("devbakNoSpace"),   tr("devbakWriteFailed"),
            tr("devbakSizeMismatch"), tr("devbakReadFailed"),    tr("devbakNewerVersion"), tr("devbakUnknownVersion"),
            tr("devbakOtherKind"),    tr("devbakDbDamaged"),     tr("devbakDbForeign"), tr("devbakDbTrigger"),
            tr("devbakDbView"),       tr("devbakDbCheck"),       tr("devbakDbCall")};
}

// Returns the reason for refusing, or nothing when the backup can be restored. The kind is judged
// before the version, since a version number means nothing in a foreign file.
std::optional<QString> DeviceBackupService::manifestRefusal(const QByteArray& manifest, const DeviceBackupTexts& texts) {
    JsonReader::Limits limits;
    limits.maxDepth = 16;
    const JsonReader::Result r = JsonReader::read(manifest, limits);
    const QString supported = QString::number(kVersion);
    const auto fill = [&](QString text, const QString& version) {
        return text.replace(QStringLiteral("{version}"), version).replace(QStringLiteral("{supported}"), supported);
    };
    if (!r.ok() || !r.value.is_object()) return QString(texts.otherKind).replace(QStringLiteral("{kind}"), QStringLiteral("-"));
    const auto kind = r.value.find("kind");
    const QString kindText = kind == r.value.end() ? QStringLiteral("-")
                             : kind->is_string()   ? QString::fromStdString(kind->get<std::string>())
                                                   : QString::fromStdString(kind->dump());
    // The kind comes from the archive and may be of any length, so the message shows at most 80
    // characters; the version below is cut to 40.
    if (kindText != kKind) return QString(texts.otherKind).replace(QStringLiteral("{kind}"), kindText.left(80));
    const auto v = r.value.find("v");
    if (v == r.value.end()) return fill(texts.unknownVersion, QStringLiteral("-"));
    const QString versionText = QString::fromStdString(v->dump()).left(40);
    // A version of "1" in quotes or 1.0 is refused as unknown; only a JSON integer is compared.
    if (!v->is_number_integer()) return fill(texts.unknownVersion, versionText);
    // Each number is compared in the type it was parsed as. Read as signed, 18446744073709551615
    // would become -1 and be reported as unknown instead of newer.
    if (v->is_number_unsigned() ? v->get<std::uint64_t>() > std::uint64_t(kVersion) : v->get<std::int64_t>() > kVersion)
        return fill(texts.newerVersion, versionText);
    if (v->is_number_unsigned() ? v->get<std::uint64_t>() < 1 : v->get<std::int64_t>() < 1)
        return fill(texts.unknownVersion, versionText);
    return std::nullopt;
}

// `_busy` is cleared before the signal, so a listener may start the next backup or staging
// straight away.
void DeviceBackupService::_finish(const QString& status) {
    _status = status;
    _busy = false;
    emit changed();
}

// The parameters are taken by value because the coroutine still uses them after it was suspended,
// when the caller's own may be gone. Returns the path of the archive, or nothing, with the reason
// in `status`; a call while another runs returns nothing and leaves the status alone.
QCoro::Task<std::optional<QString>> DeviceBackupService::create(QString deviceName, std::optional<QString> outPath) {
    load();
    if (_busy) co_return std::nullopt;
    _busy = true;
    _status.clear();
    emit changed();
    QString work;
    QString tmp;
    try {
        const QString docs = _docs();
        const QString dir = backupsDir();
        const QDateTime now = _now();
        const QString stamp = stampOf(now);
        const QString target = outPath && !outPath->isEmpty()
                                   ? *outPath
                                   : QDir(dir).filePath(QStringLiteral("QRV_Backup_") + stamp + QStringLiteral(".qrvbak"));
        // The work folder lies in the backup folder even when the target is elsewhere, because
        // `_dropLeftovers` looks for it there.
        work = QDir(dir).filePath(QStringLiteral(".work_") + stamp);
        // The stamp has only minutes, so a folder of this name may remain from an attempt in the
        // same minute; its files must not mix with the new ones.
        if (QFileInfo::exists(work)) QDir(work).removeRecursively();
        if (!QDir().mkpath(work)) throw StateError(withPath(L10nService::instance().tr(QStringLiteral("devbakFolderFailed")), work));
        const QList<DeviceBackupEntry> entries = _collect(docs);
        _writeWork(work, docs, deviceName, now, entries.size());
        _status = QStringLiteral("\u2026");
        emit changed();

        // Beside the target, so that the final rename stays within one file system; across two it
        // would fail.
        tmp = target + QStringLiteral(".tmp");
        // Noted before the first byte is written, so a killed process leaves no archive that the
        // next start cannot find.
        Preferences::instance().setString(kPendingTmpKey, tmp);
        const DeviceBackupTexts texts = DeviceBackupService::texts();
        // The lambda copies what it needs and does not capture `this`; the service's state is
        // touched only before and after the wait.
        auto built = QtConcurrent::run([entries, work, tmp, texts] { return _build(entries, work, tmp, texts); });
        const QString answer = co_await built;
        QDir(work).removeRecursively();
        // Cleared so that the handlers below do not try to remove the folder again.
        work.clear();

        if (answer != QLatin1String("ok")) {
            _dropUnfinished(QString(), tmp);
            _finish(answer);
            co_return std::nullopt;
        }
        // One rename replaces the old file, so a failure here leaves the old archive whole.
        killPoint("backup.rename");
        std::error_code ec;
        std::filesystem::rename(fsPath(tmp), fsPath(target), ec);
        if (ec)
            throw StateError(QString(L10nService::instance().tr(QStringLiteral("devbakReplaceFailed")))
                                 .replace(QStringLiteral("{error}"), QString::fromStdString(ec.message())));
        // Removed only after the rename. If the process ends in between, the next `load` finds no
        // file under the noted name and just drops the note.
        Preferences::instance().remove(kPendingTmpKey);
        debugLog("BAK", QStringLiteral("create: files=%1 path=%2").arg(entries.size()).arg(target));
        _finish(QStringLiteral("ok"));
        co_return target;
    } catch (const StateError& e) {
        _dropUnfinished(work, tmp);
        _finish(e.message());
    } catch (const std::exception& e) {
        _dropUnfinished(work, tmp);
        _finish(QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

// Reads only the manifest and answers nothing for whatever is not a readable backup of this kind.
// The version is not looked at, so the details of a newer backup can still be shown; `stage` is
// what refuses it.
QCoro::Task<std::optional<QVariantMap>> DeviceBackupService::inspect(QString path) {
    auto read = QtConcurrent::run([path]() -> std::optional<QVariantMap> {
        try {
            const ZipReader zip(path);
            const std::optional<qint64> index = zip.indexOf(QStringLiteral("manifest.json"));
            if (!index) return std::nullopt;
            const QByteArray bytes = zip.read(*index, kMaxManifestBytes);
            QStringDecoder utf8(QStringDecoder::Utf8);
            // The decoder works lazily: naming the type `QString` makes it convert here, and only
            // then does `hasError` below tell something.
            const QString text = utf8(bytes);
            if (utf8.hasError()) return std::nullopt;
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
            if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
            const QJsonObject obj = doc.object();
            if (obj.value(QStringLiteral("kind")).toString() != kKind) return std::nullopt;
            return obj.toVariantMap();
        } catch (...) {
            return std::nullopt;
        }
    });
    const std::optional<QVariantMap> manifest = co_await read;
    co_return manifest;
}

QString DeviceBackupService::pendingDir() const { return QDir(_docs()).filePath(kPendingFolder); }

// A staging that was cut short has no READY and so does not count. A link in place of the folder
// is not accepted either, since its content lies elsewhere.
bool DeviceBackupService::hasPending() const {
    const QFileInfo ready(QDir(pendingDir()).filePath(kReadyName));
    return ready.isFile() && !QFileInfo(pendingDir()).isSymLink();
}

void DeviceBackupService::cancelPending() {
    const QString dir = pendingDir();
    // A dangling link does not exist for `exists`, but it is still in the way and has to go.
    if (!QFileInfo(dir).exists() && !QFileInfo(dir).isSymLink()) return;
    removeTree(dir);
    debugLog("BAK", QStringLiteral("cancel pending"));
    emit changed();
}

void DeviceBackupService::setFreeSpaceProbe(std::function<qint64(const QString&)> probe) {
    freeSpaceProbe() = std::move(probe);
}

// Returns "ok", "busy" or a message for the user; `status` is not changed. Nothing of the user's
// own files is replaced here, the result only waits in the pending folder.
QCoro::Task<QString> DeviceBackupService::stage(QString path) {
    load();
    if (_busy) co_return QStringLiteral("busy");
    _busy = true;
    emit changed();
    QString answer;
    try {
        const QString folder = pendingDir();
        const DeviceBackupTexts texts = DeviceBackupService::texts();
        auto extracted = QtConcurrent::run([path, folder, texts] { return _extract(path, folder, texts); });
        answer = co_await extracted;
    } catch (const std::exception& e) {
        answer = QString::fromUtf8(e.what());
    }
    _busy = false;
    debugLog("BAK", QStringLiteral("stage: answer=") + answer);
    emit changed();
    co_return answer;
}

QString DeviceBackupService::_extract(const QString& path, const QString& folder, const DeviceBackupTexts& texts) {
    // An earlier staged restore is dropped at once, even if the new archive is refused afterwards.
    // This also removes an old READY, which would otherwise vouch for half-written files.
    removeTree(folder);
    if (!QDir().mkpath(folder)) return withPath(texts.writeFailed, folder);
    try {
        const ZipReader zip(path);
        const std::optional<qint64> manifest = zip.indexOf(QStringLiteral("manifest.json"));
        if (!manifest) return QStringLiteral("not a backup");
        // Judged before any entry is written, so a foreign or newer archive costs no disk space.
        if (const std::optional<QString> refused = manifestRefusal(zip.read(*manifest, kMaxManifestBytes), texts)) {
            removeTree(folder);
            return *refused;
        }
        const QDir root(folder);
        // The entries are written below a work folder and take their places only once all are
        // whole and checked, so a cut staging never leaves a torn file under a name of the backup.
        const QString work = root.filePath(kStagingWork);
        // `mkdir` fails if the name already exists, so the work folder is certain to be new and
        // empty.
        if (!QDir().mkdir(work)) throw StateError(withPath(texts.writeFailed, work));
        const QString dataPrefix = QStringLiteral("data/");
        QList<QPair<QString, QString>> databases;   // staged path, path below the documents folder
        // Remembers the folders already made, which spares a `mkpath` for every further file in
        // the same one.
        QSet<QString> made{work};
        SpaceWatch space(folder);
        WritebackStarter writeback;
        for (qint64 i = 0; i < zip.count(); ++i) {
            const ZipEntryInfo info = zip.info(i);
            // Folder entries are passed over because the parents are made from the files' paths;
            // an empty folder in the archive therefore does not come back.
            if (info.directory || !plainFileMode(info.unixMode)) continue;
            const std::optional<QStringList> segments = safeSegments(info.name);
            if (!segments) continue;
            const QString rel = segments->join(QLatin1Char('/'));
            // Only this staging says it is whole: an archive's own READY would say so before the checks and the sync.
            if (rel == kReadyName) continue;
            const QString target = root.filePath(rel);   // where it ends, as messages name it
            const QString staged = work + QLatin1Char('/') + rel;
            // The declared size bounds what is written, so the check before it holds for the entry.
            if (!space.room(info.size)) throw StateError(texts.noSpace);
            const QString parent = QFileInfo(staged).path();
            if (!made.contains(parent)) {
                if (!QDir().mkpath(parent)) throw StateError(withPath(texts.writeFailed, target));
                made.insert(parent);
            }
            // Created new: an existing name (a second entry of the same name, a planted link)
            // fails instead of being replaced or followed.
            FileHandle out(::open(QFile::encodeName(staged).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
            if (out.fd < 0) throw StateError(withPath(texts.writeFailed, target));
            // The declared size is passed as the limit, and each piece goes straight to the file,
            // so a large entry is not held in memory.
            const qint64 written = zip.readInto(i, info.size, [&out](const char* data, qint64 size) {
                return writeAll(out.fd, data, size);
            });
            // Fewer bytes than declared mean a damaged entry, and the whole staging is given up.
            if (written != info.size) throw StateError(withPath(texts.sizeMismatch, info.name));
            if (info.modified.isValid()) {
                const qint64 ms = info.modified.toMSecsSinceEpoch();
                // Set after the last write, which would change the time again. The access time is
                // left alone, and the milliseconds are split: 1,234,567 ms becomes 1234 s and
                // 567,000,000 ns.
                const timespec times[2] = {{0, UTIME_OMIT}, {time_t(ms / 1000), long(ms % 1000) * 1'000'000}};
                ::futimens(out.fd, times);
            }
            writeback.take(std::exchange(out.fd, -1));
            killPoint("restore.stage.entry");
            // Only noted here and checked after the loop, when all files are closed.
            if (rel.startsWith(dataPrefix) && isDatabaseName(segments->last())) databases.append({staged, rel.mid(dataPrefix.size())});
        }
        // Every staged file is closed before SQLite opens one: a close drops the process's locks on the file.
        if (!writeback.finish()) throw StateError(withPath(texts.writeFailed, folder));
        // A database that cannot be read, or that brings along what this program does not make,
        // keeps the whole backup out: nothing is staged.
        for (const auto& [path, rel] : std::as_const(databases)) {
            // In this loop `path` is the staged file and hides the parameter that names the
            // archive. `rel` is without "data/", so it reads like a path below the documents
            // folder, both for the check and in the message.
            const bool workspace = StagedDatabaseCheck::isWorkspaceDatabase(rel);
            const std::optional<lexfile::SchemaFault> fault = StagedDatabaseCheck::check(path, workspace);
            if (!fault) continue;
            throw StateError(databaseRefusal(*fault, rel, texts));
        }
        // Only the top level is renamed, so "data" moves with everything in it in one step. Hidden
        // and system names are listed too, because one left behind would make the `rmdir` below
        // fail.
        for (const QString& name : QDir(work).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            std::error_code ec;
            std::filesystem::rename(fsPath(QDir(work).filePath(name)), fsPath(root.filePath(name)), ec);
            if (ec) throw StateError(withPath(texts.writeFailed, root.filePath(name)));
        }
        // `rmdir` removes only an empty folder, so its success also shows that every entry has
        // been moved.
        if (!QDir(folder).rmdir(kStagingWork)) throw StateError(withPath(texts.writeFailed, work));
        killPoint("restore.stage.placed");
        // READY tells the next start to replace the user's files with these: they are on the disk first.
        if (!syncFileSystemOf(folder)) throw StateError(withPath(texts.writeFailed, folder));
        killPoint("restore.stage.ready");
        // QSaveFile writes to a temporary file and renames it at `commit`, so READY appears with
        // its full content or not at all.
        QSaveFile ready(root.filePath(kReadyName));
        const QByteArray stamp = isoTime(QDateTime::currentDateTime(), 6).toUtf8();
        if (!ready.open(QIODevice::WriteOnly) || ready.write(stamp) != stamp.size() || !ready.commit())
            throw StateError(withPath(texts.writeFailed, root.filePath(kReadyName)));
        return QStringLiteral("ok");
    } catch (const StateError& e) {
        // Leaves no folder behind, so a failed staging cannot be taken for a pending restore.
        removeTree(folder);
        return e.message();
    } catch (const std::exception& e) {
        removeTree(folder);
        // Errors that are not a StateError, such as those raised while reading the archive, get a
        // general text around the technical one.
        return QString(texts.readFailed).replace(QStringLiteral("{error}"), QString::fromUtf8(e.what()));
    }
}

} // namespace zelvora
