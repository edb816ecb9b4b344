#pragma once

#include "models/library_tables.h"
#include "models/library_tree_records.h"
#include "ui/library/library_row_model.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <concepts>
#include <functional>
#include <memory>
#include <optional>

class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QLabel;
class QScrollArea;
class QTimer;
class QToolButton;
class QUrl;
class QVBoxLayout;

namespace zelvora {

class BooksWatcher;
class EdgeSwipeBack;
class FolderCascadeAnchor;
class GemBookmarkState;
class LibraryActions;
class LibraryCard;
class LibraryListView;
class LibraryRowDelegate;
class LibraryRowModel;
class LibraryTileDelegate;
class LibraryViewState;
struct FolderCascadeSpec;

// Files dropped from the desktop with the folder that receives them. An operation that has no
// use for the folder may take the paths only.
struct DropFilesOp {
    std::function<void(const QStringList& paths, const QString& folderId)> fn;

    DropFilesOp() = default;
    template <class F>
        requires std::invocable<F&, const QStringList&, const QString&>
    DropFilesOp(F f) : fn(std::move(f)) {}
    template <class F>
        requires(std::invocable<F&, const QStringList&> && !std::invocable<F&, const QStringList&, const QString&>)
    DropFilesOp(F f) : fn([f = std::move(f)](const QStringList& paths, const QString&) mutable { f(paths); }) {}

    explicit operator bool() const { return bool(fn); }
    void operator()(const QStringList& paths, const QString& folderId) const { fn(paths, folderId); }
};

// The eleven operations the library browser is given, in their fixed order. The browser calls
// them on the user's actions; an empty one is an action the browser does not offer. Folder ids
// name the folder the browser shows ("root" at the top level).
struct BookBrowserOps {
    std::function<void(const Book& book)> openBook;
    std::function<void(const QString& folderId)> importFiles;
    std::function<void(const QString& folderId)> importBook;
    // The study page; the Inventory card opens it on its figures tab.
    std::function<void(std::optional<int> initialTab)> openStudy;
    std::function<void()> openWritings;
    std::function<void()> openSuggestions;
    std::function<QCoro::Task<>()> refresh;
    DropFilesOp dropFiles;
    std::function<QCoro::Task<>(const QString& bookCode, qint64 paraId, const QString& paraNumber)> openBookAtPara;
    std::function<void()> openSmartSearch;
    std::function<void(const QString& title)> openLexicon;
};

// The library browser: the folder tree of the active workspace one folder at a time, with the
// folder's sub-folders, plain files and books as a list or as tiles under a header. At the top
// level it also leads to the book lists, writings, gems and bookmarks, suggestions and the extra
// databases. A tap on a book hands it to the `openBook` operation. Long presses (or Ctrl-clicks)
// select items; the selection header renames, moves, shares, exports and trashes them. The folder path and the
// layout last for the whole process, so a browser made after closing a book shows the same place.
class BookBrowser : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kNarrowWidth = 520;
    // Width to height of a tile.
    static constexpr double kTileAspect = 0.62;
    static constexpr int kGoFolderMaxSteps = 200;
    // Desktop files resting this long over a folder row open it; a drag gone this long is over.
    static constexpr int kSpringOpenMs = 650;
    static constexpr int kDragLeaveMs = 400;
    static inline const QString kProductDomain = QStringLiteral("zelvora.app");

    explicit BookBrowser(BookBrowserOps ops, QWidget* parent = nullptr);
    ~BookBrowser() override;

    const BookBrowserOps& ops() const { return _ops; }

    // --- the process-wide place and layout ---
    static QList<LibraryNode>& stack();
    static bool& tiles();
    // Tile columns for a screen width: 6 from 1100, 5 from 900, 4 from 600, else 3.
    static int tileColumns(int width);

    QString curId() const;
    bool narrow() const { return width() < kNarrowWidth; }
    void openFolder(const LibraryNode& node);
    void goUp();
    // Opens the folder with its whole path; an unknown id shows the top level.
    void goFolder(const QString& folderId);
    void setTiles(bool on);

    // --- what the current view shows ---
    const QList<LibraryNode>& viewFolders() const;
    const QList<Book>& viewBooks() const;
    const QList<LibraryFileItem>& viewFiles() const;
    // The items of the folder shown, as the list and the tiles show them.
    LibraryRowModel* rowModel() const { return _model; }
    // The selection and the sync marks the views show.
    LibraryViewState* viewState() const { return _state; }
    // What the menus and the selection header run.
    LibraryActions* actions() const { return _actions; }
    // The rows of the list or the tiles; null before either was built.
    LibraryListView* listView() const;
    // All books of the workspace as the book list gave them.
    const QList<Book>& books() const { return _books; }
    // The header's count: the items the folder lists.
    int headerCount() const;
    int trashCount() const;
    int countOf(const QString& folderId) const;
    QWidget* body() const { return _body; }

    // --- selection ---
    bool selecting() const;
    const QSet<QString>& selectedFolders() const;
    const QSet<QString>& selectedFiles() const;
    void selectBooks(const QList<qint64>& ids);
    // The whole selection at once; selection mode is on while anything is selected.
    void setSelection(const QList<qint64>& books, const QStringList& folders, const QStringList& files);
    void exitSelection();
    QWidget* selectionHeader() const { return _selectionHeader; }
    FolderCascadeAnchor* moveAnchor() const { return _moveAnchor; }
    QToolButton* pickButton() const { return _pickButton; }
    QCoro::Task<> newFolder();

    int selCount() const;
    // Folder titles as the browser shows them: inbox and trash by key, else the UI-language title.
    static QString folderTitle(const LibraryNode& node);

    // --- device sync and cross-ID sharing ---
    // Folders designated for device sync, the partners' labels of folders they receive, and the
    // books and files synced on their own, as last loaded.
    const QSet<QString>& syncFolderIds() const;
    const QHash<QString, QStringList>& folderPeople() const;
    const QSet<qint64>& looseBooks() const;
    const QSet<QString>& looseFiles() const;

    // The get-new-books operation runs (from its button or a pull at the top of the list).
    bool refreshing() const { return _refreshing; }

    // The folder row or tile under desktop files being dragged in, if any.
    std::optional<QString> hoverFolderId() const;
    // Desktop files are being dragged over the browser.
    bool dropActive() const { return _dropActive; }

    // Listeners of the icon service; they do nothing once the browser is gone.
    void onIcons();

    // --- the suggestion, writings and book-list entries ---
    // Paragraphs with an open suggestion and with a decided one, as last counted.
    int sugOpenCount() const { return _sugOpen; }
    int sugDoneCount() const { return _sugDone; }
    // What a tapped link of the book-list guide does; `pdfPage` is the page showing the guide.
    void followBookListLink(QWidget* pdfPage, const QUrl& uri);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void _watchBooks();
    void _rebuild();
    QWidget* _header();
    QWidget* _plainHeader();
    QWidget* _selHeader();
    QWidget* _trashBar();
    QWidget* _listRows();
    // The folder, file and book rows of the list layout.
    QWidget* _itemList();
    // The tiles as a view over the model's rows, below the gems at the top level.
    QWidget* _tileView();
    // Taps, long presses and drags of a view over the rows, the list's or the tiles'.
    void _connectView(LibraryListView* view);
    QWidget* _belowGems(QWidget* area);
    QWidget* _emptyState();
    void _tapFolder(const LibraryNode& node);
    void _longFolder(const LibraryNode& node);
    void _tapBook(const Book& book);
    void _longBook(const Book& book);
    void _tapFile(const LibraryFileItem& file);
    void _longFile(const LibraryFileItem& file);
    void _openBookIcon(const Book& book);
    void _openFolderIcon(const LibraryNode& node);
    void _openFile(const LibraryFileItem& file);
    void _redrawSoon();
    void _loadSyncFolders();
    QCoro::Task<> _getNewBooks();
    void _setHover(const std::optional<QString>& folderId);
    void _dragHover(QPoint globalPos);
    void _dragEnd();
    void _springOpen();
    void _placeDropOverlay();

    // Suggestion, writings and book-list entries, rows of the model in the list and in the tiles.
    bool _showSugCard() const;
    void _refreshSug();
    // The fixed entries the list leads with, and a tap on one.
    QList<LibraryRow> _listEntries();
    QList<LibraryRow> _tileEntries();
    void _tapEntry(LibraryRow::Entry entry);
    QCoro::Task<> _libListView();
    QCoro::Task<> _libListUpdate();
    QCoro::Task<> _libListUpdateAsIs();
    void _takeGuideRequest();
    // The study button and the block of extra databases at the top of the list.
    QWidget* _studyButton();
    QWidget* _extraDbRow();
    void _pruneStack();

    BookBrowserOps _ops;
    std::unique_ptr<BooksWatcher> _watcher;
    QList<Book> _books;
    LibraryRowModel* _model = nullptr;
    LibraryViewState* _state = nullptr;
    LibraryRowDelegate* _delegate = nullptr;
    LibraryTileDelegate* _tileDelegate = nullptr;
    LibraryActions* _actions = nullptr;
    QPointer<QWidget> _list;
    GemBookmarkState* _gb = nullptr;

    bool _dropActive = false;
    std::optional<QList<LibraryNode>> _dragHome;
    std::optional<QString> _dropFolderId;
    QTimer* _hoverTimer = nullptr;
    QTimer* _leaveTimer = nullptr;
    QWidget* _dropOverlay = nullptr;

    QVBoxLayout* _column = nullptr;
    EdgeSwipeBack* _swipe = nullptr;
    QPointer<QWidget> _content;
    QPointer<QWidget> _body;
    QPointer<QWidget> _selectionHeader;
    FolderCascadeAnchor* _moveAnchor = nullptr;
    QToolButton* _pickButton = nullptr;
    bool _lastNarrow = false;
    int _lastColumns = 0;
    bool _rebuildQueued = false;
    bool _refreshing = false;

    int _sugOpen = 0;
    int _sugDone = 0;
    int _sugRevision = -1;
    QDateTime _sugAt = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    std::optional<QString> _docsDir;
};

} // namespace zelvora
