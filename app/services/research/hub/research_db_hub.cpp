/*
 * Keeps the attached research databases open and carries cards, media and settings between them,
 * the screens and other devices. hub.json holds the attached paths; rescan turns them into the
 * open connections of `_files`, on which the other methods work. The hub's state belongs to its
 * own thread: starts, checks, copies, merges and long reads run on workers and hand back their
 * results through futures. A coroutine compares `_epoch` after a wait, because the hub may have
 * moved to another folder meanwhile. Saves that arrive during a merge are queued and run when the
 * last merge ends.
 */
#include "services/research/hub/research_db_hub.h"

#include "db/database.h"
#include "db/outside_database.h"
#include "db/sqlite_text.h"
#include "models/table_def.h"
#include "services/library/media_file_kinds.h"
#include "services/research/hub/raw_statement.h"
#include "services/research/tavir_i18n.h"
#include "services/settings/l10n_service.h"
#include "services/sync/adapters/item_sync.h"
#include "services/workspace/spirit_fix_db.h"
#include "platform/standard_folders.h"
#include "util/json_text.h"
#include "util/json_writer.h"
#include "util/debug_log.h"
#include "util/path_util.h"
#include "util/kill_point.h"
#include "util/iso_time.h"
#include "util/when_finished.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QSaveFile>
#include <QScopeGuard>
#include <QThread>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <mutex>
#include <sqlite3.h>
#include <stdexcept>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace zelvora {

// The stop of one merge on a worker. `stopped` is read and written under `mutex`, which the
// worker holds across its commit; `raised` lets the worker look often without the lock.
struct MergeStop {
    // The database merged into; detach stops the merges that carry its uuid and leaves others
    // running.
    QString uuid;
    // The worker's run; set and read on the hub's thread only.
    QFuture<bool> run;
    std::mutex mutex;
    bool stopped = false;
    std::atomic<bool> raised{false};
    void raise();
};

namespace {

using json = nlohmann::ordered_json;

// How far another device's clock may run ahead of this one's.
constexpr qint64 maxClockAheadMs = 24LL * 3600 * 1000;
// Page cache (KiB) of a file while remote edits are applied to it.
constexpr int applyCacheKiB = 64 * 1024;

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
    // The absolute test comes first, since a relative path would otherwise be looked up from the
    // current working directory.
    const QFileInfo fi(path);
    return fi.isAbsolute() && fi.isFile();
}

// Thrown by the settings readers to end the reading at a bad item. `key` points at a string
// literal, so it is still valid when the catch logs it.
struct BadSettings {
    const char* key;
};

// With `anyValue`, an entry that is not a string is kept as its JSON text, as "off" allows.
// Without it one such entry refuses the whole list, as for "attached".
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

// A missing member and one of another type both give a null string, which customName then treats
// as a blank name.
QString stringMember(const json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? JsonText::qstr(it->get<std::string>()) : QString();
}

// The file's modification time in microseconds since 1970. stat keeps what lies below a
// millisecond, so two writes within one millisecond can still give different stamps: 5 s and
// 1234567 ns become 5001234. Elsewhere, or when stat fails, the value is whole milliseconds times
// 1000.
qint64 modifiedMicros(const QString& path, const QFileInfo& fi) {
#ifdef Q_OS_UNIX
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0)
        return qint64(st.st_mtim.tv_sec) * 1000000 + qint64(st.st_mtim.tv_nsec) / 1000;
#endif
    return fi.lastModified().toMSecsSinceEpoch() * 1000;
}

} // namespace

// The one hub the app shares. initInBackground makes a second, short-lived hub on a worker, which
// is not reached through here.
ResearchDbHub& ResearchDbHub::instance() {
    static ResearchDbHub s;
    return s;
}

ResearchDbHub& researchDbHub() {
    return ResearchDbHub::instance();
}

// Leaves the present folder for "<folder>/research_db"; false when the path is refused or is
// already the hub's, and the callers then do nothing more. The order matters: a start still
// running is taken over first, merges are stopped, waiting saves are written while their files are
// open, and only then are the files closed and the state emptied.
bool ResearchDbHub::_moveTo(const QString& folder) {
    if (folder.trimmed().isEmpty() || !QDir::isAbsolutePath(folder)) {
        logLine(QStringLiteral("init refused: folder=\"%1\" is not an absolute path").arg(folder));
        return false;
    }
    const QString candidate = joined(QDir::cleanPath(folder), QStringLiteral("research_db"));
    if (_hubFolder && *_hubFolder == candidate) return false;
    _finishStart();
    // raise() takes the lock a worker holds across its commit, so this waits for a commit already
    // under way and its merge stays done.
    for (const std::shared_ptr<MergeStop>& merge : std::as_const(_merging))
        merge->raise();
    if (!_queuedSaves.empty()) {
        // The saves belong to the files being left: once the stopped merges have let go of their
        // locks (at their next look at the stop), they are made there before those files close.
        for (const std::shared_ptr<MergeStop>& merge : std::as_const(_merging))
            merge->run.waitForFinished();
        // Called directly, not through saveDocMap: the stopped merges are still listed in
        // `_merging` until their coroutines resume, and saveDocMap would only queue the saves
        // again.
        _runQueuedSaves();
    }
    _closeAll();
    _reset();
    _docMap.clear();
    _media.clear();
    _nameTable.clear();
    // Coroutines that are waiting hold the old number and drop their results when they see the new
    // one.
    ++_epoch;
    _hubFolder = candidate;
    return true;
}

// Like a move, but to no folder at all: saves still waiting are dropped instead of written, and
// the records of due and tried term fixes go too, so the next test's files are fixed afresh.
void ResearchDbHub::resetForTests() {
    _finishStart();
    for (const std::shared_ptr<MergeStop>& merge : std::as_const(_merging))
        merge->raise();
    _queuedSaves.clear();
    _closeAll();
    _reset();
    _docMap.clear();
    _media.clear();
    _nameTable.clear();
    _fixDue.clear();
    _fixTried.clear();
    ++_epoch;
    _hubFolder.reset();
    _bump();
}

// The start on the calling thread: on return the files are open, except those left to a worker for
// their term fix. A folder the hub already uses is not scanned again.
void ResearchDbHub::init(const QString& folder) {
    _registerApplier();
    _installNames();
    _start(folder);
}

void ResearchDbHub::_registerApplier() {
    // Every start renews it, so a pass follows each one.
    ItemSync::registerApplier(QStringLiteral("rdb"), [] { return ResearchDbHub::instance()._applyRemote(); });
}

void ResearchDbHub::_installNames() {
    // A callback is registered, not a finished table, so the names come from the files that are
    // switched on when it is asked.
    setTavirNameEnSource([] { return ResearchDbHub::instance().nameEn(); });
}

QCoro::Task<> ResearchDbHub::_applyRemote() {
    co_await rsy2Apply();
}

// "user-5" becomes "syncmap:rdb:user-5". Applying and publishing both build their key here; with
// different keys a device would no longer find what the others publish.
QString ResearchDbHub::rsy2Key(const QString& uuid) {
    return QStringLiteral("syncmap:rdb:") + uuid;
}

// Applies the stored items of other devices to each open, writable research file and gives the
// number applied. It goes through `_files`, not onFiles, so a database that is switched off is
// kept up to date as well.
QCoro::Task<int> ResearchDbHub::rsy2Apply() {
    if (!_hubFolder) co_return 0;
    _finishStart();
    int count = 0;
    QStringList wanted;
    const QList<RdbFile> files = _files;
    for (const RdbFile& f : files) {
        if (!f.isResearch()) continue;
        const json items = ItemSync::read(rsy2Key(f.uuid()));
        if (items.empty()) continue;
        if (!f.writable) {
            logLine(QStringLiteral("remote edits not applied: path=%1 (read-only)").arg(f.path));
            continue;
        }
        count += _applyItems(f, items, wanted);
    }
    if (count > 0) {
        logLine(QStringLiteral("remote edits applied: items=%1").arg(count));
        _bump();
        _bumpRemote();
    }
    if (!wanted.isEmpty()) {
        try {
            // The edits are committed by now, so a failure to queue their media is logged and does
            // not change the count.
            MediaSync::wantRs(wanted);
        } catch (const std::exception& e) {
            logLine(QStringLiteral("media not queued: error=%1").arg(QString::fromUtf8(e.what())));
        }
    }
    co_return count;
}

// Takes over the items newer than the file's marks and gives how many were applied. A first pass
// over `items` picks them without touching the cards; a second writes them in one transaction. The
// marks are saved inside that transaction, so a rollback takes them back together with the cards.
// The media refs reach `wanted` only after the commit.
int ResearchDbHub::_applyItems(const RdbFile& file, const json& items, QStringList& wanted) {
    Database& db = *file.handle;
    QMap<QString, qint64> marks = _rsyApplied(file);
    const QString now = isoLocalNow(3);
    const QString author = QStringLiteral("sync");
    // A stamp far ahead of this clock would outrank every later edit of the card for good.
    const qint64 latest = nowMs() + maxClockAheadMs;
    QStringList applied;
    QStringList refs;
    // The items to take, in the map's order; the rows of their cards are looked up together.
    struct Take {
        QString key;
        QString id;
        bool event;
        bool tombstone;
        // Points into `items`, which the caller keeps until this method returns.
        const json* card;
        qint64 ts;
    };
    std::vector<Take> takes;
    QStringList eventIds;
    QStringList storyIds;
    for (const auto& [name, item] : items.items()) {
        const QString key = JsonText::qstr(name);
        const json* stamp = JsonText::member(item, "ts");
        const qint64 ts = stamp ? JsonText::saturatedInt(*stamp).value_or(0) : 0;
        // An item without a usable stamp has ts 0 and a key never seen has mark 0, so 0 >= 0
        // passes it over. The same test keeps an item from being applied twice at the same stamp.
        if (marks.value(key, 0) >= ts) continue;
        // A refused item gets no mark, so later passes look at it again. One stamped 25 hours
        // ahead is refused now and can be taken once an hour has gone by.
        if (ts > latest) {
            logLine(QStringLiteral("remote item refused: key=%1 ts=%2 (ahead of this clock)").arg(key).arg(ts));
            continue;
        }
        const bool event = key.startsWith(QLatin1String("e:"));
        // Keys are "e:<id>" for events and "s:<id>" for stories; one under three characters has no
        // id. "e:12" is the event "12".
        if (key.size() < 3 || (!event && !key.startsWith(QLatin1String("s:")))) continue;
        const json* del = JsonText::member(item, "del");
        const bool tombstone = del && del->is_boolean() && del->get<bool>();
        const json* card = JsonText::member(item, "json");
        if (!tombstone && (!card || !card->is_object())) {
            logLine(QStringLiteral("remote item skipped: key=%1 (no card)").arg(key));
            continue;
        }
        const Take& t = takes.emplace_back(Take{key, key.mid(2), event, tombstone, card, ts});
        // Only cards need their present rows; a tombstone is carried out by id alone.
        if (!tombstone) (event ? eventIds : storyIds) << t.id;
    }
    if (takes.empty()) return 0;
    // Thousands of cards overflow the connection's small page cache, which then writes pages out
    // in the middle of the transaction and again at its end: a wider cache for this run only.
    std::optional<qint64> cache;
    try {
        // The old size is read before it is changed. When the reading fails, `cache` stays empty
        // and the guard below restores nothing. SQLite takes a negative size as KiB and a positive
        // one as pages, so the value goes back exactly as it was read.
        cache = db.scalar(QStringLiteral("PRAGMA cache_size")).toLongLong();
        db.exec(QStringLiteral("PRAGMA cache_size = -%1").arg(applyCacheKiB));
    } catch (const std::exception&) {
    }
    const auto restoreCache = qScopeGuard([&db, &cache] {
        try {
            if (cache) db.exec(QStringLiteral("PRAGMA cache_size = %1").arg(*cache));
        } catch (const std::exception&) {
        }
    });
    try {
        db.transaction([&] {
            CardWriter writer(db);
            // Read inside the transaction, so the rows are those that the writes below meet.
            QHash<QString, CardRow> eventRows = ResearchDocMap::cardRows(db, true, eventIds);
            QHash<QString, CardRow> storyRows = ResearchDocMap::cardRows(db, false, storyIds);
            for (const Take& t : takes) {
                // One failing card is logged and left without a mark, so a later pass tries it
                // again while the other cards of this run go ahead.
                try {
                    if (t.tombstone) {
                        ResearchDocMap::markDeleted(db, t.event, t.id, now, author);
                    } else {
                        QHash<QString, CardRow>& rows = t.event ? eventRows : storyRows;
                        const auto found = rows.constFind(t.id);
                        const std::optional<CardRow> row =
                            found != rows.constEnd() ? std::optional<CardRow>(*found) : std::nullopt;
                        // Another device's own id for a card this file lacks is not ours to create.
                        if (!row && !ResearchDocMap::systemMadeId(t.id)) continue;
                        // One statement fails whole; the shipped text and the card go or stay together.
                        if (row && row->shipped)
                            db.transaction([&] { writer.write(t.event, t.id, *t.card, row, now, author); });
                        else
                            writer.write(t.event, t.id, *t.card, row, now, author);
                        // Records that the id now has a row, so a further item with the same id in
                        // this run is handled as an existing card and not as a new one.
                        rows.insert(t.id, CardRow{});
                    }
                } catch (const std::exception& e) {
                    logLine(QStringLiteral("remote item failed: key=%1 error=%2").arg(t.key, QString::fromUtf8(e.what())));
                    continue;
                }
                // Reached only after the write went through; skipped and failed items have left
                // the loop body before this.
                marks.insert(t.key, t.ts);
                applied << t.key;
                if (!t.tombstone) refs << MediaSync::rsRefsOf(*t.card);
                killPoint("research.apply.item");
            }
            if (!applied.isEmpty()) _rsySetApplied(file, marks);
        });
    } catch (const std::exception& e) {
        logLine(QStringLiteral("remote edits rolled back: path=%1 error=%2").arg(file.path, QString::fromUtf8(e.what())));
        return 0;
    }
    // Only after the commit: a rolled-back run has returned above and leaves the document map's
    // bases as they were.
    for (const QString& key : std::as_const(applied))
        _docMap.forgetBase(key);
    wanted << refs;
    return int(applied.size());
}

// Sends the cards a save has just written on to the media and item stores, one database at a time;
// a failure in one is logged and the next still goes out. A uuid with no open file is published
// too, but has no place to keep marks. The `card` pointers must still be valid, so it runs while
// the saved map is alive.
void ResearchDbHub::_rsy2Publish(const WrittenCards& published) {
    for (const auto& [uuid, items] : published) {
        const std::optional<RdbFile> file = _byUuid(uuid);
        if (file && !file->isResearch()) continue;
        try {
            QStringList refs;
            for (const WrittenCard& w : items)
                if (w.card) refs << MediaSync::rsRefsOf(*w.card);
            if (!refs.isEmpty()) MediaSync::offerRs(refs);
            // The items are made only for a store that takes them, out of each card's text as it
            // was written for its row: no copy of the card is made, nor its text written again.
            if (!ItemSync::ready()) continue;
            ItemSync::WrittenChanges changes;
            changes.reserve(items.size());
            for (const WrittenCard& w : items) {
                if (!w.card) {
                    changes.emplace_back(w.key, std::nullopt);
                    continue;
                }
                // `made` holds the text when the save left none. Both arms of the choice below are
                // named strings, so `card` refers to one of them and copies nothing.
                const std::string made = w.text.empty() ? JsonWriter::compact(*w.card) : std::string();
                const std::string& card = w.text.empty() ? made : w.text;
                // Made at its full length at once, with room for the stamp: a card's text is
                // kilobytes.
                std::string text;
                text.reserve(card.size() + 40);
                // A card text {"a":1} goes out as {"json":{"a":1}}. The text is put in unparsed,
                // so it must be complete JSON; _applyItems reads the card back from the same
                // "json" member.
                text.append("{\"json\":").append(card) += '}';
                changes.emplace_back(w.key, std::move(text));
            }
            const qint64 ts = ItemSync::publishWritten(rsy2Key(uuid), std::move(changes));
            // Without a stamp or an open file there is nothing to mark.
            if (ts == 0 || !file) continue;
            // This device's own items are not applied here again.
            QMap<QString, qint64> marks = _rsyApplied(*file);
            // With its mark equal to the item's stamp, rsy2Apply passes the item over when it
            // reads the map again.
            for (const WrittenCard& w : items)
                marks.insert(w.key, ts);
            _rsySetApplied(*file, marks);
        } catch (const std::exception& e) {
            logLine(QStringLiteral("publish failed: uuid=%1 error=%2").arg(uuid, QString::fromUtf8(e.what())));
        }
    }
}

// The stamp last applied for each item key, from one JSON object in rs_meta. A missing row, bad
// JSON or a failing read gives an empty map, so every item with a positive stamp counts as new
// again.
QMap<QString, qint64> ResearchDbHub::_rsyApplied(const RdbFile& file) {
    QMap<QString, qint64> marks;
    try {
        // Read and written as the stored bytes: a file's marks grow with every card saved or taken
        // over, and each save would take them through UTF-16 and back twice.
        QByteArray text;
        bool seen = false;
        file.handle->forEach(QStringLiteral("SELECT v FROM rs_meta WHERE k = 'rsy2_applied'"), {}, [&](const SqlCursor& c) {
            if (!std::exchange(seen, true)) text = c.utf8(0).toByteArray();
        });
        const json stored = JsonText::parseUtf8(text);
        if (!stored.is_object()) return {};
        for (const auto& [key, value] : stored.items())
            if (const std::optional<qint64> ts = JsonText::saturatedInt(value)) marks.insert(JsonText::qstr(key), *ts);
    } catch (const std::exception&) {
        return {};
    }
    return marks;
}

// Replaces the stored object whole, so `marks` must be the map from _rsyApplied with the new
// stamps added; a map of the new ones alone would forget the rest. A failure is logged and not
// thrown: the cards written before it stay, and their items count as new at the next pass.
void ResearchDbHub::_rsySetApplied(const RdbFile& file, const QMap<QString, qint64>& marks) {
    json stored = json::object();
    // The keys are distinct already: appended, not looked up one by one.
    auto& members = stored.get_ref<json::object_t&>();
    members.reserve(std::size_t(marks.size()));
    for (auto it = marks.cbegin(); it != marks.cend(); ++it)
        members.emplace_back(it.key().toStdString(), it.value());
    try {
        const std::string text = JsonWriter::compact(stored);
        Database& db = *file.handle;
        // RawStatement works straight on the connection, so its lock is taken here for as long as
        // the statement lives.
        const std::lock_guard lock(db.mutex());
        RawStatement put(db, QStringLiteral("INSERT OR REPLACE INTO rs_meta (k, v) VALUES ('rsy2_applied', ?)"));
        put.bindUtf8(1, text);
        put.run();
    } catch (const std::exception& e) {
        logLine(QStringLiteral("applied marks not kept: path=%1 error=%2").arg(file.path, QString::fromUtf8(e.what())));
    }
}

void ResearchDbHub::_bumpRemote() {
    ++_remoteCounter;
    Q_EMIT remoteChanged();
}

// The common body of init and of the worker's hub. Settings are read before the rescan, which
// needs the attached paths and their uuids. No exception leaves it: on a worker it would be kept
// in the future and thrown again in _finishStart.
void ResearchDbHub::_start(const QString& folder) {
    try {
        if (!_moveTo(folder)) return;
        const QString dir = *_hubFolder;
        if (!QDir().mkpath(dir)) logLine(QStringLiteral("hub folder not created: dir=%1").arg(dir));
        // Copies an import left behind when the program was ended during it.
        for (const QString& stale : QDir(dir).entryList({QStringLiteral(".import-*.tmp")}, QDir::Files | QDir::Hidden))
            QFile::remove(joined(dir, stale));
        _loadSettings();
        logLine(QStringLiteral("init: dir=%1 attached=%2").arg(dir).arg(_attached.size()));
        rescan();
    } catch (const std::exception& e) {
        logLine(QStringLiteral("init failed: error=%1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        logLine(QStringLiteral("init failed"));
    }
}

// Starts on the folder without making the calling thread wait for the files. Until the worker is
// done this hub has the new folder but empty lists. setOn, importFile and others that call
// _finishStart first wait for the worker; onFiles does not, and gives an empty list until then.
void ResearchDbHub::initInBackground(const QString& folder) {
    _registerApplier();
    _installNames();
    if (!_moveTo(folder)) return;
    QThread* const home = thread();
    // A hub of its own on the worker does the start as init would; nothing of this one is touched
    // there. It and its connections then belong to this hub's thread, where they are taken over.
    _starting = QtConcurrent::run([folder, home] {
        std::shared_ptr<ResearchDbHub> worker(new ResearchDbHub);
        worker->_start(folder);
        for (const RdbFile& f : std::as_const(worker->_files))
            f.handle->moveToThread(home);
        // Qt lets an object be moved only from the thread it lives on, so the worker gives its hub
        // away here; the new thread could not fetch it.
        worker->moveToThread(home);
        return worker;
    });
    _startPending = true;
    const qint64 number = ++_startNumber;
    // A watcher, not a continuation: attaching one to a running future could block this thread
    // on the future's lock while the pool was busy. Only for the start it belongs to: a later one
    // may be running by the time this arrives.
    auto* watch = new QFutureWatcher<std::shared_ptr<ResearchDbHub>>(this);
    connect(watch, &QFutureWatcherBase::finished, this, [this, watch, number] {
        watch->deleteLater();
        if (number == _startNumber) _finishStart();
    });
    watch->setFuture(_starting);
}

// Waits for a background start and takes over what its hub found; without one it returns at once,
// so methods may call it freely. The pending flag is cleared first, so a call made by a listener
// of changed() does not take the result a second time.
void ResearchDbHub::_finishStart() {
    if (!_startPending) return;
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
    _fixDue = std::move(worker->_fixDue);
    // The worker's rescan only collected the files due for a fix; they are started here, on the
    // hub's own thread.
    _startTermFixes();
    logLine(QStringLiteral("started: dir=%1 open=%2 missing=%3").arg(*_hubFolder).arg(_files.size()).arg(_missing.size()));
    _bump();
}

// The state of a hub without hub.json: switched on, nothing attached, no write target.
// _loadSettings relies on these values for whatever the file does not give.
void ResearchDbHub::_reset() {
    _off.clear();
    _enabled = true;
    _writeTo.reset();
    _attached.clear();
    _missing.clear();
    _ids.clear();
    _names.clear();
}

// Reads hub.json over the defaults. When the file is absent, unreadable, too large or not an
// object, the defaults stay and the hub starts empty.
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
    // The read has the same limit as the test above, so a file that grows in between is still not
    // read beyond it.
    const json j = JsonText::parse(QString::fromUtf8(file.read(maxSettingsBytes)));
    if (!j.is_object()) {
        logLine(QStringLiteral("settings malformed: file=%1").arg(path));
        return;
    }
    // Items are taken in this order; the first bad one ends the reading and the rest keep defaults.
    try {
        if (const auto it = j.find("off"); it != j.end()) {
            QStringList off;
            for (const QString& u : textList(*it, "off", true))
                if (!off.contains(u)) off << u;
            _off = off;
        }
        if (const auto it = j.find("writeTo"); it != j.end() && !it->is_null()) {
            if (!it->is_string()) throw BadSettings{"writeTo"};
            _writeTo = JsonText::qstr(it->get<std::string>());
        }
        // Only a plain false switches the hub off; a value of another type is ignored and, unlike
        // a bad list, does not end the reading.
        if (const auto it = j.find("enabled"); it != j.end() && it->is_boolean() && !it->get<bool>())
            _enabled = false;
        if (const auto it = j.find("attached"); it != j.end()) _attached = textList(*it, "attached", false);
        if (const auto it = j.find("ids"); it != j.end()) {
            if (!it->is_object()) throw BadSettings{"ids"};
            // Filled apart and assigned at the end, so a bad entry leaves `_ids` empty and not
            // half read.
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
                // A malformed name costs only its own entry; the names after it are still read.
                if (!n.is_object()) continue;
                names.insert(JsonText::qstr(u), RdbNames{stringMember(n, "ko"), stringMember(n, "en")});
            }
            _names = names;
        }
    } catch (const BadSettings& bad) {
        logLine(QStringLiteral("settings malformed: file=%1 key=%2").arg(path, QString::fromLatin1(bad.key)));
    }
}

// Writes the whole state anew, so a key this code does not know is gone from hub.json afterwards.
// QSaveFile writes beside the file and replaces it at commit, so a failed save leaves the former
// settings in place.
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
    // Left out when there is no choice, which _loadSettings reads back as none.
    if (_writeTo) j["writeTo"] = _writeTo->toStdString();
    QSaveFile file(joined(*_hubFolder, QStringLiteral("hub.json")));
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(JsonText::dump(j).toUtf8());
    if (!file.commit()) logLine(QStringLiteral("settings not saved: dir=%1").arg(*_hubFolder));
}

// Tells the app that files or cards changed. Listeners connected directly run inside the signal
// and may call the hub again, so callers finish their own changes before they come here.
void ResearchDbHub::_bump() {
    ++_generation;
    ++_changeCounter;
    Q_EMIT changed();
}

// Closes the connections for copies of these RdbFiles held elsewhere as well, since the copies
// share them.
void ResearchDbHub::_closeAll() {
    for (const RdbFile& f : std::as_const(_files))
        closeRdbFile(f);
    _files.clear();
}

bool ResearchDbHub::_writableAt(const QString& path) const {
    // Only files in the hub folder may be written. One attached from elsewhere is the user's own
    // and is opened for reading.
    return _hubFolder && isInsideFolder(path, *_hubFolder);
}

std::optional<RdbFile> ResearchDbHub::_open(const QString& path, bool check) {
    const bool writable = _writableAt(path);
    QString error;
    std::optional<RdbFile> file = openRdbFile(path, writable, &error, check);
    if (!file) {
        logLine(QStringLiteral("open failed: path=%1 error=%2").arg(path, error.simplified()));
        return std::nullopt;
    }
    if (!writable) logLine(QStringLiteral("read-only: path=%1 (outside the hub folder)").arg(path));
    return file;
}

// Looks for a lost database under another file name: first in the hub folder, then in the folder
// where it used to be. Each candidate is opened and checked to learn its uuid, which is slow for
// large files, so rescan tries the old file name first. The first match in name order is taken.
std::optional<QString> ResearchDbHub::_relinkByUuid(const QString& path, const QString& uuid) {
    QStringList folders{*_hubFolder};
    const QFileInfo old(path);
    // A path of another system, such as "C:\data\a.qrvr" on Unix, is not absolute here and adds no
    // folder to search.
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
            // A file attached under its own entry cannot stand in for the lost one; it would then
            // be listed twice.
            if (_attached.contains(candidate)) continue;
            const std::optional<RdbFile> file = _open(candidate);
            if (!file) continue;
            const QString found = file->uuid();
            // Opened only to read the uuid; rescan opens the chosen file again itself.
            closeRdbFile(*file);
            if (found == uuid) return candidate;
        }
    }
    return std::nullopt;
}

// Builds `_files` and `_missing` anew from `_attached`, in its order: a path with no file is
// relinked or listed as missing, a file due for a long fix goes to a worker, and a second file
// with a uuid already open stays closed. The connections open before are closed, so RdbFiles
// fetched earlier no longer work.
void ResearchDbHub::rescan() {
    if (!_hubFolder) return;
    _finishStart();
    _closeAll();
    _missing.clear();
    bool changed = false;
    // By index, because a relinked path replaces its entry in place and so keeps its rank in the
    // list.
    for (qsizetype i = 0; i < _attached.size(); ++i) {
        QString p = _attached[i];
        if (!fileThere(p)) {
            std::optional<QString> q;
            const QString name = rdbLastComponent(p);
            const QString byName = joined(*_hubFolder, name);
            // The file name alone is tried first, which needs no opening: "C:\old\a.qrvr" is found
            // as "a.qrvr" in the hub folder. The path may come from hub.json, so the name must be
            // one plain component before it is joined to the folder.
            if (rdbSafeComponent(name) && byName != p && fileThere(byName) && !_attached.contains(byName)) {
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
                    // The uuid moves to the new path, so the file can be found by it again if it
                    // is lost once more.
                    _ids.remove(p);
                    _ids.insert(*q, u);
                }
            }
            // The path stays in `_attached`, so a later rescan looks for it again, as checkFiles
            // asks for once the file is back.
            if (!q) {
                logLine(QStringLiteral("missing: path=%1").arg(p));
                _missing << p;
                continue;
            }
            logLine(QStringLiteral("relinked: from=%1 to=%2").arg(p, *q));
            // uuid() is the path for a file without a uuid row, so a write target may be a path
            // and has to follow the move.
            if (_writeTo && *_writeTo == p) _writeTo = *q;
            _attached[i] = *q;
            changed = true;
            p = *q;
        }
        // Its migration holds the file's write lock; it joins when the worker is done.
        if (_fixRunning.contains(p)) continue;
        std::optional<RdbFile> file = _open(p);
        // A file that is there but cannot be opened stays attached and is not counted as missing.
        if (!file) continue;
        // The connection is closed because the worker opens the file itself. A file still due
        // after its one try is opened as it is; otherwise it would go round to a worker without
        // end.
        if (file->termFixDue && !_fixTried.contains(p)) {
            closeRdbFile(*file);
            if (!_fixDue.contains(p)) _fixDue << p;
            continue;
        }
        const QString uuid = file->uuid();
        // Lookups go by uuid, so two open files with the same one could not be told apart. The
        // earlier in the attached list wins.
        const bool twice = std::any_of(_files.cbegin(), _files.cend(),
                                       [&uuid](const RdbFile& f) { return f.uuid() == uuid; });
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
    // The list is emptied before the workers start, so each entry is handed out once. While a path
    // is in `_fixRunning`, rescan leaves that file alone.
    const QStringList due = std::exchange(_fixDue, {});
    for (const QString& path : due) {
        if (_fixRunning.contains(path)) continue;
        _fixRunning.insert(path);
        _fixTried.insert(path);
        logLine(QStringLiteral("term fix on a worker: path=%1").arg(path));
        whenFinished(QtConcurrent::run([path] { return spiritFixFile(path); }), this, [this, path](int changed) {
            _fixRunning.remove(path);
            logLine(QStringLiteral("term fix done: path=%1 cells=%2").arg(path).arg(changed));
            _joinAfterTermFix(path);
        });
    }
}

// Opens a file whose fix has ended. Much may have changed while the worker ran, so it first makes
// sure the path is still attached, not open already, and not a second copy of a uuid that is open.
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
    // With a, b and c attached and a and c open, b has rank 1: the loop passes a, stops at c, and
    // b goes in between.
    qsizetype at = 0;
    while (at < _files.size() && _attached.indexOf(_files.at(at).path) < rank)
        ++at;
    _files.insert(at, *file);
    _bump();
}

// A cheap look at whether an open file has vanished or a missing one is back; the costly rescan
// follows only then. True means that it ran and changed() was sent.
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

// Takes a database out of the hub and removes its cached media; the database file itself stays on
// the disk. A merge into it is stopped before the connection closes, and importFile then finds the
// file gone from `_files`.
void ResearchDbHub::detach(const QString& uuid) {
    _finishStart();
    const auto it =
        std::find_if(_files.begin(), _files.end(), [&uuid](const RdbFile& f) { return f.uuid() == uuid; });
    if (it == _files.end()) return;
    // A copy, because the entry is erased below while its path is still needed.
    const RdbFile file = *it;
    for (const std::shared_ptr<MergeStop>& merge : std::as_const(_merging))
        if (merge->uuid == uuid) merge->raise();
    closeRdbFile(file);
    _files.erase(it);
    _attached.removeOne(file.path);
    _off.removeAll(uuid);
    _docMap.dropOrigins(uuid);
    _media.clear();
    const QString cache = joined(*_hubFolder, QStringLiteral(".cache"));
    const QString own = joined(cache, uuid);
    const QFileInfo ownInfo(own);
    if (ownInfo.exists()) {
        // The uuid comes from the file: it must not lead out of the cache folder.
        if (rdbSafeComponent(uuid) && ownInfo.isDir() && !ownInfo.isSymLink() && isInsideFolder(own, cache))
            QDir(own).removeRecursively();
        else
            logLine(QStringLiteral("cache left alone: uuid=%1").arg(uuid));
    }
    _saveSettings();
    _bump();
}

// A database that is switched off stays attached and open; onFiles just leaves it out. The test
// before adding keeps a uuid from being listed twice.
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

// While off, hasResearch answers false, and linked and koreaOn with it. onFiles does not look at
// this switch.
void ResearchDbHub::setEnabled(bool on) {
    if (!_hubFolder) return;
    _finishStart();
    _enabled = on;
    _saveSettings();
    _bump();
}

// Gives up on a lost file: its path and remembered uuid go, so rescan no longer searches for it.
void ResearchDbHub::forgetMissing(const QString& path) {
    if (!_hubFolder) return;
    _finishStart();
    _attached.removeOne(path);
    _missing.removeOne(path);
    _ids.remove(path);
    _saveSettings();
    _bump();
}

// The user's own name in the wanted language, else in the other one: with only "Atlas" given in
// English, the Korean name is "Atlas" too. Without either the result is nullopt and not an empty
// name.
std::optional<QString> ResearchDbHub::customName(const RdbFile& file, bool korean) const {
    const QString uuid = file.uuid();
    if (!_names.contains(uuid)) return std::nullopt;
    const RdbNames n = _names.value(uuid);
    QString name = (korean ? n.ko : n.en).trimmed();
    if (name.isEmpty()) name = (korean ? n.en : n.ko).trimmed();
    if (name.isEmpty()) return std::nullopt;
    return name;
}

// Two blank names remove the entry, after which customName gives nothing again.
void ResearchDbHub::setCustomName(const RdbFile& file, const QString& ko, const QString& en) {
    if (!_hubFolder) return;
    _finishStart();
    const QString k = ko.trimmed();
    const QString e = en.trimmed();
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

// A text that changes when the cards on show may have changed: the generation, the switches, and
// size and time of each research file that is on. Generation 7, nothing off and one file of 4096
// bytes changed at 5 s give "7|true||4096:5000000;".
QString ResearchDbHub::dataStamp() const {
    QString stamp = QString::number(_generation) + QLatin1Char('|') +
                    (_enabled ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char('|') +
                    _off.join(QLatin1Char(',')) + QLatin1Char('|');
    for (const RdbFile& f : onFiles()) {
        if (!f.isResearch()) continue;
        // In WAL mode a commit first goes to the "-wal" file and may leave the database file
        // untouched, so both are looked at.
        for (const QString& p : {f.path, f.path + QStringLiteral("-wal")}) {
            const QFileInfo fi(p);
            if (!fi.exists()) continue;
            stamp += QString::number(fi.size()) + QLatin1Char(':') + QString::number(modifiedMicros(p, fi)) +
                     QLatin1Char(';');
        }
    }
    return stamp;
}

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

// One missing path is enough for false, even while other research files are open.
bool ResearchDbHub::linked() const {
    return hasResearch() && _missing.isEmpty();
}

// Any one of three signs will do: the kind, "Korea" in this letter case anywhere in the path, or
// the Korean word in the file's own Korean name. Names set by the user are not looked at.
bool ResearchDbHub::koreaOn() const {
    if (!hasResearch()) return false;
    const QList<RdbFile> on = onFiles();
    return std::any_of(on.cbegin(), on.cend(), [](const RdbFile& f) {
        return f.isResearch() &&
               (f.kind() == QLatin1String("korea") || f.path.contains(QLatin1String("Korea")) ||
                f.nameKo().contains(QStringLiteral("한국")));
    });
}


namespace {

// What the merge remembers of a row the file already has. `json` is filled only when `users` is
// true, so the shipped cards' texts are not all held in memory.
struct AttachedRow {
    bool users = false;
    QString json;
};

// Copies every row `select` yields on `from` through `insert` on `to`, each column to the
// parameter of its place, for the rows `take` lets through (`take` sees the row before its copy).
// The caller holds both connections' locks.
void copyRows(Database& from, const QString& select, Database& to, const QString& insert,
              const std::function<bool(sqlite3_stmt*)>& take = {}) {
    RawStatement rows(from, select);
    RawStatement put(to, insert);
    const int columns = sqlite3_column_count(rows.get());
    while (rows.step()) {
        if (take && !take(rows.get())) continue;
        // SQLite counts columns from 0 and parameters from 1.
        for (int i = 0; i < columns; ++i)
            put.bindColumn(i + 1, rows.get(), i);
        put.run();
    }
}

// The copy of this database in the hub folder at this version or later. On a worker: every file
// there is opened and checked over a connection of its own.
std::optional<QString> existingCopyIn(const QString& folder, const QString& uuid, qint64 version) {
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString candidate = joined(folder, entry.fileName());
        if (!candidate.toLower().endsWith(QLatin1String(".qrvr"))) continue;
        const bool writable = isInsideFolder(candidate, folder);
        QString error;
        const std::optional<RdbFile> file = openRdbFile(candidate, writable, &error);
        if (!file) {
            logLine(QStringLiteral("open failed: path=%1 error=%2").arg(candidate, error.simplified()));
            continue;
        }
        if (!writable) logLine(QStringLiteral("read-only: path=%1 (outside the hub folder)").arg(candidate));
        // An older copy does not serve: it would attach the database at a version below the one
        // being imported.
        const bool same = file->uuid() == uuid && file->version() >= version;
        closeRdbFile(*file);
        if (same) return candidate;
    }
    return std::nullopt;
}

// Copies a research file into `part` on a worker; the error, empty when it worked.
QString copyResearchFile(const QString& source, const QString& part) {
    std::shared_ptr<Database> db;
    try {
        db = openOutsideDatabase(source, {.writable = false});
        // VACUUM INTO writes one complete database, with the commits that are still in the
        // source's "-wal" file; a plain copy of the main file would lack them.
        db->exec(QStringLiteral("VACUUM INTO ?"), {part});
        closeOutsideQuietly(db);
        return {};
    } catch (const std::exception& e) {
        closeOutsideQuietly(db);
        // A half-written part must not stay behind.
        QFile::remove(part);
        return QString::fromUtf8(e.what());
    }
}

// Rows the merge copies between two looks at its stop.
constexpr int mergeStopEvery = 256;

// Leaves the transaction by an exception, so a stop rolls back just as an error does. It derives
// from std::runtime_error, so its catch has to stand before the one for std::exception.
struct MergeStopped : std::runtime_error {
    MergeStopped() : std::runtime_error("stopped") {}
};

// Merges `edition` into the file at `path` over a connection of its own, so the hub's connection
// to it serves the screens meanwhile (they read the old rows until the commit). A stop raised
// before the commit rolls everything back; the commit itself runs under the stop's lock, so a
// stop either comes before it and undoes the merge or after it and finds the merge done.
bool mergeEdition(const QString& path, bool writable, Database& n, qint64 version, MergeStop& stop) {
    std::shared_ptr<Database> own;
    try {
        // The stop may have come while the job waited for a free thread; the file is then not even
        // opened.
        if (stop.raised) throw MergeStopped();
        own = openOutsideDatabase(path, {.writable = writable});
        Database& a = *own;
        // Dirty pages stay in the cache instead of spilling into the file mid-way, which would
        // lock the hub's readers out until the commit.
        a.exec(QStringLiteral("PRAGMA cache_size = -%1").arg(applyCacheKiB));
        // Declared outside the transaction's body, so the lock taken at its end is still held
        // while the transaction commits after the body has returned.
        std::unique_lock commitGate(stop.mutex, std::defer_lock);
        a.transaction([&] {
            // The edition's rows go over on both connections' own statements, value by value, under
            // both locks (ours is the transaction's).
            const std::lock_guard editionLock(n.mutex());
            int copied = 0;
            auto looked = [&] {
                // Row 256, 512 and so on look at the flag, so at most 255 further rows are copied
                // before a stop is noticed.
                if (++copied % mergeStopEvery == 0 && stop.raised) throw MergeStopped();
            };
            // Ids of the user's rows for which the edition has a different text. They go to
            // rs_meta as "newer".
            nlohmann::ordered_json newerIds = nlohmann::ordered_json::array();
            for (const QString& table : {QStringLiteral("rs_event"), QStringLiteral("rs_story")}) {
                QHash<QString, AttachedRow> rows;
                a.forEach(QStringLiteral("SELECT id, origin, edited, json FROM ") + table, {}, [&rows](const SqlCursor& c) {
                    // A row is untouched only if it came with an edition and was not edited since:
                    // origin "received" with `edited` 0 or null. Any other row is the user's and
                    // the merge does not overwrite it.
                    const bool untouched = c.text(1) == QLatin1String("received") && c.optInt64(2).value_or(0) == 0;
                    // Only the user's rows are compared with the edition's text.
                    rows.insert(c.text(0), AttachedRow{!untouched, untouched ? QString() : c.text(3)});
                });
                // Only names both files have reach SQL, quoted: the edition's names are outside input.
                const QStringList ours = a.columnNames(table);
                QStringList common;
                QStringList extra;
                for (const QString& c : n.columnNames(table))
                    (ours.contains(c) ? common : extra) << c;
                if (!extra.isEmpty())
                    logLine(QStringLiteral("merge leaves out columns: table=%1 columns=%2").arg(table, extra.join(QLatin1Char(','))));
                // The select below lists `common` in this order, so these positions are its column
                // numbers as well.
                const qsizetype idAt = common.indexOf(QStringLiteral("id"));
                const qsizetype jsonAt = common.indexOf(QStringLiteral("json"));
                // Without an id or a text the rows cannot be matched; the throw rolls back the
                // tables merged before this one too.
                if (idAt < 0 || jsonAt < 0) throw SqlError(-1, QStringLiteral("edition lacks id or json in ") + table);
                QStringList quoted;
                for (const QString& c : std::as_const(common))
                    quoted << quotedName(c);
                const QString names = quoted.join(QLatin1Char(','));
                // REPLACE drops the old row before it inserts the new one, so in a replaced row
                // the columns that only this file has go back to their defaults.
                const QString insert = QStringLiteral("INSERT OR REPLACE INTO ") + table + QStringLiteral(" (") + names +
                                       QStringLiteral(") VALUES (") +
                                       QStringList(common.size(), QStringLiteral("?")).join(QLatin1Char(',')) + QLatin1Char(')');
                QSet<QString> live;
                copyRows(n, QStringLiteral("SELECT ") + names + QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE deleted = 0"),
                         a, insert, [&](sqlite3_stmt* row) {
                             looked();
                             const QString id = SqliteText::column(row, int(idAt));
                             // Noted for every row of the edition, even one that is not copied,
                             // since the loop below takes an absent id as dropped.
                             live.insert(id);
                             const auto mine = rows.constFind(id);
                             // New and untouched rows are copied. A row of the user's stays as it
                             // is, and its id is noted when the edition's text differs.
                             if (mine == rows.constEnd() || !mine->users) return true;
                             if (mine->json != SqliteText::column(row, int(jsonAt))) newerIds.push_back(id.toStdString());
                             return false;
                         });
                // Received rows the edition no longer has are marked deleted, not removed. With 1,
                // 2 and 3 received and only 1 and 3 live in the edition, 2 is marked; a row of the
                // user's stays in any case.
                for (auto it = rows.cbegin(); it != rows.cend(); ++it)
                    if (!it->users && !live.contains(it.key()))
                        a.exec(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET deleted = 1 WHERE id = ?"), {it.key()});
                killPoint("research.merge.table");
                if (stop.raised) throw MergeStopped();
            }
            // A media id already in the file keeps its row, while the documents below are replaced
            // by the edition's.
            copyRows(n, QStringLiteral("SELECT id, mime, bytes, data, credit, license FROM rs_media"), a,
                     QStringLiteral("INSERT OR IGNORE INTO rs_media (id, mime, bytes, data, credit, license) VALUES (?,?,?,?,?,?)"),
                     [&](sqlite3_stmt*) {
                         looked();
                         return true;
                     });
            copyRows(n, QStringLiteral("SELECT url, file, type, title, mime, bytes, data FROM rs_doc"), a,
                     QStringLiteral("INSERT OR REPLACE INTO rs_doc (url, file, type, title, mime, bytes, data) VALUES (?,?,?,?,?,?,?)"),
                     [&](sqlite3_stmt*) {
                         looked();
                         return true;
                     });
            // Part of the same transaction, so a merge rolled back keeps the old version and
            // importing the edition again starts it over.
            a.exec(QStringLiteral("UPDATE db_info SET v = ? WHERE k = 'version'"), {QString::number(version)});
            a.exec(QStringLiteral("INSERT OR REPLACE INTO rs_meta (k, v) VALUES ('newer', ?)"), {JsonText::dump(newerIds)});
            commitGate.lock();
            if (stop.stopped) throw MergeStopped();
        });
    } catch (const MergeStopped&) {
        logLine(QStringLiteral("merge stopped: path=%1").arg(path));
        closeOutsideQuietly(own);
        return false;
    } catch (const std::exception& e) {
        logLine(QStringLiteral("merge rolled back: path=%1 error=%2").arg(path, QString::fromUtf8(e.what())));
        closeOutsideQuietly(own);
        return false;
    }
    closeOutsideQuietly(own);
    return true;
}

} // namespace

// Once this returns, the merge has either been committed or will not be. The rollback may still be
// running then, so a caller that needs the file's write lock has to wait for `run` as well.
void MergeStop::raise() {
    const std::lock_guard lock(mutex);
    stopped = true;
    raised = true;
}

// Runs the merge on a worker and gives true only if it was committed and no stop came. The
// arguments are values because the coroutine goes on after its caller's variables may be gone.
QCoro::Task<bool> ResearchDbHub::_merge(QString path, bool writable, RdbFile edition) {
    const auto stop = std::make_shared<MergeStop>();
    stop->uuid = edition.uuid();
    _merging << stop;
    const qint64 version = edition.version();
    QFuture<bool> merging = QtConcurrent::run([path, writable, edition, version, stop] {
        return mergeEdition(path, writable, *edition.handle, version, *stop);
    });
    // Set before the first wait, so each merge that _moveTo finds in the list has a run it can
    // wait for.
    stop->run = merging;
    co_await merging;
    _merging.removeOne(stop);
    // Merges into different files can overlap; the saves wait for the last of them.
    if (_merging.isEmpty()) {
        // Before the import goes on and the screens reload: they then read the user's saves too.
        _runQueuedSaves();
        Q_EMIT mergesEnded();
    }
    // A stop that came after the commit also gives false, because the hub has by then left or
    // detached the file.
    co_return merging.result() && !stop->raised;
}

// A free name in the hub folder: with "a.qrvr" taken it tries "a_2.qrvr", then "a_3.qrvr". A name
// that begins with a dot is replaced, as the hub's own ".cache" and ".import-" entries begin so.
QString ResearchDbHub::_copyName(const QString& source) const {
    QString name = StandardFolders::safeFolderName(rdbLastComponent(source));
    if (name.isEmpty() || name.startsWith(QLatin1Char('.'))) name = QStringLiteral("research.qrvr");
    QString target = joined(*_hubFolder, name);
    const QString stem = QString(name).remove(QStringLiteral(".qrvr"));
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = joined(*_hubFolder, stem + QLatin1Char('_') + QString::number(n) + QStringLiteral(".qrvr"));
    return target;
}

// Attaches a picked file, or merges it into the database with the same uuid. The file is checked
// on a worker; if the uuid is already open, a newer version is merged and any other leaves the
// open file as it is. Otherwise the hub attaches the file, or a copy in its folder when it lies
// elsewhere. After each wait the epoch is compared, and nullopt ends the import if the hub has
// moved.
QCoro::Task<std::optional<RdbFile>> ResearchDbHub::importFile(QString path) {
    if (!_hubFolder) co_return std::nullopt;
    _finishStart();
    const qint64 epoch = _epoch;
    const QString source = QFileInfo(path).absoluteFilePath();
    struct Checked {
        std::optional<RdbFile> file;
        QString error;
    };
    QThread* const home = thread();
    QFuture<Checked> checking = QtConcurrent::run([source, home] {
        Checked checked;
        // Opened for reading only, so checking a file does not alter it, even one inside the hub
        // folder.
        checked.file = openRdbFile(source, false, &checked.error);
        if (checked.file) checked.file->handle->moveToThread(home);
        return checked;
    });
    co_await checking;
    const Checked checked = checking.result();
    std::optional<RdbFile> incoming = checked.file;
    if (epoch != _epoch) {
        if (incoming) closeRdbFile(*incoming);
        co_return std::nullopt;
    }
    if (!incoming) {
        logLine(QStringLiteral("import refused: file=%1 error=%2").arg(rdbLastComponent(source), checked.error.simplified()));
        co_return std::nullopt;
    }
    const QString uuid = incoming->uuid();
    const qint64 version = incoming->version();
    // Searched anew at each call: `_files` may be rebuilt during a wait, and an iterator from
    // before it would then dangle.
    const auto attachedOne = [this, &uuid] {
        return std::find_if(_files.begin(), _files.end(), [&uuid](const RdbFile& f) { return f.uuid() == uuid; });
    };
    if (auto f = attachedOne(); f != _files.end()) {
        // An equal version counts as already here, so importing the same file twice merges
        // nothing.
        if (f->version() < version) {
            // Copied before the wait, because `f` may not be used after it until it has been found
            // again.
            const QString at = f->path;
            const bool merged = co_await _merge(at, f->writable, *incoming);
            closeRdbFile(*incoming);
            // A move to another folder or a detach stopped it; what it wrote is rolled back.
            f = attachedOne();
            if (epoch != _epoch || f == _files.end() || f->path != at) co_return std::nullopt;
            if (merged) {
                // The merge wrote the version through its own connection; the rows this RdbFile
                // read at opening still have the old one.
                f->info.insert(QStringLiteral("version"), QString::number(version));
                logLine(QStringLiteral("merged: path=%1 version=%2").arg(at).arg(version));
                // A merged edition's media are written afresh under its new version.
                _media.clear();
            } else {
                logLine(QStringLiteral("import kept: uuid=%1 version=%2").arg(uuid).arg(f->version()));
            }
        } else {
            logLine(QStringLiteral("import kept: uuid=%1 version=%2").arg(uuid).arg(f->version()));
            closeRdbFile(*incoming);
        }
        // Copied before _bump, whose listeners may change `_files` and leave `f` dangling.
        const RdbFile kept = *f;
        _bump();
        co_return kept;
    }
    closeRdbFile(*incoming);

    // Files the user picked elsewhere are only read: the hub works on a copy in its folder.
    QString target = source;
    bool madeHere = false;
    // The picked file was checked on the worker; so is a copy found below.
    bool checkedHere = true;
    if (!isInsideFolder(source, *_hubFolder)) {
        QFuture<std::optional<QString>> looking = QtConcurrent::run(&existingCopyIn, *_hubFolder, uuid, version);
        co_await looking;
        if (epoch != _epoch) co_return std::nullopt;
        std::optional<QString> copy = looking.result();
        checkedHere = copy.has_value();
        if (!copy) {
            // Copied under a hidden temporary name first, so an interrupted copy never bears a
            // database's name; the next start on this folder removes what is left.
            const QString part = joined(*_hubFolder, QStringLiteral(".import-%1.tmp").arg(QUuid::createUuid().toString(QUuid::Id128)));
            QFuture<QString> copying = QtConcurrent::run(&copyResearchFile, source, part);
            co_await copying;
            const QString failed = copying.result();
            if (epoch != _epoch) {
                QFile::remove(part);
                co_return std::nullopt;
            }
            // Chosen after the copying, when names taken in the meantime are visible.
            // QFile::rename does not overwrite, so a name taken even later makes the import fail
            // and not replace a file.
            const QString name = _copyName(source);
            killPoint("research.import.copied");
            if (!failed.isEmpty() || !QFile::rename(part, name)) {
                QFile::remove(part);
                logLine(QStringLiteral("import copy failed: file=%1 error=%2")
                            .arg(rdbLastComponent(source), failed.isEmpty() ? QStringLiteral("rename") : failed.simplified()));
                co_return std::nullopt;
            }
            copy = name;
            madeHere = true;
        }
        target = *copy;
    }
    // Another import of the same database may have ended while this one copied.
    for (const RdbFile& f : std::as_const(_files))
        if (f.uuid() == uuid) {
            const RdbFile kept = f;
            _bump();
            co_return kept;
        }
    // A copy just made from the checked file, or a file checked on the worker moments ago, needs
    // no second check.
    std::optional<RdbFile> file = _open(target, !madeHere && !checkedHere);
    if (!file) co_return std::nullopt;
    _files << *file;
    // Other paths remembered for this uuid are dropped, so an imported file takes the place of an
    // entry that was missing. The keys are copied because the loop removes from `_ids`.
    const QStringList known = _ids.keys();
    for (const QString& other : known) {
        if (other == target || _ids.value(other) != file->uuid()) continue;
        _attached.removeOne(other);
        _missing.removeOne(other);
        _ids.remove(other);
    }
    _ids.insert(target, file->uuid());
    _attached.removeAll(target);
    _attached << target;
    // An import switches the database on again, even if it was off when it was last attached.
    _off.removeAll(file->uuid());
    _saveSettings();
    _bump();
    logLine(QStringLiteral("imported: file=%1 uuid=%2").arg(target, file->uuid()));
    const RdbFile attachedFile = *file;
    co_return attachedFile;
}

// ---- media, documents and names --------------------------------------------------------------

std::optional<QString> ResearchDbHub::mediaPath(const QString& ref) {
    if (!_hubFolder) return std::nullopt;
    // Looks in all open files, so media of a database that is switched off are found as well.
    return _media.mediaPath(*_hubFolder, _files, ref);
}

bool ResearchDbHub::replaceMedia(const QString& ref, const QByteArray& png) {
    if (!_hubFolder) return false;
    _finishStart();
    return _media.replaceMedia(*_hubFolder, _files, ref, png);
}

QCoro::Task<bool> ResearchDbHub::replaceMediaAfterMerges(QString ref, QByteArray png) {
    // A loop, because another merge may have begun by the time this resumes, and replacing media
    // would then meet its write lock.
    while (!_merging.isEmpty())
        co_await qCoro(this, &ResearchDbHub::mergesEnded);
    co_return replaceMedia(ref, png);
}

std::optional<std::pair<QString, QString>> ResearchDbHub::docPath(const QString& url) {
    if (!_hubFolder) return std::nullopt;
    // Only files of kind "docs" that are switched on are asked.
    QList<RdbFile> docs;
    for (const RdbFile& f : onFiles())
        if (f.kind() == QLatin1String("docs")) docs << f;
    return _media.docPath(*_hubFolder, docs, url);
}

QHash<QString, QString> ResearchDbHub::nameEn() {
    return _nameTable.names(_generation, onFiles());
}

QString ResearchDbHub::mediaError() const {
    // There is no default case, so a compiler that warns about unhandled enumerators points here
    // when a Fault is added; the last return then serves it.
    switch (_media.lastFault()) {
    case ResearchMediaCache::Fault::none: return {};
    case ResearchMediaCache::Fault::notFound: return L10nService::instance().tr(QStringLiteral("researchMediaMissing"));
    case ResearchMediaCache::Fault::refusedName: return L10nService::instance().tr(QStringLiteral("researchMediaRefused"));
    case ResearchMediaCache::Fault::cacheUnwritable:
        return L10nService::instance().tr(QStringLiteral("researchMediaCacheUnwritable"));
    }
    return {};
}

// ---- the document map ------------------------------------------------------------------------

std::optional<RdbFile> ResearchDbHub::_byUuid(const QString& uuid) const {
    // Files that are switched off are found too; _saveNow uses this for lookups by uuid.
    for (const RdbFile& f : _files)
        if (f.uuid() == uuid) return f;
    return std::nullopt;
}

std::optional<RdbFile> ResearchDbHub::_writeTarget() const {
    // Where new cards go: the user's choice if it is switched on and research, else the first file
    // of kind "official", else the first research file. With none of these there is no target.
    const QList<RdbFile> on = onFiles();
    if (_writeTo)
        for (const RdbFile& f : on)
            if (f.uuid() == *_writeTo && f.isResearch()) return f;
    for (const RdbFile& f : on)
        if (f.kind() == QLatin1String("official")) return f;
    for (const RdbFile& f : on)
        if (f.isResearch()) return f;
    return std::nullopt;
}

namespace {

QList<RdbFile> researchOf(const QList<RdbFile>& files) {
    QList<RdbFile> out;
    for (const RdbFile& f : files)
        if (f.isResearch()) out << f;
    return out;
}

} // namespace

// Reads the cards on a worker from paths and uuids alone, so the hub's connections stay free for
// the screens. nullopt means that no research file is on, or that the hub moved during the
// reading.
QCoro::Task<std::optional<nlohmann::ordered_json>> ResearchDbHub::loadDocMapAsync() {
    std::vector<DocSource> sources;
    for (const RdbFile& f : researchOf(onFiles()))
        sources.push_back({f.path, f.uuid()});
    if (sources.empty()) co_return std::nullopt;
    const qint64 epoch = _epoch;
    QFuture<DocRead> reading = QtConcurrent::run([sources] { return ResearchDocMap::readAll(sources); });
    co_await reading;
    // takeResult moves the document out of the future instead of copying it.
    DocRead read = reading.takeResult();
    // A start on another folder meanwhile: these cards are not of its files.
    if (epoch != _epoch) co_return std::nullopt;
    // Given the whole result before `doc` is moved out of it below.
    _docMap.adopt(read);
    co_return std::move(read.doc);
}

std::optional<QString> ResearchDbHub::loadDocJson(const QStringList& tracks) const {
    const QList<RdbFile> files = researchOf(onFiles());
    if (files.isEmpty()) return std::nullopt;
    return ResearchDocMap::readText(files, tracks);
}

// Saves the edited cards and gives the count, or queues them while a merge runs, whichever file
// that merge is in. A queued save returns 0 as well, so 0 does not mean that the edit was lost.
int ResearchDbHub::saveDocMap(const nlohmann::ordered_json& map, const std::optional<PackedStrings>& eventIds,
                              const std::optional<PackedStrings>& storyIds) {
    if (!_merging.isEmpty()) {
        // A merge holds its file's write lock until it commits; a write now would fail on it and
        // the user's edit would be rolled back.
        _queuedSaves.push_back({map, eventIds, storyIds});
        logLine(QStringLiteral("save queued behind a merge: queued=%1").arg(_queuedSaves.size()));
        return 0;
    }
    return _saveNow(map, eventIds, storyIds);
}

void ResearchDbHub::_runQueuedSaves() {
    // Taken out of the member first, so a save queued meanwhile is neither lost nor run in this
    // loop. They run in the order they came, so the latest edit of a card is written last.
    const std::vector<QueuedSave> queued = std::exchange(_queuedSaves, {});
    for (const QueuedSave& save : queued)
        _saveNow(save.map, save.eventIds, save.storyIds);
}

int ResearchDbHub::_saveNow(const nlohmann::ordered_json& map, const std::optional<PackedStrings>& eventIds,
                            const std::optional<PackedStrings>& storyIds) {
    ResearchDocMap::Files files;
    // Cards are saved for the files that are on, while `byUuid` also finds one that was switched
    // off after its cards were loaded.
    files.on = researchOf(onFiles());
    files.byUuid = [this](const QString& uuid) { return _byUuid(uuid); };
    files.writeTarget = _writeTarget();
    // The generation is not raised here; dataStamp notices a save by the size and time of the
    // files.
    const int count = _docMap.save(files, map, eventIds, storyIds);
    // The written cards are the map's: published while it lives.
    if (const WrittenCards written = _docMap.takeWritten(); !written.empty()) _rsy2Publish(written);
    return count;
}

// Works in three steps: the items to keep are picked on the hub's thread, their canonical texts
// are made on a worker, and the results go back into the document map on the hub's thread. After a
// move to another folder they are dropped, as the map then belongs to other files.
QCoro::Task<> ResearchDbHub::rebaseAsync(std::vector<std::pair<QString, nlohmann::ordered_json>> items) {
    std::vector<std::pair<QString, nlohmann::ordered_json>> kept = _docMap.rebaseItems(items);
    if (kept.empty()) co_return;
    const qint64 epoch = _epoch;
    QFuture<QHash<QString, std::string>> computing =
        QtConcurrent::run([kept = std::move(kept)] { return ResearchDocMap::canonTexts(kept); });
    co_await computing;
    if (epoch != _epoch) co_return;
    _docMap.applyRebase(computing.result());
}

QString ResearchDbHub::canonOf(const nlohmann::ordered_json& value) {
    return QString::fromStdString(ResearchDocMap::canonOf(value));
}


} // namespace zelvora
