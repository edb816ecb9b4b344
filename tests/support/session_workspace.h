#pragma once

#include "models/app_database.h"
#include "support/temp_home.h"

#include <QDir>
#include <QUuid>
#include <memory>

namespace zelvora::test {

// A workspace database in a folder of its own under the temporary home, bound as the session
// database; the caller unbinds it in its tear-down.
inline std::shared_ptr<AppDatabase> openFreshSessionDatabase() {
    const QString folder = QDir(TempHome::current()->path())
                               .filePath(QStringLiteral("ws-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    auto db = AppDatabase::openForPath(folder + QStringLiteral("/db/tavir_scripture.sqlite"));
    setSessionDatabase(db);
    return db;
}

} // namespace zelvora::test
