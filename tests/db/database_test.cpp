#include "db/database.h"
#include "db/sql_rows.h"
#include "support/qstring_print.h"
#include "support/temp_home.h"

#include <QDir>
#include <gtest/gtest.h>
#include <QFile>
#include <algorithm>
#include <functional>
#include <iterator>
#include <sqlite3.h>
#include <stdexcept>
#include <string_view>
#include <thread>

using namespace zelvora;

namespace {
QString dbPath(const QString& name) { return QDir(test::TempHome::current()->path()).filePath(name); }
} // namespace

TEST(Database, OpensLazilyAndCreatesParentFolders) {
    const QString path = dbPath(QStringLiteral("nested/deeper/x.sqlite"));
    auto db = Database::openFile(path);
    EXPECT_FALSE(QFile::exists(path));
    db->exec(QStringLiteral("CREATE TABLE t (a INTEGER)"));
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(db->scalar(QStringLiteral("PRAGMA foreign_keys")).toInt(), 1);
    EXPECT_EQ(db->scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    EXPECT_EQ(db->scalar(QStringLiteral("PRAGMA busy_timeout")).toInt(), 5000);
}

TEST(Database, BindsValuesOfEveryKind) {
    auto db = Database::openInMemory();
    db->exec(QStringLiteral("CREATE TABLE t (i INTEGER, r REAL, s TEXT, b BLOB, n TEXT)"));
    db->exec(QStringLiteral("INSERT INTO t VALUES (?,?,?,?,?)"),
             {qint64(1) << 40, 2.5, QStringLiteral("한국어 ' \"x"), QByteArray("\0\1", 2), QVariant()});
    auto row = db->queryOne(QStringLiteral("SELECT * FROM t"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->value("i").toLongLong(), qint64(1) << 40);
    EXPECT_DOUBLE_EQ(row->value("r").toDouble(), 2.5);
    EXPECT_EQ(row->value("s").toString(), QStringLiteral("한국어 ' \"x"));
    EXPECT_EQ(row->value("b").toByteArray(), QByteArray("\0\1", 2));
    EXPECT_TRUE(row->value("n").isNull());
}

// A text is stored as the same bytes SQLite makes of its UTF-16, whichever way it is converted:
// pairs, lone halves of a pair, a reversed pair, byte order marks, the noncharacters and zeros.
TEST(Database, StoresTextAsSqlitesOwnConversionDoes) {
    auto db = Database::openInMemory();
    db->exec(QStringLiteral("CREATE TABLE t (k INTEGER, s TEXT)"));
    const QList<QString> texts{
        QStringLiteral("plain ascii"),
        QStringLiteral("한국어와 English"),
        QStringLiteral("emoji \U0001F4D6 pair"),
        QString(QChar(0xD83D)) + QStringLiteral("lone high"),
        QStringLiteral("lone low") + QChar(0xDCD6),
        QString(QChar(0xDCD6)) + QChar(0xD83D),
        QString(QChar(0xD83D)),
        QString(QChar(0xFFFE)) + QChar(0xFFFF) + QChar(0xFFFD),
        QString(QChar(0xFEFF)) + QStringLiteral("after a byte order mark"),
        QStringLiteral("inside") + QChar(0xFEFF) + QChar(0xFFFE) + QChar(0xFFFF),
        QString::fromUtf16(u"zero\u0000inside", 11),
        QString(),
        QStringLiteral(""),
        QStringLiteral("x").repeated(1024),
        QString(QStringLiteral("한")).repeated(1023) + QStringLiteral("\U0001F4D6"),
        QString(QStringLiteral("한")).repeated(5000) + QChar(0x7F) + QChar(0x80) + QChar(0x7FF) + QChar(0x800),
        QStringLiteral("y").repeated(2000) + QChar(0xDBFF),
    };
    for (int k = 0; k < texts.size(); ++k) db->exec(QStringLiteral("INSERT INTO t VALUES (?, ?)"), {k, texts[k]});
    sqlite3* raw = db->rawHandle();
    sqlite3_stmt* own = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT hex(CAST(?1 AS TEXT)), (SELECT hex(s) FROM t WHERE k = ?2)", -1, &own, nullptr), SQLITE_OK);
    for (int k = 0; k < texts.size(); ++k) {
        SCOPED_TRACE(k);
        const QString& text = texts[k];
        if (text.isNull()) sqlite3_bind_null(own, 1);
        else sqlite3_bind_text16(own, 1, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
        sqlite3_bind_int(own, 2, k);
        ASSERT_EQ(sqlite3_step(own), SQLITE_ROW);
        const auto hexOf = [own](int col) { return QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(own, col))); };
        EXPECT_EQ(hexOf(1), hexOf(0));
        sqlite3_reset(own);
    }
    sqlite3_finalize(own);
}

// UTF-8 bytes bound as text store what their decoded text stores, whatever they hold: broken and
// overlong sequences, encoded surrogates, byte order marks, noncharacters, zeros, long runs.
TEST(Database, Utf8BytesAreStoredAsTheirDecodedText) {
    auto db = Database::openInMemory();
    db->exec(QStringLiteral("CREATE TABLE t (k INTEGER, bytes TEXT, decoded TEXT)"));
    const QList<QByteArray> cases{
        QByteArray(),
        QByteArray("plain ascii"),
        QStringLiteral("한국어와 English \U0001F4D6").toUtf8(),
        QByteArray("\xEF\xBB\xBF" "after a byte order mark"),
        QByteArray("inside \xEF\xBB\xBF and \xEF\xBF\xBE \xEF\xBF\xBF"),
        QByteArray("\xEF\xBF\xBE" "leading U+FFFE"),
        QByteArray("zero\0inside", 11),
        QByteArray("lone \x80 continuation"),
        QByteArray("cut \xED\x95"),
        QByteArray("overlong \xC0\xAF and \xE0\x80\xAF"),
        QByteArray("surrogate \xED\xA0\xBD\xED\xB2\x96"),
        QByteArray("past the last \xF4\x90\x80\x80 and \xF5\x80\x80\x80"),
        QStringLiteral("한").repeated(3000).toUtf8(),
        QStringLiteral("한").repeated(3000).toUtf8() + "\xFF",
    };
    for (int k = 0; k < cases.size(); ++k)
        db->exec(QStringLiteral("INSERT INTO t VALUES (?, ?, ?)"), {k, QVariant::fromValue(SqlUtf8{cases[k]}), QString::fromUtf8(cases[k])});
    int rows = 0;
    db->forEach(QStringLiteral("SELECT k, hex(bytes), hex(decoded), typeof(bytes) FROM t ORDER BY k"), {}, [&](const SqlCursor& c) {
        ++rows;
        EXPECT_EQ(c.text(1), c.text(2)) << "case " << c.int64(0);
        EXPECT_EQ(c.text(3), QStringLiteral("text")) << "case " << c.int64(0);
    });
    EXPECT_EQ(rows, cases.size());
}

// Texts are bound where they lie, not copied: a statement's parameters are read again at every
// row, also after a statement run from inside its rows with texts of its own, and a text SQLite
// must be given decoded (broken UTF-8) or a long one still reads as it was bound.
TEST(Database, BoundTextsHoldForEveryRowAroundStatementsRunInside) {
    auto db = Database::openInMemory();
    db->exec(QStringLiteral("CREATE TABLE t (k INTEGER)"));
    db->exec(QStringLiteral("CREATE TABLE inner_rows (s TEXT, u TEXT, b BLOB)"));
    for (int k = 1; k <= 3; ++k) db->exec(QStringLiteral("INSERT INTO t VALUES (?)"), {k});
    const QString text = QStringLiteral("바깥 outer ") + QString(QStringLiteral("긴")).repeated(900);
    const QByteArray utf8 = QStringLiteral("밖의 바이트").toUtf8();
    const QByteArray blob("\x01\x00\x02", 3);
    QStringList seen;
    db->forEach(QStringLiteral("SELECT ?1 || k, ?2 || k, ?3 || k, hex(?4), ?5 || k FROM t ORDER BY k"),
                {text, QVariant::fromValue(SqlUtf8{utf8}), QVariant::fromValue(SqlUtf8{QByteArray("cut \xED\x95")}), blob,
                 QStringLiteral("short")},
                [&](const SqlCursor& c) {
                    seen << c.text(0) << c.text(1) << c.text(2) << c.text(3) << c.text(4);
                    const QString n = QString::number(seen.size());
                    db->exec(QStringLiteral("INSERT INTO inner_rows VALUES (?, ?, ?)"),
                             {QStringLiteral("안쪽 inner ").repeated(300) + n, QVariant::fromValue(SqlUtf8{(QStringLiteral("속 ") + n).toUtf8()}),
                              QByteArray(64, 'z')});
                });
    QStringList expected;
    for (int k = 1; k <= 3; ++k) {
        const QString at = QString::number(k);
        expected << text + at << QString::fromUtf8(utf8) + at << QString::fromUtf8("cut \xED\x95") + at << QStringLiteral("010002")
                 << QStringLiteral("short") + at;
    }
    EXPECT_EQ(seen, expected);
    QStringList inner;
    db->forEach(QStringLiteral("SELECT s, u, length(b) FROM inner_rows ORDER BY rowid"), {}, [&](const SqlCursor& c) {
        inner << c.text(0) << c.text(1) << c.text(2);
    });
    QStringList innerExpected;
    for (const char* n : {"5", "10", "15"})
        innerExpected << QStringLiteral("안쪽 inner ").repeated(300) + QLatin1String(n) << QStringLiteral("속 ") + QLatin1String(n)
                      << QStringLiteral("64");
    EXPECT_EQ(inner, innerExpected);
}

TEST(Database, WrongParameterCountIsAnError) {
    auto db = Database::openInMemory();
    db->exec(QStringLiteral("CREATE TABLE t (a)"));
    EXPECT_THROW(db->exec(QStringLiteral("INSERT INTO t VALUES (?)"), {}), SqlError);
    EXPECT_THROW(db->exec(QStringLiteral("INSERT INTO t VALUES (?)"), {1, 2}), SqlError);
}

TEST(Database, TransactionRollsBackOnThrowAndNests) {
    auto db = Database::openInMemory();
    db->exec(QStringLiteral("CREATE TABLE t (a INTEGER)"));
    EXPECT_THROW(db->transaction([&] {
        db->exec(QStringLiteral("INSERT INTO t VALUES (1)"));
        throw std::runtime_error("boom");
    }),
                 std::runtime_error);
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 0);

    db->transaction([&] {
        db->exec(QStringLiteral("INSERT INTO t VALUES (1)"));
        try {
            db->transaction([&] {
                db->exec(QStringLiteral("INSERT INTO t VALUES (2)"));
                throw std::runtime_error("inner");
            });
        } catch (const std::runtime_error&) {
        }
    });
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT group_concat(a) FROM t")).toString(), QStringLiteral("1"));
}

TEST(Database, FailedOpenHookRetriesOnNextStatement) {
    auto db = Database::openFile(dbPath(QStringLiteral("hook.sqlite")));
    int calls = 0;
    db->setOpenHook([&](Database& d) {
        ++calls;
        d.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS t (a)"));
        if (calls == 1) throw SqlError(1, QStringLiteral("first open fails"));
    });
    EXPECT_THROW(db->exec(QStringLiteral("SELECT 1")), SqlError);
    EXPECT_NO_THROW(db->exec(QStringLiteral("SELECT * FROM t")));
    EXPECT_EQ(calls, 2);
}

TEST(Database, ClosedDatabaseRefusesStatements) {
    auto db = Database::openInMemory();
    db->exec(QStringLiteral("SELECT 1"));
    db->close();
    EXPECT_THROW(db->exec(QStringLiteral("SELECT 1")), DatabaseClosedError);
}

TEST(Database, AddColumnIfMissingOnlyOnce) {
    auto db = Database::openInMemory();
    db->exec(QStringLiteral("CREATE TABLE t (a)"));
    EXPECT_TRUE(db->addColumnIfMissing(QStringLiteral("t"), QStringLiteral("b"), QStringLiteral("INTEGER")));
    EXPECT_FALSE(db->addColumnIfMissing(QStringLiteral("t"), QStringLiteral("b"), QStringLiteral("INTEGER")));
    EXPECT_EQ(db->columnNames(QStringLiteral("t")), (QStringList{"a", "b"}));
}

namespace {

// Stored bytes whose reading as text is easy to get wrong: broken and refused sequences, the edges
// of what SQLite's conversion keeps, and runs the decoder reads a word at a time.
const char* const kTextHexes[] = {
    "", "616263", "610062", "ed959cea b5ad", "f09f9880", "efbfbd", "efbfbe", "efbfbf", "c080", "e08080",
    "eda080", "f4908080", "80", "c3", "41c3", "c341", "ff41", "41e282",
    // Three-byte forms at the edges of what is kept, and broken in either trailing byte.
    "e0a080", "e09fbf", "ed9fbf", "ee8080", "efbfbd41", "e228a1", "e28228", "e2c2a1", "e282",
    // The same after a run of eight plain bytes, which is read a word at a time.
    "6162636465666768c3", "616263646566676880", "6162636465666768eda080", "6162636465666768efbfbf41",
    "61626364656667f09f9880", "6162636465666768c3a9", "c3a96162636465666768f09f988041",
    // Two three-byte sequences with room for a word after them, read two at a time:
    // clean, and the second refused, broken or not one.
    "ed959ced959c4142", "ed959ceda0804142", "ed959cefbfbe4142", "ed959ce09fbf4142", "e0a080ee80804142",
    "ed959ced95414142", "ed959c41959c4142", "ed959cc3a9414142"};

QList<QByteArray> textValues() {
    QList<QByteArray> values;
    for (const char* hex : kTextHexes)
        values << QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
    // Texts longer than the decoder's room on the stack, clean and with a broken byte at the end.
    const QByteArray longHangul = QByteArray::fromHex("ed959c").repeated(1500) + "abc";
    values << longHangul << longHangul + QByteArray::fromHex("eda080")
           << QByteArray("x").repeated(5000) + "\xc3\xa9";
    return values;
}

} // namespace

// Reading text takes a quicker decoder where it can; every text must still read exactly as
// SQLite's own conversion gives it, broken bytes included.
TEST(Database, TextReadsAsSqlitesOwnConversionGivesIt) {
    const QString path = dbPath(QStringLiteral("texts.sqlite"));
    auto db = Database::openFile(path);
    db->exec(QStringLiteral("CREATE TABLE t (k INTEGER, v TEXT)"));
    const QList<QByteArray> values = textValues();
    for (int k = 0; k < values.size(); ++k)
        db->exec(QStringLiteral("INSERT INTO t VALUES (?, CAST(? AS TEXT))"), {k, values[k]});
    db->exec(QStringLiteral("PRAGMA wal_checkpoint(FULL)"));

    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT k, v FROM t ORDER BY k", -1, &st, nullptr), SQLITE_OK);
    QList<QString> expected;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const auto* p = static_cast<const char16_t*>(sqlite3_column_text16(st, 1));
        expected << QString::fromUtf16(p, sqlite3_column_bytes16(st, 1) / 2);
    }
    sqlite3_finalize(st);
    sqlite3_close(raw);

    QList<QString> read;
    db->forEach(QStringLiteral("SELECT k, v FROM t ORDER BY k"), {},
                [&](const SqlCursor& c) { read << c.text(1); });
    ASSERT_EQ(read.size(), values.size());
    for (int k = 0; k < read.size(); ++k)
        EXPECT_EQ(read[k], expected[k]) << values[k].left(40).toHex().constData();
    EXPECT_EQ(read[int(std::size(kTextHexes))],
              QString(QStringLiteral("한")).repeated(1500) + QStringLiteral("abc"));
}

// A reader of rows it read before takes its known text again for a cell that reads as that text,
// and reads any other cell as itself: a text off by one unit, cut short, or the stored bytes taken
// one character a byte (a broken sequence reads as U+FFFD, not as the byte's Latin-1 letter).
TEST(Database, ACellIsTakenAsAKnownTextOnlyWhereItReadsAsThatText) {
    auto db = Database::openFile(dbPath(QStringLiteral("known.sqlite")));
    db->exec(QStringLiteral("CREATE TABLE t (k INTEGER, v TEXT)"));
    QList<QByteArray> values = textValues();
    values << QByteArray::fromHex("e9") << QByteArray::fromHex("c3a9") << QByteArray("Memo_12");
    for (int k = 0; k < values.size(); ++k)
        db->exec(QStringLiteral("INSERT INTO t VALUES (?, CAST(? AS TEXT))"), {k, values[k]});
    db->exec(QStringLiteral("INSERT INTO t VALUES (?, NULL)"), {int(values.size())});

    QList<QString> read;
    {
        SqlRows rows(*db, "SELECT v FROM t ORDER BY k");
        while (rows.next()) read << rows.storedText(0).value_or(QString());
    }
    ASSERT_EQ(read.size(), values.size() + 1);
    SqlRows rows(*db, "SELECT v FROM t ORDER BY k");
    for (int k = 0; rows.next(); ++k) {
        const QString& text = read[k];
        const std::string row = k < values.size() ? values[k].left(24).toHex().toStdString() : std::string("NULL");
        EXPECT_TRUE(rows.holds(0, text)) << row;
        const QString taken = rows.storedTextOr(0, text);
        EXPECT_EQ(taken, text) << row;
        if (!text.isEmpty()) {
            EXPECT_TRUE(taken.isSharedWith(text)) << "no new string for a cell read before: " << row;
        }
        QList<QString> others{text + QLatin1Char('a'), QStringLiteral("x") + text};
        if (!text.isEmpty()) {
            others << text.chopped(1);
            QString changed = text;
            changed.back() = QChar(changed.back().unicode() ^ 1);
            others << changed;
        }
        if (k < values.size()) others << QString::fromLatin1(values[k]);
        for (const QString& other : std::as_const(others)) {
            if (other == text) continue;
            EXPECT_FALSE(rows.holds(0, other)) << row << " as " << other.left(12).toStdString();
            EXPECT_EQ(rows.storedTextOr(0, other), text) << row;
        }
    }
}

// Text is stored byte for byte as SQLite's own conversion from UTF-16 stores it, also where the
// UTF-16 is broken.
TEST(Database, TextIsStoredAsSqlitesOwnConversionStoresIt) {
    const QString path = dbPath(QStringLiteral("stored.sqlite"));
    auto db = Database::openFile(path);
    db->exec(QStringLiteral("CREATE TABLE t (k INTEGER, v TEXT)"));
    const QList<QList<char16_t>> units = {
        {},
        {u'a', u'b', u'c'},
        {u'a', 0, u'b'},
        {0xD55C, 0xAD6D},
        {0xD83D, 0xDE00},
        {0xFFFD, 0xFFFE, 0xFFFF},
        {u'a', 0xD83D},
        {0xDE00, u'a'},
        {0xDE00, 0xD83D},
        {0xD83D, 0xD83D, 0xDE00},
        {0xDE00, 0xDE00},
        {u'c', u'a', u'f', 0xE9, 0xDF, 0x7FF, 0x800},
    };
    QList<QString> texts;
    for (const auto& u : units) texts << QString::fromUtf16(u.constData(), u.size());
    texts << QString(QStringLiteral("한")).repeated(3000) + QChar(0xD800);
    for (int k = 0; k < texts.size(); ++k) db->exec(QStringLiteral("INSERT INTO t VALUES (?, ?)"), {k, texts[k]});
    db->exec(QStringLiteral("PRAGMA wal_checkpoint(FULL)"));

    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(dbPath(QStringLiteral("bare.sqlite"))).constData(), &raw), SQLITE_OK);
    sqlite3_exec(raw, "CREATE TABLE t (k INTEGER, v TEXT)", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw, "INSERT INTO t VALUES (?, ?)", -1, &insert, nullptr), SQLITE_OK);
    for (int k = 0; k < texts.size(); ++k) {
        sqlite3_bind_int(insert, 1, k);
        sqlite3_bind_text16(insert, 2, texts[k].utf16(), int(texts[k].size() * 2), SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(raw, ("ATTACH '" + QFile::encodeName(path).toStdString() + "' AS ours").c_str(), nullptr, nullptr,
                 nullptr);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT a.k, hex(a.v), hex(b.v), typeof(b.v) FROM main.t a JOIN ours.t b USING (k) "
                                      "ORDER BY a.k", -1, &st, nullptr),
              SQLITE_OK);
    int rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++rows;
        const auto col = [&](int i) { return std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, i))); };
        EXPECT_EQ(col(2), col(1)) << "text " << sqlite3_column_int(st, 0);
        EXPECT_EQ(col(3), "text");
    }
    sqlite3_finalize(st);
    sqlite3_close(raw);
    EXPECT_EQ(rows, texts.size());
}


namespace {
// A connection with the watched table `w` (its rows keyed by `k`), a table `o` beside it and a
// trigger that writes `w` when `o` gets a row marked so.
std::shared_ptr<Database> watchedPair() {
    auto db = Database::openInMemory();
    db->execScript(QStringLiteral(
        "CREATE TABLE w (k TEXT PRIMARY KEY, v TEXT);"
        "CREATE TABLE o (k TEXT PRIMARY KEY, v TEXT);"
        "CREATE TRIGGER o_to_w AFTER INSERT ON o WHEN NEW.v = 'to w' BEGIN INSERT INTO w VALUES (NEW.k, 'via o'); END;"
        "INSERT INTO w VALUES ('a', '1'), ('b', '2');"
        "INSERT INTO o VALUES ('a', '1');"));
    return db;
}
} // namespace

// Every way a statement can change the watched table's rows moves its figure, the known blind
// spots of SQLite's update hook included; statements that leave its rows alone do not.
TEST(Database, TheWriteGenerationMovesWithEveryChangeOfItsTableAndOnlyThen) {
    struct Case {
        const char* sql;
        bool moves;
    };
    const Case cases[] = {
        {"INSERT INTO w VALUES ('c', '3')", true},
        {"UPDATE w SET v = 'x' WHERE k = 'a'", true},
        {"DELETE FROM w WHERE k = 'a'", true},
        // The truncate optimisation removes rows without the update hook.
        {"DELETE FROM w", true},
        // A REPLACE conflict deletes the old row unseen; the new row is seen.
        {"INSERT OR REPLACE INTO w VALUES ('a', 'new')", true},
        {"INSERT INTO w VALUES ('a', 'up') ON CONFLICT(k) DO UPDATE SET v = excluded.v", true},
        {"INSERT INTO o VALUES ('t', 'to w')", true},
        {"DROP TABLE w", true},
        {"ALTER TABLE w RENAME TO w2", true},
        {"ALTER TABLE o RENAME TO w2", true},
        {"CREATE TABLE IF NOT EXISTS w (k TEXT)", true},
        {"SELECT * FROM w", false},
        {"UPDATE w SET v = 'x' WHERE k = 'none'", false},
        {"INSERT INTO o VALUES ('c', '3')", false},
        {"UPDATE o SET v = 'x'", false},
        {"DELETE FROM o", false},
        {"INSERT OR REPLACE INTO o VALUES ('a', 'new')", false},
        {"DROP TABLE o", false},
    };
    for (const Case& c : cases) {
        auto db = watchedPair();
        const quint64 before = db->writeGeneration(QStringLiteral("w"));
        db->exec(QString::fromLatin1(c.sql));
        EXPECT_EQ(db->writeGeneration(QStringLiteral("w")) != before, c.moves) << c.sql;
        if (c.moves) {
            EXPECT_GT(db->writeGeneration(QStringLiteral("w")), before) << c.sql;
        }
    }
}

// Watching a table keeps a DELETE from truncating it unseen; a DROP of the table, which asks
// whether it may delete its rows, still removes it.
TEST(Database, AWatchedTableDropsAndComesBackEmpty) {
    for (const char* sql : {"DROP TABLE w", "DROP TABLE IF EXISTS w", "DROP TABLE main.w"}) {
        auto db = watchedPair();
        db->writeGeneration(QStringLiteral("o"));
        const quint64 before = db->writeGeneration(QStringLiteral("w"));
        db->exec(QString::fromLatin1(sql));
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'w'")).toInt(), 0) << sql;
        EXPECT_GT(db->writeGeneration(QStringLiteral("w")), before) << sql;
        db->exec(QStringLiteral("CREATE TABLE w (k TEXT PRIMARY KEY, v TEXT)"));
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM w")).toInt(), 0) << sql;
        // Its rows are watched again: a DELETE after the drop goes row by row.
        db->exec(QStringLiteral("INSERT INTO w VALUES ('a', '1')"));
        const quint64 filled = db->writeGeneration(QStringLiteral("w"));
        db->exec(QStringLiteral("DELETE FROM w"));
        EXPECT_GT(db->writeGeneration(QStringLiteral("w")), filled) << sql;
    }
    auto db = watchedPair();
    db->exec(QStringLiteral("CREATE TEMP TABLE t (k TEXT)"));
    db->writeGeneration(QStringLiteral("t"));
    db->exec(QStringLiteral("DROP TABLE temp.t"));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM sqlite_temp_master WHERE name = 't'")).toInt(), 0);
}

// A DELETE made while the table was not yet watched was prepared with the truncate optimisation;
// once the table is watched it runs without it. A lazily opened file counts from its first statement.
TEST(Database, TheWriteGenerationCountsStatementsMadeBeforeTheAskAndFilesOpenedAfterIt) {
    auto db = watchedPair();
    db->writeGeneration(QStringLiteral("o"));
    db->exec(QStringLiteral("DELETE FROM w"));
    db->exec(QStringLiteral("INSERT INTO w VALUES ('a', '1')"));
    const quint64 before = db->writeGeneration(QStringLiteral("w"));
    db->exec(QStringLiteral("DELETE FROM w"));
    EXPECT_GT(db->writeGeneration(QStringLiteral("w")), before);

    auto file = Database::openFile(dbPath(QStringLiteral("watched.sqlite")));
    EXPECT_EQ(file->writeGeneration(QStringLiteral("w")), 0u);
    EXPECT_FALSE(file->isOpen());
    file->exec(QStringLiteral("CREATE TABLE w (k TEXT PRIMARY KEY, v TEXT)"));
    file->exec(QStringLiteral("INSERT INTO w VALUES ('a', '1')"));
    EXPECT_GT(file->writeGeneration(QStringLiteral("w")), 0u);
}

// A reader on another thread may see rows of a transaction still open; when they are rolled back
// the figure moves again, for a whole transaction and for a savepoint inside one. A write on a
// worker thread is counted for every thread.
TEST(Database, TheWriteGenerationMovesAgainWhenAWriteIsRolledBack) {
    struct Case {
        const char* name;
        std::function<void(Database&, quint64&)> run;
    };
    const Case cases[] = {
        {"rollback statement",
         [](Database& db, quint64& inside) {
             db.exec(QStringLiteral("BEGIN"));
             db.exec(QStringLiteral("UPDATE w SET v = 'gone' WHERE k = 'a'"));
             inside = db.writeGeneration(QStringLiteral("w"));
             db.exec(QStringLiteral("ROLLBACK"));
         }},
        {"transaction that throws",
         [](Database& db, quint64& inside) {
             EXPECT_THROW(db.transaction([&] {
                 db.exec(QStringLiteral("UPDATE w SET v = 'gone' WHERE k = 'a'"));
                 inside = db.writeGeneration(QStringLiteral("w"));
                 throw std::runtime_error("no");
             }),
                          std::runtime_error);
         }},
        {"savepoint that throws",
         [](Database& db, quint64& inside) {
             db.transaction([&] {
                 db.exec(QStringLiteral("INSERT INTO o VALUES ('kept', '')"));
                 EXPECT_THROW(db.transaction([&] {
                     db.exec(QStringLiteral("UPDATE w SET v = 'gone' WHERE k = 'a'"));
                     inside = db.writeGeneration(QStringLiteral("w"));
                     throw std::runtime_error("no");
                 }),
                              std::runtime_error);
             });
         }},
    };
    for (const Case& c : cases) {
        auto db = watchedPair();
        const quint64 before = db->writeGeneration(QStringLiteral("w"));
        quint64 inside = before;
        c.run(*db, inside);
        EXPECT_GT(inside, before) << c.name;
        EXPECT_GT(db->writeGeneration(QStringLiteral("w")), inside) << c.name;
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT v FROM w WHERE k = 'a'")).toString(), QStringLiteral("1")) << c.name;
    }

    auto db = watchedPair();
    const quint64 before = db->writeGeneration(QStringLiteral("w"));
    std::thread([&] { db->exec(QStringLiteral("UPDATE w SET v = 'worker' WHERE k = 'b'")); }).join();
    EXPECT_GT(db->writeGeneration(QStringLiteral("w")), before);
}

namespace {
// The rowids of `w` told since `mark`, sorted and once each; `mark` moves on. Empty with `all` set
// when they are not known.
std::vector<qint64> changedSince(Database& db, Database::RowMark& mark, bool& all) {
    Database::RowChanges c = db.changedRows(QStringLiteral("w"), mark);
    mark = c.mark;
    all = c.all;
    std::sort(c.rowids.begin(), c.rowids.end());
    c.rowids.erase(std::unique(c.rowids.begin(), c.rowids.end()), c.rowids.end());
    return c.rowids;
}

qint64 rowidOf(Database& db, const char* key) {
    return db.scalar(QStringLiteral("SELECT rowid FROM w WHERE k = ?"), {QString::fromLatin1(key)}).toLongLong();
}
} // namespace

// After a first look that knows nothing, every statement tells the rows of `w` it changed and no
// other; a change of the table's schema tells that the rows are not known.
TEST(Database, ChangedRowsNameEachRowWrittenSinceTheMark) {
    struct Case {
        const char* sql;
        // Keys of `w` whose rowids are told, or "all"; "+k" for the rowid key k has after.
        std::vector<const char*> told;
    };
    const Case cases[] = {
        {"INSERT INTO w VALUES ('c', '3')", {"+c"}},
        {"UPDATE w SET v = 'x' WHERE k = 'a'", {"a"}},
        {"UPDATE w SET k = 'z' WHERE k = 'b'", {"b"}},
        {"DELETE FROM w WHERE k = 'a'", {"a"}},
        {"DELETE FROM w", {"a", "b"}},
        // The old row goes unseen; the new one has a rowid of its own.
        {"INSERT OR REPLACE INTO w VALUES ('a', 'new')", {"+a"}},
        {"INSERT INTO w VALUES ('a', 'up') ON CONFLICT(k) DO UPDATE SET v = excluded.v", {"a"}},
        {"INSERT INTO o VALUES ('t', 'to w')", {"+t"}},
        {"SELECT * FROM w", {}},
        {"UPDATE w SET v = 'x' WHERE k = 'none'", {}},
        {"UPDATE o SET v = 'x'", {}},
        {"DROP TABLE w", {"all"}},
        {"ALTER TABLE o RENAME TO o2", {"all"}},
        {"CREATE TABLE IF NOT EXISTS w (k TEXT)", {"all"}},
    };
    for (const Case& c : cases) {
        auto db = watchedPair();
        Database::RowMark mark;
        bool all = false;
        EXPECT_TRUE(changedSince(*db, mark, all).empty());
        EXPECT_TRUE(all) << "a first look";
        std::vector<qint64> expected;
        for (const char* key : c.told)
            if (key[0] != '+' && std::string_view(key) != "all") expected.push_back(rowidOf(*db, key));
        db->exec(QString::fromLatin1(c.sql));
        for (const char* key : c.told)
            if (key[0] == '+') expected.push_back(rowidOf(*db, key + 1));
        std::sort(expected.begin(), expected.end());
        const std::vector<qint64> told = changedSince(*db, mark, all);
        const bool allExpected = !c.told.empty() && std::string_view(c.told.front()) == "all";
        EXPECT_EQ(all, allExpected) << c.sql;
        if (!allExpected) {
            EXPECT_EQ(told, expected) << c.sql;
        }
        EXPECT_TRUE(changedSince(*db, mark, all).empty()) << c.sql;
        EXPECT_FALSE(all) << "nothing since: " << c.sql;
    }
}

// Rows written in a transaction that rolled back are told again, so a reader that read them inside
// reads them once more: a whole transaction, a savepoint inside one, and a ROLLBACK statement. A
// transaction that committed is not told again by a later rollback of another.
TEST(Database, ChangedRowsTellARolledBackWriteAgain) {
    struct Case {
        const char* name;
        std::function<void(Database&, Database::RowMark&)> run;
    };
    const auto lookInside = [](Database& db, Database::RowMark& mark) {
        bool all = true;
        const std::vector<qint64> told = changedSince(db, mark, all);
        EXPECT_FALSE(all);
        EXPECT_EQ(told, std::vector<qint64>{rowidOf(db, "a")});
    };
    const Case cases[] = {
        {"rollback statement",
         [&](Database& db, Database::RowMark& mark) {
             db.exec(QStringLiteral("BEGIN"));
             db.exec(QStringLiteral("UPDATE w SET v = 'gone' WHERE k = 'a'"));
             lookInside(db, mark);
             db.exec(QStringLiteral("ROLLBACK"));
         }},
        {"transaction that throws",
         [&](Database& db, Database::RowMark& mark) {
             EXPECT_THROW(db.transaction([&] {
                 db.exec(QStringLiteral("UPDATE w SET v = 'gone' WHERE k = 'a'"));
                 lookInside(db, mark);
                 throw std::runtime_error("no");
             }),
                          std::runtime_error);
         }},
        {"savepoint that throws",
         [&](Database& db, Database::RowMark& mark) {
             db.transaction([&] {
                 db.exec(QStringLiteral("INSERT INTO o VALUES ('kept', '')"));
                 EXPECT_THROW(db.transaction([&] {
                     db.exec(QStringLiteral("UPDATE w SET v = 'gone' WHERE k = 'a'"));
                     lookInside(db, mark);
                     throw std::runtime_error("no");
                 }),
                              std::runtime_error);
             });
         }},
    };
    for (const Case& c : cases) {
        auto db = watchedPair();
        Database::RowMark mark;
        bool all = false;
        changedSince(*db, mark, all);
        c.run(*db, mark);
        const std::vector<qint64> told = changedSince(*db, mark, all);
        EXPECT_FALSE(all) << c.name;
        EXPECT_EQ(told, std::vector<qint64>{rowidOf(*db, "a")}) << c.name;
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT v FROM w WHERE k = 'a'")).toString(), QStringLiteral("1")) << c.name;
    }

    auto db = watchedPair();
    Database::RowMark mark;
    bool all = false;
    changedSince(*db, mark, all);
    db->transaction([&] { db->exec(QStringLiteral("UPDATE w SET v = 'kept' WHERE k = 'a'")); });
    EXPECT_EQ(changedSince(*db, mark, all), std::vector<qint64>{rowidOf(*db, "a")});
    EXPECT_THROW(db->transaction([&] {
        db->exec(QStringLiteral("UPDATE w SET v = 'gone' WHERE k = 'b'"));
        throw std::runtime_error("no");
    }),
                 std::runtime_error);
    EXPECT_EQ(changedSince(*db, mark, all), std::vector<qint64>{rowidOf(*db, "b")});
    EXPECT_FALSE(all);
}

// Past the rows it keeps, the watch tells that the rows are not known, for a reader behind and for a
// rolled-back transaction that wrote more; each reader stands at its own mark; a write on another
// thread is told.
TEST(Database, ChangedRowsPastTheBoundAreAllAndEachReaderKeepsItsMark) {
    auto db = watchedPair();
    Database::RowMark first;
    Database::RowMark second;
    bool all = false;
    changedSince(*db, first, all);
    changedSince(*db, second, all);
    db->transaction([&] {
        for (int i = 0; i <= Database::kChangedRowsKept; ++i)
            db->exec(QStringLiteral("INSERT INTO w VALUES (?, '')"), {QStringLiteral("n%1").arg(i)});
    });
    changedSince(*db, first, all);
    EXPECT_TRUE(all) << "more rows than kept";

    db->exec(QStringLiteral("UPDATE w SET v = 'x' WHERE k = 'a'"));
    EXPECT_EQ(changedSince(*db, first, all), std::vector<qint64>{rowidOf(*db, "a")});
    EXPECT_FALSE(all);
    std::thread([&] { db->exec(QStringLiteral("UPDATE w SET v = 'worker' WHERE k = 'b'")); }).join();
    EXPECT_EQ(changedSince(*db, first, all), std::vector<qint64>{rowidOf(*db, "b")});
    changedSince(*db, second, all);
    EXPECT_TRUE(all) << "the second reader is still behind the bound";

    EXPECT_THROW(db->transaction([&] {
        for (int i = 0; i <= Database::kChangedRowsKept; ++i)
            db->exec(QStringLiteral("UPDATE w SET v = 'gone' WHERE k = ?"), {QStringLiteral("n%1").arg(i)});
        changedSince(*db, first, all);
        throw std::runtime_error("no");
    }),
                 std::runtime_error);
    changedSince(*db, first, all);
    EXPECT_TRUE(all) << "a rolled-back transaction wrote more than kept";
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM w WHERE v = 'gone'")).toInt(), 0);
}

// The integer reader gives what the value's own conversion gives for every kind of cell: SQLite's
// integer reading of a text ("12abc" is 12 to it) or of a real would differ.
TEST(SqlRows, AnIntegerCellReadsAsItsValueReadsIt) {
    auto db = Database::openInMemory();
    db->exec(QStringLiteral("CREATE TABLE t (k INTEGER, v)"));
    const char* cells[] = {"42", "-7", "9223372036854775807", "-9223372036854775808", "2.5", "3.7", "-2.5",
                           "1e300", "'12'", "' 12 '", "'12abc'", "'x'", "''", "'한국'", "X'3132'", "NULL",
                           "'9223372036854775808'"};
    for (int k = 0; k < int(std::size(cells)); ++k)
        db->exec(QStringLiteral("INSERT INTO t VALUES (%1, %2)").arg(k).arg(QLatin1String(cells[k])));
    SqlRows rows(*db, "SELECT v FROM t ORDER BY k");
    int k = 0;
    for (; rows.next(); ++k) {
        EXPECT_EQ(rows.int64(0), rows.value(0).toLongLong()) << cells[k];
        EXPECT_EQ(rows.int64(-1), 0) << "a missing column";
    }
    EXPECT_EQ(k, int(std::size(cells)));
}
