#pragma once

#include "models/app_database.h"

#include <QObject>
#include <QVariantMap>
#include <memory>
#include <optional>

namespace zelvora {

// The library work log (table work_log) of the workspace database, newest entries first.
class WorkLogDbService : public QObject {
    Q_OBJECT
  public:
    static WorkLogDbService& instance();

    // Errors reach the caller.
    void ensureTableAndReload(AppDatabase& db);
    // The library tree's repair entry; does nothing while unbound.
    void add(const QString& detail);
    void addEntry(std::optional<qint64> bookId, const QString& title, const QString& op,
                  const QString& detail);

    // Maps with book_id, bt, d, u, op and detail.
    const QList<QVariantMap>& entries() const { return _entries; }
    int revision() const { return _revision; }
    static QString currentUser();

  Q_SIGNALS:
    void changed();

  private:
    WorkLogDbService() = default;
    void _reload();
    void _bump();

    std::shared_ptr<Database> _db;
    QList<QVariantMap> _entries;
    int _revision = 0;
};

WorkLogDbService& workLogDbService();

} // namespace zelvora
