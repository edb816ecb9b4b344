/*
 * Writes rows into the kqz_* tables as if another device had sent them, runs the reconcile pass,
 * and checks what it leaves in the library tables. The number returned by reconcile() is the
 * number of items the pass changed, so most expectations pair that count with the resulting links,
 * titles or nodes. A following scan() tells whether the pass's own writes are mistaken for edits
 * made on this device. Where a row can't be applied, the tests look for a diagnostic line or for
 * the absence of a library row. The folders are reconciled during set-up, so the counts inside the
 * tests cover only books and files.
 */
#include "support/qstring_print.h"
#include "sync/bridge/kqz_reconcile_fixture.h"

#include "services/sync/xid/xid.h"

namespace zelvora::test {
namespace {

class ReconcileBooks : public KqzReconcileFixture {
  protected:
    void SetUp() override {
        KqzReconcileFixture::SetUp();
        // The failed-import test looks here for the request to fetch a package again. The
        // two-column key holds one row per kind and name.
        sql().exec(QStringLiteral("CREATE TABLE IF NOT EXISTS sync_files_missing (kind TEXT, name TEXT, tries INTEGER "
                                  "DEFAULT 0, PRIMARY KEY (kind, name))"));
        folderRow(QStringLiteral("fA"), QString(), QStringLiteral("A"));
        folderRow(QStringLiteral("fB"), QString(), QStringLiteral("B"));
        // This pass creates the library nodes kqz-fA and kqz-fB. Without it the first reconcile()
        // in a test would also count the two folders.
        reconcile();
    }
    // Looks up the local book id mapped to a uid, which the bridge keeps as text. It is empty
    // until a mapping exists, so dereference it only after an import that is known to have made
    // one.
    std::optional<qint64> bookOf(const QString& uid) {
        const auto l = local(QStringLiteral("book"), uid);
        return l ? std::optional<qint64>(l->toLongLong()) : std::nullopt;
    }
    QString titleOf(qint64 id) {
        return sql().scalar(QStringLiteral("SELECT title_en FROM books WHERE id = ?"), {id}).toString();
    }
};

TEST_F(ReconcileBooks, ABookWaitsForItsPackageThenArrivesInItsFolder) {
    const QString later = options.pkgDir + QStringLiteral("/bwait.qrvpkg");
    // Naming the path explicitly keeps bookRow from writing a file, so the row arrives before its
    // package.
    bookRow(QStringLiteral("bwait"), QStringLiteral("fA"), QStringLiteral("Wait"), 0, later);
    EXPECT_EQ(reconcile(), 0);
    EXPECT_TRUE(KqzBridge::_diagPrinted(QStringLiteral("wait-pkg bwait path=") + later));
    // The same uid without a path makes bookRow write the package at the very path the first row
    // named, and replace the row.
    bookRow(QStringLiteral("bwait"), QStringLiteral("fA"), QStringLiteral("Wait"));
    EXPECT_EQ(reconcile(), 1);
    ASSERT_TRUE(bookOf(QStringLiteral("bwait")));
    EXPECT_EQ(linksOf(*bookOf(QStringLiteral("bwait"))), QStringList{QStringLiteral("kqz-fA")});
    // A fresh import must not look like a local edit, and a second pass must find nothing left to
    // do.
    EXPECT_EQ(scan(), 0);
    EXPECT_EQ(reconcile(), 0);
}

TEST_F(ReconcileBooks, TenBooksComeInTwoPassesAndTheFirstSetsTheDeferredFlag) {
    for (int i = 0; i < 10; ++i)
        bookRow(QStringLiteral("bten%1").arg(i), QStringLiteral("fA"), QStringLiteral("Ten %1").arg(i));
    // One pass takes at most 8 imports here, so 10 rows split into 8 and 2. The second pass
    // finishes the work and must leave the flag unset.
    EXPECT_EQ(reconcile(), 8);
    EXPECT_TRUE(KqzBridge::takeImportsDeferred());
    EXPECT_FALSE(KqzBridge::importsDeferred()) << "reading clears it";
    EXPECT_EQ(reconcile(), 2);
    EXPECT_FALSE(KqzBridge::takeImportsDeferred());
}

TEST_F(ReconcileBooks, TheTimeBudgetStopsNewImportsAfterTheFirst) {
    // A zero budget is already used up when the first import ends, yet that one still goes
    // through. Each pass therefore makes progress: 3 rows give 1 import and a raised flag.
    options.importBudget = std::chrono::microseconds(0);
    for (int i = 0; i < 3; ++i)
        bookRow(QStringLiteral("bslow%1").arg(i), QStringLiteral("fA"), QStringLiteral("Slow %1").arg(i));
    EXPECT_EQ(reconcile(), 1);
    EXPECT_TRUE(KqzBridge::takeImportsDeferred());
}

TEST_F(ReconcileBooks, AFailedImportDeletesItsPackageAsksAgainAndIsNotRepeated) {
    bookRow(QStringLiteral("bbad"), QStringLiteral("fA"), QStringLiteral("Bad"), 0, std::nullopt,
            QStringLiteral("2026-01-01T00:00:00Z"), "bad");
    EXPECT_EQ(reconcile(), 0);
    EXPECT_FALSE(QFile::exists(options.pkgDir + QStringLiteral("/bbad.qrvpkg")));
    // The request is stored under the bare file name, not the full path.
    EXPECT_TRUE(sql().queryOne(QStringLiteral("SELECT 1 FROM sync_files_missing WHERE kind = 'kqz_pkgs' AND name = "
                                              "'bbad.qrvpkg'")));
    EXPECT_TRUE(KqzBridge::_diagPrinted(QStringLiteral("import bbad failed: not a package")));
    // The same file again: not tried in this database's life.
    bookRow(QStringLiteral("bbad"), QStringLiteral("fA"), QStringLiteral("Bad"), 0, std::nullopt,
            QStringLiteral("2026-01-01T00:00:00Z"), "bad");
    // The importer records an attempt before it can throw, so the first failure is in the list.
    // Clearing it makes the check below speak for the second pass alone.
    imported.clear();
    reconcile();
    EXPECT_TRUE(imported.isEmpty());
    EXPECT_TRUE(KqzBridge::_diagPrinted(QStringLiteral("gave-no-id bbad")));
}

TEST_F(ReconcileBooks, AnImportThatLeavesNoMappingIsNotRepeated) {
    // This content splits into "noid", "x" and "y": the importer adds a book titled "y" and links
    // it, but makes no uid mapping. Trying again on every pass would add a duplicate book each
    // time.
    bookRow(QStringLiteral("bnoid"), QStringLiteral("fA"), QStringLiteral("NoId"), 0, std::nullopt,
            QStringLiteral("2026-01-01T00:00:00Z"), "noid|x|y");
    reconcile();
    EXPECT_EQ(imported.size(), 1);
    reconcile();
    EXPECT_EQ(imported.size(), 1);
    EXPECT_TRUE(KqzBridge::_diagPrinted(QStringLiteral("import bnoid gave no id")));
    EXPECT_TRUE(QFile::exists(options.pkgDir + QStringLiteral("/bnoid.qrvpkg"))) << "it was a package";
}

TEST_F(ReconcileBooks, ValuesOutsideThePackagesFolderAreNeverTouched) {
    QTemporaryDir outside;
    const QString victim = outside.filePath(QStringLiteral("victim.qrvpkg"));
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The content is "bad" on purpose. If the pass did try to import this file, the import
        // would fail and the clean-up after a failure would delete it, so its survival shows that
        // neither happened.
        f.write("bad");
    }
    // The link's own path lies inside the packages folder while its target lies outside, so
    // looking at the path text alone is not enough.
    QFile::link(victim, options.pkgDir + QStringLiteral("/blink.qrvpkg"));
    struct Case {
        const char* uid;
        QString pkg;
    };
    // Three of these values (bdots, blink, bback) begin with the text of pkgDir, so a plain prefix
    // comparison would let them through. The others are an outside path, a token that is not a
    // path, and an empty value.
    const Case cases[] = {
        {"bout", victim},
        {"bdots", options.pkgDir + QStringLiteral("/../") + QFileInfo(options.pkgDir).fileName() + QStringLiteral("/x/../victim")},
        {"btoken", QStringLiteral("@@f:kqz_pkgs/bt.qrvpkg")},
        {"bempty", QString()},
        {"blink", options.pkgDir + QStringLiteral("/blink.qrvpkg")},
        {"bback", options.pkgDir + QStringLiteral("\\..")},
    };
    for (const Case& c : cases)
        bookRow(QString::fromLatin1(c.uid), QStringLiteral("fA"), QStringLiteral("Out"), 0, c.pkg);
    EXPECT_EQ(reconcile(), 0);
    EXPECT_TRUE(imported.isEmpty());
    EXPECT_TRUE(QFile::exists(victim));
    // Refused values are reported as waiting, in the same form as a package that has not arrived
    // yet.
    for (const Case& c : cases)
        EXPECT_TRUE(KqzBridge::_diagPrinted(QStringLiteral("wait-pkg ") + QString::fromLatin1(c.uid) +
                                            QStringLiteral(" path=") + c.pkg))
            << c.uid;
}

TEST_F(ReconcileBooks, AStaleMappingIsClearedAndTheBookImportedAgain) {
    // The book gets no link and is deleted right after being mapped, which leaves a mapping that
    // points at no row.
    const qint64 gone = book(QStringLiteral("Gone"), QString());
    KqzBridge::ensureUid(*db, QStringLiteral("book"), QString::number(gone), QStringLiteral("bstale"));
    sql().exec(QStringLiteral("DELETE FROM books WHERE id = ?"), {gone});
    bookRow(QStringLiteral("bstale"), QStringLiteral("fA"), QStringLiteral("Stale"));
    EXPECT_EQ(reconcile(), 1);
    ASSERT_TRUE(bookOf(QStringLiteral("bstale")));
    // The new id has to differ from the old one, so this also relies on the books table not
    // handing out a deleted id again.
    EXPECT_NE(*bookOf(QStringLiteral("bstale")), gone);
    EXPECT_EQ(titleOf(*bookOf(QStringLiteral("bstale"))), QStringLiteral("Stale"));
}

TEST_F(ReconcileBooks, RemovalsGoToTheTrashUnlessAnUnsyncedPlacementOrARestoreKeepsThem) {
    // This node has no kqz folder row, so a link to it is a placement known only on this device.
    // The uid "~" below stands for a book in no shared folder.
    folder(QStringLiteral("mine"), QStringLiteral("root"), QStringLiteral("Mine"));
    bookRow(QStringLiteral("bloose"), QStringLiteral("~"), QStringLiteral("Loose"));
    bookRow(QStringLiteral("bpair"), QStringLiteral("fA"), QStringLiteral("Pair"));
    bookRow(QStringLiteral("bgo"), QStringLiteral("fA"), QStringLiteral("Go"));
    reconcile();
    const qint64 loose = *bookOf(QStringLiteral("bloose")), pair = *bookOf(QStringLiteral("bpair")),
                 go = *bookOf(QStringLiteral("bgo"));
    // The book now has two links, kqz-fA from the pass and this local one.
    link(pair, QStringLiteral("mine"));
    for (const char* uid : {"bloose", "bpair", "bgo"})
        sql().exec(QStringLiteral("UPDATE kqz_books SET deleted = 1 WHERE uid = ?"), {QString::fromLatin1(uid)});
    // All three count as changed, including the pair: it loses its kqz-fA link but keeps "mine",
    // so it does not go to the trash.
    EXPECT_EQ(reconcile(), 3);
    EXPECT_EQ(linksOf(loose), QStringList{QStringLiteral("library-trash")});
    EXPECT_EQ(linksOf(pair), QStringList{QStringLiteral("mine")});
    EXPECT_EQ(linksOf(go), QStringList{QStringLiteral("library-trash")});

    // Taken back out of the trash here: it stays where the user put it.
    sql().exec(QStringLiteral("UPDATE library_book_links SET node_id = 'mine' WHERE book_id = ?"), {go});
    EXPECT_EQ(reconcile(), 0);
    EXPECT_EQ(linksOf(go), QStringList{QStringLiteral("mine")});
}

TEST_F(ReconcileBooks, ALooseBookTrashedByAReceivedRemovalComesBackToItsPlace) {
    folder(QStringLiteral("dest"), QStringLiteral("root"), QStringLiteral("Dest"));
    // The place is recorded before the book row exists. The import then puts this loose book in
    // "dest" rather than in library-inbox, where loose items without a place go.
    KqzBridge::setPlace(*db, QStringLiteral("bback"), QStringLiteral("dest"));
    bookRow(QStringLiteral("bback"), QStringLiteral("~"), QStringLiteral("Back"));
    reconcile();
    const qint64 id = *bookOf(QStringLiteral("bback"));
    EXPECT_EQ(linksOf(id), QStringList{QStringLiteral("dest")});
    sql().exec(QStringLiteral("UPDATE kqz_books SET deleted = 1 WHERE uid = 'bback'"));
    reconcile();
    EXPECT_EQ(linksOf(id), QStringList{QStringLiteral("library-trash")});
    // Only the deleted flag changes, back from 1 to 0. The same local book id must return to
    // "dest", so the place has to outlast the stay in the trash.
    sql().exec(QStringLiteral("UPDATE kqz_books SET deleted = 0 WHERE uid = 'bback'"));
    EXPECT_EQ(reconcile(), 1);
    EXPECT_EQ(linksOf(id), QStringList{QStringLiteral("dest")});
}

TEST_F(ReconcileBooks, MovesAndRetitlesFollowUnlessChangedHere) {
    folder(QStringLiteral("mine"), QStringLiteral("root"), QStringLiteral("Mine"));
    bookRow(QStringLiteral("bmv"), QStringLiteral("fA"), QStringLiteral("Move"));
    bookRow(QStringLiteral("bmine"), QStringLiteral("fA"), QStringLiteral("Kept"));
    reconcile();
    const qint64 mv = *bookOf(QStringLiteral("bmv")), mine = *bookOf(QStringLiteral("bmine"));
    // One book gets an extra local link and the other a local title, so each kind of local change
    // meets an incoming move and retitle.
    link(mv, QStringLiteral("mine"));
    sql().exec(QStringLiteral("UPDATE books SET title_en = 'Local' WHERE id = ?"), {mine});

    bookRow(QStringLiteral("bmv"), QStringLiteral("fB"), QStringLiteral("Moved"));
    bookRow(QStringLiteral("bmine"), QStringLiteral("fB"), QStringLiteral("Theirs"));
    // Only bmv counts. For bmine the local title edit holds back the whole incoming row, the move
    // to fB as well as the new title.
    EXPECT_EQ(reconcile(), 1);
    // The synced link moves from kqz-fA to kqz-fB and the local one stays. linksOf sorts by node
    // id, so the order is fixed.
    EXPECT_EQ(linksOf(mv), (QStringList{QStringLiteral("kqz-fB"), QStringLiteral("mine")}));
    EXPECT_EQ(titleOf(mv), QStringLiteral("Moved"));
    EXPECT_EQ(linksOf(mine), QStringList{QStringLiteral("kqz-fA")});
    EXPECT_EQ(titleOf(mine), QStringLiteral("Local"));
    EXPECT_EQ(scan(), 1) << "the local retitle is published";
}

TEST_F(ReconcileBooks, ABookOfAFolderThatIsNotHereWaits) {
    bookRow(QStringLiteral("bwhere"), QStringLiteral("fA"), QStringLiteral("Where"));
    reconcile();
    // Both the mapping and the row go, so nothing in the bridge tables knows fB any more. The
    // library node kqz-fB itself is left in place.
    sql().exec(QStringLiteral("DELETE FROM kqz_ids WHERE kind = 'folder' AND uid = 'fB'"));
    sql().exec(QStringLiteral("DELETE FROM kqz_folders WHERE uid = 'fB'"));
    bookRow(QStringLiteral("bwhere"), QStringLiteral("fB"), QStringLiteral("Where"));
    EXPECT_EQ(reconcile(), 0);
    EXPECT_TRUE(KqzBridge::_diagPrinted(QStringLiteral("have bwhere bid=%1 folder fB not here")
                                            .arg(*bookOf(QStringLiteral("bwhere")))));
}

TEST_F(ReconcileBooks, AnAcceptedShareOfABookWhoseFolderIsNotHereBecomesLoose) {
    // This has to come before the insert into xid_shares. In that row folder_uid holds the uid of
    // a book, which is how the share is tied to "bshared".
    Xid::install(*db);
    sql().exec(QStringLiteral("INSERT INTO xid_shares (id, partner, folder_uid, mine, owner_state, recv_state) VALUES "
                              "('s1', 'bob', 'bshared', 0, 'offered', 'accepted')"));
    bookRow(QStringLiteral("bshared"), QStringLiteral("fpartner"), QStringLiteral("Shared"));
    reconcile();
    // The pass rewrites the received row itself to "~", because its folder fpartner is unknown
    // here. The book then lands in library-inbox like other loose ones.
    EXPECT_EQ(sql().scalar(QStringLiteral("SELECT folder_uid FROM kqz_books WHERE uid = 'bshared'")).toString(),
              QStringLiteral("~"));
    EXPECT_EQ(linksOf(*bookOf(QStringLiteral("bshared"))), QStringList{QStringLiteral("library-inbox")});
}

// ---- files

TEST_F(ReconcileBooks, FilesArriveWaitAndFollowRenamesAndRemovals) {
    folder(QStringLiteral("dest"), QStringLiteral("root"), QStringLiteral("Dest"));
    KqzBridge::setPlace(*db, QStringLiteral("xplace"), QStringLiteral("dest"));
    // Of the seven rows only xa, xloose and xplace can be placed. The rest wait for different
    // reasons: xlater has no file yet, xtoken holds a token instead of a path, xnofolder names an
    // unknown folder, and xout points outside the files folder.
    fileRow(QStringLiteral("xa"), QStringLiteral("fA"), QStringLiteral("notes.pdf"), fileCopy(QStringLiteral("xa.pdf")));
    fileRow(QStringLiteral("xloose"), QStringLiteral("~"), QStringLiteral("loose.txt"), fileCopy(QStringLiteral("xloose.txt")));
    fileRow(QStringLiteral("xplace"), QStringLiteral("~"), QStringLiteral("placed.txt"), fileCopy(QStringLiteral("xplace.txt")));
    fileRow(QStringLiteral("xlater"), QStringLiteral("fA"), QStringLiteral("later.txt"), options.filesDir + QStringLiteral("/xlater.txt"));
    fileRow(QStringLiteral("xtoken"), QStringLiteral("fA"), QStringLiteral("t.txt"), QStringLiteral("@@f:kqz_files/xtoken.txt"));
    fileRow(QStringLiteral("xnofolder"), QStringLiteral("fnot"), QStringLiteral("n.txt"), fileCopy(QStringLiteral("xn.txt")));
    fileRow(QStringLiteral("xout"), QStringLiteral("~"), QStringLiteral("o.txt"), QStringLiteral("/etc/hostname"));
    EXPECT_EQ(reconcile(), 3);
    const auto nodeOf = [&](const char* id) {
        const auto r = sql().queryOne(QStringLiteral("SELECT node_id FROM library_files WHERE id = ?"), {QString::fromLatin1(id)});
        return r ? r->value("node_id").toString() : QStringLiteral("<none>");
    };
    EXPECT_EQ(nodeOf("kqzf-xa"), QStringLiteral("kqz-fA"));
    EXPECT_EQ(nodeOf("kqzf-xloose"), QStringLiteral("library-inbox"));
    EXPECT_EQ(nodeOf("kqzf-xplace"), QStringLiteral("dest"));
    for (const char* waiting : {"kqzf-xlater", "kqzf-xtoken", "kqzf-xnofolder", "kqzf-xout"})
        EXPECT_EQ(nodeOf(waiting), QStringLiteral("<none>")) << waiting;
    EXPECT_EQ(scan(), 0);

    // Only the file on disk is new; the row is unchanged. Waiting rows must therefore be looked at
    // again on later passes.
    fileCopy(QStringLiteral("xlater.txt"));
    EXPECT_EQ(reconcile(), 1) << "placed once its copy is here";

    // This local rename competes with the name "theirs.txt" in the next row, and the local name
    // wins.
    sql().exec(QStringLiteral("UPDATE library_files SET name = 'mine.txt' WHERE id = 'kqzf-xloose'"));
    fileRow(QStringLiteral("xloose"), QStringLiteral("~"), QStringLiteral("theirs.txt"), options.filesDir + QStringLiteral("/xloose.txt"));
    fileRow(QStringLiteral("xa"), QStringLiteral("fB"), QStringLiteral("renamed.pdf"), options.filesDir + QStringLiteral("/xa.pdf"));
    fileRow(QStringLiteral("xplace"), QStringLiteral("~"), QStringLiteral("placed.txt"), options.filesDir + QStringLiteral("/xplace.txt"), 1);
    // State 3 and, below, state 7 are values the pass does not act on. The xn row has a real file
    // and needs no folder, so its state alone keeps it out.
    fileRow(QStringLiteral("xlater"), QStringLiteral("fA"), QStringLiteral("gone.txt"), options.filesDir + QStringLiteral("/xlater.txt"), 3);
    fileRow(QStringLiteral("xn"), QStringLiteral("~"), QStringLiteral("odd.txt"), fileCopy(QStringLiteral("odd.txt")), 7);
    // The two changes are xa, whose move and rename count once, and xplace, which goes to the
    // trash. The other rows add nothing.
    EXPECT_EQ(reconcile(), 2);
    EXPECT_EQ(sql().scalar(QStringLiteral("SELECT name FROM library_files WHERE id = 'kqzf-xloose'")).toString(),
              QStringLiteral("mine.txt"));
    EXPECT_EQ(nodeOf("kqzf-xa"), QStringLiteral("kqz-fB"));
    EXPECT_EQ(nodeOf("kqzf-xplace"), QStringLiteral("library-trash"));
    // The row with state 3 also carried the name "gone.txt"; the old name shows that the whole row
    // was ignored.
    EXPECT_EQ(sql().scalar(QStringLiteral("SELECT name FROM library_files WHERE id = 'kqzf-xlater'")).toString(),
              QStringLiteral("later.txt"));
    EXPECT_EQ(nodeOf("kqzf-xn"), QStringLiteral("<none>")) << "an unknown state changes nothing";
}

} // namespace
} // namespace zelvora::test
