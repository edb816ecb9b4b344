#include "models/library_tree_records.h"

#include <stdexcept>

namespace zelvora {

namespace {

bool isNull(const QVariantMap& row, const char* column) {
    const auto it = row.constFind(QLatin1String(column));
    return it == row.cend() || !it->isValid() || it->isNull();
}

[[noreturn]] void badColumn(const char* column, const char* want) {
    throw std::invalid_argument(std::string("library row: column ") + column + " is not " + want);
}

QString requiredText(const QVariantMap& row, const char* column) {
    if (isNull(row, column)) badColumn(column, "a text");
    const QVariant v = row.value(QLatin1String(column));
    if (v.typeId() != QMetaType::QString) badColumn(column, "a text");
    return v.toString();
}

std::optional<QString> optionalText(const QVariantMap& row, const char* column) {
    if (isNull(row, column)) return std::nullopt;
    const QVariant v = row.value(QLatin1String(column));
    if (v.typeId() != QMetaType::QString) badColumn(column, "a text");
    return v.toString();
}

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

qint64 integerOr(const QVariantMap& row, const char* column, qint64 fallback) {
    if (isNull(row, column)) return fallback;
    const QVariant v = row.value(QLatin1String(column));
    if (!isInteger(v)) badColumn(column, "an integer");
    return v.toLongLong();
}

qint64 requiredInteger(const QVariantMap& row, const char* column) {
    if (isNull(row, column)) badColumn(column, "an integer");
    return integerOr(row, column, 0);
}

} // namespace

LibraryNode LibraryNode::fromSqlMap(const QVariantMap& row) {
    LibraryNode n;
    n.id = requiredText(row, "id");
    n.parentId = optionalText(row, "parent_id");
    n.titleKo = optionalText(row, "title_ko").value_or(QString());
    n.titleEn = optionalText(row, "title_en").value_or(QString());
    n.color = integerOr(row, "color", 0xFF1E3A5F);
    n.orderIndex = integerOr(row, "order_index", 0);
    // Only a missing or blank kind falls back; any other stored value is kept as it stands.
    const QString kind = optionalText(row, "kind").value_or(QString());
    n.kind = kind.trimmed().isEmpty() ? QStringLiteral("library") : kind;
    return n;
}

LibraryBookLink LibraryBookLink::fromSqlMap(const QVariantMap& row) {
    LibraryBookLink l;
    l.id = requiredText(row, "id");
    l.nodeId = requiredText(row, "node_id");
    l.bookId = requiredInteger(row, "book_id");
    l.aliasTitle = optionalText(row, "alias_title");
    l.orderIndex = integerOr(row, "order_index", 0);
    return l;
}

LibraryFileItem LibraryFileItem::fromSqlMap(const QVariantMap& row) {
    LibraryFileItem f;
    f.id = requiredText(row, "id");
    f.nodeId = requiredText(row, "node_id");
    f.path = optionalText(row, "path").value_or(QString());
    f.name = optionalText(row, "name").value_or(QString());
    f.bytes = integerOr(row, "bytes", 0);
    f.orderIndex = integerOr(row, "order_index", 0);
    return f;
}

} // namespace zelvora
