#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace zelvora {

// Makes one book of one document placed in the folder, the source copy attached; none when the
// document cannot be read (unreadable, not UTF-8, a format this build cannot extract) or
// anything on the way failed, and then nothing of it is left behind.
QCoro::Task<std::optional<qint64>> importDocAsBook(QString path, QString folderNodeId);

struct FolderImport {
    int books = 0;
    int files = 0;
    // One localised sentence for each document that became a library file because no book came of
    // it: its name and why.
    QStringList keptAsFiles;
};

// For each path in order: into a folder for files only, a library file; a document format, a
// book (a library file when no book comes of it, with the reason); anything else, a library file.
QCoro::Task<FolderImport> importDocumentsIntoFolder(QStringList paths, QString folderNodeId);
// The same, as (books made, files placed), for callers that do not show the reasons.
QCoro::Task<std::pair<int, int>> importIntoFolder(QStringList paths, QString folderNodeId);

} // namespace zelvora
