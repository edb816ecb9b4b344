/*
 * Pairs plain row records with companion structs of static functions for five tables of user data.
 * A companion's def() hands out the table's declaration, which the schema list collects by
 * address, and its map() turns a cursor's row into the matching record. The records hold values
 * only and compare by value.
 */
#pragma once

#include "models/table_def.h"

#include <QString>
#include <optional>

namespace zelvora {

// The user's own arrangements. Nothing but whole-database copies and the library tree's folder fix-up
// touches these rows; the records exist so readers of such copies see the same shape.

struct UserBookList {
    qint64 id = 0;
    QString name;
    // Optional, so a list without a description stays distinct from one whose description is an
    // empty string.
    std::optional<QString> description;
    qint64 orderIndex = 0;
    qint64 createdAt = 0;
    // Compares every field, so two lists alike but for orderIndex or createdAt are unequal.
    bool operator==(const UserBookList&) const = default;
};

struct UserBookListItem {
    qint64 id = 0;
    qint64 listId = 0;
    qint64 bookId = 0;
    qint64 orderIndex = 0;
    bool operator==(const UserBookListItem&) const = default;
};

struct UserCollection {
    qint64 id = 0;
    QString code;
    QString labelKo;
    QString labelEn;
    qint64 color = 0;
    qint64 orderIndex = 0;
    qint64 createdAt = 0;
    bool operator==(const UserCollection&) const = default;
};

struct Mindmap {
    QString id;
    QString name;
    // Empty when the mindmap has no folder node, which differs from holding an empty id.
    std::optional<QString> folderNodeId;
    QString cardsJson;
    qint64 orderIndex = 0;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;
    bool operator==(const Mindmap&) const = default;
};

struct Memo {
    QString id;
    QString content;
    bool checked = false;
    qint64 orderIndex = 0;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;
    bool operator==(const Memo&) const = default;
};

struct UserBookLists {
    static const TableDef& def();
    static UserBookList map(const SqlCursor& c, int at = 0);
};

struct UserBookListItems {
    static const TableDef& def();
    static UserBookListItem map(const SqlCursor& c, int at = 0);
};

struct UserCollections {
    static const TableDef& def();
    static UserCollection map(const SqlCursor& c, int at = 0);
};

struct Mindmaps {
    static const TableDef& def();
    static Mindmap map(const SqlCursor& c, int at = 0);
};

struct Memos {
    static const TableDef& def();
    static Memo map(const SqlCursor& c, int at = 0);
};

} // namespace zelvora
