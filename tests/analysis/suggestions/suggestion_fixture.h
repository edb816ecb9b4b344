/*
 * Gives suggestion tests a fresh in-memory database for each test, with helpers that link
 * paragraphs to uids and read the suggestion table back. Suggestions are tied to paragraphs by
 * uid, so a test calls giveUids() for each paragraph whose suggestions should be found, and may
 * leave it out to try the unlinked case.
 */
#pragma once

#include "models/app_database.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/analysis/sug_lang.h"

#include <QString>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include "support/qstring_print.h"

namespace zelvora::test {

// A migrated workspace database with two books: book 1 holds paragraphs 11..13, book 2
// paragraph 21. Uids are given only where a test asks for them.
class SuggestionDb : public ::testing::Test {
  protected:
    void SetUp() override {
        db = std::make_shared<AppDatabase>(Database::openInMemory());
        sql().execScript(QStringLiteral(
            "INSERT INTO books (id, code, title_en, title_ko) VALUES (1, 'A', 'A', 'A'), (2, 'B', 'B', 'B');"
            "INSERT INTO paragraphs (id, book_id, number, body_en, body_ko) VALUES "
            "(11, 1, '1', 'e1', 'k1'), (12, 1, '2', 'e2', 'k2'), (13, 1, '3', 'e3', 'k3'), (21, 2, '1', 'f1', 'l1')"));
        KqzBridge::install(*db);
    }
    // The text filter is shared by the whole process, so one set by a test would otherwise still
    // filter in the next.
    void TearDown() override { setSuggestionTextFilter({}); }

    Database& sql() { return db->sql(); }
    // Gives the book and the paragraph uids "bA"/"bB" and "p<id>".
    void giveUids(qint64 paragraphId, bool withBook = true) {
        // Whole-number division gives the book from the id, 13 / 10 = 1 and 21 / 10 = 2, so added
        // paragraphs must keep to this numbering.
        const qint64 book = paragraphId / 10;
        if (withBook)
            KqzBridge::ensureUid(*db, QStringLiteral("book"), QString::number(book),
                                 book == 1 ? QStringLiteral("bA") : QStringLiteral("bB"));
        KqzBridge::ensureUid(*db, QStringLiteral("para"), QString::number(paragraphId),
                             QStringLiteral("p%1").arg(paragraphId));
    }
    // A column name cannot be bound as a parameter, so it is put into the SQL text as it stands;
    // the sid is bound.
    QString col(const QString& sid, const char* column) {
        return sql()
            .scalar(QStringLiteral("SELECT %1 FROM kqz_suggestions WHERE sid = ?").arg(QLatin1StringView(column)),
                    {sid})
            .toString();
    }
    // The condition is raw SQL, and the default "1" is true for every row.
    int count(const QString& where = QStringLiteral("1")) {
        return sql().scalar(QStringLiteral("SELECT COUNT(*) FROM kqz_suggestions WHERE ") + where).toInt();
    }

    std::shared_ptr<AppDatabase> db;
};

} // namespace zelvora::test
