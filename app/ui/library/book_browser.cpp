#include "ui/library/book_browser.h"

#include "repositories/library_tree_repository.h"
#include "repositories/scripture_repository.h"
#include "services/database_workspace_service.h"
#include "services/l10n_service.h"
#include "ui/common/folder_reorder_drag.h"
#include "ui/common/modal_overlay.h"
#include "ui/common/snack_bar_host.h"
#include "ui/common/still_shown_guard.h"
#include "ui/library/doc_guide_bar.h"
#include "ui/library/library_doc_picker.h"
#include "ui/sidebar/folder_cascade_menu.h"
#include "util/debug_log.h"

#include <QHBoxLayout>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QUrl>
#include <QListWidget>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

using Repo = LibraryTreeRepository;

// The right-click menu: a small panel at the pointer over the usual scrim.
class PopupMenuOverlay : public ModalOverlay {
  public:
    PopupMenuOverlay(QWidget* host, QWidget* content, QPoint at) : ModalOverlay(host, content), _at(at) { relayout(); }

    QRect panelGeometry() const override {
        const QSize s = panel()->sizeHint().expandedTo(QSize(240, 0));
        const int x = std::clamp(_at.x(), 0, std::max(0, width() - s.width()));
        const int y = std::clamp(_at.y(), 0, std::max(0, height() - s.height()));
        return {x, y, s.width(), s.height()};
    }

  private:
    QPoint _at;
};

QWidget* folderRow(const LibraryNode& node, int depth, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("folderRow-") + node.id);
    row->setFixedHeight(32);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(12 + depth * 16, 0, 12, 0);
    line->setSpacing(8);
    auto* icon = new QLabel(row);
    const QString shape = node.id == Repo::trashId                 ? QStringLiteral("trash")
                          : Repo::instance().isPlainFolder(node.id) ? QStringLiteral("file_folder")
                                                                    : QStringLiteral("folder");
    icon->setPixmap(folderCascadeIcon(shape, QColor::fromRgba(QRgb(quint32(node.color))), 18).pixmap(18, 18));
    line->addWidget(icon);
    line->addWidget(new QLabel(folderCascadeTitle(node), row), 1);
    return row;
}

} // namespace

BookBrowser::BookBrowser(BookBrowserOps ops, QWidget* parent) : QWidget(parent), _ops(std::move(ops)) {
    setObjectName(QStringLiteral("bookBrowser"));
    auto& l10n = L10nService::instance();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new DocGuideBar(this));

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 6, 12, 6);
    bar->addStretch(1);
    _pickButton = new QToolButton(this);
    _pickButton->setObjectName(QStringLiteral("bookBrowserPick"));
    _pickButton->setAutoRaise(true);
    _pickButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    _pickButton->setIcon(folderCascadeIcon(QStringLiteral("folder_stack"), palette().color(QPalette::WindowText), 18));
    _pickButton->setText(l10n.tr(QStringLiteral("libPickBooks")));
    connect(_pickButton, &QToolButton::clicked, this, [this] { (void)pickBooks(); });
    bar->addWidget(_pickButton);
    layout->addLayout(bar);

    auto* split = new QSplitter(Qt::Vertical, this);
    split->setChildrenCollapsible(false);
    _folders = new QScrollArea(split);
    _folders->setObjectName(QStringLiteral("bookBrowserFolders"));
    _folders->setFrameShape(QFrame::NoFrame);
    _folders->setWidgetResizable(true);
    _folders->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* books = new QWidget(split);
    auto* booksColumn = new QVBoxLayout(books);
    booksColumn->setContentsMargins(0, 0, 0, 0);
    booksColumn->setSpacing(0);
    _selectionHeader = new QWidget(books);
    _selectionHeader->setObjectName(QStringLiteral("bookBrowserSelection"));
    auto* header = new QHBoxLayout(_selectionHeader);
    header->setContentsMargins(12, 4, 12, 4);
    _selectionCount = new QLabel(_selectionHeader);
    header->addWidget(_selectionCount, 1);
    _moveAnchor = new FolderCascadeAnchor(FolderCascadeSpec{}, true,
                                          [](QWidget* context, std::function<void()> onPressed) -> QWidget* {
                                              auto* b = new QToolButton(context);
                                              b->setObjectName(QStringLiteral("bookBrowserMove"));
                                              b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
                                              b->setIcon(folderCascadeIcon(QStringLiteral("folder"),
                                                                           FolderCascadePopupEntry::kIconColor, 16));
                                              b->setText(L10nService::instance().tr(QStringLiteral("libMoveToFolder")));
                                              b->setEnabled(bool(onPressed));
                                              if (onPressed) QObject::connect(b, &QToolButton::clicked, b, onPressed);
                                              return b;
                                          },
                                          _selectionHeader);
    header->addWidget(_moveAnchor);
    booksColumn->addWidget(_selectionHeader);
    _selectionHeader->hide();

    _list = new QListWidget(books);
    _list->setObjectName(QStringLiteral("bookBrowserList"));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setSpacing(2);
    _list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    _list->setContextMenuPolicy(Qt::CustomContextMenu);
    _list->setStyleSheet(QStringLiteral("QListWidget::item { padding: 10px 16px; border-bottom: 1px solid "
                                        "palette(midlight); }"));
    _list->viewport()->installEventFilter(this);
    connect(_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // Ctrl and Shift clicks build a selection instead of opening the book.
        if (_pressModifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::MetaModifier)) return;
        _open(_list->row(item));
    });
    connect(_list, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { _open(_list->row(item)); });
    connect(_list, &QListWidget::itemSelectionChanged, this, &BookBrowser::_updateSelection);
    connect(_list, &QListWidget::customContextMenuRequested, this, &BookBrowser::openPopupMenu);
    booksColumn->addWidget(_list, 1);
    _empty = new QLabel(books);
    _empty->setObjectName(QStringLiteral("bookBrowserEmpty"));
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setWordWrap(true);
    booksColumn->addWidget(_empty, 1);
    split->addWidget(_folders);
    split->addWidget(books);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    layout->addWidget(split, 1);

    setAcceptDrops(static_cast<bool>(_ops.dropFiles));
    _list->setAcceptDrops(false);
    connect(&DatabaseWorkspaceService::instance(), &DatabaseWorkspaceService::changed, this, &BookBrowser::reload);
    connect(&LibraryTreeRepository::instance(), &LibraryTreeRepository::changed, this, &BookBrowser::reload);
    connect(&L10nService::instance(), &L10nService::changed, this, &BookBrowser::reload);
    reload();
}

void BookBrowser::reload() {
    auto& l10n = L10nService::instance();
    const QList<qint64> selected = selectedBookIds();
    try {
        _books = ScriptureRepository::instance().getAllBooks();
    } catch (const std::exception& e) {
        // No workspace open, or it went away during a switch: an empty library for now.
        logStepFailure(QStringLiteral("library browser books"), e);
        _books.clear();
    }
    _list->clear();
    for (const Book& book : _books) {
        auto* item = new QListWidgetItem(l10n.bookTitle(book.titleKo, book.titleEn), _list);
        item->setData(Qt::UserRole, book.id);
    }
    _empty->setText(l10n.tr(QStringLiteral("homeLibraryEmpty")));
    _empty->setVisible(_books.isEmpty());
    _list->setVisible(!_books.isEmpty());
    _pickButton->setText(l10n.tr(QStringLiteral("libPickBooks")));
    selectBooks(selected);
    _rebuildFolders();
}

void BookBrowser::_rebuildFolders() {
    const int scroll = _folders->verticalScrollBar()->value();
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("bookBrowserFolderRows"));
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, 4, 0, 4);
    rows->setSpacing(2);
    for (const LibraryFolderChoice& choice : Repo::instance().folderChoicesForMoveDialog()) {
        const LibraryNode& node = choice.node;
        auto* target = new FolderReorderTarget(node.id, folderRow(node, choice.depth, column), 8.0, column);
        // The trash takes folders but never moves itself.
        if (node.id == Repo::trashId) rows->addWidget(target);
        else rows->addWidget(new FolderDragSource(node.id, folderCascadeTitle(node), target, column));
    }
    rows->addStretch(1);
    // A drop reloads the tree from inside a row's own event: the old rows go on a later turn.
    if (QWidget* old = _folders->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    _folders->setWidget(column);
    _folders->verticalScrollBar()->setValue(scroll);
}

bool BookBrowser::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _list->viewport() && event->type() == QEvent::MouseButtonPress)
        _pressModifiers = static_cast<QMouseEvent*>(event)->modifiers();
    return QWidget::eventFilter(watched, event);
}

QList<qint64> BookBrowser::selectedBookIds() const {
    QList<qint64> out;
    for (int row = 0; row < _list->count(); ++row)
        if (_list->item(row)->isSelected()) out.append(_list->item(row)->data(Qt::UserRole).toLongLong());
    return out;
}

void BookBrowser::selectBooks(const QList<qint64>& ids) {
    const QSignalBlocker block(_list);
    for (int row = 0; row < _list->count(); ++row) {
        QListWidgetItem* item = _list->item(row);
        item->setSelected(ids.contains(item->data(Qt::UserRole).toLongLong()));
    }
    _updateSelection();
}

void BookBrowser::_updateSelection() {
    const QList<qint64> ids = selectedBookIds();
    _selectionHeader->setVisible(!ids.isEmpty());
    _selectionCount->setText(
        L10nService::instance().t(QStringLiteral("acc_multiCount"), {{QStringLiteral("n"), int(ids.size())}}));
    _moveAnchor->setSpec(moveSpec());
}

FolderCascadeSpec BookBrowser::moveSpec() {
    const Repo& repo = Repo::instance();
    // The folder the selection is in: the first placement's folder, when all books share it.
    std::optional<QString> current;
    bool shared = true;
    for (const qint64 id : selectedBookIds()) {
        QString first;
        for (const LibraryBookLink& l : repo.bookLinks())
            if (l.bookId == id) {
                first = l.nodeId;
                break;
            }
        if (!current) current = first;
        else if (*current != first) shared = false;
    }
    FolderCascadeSpec spec;
    spec.currentFolderId = shared ? current.value_or(QString()) : QString();
    const QString here = spec.currentFolderId;
    spec.canPickFolder = [here](const LibraryNode& node) {
        return node.id != here && !Repo::instance().isPlainFolder(node.id);
    };
    QPointer<BookBrowser> self(this);
    spec.onPickFolder = [self](const QString& folderId) {
        if (self) self->_moveSelectionTo(folderId);
    };
    spec.onMoreWindow = [self] {
        if (self) (void)self->_openMoveWindow();
    };
    return spec;
}

void BookBrowser::_moveSelectionTo(const QString& folderId) {
    Repo& repo = Repo::instance();
    for (const qint64 id : selectedBookIds()) {
        QString from;
        bool already = false;
        for (const LibraryBookLink& l : repo.bookLinks()) {
            if (l.bookId != id) continue;
            if (from.isEmpty()) from = l.id;
            if (l.nodeId == folderId) already = true;
        }
        if (already || from.isEmpty()) continue;
        try {
            repo.moveBookLink(from, folderId);
        } catch (const std::exception& e) {
            SnackBarHost::showError(this, e);
            return;
        }
    }
}

QCoro::Task<> BookBrowser::_openMoveWindow() {
    StillShownGuard shown(this);
    const FolderCascadeSpec spec = moveSpec();
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 14, 16, 14);
    auto* title = new QLabel(L10nService::instance().tr(QStringLiteral("libMoveToFolder")), content);
    QFont f = title->font();
    f.setPixelSize(17);
    f.setWeight(QFont::DemiBold);
    title->setFont(f);
    column->addWidget(title);
    auto* list = new QListWidget(content);
    list->setObjectName(QStringLiteral("bookBrowserMoveWindow"));
    list->setMinimumSize(320, 360);
    for (const LibraryFolderChoice& choice : Repo::instance().folderChoicesForMoveDialog()) {
        auto* item = new QListWidgetItem(QString(choice.depth * 4, QLatin1Char(' ')) + folderCascadeTitle(choice.node), list);
        item->setData(Qt::UserRole, choice.node.id);
        if (!spec.canPickFolder(choice.node)) item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
    }
    QObject::connect(list, &QListWidget::itemClicked, list, [list](QListWidgetItem* item) {
        if (item->flags() & Qt::ItemIsEnabled) ModalOverlay::finishFrom(list, item->data(Qt::UserRole));
    });
    column->addWidget(list, 1);
    const QVariant chosen = co_await ModalOverlay::open(this, content);
    if (!shown || !chosen.isValid()) co_return;
    _moveSelectionTo(chosen.toString());
}

void BookBrowser::openPopupMenu(QPoint at) {
    QListWidgetItem* item = _list->itemAt(at);
    if (!item) return;
    if (!item->isSelected()) {
        _list->clearSelection();
        item->setSelected(true);
    }
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 6, 0, 6);
    column->addWidget(new FolderCascadePopupEntry(QStringLiteral("folder"), FolderCascadePopupEntry::kIconColor,
                                                  L10nService::instance().tr(QStringLiteral("libMoveToFolder")),
                                                  moveSpec(), true, 48, content));
    QWidget* surface = SnackBarHost::surfaceFor(this);
    if (!surface) return;
    new PopupMenuOverlay(surface, content, _list->viewport()->mapTo(surface, at));
}

QCoro::Task<> BookBrowser::pickBooks() {
    StillShownGuard shown(this);
    const std::optional<QList<Book>> picked =
        co_await showLibraryDocPicker(this, L10nService::instance().tr(QStringLiteral("libPickBooks")));
    if (!shown || !picked) co_return;
    QList<qint64> ids;
    for (const Book& b : *picked)
        ids.append(b.id);
    selectBooks(ids);
}

namespace {

QStringList localPaths(const QMimeData* mime) {
    QStringList out;
    if (!mime || !mime->hasUrls()) return out;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) out << url.toLocalFile();
    return out;
}

} // namespace

void BookBrowser::dragEnterEvent(QDragEnterEvent* event) {
    if (_ops.dropFiles && !localPaths(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void BookBrowser::dragMoveEvent(QDragMoveEvent* event) {
    if (_ops.dropFiles && !localPaths(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void BookBrowser::dropEvent(QDropEvent* event) {
    const QStringList paths = localPaths(event->mimeData());
    if (!_ops.dropFiles || paths.isEmpty()) return;
    event->acceptProposedAction();
    // A copy of the operation: the import may rebuild this browser away.
    const auto drop = _ops.dropFiles;
    drop(paths);
}

void BookBrowser::_open(int row) {
    if (row < 0 || row >= _books.size() || !_ops.openBook) return;
    // A copy: opening a book may rebuild this browser away.
    const Book book = _books.at(row);
    _ops.openBook(book);
}

} // namespace zelvora
