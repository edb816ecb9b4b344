/*
 * Kills a staged restore and its apply, then checks that the documents folder ends up wholly as
 * the backup had it or wholly as this device had it. The prepare step builds one state, archives
 * it, and writes a second state over it in which nearly everything reads "mine". The write step
 * stages the archive and applies it in the same process, reporting after each half. The verify
 * step runs the apply once more, then reads the restore_marker preference and holds files,
 * database and photo to whichever side that marker names.
 */
#include "support/kill_harness.h"

#include "platform/preferences.h"
#include "platform/standard_folders.h"
#include "services/backup/device_backup_service.h"
#include "services/backup/staged_restore_apply.h"
#include "support/await_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace zelvora::test::kill {
namespace {

constexpr int kRestoredFiles = 40;

QString restoreDocs() { return QDir::cleanPath(StandardFolders::documents()); }
QString restoreArchive() { return home() + QStringLiteral("/outside/picked.qrvbak"); }
QString restoreFile(int i) { return restoreDocs() + QStringLiteral("/Documents/f%1.txt").arg(i); }

// Returns void because gtest's ASSERT macros leave the function they stand in with a plain return.
// The QFile destructor closes the file, so the bytes are written out by the time the helper
// returns.
void restoreWriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QString restoreDb() { return restoreDocs() + QStringLiteral("/WS/db/tavir_scripture.sqlite"); }
QString restorePhoto() { return restoreDocs() + QStringLiteral("/chronology_photos/1700_hall.png"); }

// The rows of t, then the number of triggers: "<cannot open>" when the file is no database.
QStringList restoreDbState(const QString& path) {
    sqlite3* db = nullptr;
    QStringList out;
    // Opened read-only so that a missing database is reported and not created empty by the check
    // itself. SQLite can hand back a handle even when the open fails, so it is closed on that path
    // too.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return {QStringLiteral("<cannot open>")};
    }
    for (const char* sql : {"SELECT v FROM t ORDER BY rowid", "SELECT count(*) FROM sqlite_master WHERE type = 'trigger'"}) {
        sqlite3_stmt* st = nullptr;
        // A statement that does not prepare, for instance because table t is not there, adds
        // nothing; the list then comes out short and the comparison in verify fails.
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW) out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

// A workspace database with one of the program's own triggers, holding `value`.
void restoreMakeDb(const QString& value) {
    // Called twice by prepare, so the earlier file has to go first or CREATE TABLE would fail on
    // the existing t.
    QFile::remove(restoreDb());
    QDir().mkpath(QFileInfo(restoreDb()).path());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(restoreDb()).constData(), &db), SQLITE_OK);
    const QByteArray sql = "CREATE TABLE t (v TEXT); CREATE TABLE sync_seen (n INTEGER);"
                           "CREATE TRIGGER sync_insert_t AFTER INSERT ON t BEGIN INSERT INTO sync_seen VALUES (1); END;"
                           "INSERT INTO t VALUES ('" + value.toUtf8() + "');";
    ASSERT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// The marker text keeps a file that cannot be opened apart from one that is there but empty.
QByteArray restoreRead(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TEST(KilledWrite, StagedRestoreAndItsApplyAtTheNextStart) {
    Scenario s;
    s.name = QStringLiteral("staged_restore");
    s.prepare = [] {
        startApp();
        // Each file has its own text, f0.txt "backup 0" up to f39.txt "backup 39", so a restore
        // that mixed files up would show as well as one that lost some.
        for (int i = 0; i < kRestoredFiles; ++i) restoreWriteFile(restoreFile(i), QByteArray("backup ") + QByteArray::number(i));
        restoreMakeDb(QStringLiteral("backup"));
        restoreWriteFile(restorePhoto(), "photo from the backup");
        Preferences::instance().setString(QStringLiteral("restore_marker"), QStringLiteral("backup"));
        const std::optional<QString> made = test::awaitTask(DeviceBackupService::instance().create(), 60000);
        ASSERT_TRUE(made) << DeviceBackupService::instance().status().toStdString();
        QDir().mkpath(QFileInfo(restoreArchive()).path());
        ASSERT_TRUE(QFile::rename(*made, restoreArchive()));
        // From here on the device differs from the archive in every checked item. The photo is
        // removed, not rewritten, so the restore has to add a file as well as replace some.
        for (int i = 0; i < kRestoredFiles; ++i) restoreWriteFile(restoreFile(i), "mine");
        restoreMakeDb(QStringLiteral("mine"));
        QFile::remove(restorePhoto());
        Preferences::instance().setString(QStringLiteral("restore_marker"), QStringLiteral("mine"));
        // Set only after the archive was made; verify expects this value whether or not the backup
        // came back, so a restore must leave the device's own id alone.
        Preferences::instance().setString(QStringLiteral("sync_device_id"), QStringLiteral("this-device"));
        Preferences::instance().flush();
    };
    s.write = [] {
        startApp();
        const QString answer = test::awaitTask(DeviceBackupService::instance().stage(restoreArchive()), 60000);
        ASSERT_EQ(answer, QStringLiteral("ok"));
        // Once this step is reported the restore is a promise: a kill at a later moment must still
        // end in the backup's state.
        reportStep(QStringLiteral("staged"));
        // The next start, in the same child: the apply runs before anything else reads the files.
        ASSERT_TRUE(StagedRestoreApply::runAtStart());
        Preferences::instance().flush();
        reportStep(QStringLiteral("applied"));
    };
    s.verify = [](const Outcome& o) {
        // The start after the kill: it finishes what was staged whole, and drops what was not.
        StagedRestoreApply::runAtStart();
        startApp();
        Preferences& prefs = Preferences::instance();
        // A kill before "staged" was reported may end either way, so the marker is only required
        // to say "backup" after that step; the checks below then demand that everything else
        // agrees with it.
        const bool restored = prefs.getString(QStringLiteral("restore_marker")) == QStringLiteral("backup");
        if (o.completed || o.reported(QStringLiteral("staged"))) {
            EXPECT_TRUE(restored);
        }
        for (int i = 0; i < kRestoredFiles; ++i)
            EXPECT_EQ(restoreRead(restoreFile(i)), restored ? QByteArray("backup ") + QByteArray::number(i) : QByteArray("mine"))
                << i;
        // The database comes back without the triggers it carried; until then this device's stays.
        EXPECT_EQ(restoreDbState(restoreDb()), restored ? (QStringList{QStringLiteral("backup"), QStringLiteral("0")})
                                                        : (QStringList{QStringLiteral("mine"), QStringLiteral("1")}));
        EXPECT_EQ(restoreRead(restorePhoto()), restored ? QByteArray("photo from the backup") : QByteArray("<missing>"));
        EXPECT_EQ(prefs.getString(QStringLiteral("sync_device_id")), QStringLiteral("this-device"));
        // Neither working folder may remain, whichever way the restore went.
        EXPECT_FALSE(QFileInfo::exists(restoreDocs() + QStringLiteral("/_restore_pending")));
        EXPECT_FALSE(QFileInfo::exists(restoreDocs() + QStringLiteral("/_restore_refused")));
        EXPECT_FALSE(DeviceBackupService::instance().hasPending());
    };
    run(s);
}

} // namespace
} // namespace zelvora::test::kill
