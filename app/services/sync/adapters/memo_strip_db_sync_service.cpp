/*
 * Keeps the in-memory memo list and one database row in step. Binding loads the row into the list
 * or, when there is none, stores the current list. After that, a change to the list restarts a
 * timer whose end writes the whole list, while a done toggle writes at once.
 */
#include "services/sync/adapters/memo_strip_db_sync_service.h"

#include "models/app_database.h"
#include "services/writing/memo_strip_service.h"
#include "util/debug_log.h"

#include <QCoreApplication>

namespace zelvora {

MemoStripDbSyncService& MemoStripDbSyncService::instance() {
    static MemoStripDbSyncService service;
    return service;
}

MemoStripDbSyncService::MemoStripDbSyncService() {
    _writeTimer.setSingleShot(true);
    _writeTimer.setInterval(2000);
    connect(&_writeTimer, &QTimer::timeout, this, &MemoStripDbSyncService::save);
    // The quit hook is made only if the application object exists when the singleton is first
    // used.
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            if (_writeTimer.isActive()) save();
        });
}

void MemoStripDbSyncService::bind(AppDatabase& db) {
    // A change still waiting belongs to the workspace it was made in.
    if (_writeTimer.isActive()) save();
    _db = db.connection();
    auto& list = MemoStripService::instance();
    try {
        _db->exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS memo_strip (id INTEGER PRIMARY KEY, json TEXT NOT NULL)"));
        const auto row = _db->queryOne(QStringLiteral("SELECT json FROM memo_strip WHERE id = 1"));
        if (row) {
            // While this is set, _onListChanged() returns early, so loading the row does not
            // schedule a write of what was just read.
            _applying = true;
            list.replaceAllFromJson(row->value(QStringLiteral("json")).toString());
            _applying = false;
        } else {
            save();
        }
    } catch (const std::exception& e) {
        _applying = false;
        debugLog("MSDB", QStringLiteral("bind failed: error=%1").arg(QString::fromUtf8(e.what())));
    }
    // The connections outlive a rebind, so a second bind must not add them again.
    if (!_listening) {
        _listening = true;
        connect(&list, &MemoStripService::changed, this, &MemoStripDbSyncService::_onListChanged);
        connect(&list, &MemoStripService::doneToggled, this, [this] {
            _writeTimer.stop();
            save();
        });
    }
}

void MemoStripDbSyncService::_onListChanged() {
    if (!_db || _applying) return;
    // Restarting pushes the write back: changes at 0 ms and 1500 ms give one write at about 3500
    // ms.
    _writeTimer.start();
}

void MemoStripDbSyncService::save() {
    _writeTimer.stop();
    if (!_db) return;
    try {
        _db->exec(QStringLiteral("INSERT OR REPLACE INTO memo_strip (id, json) VALUES (1, ?)"),
                  {MemoStripService::instance().exportJson()});
    } catch (const std::exception& e) {
        debugLog("MSDB", QStringLiteral("save failed: error=%1").arg(QString::fromUtf8(e.what())));
    }
}

} // namespace zelvora
