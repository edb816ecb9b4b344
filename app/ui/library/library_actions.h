#pragma once

#include "models/library_tables.h"
#include "models/library_tree_records.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace zelvora {

class LibraryRowModel;
class LibraryViewState;
struct FolderCascadeSpec;

// What the user does to the items of a library folder: the selection's actions (rename, move,
// share, trash, restore, empty the trash, the exports), the right-click and narrow-header menus,
// device sync and cross-ID sharing. It acts on what the row model lists and the view state has
// selected; its prompts and messages show over `host`, which owns it. Each action that finishes
// ends selection mode.
class LibraryActions : public QObject {
    Q_OBJECT
  public:
    LibraryActions(QWidget* host, LibraryRowModel* model, LibraryViewState* state);

    // --- selection ---
    // The selected books in the order of the workspace's book list.
    QList<qint64> selectedBookIds() const;
    // The selected files that lie in the folder shown, in that folder's order.
    QList<LibraryFileItem> selectedFiles() const;
    // Every book, folder and file listed is selected.
    bool allSelected() const;
    // Selects everything listed, or ends selection mode when everything already is.
    void selectAll();
    // Whether everything selected is synced already (the sync button then takes it out).
    bool allSelectedSyncing() const;
    QCoro::Task<> pickBooks();

    // --- moves ---
    // Folders a move cannot go to: fixed ones, plain-file folders, selected folders and what lies in them.
    bool moveHidden(const LibraryNode& node) const;
    // The move-to-folder cascade for the selection.
    FolderCascadeSpec moveSpec();
    void moveSelectedTo(const QString& targetId);

    // --- menus ---
    // The menu of a book under a right click at `at` (the host's coordinates).
    void openBookMenu(qint64 bookId, QPoint at);
    // The selection header's actions as one menu below `anchor`, for narrow screens.
    void openSelectionMenu(QWidget* anchor);

    // --- the selection's actions ---
    QCoro::Task<> renameSelected();
    QCoro::Task<> shareSelected();
    QCoro::Task<> deleteSelected();
    // With no sets everything in the trash comes back.
    QCoro::Task<> restoreFromTrash(std::optional<QList<qint64>> books = std::nullopt,
                                   std::optional<QList<QString>> folders = std::nullopt,
                                   std::optional<QList<QString>> files = std::nullopt);
    QCoro::Task<> emptyTrash();
    QCoro::Task<> exportPkgSelected();
    QCoro::Task<> exportOpkgSelected();
    QCoro::Task<> exportOriginalSelected();

    // --- device sync and cross-ID sharing ---
    // Reads the synced folders, their partners and the items synced on their own into the state.
    void loadSyncMarks();
    void loadLoose();
    // Book placements and files of the folder and of every folder below it.
    int countBooks(const QString& folderId) const;
    // A partner as a folder's people list shows it: the ID, or "name (ID)" when the name differs.
    static QString partnerLabel(const QString& id, const QString& name);
    QCoro::Task<> syncAnySelected();
    QCoro::Task<> xidAnySelected();
    // Designates the folder for device sync, or takes it out when it is synced; asks first.
    QCoro::Task<> syncFolder(QString folderId);
    // The partners who receive the folder.
    QCoro::Task<> showXidPeople(LibraryNode node);

  Q_SIGNALS:
    // The synced folders or their partners changed: folder rows look different.
    void syncMarksChanged();

  private:
    QString _here() const;
    bool _atTop() const;
    QList<qint64> _booksWithFolders() const;
    QCoro::Task<> _renameFolder(LibraryNode node);
    QCoro::Task<> _openMoveWindow();
    QCoro::Task<> _saveOrShare(QString path, QString doneMessage);
    QCoro::Task<> _itemSyncBooks();
    QCoro::Task<> _itemSyncSelFiles();
    QCoro::Task<> _multiSync();
    QCoro::Task<> _xidShareSelected(QString folderId);
    QCoro::Task<> _itemXidBook();
    QCoro::Task<> _itemXidFile(LibraryFileItem file);
    QCoro::Task<> _multiXid();

    QWidget* _host;
    LibraryRowModel* _model;
    LibraryViewState* _state;
    // A folder designation runs on a worker; a second press meanwhile does nothing.
    bool _designating = false;
};

} // namespace zelvora
