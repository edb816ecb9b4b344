#pragma once

#include <QList>
#include <QObject>
#include <QVariantMap>

namespace zelvora {

class Database;

// Holder of contact_maps: created, loaded and carried between devices by sync.
class ContactMapRepository : public QObject {
    Q_OBJECT
  public:
    static ContactMapRepository& instance();

    // Failures are passed over.
    static void ensureTables(Database& db);
    void reload();
    const QList<QVariantMap>& maps() const { return _maps; }

  Q_SIGNALS:
    void changed();

  private:
    ContactMapRepository() = default;
    QList<QVariantMap> _maps;
};

} // namespace zelvora
