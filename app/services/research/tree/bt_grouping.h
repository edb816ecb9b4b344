#pragma once

#include "services/research/tree/book_tree_store.h"

#include <QList>
#include <optional>

namespace zelvora {

// One line of a grouped book list: a folder header (a name, no book) or a book, at a depth.
struct BtEntry {
    QString header;
    int depth = 0;
    std::optional<SrBook> book;
    // A header's folder; empty for the unsorted header.
    QString folderId;
    bool unsorted = false;

    bool isHeader() const { return !book.has_value(); }
};

// The books grouped by the tree: folders holding none of the books are left out, each shown
// folder's subfolders come before its own books, and the unsorted books follow under their own
// header. Without any shown folder, the books in the given order and no header. Built afresh on
// every call.
QList<BtEntry> btGroupEntries(const BookTreeStore& store, const QList<SrBook>& books, const QString& unsortedName);

} // namespace zelvora
