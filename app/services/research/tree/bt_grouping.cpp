/*
 * Turns the folder tree and a flat list of books into the lines of a grouped list. Books and child
 * folders are first indexed by folder id, then a children-first pass counts the books under each
 * folder. A second walk writes headers and books for the folders whose count is not zero, and the
 * unsorted books come last. Both walks keep their pending work in a list used as a stack.
 */
#include "services/research/tree/bt_grouping.h"

#include <algorithm>

namespace zelvora {

QList<BtEntry> btGroupEntries(const BookTreeStore& store, const QList<SrBook>& books, const QString& unsortedName) {
    // Everything is gathered once per call, so the walk costs folders × books at most; nothing
    // is kept for the next call.
    const QHash<QString, QList<SrBook>> byFolder = store.booksByFolder(books);
    QHash<QString, QList<BtFolder>> children;
    children.insert(QString(), store.childFolders(QString()));
    for (const BtFolder& f : store.folders())
        children.insert(f.id, store.childFolders(f.id));
    // Books in each folder's whole subtree (countIn with no filter), children before parents.
    const qsizetype limit = store.folders().size() + 1;
    QHash<QString, int> inSubtree;
    {
        QList<std::pair<QString, bool>> todo{{QString(), false}};
        while (!todo.isEmpty()) {
            const auto [id, childrenDone] = todo.takeLast();
            if (!childrenDone) {
                todo.append({id, true});
                for (const BtFolder& c : children.value(id))
                    todo.append({c.id, false});
                continue;
            }
            // Reached on a folder's second turn, when its children's totals are already in: 2 own
            // books and children with 3 and 0 give 5.
            int n = int(byFolder.value(id).size());
            for (const BtFolder& c : children.value(id))
                n += inSubtree.value(c.id);
            inSubtree.insert(id, n);
        }
    }

    QList<BtEntry> out;
    out.reserve(books.size() + store.folders().size() + 1);
    // Walked with a list of steps rather than the call stack: a hostile tree may be deep.
    enum class Step { visit, header, books };
    struct Todo {
        Step step;
        const BtFolder* folder;
        qsizetype depth;
    };
    // Its empty id finds the top-level folders. It is only visited, so books without a folder are
    // left for the end.
    const BtFolder root;
    QList<Todo> todo{{Step::visit, &root, 0}};
    bool shown = false;
    while (!todo.isEmpty()) {
        const Todo t = todo.takeLast();
        switch (t.step) {
        case Step::header:
            shown = true;
            out.append(BtEntry{t.folder->name, int(t.depth), std::nullopt, t.folder->id, false});
            break;
        case Step::books:
            for (const SrBook& b : byFolder.value(t.folder->id))
                out.append(BtEntry{QString(), int(t.depth), b, QString(), false});
            break;
        case Step::visit: {
            if (t.depth > limit) break;
            // Dereferenced unchecked: children has an entry for the empty id and for each stored
            // folder. It must not change during the walk, which keeps pointers into its lists.
            const QList<BtFolder>& kids = *children.constFind(t.folder->id);
            for (auto it = kids.crbegin(); it != kids.crend(); ++it) {
                if (inSubtree.value(it->id) == 0) continue;
                // Pushed in reverse of the output order. Folder A holding B gives header A at 0,
                // header B at 1, B's books at 2, then A's books at 1.
                todo.append({Step::books, &*it, t.depth + 1});
                todo.append({Step::visit, &*it, t.depth + 1});
                todo.append({Step::header, &*it, t.depth});
            }
            break;
        }
        }
    }
    if (!shown) {
        for (const SrBook& b : books)
            out.append(BtEntry{QString(), 0, b, QString(), false});
        return out;
    }
    const QList<SrBook> unsorted = byFolder.value(QString());
    if (!unsorted.isEmpty()) {
        out.append(BtEntry{unsortedName, 0, std::nullopt, QString(), true});
        for (const SrBook& b : unsorted)
            out.append(BtEntry{QString(), 1, b, QString(), false});
    }
    return out;
}

} // namespace zelvora
