/*
 * Keeps sharing partners and shared folders in two tables and answers questions about them.
 * install() creates or extends the tables, and partners() and shares() turn their rows into
 * structs. sharedBookPartners() combines the shares with the folder tree to find whom each book
 * reaches. State lives in the database passed to each call, and partners() and shares() need
 * install() to have run.
 */
#include "services/sync/xid.h"

#include "models/app_database.h"
#include "util/iso_time.h"

namespace zelvora {

namespace {

QString text(const QVariantMap& row, const char* column) {
    const QVariant v = row.value(QString::fromLatin1(column));
    return v.isNull() ? QString() : v.toString();
}

} // namespace

// Can be run on each start: existing tables and their rows are left alone.
void Xid::install(AppDatabase& db) {
    Database& sql = db.sql();
    sql.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS xid_partners (pid TEXT NOT NULL DEFAULT '' PRIMARY "
                            "KEY, name TEXT NOT NULL "
                            "DEFAULT '', status TEXT NOT NULL DEFAULT '', key TEXT NOT NULL DEFAULT '', "
                            "my_priv TEXT NOT NULL DEFAULT '', "
                            "my_pub TEXT NOT NULL DEFAULT '', their_pub TEXT NOT NULL DEFAULT '', updated_at "
                            "TEXT NOT NULL DEFAULT '')"));
    // IF NOT EXISTS does not alter an older table, which is why the sent column is also added
    // separately below.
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

// Rows with an empty status are passed over. The key and my_priv columns are not selected, so
// neither reaches the returned list.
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

// Without a partner all shares are returned. An empty string is still a filter and matches rows
// whose partner is empty.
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
        // A NULL converts to 0, so such a share counts as not mine.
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

// Maps a book uid to the partners it is shared with, through the book itself or a folder above it.
// Books that reach nobody are absent from the result. The owner_state and recv_state of a share
// are not considered.
QHash<QString, QSet<QString>> Xid::sharedBookPartners(AppDatabase& db) {
    QHash<QString, QSet<QString>> out;
    Database& sql = db.sql();
    if (!sql.tableExists(QStringLiteral("xid_shares"))) return out;
    QHash<QString, QSet<QString>> byUid;
    sql.forEach(QStringLiteral("SELECT folder_uid, partner FROM xid_shares WHERE mine = 1"), {},
                [&](const SqlCursor& c) {
                    // Different spellings of one partner must fall together in the set: " @Ann"
                    // and "ann" both become "ann".
                    QString partner = c.text(1).trimmed();
                    while (partner.startsWith(u'@'))
                        partner.remove(0, 1);
                    byUid[c.text(0)].insert(partner.trimmed().toLower());
                });
    if (byUid.isEmpty()) return out;
    QHash<QString, QString> parents;
    // Without a folder table the parents stay empty, and a book is matched by its own uid and its
    // direct folder.
    if (sql.tableExists(QStringLiteral("kqz_folders")))
        sql.forEach(QStringLiteral("SELECT uid, parent_uid FROM kqz_folders"), {},
                    [&](const SqlCursor& c) { parents.insert(c.text(0), c.text(1)); });
    if (!sql.tableExists(QStringLiteral("kqz_books"))) return out;
    sql.forEach(QStringLiteral("SELECT uid, folder_uid FROM kqz_books"), {}, [&](const SqlCursor& c) {
        const QString book = c.text(0);
        // folder_uid of a share may also hold the uid of a book, so the book is looked up before
        // its folders.
        QSet<QString> found = byUid.value(book);
        QString folder = c.text(1);
        // Climbs to the root, gathering partners on the way: if a book lies in B, B lies in A, A
        // is shared with ann and B with bob, the book gets both. An unknown folder has an empty
        // parent and ends the climb. The limit of 300 steps ends it when parents form a loop.
        for (int step = 0; step < 300 && !folder.isEmpty(); ++step) {
            if (const auto it = byUid.constFind(folder); it != byUid.constEnd()) found.unite(*it);
            folder = parents.value(folder);
        }
        if (!found.isEmpty()) out.insert(book, found);
    });
    return out;
}

QList<QVariantMap> Xid::_q(AppDatabase& db, const QString& sql, const QVariantList& values) {
    return db.sql().query(sql, values);
}

QString Xid::_now() {
    return isoUtcNow();
}

} // namespace zelvora
