#pragma once

#include "db/database.h"
#include "db/sqlite_text.h"

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QVariant>
#include <cstring>
#include <mutex>
#include <optional>
#include <sqlite3.h>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zelvora {

// One statement on the connection's own handle, for readers of tens of thousands of rows: the
// per-call path of Database costs more than the rows themselves.
class SqlRows {
  public:
    SqlRows(Database& db, const char* sql) : _lock(db.mutex()), _db(db.rawHandle()) {
        if (const int rc = sqlite3_prepare_v2(_db, sql, -1, &_st, nullptr); rc != SQLITE_OK)
            throw SqlError(rc, QString::fromUtf8(sqlite3_errmsg(_db)), QString::fromUtf8(sql));
        for (int i = 0; i < sqlite3_column_count(_st); ++i) _cols.insert(QString::fromUtf8(sqlite3_column_name(_st, i)), i);
    }
    ~SqlRows() { sqlite3_finalize(_st); }
    SqlRows(const SqlRows&) = delete;
    SqlRows& operator=(const SqlRows&) = delete;
    bool next() {
        const int rc = sqlite3_step(_st);
        if (rc == SQLITE_ROW) return true;
        // The database's own error, as its other readers throw it.
        if (rc != SQLITE_DONE) throw SqlError(rc, QString::fromUtf8(sqlite3_errmsg(_db)));
        return false;
    }
    // For a statement run once per row of a bulk write: parameters as the database object binds
    // them, then `next()`, then `reset()`.
    void bind(int i, qint64 v) { _check(sqlite3_bind_int64(_st, i, v)); }
    void bind(int i, const QString& v) {
        _check(SqliteText::bind(_st, i, v));
    }
    void reset() { sqlite3_reset(_st); }
    int col(const char* name) const { return _cols.value(QString::fromLatin1(name), -1); }
    bool isNull(int i) const { return i < 0 || sqlite3_column_type(_st, i) == SQLITE_NULL; }
    QString text(int i) const {
        if (i < 0) return QString();
        // The file's own UTF-8, decoded by Qt: SQLite's conversion to UTF-16 costs a copy and an allocation per cell.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(_st, i));
        return p ? QString::fromUtf8(p, sqlite3_column_bytes(_st, i)) : QString();
    }
    // The stored bytes of a text column, valid until the next step; empty for NULL.
    QByteArrayView bytes(int i) const {
        if (i < 0) return {};
        sqlite3_value* v = sqlite3_column_value(_st, i);
        const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
        return p ? QByteArrayView(p, sqlite3_value_bytes(v)) : QByteArrayView();
    }
    // The column as SqlCursor::optText reads it, through SQLite's own conversion; none for NULL or
    // a missing column. Each sqlite3_column_* call takes SQLite's lock of the connection; the
    // value's own calls do not, and this object holds the connection's lock while it lives.
    std::optional<QString> storedText(int i) const {
        if (i < 0) return std::nullopt;
        sqlite3_value* v = sqlite3_column_value(_st, i);
        const unsigned char* p = sqlite3_value_text(v);
        if (!p) return sqlite3_value_type(v) == SQLITE_NULL ? std::nullopt : std::optional<QString>(QString());
        return SqliteText::column(_st, i, p, sqlite3_value_bytes(v));
    }
    // Whether storedText(i) reads as `text` (NULL as an empty text).
    bool holds(int i, QStringView text) const {
        if (i < 0) return text.isEmpty();
        sqlite3_value* v = sqlite3_column_value(_st, i);
        const unsigned char* p = sqlite3_value_text(v);
        if (!p) return text.isEmpty();
        return SqliteText::gives(_st, i, p, sqlite3_value_bytes(v), text);
    }
    // storedText(i), NULL read as an empty text; `known` itself where that is what the cell reads
    // as, so that a reader of rows it read before makes no new string for a cell that is the same.
    QString storedTextOr(int i, const QString& known) const {
        return !known.isEmpty() && holds(i, known) ? known : storedText(i).value_or(QString());
    }
    // Columns with a handful of distinct values (glossary, source, a reminder setting) share one
    // string per value.
    struct Shared {
        std::vector<std::pair<QByteArray, QString>> seen;
    };
    enum class Decode {
        Utf8,     // Qt's decoder over the stored bytes
        AsStored, // as storedText reads it, SQLite's own conversion where that differs
    };
    // None for NULL or a missing column, an empty text for an empty value.
    std::optional<QString> sharedText(int i, Shared& cache, Decode how) const {
        if (i < 0) return std::nullopt;
        sqlite3_value* v = sqlite3_column_value(_st, i);
        const unsigned char* p = sqlite3_value_text(v);
        if (!p) return sqlite3_value_type(v) == SQLITE_NULL ? std::nullopt : std::optional<QString>(QString());
        const int n = sqlite3_value_bytes(v);
        for (const auto& [bytes, text] : cache.seen)
            if (bytes.size() == n && std::memcmp(bytes.constData(), p, size_t(n)) == 0) return text;
        const bool keep = cache.seen.size() < 16;
        if (how == Decode::Utf8) {
            QString text = QString::fromUtf8(reinterpret_cast<const char*>(p), n);
            if (keep) cache.seen.emplace_back(QByteArray(reinterpret_cast<const char*>(p), n), text);
            return text;
        }
        // Copied first: SQLite's own conversion can convert the value in place and free these bytes.
        QByteArray key(reinterpret_cast<const char*>(p), n);
        QString text = SqliteText::column(_st, i, reinterpret_cast<const unsigned char*>(key.constData()), n);
        if (keep) cache.seen.emplace_back(std::move(key), text);
        return text;
    }
    QString shared(int i, Shared& cache) const { return sharedText(i, cache, Decode::Utf8).value_or(QString()); }
    QVariant value(int i) const {
        if (i < 0) return {};
        switch (sqlite3_column_type(_st, i)) {
            case SQLITE_INTEGER: return QVariant(static_cast<qlonglong>(sqlite3_column_int64(_st, i)));
            case SQLITE_FLOAT: return QVariant(sqlite3_column_double(_st, i));
            case SQLITE_NULL: return {};
            default: return text(i);
        }
    }
    double real(int i) const { return sqlite3_column_double(_st, i); }
    // The cell as value(i).toLongLong() reads it; an integer cell, as ids and counts are, without
    // the QVariant and the string a text cell makes.
    qint64 int64(int i) const {
        if (i < 0) return 0;
        sqlite3_value* v = sqlite3_column_value(_st, i);
        if (sqlite3_value_type(v) == SQLITE_INTEGER) return sqlite3_value_int64(v);
        return value(i).toLongLong();
    }

  private:
    void _check(int rc) const {
        if (rc != SQLITE_OK) throw SqlError(rc, QString::fromUtf8(sqlite3_errmsg(_db)));
    }
    std::lock_guard<std::recursive_mutex> _lock;
    sqlite3* _db;
    sqlite3_stmt* _st = nullptr;
    QHash<QString, int> _cols;
};

} // namespace zelvora
