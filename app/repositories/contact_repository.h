#pragma once

#include "models/contact.h"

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

    // "ct-1700000000000-0a1b2c3d4e5f": the prefix, milliseconds since 1970, 12 random hex digits.
    static QString newId(const QString& prefix);
    // Inserts one contact (a new "ct" id when it has none), reloads and returns the stored record.
    // A taken id fails on the key and the error reaches the caller.
    Contact insertContact(const Contact& contact);

    const QList<Contact>& contacts() const { return _contacts; }
    const QList<QVariantMap>& groups() const { return _groups; }
    QSet<QString> groupsOf(const QString& contactId) const { return _groupsByContact.value(contactId); }
    bool loaded() const { return _loaded; }

  Q_SIGNALS:
    void changed();

  private:
    ContactRepository() = default;
    QList<Contact> _contacts;
    QList<QVariantMap> _groups;
    QHash<QString, QSet<QString>> _groupsByContact;
    bool _loaded = false;
};

} // namespace zelvora
