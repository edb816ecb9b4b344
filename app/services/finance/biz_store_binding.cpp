// Gives the finance store the workspace's folders and texts when the application library loads:
// the store sits below the workspace service and cannot call it itself.

#include "repositories/biz_repository.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/database_workspace_service.h"

#include <QDir>
#include <QFileInfo>

namespace zelvora {
namespace {

const QString kBizReceiptsFolder = QStringLiteral("receipts");

// "receipts/<name>": one plain name below the workspace's receipts folder.
QString bizReceiptNameIn(const QString& stored) {
    QString s = stored;
    s.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString prefix = kBizReceiptsFolder + QLatin1Char('/');
    if (!s.startsWith(prefix)) return {};
    const QString name = s.mid(prefix.size());
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String("..") || name == QLatin1String(".")) return {};
    return name;
}

QString bizResolveReceipt(const QString& stored) {
    auto& ws = DatabaseWorkspaceService::instance();
    if (!QDir::isAbsolutePath(stored)) {
        // Relative to the workspace, as entries keep their receipts; never to the working folder.
        const QString name = bizReceiptNameIn(stored);
        if (name.isEmpty() || !ws.activeWorkspace()) return stored;
        const QString local = QDir(ws.activeWorkspace()->rootPath()).filePath(kBizReceiptsFolder + QLatin1Char('/') + name);
        return QFileInfo(local).isFile() ? local : stored;
    }
    const QString found = ws.resolveWorkspaceFile(stored);
    if (!found.isEmpty() && QFileInfo(found).isFile()) return found;
    // Receipts that came from another device lie in this workspace's receipts folder under the
    // same name, whatever folder the other device stored them in.
    if (ws.activeWorkspace()) {
        QString name = stored;
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
        if (!name.isEmpty() && name != QLatin1String("..") && name != QLatin1String(".")) {
            const QString local = QDir(ws.activeWorkspace()->rootPath()).filePath(kBizReceiptsFolder + QLatin1Char('/') + name);
            if (QFileInfo(local).isFile()) return local;
        }
    }
    return found;
}

QString bizStoredReceipt(const QString& path) {
    const auto ws = DatabaseWorkspaceService::instance().activeWorkspace();
    if (!ws || !QDir::isAbsolutePath(path)) return path;
    const QString folder = QDir::cleanPath(QDir(ws->rootPath()).filePath(kBizReceiptsFolder));
    const QFileInfo file(path);
    if (QDir::cleanPath(file.absolutePath()) != folder) return path;
    return kBizReceiptsFolder + QLatin1Char('/') + file.fileName();
}

[[maybe_unused]] const bool bizStoreBound = (BizRepository::setWorkspaceFiles({
                                                 [](const QString& name) {
                                                     return DatabaseWorkspaceService::instance().ensureActiveStorageDirectory(name);
                                                 },
                                                 &bizResolveReceipt,
                                                 [](const QString& key, const QString& path) {
                                                     return L10nService::instance().t(key, {{QStringLiteral("path"), path}});
                                                 },
                                                 &bizStoredReceipt,
                                             }),
                                             true);

} // namespace
} // namespace zelvora
