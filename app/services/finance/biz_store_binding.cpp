// Gives the finance store the workspace's folders and texts when the application library loads:
// the store sits below the workspace service and cannot call it itself.

#include "repositories/biz_repository.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/database_workspace_service.h"

#include <QDir>
#include <QFileInfo>

namespace zelvora {
namespace {

QString bizResolveReceipt(const QString& stored) {
    auto& ws = DatabaseWorkspaceService::instance();
    const QString found = ws.resolveWorkspaceFile(stored);
    if (!found.isEmpty() && QFileInfo(found).isFile()) return found;
    // Receipts that came from another device lie in this workspace's receipts folder under the
    // same name, whatever folder the other device stored them in.
    if (ws.activeWorkspace()) {
        QString name = stored;
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
        if (!name.isEmpty() && name != QLatin1String("..") && name != QLatin1String(".")) {
            const QString local = QDir(ws.activeWorkspace()->rootPath()).filePath(QStringLiteral("receipts/") + name);
            if (QFileInfo(local).isFile()) return local;
        }
    }
    return found;
}

[[maybe_unused]] const bool bizStoreBound = (BizRepository::setWorkspaceFiles({
                                                 [](const QString& name) {
                                                     return DatabaseWorkspaceService::instance().ensureActiveStorageDirectory(name);
                                                 },
                                                 &bizResolveReceipt,
                                                 [](const QString& key, const QString& path) {
                                                     return L10nService::instance().t(key, {{QStringLiteral("path"), path}});
                                                 },
                                             }),
                                             true);

} // namespace
} // namespace zelvora
