#pragma once

#include "models/library_tree_records.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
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
    // Creates the tree's tables and indexes when missing.
    static void ensureTables(Database& db);

  Q_SIGNALS:
    void changed();

  private:
    LibraryTreeRepository() = default;
    void _ensureDefaultStructure(Database& db);
    void _ensureTopLevelFolder(Database& db, const QString& id, const QString& titleKo,
                               const QString& titleEn, qint64 color, int order);
    void _normalizeProtectedFolderOrder(Database& db);
    const LibraryNode* _loadedNode(const QString& id) const;

    bool _loaded = false;
    QList<LibraryNode> _nodes;
    QHash<QString, qsizetype> _nodeIndex; // id -> position in _nodes
    QList<LibraryBookLink> _links;
    QList<LibraryFileItem> _files;
    mutable qint64 _idCount = 0;
};

LibraryTreeRepository& libraryTreeRepository();

} // namespace zelvora
