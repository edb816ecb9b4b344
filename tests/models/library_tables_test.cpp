/*
 * Checks that table definitions, insert records and the rows read back agree with each other and
 * with SQLite. Values travel from a companion record through validation into the database and come
 * back as typed rows, and the tests look at each of those stages as well as the text and JSON
 * forms. Refusals come from two layers: validation throws InvalidDataError before any SQL runs,
 * while constraints that need the stored rows surface as SqlError. Tests on the fixture each get a
 * fresh workspace and database, because gtest builds a new fixture object per test.
 */
#include "models/app_database.h"
#include "models/user_list_tables.h"
#include "models/workspace_files.h"
#include "util/iso_time.h"

#include <QSet>
#include <gtest/gtest.h>
#include <QDateTime>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

using namespace zelvora;
using zelvora::test::WorkspaceFiles;

namespace {

struct LibraryTables : ::testing::Test {
    // Must stay above db: members are initialised in declaration order and db's initialiser calls
    // ws.dbPath(). Destruction runs in reverse, so the fixture lets go of the database before the
    // workspace.
    WorkspaceFiles ws;
    std::shared_ptr<AppDatabase> db = AppDatabase::openForPath(ws.dbPath());

    // The table name is pasted into the SQL unquoted, because a name cannot be a bound parameter;
    // pass plain literal names.
    qint64 count(const QString& table) {
        return db->sql().scalar(QStringLiteral("SELECT count(*) FROM ") + table).toLongLong();
    }
    // ASSERT_* needs a function returning void, so the size is only an EXPECT here. With no rows,
    // value(0) returns a default-made Book, and the caller's checks fail instead of the program
    // crashing.
    Book onlyBook() {
        const QList<Book> books = db->getAllBooks();
        EXPECT_EQ(books.size(), 1);
        return books.value(0);
    }
};

} // namespace

TEST_F(LibraryTables, BookWithOnlyRequiredFieldsTakesTheDefaults) {
    // The clock is read on both sides of the insert. The comparisons below are inclusive because
    // all three times can fall within the same whole second.
    const qint64 before = nowSeconds();
    db->insertRecord(
        BooksCompanion::insert(QStringLiteral("b1"), QStringLiteral("Title"), QStringLiteral("제목")));
    const qint64 after = nowSeconds();
    const Book b = onlyBook();
    EXPECT_EQ(b.collection, QStringLiteral("solvard"));
    EXPECT_EQ(b.orderIndex, 0);
    EXPECT_FALSE(b.author);
    EXPECT_FALSE(b.year);
    EXPECT_FALSE(b.description);
    EXPECT_FALSE(b.pdfPath);
    EXPECT_FALSE(b.displaySettings);
    EXPECT_GE(b.createdAt, before);
    EXPECT_LE(b.createdAt, after);
    // SQLite can keep text in an INTEGER column, so the declared type proves nothing; typeof
    // reports how this value was really stored.
    EXPECT_EQ(db->sql().scalar(QStringLiteral("SELECT typeof(created_at) FROM books")).toString(),
              QStringLiteral("integer"));
}

TEST_F(LibraryTables, BookCodeLengthIsCheckedBeforeAnySql) {
    struct Case {
        qsizetype length;
        const char* refusal; // nullptr: accepted
    };
    // The accepted range is 1 to 64, tried at both ends and one step outside each. The two
    // accepted codes differ in length, so the unique constraint on code cannot interfere.
    const Case cases[] = {{0, "too short"}, {1, nullptr}, {64, nullptr}, {65, "too long"}};
    int n = 0;
    for (const Case& c : cases) {
        // Korean letters count one UTF-16 unit each, like ASCII.
        const QString code(c.length, QChar(u'가'));
        auto r = BooksCompanion::insert(code, QStringLiteral("T%1").arg(++n), QStringLiteral("제목"));
        if (!c.refusal) {
            EXPECT_NO_THROW(db->insertRecord(r)) << c.length;
            continue;
        }
        // Counted for each refused case, since accepted ones add rows in between: 0 rows before
        // the empty code, 2 before the one of 65.
        const qint64 rowsBefore = count("books");
        try {
            db->insertRecord(r);
            ADD_FAILURE() << "code of " << c.length << " accepted";
        } catch (const InvalidDataError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("BooksCompanion("))) << e.what();
            // Stops the test before reasons()[0] is read from an empty list, and shows that the
            // code is the only complaint.
            ASSERT_EQ(e.reasons().size(), 1);
            EXPECT_TRUE(e.reasons()[0].startsWith(QStringLiteral("• code: ") + QLatin1String(c.refusal)))
                << e.reasons()[0].toStdString();
        }
        EXPECT_EQ(count("books"), rowsBefore);
    }
}

TEST_F(LibraryTables, SecondBookWithSameCodeIsRefusedByTheDatabase) {
    db->insertRecord(BooksCompanion::insert("same", "A", "가"));
    // Validation looks at one record alone and cannot see the first row, so the duplicate gets as
    // far as the UNIQUE constraint and comes back as SqlError.
    EXPECT_THROW(db->insertRecord(BooksCompanion::insert("same", "B", "나")), SqlError);
    EXPECT_EQ(count("books"), 1);
}

TEST_F(LibraryTables, ParagraphWithOnlyBookIdTakesTheDefaults) {
    const qint64 bookId = db->insertRecord(BooksCompanion::insert("b", "B", "나"));
    const qint64 id = db->insertRecord(ParagraphsCompanion::insert(bookId));
    const auto p = db->getParagraph(id);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->bodyEn, QString());
    EXPECT_EQ(p->bodyKo, QString());
    EXPECT_FALSE(p->chapterId);
    EXPECT_FALSE(p->number);
    EXPECT_FALSE(p->bodyOriginal);
    EXPECT_FALSE(p->note);
    EXPECT_EQ(p->orderIndex, 0);
    // The clock is read after the insert and may have moved on, hence the tolerance of five
    // seconds.
    EXPECT_NEAR(double(p->updatedAt), double(nowSeconds()), 5);
}

TEST_F(LibraryTables, MissingRequiredValuesAreListedOneLineEach) {
    // A default-made companion has every slot absent. No paragraph 1 is inserted, which does not
    // matter because validation stops the record before a foreign key could.
    ParagraphHistoriesCompanion r;
    r.paragraphId = qint64(1);
    r.fieldName = QStringLiteral("bodyKo");
    try {
        db->insertRecord(r);
        ADD_FAILURE() << "history without old and new value accepted";
    } catch (const InvalidDataError& e) {
        EXPECT_EQ(e.reasons(), QStringList({QStringLiteral("• oldValue: missing required value"),
                                            QStringLiteral("• newValue: missing required value")}));
    }
    // The same record is fine for an update, which writes only what is present.
    EXPECT_TRUE(ParagraphHistories::def().validateIntegrity(r.toColumns(), false).isEmpty());
}

TEST_F(LibraryTables, EmptyOldValueIsAValue) {
    const qint64 bookId = db->insertRecord(BooksCompanion::insert("b", "B", "나"));
    const qint64 pid = db->insertRecord(ParagraphsCompanion::insert(bookId));
    // The old value is empty but given, so its slot is present; the test above shows that an
    // absent one is refused.
    const qint64 hid = db->insertRecord(ParagraphHistoriesCompanion::insert(pid, "bodyKo", QString(), "새"));
    const auto h = db->getHistoryById(hid);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->oldValue, QString());
    EXPECT_FALSE(h->note);
}

TEST_F(LibraryTables, NullInColumnThatIsNotNullableIsRefused) {
    // The keys are SQL column names, while the reasons use the field name: title_en is reported as
    // titleEn. An invalid QVariant stands for NULL, which is a different complaint from a missing
    // value.
    ColumnValues values{
        {"code", QStringLiteral("x")}, {"title_en", QVariant()}, {"title_ko", QStringLiteral("가")}};
    EXPECT_EQ(Books::def().validateIntegrity(values, true),
              QStringList{QStringLiteral("• titleEn: null in a column that is not nullable")});
    // With false as the second argument the missing required columns are not reported, so only the
    // null in author is judged.
    values = {{"author", QVariant()}};
    EXPECT_TRUE(Books::def().validateIntegrity(values, false).isEmpty()) << "author is nullable";
}

TEST_F(LibraryTables, TimeWithMillisecondsIsStoredAsWholeSeconds) {
    // The 999 ms tell cutting from rounding: cutting gives 1700000000, rounding would give
    // 1700000001.
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(1700000000999);
    auto r = BooksCompanion::insert("b", "B", "나");
    r.createdAt = t;
    db->insertRecord(r);
    const Book b = onlyBook();
    EXPECT_EQ(b.createdAt, 1700000000);
    EXPECT_EQ(timeFromSeconds(b.createdAt), QDateTime::fromMSecsSinceEpoch(1700000000000));
    // QDateTime equality compares instants whatever the time spec, so local time needs its own
    // check.
    EXPECT_EQ(timeFromSeconds(b.createdAt).timeSpec(), Qt::LocalTime);
}

TEST_F(LibraryTables, DateTextFromPlainSqlCannotBeReadIntoARecord) {
    // CURRENT_TIMESTAMP yields date text that integer affinity cannot convert, so the column keeps
    // it as text and reading the row throws.
    db->sql().exec(
        QStringLiteral("INSERT INTO books (code, title_en, title_ko, created_at) VALUES ('a', 'A', '가', "
                       "CURRENT_TIMESTAMP)"));
    EXPECT_THROW(db->getAllBooks(), RowFormatError);
    // Here the affinity of the INTEGER column turns the quoted digits into an integer as they are
    // stored.
    db->sql().exec(QStringLiteral("UPDATE books SET created_at = '1700000000'"));
    EXPECT_EQ(onlyBook().createdAt, 1700000000) << "a text of digits still reads";
}

TEST_F(LibraryTables, JsonFormKeepsColumnOrderNullsAndMilliseconds) {
    auto r = BooksCompanion::insert("b", "B", "나");
    r.author = QStringLiteral("Anon");
    db->insertRecord(r);
    // ordered_json iterates in insertion order; the plain json type sorts its keys and would hide
    // a wrong column order.
    const nlohmann::ordered_json j = onlyBook().toJson();
    std::vector<std::string> keys;
    for (const auto& [k, v] : j.items())
        keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "code", "titleEn", "titleKo", "collection", "author",
                                              "year", "description", "pdfPath", "displaySettings",
                                              "orderIndex", "createdAt"}));
    EXPECT_TRUE(j["year"].is_null());
    EXPECT_EQ(j["author"], "Anon");
    EXPECT_EQ(j["titleKo"], "나");
    ASSERT_TRUE(j["createdAt"].is_number_integer());
    // Stored seconds are multiplied by 1000 for JSON, so 1700000000 becomes 1700000000000 and the
    // remainder is 0.
    EXPECT_EQ(j["createdAt"].get<qint64>() % 1000, 0);
    EXPECT_EQ(j["createdAt"].get<qint64>() / 1000, onlyBook().createdAt);
}

TEST_F(LibraryTables, RecordsOfTheSameRowAreEqualAndHashAlike) {
    const qint64 bookId = db->insertRecord(BooksCompanion::insert("b", "B", "나"));
    auto c = ChaptersCompanion::insert(bookId, "c1", "One", "하나");
    // Parent 0 is chosen so that the copy with NULL below differs only in whether a value is
    // present.
    c.parentId = std::optional<qint64>(0);
    db->insertRecord(c);
    // Two separate reads give two independent objects, so equality has to come from the field
    // values.
    const Chapter a = db->getChaptersByBook(bookId).value(0);
    const Chapter b = db->getChaptersByBook(bookId).value(0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));

    Chapter nullParent = a;
    nullParent.parentId.reset();
    EXPECT_NE(a, nullParent) << "parentId NULL against 0";
    // A hash that treated NULL as 0 would give both chapters the same result.
    EXPECT_NE(qHash(a), qHash(nullParent));
    Chapter otherTitle = a;
    otherTitle.titleKo = QStringLiteral("둘");
    EXPECT_NE(a, otherTitle);
    // a and b fall together as equal, while nullParent stays apart: three go in, two remain.
    EXPECT_EQ(QSet<Chapter>({a, b, nullParent}).size(), 2);

    EXPECT_EQ(a.toString(),
              QStringLiteral("Chapter(id: %1, bookId: %2, code: c1, titleEn: One, titleKo: 하나, "
                             "parentId: 0, level: 0, orderIndex: 0)")
                  .arg(a.id)
                  .arg(bookId));
}

TEST_F(LibraryTables, InsertRecordTextFormShowsAbsentAndPresentSlots) {
    auto r = KeyWordsCompanion::insert(7, "word");
    // Assigning nullopt makes the slot present with a null, which is not the same as leaving it
    // absent. In the column map below, id, orderIndex and createdAt are left out, but meaning
    // appears with a null QVariant.
    r.meaning = std::nullopt;
    EXPECT_EQ(r.toString(),
              QStringLiteral("KeyWordsCompanion(id: absent, paragraphId: Value(7), word: Value(word), "
                             "meaning: Value(null), orderIndex: absent, createdAt: absent)"));
    EXPECT_EQ(r.toColumns(), (ColumnValues{{"paragraph_id", QVariant::fromValue<qint64>(7)},
                                           {"word", QStringLiteral("word")},
                                           {"meaning", QVariant()}}));
}

TEST_F(LibraryTables, UpdateThroughInsertRecordChangesOnlyPresentSlots) {
    auto r = BooksCompanion::insert("b", "B", "나");
    r.author = QStringLiteral("Anon");
    r.year = std::optional<qint64>(1999);
    const qint64 id = db->insertRecord(r);
    // Three kinds of slot are tried at once: year is present as null and clears 1999, titleEn is
    // replaced, and the absent author and code keep their values.
    BooksCompanion change;
    change.year = std::nullopt;
    change.titleEn = QStringLiteral("New");
    EXPECT_EQ(db->updateRecord(id, change), 1);
    const Book b = onlyBook();
    EXPECT_EQ(b.titleEn, QStringLiteral("New"));
    EXPECT_FALSE(b.year);
    EXPECT_EQ(b.author, QStringLiteral("Anon"));
    EXPECT_EQ(b.code, QStringLiteral("b"));
}

TEST(UserListTables, DefaultsConstraintsAndValidation) {
    WorkspaceFiles ws;
    auto db = AppDatabase::openForPath(ws.dbPath());
    Database& sql = db->sql();

    // Plain SQL bypasses the validation of insert records, so the defaults and refusals seen here
    // belong to the schema itself.
    sql.exec(QStringLiteral("INSERT INTO memos (id) VALUES ('m1')"));
    std::optional<Memo> memo;
    // selectList names the columns that Memos::map then reads from the cursor. If no row comes,
    // memo stays empty and the ASSERT below stops the test.
    sql.forEach("SELECT " + Memos::def().selectList() + " FROM memos", {},
                [&](const SqlCursor& c) { memo = Memos::map(c); });
    ASSERT_TRUE(memo);
    EXPECT_EQ(memo->content, QString());
    EXPECT_FALSE(memo->checked);
    EXPECT_EQ(memo->orderIndex, 0);
    EXPECT_NEAR(double(memo->createdAt), double(nowSeconds()), 5);
    // SQLite holds its current time fixed while one statement steps, so defaults filled by a
    // single INSERT agree even at the edge of a second.
    EXPECT_EQ(memo->updatedAt, memo->createdAt);
    EXPECT_THROW(sql.exec(QStringLiteral("UPDATE memos SET checked = 2")), SqlError);
    EXPECT_THROW(sql.exec(QStringLiteral("INSERT INTO memos (id) VALUES ('m1')")), SqlError);

    sql.exec(QStringLiteral("INSERT INTO mindmaps (id, name) VALUES ('x', 'Map')"));
    std::optional<Mindmap> map;
    sql.forEach("SELECT " + Mindmaps::def().selectList() + " FROM mindmaps", {},
                [&](const SqlCursor& c) { map = Mindmaps::map(c); });
    ASSERT_TRUE(map);
    EXPECT_EQ(map->cardsJson, QStringLiteral("[]"));
    EXPECT_FALSE(map->folderNodeId);
    EXPECT_EQ(map->orderIndex, 0);

    const TableDef& collections = UserCollections::def();
    // Only the code varies, so a refusal can be put down to its length; 0 and 65 fail, 64 passes.
    auto withCode = [](const QString& code) {
        return ColumnValues{{"code", code}, {"label_ko", "가"}, {"label_en", "A"}, {"color", 1}};
    };
    EXPECT_FALSE(collections.validateIntegrity(withCode(QString()), true).isEmpty());
    EXPECT_FALSE(collections.validateIntegrity(withCode(QString(65, 'c')), true).isEmpty());
    const ColumnValues ok = withCode(QString(64, 'c'));
    ASSERT_TRUE(collections.validateIntegrity(ok, true).isEmpty());
    db->insertValues(collections, ok);
    // The same values have just passed validation, so this refusal can come only from the
    // database.
    EXPECT_THROW(db->insertValues(collections, ok), SqlError) << "code is unique";

    const qint64 book = db->insertRecord(BooksCompanion::insert("b", "B", "나"));
    sql.exec(QStringLiteral("INSERT INTO user_book_lists (name) VALUES ('L')"));
    // List 1 is the first row of a new table. The same book goes in twice, which pins down that a
    // list may hold duplicates.
    sql.exec(QStringLiteral("INSERT INTO user_book_list_items (list_id, book_id) VALUES (1, ?), (1, ?)"),
             {book, book});
    EXPECT_EQ(sql.scalar(QStringLiteral("SELECT count(*) FROM user_book_list_items")).toInt(), 2);
}

TEST(TableDefinitions, CreateStatementsCarryKeysReferencesAndChecks) {
    // The whole statement is compared as text, so even a change in quoting, spacing or column
    // order fails here.
    EXPECT_EQ(
        Chapters::def().createStatement(),
        QStringLiteral("CREATE TABLE IF NOT EXISTS \"chapters\" (\"id\" INTEGER NOT NULL PRIMARY KEY "
                       "AUTOINCREMENT, \"book_id\" INTEGER NOT NULL REFERENCES books (id) ON DELETE CASCADE, "
                       "\"code\" TEXT NOT NULL, \"title_en\" TEXT NOT NULL, \"title_ko\" TEXT NOT NULL, "
                       "\"parent_id\" INTEGER NULL, \"level\" INTEGER NOT NULL DEFAULT 0, \"order_index\" "
                       "INTEGER NOT NULL DEFAULT 0)"));
    // strftime returns text, and the CAST makes the default an integer like the times written from
    // records.
    EXPECT_TRUE(Books::def().createStatement().endsWith(
        QStringLiteral("\"created_at\" INTEGER NOT NULL DEFAULT (CAST(strftime('%s', CURRENT_TIMESTAMP) AS "
                       "INTEGER)), UNIQUE (\"code\"))")));
    EXPECT_TRUE(Memos::def().createStatement().contains(
        QStringLiteral("\"checked\" INTEGER NOT NULL DEFAULT 0 CHECK (\"checked\" IN (0, 1))")));
    EXPECT_TRUE(Memos::def().createStatement().endsWith(QStringLiteral("PRIMARY KEY (\"id\"))")));
}
