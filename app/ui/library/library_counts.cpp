/*
 * Counts the items of each folder once and answers later questions from those tables. The
 * constructor fills the direct counts, the child lists and the trash total; subtree() then adds up
 * a folder on first request and keeps the sum in _subtree. The numbers are a snapshot, so a
 * changed tree needs a new object.
 */
#include "ui/library/library_counts.h"

#include "repositories/library_tree_repository.h"

namespace zelvora {

LibraryCounts::LibraryCounts(const LibraryTreeRepository& repo) {
    for (const LibraryBookLink& l : repo.bookLinks())
        ++_direct[l.nodeId];
    for (const LibraryFileItem& f : repo.files())
        ++_direct[f.nodeId];
    // A node without a parent is filed under the root.
    for (const LibraryNode& n : repo.nodes())
        _children[n.parentId.value_or(LibraryTreeRepository::rootId)].append(n.id);

    // The trash and what lies below it, depth first; an id seen before is not entered again.
    const QString trashId = LibraryTreeRepository::trashId;
    _trashNodes.insert(trashId);
    QList<QString> todo{trashId};
    while (!todo.isEmpty()) {
        const QString id = todo.takeLast();
        for (const QString& child : _children.value(id))
            if (!_trashNodes.contains(child)) {
                _trashNodes.insert(child);
                todo.append(child);
            }
    }
    int items = 0;
    for (const QString& id : std::as_const(_trashNodes))
        items += _direct.value(id);
    // The set holds the trash itself, hence the minus 1: three items plus a sub-folder with two
    // give 5 + 2 - 1 = 6.
    _trash = items + int(_trashNodes.size()) - 1;
}

int LibraryCounts::subtree(const QString& folderId) const {
    if (auto it = _subtree.constFind(folderId); it != _subtree.cend()) return *it;
    QSet<QString> onPath;
    return _compute(folderId, onPath);
}

int LibraryCounts::_compute(const QString& id, QSet<QString>& onPath) const {
    if (auto it = _subtree.constFind(id); it != _subtree.cend()) return *it;
    // A folder already on the current path adds 0, which ends a loop.
    if (onPath.contains(id)) return 0;
    onPath.insert(id);
    int sum = _direct.value(id);
    for (const QString& child : _children.value(id))
        sum += _compute(child, onPath);
    onPath.remove(id);
    _subtree.insert(id, sum);
    return sum;
}

} // namespace zelvora
