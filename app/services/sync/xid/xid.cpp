/*
 * Stores the partners and shares of cross-ID sharing in two tables of the workspace database, and
 * works out which synced books those shares cover. Writes read the stored row first and then
 * replace it whole, while secrets go through the credential store and are joined to a partner on
 * reading. Keys are agreed with X25519 and hashed with the sorted IDs. Coverage climbs from a book
 * through its folders, and XidTree holds the same tree in memory, patched by rowid. The partner
 * and share calls query their tables without testing for them, so install has to run first.
 */
#include "services/sync/xid/xid.h"

#include "models/app_database.h"
#include "platform/credential_store.h"
#include "services/settings/l10n_service.h"
#include "services/sync/lan/sync_discovery.h"
#include "services/sync/store/sync_store.h"
#include "util/crypto/crypto.h"
#include "util/iso_time.h"
#include "util/state_error.h"

#include <algorithm>
#include <tuple>

namespace zelvora {

namespace {

// SQL NULL and a column the query did not select both come back as an empty string, so a
// misspelled column raises no error here.
QString text(const QVariantMap& row, const char* column) {
    const QVariant v = row.value(QString::fromLatin1(column));
    return v.isNull() ? QString() : v.toString();
}

const QString& partnersTable() {
    static const QString t = QStringLiteral("xid_partners");
    return t;
}

// Reading finds a secret only under the same table, column and pid that putPartner wrote it with.
QString secretOf(const QString& column, const QString& pid) {
    return CredentialStore::instance().read(syncSecretName(partnersTable(), column, pid)).value;
}

// Fixed labels, the same on every installation: the pair key's five characters and the code's nine.
constexpr char kPairKeyLabel[] = "zxpk|";
// sizeof counts the closing NUL, hence the minus one. The label is hashed into the pair key, so
// two sides with different labels would never agree on a key.
static_assert(sizeof(kPairKeyLabel) - 1 == 5);
constexpr char kCodeLabel[] = "zelvxcod|";
static_assert(sizeof(kCodeLabel) - 1 == 9);
// Bounds the climb through parent folders, so that folders whose parents form a loop cannot keep
// it running for ever.
constexpr int kFolderSteps = 300;

// This name is built apart from syncSecretName, so clearing a partner's "key" secret leaves the
// ended key in place.
QString endedKeyName(const QString& pid) {
    return QStringLiteral("xid_ended_key|") + pid;
}

// An empty value means removal, and the outcome of that is ignored. Any other value has to be kept
// at least for the session, or the StateError stops the caller before it writes its row.
void writeSecret(const QString& name, const QString& value) {
    CredentialStore& creds = CredentialStore::instance();
    // A removal that cannot reach the store leaves a value no row uses: every "ok" row writes a
    // fresh key. A write kept nowhere (not even for the session) would lose the partnership.
    if (value.isEmpty()) {
        creds.remove(name);
        return;
    }
    const CredentialStatus st = creds.write(name, value).status;
    if (st != CredentialStatus::Ok && st != CredentialStatus::SessionOnly)
        throw StateError(L10nService::instance().tr(QStringLiteral("xid_secret_failed")));
}

// The values are matched to XidPartner's fields by position, and all are strings, so reordering
// the struct would swap them without a compile error. Each row also costs two reads of the
// credential store.
XidPartner partnerOf(const QVariantMap& row) {
    XidPartner p{text(row, "pid"),
                 text(row, "name"),
                 text(row, "status"),
                 text(row, "my_pub"),
                 text(row, "their_pub"),
                 text(row, "updated_at"),
                 {},
                 {}};
    p.key = secretOf(QStringLiteral("key"), p.pid);
    p.myPriv = secretOf(QStringLiteral("my_priv"), p.pid);
    return p;
}

XidShare shareOf(const QVariantMap& row) {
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
    return s;
}

// shareOf looks these columns up by name; one left out of the list would read as empty or 0 rather
// than fail.
const QString& shareColumns() {
    static const QString c = QStringLiteral("SELECT id, partner, folder_uid, mine, title, owner_state, "
                                            "recv_state, updated_at, sent FROM xid_shares");
    return c;
}

// Strict decoding refuses stray characters instead of skipping them, and the length test refuses a
// well-formed text of the wrong size. Whatever gets past here has exactly the length X25519 takes.
QByteArray keyBytes(const QString& b64) {
    const auto decoded =
        QByteArray::fromBase64Encoding(b64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != crypto::kX25519Bytes)
        throw crypto::CryptoError("cross-ID key: not base64 of 32 bytes");
    return decoded.decoded;
}

} // namespace

void Xid::install(AppDatabase& db) {
    Database& sql = db.sql();
    // The key and my_priv columns hold nothing: putPartner writes '' into both and hands the real
    // values to the credential store.
    sql.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS xid_partners (pid TEXT NOT NULL DEFAULT '' PRIMARY "
                            "KEY, name TEXT NOT NULL "
                            "DEFAULT '', status TEXT NOT NULL DEFAULT '', key TEXT NOT NULL DEFAULT '', "
                            "my_priv TEXT NOT NULL DEFAULT '', "
                            "my_pub TEXT NOT NULL DEFAULT '', their_pub TEXT NOT NULL DEFAULT '', updated_at "
                            "TEXT NOT NULL DEFAULT '')"));
    // The id is the partner, "|" and the folder uid, as putShare builds it, so an item has one row
    // for each partner it is shared with.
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

// Rows with an empty status are left out here, though partner() still finds them. Every putPartner
// renews updated_at, so a partner just written moves to the end of the list.
QList<XidPartner> Xid::partners(AppDatabase& db) {
    QList<XidPartner> out;
    for (const QVariantMap& row :
         _q(db,
            QStringLiteral("SELECT pid, name, status, my_pub, their_pub, updated_at FROM xid_partners WHERE "
                           "status <> '' ORDER BY updated_at")))
        out.append(partnerOf(row));
    return out;
}

std::optional<XidPartner> Xid::partner(AppDatabase& db, const QString& pid) {
    const QList<QVariantMap> rows =
        _q(db,
           QStringLiteral(
               "SELECT pid, name, status, my_pub, their_pub, updated_at FROM xid_partners WHERE pid = ?"),
           {pid});
    if (rows.isEmpty()) return std::nullopt;
    return partnerOf(rows.first());
}

void Xid::putPartner(AppDatabase& db, const QString& pid, const XidPartnerWrite& w) {
    const std::optional<XidPartner> old = partner(db, pid);
    // A given empty string counts as given and clears the column; only an absent field falls back
    // to the stored one. For a new partner there is nothing stored, and the result is empty.
    const auto pick = [](const std::optional<QString>& given, const QString* stored) {
        return given ? *given : (stored ? *stored : QString());
    };
    // Cleaning comes before the test for empty, so a name that has nothing left after cleaning
    // keeps the stored one too.
    QString name = w.name ? plainText(*w.name) : QString();
    if (name.isEmpty() && old) name = old->name;
    // Secrets first: a row that says "ok" must never stand without its key.
    if (w.key) writeSecret(syncSecretName(partnersTable(), QStringLiteral("key"), pid), *w.key);
    if (w.myPriv) writeSecret(syncSecretName(partnersTable(), QStringLiteral("my_priv"), pid), *w.myPriv);
    _q(db,
       QStringLiteral(
           "INSERT OR REPLACE INTO xid_partners (pid, name, status, key, my_priv, my_pub, their_pub, "
           "updated_at) VALUES (?, ?, ?, '', '', ?, ?, ?)"),
       {pid, name, pick(w.status, old ? &old->status : nullptr), pick(w.myPub, old ? &old->myPub : nullptr),
        pick(w.theirPub, old ? &old->theirPub : nullptr), _now()});
}

QString Xid::endedKey(const QString& pid) {
    return CredentialStore::instance().read(endedKeyName(pid)).value;
}

// Follows writeSecret's rules: a key that can be kept nowhere throws StateError.
void Xid::putEndedKey(const QString& pid, const QString& key) {
    writeSecret(endedKeyName(pid), key);
}

// No partner means all shares, but a given empty string is still a filter and matches only rows
// whose partner is empty.
QList<XidShare> Xid::shares(AppDatabase& db, const std::optional<QString>& partner) {
    const QList<QVariantMap> rows =
        partner
            ? _q(db, shareColumns() + QStringLiteral(" WHERE partner = ? ORDER BY updated_at"), {*partner})
            : _q(db, shareColumns() + QStringLiteral(" ORDER BY updated_at"));
    QList<XidShare> out;
    for (const QVariantMap& row : rows)
        out.append(shareOf(row));
    return out;
}

std::optional<XidShare> Xid::share(AppDatabase& db, const QString& partner, const QString& uid) {
    // The lookup goes by the joined id, for example "p1|ce:42" for partner p1 and uid ce:42, and
    // must stay in step with the id putShare writes.
    const QList<QVariantMap> rows =
        _q(db, shareColumns() + QStringLiteral(" WHERE id = ?"), {partner + u'|' + uid});
    if (rows.isEmpty()) return std::nullopt;
    return shareOf(rows.first());
}

// Unlike the optional columns, `mine` is never taken from the stored row, so each call has to
// state it correctly. The write also renews updated_at even if nothing else changed, which makes
// the share the newest in the order foreignBookOwners goes by.
void Xid::putShare(AppDatabase& db, const QString& uid, bool mine, const QString& partner,
                   const XidShareWrite& w) {
    const std::optional<XidShare> old = share(db, partner, uid);
    const QString title = w.title ? plainText(*w.title) : (old ? old->title : QString());
    const QString ownerState =
        w.ownerState ? *w.ownerState : (old ? old->ownerState : QStringLiteral("offered"));
    // A new share written without states is offered and pending, so isActive stays false until the
    // receiver's state becomes "accepted".
    const QString recvState = w.recvState ? *w.recvState : (old ? old->recvState : QStringLiteral("pending"));
    const qint64 sent = w.sent ? *w.sent : (old ? old->sent : 0);
    _q(db,
       QStringLiteral("INSERT OR REPLACE INTO xid_shares (id, partner, folder_uid, mine, title, owner_state, "
                      "recv_state, updated_at, sent) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
       {partner + u'|' + uid, partner, uid, mine ? 1 : 0, title, ownerState, recvState, _now(), sent});
}

// Both prefixes are three characters long, and markGoneReceived relies on that when it cuts them
// off again.
std::optional<QString> Xid::recordKey(const QString& table, const QString& id) {
    if (table == u"community_events") return QStringLiteral("ce:") + id;
    if (table == u"agenda_docs") return QStringLiteral("ad:") + id;
    return std::nullopt;
}

// foreignBookOwners repeats this condition in its SQL; a change to one has to be made in the
// other.
bool Xid::isActive(const XidShare& share) {
    return share.ownerState == u"offered" && share.recvState == u"accepted";
}

QString Xid::codeOf(const QString& publicKey) {
    if (publicKey.isEmpty()) return {};
    // The hash covers the base64 text of the key, not its decoded bytes, so both users must feed
    // in the same spelling to see the same code.
    const QByteArray d = crypto::sha256(QByteArray(kCodeLabel) + publicKey.toUtf8());
    // Three hash bytes form a 24-bit number, high byte first. Bytes 1, 2, 3 give 66051 and the
    // code "6051"; bytes 0, 0, 42 give "0042". The cast to quint8 keeps a byte of 128 or more from
    // turning negative where char is signed.
    const quint32 n = (quint32(quint8(d[0])) << 16) | (quint32(quint8(d[1])) << 8) | quint32(quint8(d[2]));
    return QStringLiteral("%1").arg(n % 10000, 4, 10, QLatin1Char('0'));
}

XidKeyPair Xid::newKeyPair() {
    crypto::X25519KeyPair pair = crypto::x25519KeyPair();
    XidKeyPair out{QString::fromLatin1(pair.privateKey.toBase64()),
                   QString::fromLatin1(pair.publicKey.toBase64())};
    // The raw private key is overwritten once its base64 text exists; that text, in the result, is
    // not.
    pair.privateKey.fill('\0');
    return out;
}

QString Xid::pairKey(const QString& myId, const QString& theirId, const QString& myPriv, const QString& myPub,
                     const QString& theirPub) {
    QByteArray priv = keyBytes(myPriv);
    // Called only for its check: a malformed own public key throws here, but its bytes do not
    // enter the pair key.
    keyBytes(myPub);
    QByteArray secret = crypto::x25519(priv, keyBytes(theirPub));
    priv.fill('\0');
    // Sorting makes the order of the arguments irrelevant: for "b7" and "a3" both sides hash
    // "zxpk|a3|b7|" and then the secret. The comparison and the hash are case-sensitive, so both
    // sides must spell the IDs alike.
    const QString& a = std::min(myId, theirId);
    const QString& b = std::max(myId, theirId);
    QByteArray input = QByteArray(kPairKeyLabel) + a.toUtf8() + '|' + b.toUtf8() + '|' + secret;
    // Each buffer is cleared only after its last use: the secret once it is copied into the input,
    // the input once it is hashed.
    secret.fill('\0');
    const QString key = QString::fromLatin1(crypto::sha256(input).toBase64());
    input.fill('\0');
    return key;
}

QString Xid::plainText(const QString& text) {
    // INT_MAX leaves the text uncut at this step, so the limit of 80 is applied below, where
    // surrogate pairs are respected.
    QString out = SyncDiscovery::plainText(text, INT_MAX);
    // When unit 79 is the first half of a pair, its second half would fall past the limit, so 79
    // units are kept instead of 80. A text of exactly 80 units is not cut.
    if (out.size() > 80) out.truncate(out.at(79).isHighSurrogate() ? 79 : 80);
    return out;
}

XidTree XidTree::load(AppDatabase& db) {
    XidTree t;
    // Loading depends on a default-built RowChanges having `all` set; with it false and no rowids,
    // update would read nothing and the tree would stay empty.
    const Database::RowChanges all;
    t.update(db, all, all, all);
    return t;
}

namespace {

// One part of the tree over its table: uid -> one column, and the rowid -> uid of the rows read.
struct TreePart {
    // Both hashes are references into the XidTree being updated, so a TreePart must not outlive
    // it.
    QHash<QString, QString>& values;
    QHash<qint64, QString>& rows;
    QString table;
    QString column;
};

// Sized before they fill: growing a table of ten thousand books rehashes it over and over. A part
// read before gives its size; a first read counts the rows. The part read before is let go
// first, so that the new one fills memory just freed rather than fresh pages.
template <class... Parts> void renew(Database& sql, const QString& table, Parts&... parts) {
    // The size has to be taken before the parts are emptied. Only the first part is measured, and
    // the others get the same room.
    qsizetype n = std::get<0>(std::tie(parts...)).size();
    if (n == 0)
        sql.forEach(QStringLiteral("SELECT count(*) FROM ") + table, {}, [&](const SqlCursor& c) { n = c.int64(0); });
    ((parts = {}, parts.reserve(n)), ...);
}

void readWhole(Database& sql, const TreePart& part) {
    renew(sql, part.table, part.values, part.rows);
    sql.forEach(QStringLiteral("SELECT rowid, uid, %1 FROM %2").arg(part.column, part.table), {},
                [&](const SqlCursor& c) {
                    const QString uid = c.text(1);
                    // Two rows with one uid both keep their rowid entry, while the values hold
                    // only the column of the one read last.
                    part.rows.insert(c.int64(0), uid);
                    part.values.insert(uid, c.text(2));
                });
}

// False when the part must be read whole: a row without a uid, which is not found again by it
// and of which a whole read keeps the last.
bool patch(Database& sql, const TreePart& part, std::vector<qint64> rowids) {
    // Sorting brings repeated rowids together so that each is read once. The vector is a copy, so
    // the caller's list keeps its order.
    std::sort(rowids.begin(), rowids.end());
    rowids.erase(std::unique(rowids.begin(), rowids.end()), rowids.end());
    const QString byRowid = QStringLiteral("SELECT uid, %1 FROM %2 WHERE rowid = ?").arg(part.column, part.table);
    // A uid the row held before: its row moved (INSERT OR REPLACE gives a new rowid unseen) or went.
    QStringList left;
    for (const qint64 rowid : rowids) {
        std::optional<QString> before;
        if (const auto held = part.rows.constFind(rowid); held != part.rows.constEnd()) before = *held;
        // The entry goes first and the query puts it back if the row still exists, so a deleted
        // row leaves nothing behind.
        part.rows.remove(rowid);
        std::optional<QString> now;
        sql.forEach(byRowid, {rowid}, [&](const SqlCursor& c) {
            now = c.text(0);
            part.rows.insert(rowid, *now);
            part.values.insert(*now, c.text(1));
        });
        // Returning here can leave the part half patched, which is harmless only because
        // bringUpToDate then rereads it whole.
        if (now && now->isEmpty()) return false;
        // This also holds when the row is gone, since an absent value differs from any uid.
        if (before && before != now) {
            if (before->isEmpty()) return false;
            left << *before;
        }
    }
    // A uid that left its rowid may live on in another. Say rowid 5 held u1 and now holds u2: if
    // u1 is found in row 9, its value is refreshed from there, and if no row has it, it is
    // dropped. Removing it without this lookup would lose moved rows. The lookup waits until all
    // named rowids have been read.
    const QString byUid = QStringLiteral("SELECT rowid, %1 FROM %2 WHERE uid = ?").arg(part.column, part.table);
    for (const QString& uid : std::as_const(left)) {
        bool found = false;
        sql.forEach(byUid, {uid}, [&](const SqlCursor& c) {
            found = true;
            part.rows.insert(c.int64(0), uid);
            part.values.insert(uid, c.text(1));
        });
        if (!found) part.values.remove(uid);
    }
    return true;
}

void bringUpToDate(Database& sql, const TreePart& part, const Database::RowChanges& changes) {
    // The limit below is one changed row in sixteen: with 1000 entries, 62 rowids (992) are
    // patched and 63 (1008) cause a whole read. A part that is still empty is read whole from the
    // first rowid on.
    if (!changes.all && changes.rowids.empty()) return;
    // Past a few rows in a hundred, one read of them all costs less than a read of each.
    if (changes.all || qsizetype(changes.rowids.size()) * 16 > part.values.size() ||
        !patch(sql, part, changes.rowids))
        readWhole(sql, part);
}

} // namespace

void XidTree::update(AppDatabase& db, const Database::RowChanges& folders, const Database::RowChanges& books,
                     const Database::RowChanges& files) {
    Database& sql = db.sql();
    // Errors from the folder and book reads reach the caller; only the file part below catches its
    // own.
    bringUpToDate(sql, {folderParent, folderRows, QStringLiteral("kqz_folders"), QStringLiteral("parent_uid")},
                  folders);
    bringUpToDate(sql, {bookFolder, bookRows, QStringLiteral("kqz_books"), QStringLiteral("folder_uid")}, books);
    // Files are read whole: which of two files of one name the name finds is the order of them all.
    if (!files.all && files.rowids.empty()) return;
    // Any std::exception on the way empties both file maps, so a half-read list is never left in
    // the tree.
    try {
        renew(sql, QStringLiteral("kqz_files"), fileFolder);
        fileByName = {};
        sql.forEach(QStringLiteral("SELECT uid, folder_uid, file FROM kqz_files"), {}, [&](const SqlCursor& c) {
            fileFolder.insert(c.text(0), c.text(1));
            const QString file = c.text(2);
            // A row without a stored file keeps its folder entry but cannot be found by name.
            if (file.isEmpty()) return;
            // Either kind of slash may end the path. With neither, both searches give -1 and the
            // whole text is the name.
            const qsizetype cut = std::max(file.lastIndexOf(u'/'), file.lastIndexOf(u'\\'));
            fileByName.insert(file.mid(cut + 1), c.text(0));
        });
    } catch (const std::exception&) {
        // Files are optional to the tree: folders and books still decide the shares.
        fileFolder.clear();
        fileByName.clear();
    }
}

// Library items need two signs: a '~gone' entry in kqz_lstate and no live local row. Community
// events and agenda documents need only a delete entry in sync_changes, and are never marked while
// that table is missing.
int Xid::markGoneReceived(AppDatabase& db) {
    Database& sql = db.sql();
    QSet<QString> gone;
    if (sql.tableExists(QStringLiteral("kqz_lstate")))
        sql.forEach(QStringLiteral("SELECT k FROM kqz_lstate WHERE v = '~gone'"), {},
                    [&](const SqlCursor& c) { gone.insert(c.text(0)); });
    const bool journal = sql.tableExists(QStringLiteral("sync_changes"));
    // Whether a uid of a kind still maps to a live local row of its table.
    // Books have integer ids; library folders and files text ones.
    const auto alive = [&](const char* kind, const char* table, const char* localId, const QString& uid) {
        // A missing table counts as not alive, so the '~gone' entry then decides alone. The table
        // and id expression are pasted into the SQL and must stay literals from this method; the
        // kind and uid are bound.
        if (!sql.tableExists(QString::fromLatin1(table)) || !sql.tableExists(QStringLiteral("kqz_ids")))
            return false;
        return sql
            .queryOne(QStringLiteral(
                          "SELECT 1 FROM kqz_ids i JOIN %1 t ON t.id = %2 WHERE i.kind = ? AND i.uid = ?")
                          .arg(QString::fromLatin1(table), QString::fromLatin1(localId)),
                      {QString::fromLatin1(kind), uid})
            .has_value();
    };
    int marked = 0;
    // shares() returns a finished list, so writing rows inside the loop does not disturb the
    // reading.
    for (const XidShare& s : shares(db)) {
        // A share marked earlier has the state "gone" and is skipped here, so a second run does
        // not count it again.
        if (s.mine || s.recvState != u"accepted") continue;
        const QString& uid = s.folderUid;
        bool isGone = false;
        if (uid.startsWith(u"ce:") || uid.startsWith(u"ad:")) {
            const QString table =
                uid.startsWith(u"ce:") ? QStringLiteral("community_events") : QStringLiteral("agenda_docs");
            // mid(3) turns "ce:42" into the record id 42, undoing recordKey.
            isGone = journal &&
                     sql.queryOne(QStringLiteral("SELECT 1 FROM sync_changes WHERE tbl = ? AND rid = ? AND "
                                                 "op = 'd'"),
                                  {table, uid.mid(3)})
                         .has_value();
        } else if (gone.contains(QStringLiteral("b:") + uid)) {
            // An item that was removed but maps to a local row again stays accepted.
            isGone = !alive("book", "books", "CAST(i.local AS INTEGER)", uid);
        } else if (gone.contains(QStringLiteral("x:") + uid)) {
            isGone = !alive("file", "library_files", "i.local", uid);
        } else if (gone.contains(QStringLiteral("f:") + uid)) {
            isGone = !alive("folder", "library_nodes", "i.local", uid);
        }
        if (!isGone) continue;
        // The fields are given by position: only the receiver's state is set, and the owner's
        // state, offer count and title are kept.
        putShare(db, uid, false, s.partner,
                 XidShareWrite{std::nullopt, QStringLiteral("gone"), std::nullopt, std::nullopt});
        ++marked;
    }
    return marked;
}

namespace {

// Calls `visit` for each synced book with what the shares that cover it carry (keyed by share
// uid): shares of the book itself, then of its folder and the folder's ancestors within 300 steps.
template <typename T, typename Visit>
void forEachCoveredBook(Database& sql, const QHash<QString, QList<T>>& byUid, Visit visit) {
    // Parents are held in memory so that climbing costs no query per folder. Without the folder
    // table a book is still matched by its own uid and its direct folder.
    QHash<QString, QString> parents;
    if (sql.tableExists(QStringLiteral("kqz_folders")))
        sql.forEach(QStringLiteral("SELECT uid, parent_uid FROM kqz_folders"), {},
                    [&](const SqlCursor& c) { parents.insert(c.text(0), c.text(1)); });
    if (!sql.tableExists(QStringLiteral("kqz_books"))) return;
    sql.forEach(QStringLiteral("SELECT uid, folder_uid FROM kqz_books"), {}, [&](const SqlCursor& c) {
        const QString book = c.text(0);
        QList<T> found = byUid.value(book);
        QString folder = c.text(1);
        // A folder with no known parent gives an empty string, which ends the climb. In a loop of
        // parents the same share can be found many times, so `visit` must bear repeats, as the set
        // and the minimum taken by its two callers do.
        for (int step = 0; step < kFolderSteps && !folder.isEmpty(); ++step) {
            if (const auto it = byUid.constFind(folder); it != byUid.constEnd()) found << *it;
            folder = parents.value(folder);
        }
        if (!found.isEmpty()) visit(book, found);
    });
}

QString partnerKey(const QString& raw) {
    // The second trim, after the "@" signs are gone, catches spaces behind them: " @ Team-A"
    // becomes "team-a".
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
    // Own shares count here whatever their states, unlike the received ones in foreignBookOwners.
    sql.forEach(QStringLiteral("SELECT folder_uid, partner FROM xid_shares WHERE mine = 1"), {},
                [&](const SqlCursor& c) { byUid[c.text(0)] << partnerKey(c.text(1)); });
    if (byUid.isEmpty()) return out;
    forEachCoveredBook(sql, byUid, [&](const QString& book, const QList<QString>& partners) {
        // Several shares to one partner can cover the same book; the set reduces them to one
        // entry.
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
                    // Each share is held as its position in `partners`, which fills in order of
                    // updated_at, so a smaller number means an older share. If a book's own share
                    // is number 3 and its folder's is number 1, number 1 names the owner.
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
    // The local id is bound as text, the form in which kqz_ids holds ids of all kinds.
    const std::optional<QVariantMap> id =
        db.sql().queryOne(QStringLiteral("SELECT uid FROM kqz_ids WHERE kind = 'book' AND local = ?"),
                          {QString::number(bookId)});
    if (!id) return std::nullopt;
    // This works out the owners of the whole library to answer for one book; for many books, a
    // single foreignBookOwners call does the same work once.
    const QHash<QString, QString> owners = foreignBookOwners(db);
    const auto it = owners.constFind(text(*id, "uid"));
    if (it == owners.constEnd()) return std::nullopt;
    return *it;
}

QList<QVariantMap> Xid::_q(AppDatabase& db, const QString& sql, const QVariantList& values) {
    return db.sql().query(sql, values);
}

// The lists sort updated_at as text, so these strings must order the same way as the times they
// stand for.
QString Xid::_now() {
    return isoUtcNow();
}

} // namespace zelvora
