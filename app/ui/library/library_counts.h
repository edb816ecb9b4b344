#pragma once

#include <QHash>
#include <QSet>
#include <QString>

namespace zelvora {

class LibraryTreeRepository;

// The item counts one build of the library browser shows, computed once from the loaded tree:
// for every folder the book placements and plain files in it and in all folders below it, and
// the trash's count, in which sub-folders count as items too. A broken parent chain never loops.
class LibraryCounts {
  public:
    explicit LibraryCounts(const LibraryTreeRepository& repo);

    // Placements and files of the folder's sub-tree; the root counts the whole tree.
    int subtree(const QString& folderId) const;
    int trash() const { return _trash; }
    // "library-trash" and every folder below it.
    const QSet<QString>& trashNodes() const { return _trashNodes; }

  private:
    int _compute(const QString& id, QSet<QString>& onPath) const;

    QHash<QString, int> _direct;
    QHash<QString, QList<QString>> _children;
    mutable QHash<QString, int> _subtree;
    QSet<QString> _trashNodes;
    int _trash = 0;
};

} // namespace zelvora
