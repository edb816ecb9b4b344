#pragma once

#include <QString>

namespace zelvora {

// A consistent copy of an SQLite database that may be open and written elsewhere, through SQLite's
// online backup on connections of its own, proved by a quick check of the copy. Answers "ok", the
// first line of the check or the SQLite error text; never throws. Meant for background workers.
QString snapshotDatabase(const QString& sourcePath, const QString& destinationPath);

} // namespace zelvora
