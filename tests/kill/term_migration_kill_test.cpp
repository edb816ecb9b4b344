/*
 * Kills a process during the term migration of a standalone research database, then reopens the
 * file and counts titles in the old and the new wording. The migration's own marker row decides
 * which count must be 4000 and which 0. The file is opened directly, without starting the app.
 */
#include "support/kill_harness.h"

#include "db/database.h"
#include "services/workspace/spirit_fix_db.h"

#include <QDir>
#include <gtest/gtest.h>

namespace zelvora::test::kill {
namespace {

QString researchFile() { return QDir(home()).filePath(QStringLiteral("research/term.qrvr")); }

constexpr int kTermRows = 4000;

// The one-time term migration of a research file: one transaction, so the file is afterwards
// either migrated whole with its marker or exactly as it was.
TEST(KilledWrite, TermMigrationOfAResearchFile) {
    Scenario s;
    s.name = QStringLiteral("term-migration");
    s.prepare = [] {
        QDir().mkpath(QDir(home()).filePath(QStringLiteral("research")));
        OpenOptions o;
        o.wal = false;
        auto db = Database::openFile(researchFile(), o);
        db->execScript(QStringLiteral("CREATE TABLE db_info (k TEXT PRIMARY KEY, v TEXT);"
                                      "INSERT INTO db_info VALUES ('killMarker', 'kept');"
                                      "CREATE TABLE rs_event (id INTEGER PRIMARY KEY, title TEXT, body TEXT);"));
        db->transaction([&] {
            for (int i = 0; i < kTermRows; ++i)
                db->exec(QStringLiteral("INSERT INTO rs_event (title, body) VALUES (?, ?)"),
                         {QStringLiteral("영적 여정 %1").arg(i), QString(200, QChar(0xAC00 + i % 100))});
        });
        // Closed here so that prepare's connection is gone before spiritFixFile opens the file.
        db->close();
    };
    s.write = [] {
        spiritFixFile(researchFile());
        reportStep(QStringLiteral("migrated"));
    };
    s.verify = [](const Outcome& o) {
        OpenOptions opts;
        opts.wal = false;
        auto db = Database::openFile(researchFile(), opts);
        // Reading the file makes SQLite undo whatever an interrupted transaction left, so the
        // checks from here on see the last committed state.
        EXPECT_EQ(db->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT v FROM db_info WHERE k = 'killMarker'")).toString(),
                  QStringLiteral("kept"));
        const bool marked = db->queryOne(QStringLiteral("SELECT v FROM db_info WHERE k = 'spirit1012'")).has_value();
        const qint64 fixed = db->scalar(QStringLiteral("SELECT count(*) FROM rs_event WHERE title LIKE '정신적 여정%'")).toLongLong();
        const qint64 old = db->scalar(QStringLiteral("SELECT count(*) FROM rs_event WHERE title LIKE '영적 여정%'")).toLongLong();
        // The two prefixes exclude each other, so a sum of 4000 means that no row was lost and no
        // title ended up in some third wording.
        EXPECT_EQ(fixed + old, kTermRows);
        // Ties the rows to the marker: 1500 titles changed would fail with the marker or without
        // it, and so would a marker with no title changed.
        EXPECT_EQ(fixed, marked ? kTermRows : 0) << "a half-migrated file";
        if (o.reported(QStringLiteral("migrated")) || o.completed) {
            EXPECT_TRUE(marked);
        }
        db->close();
    };
    run(s);
}

} // namespace
} // namespace zelvora::test::kill
