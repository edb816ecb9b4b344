#pragma once

#include "db/database.h"

#include <QString>
#include <memory>

namespace zelvora {

// One workspace database file ("db/tavir_scripture.sqlite") with its declared tables.
// Owners of other tables in the file use sql() for plain SQL.
class AppDatabase {
public:
    static constexpr int schemaVersion = 6;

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
