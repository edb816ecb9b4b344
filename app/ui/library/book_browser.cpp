#include "ui/library/book_browser.h"

#include "repositories/library_tree_repository.h"
#include "repositories/scripture_repository.h"
#include "services/database_workspace_service.h"
#include "services/l10n_service.h"
#include "util/debug_log.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QUrl>
#include <QListWidget>
#include <QVBoxLayout>

namespace zelvora {

BookBrowser::BookBrowser(BookBrowserOps ops, QWidget* parent) : QWidget(parent), _ops(std::move(ops)) {
    setObjectName(QStringLiteral("bookBrowser"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _list = new QListWidget(this);
    _list->setObjectName(QStringLiteral("bookBrowserList"));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setSpacing(2);
    _list->setStyleSheet(QStringLiteral("QListWidget::item { padding: 10px 16px; border-bottom: 1px solid "
                                        "palette(midlight); }"));
    connect(_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { _open(_list->row(item)); });
    connect(_list, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { _open(_list->row(item)); });
    layout->addWidget(_list, 1);
    _empty = new QLabel(this);
    _empty->setObjectName(QStringLiteral("bookBrowserEmpty"));
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setWordWrap(true);
    layout->addWidget(_empty, 1);

    setAcceptDrops(static_cast<bool>(_ops.dropFiles));
    _list->setAcceptDrops(false);
    connect(&DatabaseWorkspaceService::instance(), &DatabaseWorkspaceService::changed, this, &BookBrowser::reload);
    connect(&LibraryTreeRepository::instance(), &LibraryTreeRepository::changed, this, &BookBrowser::reload);
    connect(&L10nService::instance(), &L10nService::changed, this, &BookBrowser::reload);
    reload();
}

void BookBrowser::reload() {
    auto& l10n = L10nService::instance();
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
