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
    Database& db = database().sql();
    ensureTables(db);
    _maps = db.query(QStringLiteral("SELECT * FROM contact_maps ORDER BY updated_at"));
    emit changed();
}

} // namespace zelvora
