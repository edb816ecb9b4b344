/*
 * Keeps message translations in a SQL table and answers lookups from a hash filled from it. Reads
 * go through _ensureLoaded, while writes change the table first and then call reload, which
 * rebuilds the hash and emits changed(). The binding carries the loaded state that reload sets and
 * unload drops.
 */
#include "repositories/mail_translation_repository.h"

#include "db/database.h"
#include "models/app_database.h"
#include "util/debug_log.h"

namespace zelvora {

// Allocated once and never deleted, so its destructor does not run at program exit.
MailTranslationRepository& MailTranslationRepository::instance() {
    static MailTranslationRepository* repository = new MailTranslationRepository();
    return *repository;
}

QString MailTranslationRepository::newId() {
    return mailStoreId(QStringLiteral("mtr-"), 6);
}

QString MailTranslationRepository::_key(const QString& accountId, const QString& messageId) {
    return accountId + QLatin1Char('|') + messageId;
}

void MailTranslationRepository::ensureTable() {
    _binding.ensureTables([](Database& db) {
        // The UNIQUE pair is what lets upsertTranslation replace by message; without it each save
        // would add another row, since the ids differ.
        db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS mail_translations (id TEXT PRIMARY KEY, "
                               "account_id TEXT NOT NULL, message_id TEXT NOT NULL, "
                               "direction TEXT NOT NULL DEFAULT 'en_ko', translation TEXT NOT NULL, "
                               "created_at TEXT DEFAULT CURRENT_TIMESTAMP, UNIQUE(account_id, message_id))"));
    });
}

void MailTranslationRepository::reload() {
    ensureTable();
    QHash<QString, MailTranslation> translations;
    for (const QVariantMap& row :
         database().sql().query(QStringLiteral("SELECT id, account_id, message_id, direction, translation, "
                                               "created_at FROM mail_translations"))) {
        const MailTranslation t = MailTranslation::fromSqlMap(row);
        translations.insert(_key(t.accountId, t.messageId), t);
    }
    // Assigned only after the whole query has been read, so an exception on the way leaves the
    // previous rows in place.
    _translations = translations;
    // Marked before the signal, so slots of changed() run with the new rows and the binding
    // already set.
    _binding.markLoaded();
    emit changed();
}

void MailTranslationRepository::_ensureLoaded() {
    _binding.keepLoaded("mail translations", [this] { reload(); });
}

std::optional<MailTranslation> MailTranslationRepository::translationFor(const QString& accountId,
                                                                         const QString& messageId) {
    _ensureLoaded();
    const auto it = _translations.constFind(_key(accountId, messageId));
    if (it == _translations.cend()) return std::nullopt;
    return *it;
}

void MailTranslationRepository::upsertTranslation(const QString& accountId, const QString& direction,
                                                  const QString& messageId, const QString& translation) {
    ensureTable();
    // REPLACE deletes the conflicting row and inserts a fresh one, so created_at also restarts at
    // the time of this save.
    database().sql().exec(
        QStringLiteral(
            "INSERT OR REPLACE INTO mail_translations (id, account_id, message_id, direction, translation, "
            "created_at) VALUES (?, ?, ?, ?, ?, CURRENT_TIMESTAMP)"),
        {newId(), accountId, messageId, direction.isEmpty() ? QStringLiteral("en_ko") : direction,
         translation});
    reload();
}

void MailTranslationRepository::deleteTranslation(const QString& accountId, const QString& messageId) {
    ensureTable();
    database().sql().exec(
        QStringLiteral("DELETE FROM mail_translations WHERE account_id = ? AND message_id = ?"),
        {accountId, messageId});
    // Runs even if no row matched, so changed() is emitted for a message without a translation
    // too.
    reload();
}

void MailTranslationRepository::unload() {
    _translations.clear();
    _binding.forget();
    emit changed();
}

} // namespace zelvora
