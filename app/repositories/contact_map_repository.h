#pragma once

#include <QHash>
#include <QObject>
#include <QString>

namespace zelvora {

class Database;

// Holder of contact_maps: created, loaded and carried between devices by sync; nothing else
// writes the table or reads the maps yet.
class ContactMapRepository : public QObject {
    Q_OBJECT
  public:
    static ContactMapRepository& instance();

    // Failures are passed over.
    static void ensureTables(Database& db);
    // Refills both maps and raises the revision by one.
    void reload();
    // The workspace switch: the old workspace's maps are forgotten, and read from the new one
    // when they had been read before.
    void rebind(Database& db);

    int revision() const { return _revision; }
    const QHash<QString, QString>& jsonById() const { return _jsonById; }
    const QHash<QString, QString>& titleById() const { return _titleById; }

  Q_SIGNALS:
    void changed();

  private:
    ContactMapRepository() = default;
    void _reload(Database& db);
    int _revision = 0;
    bool _loaded = false;
    QHash<QString, QString> _jsonById;
    QHash<QString, QString> _titleById;
};

} // namespace zelvora
