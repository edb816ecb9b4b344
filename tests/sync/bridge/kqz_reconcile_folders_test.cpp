/*
 * Feeds folder rows to the reconcile pass and checks what becomes of the local tree in
 * library_nodes. The tests share one rhythm: set up local nodes, let folderRow enter what another
 * device sent, run reconcile(), then read the node, the uid mapping or the remembered state in
 * kqz_lstate. A repeated reconcile() or a scan() that returns 0 shows that a pass has settled and
 * that its own writes do not travel back. Nodes the pass creates get the id "kqz-" plus the uid,
 * which is how the tests find them again.
 */
#include "support/qstring_print.h"
#include "sync/bridge/kqz_reconcile_fixture.h"

#include <QTemporaryDir>

namespace zelvora::test {
namespace {

using ReconcileFolders = KqzReconcileFixture;

// A folder without a parent uid lands under root, after the ordinary children but before the one
// held at order 9999. With "a" at 4 and nothing higher below 9999, the new folder gets 5. Counting
// "late" in would give 10000 and push the newcomer behind it.
TEST_F(ReconcileFolders, ATopFolderGoesLastAmongOrdinaryChildrenOfRoot) {
    folder(QStringLiteral("a"), QStringLiteral("root"), QStringLiteral("A"), 4);
    folder(QStringLiteral("late"), QStringLiteral("root"), QStringLiteral("Late"), 9999);
    // The limit in the query must match the order given to "late" above. Without it the maximum
    // would be 9999 and the expected value would be wrong.
    const int last = sql().scalar(QStringLiteral("SELECT MAX(order_index) FROM library_nodes WHERE parent_id = 'root' "
                                                 "AND order_index < 9999")).toInt();
    folderRow(QStringLiteral("fnew"), QString(), QStringLiteral("New"));
    EXPECT_EQ(reconcile(), 1);
    const auto row = sql().queryOne(QStringLiteral("SELECT parent_id, order_index FROM library_nodes WHERE id = 'kqz-fnew'"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->value("parent_id").toString(), QStringLiteral("root"));
    EXPECT_EQ(row->value("order_index").toInt(), std::max(last, 4) + 1);
    EXPECT_EQ(local(QStringLiteral("folder"), QStringLiteral("fnew")), QStringLiteral("kqz-fnew"));
    EXPECT_EQ(scan(), 0) << "what the pass applied is not sent back";
    EXPECT_EQ(reconcile(), 0);
}

// A place remembered for a uid decides the parent of a new top folder, provided that the node
// exists and is not in the trash. Otherwise the folder falls back to root instead of being held
// back or created out of sight.
TEST_F(ReconcileFolders, ATopFolderGoesToItsRememberedPlaceWhileThatIsUsable) {
    struct Case {
        const char* name;
        bool placeInTrash;
        bool placeMissing;
        const char* expected;
    };
    const Case cases[] = {
        {"usable place", false, false, "dest"},
        {"place in the trash", true, false, "root"},
        {"place gone", false, true, "root"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The number is raised on the next line, after both names are built, so dest and uid carry
        // the same one. Fresh names per case keep the folder mapped in one case from influencing
        // the next.
        const QString dest = QStringLiteral("dest%1").arg(n);
        const QString uid = QStringLiteral("fshare%1").arg(n++);
        if (!c.placeMissing) folder(dest, c.placeInTrash ? QStringLiteral("library-trash") : QStringLiteral("root"), dest);
        // The place is stored before the row arrives, because the pass needs it at the moment it
        // creates the folder. In the third case it names a node that was never made.
        KqzBridge::setPlace(*db, uid, dest);
        folderRow(uid, QString(), QStringLiteral("Shared ") + uid);
        reconcile();
        // The word "dest" in the table stands for the numbered node of this round, so it is turned
        // into "dest0", "dest1" and so on. The other value, "root", is a real id.
        const QString want = QString::fromLatin1(c.expected) == u"dest" ? dest : QStringLiteral("root");
        EXPECT_EQ(parentOf(QStringLiteral("kqz-") + uid), want) << c.name;
    }
    // Passing nullopt forgets the place by removing its row, not by storing an empty one.
    KqzBridge::setPlace(*db, QStringLiteral("fshare0"), std::nullopt);
    EXPECT_FALSE(sql().queryOne(QStringLiteral("SELECT 1 FROM kqz_place WHERE uid = 'fshare0'")));
}

// An unmapped local folder with the same title under the same parent is taken over instead of
// copied. Adoption is counted as a change, so the first pass returns 1 although no node is added.
TEST_F(ReconcileFolders, OneUnmappedTwinIsAdoptedTwoAreNot) {
    folder(QStringLiteral("mine"), QStringLiteral("root"), QStringLiteral("Psalms"));
    folderRow(QStringLiteral("fps"), QString(), QStringLiteral("Psalms"));
    EXPECT_EQ(reconcile(), 1);
    EXPECT_EQ(local(QStringLiteral("folder"), QStringLiteral("fps")), QStringLiteral("mine"));

    // With two equal candidates there is no telling which one is meant, so neither is mapped. The
    // pass creates a third folder, "kqz-ftw", and the two local ones stay unmapped.
    folder(QStringLiteral("t1"), QStringLiteral("root"), QStringLiteral("Twin"));
    folder(QStringLiteral("t2"), QStringLiteral("root"), QStringLiteral("Twin"));
    folderRow(QStringLiteral("ftw"), QString(), QStringLiteral("Twin"));
    reconcile();
    EXPECT_EQ(local(QStringLiteral("folder"), QStringLiteral("ftw")), QStringLiteral("kqz-ftw"));
}

// The order values fall with depth (5, 1, 0), so a walk sorted by them would meet the grandchild
// before its parents exist. One pass must still create the whole chain, which means that parents
// have to be resolved before their children are placed.
TEST_F(ReconcileFolders, ChildrenBeforeTheirParentsAndOrphansFindTheirPlaceInOnePass) {
    folderRow(QStringLiteral("ftop"), QString(), QStringLiteral("Top"), 5);
    folderRow(QStringLiteral("fkid"), QStringLiteral("ftop"), QStringLiteral("Kid"), 1);
    folderRow(QStringLiteral("fgrand"), QStringLiteral("fkid"), QStringLiteral("Grand"), 0);
    // No row exists for "fnowhere". The orphan is not held back for it but goes under root, and so
    // it counts among the four changes.
    folderRow(QStringLiteral("forphan"), QStringLiteral("fnowhere"), QStringLiteral("Orphan"), 0);
    EXPECT_EQ(reconcile(), 4);
    EXPECT_EQ(parentOf(QStringLiteral("kqz-fgrand")), QStringLiteral("kqz-fkid"));
    EXPECT_EQ(parentOf(QStringLiteral("kqz-fkid")), QStringLiteral("kqz-ftop"));
    EXPECT_EQ(parentOf(QStringLiteral("kqz-forphan")), QStringLiteral("root"));
    // The key "fo:" plus the uid remembers the order last exchanged, as text. Later passes compare
    // the node's order with it to tell whether the order was changed here.
    EXPECT_EQ(lstate(QStringLiteral("fo:fkid")), QStringLiteral("1"));
}

// Two folders that name each other, and one that names itself, never reach an existing parent.
// They get neither a node nor a mapping, and the pass ends with 0 instead of running round the
// loop.
TEST_F(ReconcileFolders, ParentLoopsAndSelfParentsWaitWithoutHarm) {
    folderRow(QStringLiteral("floop1"), QStringLiteral("floop2"), QStringLiteral("L1"));
    folderRow(QStringLiteral("floop2"), QStringLiteral("floop1"), QStringLiteral("L2"));
    folderRow(QStringLiteral("fself"), QStringLiteral("fself"), QStringLiteral("Self"));
    EXPECT_EQ(reconcile(), 0);
    EXPECT_FALSE(local(QStringLiteral("folder"), QStringLiteral("floop1")));
    EXPECT_FALSE(local(QStringLiteral("folder"), QStringLiteral("fself")));

    // A mapped folder told to move below its own child stays where it is.
    folderRow(QStringLiteral("fp"), QString(), QStringLiteral("P"));
    folderRow(QStringLiteral("fc"), QStringLiteral("fp"), QStringLiteral("C"));
    reconcile();
    // Both folders are mapped by now, with fc below fp. Obeying this row would give fp the parent
    // fc and fc the parent fp, cutting both off from root. The move is refused, and a diagnostic
    // records it.
    folderRow(QStringLiteral("fp"), QStringLiteral("fc"), QStringLiteral("P"));
    reconcile();
    EXPECT_EQ(parentOf(QStringLiteral("kqz-fp")), QStringLiteral("root"));
    EXPECT_EQ(parentOf(QStringLiteral("kqz-fc")), QStringLiteral("kqz-fp"));
    EXPECT_TRUE(KqzBridge::_diagPrinted(QStringLiteral("folder fp would sit inside itself")));
}

// When both sides have changed a title, the local one stands as long as no scan has published it.
// Nothing is scanned between the local update and the second pass, so "Theirs" is not applied and
// the pass returns 0.
TEST_F(ReconcileFolders, ALocalChangeWinsUntilTheScanPublishesIt) {
    folderRow(QStringLiteral("ft"), QString(), QStringLiteral("T"));
    reconcile();
    sql().exec(QStringLiteral("UPDATE library_nodes SET title_en = 'Mine' WHERE id = 'kqz-ft'"));
    folderRow(QStringLiteral("ft"), QString(), QStringLiteral("Theirs"));
    EXPECT_EQ(reconcile(), 0);
    const auto row = sql().queryOne(QStringLiteral("SELECT title_en FROM library_nodes WHERE id = 'kqz-ft'"));
    EXPECT_EQ(row->value("title_en").toString(), QStringLiteral("Mine"));
}

TEST_F(ReconcileFolders, ReceivedOrderFollowsOnlyWhileTheLocalOrderIsUntouched) {
    folderRow(QStringLiteral("ftop"), QString(), QStringLiteral("Top"));
    folderRow(QStringLiteral("fa"), QStringLiteral("ftop"), QStringLiteral("A"), 1);
    folderRow(QStringLiteral("fb"), QStringLiteral("ftop"), QStringLiteral("B"), 2);
    folderRow(QStringLiteral("fother"), QString(), QStringLiteral("Other"));
    reconcile();
    folderRow(QStringLiteral("fa"), QStringLiteral("ftop"), QStringLiteral("A"), 7);
    // The recorded order for fb is still 2 while the node now says 4, which marks the order as
    // changed here, so the received 8 is ignored. For fa the node and the record both say 1, so
    // the received 7 is taken over.
    sql().exec(QStringLiteral("UPDATE library_nodes SET order_index = 4 WHERE id = 'kqz-fb'"));
    folderRow(QStringLiteral("fb"), QStringLiteral("ftop"), QStringLiteral("B"), 8);
    reconcile();
    const auto order = [&](const char* id) {
        return sql().scalar(QStringLiteral("SELECT order_index FROM library_nodes WHERE id = ?"), {QString::fromLatin1(id)}).toInt();
    };
    EXPECT_EQ(order("kqz-fa"), 7);
    EXPECT_EQ(order("kqz-fb"), 4) << "changed here since the last exchange";
    // A move to another parent brings its order along even over a local order.
    sql().exec(QStringLiteral("UPDATE library_nodes SET order_index = 3 WHERE id = 'kqz-fa'"));
    sql().exec(QStringLiteral("UPDATE kqz_lstate SET v = '3' WHERE k = 'fo:fa'"));
    folderRow(QStringLiteral("fa"), QStringLiteral("fother"), QStringLiteral("A"), 9);
    reconcile();
    EXPECT_EQ(parentOf(QStringLiteral("kqz-fa")), QStringLiteral("kqz-fother"));
    EXPECT_EQ(order("kqz-fa"), 9);
}

// The deleted value 2 sends a folder to the trash, while 1 takes it out of sync and leaves the
// local node where it is. Children of a trashed folder keep their parent, so the subtree stays
// whole inside the trash.
TEST_F(ReconcileFolders, ARemovalMovesOnlyTheTopmostRemovedFolderIntoTheTrash) {
    folderRow(QStringLiteral("ftop"), QString(), QStringLiteral("Top"));
    folderRow(QStringLiteral("fkid"), QStringLiteral("ftop"), QStringLiteral("Kid"));
    folderRow(QStringLiteral("fkeep"), QString(), QStringLiteral("Keep"));
    folderRow(QStringLiteral("fout"), QString(), QStringLiteral("Out"));
    reconcile();
    // This title is changed locally and never scanned. For an ordinary row such an edit would win,
    // but a removal goes ahead regardless.
    sql().exec(QStringLiteral("UPDATE library_nodes SET title_en = 'Edited here' WHERE id = 'kqz-ftop'"));
    folderRow(QStringLiteral("ftop"), QString(), QStringLiteral("Top"), 0, 2);
    folderRow(QStringLiteral("fkid"), QStringLiteral("ftop"), QStringLiteral("Kid"), 0, 2);
    folderRow(QStringLiteral("fout"), QString(), QStringLiteral("Out"), 0, 1);
    // Three rows changed but the result is 1: ftop moves, fkid travels inside it, and fout is left
    // alone.
    EXPECT_EQ(reconcile(), 1);
    EXPECT_EQ(parentOf(QStringLiteral("kqz-ftop")), QStringLiteral("library-trash")) << "a removal wins over an edit";
    EXPECT_EQ(parentOf(QStringLiteral("kqz-fkid")), QStringLiteral("kqz-ftop"));
    EXPECT_EQ(parentOf(QStringLiteral("kqz-fout")), QStringLiteral("root")) << "taken out of sync elsewhere";
    // The child is marked "~gone" although its node was not moved itself. The mark keeps its
    // removal on record, and the next pass finds nothing left to do.
    EXPECT_EQ(lstate(QStringLiteral("f:fkid")), QStringLiteral("~gone"));
    EXPECT_EQ(reconcile(), 0) << "already in the trash";
}

// A fixed folder's uid is "f-" followed by the local id, so "f-library-inbox" maps straight to
// "library-inbox". Creating a node for it as for an ordinary uid would give the user a second
// inbox.
TEST_F(ReconcileFolders, FixedFoldersMapWithoutCopies) {
    folderRow(QStringLiteral("f-library-inbox"), QString(), QStringLiteral("Inbox"));
    EXPECT_EQ(reconcile(), 1);
    EXPECT_EQ(local(QStringLiteral("folder"), QStringLiteral("f-library-inbox")), QStringLiteral("library-inbox"));
    EXPECT_FALSE(sql().queryOne(QStringLiteral("SELECT 1 FROM library_nodes WHERE id = 'kqz-f-library-inbox'")));
}

// If the node of a mapped folder has vanished, the "f:" entry in kqz_lstate decides. When the
// entry is there, the folder had been in place and was deleted here, so it must not come back.
// When it is missing, the folder is created again.
TEST_F(ReconcileFolders, AMissingMappedFolderReturnsOnlyWhenNothingIsRemembered) {
    for (const bool remembered : {false, true}) {
        const QString uid = remembered ? QStringLiteral("fr") : QStringLiteral("fn");
        folderRow(uid, QString(), uid);
        reconcile();
        sql().exec(QStringLiteral("DELETE FROM library_nodes WHERE id = ?"), {QStringLiteral("kqz-") + uid});
        if (!remembered) sql().exec(QStringLiteral("DELETE FROM kqz_lstate WHERE k = ?"), {QStringLiteral("f:") + uid});
        reconcile();
        // parentOf answers "<missing>" when there is no such node, so the comparison reads as "the
        // node exists". It has to be true exactly in the round where the state was deleted.
        EXPECT_EQ(parentOf(QStringLiteral("kqz-") + uid) != u"<missing>", !remembered) << remembered;
    }
}

TEST_F(ReconcileFolders, TitlesWithBarsKeepTheirPartsThroughPassAndScan) {
    // "A|B" + "C" and "A" + "B|C" were one signature once; now they stay apart.
    folderRow(QStringLiteral("fbar"), QString(), QStringLiteral("C"), 0, 0, QStringLiteral("A|B"));
    reconcile();
    EXPECT_EQ(scan(), 0);
    // Joined with plain bars, the old titles "A|B" and "C" and the new ones "A" and "B|C" both
    // read A|B|C, and the scan would miss the edit. It must report one change.
    sql().exec(QStringLiteral("UPDATE library_nodes SET title_ko = 'A', title_en = 'B|C' WHERE id = 'kqz-fbar'"));
    EXPECT_EQ(scan(), 1);
    const auto row = sql().queryOne(QStringLiteral("SELECT title_ko, title_en FROM kqz_folders WHERE uid = 'fbar'"));
    EXPECT_EQ(row->value("title_ko").toString(), QStringLiteral("A"));
    EXPECT_EQ(row->value("title_en").toString(), QStringLiteral("B|C"));
    EXPECT_EQ(scan(), 0);
    // The first field is empty here, then come the Korean and the English title. A bar inside a
    // title is written with a backslash before it, so it cannot be taken for a separator. The
    // doubled backslash in the source is a single one in the stored text.
    EXPECT_EQ(lstate(QStringLiteral("f:fbar")), QStringLiteral("|A|B\\|C"));
}

// A control character or a title of 10000 characters keeps a folder from being created or mapped.
// Such rows do not stop the pass: "fok" still arrives and is the one change counted.
TEST_F(ReconcileFolders, UnusableTitlesWait) {
    folderRow(QStringLiteral("fctl"), QString(), QStringLiteral("Bell\u0007"));
    folderRow(QStringLiteral("flong"), QString(), QString(10000, u'x'));
    folderRow(QStringLiteral("fok"), QString(), QStringLiteral("Fine"));
    EXPECT_EQ(reconcile(), 1);
    EXPECT_FALSE(local(QStringLiteral("folder"), QStringLiteral("fctl")));
    EXPECT_FALSE(local(QStringLiteral("folder"), QStringLiteral("flong")));
}

TEST_F(ReconcileFolders, DesignationHelpersAnswerFromTheRows) {
    folder(QStringLiteral("top"), QStringLiteral("root"), QStringLiteral("Top"));
    folder(QStringLiteral("sub"), QStringLiteral("top"), QStringLiteral("Sub"));
    const qint64 b = book(QStringLiteral("Bk"), QStringLiteral("sub"));
    // Stands in for the package export. It writes a one-byte file and returns its path, which is
    // enough here because no test step opens the package.
    KqzBridge::designateFolder(*db, QStringLiteral("top"), [this](qint64) {
        const QString p = docs + QStringLiteral("/export.qrvpkg");
        QFile f(p);
        if (f.open(QIODevice::WriteOnly)) f.write("x");
        return p;
    }, std::nullopt, QStringLiteral("Desk"), options.pkgDir);
    EXPECT_TRUE(KqzBridge::isSyncFolder(*db, QStringLiteral("sub")));
    EXPECT_FALSE(KqzBridge::isSyncFolder(*db, QStringLiteral("root")));
    // The uids are dereferenced without a check, so this must come after designateFolder, which
    // gives them to the folder, its subfolder and the book inside.
    const QString top = *KqzBridge::uidOf(*db, QStringLiteral("folder"), QStringLiteral("top"));
    const QString sub = *KqzBridge::uidOf(*db, QStringLiteral("folder"), QStringLiteral("sub"));
    const QString bookUid = *KqzBridge::uidOf(*db, QStringLiteral("book"), b);

    // Setting the time to "old" makes it visible which rows touchShare refreshes. The subfolder is
    // also marked as removed, so that touching the share from the top has something to revive.
    sql().exec(QStringLiteral("UPDATE kqz_folders SET updated_at = 'old', deleted = 2 WHERE uid = ?"), {sub});
    sql().exec(QStringLiteral("UPDATE kqz_books SET updated_at = 'old'"));
    EXPECT_FALSE(KqzBridge::isSyncFolder(*db, QStringLiteral("sub")));
    EXPECT_EQ(KqzBridge::touchShare(*db, bookUid), 1) << "a book alone";
    // The book was refreshed by the call before and is counted again: top, sub and book make 3.
    // The count is of rows in the share, not of rows that were out of date.
    EXPECT_EQ(KqzBridge::touchShare(*db, top), 3) << "two folders, one revived, and the book";
    EXPECT_TRUE(KqzBridge::isSyncFolder(*db, QStringLiteral("sub")));
    EXPECT_EQ(sql().scalar(QStringLiteral("SELECT COUNT(*) FROM kqz_folders WHERE updated_at = 'old'")).toInt(), 0);

    KqzBridge::undesignateFolder(*db, QStringLiteral("top"));
    EXPECT_EQ(KqzBridge::touchShare(*db, top), 0) << "taken out of sync: nothing travels";
}

} // namespace
} // namespace zelvora::test
