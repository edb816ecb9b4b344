#include "repositories/email_account_repository.h"

#include "db/database.h"
#include "models/app_database.h"

#include <QHash>

namespace zelvora {

EmailAccountRepository& EmailAccountRepository::instance() {
    static EmailAccountRepository* repository = new EmailAccountRepository();
    return *repository;
}

void EmailAccountRepository::ensureTable(Database& db) {
    db.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS email_accounts (id TEXT PRIMARY KEY, display_name TEXT NOT NULL, "
        "email_address TEXT NOT NULL, username TEXT NOT NULL, password TEXT NOT NULL, "
        "incoming_type TEXT NOT NULL DEFAULT 'imap', incoming_host TEXT NOT NULL, incoming_port INTEGER NOT NULL, "
        "incoming_ssl INTEGER NOT NULL DEFAULT 1, outgoing_host TEXT NOT NULL, outgoing_port INTEGER NOT NULL, "
        "outgoing_security TEXT NOT NULL DEFAULT 'starttls', created_at TEXT DEFAULT CURRENT_TIMESTAMP, "
        "updated_at TEXT DEFAULT CURRENT_TIMESTAMP)"));
}

void EmailAccountRepository::reload() {
    Database& db = database().sql();
    ensureTable(db);
    _accounts = db.query(QStringLiteral(
        "SELECT id, display_name, email_address, username, incoming_type, incoming_host, incoming_port, incoming_ssl, "
        "outgoing_host, outgoing_port, outgoing_security, created_at, updated_at FROM email_accounts ORDER BY created_at"));
    _loaded = true;
    emit changed();
}

void EmailAccountRepository::unload() {
    _accounts.clear();
    _loaded = false;
    emit changed();
}

int EmailAccountRepository::mergeDuplicateAccounts() {
    Database& db = database().sql();
    ensureTable(db);
    QHash<QString, QString> keptOf;
    QList<QPair<QString, QString>> duplicates; // (duplicate, kept)
    for (const QVariantMap& row : db.query(QStringLiteral("SELECT id, email_address FROM email_accounts ORDER BY id"))) {
        const QString id = row.value(QStringLiteral("id")).toString();
        const QString address = row.value(QStringLiteral("email_address")).toString().trimmed().toLower();
        if (address.isEmpty()) continue;
        const auto kept = keptOf.constFind(address);
        if (kept == keptOf.cend())
            keptOf.insert(address, id);
        else
            duplicates.append({id, *kept});
    }
    if (duplicates.isEmpty()) return 0;
    const bool signatures = db.tableExists(QStringLiteral("mail_template_meta"));
    for (const auto& [duplicate, kept] : duplicates) {
        for (const char* prefix : {"sig_new", "sig_reply"}) {
            if (!signatures) break;
            try {
                const QString from = QString::fromLatin1(prefix) + u':' + duplicate;
                const QString to = QString::fromLatin1(prefix) + u':' + kept;
                db.exec(QStringLiteral("UPDATE mail_template_meta SET k = ? WHERE k = ? AND NOT EXISTS "
                                       "(SELECT 1 FROM mail_template_meta WHERE k = ?)"),
                        {to, from, to});
            } catch (const std::exception&) {
            }
        }
        db.exec(QStringLiteral("DELETE FROM email_accounts WHERE id = ?"), {duplicate});
    }
    reload();
    return int(duplicates.size());
}

} // namespace zelvora
