#pragma once

#include "models/app_database.h"
#include "platform/preferences.h"
#include "services/research/hub/research_db_hub.h"
#include "services/workspace/database_workspace_service.h"
#include "support/temp_home.h"

#include <QDir>
#include <QStringList>
#include <QUuid>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>

namespace zelvora::test {

// Workspaces in fresh folders under the temporary home, each holding the given sub-folders;
// registered, with the first one active. `base` is the folder around them, for files elsewhere.
struct BoardWorkspaces {
    QString base;
    QStringList ids;
    QStringList roots;

    static BoardWorkspaces make(int count, std::initializer_list<const char*> subfolders) {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        BoardWorkspaces w;
        w.base = QDir(TempHome::current()->path()).filePath(QStringLiteral("board-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
        auto& service = DatabaseWorkspaceService::instance();
        service.initialize();
        for (int i = 0; i < count; ++i) {
            const QString root = w.base + QStringLiteral("/ws") + (i ? QString::number(i + 1) : QString());
            for (const char* sub : subfolders) EXPECT_TRUE(QDir().mkpath(root + QLatin1Char('/') + QLatin1String(sub)));
            EXPECT_TRUE(QDir().mkpath(root));
            w.ids.append(service.createWorkspace(QStringLiteral("W%1").arg(i + 1), root, false).id());
            w.roots.append(root);
        }
        w.use(0);
        return w;
    }
    void use(int i) const { DatabaseWorkspaceService::instance().activateWorkspace(ids.at(i)); }

    // Undoes make() for the tests that follow in the same process: with the folders under `base`
    // gone, a reading of the registry drops the workspaces, so none stays active to start the
    // research hub on its folder; the session database and the hub are let go too.
    static void leave(const QString& base) {
        setSessionDatabase(nullptr);
        if (!base.isEmpty()) QDir(base).removeRecursively();
        DatabaseWorkspaceService::instance().reloadRegistry();
        ResearchDbHub::instance().resetForTests();
    }
};

} // namespace zelvora::test
