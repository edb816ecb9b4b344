/*
 * Counts suggestions per book on a worker and keeps the last successful result. ensure() sets its
 * state before the query starts, the worker fills an Outcome of its own, and the finishing
 * callback replaces the map and emits changed().
 */
#include "services/research/tree/bt_rev_counts.h"

#include "models/app_database.h"
#include "util/debug_log.h"
#include "util/when_finished.h"

#include <QDateTime>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <limits>
#include <optional>

namespace zelvora {

BtRevCounts& BtRevCounts::instance() {
    static BtRevCounts s;
    return s;
}

QString BtRevCounts::countSql() {
    return QStringLiteral("SELECT book_uid, COUNT(*) AS n FROM kqz_suggestions WHERE status IN ('open', 'accepted') "
                          "AND note LIKE '%⟦R⟧%' GROUP BY book_uid");
}

void BtRevCounts::ensure() {
    const qint64 now = _clock ? _clock() : QDateTime::currentMSecsSinceEpoch();
    // The start value is tested first because subtracting it would overflow. A refresh started at
    // 100000 holds off others until 130000, even if it fails.
    if (_running || (_at != std::numeric_limits<qint64>::min() && now - _at < kGapMs)) return;
    _running = true;
    _at = now;
    ++_refreshes;
    struct Outcome {
        std::optional<QHash<QString, int>> counts;
        QString cause;
    };
    const std::shared_ptr<AppDatabase> session = sessionDatabase();
    // The worker's copy of this pointer keeps the connection object alive while the query runs.
    std::shared_ptr<Database> db = session ? session->connection() : nullptr;
    // Caught on the worker: an exception crossing QtConcurrent loses its message.
    QFuture<Outcome> work = QtConcurrent::run([db] {
        Outcome o;
        if (!db) {
            o.cause = QStringLiteral("no workspace");
            return o;
        }
        try {
            QHash<QString, int> counts;
            db->forEach(countSql(), {}, [&counts](const SqlCursor& c) {
                counts.insert(c.text(0), c.isNull(1) ? 0 : int(c.int64(1)));
            });
            o.counts = std::move(counts);
        } catch (const std::exception& e) {
            o.cause = QString::fromUtf8(e.what());
        } catch (...) {
            o.cause = QStringLiteral("unknown exception");
        }
        return o;
    });
    whenFinished(work, this, [this](const Outcome& o) {
        // Cleared on failure too, or no later refresh could start.
        _running = false;
        if (!o.counts) {
            debugLog("BTR", QStringLiteral("counts kept: cause=%1").arg(o.cause));
            return;
        }
        // Replaced, not merged: a book without matching suggestions has no row, so its old count
        // must go.
        _value = *o.counts;
        Q_EMIT changed();
    });
}

} // namespace zelvora
