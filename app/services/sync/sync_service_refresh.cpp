// The sync service's glue between the journal and the owners of the synced tables: the tables
// every owner makes before the node starts, and the reload after every apply.
#include "services/sync/sync_service.h"

#include "models/agenda_doc.h"
#include "models/app_database.h"
#include "repositories/biz_repository.h"
#include "repositories/contact_map_repository.h"
#include "repositories/contact_repository.h"
#include "repositories/email_account_repository.h"
#include "services/reading/daily_reading_service.h"
#include "services/settings/app_settings.h"
#include "services/sync/list_db_sync_service.h"
#include "services/sync/sync_trace.h"
#include "services/sync/xid.h"
#include "util/debug_log.h"

namespace zelvora {

namespace {

// One installation step: its failure is printed and the next step runs.
template <class F> void ensureStep(F&& step) {
    try {
        step();
    } catch (const std::exception& e) {
        debugLog("LSY", QStringLiteral("ensureTables: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace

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

QCoro::Task<> SyncService::ensureAllTables() {
    const std::shared_ptr<AppDatabase> db = sessionDatabase();
    if (!db) co_return;
    Database& sql = db->sql();
    ensureStep([&] {
        sql.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS app_lists (k TEXT NOT NULL PRIMARY KEY, v TEXT NOT NULL, "
                                "d TEXT NOT NULL DEFAULT '')"));
    });
    ensureStep([&] { ContactRepository::ensureTables(sql); });
    ensureStep([&] { CommunityEventTable::ensureTables(); });
    ensureStep([&] { EmailAccountRepository::ensureTable(sql); });
    ensureStep([&] { BizRepository::ensureTables(sql); });
    // The AI-preference bridge comes with the feature sync adapters.
    ensureStep([&] { ensureAgendaDocTables(sql); });
    ensureStep([&] { ContactMapRepository::ensureTables(sql); });
    // So do the bookmark and highlight bridge, the glossary and lexicon bridges and the
    // glossary opt-out purge.
    ensureStep([&] {
        KqzBridge::install(*db);
        Xid::install(*db);
        QString author = appSettings().userId().trimmed();
        if (author.isEmpty()) author = _deviceName;
        QString name = appSettings().userName().trimmed();
        if (name.isEmpty()) name = author;
        KqzBridge::setIdentity(*db, author, name, _deviceId);
    });
}

void SyncService::afterApplied(const QSet<QString>& tables) {
    const auto any = [&tables](const QString& prefix, const QString& except = {}) {
        for (const QString& t : tables)
            if (t.startsWith(prefix) && t != except) return true;
        return false;
    };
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
            if (EmailAccountRepository::instance().mergeDuplicateAccounts() == 0) EmailAccountRepository::instance().reload();
        } catch (const std::exception&) {
        }
    }
    if (tables.contains(QStringLiteral("finance_entries")) || tables.contains(QStringLiteral("biz_settings")))
        BizRepository::instance().reload();
    if (tables.contains(QStringLiteral("contact_maps")))
        run("contact maps", [] { ContactMapRepository::instance().reload(); });
    if (tables.contains(QStringLiteral("app_lists")))
        run("lists", [] { ListDbSyncService::instance().syncArrived(); });
    if (any(QStringLiteral("kqz_"), QStringLiteral("kqz_glossary"))) {
        auto reconcile = kqzReconcile();
        Q_UNUSED(reconcile);
    }
    if (tables.contains(QStringLiteral("kqz_books")) || tables.contains(QStringLiteral("kqz_files"))) {
        _kickPending = true;
        _cloudSoon = true;
    }
    if (tables.contains(QStringLiteral("community_events")) || tables.contains(QStringLiteral("holy_day_notes")) ||
        tables.contains(QStringLiteral("agenda_docs")))
        bumpCalendarSync();
    _refreshLists();
    emit changed();
}

QString SyncService::_servedPart() {
    if (!_node || (_node->servedIn == 0 && _node->servedOut == 0)) return {};
    const QString part = QStringLiteral(" · peers pulled ") + SyncTrace::fmtBytes(_node->servedOut) +
                         QStringLiteral(" · pushed ") + SyncTrace::fmtBytes(_node->servedIn);
    _node->servedIn = 0;
    _node->servedOut = 0;
    return part;
}

QString SyncService::_paraLabel(const QString& uid) const {
    try {
        if (!_db) return uid;
        const std::optional<QVariantMap> row = _db->sql().queryOne(
            QStringLiteral("SELECT p.number AS number, b.title_ko AS title FROM kqz_ids k "
                           "JOIN paragraphs p ON CAST(p.id AS TEXT) = k.local JOIN books b ON b.id = p.book_id "
                           "WHERE k.kind = 'para' AND k.uid = ? LIMIT 1"),
            {uid});
        if (!row) return uid.size() > 8 ? uid.left(8) : uid;
        QString title = row->value(QStringLiteral("title")).toString();
        if (title.size() > 22) title = title.left(22) + u'…';
        const QVariant number = row->value(QStringLiteral("number"));
        return title + QStringLiteral(" · ") + (number.isNull() ? QString() : number.toString());
    } catch (const std::exception&) {
        return uid;
    }
}

} // namespace zelvora
