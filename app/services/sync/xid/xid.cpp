#include "services/sync/xid/xid.h"

#include "models/app_database.h"
#include "util/iso_time.h"

#include <algorithm>

namespace zelvora {

namespace {

QString text(const QVariantMap& row, const char* column) {
    const QVariant v = row.value(QString::fromLatin1(column));
    return v.isNull() ? QString() : v.toString();
}

} // namespace

void Xid::install(AppDatabase& db) {
    Database& sql = db.sql();
    sql.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS xid_partners (pid TEXT NOT NULL DEFAULT '' PRIMARY "
                            "KEY, name TEXT NOT NULL "
                            "DEFAULT '', status TEXT NOT NULL DEFAULT '', key TEXT NOT NULL DEFAULT '', "
                            "my_priv TEXT NOT NULL DEFAULT '', "
                            "my_pub TEXT NOT NULL DEFAULT '', their_pub TEXT NOT NULL DEFAULT '', updated_at "
                            "TEXT NOT NULL DEFAULT '')"));
    sql.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS xid_shares (id TEXT NOT NULL DEFAULT '' PRIMARY KEY, "
                            "partner TEXT NOT NULL "
                            "DEFAULT '', folder_uid TEXT NOT NULL DEFAULT '', mine INTEGER NOT NULL DEFAULT "
                            "0, title TEXT NOT NULL "
                            "DEFAULT '', owner_state TEXT NOT NULL DEFAULT '', recv_state TEXT NOT NULL "
                            "DEFAULT '', updated_at TEXT NOT "
                            "NULL DEFAULT '', sent INTEGER NOT NULL DEFAULT 0)"));
    // Tables made before the offer counter existed.
    sql.addColumnIfMissing(QStringLiteral("xid_shares"), QStringLiteral("sent"),
                           QStringLiteral("INTEGER NOT NULL DEFAULT 0"));
}

QList<XidPartner> Xid::partners(AppDatabase& db) {
    QList<XidPartner> out;
    for (const QVariantMap& row :
         _q(db,
            QStringLiteral("SELECT pid, name, status, my_pub, their_pub, updated_at FROM xid_partners WHERE "
                           "status <> '' ORDER BY updated_at"))) {
        out.append(XidPartner{text(row, "pid"), text(row, "name"), text(row, "status"), text(row, "my_pub"),
                              text(row, "their_pub"), text(row, "updated_at")});
    }
    return out;
}

QList<XidShare> Xid::shares(AppDatabase& db, const std::optional<QString>& partner) {
    const QString columns = QStringLiteral(
        "SELECT id, partner, folder_uid, mine, title, owner_state, recv_state, updated_at, sent FROM "
        "xid_shares");
    const QList<QVariantMap> rows =
        partner ? _q(db, columns + QStringLiteral(" WHERE partner = ? ORDER BY updated_at"), {*partner})
                : _q(db, columns + QStringLiteral(" ORDER BY updated_at"));
    QList<XidShare> out;
    for (const QVariantMap& row : rows) {
        XidShare s;
        s.id = text(row, "id");
        s.partner = text(row, "partner");
        s.folderUid = text(row, "folder_uid");
        s.mine = row.value(QStringLiteral("mine")).toLongLong() != 0;
        s.title = text(row, "title");
        s.ownerState = text(row, "owner_state");
        s.recvState = text(row, "recv_state");
        s.updatedAt = text(row, "updated_at");
        s.sent = row.value(QStringLiteral("sent")).toLongLong();
        out.append(s);
    }
    return out;
}

namespace {

// Calls `visit` for each synced book with what the shares that cover it carry (keyed by share
// uid): shares of the book itself, then of its folder and the folder's ancestors within 300 steps.
template <typename T, typename Visit>
void forEachCoveredBook(Database& sql, const QHash<QString, QList<T>>& byUid, Visit visit) {
    QHash<QString, QString> parents;
    if (sql.tableExists(QStringLiteral("kqz_folders")))
        sql.forEach(QStringLiteral("SELECT uid, parent_uid FROM kqz_folders"), {},
                    [&](const SqlCursor& c) { parents.insert(c.text(0), c.text(1)); });
    if (!sql.tableExists(QStringLiteral("kqz_books"))) return;
    sql.forEach(QStringLiteral("SELECT uid, folder_uid FROM kqz_books"), {}, [&](const SqlCursor& c) {
        const QString book = c.text(0);
        QList<T> found = byUid.value(book);
        QString folder = c.text(1);
        for (int step = 0; step < 300 && !folder.isEmpty(); ++step) {
            if (const auto it = byUid.constFind(folder); it != byUid.constEnd()) found << *it;
            folder = parents.value(folder);
        }
        if (!found.isEmpty()) visit(book, found);
    });
}

QString partnerKey(const QString& raw) {
    QString partner = raw.trimmed();
    while (partner.startsWith(u'@'))
        partner.remove(0, 1);
    return partner.trimmed().toLower();
}

} // namespace

QHash<QString, QSet<QString>> Xid::sharedBookPartners(AppDatabase& db) {
    QHash<QString, QSet<QString>> out;
    Database& sql = db.sql();
    if (!sql.tableExists(QStringLiteral("xid_shares"))) return out;
    QHash<QString, QList<QString>> byUid;
    sql.forEach(QStringLiteral("SELECT folder_uid, partner FROM xid_shares WHERE mine = 1"), {},
                [&](const SqlCursor& c) { byUid[c.text(0)] << partnerKey(c.text(1)); });
    if (byUid.isEmpty()) return out;
    forEachCoveredBook(sql, byUid, [&](const QString& book, const QList<QString>& partners) {
        out.insert(book, QSet<QString>(partners.begin(), partners.end()));
    });
    return out;
}

QHash<QString, QString> Xid::foreignBookOwners(AppDatabase& db) {
    QHash<QString, QString> out;
    Database& sql = db.sql();
    if (!sql.tableExists(QStringLiteral("xid_shares"))) return out;
    QStringList partners;
    QHash<QString, QList<int>> byUid;
    sql.forEach(QStringLiteral("SELECT folder_uid, partner FROM xid_shares WHERE mine = 0 AND owner_state = "
                               "'offered' AND recv_state = 'accepted' ORDER BY updated_at"),
                {}, [&](const SqlCursor& c) {
                    byUid[c.text(0)] << int(partners.size());
                    partners << c.text(1);
                });
    if (byUid.isEmpty()) return out;
    // The walk meets shares from the book upward; the owner is the oldest share that matched.
    forEachCoveredBook(sql, byUid, [&](const QString& book, const QList<int>& shares) {
        out.insert(book, partners.at(*std::min_element(shares.begin(), shares.end())));
    });
    return out;
}

std::optional<QString> Xid::foreignOwnerOfBook(AppDatabase& db, qint64 bookId) {
    // A database that never synced has no uids, so no received books.
    if (!db.sql().tableExists(QStringLiteral("kqz_ids"))) return std::nullopt;
    const std::optional<QVariantMap> id =
        db.sql().queryOne(QStringLiteral("SELECT uid FROM kqz_ids WHERE kind = 'book' AND local = ?"),
                          {QString::number(bookId)});
    if (!id) return std::nullopt;
    const QHash<QString, QString> owners = foreignBookOwners(db);
    const auto it = owners.constFind(text(*id, "uid"));
    if (it == owners.constEnd()) return std::nullopt;
    return *it;
}

QList<QVariantMap> Xid::_q(AppDatabase& db, const QString& sql, const QVariantList& values) {
    return db.sql().query(sql, values);
}

QString Xid::_now() {
    return isoUtcNow();
}

} // namespace zelvora
