/*
 * Runs folder, book and file designation against a small library in a test database and reads the
 * outcome back from the kqz_ tables and the file system. Most tests call KqzBridge directly, while
 * one goes through SyncService to see its return values and change signals. The last two tests
 * cover the ids barred from sharing and the ordering and filtering of the Xid partner and share
 * lists.
 */
#include "sync/sync/sync_fixture.h"

#include "services/sync/xid/xid.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QFile>
#include <gtest/gtest.h>
#include <optional>

namespace zelvora::test {
namespace {

// Designation through the bridge and the sync service over a small library: "top" > "sub" > "leaf",
// a second root "other"; book One in top, Two in leaf.
class KqzDesignation : public SyncFixture {
  protected:
    void SetUp() override {
        SyncFixture::SetUp();
        KqzBridge::install(*db);
        folder(QStringLiteral("top"), QStringLiteral("root"), QStringLiteral("Top"));
        folder(QStringLiteral("sub"), QStringLiteral("top"), QStringLiteral("Sub"));
        folder(QStringLiteral("leaf"), QStringLiteral("sub"), QStringLiteral("Leaf"));
        folder(QStringLiteral("other"), QStringLiteral("root"), QStringLiteral("Other"));
        one = book(QStringLiteral("one"), QStringLiteral("top"));
        two = book(QStringLiteral("two"), QStringLiteral("leaf"));
        pkgDir = QDir(home.path()).filePath(QStringLiteral("pkgs"));
        filesDir = QDir(home.path()).filePath(QStringLiteral("files"));
    }

    // The Korean title is derived from the English one, so Top becomes "Top ko". All nodes share
    // order_index 0.
    void folder(const QString& id, const QString& parent, const QString& en) {
        sql().exec(
            QStringLiteral("INSERT INTO library_nodes (id, parent_id, title_ko, title_en, order_index) "
                           "VALUES (?, ?, ?, ?, 0)"),
            {id, parent, en + QStringLiteral(" ko"), en});
    }
    // The code doubles as the English title and, with " ko" added, as the Korean one: "one" gives
    // "one ko", the text the local-state check later expects. The link row is what places the book
    // in a folder.
    qint64 book(const QString& code, const QString& node) {
        const qint64 id = sql().insert(
            QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) VALUES (?, ?, ?, 0)"),
            {code, code, code + QStringLiteral(" ko")});
        sql().exec(
            QStringLiteral(
                "INSERT INTO library_book_links (id, book_id, node_id, order_index) VALUES (?, ?, ?, 0)"),
            {QStringLiteral("l") + code, id, node});
        return id;
    }
    // A library file row whose stored copy exists (or not).
    QString file(const QString& id, const QString& node, const QString& name, bool exists = true) {
        // With exists false the row is still written, but its path leads to no file. Otherwise the
        // parent directory is made first, because QFile::open does not create directories.
        const QString path = QDir(home.path()).filePath(QStringLiteral("store/") + name);
        if (exists) {
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("content");
        }
        sql().exec(QStringLiteral("INSERT INTO library_files (id, node_id, path, name) VALUES (?, ?, ?, ?)"),
                   {id, node, path, name});
        return id;
    }
    // Writes a stand-in package; the bridge moves it into the packages folder.
    KqzBridge::PackageExporter exporter() {
        // Book id 7 yields export-7.qrvpkg, so two exports in one designation cannot overwrite
        // each other. The lambda holds this and may only be used while the fixture is alive.
        return [this](qint64 bookId) {
            const QString path = QDir(home.path()).filePath(QStringLiteral("export-%1.qrvpkg").arg(bookId));
            QFile f(path);
            if (f.open(QIODevice::WriteOnly)) f.write("pkg");
            ++exports;
            return path;
        };
    }
    // Gives the deleted value of top, sub and leaf in that order, with -1 for a folder that has no
    // uid or no row. So {0, 0, 1} reads as top and sub still in sync and leaf taken out.
    QList<int> folderStates() {
        QList<int> out;
        for (const char* id : {"top", "sub", "leaf"}) {
            const auto uid = KqzBridge::uidOf(*db, QStringLiteral("folder"), QString::fromLatin1(id));
            const auto row =
                uid ? sql().queryOne(QStringLiteral("SELECT deleted FROM kqz_folders WHERE uid = ?"), {*uid})
                    : std::nullopt;
            out.append(row ? row->value("deleted").toInt() : -1);
        }
        return out;
    }
    qint64 count(const char* query) { return sql().scalar(QString::fromLatin1(query)).toLongLong(); }
    std::optional<QString> lstate(const QString& key) {
        const auto r = sql().queryOne(QStringLiteral("SELECT v FROM kqz_lstate WHERE k = ?"), {key});
        return r ? std::optional<QString>(r->value("v").toString()) : std::nullopt;
    }
    std::optional<QString> state(const QString& kind, const QString& id) {
        return KqzBridge::itemSyncState(*db, kind, id);
    }

    TempHome home;
    qint64 one = 0, two = 0;
    QString pkgDir, filesDir;
    int exports = 0;
};

TEST_F(KqzDesignation, AFolderLeavesSyncWithItsWholeSubTree) {
    // Designation has to descend the whole tree: the folders are top, sub and leaf, and the second
    // book is found two levels down in leaf.
    const KqzBridge::DesignateCounts counts = KqzBridge::designateFolder(
        *db, QStringLiteral("top"), exporter(), filesDir, QStringLiteral("Desk"), pkgDir);
    EXPECT_EQ(counts.folders, 3);
    EXPECT_EQ(counts.books, 2);
    EXPECT_EQ(folderStates(), (QList<int>{0, 0, 0}));
    // "folder" means the book is in sync through a folder, as against "item" for one designated by
    // itself.
    EXPECT_EQ(state(QStringLiteral("book"), QString::number(two)), QStringLiteral("folder"));

    // A sub-folder that is not a root takes out only its own row.
    KqzBridge::undesignateFolder(*db, QStringLiteral("leaf"));
    EXPECT_EQ(folderStates(), (QList<int>{0, 0, 1}));

    // top is the designated root, so taking it out marks the rows beneath it too, including sub,
    // which the leaf call had left at 0.
    KqzBridge::undesignateFolder(*db, QStringLiteral("top"));
    EXPECT_EQ(folderStates(), (QList<int>{1, 1, 1}));
    EXPECT_TRUE(KqzBridge::looseLocals(*db).books.isEmpty()) << "books of a folder are never loose";

    // Designated again, the rows are live again; a folder that never had a uid is ignored.
    KqzBridge::designateFolder(*db, QStringLiteral("top"), exporter(), filesDir, QStringLiteral("Desk"),
                               pkgDir);
    EXPECT_EQ(folderStates(), (QList<int>{0, 0, 0}));
    KqzBridge::undesignateFolder(*db, QStringLiteral("other"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM kqz_folders WHERE deleted <> 0"), 0);
}

TEST_F(KqzDesignation, LooseItemsComeAndGoWhileFolderItemsStay) {
    // The name has two dots and an upper-case ending to show that the stored copy takes just the
    // part after the last dot and keeps its case: the uid plus ".PDF".
    const QString lone =
        file(QStringLiteral("f1"), QStringLiteral("other"), QStringLiteral("notes.final.PDF"));
    const QString bookUid = KqzBridge::designateBook(*db, one, exporter(), pkgDir);
    const std::optional<QString> fileUid = KqzBridge::designateFile(*db, lone, filesDir);
    ASSERT_TRUE(fileUid);
    EXPECT_TRUE(QFileInfo::exists(QDir(pkgDir).filePath(bookUid + QStringLiteral(".qrvpkg"))));
    EXPECT_FALSE(QFileInfo::exists(QDir(home.path()).filePath(QStringLiteral("export-%1.qrvpkg").arg(one))))
        << "the export is moved, not left behind";
    EXPECT_TRUE(QFileInfo::exists(QDir(filesDir).filePath(*fileUid + QStringLiteral(".PDF"))));

    KqzBridge::LooseLocals loose = KqzBridge::looseLocals(*db);
    // looseLocals answers with local ids, not uids: the book's row id and the file's library_files
    // id.
    EXPECT_EQ(loose.books, QSet<qint64>{one});
    EXPECT_EQ(loose.files, QSet<QString>{lone});
    EXPECT_EQ(state(QStringLiteral("book"), QString::number(one)), QStringLiteral("item"));
    // The local-state key is "b:" plus the book's uid, and the value ends with the Korean and then
    // the English title.
    EXPECT_EQ(lstate(QStringLiteral("b:") + bookUid), QStringLiteral("~|one ko|one"));

    KqzBridge::undesignateItem(*db, QStringLiteral("book"), QString::number(one));
    KqzBridge::undesignateItem(*db, QStringLiteral("file"), lone);
    loose = KqzBridge::looseLocals(*db);
    EXPECT_TRUE(loose.books.isEmpty());
    EXPECT_TRUE(loose.files.isEmpty());
    EXPECT_EQ(state(QStringLiteral("book"), QString::number(one)), std::nullopt) << "taken out (3)";
    EXPECT_EQ(lstate(QStringLiteral("b:") + bookUid), std::nullopt);

    // A book that travels with a folder keeps its row when taken out on its own.
    KqzBridge::designateFolder(*db, QStringLiteral("sub"), exporter(), filesDir, QString(), pkgDir);
    const QString twoUid = *KqzBridge::uidOf(*db, QStringLiteral("book"), two);
    sql().exec(QStringLiteral("INSERT INTO kqz_lstate (k, v) VALUES (?, 'x')"),
               {QStringLiteral("b:") + twoUid});
    KqzBridge::undesignateItem(*db, QStringLiteral("book"), QString::number(two));
    EXPECT_EQ(state(QStringLiteral("book"), QString::number(two)), QStringLiteral("folder"));
    EXPECT_EQ(lstate(QStringLiteral("b:") + twoUid), std::nullopt) << "its local state is forgotten";

    // Items that never had a uid, and a missing stored file.
    EXPECT_EQ(state(QStringLiteral("file"), QStringLiteral("nope")), std::nullopt);
    KqzBridge::undesignateItem(*db, QStringLiteral("file"), QStringLiteral("nope"));
    const QString gone =
        file(QStringLiteral("f2"), QStringLiteral("other"), QStringLiteral("gone.txt"), false);
    // Two separate failures give the same nullopt: here the row exists but its file does not, and
    // in the next call there is no row at all.
    EXPECT_EQ(KqzBridge::designateFile(*db, gone, filesDir), std::nullopt);
    EXPECT_EQ(KqzBridge::designateFile(*db, QStringLiteral("no-row"), filesDir), std::nullopt);
}

TEST_F(KqzDesignation, TheServiceAnswersOffAndBumpsOnlyWhatItDid) {
    start();
    const QString gone =
        file(QStringLiteral("f2"), QStringLiteral("other"), QStringLiteral("gone.txt"), false);
    QSignalSpy bumps(&service(), &SyncService::librarySyncSignalChanged);
    // The service returns an empty optional on success and a word on refusal; "off" is the answer
    // here for a file whose stored copy is missing.
    EXPECT_EQ(awaitTask(service().itemDesignate(QStringLiteral("file"), gone)), QStringLiteral("off"));
    EXPECT_EQ(awaitTask(service().itemDesignate(QStringLiteral("book"), QStringLiteral("x1"))),
              QStringLiteral("off"));
    EXPECT_EQ(bumps.count(), 0);

    const QString lone = file(QStringLiteral("f1"), QStringLiteral("other"), QStringLiteral("a.txt"));
    EXPECT_EQ(awaitTask(service().itemDesignate(QStringLiteral("file"), lone)), std::nullopt);
    EXPECT_EQ(service().itemSyncState(QStringLiteral("file"), lone), QStringLiteral("item"));
    const QString copy = sql().scalar(QStringLiteral("SELECT file FROM kqz_files")).toString();
    EXPECT_TRUE(copy.startsWith(*service().kqzFilesDir())) << copy.toStdString();
    // One signal for one completed change: the count goes from 0 to 1 here and to 2 after the
    // undesignation.
    EXPECT_EQ(bumps.count(), 1);

    awaitTask(service().itemUndesignate(QStringLiteral("file"), lone));
    EXPECT_EQ(service().itemSyncState(QStringLiteral("file"), lone), std::nullopt);
    EXPECT_EQ(bumps.count(), 2);

    // Without a bound database nothing is written.
    setSessionDatabase(nullptr);
    start();
    EXPECT_EQ(awaitTask(service().itemDesignate(QStringLiteral("file"), lone)), QStringLiteral("off"));
    EXPECT_EQ(service().itemSyncState(QStringLiteral("file"), lone), std::nullopt);
}

TEST_F(KqzDesignation, OnlyInboxAndTrashAreNeverShared) {
    EXPECT_TRUE(KqzBridge::isNeverXid(QStringLiteral("library-inbox")));
    EXPECT_TRUE(KqzBridge::isNeverXid(QStringLiteral("library-trash")));
    // This id shares the "library-" prefix with the two barred ones, so a check on the prefix
    // alone would wrongly match it.
    EXPECT_FALSE(KqzBridge::isNeverXid(QStringLiteral("library-project")));
    EXPECT_FALSE(KqzBridge::isNeverXid(QStringLiteral("top")));
}

TEST_F(KqzDesignation, TheCrossIdStoreListsPartnersAndShares) {
    // A shares table from before the offer counter gets it.
    sql().exec(
        QStringLiteral("CREATE TABLE xid_shares (id TEXT PRIMARY KEY, partner TEXT NOT NULL DEFAULT '', "
                       "folder_uid TEXT NOT NULL DEFAULT '', mine INTEGER NOT NULL DEFAULT 0, title TEXT NOT "
                       "NULL DEFAULT '', owner_state TEXT NOT NULL DEFAULT '', recv_state TEXT NOT NULL "
                       "DEFAULT '', updated_at TEXT NOT NULL DEFAULT '')"));
    // The first install has to add the sent column to the old table; the second must cope with
    // finding it there, since adding a column twice is an SQL error.
    Xid::install(*db);
    Xid::install(*db);
    EXPECT_TRUE(sql().columnNames(QStringLiteral("xid_shares")).contains(QStringLiteral("sent")));

    // Rows go in as bob, cy, al, so insertion order cannot explain the result. By updated_at the
    // order is cy, al, bob, and cy drops out for its empty status, which leaves al and bob.
    for (const auto& [pid, name, status, at] :
         {std::tuple{"bob", "Bob", "ok", "2026-02-01"}, std::tuple{"cy", "", "", "2026-01-01"},
          std::tuple{"al", "al", "requested", "2026-01-15"}})
        sql().exec(
            QStringLiteral("INSERT INTO xid_partners (pid, name, status, updated_at) VALUES (?, ?, ?, ?)"),
            {QString::fromLatin1(pid), QString::fromLatin1(name), QString::fromLatin1(status),
             QString::fromLatin1(at)});
    QStringList pids;
    for (const XidPartner& p : Xid::partners(*db))
        pids.append(p.pid + u':' + p.status);
    EXPECT_EQ(pids, (QStringList{QStringLiteral("al:requested"), QStringLiteral("bob:ok")}))
        << "ordered by write time; an empty status counts as absent";

    // The times 2, 1 and 0 run against the insertion order, so sorting by updated_at gives fc, fb,
    // fa. Share ids join partner and folder uid, as in "bob|fa".
    for (const auto& [partner, uid, at] :
         {std::tuple{"bob", "fa", "2"}, std::tuple{"al", "fb", "1"}, std::tuple{"bob", "fc", "0"}})
        sql().exec(
            QStringLiteral("INSERT INTO xid_shares (id, partner, folder_uid, mine, owner_state, recv_state, "
                           "updated_at, sent) VALUES (?, ?, ?, 1, 'offered', 'accepted', ?, 2)"),
            {QString::fromLatin1(partner) + u'|' + QString::fromLatin1(uid), QString::fromLatin1(partner),
             QString::fromLatin1(uid), QString::fromLatin1(at)});
    QStringList all;
    for (const XidShare& s : Xid::shares(*db))
        all.append(s.folderUid);
    EXPECT_EQ(all, (QStringList{QStringLiteral("fc"), QStringLiteral("fb"), QStringLiteral("fa")}));
    // Filtering by partner keeps the time order: fc at 0 comes first and fa at 2 second, so index
    // 1 is the share checked below.
    const QList<XidShare> bobs = Xid::shares(*db, QStringLiteral("bob"));
    ASSERT_EQ(bobs.size(), 2);
    EXPECT_EQ(bobs[1].id, QStringLiteral("bob|fa"));
    EXPECT_TRUE(bobs[1].mine);
    EXPECT_EQ(bobs[1].ownerState, QStringLiteral("offered"));
    EXPECT_EQ(bobs[1].recvState, QStringLiteral("accepted"));
    EXPECT_EQ(bobs[1].sent, 2);
}

} // namespace
} // namespace zelvora::test
