#include "services/backup/special_backup_service.h"

#include "services/workspace/database_workspace_service.h"
#include "services/backup/device_backup_snapshot.h"
#include "util/debug_log.h"
#include "util/kill_point.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <stdexcept>

namespace zelvora {

SpecialBackupService& SpecialBackupService::instance() {
    static SpecialBackupService* service = new SpecialBackupService;
    return *service;
}

QString SpecialBackupService::snapshotDb(const QString& sourcePath, const QString& destinationPath) {
    return snapshotDatabase(sourcePath, destinationPath);
}

QCoro::Task<std::optional<QString>> SpecialBackupService::restore(QString sourcePath, QString title,
                                                                   QString parentFolder) {
    if (!QFileInfo(sourcePath).isFile()) co_return std::nullopt;
    auto& workspaces = DatabaseWorkspaceService::instance();
    // Until the copy is whole the new folder is marked, so a killed restore leaves no empty
    // workspace behind. A folder that already exists is never marked: the create refuses it.
    const QString planned = workspaces.plannedWorkspaceFolder(parentFolder, title);
    if (!planned.isEmpty() && !QFileInfo::exists(planned)) workspaces.markUnfinishedFolder(planned);
    DatabaseWorkspace ws;
    try {
        ws = workspaces.createWorkspaceInParentFolder(parentFolder, title, false);
    } catch (...) {
        workspaces.clearUnfinishedFolder();
        throw;
    }
    if (ws.rootPath() != planned) workspaces.markUnfinishedFolder(ws.rootPath());
    const QString target = ws.databaseFilePath();
    QDir().mkpath(QFileInfo(target).absolutePath());
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(target + suffix);

    // Named, not a temporary of the co_await: g++ 12 may destroy such temporaries twice.
    QFuture<QString> copy = QtConcurrent::run([sourcePath, target] { return snapshotDb(sourcePath, target); });
    const QString answer = co_await copy;
    if (answer != QLatin1String("ok")) {
        // The folder is the one just made for this copy; nothing of the user's is in it.
        QDir(ws.rootPath()).removeRecursively();
        workspaces.clearUnfinishedFolder();
        workspaces.reloadRegistry();
        debugLog("SEED", QStringLiteral("restore copy failed: ") + answer);
        throw std::runtime_error(answer.toStdString());
    }
    killPoint("restore.copied");
    workspaces.clearUnfinishedFolder();
    workspaces.openWorkspace(ws.id());
    workspaces.activateWorkspace(ws.id());
    emit changed();
    co_return ws.id();
}

} // namespace zelvora
