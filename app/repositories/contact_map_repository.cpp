/*
 * Mirrors the contact_maps table in memory as two hashes, both keyed by the row's id. A plain
 * reload and a workspace switch meet in _reload, which creates the table if needed, reads the
 * rows, swaps them in, raises the revision and then emits changed().
 */
#include "repositories/contact_map_repository.h"

#include "db/database.h"
#include "models/app_database.h"

namespace zelvora {

ContactMapRepository& ContactMapRepository::instance() {
    static ContactMapRepository* repository = new ContactMapRepository();
    return *repository;
}

void ContactMapRepository::ensureTables(Database& db) {
    try {
        db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS contact_maps (id TEXT PRIMARY KEY, title TEXT NOT NULL DEFAULT '', "
                               "json TEXT NOT NULL DEFAULT '', updated_at TEXT NOT NULL DEFAULT '')"));
    } catch (const std::exception&) {
    }
}

void ContactMapRepository::reload() {
    _reload(database().sql());
}

void ContactMapRepository::rebind(Database& db) {
    // Taken before the flag is cleared below; a store that was never loaded stays empty and emits
    // nothing.
    const bool wasLoaded = _loaded;
    _jsonById.clear();
    _titleById.clear();
    _loaded = false;
    if (wasLoaded) _reload(db);
}

void ContactMapRepository::_reload(Database& db) {
    ensureTables(db);
    // Filled apart from the members, so a query that throws leaves those as they were.
    QHash<QString, QString> json, titles;
    for (const QVariantMap& row : db.query(QStringLiteral("SELECT id, title, json FROM contact_maps"))) {
        const QString id = row.value(QStringLiteral("id")).toString();
        json.insert(id, row.value(QStringLiteral("json")).toString());
        titles.insert(id, row.value(QStringLiteral("title")).toString());
    }
    _jsonById = std::move(json);
    _titleById = std::move(titles);
    _loaded = true;
    ++_revision;
    emit changed();
}

} // namespace zelvora
