#pragma once

#include "models/app_database.h"

#include <QJsonObject>
#include <QObject>
#include <QVariantMap>
#include <memory>

namespace zelvora {

// The per-book translation log (table trans_book_log): counters merged entry by entry.
class TransLogDbService : public QObject {
    Q_OBJECT
  public:
    static TransLogDbService& instance();

    // Errors of the table creation and of the reload reach the caller.
    void ensureTableAndReload(AppDatabase& db);
    // Merges one entry under its key ("id:<id>" or "t:<title>") and reloads; nothing while unbound.
    void addMerged(const QJsonObject& entry);
    // False while unbound. Merges the entries last first, all or none: a failure rolls every merge
    // of the call back and raises, so the caller can keep its list and hand it over again.
    bool migrateFromPrefs(const QList<QJsonObject>& entries);

    // Maps with id, t, d and the counters, newest d first.
    const QList<QVariantMap>& entries() const { return _entries; }
    int revision() const { return _revision; }

  Q_SIGNALS:
    void changed();

  private:
    TransLogDbService() = default;
    void _reload();
    void _merge(const QJsonObject& entry);

    std::shared_ptr<Database> _db;
    QList<QVariantMap> _entries;
    int _revision = 0;
};

TransLogDbService& transLogDbService();

} // namespace zelvora
