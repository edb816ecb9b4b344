#include "services/research/tree/bt_grouping.h"

#include <algorithm>

namespace zelvora {

QList<BtEntry> btGroupEntries(const BookTreeStore& store, const QList<SrBook>& books, const QString& unsortedName) {
    QList<BtEntry> out;
    const qsizetype limit = store.folders().size() + 1;
    // Walked with a list of steps rather than the call stack: a hostile tree may be deep.
    enum class Step { visit, header, books };
    struct Todo {
        Step step;
        BtFolder folder;
        qsizetype depth;
    };
    QList<Todo> todo{{Step::visit, BtFolder{}, 0}};
    bool shown = false;
    while (!todo.isEmpty()) {
        const Todo t = todo.takeLast();
        switch (t.step) {
        case Step::header:
            shown = true;
            out.append(BtEntry{t.folder.name, int(t.depth), std::nullopt, t.folder.id, false});
            break;
        case Step::books:
            for (const SrBook& b : store.booksIn(t.folder.id, books))
                out.append(BtEntry{QString(), int(t.depth), b, QString(), false});
            break;
        case Step::visit: {
            if (t.depth > limit) break;
            QList<BtFolder> children = store.childFolders(t.folder.id);
            children.removeIf([&](const BtFolder& f) { return store.countIn(f.id, books) == 0; });
            std::reverse(children.begin(), children.end());
            for (const BtFolder& c : children) {
                todo.append({Step::books, c, t.depth + 1});
                todo.append({Step::visit, c, t.depth + 1});
                todo.append({Step::header, c, t.depth});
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
    const QList<SrBook> unsorted = store.booksIn(QString(), books);
    if (!unsorted.isEmpty()) {
        out.append(BtEntry{unsortedName, 0, std::nullopt, QString(), true});
        for (const SrBook& b : unsorted)
            out.append(BtEntry{QString(), 1, b, QString(), false});
    }
    return out;
}

} // namespace zelvora
