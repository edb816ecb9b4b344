/*
 * Keeps the attached research files open under "<folder>/research_db" and stores the list and its
 * switches in hub.json. A start runs _moveTo, _loadSettings and rescan, either in place or in a
 * second hub on a worker whose state _finishStart takes over. Calls that edit the hub finish a
 * pending start first, so that its result cannot overwrite their change, and then save and _bump.
 * _attached sets the order; _files holds the open ones, one per uuid, and _missing the paths not
 * found. Files due for a term fix are opened later, through _joinAfterTermFix.
 */
#include "services/research/research_db_hub.h"

#include "db/database.h"
#include "services/workspace/spirit_fix_db.h"
#include "platform/standard_folders.h"
#include "util/json_text.h"
#include "util/debug_log.h"
#include "util/path_util.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace zelvora {

namespace {

using json = nlohmann::ordered_json;

// hub.json holds a few paths and names; anything far larger is not ours.
constexpr qint64 maxSettingsBytes = 4 * 1024 * 1024;

void logLine(const QString& text) {
    debugLog("RDB", text);
}

QString joined(const QString& folder, const QString& name) {
    return folder + QLatin1Char('/') + name;
}

// Settings may carry paths of another system ("C:\…"): only an absolute path here is looked at.
bool fileThere(const QString& path) {
    const QFileInfo fi(path);
    return fi.isAbsolute() && fi.isFile();
}

// A uuid names a cache folder: it has to be one plain path component.
bool safeComponent(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QChar(u'\0'));
}

// Thrown by the readers below and caught in _loadSettings, which logs the key. The pointer is to a
// string literal, so nobody owns it.
struct BadSettings {
    const char* key;
};

// With `anyValue` an element that is not a string is turned into text; without it, one such
// element discards the whole list by throwing.
QStringList textList(const json& v, const char* key, bool anyValue) {
    if (!v.is_array()) throw BadSettings{key};
    QStringList out;
    for (const json& e : v) {
        if (e.is_string())
            out << JsonText::qstr(e.get<std::string>());
        else if (anyValue)
            out << JsonText::of(e);
        else
            throw BadSettings{key};
    }
    return out;
}

QString stringMember(const json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? JsonText::qstr(it->get<std::string>()) : QString();
}

// Microseconds since the epoch: 12 s and 345678901 ns give 12345678. Where stat is not available
// or fails, the value has only millisecond precision, which is enough to compare with a value made
// the same way.
qint64 modifiedMicros(const QString& path, const QFileInfo& fi) {
#ifdef Q_OS_UNIX
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0)
        return qint64(st.st_mtim.tv_sec) * 1000000 + qint64(st.st_mtim.tv_nsec) / 1000;
#endif
    return fi.lastModified().toMSecsSinceEpoch() * 1000;
}

} // namespace

ResearchDbHub& ResearchDbHub::instance() {
    static ResearchDbHub s;
    return s;
}

ResearchDbHub& researchDbHub() {
    return ResearchDbHub::instance();
}

// True only when the hub now points at a new folder with empty state, which tells the caller to
// load it. A repeated call with the same folder returns false and leaves the open files alone.
bool ResearchDbHub::_moveTo(const QString& folder) {
    if (folder.trimmed().isEmpty() || !QDir::isAbsolutePath(folder)) {
        logLine(QStringLiteral("init refused: folder=\"%1\" is not an absolute path").arg(folder));
        return false;
    }
    const QString candidate = joined(QDir::cleanPath(folder), QStringLiteral("research_db"));
    if (_hubFolder && *_hubFolder == candidate) return false;
    // A pending start is taken over before anything is closed, so that the files its worker opened
    // are closed too. It also has to come before _hubFolder changes, as its log line names the old
    // folder.
    _finishStart();
    _closeAll();
    _reset();
    _hubFolder = candidate;
    return true;
}

// Loads on the calling thread. A folder that cannot be made is only logged, and no exception
// reaches the caller.
void ResearchDbHub::init(const QString& folder) {
    try {
        if (!_moveTo(folder)) return;
        const QString dir = *_hubFolder;
        if (!QDir().mkpath(dir)) logLine(QStringLiteral("hub folder not created: dir=%1").arg(dir));
        _loadSettings();
        logLine(QStringLiteral("init: dir=%1 attached=%2").arg(dir).arg(_attached.size()));
        rescan();
    } catch (const std::exception& e) {
        logLine(QStringLiteral("init failed: error=%1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        logLine(QStringLiteral("init failed"));
    }
}

void ResearchDbHub::initInBackground(const QString& folder) {
    if (!_moveTo(folder)) return;
    QThread* const home = thread();
    // A hub of its own on the worker does the start as init would; nothing of this one is touched
    // there. It and its connections then belong to this hub's thread, where they are taken over.
    _starting = QtConcurrent::run([folder, home] {
        std::shared_ptr<ResearchDbHub> worker(new ResearchDbHub);
        worker->init(folder);
        // The handles and the hub are handed over from the worker, because a QObject can only be
        // pushed to another thread by the thread it lives in.
        for (const RdbFile& f : std::as_const(worker->_files))
            f.handle->moveToThread(home);
        worker->moveToThread(home);
        return worker;
    });
    _startPending = true;
    // With starts 1 and 2 in flight, the continuation of 1 finds _startNumber at 2 and does
    // nothing.
    const qint64 number = ++_startNumber;
    // Only for the start it belongs to: a later one may be running by the time this arrives.
    _starting.then(this, [this, number](const std::shared_ptr<ResearchDbHub>&) {
        if (number == _startNumber) _finishStart();
    });
}

// Runs either from the continuation or earlier, from a call that needs the state now; in that case
// it blocks until the worker is done. The second of the two finds the flag cleared and returns.
void ResearchDbHub::_finishStart() {
    if (!_startPending) return;
    // Cleared before the rest, so that a listener of changed() which calls back into the hub does
    // not enter here again.
    _startPending = false;
    _starting.waitForFinished();
    const std::shared_ptr<ResearchDbHub> worker = _starting.result();
    _starting = {};
    _files = std::move(worker->_files);
    _attached = std::move(worker->_attached);
    _missing = std::move(worker->_missing);
    _off = std::move(worker->_off);
    _enabled = worker->_enabled;
    _writeTo = std::move(worker->_writeTo);
    _ids = std::move(worker->_ids);
    _names = std::move(worker->_names);
    // The worker's hub only collected these paths, as _startTermFixes does nothing outside the UI
    // thread. They are started from here.
    _fixDue = std::move(worker->_fixDue);
    _startTermFixes();
    logLine(QStringLiteral("started: dir=%1 open=%2 missing=%3").arg(*_hubFolder).arg(_files.size()).arg(_missing.size()));
    _bump();
}

// Back to the state of a hub without hub.json: switched on, with no file off. The open files are
// not touched, so _closeAll has to run first.
void ResearchDbHub::_reset() {
    _off.clear();
    _enabled = true;
    _writeTo.reset();
    _attached.clear();
    _missing.clear();
    _ids.clear();
    _names.clear();
}

// Expects the defaults of _reset, which remain when the file is absent, unreadable, too large or
// not a JSON object.
void ResearchDbHub::_loadSettings() {
    const QString path = joined(*_hubFolder, QStringLiteral("hub.json"));
    QFile file(path);
    if (!file.exists()) return;
    if (!file.open(QIODevice::ReadOnly)) {
        logLine(QStringLiteral("settings unreadable: file=%1").arg(path));
        return;
    }
    if (file.size() > maxSettingsBytes) {
        logLine(QStringLiteral("settings ignored: file=%1 bytes=%2").arg(path).arg(file.size()));
        return;
    }
    // The read is capped as well, so a file that grows after the size check still cannot bring in
    // more than the limit.
    const json j = JsonText::parse(QString::fromUtf8(file.read(maxSettingsBytes)));
    if (!j.is_object()) {
        logLine(QStringLiteral("settings malformed: file=%1").arg(path));
        return;
    }
    // Items are taken in this order; the first bad one ends the reading and the rest keep defaults.
    try {
        if (const auto it = j.find("off"); it != j.end()) {
            // Collected in a local list and assigned when complete, so a bad list leaves the
            // default and not a part of it. Repeated uuids are dropped.
            QStringList off;
            for (const QString& u : textList(*it, "off", true))
                if (!off.contains(u)) off << u;
            _off = off;
        }
        if (const auto it = j.find("writeTo"); it != j.end() && !it->is_null()) {
            if (!it->is_string()) throw BadSettings{"writeTo"};
            _writeTo = JsonText::qstr(it->get<std::string>());
        }
        // Only a literal false switches the hub off; any other value is passed over without ending
        // the reading.
        if (const auto it = j.find("enabled"); it != j.end() && it->is_boolean() && !it->get<bool>())
            _enabled = false;
        if (const auto it = j.find("attached"); it != j.end()) _attached = textList(*it, "attached", false);
        // If one value in "ids" is not a string, "off", "writeTo", "enabled" and "attached" have
        // already been taken, while ids and names both stay empty.
        if (const auto it = j.find("ids"); it != j.end()) {
            if (!it->is_object()) throw BadSettings{"ids"};
            InsertionOrderedMap<QString> ids;
            for (const auto& [p, u] : it->items()) {
                if (!u.is_string()) throw BadSettings{"ids"};
                ids.insert(JsonText::qstr(p), JsonText::qstr(u.get<std::string>()));
            }
            _ids = ids;
        }
        if (const auto it = j.find("names"); it != j.end()) {
            if (!it->is_object()) throw BadSettings{"names"};
            InsertionOrderedMap<RdbNames> names;
            for (const auto& [u, n] : it->items()) {
                // A bad entry costs only itself here, unlike in "ids".
                if (!n.is_object()) continue;
                names.insert(JsonText::qstr(u), RdbNames{stringMember(n, "ko"), stringMember(n, "en")});
            }
            _names = names;
        }
    } catch (const BadSettings& bad) {
        logLine(QStringLiteral("settings malformed: file=%1 key=%2").arg(path, QString::fromLatin1(bad.key)));
    }
}

// Writes the whole file from the members, so any key not listed here is lost at the next save.
// "names" and "writeTo" are left out when there is nothing to store.
void ResearchDbHub::_saveSettings() {
    if (!_hubFolder) return;
    json j = json::object();
    j["enabled"] = _enabled;
    j["off"] = json::array();
    for (const QString& u : std::as_const(_off))
        j["off"].push_back(u.toStdString());
    j["attached"] = json::array();
    for (const QString& p : std::as_const(_attached))
        j["attached"].push_back(p.toStdString());
    j["ids"] = json::object();
    for (const QString& p : _ids.keys())
        j["ids"][p.toStdString()] = _ids.value(p).toStdString();
    if (!_names.isEmpty()) {
        j["names"] = json::object();
        for (const QString& u : _names.keys()) {
            const RdbNames n = _names.value(u);
            json entry = json::object();
            entry["ko"] = n.ko.toStdString();
            entry["en"] = n.en.toStdString();
            j["names"][u.toStdString()] = entry;
        }
    }
    if (_writeTo) j["writeTo"] = _writeTo->toStdString();
    // QSaveFile replaces hub.json only at commit, so a failed write leaves the previous settings
    // in place.
    QSaveFile file(joined(*_hubFolder, QStringLiteral("hub.json")));
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(JsonText::dump(j).toUtf8());
    if (!file.commit()) logLine(QStringLiteral("settings not saved: dir=%1").arg(*_hubFolder));
}

// The counters go up before the signal, so a listener already sees the new generation, which is
// also the first part of dataStamp.
void ResearchDbHub::_bump() {
    ++_generation;
    ++_changeCounter;
    Q_EMIT changed();
}

void ResearchDbHub::_closeAll() {
    for (const RdbFile& f : std::as_const(_files))
        closeRdbFile(f);
    _files.clear();
}

// Only files inside the hub folder are opened for writing; a file attached from elsewhere is
// read-only.
bool ResearchDbHub::_writableAt(const QString& path) const {
    return _hubFolder && isInsideFolder(path, *_hubFolder);
}

// The caller has to put the opened file into _files or close it with closeRdbFile.
std::optional<RdbFile> ResearchDbHub::_open(const QString& path) {
    const bool writable = _writableAt(path);
    QString error;
    std::optional<RdbFile> file = openRdbFile(path, writable, &error);
    if (!file) {
        logLine(QStringLiteral("open failed: path=%1 error=%2").arg(path, error.simplified()));
        return std::nullopt;
    }
    if (!writable) logLine(QStringLiteral("read-only: path=%1 (outside the hub folder)").arg(path));
    return file;
}

// Looks for a moved or renamed file by opening candidates and comparing their uuid, first in the
// hub folder and then in the folder the old path names. A path that is not absolute on this system
// leaves the hub folder only. Entries come sorted by name, so the first match is the same on each
// run.
std::optional<QString> ResearchDbHub::_relinkByUuid(const QString& path, const QString& uuid) {
    QStringList folders{*_hubFolder};
    const QFileInfo old(path);
    if (old.isAbsolute()) {
        const QString held = QDir::cleanPath(old.absolutePath());
        if (!folders.contains(held)) folders << held;
    }
    for (const QString& folder : std::as_const(folders)) {
        const QDir dir(folder);
        if (!dir.exists()) continue;
        const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
        for (const QFileInfo& entry : entries) {
            const QString candidate = joined(folder, entry.fileName());
            if (!candidate.endsWith(QLatin1String(".qrvr")) && !candidate.endsWith(QLatin1String(".qrvi")))
                continue;
            // A path that is already attached belongs to another entry; taking it would list one
            // file twice.
            if (_attached.contains(candidate)) continue;
            const std::optional<RdbFile> file = _open(candidate);
            if (!file) continue;
            const QString found = file->uuid();
            // Opened only to learn its uuid. The caller gets the path and opens it again.
            closeRdbFile(*file);
            if (found == uuid) return candidate;
        }
    }
    return std::nullopt;
}

// Closes every file and opens the attached ones again in order, so handles obtained before the
// call must be fetched anew. Paths that no longer lead to a file are first looked up by name in
// the hub folder, then by uuid, and the new path replaces the old one in the same position.
void ResearchDbHub::rescan() {
    if (!_hubFolder) return;
    _finishStart();
    _closeAll();
    _missing.clear();
    bool changed = false;
    for (qsizetype i = 0; i < _attached.size(); ++i) {
        QString p = _attached[i];
        if (!fileThere(p)) {
            std::optional<QString> q;
            const QString name = rdbLastComponent(p);
            const QString byName = joined(*_hubFolder, name);
            // For example, "/old/place/a.qrvr" becomes "<hub folder>/a.qrvr" when that file
            // exists. A name already in the attached list is not taken a second time.
            if (safeComponent(name) && byName != p && fileThere(byName) && !_attached.contains(byName)) {
                if (_ids.contains(p)) {
                    const QString u = _ids.value(p);
                    _ids.remove(p);
                    _ids.insert(byName, u);
                }
                q = byName;
            } else if (_ids.contains(p)) {
                const QString u = _ids.value(p);
                q = _relinkByUuid(p, u);
                if (q) {
                    _ids.remove(p);
                    _ids.insert(*q, u);
                }
            }
            if (!q) {
                logLine(QStringLiteral("missing: path=%1").arg(p));
                // The path stays in _attached as well, so the file is picked up again once it is
                // back, and checkFiles watches _missing for that.
                _missing << p;
                continue;
            }
            logLine(QStringLiteral("relinked: from=%1 to=%2").arg(p, *q));
            if (_writeTo && *_writeTo == p) _writeTo = *q;
            _attached[i] = *q;
            changed = true;
            p = *q;
        }
        // Its migration holds the file's write lock; it joins when the worker is done.
        if (_fixRunning.contains(p)) continue;
        std::optional<RdbFile> file = _open(p);
        if (!file) continue;
        // A file due for its term fix is closed and queued, since the worker needs it to itself.
        // Once tried, it is opened as it is even if it still reports the fix as due; otherwise it
        // would be queued without end.
        if (file->termFixDue && !_fixTried.contains(p)) {
            closeRdbFile(*file);
            if (!_fixDue.contains(p)) _fixDue << p;
            continue;
        }
        const QString uuid = file->uuid();
        const bool twice = std::any_of(_files.cbegin(), _files.cend(),
                                       [&uuid](const RdbFile& f) { return f.uuid() == uuid; });
        // The first copy in attached order is the one in use. The second stays attached and gets
        // its turn at a later rescan if the first is gone.
        if (twice) {
            logLine(QStringLiteral("second copy left closed: path=%1 uuid=%2").arg(p, uuid));
            closeRdbFile(*file);
            continue;
        }
        _files << *file;
    }
    if (changed) _saveSettings();
    _startTermFixes();
    _bump();
}

void ResearchDbHub::_startTermFixes() {
    // A start's own hub on its worker hands the list over; the hub of the UI thread runs it.
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || thread() != app->thread() || QThread::currentThread() != thread()) return;
    // The list is emptied as it is taken, so a call made while the fixes run does not start them
    // again.
    const QStringList due = std::exchange(_fixDue, {});
    for (const QString& path : due) {
        if (_fixRunning.contains(path)) continue;
        _fixRunning.insert(path);
        _fixTried.insert(path);
        logLine(QStringLiteral("term fix on a worker: path=%1").arg(path));
        // The continuation has this hub as its context, so it runs on the hub's thread and may
        // change the members without a lock.
        QtConcurrent::run([path] { return spiritFixFile(path); }).then(this, [this, path](int changed) {
            _fixRunning.remove(path);
            logLine(QStringLiteral("term fix done: path=%1 cells=%2").arg(path).arg(changed));
            _joinAfterTermFix(path);
        });
    }
}

// The hub may have moved or the file may have been detached while the worker ran, so everything is
// checked again before opening.
void ResearchDbHub::_joinAfterTermFix(const QString& path) {
    if (!_hubFolder || !_attached.contains(path)) return;
    if (std::any_of(_files.cbegin(), _files.cend(), [&path](const RdbFile& f) { return f.path == path; })) return;
    std::optional<RdbFile> file = _open(path);
    if (!file) return;
    const QString uuid = file->uuid();
    if (std::any_of(_files.cbegin(), _files.cend(), [&uuid](const RdbFile& f) { return f.uuid() == uuid; })) {
        logLine(QStringLiteral("second copy left closed: path=%1 uuid=%2").arg(path, uuid));
        closeRdbFile(*file);
        return;
    }
    // In the order of the attached list, as a rescan would have put it.
    const qsizetype rank = _attached.indexOf(path);
    qsizetype at = 0;
    // With three files attached and the first and third open, the second has rank 1: the loop
    // passes the first (0) and stops at the third (2), so it is inserted at 1.
    while (at < _files.size() && _attached.indexOf(_files.at(at).path) < rank)
        ++at;
    _files.insert(at, *file);
    _bump();
}

// True when a rescan was made. Only the coming and going of files is noticed here; changed
// contents show in dataStamp.
bool ResearchDbHub::checkFiles() {
    // A start still running is looking at the files now; its changed() follows.
    if (!_hubFolder || _startPending) return false;
    const bool vanished = std::any_of(_files.cbegin(), _files.cend(),
                                      [](const RdbFile& f) { return !QFileInfo::exists(f.path); });
    const bool back = std::any_of(_missing.cbegin(), _missing.cend(), &fileThere);
    if (!vanished && !back) return false;
    rescan();
    return true;
}

// The research file itself stays on disk, and so does a custom name kept under its uuid; what goes
// is the attachment, the off mark and the cache folder named after the uuid.
void ResearchDbHub::detach(const QString& uuid) {
    _finishStart();
    const auto it =
        std::find_if(_files.begin(), _files.end(), [&uuid](const RdbFile& f) { return f.uuid() == uuid; });
    if (it == _files.end()) return;
    // A copy, because the path is still needed after erase has ended the iterator's validity.
    const RdbFile file = *it;
    closeRdbFile(file);
    _files.erase(it);
    _attached.removeOne(file.path);
    _off.removeAll(uuid);
    const QString cache = joined(*_hubFolder, QStringLiteral(".cache"));
    const QString own = joined(cache, uuid);
    const QFileInfo ownInfo(own);
    if (ownInfo.exists()) {
        // The uuid comes from the file: it must not lead out of the cache folder.
        if (safeComponent(uuid) && ownInfo.isDir() && !ownInfo.isSymLink() && isInsideFolder(own, cache))
            QDir(own).removeRecursively();
        else
            logLine(QStringLiteral("cache left alone: uuid=%1").arg(uuid));
    }
    _saveSettings();
    _bump();
}

// The file stays open either way; onFiles leaves out those listed here. As only the off ones are
// listed, a newly attached file starts out on.
void ResearchDbHub::setOn(const QString& uuid, bool on) {
    if (!_hubFolder) return;
    _finishStart();
    if (on)
        _off.removeAll(uuid);
    else if (!_off.contains(uuid))
        _off << uuid;
    _saveSettings();
    _bump();
}

void ResearchDbHub::setEnabled(bool on) {
    if (!_hubFolder) return;
    _finishStart();
    _enabled = on;
    _saveSettings();
    _bump();
}

// Meant for a path that rescan reported missing. It closes nothing, so an open file given here
// would stay in _files until the next rescan.
void ResearchDbHub::forgetMissing(const QString& path) {
    if (!_hubFolder) return;
    _finishStart();
    _attached.removeOne(path);
    _missing.removeOne(path);
    _ids.remove(path);
    _saveSettings();
    _bump();
}

// A blank name in the wanted language falls back to the other one; with both blank there is no
// custom name.
std::optional<QString> ResearchDbHub::customName(const RdbFile& file, bool korean) const {
    const QString uuid = file.uuid();
    if (!_names.contains(uuid)) return std::nullopt;
    const RdbNames n = _names.value(uuid);
    QString name = (korean ? n.ko : n.en).trimmed();
    if (name.isEmpty()) name = (korean ? n.en : n.ko).trimmed();
    if (name.isEmpty()) return std::nullopt;
    return name;
}

void ResearchDbHub::setCustomName(const RdbFile& file, const QString& ko, const QString& en) {
    if (!_hubFolder) return;
    _finishStart();
    const QString k = ko.trimmed();
    const QString e = en.trimmed();
    // Two blank names remove the entry, so that customName gives none again.
    if (!k.isEmpty() || !e.isEmpty())
        _names.insert(file.uuid(), RdbNames{k, e});
    else
        _names.remove(file.uuid());
    _saveSettings();
    _bump();
}

bool ResearchDbHub::isAppCopy(const RdbFile& file) const {
    // With the separator, so "research_db2" is not taken for the hub folder.
    return _hubFolder && file.path.startsWith(*_hubFolder + QLatin1Char('/'));
}

// Two equal stamps mean that neither the hub nor the research files in use have visibly changed.
// Generation 5, enabled, nothing off and one file of 4096 bytes give "5|true||4096:<micros>;".
QString ResearchDbHub::dataStamp() const {
    QString stamp = QString::number(_generation) + QLatin1Char('|') +
                    (_enabled ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char('|') +
                    _off.join(QLatin1Char(',')) + QLatin1Char('|');
    for (const RdbFile& f : onFiles()) {
        if (!f.isResearch()) continue;
        // In WAL mode SQLite first writes changes to the "-wal" file, so the main file alone could
        // look unchanged after a commit.
        for (const QString& p : {f.path, f.path + QStringLiteral("-wal")}) {
            const QFileInfo fi(p);
            if (!fi.exists()) continue;
            stamp += QString::number(fi.size()) + QLatin1Char(':') + QString::number(modifiedMicros(p, fi)) +
                     QLatin1Char(';');
        }
    }
    return stamp;
}

// Ignores the main switch _enabled; hasResearch is what takes it into account. The order is that
// of _files.
QList<RdbFile> ResearchDbHub::onFiles() const {
    QList<RdbFile> out;
    for (const RdbFile& f : _files)
        if (!_off.contains(f.uuid())) out << f;
    return out;
}

bool ResearchDbHub::hasResearch() const {
    if (!_enabled) return false;
    const QList<RdbFile> on = onFiles();
    return std::any_of(on.cbegin(), on.cend(), [](const RdbFile& f) { return f.isResearch(); });
}

// One missing file makes this false, even when other research files are open and on.
bool ResearchDbHub::linked() const {
    return hasResearch() && _missing.isEmpty();
}

bool ResearchDbHub::koreaOn() const {
    if (!hasResearch()) return false;
    const QList<RdbFile> on = onFiles();
    // Any one of the three signs is enough. The path test is case-sensitive and covers the folders
    // too, not just the file name.
    return std::any_of(on.cbegin(), on.cend(), [](const RdbFile& f) {
        return f.isResearch() &&
               (f.kind() == QLatin1String("korea") || f.path.contains(QLatin1String("Korea")) ||
                f.nameKo().contains(QStringLiteral("한국")));
    });
}

// Copies the file into the hub folder, attaches the copy and returns it as opened by rescan. When
// a file with the same uuid is open, only a higher version replaces it: against an open version 3,
// an incoming 3 is closed and the open file returned, while a 4 goes on. The replaced file is not
// deleted.
std::optional<RdbFile> ResearchDbHub::importFile(const QString& path) {
    if (!_hubFolder) return std::nullopt;
    _finishStart();
    const QString source = QFileInfo(path).absoluteFilePath();
    QString error;
    const std::optional<RdbFile> incoming = openRdbFile(source, false, &error);
    if (!incoming) {
        logLine(QStringLiteral("import refused: file=%1 error=%2").arg(rdbLastComponent(source), error.simplified()));
        return std::nullopt;
    }
    const QString uuid = incoming->uuid();
    const qint64 version = incoming->version();
    std::optional<QString> replaced;
    for (const RdbFile& f : std::as_const(_files)) {
        if (f.uuid() != uuid) continue;
        if (version <= f.version()) {
            closeRdbFile(*incoming);
            logLine(QStringLiteral("import kept: uuid=%1 version=%2").arg(uuid).arg(f.version()));
            return f;
        }
        replaced = f.path;
    }
    // A copy of our own in the hub folder: the shared file may be temporary or read-only.
    QString name = StandardFolders::safeFolderName(rdbLastComponent(source));
    // A leading dot would make a hidden name and could meet ".cache", so such names get the fixed
    // one.
    if (name.isEmpty() || name.startsWith(QLatin1Char('.'))) name = QStringLiteral("research.qrvr");
    const QFileInfo nameInfo(name);
    const QString stem = nameInfo.completeBaseName();
    const QString suffix = nameInfo.suffix().isEmpty() ? QString() : QLatin1Char('.') + nameInfo.suffix();
    QString target = joined(*_hubFolder, name);
    // A taken name gets a number before its suffix: "korea.v2.qrvr" becomes "korea.v2-2.qrvr", and
    // so on up to "-999", after which the import gives up.
    for (int n = 2; QFileInfo::exists(target); ++n) {
        if (n > 999) {
            closeRdbFile(*incoming);
            return std::nullopt;
        }
        target = joined(*_hubFolder, QStringLiteral("%1-%2%3").arg(stem).arg(n).arg(suffix));
    }
    const QString part = target + QStringLiteral(".part");
    // VACUUM INTO refuses a target that already has content, so a leftover from an interrupted
    // import has to go first.
    QFile::remove(part);
    try {
        // Writes one complete database file, including what the source still holds in its "-wal"
        // file. The ".part" ending keeps _relinkByUuid from taking an unfinished copy for a
        // research file.
        incoming->handle->exec(QStringLiteral("VACUUM INTO ?"), {part});
    } catch (const std::exception& e) {
        closeRdbFile(*incoming);
        QFile::remove(part);
        logLine(QStringLiteral("import copy failed: error=%1").arg(QString::fromUtf8(e.what())));
        return std::nullopt;
    }
    closeRdbFile(*incoming);
    if (!QFile::rename(part, target)) {
        QFile::remove(part);
        return std::nullopt;
    }
    if (replaced) {
        // The new copy takes the old one's place in the list, which keeps the order of the files,
        // and remains the write target if the old one was.
        const qsizetype at = _attached.indexOf(*replaced);
        if (at >= 0) _attached[at] = target;
        if (_writeTo && *_writeTo == *replaced) _writeTo = target;
        _ids.remove(*replaced);
    } else {
        _attached << target;
    }
    _ids.insert(target, uuid);
    _saveSettings();
    rescan();
    // None is returned if the rescan did not leave the copy open, for example while its term fix
    // is due. It is attached all the same and joins when the fix is done.
    for (const RdbFile& f : std::as_const(_files))
        if (f.path == target) {
            logLine(QStringLiteral("imported: file=%1 uuid=%2").arg(target, uuid));
            return f;
        }
    return std::nullopt;
}

} // namespace zelvora
