#include "db/outside_database.h"

#include <atomic>
#include <sqlite3.h>

namespace zelvora {

namespace {

// What a file from outside may make one statement do. Research, index and lexicon files hold
// short rows (event and story JSON, dictionary entries: kilobytes, a topic map at most a few
// hundred), a dozen columns per table and plain SELECTs from our code, so each bound sits far
// above them. Without these, one CHECK in a 16 KB schema can ask for a 900 MB string.
struct OutsideLimit {
    int id;
    int value;
};
constexpr OutsideLimit outsideLimits[] = {
    {SQLITE_LIMIT_LENGTH, 8 * 1024 * 1024},   // one string, blob or row
    {SQLITE_LIMIT_SQL_LENGTH, 100000},         // one statement, the schema's included
    {SQLITE_LIMIT_COLUMN, 256},
    {SQLITE_LIMIT_EXPR_DEPTH, 100},
    {SQLITE_LIMIT_COMPOUND_SELECT, 8},
    {SQLITE_LIMIT_FUNCTION_ARG, 16},
    {SQLITE_LIMIT_ATTACHED, 1},                // VACUUM INTO attaches its target
    {SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 1000},
    {SQLITE_LIMIT_VARIABLE_NUMBER, 999},
    {SQLITE_LIMIT_TRIGGER_DEPTH, 1},           // triggers are off; none may nest
};

// printf's precision loop costs seconds for '%.*c' with 9e8 even when the length bound cuts the
// string, and our code never formats text in SQL on these files: the file's schema may not use it.
void refuseSqlFormatting(sqlite3_context* ctx, int, sqlite3_value**) {
    sqlite3_result_error(ctx, "printf is not available on a file from outside", -1);
}

// Read on workers as they open files.
std::atomic<int> busyWaitMs{OpenOptions{}.busyTimeoutMs};

void boundOutsideConnection(Database& db) {
    sqlite3* h = db.rawHandle();
    // Before the first statement, so even the schema is parsed under the bounds.
    for (const OutsideLimit& l : outsideLimits)
        sqlite3_limit(h, l.id, l.value);
    for (const char* name : {"printf", "format"})
        sqlite3_create_function_v2(h, name, -1, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr, &refuseSqlFormatting,
                                   nullptr, nullptr, nullptr);
    sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
}

} // namespace

std::shared_ptr<Database> openOutsideDatabase(const QString& path, const OutsideOpenOptions& options) {
    OpenOptions o;
    o.readOnly = !options.writable;
    o.createParentFolders = false;
    o.wal = false;
    o.foreignKeys = false;
    o.defensive = true;
    o.busyTimeoutMs = outsideBusyWaitMs();
    auto db = Database::openFile(path, o);
    db->setOpenHook(&boundOutsideConnection);
    try {
        db->ensureOpen();
        if (options.quickCheck) {
            // Damaged files are refused before anything reads or writes their tables.
            const QString check = db->scalar(QStringLiteral("PRAGMA quick_check(1)")).toString();
            if (check != QLatin1String("ok")) throw OutsideDamagedError(check);
        }
    } catch (...) {
        closeOutsideQuietly(db);
        throw;
    }
    return db;
}

int outsideBusyWaitMs() {
    return busyWaitMs.load(std::memory_order_relaxed);
}

void setOutsideBusyWaitMsForTests(int ms) {
    busyWaitMs.store(ms, std::memory_order_relaxed);
}

QMap<QString, QString> readOutsideDbInfo(Database& db) {
    QMap<QString, QString> info;
    db.forEach(QStringLiteral(R"(SELECT "k", "v" FROM "db_info")"), {},
               [&info](const SqlCursor& c) { info.insert(c.text(0), c.text(1)); });
    return info;
}

void closeOutsideQuietly(const std::shared_ptr<Database>& db) {
    if (!db) return;
    try {
        db->close();
    } catch (...) {
    }
}

} // namespace zelvora
