#pragma once

#include "db/database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>
#include <utility>
#include <vector>

namespace zelvora::test {

using DbInfoRows = std::vector<std::pair<QString, QString>>;

// A new SQLite file at `path` as another program would hand it over: no WAL, the tables of
// `schema` (which must create "db_info (k, v)") and the info rows in their order. It stays open
// for further rows; the caller closes it.
inline std::shared_ptr<Database> createSqliteFile(const QString& path, const QString& schema,
                                                  const DbInfoRows& info) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    OpenOptions o;
    o.wal = false;
    auto db = Database::openFile(path, o);
    db->execScript(schema);
    for (const auto& [k, v] : info)
        db->exec(QStringLiteral("INSERT INTO db_info (k, v) VALUES (?, ?)"), {k, v});
    return db;
}

} // namespace zelvora::test
