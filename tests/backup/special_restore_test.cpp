/*
 * Runs SpecialBackupService::restore on a small database file and checks what the workspace
 * registry and the documents folder hold afterwards. Before each test the fixture clears the
 * documents folder, rereads the registry and writes a new source database with one book, so
 * nothing restored by one test decides the next. A good restore gives an id that is also the
 * active workspace, a source that does not exist gives an empty result, and a taken folder name or
 * an unreadable source throws.
 */
#include "models/app_database.h"
#include "platform/preferences.h"
#include "services/workspace/database_workspace_service.h"
#include "services/settings/l10n_service.h"
#include "services/backup/special_backup_service.h"
#include "support/await_task.h"
#include "support/sqlite_file.h"
#include "support/temp_home.h"
#include "util/state_error.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {
namespace {

class SpecialRestore : public ::testing::Test {
  protected:
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        L10nService::instance().ensureLoaded();
        DatabaseWorkspaceService::instance().initialize();
        docs = QDir::cleanPath(TempHome::current()->documents());
        // What an earlier test restored goes, and with its folder its workspace from the registry.
        QDir(docs).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(docs));
        // Has to follow the removal: reread earlier, the registry could still find the old
        // workspace folder on the disk.
        DatabaseWorkspaceService::instance().reloadRegistry();
        source = QDir(TempHome::current()->path()).filePath(QStringLiteral("source.sqlite"));
        QFile::remove(source);
        auto db = AppDatabase::openForPath(source);
        db->sql().exec(QStringLiteral("INSERT INTO books (code, title_en, title_ko) VALUES ('okeb', 'Okeb', '오케브')"));
        // Closed here because restore() takes the file by its path, and one test overwrites it.
        db->sql().close();
    }

    static QStringList titles() {
        QStringList out;
        for (const DatabaseWorkspace& ws : DatabaseWorkspaceService::instance().workspaces()) out << ws.title();
        return out;
    }

    QString docs;
    QString source;
};

TEST_F(SpecialRestore, ADatabaseBecomesTheActiveWorkspace) {
    const auto id = awaitTask(SpecialBackupService::instance().restore(source, QStringLiteral("시드"), docs));
    ASSERT_TRUE(id.has_value());
    auto& ws = DatabaseWorkspaceService::instance();
    // id is known to hold a value by now, so two empty ids cannot pass as equal.
    EXPECT_EQ(ws.activeWorkspaceId(), id);
    EXPECT_EQ(ws.activeWorkspace()->title(), QStringLiteral("시드"));
    EXPECT_TRUE(QDir(QDir(docs).filePath(QStringLiteral("시드"))).exists());
    const auto books = sessionDatabase()->getAllBooks();
    ASSERT_EQ(books.size(), 1);
    EXPECT_EQ(books.first().code, QStringLiteral("okeb"));
}

TEST_F(SpecialRestore, AMissingSourceMakesNoWorkspace) {
    const QStringList before = titles();
    const auto id = awaitTask(SpecialBackupService::instance().restore(source + QStringLiteral(".gone"),
                                                                       QStringLiteral("시드"), docs));
    EXPECT_FALSE(id.has_value());
    EXPECT_EQ(titles(), before);
    EXPECT_FALSE(QDir(QDir(docs).filePath(QStringLiteral("시드"))).exists());
}

TEST_F(SpecialRestore, AnExistingFolderIsAStateError) {
    // An empty folder is enough: the name is taken even with no database inside.
    ASSERT_TRUE(QDir(docs).mkpath(QStringLiteral("시드")));
    EXPECT_THROW(awaitTask(SpecialBackupService::instance().restore(source, QStringLiteral("시드"), docs)), StateError);
}

TEST_F(SpecialRestore, ACopyThatFailsTakesItsFolderAway) {
    // The file still exists, so this is not the case of the missing source; 8192 bytes of 'x'
    // carry no SQLite header and cannot be read as a database.
    QFile junk(source);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly | QIODevice::Truncate));
    junk.write(QByteArray(8192, 'x'));
    junk.close();
    const auto before = DatabaseWorkspaceService::instance().activeWorkspaceId();
    EXPECT_THROW(awaitTask(SpecialBackupService::instance().restore(source, QStringLiteral("시드"), docs)),
                 std::runtime_error);
    EXPECT_FALSE(QDir(QDir(docs).filePath(QStringLiteral("시드"))).exists());
    EXPECT_FALSE(titles().contains(QStringLiteral("시드")));
    EXPECT_EQ(DatabaseWorkspaceService::instance().activeWorkspaceId(), before);
}

} // namespace
} // namespace zelvora::test
