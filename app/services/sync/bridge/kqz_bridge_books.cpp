// The book and file steps of the reconcile pass: removed books, items shared alone, live books with
// their package imports, and received files.

#include "services/sync/bridge/kqz_bridge_pass.h"

#include "repositories/library_tree_repository.h"
#include "services/shell/signal_wait.h"
#include "util/iso_time.h"
#include "util/kill_point.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <mutex>

namespace zelvora::kqz {

namespace {

// Keys of imports not to try again, and a serial per open database object for them.
std::mutex importMemoryMutex;
// Callers hold importMemoryMutex while they use the set. It lives as long as the process and is
// not stored, so a restart gives each noted package another try.
QSet<QString>& importGaveNoId() {
    static QSet<QString> keys;
    return keys;
}

// Numbers each open connection so that import failures noted for one database do not count for
// another. The weak pointers keep no connection open. Numbers are not reused: if connections 1 and
// 2 are closed, the next one becomes 3, even if it lands at an old address.
QString databaseToken(const std::shared_ptr<Database>& connection) {
    static QList<std::pair<std::weak_ptr<Database>, int>> known;
    static int serial = 0;
    std::lock_guard lock(importMemoryMutex);
    for (const auto& [weak, number] : known)
        if (weak.lock() == connection) return QString::number(number);
    known.erase(std::remove_if(known.begin(), known.end(), [](const auto& e) { return e.first.expired(); }),
                known.end());
    known.append({connection, ++serial});
    return QString::number(serial);
}

// A book without any link gives false, the same answer as a book that sits only in the trash.
bool anyLinkOutsideTrash(ReconcilePass& pass, qint64 bookId) {
    bool outside = false;
    const QList<QVariantMap> links =
        pass.sql().query(QStringLiteral("SELECT node_id FROM library_book_links WHERE book_id = ?"), {bookId});
    for (const QVariantMap& l : links)
        if (!KqzBridge::_underTrash(*pass.db, text(l.value(QStringLiteral("node_id"))))) outside = true;
    return outside;
}

// Book 12 with the prefix "kqz-mv-" gives "kqz-mv-12-" followed by the current time, so that a
// book moved repeatedly gets a fresh link id.
QString linkId(const char* prefix, qint64 bookId) {
    return QString::fromLatin1(prefix) + QString::number(bookId) + u'-' + QString::number(nowMicros());
}

// Inserts without looking for an existing link; callers first delete the old links or check that
// the book is not in the folder yet.
void linkInto(Database& sql, const QString& id, const QString& folder, qint64 bookId) {
    sql.exec(QStringLiteral("INSERT INTO library_book_links (id, node_id, book_id, order_index) VALUES (?, ?, ?, 0)"),
             {id, folder, bookId});
}

// Drops every link of the book, also those in folders that are not synced, so that the trash is
// the only place left holding it.
void moveToTrashLink(Database& sql, qint64 bookId) {
    sql.exec(QStringLiteral("DELETE FROM library_book_links WHERE book_id = ?"), {bookId});
    linkInto(sql, linkId("kqz-trash-", bookId), kTrash, bookId);
}

// Local ids are kept as text for all kinds of item, but book ids are numbers. Text that does not
// parse gives none instead of 0, which would otherwise pass for a book id.
std::optional<qint64> numberOf(const QString& local) {
    bool ok = false;
    const qint64 id = local.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return id;
}

// Accepts both separators, since the path may have been written on another platform: "a\b/c.pkg"
// gives "c.pkg". Without a separator the cut is -1 and the whole text is returned.
QString lastPart(const QString& path) {
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

// Keeps "no local state" apart from any real signature, so comparing it with a row signature is
// simply unequal.
std::optional<QString> joinedSig(const std::optional<QStringList>& parts) {
    if (!parts) return std::nullopt;
    return sigOf(*parts);
}

} // namespace

// Only links into synced folders go; a link the user made in a folder outside sync survives. With
// `keep` set, the link into that one folder is left alone too.
void unlinkFromSynced(ReconcilePass& pass, qint64 bookId, const std::optional<QString>& keep) {
    for (const QString& folder : std::as_const(pass.syncedFolders)) {
        if (keep && folder == *keep) continue;
        pass.sql().exec(QStringLiteral("DELETE FROM library_book_links WHERE book_id = ? AND node_id = ?"),
                        {bookId, folder});
    }
}

// Applies removals made elsewhere by moving books to the trash; no book row is deleted here. The
// gone mark it leaves lets later passes tell a fresh removal from a book the user has since put
// back, and lets reconcileLiveBooks restore the book if its row becomes live again.
void reconcileRemovedBooks(ReconcilePass& pass) {
    Database& sql = pass.sql();
    RememberedState& ls = *pass.ls;
    for (const QVariantMap& row : sql.query(QStringLiteral("SELECT uid, folder_uid FROM kqz_books WHERE deleted = 1"))) {
        const QString uid = text(row.value(QStringLiteral("uid")));
        const QString key = QStringLiteral("b:") + uid;
        const std::optional<QString> local = KqzBridge::localOf(*pass.db, QStringLiteral("book"), uid);
        const std::optional<qint64> bookId = local ? numberOf(*local) : std::nullopt;
        // Put back here after the removal: the user's choice stands.
        if (bookId && ls.raw(key) == kGone && anyLinkOutsideTrash(pass, *bookId)) continue;
        // Must come after the check above: marking first would make every fresh removal look like
        // one the user had already undone.
        if (local) ls.gone(key);
        if (!bookId) continue;
        // A loose book has no synced folder to be taken out of, so all of its links are replaced
        // by the trash link.
        if (text(row.value(QStringLiteral("folder_uid"))) == kLoose) {
            if (anyLinkOutsideTrash(pass, *bookId)) {
                moveToTrashLink(sql, *bookId);
                ++pass.count;
            }
            continue;
        }
        // The counts decide whether the trash is needed. A book in a synced folder and a private
        // one goes from 2 to 1 and stays in the private one; a book only in the synced folder goes
        // from 1 to 0 and gets a trash link. A book that had no link to begin with is left without
        // one.
        const QString countSql = QStringLiteral("SELECT COUNT(*) AS c FROM library_book_links WHERE book_id = ?");
        const qint64 before = sql.scalar(countSql, {*bookId}).toLongLong();
        unlinkFromSynced(pass, *bookId, std::nullopt);
        const qint64 after = sql.scalar(countSql, {*bookId}).toLongLong();
        if (after == 0 && before > 0) linkInto(sql, linkId("kqz-trash-", *bookId), kTrash, *bookId);
        if (after != before) ++pass.count;
    }
}

// Turns a book or file that was accepted as a share on its own into a loose item when its folder
// is not live or has no counterpart in this library. Otherwise the later steps would keep waiting
// for a folder that is not here. Run it before they read the rows.
void reconcileSharedLooseItems(ReconcilePass& pass) {
    Database& sql = pass.sql();
    if (!tableExists(sql, QStringLiteral("xid_shares"))) return;
    const QList<QVariantMap> shares = sql.query(QStringLiteral(
        "SELECT folder_uid AS k FROM xid_shares WHERE mine = 0 AND owner_state = 'offered' AND recv_state = 'accepted'"));
    for (const QVariantMap& share : shares) {
        const QString k = text(share.value(QStringLiteral("k")));
        // The table name is joined into the statement because it cannot be a bound parameter; it
        // comes only from this fixed list, while the uid is bound.
        for (const char* table : {"kqz_books", "kqz_files"}) {
            sql.exec(QStringLiteral("UPDATE ") + QLatin1StringView(table) +
                         QStringLiteral(" SET folder_uid = '~' WHERE uid = ? AND folder_uid <> '~' AND (folder_uid NOT "
                                        "IN (SELECT uid FROM kqz_folders WHERE deleted = 0) OR NOT EXISTS (SELECT 1 "
                                        "FROM kqz_ids i JOIN library_nodes n ON n.id = i.local WHERE i.kind = "
                                        "'folder' AND i.uid = ") +
                         QLatin1StringView(table) + QStringLiteral(".folder_uid))"),
                     {k});
        }
    }
}

// Compares three signatures per book: the synced row, the local state and the state remembered
// from the last agreement. If the remembered title is "A", the row says "B" and the library still
// has "A", the row is applied; if the library has "C", the user changed it here and it is kept.
// Books without a local counterpart are imported from their package.
QCoro::Task<> reconcileLiveBooks(ReconcilePass& pass) {
    // Read once for the whole step, which spares queries per row. It does not follow the database
    // by itself, so the code below enters mappings it drops and links it moves.
    LibrarySnap snap = LibrarySnap::load(pass.sql());
    // Newest rows come first, so the limited number of imports per pass goes to the most recently
    // changed books. Rows in folders with state 2 are left out altogether.
    const QList<QVariantMap> rows = pass.sql().query(QStringLiteral(
        "SELECT b.* FROM kqz_books b LEFT JOIN kqz_folders f ON f.uid = b.folder_uid WHERE b.deleted = 0 AND "
        "(f.uid IS NULL OR f.deleted <> 2) ORDER BY b.updated_at DESC, b.uid"));

    // One listing of the packages folder: plain files only, links not followed.
    QSet<QString> present;
    if (!pass.options.pkgDir.isEmpty()) {
        const QFileInfoList entries =
            QDir(pass.options.pkgDir).entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden | QDir::System);
        for (const QFileInfo& entry : entries)
            present.insert(entry.fileName());
    }

    // Built on first use, as a pass whose books need no comparison can do without it. The ordered
    // map serves the snapshot; the plain copy in pass.alive serves _bookLocalSig and
    // reconcileFiles.
    std::optional<InsertionOrderedMap<QString>> aliveOrdered;
    const auto alive = [&]() -> const InsertionOrderedMap<QString>& {
        if (!aliveOrdered) {
            aliveOrdered = snap.alive();
            QHash<QString, QString> plain;
            for (const QString& k : aliveOrdered->keys())
                plain.insert(k, aliveOrdered->value(k));
            pass.alive = plain;
        }
        return *aliveOrdered;
    };

    const QString token = databaseToken(pass.db->connection());
    int imports = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // Gives the event loop a turn after every 200 rows. `rows` is a list of its own, so the
        // walk goes on unaffected by what runs meanwhile.
        if (i > 0 && i % 200 == 0) {
            auto turn = sleepFor(std::chrono::milliseconds(0));
            co_await turn;
        }
        Database& sql = pass.sql();
        RememberedState& ls = *pass.ls;
        const QVariantMap& row = rows.at(i);
        const QString uid = text(row.value(QStringLiteral("uid")));
        const QString folderUid = text(row.value(QStringLiteral("folder_uid")));
        const QString ko = text(row.value(QStringLiteral("title_ko")));
        const QString en = text(row.value(QStringLiteral("title_en")));
        const bool loose = folderUid == kLoose;
        const QString key = QStringLiteral("b:") + uid;
        const QString rowSig = sigOf({folderUid, ko, en});
        if (!acceptableText(ko) || !acceptableText(en)) {
            KqzBridge::_diag(QStringLiteral("book ") + uid + QStringLiteral(" has an unusable title"));
            continue;
        }
        QString local = snap.bookLocal.value(uid);

        // Handles a live row whose book was removed here earlier, or whose mapping points to a
        // book that no longer exists and has no remembered state. A missing book that does have
        // remembered state, other than the gone mark, is not imported again: the checks on the
        // titles further down skip it.
        if (!local.isEmpty() && (ls.raw(key) == kGone || (!ls.has(key) && !snap.titles.contains(local)))) {
            if (!numberOf(local) || !snap.titles.contains(local)) {
                // Called for its clean-up of the deleted book's leftover rows. With the mapping
                // gone as well, `local` becomes empty and the row goes on to the import below like
                // a new book.
                KqzBridge::liveBookOf(*pass.db, uid);
                sql.exec(QStringLiteral("DELETE FROM kqz_ids WHERE kind = ? AND uid = ?"), {QStringLiteral("book"), uid});
                snap.bookLocal.remove(uid);
                local.clear();
            } else if (loose) {
                const QStringList links = snap.links.value(local);
                // Also true for a book without any link, which is then brought back too. A book
                // with a link outside the trash has already been restored by the user and goes on
                // to the title comparison.
                if (std::all_of(links.begin(), links.end(), [&](const QString& f) { return snap.underTrash(f); })) {
                    const QString dest = pass.placeOf(uid).value_or(QStringLiteral("library-inbox"));
                    const qint64 bookId = local.toLongLong();
                    sql.exec(QStringLiteral("DELETE FROM library_book_links WHERE book_id = ?"), {bookId});
                    linkInto(sql, linkId("kqz-back-", bookId), dest, bookId);
                    snap.links.insert(local, {dest});
                    ls.set(key, rowSig);
                    ++pass.count;
                    continue;
                }
            }
        }

        if (local.isEmpty()) {
            const QString pkg = text(row.value(QStringLiteral("pkg")));
            const std::optional<QString> copy = receivedCopy(pkg, pass.options.pkgDir);
            // A row can arrive before its package. Nothing is remembered for it, so a later pass
            // looks again.
            if (!copy || !present.contains(QFileInfo(*copy).fileName())) {
                KqzBridge::_diag(QStringLiteral("wait-pkg ") + uid + QStringLiteral(" path=") + pkg);
                continue;
            }
            // With the defaults, the ninth import is put off, as is any after the first once 8
            // seconds have passed on the pass's watch. The first import is exempt from the time
            // limit, so a slow pass still makes progress. The loop goes on, because the remaining
            // rows may need only a rename or a move.
            if (imports >= pass.options.maxImports ||
                (imports >= 1 && pass.watch.nsecsElapsed() / 1000 > pass.options.importBudget.count())) {
                pass.deferred = true;
                continue;
            }
            // The size is part of the key so that a replaced package at the same path is tried
            // again if its length differs.
            const QString failureKey =
                QStringList{token, uid, *copy, QString::number(QFileInfo(*copy).size())}.join(u'|');
            {
                std::lock_guard lock(importMemoryMutex);
                if (importGaveNoId().contains(failureKey)) {
                    KqzBridge::_diag(QStringLiteral("gave-no-id ") + uid);
                    continue;
                }
            }
            auto turn = sleepFor(std::chrono::milliseconds(0));
            co_await turn;
            // A loose book, or one whose folder is not here, goes to the place chosen for its
            // share, and to the inbox when none was chosen.
            std::optional<QString> dest = KqzBridge::localOf(*pass.db, QStringLiteral("folder"), folderUid);
            if (!dest) dest = pass.placeOf(uid);
            const QString into = dest.value_or(QStringLiteral("library-inbox"));
            if (imports >= 1) {
                auto gap = sleepFor(pass.options.importGap);
                co_await gap;
            }
            // The importer looks folders up in the tree repository, which has not seen what this
            // pass wrote with plain SQL yet.
            if (imports == 0 && pass.count > 0 && hasSessionDatabase() && sessionDatabase() == pass.db)
                LibraryTreeRepository::instance().reload();
            // Counted before the attempt, so failed imports use up the limit too.
            ++imports;
            std::optional<qint64> imported;
            QString failure;
            try {
                auto task = pass.importPkg(*copy, into);
                imported = co_await task;
            } catch (const std::exception& e) {
                failure = QString::fromUtf8(e.what());
                // An empty text stands for success below, so an exception without a message needs
                // a substitute.
                if (failure.isEmpty()) failure = QStringLiteral("error");
            }
            if (!failure.isEmpty()) {
                KqzBridge::_diag(QStringLiteral("import ") + uid + QStringLiteral(" failed: ") + failure);
                {
                    std::lock_guard lock(importMemoryMutex);
                    importGaveNoId().insert(failureKey);
                }
                // Only the checked copy inside the packages folder is ever deleted.
                QFile::remove(*copy);
                // The missing-file note is an extra: if it cannot be written, the pass still goes
                // on with the next book.
                try {
                    pass.sql().exec(QStringLiteral("INSERT OR IGNORE INTO sync_files_missing (kind, name) VALUES (?, ?)"),
                                    {QStringLiteral("kqz_pkgs"), lastPart(pkg)});
                } catch (const std::exception&) {
                }
                continue;
            }
            KqzBridge::_diag(QStringLiteral("import ") + uid + QStringLiteral(" \u2192 book ") +
                             (imported ? QString::number(*imported) : QStringLiteral("null")) + QStringLiteral(" into ") +
                             into);
            // Success is judged by the uid now being mapped to a book, not by the importer's
            // return value, since without the mapping the next pass would import the book again.
            const std::optional<QString> mapped = KqzBridge::localOf(*pass.db, QStringLiteral("book"), uid);
            const std::optional<qint64> bookId = mapped ? numberOf(*mapped) : std::nullopt;
            if (bookId) {
                // Remembers what the import really produced. If the package holds title "A" and
                // the row already says "B", "A" is remembered, so the next pass sees an untouched
                // book and applies "B". Remembering the row at once would make "A" look like a
                // local edit.
                std::optional<QString> sig;
                if (loose) {
                    const auto titles = pass.sql().queryOne(
                        QStringLiteral("SELECT title_ko, title_en FROM books WHERE id = ?"), {*bookId});
                    if (titles && anyLinkOutsideTrash(pass, *bookId))
                        sig = sigOf({kLoose, text(titles->value(QStringLiteral("title_ko"))),
                                     text(titles->value(QStringLiteral("title_en")))});
                } else {
                    // Called for its side effect: it fills pass.alive, which the next line
                    // dereferences.
                    alive();
                    sig = KqzBridge::_bookLocalSig(*pass.db, *bookId, *pass.alive, folderUid);
                }
                pass.ls->set(key, sig.value_or(rowSig));
                if (imported) ++pass.count;
            } else {
                // Unlike after an exception, the package stays on disk; only the key keeps it from
                // being imported over and over.
                KqzBridge::_diag(QStringLiteral("import ") + uid + QStringLiteral(" gave no id"));
                std::lock_guard lock(importMemoryMutex);
                importGaveNoId().insert(failureKey);
            }
            continue;
        }

        if (!loose) {
            const std::optional<qint64> bookId = numberOf(local);
            if (!bookId || !snap.folderLocal.contains(folderUid)) {
                KqzBridge::_diag(QStringLiteral("have ") + uid + QStringLiteral(" bid=") +
                                 (bookId ? local : QStringLiteral("null")) + QStringLiteral(" folder ") + folderUid +
                                 QStringLiteral(" not here"));
                continue;
            }
            if (!snap.titles.contains(local)) continue;
            const std::optional<QString> remembered = ls.remembered(key);
            const std::optional<QString> localSig = joinedSig(snap.bookSig(local, alive(), folderUid));
            if (localSig == rowSig) {
                // Both sides already agree, so only the memory is brought up to date, and only
                // when it differs, to avoid a needless write.
                if (ls.raw(key) != rowSig) ls.set(key, rowSig);
                continue;
            }
            const QStringList links = snap.links.value(local);
            const bool noneInTrash =
                std::none_of(links.begin(), links.end(), [&](const QString& f) { return snap.underTrash(f); });
            // The first half keeps local edits from being overwritten. The second concerns a book
            // without a signature in the synced folders: it is moved in if it carries the gone
            // mark, meaning its row is live again, or if none of its links is in the trash. A book
            // the user threw away thus stays there.
            if ((!remembered || localSig == remembered) && (localSig || ls.raw(key) == kGone || noneInTrash)) {
                const QString folder = snap.folderLocal.value(folderUid);
                // A mere rename finds the link in place and leaves the links untouched. For a
                // move, the old synced folder and the trash are cleared first, while links in
                // private folders remain.
                if (!sql.queryOne(QStringLiteral("SELECT 1 FROM library_book_links WHERE book_id = ? AND node_id = ?"),
                                  {*bookId, folder})) {
                    unlinkFromSynced(pass, *bookId, folder);
                    sql.exec(QStringLiteral("DELETE FROM library_book_links WHERE book_id = ? AND node_id = 'library-trash'"),
                             {*bookId});
                    linkInto(sql, linkId("kqz-mv-", *bookId), folder, *bookId);
                }
                sql.exec(QStringLiteral(
                             "UPDATE books SET title_ko = ?, title_en = ? WHERE id = ? AND (title_ko <> ? OR title_en <> ?)"),
                         {ko, en, *bookId, ko, en});
                ++pass.count;
                ls.set(key, rowSig);
                snap.links.insert(local, {folder});
            }
            continue;
        }

        if (!snap.titles.contains(local)) continue;
        const std::optional<QString> remembered = ls.remembered(key);
        const std::optional<QString> localSig = joinedSig(snap.looseSig(local));
        if (localSig == rowSig) {
            if (ls.raw(key) != rowSig) ls.set(key, rowSig);
            continue;
        }
        // Only titles are applied, as where a loose book is filed is each library's own matter.
        // Without a local signature nothing is written.
        if (localSig && (!remembered || localSig == remembered)) {
            sql.exec(QStringLiteral("UPDATE books SET title_ko = ?, title_en = ? WHERE id = ?"), {ko, en, local.toLongLong()});
            ++pass.count;
            ls.set(key, rowSig);
        }
    }
    // Leaves pass.alive filled even when no row asked for it.
    if (!aliveOrdered) alive();
}

// Follows the same three-way comparison as the books, but a file has a single node instead of
// links, and placing one needs no import: the library row points straight at the received copy.
// The step runs without yielding.
void reconcileFiles(ReconcilePass& pass) {
    Database& sql = pass.sql();
    if (!tableExists(sql, QStringLiteral("library_files"))) return;
    RememberedState& ls = *pass.ls;
    if (!pass.alive) pass.alive = KqzBridge::_aliveFolders(*pass.db);
    const QHash<QString, QString>& alive = *pass.alive;
    // A loose file, or one whose folder row is unknown, has no joined folder, and COALESCE turns
    // its state into 0.
    const QList<QVariantMap> rows = sql.query(
        QStringLiteral("SELECT x.*, COALESCE(f.deleted, 0) AS folder_deleted FROM kqz_files x LEFT JOIN kqz_folders f "
                       "ON f.uid = x.folder_uid ORDER BY x.uid"));
    // Does nothing while the copy has not arrived, so a later pass tries again. The row id is
    // derived from the uid and the insert ignores duplicates: if the process stops before the uid
    // is mapped, the next pass meets the same row and completes the mapping instead of adding a
    // second file.
    const auto placeNew = [&](const QVariantMap& row, const QString& uid, const QString& node, const QString& sig) {
        const std::optional<QString> copy = receivedCopy(text(row.value(QStringLiteral("file"))), pass.options.filesDir);
        if (!copy) return;
        sql.exec(QStringLiteral("INSERT OR IGNORE INTO library_files (id, node_id, path, name, bytes, order_index, "
                                "created_at) VALUES (?, ?, ?, ?, ?, 0, CURRENT_TIMESTAMP)"),
                 {QStringLiteral("kqzf-") + uid, node, *copy, text(row.value(QStringLiteral("name"))),
                  QFileInfo(*copy).size()});
        killPoint("kqz.file.placed");
        KqzBridge::ensureUid(*pass.db, QStringLiteral("file"), QStringLiteral("kqzf-") + uid, uid);
        ls.set(QStringLiteral("x:") + uid, sig);
        ++pass.count;
    };

    for (const QVariantMap& row : rows) {
        const QString uid = text(row.value(QStringLiteral("uid")));
        const QString folderUid = text(row.value(QStringLiteral("folder_uid")));
        const QString name = text(row.value(QStringLiteral("name")));
        const qint64 deleted = integer(row.value(QStringLiteral("deleted")));
        const QString key = QStringLiteral("x:") + uid;
        const QString rowSig = sigOf({folderUid, name});
        if (deleted == 3) continue;
        if (deleted != 0 && deleted != 1) {
            KqzBridge::_diag(QStringLiteral("file ") + uid + QStringLiteral(" has an unknown state"));
            continue;
        }
        std::optional<QString> local = KqzBridge::localOf(*pass.db, QStringLiteral("file"), uid);
        std::optional<QVariantMap> item;
        if (local)
            item = sql.queryOne(QStringLiteral("SELECT node_id, name FROM library_files WHERE id = ?"), {*local});
        const QString itemNode = item ? text(item->value(QStringLiteral("node_id"))) : QString();

        // Comes before the folder and name checks, so a removal is carried out even if the row's
        // folder has state 2 or its name is unusable.
        if (deleted == 1) {
            if (local) ls.gone(key);
            if (item && !KqzBridge::_underTrash(*pass.db, itemNode)) {
                sql.exec(QStringLiteral("UPDATE library_files SET node_id = 'library-trash' WHERE id = ?"), {*local});
                ++pass.count;
            }
            continue;
        }
        if (integer(row.value(QStringLiteral("folder_deleted"))) == 2) continue;
        if (!acceptableText(name) || name.trimmed().isEmpty()) {
            KqzBridge::_diag(QStringLiteral("file ") + uid + QStringLiteral(" has an unusable name"));
            continue;
        }

        if (folderUid == kLoose) {
            // The row is live again after a removal. If the library row still exists, it leaves
            // the trash for its chosen place or the inbox; otherwise the stale mapping is dropped
            // and the file is placed as new below.
            if (local && ls.raw(key) == kGone) {
                if (item) {
                    sql.exec(QStringLiteral("UPDATE library_files SET node_id = ? WHERE id = ?"),
                             {pass.placeOf(uid).value_or(QStringLiteral("library-inbox")), *local});
                    ls.set(key, rowSig);
                    ++pass.count;
                    continue;
                }
                sql.exec(QStringLiteral("DELETE FROM kqz_ids WHERE kind = ? AND uid = ?"), {QStringLiteral("file"), uid});
                local.reset();
            }
            if (local) {
                // Mapped but without a library row and without the gone mark: the file was deleted
                // here and is not brought back.
                if (!item) continue;
                std::optional<QString> localSig;
                if (!KqzBridge::_underTrash(*pass.db, itemNode))
                    localSig = sigOf({kLoose, text(item->value(QStringLiteral("name")))});
                const std::optional<QString> remembered = ls.remembered(key);
                if (localSig == rowSig) {
                    if (ls.raw(key) != rowSig) ls.set(key, rowSig);
                    continue;
                }
                // No signature means the file is in the trash, where it is left; a name that
                // differs from the remembered one is the user's own and is kept.
                if (!localSig || (remembered && localSig != remembered)) continue;
                sql.exec(QStringLiteral("UPDATE library_files SET name = ? WHERE id = ?"), {name, *local});
                ++pass.count;
                ls.set(key, rowSig);
                continue;
            }
            placeNew(row, uid, pass.placeOf(uid).value_or(QStringLiteral("library-inbox")), rowSig);
            continue;
        }

        const std::optional<QString> folder = KqzBridge::localOf(*pass.db, QStringLiteral("folder"), folderUid);
        if (!folder) continue; // waits for its folder
        if (!local) {
            placeNew(row, uid, *folder, rowSig);
            continue;
        }
        if (!item) continue;
        std::optional<QString> localSig;
        // `alive` gives the folder uid for a local node, so a file lying outside the live synced
        // folders has no signature.
        if (const auto it = alive.constFind(itemNode); it != alive.constEnd())
            localSig = sigOf({*it, text(item->value(QStringLiteral("name")))});
        const std::optional<QString> remembered = ls.remembered(key);
        if (remembered && localSig != remembered) continue;
        // With nothing remembered, the trash still counts as the user's decision, unless the gone
        // mark shows that a removal from elsewhere put the file there.
        if (!localSig && ls.raw(key) != kGone && KqzBridge::_underTrash(*pass.db, itemNode)) continue;
        if (itemNode == *folder && text(item->value(QStringLiteral("name"))) == name) {
            ls.set(key, rowSig);
            continue;
        }
        sql.exec(QStringLiteral("UPDATE library_files SET node_id = ?, name = ? WHERE id = ?"), {*folder, name, *local});
        ls.set(key, rowSig);
        ++pass.count;
    }
}

} // namespace zelvora::kqz
