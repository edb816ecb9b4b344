/*
 * Builds throwaway lexicon databases for tests by piping SQL text into the sqlite3 program.
 * freshLex clears any earlier file of the same name, passes the base schema and the caller's extra
 * SQL to cli as one script, and returns the path.
 */
#pragma once

#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <gtest/gtest.h>

namespace zelvora::lexedtest {

// Fixtures are written by the sqlite3 program, as another tool would hand the file over.
inline QString cli(const QString& path, const QString& sql) {
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {path});
    p.waitForStarted();
    p.write(sql.toUtf8());
    // sqlite3 reads its script until the input ends, so with the channel left open it would keep
    // waiting for more.
    p.closeWriteChannel();
    p.waitForFinished(30000);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

inline const char* kSchema =
    "CREATE TABLE db_info (k TEXT PRIMARY KEY, v TEXT);"
    "CREATE TABLE lx_entry (id TEXT PRIMARY KEY, glossary TEXT, term TEXT, value TEXT, deleted INTEGER,"
    " updated_at TEXT, author TEXT, note TEXT, source TEXT, ver TEXT);"
    "CREATE TABLE lx_history (hid INTEGER PRIMARY KEY AUTOINCREMENT, entry_id TEXT, glossary TEXT,"
    " term TEXT, op TEXT, old_value TEXT, new_value TEXT, at TEXT, author TEXT, reason TEXT, db_ver TEXT);"
    "INSERT INTO db_info VALUES ('version', '202001011200');";

inline QString freshLex(const QString& name, const QString& extra = {}) {
    const QString dir = test::TempHome::current()->path() + QStringLiteral("/lexed");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".qrvl");
    // A leftover database would already hold these tables, and the plain CREATE TABLE statements
    // would fail on it.
    QFile::remove(path);
    cli(path, QString::fromLatin1(kSchema) + extra);
    return path;
}

} // namespace zelvora::lexedtest
