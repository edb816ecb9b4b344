/*
 * Writes the marks chunk by chunk through the shared database connection and suspends between
 * transactions.
 */
#include "services/sync/seen_marks.h"

#include <QCoro/QCoroTimer>
#include <algorithm>
#include <chrono>

namespace zelvora {

QCoro::Task<> writeSeenMarks(std::shared_ptr<AppDatabase> db, QList<QPair<QString, QString>> marks) {
    using namespace std::chrono_literals;
    constexpr qsizetype chunk = 500;
    // 1200 marks run as 0-499, 500-999 and 1000-1199; an empty list opens no transaction.
    for (qsizetype from = 0; from < marks.size(); from += chunk) {
        db->sql().transaction([&] {
            for (qsizetype i = from; i < std::min(marks.size(), from + chunk); ++i)
                db->sql().exec(QStringLiteral("INSERT OR REPLACE INTO kqz_seen (id, edited_at) VALUES (?, ?)"),
                               {marks[i].first, marks[i].second});
        });
        // The last chunk is not followed by a sleep.
        if (from + chunk < marks.size()) co_await QCoro::sleepFor(0ms);
    }
}

} // namespace zelvora
