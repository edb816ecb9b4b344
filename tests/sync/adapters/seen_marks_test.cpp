/*
 * Checks a commit that runs its work at synchronous level 1, and the writing of seen marks in
 * bulk. The fixture opens a fresh database in a temporary home, and the level is read through the
 * same connection that does the work, because SQLite keeps this setting per connection. Both calls
 * must leave the level as they found it.
 */
#include "services/sync/adapters/seen_marks.h"

#include "support/await_task.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace zelvora::test {
namespace {

class SeenMarks : public ::testing::Test {
  protected:
    TempHome home;
    std::shared_ptr<AppDatabase> db = AppDatabase::openForPath(home.path() + QStringLiteral("/db/tavir_scripture.sqlite"));

    void SetUp() override {
        db->sql().exec(QStringLiteral("CREATE TABLE IF NOT EXISTS kqz_seen (id TEXT PRIMARY KEY, edited_at TEXT NOT NULL)"));
    }
    int level() { return db->sql().scalar(QStringLiteral("PRAGMA synchronous")).toInt(); }
    qint64 count() { return db->sql().scalar(QStringLiteral("SELECT COUNT(*) FROM kqz_seen")).toLongLong(); }
};

// Whatever level the connection had, it has it again after the commit, also when the work fails.
TEST_F(SeenMarks, QuickCommitPutsTheSyncLevelBack) {
    ASSERT_EQ(db->sql().scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    // In SQLite 1, 2 and 3 are NORMAL, FULL and EXTRA; in WAL mode NORMAL does without the disk
    // sync at each commit, hence the check of the journal mode above.
    for (const int start : {1, 2, 3}) {
        db->sql().exec(QStringLiteral("PRAGMA synchronous = %1").arg(start));
        int inside = -1;
        commitWithoutDiskWait(db->sql(), [&] {
            inside = level();
            db->sql().exec(QStringLiteral("INSERT INTO kqz_seen VALUES (?, 'x')"), {QString::number(start)});
        });
        EXPECT_EQ(inside, 1) << start;
        EXPECT_EQ(level(), start);
        // The exception reaches the caller and the insert is rolled back: after three rounds the
        // count is 3, without the row 'lost'.
        EXPECT_THROW(commitWithoutDiskWait(db->sql(),
                                           [&] {
                                               db->sql().exec(QStringLiteral("INSERT INTO kqz_seen VALUES ('lost', 'x')"));
                                               throw std::runtime_error("stop");
                                           }),
                     std::runtime_error);
        EXPECT_EQ(level(), start);
    }
    EXPECT_EQ(count(), 3);
}

// Inside a caller's transaction the level cannot change: the work joins it and leaves it open.
TEST_F(SeenMarks, QuickCommitInsideATransactionJoinsIt) {
    const int before = level();
    db->sql().transaction([&] {
        commitWithoutDiskWait(db->sql(), [&] { db->sql().exec(QStringLiteral("INSERT INTO kqz_seen VALUES ('a', 'x')")); });
        EXPECT_EQ(level(), before);
        db->sql().exec(QStringLiteral("INSERT INTO kqz_seen VALUES ('b', 'x')"));
    });
    EXPECT_EQ(count(), 2);
}

TEST_F(SeenMarks, EveryMarkIsWrittenAndTheLevelKept) {
    const int before = level();
    // The mark appended last repeats gl|0, so n + 1 marks hold max(n, 1) different ids: 500 gives
    // 501 marks and 500 rows. The later entry for an id must win.
    for (const int n : {0, 1, 500, 501, 1234}) {
        db->sql().exec(QStringLiteral("DELETE FROM kqz_seen"));
        QList<QPair<QString, QString>> marks;
        for (int i = 0; i < n; ++i) marks.append({QStringLiteral("gl|%1").arg(i), QStringLiteral("t%1").arg(i)});
        marks.append({QStringLiteral("gl|0"), QStringLiteral("later")});
        awaitTask(writeSeenMarks(db, marks));
        EXPECT_EQ(count(), std::max(n, 1)) << n;
        EXPECT_EQ(db->sql().scalar(QStringLiteral("SELECT edited_at FROM kqz_seen WHERE id = 'gl|0'")).toString(), QStringLiteral("later"))
            << n;
        EXPECT_EQ(level(), before) << n;
    }
}

} // namespace
} // namespace zelvora::test
