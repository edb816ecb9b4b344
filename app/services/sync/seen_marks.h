#pragma once

#include "models/app_database.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <memory>

namespace zelvora {

// Records rows of other devices as applied in kqz_seen (id -> the row's version text), in
// transactions of 500 with a yield to other work between them.
QCoro::Task<> writeSeenMarks(std::shared_ptr<AppDatabase> db, QList<QPair<QString, QString>> marks);

} // namespace zelvora
