/*
 * Restores external .qrvl files over an in-app lexicon DB and checks both what the call reports
 * and what the files then hold. Each fixture test starts with one DB in a hub of its own, makes
 * external SQLite files and awaits restoreFromExternal, where an empty optional means success and
 * a string is the error text. Databases are read back through the sqlite3 tool, a separate
 * process, so only data that reached the files counts. The last test restores nothing: it checks
 * which glossaries are picked for a target language.
 */
#include "glossary/lexicon/lexicon_fixture.h"

#include "services/glossary/lexicon/lexicon_db.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "util/kill_point.h"

#include <QMetaObject>
#include <QSignalSpy>
#include <QTest>
#include <sqlite3.h>

using namespace zelvora;
using namespace zelvora::lextest;

namespace {

// Only trimmed stdout comes back. A statement that prints nothing, or one that fails, gives an
// empty string, so callers compare with a value that must be there.
QString restoreSql(const QString& path, const QString& statement) {
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {path, statement});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

class LexRestoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The tests compare error texts word for word, so the locale has to be English before a
        // restore runs.
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        // The running test's name is part of the path, so no two tests of this fixture share a
        // hub.
        _base = home() + QStringLiteral("/restore_") +
                QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        _inApp = hubDir(_base) + QStringLiteral("/A_Glossary.qrvl");
        // This version, 202401011200, later becomes the suffix of the safety copy, and the uuid is
        // what an external file must match.
        makeLex(_inApp, ident(QStringLiteral("uuid-a"), QStringLiteral("202401011200"), QStringLiteral("glossary"), QStringLiteral("ko")),
                {{QStringLiteral("G"), QStringLiteral("Orm"), QStringLiteral("오름")}});
        initHub(_base);
        // A restore looks for its target among the files the hub knows, so the DB has to be listed
        // before a test begins.
        ASSERT_EQ(paths(LexiconDb::instance().files()), QStringList{_inApp});
    }
    QString outside(const QString& name) const { return home() + QStringLiteral("/outside/") + name; }
    std::optional<QString> restore(const QString& path) {
        return test::awaitTask(LexiconDb::instance().restoreFromExternal(path), 20000);
    }

    // A member initialiser runs when the fixture is constructed, so the assets exist before SetUp
    // uses the DB service, and they outlive the test body.
    std::unique_ptr<LexAssets> _assets = std::make_unique<LexAssets>(std::vector<Template>{});
    QString _base, _inApp;
};

// The external file has the same uuid, a later version and two entries, one of them with a changed
// value for "Orm". Afterwards the DB holds just those rows: the old "오름" is replaced, not merged.
TEST_F(LexRestoreTest, ReplacesTheDbOfTheUuidAndKeepsASafetyCopy) {
    const QString ext = makeLex(outside(QStringLiteral("backup.qrvl")),
                                ident(QStringLiteral("uuid-a"), QStringLiteral("202501010000"), QStringLiteral("glossary"), QStringLiteral("ko")),
                                {{QStringLiteral("G"), QStringLiteral("Orm"), QStringLiteral("오르음")},
                                 {QStringLiteral("G"), QStringLiteral("Sarn"), QStringLiteral("사른")}});
    QSignalSpy changed(&LexiconDb::instance(), &LexiconDb::changed);
    EXPECT_EQ(restore(ext), std::nullopt);
    // The inner query sorts by term, Orm before Sarn, which fixes the order in which the values
    // are joined.
    EXPECT_EQ(restoreSql(_inApp, QStringLiteral("SELECT group_concat(value, ',') FROM (SELECT value FROM lx_entry ORDER BY term);")),
              QStringLiteral("오르음,사른"));
    EXPECT_EQ(restoreSql(_inApp, QStringLiteral("PRAGMA integrity_check;")), QStringLiteral("ok"));
    // The copy takes the DB's file name, a dot and the version that was replaced, not the version
    // coming in.
    const QString safety = hubDir(_base) + QStringLiteral("/_bak_restore/A_Glossary.qrvl.202401011200");
    ASSERT_TRUE(QFileInfo::exists(safety));
    EXPECT_EQ(restoreSql(safety, QStringLiteral("SELECT value FROM lx_entry;")), QStringLiteral("오름"));
    EXPECT_EQ(restoreSql(safety, QStringLiteral("PRAGMA integrity_check;")), QStringLiteral("ok"));
    ASSERT_EQ(LexiconDb::instance().files().size(), 1);
    EXPECT_EQ(LexiconDb::instance().files().first().version, QStringLiteral("202501010000"));
    EXPECT_GE(changed.count(), 1);
    // The restored file takes the place of the old one, so the hub's list must not grow.
    EXPECT_EQ(readHub(_base)["files"].size(), 1u);
}

TEST_F(LexRestoreTest, DbWithoutVersionGetsASafetyCopyEndingInADot) {
    restoreSql(_inApp, QStringLiteral("DELETE FROM db_info WHERE k='version';"));
    // The version was deleted behind the service's back; setting up the hub again makes it read
    // the DB without one. The suffix is then empty and the copy's name stops at the dot.
    initHub(_base);
    const QString ext = makeLex(outside(QStringLiteral("b.qrvl")), ident(QStringLiteral("uuid-a"), QStringLiteral("7")));
    EXPECT_EQ(restore(ext), std::nullopt);
    EXPECT_TRUE(QFileInfo::exists(hubDir(_base) + QStringLiteral("/_bak_restore/A_Glossary.qrvl.")));
}

TEST_F(LexRestoreTest, LiveWalIsReadThrough) {
    // A copy taken while its maker still had it open: the rows are only in the "-wal".
    const QString src = makeLex(outside(QStringLiteral("live.qrvl")), ident(QStringLiteral("uuid-a"), QStringLiteral("9")));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(src.toUtf8().constData(), &db), SQLITE_OK);
    // With automatic checkpoints off, the inserted row stays in the "-wal" and does not move into
    // the main file.
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                               "INSERT INTO lx_entry (id, glossary, term, value, deleted) VALUES ('w1', 'G', 'Wal', '월', 0);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    const QString copy = outside(QStringLiteral("copy.qrvl"));
    ASSERT_TRUE(QFile::copy(src, copy));
    // SQLite looks for the log under the database's own name plus "-wal", so it has to be renamed
    // along with the copy.
    ASSERT_TRUE(QFile::copy(src + QStringLiteral("-wal"), copy + QStringLiteral("-wal")));
    // Close only after both copies: when the last connection closes, SQLite checkpoints the log
    // into the main file and deletes it, and there would be no live "-wal" left to copy.
    sqlite3_close(db);
    EXPECT_EQ(restore(copy), std::nullopt);
    EXPECT_EQ(restoreSql(_inApp, QStringLiteral("SELECT value FROM lx_entry WHERE term='Wal';")), QStringLiteral("월"));
    EXPECT_EQ(restoreSql(_inApp, QStringLiteral("PRAGMA integrity_check;")), QStringLiteral("ok"));
}

// Each file fails for a reason of its own. The in-app DB is compared by hash, so even a rewrite
// that kept the same rows would show.
TEST_F(LexRestoreTest, BadFilesChangeNothing) {
    const QByteArray before = sha(_inApp);
    const QString junk = outside(QStringLiteral("junk.qrvl"));
    writeBytes(junk, QByteArray(4096, 'x'));
    // The uuid matches the in-app DB, so it is the kind alone that gets this file refused.
    const QString research = makeLex(outside(QStringLiteral("research.qrvl")),
                                     {{QStringLiteral("kind"), QStringLiteral("research")}, {QStringLiteral("uuid"), QStringLiteral("uuid-a")}});
    const QString noUuid = makeLex(outside(QStringLiteral("nouuid.qrvl")), {{QStringLiteral("kind"), QStringLiteral("lexicon")}});
    const QString other = makeLex(outside(QStringLiteral("other.qrvl")), ident(QStringLiteral("uuid-x"), QStringLiteral("1")));
    const QString trig = makeLex(outside(QStringLiteral("trig.qrvl")), ident(QStringLiteral("uuid-a"), QStringLiteral("1")));
    // Uuid and schema are otherwise fit for a restore; the trigger is the only thing wrong. It
    // would empty lx_history on the next insert.
    restoreSql(trig, QStringLiteral("CREATE TRIGGER spy AFTER INSERT ON lx_entry BEGIN DELETE FROM lx_history; END;"));
    std::vector<Entry> many;
    // Enough rows to spread over many pages, so that halving the file below loses real content
    // while its SQLite header stays in place.
    for (int i = 0; i < 3000; ++i) many.push_back({QStringLiteral("G"), QStringLiteral("T%1").arg(i), QStringLiteral("long value %1 ").arg(i).repeated(4)});
    const QString cut = makeLex(outside(QStringLiteral("cut.qrvl")), ident(QStringLiteral("uuid-a"), QStringLiteral("1")), many);
    QFile f(cut);
    ASSERT_TRUE(f.resize(f.size() / 2));

    const QString notLex = QStringLiteral("Not a lexicon DB (.qrvl)");
    const QString damaged = QStringLiteral("The file is damaged or cannot be read");
    struct Case {
        QString path;
        // Any one of these texts will do. The cut file has two, since the damage may surface while
        // the file is being identified or in a later check.
        QStringList accepted;
    };
    const std::vector<Case> cases = {
        {junk, {notLex}},
        {research, {notLex}},
        {noUuid, {notLex}},
        {outside(QStringLiteral("missing.qrvl")), {notLex}},
        {other, {QStringLiteral("No matching in-app DB (uuid-x)")}},
        {trig, {QStringLiteral("The file carries triggers or views; it is not restored")}},
        {cut, {damaged, notLex}},
    };
    for (const Case& c : cases) {
        const std::optional<QString> r = restore(c.path);
        ASSERT_TRUE(r) << c.path.toStdString();
        EXPECT_TRUE(c.accepted.contains(*r)) << c.path.toStdString() << ": " << r->toStdString();
        EXPECT_EQ(sha(_inApp), before) << c.path.toStdString();
        EXPECT_EQ(paths(LexiconDb::instance().files()), QStringList{_inApp});
    }
    // A refused file must not leave a safety copy either, so the checks have to come before the
    // copy is made.
    EXPECT_FALSE(QFileInfo::exists(hubDir(_base) + QStringLiteral("/_bak_restore/A_Glossary.qrvl.202401011200")));
}

// Two changes are made under a running restore: first the source disappears, then it is replaced
// by a valid DB with another uuid. The first fails in the copying; the second copies well and is
// caught only when the result is read back.
TEST_F(LexRestoreTest, FileThatVanishesOrChangesMidwayLeavesTheDbUsable) {
    const QByteArray before = sha(_inApp);
    const QString ext = makeLex(outside(QStringLiteral("v.qrvl")), ident(QStringLiteral("uuid-a"), QStringLiteral("5")));
    // Between the safety copy and the swap, after the file was checked.
    setKillPointObserverForTests([ext](const char* point) {
        if (qstrcmp(point, "lexrestore.kept") == 0) QFile::remove(ext);
    });
    std::optional<QString> r = restore(ext);
    ASSERT_TRUE(r);
    // Only the fixed start is compared; the rest of the message is left open.
    EXPECT_TRUE(r->startsWith(QStringLiteral("Copy failed: "))) << r->toStdString();
    EXPECT_EQ(sha(_inApp), before);

    const QString swapped = makeLex(outside(QStringLiteral("s.qrvl")), ident(QStringLiteral("uuid-a"), QStringLiteral("6")));
    const QString foreign = makeLex(outside(QStringLiteral("f.qrvl")), ident(QStringLiteral("uuid-z"), QStringLiteral("6")));
    setKillPointObserverForTests([swapped, foreign](const char* point) {
        if (qstrcmp(point, "lexrestore.kept") != 0) return;
        // QFile::copy does not overwrite an existing file, so the checked one has to go first.
        QFile::remove(swapped);
        QFile::copy(foreign, swapped);
    });
    r = restore(swapped);
    // Cleared before the next assertion, because a failing ASSERT leaves the test at once and the
    // observer would stay set for later tests.
    setKillPointObserverForTests({});
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, QStringLiteral("The restored file did not read back; the previous DB was put back"));
    // Here the DB was swapped and put back, so its content is checked: the old uuid, the old value
    // and an intact structure.
    EXPECT_EQ(restoreSql(_inApp, QStringLiteral("SELECT v FROM db_info WHERE k='uuid';")), QStringLiteral("uuid-a"));
    EXPECT_EQ(restoreSql(_inApp, QStringLiteral("SELECT value FROM lx_entry;")), QStringLiteral("오름"));
    EXPECT_EQ(restoreSql(_inApp, QStringLiteral("PRAGMA integrity_check;")), QStringLiteral("ok"));
    EXPECT_EQ(paths(LexiconDb::instance().files()), QStringList{_inApp});
}

TEST_F(LexRestoreTest, SchemaThatCallsCostlyFunctionsIsRefused) {
    // A planted expression runs on every later write; plain checks and indexes stay restorable.
    const QString big = QStringLiteral("'%.*c', 400000000, 'x'");
    struct Case {
        QString valueColumn; // the definition of lx_entry's value column and what follows it
        QString extra;       // statements after the table
        bool refused;
    };
    // What counts is the function called, not how the text looks. "PRINTF" in quotes and capitals
    // is refused, as is a costly call behind a harmless condition or inside an index. 'printf(1)'
    // in a string, printf( in a comment and the brackets of VARCHAR(200) are no calls and pass.
    const std::vector<Case> cases = {
        {QStringLiteral("value TEXT CHECK (length(printf(%1)) > 0)").arg(big), {}, true},
        {QStringLiteral("value TEXT DEFAULT (format(%1))").arg(big), {}, true},
        {QStringLiteral("value TEXT, big TEXT AS (length(hex(zeroblob(400000000))))"), {}, true},
        {QStringLiteral("value TEXT CHECK (\"PRINTF\"(%1) IS NOT NULL)").arg(big), {}, true},
        {QStringLiteral("value TEXT CHECK (length(value) < 1000 AND length(zeroblob(400000000)) > 0)"), {}, true},
        {QStringLiteral("value TEXT CHECK (length(replace(value, 'a', hex(zeroblob(200000000)))) > 0)"), {}, true},
        {QStringLiteral("value TEXT"), QStringLiteral("CREATE INDEX ix ON lx_entry(replace(term, 'a', hex(zeroblob(400000000))), term);"), true},
        {QStringLiteral("value TEXT CHECK (value IS NULL OR length(value) < 100000) CHECK (lower(value) IN ('a', 'b'))"), {}, false},
        {QStringLiteral("value VARCHAR(200) DEFAULT ('') CHECK (value <> 'printf(1)') /* printf( */"), {}, false},
        {QStringLiteral("value TEXT CHECK (CAST(value AS VARCHAR(10)) IS NOT NULL)"), {}, false},
        {QStringLiteral("value TEXT"), QStringLiteral("CREATE INDEX ix ON lx_entry(lower(term), glossary) WHERE deleted = 0;"), false},
    };
    int n = 0;
    for (const Case& c : cases) {
        ++n;
        // Each case gets its own version, 30 + n, so a restore that went through can be told by
        // it: the eighth case, the first accepted one, leaves version 38.
        const QString file = makeLex(outside(QStringLiteral("plant%1.qrvl").arg(n)), ident(QStringLiteral("uuid-a"), QString::number(30 + n)));
        // The two-argument arg() fills both markers in one pass, so a percent sign inside the
        // inserted definition is not taken for a marker.
        restoreSql(file, QStringLiteral("DROP TABLE lx_entry; CREATE TABLE lx_entry (id TEXT PRIMARY KEY, glossary TEXT, term TEXT, %1,"
                                        " deleted INTEGER, updated_at TEXT, author TEXT, note TEXT, source TEXT, ver TEXT); %2")
                             .arg(c.valueColumn, c.extra));
        // If the tool rejected the definition, the table would be gone after the DROP and a
        // refusal would prove nothing. sqlite_master keeps the column text as written, so finding
        // it there shows that the case was really planted.
        ASSERT_NE(restoreSql(file, QStringLiteral("SELECT sql FROM sqlite_master WHERE name='lx_entry';")).indexOf(c.valueColumn), -1)
            << c.valueColumn.toStdString();
        // Taken anew for each case, since accepted ones change the DB.
        const QByteArray before = sha(_inApp);
        const std::optional<QString> r = restore(file);
        if (c.refused) {
            EXPECT_EQ(r, std::optional<QString>(QStringLiteral("The file is damaged or cannot be read"))) << c.valueColumn.toStdString();
            EXPECT_EQ(sha(_inApp), before) << c.valueColumn.toStdString();
        } else {
            EXPECT_EQ(r, std::nullopt) << c.valueColumn.toStdString();
            EXPECT_EQ(restoreSql(_inApp, QStringLiteral("SELECT v FROM db_info WHERE k='version';")), QString::number(30 + n));
        }
        EXPECT_EQ(paths(LexiconDb::instance().files()), QStringList{_inApp});
    }
}

// A language after "@" in the name wins over the stored pair; without a usable one the stored
// target decides, and without a pair it is Korean. "zh", "zh-tw" and "ZH_tw" all count as zh_TW,
// but zh_HK does not, so "D@zh_HK" and "HK pair" appear in none of the three answers.
TEST(LexExportTargets, GlossaryNamesAndStoredPairs) {
    AppSettings& s = appSettings();
    for (const char* n : {"Stored", "HK pair", "Ends@", "Word@English2", "Named@fr"}) s.setDomainGlossary(QString::fromUtf8(n), QStringLiteral("a=b"));
    s.setDomainGlossaryLangs(QStringLiteral("Stored"), QStringLiteral("en"), QStringLiteral("zh-tw"));
    s.setDomainGlossaryLangs(QStringLiteral("HK pair"), QStringLiteral("en"), QStringLiteral("zh_HK"));
    s.setDomainGlossaryLangs(QStringLiteral("Ends@"), QStringLiteral("en"), QStringLiteral("zh"));
    // "English2" is not taken as a language, so this glossary goes by its stored target, as does
    // "Ends@" with nothing after the sign.
    s.setDomainGlossaryLangs(QStringLiteral("Word@English2"), QStringLiteral("en"), QStringLiteral("ZH_tw"));
    s.setDomainGlossaryLangs(QStringLiteral("Named@fr"), QStringLiteral("en"), QStringLiteral("zh_TW"));
    LexFile file;
    for (const char* n : {"A@ko", "B@zh_TW", "C@zh", "D@zh_HK", "E@zh-tw", "Ends@", "Word@English2", "Named@fr", "Stored", "HK pair", "Plain", "@zh"})
        file.glossaries.insert(QString::fromUtf8(n), 1);
    // The order of the answer is not part of the check, so both sides are sorted.
    auto sorted = [](QStringList l) {
        l.sort();
        return l;
    };
    EXPECT_EQ(sorted(LexiconDb::targetGlossariesFor(file, QStringLiteral("zh_TW"))),
              sorted({QStringLiteral("B@zh_TW"), QStringLiteral("C@zh"), QStringLiteral("E@zh-tw"), QStringLiteral("Ends@"),
                      QStringLiteral("Word@English2"), QStringLiteral("Stored")}));
    // "@zh" has its "@" first: its stored pair decides, and it has none, so Korean.
    EXPECT_EQ(sorted(LexiconDb::targetGlossariesFor(file, QStringLiteral("ko"))),
              sorted({QStringLiteral("A@ko"), QStringLiteral("Plain"), QStringLiteral("@zh")}));
    // The stored target is zh_TW, yet the "fr" in the name decides.
    EXPECT_EQ(LexiconDb::targetGlossariesFor(file, QStringLiteral("fr")), QStringList{QStringLiteral("Named@fr")});
}

} // namespace
