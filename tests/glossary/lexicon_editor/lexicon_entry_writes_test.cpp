/*
 * Runs LexWriter's add, edit, setDeleted and history against a small lexicon database built for
 * the running test, then reads the tables back with plain SQL through the cli helper. The write
 * calls return an empty optional on success and a message on refusal, so EXPECT_FALSE on a result
 * means that the write went through. Beside the entry itself, the checks follow the side effects
 * of a write: the version in db_info, the lx_history row and the method in lx_rule. A refused or
 * failed write has to leave these as they were.
 */
#include "lexicon_cli.h"

#include "services/glossary/lexicon/lexicon_db.h"
#include "services/glossary/lexicon/lexicon_writer.h"
#include "services/settings/l10n_service.h"
#include "support/qstring_print.h"

#include <gtest/gtest.h>

using namespace zelvora;
using namespace zelvora::lexedtest;

namespace {

// Seeds glossary G with a live entry Vell (L1) and a deleted one, Orm (L2). Rules exist for Vell
// in G and for Orm in another glossary, so a rule update that matched on the term alone would show
// up.
class LexEntryWrites : public ::testing::Test {
  protected:
    void SetUp() override {
        // The expected messages are English, and the locale service is shared by the whole
        // process, so it is set again before each test.
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        setLexiconWriteHook({});
        // The database is named after the running test, which keeps one test's writes out of
        // another's.
        _path = freshLex(QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()),
                         QStringLiteral(
                             "INSERT INTO lx_entry VALUES ('L1', 'G', 'Vell', '벨', 0, NULL, NULL, 'n0', 's0', NULL);"
                             "INSERT INTO lx_entry VALUES ('L2', 'G', 'Orm', '오름', 1, NULL, NULL, NULL, NULL, NULL);"
                             "CREATE TABLE lx_rule (glossary TEXT, term TEXT, method TEXT, decided_at TEXT, decided_by TEXT);"
                             "INSERT INTO lx_rule VALUES ('G', 'Vell', 'rule', NULL, NULL);"
                             "INSERT INTO lx_rule VALUES ('Other', 'Orm', 'rule', NULL, NULL);"));
    }
    // Reads go through SQL instead of LexWriter, so a writer bug cannot hide behind its own
    // reader. Columns are glued with '|' inside the query, and several rows come back separated by
    // newlines.
    QString q(const QString& sql) { return cli(_path, sql); }
    // Mirrors the seeded L1 row as an editor would hold it. It is built anew on every call and
    // does not follow later writes.
    LexEntryRow vell() {
        return LexEntryRow{QStringLiteral("L1"), QStringLiteral("G"), QStringLiteral("Vell"), QStringLiteral("벨"),
                      QString(), QStringLiteral("n0"), QStringLiteral("s0"), false};
    }
    QString _path;
};

TEST_F(LexEntryWrites, AddRefusesExistingAndOffersRestore) {
    const QString before = q(QStringLiteral("SELECT v FROM db_info WHERE k='version';"));
    EXPECT_EQ(LexWriter::add(_path, QStringLiteral("G"), QStringLiteral("Vell"), QStringLiteral("x"), {}, {},
                             QStringLiteral("me"), {}),
              std::optional<QString>(QStringLiteral("Term already exists")));
    // Orm exists but is deleted, so the answer carries the id to restore, L2, in place of a plain
    // refusal.
    EXPECT_EQ(LexWriter::add(_path, QStringLiteral("G"), QStringLiteral("Orm"), QStringLiteral("x"), {}, {},
                             QStringLiteral("me"), {}),
              std::optional<QString>(QStringLiteral("RESTORE:L2")));
    // Both refusals must leave the version and the history untouched; the version is compared with
    // the value read before the first call.
    EXPECT_EQ(q(QStringLiteral("SELECT v FROM db_info WHERE k='version';")), before);
    EXPECT_EQ(q(QStringLiteral("SELECT count(*) FROM lx_history;")), QStringLiteral("0"));
    // Letter case makes another term.
    EXPECT_FALSE(LexWriter::add(_path, QStringLiteral("G"), QStringLiteral("vell"), QStringLiteral("벨2"),
                                QStringLiteral("note"), QStringLiteral("src"), QStringLiteral("me"), QStringLiteral("why")));
    const QString ver = q(QStringLiteral("SELECT v FROM db_info WHERE k='version';"));
    EXPECT_NE(ver, before);
    // The new row's ver has to equal the database version after the same write, so the two are
    // stamped together.
    EXPECT_EQ(q(QStringLiteral("SELECT value||'|'||note||'|'||source||'|'||deleted||'|'||ver FROM lx_entry WHERE term='vell';")),
              QStringLiteral("벨2|note|src|0|") + ver);
    // An added term may have no old value. In SQL, joining NULL with || turns the whole result
    // into NULL, hence the coalesce. No WHERE is needed, since the refused adds left no history.
    EXPECT_EQ(q(QStringLiteral("SELECT op||'|'||coalesce(old_value,'')||'|'||new_value||'|'||reason FROM lx_history;")),
              QStringLiteral("add||벨2|why"));
    EXPECT_EQ(q(QStringLiteral("PRAGMA integrity_check;")), QStringLiteral("ok"));
}

TEST_F(LexEntryWrites, EditReasons) {
    // Only the note differs from the row (n0 to n1), so the history keeps 벨 on both sides and puts
    // "(note/source)" before the given reason.
    EXPECT_FALSE(LexWriter::edit(_path, vell(), QStringLiteral("벨"), QStringLiteral("n1"), QStringLiteral("s0"),
                                 QStringLiteral("me"), QStringLiteral("book")));
    // The value changes and a method is given without a reason, so the reason is made from the
    // method. It is stored in Korean although the locale is English. The row passed in still has
    // the old note n0, and the edit is accepted all the same.
    EXPECT_FALSE(LexWriter::edit(_path, vell(), QStringLiteral("밸"), QStringLiteral("n1"), QStringLiteral("s0"),
                                 QStringLiteral("me"), QString(), QStringLiteral("idiom")));
    EXPECT_EQ(q(QStringLiteral("SELECT op||'|'||old_value||'|'||new_value||'|'||reason FROM lx_history ORDER BY hid;")),
              QStringLiteral("edit|벨|벨|(note/source) book\nedit|벨|밸|처리 방법 선택: 관용어"));
    EXPECT_EQ(q(QStringLiteral("SELECT method||'|'||decided_by FROM lx_rule WHERE glossary='G';")), QStringLiteral("idiom|me"));
    EXPECT_EQ(q(QStringLiteral("SELECT value||'|'||note FROM lx_entry WHERE id='L1';")), QStringLiteral("밸|n1"));
    // A rule of another glossary stays as it was.
    const LexEntryRow orm{QStringLiteral("L2"), QStringLiteral("G"), QStringLiteral("Orm"), QStringLiteral("오름"),
                     QString(), QString(), QString(), true};
    // Orm in G has no rule, while Orm in the other glossary does. That rule's method is already
    // "rule", so only decided_by can betray a wrong update: the result would be "ruleme" instead
    // of "rule-".
    EXPECT_FALSE(LexWriter::edit(_path, orm, QStringLiteral("오롬"), {}, {}, QStringLiteral("me"), {}, QStringLiteral("rule")));
    EXPECT_EQ(q(QStringLiteral("SELECT method||coalesce(decided_by,'-') FROM lx_rule WHERE glossary='Other';")),
              QStringLiteral("rule-"));
}

TEST_F(LexEntryWrites, DeleteRestoreAndHistory) {
    const QString v0 = q(QStringLiteral("SELECT v FROM db_info WHERE k='version';"));
    // With the last argument true, the delete also sets the term's rule to "delete". The restore
    // further down leaves that rule alone.
    EXPECT_FALSE(LexWriter::setDeleted(_path, vell(), true, QStringLiteral("me"), QStringLiteral("gone"), true));
    const QString v1 = q(QStringLiteral("SELECT v FROM db_info WHERE k='version';"));
    EXPECT_EQ(q(QStringLiteral("SELECT method FROM lx_rule WHERE glossary='G';")), QStringLiteral("delete"));
    EXPECT_FALSE(LexWriter::setDeleted(_path, vell(), false, QStringLiteral("me"), {}));
    const QString v2 = q(QStringLiteral("SELECT v FROM db_info WHERE k='version';"));
    // The versions are compared as strings, so they have to grow in text order, even for two
    // writes made right after each other.
    EXPECT_LT(v0, v1);
    EXPECT_LT(v1, v2);
    EXPECT_EQ(q(QStringLiteral("SELECT method FROM lx_rule WHERE glossary='G';")), QStringLiteral("delete"));
    EXPECT_EQ(q(QStringLiteral("SELECT value||'|'||deleted||'|'||ver FROM lx_entry WHERE id='L1';")),
              QStringLiteral("벨|0|") + v2);
    const QList<LexHist> hist = LexWriter::history(_path, QStringLiteral("L1"));
    // Fatal on purpose: the next lines index into the list. The newest step comes first, so the
    // restore is at 0 and the delete at 1.
    ASSERT_EQ(hist.size(), 2);
    EXPECT_EQ(hist[0].op, QStringLiteral("restore"));
    EXPECT_EQ(hist[1].op, QStringLiteral("delete"));
    EXPECT_EQ(hist[1].reason, QStringLiteral("gone"));
    // Deleting only flips the flag, so the old and new values in its history row are the same.
    EXPECT_EQ(hist[1].oldValue, hist[1].newValue);
    // L2 was seeded as deleted by a direct INSERT, and only writes through LexWriter leave
    // history. A database path that does not exist also gives an empty list, not an error.
    EXPECT_TRUE(LexWriter::history(_path, QStringLiteral("L2")).isEmpty());
    EXPECT_TRUE(LexWriter::history(_path + QStringLiteral(".missing"), QStringLiteral("L1")).isEmpty());
}

TEST_F(LexEntryWrites, FailuresChangeNothing) {
    q(QStringLiteral("DROP TABLE lx_rule;"));
    const QString v0 = q(QStringLiteral("SELECT v FROM db_info WHERE k='version';"));
    // Without lx_rule an edit that carries a method fails as a whole.
    EXPECT_TRUE(LexWriter::edit(_path, vell(), QStringLiteral("밸"), {}, {}, QStringLiteral("me"), {}, QStringLiteral("rule")));
    LexEntryRow ghost = vell();
    ghost.id = QStringLiteral("nope");
    // An id that matches no row is reported as an error instead of passing as a delete that did
    // nothing.
    EXPECT_TRUE(LexWriter::setDeleted(_path, ghost, true, QStringLiteral("me"), {}));
    EXPECT_EQ(q(QStringLiteral("SELECT v FROM db_info WHERE k='version';")), v0);
    EXPECT_EQ(q(QStringLiteral("SELECT value FROM lx_entry WHERE id='L1';")), QStringLiteral("벨"));
    EXPECT_EQ(q(QStringLiteral("SELECT count(*) FROM lx_history;")), QStringLiteral("0"));
}

TEST_F(LexEntryWrites, KoreanRefusal) {
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    // The same refusal as in the add test, now in Korean, which shows that the message follows the
    // current locale.
    EXPECT_EQ(LexWriter::add(_path, QStringLiteral("G"), QStringLiteral("Vell"), QStringLiteral("x"), {}, {}, {}, {}),
              std::optional<QString>(QStringLiteral("이미 있는 용어입니다")));
    // Puts the shared locale back for tests outside this fixture. The check above is a non-fatal
    // EXPECT, so this line is reached even when it fails.
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
}

} // namespace
