/*
 * Exercises LexWriter and the rule upserts on real SQLite files, then reads the tables back or
 * compares file hashes. A write runs as one transaction that takes a new version, changes entries
 * or decisions and stamps the version on them; an error or a cancel leaves the bytes as they were.
 * Rows of a committed write go to a single global hook, which the fixture clears before and after
 * a test. The upsert tests work one level up, where the hub picks the files holding a glossary and
 * the result is a message with the totals.
 */
#include <algorithm>
#include "lexicon_fixture.h"

#include "services/glossary/lexicon/lexicon_writer.h"
#include "services/settings/l10n_service.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTest>
#include <QTimer>
#include <sqlite3.h>
#include <gtest/gtest.h>

using namespace zelvora;
using namespace zelvora::lextest;

namespace {

const QString kG = QStringLiteral("타비르 용어 교정");

// One row of lx_history. history() fills it by position, so the fields must stay in the order of
// the columns it selects.
struct HistRow {
    QString entryId, glossary, term, op, oldValue, newValue, author, reason, dbVer;
};

// Gives each test a file of its own, named after the running test. It holds two entries, Vell live
// and Orm deleted, and two undecided rows in lx_new. Its version lies years back, so the first
// write gets the stamp of the current minute.
class LexWriterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        setLexiconWriteHook({});
        _path = home() + QStringLiteral("/writer/") + QString::fromLatin1(
                    ::testing::UnitTest::GetInstance()->current_test_info()->name()) + QStringLiteral(".qrvl");
        // A file left by an earlier run would bring its own version and history along.
        QFile::remove(_path);
        makeLex(_path, ident(QStringLiteral("w"), QStringLiteral("202001011200")),
                {{kG, QStringLiteral("Vell"), QStringLiteral("벨")},
                 {kG, QStringLiteral("Orm"), QStringLiteral("오름"), 1}});
        auto db = open();
        // This note lets the import tests tell a kept note from a replaced one.
        db->exec(QStringLiteral("UPDATE lx_entry SET note = 'kept note' WHERE term = 'Vell'"));
        // n1 has an empty glossary and no rule, n2 names G2 and has a rule row without a method,
        // so confirming both covers the two cases.
        db->execScript(QStringLiteral(
            "CREATE TABLE lx_new (id TEXT, glossary TEXT, term TEXT, value TEXT, status TEXT, category TEXT,"
            " confidence TEXT, n INTEGER, note TEXT, decided_at TEXT, decided_by TEXT, ver TEXT);"
            "CREATE TABLE lx_rule (glossary TEXT, term TEXT, method TEXT, decided_at TEXT, decided_by TEXT);"
            "INSERT INTO lx_new (id, glossary, term, value, status) VALUES ('n1', '', 'Sarn', '사른', 'new');"
            "INSERT INTO lx_new (id, glossary, term, value, status) VALUES ('n2', 'G2', 'Tul', '툴', 'new');"
            "INSERT INTO lx_rule (glossary, term) VALUES ('G2', 'Tul');"));
        db->close();
    }
    // A hook may capture locals of the test that set it, so it must not outlive that test.
    void TearDown() override { setLexiconWriteHook({}); }

    std::shared_ptr<Database> open() {
        OpenOptions o;
        // Without WAL a commit ends up in the main file itself, so the hash comparisons see it.
        // The callers close the database after use, so that no handle is left open on the file.
        o.wal = false;
        return Database::openFile(_path, o);
    }
    // Read from the file and not from the hub, so it shows what was really committed.
    QString version() {
        auto db = open();
        const QString v = db->scalar(QStringLiteral("SELECT v FROM db_info WHERE k = 'version'")).toString();
        db->close();
        return v;
    }
    // Sorted by hid, so the rows come in the order they were written, which the tests rely on when
    // they use h[0] and h[1].
    QList<HistRow> history() {
        QList<HistRow> out;
        auto db = open();
        db->forEach(QStringLiteral("SELECT entry_id, glossary, term, op, old_value, new_value, author, reason, db_ver "
                                   "FROM lx_history ORDER BY hid"),
                    {}, [&](const SqlCursor& c) {
                        out.append({c.text(0), c.text(1), c.text(2), c.text(3), c.text(4), c.text(5), c.text(6),
                                    c.text(7), c.text(8)});
                    });
        db->close();
        return out;
    }
    // Gives an empty map if there is no such entry, so a missing one shows up as empty values in
    // the checks.
    QVariantMap entry(const QString& glossary, const QString& term) {
        auto db = open();
        const auto row = db->queryOne(QStringLiteral("SELECT * FROM lx_entry WHERE glossary = ? AND term = ?"), {glossary, term});
        db->close();
        return row.value_or(QVariantMap());
    }

    QString _path;
};

} // namespace

TEST_F(LexWriterTest, ImportCountsAndHistoryRows) {
    const QList<LexImportRow> rows{{kG, QStringLiteral("Vell"), QStringLiteral("벨"), QString()},            // same
                                   {kG, QStringLiteral("Orm"), QStringLiteral("오름"), QString()},           // deleted, same value
                                   {kG, QStringLiteral("Kest"), QStringLiteral(" 케스트 "), QStringLiteral("n")}};  // new
    const LexImportResult r = LexWriter::importRows(_path, rows, QStringLiteral("me"));
    ASSERT_FALSE(r.error) << r.error->toStdString();
    EXPECT_EQ(r.added, 1);
    // Orm counts as changed although its value is the same, because the import brings the deleted
    // entry back.
    EXPECT_EQ(r.changed, 1);
    EXPECT_EQ(r.unchanged, 1);
    const QString v = version();
    // Both versions have twelve digits, so comparing them as text compares them as times.
    EXPECT_GT(v, QStringLiteral("202001011200"));

    const QList<HistRow> h = history();
    // Vell was unchanged and leaves no history; the two rows are Orm and Kest, in import order.
    ASSERT_EQ(h.size(), 2);
    EXPECT_EQ(h[0].op, QStringLiteral("restore"));
    EXPECT_EQ(h[0].oldValue, QStringLiteral("오름"));
    EXPECT_EQ(h[1].op, QStringLiteral("add"));
    EXPECT_EQ(h[1].oldValue, QString());
    EXPECT_EQ(h[1].newValue, QStringLiteral(" 케스트 "));  // written as it came
    for (const HistRow& x : h) {
        // This reason, and the source "CSV" below, are what importRows writes when the caller
        // names none.
        EXPECT_EQ(x.reason, QStringLiteral("CSV 가져오기"));
        EXPECT_EQ(x.author, QStringLiteral("me"));
        EXPECT_EQ(x.dbVer, v);
    }
    const QVariantMap added = entry(kG, QStringLiteral("Kest"));
    // A new id is "L" and twelve lowercase hex digits; the history row of the addition refers to
    // the entry by it.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^L[0-9a-f]{12}$")).match(added.value(QStringLiteral("id")).toString()).hasMatch());
    EXPECT_EQ(added.value(QStringLiteral("ver")).toString(), v);
    EXPECT_EQ(added.value(QStringLiteral("source")).toString(), QStringLiteral("CSV"));
    EXPECT_EQ(h[1].entryId, added.value(QStringLiteral("id")).toString());
    EXPECT_EQ(entry(kG, QStringLiteral("Orm")).value(QStringLiteral("deleted")).toInt(), 0);

    // The same rows again: nothing written but the version.
    const LexImportResult again = LexWriter::importRows(_path, rows, QStringLiteral("me"));
    EXPECT_EQ(again.unchanged, 3);
    EXPECT_EQ(again.added + again.changed, 0);
    EXPECT_EQ(history().size(), 2);
    // The version grows even when no entry changes. Within the same minute it goes from 12 to 14
    // digits, which is the larger number too.
    EXPECT_GT(version().toLongLong(), v.toLongLong());
}

TEST_F(LexWriterTest, ImportReportsProgressAndACancelChangesNothing) {
    QList<LexImportRow> rows;
    for (int i = 0; i < 5000; ++i) rows.append({kG, QStringLiteral("T%1").arg(i), QStringLiteral("값%1").arg(i), {}});
    // One edit after 5000 additions, 5001 rows in all, so both counts have something to show at
    // the end.
    rows.append({kG, QStringLiteral("Vell"), QStringLiteral("새 벨"), {}});
    const QByteArray before = sha(_path);

    // Stopped from inside, after a first report: the one transaction goes back whole.
    LexImportControl stop;
    QList<qint64> seen;
    stop.progress = [&](qint64 done) {
        seen << done;
        // Raised only after 1024 rows, so the import already has work in its transaction that must
        // be undone.
        if (done >= 1024) stop.cancel = true;
    };
    const LexImportResult cancelled = LexWriter::importRows(_path, rows, QStringLiteral("me"), QStringLiteral("CSV 가져오기"),
                                                            QStringLiteral("CSV"), &stop);
    EXPECT_TRUE(cancelled.cancelled);
    // A cancel sets both the flag and an error text, so a caller that looks only at the error does
    // not take it for a success.
    EXPECT_EQ(cancelled.error, std::optional<QString>(QStringLiteral("Import cancelled — nothing was changed")));
    ASSERT_FALSE(seen.isEmpty());
    // A last report below 5001 shows that the import stopped on the way and did not first run
    // through all the rows.
    EXPECT_LT(seen.last(), 5001);
    EXPECT_EQ(sha(_path), before);

    LexImportControl follow;
    seen.clear();
    follow.progress = [&](qint64 done) { seen << done; };
    const LexImportResult r = LexWriter::importRows(_path, rows, QStringLiteral("me"), QStringLiteral("CSV 가져오기"),
                                                    QStringLiteral("CSV"), &follow);
    ASSERT_FALSE(r.error) << r.error->toStdString();
    EXPECT_FALSE(r.cancelled);
    EXPECT_EQ(r.added, 5000);
    EXPECT_EQ(r.changed, 1);
    // A report after every 1024 rows and one at the end would give 1024, 2048, 3072, 4096 and
    // 5001: five, the fewest accepted here.
    ASSERT_GE(seen.size(), 5);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.last(), rows.size());
    // One history row for each entry touched: 5000 additions and the edit of Vell.
    EXPECT_EQ(history().size(), 5001);
}

TEST_F(LexWriterTest, ImportMatchesEntriesAsTheirColumnsCompare) {
    // Pairs are looked up in memory; they must match exactly what "glossary = ? AND term = ?" would.
    auto db = open();
    // These rows are traps for a lookup in memory. In SQL "=" never matches NULL, a BLOB never
    // equals a TEXT of the same bytes, two rows may share one pair, and "ab" with "c" must not be
    // taken for "a" with "bc", as it would be if the two parts were simply joined into one key.
    db->execScript(QStringLiteral(
        "INSERT INTO lx_entry (id, glossary, term, value, deleted) VALUES ('n1', NULL, 'Nul', 'x', 0);"
        "INSERT INTO lx_entry (id, glossary, term, value, deleted) VALUES ('b1', 'B', CAST('Blob' AS BLOB), 'x', 0);"
        "INSERT INTO lx_entry (id, glossary, term, value, deleted) VALUES ('d1', 'D', 'Twice', 'first', 0);"
        "INSERT INTO lx_entry (id, glossary, term, value, deleted) VALUES ('d2', 'D', 'Twice', 'second', 0);"
        "INSERT INTO lx_entry (id, glossary, term, value, deleted) VALUES ('k1', 'ab', 'c', 'x', 0);"));
    db->close();
    const QList<LexImportRow> rows{{QString(), QStringLiteral("Nul"), QStringLiteral("y"), {}},
                                   {QStringLiteral("B"), QStringLiteral("Blob"), QStringLiteral("y"), {}},
                                   {QStringLiteral("D"), QStringLiteral("Twice"), QStringLiteral("third"), {}},
                                   {QStringLiteral("a"), QStringLiteral("bc"), QStringLiteral("y"), {}},
                                   {QStringLiteral("N"), QStringLiteral("Fresh"), QStringLiteral("1"), {}},
                                   {QStringLiteral("N"), QStringLiteral("Fresh"), QStringLiteral("2"), {}}};
    const LexImportResult r = LexWriter::importRows(_path, rows, QStringLiteral("me"));
    ASSERT_FALSE(r.error) << r.error->toStdString();
    EXPECT_EQ(r.added, 4);   // Nul under "", Blob as text, a|bc, Fresh
    EXPECT_EQ(r.changed, 2); // the first of the two Twice rows, then Fresh again
    auto check = open();
    EXPECT_EQ(check->scalar(QStringLiteral("SELECT value FROM lx_entry WHERE id = 'd1'")).toString(), QStringLiteral("third"));
    // Of two entries with the same pair only the first is changed; the second keeps its value.
    EXPECT_EQ(check->scalar(QStringLiteral("SELECT value FROM lx_entry WHERE id = 'd2'")).toString(), QStringLiteral("second"));
    EXPECT_EQ(check->scalar(QStringLiteral("SELECT value FROM lx_entry WHERE id = 'k1'")).toString(), QStringLiteral("x"));
    // The second Fresh row has to find the entry the first one added in the same import. If it did
    // not, there would be two entries and this would list both values.
    EXPECT_EQ(check->scalar(QStringLiteral("SELECT group_concat(value) FROM lx_entry WHERE term = 'Fresh'")).toString(), QStringLiteral("2"));
    // The import names an empty glossary, which does not equal NULL, so the old entry stays and a
    // new one is added beside it.
    EXPECT_EQ(check->scalar(QStringLiteral("SELECT value FROM lx_entry WHERE id = 'n1'")).toString(), QStringLiteral("x"));
    check->close();
}

TEST_F(LexWriterTest, ImportNotesKeepOrReplace) {
    struct Case {
        const char* note;
        const char* expected;
    };
    // An empty note in the import leaves the stored one alone; any other text replaces it.
    for (const Case c : {Case{"", "kept note"}, Case{"new note", "new note"}}) {
        // The value is built from the note so that both rounds are real edits: first "벨 ", which
        // differs from the stored "벨" only by its trailing space, then "벨 new note".
        const auto r = LexWriter::importRows(_path, {{kG, QStringLiteral("Vell"), QStringLiteral("벨 ") + QLatin1String(c.note), QString::fromUtf8(c.note)}},
                                             QStringLiteral("me"), QStringLiteral("why"), QStringLiteral("app"));
        ASSERT_FALSE(r.error);
        EXPECT_EQ(r.changed, 1);
        const QVariantMap e = entry(kG, QStringLiteral("Vell"));
        EXPECT_EQ(e.value(QStringLiteral("note")).toString(), QString::fromUtf8(c.expected));
        EXPECT_EQ(e.value(QStringLiteral("source")).toString(), QStringLiteral("app"));
        EXPECT_EQ(history().last().op, QStringLiteral("edit"));
        EXPECT_EQ(history().last().reason, QStringLiteral("why"));
    }
}

TEST_F(LexWriterTest, ListenerGetsExactlyTheRowsOfTheNewVersion) {
    QList<QList<LexSyncRow>> calls;
    setLexiconWriteHook([&calls](const QList<LexSyncRow>& rows) { calls << rows; });
    const auto r = LexWriter::importRows(_path, {{kG, QStringLiteral("Vell"), QStringLiteral("벨벨"), QString()},
                                                 {kG, QStringLiteral("Orm"), QStringLiteral("오름"), QString()}},
                                         QStringLiteral("me"));
    ASSERT_FALSE(r.error);
    ASSERT_EQ(calls.size(), 1);
    ASSERT_EQ(calls[0].size(), 2);
    QMap<QString, LexSyncRow> byTerm;
    // Looked up by term, so the test does not depend on the order in which the rows are reported.
    for (const LexSyncRow& row : calls[0]) byTerm.insert(row.term, row);
    EXPECT_EQ(byTerm[QStringLiteral("Vell")].value, QStringLiteral("벨벨"));
    // The import gave no note, yet the row carries the stored one: the listener gets the entry as
    // it stands after the write, not the import row.
    EXPECT_EQ(byTerm[QStringLiteral("Vell")].note, QStringLiteral("kept note"));
    EXPECT_EQ(byTerm[QStringLiteral("Vell")].glossary, kG);
    EXPECT_EQ(byTerm[QStringLiteral("Vell")].author, QStringLiteral("me"));
    EXPECT_FALSE(byTerm[QStringLiteral("Orm")].deleted);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The time is cut to whole seconds, so it may lie just before the real moment of writing; five
    // seconds also leave room for a slow run.
    EXPECT_NEAR(double(byTerm[QStringLiteral("Vell")].updatedMs), double(now), 5000.0);
    EXPECT_EQ(byTerm[QStringLiteral("Vell")].updatedMs % 1000, 0);

    // A transaction that writes no entry reports nothing; neither does a failed one.
    EXPECT_FALSE(LexWriter::rejectNew(_path, {{QStringLiteral("n1"), {}, QStringLiteral("Sarn"), {}, {}}}, QStringLiteral("me")));
    // The body changes entries before it throws, so rows of the new version could have been
    // collected; they must not reach the listener, as the change is rolled back.
    EXPECT_TRUE(LexWriter::_run(_path, [](Database& db, const QString&) {
        db.exec(QStringLiteral("UPDATE lx_entry SET value = 'x'"));
        throw std::runtime_error("stop");
    }));
    // Still only the call from the import above.
    EXPECT_EQ(calls.size(), 1);
}

TEST_F(LexWriterTest, FailedBodyLeavesTheFileAsItWas) {
    const QByteArray before = sha(_path);
    // _run passes the body the open database and the new version. An exception from the body does
    // not leave _run; its text comes back as the error.
    const std::optional<QString> error = LexWriter::_run(_path, [](Database& db, const QString& v) {
        db.exec(QStringLiteral("UPDATE lx_entry SET value = 'gone', ver = ?"), {v});
        throw std::runtime_error("body failed");
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, QStringLiteral("body failed"));
    EXPECT_EQ(sha(_path), before);
    // The new version is part of the same transaction and goes back with it.
    EXPECT_EQ(version(), QStringLiteral("202001011200"));
}

TEST_F(LexWriterTest, MissingOrForeignFilesFailWithoutWriting) {
    const QString missing = home() + QStringLiteral("/writer/none.qrvl");
    const auto r = LexWriter::importRows(missing, {{kG, QStringLiteral("a"), QStringLiteral("b"), {}}}, QStringLiteral("me"));
    ASSERT_TRUE(r.error);
    EXPECT_TRUE(r.error->contains(missing));
    // SQLite's plain open creates a file that is not there, so a failed import could still leave
    // an empty one behind.
    EXPECT_FALSE(QFileInfo::exists(missing));

    const QString junk = home() + QStringLiteral("/writer/junk.qrvl");
    writeBytes(junk, QByteArray("no database here"));
    EXPECT_TRUE(LexWriter::importRows(junk, {{kG, QStringLiteral("a"), QStringLiteral("b"), {}}}, QStringLiteral("me")).error);
    // The bytes are compared as well, since a file that is no database must not be overwritten
    // with one.
    EXPECT_EQ(bytes(junk), QByteArray("no database here"));

    // A file without the lexicon tables fails on them and stays as it was.
    const QString bare = home() + QStringLiteral("/writer/bare.qrvl");
    test::createSqliteFile(bare, QStringLiteral("CREATE TABLE other (x);"), {})->close();
    const QByteArray before = sha(bare);
    EXPECT_TRUE(LexWriter::importRows(bare, {{kG, QStringLiteral("a"), QStringLiteral("b"), {}}}, QStringLiteral("me")).error);
    EXPECT_EQ(sha(bare), before);
}

TEST_F(LexWriterTest, ConfirmWritesEntriesDecisionsAndMethods) {
    const QList<NewRow> rows{{QStringLiteral("n1"), QString(), QStringLiteral("Sarn"), QStringLiteral("사른"), QStringLiteral("memo")},
                             {QStringLiteral("n2"), QStringLiteral("G2"), QStringLiteral("Tul"), QStringLiteral("툴"), QString()}};
    // Both maps are keyed by the lx_new id. The value typed for n2 wins over the one in its row
    // and is trimmed to "툴르"; n1 is in neither map, so it keeps "사른" and gets no method.
    const auto error = LexWriter::confirmNew(_path, rows, {{QStringLiteral("n2"), QStringLiteral("  툴르 ")}}, QStringLiteral("judge"),
                                             {{QStringLiteral("n2"), QStringLiteral("idiom")}});
    // The writer returns an optional error text, so an empty result means success.
    ASSERT_FALSE(error) << error->toStdString();
    const QString v = version();
    // n1 has no glossary, so its entry is filed under this fixed one, while n2 stays in G2.
    const QVariantMap sarn = entry(QStringLiteral("타비르 음차 규칙"), QStringLiteral("Sarn"));
    EXPECT_EQ(sarn.value(QStringLiteral("value")).toString(), QStringLiteral("사른"));
    EXPECT_EQ(sarn.value(QStringLiteral("note")).toString(), QStringLiteral("memo"));
    EXPECT_EQ(sarn.value(QStringLiteral("source")).toString(), QStringLiteral("New 확인 저장"));
    EXPECT_EQ(entry(QStringLiteral("G2"), QStringLiteral("Tul")).value(QStringLiteral("value")).toString(), QStringLiteral("툴르"));

    const QList<HistRow> h = history();
    ASSERT_EQ(h.size(), 2);
    EXPECT_EQ(h[0].reason, QStringLiteral("New 확인 저장"));
    // The history names the chosen method by its display text, while lx_rule below stores the key
    // "idiom".
    EXPECT_EQ(h[1].reason, QStringLiteral("New 확인 저장 · 처리 방법 선택: 관용어"));
    EXPECT_EQ(h[1].author, QStringLiteral("judge"));

    auto db = open();
    // Both decisions carry the same version as the entries written along with them.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT COUNT(*) FROM lx_new WHERE status = 'confirmed' AND decided_by = 'judge' AND ver = ?"), {v}).toInt(), 2);
    // The trimmed value goes back into lx_new too, so the decided row agrees with its entry.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT value FROM lx_new WHERE id = 'n2'")).toString(), QStringLiteral("툴르"));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT method FROM lx_rule WHERE glossary = 'G2' AND term = 'Tul'")).toString(), QStringLiteral("idiom"));
    db->close();
}

TEST_F(LexWriterTest, ConfirmWithABlankValueConfirmsNothing) {
    const QByteArray before = sha(_path);
    const QList<NewRow> rows{{QStringLiteral("n1"), QString(), QStringLiteral("Sarn"), QStringLiteral("사른"), {}},
                             {QStringLiteral("n2"), QStringLiteral("G2"), QStringLiteral("Tul"), QStringLiteral("툴"), {}}};
    // A blank value for n2 does not fall back to the "툴" in its row but is an error that names the
    // term. n1 comes first and is valid, yet it is not written either.
    const auto error = LexWriter::confirmNew(_path, rows, {{QStringLiteral("n2"), QStringLiteral("   ")}}, QStringLiteral("me"), {});
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, QStringLiteral("Tul: value is empty"));
    EXPECT_EQ(sha(_path), before);
}

TEST_F(LexWriterTest, RejectDecidesWithoutEntries) {
    // Only the id and the term are filled in; a rejection does not need a value.
    ASSERT_FALSE(LexWriter::rejectNew(_path, {{QStringLiteral("n1"), {}, QStringLiteral("Sarn"), {}, {}}}, QStringLiteral("me")));
    auto db = open();
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT status FROM lx_new WHERE id = 'n1'")).toString(), QStringLiteral("rejected"));
    // Still the two entries from SetUp, the deleted one included.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT COUNT(*) FROM lx_entry")).toInt(), 2);
    db->close();
    EXPECT_TRUE(history().isEmpty());
}

TEST_F(LexWriterTest, VersionsOfWritesWithinOneMinute) {
    // From an earlier minute: the minute's stamp, then its seconds, then counting up.
    const auto clock = [] { return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmm")); };
    QString minute, first, second, third;
    // The three writes must fall in one minute. If it turns, the round is run again with the
    // version set back, so that the first write once more starts from an old stamp.
    do {
        auto db = open();
        db->exec(QStringLiteral("UPDATE db_info SET v = '202001011200' WHERE k = 'version'"));
        db->close();
        minute = clock();
        for (QString* v : {&first, &second, &third}) {
            // An empty list still runs a transaction, and that alone raises the version, so
            // nothing else in the file has to change.
            ASSERT_FALSE(LexWriter::rejectNew(_path, {}, QStringLiteral("me")));
            *v = version();
        }
    } while (clock() != minute);
    EXPECT_EQ(first, minute);
    EXPECT_EQ(second.size(), 14);
    EXPECT_TRUE(second.startsWith(minute));
    // From 14 digits on, the version goes up by one and no longer follows the clock.
    EXPECT_EQ(third.toLongLong(), second.toLongLong() + 1);
}

TEST_F(LexWriterTest, SmallHelpers) {
    EXPECT_EQ(LexWriter::_p2(3), QStringLiteral("03"));
    EXPECT_EQ(LexWriter::_p2(12), QStringLiteral("12"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d$")).match(LexWriter::_nowIso()).hasMatch());
    EXPECT_NE(LexWriter::_newId(), LexWriter::_newId());
}

TEST(LexUpsertRules, WritesEveryFileHoldingTheGlossary) {
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    LexAssets none(QByteArray("{}"));
    const QString b = home() + QStringLiteral("/upsert");
    const QString dir = hubDir(b);
    // A and B hold a live entry of the glossary, and B is written although it is marked as
    // English. C has only a longer name that begins the same and a glossary whose one entry is
    // deleted, so it must be left alone.
    makeLex(dir + QStringLiteral("/A.qrvl"), ident(QStringLiteral("a"), QStringLiteral("1")), {{kG, QStringLiteral("Vell"), QStringLiteral("벨")}});
    makeLex(dir + QStringLiteral("/B.qrvl"), ident(QStringLiteral("b"), QStringLiteral("1"), {}, QStringLiteral("en")),
            {{kG, QStringLiteral("Orm"), QStringLiteral("오름")}});
    makeLex(dir + QStringLiteral("/C.qrvl"), ident(QStringLiteral("c"), QStringLiteral("1")), {{kG + QLatin1Char('x'), QStringLiteral("z"), QStringLiteral("z")},
                                                                                               {QStringLiteral("dead"), QStringLiteral("z"), QStringLiteral("z"), 1}});
    initHub(b);
    ASSERT_EQ(LexiconDb::instance().files().size(), 3);
    const QByteArray c = sha(dir + QStringLiteral("/C.qrvl"));

    const QString msg = test::awaitTask(lexUpsertRules(kG, {{QStringLiteral("Vell"), QStringLiteral("벨르"), {}}, {QStringLiteral("Kest"), QStringLiteral("케스트"), {}}},
                                                       QStringLiteral("Scripture Research 용어집 추가")));
    // In A, Vell is changed and Kest added; in B, both are new. Together that makes three added
    // and one changed in two files.
    EXPECT_EQ(msg, QStringLiteral("Also saved to the term DB (added 3 · changed 1 · 2 DB)"));
    EXPECT_EQ(sha(dir + QStringLiteral("/C.qrvl")), c);
    // The hub was read again: the counts are fresh.
    QMap<QString, int> counts;
    for (const LexFile& f : LexiconDb::instance().files()) counts.insert(f.uuid, f.glossaries.value(kG));
    // A goes from one entry to two and B from one to three. C has no such glossary, so value()
    // gives 0.
    EXPECT_EQ(counts, (QMap<QString, int>{{QStringLiteral("a"), 2}, {QStringLiteral("b"), 3}, {QStringLiteral("c"), 0}}));

    // A glossary whose entries are all deleted has no target.
    EXPECT_EQ(test::awaitTask(lexUpsertRule(QStringLiteral("dead"), QStringLiteral("z"), QStringLiteral("y"), {}, QStringLiteral("r"))),
              QStringLiteral("No term DB has “dead” — only the app glossary was updated"));
    // Neither the write to A and B nor the one without a target has touched C.
    EXPECT_EQ(sha(dir + QStringLiteral("/C.qrvl")), c);
}

// A file another program holds for a moment is written once it is free: the write waits for it
// on a worker while the screen goes on, rather than giving up after the screen stood still.
TEST(LexUpsertRules, AFileHeldAMomentElsewhereIsWrittenOnceFreeWhileTheScreenTurns) {
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    LexAssets none(QByteArray("{}"));
    const QString b = home() + QStringLiteral("/upsert-held");
    const QString path = hubDir(b) + QStringLiteral("/A.qrvl");
    makeLex(path, ident(QStringLiteral("a"), QStringLiteral("1")), {{kG, QStringLiteral("Vell"), QStringLiteral("벨")}});
    initHub(b);
    ASSERT_EQ(LexiconDb::instance().files().size(), 1);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &other), SQLITE_OK);
    // A second connection takes the exclusive lock, so the file can be neither read nor written
    // through another one until the COMMIT below.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    int ticks = 0;
    QTimer ui;
    ui.setInterval(5);
    // The timer can fire only while this thread's event loop runs, so the ticks measure whether
    // the screen goes on.
    QObject::connect(&ui, &QTimer::timeout, [&ticks] { ++ticks; });
    ui.start();
    auto writing = lexUpsertRule(kG, QStringLiteral("Kest"), QStringLiteral("케스트"), {}, QStringLiteral("r"));
    // qWaitFor turns the event loop. That the task is still not ready after several ticks shows
    // that the call returned early and the wait for the lock goes on elsewhere.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks > 2; }, 20000)) << "the screen turns while the write waits";
    EXPECT_FALSE(writing.isReady()) << "the write waits for the file";
    // The lock has to go before the task is awaited, or the write could never get at the file.
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    EXPECT_EQ(test::awaitTask(std::move(writing), 30000), QStringLiteral("Also saved to the term DB (added 1 · changed 0 · 1 DB)"));
    // Read through a fresh connection, so the value is known to be in the file and not just in the
    // message.
    auto db = Database::openFile(path, OpenOptions{.wal = false});
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT value FROM lx_entry WHERE glossary = ? AND term = 'Kest'"), {kG}).toString(),
              QStringLiteral("케스트"));
    db->close();
}

TEST_F(LexWriterTest, TriggersAndViewsOfTheFileNeverRun) {
    // A file from elsewhere may carry triggers that would write behind the writer's back.
    auto db = open();
    // lx_spy would leave a row in spy at an insert, and lx_spy2 would empty the history at an
    // update. The import below does one of each: it adds Zed and edits Vell.
    db->execScript(QStringLiteral(
        "CREATE TABLE spy (n INTEGER);"
        "CREATE TRIGGER lx_spy AFTER INSERT ON lx_entry BEGIN INSERT INTO spy VALUES (1); END;"
        "CREATE TRIGGER lx_spy2 AFTER UPDATE ON lx_entry BEGIN DELETE FROM lx_history; END;"));
    db->close();
    const auto r = LexWriter::importRows(_path, {{kG, QStringLiteral("Vell"), QStringLiteral("새 값"), {}},
                                                 {kG, QStringLiteral("Zed"), QStringLiteral("제드"), {}}},
                                         QStringLiteral("me"));
    // Either the write goes through without them or it is refused whole; the triggers never act.
    auto check = open();
    EXPECT_EQ(check->scalar(QStringLiteral("SELECT COUNT(*) FROM spy")).toInt(), 0);
    if (!r.error) {
        // One row for the edit and one for the addition; lx_spy2 would have deleted whatever was
        // there when Vell was updated.
        EXPECT_EQ(check->scalar(QStringLiteral("SELECT COUNT(*) FROM lx_history")).toInt(), 2);
    } else {
        EXPECT_EQ(check->scalar(QStringLiteral("SELECT COUNT(*) FROM lx_history")).toInt(), 0);
        // A refusal has to leave the old version too, since a raised one would announce a write
        // that did not happen.
        EXPECT_EQ(version(), QStringLiteral("202001011200"));
    }
    check->close();
}
