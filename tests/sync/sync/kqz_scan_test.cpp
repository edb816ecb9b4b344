/*
 * Edits the library tables with plain SQL, runs KqzBridge's local scan, and checks both the number
 * it returns and the rows it leaves in the kqz_ tables. The fixture first designates a small
 * folder tree and scans it once, so that a test's own edits are all a later scan can count. Folder
 * and book tests use the short scan; file tests use a derived fixture whose full scan also names a
 * folder for copies. Many tests end with a scan expected to return 0, which shows that a change is
 * recorded and not reported twice.
 */
#include "models/app_database.h"
#include "repositories/library_tree_repository.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "support/session_workspace.h"
#include "util/state_error.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace zelvora::test {
namespace {

// The local scan on its own: folder rows under a designated folder "top" with a synced child "a".
class KqzScan : public ::testing::Test {
  protected:
    // The rows go in before the designation, so "top", "a" and "b" are all taken in by it. The
    // scan that follows must return 0; otherwise the exact counts in the tests would include
    // leftovers from the setup.
    void SetUp() override {
        db = openFreshSessionDatabase();
        LibraryTreeRepository::instance().ensureInitialized();
        KqzBridge::install(*db);
        folder(QStringLiteral("top"), QStringLiteral("root"), QStringLiteral("Top"), 5);
        folder(QStringLiteral("a"), QStringLiteral("top"), QStringLiteral("A"), 1);
        folder(QStringLiteral("b"), QStringLiteral("top"), QStringLiteral("B"), 2);
        KqzBridge::designateFolder(*db, QStringLiteral("top"), {}, std::nullopt, QStringLiteral("Desk"), QString());
        ASSERT_EQ(scan(), 0) << "designated rows are adopted, not counted";
    }
    void TearDown() override { setSessionDatabase(nullptr); }

    // Writes only to library_nodes, so the bridge learns of the folder at the next scan or
    // designation. The Korean title is derived from the English one: "N1" gives "N1 ko".
    void folder(const QString& id, const QString& parent, const QString& en, int order = 0) {
        db->sql().exec(QStringLiteral("INSERT INTO library_nodes (id, parent_id, title_ko, title_en, order_index) "
                                      "VALUES (?, ?, ?, ?, ?)"),
                       {id, parent, en + QStringLiteral(" ko"), en, order});
    }
    // Names no folder for file copies, which is why a new library file is not counted by this
    // scan. The result is read as the number of changes found.
    int scan() { return KqzBridge::purgeDeletedLocally(*db); }
    // Only for a folder that already has a uid, as the optional is dereferenced unchecked. Tests
    // that expect no uid call uidOf themselves.
    QString uid(const QString& id) { return *KqzBridge::uidOf(*db, QStringLiteral("folder"), id); }
    // Takes the library id, not the uid. It still works after the library row is deleted, because
    // the uid mapping outlives that row.
    QVariantMap row(const QString& id) {
        return *db->sql().queryOne(QStringLiteral("SELECT * FROM kqz_folders WHERE uid = ?"), {uid(id)});
    }
    // Keeps a missing key (nullopt) apart from a stored empty text. A key is a short prefix plus
    // the uid: "fo:" holds a folder's order, "f:" the folder's state and "b:" a book's.
    std::optional<QString> lstate(const QString& key) {
        const auto r = db->sql().queryOne(QStringLiteral("SELECT v FROM kqz_lstate WHERE k = ?"), {key});
        return r ? std::optional<QString>(r->value("v").toString()) : std::nullopt;
    }

    std::shared_ptr<AppDatabase> db;
};

TEST_F(KqzScan, OnlyTheOrderOfFoldersWithASyncedParentIsFollowed) {
    // Stamped long before the scan: set up and scanned within one millisecond, the scan's stamp
    // would equal the adoption's.
    const QString stamp = QStringLiteral("2000-01-01T00:00:00.000000Z");
    db->sql().exec(QStringLiteral("UPDATE kqz_folders SET updated_at = ? WHERE uid = ?"), {stamp, uid(QStringLiteral("a"))});
    // Both folders get a new order, yet one change is expected: the parent of "a" is the synced
    // "top", while "top" itself hangs under "root", which is not synced.
    db->sql().exec(QStringLiteral("UPDATE library_nodes SET order_index = 9 WHERE id IN ('a', 'top')"));
    EXPECT_EQ(scan(), 1);
    EXPECT_EQ(row("a").value("ord").toInt(), 9);
    EXPECT_NE(row("a").value("updated_at").toString(), stamp);
    EXPECT_EQ(row("top").value("ord").toInt(), 5) << "a top synced folder keeps its order";
    // The order last seen is kept as text. Once it reads "9", the same as the library row, the
    // next scan has nothing to count.
    EXPECT_EQ(lstate(QStringLiteral("fo:") + uid("a")), QStringLiteral("9"));
    EXPECT_EQ(scan(), 0);
}

// The parents of n2 and n3 have no uid when the scan begins, so a parent has to be added before
// its child for one run to count all 3.
TEST_F(KqzScan, ANewTreeInsideASyncedFolderIsAddedTopDownInOneRun) {
    folder(QStringLiteral("n1"), QStringLiteral("a"), QStringLiteral("N1"));
    folder(QStringLiteral("n2"), QStringLiteral("n1"), QStringLiteral("N2"));
    folder(QStringLiteral("n3"), QStringLiteral("n2"), QStringLiteral("N3"));
    EXPECT_EQ(scan(), 3);
    for (const char* id : {"n1", "n2", "n3"}) {
        // The root is the designated folder at the top of the chain, not the direct parent: n3 has
        // n2 as its parent but "top" as its root.
        EXPECT_EQ(row(QString::fromLatin1(id)).value("root_uid").toString(), uid(QStringLiteral("top"))) << id;
        EXPECT_EQ(row(QString::fromLatin1(id)).value("master_name").toString(), QStringLiteral("Desk")) << id;
    }
    EXPECT_EQ(row(QStringLiteral("n3")).value("parent_uid").toString(), uid(QStringLiteral("n2")));
    EXPECT_EQ(scan(), 0);
}

TEST_F(KqzScan, AFolderMovedToTheRootBecomesItsOwnRoot) {
    db->sql().exec(QStringLiteral("UPDATE library_nodes SET parent_id = 'root' WHERE id = 'a'"));
    EXPECT_EQ(scan(), 1);
    // An empty string matches both a NULL and an empty parent_uid, so the check does not tell the
    // two apart.
    EXPECT_EQ(row("a").value("parent_uid").toString(), QString());
    EXPECT_EQ(row("a").value("root_uid").toString(), uid(QStringLiteral("a")));
}

TEST_F(KqzScan, DeletingAFolderMarksItAndItsSyncedChildrenGone) {
    folder(QStringLiteral("n1"), QStringLiteral("a"), QStringLiteral("N1"));
    // n1 needs its own synced row before the deletion, or there would be nothing to mark and the
    // later count would be 1, not 2.
    ASSERT_EQ(scan(), 1);
    db->sql().exec(QStringLiteral("DELETE FROM library_nodes WHERE id IN ('a', 'n1')"));
    EXPECT_EQ(scan(), 2);
    // A folder deleted from the library gets the value 2, which differs from the 1 used below for
    // a folder taken out of sync.
    EXPECT_EQ(row("a").value("deleted").toInt(), 2);
    EXPECT_EQ(row("n1").value("deleted").toInt(), 2);
    EXPECT_EQ(lstate(QStringLiteral("f:") + uid("n1")), QStringLiteral("~gone"));
    EXPECT_EQ(row("b").value("deleted").toInt(), 0);
    EXPECT_EQ(scan(), 0) << "a folder marked gone is not marked again";
}

// Neither the rename of "b" nor the new folder under it may count. The synced row keeps the old
// title "B", and the child gets no uid because its parent is out of sync.
TEST_F(KqzScan, AFolderTakenOutOfSyncIsNotReAdded) {
    db->sql().exec(QStringLiteral("UPDATE kqz_folders SET deleted = 1 WHERE uid = ?"), {uid(QStringLiteral("b"))});
    folder(QStringLiteral("under-b"), QStringLiteral("b"), QStringLiteral("Under B"));
    db->sql().exec(QStringLiteral("UPDATE library_nodes SET title_en = 'B2' WHERE id = 'b'"));
    EXPECT_EQ(scan(), 0);
    EXPECT_FALSE(KqzBridge::uidOf(*db, QStringLiteral("folder"), QStringLiteral("under-b")));
    EXPECT_EQ(row("b").value("title_en").toString(), QStringLiteral("B"));
}

TEST_F(KqzScan, TheTrashIsNeverDesignated) {
    EXPECT_THROW(KqzBridge::designateFolder(*db, QStringLiteral("library-trash"), {}, std::nullopt, QString(), QString()),
                 StateError);
    // The refusal must come before a uid is handed out, so the throw leaves no mapping behind.
    EXPECT_FALSE(KqzBridge::uidOf(*db, QStringLiteral("folder"), QStringLiteral("library-trash")));
}

TEST_F(KqzScan, TheInboxKeepsItsFixedUid) {
    KqzBridge::designateFolder(*db, QStringLiteral("library-inbox"), {}, std::nullopt, QString(), QString());
    EXPECT_EQ(uid(QStringLiteral("library-inbox")), QStringLiteral("f-library-inbox"));
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

class KqzFileScan : public KqzScan {
  protected:
    // The base setup has to run first: it opens the database and creates folder "a", which the
    // file row names as its node.
    void SetUp() override {
        KqzScan::SetUp();
        ASSERT_TRUE(dir.isValid());
        files = QDir(dir.path()).filePath(QStringLiteral("KqzFiles"));
        source = QDir(dir.path()).filePath(QStringLiteral("deed.pdf"));
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // These are 9 bytes, the same number as in the library row below. The file is closed
        // before the scan so that the whole content is on disk when it is copied.
        f.write("pdf bytes");
        f.close();
        db->sql().exec(QStringLiteral("INSERT INTO library_files (id, node_id, path, name, bytes) VALUES "
                                      "('file-9', 'a', ?, 'deed.pdf', 9)"),
                       {source});
    }
    // Unlike scan(), this names the folder for copies, so new files can be added. The fixture only
    // builds that path and does not create the folder.
    int fullScan() {
        return KqzBridge::scanLocal(*db, KqzBridge::ScanOptions{{}, std::nullopt, files, QStringLiteral("Desk")});
    }
    // Only valid once the file has been added: both the uid and the row are dereferenced
    // unchecked.
    QVariantMap fileRow() {
        return *db->sql().queryOne(QStringLiteral("SELECT * FROM kqz_files WHERE uid = ?"),
                                   {*KqzBridge::uidOf(*db, QStringLiteral("file"), QStringLiteral("file-9"))});
    }

    // Removes the directory with the source and the copies in it when the fixture is destroyed.
    QTemporaryDir dir;
    QString files, source;
};

TEST_F(KqzFileScan, FilesAreCopiedOnceAndFollowMovesAndRemovals) {
    EXPECT_EQ(scan(), 0) << "without a files folder new files wait";
    EXPECT_EQ(fullScan(), 1);
    // Kept to compare after the move: the row must still name this very path when only its folder
    // has changed.
    const QString copy = fileRow().value("file").toString();
    EXPECT_TRUE(copy.endsWith(QStringLiteral(".pdf")));
    EXPECT_EQ(QFileInfo(copy).dir().absolutePath(), QDir(files).absolutePath());
    EXPECT_EQ(fileRow().value("bytes").toInt(), 9);
    EXPECT_EQ(fileRow().value("folder_uid").toString(), uid(QStringLiteral("a")));

    db->sql().exec(QStringLiteral("UPDATE library_files SET node_id = 'b' WHERE id = 'file-9'"));
    EXPECT_EQ(fullScan(), 1);
    EXPECT_EQ(fileRow().value("folder_uid").toString(), uid(QStringLiteral("b")));
    EXPECT_EQ(fileRow().value("file").toString(), copy) << "a move makes no new copy";

    // Moving a file to the trash marks its synced row with 1, and moving it out clears the mark on
    // the same row. It returns to "a", not to "b" where it was before, so the folder must be
    // updated too.
    db->sql().exec(QStringLiteral("UPDATE library_files SET node_id = 'library-trash' WHERE id = 'file-9'"));
    EXPECT_EQ(fullScan(), 1);
    EXPECT_EQ(fileRow().value("deleted").toInt(), 1);
    db->sql().exec(QStringLiteral("UPDATE library_files SET node_id = 'a' WHERE id = 'file-9'"));
    EXPECT_EQ(fullScan(), 1);
    EXPECT_EQ(fileRow().value("deleted").toInt(), 0);
    EXPECT_EQ(fileRow().value("folder_uid").toString(), uid(QStringLiteral("a")));
}

// A file whose source is missing is skipped without a count or a uid, so a later scan can still
// treat it as new.
TEST_F(KqzFileScan, AMissingSourceIsAddedOnceItExists) {
    ASSERT_TRUE(QFile::rename(source, source + QStringLiteral(".away")));
    EXPECT_EQ(fullScan(), 0);
    EXPECT_FALSE(KqzBridge::uidOf(*db, QStringLiteral("file"), QStringLiteral("file-9")));
    ASSERT_TRUE(QFile::rename(source + QStringLiteral(".away"), source));
    EXPECT_EQ(fullScan(), 1);
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

TEST_F(KqzScan, ARenameDeepInADesignatedTreeIsOneChange) {
    folder(QStringLiteral("a1"), QStringLiteral("a"), QStringLiteral("A1"));
    folder(QStringLiteral("a11"), QStringLiteral("a1"), QStringLiteral("A11"));
    // Designating "top" again takes in a1 and a11, which were added after the setup, so the scan
    // after it finds nothing new.
    KqzBridge::designateFolder(*db, QStringLiteral("top"), {}, std::nullopt, QStringLiteral("Desk"), QString());
    EXPECT_EQ(scan(), 0);
    // Every round writes a different title, so each scan must count exactly one: the renamed
    // folder, without its ancestors a1, a and top.
    for (int round = 1; round <= 3; ++round) {
        db->sql().exec(QStringLiteral("UPDATE library_nodes SET title_en = ? WHERE id = 'a11'"),
                       {QStringLiteral("Renamed %1").arg(round)});
        EXPECT_EQ(scan(), 1) << round;
    }
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

// A book synced by itself, written the way designating a single book leaves it.
TEST_F(KqzScan, ALooseBookFollowsTheTrashButNeverComesBackOnceTakenOut) {
    const qint64 book = db->sql().insert(
        QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) VALUES ('L', 'Loose', '낱권', 0)"));
    LibraryTreeRepository::instance().insertBookLink(db->sql(), QStringLiteral("library-inbox"), book, 0);
    // This local hides the fixture's uid(), which looks up folders only.
    const QString uid = KqzBridge::ensureBookIds(*db, book);
    db->sql().exec(QStringLiteral("INSERT INTO kqz_books (uid, folder_uid, code, title_ko, title_en, pkg, deleted, "
                                  "updated_at) VALUES (?, '~', 'L', '낱권', 'Loose', '', 0, '')"),
                   {uid});
    // The remembered state joins '~' in place of a folder, the Korean title and the English title.
    // It agrees with the rows above, so the first scan returns 0.
    db->sql().exec(QStringLiteral("INSERT INTO kqz_lstate (k, v) VALUES (?, '~|낱권|Loose')"),
                   {QStringLiteral("b:") + uid});
    const auto deleted = [&] {
        return db->sql().scalar(QStringLiteral("SELECT deleted FROM kqz_books WHERE uid = ?"), {uid}).toInt();
    };
    EXPECT_EQ(scan(), 0);

    db->sql().exec(QStringLiteral("UPDATE books SET title_en = 'Single' WHERE id = ?"), {book});
    EXPECT_EQ(scan(), 1);
    EXPECT_EQ(db->sql().scalar(QStringLiteral("SELECT title_en FROM kqz_books WHERE uid = ?"), {uid}).toString(),
              QStringLiteral("Single"));

    db->sql().exec(QStringLiteral("UPDATE library_book_links SET node_id = 'library-trash' WHERE book_id = ?"), {book});
    EXPECT_EQ(scan(), 1);
    EXPECT_EQ(deleted(), 1);
    db->sql().exec(QStringLiteral("UPDATE library_book_links SET node_id = 'library-inbox' WHERE book_id = ?"), {book});
    EXPECT_EQ(scan(), 1);
    EXPECT_EQ(deleted(), 0);

    // The book still sits in the inbox, just as after its return from the trash, but a row at 3
    // with the state '~gone' is not revived, while a row at 1 was.
    db->sql().exec(QStringLiteral("UPDATE kqz_books SET deleted = 3 WHERE uid = ?"), {uid});
    db->sql().exec(QStringLiteral("UPDATE kqz_lstate SET v = '~gone' WHERE k = ?"), {QStringLiteral("b:") + uid});
    EXPECT_EQ(scan(), 0);
    EXPECT_EQ(deleted(), 3) << "taken out of sync stays out";
}

} // namespace
} // namespace zelvora::test
