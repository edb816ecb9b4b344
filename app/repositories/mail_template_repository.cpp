#include "repositories/mail_template_repository.h"

#include "db/database.h"
#include "models/app_database.h"

namespace zelvora {

MailTemplateRepository& MailTemplateRepository::instance() {
    static MailTemplateRepository repository;
    return repository;
}

void MailTemplateRepository::ensureTable(Database& db) {
    db.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS mail_template_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL DEFAULT '')"));
}

QList<QPair<QString, QString>> MailTemplateRepository::load() {
    Database& db = database().sql();
    ensureTable(db);
    QList<QPair<QString, QString>> rows;
    for (const QVariantMap& row : db.query(QStringLiteral("SELECT key, value FROM mail_template_meta ORDER BY key")))
        rows.append({row.value(QStringLiteral("key")).toString(), row.value(QStringLiteral("value")).toString()});
    return rows;
}

std::optional<QString> MailTemplateRepository::value(const QString& key) {
    Database& db = database().sql();
    ensureTable(db);
    const auto row = db.queryOne(QStringLiteral("SELECT value FROM mail_template_meta WHERE key = ?"), {key});
    if (!row) return std::nullopt;
    return row->value(QStringLiteral("value")).toString();
}

void MailTemplateRepository::setValue(const QString& key, const QString& value) {
    Database& db = database().sql();
    ensureTable(db);
    db.exec(QStringLiteral("INSERT INTO mail_template_meta (key, value) VALUES (?, ?) "
                           "ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
            {key, value});
}

void MailTemplateRepository::remove(const QString& key) {
    Database& db = database().sql();
    ensureTable(db);
    db.exec(QStringLiteral("DELETE FROM mail_template_meta WHERE key = ?"), {key});
}

bool MailTemplateRepository::renameKeyUnlessTaken(Database& db, const QString& from, const QString& to) {
    ensureTable(db);
    return db.execChanges(QStringLiteral("UPDATE mail_template_meta SET key = ? WHERE key = ? AND NOT EXISTS "
                                         "(SELECT 1 FROM mail_template_meta WHERE key = ?)"),
                          {to, from, to}) > 0;
}

} // namespace zelvora
