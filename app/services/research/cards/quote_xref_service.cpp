/*
 * Creates the quotation tables and stores Korean renderings of quotations through the connection
 * that ensureTables keeps, so that call has to come first.
 */
#include "services/research/cards/quote_xref_service.h"

#include "models/app_database.h"
#include "util/kill_point.h"

#include <QDateTime>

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
        // The key allows a quotation to occur in many paragraphs, but once per paragraph and kind.
        _db->exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS quote_occurrence(src TEXT NOT NULL, para_id INTEGER NOT "
            "NULL, book_id INTEGER NOT NULL, chapter_id INTEGER NOT NULL, kind TEXT NOT NULL, "
            "PRIMARY KEY(src, para_id, kind))"));
        _db->exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS quote_scan_log(book_id INTEGER PRIMARY KEY, at INTEGER "
            "NOT NULL)"));
    });
}

void QuoteXrefService::recordLive(const QString& source, const QString& korean) {
    const QString src = source.trimmed();
    // The length is measured after trimming, in UTF-16 units, and both 15 and 600 still pass.
    if (!_db || src.size() < 15 || src.size() > 600) return;
    try {
        // The source text alone is the key, so recording a quotation again replaces its Korean and
        // its time: the latest rendering wins.
        _db->exec(QStringLiteral("INSERT INTO quote_master(src, ko, updated) VALUES(?, ?, ?) ON CONFLICT(src) DO "
                                 "UPDATE SET ko = excluded.ko, updated = excluded.updated"),
                  {src, korean.trimmed(), QDateTime::currentMSecsSinceEpoch()});
        killPoint("quote.recorded");
    } catch (...) {
        // A closed or read-only database: the record is only a help for later scans.
    }
}

} // namespace zelvora
