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
    // Where the store's table stands: it moves at every change of a row of it, whoever makes it,
    // on the store's connection or on another one to the same file, and when the store is bound
    // to another database. Two equal marks mean no row of it changed between them.
    struct Mark {
        // A database bound later may sit where a freed one was: the binding is counted too.
        quint64 binding = 0;
        quint64 written = 0;
        qint64 others = 0;
        bool operator==(const Mark&) const = default;
    };
    // Nothing when no workspace is bound or the store cannot be read.
    std::optional<Mark> mark();
    // put() of a value already in UTF-8, stored as the same text without a round trip through
    // UTF-16 (the workspace database keeps its text in UTF-8). The mark right after that write,
    // before listeners hear of it and may write in turn; nothing when nothing was written.
    std::optional<Mark> putUtf8(const QString& key, const QByteArray& utf8);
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
    // For tests: no workspace bound, as at start-up, for a case after one that bound its own.
    void unbindForTests();

  Q_SIGNALS:
    void changed();

  private:
    ListDbSyncService() = default;
    void _bind(std::shared_ptr<Database> db);
    void _bump();
    std::optional<Mark> _markLocked();

    std::shared_ptr<Database> _db;
    bool _ready = false;
    int _revision = 0;
    quint64 _bindings = 0;
};

ListDbSyncService& listDbSyncService();

} // namespace zelvora
