/*
 * Builds SQL text from table definitions, checks values before a write, and converts between row
 * cells, seconds and text. createStatement() and selectList() walk the same column list, so its
 * order sets both the table's layout and the positions the row readers count from.
 * validateIntegrity() only reports its reasons; InvalidDataError is the exception that can carry
 * them. On the reading side, the rowread functions throw RowFormatError for a cell that cannot
 * fill its field.
 */
#include "models/table_def.h"

#include <sqlite3.h>

namespace zelvora {

ColumnDef autoIdColumn() {
    // autoId makes requiredOnInsert() false, so an insert may leave the id out.
    return ColumnDef{.name = "id", .field = "id", .type = ColumnType::Integer, .autoId = true};
}

ColumnDef orderIndexColumn() {
    return ColumnDef{.name = "order_index", .field = "orderIndex", .type = ColumnType::Integer, .defaultSql = "0"};
}

ColumnDef nowColumn(const QString& name, const QString& field) {
    return ColumnDef{.name = name, .field = field, .type = ColumnType::DateTime, .defaultSql = kNowDefault};
}

QString quotedName(const QString& name) {
    // A quote inside a name is doubled, so names read from a file cannot end the identifier.
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

namespace {

QString typeName(ColumnType t) {
    switch (t) {
    case ColumnType::Text:
        return QStringLiteral("TEXT");
    case ColumnType::Integer:
    case ColumnType::DateTime:
    case ColumnType::Boolean:
        break;
    }
    // Date-times and booleans are stored as INTEGER too: whole seconds, and 0 or 1.
    return QStringLiteral("INTEGER");
}
} // namespace

QString ColumnDef::declaration() const {
    QString d = quotedName(name) + QLatin1Char(' ') + typeName(type);
    d += nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL");
    // SQLite takes AUTOINCREMENT only on an INTEGER PRIMARY KEY, so such a column must not have
    // type Text, and its table must leave primaryKey empty.
    if (autoId) d += QStringLiteral(" PRIMARY KEY AUTOINCREMENT");
    // The first character decides: '[]' and 0 go in as they are, while CAST(…) and -1 are wrapped.
    // The isEmpty() test also protects the call to front().
    if (!defaultSql.isEmpty()) {
        // Expressions need parentheses in a DEFAULT clause; literals read the same with them.
        d += QStringLiteral(" DEFAULT ") +
             (defaultSql.startsWith(QLatin1Char('\'')) || defaultSql.front().isDigit()
                  ? defaultSql
                  : QLatin1Char('(') + defaultSql + QLatin1Char(')'));
    }
    // check and references are SQL fragments copied in unquoted, so any quoting has to be part of
    // the definition.
    if (!check.isEmpty()) d += QStringLiteral(" CHECK (") + check + QLatin1Char(')');
    if (!references.isEmpty()) d += QStringLiteral(" REFERENCES ") + references;
    return d;
}

QString TableDef::createStatement() const {
    QStringList parts;
    for (const ColumnDef& c : columns)
        parts << c.declaration();
    auto keyList = [](const QStringList& cols) {
        QStringList q;
        for (const QString& c : cols)
            q << quotedName(c);
        return q.join(QStringLiteral(", "));
    };
    // Skipped when empty, since "PRIMARY KEY ()" is not valid SQL.
    if (!primaryKey.isEmpty())
        parts << QStringLiteral("PRIMARY KEY (") + keyList(primaryKey) + QLatin1Char(')');
    for (const QStringList& u : uniqueKeys)
        parts << QStringLiteral("UNIQUE (") + keyList(u) + QLatin1Char(')');
    // With IF NOT EXISTS a table already in the database stays as it is, so a column added to the
    // definition does not reach it through this statement.
    return QStringLiteral("CREATE TABLE IF NOT EXISTS ") + quotedName(name) + QStringLiteral(" (") +
           parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// The pointer leads into this definition's own list and holds only while that list lives
// unchanged. The match is case-sensitive.
const ColumnDef* TableDef::column(const QString& sqlName) const {
    for (const ColumnDef& c : columns)
        if (c.name == sqlName) return &c;
    return nullptr;
}

QString TableDef::selectList(const QString& alias) const {
    QStringList names;
    for (const ColumnDef& c : columns)
        names << (alias.isEmpty() ? c.name : alias + QLatin1Char('.') + c.name);
    return names.join(QStringLiteral(", "));
}

// Gathers the reasons for all columns instead of stopping at the first, so a caller can report
// them together.
QStringList TableDef::validateIntegrity(const ColumnValues& values, bool isInserting) const {
    QStringList reasons;
    for (const ColumnDef& c : columns) {
        const QVariant* v = nullptr;
        // The loop runs to the end, so if a name occurs twice the last value is the one checked.
        for (const auto& [name, value] : values)
            if (name == c.name) v = &value;
        // An absent slot matters only on insert, and only without a default: a missing name is
        // refused, a missing order_index takes its 0. In an update, absent means the column keeps
        // its value.
        if (!v) {
            if (isInserting && c.requiredOnInsert())
                reasons << QStringLiteral("• %1: missing required value").arg(c.field);
            continue;
        }
        // A present null is refused even where the column has a default, because SQL applies a
        // default only to a column left out.
        if (v->isNull()) {
            if (!c.nullable)
                reasons << QStringLiteral("• %1: null in a column that is not nullable").arg(c.field);
            continue;
        }
        // A bound of -1 is switched off. With bounds 1 and 64, "" is too short and a text of 65
        // units too long.
        if (c.type == ColumnType::Text && (c.minLength >= 0 || c.maxLength >= 0)) {
            const qsizetype n = v->toString().size();
            if (c.minLength >= 0 && n < c.minLength)
                reasons << QStringLiteral("• %1: too short (at least %2 character%3)")
                               .arg(c.field)
                               .arg(c.minLength)
                               .arg(c.minLength == 1 ? QString() : QStringLiteral("s"));
            else if (c.maxLength >= 0 && n > c.maxLength)
                reasons
                    << QStringLiteral("• %1: too long (at most %2 characters)").arg(c.field).arg(c.maxLength);
        }
    }
    // The loop above walks columns and would pass over an unknown name, so the values are walked
    // as well.
    for (const auto& [name, value] : values)
        if (!column(name)) reasons << QStringLiteral("• %1: no such column in %2").arg(name, this->name);
    return reasons;
}

InvalidDataError::InvalidDataError(const QString& record, const QStringList& reasons)
    : std::runtime_error(
          (QStringLiteral("Invalid data for %1:\n").arg(record) + reasons.join(QLatin1Char('\n')))
              .toStdString()),
      _reasons(reasons) {}

// Being an SqlError with SQLite's type mismatch code, it also reaches handlers that catch
// SqlError.
RowFormatError::RowFormatError(const QString& message) : SqlError(SQLITE_MISMATCH, message) {}

namespace rowread {

namespace {
[[noreturn]] void nullIn(const char* table, const char* column) {
    throw RowFormatError(QStringLiteral("%1.%2 holds NULL but is not nullable")
                             .arg(QLatin1String(table), QLatin1String(column)));
}
} // namespace

qint64 int64(const SqlCursor& c, int i, const char* table, const char* column) {
    // Tested first, so that a NULL is reported with its table and column and cannot pass for a
    // number.
    if (c.isNull(i)) nullIn(table, column);
    return c.int64(i);
}

QString text(const SqlCursor& c, int i, const char* table, const char* column) {
    if (c.isNull(i)) nullIn(table, column);
    return c.text(i);
}

qint64 seconds(const SqlCursor& c, int i, const char* table, const char* column) {
    const QVariant v = c.value(i);
    if (v.typeId() == QMetaType::LongLong) return v.toLongLong();
    if (!v.isValid()) nullIn(table, column);
    // A text of digits is a stored number too; anything else (a CURRENT_TIMESTAMP text) is not.
    if (v.typeId() == QMetaType::QString) {
        // "-5" is accepted. "2024-01-02" fails at its second part, as a minus may stand only at
        // the front. A lone "-" or a number beyond 64 bits passes or may pass the loop, but
        // toLongLong() then leaves ok false and the error below is thrown.
        const QString s = v.toString();
        bool digits = !s.isEmpty();
        for (qsizetype k = 0; k < s.size() && digits; ++k)
            digits = (s[k] >= QLatin1Char('0') && s[k] <= QLatin1Char('9')) ||
                     (k == 0 && s[k] == QLatin1Char('-'));
        bool ok = false;
        const qint64 n = digits ? s.toLongLong(&ok) : 0;
        if (ok) return n;
    }
    throw RowFormatError(QStringLiteral("%1.%2 is not a number of seconds: %3")
                             .arg(QLatin1String(table), QLatin1String(column), v.toString()));
}

} // namespace rowread

qint64 secondsOf(const QDateTime& t) {
    // Integer division truncates toward zero: 1999 ms gives 1, and -1500 ms gives -1, not -2.
    return t.toMSecsSinceEpoch() / 1000;
}

QDateTime timeFromSeconds(qint64 seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds);
}

namespace slotvalue {

QVariant of(qint64 v) {
    return QVariant::fromValue<qint64>(v);
}
QVariant of(const QString& v) {
    // A null QString becomes an empty, non-null text, so a text slot does not turn into NULL by
    // accident. NULL is expressed by an empty std::optional.
    return v.isNull() ? QVariant(QString(QLatin1String(""))) : QVariant(v);
}
QVariant of(const QDateTime& v) {
    return QVariant::fromValue<qint64>(secondsOf(v));
}
QVariant of(bool v) {
    return QVariant::fromValue<qint64>(v ? 1 : 0);
}

QString show(qint64 v) {
    return QString::number(v);
}
QString show(const QString& v) {
    return v;
}
QString show(const QDateTime& v) {
    return v.toString(Qt::ISODateWithMs);
}

QString join(const QString& className, const QStringList& fields) {
    return className + QLatin1Char('(') + fields.join(QStringLiteral(", ")) + QLatin1Char(')');
}

} // namespace slotvalue

} // namespace zelvora
