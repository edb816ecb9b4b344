/*
 * Checks which folders the sync service reports as in sync and which partners it lists for each.
 * The fixture builds A > A1 and B with one book in A1 and starts the service on that database; the
 * tests then designate folders or write partner and share rows by SQL and read the result back
 * through syncedFolders(). The last test takes the session database away to see how the calls
 * fail.
 */
#include "library/library_ui/library_ui_fixture.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/sync/sync_service.h"
#include "services/sync/xid/xid.h"
#include "support/await_task.h"
#include "support/qstring_print.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>
#include <tuple>

namespace zelvora::test {
namespace {

// Folders A > A1 and B, with A designated through the sync service.
class SyncedFolders : public LibraryUi {
  protected:
    void SetUp() override {
        LibraryUi::SetUp();
        addFolders();
        // Alpha lies in A1, not in A, so designating A counts a book only if subfolders are
        // searched.
        repo().linkBookToNode(addBook(QStringLiteral("Alpha")), a1);
        awaitTask(syncService().init());
    }
    void TearDown() override {
        // The service must no longer reach the database once the base fixture starts to take it
        // down.
        setSessionDatabase(nullptr);
        LibraryOps::TearDown();
    }

    // Writes each partner as "pid=name", so one list compares both at once and a partner without a
    // name shows as "zed=". A folder without partners gives an empty list.
    static QStringList partnersOf(const SyncService::SyncedFolders& synced, const QString& folderId) {
        QStringList out;
        for (const SyncService::FolderPartner& p : synced.partners.value(folderId))
            out.append(p.pid + u'=' + p.name);
        return out;
    }

    TempHome home;
};

TEST_F(SyncedFolders, DesignatingAndUndesignatingChangeWhatIsInSync) {
    EXPECT_TRUE(syncService().syncedFolders().folders.isEmpty());
    const KqzBridge::DesignateCounts counts = awaitTask(syncService().folderDesignate(QStringList{a}), 20000);
    // A brings A1 along, hence two folders, and the one book is Alpha in A1.
    EXPECT_EQ(counts.folders, 2);
    EXPECT_EQ(counts.books, 1);
    EXPECT_EQ(syncService().syncedFolders().folders, (QSet<QString>{a, a1}));
    EXPECT_EQ(KqzBridge::meta(*db, QStringLiteral("author")), syncService().deviceName())
        << "without a profile ID the device name designates";

    // Two folders in one go: the counts are summed.
    syncService().folderUndesignate(a);
    EXPECT_TRUE(syncService().syncedFolders().folders.isEmpty());
    const KqzBridge::DesignateCounts both = awaitTask(syncService().folderDesignate(QStringList{a1, b}), 20000);
    // A1 gives one folder and one book, B one folder and no book. A stays out: designating a
    // folder doesn't reach up to its parent.
    EXPECT_EQ(both.folders, 2);
    EXPECT_EQ(both.books, 1);
    EXPECT_EQ(syncService().syncedFolders().folders, (QSet<QString>{a1, b}));
}

TEST_F(SyncedFolders, OnlyAcceptedOffersListTheirPartners) {
    // The rows below are written by plain SQL, so both installs have to come first.
    KqzBridge::install(*db);
    Xid::install(*db);
    // Shares name a folder by its sync uid, not by its library id, so the uids have to exist
    // before the rows can refer to them.
    const QString uidA = KqzBridge::ensureUid(*db, QStringLiteral("folder"), a);
    const QString uidB = KqzBridge::ensureUid(*db, QStringLiteral("folder"), b);
    sql().exec(QStringLiteral("INSERT INTO xid_partners (pid, name, status) VALUES ('bob', 'Bob', 'ok')"));
    // id, partner, folder uid, owner state, receiver state
    for (const auto& [id, partner, uid, owner, recv] : {
             std::tuple{"1", "bob", uidA, "offered", "accepted"},
             std::tuple{"2", "zed", uidA, "offered", "accepted"}, // not in the partner list: no name
             std::tuple{"3", "cy", uidA, "offered", "pending"},
             std::tuple{"4", "dee", uidA, "withdrawn", "accepted"},
             std::tuple{"5", "bob", uidB, "offered", "accepted"}, // B is not in sync, yet shared
             std::tuple{"6", "eve", QStringLiteral("f-nowhere"), "offered", "accepted"},
         })
        sql().exec(QStringLiteral("INSERT INTO xid_shares (id, partner, folder_uid, mine, owner_state, recv_state, "
                                  "updated_at) VALUES (?, ?, ?, 1, ?, ?, ?)"),
                   {QString::fromLatin1(id), QString::fromLatin1(partner), uid, QString::fromLatin1(owner),
                    QString::fromLatin1(recv), QString::fromLatin1(id)});
    // Rows 1 and 2 count for A and row 5 for B. Row 3 isn't accepted, row 4 is withdrawn, and the
    // uid in row 6 belongs to no folder.
    const SyncService::SyncedFolders synced = syncService().syncedFolders();
    EXPECT_EQ(partnersOf(synced, a), (QStringList{QStringLiteral("bob=Bob"), QStringLiteral("zed=")}));
    EXPECT_EQ(partnersOf(synced, b), QStringList{QStringLiteral("bob=Bob")});
    EXPECT_EQ(synced.partners.size(), 2);
}

TEST_F(SyncedFolders, AnUnreadablePartnerListKeepsTheFolders) {
    awaitTask(syncService().folderDesignate(QStringList{a}), 20000);
    // The table lacks the name and status columns, so reading the partners fails. That costs only
    // the partner list; the folders are still reported.
    sql().exec(QStringLiteral("CREATE TABLE xid_partners (pid TEXT)"));
    const SyncService::SyncedFolders synced = syncService().syncedFolders();
    EXPECT_EQ(synced.folders, (QSet<QString>{a, a1}));
    EXPECT_TRUE(synced.partners.isEmpty());
}

TEST_F(SyncedFolders, WithoutAWorkspaceNothingIsReadOrDesignated) {
    setSessionDatabase(nullptr);
    EXPECT_THROW(syncService().syncedFolders(), std::exception);
    EXPECT_THROW(syncService().looseLocals(), std::exception);
    EXPECT_EQ(errorOf([] { syncService().prepareFolderSync(); }), QStringLiteral("no folder"));
    EXPECT_EQ(errorOf([this] { syncService().folderUndesignate(a); }), QStringLiteral("no folder"));
    // The task is awaited inside the lambda, so an error raised in it reaches errorOf.
    EXPECT_EQ(errorOf([this] { awaitTask(syncService().folderDesignate(QStringList{a})); }),
              QStringLiteral("no folder"));
}

} // namespace
} // namespace zelvora::test
