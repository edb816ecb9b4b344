#pragma once

#include "support/temp_home.h"
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <sqlite3.h>
#include <stdexcept>

namespace zelvora::test {

// A workspace folder of its own per test, with the database path inside "db".
struct WorkspaceFiles {
    QTemporaryDir dir;
    QString folder() const { return dir.path(); }
    QString dbPath() const { return QDir(dir.path()).filePath(QStringLiteral("db/tavir_scripture.sqlite")); }

    // Copies a committed fixture into place (writable), as the file a user's workspace would hold.
    void installFixture(const QString& name) const {
        QDir().mkpath(QDir(dir.path()).filePath(QStringLiteral("db")));
        const QString from = zelvora::test::sourceDir() + QStringLiteral("/tests/fixtures/schema/") + name;
        if (!QFile::copy(from, dbPath())) throw std::runtime_error("cannot copy fixture");
        QFile(dbPath()).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
};

// Runs SQL on a file through a plain connection, outside the code under test.
inline void rawExec(const QString& path, const QString& sql) {
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK) throw std::runtime_error("open");
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err);
    const std::string msg = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(db);
    if (rc != SQLITE_OK) throw std::runtime_error(msg);
}

} // namespace zelvora::test
