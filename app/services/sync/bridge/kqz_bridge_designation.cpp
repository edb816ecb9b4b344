// Single books and files put into device sync on their own (loose items), taking items and
// folders out again, and the sync state the library browser asks about.

#include "services/sync/bridge/kqz_bridge.h"
#include "services/sync/bridge/kqz_bridge_files.h"
#include "services/sync/bridge/kqz_bridge_state.h"

#include "models/app_database.h"
#include "util/iso_time.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace zelvora {

namespace {

using kqz::copyReplacing;
using kqz::kLoose;
using kqz::makeFolder;
using kqz::text;

// "kqz_books" for books, "kqz_files" for every other kind: names from code, never from input.
QString tableFor(const QString& kind) {
    return kind == u"book" ? QStringLiteral("kqz_books") : QStringLiteral("kqz_files");
}

// Names the kqz_ids kind that goes with tableFor: every kind other than "book" is looked up as
// "file", so the id lookup and the table chosen agree on what an item is.
QString idKindFor(const QString& kind) {
    return kind == u"book" ? QStringLiteral("book") : QStringLiteral("file");
}

// Key of an item's row in kqz_lstate. A book with uid u1 gives "b:u1", and the same uid under
// another kind gives "x:u1", so the two cannot overwrite each other.
QString lstateKey(const QString& kind, const QString& uid) {
    return (kind == u"book" ? QStringLiteral("b:") : QStringLiteral("x:")) + uid;
}

void rememberLocal(Database& sql, const QString& key, const QString& value) {
    sql.exec(QStringLiteral("INSERT OR REPLACE INTO kqz_lstate (k, v) VALUES (?, ?)"), {key, value});
}

} // namespace

// Writes a fresh package for the book, stores it under the book's uid and records the book as a
// loose item. Throws when there is no exporter, when no package was written, or when the folder or
// copy fails. All of these come before kqz_books is changed, so an earlier designation keeps its
// row.
QString KqzBridge::designateBook(AppDatabase& db, qint64 bookId, const PackageExporter& exportPkg,
                                 const QString& pkgDir) {
    install(db);
    Database& sql = db.sql();
    const QString now = isoUtcNow();
    const QString uid = ensureBookIds(db, bookId);
    if (!exportPkg) throw std::runtime_error("no book package exporter");
    // Exported after the ids exist, so the package's sync block carries them.
    const QString exported = exportPkg(bookId);
    // The exporter may report failure by an empty path or by a path with no file behind it; both
    // stop here.
    if (exported.isEmpty() || !QFileInfo::exists(exported))
        throw std::runtime_error(
            ("no package was written for book " + QString::number(bookId)).toStdString());
    makeFolder(pkgDir);
    // The name depends on the uid alone, so designating the book again replaces its earlier
    // package instead of adding a second one.
    const QString pkg = QDir(pkgDir).filePath(uid + QStringLiteral(".qrvpkg"));
    copyReplacing(exported, pkg);
    QFile::remove(exported); // best effort: a leftover export is harmless
    // A book row that is not found gives an empty code and empty titles, not an error.
    const auto book =
        sql.queryOne(QStringLiteral("SELECT code, title_ko, title_en FROM books WHERE id = ?"), {bookId});
    const QString code = book ? text(book->value(QStringLiteral("code"))) : QString();
    const QString ko = book ? text(book->value(QStringLiteral("title_ko"))) : QString();
    const QString en = book ? text(book->value(QStringLiteral("title_en"))) : QString();
    // Delete and insert together replace whatever row the uid had. A book taken out before
    // (deleted = 3) is live again, and one that was listed under a synced folder becomes a loose
    // item.
    sql.exec(QStringLiteral("DELETE FROM kqz_books WHERE uid = ?"), {uid});
    sql.exec(QStringLiteral("INSERT INTO kqz_books (uid, folder_uid, code, title_ko, title_en, pkg, deleted, "
                            "updated_at) VALUES (?, ?, ?, ?, ?, ?, 0, ?)"),
             {uid, kLoose, code, ko, en, pkg, now});
    // Folder, Korean title, English title: the same parts in the same order as _bookLocalSig, so
    // the two signatures can be compared. The code is not part of it, so a changed code alone
    // leaves the signature as it was.
    rememberLocal(sql, lstateKey(QStringLiteral("book"), uid), kqz::sigOf({kLoose, ko, en}));
    return uid;
}

// Gives none, with kqz_files untouched, when the table or the row is missing or the path is empty
// or not a regular file. A folder that cannot be made or a copy that fails throws instead, so
// callers have both outcomes to handle.
std::optional<QString> KqzBridge::designateFile(AppDatabase& db, const QString& fileId,
                                                const QString& filesDir) {
    install(db);
    Database& sql = db.sql();
    if (!sql.tableExists(QStringLiteral("library_files"))) return std::nullopt;
    const auto row =
        sql.queryOne(QStringLiteral("SELECT path, name FROM library_files WHERE id = ?"), {fileId});
    if (!row) return std::nullopt;
    const QString path = text(row->value(QStringLiteral("path")));
    const QString name = text(row->value(QStringLiteral("name")));
    if (path.isEmpty() || !QFileInfo(path).isFile()) return std::nullopt;
    const QString now = isoUtcNow();
    const QString uid = ensureUid(db, QStringLiteral("file"), fileId);
    makeFolder(filesDir);
    // The copy is named by the uid, never by the user's file name.
    const QString copy = QDir(filesDir).filePath(fileStoreName(uid, name));
    const QFileInfo existing(copy);
    const qint64 bytes = QFileInfo(path).size();
    if (!(existing.exists() && existing.size() == bytes)) copyReplacing(path, copy);
    // As with books, the old row goes and a live loose one takes its place, whatever its deleted
    // mark or folder was.
    sql.exec(QStringLiteral("DELETE FROM kqz_files WHERE uid = ?"), {uid});
    sql.exec(QStringLiteral("INSERT INTO kqz_files (uid, folder_uid, name, bytes, file, deleted, updated_at) "
                            "VALUES (?, ?, ?, ?, ?, 0, ?)"),
             {uid, kLoose, name, bytes, copy, now});
    // Only the folder and the name enter a file's signature; its size does not.
    rememberLocal(sql, lstateKey(QStringLiteral("file"), uid), kqz::sigOf({kLoose, name}));
    return uid;
}

void KqzBridge::undesignateItem(AppDatabase& db, const QString& kind, const QString& localId) {
    const std::optional<QString> uid = uidOf(db, idKindFor(kind), localId);
    if (!uid) return;
    Database& sql = db.sql();
    // The row is kept and marked, which hides it from the queries here that ask for deleted = 0.
    // The folder_uid condition leaves the row alone when the item is synced as part of a folder.
    sql.exec(QStringLiteral("UPDATE ") + tableFor(kind) +
                 QStringLiteral(" SET deleted = 3, updated_at = ? WHERE uid = ? AND folder_uid = ?"),
             {isoUtcNow(), *uid, kLoose});
    sql.exec(QStringLiteral("DELETE FROM kqz_lstate WHERE k = ?"), {lstateKey(kind, *uid)});
}

// Ends sync for the folder and for every folder row that names it as root_uid. The mark is 1, not
// 2: reconcileRemovedFolders moves local folders to the trash for rows marked 2 only, so these
// stay where they are in the library.
void KqzBridge::undesignateFolder(AppDatabase& db, const QString& nodeId) {
    const std::optional<QString> uid = uidOf(db, QStringLiteral("folder"), nodeId);
    if (!uid) return;
    db.sql().exec(
        QStringLiteral("UPDATE kqz_folders SET deleted = 1, updated_at = ? WHERE uid = ? OR root_uid = ?"),
        {isoUtcNow(), *uid, *uid});
}

// Answers "item" for something synced on its own, "folder" for something synced through a folder,
// and none when it has no uid, no row, or a row with any deleted mark other than 0.
std::optional<QString> KqzBridge::itemSyncState(AppDatabase& db, const QString& kind,
                                                const QString& localId) {
    install(db);
    const std::optional<QString> uid = uidOf(db, idKindFor(kind), localId);
    if (!uid) return std::nullopt;
    const auto row = db.sql().queryOne(QStringLiteral("SELECT folder_uid, deleted FROM ") + tableFor(kind) +
                                           QStringLiteral(" WHERE uid = ?"),
                                       {*uid});
    if (!row || row->value(QStringLiteral("deleted")).toLongLong() != 0) return std::nullopt;
    return text(row->value(QStringLiteral("folder_uid"))) == kLoose ? QStringLiteral("item")
                                                                    : QStringLiteral("folder");
}

// Collects the local ids of live loose books and files. The inner join with kqz_ids drops rows
// that have no local counterpart on this device.
KqzBridge::LooseLocals KqzBridge::looseLocals(AppDatabase& db) {
    install(db);
    Database& sql = db.sql();
    LooseLocals out;
    sql.forEach(
        QStringLiteral("SELECT i.local AS l FROM kqz_books s JOIN kqz_ids i ON i.kind = 'book' AND i.uid = "
                       "s.uid WHERE s.deleted = 0 AND s.folder_uid = ?"),
        {kLoose}, [&](const SqlCursor& c) {
            bool ok = false;
            // kqz_ids is read as text for all kinds, while book ids are numbers; a value that does
            // not parse is left out rather than inserted as 0.
            const qint64 id = c.text(0).toLongLong(&ok);
            if (ok) out.books.insert(id);
        });
    sql.forEach(
        QStringLiteral("SELECT i.local AS l FROM kqz_files s JOIN kqz_ids i ON i.kind = 'file' AND i.uid = "
                       "s.uid WHERE s.deleted = 0 AND s.folder_uid = ?"),
        {kLoose}, [&](const SqlCursor& c) { out.files.insert(c.text(0)); });
    return out;
}

// Local ids of folders with a live sync row. Unlike _aliveFolders it does not look at where the
// folder stands, so one lying in the trash is still listed.
QSet<QString> KqzBridge::syncedFolderLocals(AppDatabase& db) {
    QSet<QString> out;
    db.sql().forEach(
        QStringLiteral("SELECT i.local AS id FROM kqz_folders f JOIN kqz_ids i ON i.kind = 'folder' "
                       "AND i.uid = f.uid WHERE f.deleted = 0"),
        {}, [&](const SqlCursor& c) { out.insert(c.text(0)); });
    return out;
}

// Built from the id table alone, so it also holds folders whose sync row is marked deleted or does
// not exist.
QHash<QString, QString> KqzBridge::folderLocalsByUid(AppDatabase& db) {
    QHash<QString, QString> out;
    db.sql().forEach(QStringLiteral("SELECT i.uid AS uid, i.local AS id FROM kqz_ids i WHERE i.kind = 'folder'"), {},
                     [&](const SqlCursor& c) { out.insert(c.text(0), c.text(1)); });
    return out;
}

bool KqzBridge::isSyncFolder(AppDatabase& db, const QString& nodeId) {
    const std::optional<QString> uid = uidOf(db, QStringLiteral("folder"), nodeId);
    return uid && db.sql().queryOne(QStringLiteral("SELECT 1 FROM kqz_folders WHERE uid = ? AND deleted = 0"), {*uid});
}

// Gives live rows a new updated_at and returns how many it stamped. The uid may be a book, a file
// or a folder; for a folder, all folders below it and their books and files are included. One
// transaction covers the whole set, and one timestamp is shared by all rows.
int KqzBridge::touchShare(AppDatabase& db, const QString& uid) {
    install(db);
    Database& sql = db.sql();
    const QString now = isoUtcNow();
    int touched = 0;
    // Table and column come from code; only the uid is a value.
    const auto touch = [&](const QString& table, const QString& column, const QString& value) {
        // The count and the update share this condition, so the number returned matches the rows
        // stamped.
        const QString where = QStringLiteral(" WHERE ") + column + QStringLiteral(" = ? AND deleted = 0");
        touched += int(sql.scalar(QStringLiteral("SELECT COUNT(*) AS n FROM ") + table + where, {value}).toLongLong());
        sql.exec(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET updated_at = ?") + where, {now, value});
    };
    sql.transaction([&] {
        touch(QStringLiteral("kqz_books"), QStringLiteral("uid"), uid);
        touch(QStringLiteral("kqz_files"), QStringLiteral("uid"), uid);

        InsertionOrderedMap<QString> parents;
        // Folders marked 2 are read too, because they are revived below; those marked 1 are left
        // out, and so is anything reachable only through them.
        sql.forEach(QStringLiteral("SELECT uid, parent_uid FROM kqz_folders WHERE deleted <> 1"), {},
                    [&](const SqlCursor& c) { parents.insert(c.text(0), c.text(1)); });
        // Leaves the lambda only: for a book or file uid the two calls above have done the work.
        if (!parents.contains(uid)) return;
        QStringList subtree{uid};
        QSet<QString> inSet{uid};
        // Sweeps until nothing is added, so the order of the rows does not matter. With C under B,
        // B under A and rows listed C, B, A, touching A adds B in the first sweep, C in the
        // second, and the third ends the loop. inSet also keeps a loop of parents from running on.
        for (bool grew = true; grew;) {
            grew = false;
            for (const QString& folder : parents.keys()) {
                if (inSet.contains(folder) || !inSet.contains(parents.value(folder))) continue;
                inSet.insert(folder);
                subtree.append(folder);
                grew = true;
            }
        }
        for (const QString& folder : subtree) {
            // Must come before the touch calls, which see only deleted = 0. A folder marked 2 that
            // holds two live books thus adds 3 to the result.
            sql.exec(QStringLiteral("UPDATE kqz_folders SET deleted = 0, updated_at = ? WHERE uid = ? AND deleted = 2"),
                     {now, folder});
            touch(QStringLiteral("kqz_folders"), QStringLiteral("uid"), folder);
            touch(QStringLiteral("kqz_books"), QStringLiteral("folder_uid"), folder);
            touch(QStringLiteral("kqz_files"), QStringLiteral("folder_uid"), folder);
        }
    });
    return touched;
}

// Compares the two fixed ids exactly; a folder inside either of them gives false.
bool KqzBridge::isNeverXid(const QString& nodeId) {
    return nodeId == u"library-inbox" || nodeId == u"library-trash";
}

} // namespace zelvora
