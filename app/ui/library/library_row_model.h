#pragma once

#include "models/library_tables.h"
#include "models/library_tree_records.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <memory>

namespace zelvora {

class LibraryCounts;
class LibraryTreeRepository;

// One listed item of a library folder, with the count its row shows read with it, or one of the
// fixed entries the list leads with.
struct LibraryRow {
    enum class Kind { folder, file, book, entry };
    // The fixed entries: the library book list, the writings, the gems and bookmarks (a panel of
    // its own in the row), the open suggestions.
    enum class Entry { bookList, writings, gems, suggestions };
    Kind kind = Kind::folder;
    Entry entry = Entry::bookList;
    LibraryNode node;
    LibraryFileItem file;
    Book book;
    // A folder's placements and files below it (the trash: everything in it); the suggestions'
    // open ones; 0 for the rest.
    int count = 0;
    // The suggestions decided.
    int done = 0;

    static LibraryRow entryRow(Entry entry, int count = 0, int done = 0);
    // The folder's or file's id, the book's id as text, the entry's name.
    QString key() const;
    // An entry's title in the UI language.
    QString entryTitle() const;
};

// The items of one folder of the library, in list order: its sub-folders, its plain files, its
// books (the tiles put the files last). At the top level the fixed folders stay out unless the
// default one holds something, and the trash comes last. Fed by the library tree and the
// workspace's book list; the views over it (rows and tiles) and the header's count read the same
// rows.
class LibraryRowModel : public QAbstractListModel {
    Q_OBJECT
  public:
    static inline const QString kFolderMime = QStringLiteral("application/x-zelvora-library-folders");

    enum Role {
        KindRole = Qt::UserRole + 1,
        KeyRole,
        CountRole,
    };

    explicit LibraryRowModel(QObject* parent = nullptr);
    ~LibraryRowModel() override;

    // Files come before books in a list, after them in tiles.
    enum class Order { list, tiles };

    // Reads the folder's items anew from the loaded tree; `books` is the workspace's book list.
    // The entries lead the rows.
    void load(const LibraryTreeRepository& repo, const QString& folderId, const QList<Book>& books,
              const QList<LibraryRow>& entries = {}, Order order = Order::list);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Every folder row takes dropped folders; all but the trash's can be dragged.
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    // The dragged folders' ids.
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    // The folder ids a drag of these rows carries; empty for any other drag.
    static QStringList draggedFolders(const QMimeData* mime);

    const QString& folderId() const { return _folderId; }
    const LibraryRow& row(int i) const { return _rows.at(i); }
    const QList<LibraryRow>& rows() const { return _rows; }
    // The row of an item, or -1.
    int rowOf(LibraryRow::Kind kind, const QString& key) const;
    // What the header counts: the items listed, the entries aside.
    int listedCount() const { return int(_rows.size()) - _entries; }

    // The listed items by kind, in list order.
    const QList<LibraryNode>& folders() const { return _folders; }
    const QList<LibraryFileItem>& files() const { return _files; }
    const QList<Book>& books() const { return _books; }
    // The workspace's whole book list as the last load was given it.
    const QList<Book>& workspaceBooks() const { return _workspaceBooks; }

    // Counts of the last load: any folder's sub-tree, and the trash.
    int subtreeCount(const QString& folderId) const;
    int trashCount() const;

    // A change to how one item looks (a sync mark): only its row repaints. Not a data change,
    // which would make a list view lay out all its rows again.
    void touch(LibraryRow::Kind kind, const QString& key);

  Q_SIGNALS:
    void lookChanged(int row);

  private:
    QString _folderId;
    QList<LibraryRow> _rows;
    int _entries = 0;
    // Rows by item: books by id, so a folder of thousands is indexed without making a text per row.
    QHash<qint64, int> _bookRows;
    QHash<std::pair<int, QString>, int> _otherRows;
    QList<LibraryNode> _folders;
    QList<LibraryFileItem> _files;
    QList<Book> _books;
    QList<Book> _workspaceBooks;
    std::shared_ptr<LibraryCounts> _counts;
};

} // namespace zelvora
