#pragma once

#include "models/library_tree_records.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace zelvora {

class Database;

// The library tree of the active workspace: folders, book placements and plain files, held in
// memory and reloaded whole. Works on the session database of the moment of each call.
class LibraryTreeRepository : public QObject {
    Q_OBJECT
  public:
    static LibraryTreeRepository& instance();

    // Ids of the fixed folders; other code names them directly.
    static const QString rootId;
    static const QString inboxId;
    static const QString projectId;
    static const QString defaultId;
    static const QString mindmapsId;
    static const QString trashId;
    static const QString mediaId;
    static const QString researchId;

    // Tables, fixed folders, first placement of every book, then reload. Errors reach the caller,
    // among them the open and migration errors of a workspace file whose first statement runs here.
    void ensureInitialized();
    // Re-reads the three tables, replaces the lists and notifies. On error the lists stay as they were.
    void reload();

    // The start-up holds back the fixed folders' time stamp so that its first screen waits for no
    // commit: the next initialisation leaves `updated_at` of each fixed folder it finds in place for
    // the job that releaseFixedFolderTouch() hands back. A fixed folder that is missing or altered
    // is written at once, its time with it. Initialisations after that one touch as always.
    void holdFixedFolderTouch();
    // Ends the hold. The job writes the touch that waited, on the database that owes it (closed by
    // then: nothing), from any thread, and throws the database's error; empty when none waits.
    // The loaded lists carry no times, so the job neither reloads nor notifies.
    std::function<void()> releaseFixedFolderTouch();
    // Moves every folder whose parent chain is broken (loop, missing parent, no parent, more than
    // 300 steps) directly under the root; returns how many it moved.
    int repairTreeCycles();

    bool isLoaded() const { return _loaded; }
    const QList<LibraryNode>& nodes() const { return _nodes; }
    const QList<LibraryBookLink>& bookLinks() const { return _links; }
    const QList<LibraryFileItem>& files() const { return _files; }

    // Queries read the loaded lists only.
    std::optional<LibraryNode> nodeById(const QString& id) const;
    std::optional<LibraryFileItem> fileById(const QString& id) const;
    // Children sorted by order, then by lower-cased Korean title.
    QList<LibraryNode> childrenOf(const QString& parentId) const;
    QList<LibraryBookLink> linksOf(const QString& nodeId) const;
    QList<LibraryFileItem> filesOf(const QString& nodeId) const;
    // The folder or one of its ancestors has kind "plain" (files only).
    bool isPlainFolder(const QString& id) const;
    static bool isProtectedFolder(const QString& id);
    bool isWithinResearch(const QString& id) const;
    // Order for a folder added after the parent's last child; the trash and orders of 9999 and
    // more stay at the end and do not count.
    qint64 nextChildOrder(const QString& parentId) const;

    // "<prefix>-<microseconds>-<count>". The count runs on through the process and never falls
    // below the number of loaded folders and placements plus one, so two ids made in the same
    // microsecond still differ.
    QString newId(const QString& prefix) const;
    // Tests pin the clock of newId (microseconds since 1970); nullptr goes back to the real one.
    static void setIdClock(std::function<qint64()> clock);

    // One placement of a book in a folder as a plain INSERT: a clash with an existing row is an
    // error (SqlError), never a placement silently dropped. No reload; returns the new id.
    QString insertBookLink(Database& db, const QString& nodeId, qint64 bookId, qint64 orderIndex);

    // The Korean title of the default folder comes from the localisation tables, which live above
    // this layer; the service layer hands in the lookup. Without one the English title is used.
    static void setMyLibraryTitleSource(std::function<QString()> source);
    // Refusals carry the text of a localisation key; the tables live above this layer, so the
    // service layer hands in the lookup. Without one the message is the key itself.
    static void setTextSource(std::function<QString(const QString& key)> source);
    // Creates the tree's tables and indexes when missing.
    static void ensureTables(Database& db);

    // --- folders ---
    // A new folder at the end of the parent's folders; plain inside a plain folder.
    void createFolder(const QString& parentId, const QString& titleEn, const QString& titleKo);
    void updateFolder(const QString& id, qint64 color, const QString& titleEn, const QString& titleKo);
    // False for the root, a fixed folder, a target inside the folder itself or a target that is
    // not loaded. A move into the trash remembers where the folder came from.
    bool moveFolder(const QString& id, const QString& targetId);
    // Deletes the folder with its subtree, the books placed only there and the stored copies that
    // no item outside the subtree still uses. Refuses the root, inbox, default and mind-map folders.
    void deleteFolder(const QString& id);
    // Depth-first from the root, mind maps left out; the excluded folder is skipped, its children not.
    QList<LibraryFolderChoice> folderChoicesForMoveDialog(
        const std::optional<QString>& excludeNodeId = std::nullopt) const;

    // --- drag-reorder ---
    // Whether `draggedId` may be dropped inside `targetId` (`inside`) or next to it among its
    // siblings. Reads the loaded tree only. Fixed folders may be reordered but never change parent.
    bool canDropFolder(const QString& draggedId, const QString& targetId, bool inside) const;
    // Puts the folder right before (or after) the target, moving it to the target's parent first
    // when needed; all in one transaction. False when the drop is not allowed.
    bool placeFolder(const QString& draggedId, const QString& targetId, bool after);

    // --- book placements ---
    // Refusals throw StateError with the localised text; nothing is written then.
    void linkBookToNode(qint64 bookId, const QString& nodeId);
    void ensureImportedBookInInbox(qint64 bookId);
    void moveBookLink(const QString& linkId, const QString& targetId);
    void removeBookLink(const QString& linkId);
    void removeAllLinksForBook(qint64 bookId);

    // --- plain files ---
    // Copies the file into the workspace's "libraryFiles" folder under a free name and places it;
    // none when no file exists at `sourcePath`.
    std::optional<LibraryFileItem> addFileToNode(const QString& nodeId, const QString& sourcePath);
    void moveFileToNode(const QString& itemId, const QString& targetId);
    void renameFileItem(const QString& itemId, const QString& name);
    // Removes the item and its stored copy, unless another item uses that copy.
    void removeFileItem(const QString& itemId);

    // --- trash ---
    // Leaves the book exactly one placement, in the trash, remembering the first folder it left.
    void trashAllLinksForBook(qint64 bookId);
    // With no `books` everything in the trash comes back (books, its direct child folders, files);
    // otherwise the given items, an absent list counting as empty.
    TrashRestoreCounts restoreFromTrash(const std::optional<QList<qint64>>& books = std::nullopt,
                                        const std::optional<QList<QString>>& files = std::nullopt,
                                        const std::optional<QList<QString>>& folders = std::nullopt);
    // The folder an item of kind "folder", "book" or "file" should go back to: the remembered one
    // while it can still receive items, else the one the sync tables name; none when neither does.
    std::optional<QString> trashOriginOf(const QString& kind, const QString& id);

  Q_SIGNALS:
    void changed();

  private:
    LibraryTreeRepository() = default;
    void _ensureDefaultStructure(Database& db);
    void _ensureTopLevelFolder(Database& db, const QString& id, const QString& titleKo,
                               const QString& titleEn, qint64 color, int order);
    static void _touchFolders(Database& db, const QStringList& ids);
    void _normalizeProtectedFolderOrder(Database& db);
    const LibraryNode* _loadedNode(const QString& id) const;
    // Reads the three tables into the lists without notifying; throws and keeps the lists on error.
    void _loadLists(Database& db);
    // Runs `body` in one transaction; on failure the lists are put back as they were and the error
    // goes on. Does not reload.
    void _writeTransaction(Database& db, const std::function<void()>& body);
    bool _moveFolderIn(Database& db, const QString& id, const QString& targetId);
    // Numbers the parent's children 0, 1, 2 … in the given order, the trash last with 9999; for
    // the root it also records that the user now orders the top level. Inside the caller's
    // transaction.
    void _writeSiblingOrder(Database& db, const QString& parentId, QStringList ordered);
    void _deleteFolderRecursive(Database& db, const QString& id, QSet<QString>& visited,
                                QStringList& storedPaths, QList<qint64>& deletedBooks);
    QString _copyIntoStore(Database& db, const QString& sourcePath);
    // Deletes stored copies that no file item uses any more and that lie inside libraryFiles.
    void _deleteUnusedStoredFiles(Database& db, const QStringList& paths);
    void _trashOriginSet(Database& db, const QString& kind, const QString& id, const QString& origin);
    void _trashOriginForget(Database& db, const QString& kind, const QString& id);
    std::optional<QString> _syncUid(Database& db, const QString& kind, const QString& localId);
    std::optional<QString> _syncLocal(Database& db, const QString& folderUid);
    bool _aliveTarget(const std::optional<QString>& id) const;
    bool _underTrash(const QString& id) const;
    const LibraryBookLink* _loadedLink(const QString& id) const;

    bool _loaded = false;
    QList<LibraryNode> _nodes;
    QHash<QString, qsizetype> _nodeIndex; // id -> position in _nodes
    QList<LibraryBookLink> _links;
    QList<LibraryFileItem> _files;
    mutable qint64 _idCount = 0;

    enum class TouchHold { none, waiting, deferring };
    TouchHold _touchHold = TouchHold::none;
    bool _deferTouch = false; // during the held initialisation's upkeep
    // The folders whose touch waits, and the connection that owes it.
    QStringList _heldTouch;
    std::weak_ptr<Database> _heldTouchDb;
};

LibraryTreeRepository& libraryTreeRepository();

} // namespace zelvora
