#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <functional>

namespace zelvora {

// English forms of the chronology's and research board's built-in Korean texts (names, source
// citations, track names) for every UI language other than Korean.

// Loads "assets/chronology/i18n_en.json" once per process; a missing or broken table is not read
// again.
QCoro::Task<> tavirI18nEnsure();
// Forgets the loaded table, so that tests sharing one process each load their own assets.
void tavirI18nResetForTests();
QString tavirName(const QString& name);
QString tavirSource(const QString& citation);
// The rule-based translation alone; does not look at the UI language.
QString tavirSourceRules(const QString& citation);
QString tavirTrackLabel(const QString& track);

// The English names kept in the attached research databases (Korean name -> English). Until the
// research databases hub installs its own, the source gives an empty map.
using TavirNameEnSource = std::function<QHash<QString, QString>()>;
void setTavirNameEnSource(TavirNameEnSource source);

} // namespace zelvora
