/*
 * Binds the one service object to the application database's connection and creates its tables
 * there; existing tables are left as they are, so a repeated call adds nothing.
 */
#include "services/research/quote_xref_service.h"

#include "models/app_database.h"

namespace zelvora {

QuoteXrefService& QuoteXrefService::instance() {
    static QuoteXrefService service;
    return service;
}

void QuoteXrefService::ensureTables(AppDatabase& db) {
    _db = db.connection();
    _db->transaction([&] {
        _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS quote_master(src TEXT PRIMARY KEY, ko TEXT NOT "
                                 "NULL, updated INTEGER NOT NULL)"));
        // The key allows a quotation once per paragraph and kind, so one paragraph can hold it
        // under two kinds.
        _db->exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS quote_occurrence(src TEXT NOT NULL, para_id INTEGER NOT "
            "NULL, book_id INTEGER NOT NULL, chapter_id INTEGER NOT NULL, kind TEXT NOT NULL, "
            "PRIMARY KEY(src, para_id, kind))"));
        _db->exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS quote_scan_log(book_id INTEGER PRIMARY KEY, at INTEGER "
            "NOT NULL)"));
    });
}

} // namespace zelvora
