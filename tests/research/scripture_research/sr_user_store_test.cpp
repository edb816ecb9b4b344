/*
 * Checks how chosen chapters of a library book become a user book, against a real database that
 * library() fills first. SrUserStore::addBook turns paragraphs into rows of sr_user_cell and keeps
 * one row for the book in sr_user_book. Results are read back through the store, through SQL and,
 * in one test, through the sqlite3 program, which sees only what was committed. The last test
 * covers the list that sr() holds in memory.
 */
#include "sr_fixture.h"

#include "services/research/grid/sr_user_store.h"
#include "util/state_error.h"

using namespace zelvora;
using namespace zelvora::test::sr;

namespace {

class SrUserBooks : public ScriptureFixture {
  public:
    // Chapters "1" and "2" and a paragraph without a chapter; two blank and one empty English text.
    void library() {
        book = addBook(QStringLiteral("ps"), QStringLiteral("Psalms"), QStringLiteral("시편"));
        const qint64 c1 = addChapter(book, QStringLiteral("1")), c2 = addChapter(book, QStringLiteral("2"));
        // The last argument is the position, and it runs against the order of insertion: a has 3,
        // b has 0, c has 1, d has 2. A result in the order b, c, d, a therefore proves sorting by
        // position.
        a = addPara(book, c1, QStringLiteral("1"), QStringLiteral("a"), QVariant(), 3);
        b = addPara(book, c1, QVariant(), QStringLiteral("b"), QVariant(), 0);
        addPara(book, c1, QStringLiteral("3"), QStringLiteral("  "), QVariant(), 4);
        addPara(book, c1, QStringLiteral("3a"), QStringLiteral("\t\r\n \n"), QVariant(), 6);
        addPara(book, c2, QStringLiteral("4"), QVariant(), QVariant(), 5);
        c = addPara(book, c2, QStringLiteral("5"), QStringLiteral("c"), QVariant(), 1);
        d = addPara(book, QVariant(), QStringLiteral("6"), QStringLiteral("d"), QVariant(), 2);
    }
    // Writes a cell as paragraph id/chapter/position/number, so one comparison covers both content
    // and order. A null chapter or number leaves its part empty, and a uid without a local
    // paragraph shows as "?".
    QStringList cellsAsText(const QString& uid) {
        QStringList out;
        for (const QVariantMap& r : SrUserStore::cells(*db, uid))
            out << QStringLiteral("%1/%2/%3/%4")
                       .arg(KqzBridge::localOf(*db, QStringLiteral("para"), r.value("para_uid").toString()).value_or("?"),
                            r.value("ch").toString(), r.value("pos").toString(), r.value("num").toString());
        return out;
    }
    QString row(qint64 id) { return QString::number(id); }

    qint64 book = 0, a = 0, b = 0, c = 0, d = 0;
};

TEST_F(SrUserBooks, ChaptersChooseWhichParagraphsBecomeCards) {
    struct Case {
        const char* label;
        QSet<QString> chapters;
        std::function<QStringList(SrUserBooks&)> expected;
    };
    // The empty set means no filter, so it also takes d, which has no chapter; naming both "1" and
    // "2" leaves d out. An unknown code gives a book without cells, not an error.
    const std::vector<Case> cases = {
        {"every chapter", {}, [](SrUserBooks& t) {
             return QStringList{t.row(t.b) + "/1/0/", t.row(t.c) + "/2/1/5", t.row(t.d) + "//2/6", t.row(t.a) + "/1/3/1"};
         }},
        {"all codes named", {"1", "2"}, [](SrUserBooks& t) {
             return QStringList{t.row(t.b) + "/1/0/", t.row(t.c) + "/2/1/5", t.row(t.a) + "/1/3/1"};
         }},
        {"one chapter", {"2"}, [](SrUserBooks& t) { return QStringList{t.row(t.c) + "/2/1/5"}; }},
        {"a code the book lacks", {"9"}, [](SrUserBooks&) { return QStringList{}; }},
    };
    for (const Case& k : cases) {
        // GoogleTest has already run SetUp once and will run TearDown once more after the body, so
        // both must bear a repeated call. Calling them here gives each case its own library.
        SetUp();
        library();
        const QString uid = SrUserStore::addBook(*db, book, k.chapters);
        EXPECT_EQ(KqzBridge::localOf(*db, QStringLiteral("book"), uid), QString::number(book)) << k.label;
        EXPECT_EQ(cellsAsText(uid), k.expected(*this)) << k.label;
        TearDown();
    }
}

TEST_F(SrUserBooks, AddingAgainKeepsRowsAndRenameWritesBothTables) {
    library();
    const QString uid = SrUserStore::addBook(*db, book, {"2"});
    SrUserStore::rename(*db, uid, QStringLiteral("새 시편"), QString());
    // In SQL, joining with NULL gives NULL, so the trailing "|" also proves that the empty English
    // title was stored as empty text.
    EXPECT_EQ(db->sql().scalar("SELECT title_ko || '|' || title_en FROM books WHERE id = ?", {book}).toString(),
              QStringLiteral("새 시편|"));
    const QString firstAt = db->sql().scalar("SELECT added_at FROM sr_user_book").toString();
    ASSERT_EQ(SrUserStore::addBook(*db, book, {"1"}), uid);
    const QList<QVariantMap> books = SrUserStore::books(*db);
    ASSERT_EQ(books.size(), 1);
    EXPECT_EQ(books[0].value("title_ko").toString(), QStringLiteral("새 시편")) << "the library's titles now";
    // Not strictly greater, because both adds may fall within the same clock tick.
    EXPECT_GE(books[0].value("added_at").toString(), firstAt);
    EXPECT_EQ(cellsAsText(uid), (QStringList{row(b) + "/1/0/", row(c) + "/2/1/5", row(a) + "/1/3/1"}))
        << "the cells of chapter 2 stay beside those of chapter 1";
    EXPECT_EQ(SrUserStore::bookOfCell(*db, KqzBridge::uidOf(*db, QStringLiteral("para"), c).value()), uid);
    EXPECT_FALSE(SrUserStore::bookOfCell(*db, QStringLiteral("nothing")).has_value());

    // The library book goes: the rename still writes the user book and touches no other book.
    const qint64 other = addBook(QStringLiteral("x"), QStringLiteral("Other"));
    db->sql().exec("DELETE FROM books WHERE id = ?", {book});
    SrUserStore::rename(*db, uid, QStringLiteral("k"), QStringLiteral("e"));
    EXPECT_EQ(SrUserStore::books(*db)[0].value("title_en").toString(), QStringLiteral("e"));
    EXPECT_EQ(db->sql().scalar("SELECT title_en FROM books WHERE id = ?", {other}).toString(), QStringLiteral("Other"));
    // A uid without a user book must neither throw nor insert a row: the output below has to be
    // exactly two lines, one for the single book and one for the cell totals.
    SrUserStore::rename(*db, QStringLiteral("unknown"), QStringLiteral("k"), QStringLiteral("e"));

    const QString out = test::sr::sqliteCli(db->path(), QStringLiteral("SELECT book_uid, local_id, code, title_en, title_ko, "
                                                                        "added_at FROM sr_user_book;"
                                                                        "SELECT count(*), min(ch), max(pos) FROM sr_user_cell;"));
    const QStringList lines = out.trimmed().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2) << out.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^%1\\|%2\\|ps\\|e\\|k\\|\\d{4}-\\d\\d-\\d\\dT[\\d:.]+Z$").arg(uid).arg(book))
                    .match(lines[0]).hasMatch())
        << lines[0].toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("3|1|3"));
}

TEST_F(SrUserBooks, AFailedAddLeavesTheEarlierRowsAsTheyWere) {
    library();
    const QString uid = SrUserStore::addBook(*db, book, {"2"});
    // These marker values would give way to a new time and the library title if any part of the
    // failed add were kept.
    db->sql().exec("UPDATE sr_user_book SET added_at = 'earlier', title_en = 'Kept'");
    // The third cell of the next add fails.
    db->sql().exec(QStringLiteral("CREATE TRIGGER fail_third BEFORE INSERT ON sr_user_cell "
                                  "WHEN (SELECT count(*) FROM sr_user_cell) >= 2 BEGIN SELECT RAISE(ABORT, 'disk'); END"));
    // One cell is stored already and the trigger refuses inserts once two are there, so the add
    // breaks off midway. Its first writes have to be rolled back, which is why only the cell of c
    // remains below.
    EXPECT_THROW(SrUserStore::addBook(*db, book), std::exception);
    const QList<QVariantMap> books = SrUserStore::books(*db);
    ASSERT_EQ(books.size(), 1);
    EXPECT_EQ(books[0].value("added_at").toString(), QStringLiteral("earlier"));
    EXPECT_EQ(books[0].value("title_en").toString(), QStringLiteral("Kept"));
    EXPECT_EQ(cellsAsText(uid), QStringList{row(c) + "/2/1/5"});

    try {
        SrUserStore::addBook(*db, 9999);
        ADD_FAILURE() << "a missing book must raise";
    } catch (const StateError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("9999"))) << e.message().toStdString();
    }
    EXPECT_EQ(SrUserStore::books(*db).size(), 1);
}

TEST_F(SrUserBooks, LoadUserBooksKeepsTheListWhenTheTableCannotBeRead) {
    library();
    SrUserStore::addBook(*db, book);
    sr().loadUserBooks();
    ASSERT_EQ(sr().userBooks().size(), 1);
    EXPECT_EQ(sr().userBooks()[0].dbUuid, QStringLiteral("user"));
    EXPECT_EQ(sr().userBooks()[0].titleKo, QStringLiteral("시편"));
    // Without a session database the reload cannot read the table. The list in memory must stay at
    // one book instead of becoming empty.
    setSessionDatabase(nullptr);
    sr().loadUserBooks();
    EXPECT_EQ(sr().userBooks().size(), 1);
}

} // namespace
