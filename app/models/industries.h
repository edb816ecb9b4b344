#pragma once

#include <QString>
#include <QStringList>

namespace zelvora {

inline const QString kContactCommunitiesKey = QStringLiteral("qrv_contact_communities_v1");

// The label of a community value: the value itself (the list is the user's own).
inline QString industryLabel(const QString& value) { return value; }
// The user's communities in the order added; empty when absent, of another type or unreadable.
QStringList loadCustomIndustries();
// Appends the trimmed name unless it is empty or there already; a failing write raises.
void addCustomIndustry(const QString& name);

} // namespace zelvora
