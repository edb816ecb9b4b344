#pragma once

#include "services/workspace/database_workspace_service.h"
#include "shell/ui_common/await_helpers.h"

#include <QDir>
#include <QList>

namespace zelvora::test {

// The workspace service lives for the process, so workspaces a test made stay registered and one
// of them open for every later test. Without their folders they are registered no more and none
// is open, as at a start.
inline void forgetWorkspaces(const QList<DatabaseWorkspace>& made) {
    for (const DatabaseWorkspace& ws : made)
        if (!ws.id().isEmpty() && !ws.rootPath().isEmpty()) QDir(ws.rootPath()).removeRecursively();
    DatabaseWorkspaceService::instance().reloadRegistry();
    drainEvents();
}

} // namespace zelvora::test
