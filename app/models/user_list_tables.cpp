/*
 * Describes the tables for book lists, their items, collections, mind maps and memos, and reads
 * their rows into records. Each layout function pairs record members with column definitions, and
 * the def() and map() methods at the end both go through it, so the SQL and the reader share one
 * column order. A query must therefore select the columns as def().selectList() gives them,
 * because map() counts positions and does not look at names.
 */
#include "models/user_list_tables.h"

#include "models/record_layout.h"

namespace zelvora {

namespace {
using T = ColumnType;
using recordlayout::column;

const RecordLayout<UserBookList>& userBookListLayout() {
    using R = UserBookList;
    // Built on the first call and kept until the program ends, so references handed out by def()
    // stay valid. C++ runs this initialization once even if several threads arrive together. A
    // member whose optionality does not match its column makes column() throw here, at first use.
    static const RecordLayout<R> l{
        TableDef{.name = "user_book_lists"},
        QStringLiteral("UserBookList"),
        {
            column(&R::id, autoIdColumn()),
            column(&R::name, {.name = "name", .field = "name", .type = T::Text}),
            column(&R::description, {.name = "description", .field = "description", .type = T::Text, .nullable = true}),
            column(&R::orderIndex, orderIndexColumn()),
            column(&R::createdAt, nowColumn("created_at", "createdAt")),
        },
    };
    return l;
}

const RecordLayout<UserBookListItem>& userBookListItemLayout() {
    using R = UserBookListItem;
    // Both references cascade: where SQLite's foreign key enforcement is on, deleting a list or a
    // book also deletes its items. Neither column has a default, so an insert must supply both
    // ids.
    static const RecordLayout<R> l{
        TableDef{.name = "user_book_list_items"},
        QStringLiteral("UserBookListItem"),
        {
            column(&R::id, autoIdColumn()),
            column(&R::listId, {.name = "list_id",
                                .field = "listId",
                                .type = T::Integer,
                                .references = "user_book_lists (id) ON DELETE CASCADE"}),
            column(&R::bookId, {.name = "book_id",
                                .field = "bookId",
                                .type = T::Integer,
                                .references = "books (id) ON DELETE CASCADE"}),
            column(&R::orderIndex, orderIndexColumn()),
        },
    };
    return l;
}

const RecordLayout<UserCollection>& userCollectionLayout() {
    using R = UserCollection;
    // The nested braces mean one key made of one column, giving UNIQUE ("code"). The database
    // enforces that key, but the length bounds of 1 to 64 are not part of the declaration: only
    // validateIntegrity() tests them.
    static const RecordLayout<R> l{
        TableDef{.name = "user_collections", .uniqueKeys = {{"code"}}},
        QStringLiteral("UserCollection"),
        {
            column(&R::id, autoIdColumn()),
            column(&R::code, {.name = "code", .field = "code", .type = T::Text, .minLength = 1, .maxLength = 64}),
            column(&R::labelKo, {.name = "label_ko", .field = "labelKo", .type = T::Text}),
            column(&R::labelEn, {.name = "label_en", .field = "labelEn", .type = T::Text}),
            column(&R::color, {.name = "color", .field = "color", .type = T::Integer}),
            column(&R::orderIndex, orderIndexColumn()),
            column(&R::createdAt, nowColumn("created_at", "createdAt")),
        },
    };
    return l;
}

const RecordLayout<Mindmap>& mindmapLayout() {
    using R = Mindmap;
    // The text id has no default and is not numbered by SQLite, so the writer must supply it. The
    // default of cards_json carries its own SQL quotes, which also keeps declaration() from
    // wrapping it in parentheses.
    static const RecordLayout<R> l{
        TableDef{.name = "mindmaps", .primaryKey = {"id"}},
        QStringLiteral("Mindmap"),
        {
            column(&R::id, {.name = "id", .field = "id", .type = T::Text}),
            column(&R::name, {.name = "name", .field = "name", .type = T::Text}),
            column(&R::folderNodeId,
                   {.name = "folder_node_id", .field = "folderNodeId", .type = T::Text, .nullable = true}),
            column(&R::cardsJson, {.name = "cards_json", .field = "cardsJson", .type = T::Text, .defaultSql = "'[]'"}),
            column(&R::orderIndex, orderIndexColumn()),
            column(&R::createdAt, nowColumn("created_at", "createdAt")),
            column(&R::updatedAt, nowColumn("updated_at", "updatedAt")),
        },
    };
    return l;
}

const RecordLayout<Memo>& memoLayout() {
    using R = Memo;
    // The default of content is two quote characters, SQL's empty text; an empty defaultSql would
    // mean no default and make the column required. The default of updated_at acts on insert
    // alone, so an update that leaves it out keeps the old time.
    static const RecordLayout<R> l{
        TableDef{.name = "memos", .primaryKey = {"id"}},
        QStringLiteral("Memo"),
        {
            column(&R::id, {.name = "id", .field = "id", .type = T::Text}),
            column(&R::content, {.name = "content", .field = "content", .type = T::Text, .defaultSql = "''"}),
            column(&R::checked, {.name = "checked",
                                 .field = "checked",
                                 .type = T::Boolean,
                                 .defaultSql = "0",
                                 .check = "\"checked\" IN (0, 1)"}),
            column(&R::orderIndex, orderIndexColumn()),
            column(&R::createdAt, nowColumn("created_at", "createdAt")),
            column(&R::updatedAt, nowColumn("updated_at", "updatedAt")),
        },
    };
    return l;
}

} // namespace

const TableDef& UserBookLists::def() {
    return userBookListLayout().table();
}
// `at` lets one joined row fill two records: with the four item columns selected first and the
// list columns after them, items are read at 0 and lists at 4.
UserBookList UserBookLists::map(const SqlCursor& c, int at) {
    return userBookListLayout().read(c, at);
}

const TableDef& UserBookListItems::def() {
    return userBookListItemLayout().table();
}
UserBookListItem UserBookListItems::map(const SqlCursor& c, int at) {
    return userBookListItemLayout().read(c, at);
}

const TableDef& UserCollections::def() {
    return userCollectionLayout().table();
}
UserCollection UserCollections::map(const SqlCursor& c, int at) {
    return userCollectionLayout().read(c, at);
}

const TableDef& Mindmaps::def() {
    return mindmapLayout().table();
}
// A NULL folder_node_id reads as an empty optional, while a NULL in another column throws
// RowFormatError.
Mindmap Mindmaps::map(const SqlCursor& c, int at) {
    return mindmapLayout().read(c, at);
}

const TableDef& Memos::def() {
    return memoLayout().table();
}
// Reads six cells from `at` on, so a record placed after a memo in a joined row starts at `at` +
// 6.
Memo Memos::map(const SqlCursor& c, int at) {
    return memoLayout().read(c, at);
}

} // namespace zelvora
