// The library trash of LibraryTreeRepository: moving a book's placements into it, remembering
// where items came from, and bringing them back.
#include "db/database.h"
#include "models/app_database.h"
#include "repositories/library_tree_repository.h"
#include "util/iso_time.h"

#include <QSet>

namespace zelvora {

namespace {
// Bounds the walk up the parents in _underTrash, so a loop in the stored parent ids ends with an
// answer instead of running on.
constexpr int kMaxTrashWalk = 300;

const QString kTrashOrigin = QStringLiteral("trash_origin");

// Keeps the first occurrence of each item and the order of the list: {5, 3, 5} becomes {5, 3}.
template <class T> QList<T> withoutRepeats(const QList<T>& items) {
    QList<T> out;
    QSet<T> seen;
    for (const T& item : items)
        if (!seen.contains(item)) {
            seen.insert(item);
            out.append(item);
        }
    return out;
}
} // namespace

// Remembers the folder an item leaves, so that trashOriginOf can find it later. It is best effort:
// a standard exception ends here and the caller's move goes on without a memory.
void LibraryTreeRepository::_trashOriginSet(Database& db, const QString& kind, const QString& id,
                                            const QString& origin) {
    try {
        // A savepoint of its own: a failure here must not take the move down with it.
        db.transaction([&] {
            // The table is made on the first move into the trash, which is why the readers ask
            // tableExists before they query it.
            db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS trash_origin (kind TEXT NOT NULL, id TEXT NOT NULL, "
                                   "origin TEXT NOT NULL, at TEXT NOT NULL DEFAULT '', PRIMARY KEY (kind, id))"));
            // The primary key is (kind, id), so a repeated move replaces the older origin and one
            // item has one remembered place.
            db.exec(QStringLiteral("INSERT OR REPLACE INTO trash_origin (kind, id, origin, at) VALUES (?, ?, ?, ?)"),
                    {kind, id, origin, isoLocalNow()});
        });
    } catch (const std::exception&) {
        // Without a memory the restore asks the sync tables or uses the fallback.
    }
}

// Runs after a restore, inside the restore's transaction; without it the old origin would outlive
// the stay in the trash it belongs to.
void LibraryTreeRepository::_trashOriginForget(Database& db, const QString& kind, const QString& id) {
    try {
        if (!db.tableExists(kTrashOrigin)) return;
        db.transaction(
            [&] { db.exec(QStringLiteral("DELETE FROM trash_origin WHERE kind = ? AND id = ?"), {kind, id}); });
    } catch (const std::exception&) {
        // A stale memory is replaced by the next move into the trash.
    }
}

// Reduces the placements of a book to one link in the trash. With links in A and B, the first is
// moved and the second deleted; if the trash already holds the book, both are deleted. The row in
// books is not touched.
void LibraryTreeRepository::trashAllLinksForBook(qint64 bookId) {
    // Counted before any write, as the place behind the present links: with 4 links in the trash
    // the moved one gets order_index 4.
    const qint64 trashCount = linksOf(trashId).size();
    bool inTrash = false;
    QList<LibraryBookLink> outside;
    for (const LibraryBookLink& l : std::as_const(_links)) {
        if (l.bookId != bookId) continue;
        if (l.nodeId == trashId)
            inTrash = true;
        else
            outside.append(l);
    }
    Database& db = database().sql();
    _writeTransaction(db, [&] {
        // One origin is kept per book, so a book from several folders comes back to one of them:
        // the first in load order, by order_index and then created_at. A book found only in the
        // trash keeps the origin it has.
        if (!outside.isEmpty())
            _trashOriginSet(db, QStringLiteral("book"), QString::number(bookId), outside.first().nodeId);
        for (const LibraryBookLink& l : std::as_const(outside)) {
            // UNIQUE(node_id, book_id) allows one trash link per book, so after the first move the
            // other links have to be deleted rather than moved.
            if (!inTrash) {
                db.exec(QStringLiteral("UPDATE library_book_links SET node_id = ?, order_index = ? WHERE id = ?"),
                        {trashId, trashCount, l.id});
                inTrash = true;
            } else {
                db.exec(QStringLiteral("DELETE FROM library_book_links WHERE id = ?"), {l.id});
            }
        }
    });
    reload();
}

// Finds the sync uid of a local item. A missing table, a missing row and an empty uid all give
// nullopt, which the caller treats alike as no known origin.
std::optional<QString> LibraryTreeRepository::_syncUid(Database& db, const QString& kind,
                                                       const QString& localId) {
    if (!db.tableExists(QStringLiteral("kqz_ids"))) return std::nullopt;
    const auto row =
        db.queryOne(QStringLiteral("SELECT uid FROM kqz_ids WHERE kind = ? AND local = ?"), {kind, localId});
    if (!row) return std::nullopt;
    const QVariant uid = row->value(QStringLiteral("uid"));
    if (uid.isNull() || uid.toString().isEmpty()) return std::nullopt;
    return uid.toString();
}

// The way back from _syncUid, for folders alone: from a sync uid to the local id that the loaded
// lists use.
std::optional<QString> LibraryTreeRepository::_syncLocal(Database& db, const QString& folderUid) {
    if (folderUid.isEmpty() || !db.tableExists(QStringLiteral("kqz_ids"))) return std::nullopt;
    const auto row = db.queryOne(QStringLiteral("SELECT local FROM kqz_ids WHERE kind = ? AND uid = ?"),
                                 {QStringLiteral("folder"), folderUid});
    if (!row) return std::nullopt;
    const QVariant local = row->value(QStringLiteral("local"));
    if (local.isNull()) return std::nullopt;
    return local.toString();
}

// Follows the loaded parents upwards; the trash itself counts as under the trash. A chain that
// breaks off or exceeds the bound gives false, so _aliveTarget checks separately that the folder
// is loaded.
bool LibraryTreeRepository::_underTrash(const QString& id) const {
    QString cur = id;
    for (int step = 0; step < kMaxTrashWalk; ++step) {
        if (cur == trashId) return true;
        if (cur.isEmpty() || cur == rootId) return false;
        const LibraryNode* n = _loadedNode(cur);
        if (!n || !n->parentId) return false;
        cur = *n->parentId;
    }
    return false;
}

// Decides whether a folder can take a restored item: the root, or a loaded folder outside the
// trash. If B was trashed too, an item from B cannot go back there, as it would still lie in the
// trash.
bool LibraryTreeRepository::_aliveTarget(const std::optional<QString>& id) const {
    if (!id || id->isEmpty()) return false;
    if (*id == rootId) return true;
    return _loadedNode(*id) && !_underTrash(*id);
}

// Asks the local memory first and the sync tables second. A remembered folder that is gone or
// trashed does not end the search, it passes on to the sync tables; nullopt leaves the fallback
// folder to the caller.
std::optional<QString> LibraryTreeRepository::trashOriginOf(const QString& kind, const QString& id) {
    Database& db = database().sql();
    try {
        if (db.tableExists(kTrashOrigin)) {
            const auto row = db.queryOne(QStringLiteral("SELECT origin FROM trash_origin WHERE kind = ? AND id = ?"),
                                         {kind, id});
            if (row) {
                const QString origin = row->value(QStringLiteral("origin")).toString();
                if (_aliveTarget(origin)) return origin;
            }
        }
    } catch (const std::exception&) {
        // The sync tables decide.
    }
    try {
        const std::optional<QString> uid = _syncUid(db, kind, id);
        if (!uid) return std::nullopt;
        // Table and column come from this fixed choice, never from the data.
        QString table = QStringLiteral("kqz_folders");
        // Folders name their place in parent_uid, books and files in folder_uid, so the default
        // column suits the folder case.
        QString column = QStringLiteral("parent_uid");
        if (kind == QLatin1String("book")) {
            table = QStringLiteral("kqz_books");
            column = QStringLiteral("folder_uid");
        } else if (kind == QLatin1String("file")) {
            table = QStringLiteral("kqz_files");
            column = QStringLiteral("folder_uid");
        }
        if (!db.tableExists(table)) return std::nullopt;
        // SQL parameters can stand for values but not for table or column names, so the names go
        // in as text and the uid is bound.
        const auto row = db.queryOne(QStringLiteral("SELECT %1 AS f FROM %2 WHERE uid = ?").arg(column, table), {*uid});
        if (!row) return std::nullopt;
        const QVariant folderUid = row->value(QStringLiteral("f"));
        if (folderUid.isNull()) return std::nullopt;
        const std::optional<QString> local = _syncLocal(db, folderUid.toString());
        if (_aliveTarget(local)) return local;
        return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Without a books list everything directly in the trash is restored, and the files and folders
// arguments are not read; with one, a missing files or folders list means none. Folders without a
// living origin go to the root, books and files to the inbox.
TrashRestoreCounts LibraryTreeRepository::restoreFromTrash(const std::optional<QList<qint64>>& books,
                                                           const std::optional<QList<QString>>& files,
                                                           const std::optional<QList<QString>>& folders) {
    QList<qint64> bookSet;
    QList<QString> fileSet;
    QList<QString> folderSet;
    if (!books) {
        for (const LibraryBookLink& l : std::as_const(_links))
            if (l.nodeId == trashId) bookSet.append(l.bookId);
        // Direct children are enough: a subfolder keeps its parent_id and comes out together with
        // its parent.
        for (const LibraryNode& n : std::as_const(_nodes))
            if (n.parentId == trashId) folderSet.append(n.id);
        for (const LibraryFileItem& f : std::as_const(_files))
            if (f.nodeId == trashId) fileSet.append(f.id);
    } else {
        bookSet = *books;
        fileSet = files.value_or(QList<QString>{});
        folderSet = folders.value_or(QList<QString>{});
    }
    bookSet = withoutRepeats(bookSet);
    // The file loop does not re-read the lists, so a repeated id would pass the trash check again,
    // and with its memory already forgotten it could end up in the inbox.
    fileSet = withoutRepeats(fileSet);
    folderSet = withoutRepeats(folderSet);

    Database& db = database().sql();
    TrashRestoreCounts counts;
    const auto count = [&counts](bool toOrigin) { ++(toOrigin ? counts.restored : counts.fallback); };
    _writeTransaction(db, [&] {
        // Folders go first, so that books and files whose origin is restored in this same call
        // find that folder outside the trash again.
        for (const QString& folder : std::as_const(folderSet)) {
            const LibraryNode* n = _loadedNode(folder);
            if (!n || n->parentId != trashId) continue;
            const std::optional<QString> origin = trashOriginOf(QStringLiteral("folder"), folder);
            // _moveFolderIn reloads _nodes when it succeeds, which invalidates n; nothing after
            // this line may use it.
            if (!_moveFolderIn(db, folder, origin.value_or(rootId))) continue;
            _trashOriginForget(db, QStringLiteral("folder"), folder);
            count(origin.has_value());
        }

        for (const qint64 book : std::as_const(bookSet)) {
            std::optional<LibraryBookLink> trashLink;
            for (const LibraryBookLink& l : std::as_const(_links))
                if (l.bookId == book && l.nodeId == trashId) {
                    trashLink = l;
                    break;
                }
            if (!trashLink) continue;
            const QString key = QString::number(book);
            const std::optional<QString> origin = trashOriginOf(QStringLiteral("book"), key);
            QString target = origin.value_or(inboxId);
            // Plain folders take no books, as in linkBookToNode, so an origin that lies in one is
            // replaced by the inbox.
            if (isPlainFolder(target)) target = inboxId;
            const bool alreadyThere = std::any_of(_links.cbegin(), _links.cend(), [&](const LibraryBookLink& l) {
                return l.bookId == book && l.nodeId == target;
            });
            // A second link of the same book in the target would break UNIQUE(node_id, book_id),
            // so the trash link is dropped and the placement already there stands for it.
            if (alreadyThere) {
                db.exec(QStringLiteral("DELETE FROM library_book_links WHERE id = ?"), {trashLink->id});
            } else {
                db.exec(QStringLiteral("UPDATE library_book_links SET node_id = ?, order_index = ? WHERE id = ?"),
                        {target, qint64(linksOf(target).size()), trashLink->id});
            }
            _trashOriginForget(db, QStringLiteral("book"), key);
            // The next book's checks see this one's placement.
            _loadLists(db);
            count(origin.has_value());
        }

        for (const QString& file : std::as_const(fileSet)) {
            const std::optional<LibraryFileItem> item = fileById(file);
            if (!item || item->nodeId != trashId) continue;
            const std::optional<QString> origin = trashOriginOf(QStringLiteral("file"), file);
            db.exec(QStringLiteral("UPDATE library_files SET node_id = ? WHERE id = ?"),
                    {origin.value_or(inboxId), file});
            _trashOriginForget(db, QStringLiteral("file"), file);
            count(origin.has_value());
        }
    });
    // Runs after the commit, so listeners of changed() hear once about the whole restore.
    reload();
    return counts;
}

} // namespace zelvora
