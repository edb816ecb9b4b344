/*
 * Turns a book's stored attachment path into one that exists on disk, and shows a path's folder
 * through a replaceable opener function.
 */
#include "services/library/book_actions.h"

#include "services/workspace/database_workspace_service.h"
#include "services/settings/l10n_service.h"
#include "util/state_error.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace zelvora {

std::optional<QString> BookActions::realPath(const Book& book) {
    const QString stored = book.pdfPath.value_or(QString()).trimmed();
    if (stored.isEmpty()) return std::nullopt;
    const QString resolved = DatabaseWorkspaceService::instance().resolveWorkspaceFile(stored);
    if (resolved.isEmpty()) return std::nullopt;
    const QFileInfo info(resolved);
    // A dangling symbolic link counts as not existing, so the second test is what keeps it.
    if (!info.exists() && !info.isSymLink()) return std::nullopt;
    return resolved;
}

BookActions::FolderOpener& BookActions::folderOpener() {
    static FolderOpener opener = [](const QString& folder) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    };
    return opener;
}

void BookActions::reveal(const QString& path) {
    const QFileInfo info(path);
    // A folder is shown itself; a file by the folder that holds it.
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    const auto fail = [&] {
        return StateError(L10nService::instance().t(QStringLiteral("revealFailed"), {{QStringLiteral("path"), path}}));
    };
    // A blank path such as " " would otherwise lead to the current directory.
    if (path.trimmed().isEmpty() || !QFileInfo(folder).isDir()) throw fail();
    // The call runs on a copy, so replacing the shared opener meanwhile cannot destroy the running
    // function.
    const FolderOpener open = folderOpener();
    if (!open || !open(folder)) throw fail();
}

} // namespace zelvora
