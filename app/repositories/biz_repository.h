#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QVariantMap>

namespace zelvora {

class Database;

// Owner of the finance book's tables: the settings and entries in memory, reloaded whole;
// notifies `changed()`.
class BizRepository : public QObject {
    Q_OBJECT
  public:
    static BizRepository& instance();

    // biz_settings, finance_entries with its later columns, and the marketing tables.
    static void ensureTables(Database& db);
    // One reload at a time; a call during one returns at once.
    void reload();

    const QHash<QString, QString>& settings() const { return _settings; }
    const QList<QVariantMap>& entries() const { return _entries; }

  Q_SIGNALS:
    void changed();

  private:
    BizRepository() = default;
    QHash<QString, QString> _settings;
    QList<QVariantMap> _entries;
    bool _reloading = false;
};

} // namespace zelvora
