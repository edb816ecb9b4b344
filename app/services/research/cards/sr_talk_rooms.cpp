/*
 * Reads the rooms of the analysis talks from the rev_talk table, where the rows sharing a sid and
 * an idx form one room. srTalkRooms cleans the paragraph ids, runs the grouped statements built
 * for them and sorts the rooms by paragraph place, and srTalkMessages reads the rows of a single
 * room. The two async functions take the session database first, do the reading on a worker and
 * bring a failure back as text, which they throw as StateError once awaited. Nothing is kept
 * between calls; the shared pointer to the database is what the worker holds on to.
 */
#include "services/research/cards/sr_talk_rooms.h"

#include "models/app_database.h"
#include "services/analysis/rev_engine_call.h"
#include "services/settings/l10n_service.h"
#include "util/state_error.h"

#include <QCoro/QCoroFuture>
#include <QHash>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace zelvora {

namespace {

// "%", "_" and "\" of a search match themselves.
QString likeLiteral(const QString& text) {
    // The text is wrapped in "%" so that it may stand anywhere in a column: 50%_a becomes
    // %50\%\_a%. The backslash is escaped as well because the statements name it as their ESCAPE
    // character.
    QString out;
    out.reserve(text.size() + 2);
    out += u'%';
    for (const QChar c : text) {
        if (c == u'\\' || c == u'%' || c == u'_') out += u'\\';
        out += c;
    }
    out += u'%';
    return out;
}

// Gives shared ownership, so a worker that captured the pointer keeps the database alive even if
// the session lets go of it meanwhile. Throws StateError when no workspace is open.
std::shared_ptr<AppDatabase> openDb() {
    std::shared_ptr<AppDatabase> db = sessionDatabase();
    if (!db) throw StateError(L10nService::instance().tr(QStringLiteral("rev_noWorkspace")));
    return db;
}

} // namespace

// With 1200 ids this gives three statements, for 500, 500 and 200 ids; with no ids it gives none.
// The ids are numbers written straight into the SQL, so the search patterns are the sole bound
// parameters. The ids have to be distinct: one repeated in two runs would bring its rooms back
// twice.
QStringList srTalkRoomStatements(const QList<qint64>& ids, bool searching) {
    QStringList out;
    for (qsizetype at = 0; at < ids.size(); at += kSrTalkIdRun) {
        QStringList run;
        for (qsizetype i = at; i < std::min<qsizetype>(at + kSrTalkIdRun, ids.size()); ++i)
            run << QString::number(ids[i]);
        // One output row stands for a whole group, so MAX picks a value for the columns a room
        // shares and passes over NULLs. The inner SELECT finds the user row with the lowest id,
        // the first question, and gives NULL for a room without one.
        QString sql = QStringLiteral(
                          "SELECT t.sid, t.idx, MAX(t.pid), MAX(t.cell), MAX(t.type), MAX(t.item_old), MAX(t.item_new), "
                          "SUM(CASE WHEN t.role IN ('user', 'assistant') THEN 1 ELSE 0 END), SUM(COALESCE(t.usd, 0)), "
                          "(SELECT f.content FROM rev_talk f WHERE f.sid = t.sid AND f.idx = t.idx AND f.role = 'user' "
                          "ORDER BY f.id LIMIT 1) FROM rev_talk t WHERE t.pid IN (") +
                      run.join(u',') + u')';
        // The search looks through a second alias, m, and not through t itself. A condition on t
        // would drop the rows that do not match, and the count and the cost of the room would then
        // cover the matching messages alone.
        if (searching)
            sql += QStringLiteral(" AND EXISTS (SELECT 1 FROM rev_talk m WHERE m.sid = t.sid AND m.idx = t.idx AND "
                                  "(m.content LIKE ? ESCAPE '\\' OR m.item_old LIKE ? ESCAPE '\\' OR m.item_new LIKE ? ESCAPE '\\'))");
        out << sql + QStringLiteral(" GROUP BY t.sid, t.idx");
    }
    return out;
}

SrTalkRoomsResult srTalkRooms(AppDatabase& db, const QList<qint64>& pids, const QString& search) {
    SrTalkRoomsResult out;
    QList<qint64> ids;
    QHash<qint64, int> place;
    // Ids of zero or less are dropped. A repeated id is queried once but sorts by its last
    // position: 7, 0, 7, 3 gives the ids 7, 3 with places 2 and 3.
    for (qsizetype i = 0; i < pids.size(); ++i) {
        if (pids[i] <= 0) continue;
        if (!place.contains(pids[i])) ids << pids[i];
        place[pids[i]] = int(i);
    }
    const QString q = search.trimmed();
    QVariantList params;
    if (!q.isEmpty()) {
        const QString pattern = likeLiteral(q);
        // One pattern for each "?" of the EXISTS part. The list must stay empty when there is no
        // search, since the statements then have no placeholders; both sides decide by the same
        // trimmed text.
        params = {pattern, pattern, pattern};
    }
    for (const QString& sql : srTalkRoomStatements(ids, !q.isEmpty())) {
        ++out.statements;
        db.sql().forEach(sql, params, [&](const SqlCursor& c) {
            SrTalkRoom r;
            // The column numbers follow the SELECT list in srTalkRoomStatements, so a change to
            // one needs the same change in the other. NULLs become the defaults of SrTalkRoom.
            r.sid = c.isNull(0) ? QString() : c.text(0);
            r.idx = c.isNull(1) ? -1 : int(c.int64(1));
            r.pid = c.isNull(2) ? 0 : c.int64(2);
            r.cell = c.isNull(3) ? QString() : c.text(3);
            r.type = c.isNull(4) ? 0 : int(c.int64(4));
            r.o = c.isNull(5) ? QString() : c.text(5);
            r.nw = c.isNull(6) ? QString() : c.text(6);
            r.n = c.isNull(7) ? 0 : int(c.int64(7));
            r.usd = c.isNull(8) ? 0 : c.real(8);
            r.q = c.isNull(9) ? QString() : c.text(9);
            out.rooms << r;
        });
    }
    constexpr int kNowhere = 1073741824;
    // The runs are sorted together here, as their statements have no ORDER BY. Rooms of the same
    // paragraph keep the order in which they were read, and a pid without a place goes to the end.
    std::stable_sort(out.rooms.begin(), out.rooms.end(), [&](const SrTalkRoom& a, const SrTalkRoom& b) {
        return place.value(a.pid, kNowhere) < place.value(b.pid, kNowhere);
    });
    return out;
}

std::optional<QString> srTalkRoomShown(const QList<SrTalkRoom>& rooms, const std::optional<QString>& kept) {
    if (rooms.isEmpty()) return std::nullopt;
    if (kept)
        for (const SrTalkRoom& r : rooms)
            if (r.key() == *kept) return kept;
    return rooms.first().key();
}

QCoro::Task<SrTalkRoomsResult> srTalkRoomsAsync(QList<qint64> pids, QString search, std::optional<QString> kept) {
    // The database is fetched, the table made and the old files moved in before the worker starts,
    // so the query finds the table in place.
    const std::shared_ptr<AppDatabase> db = openDb();
    RevTalkStore::ensure(*db);
    RevTalkStore::migrateFiles(*db, revDataDir());
    QFuture<std::pair<SrTalkRoomsResult, QString>> reading = QtConcurrent::run([db, pids = std::move(pids), search = std::move(search), kept] {
        try {
            SrTalkRoomsResult got = srTalkRooms(*db, pids, search);
            // The list shows a room's messages at once: they come with the rooms, not on a
            // second trip to a worker after them.
            got.shownKey = srTalkRoomShown(got.rooms, kept);
            for (const SrTalkRoom& r : std::as_const(got.rooms)) {
                if (!got.shownKey || r.key() != *got.shownKey) continue;
                try {
                    got.shownMessages = srTalkMessages(*db, r.sid, r.idx);
                } catch (const std::exception&) {
                    // The rooms stand; the list reads the messages again on its own and says why.
                    got.shownKey.reset();
                }
                break;
            }
            return std::pair{std::move(got), QString()};
        } catch (const std::exception& e) {
            // The exception is turned into text here and thrown again after the co_await; an empty
            // text means success.
            return std::pair{SrTalkRoomsResult{}, QString::fromUtf8(e.what())};
        }
    });
    std::pair<SrTalkRoomsResult, QString> got = co_await reading;
    if (!got.second.isEmpty()) throw StateError(got.second);
    co_return got.first;
}

QList<RevTalkRow> srTalkMessages(AppDatabase& db, const QString& sid, int idx) {
    QList<RevTalkRow> out;
    db.sql().forEach(QStringLiteral("SELECT id, role, content, at, usd, applied, engine FROM rev_talk WHERE sid = ? AND idx = ? "
                                    "ORDER BY id"),
                     {sid, idx}, [&](const SqlCursor& c) {
                         RevTalkRow r;
                         r.id = c.int64(0);
                         r.sid = sid;
                         r.idx = idx;
                         r.role = c.isNull(1) ? QString() : c.text(1);
                         r.content = c.isNull(2) ? QString() : c.text(2);
                         r.at = c.isNull(3) ? QString() : c.text(3);
                         r.usd = c.isNull(4) ? 0 : c.real(4);
                         // NULL and numbers other than 1 count as not applied.
                         r.applied = !c.isNull(5) && c.int64(5) == 1;
                         r.engine = c.isNull(6) ? QString() : c.text(6);
                         out << r;
                     });
    return out;
}

// Expects the talk table to exist already: unlike srTalkRoomsAsync, it does not make it.
QCoro::Task<QList<RevTalkRow>> srTalkMessagesAsync(QString sid, int idx) {
    const std::shared_ptr<AppDatabase> db = openDb();
    QFuture<std::pair<QList<RevTalkRow>, QString>> reading = QtConcurrent::run([db, sid = std::move(sid), idx] {
        try {
            return std::pair{srTalkMessages(*db, sid, idx), QString()};
        } catch (const std::exception& e) {
            return std::pair{QList<RevTalkRow>{}, QString::fromUtf8(e.what())};
        }
    });
    std::pair<QList<RevTalkRow>, QString> got = co_await reading;
    if (!got.second.isEmpty()) throw StateError(got.second);
    co_return got.first;
}

} // namespace zelvora
