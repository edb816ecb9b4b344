#include "repositories/biz_repository.h"

#include "db/database.h"
#include "models/app_database.h"
#include "util/debug_log.h"

#include <QScopeGuard>

namespace zelvora {

BizRepository& BizRepository::instance() {
    static BizRepository* repository = new BizRepository();
    return *repository;
}

void BizRepository::ensureTables(Database& db) {
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS biz_settings (key TEXT PRIMARY KEY, value TEXT NOT NULL DEFAULT '')"));
    db.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS finance_entries (id TEXT PRIMARY KEY, date TEXT NOT NULL DEFAULT '', "
        "kind TEXT NOT NULL DEFAULT 'expense', category TEXT NOT NULL DEFAULT '', amount INTEGER NOT NULL DEFAULT 0, "
        "memo TEXT NOT NULL DEFAULT '', account_id TEXT NOT NULL DEFAULT '', campaign_id TEXT NOT NULL DEFAULT '', "
        "channel_id TEXT NOT NULL DEFAULT '', source TEXT NOT NULL DEFAULT 'manual', "
        "created_at TEXT DEFAULT CURRENT_TIMESTAMP, updated_at TEXT DEFAULT CURRENT_TIMESTAMP)"));
    const QStringList present = db.columnNames(QStringLiteral("finance_entries"));
    // The receipts column holds a JSON list, so its empty value is an empty list.
    const QPair<const char*, const char*> later[] = {{"fund_account", "''"},
                                                     {"receipts_json", "'[]'"},
                                                     {"repeat_rule", "''"},
                                                     {"repeat_until", "''"},
                                                     {"series_id", "''"}};
    for (const auto& [name, empty] : later)
        if (!present.contains(QString::fromLatin1(name)))
            db.exec(QStringLiteral("ALTER TABLE finance_entries ADD COLUMN %1 TEXT NOT NULL DEFAULT %2")
                        .arg(QString::fromLatin1(name), QString::fromLatin1(empty)));
    db.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS mkt_campaigns (id TEXT PRIMARY KEY, name TEXT NOT NULL DEFAULT '', "
        "objective TEXT NOT NULL DEFAULT '', audience TEXT NOT NULL DEFAULT '', strategy TEXT NOT NULL DEFAULT '', "
        "channels_json TEXT NOT NULL DEFAULT '[]', start_date TEXT NOT NULL DEFAULT '', end_date TEXT NOT NULL DEFAULT '', "
        "budget INTEGER NOT NULL DEFAULT 0, kpi TEXT NOT NULL DEFAULT '', status TEXT NOT NULL DEFAULT 'planned', "
        "notes TEXT NOT NULL DEFAULT '', created_at TEXT DEFAULT CURRENT_TIMESTAMP, updated_at TEXT DEFAULT CURRENT_TIMESTAMP)"));
    db.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS mkt_channels (id TEXT PRIMARY KEY, kind TEXT NOT NULL DEFAULT 'sns', "
        "platform TEXT NOT NULL DEFAULT '', handle TEXT NOT NULL DEFAULT '', url TEXT NOT NULL DEFAULT '', "
        "owner TEXT NOT NULL DEFAULT '', followers INTEGER NOT NULL DEFAULT 0, monthly_budget INTEGER NOT NULL DEFAULT 0, "
        "status TEXT NOT NULL DEFAULT 'active', notes TEXT NOT NULL DEFAULT '', created_at TEXT DEFAULT CURRENT_TIMESTAMP, "
        "updated_at TEXT DEFAULT CURRENT_TIMESTAMP)"));
    db.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS mkt_activities (id TEXT PRIMARY KEY, date TEXT NOT NULL DEFAULT '', "
        "title TEXT NOT NULL DEFAULT '', campaign_id TEXT NOT NULL DEFAULT '', channel_id TEXT NOT NULL DEFAULT '', "
        "status TEXT NOT NULL DEFAULT 'planned', cost INTEGER NOT NULL DEFAULT 0, reach INTEGER NOT NULL DEFAULT 0, "
        "leads INTEGER NOT NULL DEFAULT 0, result TEXT NOT NULL DEFAULT '', notes TEXT NOT NULL DEFAULT '', "
        "created_at TEXT DEFAULT CURRENT_TIMESTAMP, updated_at TEXT DEFAULT CURRENT_TIMESTAMP)"));
}

void BizRepository::reload() {
    if (_reloading) return;
    _reloading = true;
    const auto release = qScopeGuard([this] { _reloading = false; });
    try {
        Database& db = database().sql();
        ensureTables(db);
        QHash<QString, QString> settings;
        for (const QVariantMap& row : db.query(QStringLiteral("SELECT key, value FROM biz_settings")))
            settings.insert(row.value(QStringLiteral("key")).toString(), row.value(QStringLiteral("value")).toString());
        _entries = db.query(QStringLiteral("SELECT * FROM finance_entries ORDER BY date DESC, created_at DESC"));
        _settings = std::move(settings);
        emit changed();
    } catch (const std::exception& e) {
        debugLog("BIZ", QStringLiteral("reload: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace zelvora
