#pragma once

#include "models/app_database.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <nlohmann/json.hpp>

namespace zelvora {

// One re-polish entry of a paragraph: "s", "r" and the flag "d".
struct RepolishEntry {
    QString s;
    QString r;
    bool d = false;

    static RepolishEntry fromJson(const nlohmann::ordered_json& object);
    nlohmann::ordered_json toJson() const;
    bool operator==(const RepolishEntry&) const = default;
};

// Holds the re-polish entries ("rp:<paragraph id>" rows of para_extras) of the active workspace.
class RepolishService : public QObject {
    Q_OBJECT
  public:
    static RepolishService& instance();

    // A failure to create the table reaches the caller before the map is touched.
    void ensureTableAndReload(AppDatabase& db);
    const QHash<qint64, QList<RepolishEntry>>& entries() const { return _entries; }

  Q_SIGNALS:
    void changed();

  private:
    RepolishService() = default;
    QHash<qint64, QList<RepolishEntry>> _entries;
};

RepolishService& repolishService();

} // namespace zelvora
