/*
 * Wraps one prepared SQLite statement that is bound, stepped to its end, reset and bound again.
 * Each bind goes through _check, and a failing code ends in _fail, which resets the statement and
 * throws SqlError. Text is bound as its UTF-8 bytes where that stores the same as a trip through
 * UTF-16 would, and otherwise by way of bindText.
 */
#include "services/research/hub/raw_statement.h"

#include "db/database.h"
#include "db/sqlite_text.h"

#include <sqlite3.h>

namespace zelvora {

namespace {

// SQLite drops a byte order mark that opens a text bound as UTF-16.
bool opensWithMark(const unsigned char* p, qsizetype n) {
    return n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF;
}

// The bytes SQLite's UTF-16 conversion and Qt's encoder give back unchanged.
bool keptAsBytes(const unsigned char* p, qsizetype n) {
    return !opensWithMark(p, n) && SqliteText::keptThroughUtf16(p, n);
}

} // namespace

RawStatement::RawStatement(Database& db, const QString& sql) : _db(db.rawHandle()), _sql(sql) {
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(_db, utf8.constData(), int(utf8.size()), &_st, nullptr);
    if (rc != SQLITE_OK) _fail(rc);
    // Blank SQL or a lone comment prepares without an error and yields no statement.
    if (!_st) throw SqlError(SQLITE_MISUSE, QStringLiteral("empty statement"), sql);
}

RawStatement::~RawStatement() {
    sqlite3_finalize(_st);
}

bool RawStatement::step() {
    const int rc = sqlite3_step(_st);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) _fail(rc);
    return false;
}

void RawStatement::run() {
    while (step()) {
    }
    done();
}

void RawStatement::done() {
    // The result is not looked at: after a failed step, reset repeats that step's error, which
    // _fail is already reporting.
    sqlite3_reset(_st);
    sqlite3_clear_bindings(_st);
}

int RawStatement::changes() const {
    return sqlite3_changes(_db);
}

void RawStatement::bindText(int i, const QString& text) {
    _check(SqliteText::bind(_st, i, text));
}

void RawStatement::bindUtf8(int i, const std::string& text) {
    // Qt decodes and encodes valid UTF-8 to the same bytes, noncharacters included.
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    if (!opensWithMark(p, qsizetype(text.size())))
        _check(sqlite3_bind_text64(_st, i, text.data(), sqlite3_uint64(text.size()), SQLITE_STATIC, SQLITE_UTF8));
    else
        bindText(i, QString::fromUtf8(text.data(), qsizetype(text.size())));
}

void RawStatement::bindColumn(int i, sqlite3_stmt* from, int col) {
    // Numbers, blobs and nulls are bound by value; only text needs the choice below.
    if (sqlite3_column_type(from, col) != SQLITE_TEXT) {
        _check(sqlite3_bind_value(_st, i, sqlite3_column_value(from, col)));
        return;
    }
    // The text is asked for before its length, so that the length is the UTF-8 one.
    const unsigned char* p = sqlite3_column_text(from, col);
    const int n = sqlite3_column_bytes(from, col);
    if (!p)
        _check(sqlite3_bind_null(_st, i));
    else if (keptAsBytes(p, n))
        _check(sqlite3_bind_text64(_st, i, reinterpret_cast<const char*>(p), sqlite3_uint64(n), SQLITE_STATIC, SQLITE_UTF8));
    else
        bindText(i, SqliteText::column(from, col, p, n));
}

void RawStatement::_check(int rc) {
    if (rc != SQLITE_OK) _fail(rc);
}

void RawStatement::_fail(int rc) {
    // Read first, because the calls in done() may replace the connection's message.
    const QString message = QString::fromUtf8(_db ? sqlite3_errmsg(_db) : sqlite3_errstr(rc));
    if (_st) done();
    throw SqlError(rc, message, _sql);
}

} // namespace zelvora
