#include "repositories/contact_repository.h"

#include "db/database.h"
#include "models/app_database.h"
#include "util/crypto.h"
#include "util/iso_time.h"

namespace zelvora {

ContactRepository& ContactRepository::instance() {
    static ContactRepository* repository = new ContactRepository();
    return *repository;
}

void ContactRepository::ensureTables(Database& db) {
    db.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS contacts (id TEXT PRIMARY KEY, display_name TEXT NOT NULL DEFAULT '', "
        "first_name TEXT NOT NULL DEFAULT '', last_name TEXT NOT NULL DEFAULT '', organization TEXT NOT NULL DEFAULT '', "
        "job_title TEXT NOT NULL DEFAULT '', emails_json TEXT NOT NULL DEFAULT '[]', phones_json TEXT NOT NULL DEFAULT '[]', "
        "addresses_json TEXT NOT NULL DEFAULT '[]', urls_json TEXT NOT NULL DEFAULT '[]', birthday TEXT NOT NULL DEFAULT '', "
        "note TEXT NOT NULL DEFAULT '', created_at TEXT DEFAULT CURRENT_TIMESTAMP, updated_at TEXT DEFAULT CURRENT_TIMESTAMP)"));
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS contact_groups (id TEXT PRIMARY KEY, name TEXT NOT NULL, "
                           "sort_order INTEGER NOT NULL DEFAULT 0)"));
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS contact_group_members (contact_id TEXT NOT NULL, "
                           "group_id TEXT NOT NULL, PRIMARY KEY(contact_id, group_id))"));
    for (const char* column : {"english_name TEXT DEFAULT ''", "photo_path TEXT DEFAULT ''", "kakao_id TEXT DEFAULT ''",
                               "card_path TEXT DEFAULT ''"}) {
        try {
            db.exec(QStringLiteral("ALTER TABLE contacts ADD COLUMN ") + QString::fromLatin1(column));
        } catch (const std::exception&) {
        }
    }
    try {
        db.exec(QStringLiteral("ALTER TABLE contact_groups ADD COLUMN folder TEXT DEFAULT ''"));
    } catch (const std::exception&) {
    }
}

void ContactRepository::reload() {
    Database& db = database().sql();
    ensureTables(db);
    QList<Contact> contacts;
    for (const QVariantMap& row : db.query(QStringLiteral("SELECT * FROM contacts ORDER BY display_name, first_name, last_name")))
        contacts << Contact::fromSqlMap(row);
    QList<QVariantMap> groups = db.query(QStringLiteral("SELECT * FROM contact_groups ORDER BY sort_order, name"));
    QHash<QString, QSet<QString>> byContact;
    for (const QVariantMap& row : db.query(QStringLiteral("SELECT contact_id, group_id FROM contact_group_members"))) {
        const QString contact = row.value(QStringLiteral("contact_id")).toString();
        const QString group = row.value(QStringLiteral("group_id")).toString();
        if (!contact.isEmpty() && !group.isEmpty()) byContact[contact].insert(group);
    }
    _contacts = std::move(contacts);
    _groups = std::move(groups);
    _groupsByContact = std::move(byContact);
    _loaded = true;
    emit changed();
}

QString ContactRepository::newId(const QString& prefix) {
    return prefix + QLatin1Char('-') + QString::number(nowMicros() / 1000) + QLatin1Char('-') +
           QString::fromLatin1(crypto::randomBytes(6).toHex());
}

Contact ContactRepository::insertContact(const Contact& contact) {
    Database& db = database().sql();
    ensureTables(db);
    const QString id = contact.id.isEmpty() ? newId(QStringLiteral("ct")) : contact.id;
    db.exec(QStringLiteral("INSERT INTO contacts (id, display_name, english_name, first_name, last_name, photo_path, kakao_id, "
                           "organization, job_title, emails_json, phones_json, addresses_json, urls_json, birthday, note, "
                           "card_path) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {id, contact.displayName, contact.englishName, contact.firstName, contact.lastName, contact.photoPath,
             contact.kakaoId, contact.organization, contact.jobTitle, ContactField::listToJsonString(contact.emails),
             ContactField::listToJsonString(contact.phones), ContactAddress::listToJsonString(contact.addresses),
             ContactField::listToJsonString(contact.urls), contact.country, contact.note, contact.cardPath});
    reload();
    for (const Contact& c : std::as_const(_contacts))
        if (c.id == id) return c;
    Contact stored = contact;
    stored.id = id;
    return stored;
}

} // namespace zelvora
