#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace zelvora {

// A parameter of UTF-8 bytes bound as text, stored as the text they decode to would be: a bulk
// writer whose texts come as UTF-8 saves their round trip through QString.
struct SqlUtf8 {
    QByteArray bytes;
};

class SqlError : public std::runtime_error {
public:
    SqlError(int code, const QString& message, const QString& sql = {})
        : std::runtime_error(message.toStdString()), _code(code), _sql(sql) {}
    int code() const { return _code; }
    const QString& sql() const { return _sql; }

private:
    int _code;
    QString _sql;
};

// Met by a holder that still uses a database a workspace switch has closed.
class DatabaseClosedError : public SqlError {
public:
    explicit DatabaseClosedError(const QString& path)
        : SqlError(-1, QStringLiteral("database is closed: ") + path) {}
};

// Read access to the current row inside Database::forEach.
class SqlCursor {
public:
    explicit SqlCursor(sqlite3_stmt* st) : _st(st) {}
    int columnCount() const;
    QString columnName(int i) const;
    bool isNull(int i) const;
    qint64 int64(int i) const;
    double real(int i) const;
    QString text(int i) const;
    QByteArray blob(int i) const;
    // The stored bytes of a text column, valid until the next row; empty for NULL.
    QByteArrayView utf8(int i) const;
    QVariant value(int i) const;
    std::optional<qint64> optInt64(int i) const;
    std::optional<QString> optText(int i) const;

private:
    sqlite3_stmt* _st;
};

struct OpenOptions {
    bool readOnly = false;
    bool createParentFolders = true;
    bool wal = true;
    bool foreignKeys = true;
    // For files from outside: SQLITE_DBCONFIG_DEFENSIVE and trusted_schema=OFF.
    bool defensive = false;
    int busyTimeoutMs = 5000;
    // Page cache of the connection in KiB; 0 keeps SQLite's 2 MiB.
    int cacheKiB = 0;
};

// One SQLite connection. Safe from any thread: one statement runs at a time under its lock.
// File connections open lazily, on the first statement; the open hook (a migration) runs then.
class Database : public QObject {
    Q_OBJECT
public:
    static std::shared_ptr<Database> openFile(const QString& path, const OpenOptions& options = {});
    static std::shared_ptr<Database> openInMemory();
    ~Database() override;

    // Runs once, under the lock, after the connection opened and before the first statement.
    // When it throws the connection is closed again and the next statement retries.
    void setOpenHook(std::function<void(Database&)> hook);

    QString path() const { return _path; }
    bool isInMemory() const { return _path.isEmpty(); }
    bool isOpen() const;
    bool isClosed() const;
    void ensureOpen();
    void close();

    void exec(const QString& sql, const QVariantList& params = {});
    // Statements separated by ";" without parameters.
    void execScript(const QString& sql);
    // Runs one statement and returns the number of rows it changed.
    int execChanges(const QString& sql, const QVariantList& params = {});
    qint64 insert(const QString& sql, const QVariantList& params = {});
    QList<QVariantMap> query(const QString& sql, const QVariantList& params = {});
    std::optional<QVariantMap> queryOne(const QString& sql, const QVariantList& params = {});
    QVariant scalar(const QString& sql, const QVariantList& params = {});
    void forEach(const QString& sql, const QVariantList& params, const std::function<void(const SqlCursor&)>& row);

    // Runs `f` in one transaction (a savepoint when nested); an exception rolls it back and propagates.
    template <class F>
    auto transaction(F&& f) -> decltype(f()) {
        std::unique_lock lock(_mutex);
        TxScope scope(*this);
        if constexpr (std::is_void_v<decltype(f())>) {
            f();
            scope.commit();
        } else {
            auto result = f();
            scope.commit();
            return result;
        }
    }

    int userVersion();
    void setUserVersion(int v);
    bool tableExists(const QString& table);
    QStringList columnNames(const QString& table);
    // ALTER TABLE … ADD COLUMN after PRAGMA table_info; returns true when it added the column.
    bool addColumnIfMissing(const QString& table, const QString& column, const QString& declaration);

    // Typed writers say which tables they touched; watchers re-run on it.
    void notifyTablesChanged(const QStringList& tables);

    // Rises at every statement of this connection that changes rows of `table`, whoever runs it and
    // on whichever thread, and again when such a change is rolled back; making or dropping the
    // table and any ALTER TABLE count too. Counting starts at the first ask, so a reader asks before it reads and reads again
    // when the figure has moved since. Costs an atomic load once the table is watched. `table` is a
    // rowid table's name from code; writes from other connections to the same file are not seen.
    quint64 writeGeneration(const QString& table);

    // Where a reader of a table's changed rows stands; a default one has read nothing yet.
    struct RowMark {
        quint64 epoch = 0;
        quint64 seen = 0;
    };
    // The rowids of a watched table that this connection inserted, updated or deleted since a
    // mark, each perhaps more than once; rows of a write rolled back are told again, so a reader
    // that read them inside the transaction reads them once more. `all` when they are not known:
    // a first look, more than kChangedRowsKept of them since the mark, a rolled-back transaction
    // larger than that, a schema change of the table. The reader reads the rows it is told after
    // the call and keeps `mark` for the next one. Same reach as writeGeneration.
    struct RowChanges {
        bool all = true;
        std::vector<qint64> rowids;
        RowMark mark;
    };
    static constexpr int kChangedRowsKept = 1024;
    RowChanges changedRows(const QString& table, const RowMark& since);

    // Escape hatch for benchmarks and code that must call the C API (backup, quick_check).
    sqlite3* rawHandle();
    std::recursive_mutex& mutex() { return _mutex; }

Q_SIGNALS:
    void tablesChanged(const QStringList& tables);

private:
    Database(QString path, OpenOptions options);
    void _openLocked();
    sqlite3_stmt* _prepare(const QString& sql, bool& cached);
    void _release(sqlite3_stmt* st, bool cached);
    struct BindRoom;
    void _bind(sqlite3_stmt* st, const QVariantList& params, const QString& sql, BindRoom& room);
    [[noreturn]] void _throw(int rc, const QString& sql);
    void _begin();
    void _commit();
    void _rollback();
    int _watchSlot(const QString& table);
    void _installWatch();
    void _bumpWritten();
    static void _onUpdate(void* self, int op, const char* dbName, const char* table, long long rowid);
    static void _onRollback(void* self);
    static int _onCommit(void* self);
    static int _onAuthorize(void* self, int action, const char* a, const char* b, const char* dbName, const char* trigger);

    class TxScope {
    public:
        explicit TxScope(Database& db) : _db(db) { _db._begin(); }
        ~TxScope() {
            if (!_done) _db._rollback();
        }
        void commit() {
            _db._commit();
            _done = true;
        }

    private:
        Database& _db;
        bool _done = false;
    };

    QString _path;
    OpenOptions _options;
    sqlite3* _db = nullptr;
    bool _closed = false;
    int _txDepth = 0;
    std::function<void(Database&)> _openHook;
    bool _hookDone = false;
    bool _inHook = false;
    QHash<QString, sqlite3_stmt*> _cache;
    mutable std::recursive_mutex _mutex;

    // The watched tables: a slot's name is set once, under the lock, before the count of slots in
    // use lets the hooks see it; the hooks run inside the writing statement and only add to counters.
    // The rowids written to a table that a reader asked about, the n-th kept at n % the ring's size.
    struct RowLog {
        std::mutex lock;
        std::vector<qint64> ring = std::vector<qint64>(size_t(kChangedRowsKept));
        quint64 epoch = 1;
        quint64 head = 0;
        // The first entry no commit has closed yet, and the one before the last commit: a commit
        // the hook saw may still fail and be rolled back.
        quint64 open = 0;
        quint64 openBeforeCommit = 0;
        void add(qint64 rowid) { ring[size_t(head++ % ring.size())] = rowid; }
        // The entries of the writes a rollback undid are told again, or everything when they are lost.
        void replayOpen();
    };
    struct WriteWatch {
        QString table;
        QByteArray utf8;
        std::atomic<quint64> generation{0};
        // Set once, under the lock, before `logsRows` lets the hooks see it.
        std::unique_ptr<RowLog> rows;
        std::atomic<bool> logsRows{false};
    };
    void _replayOpenRows();
    // The table's rows came or went unseen by the update hook.
    void _lostRows(int slot);
    // The watched slot a DROP TABLE being prepared removes, until the authoriser's next call: the
    // drop asks next whether it may delete that table's rows, and an ignored delete there would
    // leave the table standing without a word.
    int _droppingSlot = -1;
    static constexpr int kWatchSlots = 8;
    std::array<WriteWatch, kWatchSlots> _watches;
    std::atomic<int> _watched{0};
    // Slots whose table was written since the last rollback: a rollback moves their figures again.
    std::atomic<quint32> _written{0};
};

} // namespace zelvora

// Held in a QVariant's own room, as its bytes are.
Q_DECLARE_TYPEINFO(zelvora::SqlUtf8, Q_RELOCATABLE_TYPE);
