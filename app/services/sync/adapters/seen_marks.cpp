#include "services/sync/adapters/seen_marks.h"

#include <QCoro/QCoroTimer>
#include <sqlite3.h>
#include <algorithm>
#include <chrono>
#include <mutex>

namespace zelvora {

void commitWithoutDiskWait(Database& sql, const std::function<void()>& work) {
    std::unique_lock lock(sql.mutex());
    // The sync level cannot change inside an open transaction; the work then joins it as it is.
    if (!sqlite3_get_autocommit(sql.rawHandle())) {
        sql.transaction(work);
        return;
    }
    // Only a write-ahead log keeps a commit that skipped its sync whole: the next synced commit
    // flushes the log with every frame before it. A rollback journal could be left torn.
    const bool wal = sql.scalar(QStringLiteral("PRAGMA journal_mode")).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
    if (!wal) {
        sql.transaction(work);
        return;
    }
    const QString before = sql.scalar(QStringLiteral("PRAGMA synchronous")).toString();
    bool ok = false;
    const int level = before.toInt(&ok);
    sql.exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
    const auto restore = [&] { sql.exec(QStringLiteral("PRAGMA synchronous = %1").arg(ok ? level : 2)); };
    try {
        sql.transaction(work);
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

QCoro::Task<> writeSeenMarks(std::shared_ptr<AppDatabase> db, QList<QPair<QString, QString>> marks) {
    using namespace std::chrono_literals;
    constexpr qsizetype chunk = 500;
    Database& sql = db->sql();
    for (qsizetype from = 0; from < marks.size(); from += chunk) {
        const qsizetype to = std::min(marks.size(), from + chunk);
        const auto write = [&] {
            for (qsizetype i = from; i < to; ++i)
                sql.exec(QStringLiteral("INSERT OR REPLACE INTO kqz_seen (id, edited_at) VALUES (?, ?)"),
                         {marks[i].first, marks[i].second});
        };
        if (to < marks.size()) {
            commitWithoutDiskWait(sql, write);
            co_await QCoro::sleepFor(0ms);
        } else {
            sql.transaction(write);
        }
    }
}

} // namespace zelvora
