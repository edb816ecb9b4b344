#pragma once

#include <QStringList>

namespace zelvora {

// The find bar's searched texts, newest first, kept in the preferences of this device only.
class FindHistoryService {
  public:
    static constexpr int kMaxEntries = 15;
    static QString key() { return QStringLiteral("editor_find_history_v1"); }

    // The stored list; empty when nothing usable is stored.
    static QStringList load();
    // `history` with the trimmed query moved or put first and cut to 15; unchanged for a blank query.
    static QStringList pushed(const QStringList& history, const QString& query);
    // Failures to write are ignored: the bar goes on with what it holds.
    static void store(const QStringList& history);
};

} // namespace zelvora
