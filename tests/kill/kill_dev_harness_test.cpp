#include "support/kill_harness.h"

#include "models/app_database.h"
#include "repositories/library_tree_repository.h"
#include "services/sync/dev_harness/dev_harness.h"
#include "support/await_task.h"

#include <QDir>
#include <QFile>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace zelvora::test::kill {
namespace {

using Json = DevHarness::Json;

QString harnessKillDir() {
    return QDir(home()).filePath(QStringLiteral("harness"));
}

void useHarnessKillDir() {
    QDir().mkpath(harnessKillDir());
    ::chmod(QFile::encodeName(harnessKillDir()).constData(), 0700);
    qputenv(DevHarness::kFolderVariable, QFile::encodeName(harnessKillDir()));
}

bool harnessKillFolder(const QString& title) {
    return !database().sql().query(QStringLiteral("SELECT id FROM library_nodes WHERE title_en = ?"), {title}).isEmpty();
}

// A batch that makes a folder and writes its progress and state files: after a kill the state
// file is whole or absent, and what it reports is in the library.
TEST(KilledWrite, HarnessBatch) {
    Scenario s;
    s.name = QStringLiteral("dev-harness-batch");
    s.hookedKills = 8;
    s.randomKills = 4;
    s.prepare = [] {
        openNewWorkspace(QStringLiteral("harness"));
        LibraryTreeRepository::instance().ensureInitialized();
        LibraryTreeRepository::instance().createFolder(LibraryTreeRepository::rootId, QStringLiteral("Marker"), QStringLiteral("Marker"));
        useHarnessKillDir();
    };
    s.write = [] {
        openWorkspaceTitled(QStringLiteral("harness"));
        useHarnessKillDir();
        ASSERT_TRUE(DevHarness::install());
        const Json command{{"magic", DevHarness::kMagic.toStdString()}, {"token", DevHarness::token().toStdString()}, {"id", 1},
                           {"ops", Json::array({Json{{"op", "addFolder"}, {"path", "Made"}}, Json{{"op", "state"}}})}};
        // The command comes whole, as the developer's tool writes it: a kill inside this write
        // would be the tool's half file, not one of the program's.
        const QString commandPath = DevHarness::commandPath(harnessKillDir());
        {
            QFile file(commandPath + QStringLiteral(".part"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray::fromStdString(command.dump()));
        }
        ASSERT_EQ(::rename(QFile::encodeName(commandPath + QStringLiteral(".part")).constData(), QFile::encodeName(commandPath).constData()), 0);
        awaitTask(DevHarness::poll({}, {}, {}), 60000);
        reportStep(QStringLiteral("batch"));
    };
    s.verify = [](const Outcome& o) {
        openWorkspaceTitled(QStringLiteral("harness"));
        useHarnessKillDir();
        ASSERT_TRUE(DevHarness::install());
        EXPECT_TRUE(harnessKillFolder(QStringLiteral("Marker")));
        QFile file(DevHarness::statePath(harnessKillDir()));
        if (o.completed || o.reported(QStringLiteral("batch"))) {
            ASSERT_TRUE(file.exists());
        }
        if (!file.exists()) return;
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const Json state = Json::parse(file.readAll().toStdString(), nullptr, false);
        ASSERT_FALSE(state.is_discarded()) << "a half-written state file";
        ASSERT_EQ(state["log"].size(), 2u);
        EXPECT_TRUE(harnessKillFolder(QStringLiteral("Made")));
    };
    run(s);
}

} // namespace
} // namespace zelvora::test::kill
