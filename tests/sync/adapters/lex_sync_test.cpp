/*
 * Checks how lexicon entries travel between devices whose data lies in separate SQLite files. Rows
 * pushed on A go to its lx_sync_rows table, passChanges() carries them to B, and pull() merges
 * them into the lexicon files of B's hub, where the later time wins. Some tests insert rows
 * straight into B's table to control times and states exactly. Results are read back from the
 * files themselves: the entry, its history line and the file's version. Rows that have been dealt
 * with are marked in kqz_seen, which keeps a second pull from repeating them.
 */
#include "services/sync/adapters/lex_sync.h"

#include "adapter_fixture.h"
#include "glossary/lexicon/lexicon_fixture.h"
#include "services/glossary/lexicon/lexicon_db.h"
#include "util/iso_time.h"

namespace zelvora::test {
namespace {

using lextest::Entry;

// Lexicon files with entries of known times, in the hub of the device that pulls.
class LexSyncTest : public ::testing::Test {
  protected:
    // Has to precede hubBase, whose initializer calls home.path(); members are initialized in the
    // order of declaration.
    TempHome home;
    lextest::LexAssets noTemplates{QByteArray("{}")};
    StoreSide a = side(QStringLiteral("dev-a"));
    StoreSide b = side(QStringLiteral("dev-b"));
    QString hubBase = home.path() + QStringLiteral("/docs-b");

    static StoreSide side(const QString& device) {
        StoreSide s = makeStoreSide(device, false);
        awaitTask(LexSync::install(s.db));
        s.store->install(device);
        return s;
    }
    // A hook set by a test may capture that test's local variables by reference, so it must not
    // outlive the test.
    void TearDown() override { setLexiconWriteHook({}); }

    // Gives the unit of updated_ms for a time written as in the files' updated_at column, so both
    // sides of a comparison can be set from the same text.
    static qint64 ms(const char* iso) { return parseIsoTime(QString::fromLatin1(iso)).toMSecsSinceEpoch(); }

    // A file in B's hub; entries get the time given, all other columns empty.
    QString hubFile(const QString& name, const std::vector<Entry>& entries, const QString& updatedAt = QStringLiteral("2024-01-01T10:00:00")) {
        // The version 202401010000 and the fixed entry time are known starting points: tests
        // compare version() with the former and place incoming rows before, at or after the
        // latter. The connection is closed before the path is returned, so the pull meets a file
        // nobody holds open.
        const QString path = lextest::hubDir(hubBase) + QLatin1Char('/') + name;
        lextest::makeLex(path, lextest::ident(name, QStringLiteral("202401010000")), entries);
        auto db = Database::openFile(path);
        db->exec(QStringLiteral("UPDATE lx_entry SET updated_at = ?, note = '', source = ''"), {updatedAt});
        db->close();
        return path;
    }
    // Each test that pulls calls this after planting its files and before pullB().
    void openHub() { lextest::initHub(hubBase); }

    static LexSyncRow row(const char* glossary, const char* term, const char* value, qint64 at, bool deleted = false) {
        LexSyncRow r;
        r.glossary = QString::fromUtf8(glossary);
        r.term = QString::fromUtf8(term);
        r.value = QString::fromUtf8(value);
        r.updatedMs = at;
        r.deleted = deleted;
        return r;
    }
    // The device passed here ends up in the rows' dev column, from which the receiver tells where
    // a change came from.
    int pushA(const QList<LexSyncRow>& rows) { return awaitTask(LexSync::push(a.db, rows, a.device)); }
    int pullB() { return awaitTask(LexSync::pull(b.db, b.device), 20000); }

    // The column name is pasted into the statement, as SQL cannot bind names; pass only literals.
    // The term must match exactly, spaces included. A missing entry gives an empty string, the
    // same as an empty column, so absence is tested on `id`.
    static QString entry(const QString& path, const QString& term, const char* column = "value") {
        auto db = Database::openFile(path);
        const QString v = db->scalar(QStringLiteral("SELECT %1 FROM lx_entry WHERE term = ?").arg(QLatin1String(column)), {term}).toString();
        db->close();
        return v;
    }
    // Rows come in the order they were written, each joined as term|op|old|new|reason. An empty
    // field shows as two bars in a row, as in "added|add||fresh|...".
    static QStringList history(const QString& path) {
        auto db = Database::openFile(path);
        QStringList out;
        for (const QVariantMap& r : db->query(QStringLiteral("SELECT term, op, old_value, new_value, reason FROM lx_history ORDER BY hid")))
            out << QStringList{r.value(QStringLiteral("term")).toString(), r.value(QStringLiteral("op")).toString(),
                               r.value(QStringLiteral("old_value")).toString(), r.value(QStringLiteral("new_value")).toString(),
                               r.value(QStringLiteral("reason")).toString()}
                       .join(QLatin1Char('|'));
        db->close();
        return out;
    }
    static QString version(const QString& path) {
        auto db = Database::openFile(path);
        const QString v = db->scalar(QStringLiteral("SELECT v FROM db_info WHERE k = 'version'")).toString();
        db->close();
        return v;
    }
};

// Normalizing trims the ends and turns each inner run of white space into one space; tabs and the
// ideographic space U+3000 count as white space too.
TEST_F(LexSyncTest, TermsDifferingOnlyInWhiteSpaceShareOneRow) {
    const struct {
        const char* term;
        const char* want;
    } cases[] = {{"a b", "a b"}, {"  a   b ", "a b"}, {"a\t\u3000b", "a b"}, {"", ""}, {" \n ", ""}};
    for (const auto& c : cases) EXPECT_EQ(LexSync::normTerm(QString::fromUtf8(c.term)), QString::fromUtf8(c.want)) << c.term;

    // The first two rows share the id made of "G" and "a b", so the second overwrites the first,
    // yet both count as written. The row without a glossary and the one with a blank term are
    // dropped.
    EXPECT_EQ(pushA({row(" G ", "a b", "1", 5), row("G", "a  b ", "2", 6), row("", "t", "x", 1), row("G", "  ", "x", 1)}), 2);
    const auto rows = a.sql().query(QStringLiteral("SELECT id, glossary, term, value, dev FROM lx_sync_rows"));
    ASSERT_EQ(rows.size(), 1);
    // The id holds the trimmed glossary and the normalized term, joined by character 31; the term
    // column keeps the spelling as reported.
    EXPECT_EQ(rows[0].value(QStringLiteral("id")).toString(), QStringLiteral("G") + QChar(31) + QStringLiteral("a b"));
    EXPECT_EQ(rows[0].value(QStringLiteral("term")).toString(), QStringLiteral("a  b ")) << "the term last reported";
    EXPECT_EQ(rows[0].value(QStringLiteral("value")).toString(), QStringLiteral("2"));
    EXPECT_EQ(rows[0].value(QStringLiteral("dev")).toString(), a.device);
}

TEST_F(LexSyncTest, AWriteOnOneDeviceReachesTheOthersFilesAndNothingComesBack) {
    // A's lexicon write, reported through the hook as the sync service collects it.
    const QString fileA = home.path() + QStringLiteral("/a/lex.qrvl");
    lextest::makeLex(fileA, lextest::ident(QStringLiteral("ua"), QStringLiteral("1")), {{"G", "word", "new value"}});
    {
        auto db = Database::openFile(fileA);
        // Sets the entry's ver to the version that reportWrite() is given below.
        db->exec(QStringLiteral("UPDATE lx_entry SET updated_at = '2024-03-01T09:00:00', ver = '202403010900', note = 'n', "
                                "source = 'app', author = 'me'"));
        db->close();
    }
    QList<LexSyncRow> reported;
    setLexiconWriteHook([&](const QList<LexSyncRow>& rows) { reported << rows; });
    LexiconDb::reportWrite(fileA, QStringLiteral("202403010900"));
    // No entry carries this version, so the hook must not add a second row to the list.
    LexiconDb::reportWrite(fileA, QStringLiteral("another version"));
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported[0].author, QStringLiteral("me"));
    EXPECT_EQ(reported[0].updatedMs, ms("2024-03-01T09:00:00"));
    EXPECT_EQ(pushA(reported), 1);

    const QString fileB = hubFile(QStringLiteral("b.qrvl"), {{"G", "word", "old value"}});
    openHub();
    // The member row as the journal would have brought it, not a change of B's own.
    b.sql().exec(QStringLiteral("INSERT INTO sync_applying (x) VALUES (1)"));
    b.store->putMember(a.device, QStringLiteral("Laptop"), QStringLiteral("Linux"));
    // The marker row is removed again before the pass, so that B's later changes are journaled as
    // usual. Had the member row been journaled, the closing pass from B to A would have something
    // to carry.
    b.sql().exec(QStringLiteral("DELETE FROM sync_applying"));
    EXPECT_EQ(passChanges(a, b).applied, 1);
    // Read before the pull, because the counter belongs to a shared instance and its absolute
    // value says nothing here. A pull that changes a file raises it by one.
    const int tick = LexiconDb::instance().syncTick();
    EXPECT_EQ(pullB(), 1);
    EXPECT_EQ(LexiconDb::instance().syncTick(), tick + 1);
    EXPECT_EQ(entry(fileB, QStringLiteral("word")), QStringLiteral("new value"));
    EXPECT_EQ(entry(fileB, QStringLiteral("word"), "author"), QStringLiteral("me"));
    EXPECT_EQ(entry(fileB, QStringLiteral("word"), "note"), QStringLiteral("n"));
    // The entry takes the writer's time, not the time of the pull; otherwise B's copy would look
    // newer than the original and win against A's next edits.
    EXPECT_EQ(entry(fileB, QStringLiteral("word"), "updated_at"), QStringLiteral("2024-03-01T09:00:00"));
    // The reason names the device by its member row, "Laptop". Where no such row exists, as in the
    // next test, the device id stands there.
    EXPECT_EQ(history(fileB), QStringList{QStringLiteral("word|edit|old value|new value|기기 동기화 (Laptop)")});
    // A changed file gets a new version.
    EXPECT_NE(version(fileB), QStringLiteral("202401010000"));
    EXPECT_EQ(sqliteCli(fileB, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));

    EXPECT_EQ(pullB(), 0) << "an applied row is marked";
    EXPECT_EQ(passChanges(b, a).applied, 0) << "a pull writes the files, not the synced rows";
}

TEST_F(LexSyncTest, RowsMeetLocalEntriesByTimeAndState) {
    // The fourth value of "gone" makes it a deleted entry. The others are live and differ from the
    // incoming rows in value, time or spelling.
    const QString file = hubFile(QStringLiteral("f.qrvl"),
                                 {{"G", "same", "v"}, {"G", "edited", "old"}, {"G", "gone", "x", 1}, {"G", "spaced term", "s"},
                                  {"G", "newer here", "local"}});
    {
        auto db = Database::openFile(file);
        // Moved to June, far past the incoming rows of January, so that the local text has to win.
        db->exec(QStringLiteral("UPDATE lx_entry SET updated_at = '2024-06-01T00:00:00' WHERE term = 'newer here'"));
        db->close();
    }
    openHub();
    // Exactly the time hubFile() gives its entries: a row at t ties with them, and one at t + 1000
    // is a second later.
    const qint64 t = ms("2024-01-01T10:00:00");
    // Rows as another device wrote them, straight into the synced table.
    const struct {
        const char* term;
        const char* value;
        qint64 at;
        int deleted;
    } rows[] = {
        {"same", "changed", t, 0},              // same time: the local entry wins
        {"edited", "new", t + 1000, 0},         // later: an edit
        {"gone", "x", t + 1000, 0},             // a deleted entry comes back, unchanged value or not
        {"  spaced   term ", "found", t + 1000, 0},// found by the trimmed local term
        {"absent", "", t + 1000, 1},            // a deletion of what is not here creates nothing
        {"added", "fresh", t + 1000, 0},        // new entry
        {"newer here", "remote", t + 1000, 0},  // loses to a later local edit
    };
    // The id is built from the normalized term while the term column keeps its spaces, as push()
    // would store them.
    for (const auto& r : rows)
        b.sql().exec(QStringLiteral("INSERT INTO lx_sync_rows (id, glossary, term, value, updated_ms, deleted, dev) VALUES "
                                    "(?, 'G', ?, ?, ?, ?, 'dev-x')"),
                     {QStringLiteral("G") + QChar(31) + LexSync::normTerm(QString::fromUtf8(r.term)), QString::fromUtf8(r.term),
                      QString::fromUtf8(r.value), r.at, r.deleted});
    // Edited, gone, spaced term and added are changes; same, absent and newer here are not.
    EXPECT_EQ(pullB(), 4);
    EXPECT_EQ(entry(file, QStringLiteral("same")), QStringLiteral("v"));
    EXPECT_EQ(entry(file, QStringLiteral("edited")), QStringLiteral("new"));
    EXPECT_EQ(entry(file, QStringLiteral("gone"), "deleted"), QStringLiteral("0"));
    EXPECT_EQ(entry(file, QStringLiteral("spaced term")), QStringLiteral("found"));
    // The id is asked for, since an entry wrongly created by the deletion would have an empty
    // value as well.
    EXPECT_EQ(entry(file, QStringLiteral("absent"), "id"), QString());
    EXPECT_TRUE(entry(file, QStringLiteral("added"), "id").startsWith(QLatin1Char('L')));
    // An L followed by twelve more characters.
    EXPECT_EQ(entry(file, QStringLiteral("added"), "id").size(), 13);
    EXPECT_EQ(entry(file, QStringLiteral("newer here")), QStringLiteral("local"));
    const QStringList ops = history(file);
    ASSERT_EQ(ops.size(), 4);
    // Equal times go in id order.
    EXPECT_EQ(ops[0], QStringLiteral("added|add||fresh|기기 동기화 (dev-x)"));
    EXPECT_EQ(ops[1], QStringLiteral("edited|edit|old|new|기기 동기화 (dev-x)"));
    // Bringing back a deleted entry is logged as a restore even when the value stays x.
    EXPECT_EQ(ops[2], QStringLiteral("gone|restore|x|x|기기 동기화 (dev-x)"));
    // The history records the term as the other device spelled it, while the file's entry keeps
    // its own spelling and is still found as "spaced term" above.
    EXPECT_EQ(ops[3], QStringLiteral("  spaced   term |edit|s|found|기기 동기화 (dev-x)"));
    EXPECT_EQ(b.count(QStringLiteral("SELECT count(*) FROM kqz_seen WHERE id LIKE 'lx|%'")), 7) << "losers are marked too";
}

TEST_F(LexSyncTest, APassThatChangesNothingLeavesTheVersionAndUnknownGlossariesWait) {
    const QString first = hubFile(QStringLiteral("1.qrvl"), {{"G", "t", "v"}});
    const QString second = hubFile(QStringLiteral("2.qrvl"), {{"G", "t", "v"}, {"H", "h", "v"}});
    openHub();
    b.sql().exec(QStringLiteral("INSERT INTO lx_sync_rows (id, glossary, term, value, updated_ms, dev) VALUES (?, 'G', 't', "
                                "'v', ?, 'dev-x'), (?, 'NOWHERE', 'n', 'v', 1, 'dev-x')"),
                 {QStringLiteral("G") + QChar(31) + QStringLiteral("t"), ms("2023-01-01T00:00:00"),
                  QStringLiteral("NOWHERE") + QChar(31) + QStringLiteral("n")});
    // The row for t is a year older than the entries in both files, and no file holds the glossary
    // NOWHERE.
    EXPECT_EQ(pullB(), 0);
    EXPECT_EQ(version(first), QStringLiteral("202401010000"));
    EXPECT_EQ(version(second), QStringLiteral("202401010000"));
    // The outdated row is settled and marked. The NOWHERE row stays unmarked, so a later pull can
    // still apply it once a file with that glossary is there.
    EXPECT_EQ(b.count(QStringLiteral("SELECT count(*) FROM kqz_seen")), 1);

    // A later edit reaches both files holding the glossary.
    b.sql().exec(QStringLiteral("UPDATE lx_sync_rows SET value = 'w', updated_ms = ? WHERE glossary = 'G'"),
                 {ms("2025-01-01T00:00:00")});
    // Changes are counted per file: one row written to two files gives 2. The mark from the first
    // pull does not hold the row back, as its time has moved on.
    EXPECT_EQ(pullB(), 2);
    EXPECT_EQ(entry(first, QStringLiteral("t")), QStringLiteral("w"));
    EXPECT_EQ(entry(second, QStringLiteral("t")), QStringLiteral("w"));
    EXPECT_EQ(b.count(QStringLiteral("SELECT count(*) FROM kqz_seen WHERE id LIKE 'lx|NOWHERE%'")), 0);
}

TEST_F(LexSyncTest, ABrokenFileIsSkippedAndTheOthersGoOn) {
    const QString good = hubFile(QStringLiteral("good.qrvl"), {{"G", "t", "v"}});
    openHub();
    const QString notSqlite = lextest::hubDir(hubBase) + QStringLiteral("/junk.qrvl");
    lextest::writeBytes(notSqlite, QByteArray("this is no database"));
    // The row has the shape of a query result, because _applyFile() is called here without a pull.
    // In "G\x1ft" the escape ends before t, which is no hex digit; a term beginning with a digit
    // or a to f would be swallowed by it.
    const QList<QVariantMap> rows = {{{QStringLiteral("id"), QStringLiteral("G\x1ft")},
                                      {QStringLiteral("glossary"), QStringLiteral("G")},
                                      {QStringLiteral("term"), QStringLiteral("t")},
                                      {QStringLiteral("value"), QStringLiteral("w")},
                                      {QStringLiteral("updated_ms"), ms("2025-01-01T00:00:00")},
                                      {QStringLiteral("deleted"), 0},
                                      {QStringLiteral("dev"), QStringLiteral("x")}}};
    const auto broken = LexSync::_applyFile(notSqlite, rows, {});
    EXPECT_EQ(broken.changes, 0);
    // A file that cannot be read reports no ids, so it does not pass for one that has dealt with
    // the row.
    EXPECT_TRUE(broken.ids.isEmpty());
    EXPECT_EQ(lextest::bytes(notSqlite), QByteArray("this is no database"));
    const auto fine = LexSync::_applyFile(good, rows, {});
    // The row is dated 2025 and the entry 2024, so the same row that failed on the broken file is
    // applied here.
    EXPECT_EQ(fine.changes, 1);
    EXPECT_EQ(fine.ids, QSet<QString>{QStringLiteral("G\x1ft")});

    // A file whose entry table is missing rolls nothing in and keeps its bytes.
    const QString odd = lextest::hubDir(hubBase) + QStringLiteral("/odd.qrvl");
    // This one is a valid database, so the failure comes later than with the junk file, when the
    // entries are looked for. It is closed before its bytes are read for the comparison.
    createSqliteFile(odd, QStringLiteral("CREATE TABLE db_info (k TEXT PRIMARY KEY, v TEXT);"), {})->close();
    const QByteArray before = lextest::bytes(odd);
    EXPECT_EQ(LexSync::_applyFile(odd, rows, {}).changes, 0);
    EXPECT_EQ(lextest::bytes(odd), before);
}

} // namespace
} // namespace zelvora::test
