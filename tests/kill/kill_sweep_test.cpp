/*
 * Kills a glossary sweep that replaces one spelling with another across the paragraphs of a
 * workspace. The prepare step fills a book with the old spelling and records the change in a
 * lexicon file; the write step applies what is pending. The verify step accepts any split between
 * old and new after a kill, but then undoes the sweep and demands the original text everywhere.
 */
#include "support/kill_harness.h"

#include "glossary/lexicon/lexicon_fixture.h"
#include "repositories/scripture_repository.h"
#include "services/glossary/glossary_sweep.h"
#include "services/workspace/database_workspace_service.h"
#include "platform/standard_folders.h"

#include <QDir>
#include <gtest/gtest.h>

namespace zelvora::test::kill {
namespace {

using json = nlohmann::ordered_json;

constexpr int kSweepParagraphs = 120;
// The new spelling is the old one without its last syllable, so a bare search for the new one
// would match the old one too. The counting queries below include the following word, which keeps
// the two apart.
const QString kSweepOld = QStringLiteral("솔바르드");
const QString kSweepNew = QStringLiteral("솔바르");

QString sweepLexicon() {
    return home() + QStringLiteral("/lexicon/sweep.qrvl");
}

qint64 sweepCount(const QString& sql) {
    return database().sql().scalar(sql).toLongLong();
}

qint64 sweptParagraphs() {
    return sweepCount(QStringLiteral("SELECT COUNT(*) FROM paragraphs WHERE body_ko LIKE '%솔바르 왔다%'"));
}

qint64 untouchedParagraphs() {
    return sweepCount(QStringLiteral("SELECT COUNT(*) FROM paragraphs WHERE body_ko LIKE '%솔바르드 왔다%'"));
}

// Reads the lexicon from disk on each call and falls back to an empty LexFile when there is
// nothing to read.
LexFile sweepFile() {
    return LexiconDb::_read(sweepLexicon()).value_or(LexFile{});
}

TEST(KilledWrite, GlossarySweep) {
    Scenario s;
    s.name = QStringLiteral("glossary_sweep");
    s.prepare = [] {
        startApp();
        auto& ws = DatabaseWorkspaceService::instance();
        const QString folder = QDir(StandardFolders::documents()).filePath(QStringLiteral("sweep"));
        QDir().mkpath(folder);
        ws.openWorkspace(ws.createWorkspace(QStringLiteral("sweep"), folder, false).id());
        auto& repo = ScriptureRepository::instance();
        const qint64 book = repo.addBook(QStringLiteral("sw"), QStringLiteral("solvard"), QStringLiteral("Sweep"), QStringLiteral("쓸기"));
        for (int i = 0; i < kSweepParagraphs; ++i)
            repo.addParagraph(QStringLiteral("Solvard came %1").arg(i), kSweepOld + QStringLiteral(" 왔다 %1").arg(i), book,
                              std::nullopt, QString::number(i + 1), i);
        QDir().mkpath(home() + QStringLiteral("/lexicon"));
        lextest::makeLex(sweepLexicon(), lextest::ident(QStringLiteral("sweep"), QStringLiteral("1")));
        auto db = Database::openFile(sweepLexicon(), OpenOptions{.wal = false});
        // This history row is the only place where prepare names the new spelling, so it is where
        // the pending sweep gets it from.
        db->exec(QStringLiteral("INSERT INTO lx_history (glossary, term, op, old_value, new_value, at) "
                                "VALUES ('G', ?, 'edit', ?, ?, '2026-11-01T00:00:00')"),
                 {kSweepOld, kSweepOld, kSweepNew});
        db->close();
    };
    s.write = [] {
        openWorkspaceTitled(QStringLiteral("sweep"));
        const SweepResult r = test::awaitTask(sweepApply(sweepFile(), sweepPending(sweepFile())), 60000);
        ASSERT_EQ(r.lib, kSweepParagraphs);
        reportStep(QStringLiteral("swept"));
    };
    s.verify = [](const Outcome& o) {
        openWorkspaceTitled(QStringLiteral("sweep"));
        const qint64 swept = sweptParagraphs();
        // No paragraph may be lost or garbled: after a kill 50 swept and 70 untouched is fine,
        // while 50 and 69 means one reads as neither spelling.
        EXPECT_EQ(swept + untouchedParagraphs(), kSweepParagraphs);
        if (o.completed || o.reported(QStringLiteral("swept"))) {
            EXPECT_EQ(swept, kSweepParagraphs);
        }
        // Whatever a kill left changed is in the undo file, written before the first change.
        const int undone = test::awaitTask(sweepUndoLast(sweepFile()), 60000);
        // At least, not exactly: the undo file is written ahead of the changes, so after a kill it
        // can list paragraphs the sweep never reached.
        EXPECT_GE(undone, swept);
        EXPECT_EQ(untouchedParagraphs(), kSweepParagraphs);
        // A retired undo file is named "<name>.json.undone", which the leftover check takes for a
        // save's temporary "<name>.json.XXXXXX": it is checked here and then cleared away.
        const QDir sweeps(home() + QStringLiteral("/lexicon/_sweep"));
        for (const QString& name : sweeps.entryList({QStringLiteral("*.json.undone")}, QDir::Files)) {
            EXPECT_TRUE(json::accept(lextest::bytes(sweeps.filePath(name)).toStdString())) << name.toStdString();
            QFile::remove(sweeps.filePath(name));
        }
        // The undo must have retired its file, so none with the plain .json ending is left to be
        // undone again.
        EXPECT_TRUE(sweeps.entryList({QStringLiteral("*.json")}, QDir::Files).isEmpty());
    };
    s.hookedKills = 8;
    s.randomKills = 2;
    run(s);
}

} // namespace
} // namespace zelvora::test::kill
