/*
 * Keeps the user's list under one preferences key, reading and rewriting it whole for each
 * addition.
 */
#include "models/industries.h"

#include "platform/preferences.h"

namespace zelvora {

QStringList loadCustomIndustries() {
    try {
        return Preferences::instance().getStringList(kContactCommunitiesKey).value_or(QStringList());
    } catch (const std::exception&) {
        return {};
    }
}

void addCustomIndustry(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return;
    QStringList list = loadCustomIndustries();
    // The comparison is exact and case-sensitive: "Choir" and "choir" are two entries.
    if (list.contains(trimmed)) return;
    list << trimmed;
    Preferences::instance().setStringList(kContactCommunitiesKey, list);
}

} // namespace zelvora
