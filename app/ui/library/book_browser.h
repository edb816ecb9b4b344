#pragma once

#include "models/library_tables.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QLabel;
class QListWidget;
class QScrollArea;
class QToolButton;

namespace zelvora {

class FolderCascadeAnchor;
struct FolderCascadeSpec;

// The eleven operations the library browser is given, in their fixed order. The browser calls
// them on the user's actions; an empty one is an action the browser does not offer.
struct BookBrowserOps {
    std::function<void(const Book& book)> openBook;
    std::function<void()> importFiles;
    std::function<void()> importBook;
    std::function<void()> openStudy;
    std::function<void()> openWritings;
    std::function<void()> openSuggestions;
    std::function<QCoro::Task<>()> refresh;
    std::function<void(const QStringList& paths)> dropFiles;
    std::function<QCoro::Task<>(const QString& bookCode, qint64 paraId, const QString& paraNumber)> openBookAtPara;
    std::function<void()> openSmartSearch;
    std::function<void(const QString& title)> openLexicon;
};

// The library browser until its full tree view comes: the library's folders, which the user
// reorders by dragging, over the active workspace's books in their order, titled in the UI
// language. A click opens a book; Ctrl- or Shift-clicks select books, which the selection
// header's move control or the right-click menu move into a folder. It follows workspace
// switches and changes of the library.
class BookBrowser : public QWidget {
    Q_OBJECT
  public:
    explicit BookBrowser(BookBrowserOps ops, QWidget* parent = nullptr);

    const BookBrowserOps& ops() const { return _ops; }
    QListWidget* list() const { return _list; }
    const QList<Book>& books() const { return _books; }
    void reload();

    QScrollArea* folderList() const { return _folders; }
    QWidget* selectionHeader() const { return _selectionHeader; }
    FolderCascadeAnchor* moveAnchor() const { return _moveAnchor; }
    QToolButton* pickButton() const { return _pickButton; }
    QList<qint64> selectedBookIds() const;
    void selectBooks(const QList<qint64>& ids);
    // The move-to-folder cascade for the selected books.
    FolderCascadeSpec moveSpec();
    // Opens the right-click menu of the book list at `at` (the list's viewport coordinates).
    void openPopupMenu(QPoint at);
    QCoro::Task<> pickBooks();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Files and folders dropped from outside go to the dropFiles operation.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void _open(int row);
    void _rebuildFolders();
    void _updateSelection();
    void _moveSelectionTo(const QString& folderId);
    QCoro::Task<> _openMoveWindow();

    BookBrowserOps _ops;
    QList<Book> _books;
    QListWidget* _list = nullptr;
    QLabel* _empty = nullptr;
    QScrollArea* _folders = nullptr;
    QWidget* _selectionHeader = nullptr;
    QLabel* _selectionCount = nullptr;
    FolderCascadeAnchor* _moveAnchor = nullptr;
    QToolButton* _pickButton = nullptr;
    Qt::KeyboardModifiers _pressModifiers;
};

} // namespace zelvora
