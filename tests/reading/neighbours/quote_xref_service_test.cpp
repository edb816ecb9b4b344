/*
 * Checks that QuoteXrefService creates its tables in a given in-memory database, keeps existing
 * rows when called again, and lets database errors through. ensureTables() both binds the service
 * and creates the tables, and the tests look at the result through SQL. The service is a singleton
 * whose binding outlasts a test, so the check that it starts unbound needs a process in which
 * nothing has bound it yet.
 */
#include "models/app_database.h"
#include "services/research/cards/quote_xref_service.h"

#include <gtest/gtest.h>

using namespace zelvora;

namespace {
// Returns the key columns in key order. SQLite's pk value is the position within the key, counted
// from 1, and 0 for other columns; sorting by it makes the result independent of the column order.
// For quote_occurrence this gives src, para_id, kind and skips the two columns between them.
QStringList primaryKey(Database& db, const QString& table) {
    QList<QPair<int, QString>> parts;
    for (const QVariantMap& row :
         db.query(QStringLiteral("PRAGMA table_info(") + table + QStringLiteral(")")))
        if (row.value(QStringLiteral("pk")).toInt() > 0)
            parts << qMakePair(row.value(QStringLiteral("pk")).toInt(),
                               row.value(QStringLiteral("name")).toString());
    std::sort(parts.begin(), parts.end());
    QStringList out;
    for (const auto& p : parts)
        out << p.second;
    return out;
}
} // namespace

TEST(QuoteXrefService, CreatesTheThreeTablesWithTheirKeys) {
    AppDatabase db(Database::openInMemory());
    auto& service = QuoteXrefService::instance();
    EXPECT_FALSE(service.isBound());
    service.ensureTables(db);
    EXPECT_TRUE(service.isBound());

    EXPECT_EQ(db.sql().columnNames(QStringLiteral("quote_master")),
              (QStringList{QStringLiteral("src"), QStringLiteral("ko"), QStringLiteral("updated")}));
    EXPECT_EQ(db.sql().columnNames(QStringLiteral("quote_occurrence")),
              (QStringList{QStringLiteral("src"), QStringLiteral("para_id"), QStringLiteral("book_id"),
                           QStringLiteral("chapter_id"), QStringLiteral("kind")}));
    EXPECT_EQ(db.sql().columnNames(QStringLiteral("quote_scan_log")),
              (QStringList{QStringLiteral("book_id"), QStringLiteral("at")}));
    EXPECT_EQ(primaryKey(db.sql(), QStringLiteral("quote_occurrence")),
              (QStringList{QStringLiteral("src"), QStringLiteral("para_id"), QStringLiteral("kind")}));
    EXPECT_EQ(primaryKey(db.sql(), QStringLiteral("quote_master")), QStringList{QStringLiteral("src")});

    // The same occurrence twice breaks the key; NOT NULL holds.
    const QString ins = QStringLiteral("INSERT INTO quote_occurrence VALUES ('a', 1, 2, 3, 'k')");
    db.sql().exec(ins);
    // Source, paragraph and kind are the same as in the row above, which is enough for a conflict.
    EXPECT_THROW(db.sql().exec(ins), SqlError);
    EXPECT_THROW(
        db.sql().exec(QStringLiteral("INSERT INTO quote_master (src, ko, updated) VALUES ('s', NULL, 1)")),
        SqlError);
}

TEST(QuoteXrefService, SecondCallKeepsRowsAndRebindsToTheNewDatabase) {
    AppDatabase first(Database::openInMemory());
    auto& service = QuoteXrefService::instance();
    service.ensureTables(first);
    first.sql().exec(QStringLiteral("INSERT INTO quote_master VALUES ('an English quotation', '인용', 1)"));
    // Repeating the call on the same database must leave the tables and their rows in place.
    service.ensureTables(first);
    EXPECT_EQ(first.sql().scalar(QStringLiteral("SELECT COUNT(*) FROM quote_master")).toInt(), 1);

    // A separate in-memory database starts without tables, so finding one there shows that the
    // call worked on the new database and not on the first.
    AppDatabase second(Database::openInMemory());
    service.ensureTables(second);
    EXPECT_TRUE(second.sql().tableExists(QStringLiteral("quote_scan_log")));
}

TEST(QuoteXrefService, ErrorsOfAClosedDatabaseReachTheCaller) {
    AppDatabase db(Database::openInMemory());
    // Closed before the call, so the very first statement fails.
    db.close();
    EXPECT_THROW(QuoteXrefService::instance().ensureTables(db), SqlError);
    // The binding is kept, as with any failed creation.
    EXPECT_TRUE(QuoteXrefService::instance().isBound());
}
