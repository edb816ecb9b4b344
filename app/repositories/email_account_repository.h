#pragma once

#include "models/email_account.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

namespace zelvora {

class Database;

// Owner of email_accounts: the accounts in memory, reloaded whole after every write; notifies
// `changed()`. Passwords live in the credential store under
// syncSecretName("email_accounts", "password", id); the column always holds "".
class EmailAccountRepository : public QObject {
    Q_OBJECT
  public:
    static EmailAccountRepository& instance();

    static void ensureTable(Database& db);
    // Every row ordered by created_at. A row of wrong types is skipped (and logged once); a clear
    // password found in a row moves into the credential store and the column is blanked.
    void reload();
    // Inserts the account when no loaded account has its id, else updates its row; then reloads.
    void upsert(const EmailAccount& account);
    // Deletes the row and its password; no other table is touched. Then reloads.
    void remove(const QString& id);
    // Folds accounts with the same address (trimmed, lower case) into the first by id, moving
    // their signature choices when the kept id has none; the number of rows removed. Reloads
    // only when it removed some.
    int mergeDuplicateAccounts();

    // "mail-" + ms since 1970 + "-" + 16 hex digits of secure random bytes.
    static QString newId();
    static QString passwordName(const QString& id);

    const QList<EmailAccount>& accounts() const { return _accounts; }
    // The loaded accounts as column maps without their passwords, for screens that pass rows on.
    QList<QVariantMap> accountRows() const;
    bool loaded() const { return _loaded; }
    // The first loaded account with the id; null before a load, never loads.
    const EmailAccount* byId(const QString& id) const;
    // Accounts whose password the credential store keeps for this session only.
    QStringList sessionOnlyPasswords() const { return _sessionOnly; }
    // Forgets the rows, which belong to one database; a reader reloads them before using them.
    void unload();

  Q_SIGNALS:
    void changed();
    // The account's settings or password changed, or it is gone: its open connections are stale.
    void accountWritten(const QString& id);
    void accountsUnloaded();

  private:
    EmailAccountRepository() = default;
    QList<EmailAccount> _accounts;
    QStringList _sessionOnly;
    QSet<QString> _badRowsLogged;
    bool _loaded = false;
};

} // namespace zelvora
