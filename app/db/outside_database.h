#pragma once

#include "db/database.h"

#include <QMap>
#include <QString>
#include <memory>

namespace zelvora {

// How a SQLite file from outside is opened. Whatever the choice, the connection is defensive
// (SQLITE_DBCONFIG_DEFENSIVE, trusted_schema OFF, no triggers, views or extensions), nothing is
// created, and the file's journal mode stays as its maker left it.
struct OutsideOpenOptions {
    bool writable = false;
    // Refuse the file when PRAGMA quick_check(1) does not answer "ok".
    bool quickCheck = false;
};

// Thrown by openOutsideDatabase when the quick check finds damage; `detail` is its answer.
class OutsideDamagedError : public SqlError {
public:
    explicit OutsideDamagedError(const QString& detail)
        : SqlError(-1, QStringLiteral("damaged: ") + detail), _detail(detail) {}
    const QString& detail() const { return _detail; }

private:
    QString _detail;
};

// Opens `path` now, so a file that is no database fails here with a SqlError.
std::shared_ptr<Database> openOutsideDatabase(const QString& path, const OutsideOpenOptions& options = {});
// The file's "db_info" key/value table; a SqlError when it has none.
QMap<QString, QString> readOutsideDbInfo(Database& db);
// Closing a file that is being given up must not throw over the error that gave it up.
void closeOutsideQuietly(const std::shared_ptr<Database>& db);

// How long a statement on a file from outside waits while another program holds the file before
// it fails as busy (SQLite's busy wait, 5 s). Tests of a held file shorten it for their process.
int outsideBusyWaitMs();
void setOutsideBusyWaitMsForTests(int ms);

} // namespace zelvora
