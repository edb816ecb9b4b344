// The sync service's glue between the journal and the owners of the synced tables: the tables
// every owner makes before the node starts, and the reload after every apply.
#include "services/sync/sync_service.h"

#include "models/agenda_doc.h"
#include "models/app_database.h"
#include "repositories/biz_repository.h"
#include "repositories/contact_map_repository.h"
#include "repositories/contact_repository.h"
#include "repositories/email_account_repository.h"
#include "repositories/tavir_calendar_repository.h"
#include "services/settings/app_settings.h"
#include "platform/preferences.h"
#include "services/glossary/lexicon/lexicon_db.h"
#include "services/sync/adapters/kqz_glossary.h"
#include "services/sync/adapters/lex_sync.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "services/sync/bridge/qrv_marks_bridge.h"
#include "services/sync/bridge/qrv_prefs_bridge.h"
#include "services/sync/sync_trace.h"
#include "services/sync/xid/xid.h"
#include "util/debug_log.h"

#include <QTimer>

namespace zelvora {

namespace {

// One installation step: its failure is printed and the next step runs.
template <class F> void ensureStep(F&& step) {
    // Only std::exception is held back here, and the step must be a plain call. The steps that
    // co_await cannot go through this helper, which is why they carry their own try blocks in
    // ensureAllTables.
    try {
        step();
    } catch (const std::exception& e) {
        debugLog("LSY", QStringLiteral("ensureTables: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace

// Both caches are emptied first, so without a store or a role they stay empty rather than showing
// the previous group's data. If lastSyncTimes throws, the members already read are kept and only
// the times stay empty.
void SyncService::_refreshLists() {
    _members.clear();
    _lastSync.clear();
    if (!_store || _role.isEmpty()) return;
    try {
        _members = _store->members();
        _lastSync = _store->lastSyncTimes();
    } catch (const std::exception& e) {
        debugLog("LSY", QStringLiteral("members: ") + QString::fromUtf8(e.what()));
    }
}

// Runs the installation steps in a fixed order, each isolated so that one failure does not stop
// the others. Without a session database nothing is installed.
QCoro::Task<> SyncService::ensureAllTables() {
    // Held by the coroutine for its whole run, so the reference taken from it below stays valid
    // across every co_await.
    const std::shared_ptr<AppDatabase> db = sessionDatabase();
    if (!db) co_return;
    Database& sql = db->sql();
    try {
        co_await _glossaryOptOutPurge(db);
    } catch (const std::exception& e) {
        debugLog("LSY", QStringLiteral("ensureTables: ") + QString::fromUtf8(e.what()));
    }
    ensureStep([&] {
        sql.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS app_lists (k TEXT NOT NULL PRIMARY KEY, v TEXT NOT NULL, "
                                "d TEXT NOT NULL DEFAULT '')"));
    });
    ensureStep([&] { ContactRepository::ensureTables(sql); });
    ensureStep([&] { tavirCalendarRepository().ensureTables(); });
    ensureStep([&] { EmailAccountRepository::ensureTable(sql); });
    ensureStep([&] { BizRepository::ensureTables(sql); });
    // These calls share one try: if install throws, the owner test, the watch and the seed push
    // are all skipped.
    try {
        co_await QrvPrefsBridge::install(db);
        // The role is read each time the test is called, so a later change of role counts without
        // registering again.
        QrvPrefsBridge::setOwnerTest([this] { return _role == u"owner"; });
        QrvPrefsBridge::watch(db);
        // Only the owner seeds the preferences; other roles receive them through _prefsPull once
        // sync_prefs has been applied.
        if (_role == u"owner") {
            const int seeded = co_await QrvPrefsBridge::push(db);
            if (seeded > 0) debugLog("LSY", QStringLiteral("prefs seed ") + QString::number(seeded));
        }
    } catch (const std::exception& e) {
        debugLog("LSY", QStringLiteral("ensureTables: ") + QString::fromUtf8(e.what()));
    }
    ensureStep([&] { ensureAgendaDocTables(sql); });
    ensureStep([&] { ContactMapRepository::ensureTables(sql); });
    // The order matters: the bridge is installed, then seeded, then reconciled. The library is
    // told to refresh only if reconciling applied something, so an unchanged start causes no
    // refresh.
    try {
        co_await QrvMarksBridge::install(db);
        const int seeded = co_await QrvMarksBridge::seed(db);
        if (seeded > 0) debugLog("LSY", QStringLiteral("marks seed ") + QString::number(seeded));
        const int applied = co_await QrvMarksBridge::reconcile(db);
        if (applied > 0) {
            debugLog("LSY", QStringLiteral("marks applied ") + QString::number(applied));
            bumpLibrarySync();
        }
    } catch (const std::exception& e) {
        debugLog("LSY", QStringLiteral("ensureTables: ") + QString::fromUtf8(e.what()));
    }
    // Both installs come before setIdentity in the same step, so an install that throws leaves the
    // identity unset.
    ensureStep([&] {
        KqzBridge::install(*db);
        Xid::install(*db);
        // Blank values fall back in a chain. With user id "u1" and a name of spaces, both author
        // and name become "u1"; with both blank on a device named "Desk", both become "Desk".
        QString author = appSettings().userId().trimmed();
        if (author.isEmpty()) author = _deviceName;
        QString name = appSettings().userName().trimmed();
        if (name.isEmpty()) name = author;
        KqzBridge::setIdentity(*db, author, name, _deviceId);
    });
    // The write hook is set only after both installs succeed, and seeding comes last. A failure at
    // any point skips what follows it in this block.
    try {
        co_await KqzGlossary::install(db);
        co_await LexSync::install(db);
        setLexiconWriteHook([this](const QList<LexSyncRow>& rows) { _lxLocal(rows); });
        _inboxDesignation(db);
        co_await _glossarySeed(db);
    } catch (const std::exception& e) {
        debugLog("LSY", QStringLiteral("ensureTables: ") + QString::fromUtf8(e.what()));
    }
}

// A preference that was never stored counts as off.
bool SyncService::glossarySyncOn() const {
    return Preferences::instance().getBool(QStringLiteral("lsy_glossary_on")).value_or(false);
}

// Sends the gathered lexicon rows as one batch. The pending map is emptied before the first
// suspension, so rows that arrive while the push is running form the next batch instead of being
// cleared with this one.
QCoro::Task<> SyncService::_lxFlush() {
    if (_lxPending.isEmpty()) co_return;
    const QList<LexSyncRow> rows = _lxPending.values();
    _lxPending.clear();
    const std::shared_ptr<AppDatabase> db = _db;
    if (!db || !_configured || !glossarySyncOn()) co_return;
    try {
        const int sent = co_await LexSync::push(db, rows, _deviceId);
        if (sent > 0) _trace->event(QStringLiteral("LEXICON"), QStringLiteral("sent ") + QString::number(sent) + QStringLiteral(" rows"));
    } catch (const std::exception& e) {
        debugLog("LSY", QStringLiteral("lexicon push: ") + QString::fromUtf8(e.what()));
    }
}

// Started by afterApplied without being awaited, so the database is taken by value: the
// coroutine's own copy keeps it open until the pull ends.
QCoro::Task<> SyncService::_prefsPull(std::shared_ptr<AppDatabase> db) {
    try {
        const int changed = co_await QrvPrefsBridge::pull(db);
        if (changed > 0) debugLog("LSY", QStringLiteral("prefs applied ") + QString::number(changed));
    } catch (const std::exception&) {
    }
}

// The same reconcile step as at start, without install and seed. It also runs unawaited, hence the
// database by value.
QCoro::Task<> SyncService::_marksReconcile(std::shared_ptr<AppDatabase> db) {
    try {
        const int applied = co_await QrvMarksBridge::reconcile(db);
        if (applied > 0) {
            debugLog("LSY", QStringLiteral("marks applied ") + QString::number(applied));
            bumpLibrarySync();
        }
    } catch (const std::exception& e) {
        debugLog("LSY", QStringLiteral("marks reconcile: ") + QString::fromUtf8(e.what()));
    }
}

// Maps the names of the applied tables to the reloads they need. Plain reloads finish before
// changed() is emitted; the coroutines are only started here, so they may still be running at that
// point. One table can match several branches, as agenda_docs does.
void SyncService::afterApplied(const QSet<QString>& tables) {
    // True if some table has the prefix and is not the excepted one. With "kqz_" and
    // "kqz_glossary", the set {kqz_glossary} gives false and {kqz_glossary, kqz_books} gives true.
    const auto any = [&tables](const QString& prefix, const QString& except = {}) {
        for (const QString& t : tables)
            if (t.startsWith(prefix) && t != except) return true;
        return false;
    };
    // Keeps a reload that throws from stopping the branches after it and the final changed().
    const auto run = [](const char* what, const std::function<void()>& action) {
        try {
            action();
        } catch (const std::exception& e) {
            debugLog("LSY", QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        }
    };
    if (tables.contains(QStringLiteral("_files")) || any(QStringLiteral("contact")))
        run("contacts", [] { ContactRepository::instance().reload(); });
    if (tables.contains(QStringLiteral("email_accounts"))) {
        try {
            // The reload happens here only when the merge reports zero merged accounts.
            if (EmailAccountRepository::instance().mergeDuplicateAccounts() == 0) EmailAccountRepository::instance().reload();
        } catch (const std::exception&) {
        }
    }
    if (tables.contains(QStringLiteral("finance_entries")) || tables.contains(QStringLiteral("biz_settings")))
        run("finance", [] { BizRepository::instance().reload(); });
    if (tables.contains(QStringLiteral("sync_prefs")) && _db) {
        auto pull = _prefsPull(_db);
        Q_UNUSED(pull);
    }
    if (tables.contains(QStringLiteral("sync_marks")) && _db) {
        auto marks = _marksReconcile(_db);
        Q_UNUSED(marks);
    }
    if (tables.contains(QStringLiteral("contact_maps")))
        run("contact maps", [] { ContactMapRepository::instance().reload(); });
    if (tables.contains(QStringLiteral("app_lists")))
        run("lists", [] { ListDbSyncService::instance().syncArrived(); });
    // The glossary table is excepted because it has its own pull below; on its own it must not
    // start a reconcile.
    if (any(QStringLiteral("kqz_"), QStringLiteral("kqz_glossary"))) {
        auto reconcile = kqzReconcile();
        Q_UNUSED(reconcile);
    }
    // _cloudSoon makes the end of the next relay round plan its successor after 5 seconds instead
    // of 60.
    if (tables.contains(QStringLiteral("kqz_books")) || tables.contains(QStringLiteral("kqz_files"))) {
        _kickPending = true;
        _cloudSoon = true;
    }
    if (tables.contains(QStringLiteral("kqz_glossary"))) {
        auto pull = _glPull();
        Q_UNUSED(pull);
    }
    if (tables.contains(QStringLiteral("lx_sync_rows"))) {
        auto pull = _lxPull();
        Q_UNUSED(pull);
    }
    if (any(QStringLiteral("xid_"), QString())) {
        auto partners = _xAfterGroupSync();
        Q_UNUSED(partners);
    }
    if (tables.contains(QStringLiteral("agenda_docs"))) {
        auto writings = mwSync(true);
        Q_UNUSED(writings);
    }
    if (tables.contains(QStringLiteral("community_events")) || tables.contains(QStringLiteral("holy_day_notes")) ||
        tables.contains(QStringLiteral("agenda_docs")))
        bumpCalendarSync();
    // Done on every call, whatever the tables, and before the signal, so listeners see the current
    // members and times.
    _refreshLists();
    emit changed();
}

// Reading consumes the counters: both are set to zero, so each call reports only the bytes served
// since the call before. Out is what peers pulled, in is what they pushed. Without a node or
// traffic the text is empty.
QString SyncService::_servedPart() {
    if (!_node || (_node->servedIn == 0 && _node->servedOut == 0)) return {};
    const QString part = QStringLiteral(" · peers pulled ") + SyncTrace::fmtBytes(_node->servedOut) +
                         QStringLiteral(" · pushed ") + SyncTrace::fmtBytes(_node->servedIn);
    _node->servedIn = 0;
    _node->servedOut = 0;
    return part;
}

// Turns a paragraph uid into "title · number" for display and never throws a std::exception. With
// no database or a failed query the whole uid is returned; with no matching row, only its first 8
// characters.
QString SyncService::_paraLabel(const QString& uid) const {
    try {
        if (!_db) return uid;
        // The paragraph id is cast because kqz_ids.local is compared as text.
        const std::optional<QVariantMap> row = _db->sql().queryOne(
            QStringLiteral("SELECT p.number AS number, b.title_ko AS title FROM kqz_ids k "
                           "JOIN paragraphs p ON CAST(p.id AS TEXT) = k.local JOIN books b ON b.id = p.book_id "
                           "WHERE k.kind = 'para' AND k.uid = ? LIMIT 1"),
            {uid});
        if (!row) return uid.size() > 8 ? uid.left(8) : uid;
        QString title = row->value(QStringLiteral("title")).toString();
        // A title of 30 characters becomes 22 plus the ellipsis; one of exactly 22 stays whole.
        if (title.size() > 22) title = title.left(22) + u'…';
        const QVariant number = row->value(QStringLiteral("number"));
        return title + QStringLiteral(" · ") + (number.isNull() ? QString() : number.toString());
    } catch (const std::exception&) {
        return uid;
    }
}

} // namespace zelvora
