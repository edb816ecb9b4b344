/*
 * Rewrites certain Korean words and the abbreviation OOL, first in single strings through
 * spiritFixText, then in whole SQLite files through spiritFixDb. The database tests build a small
 * file, run the fix and read the cells back with plain SQL, so the returned count and the stored
 * text are checked apart. The fix acts on a file that has a db_info table and leaves a row there,
 * after which a second run changes nothing.
 */
#include "db/database.h"
#include "services/workspace/spirit_fix_db.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace zelvora;

namespace {

// Stands above full, which is built from it: globals of one source file are initialised in the
// order they are written.
const QString english = QString::fromUtf16(spiritFixLibraryEnglish);
// The long form, expected where OOL stands before Korean text or "Arabic"; before "chronology" and
// "sources" the English name alone is expected.
const QString full =
    english + QStringLiteral("(『") + QString::fromUtf16(spiritFixLibraryKorean) + QStringLiteral("』)");
// Put directly before "영성", this syllable keeps the word as it is, while "영성" alone becomes "정신성".
const QString guard = QString::fromUtf16(spiritFixGuardSyllable);

std::shared_ptr<Database> fileDb(const QString& name) {
    OpenOptions o;
    o.wal = false;
    return Database::openFile(test::TempHome::current()->path() + QLatin1Char('/') + name, o);
}

} // namespace

TEST(SpiritFix, RewritesTextsByTheRules) {
    // Longer words win over the shorter ones inside them: "영적의회" gives "정신회", though "영적" alone
    // gives "정신적". A bare "영" changes before a particle, as in "영의 세계", but not after a digit or
    // inside "영원". OOL needs a known word after it and no letter before it, and the gap between
    // them is kept, even a wide space.
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("지방 영적의회"), QStringLiteral("지방 정신회")},
        {QStringLiteral("영성"), QStringLiteral("정신성")},
        {guard + QStringLiteral("영성 씨"), guard + QStringLiteral("영성 씨")},
        {QStringLiteral("영성회와 영성주의"), QStringLiteral("정신회와 정신주의")},
        {QStringLiteral("영적 삶"), QStringLiteral("정신적 삶")},
        {QStringLiteral("성령의 힘"), QStringLiteral("성스런 정신의 힘")},
        {QStringLiteral("신성한 영 안에"), QStringLiteral("신성한 정신 안에")},
        {QStringLiteral("영(靈)"), QStringLiteral("정신")},
        {QStringLiteral("영의 세계"), QStringLiteral("정신의 세계")},
        {QStringLiteral("영원 영어 영이다 3영의"), QStringLiteral("영원 영어 영이다 3영의")},
        {QStringLiteral("(OOL Arabic)"), QStringLiteral("(") + full + QStringLiteral(" Arabic)")},
        {QStringLiteral("OOL chronology"), english + QStringLiteral(" chronology")},
        {QStringLiteral("OOL\u3000sources"), english + QStringLiteral("\u3000sources")},
        {QStringLiteral("OOL 출처"), full + QStringLiteral(" 출처")},
        {QStringLiteral("OOL books, xOOL sources"), QStringLiteral("OOL books, xOOL sources")},
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in.toStdString());
        EXPECT_EQ(spiritFixText(in), out);
    }
}

TEST(SpiritFix, FixesTextCellsOnceAndLeavesOthersAlone) {
    auto db = fileDb(QStringLiteral("r.qrvi"));
    // The doubled quotes make a table named we"ird, so names have to be quoted when the fix builds
    // its SQL. SQLite keeps text in n and c as well, so the declared column type decides what is
    // rewritten, not the type of the value.
    db->execScript(QStringLiteral("CREATE TABLE db_info (k TEXT, v TEXT);"
                                  "CREATE TABLE \"we\"\"ird\" (a TEXT, b, n INTEGER, c BLOB);"
                                  "INSERT INTO \"we\"\"ird\" VALUES ('영적', '성령', '영적', '영적');"
                                  "INSERT INTO \"we\"\"ird\" VALUES ('보통', 5, 1, NULL);"
                                  "CREATE TABLE rs_media (t TEXT); INSERT INTO rs_media VALUES ('영적');"));
    // Counts cells, not rows: a and b both belong to row 1.
    EXPECT_EQ(spiritFixDb(*db), 2);
    const auto row = db->queryOne(QStringLiteral("SELECT a, b, n, c FROM \"we\"\"ird\" WHERE rowid = 1"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->value("a").toString(), QStringLiteral("정신적"));
    EXPECT_EQ(row->value("b").toString(), QStringLiteral("성스런 정신"));
    EXPECT_EQ(row->value("n").toString(), QStringLiteral("영적"));
    EXPECT_EQ(row->value("c").toString(), QStringLiteral("영적"));
    // The word stays here although t is a TEXT column like a.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT t FROM rs_media")).toString(), QStringLiteral("영적"));
    EXPECT_TRUE(db->scalar(QStringLiteral("SELECT v FROM db_info WHERE k = 'spirit1012'"))
                    .toString()
                    .endsWith(" rows=2"));

    // Puts an old word back by hand: the row in db_info ends the second run before it looks at any
    // cell.
    db->exec(QStringLiteral("UPDATE \"we\"\"ird\" SET a = '영적' WHERE rowid = 1"));
    EXPECT_EQ(spiritFixDb(*db), 0);
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT a FROM \"we\"\"ird\" WHERE rowid = 1")).toString(),
              QStringLiteral("영적"));
}

TEST(SpiritFix, FileWithoutMetaTableIsUntouchedAndATableWithoutRowidIsPassedOver) {
    auto bare = fileDb(QStringLiteral("bare.qrvi"));
    bare->execScript(QStringLiteral("CREATE TABLE t (a TEXT); INSERT INTO t VALUES ('영적');"));
    // Zero because db_info is missing, not because there was nothing to rewrite.
    EXPECT_EQ(spiritFixDb(*bare), 0);
    EXPECT_EQ(bare->scalar(QStringLiteral("SELECT a FROM t")).toString(), QStringLiteral("영적"));

    // A table without rowid is passed over rather than failing the whole run at every opening.
    auto odd = fileDb(QStringLiteral("odd.qrvi"));
    odd->execScript(QStringLiteral("CREATE TABLE db_info (k TEXT, v TEXT);"
                                   "CREATE TABLE a (x TEXT); INSERT INTO a VALUES ('영적');"
                                   "CREATE TABLE z (k TEXT PRIMARY KEY, x TEXT) WITHOUT ROWID;"
                                   "INSERT INTO z VALUES ('1', '영적');"));
    EXPECT_EQ(spiritFixDb(*odd), 1);
    EXPECT_EQ(odd->scalar(QStringLiteral("SELECT x FROM a")).toString(), QStringLiteral("정신적"));
    EXPECT_EQ(odd->scalar(QStringLiteral("SELECT x FROM z")).toString(), QStringLiteral("영적"));
    // The run is recorded even though z was passed over.
    EXPECT_TRUE(odd->queryOne(QStringLiteral("SELECT v FROM db_info WHERE k = 'spirit1012'")));
}
