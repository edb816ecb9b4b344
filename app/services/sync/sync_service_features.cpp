// The sync service's opt-in glossary and lexicon sync, the writings folder sync and the
// once-per-workspace steps of the library and glossary bridges.
#include "services/sync/sync_service.h"

#include "models/app_database.h"
#include "platform/preferences.h"
#include "services/settings/app_settings.h"
#include "services/settings/app_settings_glossary_store.h"
#include "services/sync/adapters/kqz_glossary.h"
#include "services/sync/adapters/lex_sync.h"
#include "services/sync/bridge/mw_bridge.h"
#include "services/sync/store/sync_quiet_tables.h"
#include "services/sync/sync_trace.h"
#include "services/writing/my_writings_service.h"
#include "util/debug_log.h"

#include <QDateTime>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>

namespace zelvora {

namespace {

void lsyError(const char* what, const std::exception& e) {
    debugLog("LSY", QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromUtf8(e.what()));
}

// Path, modification time and size of every file below the folder, in listing order; "" without
// the folder. Links are not followed.
QString folderFingerprint(const QString& folder) {
    // File contents are not read: a 12-byte file /w/a.txt last changed at 1000 ms adds
    // "/w/a.txt|1000|12;". The listing is not sorted, so mwSync can only test the text for
    // equality, and a changed order counts as a changed folder.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) return {};
    QString sig;
    QDirIterator it(folder, QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        sig += info.filePath() + u'|' + QString::number(info.lastModified().toMSecsSinceEpoch()) + u'|' +
               QString::number(info.size()) + u';';
    }
    return sig;
}

// Starts the single-shot timer again, so that it fires 3 s after the last call.
void restartPause(QObject* owner, QTimer*& timer, const std::function<void()>& fire) {
    // The caller's pointer is filled on the first call and the callback is connected only then;
    // later calls ignore the callback they pass. start() on a running timer begins the interval
    // again, so calls at 0, 2 and 4 s fire once, at 7 s.
    if (!timer) {
        timer = new QTimer(owner);
        timer->setSingleShot(true);
        timer->setInterval(3000);
        QObject::connect(timer, &QTimer::timeout, owner, fire);
    }
    timer->start();
}

} // namespace

void SyncService::setGlossarySyncOn(bool on) {
    // Stored before the work starts, because the pull below checks glossarySyncOn() at once and
    // the push checks it when its timer fires. Switching off starts no work here.
    Preferences::instance().setBool(QStringLiteral("lsy_glossary_on"), on);
    if (on) {
        _glChanged();
        // A QCoro task starts running at the call and goes on when its handle is dropped, so
        // nothing here waits for the pull.
        auto pull = _lxPull();
        Q_UNUSED(pull);
    }
    emit changed();
}

void SyncService::_glChanged() {
    restartPause(this, _glTimer, [this] {
        auto push = _glPush();
        Q_UNUSED(push);
    });
}

// Local lexicon edits wait 3 s after the last one; a later edit of the same term replaces the earlier.
void SyncService::_lxLocal(const QList<LexSyncRow>& rows) {
    for (const LexSyncRow& row : rows)
        _lxPending.insert(LexSync::keyOf(row), row);
    // An empty list still restarts the wait.
    restartPause(this, _lxTimer, [this] {
        auto flush = _lxFlush();
        Q_UNUSED(flush);
    });
}

QCoro::Task<> SyncService::_glPush() {
    // The local copy keeps the database alive across the await, even if the service is bound to
    // another one meanwhile.
    const std::shared_ptr<AppDatabase> db = _db;
    if (!db || !_configured || !glossarySyncOn()) co_return;
    try {
        co_await KqzGlossary::push(db, std::make_shared<AppSettingsGlossaryStore>());
    } catch (const std::exception& e) {
        // The error has to end here: _glChanged drops the task, so nobody would receive the
        // exception.
        lsyError("glossary push", e);
    }
}

// One pull of other devices' rows at a time; a request meanwhile is served by one more pass.
QCoro::Task<> SyncService::_pullLoop(bool& busy, bool& again, const char* what, std::function<QCoro::Task<int>()> pull,
                                     std::function<void(int n, qint64 ms)> report) {
    // Both flags are references that are used after suspension, so they must outlive the
    // coroutine; the callers pass members of the service.
    if (!_db || !glossarySyncOn()) co_return;
    if (busy) {
        // This caller's task ends at once, so awaiting it does not mean that the extra pass has
        // run. Three requests during one pass still give a single further pass.
        again = true;
        co_return;
    }
    busy = true;
    try {
        do {
            // Cleared before the pull and not after it, or a request that arrives while the pull
            // is suspended would be lost.
            again = false;
            QElapsedTimer watch;
            watch.start();
            const int n = co_await pull();
            if (n > 0) report(n, watch.elapsed());
        } while (again);
    } catch (const std::exception& e) {
        // A failure ends the loop even if another pass was asked for. The request flag may stay
        // set, which does no harm, as the next loop clears it before its first pass.
        lsyError(what, e);
    }
    busy = false;
}

QCoro::Task<> SyncService::_glPull() {
    const std::shared_ptr<AppDatabase> db = _db;
    // Named first: g++ 12 destroys a temporary inside co_await twice (see docs/testing.md).
    std::function<QCoro::Task<int>()> pull = [db] {
        return KqzGlossary::pull(db, std::make_shared<AppSettingsGlossaryStore>());
    };
    std::function<void(int, qint64)> report = [this](int n, qint64 ms) {
        debugLog("LSY", QStringLiteral("glossary applied ") + QString::number(n));
        _trace->event(QStringLiteral("GLOSSARY"), QString::number(n) + QStringLiteral(" lines in ") + QString::number(ms) + QStringLiteral("ms"));
    };
    auto loop = _pullLoop(_glBusy, _glAgain, "glossary pull", std::move(pull), std::move(report));
    co_await std::move(loop);
}

QCoro::Task<> SyncService::_lxPull() {
    // The lexicon has its own pair of flags, so its pull neither blocks nor repeats a glossary
    // pull, and the two may overlap.
    const std::shared_ptr<AppDatabase> db = _db;
    const QString device = _deviceId;
    std::function<QCoro::Task<int>()> pull = [db, device] { return LexSync::pull(db, device); };
    std::function<void(int, qint64)> report = [this](int n, qint64 ms) {
        debugLog("LSY", QStringLiteral("lexicon applied ") + QString::number(n));
        _trace->event(QStringLiteral("LEXICON"), QStringLiteral("applied ") + QString::number(n) + QStringLiteral(" rows in ") +
                                                     QString::number(ms) + QStringLiteral("ms"));
    };
    auto loop = _pullLoop(_lxBusy, _lxAgain, "lexicon pull", std::move(pull), std::move(report));
    co_await std::move(loop);
}

// With the sync off, rows other devices sent earlier and their journal entries go; the journal's
// install puts the triggers back afterwards.
QCoro::Task<> SyncService::_glossaryOptOutPurge(std::shared_ptr<AppDatabase> db) {
    if (glossarySyncOn()) co_return;
    Database& sql = db->sql();
    for (const QString& table : {QStringLiteral("kqz_glossary"), QStringLiteral("lx_sync_rows")}) {
        if (!sql.tableExists(table)) continue;
        SyncQuietTables::Scope applying(sql, QStringLiteral("sync_applying"));
        // The triggers go before the rows do, so that emptying the table fires none of them. For
        // lx_sync_rows the names run from sync_insert_lx_sync_rows to sync_delete_lx_sync_rows.
        for (const char* kind : {"insert", "update", "delete"})
            sql.exec(QStringLiteral("DROP TRIGGER IF EXISTS \"sync_%1_%2\"").arg(QString::fromLatin1(kind), table));
        // There is no condition on the device: the whole table is emptied, whichever device a row
        // came from.
        sql.exec(QStringLiteral("DELETE FROM \"%1\"").arg(table));
        if (sql.tableExists(QStringLiteral("sync_changes")))
            sql.exec(QStringLiteral("DELETE FROM sync_changes WHERE tbl = ?"), {table});
    }
}

void SyncService::_inboxDesignation(const std::shared_ptr<AppDatabase>& db) {
    // The inbox_auto mark lives in the workspace's own database, so an inbox that stops being a
    // sync folder later is not designated again from here.
    if (!_configured || KqzBridge::meta(*db, QStringLiteral("inbox_auto")) == QStringLiteral("1")) return;
    try {
        const QString inbox = QStringLiteral("library-inbox");
        const std::optional<QString> pkgDir = kqzPkgDir();
        if (!KqzBridge::isSyncFolder(*db, inbox) && pkgDir) {
            KqzBridge::designateFolder(*db, inbox, designationExporter(db), kqzFilesDir(), _deviceName, *pkgDir);
            bumpLibrarySync();
        }
        // Set on each path that does not throw, also when the inbox was a sync folder already.
        // After an exception the mark stays unset and the next call tries again.
        KqzBridge::setMeta(*db, QStringLiteral("inbox_auto"), QStringLiteral("1"));
    } catch (const std::exception& e) {
        lsyError("inbox auto", e);
    }
}

QCoro::Task<> SyncService::_glossarySeed(std::shared_ptr<AppDatabase> db) {
    // Without a member list (before the journal's first install) there is nothing to go by yet.
    if (KqzBridge::meta(*db, QStringLiteral("glm02")) != QStringLiteral("1") && db->sql().tableExists(QStringLiteral("sync_members"))) {
        try {
            db->sql().exec(QStringLiteral("DELETE FROM kqz_glossary WHERE dev IN "
                                          "(SELECT device_id FROM sync_members WHERE platform IN ('Android', 'iOS'))"));
            // Marked only after the delete has succeeded, so a failed purge is repeated on the
            // next call.
            KqzBridge::setMeta(*db, QStringLiteral("glm02"), QStringLiteral("1"));
            debugLog("LSY", QStringLiteral("glossary: stale phone rows purged"));
        } catch (const std::exception& e) {
            lsyError("glm02", e);
        }
    }
    if (glossarySyncOn()) {
        // True only while gl_last is missing or empty and this device is joining or has the role
        // "member". Once gl_last has a value, the push is made with false.
        const bool baseline = KqzBridge::meta(*db, QStringLiteral("gl_last")).value_or(QString()).isEmpty() &&
                              (_joining || _role == u"member");
        const int sent = co_await KqzGlossary::push(db, std::make_shared<AppSettingsGlossaryStore>(), baseline);
        if (sent > 0) debugLog("LSY", QStringLiteral("glossary seed ") + QString::number(sent));
    }
    if (!_glHooked) {
        // The notifier is connected once per service, although this step runs for each workspace;
        // a second connection would call _glChanged twice per change. It is made with the sync off
        // too, since _glPush checks the setting itself.
        _glHooked = true;
        connect(&appSettings().glossaryRevisionNotifier(), &GlossaryRevision::changed, this, [this] { _glChanged(); });
    }
}

QCoro::Task<std::pair<int, int>> SyncService::mwSync(bool force) {
    const std::shared_ptr<AppDatabase> db = _db;
    // A call during a running sync returns zeros at once and is not queued. The pair holds rows
    // first, then files.
    if (!db || !_configured || _mwBusy) co_return std::pair<int, int>{0, 0};
    _mwBusy = true;
    std::pair<int, int> result{0, 0};
    try {
        const QString folder = MyWritingsService::root();
        const QString before = folderFingerprint(folder);
        // Only changes in the folder show up in the fingerprint; for work that has to be done with
        // the folder untouched, the caller must pass force.
        if (force || before != _mwSig) {
            result = co_await MwBridge::syncFiles(db, folder);
            if (result.second > 0) bumpMyWritingsRevision();
            // Taken anew, because the sync may itself have written files. Keeping the earlier text
            // would make the next call see those writes as changes and sync again. When syncFiles
            // throws, the old text stays, so a changed folder is tried again.
            _mwSig = folderFingerprint(folder);
            if (result.first + result.second > 0)
                debugLog("LSY", QStringLiteral("my writings rows=") + QString::number(result.first) + QStringLiteral(" files=") +
                                    QString::number(result.second));
        }
    } catch (const std::exception& e) {
        lsyError("my writings", e);
        result = {0, 0};
    }
    _mwBusy = false;
    co_return result;
}

void SyncService::xidSetPlace(const QString& uid, const QString& nodeId) {
    if (!_db) return;
    KqzBridge::setPlace(*_db, uid, nodeId);
}

} // namespace zelvora
