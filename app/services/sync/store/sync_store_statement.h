#pragma once

#include "db/database.h"
#include "db/sqlite_text.h"

#include <QByteArray>
#include <QString>
#include <sqlite3.h>
#include <string>

namespace zelvora {

// A statement of the C API on the store's connection; the caller holds the connection's lock.
// The journal's bulk reads and writes use them: no statement cache lookup, no QVariant per value.
class SyncStoreStatement {
  public:
    SyncStoreStatement(sqlite3* db, const QString& sql) : _db(db) {
        const QByteArray utf8 = sql.toUtf8();
        const int rc = sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &_st, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(_st);
            _st = nullptr;
            throw SqlError(rc, QString::fromUtf8(sqlite3_errmsg(db)), sql);
        }
    }
    ~SyncStoreStatement() { sqlite3_finalize(_st); }
    SyncStoreStatement(const SyncStoreStatement&) = delete;
    SyncStoreStatement& operator=(const SyncStoreStatement&) = delete;

    void bind(int i, qint64 v) { sqlite3_bind_int64(_st, i, v); }
    void bind(int i, const QString& v) {
        SqliteText::bind(_st, i, v);
    }
    void bindNull(int i) { sqlite3_bind_null(_st, i); }
    void bindReal(int i, double v) { sqlite3_bind_double(_st, i, v); }
    // UTF-8 that SQLite stores as it is, as binding its text through UTF-16 would.
    void bindUtf8(int i, const std::string& v) {
        sqlite3_bind_text(_st, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
    }
    bool step() {
        const int rc = sqlite3_step(_st);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw SqlError(rc, QString::fromUtf8(sqlite3_errmsg(_db)), QString::fromUtf8(sqlite3_sql(_st)));
    }
    void reset() {
        sqlite3_reset(_st);
        sqlite3_clear_bindings(_st);
    }
    sqlite3_stmt* get() const { return _st; }
    int changes() const { return sqlite3_changes(_db); }
    qint64 int64(int i) const { return sqlite3_column_int64(_st, i); }
    // Text as the database layer reads it.
    QString text(int i) const { return SqliteText::column(_st, i); }

  private:
    sqlite3* _db;
    sqlite3_stmt* _st = nullptr;
};

} // namespace zelvora
