/*
 * Tests the exchange between a lexicon file and the app's domain glossaries, which are kept in the
 * settings as text with one term=value pair per line. A diff compares the two, applying it
 * rewrites the glossary text after saving a backup, undoing restores the newest backup, and an
 * export writes out what the app has differently. The settings and LexiconDb are process-wide, so
 * the fixture clears the glossaries around each test and gives each test its own hub folder.
 */
#include "lexicon_fixture.h"

#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "util/state_error.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace zelvora;
using namespace zelvora::lextest;
using json = nlohmann::ordered_json;

namespace {

class LexApplyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        _base = home() + QStringLiteral("/apply/") +
                QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        clearGlossaries();
    }
    void TearDown() override { clearGlossaries(); }

    // Runs before and after each test, because a backup holds all glossaries and a leftover one
    // would show up in the exact comparisons.
    static void clearGlossaries() {
        for (const QString& n : appSettings().domainGlossaryNames()) appSettings().removeDomainGlossary(n);
    }

    // The file is written before the hub is set up, so that the hub finds it, and it must be the
    // only one there. value(0) yields an empty LexFile when none was found, so the caller does not
    // index out of range.
    LexFile hubWith(const std::vector<Entry>& entries, const QString& lang = QStringLiteral("ko")) {
        makeLex(hubDir(_base) + QStringLiteral("/L.qrvl"), ident(QStringLiteral("lx"), QStringLiteral("20240101120000"), {}, lang), entries);
        initHub(_base);
        EXPECT_EQ(LexiconDb::instance().files().size(), 1);
        return LexiconDb::instance().files().value(0);
    }
    // Without a value in only, the diff covers all glossaries that the lexicon does not exclude.
    static LexDiff diffOf(const LexFile& f, std::optional<QSet<QString>> only = std::nullopt) {
        return test::awaitTask(LexiconDb::instance().diff(f, only));
    }
    // Diff and apply get the same restriction, and the diff is taken anew on each call, so it
    // matches the current app text.
    static void applyAll(const LexFile& f, std::optional<QSet<QString>> only = std::nullopt) {
        test::awaitTask(LexiconDb::instance().apply(f, diffOf(f, only), only));
    }
    static QString text(const QString& name) { return appSettings().domainGlossaryContent(name); }

    QString _base;
    LexAssets _none{QByteArray("{}")};
};

} // namespace

TEST_F(LexApplyTest, DiffListsAndRewrittenLines) {
    // Each line stands for one outcome: A is equal, B differs, D is marked as deleted in the
    // lexicon and E is known to the app alone. C exists only in the lexicon. F is marked as
    // deleted but was never in the app, so it must appear in none of the lists.
    appSettings().setDomainGlossary(QStringLiteral("G"), QStringLiteral("# head\nA=1\nB = 2\nD=9\nE=6\n\n"));
    const LexFile f = hubWith({{QStringLiteral("G"), QStringLiteral("A"), QStringLiteral("1")},
                               {QStringLiteral("G"), QStringLiteral("B"), QStringLiteral("3")},
                               {QStringLiteral("G"), QStringLiteral("C"), QStringLiteral("4")},
                               {QStringLiteral("G"), QStringLiteral("D"), QStringLiteral("x"), 1},
                               {QStringLiteral("G"), QStringLiteral("F"), QStringLiteral("y"), 1}});
    const LexDiff d = diffOf(f);
    ASSERT_EQ(d.glossaries.size(), 1u);
    const LexGlossDiff& g = d.glossaries[0];
    EXPECT_TRUE(g.exists);
    EXPECT_EQ(g.added, (QList<LexLine>{{QStringLiteral("C"), QString(), QStringLiteral("4")}}));
    EXPECT_EQ(g.changed, (QList<LexLine>{{QStringLiteral("B"), QStringLiteral("2"), QStringLiteral("3")}}));
    EXPECT_EQ(g.removed, (QList<LexLine>{{QStringLiteral("D"), QStringLiteral("9"), QString()}}));
    EXPECT_EQ(g.appOnly, QStringList{QStringLiteral("E")});
    // One line each for C, B and D; the app-only line E is no change.
    EXPECT_EQ(d.added() + d.changed() + d.removed(), 3);
    EXPECT_TRUE(d.hasChange());

    test::awaitTask(LexiconDb::instance().apply(f, d));
    // The space before "=" stays as written, none is added after it; blank lines stay last.
    EXPECT_EQ(text(QStringLiteral("G")), QStringLiteral("# head\nA=1\nB =3\nE=6\nC=4\n\n"));
    // Applying settles the file: a second diff against the rewritten text finds nothing left to
    // do.
    EXPECT_FALSE(LexiconDb::instance().needsUpdate(f));
    EXPECT_FALSE(diffOf(f).hasChange());
}

TEST_F(LexApplyTest, ExclusionsAndSkippedTerms) {
    // This glossary is excluded by default, which is why the diff below lists just G although the
    // file sets no apply_exclude.
    const QString tavir = QStringLiteral("타비르 용어 교정");
    const LexFile f = hubWith({{tavir, QStringLiteral("Vell"), QStringLiteral("벨")},
                               {QStringLiteral("G"), QStringLiteral("a=b"), QStringLiteral("x")},
                               {QStringLiteral("G"), QStringLiteral(" multi\r\nline "), QStringLiteral(" v\n2 ")}});
    LexDiff d = diffOf(f);
    // The term "a=b" cannot be written as a line: with the value x it would read back as the term
    // "a" with the value "b=x". Line breaks and outer spaces are repairable instead, so the other
    // term is joined to "multi line" and kept.
    EXPECT_EQ(d.skipped, 1);
    ASSERT_EQ(d.glossaries.size(), 1u);
    EXPECT_EQ(d.glossaries[0].added, (QList<LexLine>{{QStringLiteral("multi line"), QString(), QStringLiteral("v 2")}}));

    struct Case {
        const char* exclude;
        bool tavirListed;
    };
    // A valid array replaces the default exclusions, even an empty one, so the glossary gets
    // listed. Text that is no JSON, or JSON that is no array, leaves the defaults in force.
    for (const Case c : {Case{"[]", true}, Case{"[\"G\"]", true}, Case{"not json", false}, Case{"{\"a\":1}", false}}) {
        auto db = Database::openFile(f.path, OpenOptions{.wal = false});
        db->exec(QStringLiteral("INSERT OR REPLACE INTO lx_meta (k, v) VALUES ('apply_exclude', ?)"), {QString::fromUtf8(c.exclude)});
        db->close();
        // The same LexFile is used throughout, so the diff has to read the exclusions from the
        // file each time.
        d = diffOf(f);
        EXPECT_EQ(d.find(tavir) != nullptr, c.tavirListed) << c.exclude;
    }
    // The last value tried was no array, so the exclusion of G from the second round is no longer
    // in force.
    EXPECT_EQ(d.find(QStringLiteral("G")) != nullptr, true);
}

TEST_F(LexApplyTest, OnlyTouchesTheNamedGlossariesAndUndoRemovesCreatedOnes) {
    appSettings().setDomainGlossary(QStringLiteral("A"), QStringLiteral("x=1"));
    const LexFile f = hubWith({{QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("2")},
                               {QStringLiteral("New"), QStringLiteral("y"), QStringLiteral("3")}},
                              QStringLiteral("ja"));
    applyAll(f, QSet<QString>{QStringLiteral("New")});
    // The lexicon has 2 for this term, but its glossary was not named, so the app keeps 1.
    EXPECT_EQ(text(QStringLiteral("A")), QStringLiteral("x=1"));
    EXPECT_EQ(text(QStringLiteral("New")), QStringLiteral("y=3"));
    EXPECT_EQ(appSettings().domainGlossarySrc(QStringLiteral("New")), QStringLiteral("en"));
    // A glossary created by an apply takes its target language from the lexicon.
    EXPECT_EQ(appSettings().domainGlossaryTgt(QStringLiteral("New")), QStringLiteral("ja"));

    const QStringList backups = LexiconDb::instance()._backups();
    ASSERT_EQ(backups.size(), 1);
    // The backup holds the texts from before the apply, so the untouched A is in it and New is
    // not. New is listed as created instead, which tells undo to remove it. prevApplied is null
    // because this file had not been applied before.
    const json b = json::parse(bytes(backups[0]).toStdString());
    EXPECT_EQ(b["meta"]["touched"], json::array({"New"}));
    EXPECT_EQ(b["meta"]["created"], json::array({"New"}));
    EXPECT_TRUE(b["meta"]["prevApplied"].is_null());
    EXPECT_EQ(b["glossaries"], json({{"A", "x=1"}}));

    EXPECT_TRUE(test::awaitTask(LexiconDb::instance().undoLast()));
    EXPECT_FALSE(appSettings().hasDomainGlossary(QStringLiteral("New")));
    EXPECT_EQ(text(QStringLiteral("A")), QStringLiteral("x=1"));
    // Undo also takes back the note that this file was applied, so the update is offered again.
    // The backup is used up, and a second undo reports false.
    EXPECT_TRUE(LexiconDb::instance().needsUpdate(f));
    EXPECT_EQ(LexiconDb::instance().backupCount(), 0);
    EXPECT_FALSE(test::awaitTask(LexiconDb::instance().undoLast()));
}

TEST_F(LexApplyTest, TenBackupsKeptAndUndoWalksBack) {
    appSettings().setDomainGlossary(QStringLiteral("G"), QStringLiteral("t=0"));
    const LexFile f = hubWith({{QStringLiteral("G"), QStringLiteral("t"), QStringLiteral("1")}});
    // One apply more than the number of backups kept, so that the limit takes effect.
    for (int i = 1; i <= 11; ++i) {
        // Each apply starts from a different app text, so each backup holds that text.
        appSettings().setDomainGlossary(QStringLiteral("G"), QStringLiteral("t=v%1").arg(i));
        applyAll(f);
    }
    const QStringList backups = LexiconDb::instance()._backups();
    ASSERT_EQ(backups.size(), 10);
    // Names taken within one second get a counter and still sort in time order.
    QStringList sorted = backups;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, backups);
    EXPECT_EQ(text(QStringLiteral("G")), QStringLiteral("t=1"));
    EXPECT_TRUE(test::awaitTask(LexiconDb::instance().undoLast()));
    // Undo brings back the text from just before the last apply, not the result of the apply
    // before it.
    EXPECT_EQ(text(QStringLiteral("G")), QStringLiteral("t=v11"));
    EXPECT_FALSE(QFileInfo::exists(backups.last()));
    EXPECT_TRUE(test::awaitTask(LexiconDb::instance().undoLast()));
    EXPECT_EQ(text(QStringLiteral("G")), QStringLiteral("t=v10"));
    // Each of the two undos used up one of the ten.
    EXPECT_EQ(LexiconDb::instance().backupCount(), 8);
}

// The app already agrees with the lexicon, so the apply changes no text, yet it still saves a
// backup of all glossaries. Undoing it resets H as well, although the lexicon does not know H, and
// a later edit there is lost.
TEST_F(LexApplyTest, UndoOfAnEmptyApplyRestoresEveryGlossary) {
    appSettings().setDomainGlossary(QStringLiteral("G"), QStringLiteral("t=1"));
    appSettings().setDomainGlossary(QStringLiteral("H"), QStringLiteral("free text"));
    const LexFile f = hubWith({{QStringLiteral("G"), QStringLiteral("t"), QStringLiteral("1")}});
    applyAll(f);
    EXPECT_EQ(LexiconDb::instance().backupCount(), 1);
    appSettings().setDomainGlossary(QStringLiteral("H"), QStringLiteral("changed later"));
    EXPECT_TRUE(test::awaitTask(LexiconDb::instance().undoLast()));
    EXPECT_EQ(text(QStringLiteral("H")), QStringLiteral("free text"));
}

TEST_F(LexApplyTest, BackupThatDoesNotDecodeChangesNothing) {
    appSettings().setDomainGlossary(QStringLiteral("G"), QStringLiteral("t=0"));
    const LexFile f = hubWith({{QStringLiteral("G"), QStringLiteral("t"), QStringLiteral("1")}});
    applyAll(f);
    const QString backup = LexiconDb::instance()._backups().last();
    // The first two are broken JSON and an array in place of an object. The others parse but have
    // a number where text belongs. The third also carries a usable text "x=9" for G, which would
    // show up if restoring began before the whole backup was decoded.
    for (const QByteArray& bad : {QByteArray("{broken"), QByteArray("[1,2]"),
                                  QByteArray(R"({"meta":{"touched":[1]},"glossaries":{"G":"x=9"}})"),
                                  QByteArray(R"({"meta":{},"glossaries":{"G":7}})")}) {
        writeBytes(backup, bad);
        EXPECT_THROW(test::awaitTask(LexiconDb::instance().undoLast()), StateError) << bad.toStdString();
        EXPECT_EQ(text(QStringLiteral("G")), QStringLiteral("t=1"));
        // The backup stays after a failed undo, and the next round relies on that when it
        // overwrites the same file.
        EXPECT_TRUE(QFileInfo::exists(backup));
        EXPECT_FALSE(LexiconDb::instance().needsUpdate(f));
    }
}

TEST_F(LexApplyTest, ExportWritesOnlyWhatTheAppHasOtherwise) {
    appSettings().setDomainGlossary(QStringLiteral("G"), QStringLiteral("a=1\nb=2\nmine=3"));
    // Sets up one term of each kind: a is equal, b differs, c is missing in the app and mine is
    // missing in the lexicon. The export names just b, with the app's value 2, and mine.
    const LexFile f = hubWith({{QStringLiteral("G"), QStringLiteral("a"), QStringLiteral("1")},
                               {QStringLiteral("G"), QStringLiteral("b"), QStringLiteral("9")},
                               {QStringLiteral("G"), QStringLiteral("c"), QStringLiteral("4")}});
    const QString path = test::awaitTask(LexiconDb::instance().exportAppChanges(f));
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QStringLiteral("app_changes_lx_")));
    const QStringList lines = QString::fromUtf8(bytes(path)).split(QLatin1Char('\n'));
    // Guards the indexing below. Eight parts are expected, the last one empty because the file
    // ends with a line break.
    ASSERT_GE(lines.size(), 7);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("# LEXDB01 — App lines that differ from 용어집 lx (lx v20240101120000)  ")));
    EXPECT_EQ(lines.mid(1), (QStringList{QString(), QStringLiteral("# [G] Lines with different values 1 · App-only lines 1"),
                                         QStringLiteral("# -- Different values (app values) --"), QStringLiteral("b=2"),
                                         QStringLiteral("# -- App only --"), QStringLiteral("mine=3"), QString()}));

    // Now the app has no line of its own; that it lacks c does not count. A file is written all
    // the same, with the heading as its single line.
    appSettings().setDomainGlossary(QStringLiteral("G"), QStringLiteral("a=1\nb=9"));
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    const QString same = test::awaitTask(LexiconDb::instance().exportAppChanges(f));
    // Set back before the checks, so the rest of the test runs in English again.
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    // A second export gets a new name and leaves the first file alone.
    EXPECT_NE(same, path);
    const QString body = QString::fromUtf8(bytes(same));
    EXPECT_EQ(body.count(QLatin1Char('\n')), 1);
    EXPECT_TRUE(body.startsWith(QStringLiteral("# LEXDB01 — 용어집 lx (lx v20240101120000) 와 다른 앱의 줄  ")));
}

// Only lines with a term before "=" count: "=x" and "free" are dropped, while "b=" stays with an
// empty value. Both sides are trimmed, and the second line for a is ignored, so a keeps the value
// 1.
TEST_F(LexApplyTest, ParseKeepsTheFirstOccurrence) {
    const auto parsed = LexiconDb::_parse(QStringLiteral("=x\n a = 1 \na=2\nfree\n b=\n"));
    EXPECT_EQ(parsed, (QList<QPair<QString, QString>>{{QStringLiteral("a"), QStringLiteral("1")}, {QStringLiteral("b"), QString()}}));
}
