/*
 * Opens a workspace file, brings its tables up to the current schema, and runs typed reads and
 * writes on it. The constructor hangs migrate on the connection, which creates or upgrades the
 * tables at opening. Writes build their SQL from a TableDef, bind the values and then report the
 * touched tables, which makes a books watcher query again. One process-wide slot holds the active
 * workspace's database and must be filled before database() is called.
 */
#include "models/app_database.h"

#include "db/sql_marks.h"
#include "models/books_query.h"
#include "models/user_list_tables.h"
#include "models/workspace_schema.h"
#include "util/debug_log.h"
#include "util/state_error.h"

#include <QElapsedTimer>

namespace zelvora {

namespace {
// Built at first use, so it does not depend on the order in which globals are set up. The
// reference lets the setter replace the pointer in place.
std::shared_ptr<AppDatabase>& sessionSlot() {
    static std::shared_ptr<AppDatabase> s;
    return s;
}

void createTable(Database& db, const TableDef& t) {
    db.exec(t.createStatement());
}

// The column must be declared in t, since the pointer found is read at once. Taking the section
// from field 1 drops the leading name: a declaration "pdf_path TEXT" would leave "TEXT".
void addColumn(Database& db, const TableDef& t, const QString& column) {
    const ColumnDef* c = t.column(column);
    // ADD COLUMN puts it after the existing ones; readers go by name, so the layout does not matter.
    const QString decl = c->declaration().section(QLatin1Char(' '), 1);
    db.addColumnIfMissing(t.name, c->name, decl);
}

// The tests are independent, so an old file runs through all later steps in order: from version 3
// it gets display_settings, then the Mindmaps and Memos tables. A new step also needs
// schemaVersion raised, because migrate comes here only for a stored version below it.
void upgrade(Database& db, int from) {
    if (from < 2) createTable(db, UserCollections::def());
    if (from < 3) addColumn(db, Books::def(), QStringLiteral("pdf_path"));
    if (from < 4) addColumn(db, Books::def(), QStringLiteral("display_settings"));
    if (from < 5) createTable(db, Mindmaps::def());
    if (from < 6) createTable(db, Memos::def());
}

// Runs at every open, also for a file that is already current, so the statements must bear
// repeating. Only SqlError is swallowed; another exception leaves through migrate's transaction.
void runBeforeOpen(Database& db) {
    QElapsedTimer timer;
    timer.start();
    for (const QString& statement : WorkspaceSchema::beforeOpenStatements()) {
        try {
            // A savepoint each, so a failed statement leaves the rest of the open's transaction intact.
            db.transaction([&] { db.exec(statement); });
        } catch (const SqlError&) {
            // For example an index over columns an old file lacks; the open goes on.
        }
    }
    debugLog("SV647", QStringLiteral("인덱스 확인/생성 %1 ms").arg(timer.elapsed()));
}

template <class Row, class Map>
QList<Row> rows(Database& db, const QString& sql, const QVariantList& params, Map map,
                qsizetype reserve = 0) {
    QList<Row> out;
    if (reserve > 0) out.reserve(reserve);
    db.forEach(sql, params, [&](const SqlCursor& c) { out.append(map(c, 0)); });
    return out;
}

template <class Row, class Map>
std::optional<Row> oneRow(Database& db, const QString& sql, const QVariantList& params, Map map) {
    std::optional<Row> out;
    db.forEach(sql, params, [&](const SqlCursor& c) {
        if (!out) out = map(c, 0);
    });
    return out;
}

QString selectFrom(const TableDef& t) {
    return QStringLiteral("SELECT ") + t.selectList() + QStringLiteral(" FROM ") + t.name;
}
} // namespace

AppDatabase::AppDatabase(std::shared_ptr<Database> connection) : _connection(std::move(connection)) {
    _connection->setOpenHook(&AppDatabase::migrate);
}

AppDatabase::~AppDatabase() = default;

std::shared_ptr<AppDatabase> AppDatabase::openForPath(const QString& path) {
    OpenOptions options;
    options.cacheKiB = kCacheKiB;
    return std::make_shared<AppDatabase>(Database::openFile(path, options));
}

std::shared_ptr<AppDatabase> AppDatabase::inMemory() {
    return std::make_shared<AppDatabase>(Database::openInMemory());
}

void AppDatabase::migrate(Database& db) {
    db.transaction([&] {
        const int stored = db.userVersion();
        // SQLite reports version 0 for a new file, which gets the full current schema at once and
        // skips the upgrade steps.
        if (stored == 0) {
            for (const TableDef* t : WorkspaceSchema::tables())
                createTable(db, *t);
        } else if (stored < schemaVersion) {
            upgrade(db, stored);
        }
        // A file from a newer version keeps its schema; it only gets the idempotent before-open work.
        runBeforeOpen(db);
        // The test keeps a newer file's number: lowering 7 to 6 would make the newer program run
        // its last upgrade step again.
        if (stored < schemaVersion) db.setUserVersion(schemaVersion);
    });
}

// --- queries ------------------------------------------------------------------------------------

QList<Book> AppDatabase::queryAllBooks(Database& db) {
    return BooksQuery::all(db);
}

QList<Book> AppDatabase::getAllBooks() {
    return queryAllBooks(*_connection);
}

std::unique_ptr<BooksWatcher> AppDatabase::watchAllBooks(QObject* parent) {
    return std::make_unique<BooksWatcher>(_connection, parent);
}

QList<Chapter> AppDatabase::getChaptersByBook(qint64 bookId) {
    static const QString sql =
        selectFrom(Chapters::def()) + QStringLiteral(" WHERE book_id = ? ORDER BY order_index ASC");
    return rows<Chapter>(*_connection, sql, {bookId}, &Chapters::map);
}

// Chapters follow each other by id here, not by the order_index that getChaptersByBook sorts on,
// so a caller that needs library order must arrange the groups itself.
QList<Paragraph> AppDatabase::getParagraphsByBook(qint64 bookId) {
    static const QString sql = selectFrom(Paragraphs::def()) +
                               QStringLiteral(" WHERE book_id = ? ORDER BY chapter_id ASC, order_index ASC");
    return rows<Paragraph>(*_connection, sql, {bookId}, &Paragraphs::map);
}

std::optional<Paragraph> AppDatabase::getParagraph(qint64 id) {
    static const QString sql = selectFrom(Paragraphs::def()) + QStringLiteral(" WHERE id = ?");
    return oneRow<Paragraph>(*_connection, sql, {id}, &Paragraphs::map);
}

// Asks in chunks: 2000 ids make queries of 800, 800 and 400. The result need not follow the order
// of ids, and an id without a row is simply absent. An id repeated within one chunk gives one row,
// but repeated in two chunks it gives two, so callers should match rows by id, not by position.
QList<Paragraph> AppDatabase::getParagraphsByIds(const QList<qint64>& ids) {
    QList<Paragraph> out;
    if (ids.isEmpty()) return out;
    out.reserve(ids.size());
    static const QString head = selectFrom(Paragraphs::def()) + QStringLiteral(" WHERE id IN (");
    for (qsizetype start = 0; start < ids.size(); start += idChunkSize) {
        const qsizetype n = std::min<qsizetype>(idChunkSize, ids.size() - start);
        QVariantList params;
        params.reserve(n);
        for (qsizetype i = 0; i < n; ++i) params << QVariant::fromValue<qint64>(ids[start + i]);
        const QString sql = head + sqlMarks(n) + QLatin1Char(')');
        _connection->forEach(sql, params, [&](const SqlCursor& c) { out.append(Paragraphs::map(c)); });
    }
    return out;
}

std::optional<ParagraphHistory> AppDatabase::getHistoryById(qint64 id) {
    static const QString sql = selectFrom(ParagraphHistories::def()) + QStringLiteral(" WHERE id = ?");
    return oneRow<ParagraphHistory>(*_connection, sql, {id}, &ParagraphHistories::map);
}

qint64 AppDatabase::recordHistory(qint64 paragraphId, const QString& fieldName, const QString& oldValue,
                                  const QString& newValue, const std::optional<QString>& note) {
    auto r = ParagraphHistoriesCompanion::insert(paragraphId, fieldName, oldValue, newValue);
    r.note = note;
    return insertRecord(r);
}

// Only the slot set here reaches the UPDATE, so the book's other columns stay. An unknown bookId
// changes nothing and raises no error, as the row count is dropped.
void AppDatabase::setBookPdfPath(qint64 bookId, const std::optional<QString>& path) {
    BooksCompanion r;
    r.pdfPath = path;
    updateRecord(bookId, r);
}

// --- typed writes -------------------------------------------------------------------------------

qint64 AppDatabase::insertValues(const TableDef& table, const ColumnValues& values) {
    QString sql = QStringLiteral("INSERT INTO ") + quotedName(table.name);
    QVariantList params;
    // SQLite's grammar has no empty column list, so a row without values needs its own form.
    if (values.isEmpty()) {
        sql += QStringLiteral(" DEFAULT VALUES");
    } else {
        QStringList cols, marks;
        for (const auto& [column, value] : values) {
            // Column names come from the definition only, never from the caller's text.
            if (!table.column(column))
                throw SqlError(-1, QStringLiteral("no column %1 in %2").arg(column, table.name));
            cols << quotedName(column);
            marks << QStringLiteral("?");
            params << value;
        }
        sql += QStringLiteral(" (") + cols.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
               marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    const qint64 id = _connection->insert(sql, params);
    // Comes after the insert, so a listener that queries at once can find the new row, and an
    // insert that throws reports nothing.
    _connection->notifyTablesChanged({table.name});
    return id;
}

int AppDatabase::updateValues(const TableDef& table, const QVariant& id, const ColumnValues& values) {
    // An UPDATE needs at least one column after SET, so no values means no statement and no
    // notice.
    if (values.isEmpty()) return 0;
    QStringList sets;
    QVariantList params;
    for (const auto& [column, value] : values) {
        if (!table.column(column))
            throw SqlError(-1, QStringLiteral("no column %1 in %2").arg(column, table.name));
        sets << quotedName(column) + QStringLiteral(" = ?");
        params << value;
    }
    // The id goes last because its mark follows those of the SET list: two columns make three
    // parameters.
    params << id;
    const int changed =
        _connection->execChanges(QStringLiteral("UPDATE ") + quotedName(table.name) + QStringLiteral(" SET ") +
                                     sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE \"id\" = ?"),
                                 params);
    if (changed > 0) _connection->notifyTablesChanged({table.name});
    return changed;
}

int AppDatabase::deleteById(const TableDef& table, const QVariant& id) {
    const int changed = _connection->execChanges(
        QStringLiteral("DELETE FROM ") + quotedName(table.name) + QStringLiteral(" WHERE \"id\" = ?"), {id});
    // Listeners on tables that lose rows through references must hear of it too, or they would go
    // on showing deleted rows.
    if (changed > 0) _connection->notifyTablesChanged(WorkspaceSchema::tablesTouchedByDelete(table.name));
    return changed;
}

// --- the session database -----------------------------------------------------------------------

AppDatabase& database() {
    auto& s = sessionSlot();
    if (!s) throw StateError(QStringLiteral("session database is not initialised"));
    return *s;
}

std::shared_ptr<AppDatabase> sessionDatabase() {
    return sessionSlot();
}
bool hasSessionDatabase() {
    return sessionSlot() != nullptr;
}
// Replacing the slot may destroy the former database, so a reference kept from database() can
// dangle after a switch, while a pointer from sessionDatabase() keeps its database alive.
void setSessionDatabase(std::shared_ptr<AppDatabase> db) {
    sessionSlot() = std::move(db);
}

} // namespace zelvora
