#pragma once

#include <QList>
#include <QObject>
#include <QVariantMap>

namespace zelvora {

class Database;

// Owner of email_accounts: the account rows in memory, reloaded whole; notifies `changed()`.
class EmailAccountRepository : public QObject {
    Q_OBJECT
  public:
    static EmailAccountRepository& instance();

    static void ensureTable(Database& db);
    // Every row ordered by created_at.
    void reload();
    // Folds accounts with the same address (trimmed, lower case) into the first by id, moving
    // their signature choices when the kept id has none; the number of rows removed. Reloads
    // only when it removed some.
    int mergeDuplicateAccounts();

    const QList<QVariantMap>& accounts() const { return _accounts; }
    bool loaded() const { return _loaded; }
    // Forgets the rows, which belong to one database; a reader reloads them before using them.
    void unload();

  Q_SIGNALS:
    void changed();

  private:
    EmailAccountRepository() = default;
    QList<QVariantMap> _accounts;
    bool _loaded = false;
};

} // namespace zelvora
