/*
 * Checks the cross-ID operations of the service on one device: requests, offers, answers, prompts
 * and the cleaning up of shares. No partner device is run; the tests write the rows that a
 * partner's message would leave straight into the database, call the service, and then compare the
 * stored rows with what the service reports. Operations return no value on success and a short
 * word such as "self" or "off" when refused. Rows written behind the service's back are announced
 * with afterApplied() or xidReload() where a test depends on the service noticing them.
 */
#include "sync/sync/sync_fixture.h"

#include "services/sync/xid/xid.h"
#include "support/fake_credential_store.h"
#include "support/qstring_print.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// A set-up service whose node (and so the cross-ID engine) runs on a fresh workspace.
class XidOps : public SyncFixture {
  protected:
    void SetUp() override {
        // Comes before the fixture's own set-up and storeKey(), so the key goes into the fake
        // store.
        CredentialStore::setInstance(std::make_unique<FakeCredentialStore>());
        SyncFixture::SetUp();
        storeKey();
        start();
        // Operations answer "off" while there is no node, so a test that began too early would
        // fail for the wrong reason.
        ASSERT_TRUE(QTest::qWaitFor([] { return syncService().nodeRunning() && syncService().xidEngine(); }, 10000));
    }
    // Creates a folder under the root and finds its id by title. The first match wins, so a test
    // must not use a title twice; if nothing matches, the test is marked as failed and an empty id
    // is returned.
    QString folder(const QString& title) {
        LibraryTreeRepository& repo = LibraryTreeRepository::instance();
        repo.createFolder(LibraryTreeRepository::rootId, title, title);
        for (const LibraryNode& n : repo.childrenOf(LibraryTreeRepository::rootId))
            if (n.titleKo == title) return n.id;
        ADD_FAILURE() << "no folder " << title.toStdString();
        return {};
    }
    // Also used for MAX(seq): if no row matches, the empty value becomes 0, so a later "greater
    // than" check still works.
    int rows(const QString& query) { return sql().scalar(query).toInt(); }
    // A request of `pid` as the engine stores it when the partner's device asks.
    void incoming(const QString& pid, const QString& pub) {
        XidPartnerWrite w;
        w.status = QStringLiteral("incoming");
        w.theirPub = pub;
        Xid::putPartner(*db, pid, w);
    }
};

TEST_F(XidOps, RequestWordsAndAnIncomingRequestAccepted) {
    struct Case {
        const char* id;
        // The own id gives "self", an unusable one "bad", and no word at all means that the
        // request was stored.
        std::optional<QString> word;
    } cases[] = {{"ann.lee", QStringLiteral("self")}, {"x", QStringLiteral("bad")}, {"bo.kim", std::nullopt}};
    for (const Case& c : cases)
        EXPECT_EQ(awaitTask(service().xidRequest(QString::fromLatin1(c.id))), c.word) << c.id;
    ASSERT_EQ(service().xidPartners().size(), 1) << "only the valid request is stored";
    EXPECT_EQ(service().xidPartners().first().status, QStringLiteral("requested"));

    // Asking a user whose request waits here accepts it.
    incoming(QStringLiteral("cy.park"), Xid::newKeyPair().pub);
    // The id is matched without regard to case. Because the request already waits here, asking
    // completes the partnership at once, without contacting the other device.
    EXPECT_EQ(awaitTask(service().xidRequest(QStringLiteral("Cy.Park"))), std::nullopt);
    const std::optional<XidPartner> cy = Xid::partner(*db, QStringLiteral("cy.park"));
    ASSERT_TRUE(cy);
    EXPECT_EQ(cy->status, QStringLiteral("ok"));
    EXPECT_FALSE(cy->key.isEmpty());
}

TEST_F(XidOps, TheInboxAndTheTrashAreNeverOffered) {
    // Counted before the offers, so the check below compares with this number and does not assume
    // an empty table.
    const int folders = rows(QStringLiteral("SELECT COUNT(*) FROM kqz_folders"));
    for (const char* id : {"library-inbox", "library-trash"}) {
        EXPECT_EQ(awaitTask(service().xidOfferFolder(QString::fromLatin1(id), QStringLiteral("T"), QStringLiteral("bo.kim"))),
                  QStringLiteral("inbox"));
    }
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM kqz_folders")), folders) << "nothing designated";
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM xid_shares")), 0);
}

TEST_F(XidOps, AFolderIsDesignatedOnceAndOfferedAgainWithAGrowingCounter) {
    const QString f = folder(QStringLiteral("Psalms"));
    // Set up before the offer, so the announcement of the designation is not missed.
    QSignalSpy library(&service(), &SyncService::librarySyncSignalChanged);
    EXPECT_EQ(awaitTask(service().xidOfferFolder(f, QStringLiteral("Psalms"), QStringLiteral("bo.kim")), 20000), std::nullopt);
    EXPECT_GE(library.count(), 1) << "the designation is announced";
    // A share is stored under the folder's uid and not under its local id; the lookup also shows
    // that the folder has been designated.
    const std::optional<QString> uid = service().xidFolderUid(f);
    ASSERT_TRUE(uid);
    std::optional<XidShare> share = Xid::share(*db, QStringLiteral("bo.kim"), *uid);
    ASSERT_TRUE(share);
    EXPECT_TRUE(share->mine);
    EXPECT_EQ(share->ownerState, QStringLiteral("offered"));
    EXPECT_EQ(share->recvState, QStringLiteral("pending"));
    // Counts the offers sent for this share: 1 after the first and 2 after the same folder is
    // offered again below. The second offer updates the row and does not add another.
    EXPECT_EQ(share->sent, 1);
    EXPECT_EQ(service().xidOfferedTo(f), QSet<QString>{QStringLiteral("bo.kim")});

    // The count is taken after the first offer, so any further announcement would show up as a
    // difference.
    const int before = library.count();
    EXPECT_EQ(awaitTask(service().xidOfferFolder(f, QStringLiteral("Psalms"), QStringLiteral("bo.kim")), 20000), std::nullopt);
    EXPECT_EQ(library.count(), before) << "a synced folder is not designated again";
    share = Xid::share(*db, QStringLiteral("bo.kim"), *uid);
    EXPECT_EQ(share->sent, 2);

    awaitTask(service().xidStopOffer(QStringLiteral("bo.kim"), *uid));
    // Stopping keeps the row and changes only the owner's state, while the service no longer names
    // the partner among those offered to.
    EXPECT_EQ(Xid::share(*db, QStringLiteral("bo.kim"), *uid)->ownerState, QStringLiteral("stopped"));
    EXPECT_TRUE(service().xidOfferedTo(f).isEmpty()) << "the picture follows the stop";
}

TEST_F(XidOps, RecordsAreOfferedUnderTheirKindWithoutDesignation) {
    sql().exec(QStringLiteral("INSERT INTO community_events (id, date, title, created_at) VALUES ('e7', '2026-03-01', 'Feast', '2026-01-01')"));
    // The insert has already been journaled, so the offer must add a later entry even though the
    // row itself does not change. Without it, a partner who reads on from a later seq would miss
    // the record.
    const qint64 before = rows(QStringLiteral("SELECT MAX(seq) FROM sync_changes WHERE tbl = 'community_events'"));
    EXPECT_EQ(awaitTask(service().xidOfferItem(QStringLiteral("ce"), QStringLiteral("e7"), QStringLiteral("Feast"),
                                               QStringLiteral("bo.kim"))),
              std::nullopt);
    // A record's share uid is its kind and its id joined by a colon, here "ce:e7"; unlike a
    // folder, it needs no designation to get one.
    EXPECT_TRUE(Xid::share(*db, QStringLiteral("bo.kim"), QStringLiteral("ce:e7")));
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM kqz_books")), 0) << "nothing designated";
    EXPECT_GT(rows(QStringLiteral("SELECT MAX(seq) FROM sync_changes WHERE tbl = 'community_events'")), before)
        << "the row is journaled again for the partner";
    EXPECT_EQ(service().xidItemUid(QStringLiteral("ce"), QStringLiteral("e7")), QStringLiteral("ce:e7"));
    EXPECT_EQ(service().xidItemTitle(QStringLiteral("ce"), QStringLiteral("e7")), QStringLiteral("Feast"));
    EXPECT_EQ(service().xidItemOfferedTo(QStringLiteral("ce"), QStringLiteral("e7")), QSet<QString>{QStringLiteral("bo.kim")});
    // An id without a row gives an empty title and no error.
    EXPECT_EQ(service().xidItemTitle(QStringLiteral("ce"), QStringLiteral("none")), QString());
}

TEST_F(XidOps, BookTitlesFallBackToEnglish) {
    const qint64 ko = sql().insert(QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) VALUES ('k', 'Eng', '한글', 0)"));
    // The Korean title is empty here, not null, and an empty one must fall back to English too.
    // The first book has both titles, and the Korean one wins.
    const qint64 en = sql().insert(QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) VALUES ('e', 'Only', '', 0)"));
    EXPECT_EQ(service().xidItemTitle(QStringLiteral("book"), QString::number(ko)), QString::fromUtf8("한글"));
    EXPECT_EQ(service().xidItemTitle(QStringLiteral("book"), QString::number(en)), QStringLiteral("Only"));
}

TEST_F(XidOps, EachIncomingRequestAndOfferIsPromptedOncePerKey) {
    QSignalSpy requests(&service(), &SyncService::xidRequestSignalChanged);
    QSignalSpy offers(&service(), &SyncService::xidOfferSignalChanged);
    const auto requestPrompts = [&] { return int(requests.count()); };
    incoming(QStringLiteral("bo.kim"), Xid::newKeyPair().pub);
    // The row was written directly, so the service is told which table changed, just as after a
    // sync.
    service().afterApplied({QStringLiteral("xid_partners")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return service().xidRequestSignal() == QStringLiteral("bo.kim"); }, 10000));
    const int first = requestPrompts();
    EXPECT_GE(first, 1);

    service().afterApplied({QStringLiteral("xid_partners")});
    // Nothing is expected to happen, so there is no condition to wait for; the pause gives a wrong
    // second prompt time to arrive.
    QTest::qWait(50);
    EXPECT_EQ(requestPrompts(), first) << "the same request is prompted once";

    // Same partner, new key. The signal's value stays "bo.kim", so only the number of prompts can
    // show that it was raised again.
    incoming(QStringLiteral("bo.kim"), Xid::newKeyPair().pub);
    service().afterApplied({QStringLiteral("xid_partners")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return requestPrompts() > first; }, 10000)) << "a new key prompts again";
    EXPECT_EQ(service().xidRequestSignal(), QStringLiteral("bo.kim"));

    // putShare takes the uid before the partner, while Xid::share takes the partner first. Both
    // are strings, so a swap would compile. False marks the share as the partner's and not ours;
    // with the default states it counts as a pending offer.
    Xid::putShare(*db, QStringLiteral("f-x"), false, QStringLiteral("bo.kim"), {});
    service().afterApplied({QStringLiteral("xid_shares")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return service().xidOfferSignal() == QStringLiteral("bo.kim"); }, 10000));
    EXPECT_EQ(service().xidPendingOffers(QStringLiteral("bo.kim")).size(), 1);
}

TEST_F(XidOps, DeclineAndRemoveChangeThePartnerAndItsShares) {
    incoming(QStringLiteral("bo.kim"), Xid::newKeyPair().pub);
    awaitTask(service().xidDecline(QStringLiteral("bo.kim")));
    // A declined request stays in the table with its new status and is not deleted.
    EXPECT_EQ(service().xidPartners().first().status, QStringLiteral("declined"));

    incoming(QStringLiteral("cy.park"), Xid::newKeyPair().pub);
    awaitTask(service().xidAccept(QStringLiteral("cy.park")));
    Xid::putShare(*db, QStringLiteral("f-in"), false, QStringLiteral("cy.park"), {});
    // The share must be accepted first, so that the removal below has an accepted one to turn
    // back.
    awaitTask(service().xidAnswer(QStringLiteral("cy.park"), QStringLiteral("f-in"), true));
    EXPECT_EQ(Xid::share(*db, QStringLiteral("cy.park"), QStringLiteral("f-in"))->recvState, QStringLiteral("accepted"));
    awaitTask(service().xidRemove(QStringLiteral("cy.park")));
    EXPECT_EQ(Xid::partner(*db, QStringLiteral("cy.park"))->status, QStringLiteral("removed"));
    // Removing a partner also ends what was received from them: the accepted share becomes
    // declined, and both rows are kept.
    EXPECT_EQ(Xid::share(*db, QStringLiteral("cy.park"), QStringLiteral("f-in"))->recvState, QStringLiteral("declined"));
    EXPECT_FALSE(service().xidOnline(QStringLiteral("cy.park")));
    EXPECT_FALSE(service().xidViaBluetooth(QStringLiteral("cy.park")));
}

TEST_F(XidOps, WithoutANodeTheOperationsAnswerOff) {
    // Pausing stops the node, but not at once, hence the wait before the operations are tried.
    service().setPaused(true);
    ASSERT_TRUE(QTest::qWaitFor([] { return !syncService().nodeRunning(); }, 10000));
    EXPECT_EQ(awaitTask(service().xidRequest(QStringLiteral("bo.kim"))), QStringLiteral("off"));
    EXPECT_EQ(awaitTask(service().xidOfferItem(QStringLiteral("ce"), QStringLiteral("e1"), QString(), QStringLiteral("bo.kim"))),
              QStringLiteral("off"));
    // The refused request must leave no row behind that could be sent once the node runs again.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM xid_partners")), 0);
    // Lifts the pause, so it does not carry over beyond this test.
    service().setPaused(false);
}

TEST_F(XidOps, AReceivedRecordDeletedHereIsMarkedGoneByTheNextReconcile) {
    sql().exec(QStringLiteral("INSERT INTO community_events (id, date, title, created_at) VALUES ('e9', '2026-03-01', 'Fast', '2026-01-01')"));
    Xid::putShare(*db, QStringLiteral("ce:e9"), false, QStringLiteral("bo.kim"),
                  {QStringLiteral("offered"), QStringLiteral("accepted"), 1, {}});
    // Makes the service read the share that was written directly.
    awaitTask(service().xidReload());
    // The first reconcile is the counter-check: while the record exists, the share must stay
    // accepted, so the later change can only come from the deletion.
    awaitTask(service().kqzReconcile(), 20000);
    EXPECT_EQ(Xid::share(*db, QStringLiteral("bo.kim"), QStringLiteral("ce:e9"))->recvState, QStringLiteral("accepted"))
        << "still here: nothing is gone";

    sql().exec(QStringLiteral("DELETE FROM community_events WHERE id = 'e9'"));
    awaitTask(service().kqzReconcile(), 20000);
    EXPECT_EQ(Xid::share(*db, QStringLiteral("bo.kim"), QStringLiteral("ce:e9"))->recvState, QStringLiteral("gone"));
    // The share is kept and marked, not removed, and the service's own list must show the same
    // state as the table.
    ASSERT_EQ(service().xidShares().size(), 1);
    EXPECT_EQ(service().xidShares().first().recvState, QStringLiteral("gone")) << "the picture follows";
}

} // namespace
} // namespace zelvora::test
