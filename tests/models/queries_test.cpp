/*
 * Runs the typed book, chapter, paragraph, history and watcher calls against a real SQLite file,
 * with a fresh temporary workspace for each test. The fixture's helpers insert rows through
 * insertRecord and hand back the ids that the assertions compare. Where a test needs bulk rows,
 * row counts or a write that goes around the typed calls, it uses plain SQL on the same
 * connection. A statement trace and signal spies also check how the work is done: how ids are
 * split over statements and which writes reach a watcher.
 */
#include "models/app_database.h"
#include "models/workspace_files.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <QDateTime>
#include <memory>
#include <optional>

using namespace zelvora;
using zelvora::test::WorkspaceFiles;

namespace {

// Member order matters: db is opened from ws.dbPath(), so ws has to be built first. On the way out
// the fixture's hold on the database goes before the temporary folder is removed.
struct Queries : ::testing::Test {
    WorkspaceFiles ws;
    std::shared_ptr<AppDatabase> db = AppDatabase::openForPath(ws.dbPath());

    // The one code fills all three required values: book("b", 2) inserts "b", "B", "b" at order
    // index 2.
    qint64 book(const QString& code, qint64 order = 0) {
        auto r = BooksCompanion::insert(code, code.toUpper(), code);
        r.orderIndex = order;
        return db->insertRecord(r);
    }
    // The code comes from the order, so chapter(a, 5) is "c5". Two chapters of the same order in
    // one book would share a code.
    qint64 chapter(qint64 bookId, qint64 order) {
        auto r = ChaptersCompanion::insert(bookId, QStringLiteral("c%1").arg(order), "C", "장");
        r.orderIndex = order;
        return db->insertRecord(r);
    }
    // Passing std::nullopt as chapterId leaves the paragraph in the book but in no chapter.
    qint64 paragraph(qint64 bookId, std::optional<qint64> chapterId, qint64 order) {
        auto r = ParagraphsCompanion::insert(bookId);
        r.chapterId = chapterId;
        r.orderIndex = order;
        r.bodyEn = QStringLiteral("p%1").arg(order);
        return db->insertRecord(r);
    }
    // A table name cannot be bound as a parameter, so it is joined into the SQL. Pass only fixed
    // names.
    qint64 count(const QString& table) {
        return db->sql().scalar(QStringLiteral("SELECT count(*) FROM ") + table).toLongLong();
    }
};

// Records the size of every id query the connection runs.
struct IdQueryTrace {
    QList<int> chunkSizes;
    // SQLite calls this as a plain C function, so it is static and gets the object back through
    // the context pointer. The last argument is the SQL with its placeholders unexpanded, so
    // counting "?" gives the number of ids bound in that chunk.
    static int onStatement(unsigned, void* self, void*, void* sqlText) {
        const QString sql = QString::fromUtf8(static_cast<const char*>(sqlText));
        if (sql.contains(QStringLiteral("FROM paragraphs WHERE id IN")))
            static_cast<IdQueryTrace*>(self)->chunkSizes << int(sql.count(QLatin1Char('?')));
        return 0;
    }
    // SQLite keeps the raw this pointer, so the object must stay where it is while the trace is
    // on.
    explicit IdQueryTrace(Database& db) : _db(db) {
        sqlite3_trace_v2(db.rawHandle(), SQLITE_TRACE_STMT, &IdQueryTrace::onStatement, this);
    }
    // A zero mask with a null callback ends the trace. Without it the next statement would call
    // into a destroyed object. The database must still exist here.
    ~IdQueryTrace() { sqlite3_trace_v2(_db.rawHandle(), 0, nullptr, nullptr); }
    Database& _db;
};

// Keeps order and repeats, so comparing the result also checks the order of the rows.
QList<qint64> idsOf(const QList<Paragraph>& ps) {
    QList<qint64> out;
    for (const Paragraph& p : ps)
        out << p.id;
    return out;
}

} // namespace

TEST_F(Queries, BooksAndChaptersComeInOrderIndex) {
    // Inserted as 2, 1, 3, so neither insertion order nor id order can pass for the order index.
    const qint64 b = book("b", 2);
    const qint64 a = book("a", 1);
    book("c", 3);
    const QList<Book> books = db->getAllBooks();
    ASSERT_EQ(books.size(), 3);
    EXPECT_EQ(books[0].id, a);
    EXPECT_EQ(books[1].id, b);

    const qint64 second = chapter(a, 5);
    const qint64 first = chapter(a, 1);
    // Order 0 would put this chapter first if the query did not filter by book.
    chapter(b, 0);
    const QList<Chapter> chapters = db->getChaptersByBook(a);
    ASSERT_EQ(chapters.size(), 2);
    EXPECT_EQ(chapters[0].id, first);
    EXPECT_EQ(chapters[1].id, second);
}

TEST_F(Queries, ParagraphsOfBookComeByChapterThenOrderWithoutChapterFirst) {
    const qint64 b = book("b");
    const qint64 other = book("o");
    const qint64 c2 = chapter(b, 2);
    const qint64 c1 = chapter(b, 1);
    const qint64 inC2 = paragraph(b, c2, 0);
    const qint64 inC1late = paragraph(b, c1, 9);
    const qint64 inC1early = paragraph(b, c1, 3);
    // Has the highest order index, 50, and still has to come first because it has no chapter.
    const qint64 loose = paragraph(b, std::nullopt, 50);
    paragraph(other, std::nullopt, 0);
    // Chapter ids, not chapter order, decide: c2 was inserted first and has the lower id.
    EXPECT_EQ(idsOf(db->getParagraphsByBook(b)), (QList<qint64>{loose, inC2, inC1early, inC1late}));
}

TEST_F(Queries, SingleRowLookupsGiveNoneForUnknownIds) {
    const qint64 b = book("b");
    const qint64 p = paragraph(b, std::nullopt, 0);
    EXPECT_EQ(db->getParagraph(p)->id, p);
    EXPECT_FALSE(db->getParagraph(p + 100));
    EXPECT_FALSE(db->getHistoryById(1));
}

TEST_F(Queries, ParagraphsByIdsRunInChunksOf800) {
    const qint64 b = book("b");
    // One transaction spares a commit for each of the 1700 inserts.
    db->sql().transaction([&] {
        for (int i = 0; i < 1700; ++i)
            db->sql().exec(QStringLiteral("INSERT INTO paragraphs (book_id, order_index) VALUES (?, ?)"),
                           {b, i});
    });
    // Relies on the fresh table numbering its rows 1 to 1700. The ids go in descending, so a
    // result sorted by id over all chunks would start with 1..800 and fail the checks below.
    QList<qint64> ids;
    for (qint64 i = 1700; i >= 1; --i)
        ids << i;

    IdQueryTrace trace(db->sql());
    const QList<Paragraph> found = db->getParagraphsByIds(ids);
    // 1700 ids split into 800 + 800 + 100.
    EXPECT_EQ(trace.chunkSizes, (QList<int>{800, 800, 100}));
    ASSERT_EQ(found.size(), 1700);
    // Chunk after chunk: every row of the first chunk (ids 1700..901) comes before the second's.
    for (int i = 0; i < 800; ++i)
        EXPECT_GT(found[i].id, 900);
    // The last chunk asked for ids 100 down to 1. The order inside a chunk is left open.
    for (int i = 1600; i < 1700; ++i)
        EXPECT_LE(found[i].id, 100);

    trace.chunkSizes.clear();
    EXPECT_TRUE(db->getParagraphsByIds({}).isEmpty());
    EXPECT_TRUE(trace.chunkSizes.isEmpty()) << "no statement for no ids";

    const QList<Paragraph> some = db->getParagraphsByIds({5, 5, 99999, 6});
    EXPECT_EQ(idsOf(some), (QList<qint64>{5, 6})) << "a repeated id once, an unknown id nothing";
}

TEST_F(Queries, RecordHistoryStoresTheFiveValuesAndTheTime) {
    const qint64 p = paragraph(book("b"), std::nullopt, 0);
    const qint64 id = db->recordHistory(p, "userNote", "old", "new", QStringLiteral("human-edit"));
    const auto h = db->getHistoryById(id);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->paragraphId, p);
    EXPECT_EQ(h->fieldName, QStringLiteral("userNote"));
    EXPECT_EQ(h->oldValue, QStringLiteral("old"));
    EXPECT_EQ(h->newValue, QStringLiteral("new"));
    EXPECT_EQ(h->note, QStringLiteral("human-edit"));
    // The time is stored in whole seconds since the epoch; five seconds of slack cover a slow run.
    EXPECT_NEAR(double(h->changedAt), double(QDateTime::currentSecsSinceEpoch()), 5);
    // A missing note must come back as none, not as an empty string.
    EXPECT_FALSE(db->getHistoryById(db->recordHistory(p, "bodyKo", "", "x", std::nullopt))->note);
}

TEST_F(Queries, SetBookPdfPathChangesOnlyThatColumn) {
    const qint64 b = book("b");
    const Book before = db->getAllBooks().value(0);
    db->setBookPdfPath(b, QStringLiteral("/x/y.pdf"));
    Book after = db->getAllBooks().value(0);
    EXPECT_EQ(after.pdfPath, QStringLiteral("/x/y.pdf"));
    // With the old path put back, comparing the whole record shows that no other field moved.
    after.pdfPath = before.pdfPath;
    EXPECT_EQ(after, before);
    db->setBookPdfPath(b, std::nullopt);
    EXPECT_FALSE(db->getAllBooks().value(0).pdfPath);
    // An id that matches no row is not an error.
    EXPECT_NO_THROW(db->setBookPdfPath(b + 50, QStringLiteral("/nowhere.pdf")));
}

TEST_F(Queries, DeletingABookRemovesEverythingThatRefersToIt) {
    const qint64 gone = book("gone");
    const qint64 kept = book("kept");
    // Both books get the same rows, so each count after the deletion must be exactly one book's
    // share, for example 2 of 4 paragraphs.
    for (qint64 b : {gone, kept}) {
        const qint64 c = chapter(b, 0);
        const qint64 p = paragraph(b, c, 0);
        paragraph(b, std::nullopt, 1);
        db->recordHistory(p, "bodyKo", "", "x", std::nullopt);
        db->insertRecord(KeyWordsCompanion::insert(p, "word"));
    }
    db->sql().exec(QStringLiteral("INSERT INTO user_book_lists (name) VALUES ('L')"));
    db->sql().exec(
        QStringLiteral("INSERT INTO user_book_list_items (list_id, book_id) VALUES (1, ?), (1, ?)"),
        {gone, kept});

    // Created after the setup, so that only the deletion's signal is counted.
    QSignalSpy spy(&db->sql(), &Database::tablesChanged);
    // The result counts the book alone, not the rows that go with it.
    EXPECT_EQ(db->deleteById(Books::def(), gone), 1);
    ASSERT_EQ(spy.count(), 1);
    QStringList touched = spy.at(0).at(0).toStringList();
    // Sorted because the order of the table names is not part of the expectation.
    touched.sort();
    EXPECT_EQ(touched, QStringList({"books", "chapters", "key_words", "paragraph_histories", "paragraphs",
                                    "user_book_list_items"}));

    EXPECT_EQ(count("chapters"), 1);
    EXPECT_EQ(count("paragraphs"), 2);
    EXPECT_EQ(count("paragraph_histories"), 1);
    EXPECT_EQ(count("key_words"), 1);
    EXPECT_EQ(count("user_book_list_items"), 1);
    EXPECT_EQ(db->sql().scalar("SELECT count(*) FROM paragraphs WHERE book_id = ?", {gone}).toInt(), 0);
}

TEST_F(Queries, ForeignKeysHoldForPlainSqlToo) {
    // The database holds no books, so 404 refers to nothing. SQLite checks foreign keys only on
    // connections that have them switched on.
    EXPECT_THROW(
        db->sql().exec(QStringLiteral("INSERT INTO chapters (book_id, code, title_en, title_ko) VALUES "
                                      "(404, 'c', 'C', '장')")),
        SqlError);
}

TEST_F(Queries, WatcherFollowsTypedWritesButNotPlainSql) {
    book("a", 1);
    auto watcher = db->watchAllBooks();
    ASSERT_EQ(watcher->books().size(), 1) << "the current list at once";
    QSignalSpy spy(watcher.get(), &BooksWatcher::booksChanged);

    const qint64 b = book("b", 2);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<QList<Book>>().size(), 2);
    EXPECT_EQ(watcher->books().value(1).id, b);

    // Changes every title without a signal. The new title shows up only when a later typed write
    // makes the watcher query again.
    db->sql().exec(QStringLiteral("UPDATE books SET title_en = 'quiet'"));
    db->insertRecord(ParagraphsCompanion::insert(b));
    EXPECT_EQ(spy.count(), 1) << "plain SQL and other tables tell the watcher nothing";

    db->setBookPdfPath(b, QStringLiteral("/p.pdf"));
    ASSERT_EQ(spy.count(), 2);
    // Index 0 is book "a", which the path change did not touch: the whole list is read anew, not
    // just the changed row.
    EXPECT_EQ(watcher->books().value(0).titleEn, QStringLiteral("quiet"))
        << "a re-query reads the current rows";

    db->deleteById(Books::def(), b);
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(watcher->books().size(), 1);
}

TEST_F(Queries, WatcherReportsAFailedRequeryAndKeepsItsList) {
    book("a");
    auto watcher = db->watchAllBooks();
    QSignalSpy failed(watcher.get(), &BooksWatcher::failed);
    db->close();
    // Sent by hand, because a closed database can take no write that would trigger the re-query.
    db->sql().notifyTablesChanged({QStringLiteral("books")});
    EXPECT_EQ(failed.count(), 1);
    EXPECT_EQ(watcher->books().size(), 1);
    EXPECT_THROW(db->watchAllBooks(), DatabaseClosedError);
}
