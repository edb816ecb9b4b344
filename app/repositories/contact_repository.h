#pragma once

#include "models/contact.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QVariantMap>
#include <optional>
#include <utility>

namespace zelvora {

class Database;

// Owner of contacts, contact_groups and contact_group_members of the session database. Keeps the
// rows in memory, read again or patched with what was written after every write; notifies
// `changed()` after each.
// Every statement binds its values; writes that belong together run in one transaction.
class ContactRepository : public QObject {
    Q_OBJECT
  public:
    static ContactRepository& instance();

    // Creates the three tables when missing and adds their later columns; a CREATE that fails
    // raises, an ALTER that fails (the column is there already) is passed over.
    static void ensureTables(Database& db);
    // Ensures the tables and reads all rows; raises without a session database.
    void reload();
    // The workspace switch: the old workspace's rows are forgotten, and read from the new one when
    // they had been read before, so no write lands there by a stale id.
    void rebind(Database& db);

    // "ct-1700000000000-0a1b2c3d4e5f": the prefix, milliseconds since 1970, 12 random hex digits.
    static QString newId(const QString& prefix);
    // "cg-country-south-korea": the same folder and name give the same id on every device.
    static QString stableGroupId(const QString& folder, const QString& name);

    // Inserts one contact (a new "ct" id when it has none) and returns the stored record; the held
    // rows take it in as a reload would read it. The inserts below do the same.
    // A taken id fails on the key and the error reaches the caller.
    Contact insertContact(const Contact& contact);
    // All in one transaction, in list order; the ids in input order.
    QStringList insertContactsBulk(const QList<Contact>& contacts);
    // In list order in one transaction, stopping at the first row that fails: the rows before it
    // stay. The number stored and, when a row failed, its error's text; one notification at the end.
    std::pair<int, QString> insertContactsUntilFailure(const QList<Contact>& contacts);
    // The same without the reload, for a worker that stores a large import in batches. While
    // `added` holds a list, each stored row goes there as a reload would read it; a row that would
    // read back otherwise empties `added`, and the store must be read again.
    static std::pair<int, QString> insertRowsUntilFailure(Database& db, const QList<Contact>& contacts,
                                                          std::optional<QList<Contact>>* added = nullptr);
    // Takes rows stored since the last reload, as `insertRowsUntilFailure` gave them, into the
    // loaded ones where a reload would place them, and notifies as a reload does.
    void adoptAdded(QList<Contact> added);

    // Every row as a reload reads it; safe on a worker, since it touches no member.
    struct Rows {
        QList<Contact> contacts;
        QList<ContactGroup> groups;
        QHash<QString, QSet<QString>> groupsByContact;
    };
    static Rows readRows(Database& db);
    // The held rows as they stand, to be taken further on a worker (shared, not copied).
    Rows heldRows() const { return {_contacts, _groups, _groupsByContact}; }
    // `held` with `added` (as `insertRowsUntilFailure` gave them) where a reload would place them,
    // and the groups read again; safe on a worker.
    static Rows withAdded(Rows held, QList<Contact> added, Database& db);
    // Takes rows read on a worker and notifies, as a reload does.
    void adopt(Rows rows);
    // Counts the reloads and patches, so that rows read on a worker are known to be older than one.
    quint64 generation() const { return _generation; }
    // A contact that is not stored changes nothing.
    void updateContact(const Contact& contact);
    // Each of them so, in one transaction and without a reload, for a worker.
    static void updateRows(Database& db, const QList<Contact>& contacts);
    // The row and its memberships together; the photo and card files stay on disk.
    void deleteContact(const QString& id);
    // Replaces the contact's memberships whole.
    void setGroupsOfContact(const QString& contactId, const QSet<QString>& groupIds);
    ContactGroup createGroup(const QString& name);
    void deleteGroup(const QString& groupId);
    // The groups whose folder is exactly `folder`, with their memberships.
    void deleteGroupFolder(const QString& folder);
    // Each distinct name to a group of that folder, made when missing ("country" gets stable ids).
    QMap<QString, QString> ensureGroups(const QStringList& names, const QString& folder);
    // The same without the reload, for a worker: `groups` are the stored ones, and take the new.
    static QMap<QString, QString> ensureGroupRows(Database& db, QList<ContactGroup>& groups, const QStringList& names,
                                                  const QString& folder);
    // Group id to the contact ids to add; existing memberships stay. Reloads also when empty.
    void addMembersBulk(const QMap<QString, QStringList>& members);
    // The same in one transaction and without the reload, for a worker.
    static void addMemberRows(Database& db, const QMap<QString, QStringList>& members);
    // Contact id to country; nothing at all for an empty map.
    void setCountryBulk(const QMap<QString, QString>& countries);
    // A folder's groups by name (made when missing), each name's members and contacts' countries,
    // written in one transaction with one reload: all of it is stored or none. Name to group id.
    QMap<QString, QString> addGroupsWithMembers(const QStringList& names, const QString& folder,
                                                const QMap<QString, QStringList>& membersByName,
                                                const QMap<QString, QString>& countries);
    // Groups of one folder whose names differ only in case and surrounding spaces become the one
    // with the smallest id, holding every member; the number removed.
    int mergeDuplicateGroups();
    // One merge of the duplicate clean-up: `merged` is written over its stored row, then each of
    // `others` hands its memberships to it and is deleted.
    struct ContactMerge {
        Contact merged;
        QStringList others;
    };
    // Every merge in one transaction: a failure rolls all of them back and reaches the caller. The
    // held records are patched where their places are certain, else read again.
    void applyMerges(const QList<ContactMerge>& merges);

    const QList<Contact>& contacts() const { return _contacts; }
    const QList<ContactGroup>& groups() const { return _groups; }
    // All contacts for none; else the members of the group, in store order.
    QList<Contact> contactsForGroup(const std::optional<QString>& groupId) const;
    QSet<QString> groupsOf(const QString& contactId) const { return _groupsByContact.value(contactId); }
    bool loaded() const { return _loaded; }

  Q_SIGNALS:
    void changed();

  private:
    ContactRepository() = default;
    void _reload(Database& db);
    int _nextSortOrder() const;
    // The merges written into the held records; false, changing nothing, where a reload must do.
    bool _patchMerges(const QList<ContactMerge>& merges, const std::optional<QDateTime>& updated);
    QList<Contact> _contacts;
    QList<ContactGroup> _groups;
    QHash<QString, QSet<QString>> _groupsByContact;
    bool _loaded = false;
    quint64 _generation = 0;
};

} // namespace zelvora
