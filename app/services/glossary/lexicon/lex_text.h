#pragma once

#include "services/settings/l10n_service.h"

#include <QStringList>
#include <QVariantMap>

namespace zelvora {

// A lexicon message by key, its "{0}", "{1}" … filled in order.
inline QString lexMsg(const QString& key, const QStringList& args = {}) {
    QVariantMap params;
    for (qsizetype i = 0; i < args.size(); ++i) params.insert(QString::number(i), args[i]);
    return L10nService::instance().t(key, params);
}

} // namespace zelvora
