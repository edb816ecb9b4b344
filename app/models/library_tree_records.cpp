/*
 * Turns rows of the three library tree tables into plain records under strict type checks. Each
 * record can be read from a map by column name or from a cursor by position; both ways wrap every
 * column as a name and a value and pass them to one shared make function, so defaults and errors
 * are the same. The positions a cursor read uses are fixed by the record's selectColumns text, and
 * the two must be changed together. The time columns at the end of each list are selected but not
 * read into the record.
 */
#include "models/library_tree_records.h"

#include "db/database.h"

#include <stdexcept>

namespace zelvora {

namespace {

// One column value with its name, for the conversions and their error messages.
struct Col {
    // Only the pointer is kept, so the name must outlive the Col; the callers here pass string
    // literals.
    const char* name;
    QVariant value;
    bool isNull() const { return !value.isValid() || value.isNull(); }
};

// A column that is not in the map yields an invalid QVariant, which isNull() treats like a stored
// NULL. A required column then throws and an optional one takes its default.
Col byName(const QVariantMap& row, const char* column) {
    return {column, row.value(QLatin1String(column))};
}

// Being noreturn, it lets the callers go straight on to the conversion after a check. A null
// book_id gives "library row: column book_id is not an integer".
[[noreturn]] void badColumn(const char* column, const char* want) {
    throw std::invalid_argument(std::string("library row: column ") + column + " is not " + want);
}

// The type must be a text already: an integer 5 throws and is not turned into "5". An empty text
// passes.
QString requiredText(const Col& c) {
    if (c.isNull() || c.value.typeId() != QMetaType::QString) badColumn(c.name, "a text");
    return c.value.toString();
}

std::optional<QString> optionalText(const Col& c) {
    if (c.isNull()) return std::nullopt;
    if (c.value.typeId() != QMetaType::QString) badColumn(c.name, "a text");
    return c.value.toString();
}

// Without this check QVariant would quietly convert other types, such as the text "12" or a bool,
// to a number.
bool isInteger(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// The fallback stands in for null only; a value of the wrong type still throws.
qint64 integerOr(const Col& c, qint64 fallback) {
    if (c.isNull()) return fallback;
    if (!isInteger(c.value)) badColumn(c.name, "an integer");
    return c.value.toLongLong();
}

qint64 requiredInteger(const Col& c) {
    if (c.isNull()) badColumn(c.name, "an integer");
    // Null has been refused above, so the 0 passed here is not used.
    return integerOr(c, 0);
}

LibraryNode makeNode(const Col& id, const Col& parent, const Col& titleKo, const Col& titleEn,
                     const Col& color, const Col& order, const Col& kind) {
    LibraryNode n;
    n.id = requiredText(id);
    // Stays optional, unlike the titles, so that a folder without a parent is not confused with
    // one whose parent is an empty text.
    n.parentId = optionalText(parent);
    n.titleKo = optionalText(titleKo).value_or(QString());
    n.titleEn = optionalText(titleEn).value_or(QString());
    // The constant is unsigned and widens to the positive 4280171103; in a signed 32-bit variable
    // it would turn negative. It equals the member's default in the header, and the two must stay
    // equal.
    n.color = integerOr(color, 0xFF1E3A5F);
    n.orderIndex = integerOr(order, 0);
    // Only a missing or blank kind falls back; any other stored value is kept as it stands.
    const QString k = optionalText(kind).value_or(QString());
    // Trimming serves the test only: "  " becomes "library", while " x " keeps its spaces.
    n.kind = k.trimmed().isEmpty() ? QStringLiteral("library") : k;
    return n;
}

LibraryBookLink makeLink(const Col& id, const Col& node, const Col& book, const Col& alias,
                         const Col& order) {
    LibraryBookLink l;
    l.id = requiredText(id);
    l.nodeId = requiredText(node);
    // The one integer key here: books are numbered, while links and folders have text ids.
    l.bookId = requiredInteger(book);
    l.aliasTitle = optionalText(alias);
    l.orderIndex = integerOr(order, 0);
    return l;
}

LibraryFileItem makeFile(const Col& id, const Col& node, const Col& path, const Col& name, const Col& bytes,
                         const Col& order) {
    LibraryFileItem f;
    f.id = requiredText(id);
    f.nodeId = requiredText(node);
    f.path = optionalText(path).value_or(QString());
    f.name = optionalText(name).value_or(QString());
    f.bytes = integerOr(bytes, 0);
    f.orderIndex = integerOr(order, 0);
    return f;
}

} // namespace

const char* LibraryNode::selectColumns() {
    // fromCursor reads positions 0 to 6 of this list. A column put in before kind shifts the ones
    // after it and breaks that reading.
    return "id, parent_id, title_ko, title_en, color, order_index, kind, created_at, updated_at";
}

LibraryNode LibraryNode::fromSqlMap(const QVariantMap& row) {
    return makeNode(byName(row, "id"), byName(row, "parent_id"), byName(row, "title_ko"),
                    byName(row, "title_en"), byName(row, "color"), byName(row, "order_index"),
                    byName(row, "kind"));
}

LibraryNode LibraryNode::fromCursor(const SqlCursor& c) {
    // The names here serve the error messages alone; the number decides which column is read.
    return makeNode({"id", c.value(0)}, {"parent_id", c.value(1)}, {"title_ko", c.value(2)},
                    {"title_en", c.value(3)}, {"color", c.value(4)}, {"order_index", c.value(5)},
                    {"kind", c.value(6)});
}

const char* LibraryBookLink::selectColumns() {
    return "id, node_id, book_id, alias_title, order_index, created_at";
}

LibraryBookLink LibraryBookLink::fromSqlMap(const QVariantMap& row) {
    return makeLink(byName(row, "id"), byName(row, "node_id"), byName(row, "book_id"),
                    byName(row, "alias_title"), byName(row, "order_index"));
}

LibraryBookLink LibraryBookLink::fromCursor(const SqlCursor& c) {
    return makeLink({"id", c.value(0)}, {"node_id", c.value(1)}, {"book_id", c.value(2)},
                    {"alias_title", c.value(3)}, {"order_index", c.value(4)});
}

const char* LibraryFileItem::selectColumns() {
    return "id, node_id, path, name, bytes, order_index, created_at";
}

LibraryFileItem LibraryFileItem::fromSqlMap(const QVariantMap& row) {
    return makeFile(byName(row, "id"), byName(row, "node_id"), byName(row, "path"), byName(row, "name"),
                    byName(row, "bytes"), byName(row, "order_index"));
}

LibraryFileItem LibraryFileItem::fromCursor(const SqlCursor& c) {
    return makeFile({"id", c.value(0)}, {"node_id", c.value(1)}, {"path", c.value(2)}, {"name", c.value(3)},
                    {"bytes", c.value(4)}, {"order_index", c.value(5)});
}

} // namespace zelvora
