#include "repositories/email_account_repository.h"

#include "db/database.h"
#include "models/app_database.h"
#include "models/synced_secret_name.h"
#include "platform/credential_store.h"
#include "repositories/mail_template_repository.h"
#include "util/crypto/crypto.h"
#include "util/debug_log.h"
#include "util/iso_time.h"
#include "util/kill_point.h"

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

QString EmailAccountRepository::passwordName(const QString& id) {
    return syncSecretName(QStringLiteral("email_accounts"), QStringLiteral("password"), id);
}

QString EmailAccountRepository::newId() {
    return QStringLiteral("mail-") + QString::number(nowMs()) + QLatin1Char('-') +
           QString::fromLatin1(crypto::randomBytes(8).toHex());
}

void EmailAccountRepository::reload() {
    Database& db = database().sql();
    ensureTable(db);
    const QList<QVariantMap> rows = db.query(QStringLiteral(
        "SELECT id, display_name, email_address, username, password, incoming_type, incoming_host, incoming_port, "
        "incoming_ssl, outgoing_host, outgoing_port, outgoing_security, created_at, updated_at FROM email_accounts "
        "ORDER BY created_at"));
    CredentialStore& store = CredentialStore::instance();
    QList<EmailAccount> accounts;
    QStringList sessionOnly;
    for (const QVariantMap& row : rows) {
        EmailAccount account;
        try {
            account = EmailAccount::fromSqlMap(row);
        } catch (const EmailAccountTypeError& e) {
            const QString id = row.value(QStringLiteral("id")).toString();
            if (!_badRowsLogged.contains(id)) {
                _badRowsLogged.insert(id);
                debugLog("MAIL", QStringLiteral("skipped account row: id=%1 error=%2").arg(id, QString::fromUtf8(e.what())));
            }
            continue;
        }
        const QString name = passwordName(account.id);
        if (!account.password.isEmpty()) {
            // A row from before the passwords moved, or written by hand: the store takes it over.
            const CredentialResult written = store.write(name, account.password);
            killPoint("mail.password_moved");
            if (written.persisted())
                db.exec(QStringLiteral("UPDATE email_accounts SET password = '' WHERE id = ?"), {account.id});
            if (!written.hasValue()) sessionOnly.append(account.id);
        } else {
            const CredentialResult read = store.read(name);
            account.password = read.value;
            if (read.status == CredentialStatus::SessionOnly || read.status == CredentialStatus::Unavailable)
                sessionOnly.append(account.id);
        }
        if (store.isSessionOnly(name) && !sessionOnly.contains(account.id)) sessionOnly.append(account.id);
        accounts.append(account);
    }
    _accounts = accounts;
    _sessionOnly = sessionOnly;
    _loaded = true;
    emit changed();
}

QList<QVariantMap> EmailAccountRepository::accountRows() const {
    QList<QVariantMap> rows;
    for (const EmailAccount& a : _accounts)
        rows.append({{QStringLiteral("id"), a.id},
                     {QStringLiteral("display_name"), a.displayName},
                     {QStringLiteral("email_address"), a.emailAddress},
                     {QStringLiteral("username"), a.username},
                     {QStringLiteral("incoming_type"), a.incomingType},
                     {QStringLiteral("incoming_host"), a.incomingHost},
                     {QStringLiteral("incoming_port"), a.incomingPort},
                     {QStringLiteral("incoming_ssl"), a.incomingSsl ? 1 : 0},
                     {QStringLiteral("outgoing_host"), a.outgoingHost},
                     {QStringLiteral("outgoing_port"), a.outgoingPort},
                     {QStringLiteral("outgoing_security"), a.outgoingSecurity}});
    return rows;
}

const EmailAccount* EmailAccountRepository::byId(const QString& id) const {
    for (const EmailAccount& a : _accounts)
        if (a.id == id) return &a;
    return nullptr;
}

void EmailAccountRepository::upsert(const EmailAccount& a) {
    Database& db = database().sql();
    ensureTable(db);
    const QVariantList values = {a.displayName, a.emailAddress, a.username, a.incomingType, a.incomingHost,
                                 a.incomingPort, a.incomingSsl ? 1 : 0, a.outgoingHost, a.outgoingPort,
                                 a.outgoingSecurity};
    // The password goes to the store first: a row never points at a password that was not kept.
    const CredentialResult written = CredentialStore::instance().write(passwordName(a.id), a.password);
    if (!written.hasValue() && !a.password.isEmpty())
        debugLog("MAIL", QStringLiteral("password kept nowhere: id=%1").arg(a.id));
    killPoint("mail.password_stored");
    if (!byId(a.id)) {
        db.exec(QStringLiteral("INSERT INTO email_accounts (id, display_name, email_address, username, password, "
                               "incoming_type, incoming_host, incoming_port, incoming_ssl, outgoing_host, outgoing_port, "
                               "outgoing_security, created_at, updated_at) VALUES (?, ?, ?, ?, '', ?, ?, ?, ?, ?, ?, ?, "
                               "CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)"),
                QVariantList{a.id} + values);
    } else {
        db.exec(QStringLiteral("UPDATE email_accounts SET display_name = ?, email_address = ?, username = ?, "
                               "password = '', incoming_type = ?, incoming_host = ?, incoming_port = ?, incoming_ssl = ?, "
                               "outgoing_host = ?, outgoing_port = ?, outgoing_security = ?, updated_at = CURRENT_TIMESTAMP "
                               "WHERE id = ?"),
                values + QVariantList{a.id});
    }
    emit accountWritten(a.id);
    reload();
}

void EmailAccountRepository::remove(const QString& id) {
    Database& db = database().sql();
    ensureTable(db);
    db.exec(QStringLiteral("DELETE FROM email_accounts WHERE id = ?"), {id});
    CredentialStore::instance().remove(passwordName(id));
    emit accountWritten(id);
    reload();
}

void EmailAccountRepository::unload() {
    _accounts.clear();
    _sessionOnly.clear();
    _loaded = false;
    emit accountsUnloaded();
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
    for (const auto& [duplicate, kept] : duplicates) {
        for (const char* prefix : {"sig_new", "sig_reply"}) {
            try {
                MailTemplateRepository::renameKeyUnlessTaken(db, QString::fromLatin1(prefix) + u':' + duplicate,
                                                             QString::fromLatin1(prefix) + u':' + kept);
            } catch (const std::exception& e) {
                debugLog("MAIL", QStringLiteral("signature key not moved: id=%1 error=%2").arg(duplicate, QString::fromUtf8(e.what())));
            }
        }
        db.exec(QStringLiteral("DELETE FROM email_accounts WHERE id = ?"), {duplicate});
        // The kept account's own password stays; the duplicate's credential would be an orphan.
        CredentialStore::instance().remove(passwordName(duplicate));
        emit accountWritten(duplicate);
    }
    reload();
    return int(duplicates.size());
}

} // namespace zelvora
