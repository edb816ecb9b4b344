#pragma once

#include "models/app_database.h"

#include <QObject>
#include <QStringList>

namespace zelvora {

// The find function's exclusions and registered entries, kept as JSON arrays under two fixed
// para_extras keys of the workspace database.
class FindExclusionService : public QObject {
    Q_OBJECT
  public:
    static FindExclusionService& instance();

    // Only a failure to create the table reaches the caller; listeners are notified either way.
    void ensureTableAndReload(AppDatabase& db);

    const QStringList& exclusions() const { return _exclusions; }
    const QStringList& registered() const { return _registered; }

  Q_SIGNALS:
    void changed();

  private:
    FindExclusionService() = default;
    void _decodeInto(const QString& value);

    QStringList _exclusions;
    QStringList _registered;
};

FindExclusionService& findExclusionService();

} // namespace zelvora
