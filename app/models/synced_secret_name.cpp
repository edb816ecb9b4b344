/*
 * Joins the fixed prefix, table, column and row id with bars, unescaped.
 */
#include "models/synced_secret_name.h"

namespace zelvora {

QString syncSecretName(const QString& table, const QString& column, const QString& rid) {
    return QStringLiteral("sync_secret|") + table + QLatin1Char('|') + column + QLatin1Char('|') + rid;
}

} // namespace zelvora
