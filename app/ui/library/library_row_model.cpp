#include "ui/library/library_row_model.h"

#include "repositories/library_tree_repository.h"
#include "services/library/bilingual_text.h"
#include "services/settings/l10n_service.h"
#include "ui/library/library_counts.h"
#include "ui/library/library_look.h"

#include <QMimeData>

namespace zelvora {

namespace {

using Repo = LibraryTreeRepository;

bool hiddenAtRoot(const QString& id) {
    return id == Repo::defaultId || id == Repo::mediaId || id == Repo::researchId || id == Repo::mindmapsId ||
           id == Repo::trashId;
}

} // namespace

LibraryRow LibraryRow::entryRow(Entry entry, int count, int done) {
    LibraryRow r;
    r.kind = Kind::entry;
    r.entry = entry;
    r.count = count;
    r.done = done;
    return r;
}

QString LibraryRow::key() const {
    switch (kind) {
    case Kind::entry:
        switch (entry) {
        case Entry::bookList:
            return QStringLiteral("bookList");
        case Entry::writings:
            return QStringLiteral("writings");
        case Entry::gems:
            return QStringLiteral("gems");
        case Entry::suggestions:
            return QStringLiteral("suggestions");
        }
        return {};
    case Kind::folder:
        return node.id;
    case Kind::file:
        return file.id;
    case Kind::book:
        return QString::number(book.id);
    }
    return {};
}

QString LibraryRow::entryTitle() const {
    auto& l10n = L10nService::instance();
    switch (entry) {
    case Entry::bookList:
        return LibraryLook::bookListTitle();
    case Entry::writings:
        return l10n.tr(QStringLiteral("myWritingsTitle"));
    case Entry::gems:
        return koOrE("보석글 · 책갈피", "Gems · Bookmarks");
    case Entry::suggestions:
        return l10n.tr(QStringLiteral("sugListTitle"));
    }
    return {};
}

LibraryRowModel::LibraryRowModel(QObject* parent) : QAbstractListModel(parent) {}

LibraryRowModel::~LibraryRowModel() = default;

void LibraryRowModel::load(const LibraryTreeRepository& repo, const QString& folderId, const QList<Book>& books,
                           const QList<LibraryRow>& entries, Order order) {
    beginResetModel();
    _folderId = folderId;
    _workspaceBooks = books;
    _counts = std::make_shared<LibraryCounts>(repo);
    _folders.clear();
    if (folderId == Repo::rootId) {
        std::optional<LibraryNode> trash;
        for (const LibraryNode& n : repo.childrenOf(Repo::rootId)) {
            if (n.id == Repo::trashId) trash = n;
            // The default folder is where a first start and every import put books: once it holds a
            // book, a file or a folder, the root lists it, or those could only be found through search.
            else if (!hiddenAtRoot(n.id) ||
                     (n.id == Repo::defaultId && (_counts->subtree(n.id) > 0 || !repo.childrenOf(n.id).isEmpty())))
                _folders.append(n);
        }
        if (trash) _folders.append(*trash);
    } else {
        _folders = repo.childrenOf(folderId);
    }
    QHash<qint64, const Book*> byId;
    byId.reserve(books.size());
    for (const Book& b : books)
        byId.insert(b.id, &b);
    _books.clear();
    for (const LibraryBookLink& l : repo.linksOf(folderId))
        if (const Book* b = byId.value(l.bookId)) _books.append(*b);
    _files = repo.filesOf(folderId);

    _rows = entries;
    _entries = int(entries.size());
    _rows.reserve(_entries + _folders.size() + _files.size() + _books.size());
    for (const LibraryNode& n : std::as_const(_folders)) {
        LibraryRow r;
        r.kind = LibraryRow::Kind::folder;
        r.node = n;
        r.count = n.id == Repo::trashId ? _counts->trash() : _counts->subtree(n.id);
        _rows.append(std::move(r));
    }
    const auto addFiles = [this] {
        for (const LibraryFileItem& f : std::as_const(_files)) {
            LibraryRow r;
            r.kind = LibraryRow::Kind::file;
            r.file = f;
            _rows.append(std::move(r));
        }
    };
    if (order == Order::list) addFiles();
    for (const Book& b : std::as_const(_books)) {
        LibraryRow r;
        r.kind = LibraryRow::Kind::book;
        r.book = b;
        _rows.append(std::move(r));
    }
    if (order == Order::tiles) addFiles();
    _bookRows.clear();
    _bookRows.reserve(_books.size());
    _otherRows.clear();
    for (int i = 0; i < _rows.size(); ++i) {
        const LibraryRow& r = _rows.at(i);
        if (r.kind == LibraryRow::Kind::book) _bookRows.insert(r.book.id, i);
        else _otherRows.insert({int(r.kind), r.key()}, i);
    }
    endResetModel();
}

int LibraryRowModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_rows.size()); }

QVariant LibraryRowModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= _rows.size()) return {};
    const LibraryRow& r = _rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (r.kind) {
        case LibraryRow::Kind::folder:
            return LibraryLook::folderTitle(r.node);
        case LibraryRow::Kind::file:
            return r.file.name;
        case LibraryRow::Kind::book:
            return LibraryLook::bookTitle(r.book);
        case LibraryRow::Kind::entry:
            return r.entryTitle();
        }
        return {};
    case KindRole:
        return int(r.kind);
    case KeyRole:
        return r.key();
    case CountRole:
        return r.count;
    default:
        return {};
    }
}

Qt::ItemFlags LibraryRowModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractListModel::flags(index);
    if (!index.isValid() || index.row() >= _rows.size()) return f;
    const LibraryRow& r = _rows.at(index.row());
    if (r.kind != LibraryRow::Kind::folder) return f;
    f |= Qt::ItemIsDropEnabled;
    if (r.node.id != Repo::trashId) f |= Qt::ItemIsDragEnabled;
    return f;
}

QStringList LibraryRowModel::mimeTypes() const { return {kFolderMime}; }

QMimeData* LibraryRowModel::mimeData(const QModelIndexList& indexes) const {
    QStringList ids;
    for (const QModelIndex& i : indexes)
        if (flags(i) & Qt::ItemIsDragEnabled) ids << _rows.at(i.row()).node.id;
    if (ids.isEmpty()) return nullptr;
    auto* mime = new QMimeData;
    mime->setData(kFolderMime, ids.join(QLatin1Char('\n')).toUtf8());
    return mime;
}

QStringList LibraryRowModel::draggedFolders(const QMimeData* mime) {
    if (!mime || !mime->hasFormat(kFolderMime)) return {};
    return QString::fromUtf8(mime->data(kFolderMime)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

int LibraryRowModel::rowOf(LibraryRow::Kind kind, const QString& key) const {
    if (kind != LibraryRow::Kind::book) return _otherRows.value({int(kind), key}, -1);
    bool ok = false;
    const qint64 id = key.toLongLong(&ok);
    return ok ? _bookRows.value(id, -1) : -1;
}

int LibraryRowModel::subtreeCount(const QString& folderId) const { return _counts ? _counts->subtree(folderId) : 0; }

int LibraryRowModel::trashCount() const { return _counts ? _counts->trash() : 0; }

void LibraryRowModel::touch(LibraryRow::Kind kind, const QString& key) {
    const int r = rowOf(kind, key);
    if (r < 0) return;
    Q_EMIT lookChanged(r);
}

} // namespace zelvora
