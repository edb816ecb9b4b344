#pragma once

#include "models/table_def.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace zelvora {

// How a row record lies in its table: each column is named once, beside the member it fills. The
// table definition, the row reader, the JSON and text forms and the hash all come from that list,
// so they cannot drift apart.
template <class R> class RecordLayout {
  public:
    struct Column {
        ColumnDef def;
        std::function<void(R&, const SqlCursor&, int, const char* table, const char* column)> read;
        std::function<nlohmann::ordered_json(const R&)> json;
        std::function<QString(const R&)> show;
        std::function<void(size_t&, const R&)> hash;
    };

    // `table` carries the name and keys; its columns are taken from `columns`, in their order.
    RecordLayout(TableDef table, QString recordName, std::initializer_list<Column> columns)
        : _table(std::move(table)), _recordName(std::move(recordName)), _columns(columns) {
        _table.columns.clear();
        _tableName = _table.name.toLatin1();
        for (const Column& c : _columns) {
            _table.columns.append(c.def);
            _sqlNames.append(c.def.name.toLatin1());
            _jsonKeys.push_back(c.def.field.toStdString());
        }
    }

    const TableDef& table() const { return _table; }

    // A row whose columns start at `at`, in the order of table().selectList().
    R read(const SqlCursor& c, int at) const {
        R r;
        for (qsizetype i = 0; i < _columns.size(); ++i)
            _columns[i].read(r, c, at + int(i), _tableName.constData(), _sqlNames[i].constData());
        return r;
    }

    nlohmann::ordered_json json(const R& r) const {
        nlohmann::ordered_json j;
        for (qsizetype i = 0; i < _columns.size(); ++i)
            j[_jsonKeys[size_t(i)]] = _columns[i].json(r);
        return j;
    }

    // "Book(id: 1, code: b1, …)".
    QString show(const R& r) const {
        QStringList fields;
        for (const Column& c : _columns)
            fields << c.def.field + QStringLiteral(": ") + c.show(r);
        return slotvalue::join(_recordName, fields);
    }

    size_t hash(const R& r, size_t seed) const {
        for (const Column& c : _columns)
            c.hash(seed, r);
        return seed;
    }

  private:
    TableDef _table;
    QString _recordName;
    QList<Column> _columns;
    QByteArray _tableName;
    QList<QByteArray> _sqlNames;
    std::vector<std::string> _jsonKeys;
};

namespace recordlayout {

template <class T> struct IsOptional : std::false_type {
    using Inner = T;
};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {
    using Inner = T;
};

// The column `def` filled by `member`. A member's type must fit its column: qint64 for an integer
// or a date-time (whole seconds), QString for text, bool for a boolean, and std::optional of one
// of the first two exactly where the column is nullable.
template <class R, class M> typename RecordLayout<R>::Column column(M R::*member, ColumnDef def) {
    using Plain = typename IsOptional<M>::Inner;
    typename RecordLayout<R>::Column c;
    if constexpr (IsOptional<M>::value) {
        static_assert(std::is_same_v<Plain, qint64> || std::is_same_v<Plain, QString>);
        if (!def.nullable) throw std::logic_error("optional member of a column that is not nullable");
        c.read = [member](R& r, const SqlCursor& cur, int i, const char*, const char*) {
            if constexpr (std::is_same_v<Plain, qint64>)
                r.*member = cur.optInt64(i);
            else
                r.*member = cur.optText(i);
        };
    } else {
        static_assert(std::is_same_v<M, qint64> || std::is_same_v<M, QString> || std::is_same_v<M, bool>);
        if (def.nullable) throw std::logic_error("nullable column needs an optional member");
        const bool seconds = def.type == ColumnType::DateTime;
        c.read = [member, seconds](R& r, const SqlCursor& cur, int i, const char* table, const char* name) {
            if constexpr (std::is_same_v<M, QString>)
                r.*member = rowread::text(cur, i, table, name);
            else if constexpr (std::is_same_v<M, bool>)
                r.*member = rowread::int64(cur, i, table, name) != 0; // any value but 0 reads as true
            else
                r.*member = seconds ? rowread::seconds(cur, i, table, name) : rowread::int64(cur, i, table, name);
        };
    }
    const bool seconds = def.type == ColumnType::DateTime;
    c.json = [member, seconds](const R& r) -> nlohmann::ordered_json {
        if constexpr (std::is_same_v<M, bool>)
            return r.*member;
        else if constexpr (std::is_same_v<M, qint64>)
            return seconds ? rowjson::ofSeconds(r.*member) : rowjson::of(r.*member);
        else
            return rowjson::of(r.*member);
    };
    c.show = [member, seconds](const R& r) -> QString {
        if constexpr (std::is_same_v<M, bool>)
            return r.*member ? QStringLiteral("true") : QStringLiteral("false");
        else if constexpr (std::is_same_v<M, qint64>)
            return seconds ? timeFromSeconds(r.*member).toString(Qt::ISODate) : slotvalue::show(r.*member);
        else
            return slotvalue::show(r.*member);
    };
    c.hash = [member](size_t& seed, const R& r) {
        if constexpr (std::is_same_v<M, bool>)
            rowhash::add(seed, qint64(r.*member ? 1 : 0));
        else
            rowhash::add(seed, r.*member);
    };
    c.def = std::move(def);
    return c;
}

} // namespace recordlayout

// The insert record of a table: its slots name no column again, they take the table's columns in
// order, so the list of slots must be as long as the list of columns.
template <class C> class SlotLayout {
  public:
    template <class... T>
    SlotLayout(const TableDef& table, QString className, Value<T> C::*... members) : _className(std::move(className)) {
        if (qsizetype(sizeof...(T)) != table.columns.size())
            throw std::logic_error("insert record slots do not match the table's columns");
        qsizetype i = 0;
        (_add(table.columns[i++], members), ...);
    }

    ColumnValues values(const C& record) const {
        ColumnValues v;
        for (const Slot& s : _slots)
            s.add(v, record);
        return v;
    }

    // "BooksCompanion(id: absent, code: Value(b1), …)".
    QString show(const C& record) const {
        QStringList fields;
        for (const Slot& s : _slots)
            fields << s.field + QStringLiteral(": ") + s.show(record);
        return slotvalue::join(_className, fields);
    }

  private:
    struct Slot {
        QString field;
        std::function<void(ColumnValues&, const C&)> add;
        std::function<QString(const C&)> show;
    };

    template <class T> void _add(const ColumnDef& column, Value<T> C::*slot) {
        const QString name = column.name;
        _slots.append(Slot{
            .field = column.field,
            .add =
                [name, slot](ColumnValues& out, const C& c) {
                    const Value<T>& v = c.*slot;
                    if (v.present()) out.append({name, slotvalue::of(v.get())});
                },
            .show = [slot](const C& c) { return slotvalue::showSlot(c.*slot); },
        });
    }

    QString _className;
    QList<Slot> _slots;
};

} // namespace zelvora
