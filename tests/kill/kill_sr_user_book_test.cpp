/*
 * Kills the process while a research book holding one chapter is taken in again with both of its
 * chapters, and checks that the book's row and its cells come from the same add. The prepare step
 * marks the row of the first add by hand, so the verify step can tell from the row which add it
 * belongs to and which number of cells must go with it.
 */
#include "support/kill_harness.h"

#include "models/app_database.h"
#include "repositories/scripture_repository.h"
#include "services/research/grid/sr_user_store.h"

#include <gtest/gtest.h>

namespace zelvora::test::kill {
namespace {

// One cell is expected for each paragraph, so 1500 cells mean one chapter and 3000 mean both.
constexpr int kPerChapter = 1500;

qint64 userValue(const QString& sql) { return database().sql().scalar(sql).toLongLong(); }

qint64 bigBook() { return userValue(QStringLiteral("SELECT id FROM books WHERE code = 'big'")); }

// A user research book is taken whole or left as it was: never its row without its cells.
TEST(KilledWrite, ScriptureResearchUserBook) {
    Scenario s;
    s.name = QStringLiteral("sr_user_book");
    s.prepare = [] {
        openNewWorkspace(QStringLiteral("main"));
        Database& sql = database().sql();
        const qint64 book = sql.insert(QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) "
                                                      "VALUES ('big', 'Big', '큰 책', 0)"));
        // Puts the 2 chapters and 3000 paragraphs into one transaction instead of committing each
        // insert by itself.
        sql.transaction([&] {
            for (int ch = 1; ch <= 2; ++ch) {
                const qint64 chapter = sql.insert(QStringLiteral("INSERT INTO chapters (book_id, code, order_index, "
                                                                 "title_en, title_ko) VALUES (?, ?, ?, '', '')"),
                                                  {book, QString::number(ch), ch});
                // The order index runs from 10000 to 11499 in the first chapter and from 20000 to
                // 21499 in the second. The ranges stay apart as long as a chapter has no more than
                // 10000 paragraphs.
                for (int i = 0; i < kPerChapter; ++i)
                    sql.exec(QStringLiteral("INSERT INTO paragraphs (book_id, chapter_id, number, body_en, order_index) "
                                            "VALUES (?, ?, ?, ?, ?)"),
                             {book, chapter, QString::number(i), QStringLiteral("text %1").arg(i), ch * 10000 + i});
            }
        });
        // The marker: the book taken in once with its first chapter, at a known time.
        SrUserStore::addBook(database(), book, {QStringLiteral("1")});
        // Has to follow the add that creates the row. It needs no condition because this is the
        // only user book.
        sql.exec(QStringLiteral("UPDATE sr_user_book SET added_at = 'marker', title_en = 'Mine'"));
    };
    s.write = [] {
        openWorkspaceTitled(QStringLiteral("main"));
        // Without a chapter list the add takes both chapters.
        SrUserStore::addBook(database(), bigBook());
        reportStep(QStringLiteral("added"));
    };
    s.verify = [](const Outcome& o) {
        openWorkspaceTitled(QStringLiteral("main"));
        // Adding the same book again must replace its row, not add a second one. The queries below
        // name no book and depend on this.
        ASSERT_EQ(userValue(QStringLiteral("SELECT count(*) FROM sr_user_book")), 1);
        const QString at = database().sql().scalar(QStringLiteral("SELECT added_at FROM sr_user_book")).toString();
        const qint64 cells = userValue(QStringLiteral("SELECT count(*) FROM sr_user_cell"));
        if (at == QLatin1String("marker")) {
            EXPECT_FALSE(o.reported(QStringLiteral("added")));
            // The old state must be whole as well: a marked row with no cells, or with 3000, fails
            // here.
            EXPECT_EQ(cells, kPerChapter);
            EXPECT_EQ(database().sql().scalar(QStringLiteral("SELECT title_en FROM sr_user_book")).toString(),
                      QStringLiteral("Mine"));
        } else {
            // The new title beside only 1500 cells would be a row stored ahead of its cells.
            EXPECT_EQ(cells, 2 * kPerChapter);
            EXPECT_EQ(database().sql().scalar(QStringLiteral("SELECT title_en FROM sr_user_book")).toString(),
                      QStringLiteral("Big"));
        }
        if (o.completed) {
            EXPECT_NE(at, QStringLiteral("marker"));
        }
        // A real write after the kill: the add runs again to its end.
        SrUserStore::addBook(database(), bigBook());
        // The count must be 3000 whether this add started from 1500 cells or from 3000; cells
        // added on top of the old ones would give more.
        EXPECT_EQ(userValue(QStringLiteral("SELECT count(*) FROM sr_user_cell")), 2 * kPerChapter);
    };
    run(s);
}

} // namespace
} // namespace zelvora::test::kill
