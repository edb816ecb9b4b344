#pragma once

#include "db/database.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <concepts>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvora {

// SQL default of every "now" date-time column: the insert time in whole seconds since 1970 UTC.
inline constexpr const char* kNowSecondsDefault = "CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER)";

enum class ColumnType { Integer, Text, DateTime, Boolean };

struct ColumnDef {
    QString name{};  // SQL name, snake case
    QString field{}; // record field, lower camel case
    ColumnType type = ColumnType::Integer;
    bool nullable = false;
    QString defaultSql{}; // empty: no default
    bool autoId = false;  // INTEGER PRIMARY KEY AUTOINCREMENT
    QString references{}; // e.g. "books (id) ON DELETE CASCADE"
    QString check{};      // column CHECK expression
    int minLength = -1;   // text length bounds checked before a write (UTF-16 units)
    int maxLength = -1;

    // "\"name\" TYPE [NOT] NULL …", the form used by CREATE TABLE and ALTER TABLE … ADD COLUMN.
    QString declaration() const;
    bool requiredOnInsert() const { return !nullable && defaultSql.isEmpty() && !autoId; }
};

// Present slots of an insert or update, in column order: SQL column name and the value to bind.
using ColumnValues = QList<QPair<QString, QVariant>>;

// The column "id" as an integer primary key that SQLite numbers.
ColumnDef autoIdColumn();
// "order_index" / "orderIndex": an integer that starts at 0.
ColumnDef orderIndexColumn();
// A date-time column that takes the insert time ("created_at" / "createdAt" and the like).
ColumnDef nowColumn(const QString& name, const QString& field);
// A table or column name from a definition, double-quoted for SQL.
QString quotedName(const QString& name);
// kNowSecondsDefault as the text a column definition takes.
inline const QString kNowDefault = QString::fromLatin1(kNowSecondsDefault);

struct TableDef {
    QString name;
    QList<ColumnDef> columns{};
    // Table-level PRIMARY KEY (text ids); empty when `id` is an autoincrement column.
    QStringList primaryKey{};
    QList<QStringList> uniqueKeys{};

    QString createStatement() const;
    const ColumnDef* column(const QString& sqlName) const;
    // "id, code, …" or, with an alias for joins, "b.id, b.code, …"; the column order the readers expect.
    QString selectList(const QString& alias = {}) const;
    // One "• field: reason" line per refused slot; empty when the values may be written.
    QStringList validateIntegrity(const ColumnValues& values, bool isInserting = false) const;
};

// A write refused before any SQL ran; the message names the record and lists each refused field.
class InvalidDataError : public std::runtime_error {
  public:
    InvalidDataError(const QString& record, const QStringList& reasons);
    const QStringList& reasons() const { return _reasons; }
    QString message() const { return QString::fromStdString(what()); }

  private:
    QStringList _reasons;
};

// A result row that cannot become its record: NULL in a column that is not nullable, or a
// date-time that is not a whole number.
class RowFormatError : public SqlError {
  public:
    explicit RowFormatError(const QString& message);
};

// One slot of an insert record: absent (the column keeps its default or its value) or present.
// For a nullable column T is std::optional<…>, and std::nullopt makes a present NULL.
template <class T> class Value {
  public:
    Value() = default;
    template <class U>
    requires std::constructible_from<T, U&&> &&(!std::same_as<std::remove_cvref_t<U>, Value>)Value(U&& v)
        : _present(true), _value(std::forward<U>(v)) {}

    bool present() const { return _present; }
    const T& get() const { return _value; }

  private:
    bool _present = false;
    T _value{};
};

// Helpers the record types share: reading typed columns and building text forms.
namespace rowread {
qint64 int64(const SqlCursor& c, int i, const char* table, const char* column);
QString text(const SqlCursor& c, int i, const char* table, const char* column);
qint64 seconds(const SqlCursor& c, int i, const char* table, const char* column);
} // namespace rowread

namespace rowhash {
inline void mix(size_t& seed, size_t h) {
    seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}
inline void add(size_t& seed, qint64 v) {
    mix(seed, ::qHash(v));
}
inline void add(size_t& seed, const QString& v) {
    mix(seed, ::qHash(v));
}
template <class T> void add(size_t& seed, const std::optional<T>& v) {
    // NULL and every value must hash apart, 0 included.
    mix(seed, v ? size_t(1) : size_t(0));
    if (v) add(seed, *v);
}
} // namespace rowhash

namespace rowjson {
inline nlohmann::ordered_json of(qint64 v) {
    return v;
}
inline nlohmann::ordered_json of(const QString& v) {
    return v.toStdString();
}
template <class T> nlohmann::ordered_json of(const std::optional<T>& v) {
    return v ? of(*v) : nlohmann::ordered_json();
}
inline nlohmann::ordered_json ofSeconds(qint64 s) {
    return s * 1000;
}
} // namespace rowjson

// Whole seconds of a time value: milliseconds divided by 1000 with the fraction dropped.
qint64 secondsOf(const QDateTime& t);
// The local time at a stored second.
QDateTime timeFromSeconds(qint64 seconds);

namespace slotvalue {
QVariant of(qint64 v);
QVariant of(const QString& v);
QVariant of(const QDateTime& v);
QVariant of(bool v);
template <class T> QVariant of(const std::optional<T>& v) {
    return v ? of(*v) : QVariant();
}
template <class T> void add(ColumnValues& out, const char* column, const Value<T>& slot) {
    if (slot.present()) out.append({QString::fromLatin1(column), of(slot.get())});
}

QString show(qint64 v);
QString show(const QString& v);
QString show(const QDateTime& v);
template <class T> QString show(const std::optional<T>& v) {
    return v ? show(*v) : QStringLiteral("null");
}
template <class T> QString showSlot(const Value<T>& slot) {
    return slot.present() ? QStringLiteral("Value(%1)").arg(show(slot.get())) : QStringLiteral("absent");
}
QString join(const QString& className, const QStringList& fields);
} // namespace slotvalue

} // namespace zelvora
