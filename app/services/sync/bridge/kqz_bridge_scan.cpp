// The sending half of the library bridge: designation of folders and the local scan that keeps
// kqz_folders, kqz_books and kqz_files in line with this device's library.

#include "util/insertion_ordered_map.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/sync/bridge/kqz_bridge_files.h"
#include "services/sync/bridge/kqz_bridge_state.h"

#include "models/app_database.h"
#include "util/iso_time.h"
#include "util/state_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <functional>
#include <stdexcept>
#include <tuple>

namespace zelvora {

namespace {

using kqz::copyReplacing;
using kqz::kLoose;
using kqz::makeFolder;
using kqz::text;

using Row = QVariantMap;

using kqz::integer;
using kqz::kGone;
using kqz::kTrash;
using kqz::sigOf;
using Snap = kqz::LibrarySnap;
using LState = kqz::RememberedState;

bool hasTable(Database& db, const QString& name) {
    return kqz::tableExists(db, name);
}

InsertionOrderedMap<Row> rowsByUid(Database& db, const QString& table) {
    return kqz::rowsByUid(db, table);
}

// Built from the stored row. When it equals the signature taken from the local library, row and
// library agree, and the scan can adopt the row as its baseline.
QString folderSigOf(const Row& row) {
    return sigOf(kqz::folderSigParts(row));
}

QString bookSigOf(const Row& row) {
    return sigOf(kqz::bookSigParts(row));
}

QString fileSigOf(const Row& row) {
    return sigOf(kqz::fileSigParts(row));
}

// Keeps "no local counterpart" apart from a signature of empty parts: nullopt passes through, and
// callers read it as the item being absent from the synced library.
std::optional<QString> joined(const std::optional<QStringList>& parts) {
    if (!parts) return std::nullopt;
    return sigOf(*parts);
}

// Replaces `dest` with a copy of `source`; a failure ends the scan.
QString packagePath(const QString& pkgDir, const QString& bookUid) {
    // The name depends only on the uid, so exporting a book again replaces its earlier package
    // instead of adding a second file.
    return QDir(pkgDir).filePath(bookUid + QStringLiteral(".qrvpkg"));
}

// Exports the book's package and puts it into the packages folder under the book's uid.
QString placePackage(const KqzBridge::PackageExporter& exportPkg, qint64 bookId, const QString& bookUid,
                     const QString& pkgDir) {
    // The exporter returns the path of a file it wrote. An empty or nonexistent path throws before
    // the packages folder is touched, so a package already in place survives a failed export.
    const QString exported = exportPkg(bookId);
    if (exported.isEmpty() || !QFileInfo::exists(exported))
        throw std::runtime_error(("no package was written for book " + QString::number(bookId)).toStdString());
    makeFolder(pkgDir);
    const QString pkg = packagePath(pkgDir, bookUid);
    copyReplacing(exported, pkg);
    // The exported file is only an intermediate; it goes once the copy stands under the book's
    // uid.
    QFile::remove(exported);
    return pkg;
}

// Copies a library file into the synced files folder unless a copy of the same length lies there.
QString placeFileCopy(const QString& source, const QString& filesDir, const QString& uid, const QString& name) {
    makeFolder(filesDir);
    // The uid in the stored name keeps apart two library files that share a name.
    const QString copy = QDir(filesDir).filePath(KqzBridge::fileStoreName(uid, name));
    const QFileInfo existing(copy);
    if (!(existing.exists() && existing.size() == QFileInfo(source).size())) copyReplacing(source, copy);
    return copy;
}

} // namespace

// Identity of this database, made on first use and kept in the meta table. An empty stored value
// counts as missing, so callers get a non-empty stored uid or a new one.
QString KqzBridge::dbUid(AppDatabase& db) {
    if (const auto stored = meta(db, QStringLiteral("db_uid")); stored && !stored->isEmpty()) return *stored;
    const QString uid = newUid(QStringLiteral("db"));
    setMeta(db, QStringLiteral("db_uid"), uid);
    return uid;
}

// Gives the book a uid and then one to each of its paragraphs that lacks one. Existing uids are
// left alone, so repeated calls are harmless and add rows only for paragraphs that have appeared
// since.
QString KqzBridge::ensureBookIds(AppDatabase& db, qint64 bookId) {
    const QString uid = ensureUid(db, QStringLiteral("book"), QString::number(bookId));
    Database& sql = db.sql();
    // Looked up and written under one lock, as ensureUid does: a designation and a scan on two
    // threads would otherwise both find a paragraph missing and the second insert fail.
    sql.transaction([&] {
        // kqz_ids holds local ids as text for all kinds, hence the cast of the numeric paragraph
        // id before comparing.
        const QList<Row> missing = sql.query(
            QStringLiteral("SELECT p.id AS id FROM paragraphs p WHERE p.book_id = ? AND NOT EXISTS (SELECT 1 FROM "
                           "kqz_ids i WHERE i.kind = 'para' AND i.local = CAST(p.id AS TEXT))"),
            {bookId});
        for (const Row& row : missing)
            sql.exec(QStringLiteral("INSERT INTO kqz_ids (kind, local, uid) VALUES (?, ?, ?)"),
                     {QStringLiteral("para"), text(row.value(QStringLiteral("id"))), newUid(QStringLiteral("p"))});
    });
    return uid;
}

bool KqzBridge::isNeverSync(const QString& nodeId) {
    return nodeId == kTrash;
}

// Names the stored copy after the uid and keeps just a plain extension. With uid "u1",
// "scan.tar.gz" gives "u1.gz", while ".profile" gives "u1", as does "notes.a b" because of the
// space in its tail.
QString KqzBridge::fileStoreName(const QString& uid, const QString& name) {
    static const QRegularExpression extension(QStringLiteral("^\\.[A-Za-z0-9]{1,12}$"));
    const qsizetype dot = name.lastIndexOf(u'.');
    // Requiring a position above 0 rules out both a name without a dot (-1) and one whose only dot
    // leads it (0). The empty tail then fails the pattern and the bare uid is used.
    const QString tail = dot > 0 ? name.mid(dot) : QString();
    return extension.match(tail).hasMatch() ? uid + tail : uid;
}

// Publishes a local folder and all below it, with this device as master. It reads the tree,
// settles the root's uid, then writes folder, book and file rows in one walk. It leaves the
// remembered state alone; a later scan records a signature once it finds row and library equal. An
// unknown node gives an empty subtree, so no rows are written to the three tables.
KqzBridge::DesignateCounts KqzBridge::designateFolder(AppDatabase& db, const QString& nodeId,
                                                      const PackageExporter& exportPkg,
                                                      const std::optional<QString>& filesDir,
                                                      const QString& masterName, const QString& pkgDir) {
    // Refused before anything is read or written.
    if (isNeverSync(nodeId)) throw StateError(QStringLiteral("inbox"));
    Database& sql = db.sql();
    const QString dbu = dbUid(db);
    const QString now = isoUtcNow();

    struct Entry {
        QString id;
        QString parentId;
        QString titleKo;
        QString titleEn;
        qint64 order = 0;
    };
    QHash<QString, Entry> byId;
    InsertionOrderedMap<QStringList> children;
    sql.forEach(QStringLiteral("SELECT id, parent_id, title_ko, title_en, order_index FROM library_nodes"), {},
                [&](const SqlCursor& c) {
                    // A null parent becomes the empty string, so nodes without a parent share one
                    // key in the children map.
                    Entry e{c.text(0), c.isNull(1) ? QString() : c.text(1), c.text(2), c.text(3),
                            c.isNull(4) ? 0 : c.int64(4)};
                    byId.insert(e.id, e);
                    QStringList list = children.value(e.parentId);
                    list.append(e.id);
                    children.insert(e.parentId, list);
                });
    // Filled depth first with parents ahead of their children: for A holding B and C, and B
    // holding D, the order is A, B, D, C. The loop further down relies on this, since it looks up
    // the parent's uid, which must have been made by then.
    QList<Entry> subtree;
    if (byId.contains(nodeId)) {
        QSet<QString> seen;
        std::function<void(const QString&)> walk = [&](const QString& id) {
            if (seen.contains(id)) return; // the tree is repaired on open; never loop regardless
            seen.insert(id);
            subtree.append(byId.value(id));
            for (const QString& child : children.value(id))
                walk(child);
        };
        walk(nodeId);
    }

    // A top-level folder with the titles of a root another device designated becomes that folder.
    if (!uidOf(db, QStringLiteral("folder"), nodeId) && byId.contains(nodeId)) {
        const Entry& node = byId.value(nodeId);
        // Both an empty parent and "root" count as top level.
        if (node.parentId.isEmpty() || node.parentId == u"root") {
            for (const Row& row : sql.query(QStringLiteral("SELECT uid FROM kqz_folders WHERE deleted = 0 AND "
                                                           "parent_uid = '' AND title_ko = ? AND title_en = ?"),
                                            {node.titleKo, node.titleEn})) {
                const QString uid = text(row.value(QStringLiteral("uid")));
                // A row already tied to a local folder is taken; adopting it again would bind two
                // local folders to one uid.
                if (localOf(db, QStringLiteral("folder"), uid)) continue;
                // Passing the uid binds this node to the existing row rather than making a new
                // identity. The first free match wins, hence the break.
                ensureUid(db, QStringLiteral("folder"), nodeId, uid);
                break;
            }
        }
    }
    // Must come after the adoption above: it returns the uid adopted there or bound earlier, and
    // makes a new one only when neither exists. Called first, it would leave nothing to adopt.
    const QString rootUid = ensureUid(db, QStringLiteral("folder"), nodeId);

    DesignateCounts counts;
    // Files take part only when the caller names a folder for the copies and this database has the
    // table at all.
    const bool withFiles = filesDir && hasTable(sql, QStringLiteral("library_files"));
    for (const Entry& folder : subtree) {
        const QString uid = ensureUid(db, QStringLiteral("folder"), folder.id);
        // The designated folder is the top of the synced tree, so its parent is stored empty even
        // when it has a parent locally.
        const QString parentUid =
            folder.id == nodeId ? QString() : uidOf(db, QStringLiteral("folder"), folder.parentId).value_or(QString());
        // Delete and insert instead of an update, so designating again refreshes the whole row,
        // clears a deletion mark and makes this device the master.
        sql.exec(QStringLiteral("DELETE FROM kqz_folders WHERE uid = ?"), {uid});
        sql.exec(QStringLiteral("INSERT INTO kqz_folders (uid, parent_uid, root_uid, title_ko, title_en, ord, "
                                "master_db, master_name, deleted, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, ?)"),
                 {uid, parentUid, rootUid, folder.titleKo, folder.titleEn, folder.order, dbu, masterName, now});

        const QList<Row> books = sql.query(
            QStringLiteral("SELECT l.book_id AS bid, b.code AS code, b.title_ko AS ko, b.title_en AS en FROM "
                           "library_book_links l JOIN books b ON b.id = l.book_id WHERE l.node_id = ? ORDER BY "
                           "l.order_index"),
            {folder.id});
        for (const Row& book : books) {
            const qint64 bookId = integer(book.value(QStringLiteral("bid")));
            const QString countSql = QStringLiteral("SELECT COUNT(*) AS n FROM kqz_ids WHERE kind = 'para'");
            // New paragraph uids are found by counting before and after: 120 rows before and 150
            // after add 30. A book whose paragraphs all have uids adds 0.
            const qint64 before = sql.scalar(countSql).toLongLong();
            const QString bookUid = ensureBookIds(db, bookId);
            counts.newParaUids += int(sql.scalar(countSql).toLongLong() - before);
            // Checked only when a book turns up, so a tree without books can be designated with no
            // exporter.
            if (!exportPkg) throw std::runtime_error("no book package exporter");
            const QString pkg = placePackage(exportPkg, bookId, bookUid, pkgDir);
            // There is one row per book uid, so a book linked from two folders of the subtree ends
            // up with the folder visited last.
            sql.exec(QStringLiteral("DELETE FROM kqz_books WHERE uid = ?"), {bookUid});
            sql.exec(QStringLiteral("INSERT INTO kqz_books (uid, folder_uid, code, title_ko, title_en, pkg, deleted, "
                                    "updated_at) VALUES (?, ?, ?, ?, ?, ?, 0, ?)"),
                     {bookUid, uid, text(book.value(QStringLiteral("code"))), text(book.value(QStringLiteral("ko"))),
                      text(book.value(QStringLiteral("en"))), pkg, now});
            ++counts.books;
        }

        if (!withFiles) continue;
        const QList<Row> files =
            sql.query(QStringLiteral("SELECT id, path, name, bytes FROM library_files WHERE node_id = ?"), {folder.id});
        for (const Row& file : files) {
            const QString fileId = text(file.value(QStringLiteral("id")));
            const QString name = text(file.value(QStringLiteral("name")));
            const QString path = text(file.value(QStringLiteral("path")));
            if (const auto existing = uidOf(db, QStringLiteral("file"), fileId)) {
                const auto row = sql.queryOne(
                    QStringLiteral("SELECT folder_uid, name, deleted FROM kqz_files WHERE uid = ?"), {*existing});
                if (row) {
                    // An unchanged live row is left untouched, which keeps its updated_at from
                    // moving for nothing.
                    if (text(row->value(QStringLiteral("folder_uid"))) == uid &&
                        text(row->value(QStringLiteral("name"))) == name &&
                        integer(row->value(QStringLiteral("deleted"))) == 0)
                        continue;
                    // A move, a rename or a deletion mark needs only the row corrected; the copy
                    // made earlier stays where it is.
                    sql.exec(QStringLiteral("UPDATE kqz_files SET folder_uid = ?, name = ?, deleted = 0, updated_at = "
                                            "? WHERE uid = ?"),
                             {uid, name, now, *existing});
                    continue;
                }
            }
            // Without the source on disk there is nothing to copy, so the file is passed over
            // before a uid is made for it.
            if (!QFileInfo::exists(path)) continue;
            const QString fileUid = ensureUid(db, QStringLiteral("file"), fileId);
            const QString copy = placeFileCopy(path, *filesDir, fileUid, name);
            sql.exec(QStringLiteral("DELETE FROM kqz_files WHERE uid = ?"), {fileUid});
            sql.exec(QStringLiteral("INSERT INTO kqz_files (uid, folder_uid, name, bytes, file, deleted, updated_at) "
                                    "VALUES (?, ?, ?, ?, ?, 0, ?)"),
                     {fileUid, uid, name, QFileInfo(path).size(), copy, now});
        }
    }
    // Written after the loop, so an exporter or copy failure that throws leaves the previous value
    // in place.
    setMeta(db, QStringLiteral("master_db"), dbu);
    counts.folders = int(subtree.size());
    return counts;
}

// The full scan: with an exporter and both directories given, new books and files can be added as
// well as existing rows updated.
int KqzBridge::rescanMaster(AppDatabase& db, const PackageExporter& exportPkg, const std::optional<QString>& filesDir,
                            const QString& masterName, const QString& pkgDir) {
    return scanLocal(db, ScanOptions{exportPkg, pkgDir, filesDir, masterName});
}

// Runs the same scan with empty options. Without an exporter or target directories, books and
// files that have no row yet are skipped, but deletions, moves, renames, restorations and new
// subfolders are still written.
int KqzBridge::purgeDeletedLocally(AppDatabase& db) {
    return scanLocal(db, ScanOptions{});
}

// Compares three things per item: the stored row, the signature of the local library, and the
// signature remembered from earlier. A local signature that differs from the remembered one is a
// local change and goes into the row. Remembered keys start with "f:" for folders, "fo:" for
// folder order, "b:" for books and "x:" for files. Folders come first, because books and files are
// judged by which folders are live. Returns the number of changes made; merely recording a
// baseline is not counted.
int KqzBridge::scanLocal(AppDatabase& db, const ScanOptions& o) {
    Database& sql = db.sql();
    const QString dbu = dbUid(db);
    const QString now = isoUtcNow();
    // Read here but set only at the very end, so a scan that throws midway does not count as the
    // first one.
    const bool firstScan = meta(db, QStringLiteral("lst_init")).value_or(QString()) != u"1";
    LState ls(sql);
    int count = 0;

    // ---- folders
    const InsertionOrderedMap<Row> folders = rowsByUid(sql, QStringLiteral("kqz_folders"));
    QHash<QString, QStringList> children;
    for (const QString& uid : folders.keys())
        children[text(folders.value(uid).value(QStringLiteral("parent_uid")))].append(uid);

    Snap snap = Snap::load(sql);

    QStringList removal;
    QSet<QString> removalSet;
    // Collects a folder and its stored descendants. The set stops both duplicates, when parent and
    // child have each vanished, and endless recursion, should the parent links form a loop.
    // Nothing is written until the walk over all folders is done.
    std::function<void(const QString&)> killTree = [&](const QString& uid) {
        if (removalSet.contains(uid)) return;
        removalSet.insert(uid);
        removal.append(uid);
        for (const QString& child : children.value(uid))
            killTree(child);
    };

    for (const QString& uid : folders.keys()) {
        const Row row = folders.value(uid);
        // A row with no local folder bound to it gives nothing to compare, so its absence here
        // must not be read as a deletion.
        if (!snap.folderLocal.contains(uid)) continue;
        const QString local = snap.folderLocal.value(uid);
        const QString key = QStringLiteral("f:") + uid;
        const std::optional<QString> remembered = ls.remembered(key);
        const std::optional<QStringList> localParts = snap.folderSig(local);
        const std::optional<QString> localSig = joined(localParts);
        const qint64 deleted = integer(row.value(QStringLiteral("deleted")));
        if (deleted == 0) {
            if (!localSig) {
                // Missing locally means deleted only if the folder was once recorded here. Without
                // that memory the row is left alone.
                if (remembered) killTree(uid);
                continue;
            }
            if (!remembered) {
                // With no baseline, a difference cannot be put down to this side. The signature is
                // adopted only when row and library already agree; otherwise the row stands as it
                // is.
                if (*localSig == folderSigOf(row)) ls.set(key, *localSig);
                continue;
            }
            const qint64 order = snap.nodes.value(local).order;
            if (*localSig != *remembered) {
                const QString parentUid = localParts->at(0), titleKo = localParts->at(1), titleEn = localParts->at(2);
                // A folder without a parent is its own root. Otherwise it takes the root of its
                // new parent: moved under P, whose root is R, it gets R. If P has no row, P itself
                // is used as the root.
                QString rootUid = uid;
                if (!parentUid.isEmpty())
                    rootUid = folders.contains(parentUid)
                                  ? text(folders.value(parentUid).value(QStringLiteral("root_uid")))
                                  : parentUid;
                sql.exec(QStringLiteral("UPDATE kqz_folders SET parent_uid = ?, title_ko = ?, title_en = ?, root_uid = "
                                        "?, ord = ?, updated_at = ? WHERE uid = ?"),
                         {parentUid, titleKo, titleEn, rootUid, order, now, uid});
                ls.set(key, *localSig);
                // The order has just been written along with the move, so it is remembered too;
                // otherwise the next scan could take it for a fresh change.
                if (!parentUid.isEmpty()) ls.set(QStringLiteral("fo:") + uid, QString::number(order));
                ++count;
                continue;
            }
            // Same place and titles: only the order among synced siblings is followed.
            if (text(row.value(QStringLiteral("parent_uid"))).isEmpty()) continue;
            const QString orderKey = QStringLiteral("fo:") + uid;
            const std::optional<QString> rememberedOrder = ls.remembered(orderKey);
            // Compared with the remembered order if there is one, else with the row. Remembered 3
            // and local 5 writes 5. With nothing remembered and both row and library at 3, no row
            // is written and 3 is merely remembered.
            const bool changed = rememberedOrder ? *rememberedOrder != QString::number(order)
                                                 : order != integer(row.value(QStringLiteral("ord")));
            if (changed) {
                sql.exec(QStringLiteral("UPDATE kqz_folders SET ord = ?, updated_at = ? WHERE uid = ?"),
                         {order, now, uid});
                ++count;
            }
            if (changed || !rememberedOrder) ls.set(orderKey, QString::number(order));
        } else if (deleted == 2) {
            // Undoes a deletion only if this device recorded it and the folder has since come
            // back. A deleted row without the gone mark stays deleted, even if the folder is
            // present locally.
            if (ls.raw(key) == kGone && localSig) {
                const QString parentUid = localParts->at(0), titleKo = localParts->at(1), titleEn = localParts->at(2);
                sql.exec(QStringLiteral("UPDATE kqz_folders SET deleted = 0, parent_uid = ?, title_ko = ?, title_en = "
                                        "?, updated_at = ? WHERE uid = ?"),
                         {parentUid, titleKo, titleEn, now, uid});
                ls.set(key, *localSig);
                ++count;
            }
        }
    }

    for (const QString& uid : removal) {
        // The condition on deleted keeps rows already marked from getting a new timestamp.
        sql.exec(QStringLiteral("UPDATE kqz_folders SET deleted = 2, updated_at = ? WHERE uid = ? AND deleted = 0"),
                 {now, uid});
        // The gone mark is what later allows the folder to be restored if it reappears.
        ls.gone(QStringLiteral("f:") + uid);
        ++count;
    }
    // The snapshot was loaded before these removals. It has to learn of them, or the removed
    // folders would still count as live for the subfolders, books and files below.
    for (const QString& uid : removal)
        snap.deleted.insert(uid, 2);

    // New subfolders below live synced folders, breadth first.
    {
        InsertionOrderedMap<QString> live = snap.alive();
        QHash<QString, Row> inserted;
        QStringList queue = live.keys();
        while (!queue.isEmpty()) {
            const QString folder = queue.takeFirst();
            const QString parentUid = live.value(folder);
            // The parent's row is either from the start of the scan or one inserted in this loop.
            // The second case matters for nested new folders: for a new A holding a new B, B finds
            // A's root and master only in the inserted map.
            std::optional<Row> parentRow;
            if (folders.contains(parentUid))
                parentRow = folders.value(parentUid);
            else if (inserted.contains(parentUid))
                parentRow = inserted.value(parentUid);
            const QList<Row> kids = sql.query(
                QStringLiteral("SELECT id, title_ko, title_en, order_index FROM library_nodes WHERE parent_id = ?"),
                {folder});
            for (const Row& kid : kids) {
                const QString id = text(kid.value(QStringLiteral("id")));
                // A folder that already has a uid is not new, whatever the state of its row; the
                // loop over stored folders deals with it.
                if (id == kTrash || snap.folderUid.contains(id)) continue;
                const QString uid = ensureUid(db, QStringLiteral("folder"), id);
                // Keeps the snapshot in step with the insert, so that the live map built after
                // this block includes the new folder and its books and files are picked up in the
                // same scan.
                snap.folderUid.insert(id, uid);
                snap.folderLocal.insert(uid, id);
                snap.deleted.insert(uid, 0);
                const QString titleKo = text(kid.value(QStringLiteral("title_ko")));
                const QString titleEn = text(kid.value(QStringLiteral("title_en")));
                const qint64 order = integer(kid.value(QStringLiteral("order_index")));
                // Root and master are inherited from the parent, so a subfolder added here does
                // not change who the master is. Only without a parent row do the parent uid, this
                // database and the caller's name stand in.
                const QString rootUid = parentRow ? text(parentRow->value(QStringLiteral("root_uid"))) : parentUid;
                const QString masterDb = parentRow ? text(parentRow->value(QStringLiteral("master_db"))) : dbu;
                const QString masterName =
                    parentRow ? text(parentRow->value(QStringLiteral("master_name"))) : o.masterName;
                sql.exec(QStringLiteral("INSERT OR REPLACE INTO kqz_folders (uid, parent_uid, root_uid, title_ko, "
                                        "title_en, ord, master_db, master_name, deleted, updated_at) VALUES (?, ?, ?, "
                                        "?, ?, ?, ?, ?, 0, ?)"),
                         {uid, parentUid, rootUid, titleKo, titleEn, order, masterDb, masterName, now});
                inserted.insert(uid, Row{{QStringLiteral("root_uid"), rootUid},
                                         {QStringLiteral("master_db"), masterDb},
                                         {QStringLiteral("master_name"), masterName}});
                // Signature and order are remembered at once, so the next scan finds nothing
                // changed.
                ls.set(QStringLiteral("f:") + uid, sigOf({parentUid, titleKo, titleEn}));
                ls.set(QStringLiteral("fo:") + uid, QString::number(order));
                live.insert(id, uid);
                // Queued in turn, so its own subfolders are visited with this folder as their
                // parent.
                queue.append(id);
                ++count;
            }
        }
    }

    // Taken again after removals and inserts; from here on this map decides which books and files
    // are in the synced area.
    const InsertionOrderedMap<QString> live = snap.alive();

    // ---- books
    const InsertionOrderedMap<Row> books = rowsByUid(sql, QStringLiteral("kqz_books"));
    const auto isLoose = [](const Row& row) { return text(row.value(QStringLiteral("folder_uid"))) == kLoose; };
    QStringList booksLive;
    QSet<QString> booksLiveSet;
    for (const QString& bookId : snap.links.keys()) {
        const QStringList placements = snap.links.value(bookId);
        // One live placement is enough: a book linked from a synced folder and from an unsynced
        // one still counts as live.
        if (std::none_of(placements.begin(), placements.end(), [&](const QString& f) { return live.contains(f); }))
            continue;
        const QString uid = snap.bookUid.value(bookId);
        // Loose books have a pass of their own, even when they also lie in a live folder.
        if (!uid.isEmpty() && books.contains(uid) && isLoose(books.value(uid))) continue;
        booksLive.append(bookId);
        booksLiveSet.insert(bookId);
    }

    for (const QString& bookId : booksLive) {
        const QString uid = snap.bookUid.value(bookId);
        // Either the book has no uid or its uid has no row; both lead to a first publication.
        if (uid.isEmpty() || !books.contains(uid)) {
            if (!o.exportPkg || !o.pkgDir) continue;
            // Asked for before ids are made and the package is exported, so a book that yields no
            // signature costs neither.
            const std::optional<QStringList> parts = snap.bookSig(bookId, live, std::nullopt);
            if (!parts) continue;
            const qint64 id = bookId.toLongLong();
            const QString bookUid = ensureBookIds(db, id);
            const QString pkg = placePackage(o.exportPkg, id, bookUid, *o.pkgDir);
            const auto book = sql.queryOne(QStringLiteral("SELECT code, title_ko, title_en FROM books WHERE id = ?"), {id});
            sql.exec(QStringLiteral("DELETE FROM kqz_books WHERE uid = ?"), {bookUid});
            sql.exec(QStringLiteral("INSERT INTO kqz_books (uid, folder_uid, code, title_ko, title_en, pkg, deleted, "
                                    "updated_at) VALUES (?, ?, ?, ?, ?, ?, 0, ?)"),
                     {bookUid, parts->at(0), book ? text(book->value(QStringLiteral("code"))) : QString(),
                      book ? text(book->value(QStringLiteral("title_ko"))) : QString(),
                      book ? text(book->value(QStringLiteral("title_en"))) : QString(), pkg, now});
            ls.set(QStringLiteral("b:") + bookUid, sigOf(*parts));
            ++count;
            continue;
        }
        const Row row = books.value(uid);
        const QString key = QStringLiteral("b:") + uid;
        const std::optional<QStringList> localParts =
            snap.bookSig(bookId, live, text(row.value(QStringLiteral("folder_uid"))));
        if (!localParts) continue;
        const std::optional<QString> localSig = sigOf(*localParts);
        const QString folderUid = localParts->at(0), titleKo = localParts->at(1), titleEn = localParts->at(2);
        if (integer(row.value(QStringLiteral("deleted"))) == 0) {
            const std::optional<QString> remembered = ls.remembered(key);
            if (!remembered) {
                // Same rule as for folders: without a baseline, only agreement is recorded.
                if (*localSig == bookSigOf(row)) ls.set(key, *localSig);
                continue;
            }
            if (*localSig == *remembered) continue;
            // Only folder and titles are followed here; the package in place is not exported
            // again.
            sql.exec(QStringLiteral(
                         "UPDATE kqz_books SET folder_uid = ?, title_ko = ?, title_en = ?, updated_at = ? WHERE uid = ?"),
                     {folderUid, titleKo, titleEn, now, uid});
            ls.set(key, *localSig);
            ++count;
        } else if (ls.raw(key) == kGone) {
            // The book was marked gone by an earlier scan and now lies in a live folder again. A
            // deletion without that mark is respected and the row stays deleted.
            sql.exec(QStringLiteral("UPDATE kqz_books SET deleted = 0, folder_uid = ?, title_ko = ?, title_en = ?, "
                                    "updated_at = ? WHERE uid = ?"),
                     {folderUid, titleKo, titleEn, now, uid});
            ls.set(key, *localSig);
            ++count;
        }
    }

    // Turns a uid into the local book id, accepting only numbers. An unknown uid gives an empty
    // string, which fails the conversion and comes out as nullopt; "42" comes back as "42".
    const auto localBook = [&](const QString& uid) -> std::optional<QString> {
        bool ok = false;
        const QString local = snap.bookLocal.value(uid);
        local.toLongLong(&ok);
        if (!ok) return std::nullopt;
        return local;
    };

    // Loose books.
    for (const QString& uid : books.keys()) {
        const Row row = books.value(uid);
        // A loose book belongs to no synced folder, so this pass follows its titles and whether it
        // still has a local signature, and leaves folder_uid unchanged.
        if (!isLoose(row)) continue;
        const std::optional<QString> local = localBook(uid);
        if (!local) continue;
        const QString key = QStringLiteral("b:") + uid;
        const std::optional<QStringList> localParts = snap.looseSig(*local);
        const std::optional<QString> localSig = joined(localParts);
        const qint64 deleted = integer(row.value(QStringLiteral("deleted")));
        if (deleted == 0) {
            const std::optional<QString> remembered = ls.remembered(key);
            if (!localSig) {
                // Never recorded, so its absence here is no evidence of a deletion.
                if (!remembered) continue;
                sql.exec(QStringLiteral("UPDATE kqz_books SET deleted = 1, updated_at = ? WHERE uid = ?"), {now, uid});
                ls.gone(key);
                ++count;
                continue;
            }
            if (!remembered) {
                if (*localSig == bookSigOf(row)) ls.set(key, *localSig);
                continue;
            }
            if (*localSig == *remembered) continue;
            sql.exec(QStringLiteral("UPDATE kqz_books SET title_ko = ?, title_en = ?, updated_at = ? WHERE uid = ?"),
                     {localParts->at(1), localParts->at(2), now, uid});
            ls.set(key, *localSig);
            ++count;
        } else if (deleted == 1 && ls.raw(key) == kGone && localSig) {
            sql.exec(QStringLiteral(
                         "UPDATE kqz_books SET deleted = 0, title_ko = ?, title_en = ?, updated_at = ? WHERE uid = ?"),
                     {localParts->at(1), localParts->at(2), now, uid});
            ls.set(key, *localSig);
            ++count;
        }
    }

    // Books in the trash that were never recorded here.
    for (const QString& uid : books.keys()) {
        const Row row = books.value(uid);
        // The last pass over books walks remembered keys and would miss these, since they have
        // none.
        if (integer(row.value(QStringLiteral("deleted"))) != 0 || isLoose(row) || ls.has(QStringLiteral("b:") + uid))
            continue;
        const std::optional<QString> local = localBook(uid);
        if (!local || booksLiveSet.contains(*local)) continue;
        const QStringList placements = snap.links.value(*local);
        // The test for an empty list is needed because all_of is true for an empty range, so a
        // book without placements would otherwise pass as trashed. A single placement outside the
        // trash, even in an unsynced folder, keeps the row alive.
        if (placements.isEmpty() ||
            !std::all_of(placements.begin(), placements.end(), [&](const QString& f) { return snap.underTrash(f); }))
            continue;
        sql.exec(QStringLiteral("UPDATE kqz_books SET deleted = 1, updated_at = ? WHERE uid = ?"), {now, uid});
        ls.gone(QStringLiteral("b:") + uid);
        ++count;
    }

    // Recorded books that left the live folders.
    for (const QString& key : ls.keys()) {
        // Books already marked gone, including those from the two passes above, are finished and
        // not counted twice.
        if (!key.startsWith(QStringLiteral("b:")) || ls.raw(key) == kGone) continue;
        const QString uid = key.mid(2);
        // The map dates from before the inserts above, so books published in this scan have a key
        // but no entry and are skipped here.
        if (!books.contains(uid)) continue;
        const Row row = books.value(uid);
        if (integer(row.value(QStringLiteral("deleted"))) != 0 || isLoose(row)) continue;
        const std::optional<QString> local = localBook(uid);
        // Unlike in the trash pass, a missing local id counts as having left: the book was
        // recorded here, so its absence means something.
        if (local && booksLiveSet.contains(*local)) continue;
        sql.exec(QStringLiteral("UPDATE kqz_books SET deleted = 1, updated_at = ? WHERE uid = ?"), {now, uid});
        ls.gone(key);
        ++count;
    }

    // ---- files
    if (hasTable(sql, QStringLiteral("library_files"))) {
        const InsertionOrderedMap<Row> files = rowsByUid(sql, QStringLiteral("kqz_files"));
        QSet<QString> filesLive;
        for (const QString& folder : live.keys()) {
            const QString folderUid = live.value(folder);
            const QList<Row> items =
                sql.query(QStringLiteral("SELECT id, path, name FROM library_files WHERE node_id = ?"), {folder});
            for (const Row& item : items) {
                const QString id = text(item.value(QStringLiteral("id")));
                const QString name = text(item.value(QStringLiteral("name")));
                const QString path = text(item.value(QStringLiteral("path")));
                // Noted before any of the checks below can skip the item; a file that cannot be
                // copied now is still present and must not be marked deleted by the later passes.
                filesLive.insert(id);
                // Folder and name are all that is compared, so a change in the file's contents
                // alone does not show up here.
                const QString localSig = sigOf({folderUid, name});
                const std::optional<QString> uid = uidOf(db, QStringLiteral("file"), id);
                if (!uid || !files.contains(*uid)) {
                    // Without a target directory or a source on disk, no uid and no row are made;
                    // a later scan can still add the file.
                    if (!o.filesDir || !QFileInfo::exists(path)) continue;
                    const QString fileUid = ensureUid(db, QStringLiteral("file"), id);
                    const QString copy = placeFileCopy(path, *o.filesDir, fileUid, name);
                    sql.exec(QStringLiteral("DELETE FROM kqz_files WHERE uid = ?"), {fileUid});
                    sql.exec(QStringLiteral("INSERT INTO kqz_files (uid, folder_uid, name, bytes, file, deleted, "
                                            "updated_at) VALUES (?, ?, ?, ?, ?, 0, ?)"),
                             {fileUid, folderUid, name, QFileInfo(path).size(), copy, now});
                    // Remembered together with the insert, so the next scan sees no difference.
                    ls.set(QStringLiteral("x:") + fileUid, localSig);
                    ++count;
                    continue;
                }
                const Row row = files.value(*uid);
                // A loose file stays loose even inside a live folder; the next pass handles it.
                if (text(row.value(QStringLiteral("folder_uid"))) == kLoose) continue;
                const QString key = QStringLiteral("x:") + *uid;
                if (integer(row.value(QStringLiteral("deleted"))) != 0) {
                    // Deleted without a gone mark: the deletion was not recorded by this scan, so
                    // the file's presence does not undo it.
                    if (ls.raw(key) != kGone) continue;
                    sql.exec(QStringLiteral("UPDATE kqz_files SET deleted = 0, folder_uid = ?, name = ?, updated_at = "
                                            "? WHERE uid = ?"),
                             {folderUid, name, now, *uid});
                    ls.set(key, localSig);
                    ++count;
                    continue;
                }
                const std::optional<QString> remembered = ls.remembered(key);
                if (!remembered) {
                    // No baseline yet, so only agreement is recorded.
                    if (localSig == fileSigOf(row)) ls.set(key, localSig);
                    continue;
                }
                if (localSig == *remembered) continue;
                sql.exec(QStringLiteral("UPDATE kqz_files SET folder_uid = ?, name = ?, updated_at = ? WHERE uid = ?"),
                         {folderUid, name, now, *uid});
                ls.set(key, localSig);
                ++count;
            }
        }

        // Asks the table directly; nullopt means the library no longer has the file.
        const auto nodeOfFile = [&](const QString& local) -> std::optional<Row> {
            return sql.queryOne(QStringLiteral("SELECT node_id, name FROM library_files WHERE id = ?"), {local});
        };

        // Loose files.
        for (const QString& uid : files.keys()) {
            const Row row = files.value(uid);
            if (text(row.value(QStringLiteral("folder_uid"))) != kLoose) continue;
            const std::optional<QString> local = localOf(db, QStringLiteral("file"), uid);
            if (!local) continue;
            const std::optional<Row> item = nodeOfFile(*local);
            // Stays empty both when the file's record is gone and when it lies under the trash, so
            // the two are treated alike as deletions below.
            std::optional<QString> localSig;
            const QString localName = item ? text(item->value(QStringLiteral("name"))) : QString();
            if (item && !snap.underTrash(text(item->value(QStringLiteral("node_id")))))
                localSig = sigOf({kLoose, localName});
            const QString key = QStringLiteral("x:") + uid;
            const qint64 deleted = integer(row.value(QStringLiteral("deleted")));
            if (deleted == 0) {
                const std::optional<QString> remembered = ls.remembered(key);
                if (!localSig) {
                    // As with loose books, a file never recorded here is not reported as deleted.
                    if (!remembered) continue;
                    sql.exec(QStringLiteral("UPDATE kqz_files SET deleted = 1, updated_at = ? WHERE uid = ?"),
                             {now, uid});
                    ls.gone(key);
                    ++count;
                    continue;
                }
                if (!remembered) {
                    if (*localSig == fileSigOf(row)) ls.set(key, *localSig);
                    continue;
                }
                if (*localSig == *remembered) continue;
                sql.exec(QStringLiteral("UPDATE kqz_files SET name = ?, updated_at = ? WHERE uid = ?"),
                         {localName, now, uid});
                ls.set(key, *localSig);
                ++count;
            } else if (deleted == 1 && ls.raw(key) == kGone && localSig) {
                sql.exec(QStringLiteral("UPDATE kqz_files SET deleted = 0, name = ?, updated_at = ? WHERE uid = ?"),
                         {localName, now, uid});
                ls.set(key, *localSig);
                ++count;
            }
        }

        // Files in the trash that were never recorded here.
        for (const QString& uid : files.keys()) {
            const Row row = files.value(uid);
            if (integer(row.value(QStringLiteral("deleted"))) != 0 ||
                text(row.value(QStringLiteral("folder_uid"))) == kLoose || ls.has(QStringLiteral("x:") + uid))
                continue;
            const std::optional<QString> local = localOf(db, QStringLiteral("file"), uid);
            if (!local || filesLive.contains(*local)) continue;
            const std::optional<Row> item = nodeOfFile(*local);
            // Only a file actually found under the trash is marked. One with no library record is
            // left alone, since nothing shows that it was deleted on purpose here.
            if (!item || !snap.underTrash(text(item->value(QStringLiteral("node_id"))))) continue;
            sql.exec(QStringLiteral("UPDATE kqz_files SET deleted = 1, updated_at = ? WHERE uid = ?"), {now, uid});
            ls.gone(QStringLiteral("x:") + uid);
            ++count;
        }

        // Recorded files that left the live folders.
        for (const QString& key : ls.keys()) {
            if (!key.startsWith(QStringLiteral("x:")) || ls.raw(key) == kGone) continue;
            const QString uid = key.mid(2);
            // Files inserted earlier in this scan are absent from this map, which was read before
            // them, and so are passed over.
            if (!files.contains(uid)) continue;
            const Row row = files.value(uid);
            if (integer(row.value(QStringLiteral("deleted"))) != 0 ||
                text(row.value(QStringLiteral("folder_uid"))) == kLoose)
                continue;
            const std::optional<QString> local = localOf(db, QStringLiteral("file"), uid);
            // Here a lost local id does lead to a deletion, because the remembered key proves the
            // file was once present. A file moved to an unsynced folder ends the same way.
            if (local && filesLive.contains(*local)) continue;
            sql.exec(QStringLiteral("UPDATE kqz_files SET deleted = 1, updated_at = ? WHERE uid = ?"), {now, uid});
            ls.gone(key);
            ++count;
        }
    }

    if (firstScan) setMeta(db, QStringLiteral("lst_init"), QStringLiteral("1"));
    return count;
}

} // namespace zelvora
