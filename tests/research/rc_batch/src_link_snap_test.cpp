/*
 * Checks how a JSON reference to a paragraph is resolved to a book and paragraph, and how answers
 * are kept in a table inside the library database. Each test gets a fresh database filled by the
 * sqlite3 program, so changes reach the code from outside its own connection. The resolver is
 * asked, its cache is reset, and it is asked again, which separates a computed answer from a
 * stored one. Stored answers and per-book maps hold for one stamp of the books table, and several
 * tests alter that table to see which changes count.
 */
#include "models/app_database.h"
#include "platform/preferences.h"
#include "services/reading/src_focus.h"
#include "services/reading/src_link_snap.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "support/qstring_print.h"
#include "support/session_workspace.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace zelvora {
// GoogleTest finds this through the argument's namespace, so it stands in zelvora and not in
// zelvora::test. Failed comparisons then print the fields instead of raw bytes.
inline void PrintTo(const SrcLinkHit& h, std::ostream* os) {
    *os << h.code.toStdString() << " para " << h.paraId << " num '" << h.num.toStdString() << "' book " << h.bookId;
}
} // namespace zelvora

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;

// Runs SQL on the workspace file through the sqlite3 program, as another tool would write it.
QString sqliteCli(const QString& path, const QString& sql) {
    // The checks are EXPECT and not ASSERT because an ASSERT cannot be used in a function that
    // returns a value. With -bail the program stops at the first failing statement, and the exit
    // code then fails the test with its error text.
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), path, sql});
    EXPECT_TRUE(p.waitForStarted(-1));
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(-1));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Reading order of book 1 (order_index): 1003, 1000, 1001, 1002, 1004. Chapter part-3 is listed
// before 3; numbers 7 are shared by 1002 and 1003.
constexpr const char* kLibrary = R"SQL(
INSERT INTO books (id, code, title_en, title_ko, order_index) VALUES
  (1, 'GEN', 'Genesis', '창세기', 0), (2, 'OTH', 'Other', '다른', 1),
  (5, 'XY_en', 'XY', 'XY', 2), (7, 'XY_ko', 'XY', 'XY', 3),
  (11, 'AB_ko', 'AB', 'AB', 4), (12, 'A%_ko', 'A%', 'A%', 5),
  (13, 'QXR_ko', 'QXR', 'QXR', 6), (14, 'Q_R_ko', 'Q_R', 'Q_R', 7);
INSERT INTO chapters (id, book_id, code, title_en, title_ko, order_index) VALUES
  (100, 1, 'part-3', 'Part 3', '3부', 0), (101, 1, '3', 'Three', '3', 1), (102, 1, '2', 'Two', '2', 2);
INSERT INTO paragraphs (id, book_id, chapter_id, number, body_en, body_ko, order_index) VALUES
  (1000, 1, 101, '1', 'In the beginning was the Word.', '', 10),
  (1001, 1, 101, '2', 'And God said, “Let there be light”: and there was light.', '', 11),
  (1002, 1, 102, '7', 'The earth was without form.', '', 20),
  (1003, 1, 100, ' 7 ', 'A shared number, and 𐐨bc.', '', 5),
  (1004, 1, 102, '9', 'And God said, “Let there be light” again.', '', 21),
  (2000, 2, NULL, '1', 'Other book.', '', 0);
INSERT OR REPLACE INTO kqz_ids (kind, local, uid) VALUES ('para', '1001', 'P-1001'), ('book', '2', 'B-2'),
  ('book', '99', 'B-gone'), ('para', 'x', 'P-bad');
)SQL";

class SrcLinkSnap : public ::testing::Test {
  protected:
    // The library goes in last: it needs the open database, and it writes to kqz_ids, so the
    // bridge is installed before it. The cache is reset here and again in TearDown because it is
    // not part of the fixture and could carry an answer from one test into the next.
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        db = openFreshSessionDatabase();
        KqzBridge::install(*db);
        resetSrcLinkCache();
        cli(QString::fromUtf8(kLibrary));
    }
    void TearDown() override {
        resetSrcLinkCache();
        setSessionDatabase(nullptr);
    }
    QString cli(const QString& sql) const { return sqliteCli(db->path(), sql); }

    std::shared_ptr<AppDatabase> db;
};

// One reference and its expected answer. No value in hit means nothing was found, while a hit with
// paragraph 0 means that only the book was found.
struct RefCase {
    const char* name;
    const char* ref;
    std::optional<SrcLinkHit> hit;
};

SrcLinkHit at(const char* code, qint64 para, const char* num, qint64 book) {
    return SrcLinkHit{QString::fromUtf8(code), para, QString::fromUtf8(num), book};
}

TEST_F(SrcLinkSnap, EveryWayOfNamingAParagraphResolvesInItsOrder) {
    // Some cases traced through kLibrary: chapter '3' holds 1000 and 1001, so pos 2 is 1001, and
    // pos 5 finds nothing and leaves the choice to num. Num 7 fits both 1002 and 1003, whose ' 7 '
    // is trimmed, so it decides nothing and hl picks 1002. The quoted "let there be light" stands
    // in 1001 and 1004, and 1001 comes first in reading order.
    const RefCase cases[] = {
        {"para uid wins over code and num", R"({"paraUid":"P-1001","code":"OTH","num":"1"})", at("GEN", 1001, "2", 1)},
        {"para uid not a number falls back", R"({"paraUid":"P-bad","code":"GEN","num":"1"})", at("GEN", 1000, "1", 1)},
        {"book uid wins over code", R"({"bookUid":"B-2","code":"GEN","num":"1"})", at("OTH", 2000, "1", 2)},
        {"book uid of a deleted book falls back to code", R"({"bookUid":"B-gone","code":"GEN","num":"1"})",
         at("GEN", 1000, "1", 1)},
        {"code prefix takes the lowest id", R"({"code":"XY"})", at("XY_en", 0, "", 5)},
        {"percent in a code is literal", R"({"code":"A%"})", at("A%_ko", 0, "", 12)},
        {"underscore in a code is literal", R"({"code":"Q_R"})", at("Q_R_ko", 0, "", 14)},
        {"no such book", R"({"code":"NOPE","num":"1"})", std::nullopt},
        {"empty reference", R"({})", std::nullopt},
        {"equal chapter before a suffix", R"({"code":"GEN","ch":"3","pos":"2"})", at("GEN", 1001, "2", 1)},
        {"chapter trimmed, pos a number", R"({"code":"GEN","ch":" 3 ","pos":2})", at("GEN", 1001, "2", 1)},
        {"ref chapter ends with -code", R"({"code":"GEN","ch":"book-2","pos":"1"})", at("GEN", 1002, "7", 1)},
        {"pos past the chapter falls to num", R"({"code":"GEN","ch":"3","pos":"5","num":"1"})", at("GEN", 1000, "1", 1)},
        {"pos 0 falls to num", R"({"code":"GEN","ch":"3","pos":"0","num":"1"})", at("GEN", 1000, "1", 1)},
        {"pos abc falls to num", R"({"code":"GEN","ch":"3","pos":"abc","num":"9"})", at("GEN", 1004, "9", 1)},
        {"num given as a number", R"({"code":"GEN","num":9})", at("GEN", 1004, "9", 1)},
        {"shared num goes on to hl", R"({"code":"GEN","num":"7","hl":"earth was WITHOUT form"})",
         at("GEN", 1002, "7", 1)},
        {"hl with plain quotes, case and blanks; first in reading order",
         R"({"code":"GEN","hl":"  \"let THERE   be\n light\" "})", at("GEN", 1001, "2", 1)},
        {"hl outside the basic plane folds as one letter", R"({"code":"GEN","hl":"𐐀BC"})", at("GEN", 1003, "7", 1)},
        {"nothing inside: book with the ref's trimmed num", R"({"code":"GEN","num":" 99 ","hl":"absent"})",
         at("GEN", 0, "99", 1)},
        {"nulls read as empty texts", R"({"code":"GEN","num":null,"hl":null,"ch":null})", at("GEN", 0, "", 1)},
    };
    for (const RefCase& c : cases) {
        // Without this reset a case could be answered from memory, and the second pass below would
        // not reach the table.
        resetSrcLinkCache();
        const Json ref = Json::parse(c.ref);
        EXPECT_EQ(resolveSrcRef(ref), c.hit) << c.name;
        // The same answer again, from the table this time.
        resetSrcLinkCache();
        EXPECT_EQ(resolveSrcRef(ref), c.hit) << c.name << " (stored)";
    }
}

TEST_F(SrcLinkSnap, MissesAndBookOnlyAnswersAreStoredAndKeptUntilTheStampChanges) {
    const Json miss = Json::parse(R"({"code":"NOPE"})");
    const Json bookOnly = Json::parse(R"({"code":"OTH","num":"5"})");
    EXPECT_EQ(resolveSrcRef(miss), std::nullopt);
    EXPECT_EQ(resolveSrcRef(bookOnly), at("OTH", 0, "5", 2));
    // The key joins the parts of the reference with bars, empty parts included. A miss is a row
    // with NULLs and a book-only answer has paragraph 0, so both differ from a reference that has
    // no row yet.
    EXPECT_EQ(cli(QStringLiteral("SELECT k || '=' || IFNULL(para_id, 'NULL') || ',' || IFNULL(code, 'NULL') FROM "
                                 "src_link_snap ORDER BY k")),
              QStringLiteral("||NOPE||||=NULL,NULL\n||OTH|5|||=0,OTH"));

    // Same count and greatest id of books: the stamp stays, so the stored answers come back.
    cli(QStringLiteral("UPDATE books SET code = 'NOPE' WHERE id = 13; UPDATE books SET code = 'MOVED' WHERE id = 2;"));
    // Only memory is dropped, so the table must answer. Worked out from the changed books, the
    // results would be the reverse: NOPE would be book 13 and OTH would be gone.
    resetSrcLinkCache();
    EXPECT_EQ(resolveSrcRef(miss), std::nullopt);
    EXPECT_EQ(resolveSrcRef(bookOnly), at("OTH", 0, "5", 2));

    // Per-book maps follow the same stamp.
    srcRevPut(1, QStringLiteral("e3"), {{1001, {QStringLiteral("ev1"), QStringLiteral("ev2")}}});
    // ASSERT, because the next line dereferences the result.
    ASSERT_TRUE(srcRevGet(1, QStringLiteral("e3")));
    EXPECT_EQ(srcRevGet(1, QStringLiteral("e3"))->value(1001), QStringList({QStringLiteral("ev1"), QStringLiteral("ev2")}));
    EXPECT_FALSE(srcRevGet(1, QStringLiteral("e4")));

    // A new book changes the stamp: every stored row is ignored and answers are made afresh.
    cli(QStringLiteral("INSERT INTO books (id, code, title_en, title_ko, order_index) VALUES (20, 'NEW', 'N', 'N', 9);"));
    resetSrcLinkCache();
    // The two renames made earlier show only now, since the added row raises the count of books
    // and, with id 20, passes the greatest id in kLibrary, 14.
    EXPECT_EQ(resolveSrcRef(miss), at("NOPE", 0, "", 13));
    EXPECT_EQ(resolveSrcRef(bookOnly), std::nullopt);
    EXPECT_FALSE(srcRevGet(1, QStringLiteral("e3")));
}

// The book GEN is still there, but reading its paragraphs fails. Such a failure must not be stored
// like a real miss: the stamp depends on books alone, so a stored "none" would outlive the repair
// of the paragraphs table.
TEST_F(SrcLinkSnap, ABrokenLibraryGivesNoneAndStoresNothing) {
    cli(QStringLiteral("DROP TABLE paragraphs;"));
    const Json ref = Json::parse(R"({"code":"GEN","num":"1"})");
    EXPECT_EQ(resolveSrcRef(ref), std::nullopt);
    EXPECT_EQ(cli(QStringLiteral("SELECT COUNT(*) FROM src_link_snap")), QStringLiteral("0"));
}

TEST_F(SrcLinkSnap, StoredMapsThatAreNotListsOfTextsGiveNone) {
    srcRevPut(1, QStringLiteral("e1"), {{5, {QStringLiteral("a")}}});
    // Map rows carry the stamp and the caller's own key in one column, joined by '#'. If this text
    // did not match the stored row, the updates below would change nothing, the good map would
    // come back and the checks would fail.
    const QString stampKey = srcSnapStamp() + QStringLiteral("#e1");
    // In turn: no object at the top, a key that is no number, a value that is no list, and text
    // that does not parse. No cache reset is made in between, so srcRevGet has to notice each
    // change of the table.
    for (const char* json : {"[1,2]", R"({"x":["a"]})", R"({"5":"a"})", "not json"}) {
        cli(QStringLiteral("UPDATE src_rev_snap SET json = '%1' WHERE book_id = 1 AND stamp = '%2'")
                .arg(QString::fromUtf8(json), stampKey));
        EXPECT_FALSE(srcRevGet(1, QStringLiteral("e1"))) << json;
    }
    // Inside a proper list an element that is no text does not spoil the map: the number 1 is read
    // as "1".
    cli(QStringLiteral("UPDATE src_rev_snap SET json = '{\"5\":[1,\"b\"]}'"));
    EXPECT_EQ(srcRevGet(1, QStringLiteral("e1"))->value(5), QStringList({QStringLiteral("1"), QStringLiteral("b")}));
}

} // namespace
} // namespace zelvora::test
