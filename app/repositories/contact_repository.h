#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QVariantMap>

namespace zelvora {

class Database;

// Owner of contacts, contact_groups and contact_group_members of the session database. Keeps the
// rows in memory, reloaded whole; notifies `changed()` after every reload.
class ContactRepository : public QObject {
    Q_OBJECT
  public:
    static ContactRepository& instance();

    // Creates the three tables when missing and adds their later columns; a CREATE that fails
    // raises, an ALTER that fails (the column is there already) is passed over.
    static void ensureTables(Database& db);
    // Ensures the tables and reads all rows; raises without a session database.
    void reload();

    const QList<QVariantMap>& contacts() const { return _contacts; }
    const QList<QVariantMap>& groups() const { return _groups; }
    QSet<QString> groupsOf(const QString& contactId) const { return _groupsByContact.value(contactId); }
    bool loaded() const { return _loaded; }

  Q_SIGNALS:
    void changed();

  private:
    ContactRepository() = default;
    QList<QVariantMap> _contacts;
    QList<QVariantMap> _groups;
    QHash<QString, QSet<QString>> _groupsByContact;
    bool _loaded = false;
};

} // namespace zelvora
