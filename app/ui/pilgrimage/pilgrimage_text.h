#pragma once

#include <QString>
#include <QVariantList>

namespace zelvora {

// A Korean text in a Korean UI, else the English one through the UI-text table.
QString _t(const char* ko, const char* en);
// As _t, the English one filling "{0}", "{1}", ... from `args`; the Korean one comes filled.
QString _tf(const QString& ko, const char* en, const QVariantList& args);
bool _journalKo();

} // namespace zelvora
