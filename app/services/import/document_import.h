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

// For each path in order: into a folder for files only, a library file; a document format, a
// book (a library file when no book comes of it); anything else, a library file. Returns
// (books made, files placed).
QCoro::Task<std::pair<int, int>> importIntoFolder(QStringList paths, QString folderNodeId);

} // namespace zelvora
