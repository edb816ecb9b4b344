#pragma once

#include <QString>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace zelvora {

class Database;

// A statement prepared once on a connection's own handle, for bulk writes that bind SQLite's
// values or UTF-8 bytes without a trip through QVariant and QString, and store what that trip
// would store. The caller holds the connection's lock while it uses the statement; a failure
// raises SqlError and leaves the statement reset.
class RawStatement {
  public:
    RawStatement(Database& db, const QString& sql);
    ~RawStatement();
    RawStatement(const RawStatement&) = delete;
    RawStatement& operator=(const RawStatement&) = delete;

    sqlite3_stmt* get() const { return _st; }
    // True at a row, false at the end.
    bool step();
    // Runs a statement that yields no rows and makes it ready for the next one.
    void run();
    // Ready for the next row, its parameters unbound.
    void done();
    // The rows the connection's last INSERT, UPDATE or DELETE changed.
    int changes() const;

    void bindText(int i, const QString& text);
    // Valid UTF-8 (as JsonWriter writes it), its bytes as they are wherever a trip through QString
    // changes nothing; they stay the caller's and must live until done().
    void bindUtf8(int i, const std::string& text);
    // Column `col` of `from`'s current row; a text's bytes stay `from`'s until its next step, so
    // this statement is run before that.
    void bindColumn(int i, sqlite3_stmt* from, int col);

  private:
    void _check(int rc);
    [[noreturn]] void _fail(int rc);

    sqlite3* _db = nullptr;
    QString _sql;
    sqlite3_stmt* _st = nullptr;
};

} // namespace zelvora
