#pragma once

#include "models/app_database.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <memory>

namespace zelvora {

// Runs `work` in one transaction whose commit does not wait for the disk, the connection's sync
// level put back before it returns. Safe only when a synced commit follows soon: with a
// write-ahead log that commit makes this one durable too; in any other journal mode the commit
// is a plain synced one. A process kill loses nothing either way.
void commitWithoutDiskWait(Database& sql, const std::function<void()>& work);

// Records rows of other devices as applied in kqz_seen (id -> the row's version text), in
// transactions of 500 with a yield to other work between them. Only the last commit waits for
// the disk; it carries the earlier ones with it.
QCoro::Task<> writeSeenMarks(std::shared_ptr<AppDatabase> db, QList<QPair<QString, QString>> marks);

} // namespace zelvora
