/*
 * Loading, updating and saving are separate steps: pushed only computes a new list, and nothing
 * persists until that list is passed to store.
 */
#include "services/writing/find_history_service.h"

#include "platform/preferences.h"
#include "util/debug_log.h"

#include <exception>

namespace zelvora {

QStringList FindHistoryService::load() {
    try {
        const auto stored = Preferences::instance().getStringList(key());
        if (!stored) return {};
        QStringList out;
        for (const QString& s : *stored) {
            // The first of two equal entries stays, which is the newer one, and skipped entries do
            // not count towards the limit.
            if (s.isEmpty() || out.contains(s)) continue;
            out << s;
            if (out.size() == kMaxEntries) break;
        }
        return out;
    } catch (const std::exception& e) {
        debugLog("WEP", QStringLiteral("find history unread: error=%1").arg(QString::fromUtf8(e.what())));
        return {};
    }
}

QStringList FindHistoryService::pushed(const QStringList& history, const QString& query) {
    const QString q = query.trimmed();
    if (q.isEmpty()) return history;
    QStringList out = history;
    // Removing before prepending moves a repeated query instead of doubling it: a, b, c with " b "
    // gives b, a, c. The comparison is case-sensitive, so "B" would be a new entry.
    out.removeAll(q);
    out.prepend(q);
    while (out.size() > kMaxEntries) out.removeLast();
    return out;
}

void FindHistoryService::store(const QStringList& history) {
    try {
        Preferences::instance().setStringList(key(), history);
    } catch (const std::exception& e) {
        debugLog("WEP", QStringLiteral("find history unwritten: error=%1").arg(QString::fromUtf8(e.what())));
    }
}

} // namespace zelvora
