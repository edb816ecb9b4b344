#pragma once

#include "db/database.h"
#include "models/books_watcher.h"
#include "models/library_tables.h"
#include "models/table_def.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace zelvora {

// One workspace database file ("db/tavir_scripture.sqlite") with its declared tables.
// Owners of other tables in the file use sql() for plain SQL.
class AppDatabase {
  public:
    static constexpr int schemaVersion = 6;
    // Ids per query of getParagraphsByIds, below SQLite's limit on bound variables.
    static constexpr int idChunkSize = 800;
    // A workspace connection's page cache: the sync journal and its index outgrow SQLite's 2 MiB,
    // and every journaled write then pays for reading pages back.
    static constexpr int kCacheKiB = 32 * 1024;

    // Installs the migration as the connection's open hook.
    explicit AppDatabase(std::shared_ptr<Database> connection);
    ~AppDatabase();

    // A lazily opened file connection; the migration runs before its first statement.
    static std::shared_ptr<AppDatabase> openForPath(const QString& path);
    // The empty placeholder the workspace service installs before the first switch.
    static std::shared_ptr<AppDatabase> inMemory();

    Database& sql() { return *_connection; }
    std::shared_ptr<Database> connection() const { return _connection; }
    QString path() const { return _connection->path(); }
    void close() { _connection->close(); }
    bool isClosed() const { return _connection->isClosed(); }

    // The open hook: creates or upgrades the declared tables and runs the before-open statements,
    // all in one transaction; the version is written last, so a failure leaves the file as it was.
    static void migrate(Database& db);

    // --- queries ---
    QList<Book> getAllBooks();
    // Owned by the caller; gives the list at once (books()) and again after each typed write on books.
    std::unique_ptr<BooksWatcher> watchAllBooks(QObject* parent = nullptr);
    QList<Chapter> getChaptersByBook(qint64 bookId);
    QList<Paragraph> getParagraphsByBook(qint64 bookId);
    std::optional<Paragraph> getParagraph(qint64 id);
    QList<Paragraph> getParagraphsByIds(const QList<qint64>& ids);
    std::optional<ParagraphHistory> getHistoryById(qint64 id);
    qint64 recordHistory(qint64 paragraphId, const QString& fieldName, const QString& oldValue,
                         const QString& newValue, const std::optional<QString>& note);
    void setBookPdfPath(qint64 bookId, const std::optional<QString>& path);

    static QList<Book> queryAllBooks(Database& db);

    // --- typed writes: validated before any SQL, then the touched tables are notified ---
    template <class Record> qint64 insertRecord(const Record& r) {
        const ColumnValues values = r.toColumns();
        if (const QStringList reasons = Record::table().validateIntegrity(values, true); !reasons.isEmpty())
            throw InvalidDataError(r.toString(), reasons);
        return insertValues(Record::table(), values);
    }
    // Changes only the record's present slots of the row with that id; returns the changed row count.
    template <class Record> int updateRecord(qint64 id, const Record& r) {
        const ColumnValues values = r.toColumns();
        if (const QStringList reasons = Record::table().validateIntegrity(values, false); !reasons.isEmpty())
            throw InvalidDataError(r.toString(), reasons);
        return updateValues(Record::table(), QVariant::fromValue<qint64>(id), values);
    }
    // For tables without a record type; the values must already have passed validateIntegrity.
    qint64 insertValues(const TableDef& table, const ColumnValues& values);
    int updateValues(const TableDef& table, const QVariant& id, const ColumnValues& values);
    // Deletes the row with that id; notifies the table and every table whose rows the references remove.
    int deleteById(const TableDef& table, const QVariant& id);

  private:
    std::shared_ptr<Database> _connection;
};

// The session database: the AppDatabase of the active workspace. Read it afresh at each use.
// Throws StateError before the workspace service first set it.
AppDatabase& database();
std::shared_ptr<AppDatabase> sessionDatabase();
bool hasSessionDatabase();
// Only the workspace service calls this.
void setSessionDatabase(std::shared_ptr<AppDatabase> db);

} // namespace zelvora
