/*
 * Shares by opening a folder or filling the clipboard, and returns a future that is already
 * finished. The first non-empty path decides the folder; later paths are not looked at, and the
 * text is used only when there is no such path.
 */
#include "plugins/desktop_share_sheet_plugin.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QDir>
#include <QFileInfo>
#include <QPromise>

namespace zelvora::host {

DesktopShareSheetPlugin::DesktopShareSheetPlugin(Opener opener) : _open(std::move(opener)) {
    if (!_open) _open = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

QFuture<ShareResult> DesktopShareSheetPlugin::share(const ShareRequest& request) {
    QPromise<ShareResult> promise;
    QFuture<ShareResult> future = promise.future();
    promise.start();
    // Returned with its default values when there is nothing to share, no clipboard, no such
    // folder, or the opener reports failure.
    ShareResult result;
    QString folder;
    for (const QString& path : request.paths) {
        if (path.isEmpty()) continue;
        const QFileInfo info(path);
        // A directory is opened itself, a file by its parent: /a/b.txt gives /a.
        folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
        break;
    }
    if (folder.isEmpty() && !request.text.trimmed().isEmpty()) {
        // No files to show: the text goes to the clipboard, from where the user pastes it on.
        if (QClipboard* clipboard = QGuiApplication::clipboard()) {
            clipboard->setText(request.text);
            result.status = ShareStatus::Success;
            result.raw = QStringLiteral("clipboard");
        }
    } else if (!folder.isEmpty() && QFileInfo(folder).isDir() && _open(QUrl::fromLocalFile(folder))) {
        result.status = ShareStatus::Success;
        result.raw = QDir::toNativeSeparators(folder);
    }
    promise.addResult(result);
    promise.finish();
    return future;
}

} // namespace zelvora::host
