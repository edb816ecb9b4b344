#include "models/user_list_tables.h"

namespace zelvora {

namespace {
using T = ColumnType;
} // namespace

const TableDef& UserBookLists::def() {
    static const TableDef d{
        .name = "user_book_lists",
        .columns =
            {
                autoIdColumn(),
                {.name = "name", .field = "name", .type = T::Text},
                {.name = "description", .field = "description", .type = T::Text, .nullable = true},
                {.name = "order_index", .field = "orderIndex", .type = T::Integer, .defaultSql = "0"},
                {.name = "created_at", .field = "createdAt", .type = T::DateTime, .defaultSql = kNowDefault},
            },
    };
    return d;
}

const TableDef& UserBookListItems::def() {
    static const TableDef d{
        .name = "user_book_list_items",
        .columns =
            {
                autoIdColumn(),
                {.name = "list_id",
                 .field = "listId",
                 .type = T::Integer,
                 .references = "user_book_lists (id) ON DELETE CASCADE"},
                {.name = "book_id",
                 .field = "bookId",
                 .type = T::Integer,
                 .references = "books (id) ON DELETE CASCADE"},
                {.name = "order_index", .field = "orderIndex", .type = T::Integer, .defaultSql = "0"},
            },
    };
    return d;
}

const TableDef& UserCollections::def() {
    static const TableDef d{
        .name = "user_collections",
        .columns =
            {
                autoIdColumn(),
                {.name = "code", .field = "code", .type = T::Text, .minLength = 1, .maxLength = 64},
                {.name = "label_ko", .field = "labelKo", .type = T::Text},
                {.name = "label_en", .field = "labelEn", .type = T::Text},
                {.name = "color", .field = "color", .type = T::Integer},
                {.name = "order_index", .field = "orderIndex", .type = T::Integer, .defaultSql = "0"},
                {.name = "created_at", .field = "createdAt", .type = T::DateTime, .defaultSql = kNowDefault},
            },
        .uniqueKeys = {{"code"}},
    };
    return d;
}

const TableDef& Mindmaps::def() {
    static const TableDef d{
        .name = "mindmaps",
        .columns =
            {
                {.name = "id", .field = "id", .type = T::Text},
                {.name = "name", .field = "name", .type = T::Text},
                {.name = "folder_node_id", .field = "folderNodeId", .type = T::Text, .nullable = true},
                {.name = "cards_json", .field = "cardsJson", .type = T::Text, .defaultSql = "'[]'"},
                {.name = "order_index", .field = "orderIndex", .type = T::Integer, .defaultSql = "0"},
                {.name = "created_at", .field = "createdAt", .type = T::DateTime, .defaultSql = kNowDefault},
                {.name = "updated_at", .field = "updatedAt", .type = T::DateTime, .defaultSql = kNowDefault},
            },
        .primaryKey = {"id"},
    };
    return d;
}

const TableDef& Memos::def() {
    static const TableDef d{
        .name = "memos",
        .columns =
            {
                {.name = "id", .field = "id", .type = T::Text},
                {.name = "content", .field = "content", .type = T::Text, .defaultSql = "''"},
                {.name = "checked",
                 .field = "checked",
                 .type = T::Boolean,
                 .defaultSql = "0",
                 .check = "\"checked\" IN (0, 1)"},
                {.name = "order_index", .field = "orderIndex", .type = T::Integer, .defaultSql = "0"},
                {.name = "created_at", .field = "createdAt", .type = T::DateTime, .defaultSql = kNowDefault},
                {.name = "updated_at", .field = "updatedAt", .type = T::DateTime, .defaultSql = kNowDefault},
            },
        .primaryKey = {"id"},
    };
    return d;
}

UserBookList UserBookLists::map(const SqlCursor& c, int at) {
    constexpr const char* t = "user_book_lists";
    UserBookList r;
    r.id = rowread::int64(c, at + 0, t, "id");
    r.name = rowread::text(c, at + 1, t, "name");
    r.description = c.optText(at + 2);
    r.orderIndex = rowread::int64(c, at + 3, t, "order_index");
    r.createdAt = rowread::seconds(c, at + 4, t, "created_at");
    return r;
}

UserBookListItem UserBookListItems::map(const SqlCursor& c, int at) {
    constexpr const char* t = "user_book_list_items";
    UserBookListItem r;
    r.id = rowread::int64(c, at + 0, t, "id");
    r.listId = rowread::int64(c, at + 1, t, "list_id");
    r.bookId = rowread::int64(c, at + 2, t, "book_id");
    r.orderIndex = rowread::int64(c, at + 3, t, "order_index");
    return r;
}

UserCollection UserCollections::map(const SqlCursor& c, int at) {
    constexpr const char* t = "user_collections";
    UserCollection r;
    r.id = rowread::int64(c, at + 0, t, "id");
    r.code = rowread::text(c, at + 1, t, "code");
    r.labelKo = rowread::text(c, at + 2, t, "label_ko");
    r.labelEn = rowread::text(c, at + 3, t, "label_en");
    r.color = rowread::int64(c, at + 4, t, "color");
    r.orderIndex = rowread::int64(c, at + 5, t, "order_index");
    r.createdAt = rowread::seconds(c, at + 6, t, "created_at");
    return r;
}

Mindmap Mindmaps::map(const SqlCursor& c, int at) {
    constexpr const char* t = "mindmaps";
    Mindmap r;
    r.id = rowread::text(c, at + 0, t, "id");
    r.name = rowread::text(c, at + 1, t, "name");
    r.folderNodeId = c.optText(at + 2);
    r.cardsJson = rowread::text(c, at + 3, t, "cards_json");
    r.orderIndex = rowread::int64(c, at + 4, t, "order_index");
    r.createdAt = rowread::seconds(c, at + 5, t, "created_at");
    r.updatedAt = rowread::seconds(c, at + 6, t, "updated_at");
    return r;
}

Memo Memos::map(const SqlCursor& c, int at) {
    constexpr const char* t = "memos";
    Memo r;
    r.id = rowread::text(c, at + 0, t, "id");
    r.content = rowread::text(c, at + 1, t, "content");
    // Any value but 0 reads as checked.
    r.checked = rowread::int64(c, at + 2, t, "checked") != 0;
    r.orderIndex = rowread::int64(c, at + 3, t, "order_index");
    r.createdAt = rowread::seconds(c, at + 4, t, "created_at");
    r.updatedAt = rowread::seconds(c, at + 5, t, "updated_at");
    return r;
}

} // namespace zelvora
