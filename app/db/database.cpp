/*
 * Runs SQL on one lazily opened SQLite connection and tracks which rows of watched tables were
 * written. Calls that run a single statement end in forEach, which prepares or reuses a statement,
 * binds the parameters, steps through the rows and gives the statement back. Transactions nest by
 * depth, with savepoints inside the outermost BEGIN. SQLite's hooks feed a generation per watched
 * table and rings of rowids, which readers compare with what they saw earlier. A recursive lock
 * guards the connection, so methods can call each other while holding it.
 */
#include "db/database.h"

#include "db/sqlite_text.h"

#include "util/kill_point.h"

#include <QDir>
#include <QFileInfo>
#include <sqlite3.h>
#include <utility>

namespace zelvora {

namespace {
// A full cache drops all its idle statements at once when a new one comes, not just the oldest.
constexpr int kCacheLimit = 96;

// SQLite counts every allocation under a lock of its own for statistics nothing here reads; off
// before the first connection (the setting is refused once SQLite is running).
[[maybe_unused]] const bool kMemoryCountsOff = [] { return sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK; }();

// The connection's message names the table or column at fault; the code alone gives only a general
// phrase.
QString errorText(sqlite3* db, int rc) {
    if (db) return QString::fromUtf8(sqlite3_errmsg(db));
    return QString::fromUtf8(sqlite3_errstr(rc));
}
} // namespace

// --- cursor -------------------------------------------------------------------------------------

int SqlCursor::columnCount() const { return sqlite3_column_count(_st); }
QString SqlCursor::columnName(int i) const { return QString::fromUtf8(sqlite3_column_name(_st, i)); }
bool SqlCursor::isNull(int i) const { return sqlite3_column_type(_st, i) == SQLITE_NULL; }
qint64 SqlCursor::int64(int i) const { return sqlite3_column_int64(_st, i); }
double SqlCursor::real(int i) const { return sqlite3_column_double(_st, i); }
QString SqlCursor::text(int i) const {
    return SqliteText::column(_st, i);
}
QByteArrayView SqlCursor::utf8(int i) const {
    // The text is asked for before its size: this call may convert the value to UTF-8, and
    // sqlite3_column_bytes then counts the converted bytes.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(_st, i));
    return p ? QByteArrayView(p, sqlite3_column_bytes(_st, i)) : QByteArrayView();
}
// Copies the bytes, because SQLite's pointer does not outlast the current row. NULL and a
// zero-length blob both come back empty.
QByteArray SqlCursor::blob(int i) const {
    const void* p = sqlite3_column_blob(_st, i);
    return QByteArray(static_cast<const char*>(p), sqlite3_column_bytes(_st, i));
}
// Follows the type of the stored value, not the column's declaration, so one column can yield
// different QVariant types from row to row. NULL gives an invalid QVariant.
QVariant SqlCursor::value(int i) const {
    switch (sqlite3_column_type(_st, i)) {
    case SQLITE_INTEGER: return QVariant::fromValue<qint64>(int64(i));
    case SQLITE_FLOAT: return real(i);
    case SQLITE_TEXT: return text(i);
    case SQLITE_BLOB: return blob(i);
    default: return {};
    }
}
std::optional<qint64> SqlCursor::optInt64(int i) const {
    if (isNull(i)) return std::nullopt;
    return int64(i);
}
std::optional<QString> SqlCursor::optText(int i) const {
    // Each call into SQLite takes the connection's lock: only a missing text asks for the type.
    const unsigned char* p = sqlite3_column_text(_st, i);
    if (!p) return isNull(i) ? std::nullopt : std::optional<QString>(QString());
    return SqliteText::column(_st, i, p, sqlite3_column_bytes(_st, i));
}

// --- database -----------------------------------------------------------------------------------

Database::Database(QString path, OpenOptions options) : _path(std::move(path)), _options(options) {}

std::shared_ptr<Database> Database::openFile(const QString& path, const OpenOptions& options) {
    // The constructor is private, which rules out make_shared. No file is touched here.
    return std::shared_ptr<Database>(new Database(path, options));
}

std::shared_ptr<Database> Database::openInMemory() {
    OpenOptions o;
    // WAL needs a file. The empty path is what marks the database as in memory.
    o.wal = false;
    return std::shared_ptr<Database>(new Database(QString(), o));
}

Database::~Database() { close(); }

// A hook set while the connection is already open still runs, at the next statement, provided no
// hook has completed before.
void Database::setOpenHook(std::function<void(Database&)> hook) {
    std::lock_guard lock(_mutex);
    _openHook = std::move(hook);
}

bool Database::isOpen() const {
    std::lock_guard lock(_mutex);
    return _db != nullptr;
}

bool Database::isClosed() const {
    std::lock_guard lock(_mutex);
    return _closed;
}

void Database::ensureOpen() {
    std::lock_guard lock(_mutex);
    _openLocked();
}

// Called with the lock held by whatever needs the connection. It opens the connection on first
// use, runs a hook that is still due, and otherwise returns at once; after close it throws.
void Database::_openLocked() {
    if (_closed) throw DatabaseClosedError(_path);
    if (_db) {
        // The hook's own statements come back through here; _inHook lets them pass instead of
        // starting the hook again.
        if (!_hookDone && _openHook && !_inHook) goto hook;
        return;
    }
    {
        const bool memory = _path.isEmpty();
        if (!memory && _options.createParentFolders && !_options.readOnly)
            QDir().mkpath(QFileInfo(_path).absolutePath());
        int flags = SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_URI;
        flags |= _options.readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        const QByteArray p = memory ? QByteArray(":memory:") : QFile::encodeName(_path);
        sqlite3* db = nullptr;
        const int rc = sqlite3_open_v2(p.constData(), &db, flags, nullptr);
        if (rc != SQLITE_OK) {
            // SQLite usually hands back a handle even when opening fails. The message is read from
            // it before it is closed.
            const QString msg = errorText(db, rc);
            sqlite3_close(db);
            throw SqlError(rc, QStringLiteral("cannot open %1: %2").arg(_path, msg));
        }
        _db = db;
        sqlite3_extended_result_codes(_db, 1);
        sqlite3_busy_timeout(_db, _options.busyTimeoutMs);
        if (_options.defensive) {
            sqlite3_db_config(_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
            sqlite3_db_config(_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
            sqlite3_db_config(_db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
            sqlite3_db_config(_db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
        }
        try {
            if (_options.foreignKeys) exec(QStringLiteral("PRAGMA foreign_keys = ON"));
            if (_options.wal && !memory && !_options.readOnly) exec(QStringLiteral("PRAGMA journal_mode = WAL"));
            // A negative cache_size is in KiB, a positive one in pages: 8192 here becomes -8192,
            // which is 8 MiB whatever the page size.
            if (_options.cacheKiB > 0) exec(QStringLiteral("PRAGMA cache_size = -%1").arg(_options.cacheKiB));
            // Tables may have been watched before the connection existed; their hooks are set now.
            if (_watched.load(std::memory_order_acquire) > 0) _installWatch();
        } catch (...) {
            // Finalized first, because sqlite3_close refuses to close a connection that still has
            // statements.
            for (auto* st : std::as_const(_cache)) sqlite3_finalize(st);
            _cache.clear();
            sqlite3_close(_db);
            _db = nullptr;
            throw;
        }
    }
hook:
    if (_openHook && !_hookDone) {
        _inHook = true;
        try {
            _openHook(*this);
        } catch (...) {
            _inHook = false;
            for (auto* st : std::as_const(_cache)) sqlite3_finalize(st);
            _cache.clear();
            sqlite3_close(_db);
            _db = nullptr;
            throw;
        }
        _inHook = false;
        _hookDone = true;
    }
}

void Database::close() {
    std::lock_guard lock(_mutex);
    if (_closed) return;
    // Closing is final: _openLocked throws from here on and does not open the file again.
    _closed = true;
    for (auto* st : std::as_const(_cache)) sqlite3_finalize(st);
    _cache.clear();
    // Unlike sqlite3_close, this accepts statements that are still unfinalized and frees the
    // connection once the last of them is gone.
    if (_db) sqlite3_close_v2(_db);
    _db = nullptr;
}

void Database::_throw(int rc, const QString& sql) {
    throw SqlError(rc, errorText(_db, rc), sql);
}

// Returns a statement ready for binding, and tells through `cached` whether _release should reset
// it or finalize it. The SQL text itself is the cache key, so values spliced into the text make a
// new entry each time, while bound parameters share one.
sqlite3_stmt* Database::_prepare(const QString& sql, bool& cached) {
    _openLocked();
    auto it = _cache.find(sql);
    // A busy statement is in the middle of its rows. When a row callback runs the same SQL again,
    // the inner run gets a statement of its own, kept out of the cache, and the outer one keeps
    // its place.
    if (it != _cache.end() && !sqlite3_stmt_busy(it.value())) {
        cached = true;
        return it.value();
    }
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* st = nullptr;
    const bool keep = it == _cache.end();
    const int rc = sqlite3_prepare_v3(_db, utf8.constData(), int(utf8.size()),
                                      keep ? SQLITE_PREPARE_PERSISTENT : 0, &st, nullptr);
    if (rc != SQLITE_OK) {
        if (st) sqlite3_finalize(st);
        _throw(rc, sql);
    }
    // SQL made only of spaces or comments prepares without error but yields no statement.
    if (!st) throw SqlError(SQLITE_MISUSE, QStringLiteral("empty statement"), sql);
    if (keep) {
        if (_cache.size() >= kCacheLimit) {
            // Busy statements stay, since a forEach further up the stack is still stepping them.
            // The cache can therefore exceed its limit while many are in use.
            for (auto c = _cache.begin(); c != _cache.end();) {
                if (sqlite3_stmt_busy(c.value())) {
                    ++c;
                } else {
                    sqlite3_finalize(c.value());
                    c = _cache.erase(c);
                }
            }
        }
        _cache.insert(sql, st);
        cached = true;
    } else {
        cached = false;
    }
    return st;
}

void Database::_release(sqlite3_stmt* st, bool cached) {
    if (cached) {
        // The reset ends the run, which also lets go of the locks it held. Clearing the bindings
        // then drops the pointers into the caller's parameters before those are freed.
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
    } else {
        sqlite3_finalize(st);
    }
}

// The bytes of a statement's texts, bound where they lie: they stay until the bindings are cleared.
struct Database::BindRoom {
    unsigned char onStack[2048];
    std::unique_ptr<unsigned char[]> onHeap;
    // Taken once per statement for all its texts together: 2048 bytes still fit on the stack, 2049
    // go to the heap.
    unsigned char* take(qsizetype size) {
        if (size <= qsizetype(sizeof onStack)) return onStack;
        onHeap = std::make_unique_for_overwrite<unsigned char[]>(size_t(size));
        return onHeap.get();
    }
};

void Database::_bind(sqlite3_stmt* st, const QVariantList& params, const QString& sql, BindRoom& room) {
    // SQLite treats an unbound parameter as NULL, so too short a list would run with wrong values
    // unnoticed. The counts must match exactly.
    const int expected = sqlite3_bind_parameter_count(st);
    if (expected != params.size())
        throw SqlError(SQLITE_RANGE,
                       QStringLiteral("statement wants %1 parameters, got %2").arg(expected).arg(params.size()),
                       sql);
    // The parameters outlive the statement's steps, and _release clears the bindings before they
    // go: their bytes are bound where they lie, and texts encoded once into room held as long.
    qsizetype needed = 0;
    // First pass: adds up the room of the QString parameters, so that one block serves them all
    // and does not move while they are bound.
    for (const QVariant& v : params)
        if (v.typeId() == QMetaType::QString) needed += SqliteText::roomFor(*static_cast<const QString*>(v.constData()));
    unsigned char* spare = needed > 0 ? room.take(needed) : nullptr;
    for (int i = 0; i < params.size(); ++i) {
        const QVariant& v = params[i];
        // SQLite numbers parameters from 1, the list from 0.
        const int idx = i + 1;
        int rc = SQLITE_OK;
        // Compared by meta type, since a custom type's id is given at run time and cannot be a
        // case label.
        if (v.metaType() == QMetaType::fromType<SqlUtf8>()) {
            rc = SqliteText::bindUtf8(st, idx, static_cast<const SqlUtf8*>(v.constData())->bytes, SqliteText::Bytes::keptByCaller);
        } else if (!v.isValid() || v.isNull()) {
            // An invalid QVariant is how a caller passes NULL; an empty text takes the QString
            // case below.
            rc = sqlite3_bind_null(st, idx);
        } else {
            switch (v.typeId()) {
            case QMetaType::Bool: rc = sqlite3_bind_int(st, idx, v.toBool() ? 1 : 0); break;
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::Long:
            case QMetaType::LongLong:
            case QMetaType::ULong:
            case QMetaType::ULongLong:
            case QMetaType::Short:
            case QMetaType::UShort: rc = sqlite3_bind_int64(st, idx, v.toLongLong()); break;
            case QMetaType::Double:
            case QMetaType::Float: rc = sqlite3_bind_double(st, idx, v.toDouble()); break;
            case QMetaType::QByteArray: {
                const QByteArray& b = *static_cast<const QByteArray*>(v.constData());
                rc = sqlite3_bind_blob64(st, idx, b.constData(), sqlite3_uint64(b.size()), SQLITE_STATIC);
                break;
            }
            case QMetaType::QString: {
                const QString& text = *static_cast<const QString*>(v.constData());
                if (text.isEmpty()) {
                    rc = SqliteText::bind(st, idx, text);
                } else {
                    rc = SqliteText::bindIn(st, idx, text, spare);
                    // Steps past the room counted for this text, so the next does not overwrite
                    // it. With rooms of 30 and 12 bytes the second text starts at byte 30 of the
                    // 42 taken.
                    spare += SqliteText::roomFor(text);
                }
                break;
            }
            default: {
                // Remaining types are stored as the text QVariant converts them to.
                rc = SqliteText::bind(st, idx, v.toString());
            }
            }
        }
        if (rc != SQLITE_OK) _throw(rc, sql);
    }
}

// Holds the lock from preparing to release, so other threads wait while `row` runs. The callback
// may run further statements here, because the lock is recursive. An exception from it ends the
// loop and still releases the statement.
void Database::forEach(const QString& sql, const QVariantList& params,
                       const std::function<void(const SqlCursor&)>& row) {
    std::lock_guard lock(_mutex);
    bool cached = false;
    sqlite3_stmt* st = _prepare(sql, cached);
    struct Releaser {
        Database* db;
        sqlite3_stmt* st;
        bool cached;
        ~Releaser() { db->_release(st, cached); }
    };
    // Before the releaser, so that it outlives the bindings into it.
    BindRoom room;
    Releaser releaser{this, st, cached};
    // Binding comes after the releaser is made, so a failed bind also gives the statement back.
    _bind(st, params, sql, room);
    SqlCursor cursor(st);
    for (;;) {
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            // Without a callback the rows are passed over, but the statement still runs to its
            // end.
            if (row) row(cursor);
            continue;
        }
        if (rc == SQLITE_DONE) break;
        _throw(rc, sql);
    }
}

void Database::exec(const QString& sql, const QVariantList& params) { forEach(sql, params, nullptr); }

// The outer lock keeps another thread's write from coming between the statement and the count.
// SQLite counts the latest INSERT, UPDATE or DELETE, so another kind of statement returns an older
// figure.
int Database::execChanges(const QString& sql, const QVariantList& params) {
    std::lock_guard lock(_mutex);
    forEach(sql, params, nullptr);
    return sqlite3_changes(_db);
}

// Returns the rowid of the connection's latest successful insert, under the same outer lock. An
// INSERT OR IGNORE that skips its row therefore returns an earlier rowid.
qint64 Database::insert(const QString& sql, const QVariantList& params) {
    std::lock_guard lock(_mutex);
    forEach(sql, params, nullptr);
    return sqlite3_last_insert_rowid(_db);
}

// Goes past the statement cache. It stops at the first statement that fails, and those before it
// keep their effect unless a transaction around them is rolled back.
void Database::execScript(const QString& sql) {
    std::lock_guard lock(_mutex);
    _openLocked();
    char* err = nullptr;
    const int rc = sqlite3_exec(_db, sql.toUtf8().constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const QString msg = err ? QString::fromUtf8(err) : errorText(_db, rc);
        // SQLite allocated the message, so SQLite frees it, after the copy above.
        sqlite3_free(err);
        throw SqlError(rc, msg, sql);
    }
}

QList<QVariantMap> Database::query(const QString& sql, const QVariantList& params) {
    QList<QVariantMap> rows;
    forEach(sql, params, [&](const SqlCursor& c) {
        QVariantMap m;
        const int n = c.columnCount();
        // The map is keyed by column name, so of two columns both named id only the later value
        // remains. An alias in the SQL keeps them apart.
        for (int i = 0; i < n; ++i) m.insert(c.columnName(i), c.value(i));
        rows.append(std::move(m));
    });
    return rows;
}

std::optional<QVariantMap> Database::queryOne(const QString& sql, const QVariantList& params) {
    std::optional<QVariantMap> out;
    forEach(sql, params, [&](const SqlCursor& c) {
        // Later rows are still stepped through, only not read, so a LIMIT 1 in the SQL saves that
        // work.
        if (out) return;
        QVariantMap m;
        for (int i = 0; i < c.columnCount(); ++i) m.insert(c.columnName(i), c.value(i));
        out = std::move(m);
    });
    return out;
}

// No row and a NULL in the first column both give an invalid QVariant. tableExists selects the
// constant 1 for that reason: a valid result can only mean that a row was found.
QVariant Database::scalar(const QString& sql, const QVariantList& params) {
    QVariant out;
    bool seen = false;
    forEach(sql, params, [&](const SqlCursor& c) {
        if (seen) return;
        seen = true;
        if (c.columnCount() > 0) out = c.value(0);
    });
    return out;
}

// IMMEDIATE takes the write lock at the start, so waiting for another writer happens here and not
// midway. The depth rises only after the statement succeeded. An outer and a nested call issue
// BEGIN, then SAVEPOINT sp1, and leave the depth at 2.
void Database::_begin() {
    if (_txDepth == 0)
        exec(QStringLiteral("BEGIN IMMEDIATE"));
    else
        exec(QStringLiteral("SAVEPOINT sp%1").arg(_txDepth));
    ++_txDepth;
}

void Database::_commit() {
    // Lowered first, so the number matches the name _begin used: depth 2 falls to 1 and releases
    // sp1, depth 1 falls to 0 and commits.
    --_txDepth;
    if (_txDepth == 0) {
        killPoint("db.commit");
        exec(QStringLiteral("COMMIT"));
        killPoint("db.committed");
    } else
        exec(QStringLiteral("RELEASE sp%1").arg(_txDepth));
}

// Runs from TxScope's destructor, often while an exception is on its way, so errors of the SQL
// must not leave it.
void Database::_rollback() {
    --_txDepth;
    try {
        if (_txDepth == 0) {
            exec(QStringLiteral("ROLLBACK"));
        } else {
            // ROLLBACK TO undoes the changes but leaves the savepoint in place; the RELEASE then
            // removes it.
            exec(QStringLiteral("ROLLBACK TO sp%1").arg(_txDepth));
            exec(QStringLiteral("RELEASE sp%1").arg(_txDepth));
        }
    } catch (...) {
        // A failed rollback means SQLite already rolled back (e.g. after a full disk).
    }
    // SQLite's rollback hook does not see a savepoint undone; what was read inside may be gone.
    if (_txDepth > 0) {
        _bumpWritten();
        _replayOpenRows();
    }
}

int Database::userVersion() { return scalar(QStringLiteral("PRAGMA user_version")).toInt(); }

void Database::setUserVersion(int v) { exec(QStringLiteral("PRAGMA user_version = %1").arg(v)); }

bool Database::tableExists(const QString& table) {
    return scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?"), {table}).isValid();
}

QStringList Database::columnNames(const QString& table) {
    QStringList cols;
    // PRAGMA cannot bind its argument; table names come from code only.
    forEach(QStringLiteral("PRAGMA table_info(\"%1\")").arg(QString(table).replace('"', "\"\"")), {},
            [&](const SqlCursor& c) { cols << c.text(1); });
    return cols;
}

bool Database::addColumnIfMissing(const QString& table, const QString& column, const QString& declaration) {
    // Held across the check and the ALTER, so two threads cannot both find the column missing.
    // SQLite ignores case in column names, hence the comparison.
    std::lock_guard lock(_mutex);
    if (columnNames(table).contains(column, Qt::CaseInsensitive)) return false;
    exec(QStringLiteral("ALTER TABLE \"%1\" ADD COLUMN %2 %3").arg(table, column, declaration));
    return true;
}

void Database::notifyTablesChanged(const QStringList& tables) {
    if (!tables.isEmpty()) Q_EMIT tablesChanged(tables);
}

// --- write generations ----------------------------------------------------------------------------

quint64 Database::writeGeneration(const QString& table) {
    // The acquire pairs with the release store in _watchSlot: names in the first n slots are
    // complete and can be read without the lock.
    const int n = _watched.load(std::memory_order_acquire);
    for (int i = 0; i < n; ++i)
        if (_watches[size_t(i)].table.compare(table, Qt::CaseInsensitive) == 0)
            return _watches[size_t(i)].generation.load(std::memory_order_acquire);
    return _watches[size_t(_watchSlot(table))].generation.load(std::memory_order_acquire);
}

// Finds the table's slot or claims the next one. It searches again under the lock, as another
// thread may have added the table since the caller looked. Slots are not given back.
int Database::_watchSlot(const QString& table) {
    std::lock_guard lock(_mutex);
    const int n = _watched.load(std::memory_order_relaxed);
    for (int i = 0; i < n; ++i)
        if (_watches[size_t(i)].table.compare(table, Qt::CaseInsensitive) == 0) return i;
    if (n == kWatchSlots) throw SqlError(SQLITE_FULL, QStringLiteral("too many watched tables: ") + table);
    WriteWatch& slot = _watches[size_t(n)];
    slot.table = table;
    slot.utf8 = table.toUtf8();
    _watched.store(n + 1, std::memory_order_release);
    // A connection that is not open yet gets its hooks in _openLocked.
    if (_db) _installWatch();
    return n;
}

// Compares the reader's mark with the log and copies the rowids written in between. A default mark
// has epoch 0 while a log starts at 1, so a first look falls to `all`.
Database::RowChanges Database::changedRows(const QString& table, const RowMark& since) {
    WriteWatch& watch = _watches[size_t(_watchSlot(table))];
    if (!watch.logsRows.load(std::memory_order_acquire)) {
        std::lock_guard lock(_mutex);
        // Checked again under the lock, so two first readers share one log.
        if (!watch.rows) watch.rows = std::make_unique<RowLog>();
        watch.logsRows.store(true, std::memory_order_release);
    }
    RowLog& log = *watch.rows;
    std::lock_guard lock(log.lock);
    RowChanges out;
    out.mark = {log.epoch, log.head};
    // Rows written before the first look were never kept: that one reads everything.
    if (since.epoch != log.epoch || since.seen > log.head || log.head - since.seen > log.ring.size()) return out;
    out.all = false;
    out.rowids.reserve(size_t(log.head - since.seen));
    // Entries are numbered without end and wrap only in the ring: from mark 1020 to head 1030,
    // entries 1020 to 1023 lie at those places and 1024 to 1029 at 0 to 5.
    for (quint64 i = since.seen; i < log.head; ++i)
        out.rowids.push_back(log.ring[size_t(i % log.ring.size())]);
    return out;
}

// Appends the undone entries once more, so that readers already past them meet them again. With
// open at 5 and head at 8, entries 5 to 7 are repeated as 8 to 10, and a reader standing at 8 is
// told all three.
void Database::RowLog::replayOpen() {
    // Nothing written since the last commit the hook saw: that commit may be the one that failed.
    const quint64 from = head == open ? openBeforeCommit : open;
    if (head - from > ring.size()) {
        // Some were pushed out of the ring already.
        ++epoch;
        return;
    }
    // Fixed beforehand, because add moves head.
    const quint64 end = head;
    for (quint64 i = from; i < end; ++i)
        add(ring[size_t(i % ring.size())]);
}

namespace {
// Each row log a reader asked for, under its own lock; runs inside SQLite's hooks.
template <size_t N, class Watch, class Step> void forEachRowLog(std::array<Watch, N>& watches, int n, Step step) {
    for (int i = 0; i < n; ++i) {
        Watch& watch = watches[size_t(i)];
        // The log may be touched only after this flag is seen, as it is created just before the
        // flag is set.
        if (!watch.logsRows.load(std::memory_order_acquire)) continue;
        std::lock_guard lock(watch.rows->lock);
        step(*watch.rows);
    }
}
} // namespace

void Database::_replayOpenRows() {
    forEachRowLog(_watches, _watched.load(std::memory_order_acquire), [](RowLog& log) { log.replayOpen(); });
}

void Database::_installWatch() {
    // SQLite keeps one hook of each kind per connection, so setting them again replaces them and
    // does not count a write twice.
    sqlite3_update_hook(_db, &Database::_onUpdate, this);
    sqlite3_rollback_hook(_db, &Database::_onRollback, this);
    sqlite3_commit_hook(_db, &Database::_onCommit, this);
    // Set again for each new table: it expires the statements prepared before, and a DELETE among
    // them may have been made with the truncate optimisation, which removes rows unseen by the hook.
    sqlite3_set_authorizer(_db, &Database::_onAuthorize, this);
}

namespace {
// The watched slot of a table name, or -1; runs inside SQLite's statements.
template <size_t N, class Watch> int slotOf(const std::array<Watch, N>& watches, int n, const char* table) {
    if (!table) return -1;
    for (int i = 0; i < n; ++i)
        if (sqlite3_stricmp(watches[size_t(i)].utf8.constData(), table) == 0) return i;
    return -1;
}
} // namespace

// Called by SQLite for each row inserted, updated or deleted, within the writing statement. The
// schema name is ignored, so a table of the same name in an attached database counts too.
void Database::_onUpdate(void* self, int, const char*, const char* table, long long rowid) {
    auto* db = static_cast<Database*>(self);
    const int slot = slotOf(db->_watches, db->_watched.load(std::memory_order_acquire), table);
    if (slot < 0) return;
    WriteWatch& watch = db->_watches[size_t(slot)];
    if (watch.logsRows.load(std::memory_order_acquire)) {
        std::lock_guard lock(watch.rows->lock);
        watch.rows->add(rowid);
    }
    // Raised after the row is logged, so a reader who sees the new figure finds the row in the
    // log.
    watch.generation.fetch_add(1, std::memory_order_acq_rel);
    // One bit per slot: slot 3 sets the value 8.
    db->_written.fetch_or(1u << slot, std::memory_order_relaxed);
}

void Database::_onRollback(void* self) {
    auto* db = static_cast<Database*>(self);
    db->_bumpWritten();
    db->_written.store(0, std::memory_order_relaxed);
    forEachRowLog(db->_watches, db->_watched.load(std::memory_order_acquire), [](RowLog& log) {
        log.replayOpen();
        // The repeated entries belong to no open transaction, so both marks move past them and a
        // later rollback does not repeat them again.
        log.open = log.openBeforeCommit = log.head;
    });
}

int Database::_onCommit(void* self) {
    auto* db = static_cast<Database*>(self);
    forEachRowLog(db->_watches, db->_watched.load(std::memory_order_acquire), [](RowLog& log) {
        // The earlier start is kept because this hook runs before the commit is finished, and the
        // commit can still fail.
        log.openBeforeCommit = log.open;
        log.open = log.head;
    });
    // Zero lets the commit go on; any other value would turn it into a rollback.
    return 0;
}

// Moves the figure again for undone writes: a write takes it from 7 to 8 and the rollback to 9, so
// a reader who read at 8 knows to read again.
void Database::_bumpWritten() {
    const quint32 written = _written.load(std::memory_order_relaxed);
    for (int i = 0; i < kWatchSlots; ++i)
        if (written & (1u << i)) _watches[size_t(i)].generation.fetch_add(1, std::memory_order_acq_rel);
}

// Makes all marks of the table stale and moves its generation, so both kinds of reader start over.
void Database::_lostRows(int slot) {
    WriteWatch& watch = _watches[size_t(slot)];
    if (watch.logsRows.load(std::memory_order_acquire)) {
        std::lock_guard lock(watch.rows->lock);
        ++watch.rows->epoch;
    }
    watch.generation.fetch_add(1, std::memory_order_acq_rel);
}

// SQLite asks this while it prepares a statement, not while it runs one. It is used to notice
// schema changes and to steer deletes, and refuses nothing.
int Database::_onAuthorize(void* self, int action, const char* a, const char*, const char*, const char*) {
    auto* db = static_cast<Database*>(self);
    const int n = db->_watched.load(std::memory_order_acquire);
    // Read and cleared in one step, so a drop is remembered for exactly one further call. Dropping
    // the table in slot 2 stores 2, and the delete check that follows sees it and answers OK.
    const int dropping = std::exchange(db->_droppingSlot, -1);
    switch (action) {
    case SQLITE_DELETE: {
        // Rows deleted one by one, each seen by the update hook; the statement runs as written.
        // A dropped table's rows were counted as lost at its drop, which goes ahead.
        const int slot = slotOf(db->_watches, n, a);
        return slot >= 0 && slot != dropping ? SQLITE_IGNORE : SQLITE_OK;
    }
    // A table's rows come or go without the update hook: counted as the statement is made, which
    // our statements do under the lock they run under, so no read comes between.
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TEMP_TABLE: {
        const int slot = slotOf(db->_watches, n, a);
        if (slot >= 0) db->_lostRows(slot);
        if (action == SQLITE_DROP_TABLE || action == SQLITE_DROP_TEMP_TABLE) db->_droppingSlot = slot;
        return SQLITE_OK;
    }
    case SQLITE_ALTER_TABLE:
        // The new name of a renamed table is not told: every watched table counts it.
        for (int i = 0; i < n; ++i) db->_lostRows(i);
        return SQLITE_OK;
    default: return SQLITE_OK;
    }
}

// Opens the connection if needed. The lock is released on return, so a caller who must keep other
// threads out holds mutex() while using the handle.
sqlite3* Database::rawHandle() {
    std::lock_guard lock(_mutex);
    _openLocked();
    return _db;
}

} // namespace zelvora
