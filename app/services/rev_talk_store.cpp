#include "services/rev_talk_store.h"

#include "models/app_database.h"

namespace zelvora {

namespace {

RevTalkRow rowOf(const QVariantMap& r) {
    RevTalkRow row;
    row.id = r.value(QStringLiteral("id")).toLongLong();
    row.sid = r.value(QStringLiteral("sid")).toString();
    row.idx = r.value(QStringLiteral("idx")).toInt();
    row.pid = r.value(QStringLiteral("pid")).toLongLong();
    row.cell = r.value(QStringLiteral("cell")).toString();
    row.book = r.value(QStringLiteral("book")).toString();
    row.type = r.value(QStringLiteral("type")).toInt();
    row.itemOld = r.value(QStringLiteral("item_old")).toString();
    row.itemNew = r.value(QStringLiteral("item_new")).toString();
    row.role = r.value(QStringLiteral("role")).toString();
    row.content = r.value(QStringLiteral("content")).toString();
    row.at = r.value(QStringLiteral("at")).toString();
    row.engine = r.value(QStringLiteral("engine")).toString();
    row.usd = r.value(QStringLiteral("usd")).toDouble();
    row.applied = r.value(QStringLiteral("applied")).toInt() == 1;
    return row;
}

QList<RevTalkRow> rowsOf(const QList<QVariantMap>& rows) {
    QList<RevTalkRow> out;
    out.reserve(rows.size());
    for (const QVariantMap& r : rows)
        out.append(rowOf(r));
    return out;
}

} // namespace

void RevTalkStore::ensure(AppDatabase& db) {
    db.sql().exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS rev_talk (id INTEGER PRIMARY KEY AUTOINCREMENT, sid TEXT NOT NULL, "
        "idx INTEGER NOT NULL, pid INTEGER, cell TEXT, book TEXT, type INTEGER, item_old TEXT, item_new TEXT, "
        "role TEXT, content TEXT, at TEXT, engine TEXT, usd REAL, applied INTEGER DEFAULT 0)"));
}

qint64 RevTalkStore::insert(AppDatabase& db, const RevTalkRow& row) {
    ensure(db);
    return db.sql().insert(
        QStringLiteral("INSERT INTO rev_talk (sid, idx, pid, cell, book, type, item_old, item_new, role, content, at, "
                       "engine, usd, applied) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {row.sid, row.idx, row.pid, row.cell, row.book, row.type, row.itemOld, row.itemNew, row.role, row.content,
         row.at, row.engine, row.usd, row.applied ? 1 : 0});
}

void RevTalkStore::markApplied(AppDatabase& db, qint64 id) {
    if (id <= 0) return;
    db.sql().exec(QStringLiteral("UPDATE rev_talk SET applied = 1 WHERE id = ?"), {id});
}

QList<RevTalkRow> RevTalkStore::room(AppDatabase& db, const QString& sid, int idx, qint64 paragraphId) {
    ensure(db);
    return rowsOf(db.sql().query(
        QStringLiteral("SELECT * FROM rev_talk WHERE (sid = ? AND idx = ?) OR (? = -1 AND ? > 0 AND idx = -1 AND "
                       "pid = ?) ORDER BY at, id"),
        {sid, idx, idx, paragraphId, paragraphId}));
}

QList<RevTalkRow> RevTalkStore::mobileHistory(AppDatabase& db, const QString& sid, qint64 paragraphId) {
    ensure(db);
    return rowsOf(db.sql().query(QStringLiteral("SELECT * FROM rev_talk WHERE idx = -1 AND (sid = ? OR (? > 0 AND "
                                                "pid = ?)) ORDER BY at, id"),
                                 {sid, paragraphId, paragraphId}));
}

QList<RevTalkRow> RevTalkStore::log(AppDatabase& db, qint64 paragraphId, const QStringList& sids) {
    ensure(db);
    QString sql = QStringLiteral("SELECT * FROM rev_talk WHERE pid = ? OR sid = ?");
    QVariantList params{paragraphId, cellSid(paragraphId)};
    for (const QString& sid : sids) {
        if (sid.isEmpty()) continue;
        sql += QStringLiteral(" OR sid = ?");
        params << sid;
    }
    return rowsOf(db.sql().query(sql + QStringLiteral(" ORDER BY at, id"), params));
}

} // namespace zelvora
