#include "kill/kill_harness.h"

#include "platform/preferences.h"
#include "platform/standard_folders.h"
#include "services/backup/device_backup_service.h"
#include "services/backup/staged_restore_apply.h"
#include "support/await_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace zelvora::test::kill {
namespace {

constexpr int kRestoredFiles = 40;

QString restoreDocs() { return QDir::cleanPath(StandardFolders::documents()); }
QString restoreArchive() { return home() + QStringLiteral("/outside/picked.qrvbak"); }
QString restoreFile(int i) { return restoreDocs() + QStringLiteral("/Documents/f%1.txt").arg(i); }

void restoreWriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray restoreRead(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TEST(KilledWrite, StagedRestoreAndItsApplyAtTheNextStart) {
    Scenario s;
    s.name = QStringLiteral("staged_restore");
    s.prepare = [] {
        startApp();
        for (int i = 0; i < kRestoredFiles; ++i) restoreWriteFile(restoreFile(i), QByteArray("backup ") + QByteArray::number(i));
        Preferences::instance().setString(QStringLiteral("restore_marker"), QStringLiteral("backup"));
        const std::optional<QString> made = test::awaitTask(DeviceBackupService::instance().create(), 60000);
        ASSERT_TRUE(made) << DeviceBackupService::instance().status().toStdString();
        QDir().mkpath(QFileInfo(restoreArchive()).path());
        ASSERT_TRUE(QFile::rename(*made, restoreArchive()));
        for (int i = 0; i < kRestoredFiles; ++i) restoreWriteFile(restoreFile(i), "mine");
        Preferences::instance().setString(QStringLiteral("restore_marker"), QStringLiteral("mine"));
        Preferences::instance().setString(QStringLiteral("sync_device_id"), QStringLiteral("this-device"));
        Preferences::instance().flush();
    };
    s.write = [] {
        startApp();
        const QString answer = test::awaitTask(DeviceBackupService::instance().stage(restoreArchive()), 60000);
        ASSERT_EQ(answer, QStringLiteral("ok"));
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
        const bool restored = prefs.getString(QStringLiteral("restore_marker")) == QStringLiteral("backup");
        if (o.completed || o.reported(QStringLiteral("staged"))) {
            EXPECT_TRUE(restored);
        }
        for (int i = 0; i < kRestoredFiles; ++i)
            EXPECT_EQ(restoreRead(restoreFile(i)), restored ? QByteArray("backup ") + QByteArray::number(i) : QByteArray("mine"))
                << i;
        EXPECT_EQ(prefs.getString(QStringLiteral("sync_device_id")), QStringLiteral("this-device"));
        EXPECT_FALSE(QFileInfo::exists(restoreDocs() + QStringLiteral("/_restore_pending")));
        EXPECT_FALSE(DeviceBackupService::instance().hasPending());
    };
    run(s);
}

} // namespace
} // namespace zelvora::test::kill
