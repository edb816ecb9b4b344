/*
 * Tests the sweep that carries changed renderings from a lexicon's history into texts already
 * translated. History rows become replacement rules, a preview counts what each would change in
 * the session library and the attached research files, applying rewrites those texts and logs the
 * old ones, and undoing replays the newest log. The free helpers build lexicon files and compare
 * whole databases through the sqlite3 and sqldiff command-line tools, which must be installed.
 * SweepRun supplies paragraphs and research rows whose hit counts the later tests rely on.
 */
#include "lexicon_fixture.h"

#include "repositories/scripture_repository.h"
#include "services/glossary/glossary_sweep.h"
#include "services/research/hub/research_db_hub.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/paragraph_extras_service.h"
#include "support/await_task.h"
#include "support/session_workspace.h"
#include "ui/glossary/glossary_sweep_dialog.h"

#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QUuid>
#include <gtest/gtest.h>

using namespace zelvora;
using namespace zelvora::lextest;
using json = nlohmann::ordered_json;

namespace {

// One lx_history row. A null oldValue is stored as SQL NULL, and the default time lies after the
// default cut-off, so a row counts as recent unless it sets its own.
struct SweepHist {
    const char* glossary;
    const char* term;
    const char* op;
    const char* oldValue;
    const char* newValue;
    const char* at = "2026-11-01T10:00:00";
};

// Each call yields a new random folder, so equal file names do not collide. It only builds the
// path and creates nothing.
QString scratch(const QString& name) {
    return home() + QStringLiteral("/sweep/") + QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1Char('/') + name;
}

// Writes the rows, closes the file and then reads it back, so the result describes the file as it
// is on disk. If reading fails, the failure is recorded and an empty LexFile is returned, which
// lets the caller carry on.
LexFile lexWithHistory(const std::vector<SweepHist>& rows, const QMap<QString, QString>& meta = {}) {
    const QString path = makeLex(scratch(QStringLiteral("L.qrvl")), ident(QStringLiteral("sw"), QStringLiteral("1")));
    auto db = Database::openFile(path, OpenOptions{.wal = false});
    for (const SweepHist& h : rows)
        db->exec(QStringLiteral("INSERT INTO lx_history (glossary, term, op, old_value, new_value, at) VALUES (?, ?, ?, ?, ?, ?)"),
                 {QString::fromUtf8(h.glossary), QString::fromUtf8(h.term), QString::fromUtf8(h.op),
                  h.oldValue ? QVariant(QString::fromUtf8(h.oldValue)) : QVariant(), QString::fromUtf8(h.newValue),
                  QString::fromUtf8(h.at)});
    for (auto it = meta.constBegin(); it != meta.constEnd(); ++it)
        db->exec(QStringLiteral("INSERT INTO lx_meta (k, v) VALUES (?, ?)"), {it.key(), it.value()});
    db->close();
    std::optional<LexFile> f = LexiconDb::_read(path);
    EXPECT_TRUE(f);
    return f.value_or(LexFile{});
}

QStringList labels(const QList<SweepRule>& rules) {
    QStringList out;
    for (const SweepRule& r : rules) out << r.kind + QLatin1Char(' ') + r.label();
    return out;
}

// Rows compared by their declared keys: the owner of para_extras replaces a row to write it.
QString sqldiff(const QString& a, const QString& b) {
    // Empty text means that the two databases hold the same rows. Error output is appended, so a
    // complaint from sqldiff also makes the result non-empty and fails the comparison.
    QProcess p;
    p.start(QStringLiteral("sqldiff"), {QStringLiteral("--primarykey"), a, b});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
}

// Uses the backup command instead of a file copy because the database is open at this moment, and
// a plain copy could miss pages still in its write-ahead log. The random suffix allows several
// snapshots of one file.
QString snapshot(const QString& path) {
    const QString to = path + QStringLiteral(".before-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {path, QStringLiteral(".backup '") + to + QLatin1Char('\'')});
    p.waitForFinished(30000);
    return to;
}

} // namespace

// Both the ASCII and the full-width comma separate, and blank pieces are dropped. In the LIKE
// pattern %, _ and the backslash are escaped with a backslash, so "50%_a\b" matches literally; a
// query must name that character in an ESCAPE clause, since SQLite has no default one.
TEST(SweepRules, SplitAndLikePattern) {
    EXPECT_EQ(_split(QStringLiteral(" a, b，c ,, ")), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_TRUE(_split(QStringLiteral(" , ，")).isEmpty());
    EXPECT_EQ(_lk(QStringLiteral("50%_a\\b")), QStringLiteral("%50\\%\\_a\\\\b%"));
}

TEST(SweepRules, PendingRulesTable) {
    // A rule replaces an old wording that the new value no longer contains with the first new
    // wording. From "A1, B1" to "B1, C1" only A1 was dropped, and B1 comes first, hence A1 → B1.
    // For a Korean term the term itself is the wording to replace, so "솔바르드" with "솔바르, 솔" gives
    // 솔바르드 → 솔바르.
    const LexFile f = lexWithHistory({
        {"G", "Old", "edit", "A1, B1", "B1, C1", "2026-10-20T23:59:59"},  // before the default cut-off
        {"G", "Vell", "edit", "A1, B1", "B1, C1"},                         // one rule: A1 → B1
        {"G", "Kest", "add", "", "케스트"},                                  // added, not Korean: none
        {"G", "Orm", "edit", "오, 오르미, 오름", "오름"},                     // one syllable and contained: none; 오르미 → 오름
        {"G", "벨", "add", "", "벨"},                                        // Korean term, same rendering: none
        {"G", "솔바르드", "add", "", "솔바르, 솔"},                           // Korean fix
        {"G", "솔", "edit", "", "쏠"},                                       // one syllable: would rewrite other words
        {"H", "Vell", "edit", "A1", "B1, C1"},                               // same change, later glossary
        {"X", "Tul", "edit", "툴루", "툴"},                                  // excluded glossary
        {"G", "Del", "delete", "델로", "델"},                                // only adds and edits count
    }, {{QStringLiteral("apply_exclude"), QStringLiteral("[\"X\"]")}});
    const QList<SweepRule> rules = sweepPending(f);
    QStringList got = labels(rules);
    // Sorting makes this comparison independent of the rule order, which has its own check below.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (QStringList{QStringLiteral("ko 솔바르드 → 솔바르"), QStringLiteral("tr Orm:  오르미 → 오름"),
                                QStringLiteral("tr Vell:  A1 → B1")}));
    for (const SweepRule& r : rules) {
        // Fresh rules start ticked and with zero counts; the counts are filled in by the preview.
        EXPECT_TRUE(r.on);
        EXPECT_EQ(r.lib + r.db, 0);
        if (r.term == QLatin1String("Vell")) {
            EXPECT_EQ(r.glossary, QStringLiteral("G"));
        }
    }
    // Longest wording first.
    for (qsizetype i = 1; i < rules.size(); ++i) EXPECT_GE(rules[i - 1].from.size(), rules[i].from.size());

    // A stored cut-off moves the window; a file that cannot be read gives nothing.
    const LexFile later = lexWithHistory({{"G", "Vell", "edit", "A1", "B1", "2026-11-01T10:00:00"}},
                                         {{QStringLiteral("sweep_at"), QStringLiteral("2026-11-01T10:00:00")}});
    // The row's time equals the stored cut-off, so a row has to be strictly later to count.
    EXPECT_TRUE(sweepPending(later).isEmpty());
    LexFile broken;
    broken.path = scratch(QStringLiteral("missing.qrvl"));
    EXPECT_TRUE(sweepPending(broken).isEmpty());
}

// Gives each test a new session library, one attached research file and a lexicon with two pending
// rules. The rows are chosen so that the "tr" rule hits 2 paragraphs and 4 research items and the
// "ko" rule 1 and 2, 9 in all. Changing a row here shifts the numbers expected in the preview,
// undo and dialog tests.
class SweepRun : public ::testing::Test {
  protected:
    void SetUp() override {
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        db = test::openFreshSessionDatabase();
        // The extras table has to exist in the new database before the notes below can be stored.
        ParagraphExtrasService::instance().ensureTableAndReload(*db);
        auto& repo = ScriptureRepository::instance();
        const qint64 book = repo.addBook(QStringLiteral("b1"), QStringLiteral("solvard"), QStringLiteral("Book"), QStringLiteral("책"));
        // The name occurs twice here but counts once, since the library count is per paragraph,
        // not per occurrence.
        pKo = repo.addParagraph(QStringLiteral("Solvard came."), QStringLiteral("솔바르드가 왔다. 솔바르드!"), book, std::nullopt, std::nullopt, 0);
        pNote = repo.addParagraph(QStringLiteral("Vell spoke."), QStringLiteral("A1 그대로"), book, std::nullopt, std::nullopt, 1);
        pNoteWithout = repo.addParagraph(QStringLiteral("Vell again."), QStringLiteral("A1 본문"), book, std::nullopt, std::nullopt, 2);
        pTr = repo.addParagraph(QStringLiteral("Vell here."), QStringLiteral("여기 A1"), book, std::nullopt, std::nullopt, 3);
        pOther = repo.addParagraph(QStringLiteral("Nothing."), QStringLiteral("여기 A1 도"), book, std::nullopt, std::nullopt, 4);
        // A user note takes the place of the body as final text. Here the note holds A1 and gets
        // rewritten while the body stays; in the next paragraph the note lacks A1, so nothing is
        // rewritten although the body has it.
        ParagraphExtrasService::instance().setUserNote(pNote, QStringLiteral("내 번역 A1"));
        ParagraphExtrasService::instance().setUserNote(pNoteWithout, QStringLiteral("내 번역"));

        // absolutePath() cuts off the last part, so the hub gets the new "docs" folder and "x" is
        // a mere placeholder.
        ResearchDbHub::instance().init(QFileInfo(scratch(QStringLiteral("docs/x"))).absolutePath());
        const QString src = scratch(QStringLiteral("r.qrvr"));
        auto r = test::createSqliteFile(
            src,
            QStringLiteral("CREATE TABLE db_info (k TEXT PRIMARY KEY, v TEXT);"
                           "CREATE TABLE rs_event (id TEXT PRIMARY KEY, track TEXT, year TEXT, title TEXT, json TEXT, origin TEXT,"
                           " edited INTEGER, updated_at TEXT, author TEXT, deleted INTEGER);"
                           "CREATE TABLE rs_orig (id TEXT, kind TEXT, json TEXT, saved_at TEXT, PRIMARY KEY (id, kind));"
                           "CREATE TABLE sr_cell (para_uid TEXT PRIMARY KEY, meaning_en TEXT, meaning_ko TEXT, keywords_ko TEXT,"
                           " themes_ko TEXT, keywords_detail_json TEXT, crossrefs_json TEXT);"),
            {{QStringLiteral("kind"), QStringLiteral("custom")}, {QStringLiteral("uuid"), QStringLiteral("rdb-1")},
             {QStringLiteral("version"), QStringLiteral("1")}, {QStringLiteral("spirit1012"), QStringLiteral("1")}});
        // Both rules hit the "ko" value of this event. A1 is also a key, which must survive, and
        // the title stands both in the JSON and in its own column, which have to stay in step. The
        // zero in edited and the old updated_at must come back after an undo as well.
        r->exec(QStringLiteral("INSERT INTO rs_event VALUES ('e1', 't', '1900', 'Vell A1', ?, 'received', 0, '2020-01-01T00:00:00.000', 'ship', 0)"),
                {QStringLiteral(R"({"title":"Vell A1","titleEn":"Vell arrives","noteEn":"","ko":"A1 와 솔바르드","A1":"key stays"})")});
        // Holds A1, but its English names someone else, so the "tr" rule has to pass it by.
        r->exec(QStringLiteral("INSERT INTO rs_event VALUES ('e2', 't', '1901', 'x', ?, 'received', 0, '2020-01-01T00:00:00.000', 'ship', 0)"),
                {QStringLiteral(R"({"titleEn":"Someone else","noteEn":"","ko":"A1"})")});
        // The English names Vell, and A1 stands in the meaning, the keywords and the detail JSON,
        // which makes three hits for "tr". The keywords also hold the one card hit for "ko".
        r->exec(QStringLiteral("INSERT INTO sr_cell VALUES ('u1', 'Vell speaks', 'A1 뜻', 'A1, 솔바르드', '', ?, '[]')"),
                {QStringLiteral(R"({"A1":["A1 상세"]})")});
        r->close();
        const auto attached = test::awaitTask(ResearchDbHub::instance().importFile(src));
        // A fatal failure in SetUp keeps GoogleTest from running the test body, and it guards the
        // dereference on the next line.
        ASSERT_TRUE(attached);
        // Later comparisons use the path the hub reports for the attached file, not the source it
        // was imported from.
        research = attached->path;
        ASSERT_EQ(ResearchDbHub::instance().openFiles().size(), 1);

        lex = lexWithHistory({{"G", "Vell", "edit", "A1", "B\"1"},   // a quote must not break JSON values
                              {"G", "솔바르드", "edit", "솔바르드", "솔바르"}});
    }
    void TearDown() override {
        // Loops over a copy, because detaching changes which files the hub has open. A file left
        // attached would break the count of one that the next SetUp asserts.
        for (const RdbFile& f : QList<RdbFile>(ResearchDbHub::instance().openFiles())) ResearchDbHub::instance().detach(f.uuid());
        setSessionDatabase(nullptr);
    }

    // Reads the column by SQL, so the checks see what was really written to the session database.
    static QString bodyKo(qint64 id) { return database().sql().scalar(QStringLiteral("SELECT body_ko FROM paragraphs WHERE id = ?"), {id}).toString(); }
    static QString note(qint64 id) { return ParagraphExtrasService::instance().userNoteOf(id); }
    // Relies on the one file that SetUp attached being open. SQL NULL reads as empty text.
    QString rs(const QString& sql, const QVariantList& params = {}) {
        return ResearchDbHub::instance().openFiles().value(0).handle->scalar(sql, params).toString();
    }

    std::shared_ptr<AppDatabase> db;
    qint64 pKo = 0, pNote = 0, pNoteWithout = 0, pTr = 0, pOther = 0;
    QString research;
    LexFile lex;
};

TEST_F(SweepRun, PreviewCountsWhatTheSweepChanges) {
    const QList<SweepRule> rules = test::awaitTask(sweepPreview(sweepPending(lex)), 20000);
    ASSERT_EQ(rules.size(), 2);
    // Keyed by kind so that the checks do not depend on the rule order.
    QMap<QString, SweepRule> byKind;
    for (const SweepRule& r : rules) byKind.insert(r.kind, r);
    // "tr": English names Vell and the final text holds A1: the note of pNote, body of pTr (pNoteWithout's
    // note lacks it, so its body does not count).
    EXPECT_EQ(byKind[QStringLiteral("tr")].lib, 2);
    // e1 (titleEn names Vell) and the card's meaning, keywords and detail JSON.
    EXPECT_EQ(byKind[QStringLiteral("tr")].db, 4);
    // One paragraph despite its two occurrences, then the "ko" value of e1 and the card's
    // keywords.
    EXPECT_EQ(byKind[QStringLiteral("ko")].lib, 1);
    EXPECT_EQ(byKind[QStringLiteral("ko")].db, 2);
}

// Runs the two rules as separate sweeps over partly the same texts, then undoes them newest first.
// The card's keywords go from "A1, 솔바르드" to B"1 with 솔바르드 and then to B"1 with 솔바르. The second log
// therefore holds a text that the first sweep had already changed, and undoing in the other order
// would bring that half-changed text back.
TEST_F(SweepRun, SweepThenUndoTwiceRestoresEverything) {
    const QString sessionBefore = snapshot(db->path());
    const QString researchBefore = snapshot(research);

    QList<SweepRule> rules = test::awaitTask(sweepPreview(sweepPending(lex)), 20000);
    for (SweepRule& r : rules) r.on = r.kind == QLatin1String("tr");
    const SweepResult first = test::awaitTask(sweepApply(lex, rules), 20000);
    EXPECT_EQ(first.lib, 2);
    EXPECT_EQ(first.db, 4);
    // Fatal, because the log path is dereferenced further down.
    ASSERT_TRUE(first.log);
    EXPECT_EQ(note(pNote), QStringLiteral("내 번역 B\"1"));
    EXPECT_EQ(bodyKo(pNote), QStringLiteral("A1 그대로"));  // the user's translation is the final text
    EXPECT_EQ(bodyKo(pNoteWithout), QStringLiteral("A1 본문"));
    EXPECT_EQ(bodyKo(pTr), QStringLiteral("여기 B\"1"));
    EXPECT_EQ(bodyKo(pOther), QStringLiteral("여기 A1 도"));  // its English does not name Vell

    const json e1 = json::parse(rs(QStringLiteral("SELECT json FROM rs_event WHERE id = 'e1'")).toStdString());
    EXPECT_EQ(e1["ko"], "B\"1 와 솔바르드");
    EXPECT_EQ(e1["title"], "Vell B\"1");
    EXPECT_EQ(e1["A1"], "key stays");  // keys are never rewritten
    // A rewritten event is marked as edited, and its earlier JSON is kept in rs_orig.
    EXPECT_EQ(rs(QStringLiteral("SELECT edited FROM rs_event WHERE id = 'e1'")), QStringLiteral("1"));
    EXPECT_EQ(rs(QStringLiteral("SELECT title FROM rs_event WHERE id = 'e1'")), QStringLiteral("Vell B\"1"));
    EXPECT_NE(rs(QStringLiteral("SELECT json FROM rs_orig WHERE id = 'e1'")), QString());
    EXPECT_EQ(rs(QStringLiteral("SELECT json FROM rs_event WHERE id = 'e2'")), QStringLiteral(R"({"titleEn":"Someone else","noteEn":"","ko":"A1"})"));
    // The new wording contains a quote, which must be escaped inside the detail JSON for it to
    // parse still.
    EXPECT_TRUE(json::accept(rs(QStringLiteral("SELECT keywords_detail_json FROM sr_cell")).toStdString()));
    EXPECT_EQ(rs(QStringLiteral("SELECT meaning_ko FROM sr_cell")), QStringLiteral("B\"1 뜻"));

    // The undo file lists exactly what changed, with the old texts.
    const json undo = json::parse(bytes(*first.log).toStdString());
    EXPECT_EQ(undo["rules"], json::array({"Vell:  A1 → B\"1"}));
    // One record per changed text: 2 in the library and 4 in the research file.
    EXPECT_EQ(undo["undo"].size(), 6u);
    EXPECT_EQ(QFileInfo(*first.log).absolutePath(), QFileInfo(lex.path).absolutePath() + QStringLiteral("/_sweep"));

    // The second sweep sees the texts as the first left them.
    rules = test::awaitTask(sweepPreview(sweepPending(lex)), 20000);
    EXPECT_TRUE(rules.isEmpty());  // the cut-off moved past both history rows
    {
        auto l = Database::openFile(lex.path, OpenOptions{.wal = false});
        // With the stored cut-off gone the default one applies again, and both history rows are
        // pending once more. The loop below then ticks just the "ko" rule.
        l->exec(QStringLiteral("DELETE FROM lx_meta WHERE k = 'sweep_at'"));
        l->close();
    }
    rules = test::awaitTask(sweepPreview(sweepPending(lex)), 20000);
    for (SweepRule& r : rules) r.on = r.kind == QLatin1String("ko");
    const SweepResult second = test::awaitTask(sweepApply(lex, rules), 20000);
    EXPECT_EQ(second.lib, 1);
    EXPECT_EQ(second.db, 2);
    EXPECT_EQ(bodyKo(pKo), QStringLiteral("솔바르가 왔다. 솔바르!"));
    // Two sweeps in quick succession need different log names, or the second would overwrite the
    // first and one undo step would be lost.
    EXPECT_NE(*second.log, *first.log);

    // The return value is the number of texts restored: 1 + 2 for the second sweep, then 2 + 4 for
    // the first, then 0 once no log is left.
    EXPECT_EQ(test::awaitTask(sweepUndoLast(lex), 20000), 3);
    EXPECT_EQ(bodyKo(pKo), QStringLiteral("솔바르드가 왔다. 솔바르드!"));
    EXPECT_EQ(test::awaitTask(sweepUndoLast(lex), 20000), 6);
    EXPECT_EQ(test::awaitTask(sweepUndoLast(lex), 20000), 0);
    // A replayed log is kept under a new suffix, which takes it out of the files that undo looks
    // for.
    EXPECT_TRUE(QFileInfo::exists(*first.log + QStringLiteral(".undone")));
    EXPECT_EQ(note(pNote), QStringLiteral("내 번역 A1"));

    // Comparing whole databases also covers side effects that are not checked one by one, such as
    // edited, updated_at and the rows added to rs_orig.
    EXPECT_EQ(sqldiff(sessionBefore, db->path()), QString());
    EXPECT_EQ(sqldiff(researchBefore, research), QString());
}

// Rules the user unticks are thereby settled: the cut-off moves past them although no text
// changed, and they are not offered again.
TEST_F(SweepRun, NothingChangedWritesNoUndoFileButMovesTheCutoff) {
    QList<SweepRule> rules = sweepPending(lex);
    for (SweepRule& r : rules) r.on = false;
    const SweepResult r = test::awaitTask(sweepApply(lex, rules), 20000);
    EXPECT_EQ(r.lib + r.db, 0);
    EXPECT_FALSE(r.log);
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(lex.path).absolutePath() + QStringLiteral("/_sweep")));
    EXPECT_TRUE(sweepPending(lex).isEmpty());
}

TEST_F(SweepRun, UnwritableUndoFolderChangesNothing) {
    // A file where the folder would be: the undo file cannot be written.
    writeBytes(QFileInfo(lex.path).absolutePath() + QStringLiteral("/_sweep"), QByteArray("in the way"));
    const QString sessionBefore = snapshot(db->path());
    const QString researchBefore = snapshot(research);
    // The rules come straight from sweepPending and are ticked, so there would be texts to change.
    // No text may be touched unless the log can be written, since the change could not be undone
    // otherwise.
    const SweepResult r = test::awaitTask(sweepApply(lex, sweepPending(lex)), 20000);
    EXPECT_EQ(r.lib + r.db, 0);
    EXPECT_FALSE(r.log);
    EXPECT_EQ(sqldiff(sessionBefore, db->path()), QString());
    EXPECT_EQ(sqldiff(researchBefore, research), QString());
}

TEST_F(SweepRun, TamperedUndoRecordsAreRefused) {
    const QString folder = QFileInfo(lex.path).absolutePath() + QStringLiteral("/_sweep");
    QDir().mkpath(folder);
    // Just the last of these records may be replayed. The others name a table that is not swept,
    // the key column of a swept table, an unknown kind of extra, a paragraph id that is no number,
    // and a research file that is not open.
    const json doc = {{"rules", json::array()},
                      {"undo", json::array({
                                   {{"t", "d"}, {"f", research.toStdString()}, {"tb", "sqlite_master"}, {"c", "sql"}, {"k", "x"}, {"old", "y"}},
                                   {{"t", "d"}, {"f", research.toStdString()}, {"tb", "sr_cell"}, {"c", "para_uid"}, {"k", "u1"}, {"old", "zz"}},
                                   {{"t", "x"}, {"k", "otherKind:1"}, {"old", "z"}},
                                   {{"t", "p"}, {"k", "not a number"}, {"old", "z"}},
                                   {{"t", "d"}, {"f", "/elsewhere/closed.qrvr"}, {"tb", "sr_cell"}, {"c", "meaning_ko"}, {"k", "u1"}, {"old", "q"}},
                                   {{"t", "x"}, {"k", ("userNote:" + QString::number(pNoteWithout)).toStdString()}, {"old", "복원"}},
                               })}};
    writeBytes(folder + QStringLiteral("/sweep_1.json"), QByteArray::fromStdString(doc.dump()));
    const QString researchBefore = snapshot(research);
    EXPECT_EQ(test::awaitTask(sweepUndoLast(lex), 20000), 1);
    EXPECT_EQ(note(pNoteWithout), QStringLiteral("복원"));
    EXPECT_EQ(sqldiff(researchBefore, research), QString());
    // The record of a file that is not open waits in the file, which stays undoable.
    const json rest = json::parse(bytes(folder + QStringLiteral("/sweep_1.json")).toStdString());
    // Refused records are dropped from the log for good, while the one for the closed file is kept
    // for a later undo.
    ASSERT_EQ(rest["undo"].size(), 1u);
    EXPECT_EQ(rest["undo"][0]["f"], "/elsewhere/closed.qrvr");

    // A log that does not parse counts as nothing restored and raises no exception.
    writeBytes(folder + QStringLiteral("/sweep_2.json"), QByteArray("{not json"));
    EXPECT_EQ(test::awaitTask(sweepUndoLast(lex), 20000), 0);
}

// Finds the widgets by object name and compares English texts, which depends on the locale set in
// SetUp. The numbers are those of the fixture, here with both rules swept at once.
TEST_F(SweepRun, DialogShowsRulesSweepsAndUndoes) {
    SweepDialog dialog(lex);
    dialog.show();
    // The scan finishes in the background; qWaitFor keeps the event loop running so that its
    // result can arrive.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.busy(); }, 20000));
    auto* list = dialog.findChild<QListWidget*>(QStringLiteral("sweepRules"));
    auto* apply = dialog.findChild<QPushButton*>(QStringLiteral("sweepApply"));
    auto* undo = dialog.findChild<QPushButton*>(QStringLiteral("sweepUndo"));
    ASSERT_TRUE(list && apply && undo);
    ASSERT_EQ(list->count(), 2);
    // The total over both rules: 2 + 4 for "tr" and 1 + 2 for "ko".
    EXPECT_EQ(apply->text(), QStringLiteral("Apply (9)"));
    EXPECT_TRUE(apply->isEnabled());
    dialog.grab().save(test::screenshotFolder() + QStringLiteral("/sweep_dialog_rules.png"));

    // Unticking a rule takes its count out of the total at once.
    QListWidgetItem* first = list->item(0);
    const SweepRule& r0 = dialog.rules().at(0);
    // List row 0 stands for rule 0. If that is the "ko" rule with its count of 3, the button must
    // read "Apply (6)".
    const int without = 9 - (r0.lib + r0.db);
    first->setCheckState(Qt::Unchecked);
    EXPECT_EQ(apply->text(), QStringLiteral("Apply (%1)").arg(without));
    first->setCheckState(Qt::Checked);

    QTest::mouseClick(apply, Qt::LeftButton);
    // Waits for a message as well as for the end of the work, because the dialog was idle without
    // a message before the click.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.busy() && !dialog.message().isEmpty(); }, 20000));
    // 2 + 1 paragraphs and 4 + 2 research items.
    EXPECT_EQ(dialog.message(), QStringLiteral("Applied — 3 library paragraphs · 6 DB items"));
    EXPECT_EQ(list->isVisible(), false);
    EXPECT_FALSE(apply->isEnabled());
    dialog.grab().save(test::screenshotFolder() + QStringLiteral("/sweep_dialog_applied.png"));

    QTest::mouseClick(undo, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.busy() && dialog.message().startsWith(QStringLiteral("Undone")); }, 20000));
    // One log covers both rules, so a single undo restores 3 + 6 texts. The cut-off no longer
    // hides the history rows afterwards, which is why the list fills again.
    EXPECT_EQ(dialog.message(), QStringLiteral("Undone — 9 items"));
    EXPECT_EQ(list->count(), 2);  // the rescan found the rules again

    QTest::mouseClick(undo, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.busy() && dialog.message() == QStringLiteral("Nothing to undo"); }, 20000));
    dialog.grab().save(test::screenshotFolder() + QStringLiteral("/sweep_dialog_nothing_to_undo.png"));
}

// Research files differ in the tables and columns they have, so the search for targets must pass
// over what is absent without failing. It takes the database directly and needs neither the hub
// nor a session.
TEST(SweepTargets, ResearchFilesLackingTablesOrColumns) {
    SweepRule rule;
    rule.kind = QStringLiteral("ko");
    rule.term = QStringLiteral("솔바르드");
    // For a "ko" rule the wording to replace is the term itself.
    rule.from = QStringLiteral("솔바르드");
    rule.to = QStringLiteral("솔바르");
    struct Case {
        const char* name;
        const char* schema;
        int targets;
    };
    // The card counts through keywords_ko alone, although the other text columns are absent. Of
    // the two events the first is no JSON and is passed over, while the second has the name in a
    // string value, so one target remains.
    const Case cases[] = {
        {"no tables", "CREATE TABLE other (x);", 0},
        {"cards without most columns", "CREATE TABLE sr_cell (para_uid TEXT, keywords_ko TEXT);"
                                       "INSERT INTO sr_cell VALUES ('u', '솔바르드');", 1},
        {"events that are no JSON", "CREATE TABLE rs_event (id TEXT, json TEXT);"
                                    "INSERT INTO rs_event VALUES ('a', 'not json 솔바르드'), ('b', '{\"k\":\"솔바르드\"}');", 1},
    };
    for (const Case& c : cases) {
        // The file name repeats, but scratch() gives each case its own folder.
        const QString path = scratch(QStringLiteral("t.qrvr"));
        auto db = test::createSqliteFile(path, QString::fromUtf8(c.schema), {});
        EXPECT_EQ(_dbTargets(*db, rule).size(), c.targets) << c.name;
        db->close();
    }
}
