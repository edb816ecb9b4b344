// The receiving half of the library bridge: the pass that brings this library in line with the
// synced rows of the other devices, its shared helpers and its two folder steps.

#include "services/sync/bridge/kqz_bridge_pass.h"

#include "services/sync/store/sync_store.h"
#include "util/debug_log.h"
#include "util/kill_point.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <mutex>
#include <utility>

namespace zelvora {

namespace {

using kqz::integer;
using kqz::kTrash;
using kqz::sigOf;
using kqz::text;

// Guards the set below, which _diag and _diagPrinted may use from different threads.
std::mutex passDiagMutex;
QSet<QString>& passDiagSeen() {
    static QSet<QString> seen;
    return seen;
}

// Diagnostics quote what peers sent: one line each, of bounded length.
QString diagLine(const QString& text) {
    QString line = text.left(400);
    for (QChar& c : line)
        if (c.category() == QChar::Other_Control) c = u'?';
    return line;
}

} // namespace

// Prints each distinct line once for the life of the process, so a bad row met again on every pass
// does not fill the output.
void KqzBridge::_diag(const QString& text) {
    const QString line = diagLine(text);
    {
        std::lock_guard lock(passDiagMutex);
        QSet<QString>& seen = passDiagSeen();
        // The set stops growing at 501 lines, and from then on new lines are dropped. The line is
        // recorded under the lock before it is printed, so two threads with the same text print it
        // once.
        if (seen.contains(line) || seen.size() > 500) return;
        seen.insert(line);
    }
    std::fputs(("[KQZDIAG] " + line + "\n").toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// Compares the shortened form, as _diag stores it: two texts that agree in their first 400
// characters count as the same. A line dropped by the limit gives false.
bool KqzBridge::_diagPrinted(const QString& text) {
    std::lock_guard lock(passDiagMutex);
    return passDiagSeen().contains(diagLine(text));
}

// Reads and clears the flag that reconcile raises when a pass put off imports, so each raising is
// reported to one caller.
bool KqzBridge::takeImportsDeferred() {
    const bool was = _importsDeferred;
    _importsDeferred = false;
    return was;
}

// Stores the local folder in which a received folder should stand; none or an empty id removes the
// choice. The folder is not checked here, since it may vanish later anyway: _placeOf checks it at
// each use.
void KqzBridge::setPlace(AppDatabase& db, const QString& uid, const std::optional<QString>& folderId) {
    install(db);
    if (folderId && !folderId->isEmpty())
        db.sql().exec(QStringLiteral("INSERT OR REPLACE INTO kqz_place (uid, node) VALUES (?, ?)"), {uid, *folderId});
    else
        db.sql().exec(QStringLiteral("DELETE FROM kqz_place WHERE uid = ?"), {uid});
}

// Gives the chosen place only while that folder exists and is outside the trash. The caller then
// falls back to the root, as for a folder with no place.
std::optional<QString> KqzBridge::_placeOf(AppDatabase& db, const QHash<QString, QString>& places,
                                           const QString& uid) {
    const auto it = places.constFind(uid);
    if (it == places.constEnd()) return std::nullopt;
    if (!db.sql().queryOne(QStringLiteral("SELECT 1 FROM library_nodes WHERE id = ?"), {*it})) return std::nullopt;
    if (_underTrash(db, *it)) return std::nullopt;
    return *it;
}

// Walks up the parents and is true for the trash folder itself as well as anything below it. A
// missing node, an empty parent or "root" ends the walk with false.
bool KqzBridge::_underTrash(AppDatabase& db, const QString& folderId) {
    QString current = folderId;
    for (int step = 0; step < 300; ++step) {
        if (current == kTrash) return true;
        const auto row = db.sql().queryOne(QStringLiteral("SELECT parent_id FROM library_nodes WHERE id = ?"), {current});
        if (!row) return false;
        const QString parent = text(row->value(QStringLiteral("parent_id")));
        if (parent.isEmpty() || parent == u"root") return false;
        current = parent;
    }
    return false; // a loop of parents
}

// Signature of a folder as it stands in this library: parent uid, Korean title, English title,
// laid out like rowSig in reconcileLiveFolders so the two compare directly. Gives none when the
// folder is missing, in the trash, or inside an unsynced folder that is not its chosen place.
std::optional<QString> KqzBridge::_folderLocalSig(AppDatabase& db, const QString& folderId) {
    const auto row = db.sql().queryOne(
        QStringLiteral("SELECT parent_id, title_ko, title_en FROM library_nodes WHERE id = ?"), {folderId});
    if (!row || _underTrash(db, folderId)) return std::nullopt;
    const QString parent = text(row->value(QStringLiteral("parent_id")));
    QString parentPart;
    if (!parent.isEmpty() && parent != u"root") {
        if (const auto parentUid = uidOf(db, QStringLiteral("folder"), parent)) {
            parentPart = *parentUid;
        } else {
            // A received folder may stand in the unsynced folder chosen as its place.
            const std::optional<QString> own = uidOf(db, QStringLiteral("folder"), folderId);
            // In the chosen place parentPart stays empty, as for a folder at the root. That equals
            // the empty parent_uid of the received row, so standing there does not look like a
            // local move.
            if (!own) return std::nullopt;
            const auto place = db.sql().queryOne(QStringLiteral("SELECT node FROM kqz_place WHERE uid = ?"), {*own});
            if (!place || text(place->value(QStringLiteral("node"))) != parent) return std::nullopt;
        }
    }
    return sigOf({parentPart, text(row->value(QStringLiteral("title_ko"))), text(row->value(QStringLiteral("title_en")))});
}

// Maps local id to uid for folders that are live in sync and also have a local signature, which
// leaves out those trashed here. _bookLocalSig uses it to tell which of a book's links count.
QHash<QString, QString> KqzBridge::_aliveFolders(AppDatabase& db) {
    QHash<QString, QString> out;
    const QList<QVariantMap> rows = db.sql().query(
        QStringLiteral("SELECT f.uid AS uid, i.local AS local FROM kqz_folders f JOIN kqz_ids i ON i.kind = 'folder' "
                       "AND i.uid = f.uid WHERE f.deleted = 0"));
    for (const QVariantMap& row : rows) {
        const QString local = text(row.value(QStringLiteral("local")));
        if (_folderLocalSig(db, local)) out.insert(local, text(row.value(QStringLiteral("uid"))));
    }
    return out;
}

// Signature of a book as it stands here, or none when the book is missing or linked in no live
// synced folder.
std::optional<QString> KqzBridge::_bookLocalSig(AppDatabase& db, qint64 bookId, const QHash<QString, QString>& alive,
                                                const QString& preferUid) {
    const auto book = db.sql().queryOne(QStringLiteral("SELECT title_ko, title_en FROM books WHERE id = ?"), {bookId});
    if (!book) return std::nullopt;
    QStringList uids;
    db.sql().forEach(QStringLiteral("SELECT node_id FROM library_book_links WHERE book_id = ?"), {bookId},
                     [&](const SqlCursor& c) {
                         const auto it = alive.constFind(c.text(0));
                         if (it != alive.constEnd()) uids.append(*it);
                     });
    if (uids.isEmpty()) return std::nullopt;
    // A book may be linked in several synced folders. If it is in A and B and preferUid is B, B is
    // used, so the extra link in A does not make the book look moved; otherwise the first link
    // read decides.
    const QString folder = uids.contains(preferUid) ? preferUid : uids.first();
    return sigOf({folder, text(book->value(QStringLiteral("title_ko"))), text(book->value(QStringLiteral("title_en")))});
}

namespace kqz {

std::optional<QString> receivedCopy(const QString& value, const QString& folder) {
    if (value.isEmpty() || folder.isEmpty() || value.startsWith(QStringLiteral("@@f:"))) return std::nullopt;
    const qsizetype cut = std::max(value.lastIndexOf(u'/'), value.lastIndexOf(u'\\'));
    if (cut <= 0) return std::nullopt;
    const QString name = value.mid(cut + 1);
    if (!syncSafeFileName(name)) return std::nullopt;
    QString dir = value.left(cut);
    dir.replace(u'\\', u'/');
    QString own = folder;
    own.replace(u'\\', u'/');
    // The folder is compared as text before the disk is touched, and the file is then looked up in
    // this device's own folder by name, not through the received path.
    if (QDir::cleanPath(dir) != QDir::cleanPath(own)) return std::nullopt;
    const QFileInfo file(QDir(own).filePath(name));
    if (!file.isFile()) return std::nullopt;
    const QString canonical = file.canonicalFilePath();
    const QString canonicalFolder = QFileInfo(own).canonicalFilePath();
    // Catches a link inside the folder that leads out of it. The added slash matters: without it
    // "/data/pkg2/a" would pass as lying in "/data/pkg".
    if (canonical.isEmpty() || canonicalFolder.isEmpty() || !canonical.startsWith(canonicalFolder + u'/'))
        return std::nullopt;
    return canonical;
}

bool acceptableText(const QString& value) {
    // The length is in UTF-16 units, so a character outside the basic plane counts as two. Empty
    // text is accepted; a tab or line break is not.
    if (value.size() > 1000) return false;
    for (const QChar c : value)
        if (c.category() == QChar::Other_Control) return false;
    return true;
}

namespace {

// True when putting `folder` under `parent` would close a loop of parents.
bool wouldLoop(Database& sql, const QString& folder, const QString& parent) {
    // Climbs from the new parent. Moving A under C while C is in B and B is in A reaches A on the
    // third look and gives true.
    QString current = parent;
    for (int step = 0; step < 300; ++step) {
        if (current == folder) return true;
        const auto row = sql.queryOne(QStringLiteral("SELECT parent_id FROM library_nodes WHERE id = ?"), {current});
        if (!row) return false;
        current = text(row->value(QStringLiteral("parent_id")));
        if (current.isEmpty() || current == u"root") return false;
    }
    // An end not found within 300 steps counts as a loop, so the move is refused.
    return true;
}

// An id that already exists is left as it is, titles and parent included.
void insertFolder(Database& sql, const QString& id, const QString& parent, const QString& ko, const QString& en,
                  qint64 order) {
    sql.exec(QStringLiteral("INSERT OR IGNORE INTO library_nodes (id, parent_id, title_ko, title_en, order_index, "
                            "kind) VALUES (?, ?, ?, ?, ?, 'library')"),
             {id, parent, ko, en, order});
}

} // namespace

// Brings received live folders into the library: each is tied to a fixed folder, adopted from a
// matching one, created, or updated. A folder changed here since the last remembered signature is
// left alone. Needs pass.ls and pass.places filled.
void reconcileLiveFolders(ReconcilePass& pass) {
    AppDatabase& db = *pass.db;
    Database& sql = pass.sql();
    RememberedState& ls = *pass.ls;
    QList<QVariantMap> pending = sql.query(QStringLiteral("SELECT * FROM kqz_folders WHERE deleted = 0 ORDER BY ord, uid"));
    QSet<QString> liveSet;
    for (const QVariantMap& row : pending)
        liveSet.insert(text(row.value(QStringLiteral("uid"))));

    // A child can only be placed once its parent has a local id, so rows are swept repeatedly. If
    // C is listed before its parent P, the first sweep creates P and the second places C. Two new
    // folders that name each other as parent are put off in every sweep; a sweep that handles
    // nothing ends the loop.
    bool handledAny = true;
    while (!pending.isEmpty() && handledAny) {
        handledAny = false;
        const QList<QVariantMap> sweep = std::exchange(pending, {});
        for (const QVariantMap& row : sweep) {
            const QString uid = text(row.value(QStringLiteral("uid")));
            const QString parentUid = text(row.value(QStringLiteral("parent_uid")));
            QString parent;
            if (parentUid.isEmpty()) {
                parent = pass.placeOf(uid).value_or(QStringLiteral("root"));
            } else if (const auto mapped = KqzBridge::localOf(db, QStringLiteral("folder"), parentUid)) {
                parent = *mapped;
            } else if (parentUid == uid) {
                KqzBridge::_diag(QStringLiteral("folder ") + uid + QStringLiteral(" is its own parent"));
                continue;
            } else if (liveSet.contains(parentUid)) {
                pending.append(row); // its parent is still to come
                continue;
            } else {
                parent = QStringLiteral("root");
            }
            // Set before the title check, so a refused row still counts as handled and is not
            // queued again. New children of such a folder keep waiting until the loop ends.
            handledAny = true;

            const QString ko = text(row.value(QStringLiteral("title_ko")));
            const QString en = text(row.value(QStringLiteral("title_en")));
            const qint64 ord = integer(row.value(QStringLiteral("ord")));
            if (!acceptableText(ko) || !acceptableText(en)) {
                KqzBridge::_diag(QStringLiteral("folder ") + uid + QStringLiteral(" has an unusable title"));
                continue;
            }
            // Uses the parent's uid, not its local id, because _folderLocalSig describes the
            // parent the same way.
            const QString rowSig = sigOf({parentUid, ko, en});
            const QString key = QStringLiteral("f:") + uid;
            const std::optional<QString> local = KqzBridge::localOf(db, QStringLiteral("folder"), uid);

            // These two uids stand for folders with fixed local ids: "f-library-inbox" without its
            // first two characters is "library-inbox". When that node exists it is tied to the
            // uid, with its own titles kept, instead of a second folder being made.
            if (!local && (uid == u"f-library-project" || uid == u"f-library-inbox")) {
                const QString fixed = uid.mid(2);
                if (sql.queryOne(QStringLiteral("SELECT 1 FROM library_nodes WHERE id = ?"), {fixed})) {
                    KqzBridge::ensureUid(db, QStringLiteral("folder"), fixed, uid);
                    ls.set(key, KqzBridge::_folderLocalSig(db, fixed).value_or(rowSig));
                    ++pass.count;
                    continue;
                }
            }

            if (!local) {
                // Looks for folders with the same titles and parent that have no uid yet. Exactly
                // one is adopted; with two or more there is no telling which is meant, so a new
                // folder is made, as with none.
                const QList<QVariantMap> twins = sql.query(
                    QStringLiteral("SELECT n.id AS id FROM library_nodes n WHERE n.title_ko = ? AND n.title_en = ? AND "
                                   "n.parent_id = ? AND NOT EXISTS (SELECT 1 FROM kqz_ids i WHERE i.kind = 'folder' "
                                   "AND i.local = n.id)"),
                    {ko, en, parent});
                QString id;
                if (twins.size() == 1) {
                    id = text(twins.first().value(QStringLiteral("id")));
                    KqzBridge::ensureUid(db, QStringLiteral("folder"), id, uid);
                } else {
                    id = QStringLiteral("kqz-") + uid;
                    qint64 order = ord;
                    // A top-level folder goes after its siblings rather than taking the sender's
                    // order. Orders from 9999 up are ignored: siblings at 0, 1 and 9999 give 2,
                    // and an empty parent gives -1 + 1 = 0.
                    if (parentUid.isEmpty())
                        order = sql.scalar(QStringLiteral("SELECT COALESCE(MAX(order_index), -1) AS m FROM "
                                                          "library_nodes WHERE parent_id = ? AND order_index < 9999"),
                                           {parent})
                                    .toLongLong() +
                                1;
                    insertFolder(sql, id, parent, ko, en, order);
                    // Killed here, the next pass adopts the folder as the one unmapped twin.
                    killPoint("kqz.folder.created");
                    if (!parentUid.isEmpty()) ls.set(QStringLiteral("fo:") + uid, QString::number(ord));
                    KqzBridge::ensureUid(db, QStringLiteral("folder"), id, uid);
                }
                // Read after ensureUid, because _folderLocalSig needs the folder's own uid to
                // recognise its chosen place. The received signature stands in when the folder
                // yields none.
                ls.set(key, KqzBridge::_folderLocalSig(db, id).value_or(rowSig));
                ++pass.count;
                continue;
            }

            const std::optional<QString> remembered = ls.remembered(key);
            const std::optional<QString> localSig = KqzBridge::_folderLocalSig(db, *local);
            // A missing local signature also differs from a remembered one, so a folder trashed or
            // removed here is not brought back. With nothing remembered, the received row is
            // applied.
            if (remembered && localSig != remembered) continue; // changed here: the local change wins
            const auto node = sql.queryOne(
                QStringLiteral("SELECT parent_id, title_ko, title_en, order_index FROM library_nodes WHERE id = ?"),
                {*local});
            // Reached only when nothing is remembered for the folder, since the check above skips
            // the other case. It is created again under the local id already mapped to the uid.
            if (!node) {
                insertFolder(sql, *local, parent, ko, en, ord);
                ls.set(key, rowSig);
                ++pass.count;
                continue;
            }
            const bool parentChanged = text(node->value(QStringLiteral("parent_id"))) != parent;
            if (parentChanged && wouldLoop(sql, *local, parent)) {
                KqzBridge::_diag(QStringLiteral("folder ") + uid + QStringLiteral(" would sit inside itself"));
                continue;
            }
            const qint64 localOrder = integer(node->value(QStringLiteral("order_index")));
            // Order is merged apart from the titles, and only for folders with a parent. With 3
            // remembered and 3 here, a received 5 is taken; if the user has moved it to 4 here, 4
            // stays. A folder that changes parent, or has no remembered order, takes the received
            // one.
            bool takeOrder = false;
            if (!parentUid.isEmpty()) {
                const std::optional<QString> rememberedOrder = ls.remembered(QStringLiteral("fo:") + uid);
                takeOrder = parentChanged || !rememberedOrder ||
                            (QString::number(ord) != *rememberedOrder && QString::number(localOrder) == *rememberedOrder);
            }
            const qint64 order = takeOrder ? ord : localOrder;
            const bool same = !parentChanged && text(node->value(QStringLiteral("title_ko"))) == ko &&
                              text(node->value(QStringLiteral("title_en"))) == en && order == localOrder;
            // Unchanged folders are not written or counted, but the signature below is stored
            // either way, so the next pass has something to compare with.
            if (!same) {
                sql.exec(QStringLiteral(
                             "UPDATE library_nodes SET parent_id = ?, title_ko = ?, title_en = ?, order_index = ? WHERE id = ?"),
                         {parent, ko, en, order, *local});
                ++pass.count;
            }
            ls.set(key, rowSig);
            if (takeOrder) ls.set(QStringLiteral("fo:") + uid, QString::number(ord));
        }
    }
}

// Moves folders that were removed in sync to the trash, together with what they hold; nothing is
// deleted from the library. The full set is gathered first because the second loop has to know
// whether a folder's parent is being removed too.
void reconcileRemovedFolders(ReconcilePass& pass) {
    AppDatabase& db = *pass.db;
    Database& sql = pass.sql();
    QStringList locals;
    QSet<QString> localSet;
    for (const QVariantMap& row : sql.query(QStringLiteral("SELECT uid FROM kqz_folders WHERE deleted = 2"))) {
        const QString uid = text(row.value(QStringLiteral("uid")));
        const std::optional<QString> local = KqzBridge::localOf(db, QStringLiteral("folder"), uid);
        if (!local) continue;
        if (!localSet.contains(*local)) {
            localSet.insert(*local);
            locals.append(*local);
        }
        pass.ls->gone(QStringLiteral("f:") + uid);
    }
    for (const QString& local : locals) {
        const auto row = sql.queryOne(QStringLiteral("SELECT parent_id FROM library_nodes WHERE id = ?"), {local});
        // Only the topmost removed folder moves. If P and its child C are both removed, P goes to
        // the trash and C stays inside it, which keeps the structure. A folder already under the
        // trash is not moved again or counted.
        if (!row || localSet.contains(text(row->value(QStringLiteral("parent_id")))) ||
            KqzBridge::_underTrash(db, local))
            continue;
        sql.exec(QStringLiteral("UPDATE library_nodes SET parent_id = 'library-trash' WHERE id = ?"), {local});
        ++pass.count;
    }
}

} // namespace kqz

// Runs one full pass and returns the number of changes its steps counted. Folders come first, so
// that the later steps find local folders for the uids that books and files name. An exception
// from a step ends the pass and reaches the awaiting caller.
QCoro::Task<int> KqzBridge::reconcile(std::shared_ptr<AppDatabase> db, NoteReader noteOf, PackageImporter importPkg,
                                      NoteWriter setNote, ReconcileOptions options) {
    kqz::ReconcilePass pass;
    // The pass lives in the coroutine's frame and holds the database and callbacks itself, so they
    // stay valid while the coroutine is suspended.
    pass.db = std::move(db);
    pass.noteOf = std::move(noteOf);
    pass.importPkg = std::move(importPkg);
    pass.setNote = std::move(setNote);
    pass.options = std::move(options);
    pass.watch.start();
    // Must be filled before the folder steps, which dereference it without a check.
    pass.ls.emplace(pass.sql());
    // If kqz_place cannot be read, the pass goes on with no chosen places, and top-level folders
    // are then placed at the root.
    try {
        pass.sql().forEach(QStringLiteral("SELECT uid, node FROM kqz_place"), {},
                           [&](const SqlCursor& c) { pass.places.insert(c.text(0), c.text(1)); });
    } catch (const SqlError&) {
        pass.places.clear();
    }

    kqz::reconcileLiveFolders(pass);
    kqz::reconcileRemovedFolders(pass);
    // Read after both folder steps so that folders mapped during this pass are included.
    pass.sql().forEach(QStringLiteral("SELECT local FROM kqz_ids WHERE kind = 'folder'"), {},
                       [&](const SqlCursor& c) { pass.syncedFolders.insert(c.text(0)); });
    kqz::reconcileRemovedBooks(pass);
    kqz::reconcileSharedLooseItems(pass);
    auto books = kqz::reconcileLiveBooks(pass);
    co_await books;
    kqz::reconcileFiles(pass);
    // Only raised here, never lowered, so a request from an earlier pass stays until
    // takeImportsDeferred is called. Set before the paragraph step, it survives a failure there.
    if (pass.deferred) _importsDeferred = true;
    auto paragraphs = kqz::reconcileParagraphs(pass);
    co_await paragraphs;
    co_return pass.count;
}

} // namespace zelvora
