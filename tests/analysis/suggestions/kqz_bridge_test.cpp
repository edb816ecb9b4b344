/*
 * Tests the bridge that keeps tables for exchanging paragraph texts and suggestions beside the
 * reader's own data. Items get uids first, and most records depend on them: a changed note becomes
 * a row in kqz_paras, and a direct edit becomes an already accepted row in kqz_suggestions. Author
 * and device come from the stored identity, so the tests set uids and identity before they write.
 * The install tests open database files by path, because they need several database objects on one
 * file; the others use the fixture's database.
 */
#include "suggestion_fixture.h"
#include "support/temp_home.h"
#include "util/iso_time.h"

#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

using namespace zelvora;
using test::SuggestionDb;

namespace {

class Bridge : public SuggestionDb {
  protected:
    // Only para_extras is written here. The rows in kqz_paras must follow from this plain SQL,
    // without a call to the bridge.
    void storeNote(qint64 paragraphId, const QString& text) {
        sql().exec(QStringLiteral("INSERT OR REPLACE INTO para_extras (k, v) VALUES (?, ?)"),
                   {QStringLiteral("userNote:%1").arg(paragraphId), text});
    }
    // The fixed order lets a test compare two whole results with each other.
    QList<QVariantMap> paraRows() { return sql().query(QStringLiteral("SELECT * FROM kqz_paras ORDER BY id")); }
};

} // namespace

// The result is a path to a real file, so a second database object can open the same data. A
// current TempHome must exist, since the pointer is used unchecked.
QString workspaceFile(const char* name) {
    return test::TempHome::current()->path() + QStringLiteral("/") + QString::fromLatin1(name) +
           QStringLiteral(".sqlite");
}

TEST_F(Bridge, InstallCreatesTheTables) {
    for (const char* table : {"para_extras", "kqz_meta", "kqz_ids", "kqz_seen", "kqz_quiet", "kqz_prev", "kqz_folders",
                              "kqz_books", "kqz_paras", "kqz_suggestions", "kqz_files", "kqz_lstate", "kqz_place"})
        EXPECT_TRUE(sql().tableExists(QString::fromLatin1(table))) << table;
    EXPECT_EQ(KqzBridge::meta(*db, QStringLiteral("seednoise01")), QStringLiteral("1"));
}

TEST(BridgeInstall, RunsOncePerDatabaseObjectAndClearsTheQuietMarker) {
    const QString path = workspaceFile("once");
    auto first = AppDatabase::openForPath(path);
    KqzBridge::install(*first);
    // This row shows whether install ran again: a second run on the same object leaves it, so the
    // count stays 1, while the run on a new object removes it.
    first->sql().exec(QStringLiteral("INSERT INTO kqz_quiet (x) VALUES (1)"));
    KqzBridge::install(*first);
    EXPECT_EQ(first->sql().scalar(QStringLiteral("SELECT COUNT(*) FROM kqz_quiet")).toInt(), 1);

    // A switch opens a new object on the file: it installs again and drops the stale marker.
    auto second = AppDatabase::openForPath(path);
    KqzBridge::install(*second);
    EXPECT_EQ(second->sql().scalar(QStringLiteral("SELECT COUNT(*) FROM kqz_quiet")).toInt(), 0);
}

TEST(BridgeInstall, AnOldSuggestionTableGetsItsDecisionColumnsAndTheOneTimeCleanUp) {
    const QString path = workspaceFile("old");
    auto db = AppDatabase::openForPath(path);
    // The table is created before install and lacks the four decision columns, so install has to
    // extend an existing table and keep its rows.
    db->sql().execScript(QStringLiteral(
        "CREATE TABLE kqz_suggestions (sid TEXT PRIMARY KEY, uid TEXT NOT NULL, book_uid TEXT NOT NULL DEFAULT '', "
        "text TEXT NOT NULL DEFAULT '', base TEXT NOT NULL DEFAULT '', author TEXT NOT NULL DEFAULT '', "
        "author_name TEXT NOT NULL DEFAULT '', created_at TEXT NOT NULL DEFAULT '', status TEXT NOT NULL DEFAULT "
        "'open');"
        "INSERT INTO kqz_suggestions (sid, uid, status) VALUES ('noise', 'p1', 'open'), ('kept', 'p1', 'accepted');"
        "INSERT INTO kqz_suggestions (sid, uid, book_uid) VALUES ('booked', 'p1', 'b1');"));
    KqzBridge::install(*db);

    const QStringList columns = db->sql().columnNames(QStringLiteral("kqz_suggestions"));
    for (const char* c : {"decided_by", "decided_name", "decided_at", "note"})
        EXPECT_TRUE(columns.contains(QLatin1StringView(c))) << c;
    EXPECT_EQ(db->sql().scalar(QStringLiteral("SELECT note FROM kqz_suggestions WHERE sid = 'kept'")).toString(),
              QString());
    // Of the three rows only 'noise' goes, being both open and without a book uid. 'kept' has no
    // book uid either but is accepted, and 'booked' is open but has a book.
    const auto sids = db->sql().query(QStringLiteral("SELECT sid FROM kqz_suggestions ORDER BY sid"));
    ASSERT_EQ(sids.size(), 2);
    EXPECT_EQ(sids[0].value("sid").toString(), QStringLiteral("booked"));
    EXPECT_EQ(sids[1].value("sid").toString(), QStringLiteral("kept"));

    // Only once per database file: a later open does not clean again.
    db->sql().exec(QStringLiteral("INSERT INTO kqz_suggestions (sid, uid) VALUES ('later', 'p2')"));
    // By the column defaults 'later' is open and without a book uid, just like 'noise'. It
    // survives only because the file remembers that the clean-up has run.
    auto reopened = AppDatabase::openForPath(path);
    KqzBridge::install(*reopened);
    EXPECT_TRUE(reopened->sql().queryOne(QStringLiteral("SELECT 1 FROM kqz_suggestions WHERE sid = 'later'")));
}

TEST_F(Bridge, UidsHaveTheirShapeAndMoveWhenGivenToAnotherItem) {
    // A new uid is the given prefix followed by 15 lowercase letters or digits, so the prefix "db"
    // below gives 2 + 15 = 17 characters.
    static const QRegularExpression shape(QStringLiteral("^b[a-z0-9]{15}$"));
    QSet<QString> seen;
    for (int i = 0; i < 50; ++i) {
        const QString uid = KqzBridge::newUid(QStringLiteral("b"));
        EXPECT_TRUE(shape.match(uid).hasMatch()) << uid.toStdString();
        seen.insert(uid);
    }
    EXPECT_EQ(seen.size(), 50);
    EXPECT_EQ(KqzBridge::newUid(QStringLiteral("db")).size(), 17);

    // These two folders get a fixed uid, "f-" plus the local id, instead of a random one. Other
    // folders get a generated uid, and files share the letter f with them, so the first letter
    // alone does not tell the kind.
    EXPECT_EQ(KqzBridge::ensureUid(*db, QStringLiteral("folder"), QStringLiteral("library-inbox")),
              QStringLiteral("f-library-inbox"));
    EXPECT_EQ(KqzBridge::ensureUid(*db, QStringLiteral("folder"), QStringLiteral("library-project")),
              QStringLiteral("f-library-project"));
    EXPECT_TRUE(KqzBridge::ensureUid(*db, QStringLiteral("folder"), QStringLiteral("n1")).startsWith(u'f'));
    EXPECT_TRUE(KqzBridge::ensureUid(*db, QStringLiteral("file"), QStringLiteral("x1")).startsWith(u'f'));

    const QString first = KqzBridge::ensureUid(*db, QStringLiteral("book"), QStringLiteral("1"));
    // An item that already has a uid keeps it; the offered "bOther" is ignored.
    EXPECT_EQ(KqzBridge::ensureUid(*db, QStringLiteral("book"), QStringLiteral("1"), QStringLiteral("bOther")), first);
    EXPECT_EQ(KqzBridge::uidOf(*db, QStringLiteral("book"), 1), first);
    EXPECT_EQ(KqzBridge::localOf(*db, QStringLiteral("book"), first), QStringLiteral("1"));

    // Book 2 has no uid yet, so it takes the offered one even though book 1 holds it. A uid
    // belongs to one item of a kind at a time, so book 1 is left without any.
    EXPECT_EQ(KqzBridge::ensureUid(*db, QStringLiteral("book"), QStringLiteral("2"), first), first);
    EXPECT_EQ(KqzBridge::localOf(*db, QStringLiteral("book"), first), QStringLiteral("2"));
    EXPECT_FALSE(KqzBridge::uidOf(*db, QStringLiteral("book"), 1));
    // uidOf only looks up; asking for an item without a uid does not create one.
    EXPECT_FALSE(KqzBridge::uidOf(*db, QStringLiteral("para"), 1));
}

TEST_F(Bridge, HashIsTheSha1Prefix) {
    // The hash is the first 16 of the 40 hex digits of the SHA-1, so stored ids built from it
    // depend on this length.
    EXPECT_EQ(KqzBridge::hashOf(QStringLiteral("abc")), QStringLiteral("a9993e364706816a"));
    // UTF-8 bytes of 가: EA B0 80.
    EXPECT_EQ(KqzBridge::hashOf(QStringLiteral("가")).size(), 16);
    EXPECT_NE(KqzBridge::hashOf(QStringLiteral("가")), KqzBridge::hashOf(QStringLiteral("각")));
}

TEST_F(Bridge, IdentityStoresTheAuthorAsNameWhenTheNameIsEmpty) {
    KqzBridge::setIdentity(*db, QStringLiteral("u1"), QString(), QStringLiteral("dev1"));
    EXPECT_EQ(KqzBridge::meta(*db, QStringLiteral("dev")), QStringLiteral("dev1"));
    EXPECT_EQ(KqzBridge::meta(*db, QStringLiteral("author")), QStringLiteral("u1"));
    EXPECT_EQ(KqzBridge::meta(*db, QStringLiteral("author_name")), QStringLiteral("u1"));
    // A second call overwrites the stored identity, so the name no longer falls back to the author
    // id.
    KqzBridge::setIdentity(*db, QStringLiteral("u1"), QStringLiteral("Ann"), QStringLiteral("dev1"));
    EXPECT_EQ(KqzBridge::meta(*db, QStringLiteral("author_name")), QStringLiteral("Ann"));
    // An unknown key gives no value at all, which differs from a stored empty string.
    EXPECT_FALSE(KqzBridge::meta(*db, QStringLiteral("missing")));
}

TEST_F(Bridge, TranslationChangesBecomeOneRowPerParagraphAndDevice) {
    KqzBridge::setIdentity(*db, QStringLiteral("u1"), QStringLiteral("Ann"), QStringLiteral("dev1"));
    giveUids(11);

    storeNote(11, QStringLiteral("first"));
    auto rows = paraRows();
    ASSERT_EQ(rows.size(), 1);
    // The row id joins paragraph uid and device, so later changes on this device overwrite the row
    // instead of adding one.
    EXPECT_EQ(rows[0].value("id").toString(), QStringLiteral("p11|dev1"));
    EXPECT_EQ(rows[0].value("uid").toString(), QStringLiteral("p11"));
    EXPECT_EQ(rows[0].value("book_uid").toString(), QStringLiteral("bA"));
    EXPECT_EQ(rows[0].value("text").toString(), QStringLiteral("first"));
    // Nothing was stored before the first note, so its base is empty.
    EXPECT_EQ(rows[0].value("base").toString(), QString());
    EXPECT_EQ(rows[0].value("author_name").toString(), QStringLiteral("Ann"));
    EXPECT_TRUE(rows[0].value("edited_at").toString().endsWith(u'Z'));

    // Storing the same text again must leave the whole row as it was, including edited_at.
    storeNote(11, QStringLiteral("first"));
    EXPECT_EQ(paraRows(), rows);

    storeNote(11, QStringLiteral("second"));
    rows = paraRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value("text").toString(), QStringLiteral("second"));
    // The base is the text just before the latest change, not the first one ever seen: here
    // "first", then "second", then "third".
    EXPECT_EQ(rows[0].value("base").toString(), QStringLiteral("first"));

    // A plain UPDATE is a different statement from the INSERT OR REPLACE in storeNote and has to
    // be recorded as well.
    sql().exec(QStringLiteral("UPDATE para_extras SET v = 'third' WHERE k = 'userNote:11'"));
    rows = paraRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value("base").toString(), QStringLiteral("second"));

    // Deleting the note does not delete the row. The removal is recorded as an empty text with
    // "third" as its base.
    sql().exec(QStringLiteral("DELETE FROM para_extras WHERE k = 'userNote:11'"));
    rows = paraRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value("text").toString(), QString());
    EXPECT_EQ(rows[0].value("base").toString(), QStringLiteral("third"));
}

TEST_F(Bridge, TranslationChangesWithoutUidsDeviceOrWhileQuietWriteNothing) {
    giveUids(12, false); // the book has no uid
    giveUids(21);
    // The book gets its uid only now, after paragraph 12 got its own. The link is looked up when a
    // note is stored, so this order still works.
    KqzBridge::ensureUid(*db, QStringLiteral("book"), QStringLiteral("1"), QStringLiteral("bA"));

    // No device id stored yet.
    storeNote(21, QStringLiteral("x"));
    // Paragraph 21 has its uids, so only the missing device id, which is part of the row id, holds
    // the record back.
    EXPECT_TRUE(paraRows().isEmpty());

    KqzBridge::setIdentity(*db, QStringLiteral("u1"), QString(), QStringLiteral("dev1"));
    storeNote(13, QStringLiteral("no paragraph uid"));
    storeNote(12, QStringLiteral("book uid came later, paragraph uid is there"));
    // Paragraph 13 has no uid and adds nothing; the one row belongs to paragraph 12.
    EXPECT_EQ(paraRows().size(), 1);
    sql().exec(QStringLiteral("DELETE FROM kqz_paras"));

    // While kqz_quiet holds a row, changes to notes are not recorded; deleting the row turns
    // recording on again.
    sql().exec(QStringLiteral("INSERT INTO kqz_quiet (x) VALUES (1)"));
    storeNote(21, QStringLiteral("quiet"));
    EXPECT_TRUE(paraRows().isEmpty());
    sql().exec(QStringLiteral("DELETE FROM kqz_quiet"));
    // The text has to differ from "quiet", which is already stored, because an unchanged text
    // writes no row.
    storeNote(21, QStringLiteral("loud"));
    EXPECT_EQ(paraRows().size(), 1);
    // Other keys of the table never count.
    sql().exec(QStringLiteral("INSERT INTO para_extras (k, v) VALUES ('gems:21', 'x')"));
    EXPECT_EQ(paraRows().size(), 1);
}

TEST_F(Bridge, RecordDirectStoresAnAcceptedRow) {
    giveUids(11);
    KqzBridge::setIdentity(*db, QStringLiteral("u1"), QStringLiteral("Ann"), QStringLiteral("dev1"));
    // Timestamps are compared as text below, which works because UTC strings of one format sort in
    // time order.
    const QString before = isoUtcNow();
    // Text and base are equal on purpose: a highlight changes no words, yet the edit must still be
    // recorded.
    KqzBridge::recordDirect(*db, 11, QStringLiteral("same"), QStringLiteral("highlight added"), QStringLiteral("same"));

    const auto rows = sql().query(QStringLiteral("SELECT * FROM kqz_suggestions"));
    ASSERT_EQ(rows.size(), 1);
    const QVariantMap& r = rows[0];
    const QString at = r.value("created_at").toString();
    EXPECT_TRUE(at.endsWith(u'Z'));
    EXPECT_GE(at, before);
    // The creation time is part of the hashed string, unlike in the sid of an ordinary suggestion,
    // so repeating the same edit gives a new sid.
    EXPECT_EQ(r.value("sid").toString(),
              QStringLiteral("s") + KqzBridge::hashOf(QStringLiteral("p11|u1|same|highlight added|") + at));
    EXPECT_EQ(r.value("uid").toString(), QStringLiteral("p11"));
    EXPECT_EQ(r.value("book_uid").toString(), QStringLiteral("bA"));
    EXPECT_EQ(r.value("text").toString(), QStringLiteral("same"));
    EXPECT_EQ(r.value("base").toString(), QStringLiteral("same"));
    EXPECT_EQ(r.value("author").toString(), QStringLiteral("u1"));
    EXPECT_EQ(r.value("author_name").toString(), QStringLiteral("Ann"));
    EXPECT_EQ(r.value("status").toString(), QStringLiteral("accepted"));
    EXPECT_EQ(r.value("decided_by").toString(), QStringLiteral("u1"));
    EXPECT_EQ(r.value("decided_name").toString(), QStringLiteral("Ann"));
    // A direct edit is made and decided at once, so both times are the same value and the author
    // is also the one who decided.
    EXPECT_EQ(r.value("decided_at").toString(), at);
    EXPECT_EQ(r.value("note").toString(), QStringLiteral("highlight added"));

    // Each direct edit is a row of its own.
    QTest::qWait(2);
    // The short wait before this call gives it a later timestamp. With an equal one the sid would
    // be the same, and there would be no second row.
    KqzBridge::recordDirect(*db, 11, QStringLiteral("same"), QStringLiteral("highlight added"), QStringLiteral("same"));
    EXPECT_EQ(count(), 2);
}

TEST_F(Bridge, RecordDirectWithoutAnAuthorWritesMe) {
    // No identity is set, so author and decider, ids and names alike, all fall back to "me".
    giveUids(21);
    KqzBridge::recordDirect(*db, 21, QStringLiteral("b"), QStringLiteral("n"), QStringLiteral("a"));
    const auto r = sql().queryOne(QStringLiteral("SELECT * FROM kqz_suggestions"));
    ASSERT_TRUE(r);
    for (const char* c : {"author", "author_name", "decided_by", "decided_name"})
        EXPECT_EQ(r->value(QString::fromLatin1(c)).toString(), QStringLiteral("me")) << c;
}

TEST_F(Bridge, RecordDirectStopsQuietlyWithoutIdsOrParagraph) {
    giveUids(12, false);
    KqzBridge::ensureUid(*db, QStringLiteral("para"), QStringLiteral("99"), QStringLiteral("p99"));
    KqzBridge::ensureUid(*db, QStringLiteral("book"), QStringLiteral("2"), QStringLiteral("bB"));
    // Each number lacks something else: 12 has a uid but its book has none, 13 has no uid, 21 has
    // a book uid but none of its own, and 99 has a uid but no paragraph behind it.
    for (qint64 para : {12, 13, 21, 99})
        EXPECT_NO_THROW(KqzBridge::recordDirect(*db, para, QStringLiteral("b"), QStringLiteral("n"), QStringLiteral("a")))
            << para;
    EXPECT_EQ(count(), 0);
}

TEST_F(Bridge, RecordDirectSwallowsDatabaseErrors) {
    giveUids(11);
    // The trigger makes the database refuse the insert, so the error arises inside recordDirect
    // after all its ids were found. A caller gets no exception and must not take the return as
    // proof of a stored row.
    sql().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON kqz_suggestions BEGIN "
                              "SELECT RAISE(ABORT, 'refused'); END"));
    EXPECT_NO_THROW(KqzBridge::recordDirect(*db, 11, QStringLiteral("b"), QStringLiteral("n"), QStringLiteral("a")));
    EXPECT_EQ(count(), 0);

    // A closed database is the second kind of failure: here even the lookups before the insert
    // have nothing to read.
    db->close();
    EXPECT_NO_THROW(KqzBridge::recordDirect(*db, 11, QStringLiteral("b"), QStringLiteral("n"), QStringLiteral("a")));
}
