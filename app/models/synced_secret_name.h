#pragma once

#include <QString>

namespace zelvora {

// The credential-store name of a secret column of a synced table's row:
// "sync_secret|" + table + "|" + column + "|" + row id. Owners of such rows and the sync apply
// both reach the value under it.
QString syncSecretName(const QString& table, const QString& column, const QString& rid);

} // namespace zelvora
