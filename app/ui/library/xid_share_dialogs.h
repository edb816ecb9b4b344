#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>

class QWidget;

namespace zelvora {

// Offers a folder, or books or one file (item kind "book" or "file" with their ids) to cross-ID
// partners; gives the number of partners for whom an offer was made or stopped. Without a
// partner in state "ok" it tells so and gives 0.
QCoro::Task<int> showXidFolderShare(QWidget* screen, QString folderId, QString title,
                                    std::optional<QString> itemKind = std::nullopt, QStringList itemIds = {});
// Offers folders (id, title) and books to partners at once; gives the number of offers made.
QCoro::Task<int> showXidMultiShare(QWidget* screen, QList<qint64> bookIds,
                                   QList<std::pair<QString, QString>> folders);

// The two dialogs as the library browser calls them: replaceable, so that a test can answer them.
class XidShareDialogs {
  public:
    using FolderShare = std::function<QCoro::Task<int>(QWidget* screen, QString folderId, QString title,
                                                       std::optional<QString> itemKind, QStringList itemIds)>;
    using MultiShare = std::function<QCoro::Task<int>(QWidget* screen, QList<qint64> bookIds,
                                                      QList<std::pair<QString, QString>> folders)>;

    static FolderShare& folderShare();
    static MultiShare& multiShare();
    // Puts both defaults back.
    static void reset();
};

} // namespace zelvora
