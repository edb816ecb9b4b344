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

// Offers one folder, or items of one kind ("book", "file", "ce", "ad" with their local ids), to
// the partners the user ticks, and stops the standing offer to those unticked. Gives the number
// of changes: one per offer made, one per partner whose offer was withdrawn. Without a partner in
// state "ok" it tells so and gives 0.
QCoro::Task<int> showXidFolderShare(QWidget* screen, QString folderId, QString title,
                                    std::optional<QString> itemKind = std::nullopt, QStringList itemIds = {});
// Offers folders (id, title) and books to the ticked partners at once; gives the number of offers
// made. Nothing is withdrawn here.
QCoro::Task<int> showXidMultiShare(QWidget* screen, QList<qint64> bookIds,
                                   QList<std::pair<QString, QString>> folders);
// Before a box export: "file" or "xid", none when the sheet is dismissed. Without a partner in
// state "ok" it answers "file" at once.
QCoro::Task<std::optional<QString>> askShareMode(QWidget* screen);

// The name the multi-share dialog gives what it shares: "폴더 2개 · 책 3권", "2 folder(s) · 3 book(s)".
QString xidShareSummary(qsizetype folders, qsizetype books);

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
