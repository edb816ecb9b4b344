/*
 * Exercises trashing and restoring books, files and folders. Trashing records the source folder in
 * trash_origin; restoring looks there first, then in the kqz_ sync tables, and finally falls back
 * to the inbox for books and files or the root for folders. The result pairs the number of items
 * that got their place back with the number that took the fallback. Helpers write link and sync
 * rows straight to the database, so library rows made that way need a reload before the repository
 * sees them, while sync rows are used without one.
 */
#include "library_ops_fixture.h"
#include <QDir>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// Provides three sibling folders under the root plus helpers that fake the state a sync leaves
// behind. The sync tables are not made in SetUp, because several tests depend on their absence.
class Trash : public LibraryOps {
  protected:
    void SetUp() override {
        LibraryOps::SetUp();
        a = folder(Repo::rootId, QStringLiteral("a"));
        b = folder(Repo::rootId, QStringLiteral("b"));
        c = folder(Repo::rootId, QStringLiteral("c"));
    }
    // The sync-id tables as the library sync bridge keeps them (only the columns read here).
    void makeSyncTables() {
        // A test must call this before syncId or syncPlace, unless it creates its own variant of
        // the tables.
        sql().execScript(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS kqz_ids (kind TEXT NOT NULL, local TEXT NOT NULL, uid TEXT NOT NULL, "
            "PRIMARY KEY (kind, local));"
            "CREATE TABLE IF NOT EXISTS kqz_books (uid TEXT PRIMARY KEY, folder_uid TEXT NOT NULL DEFAULT '');"
            "CREATE TABLE IF NOT EXISTS kqz_files (uid TEXT PRIMARY KEY, folder_uid TEXT NOT NULL DEFAULT '');"
            "CREATE TABLE IF NOT EXISTS kqz_folders (uid TEXT PRIMARY KEY, parent_uid TEXT NOT NULL DEFAULT '')"));
    }
    void syncId(const QString& kind, const QString& local, const QString& uid) {
        // Ties a local id to its sync uid. The pair of kind and local is the primary key, so a
        // second call for the same pair fails.
        sql().exec(QStringLiteral("INSERT INTO kqz_ids (kind, local, uid) VALUES (?, ?, ?)"), {kind, local, uid});
    }
    // Says on the sync tables that the item of `kind` with `uid` lies in the local folder `folderId`.
    void syncPlace(const QString& kind, const QString& uid, const QString& folderId) {
        // The folder's uid is derived from its local id, so placing several items in one folder
        // gives the same uid each time.
        const QString folderUid = QStringLiteral("u-") + folderId;
        // OR IGNORE lets a second item be placed in the same folder. It would also keep a
        // different uid registered earlier for that folder, and the placement would then name a
        // uid that maps to nothing.
        sql().exec(QStringLiteral("INSERT OR IGNORE INTO kqz_ids (kind, local, uid) VALUES ('folder', ?, ?)"),
                   {folderId, folderUid});
        // Books and files store their place as folder_uid, folders as parent_uid; any kind other
        // than book or file is written as a folder.
        if (kind == QLatin1String("book"))
            sql().exec(QStringLiteral("INSERT INTO kqz_books (uid, folder_uid) VALUES (?, ?)"), {uid, folderUid});
        else if (kind == QLatin1String("file"))
            sql().exec(QStringLiteral("INSERT INTO kqz_files (uid, folder_uid) VALUES (?, ?)"), {uid, folderUid});
        else
            sql().exec(QStringLiteral("INSERT INTO kqz_folders (uid, parent_uid) VALUES (?, ?)"), {uid, folderUid});
    }
    // A placement put straight into the trash, as a sync from another device leaves it: no memory here.
    void linkRow(const QString& id, const QString& nodeId, qint64 bookId, qint64 order) {
        sql().exec(QStringLiteral("INSERT INTO library_book_links (id, node_id, book_id, order_index) VALUES "
                                  "(?, ?, ?, ?)"),
                   {id, nodeId, bookId, order});
    }
    QString a, b, c;
};

TEST_F(Trash, TrashingABookKeepsOnePlacementAndRestoreReturnsItToTheFirstFolder) {
    const qint64 book = addBook(QStringLiteral("book"));
    const qint64 resident = addBook(QStringLiteral("resident"));
    repo().linkBookToNode(resident, Repo::trashId);
    // Loading order is order_index first: b's placement comes first although it was made last.
    linkRow(QStringLiteral("lc"), c, book, 2);
    // Rows go in as c, a, b while their order_index values run 2, 1, 0, so insertion order and
    // loading order disagree on which placement is first.
    linkRow(QStringLiteral("la"), a, book, 1);
    linkRow(QStringLiteral("lb"), b, book, 0);
    repo().reload();

    repo().trashAllLinksForBook(book);
    EXPECT_EQ(foldersOf(book), QStringList{Repo::trashId});
    const LibraryBookLink trashed = *std::find_if(repo().bookLinks().cbegin(), repo().bookLinks().cend(),
                                                  [&](const LibraryBookLink& l) { return l.bookId == book; });
    // The surviving placement is the existing row moved into the trash, not a new one, so it keeps
    // its id.
    EXPECT_EQ(trashed.id, QStringLiteral("lb"));
    EXPECT_EQ(trashed.orderIndex, 1) << "after the one placement already in the trash";
    EXPECT_EQ(originRow(QStringLiteral("book"), QString::number(book)), b);

    const TrashRestoreCounts counts = repo().restoreFromTrash(QList<qint64>{book});
    // One item went back to its place and none needed a fallback.
    EXPECT_EQ(counts, (TrashRestoreCounts{1, 0}));
    EXPECT_EQ(foldersOf(book), QStringList{b}) << "the other placements do not come back";
    // A restore also clears the remembered origin, so a later trashing starts afresh.
    EXPECT_FALSE(originRow(QStringLiteral("book"), QString::number(book)));
    EXPECT_EQ(foldersOf(resident), QStringList{Repo::trashId}) << "only the chosen book";
}

TEST_F(Trash, TrashingABookAlreadyInTheTrashDeletesItsOtherPlacements) {
    const qint64 book = addBook(QStringLiteral("book"));
    linkRow(QStringLiteral("lt"), Repo::trashId, book, 0);
    linkRow(QStringLiteral("la"), a, book, 0);
    linkRow(QStringLiteral("lb"), b, book, 1);
    repo().reload();
    repo().trashAllLinksForBook(book);
    ASSERT_EQ(foldersOf(book), QStringList{Repo::trashId});
    // The placement already in the trash is the one kept. The origin still comes from the first of
    // the others: a has index 0 and b has index 1.
    EXPECT_EQ(linkOf(book, Repo::trashId), QStringLiteral("lt"));
    EXPECT_EQ(originRow(QStringLiteral("book"), QString::number(book)), a);
}

TEST_F(Trash, RestoredBookGoesToTheInboxWhenItsFolderIsGone) {
    const qint64 book = addBook(QStringLiteral("book"));
    const qint64 keeper = addBook(QStringLiteral("keeper"));
    repo().linkBookToNode(book, a);
    repo().linkBookToNode(keeper, a);
    repo().trashAllLinksForBook(book);
    // The origin row still names a after this, but the folder no longer exists, so the restore
    // must not use it.
    repo().deleteFolder(a);
    ASSERT_TRUE(bookExists(book)) << "its placement in the trash keeps the book";

    // With no sync tables to ask, the book takes the inbox and is counted in the second number.
    EXPECT_EQ(repo().restoreFromTrash(), (TrashRestoreCounts{0, 1}));
    EXPECT_EQ(foldersOf(book), QStringList{Repo::inboxId});
}

TEST_F(Trash, AGoneOriginIsLookedUpAgainThroughTheSyncTables) {
    // The remembered folder was replaced (a sync brought it back under another local id).
    const qint64 book = addBook(QStringLiteral("book"));
    const qint64 keeper = addBook(QStringLiteral("keeper"));
    repo().linkBookToNode(book, a);
    repo().linkBookToNode(keeper, a);
    repo().trashAllLinksForBook(book);
    const auto item = repo().addFileToNode(a, source(QStringLiteral("f.txt")));
    ASSERT_TRUE(item);
    repo().moveFileToNode(item->id, Repo::trashId);
    repo().deleteFolder(a);
    // It has a new id, another parent and another title, so nothing but the sync tables links it
    // to the deleted folder.
    const QString replacement = folder(b, QStringLiteral("a again"));
    makeSyncTables();
    syncId(QStringLiteral("book"), QString::number(book), QStringLiteral("u-book"));
    syncPlace(QStringLiteral("book"), QStringLiteral("u-book"), replacement);
    syncId(QStringLiteral("file"), item->id, QStringLiteral("u-file"));
    syncPlace(QStringLiteral("file"), QStringLiteral("u-file"), replacement);

    // An origin found through the sync tables counts as a proper return, not as a fallback.
    EXPECT_EQ(repo().restoreFromTrash(), (TrashRestoreCounts{2, 0}));
    EXPECT_EQ(foldersOf(book), QStringList{replacement});
    EXPECT_EQ(repo().fileById(item->id)->nodeId, replacement);
}

TEST_F(Trash, RestoringIntoAFolderThatAlreadyHoldsTheBookDropsTheTrashPlacement) {
    const qint64 book = addBook(QStringLiteral("book"));
    repo().linkBookToNode(book, a);
    repo().moveBookLink(linkOf(book, a), Repo::trashId);
    // The placement in the trash does not block a new link to a, so the book is now in both places
    // and its origin already holds it.
    repo().linkBookToNode(book, a);
    // Moving the trash placement back would put the book in a twice. It is dropped instead, and
    // the book still counts as restored.
    EXPECT_EQ(repo().restoreFromTrash(QList<qint64>{book}), (TrashRestoreCounts{1, 0}));
    EXPECT_EQ(foldersOf(book), QStringList{a});
}

TEST_F(Trash, RestoreFollowsTheOriginFolderWhereverItWentAndWhateverItIsCalled) {
    const qint64 book = addBook(QStringLiteral("book"));
    repo().linkBookToNode(book, c);
    repo().trashAllLinksForBook(book);
    const auto item = repo().addFileToNode(c, source(QStringLiteral("f.txt")));
    ASSERT_TRUE(item);
    repo().moveFileToNode(item->id, Repo::trashId);
    const QString child = folder(c, QStringLiteral("child"));
    ASSERT_TRUE(repo().moveFolder(child, Repo::trashId));
    // The origin moves under another folder and gets a new name.
    ASSERT_TRUE(repo().moveFolder(c, a));
    repo().updateFolder(c, 0xFF00FF00, QStringLiteral("Renamed"), QStringLiteral("새 이름"));

    EXPECT_EQ(repo().restoreFromTrash(), (TrashRestoreCounts{3, 0}));
    EXPECT_EQ(foldersOf(book), QStringList{c});
    EXPECT_EQ(repo().fileById(item->id)->nodeId, c);
    EXPECT_EQ(repo().nodeById(child)->parentId, c);
    EXPECT_EQ(repo().nodeById(c)->parentId, a);
    // Each of the three restored items has had its origin row removed.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM trash_origin")), 0);
}

TEST_F(Trash, AnOriginInTheTrashAsksTheSyncTablesThenFallsBackToTheRoot) {
    const QString parent = folder(a, QStringLiteral("parent"));
    const QString kid = folder(parent, QStringLiteral("kid"));
    const QString other = folder(a, QStringLiteral("other"));
    const QString otherKid = folder(other, QStringLiteral("otherKid"));
    // The kid is trashed before its parent, so it lies directly in the trash with an origin that
    // is then trashed too. In the other order it would simply travel inside the parent.
    ASSERT_TRUE(repo().moveFolder(kid, Repo::trashId));
    ASSERT_TRUE(repo().moveFolder(parent, Repo::trashId));
    ASSERT_TRUE(repo().moveFolder(otherKid, Repo::trashId));
    ASSERT_TRUE(repo().moveFolder(other, Repo::trashId));
    makeSyncTables();
    // The sync tables know a live folder for one of them.
    syncId(QStringLiteral("folder"), otherKid, QStringLiteral("u-otherKid"));
    // Only otherKid gets a sync answer; kid has none and must take the fallback.
    syncPlace(QStringLiteral("folder"), QStringLiteral("u-otherKid"), b);

    // Once one kind is named, a kind left as nullopt is not touched, and an empty list selects
    // nothing.
    const TrashRestoreCounts counts =
        repo().restoreFromTrash(QList<qint64>{}, std::nullopt, QList<QString>{kid, otherKid});
    // otherKid reaches b through the sync tables and fills the first count; kid goes to the root
    // and fills the second.
    EXPECT_EQ(counts, (TrashRestoreCounts{1, 1}));
    EXPECT_EQ(repo().nodeById(kid)->parentId, Repo::rootId);
    EXPECT_EQ(repo().nodeById(otherKid)->parentId, b);
    EXPECT_EQ(repo().nodeById(parent)->parentId, Repo::trashId) << "only the folders asked for";
    EXPECT_EQ(repo().nodeById(other)->parentId, Repo::trashId);
}

TEST_F(Trash, RestoreAllTakesDirectChildrenBooksAndFilesButNotNestedFolders) {
    const QString outer = folder(a, QStringLiteral("outer"));
    const QString inner = folder(outer, QStringLiteral("inner"));
    ASSERT_TRUE(repo().moveFolder(outer, Repo::trashId));
    const qint64 book = addBook(QStringLiteral("book"));
    repo().linkBookToNode(book, b);
    repo().trashAllLinksForBook(book);
    const auto item = repo().addFileToNode(c, source(QStringLiteral("f.txt")));
    ASSERT_TRUE(item);
    repo().moveFileToNode(item->id, Repo::trashId);
    // The nested folder cannot be restored by itself while its parent is in the trash.
    EXPECT_EQ(repo().restoreFromTrash(QList<qint64>{}, std::nullopt, QList<QString>{inner}),
              (TrashRestoreCounts{0, 0}));

    // The three are outer, the book and the file. The inner folder comes back inside outer and is
    // not counted.
    EXPECT_EQ(repo().restoreFromTrash(), (TrashRestoreCounts{3, 0}));
    EXPECT_EQ(repo().nodeById(outer)->parentId, a);
    EXPECT_EQ(repo().nodeById(inner)->parentId, outer);
    EXPECT_EQ(foldersOf(book), QStringList{b});
    EXPECT_EQ(repo().fileById(item->id)->nodeId, c);
    EXPECT_TRUE(repo().childrenOf(Repo::trashId).isEmpty());
    EXPECT_TRUE(repo().linksOf(Repo::trashId).isEmpty());
}

TEST_F(Trash, GivenBooksLeaveFilesAndFoldersAlone) {
    const QString f = folder(a, QStringLiteral("f"));
    ASSERT_TRUE(repo().moveFolder(f, Repo::trashId));
    const auto item = repo().addFileToNode(c, source(QStringLiteral("f.txt")));
    repo().moveFileToNode(item->id, Repo::trashId);
    // An empty book list is a real choice of no books. It differs from passing no argument, which
    // restores everything.
    EXPECT_EQ(repo().restoreFromTrash(QList<qint64>{}), (TrashRestoreCounts{0, 0}));
    EXPECT_EQ(repo().nodeById(f)->parentId, Repo::trashId);
    EXPECT_EQ(repo().fileById(item->id)->nodeId, Repo::trashId);
}

TEST_F(Trash, ItemsTrashedOnAnotherDeviceComeBackThroughTheSyncTables) {
    // Rows as a sync leaves them: in the trash, with no trash_origin table at all.
    const qint64 book = addBook(QStringLiteral("book"));
    linkRow(QStringLiteral("lt"), Repo::trashId, book, 0);
    insertFileRow(QStringLiteral("file-peer"), Repo::trashId, QDir(store()).filePath(QStringLiteral("peer.txt")));
    sql().exec(QStringLiteral("INSERT INTO library_nodes (id, parent_id, title_ko, title_en) VALUES "
                              "('node-peer', 'library-trash', 'peer', 'peer')"));
    // The link, file and node rows were all written behind the repository's back and must be
    // loaded before a restore can find them.
    repo().reload();
    // Checked here so that the origins found below can only have come from the sync tables.
    ASSERT_FALSE(sql().tableExists(QStringLiteral("trash_origin")));
    makeSyncTables();
    syncId(QStringLiteral("book"), QString::number(book), QStringLiteral("u-book"));
    syncPlace(QStringLiteral("book"), QStringLiteral("u-book"), a);
    syncId(QStringLiteral("file"), QStringLiteral("file-peer"), QStringLiteral("u-file"));
    syncPlace(QStringLiteral("file"), QStringLiteral("u-file"), b);
    syncId(QStringLiteral("folder"), QStringLiteral("node-peer"), QStringLiteral("u-node"));
    syncPlace(QStringLiteral("folder"), QStringLiteral("u-node"), c);

    // The lookup can be asked on its own, before any restore, and it already uses the sync answer.
    EXPECT_EQ(repo().trashOriginOf(QStringLiteral("book"), QString::number(book)), a);
    EXPECT_EQ(repo().restoreFromTrash(), (TrashRestoreCounts{3, 0}));
    EXPECT_EQ(foldersOf(book), QStringList{a});
    EXPECT_EQ(repo().fileById(QStringLiteral("file-peer"))->nodeId, b);
    EXPECT_EQ(repo().nodeById(QStringLiteral("node-peer"))->parentId, c);
}

TEST_F(Trash, WithoutMemoryOrSyncTablesEverythingTakesItsFallback) {
    const qint64 book = addBook(QStringLiteral("book"));
    linkRow(QStringLiteral("lt"), Repo::trashId, book, 0);
    insertFileRow(QStringLiteral("file-peer"), Repo::trashId, QDir(store()).filePath(QStringLiteral("peer.txt")));
    sql().exec(QStringLiteral("INSERT INTO library_nodes (id, parent_id, title_ko, title_en) VALUES "
                              "('node-peer', 'library-trash', 'peer', 'peer')"));
    repo().reload();
    EXPECT_FALSE(repo().trashOriginOf(QStringLiteral("book"), QString::number(book)));
    // All three take the second count: the book and the file land in the inbox, the folder under
    // the root.
    EXPECT_EQ(repo().restoreFromTrash(), (TrashRestoreCounts{0, 3}));
    EXPECT_EQ(foldersOf(book), QStringList{Repo::inboxId});
    EXPECT_EQ(repo().fileById(QStringLiteral("file-peer"))->nodeId, Repo::inboxId);
    EXPECT_EQ(repo().nodeById(QStringLiteral("node-peer"))->parentId, Repo::rootId);
}

TEST_F(Trash, SyncAnswersThatAreNoPlaceToRestoreIntoAreIgnored) {
    makeSyncTables();
    const QString gone = folder(a, QStringLiteral("gone"));
    // Trashing this folder gives it a local id that still exists but is no valid target.
    ASSERT_TRUE(repo().moveFolder(gone, Repo::trashId));
    struct Case {
        const char* why;
        QString local;
        QString folderUid; // what kqz_books says for the book
    };
    // The local ids belong to no real book; the lookup goes by kind and id alone. Each row breaks
    // the chain from book uid to folder uid to local folder at a different point.
    const Case cases[] = {
        {"a folder in the trash", QStringLiteral("1"), QStringLiteral("u-gone")},
        {"a folder that no longer exists", QStringLiteral("2"), QStringLiteral("u-missing")},
        {"an empty folder uid", QStringLiteral("3"), QString()},
        {"a uid no folder maps to", QStringLiteral("4"), QStringLiteral("u-nobody")},
    };
    syncId(QStringLiteral("folder"), gone, QStringLiteral("u-gone"));
    // This uid does map to a local id, but no library node has that id. The last case differs in
    // that its uid has no kqz_ids row at all.
    syncId(QStringLiteral("folder"), QStringLiteral("node-missing"), QStringLiteral("u-missing"));
    for (const Case& k : cases) {
        syncId(QStringLiteral("book"), k.local, QStringLiteral("ub") + k.local);
        sql().exec(QStringLiteral("INSERT INTO kqz_books (uid, folder_uid) VALUES (?, ?)"),
                   {QStringLiteral("ub") + k.local, k.folderUid});
        // No origin is returned, which leaves the choice of fallback to the restore.
        EXPECT_FALSE(repo().trashOriginOf(QStringLiteral("book"), k.local)) << k.why;
    }
    // The root is always a place to restore into.
    syncId(QStringLiteral("book"), QStringLiteral("5"), QStringLiteral("ub5"));
    syncPlace(QStringLiteral("book"), QStringLiteral("ub5"), Repo::rootId);
    EXPECT_EQ(repo().trashOriginOf(QStringLiteral("book"), QStringLiteral("5")), Repo::rootId);
}

TEST_F(Trash, BrokenSyncTablesGiveNoOriginInsteadOfAnError) {
    // kqz_ids has the columns the lookup needs, so the uid is found and the failure comes one step
    // later, at the missing folder_uid column.
    sql().execScript(QStringLiteral("CREATE TABLE kqz_ids (kind TEXT, local TEXT, uid TEXT);"
                                    "CREATE TABLE kqz_books (uid TEXT, other TEXT)"));
    syncId(QStringLiteral("book"), QStringLiteral("7"), QStringLiteral("u7"));
    sql().exec(QStringLiteral("INSERT INTO kqz_books (uid, other) VALUES ('u7', 'x')"));
    EXPECT_FALSE(repo().trashOriginOf(QStringLiteral("book"), QStringLiteral("7")));
    // kqz_files is missing entirely.
    syncId(QStringLiteral("file"), QStringLiteral("f"), QStringLiteral("uf"));
    // The id is known but the table to ask next does not exist; that too gives an empty answer
    // rather than an exception.
    EXPECT_FALSE(repo().trashOriginOf(QStringLiteral("file"), QStringLiteral("f")));
}

TEST_F(Trash, ABookWhoseFolderBecamePlainGoesToTheInboxButCountsAsRestored) {
    const qint64 book = addBook(QStringLiteral("book"));
    repo().linkBookToNode(book, a);
    repo().trashAllLinksForBook(book);
    // The kind is changed in the database after the trashing, so the remembered folder still
    // exists but can no longer hold books.
    sql().exec(QStringLiteral("UPDATE library_nodes SET kind = 'plain' WHERE id = ?"), {a});
    repo().reload();
    // The count follows the origin, which was found alive, and not the folder where the book ends
    // up. A deleted origin with the same inbox result would give 0 and 1.
    EXPECT_EQ(repo().restoreFromTrash(), (TrashRestoreCounts{1, 0}));
    EXPECT_EQ(foldersOf(book), QStringList{Repo::inboxId});
}

TEST_F(Trash, BooksRestoredTogetherSeeEachOthersPlacements) {
    const qint64 first = addBook(QStringLiteral("first"));
    const qint64 second = addBook(QStringLiteral("second"));
    repo().linkBookToNode(first, a);
    repo().linkBookToNode(second, a);
    repo().trashAllLinksForBook(first);
    repo().trashAllLinksForBook(second);
    // The first book is listed twice but restored once, so the total is 2 and not 3.
    EXPECT_EQ(repo().restoreFromTrash(QList<qint64>{first, second, first}), (TrashRestoreCounts{2, 0}));
    QList<qint64> orders;
    for (const LibraryBookLink& l : repo().linksOf(a))
        orders.append(l.orderIndex);
    // The second book must see the first one's new placement when it takes its index; if both read
    // the folder as it was before the restore, both would get 0.
    EXPECT_EQ(orders, (QList<qint64>{0, 1}));
}

TEST_F(Trash, AFailedRestoreLeavesTheTrashAsItWas) {
    const qint64 book = addBook(QStringLiteral("book"));
    repo().linkBookToNode(book, a);
    repo().trashAllLinksForBook(book);
    const auto item = repo().addFileToNode(b, source(QStringLiteral("f.txt")));
    repo().moveFileToNode(item->id, Repo::trashId);
    // Files come last: by then the book has been restored inside the transaction.
    sql().exec(QStringLiteral("CREATE TRIGGER stuck BEFORE UPDATE ON library_files BEGIN SELECT "
                              "RAISE(ABORT, 'stuck'); END"));
    // Taken before the failing call, so the comparison below covers the loaded state without the
    // help of a reload.
    const QList<LibraryBookLink> links = repo().bookLinks();
    QSignalSpy spy(&repo(), &Repo::changed);
    EXPECT_ANY_THROW(repo().restoreFromTrash());
    // A restore that is rolled back must not announce a change.
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(repo().bookLinks(), links) << "the loaded lists are back as they were";
    repo().reload();
    // After the reload this checks the database: the book's placement and both origin rows
    // survived the failed attempt.
    EXPECT_EQ(foldersOf(book), QStringList{Repo::trashId});
    EXPECT_EQ(originRow(QStringLiteral("book"), QString::number(book)), a);
    EXPECT_EQ(originRow(QStringLiteral("file"), item->id), b);
}

TEST_F(Trash, AFailingMemoryDoesNotStopTheMove) {
    // A trash_origin of another shape makes the memory fail; the move itself goes on.
    sql().exec(QStringLiteral("CREATE TABLE trash_origin (kind TEXT NOT NULL, id TEXT NOT NULL)"));
    ASSERT_TRUE(repo().moveFolder(a, Repo::trashId));
    EXPECT_EQ(repo().nodeById(a)->parentId, Repo::trashId);
    const qint64 book = addBook(QStringLiteral("book"));
    repo().linkBookToNode(book, b);
    repo().trashAllLinksForBook(book);
    EXPECT_EQ(foldersOf(book), QStringList{Repo::trashId});
    // Neither item has an origin. The count is what shows this for folder a, because its fallback,
    // the root, is also where it came from.
    EXPECT_EQ(repo().restoreFromTrash(), (TrashRestoreCounts{0, 2}));
    EXPECT_EQ(repo().nodeById(a)->parentId, Repo::rootId);
    EXPECT_EQ(foldersOf(book), QStringList{Repo::inboxId});
}

} // namespace
} // namespace zelvora::test
