/*
 * Maps a book link's code to a book id in the session database, trying the books table first and
 * the paragraph extras second; a failure is logged and ends as none, so callers see no exception.
 */
#include "services/browser/book_code_lookup.h"

#include "models/app_database.h"
#include "util/debug_log.h"

#include <exception>

namespace zelvora {

std::optional<qint64> bookIdForLinkCode(const QString& code) {
    try {
        if (!hasSessionDatabase()) return std::nullopt;
        const std::shared_ptr<AppDatabase> db = sessionDatabase();
        if (!db) return std::nullopt;
        auto row = db->sql().queryOne(QStringLiteral("SELECT id FROM books WHERE code = ? LIMIT 1"), {code});
        // The prefix "bookcode:" has nine characters and substr counts from 1, so the id starts at
        // 10: "bookcode:42" gives 42.
        if (!row)
            row = db->sql().queryOne(QStringLiteral("SELECT CAST(substr(k, 10) AS INTEGER) AS id FROM para_extras "
                                                    "WHERE k LIKE 'bookcode:%' AND v = ? LIMIT 1"),
                                     {code});
        if (!row) return std::nullopt;
        return row->value(QStringLiteral("id")).toLongLong();
    } catch (const std::exception& e) {
        debugLog("LNK", QStringLiteral("book lookup failed: error=%1").arg(QString::fromUtf8(e.what())));
        return std::nullopt;
    }
}

} // namespace zelvora
