/*
 * Checks what opening a database does to the file on disk: building a new schema, upgrading older
 * files to version 6, running no upgrade step on newer ones, adding indexes and book_notes, and
 * cleaning titles. Opening is lazy, so openForPath by itself changes nothing and the first
 * statement sets off the work; a test must run one before it looks at the result. Files are
 * prepared from fixtures, with raw SQL or through an earlier open, and inspected through a
 * separate read-only connection. The last tests cover the in-memory, closed and session databases.
 */
#include "models/app_database.h"
#include "models/workspace_files.h"
#include "util/state_error.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

using namespace zelvora;
using zelvora::test::rawExec;
using zelvora::test::WorkspaceFiles;

namespace {

// Reads a file through its own plain connection, so nothing of the code under test is involved.
QStringList rawColumn(const QString& path, const QString& sql) {
    sqlite3* db = nullptr;
    // Read-only without the create flag, so looking at a path can never bring a file into being.
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    QStringList out;
    sqlite3_stmt* st = nullptr;
    // SQL that cannot be prepared leaves the result empty, which rawVersion then turns into 0.
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList cells;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const auto* t = sqlite3_column_text(st, i);
                // sqlite3_column_text returns a null pointer for NULL, shown here as the word
                // NULL. A row of m1 and Plan becomes "m1|Plan".
                cells << (t ? QString::fromUtf8(reinterpret_cast<const char*>(t)) : QStringLiteral("NULL"));
            }
            out << cells.join(QLatin1Char('|'));
        }
    }
    // The statement has to go first, because sqlite3_close refuses to close a connection that
    // still has one. Finalizing a null statement does nothing.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

int rawVersion(const QString& path) {
    return rawColumn(path, QStringLiteral("PRAGMA user_version")).value(0).toInt();
}

QStringList userTables(const QString& path) {
    // Ordering by rowid follows the order of creation in a new file. The name filter drops
    // SQLite's own tables, such as the sqlite_sequence that AUTOINCREMENT brings.
    return rawColumn(path,
                     QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                                    "'sqlite_%' ORDER BY rowid"));
}

QStringList columnsOf(const QString& path, const QString& table) {
    // Columns come in table order, so these lists also show where an upgrade placed a new column.
    return rawColumn(path, QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(table));
}

// Schema, version and every row of every table: what "the file as it was" means to its user.
QStringList snapshot(const QString& path) {
    // Sorting by name keeps the schema part stable, so two snapshots can be compared as plain
    // lists.
    QStringList s =
        rawColumn(path, QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY name"));
    s << QStringLiteral("version=%1").arg(rawVersion(path));
    for (const QString& t : userTables(path))
        s << t + QStringLiteral(":") + rawColumn(path, "SELECT * FROM \"" + t + "\"").join(';');
    return s;
}

// Kept in creation order, because the test for a new file compares it with userTables position by
// position.
const QStringList kDeclared{"books",
                            "chapters",
                            "paragraphs",
                            "user_book_lists",
                            "user_book_list_items",
                            "paragraph_histories",
                            "key_words",
                            "user_collections",
                            "mindmaps",
                            "memos"};
// Sorted by name, as indexesOf returns them.
const QStringList kIndexes{"idx_books_collection", "idx_chapters_book", "idx_para_hist_pid",
                           "idx_paragraphs_book", "idx_paragraphs_chapter"};

QStringList indexesOf(const QString& path) {
    return rawColumn(
        path, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%' "
                             "ORDER BY name"));
}

} // namespace

TEST(Migration, NewFileGetsTheTenTablesInOrderIndexesAndBookNotes) {
    WorkspaceFiles ws;
    ASSERT_FALSE(QDir(ws.folder() + "/db").exists());
    auto db = AppDatabase::openForPath(ws.dbPath());
    EXPECT_FALSE(QFile::exists(ws.dbPath())) << "nothing touches the disk before the first statement";
    // The first statement: this call makes the folder, the file and the schema before it reads no
    // books.
    EXPECT_TRUE(db->getAllBooks().isEmpty());

    QStringList expected = kDeclared;
    // book_notes is not one of the declared tables; it is created after them and so comes last.
    expected << QStringLiteral("book_notes");
    EXPECT_EQ(userTables(ws.dbPath()), expected);
    EXPECT_EQ(indexesOf(ws.dbPath()), kIndexes);
    EXPECT_EQ(rawVersion(ws.dbPath()), 6);
    EXPECT_EQ(columnsOf(ws.dbPath(), "books"),
              QStringList({"id", "code", "title_en", "title_ko", "collection", "author", "year",
                           "description", "pdf_path", "display_settings", "order_index", "created_at"}));
    EXPECT_EQ(columnsOf(ws.dbPath(), "book_notes"), QStringList({"book_id", "content", "updated_at"}));
}

TEST(Migration, PrintsTheIndexCheckLine) {
    WorkspaceFiles ws;
    auto db = AppDatabase::openForPath(ws.dbPath());
    // Capture has to start before the first statement, since the line is printed during the lazy
    // open and not by openForPath.
    testing::internal::CaptureStdout();
    db->getAllBooks();
    const QString out = QString::fromStdString(testing::internal::GetCapturedStdout());
    // The multiline option lets ^ and $ match around one line, so other output may surround it.
    EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("^\\[SV647\\] 인덱스 확인/생성 \\d+ ms$"),
                                                QRegularExpression::MultilineOption)))
        << out.toStdString();
}

TEST(Migration, UpgradesVersion2File) {
    WorkspaceFiles ws;
    ws.installFixture(QStringLiteral("v2.sqlite"));
    // Taken before the upgrade, because this file already has the table and its rows must come
    // through unchanged.
    const QString collectionsBefore = rawColumn(ws.dbPath(), "SELECT * FROM user_collections").join(';');
    {
        auto db = AppDatabase::openForPath(ws.dbPath());
        const QList<Book> books = db->getAllBooks();
        ASSERT_EQ(books.size(), 2);
        EXPECT_EQ(books[0].titleEn, QStringLiteral("Alpha"));
        EXPECT_EQ(books[0].titleKo, QStringLiteral("알파"));
        EXPECT_EQ(books[1].titleEn, QStringLiteral("Beta-processed"))
            << "lower-case form after a hyphen stays";
        EXPECT_FALSE(books[0].pdfPath);
        EXPECT_EQ(books[0].createdAt, 1700000000);
        EXPECT_EQ(db->getParagraphsByBook(1).size(), 2);
        db->close();
    }
    EXPECT_EQ(rawVersion(ws.dbPath()), 6);
    // Added columns go to the end of a table, so pdf_path and display_settings follow created_at
    // here, whereas a new file has them before order_index. Code that relied on column positions
    // would break on one of the two.
    EXPECT_EQ(columnsOf(ws.dbPath(), "books"),
              QStringList({"id", "code", "title_en", "title_ko", "collection", "author", "year",
                           "description", "order_index", "created_at", "pdf_path", "display_settings"}));
    const QStringList tables = userTables(ws.dbPath());
    // Only presence is checked, since an upgraded file need not have its tables in the declared
    // order.
    for (const QString& t : kDeclared)
        EXPECT_TRUE(tables.contains(t)) << t.toStdString();
    EXPECT_EQ(rawColumn(ws.dbPath(), "SELECT * FROM user_collections").join(';'), collectionsBefore);
    EXPECT_EQ(rawColumn(ws.dbPath(), "SELECT count(*) FROM paragraph_histories").value(0), "1");
    EXPECT_EQ(indexesOf(ws.dbPath()), kIndexes);
}

TEST(Migration, UpgradesVersion5FileKeepingItsData) {
    WorkspaceFiles ws;
    ws.installFixture(QStringLiteral("v5.sqlite"));
    const QStringList columnsBefore = columnsOf(ws.dbPath(), "books");
    {
        auto db = AppDatabase::openForPath(ws.dbPath());
        const QList<Book> books = db->getAllBooks();
        ASSERT_EQ(books.size(), 2);
        EXPECT_EQ(books[0].pdfPath, QStringLiteral("pdfs/alpha.pdf"));
        EXPECT_EQ(books[0].displaySettings, QStringLiteral("{\"font\":1}"));
        db->sql().exec(QStringLiteral("INSERT INTO memos (id) VALUES ('n1')"));
        db->close();
    }
    EXPECT_EQ(rawVersion(ws.dbPath()), 6);
    // This file already had the later columns, as the values read above show, so the upgrade must
    // not add to books again.
    EXPECT_EQ(columnsOf(ws.dbPath(), "books"), columnsBefore);
    EXPECT_EQ(rawColumn(ws.dbPath(), "SELECT id, name FROM mindmaps"), QStringList{"m1|Plan"});
    EXPECT_EQ(columnsOf(ws.dbPath(), "memos"),
              QStringList({"id", "content", "checked", "order_index", "created_at", "updated_at"}));
}

TEST(Migration, FileFromNewerVersionKeepsItsVersionAndSchema) {
    WorkspaceFiles ws;
    QDir().mkpath(ws.folder() + "/db");
    // Version 9 is above the 6 this code knows, and the column "future" stands for something it
    // has never heard of. The title is one that the cleanup changes.
    rawExec(ws.dbPath(),
            QStringLiteral("CREATE TABLE books (id INTEGER PRIMARY KEY, code TEXT, title_en TEXT, "
                           "title_ko TEXT, collection TEXT, order_index INTEGER, future TEXT);"
                           "INSERT INTO books VALUES (1, 'a', 'A_Processed', 'A', 'x', 0, 'f');"
                           "PRAGMA user_version = 9;"));
    {
        auto db = AppDatabase::openForPath(ws.dbPath());
        EXPECT_EQ(db->sql().scalar(QStringLiteral("SELECT count(*) FROM books")).toInt(), 1);
        db->close();
    }
    EXPECT_EQ(rawVersion(ws.dbPath()), 9);
    const QStringList tables = userTables(ws.dbPath());
    EXPECT_FALSE(tables.contains("memos")) << "no upgrade step runs on a newer file";
    EXPECT_FALSE(tables.contains("user_collections"));
    EXPECT_TRUE(tables.contains("book_notes")) << "the before-open statements still run";
    // The title went from A_Processed to A, so the cleanup runs on newer files too, while the
    // unknown column keeps its value.
    EXPECT_EQ(rawColumn(ws.dbPath(), "SELECT title_en, future FROM books"), QStringList{"A|f"});
}

TEST(Migration, FailedUpgradeLeavesFileAsItWasAndRetriesAtNextOpen) {
    WorkspaceFiles ws;
    QDir().mkpath(ws.folder() + "/db");
    // A version-1 file whose "books" is a view: adding pdf_path fails after user_collections was created.
    rawExec(ws.dbPath(), QStringLiteral("CREATE TABLE keep (a TEXT); INSERT INTO keep VALUES ('mine');"
                                        "CREATE VIEW books AS SELECT 1 AS id, 'x' AS code;"
                                        "PRAGMA user_version = 1;"));
    // Holds version 1 and a schema without user_collections, so a partly applied upgrade would
    // show up in the later comparison.
    const QStringList before = snapshot(ws.dbPath());

    auto db = AppDatabase::openForPath(ws.dbPath());
    EXPECT_THROW(db->getAllBooks(), SqlError);
    // The table keep is there and readable, so the error can come only from the upgrade, which
    // runs again ahead of this SELECT.
    EXPECT_THROW(db->sql().scalar(QStringLiteral("SELECT a FROM keep")), SqlError)
        << "each statement retries";
    db->close();
    // Equality means the whole upgrade was rolled back, including the user_collections table that
    // had been created before the failure.
    EXPECT_EQ(snapshot(ws.dbPath()), before);

    // The view gives way to a real table without pdf_path and display_settings, so the upgrade can
    // add them. The version is still 1, which is why the next open starts over from there.
    rawExec(ws.dbPath(),
            QStringLiteral("DROP VIEW books; CREATE TABLE books (\"id\" INTEGER NOT NULL PRIMARY KEY "
                           "AUTOINCREMENT, \"code\" TEXT NOT NULL, \"title_en\" TEXT NOT NULL, "
                           "\"title_ko\" TEXT NOT NULL, \"collection\" TEXT NOT NULL DEFAULT 'solvard', "
                           "\"author\" TEXT NULL, \"year\" INTEGER NULL, \"description\" TEXT NULL, "
                           "\"order_index\" INTEGER NOT NULL DEFAULT 0, \"created_at\" INTEGER NOT NULL "
                           "DEFAULT 0, UNIQUE (\"code\"))"));
    // A new object is needed because the first one was closed.
    auto again = AppDatabase::openForPath(ws.dbPath());
    EXPECT_TRUE(again->getAllBooks().isEmpty());
    again->close();
    EXPECT_EQ(rawVersion(ws.dbPath()), 6);
    EXPECT_TRUE(userTables(ws.dbPath()).contains("user_collections"));
    EXPECT_EQ(rawColumn(ws.dbPath(), "SELECT a FROM keep"), QStringList{"mine"});
}

TEST(Migration, FailingBeforeOpenStatementIsSkipped) {
    WorkspaceFiles ws;
    QDir().mkpath(ws.folder() + "/db");
    // At version 6 nothing is upgraded; only paragraphs(book_id) exists for the indexes to use.
    rawExec(ws.dbPath(), QStringLiteral("CREATE TABLE paragraphs (id INTEGER PRIMARY KEY, book_id INTEGER);"
                                        "PRAGMA user_version = 6;"));
    auto db = AppDatabase::openForPath(ws.dbPath());
    // SELECT 1 touches no table, so an exception here could come only from the work done at open.
    EXPECT_NO_THROW(db->sql().exec(QStringLiteral("SELECT 1")));
    db->close();
    // The other indexes cannot be made: books, chapters and paragraph_histories do not exist, and
    // paragraphs has no chapter_id. Each failure is passed over alone, so this index and
    // book_notes still appear.
    EXPECT_EQ(indexesOf(ws.dbPath()), QStringList{"idx_paragraphs_book"});
    EXPECT_TRUE(userTables(ws.dbPath()).contains("book_notes"));
    EXPECT_EQ(rawVersion(ws.dbPath()), 6);
}

TEST(Migration, TitleCleanupAtOpenRemovesOnlyTheExactForms) {
    struct Case {
        const char* title;
        const char* after;
    };
    // The ending is removed after an underscore, space or hyphen, but the lower-case form only
    // after an underscore. Matches inside a title count too, so "A_Processed B Processed" loses
    // both and becomes "A B", while "Processed" without a separator stays.
    const Case cases[] = {
        {"Book_Processed", "Book"},           {"Book_processed", "Book"},
        {"Book Processed", "Book"},           {"Book-Processed", "Book"},
        {"Book-processed", "Book-processed"}, {"Book PROCESSED", "Book PROCESSED"},
        {"A_Processed B Processed", "A B"},   {"Processed", "Processed"},
        {"Unprocessed", "Unprocessed"},
    };
    WorkspaceFiles ws;
    {
        // The cleanup of this open runs before the first INSERT and therefore misses these rows;
        // they are cleaned by the second open below.
        auto db = AppDatabase::openForPath(ws.dbPath());
        int n = 0;
        for (const Case& c : cases)
            db->sql().exec(QStringLiteral("INSERT INTO books (code, title_en, title_ko) VALUES (?, ?, ?)"),
                           {QString::number(++n), QString::fromUtf8(c.title), QString::fromUtf8(c.title)});
        db->close();
    }
    auto db = AppDatabase::openForPath(ws.dbPath());
    const QList<Book> books = db->getAllBooks();
    ASSERT_EQ(books.size(), qsizetype(std::size(cases)));
    for (const Book& b : books) {
        // Codes were numbered from 1 in the order of the cases, so code 3 leads back to cases[2]
        // whatever order the books come in.
        const Case& c = cases[b.code.toInt() - 1];
        EXPECT_EQ(b.titleEn, QString::fromUtf8(c.after)) << c.title;
        EXPECT_EQ(b.titleKo, QString::fromUtf8(c.after)) << c.title;
    }
}

TEST(Migration, InMemoryPlaceholderCreatesTablesAtFirstUse) {
    auto db = AppDatabase::inMemory();
    EXPECT_TRUE(db->getAllBooks().isEmpty());
    EXPECT_TRUE(db->sql().tableExists(QStringLiteral("memos")));
    // The in-memory database goes through the same creation and ends at the same version as a
    // file.
    EXPECT_EQ(db->sql().userVersion(), 6);
}

TEST(Migration, ClosedDatabaseFailsWithClosedError) {
    WorkspaceFiles ws;
    auto db = AppDatabase::openForPath(ws.dbPath());
    // Makes sure the database was really opened, so the check covers closing a live connection and
    // not one never used.
    db->getAllBooks();
    db->close();
    EXPECT_TRUE(db->isClosed());
    // Despite the lazy open, a statement after close must not bring the database back.
    EXPECT_THROW(db->getAllBooks(), DatabaseClosedError);
}

TEST(SessionDatabase, FailsBeforeItIsSetThenGivesTheInstalledDatabase) {
    // The session database is shared by the whole process, so it is cleared first in case an
    // earlier test left one.
    setSessionDatabase(nullptr);
    EXPECT_FALSE(hasSessionDatabase());
    EXPECT_THROW(database(), StateError);
    auto placeholder = AppDatabase::inMemory();
    setSessionDatabase(placeholder);
    // Comparing addresses shows that database() hands out the installed object itself and not
    // another one.
    EXPECT_EQ(&database(), placeholder.get());
    EXPECT_TRUE(database().getAllBooks().isEmpty());
    // Cleared again so that later tests do not find this database installed.
    setSessionDatabase(nullptr);
}
