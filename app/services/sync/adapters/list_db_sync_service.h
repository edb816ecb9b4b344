#pragma once

#include "models/app_database.h"

#include <QByteArray>
#include <QObject>
#include <memory>
#include <optional>

namespace zelvora {

// The synced list store: key -> text in the app_lists table of the workspace database. Nothing
// it does raises; listeners reload on changed(), which follows every move of the counter.
class ListDbSyncService : public QObject {
    Q_OBJECT
  public:
    static ListDbSyncService& instance();

    void ensureTableAndReload(AppDatabase& db);
    bool isReady() const { return _ready; }
    // `failed`, when given, tells an absent key from a store that could not be read.
    std::optional<QString> get(const QString& key, bool* failed = nullptr);
    // The same value as its stored UTF-8 bytes, for readers that parse long values.
    std::optional<QByteArray> getUtf8(const QString& key, bool* failed = nullptr);
    void put(const QString& key, const QString& value);
    // put() of a value already in UTF-8, stored as the same text without a round trip through
    // UTF-16 (the workspace database keeps its text in UTF-8).
    void putUtf8(const QString& key, const QByteArray& utf8);
    // put()'s row without its announcement, for a caller that has more to store before listeners
    // hear of the change: it calls announce() then. False when nothing was written (no workspace
    // bound, or the write failed, which is logged).
    bool putUnannounced(const QString& key, const QString& value);
    // For a value that must commit with other rows of the same database: put()'s row written on
    // `db` inside the caller's transaction, raising what fails. The caller checks boundTo() on the
    // UI thread first and calls announce() there once the transaction committed.
    static void putWithin(Database& db, const QString& key, const QString& value);
    bool boundTo(const Database& db) const { return _ready && _db.get() == &db; }
    void announce() { _bump(); }
    int changeCounter() const { return _revision; }
    // Lists arrived from another device: every list-backed feature reloads.
    void syncArrived() { _bump(); }

  Q_SIGNALS:
    void changed();

  private:
    ListDbSyncService() = default;
    void _bind(std::shared_ptr<Database> db);
    void _bump();

    std::shared_ptr<Database> _db;
    bool _ready = false;
    int _revision = 0;
};

ListDbSyncService& listDbSyncService();

} // namespace zelvora
