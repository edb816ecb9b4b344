/*
 * Restores a picked lexicon file over the one inside the app, with a kill on the way, and checks
 * that the in-app path holds the old database or the full new one. Version and marker tell the two
 * apart: 1 and "kept" before, 2 and "restored" after. Verify looks at leftover files first, then
 * reads the databases with the sqlite3 command line tool, and at the end starts the lexicon
 * service again and repeats the restore.
 */
#include "support/kill_harness.h"

#include "glossary/lexicon/lexicon_fixture.h"
#include "services/glossary/lexicon/lexicon_db.h"
#include "support/await_task.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <gtest/gtest.h>

namespace zelvora::test::kill {
namespace {

// Each of these entries gets a 200-character value, so the picked file carries 400,000 characters
// of values. The marker comes on top, which makes 2001 rows.
constexpr int kPickedEntries = 2000;

QString restoreBase() {
    return home() + QStringLiteral("/restore");
}

QString restoreInApp() {
    return restoreBase() + QStringLiteral("/lexicon_db/R_Glossary.qrvl");
}

QString restorePicked() {
    return home() + QStringLiteral("/outside/picked.qrvl");
}

// Reads in a separate process, outside the app's own connections. Only standard output is
// returned, so a tool that cannot start gives an empty text, which fails the comparisons in
// verify.
QString restoreCli(const QString& path, const QString& sql) {
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {path, sql});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

TEST(KilledWrite, LexiconRestore) {
    Scenario s;
    s.name = QStringLiteral("lex_restore");
    s.prepare = [] {
        startApp();
        lextest::makeLex(restoreInApp(), lextest::ident(QStringLiteral("uuid-r"), QStringLiteral("1")),
                         {{QStringLiteral("G"), QStringLiteral("marker"), QStringLiteral("kept")}});
        std::vector<lextest::Entry> entries;
        for (int i = 0; i < kPickedEntries; ++i)
            entries.push_back({QStringLiteral("G"), QStringLiteral("term %1").arg(i), QString(200, QLatin1Char('v'))});
        entries.push_back({QStringLiteral("G"), QStringLiteral("marker"), QStringLiteral("restored")});
        lextest::makeLex(restorePicked(), lextest::ident(QStringLiteral("uuid-r"), QStringLiteral("2")), entries);
    };
    s.write = [] {
        startApp();
        test::awaitTask(LexiconDb::instance().init(restoreBase()), 30000);
        const std::optional<QString> error = test::awaitTask(LexiconDb::instance().restoreFromExternal(restorePicked()), 60000);
        ASSERT_FALSE(error) << error->toStdString();
        reportStep(QStringLiteral("restored"));
    };
    s.verify = [](const Outcome& o) {
        // A part is moved into place whole; nothing is ever written beside a part.
        QDirIterator left(restoreBase(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (left.hasNext()) {
            const QString name = left.next();
            EXPECT_FALSE(name.endsWith(QLatin1String(".part.part"))) << name.toStdString();
        }
        startApp();
        // The in-app database is the old one or the whole restored one, never a torn or empty file.
        EXPECT_EQ(restoreCli(restoreInApp(), QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
        const QString version = restoreCli(restoreInApp(), QStringLiteral("SELECT v FROM db_info WHERE k = 'version'"));
        const QString marker = restoreCli(restoreInApp(), QStringLiteral("SELECT value FROM lx_entry WHERE term = 'marker'"));
        if (o.completed || o.reported(QStringLiteral("restored"))) {
            EXPECT_EQ(version, QStringLiteral("2"));
        }
        // The version found picks the checks, since a kill after the swap but before the report
        // may leave either file. Anything other than 2 must be exactly 1, so an unreadable
        // database fails too.
        if (version == QLatin1String("2")) {
            EXPECT_EQ(marker, QStringLiteral("restored"));
            EXPECT_EQ(restoreCli(restoreInApp(), QStringLiteral("SELECT COUNT(*) FROM lx_entry")), QString::number(kPickedEntries + 1));
        } else {
            EXPECT_EQ(version, QStringLiteral("1"));
            EXPECT_EQ(marker, QStringLiteral("kept"));
        }
        const QString safety = restoreBase() + QStringLiteral("/lexicon_db/_bak_restore/R_Glossary.qrvl.1");
        // A kill can come before this file exists, so its absence passes; once it has this name it
        // must be a sound database.
        if (QFileInfo::exists(safety)) {
            EXPECT_EQ(restoreCli(safety, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
        }
        // A new start finds the database and can restore again.
        test::awaitTask(LexiconDb::instance().init(restoreBase()), 30000);
        EXPECT_TRUE(LexiconDb::instance().restoreTargetFor(restorePicked(), nullptr));
        EXPECT_FALSE(test::awaitTask(LexiconDb::instance().restoreFromExternal(restorePicked()), 60000));
        EXPECT_EQ(restoreCli(restoreInApp(), QStringLiteral("SELECT value FROM lx_entry WHERE term = 'marker'")), QStringLiteral("restored"));
        // What a killed write left half made is gone once the same files were written again.
        QDirIterator it(restoreBase() + QStringLiteral("/lexicon_db"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString name = it.next();
            EXPECT_FALSE(name.contains(QLatin1String(".part"))) << name.toStdString();
        }
    };
    run(s);
}

} // namespace
} // namespace zelvora::test::kill
