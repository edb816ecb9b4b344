/*
 * Turns the folders of a store and a list of books into the flat rows of a tree list. Books are
 * first grouped by folder and thinned by the filter, then one stack walk sums the subtree counts
 * and a second one emits the rows, and the unsorted books go last. The second walk keeps pointers
 * into the child lists gathered at the start, so those lists must not change while it runs.
 */
#include "ui/research/tree/bt_tree_rows.h"

namespace zelvora {

namespace {
// A filter whose entries are all empty counts as no filter.
bool filterActive(const BtFilter& filter) {
    for (auto it = filter.cbegin(); it != filter.cend(); ++it)
        if (!it.value().isEmpty()) return true;
    return false;
}
} // namespace

QString btShownName(const QString& name) {
    // A name of 400 UTF-16 units is kept whole; one of 401 becomes its first 400 and an ellipsis.
    constexpr qsizetype kMax = 400;
    return name.size() <= kMax ? name : name.left(kMax) + QChar(0x2026);
}

QList<BtTreeRow> btTreeRows(const BookTreeStore& store, const QList<SrBook>& books, const BtFilter& filter,
                            const QSet<QString>& collapsed, BtTreeStyle style, const QString& unsortedName) {
    const bool filtering = filterActive(filter);
    QHash<QString, QList<SrBook>> byFolder = store.booksByFolder(books);
    if (filtering)
        for (auto it = byFolder.begin(); it != byFolder.end(); ++it)
            it.value().removeIf([&](const SrBook& b) { return !store.matches(b.bookUid, filter); });
    QHash<QString, QList<BtFolder>> children;
    children.insert(QString(), store.childFolders(QString()));
    for (const BtFolder& f : store.folders())
        children.insert(f.id, store.childFolders(f.id));
    const qsizetype limit = store.folders().size() + 1;

    // Subtree counts, children before parents; a folder is counted once even if reached twice.
    QHash<QString, int> count;
    {
        QSet<QString> seen;
        QList<std::pair<QString, bool>> todo{{QString(), false}};
        while (!todo.isEmpty()) {
            const auto [id, childrenDone] = todo.takeLast();
            if (!childrenDone) {
                if (seen.contains(id)) continue;
                seen.insert(id);
                // The folder goes back under its children, so its second visit finds their counts
                // ready: with 2 books of its own and a child holding 3, the child gets 3 first and
                // the folder then 5.
                todo.append({id, true});
                for (const BtFolder& c : children.value(id))
                    todo.append({c.id, false});
                continue;
            }
            int n = id.isEmpty() ? 0 : int(byFolder.value(id).size());
            for (const BtFolder& c : children.value(id))
                n += count.value(c.id);
            count.insert(id, n);
        }
    }

    QList<BtTreeRow> out;
    out.reserve(books.size() + store.folders().size() + 2);
    enum class Step { folder, books };
    struct Todo {
        Step step;
        const BtFolder* folder;
        qsizetype depth;
    };
    QList<Todo> todo;
    // A folder's children go on the list in reverse, so they come off it in the store's order.
    const auto pushChildren = [&](const QString& parent, qsizetype depth) {
        // Bounds the walk should the folders form a loop: with 3 folders the limit is 4, and
        // nothing deeper is pushed.
        if (depth > limit) return;
        const QList<BtFolder>& kids = *children.constFind(parent);
        for (auto it = kids.crbegin(); it != kids.crend(); ++it) {
            // Without an active filter empty folders stay in the picker too.
            if (style == BtTreeStyle::picker && filtering && count.value(it->id) == 0) continue;
            todo.append({Step::folder, &*it, depth});
        }
    };
    pushChildren(QString(), 0);
    bool anyFolder = false;
    while (!todo.isEmpty()) {
        const Todo t = todo.takeLast();
        if (t.step == Step::books) {
            for (const SrBook& b : byFolder.value(t.folder->id))
                out.append(BtTreeRow{false, false, b.bookUid, QString(), int(t.depth), 0, b, t.folder->id});
            continue;
        }
        anyFolder = true;
        out.append(BtTreeRow{true, false, t.folder->id, t.folder->name, int(t.depth), count.value(t.folder->id),
                             std::nullopt, QString()});
        // A collapsed folder keeps its row and its full count; only what lies below it is left
        // out.
        if (collapsed.contains(t.folder->id)) continue;
        // Subfolders come before the folder's own books.
        todo.append({Step::books, t.folder, t.depth + 1});
        pushChildren(t.folder->id, t.depth + 1);
    }

    const QList<SrBook> unsorted = byFolder.value(QString());
    const auto unsortedRows = [&](int depth) {
        for (const SrBook& b : unsorted)
            out.append(BtTreeRow{false, false, b.bookUid, QString(), depth, 0, b, QString()});
    };
    const BtTreeRow group{true, true, kBtUnsortedId, unsortedName, 0, int(unsorted.size()), std::nullopt, QString()};
    // The editor's group row appears even with no unsorted books, and its collapsed state is not
    // consulted.
    if (style == BtTreeStyle::editor) {
        out.append(group);
        unsortedRows(0);
    } else if (!anyFolder) {
        unsortedRows(0);
    } else if (!unsorted.isEmpty()) {
        out.append(group);
        if (!collapsed.contains(kBtUnsortedId)) unsortedRows(1);
    }
    return out;
}

} // namespace zelvora
