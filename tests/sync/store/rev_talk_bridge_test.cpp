/*
 * Checks how messages in rev_talk travel between devices through copies in rev_talk_sync. A local
 * write makes a copy whose uid is built from the device id and the row id, with the local
 * paragraph id swapped for the shared paragraph uid. passChanges carries the journaled copies to
 * the other store, where they become rev_talk rows that use that store's own paragraph ids. A row
 * in sync_applying keeps this copying silent, and installing the store later picks up what was
 * missed.
 */
#include "sync/store/sync_store_fixture.h"

#include "services/sync/adapters/rev_talk_bridge.h"

namespace zelvora::test {
namespace {

// Ties one store's local paragraph id to the uid that devices share. Two stores can thus hold the
// same paragraph under different local ids, such as 11 and 42.
void addParagraphUid(StoreSide& s, const QString& local, const QString& uid) {
    s.sql().exec(QStringLiteral("INSERT INTO kqz_ids (kind, local, uid) VALUES ('para', ?, ?)"), {local, uid});
}

// Leaves sync_uid out, because giving the row its uid is the bridge's work. In a new store the
// first message has row id 1 and so gets the device id followed by "-1".
void addMessage(StoreSide& s, const QString& sid, qint64 pid, const QString& content) {
    s.sql().exec(QStringLiteral("INSERT INTO rev_talk (sid, idx, pid, role, content, at) VALUES (?, -1, ?, 'user', ?, "
                                "'2024-01-01T00:00:00')"),
                 {sid, pid, content});
}

TEST(RevTalkBridge, RunningTheSchemaAgainCreatesNothingAndFailsNowhere) {
    StoreSide a = makeStoreSide(QStringLiteral("dAAAAAAAAAAAA"));
    // Counts schema objects of all kinds, so a table, index or trigger added by the second run
    // would show.
    const qint64 objects = a.count(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
    // An underscore is a wildcard in LIKE, so it is escaped to match the literal prefix of the
    // trigger names.
    EXPECT_EQ(a.count(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'rt\\_sync\\_%' "
                                     "ESCAPE '\\'")),
              5);
    const SyncStatementRunner run = [&a](const QString& sql, const QVariantList& args) { a.store->_x(sql, args); };
    EXPECT_NO_THROW(revTalkSyncSchema(run));
    EXPECT_EQ(a.count(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")), objects);
    EXPECT_TRUE(a.store->_cols(QStringLiteral("rev_talk")).contains(QStringLiteral("sync_uid")));
}

TEST(RevTalkBridge, AParagraphTalkArrivesUnderTheOtherDevicesParagraph) {
    StoreSide a = makeStoreSide(QStringLiteral("dAAAAAAAAAAAA"));
    StoreSide b = makeStoreSide(QStringLiteral("dBBBBBBBBBBBB"));
    addParagraphUid(a, QStringLiteral("11"), QStringLiteral("P-UID"));
    addParagraphUid(b, QStringLiteral("42"), QStringLiteral("P-UID"));
    a.sql().exec(QStringLiteral("INSERT INTO kqz_suggestions (sid, uid) VALUES ('S1', 'P-UID')"));
    // These three messages cover a paragraph with a known uid, a suggestion, and a paragraph that
    // has no uid.
    addMessage(a, QStringLiteral("cell:11"), 11, QStringLiteral("whole paragraph"));
    addMessage(a, QStringLiteral("S1"), 0, QStringLiteral("about an item"));
    addMessage(a, QStringLiteral("cell:99"), 0, QStringLiteral("unknown paragraph"));
    // The number 11 means nothing on B, so the copy carries the uid in para_uid and a star in
    // place of the number.
    EXPECT_EQ(a.text(QStringLiteral("SELECT para_uid || '|' || sid FROM rev_talk_sync WHERE uid = ?"),
                     {a.device + QStringLiteral("-1")}),
              QStringLiteral("P-UID|cell:*"));
    EXPECT_EQ(a.entry(QStringLiteral("rev_talk_sync"), a.device + QStringLiteral("-2")).op, QStringLiteral("u"));

    passChanges(a, b);
    const QList<QVariantMap> rows =
        b.sql().query(QStringLiteral("SELECT sid, pid, sync_uid, content FROM rev_talk ORDER BY sync_uid"));
    ASSERT_EQ(rows.size(), 3);
    const auto field = [&rows](int i, const char* c) { return rows[i].value(QString::fromLatin1(c)).toString(); };
    // B looks P-UID up among its own ids and writes 42 into both sid and pid.
    EXPECT_EQ(field(0, "sid"), QStringLiteral("cell:42"));
    EXPECT_EQ(field(0, "pid"), QStringLiteral("42"));
    EXPECT_EQ(field(0, "sync_uid"), a.device + QStringLiteral("-1"));
    EXPECT_EQ(field(1, "sid"), QStringLiteral("S1"));
    // A paragraph that cannot be matched arrives with a question mark and pid 0. Keeping A's 99
    // could attach the message to an unrelated paragraph of B.
    EXPECT_EQ(field(2, "sid"), QStringLiteral("cell:?"));
    EXPECT_EQ(field(2, "pid"), QStringLiteral("0"));
    // The copies came in under the flag: B sends none of them back as its own.
    EXPECT_EQ(b.count(QStringLiteral("SELECT COUNT(*) FROM rev_talk_sync")), 3);
    EXPECT_EQ(b.count(QStringLiteral("SELECT COUNT(*) FROM sync_changes WHERE origin = ?"), {b.device}), 0);
}

TEST(RevTalkBridge, TheAppliedMarkTravelsBothWays) {
    StoreSide a = makeStoreSide(QStringLiteral("dAAAAAAAAAAAA"));
    StoreSide b = makeStoreSide(QStringLiteral("dBBBBBBBBBBBB"));
    addMessage(a, QStringLiteral("S1"), 0, QStringLiteral("proposal"));
    passChanges(a, b);
    // Taken before the edit, so that the second pass carries just the later changes.
    const qint64 mark = a.store->maxSeq();
    a.sql().exec(QStringLiteral("UPDATE rev_talk SET applied = 1 WHERE id = 1"));
    passChanges(a, b, mark);
    EXPECT_EQ(b.count(QStringLiteral("SELECT applied FROM rev_talk WHERE sync_uid = ?"), {a.device + QStringLiteral("-1")}), 1);
    // The changed mark must land on the row that already arrived, not add a second message.
    EXPECT_EQ(b.count(QStringLiteral("SELECT COUNT(*) FROM rev_talk")), 1);

    const qint64 back = b.store->maxSeq();
    b.sql().exec(QStringLiteral("UPDATE rev_talk SET applied = 0"));
    // The uid still starts with A's device id although B made this edit. That keeps both devices
    // on one message, while the origin tells who changed it last.
    EXPECT_EQ(b.entry(QStringLiteral("rev_talk_sync"), a.device + QStringLiteral("-1")).origin, b.device);
    passChanges(b, a, back);
    EXPECT_EQ(a.count(QStringLiteral("SELECT applied FROM rev_talk WHERE id = 1")), 0);
}

TEST(RevTalkBridge, AMessageWrittenWhileApplyingWaitsForTheNextSeed) {
    StoreSide a = makeStoreSide(QStringLiteral("dAAAAAAAAAAAA"));
    // While this row exists the insert below gets neither a uid nor a copy. It has to be deleted
    // before the install, which then seeds the message as an ordinary local change.
    a.sql().exec(QStringLiteral("INSERT INTO sync_applying (x) VALUES (1)"));
    addMessage(a, QStringLiteral("S9"), 0, QStringLiteral("quiet"));
    a.sql().exec(QStringLiteral("DELETE FROM sync_applying"));
    EXPECT_EQ(a.count(QStringLiteral("SELECT COUNT(*) FROM rev_talk_sync")), 0);
    a.store->install(a.device);
    EXPECT_EQ(a.text(QStringLiteral("SELECT sync_uid FROM rev_talk WHERE sid = 'S9'")), a.device + QStringLiteral("-1"));
    EXPECT_EQ(a.entry(QStringLiteral("rev_talk_sync"), a.device + QStringLiteral("-1")).op, QStringLiteral("u"));
}

// A database whose journal has no device id yet copies nothing out: the uids would all be NULL.
TEST(RevTalkBridge, NothingIsCopiedOutBeforeTheDeviceHasAnId) {
    StoreSide a = makeStoreSide(QStringLiteral("dAAAAAAAAAAAA"));
    a.sql().exec(QStringLiteral("DELETE FROM sync_meta WHERE k = 'device'"));
    addMessage(a, QStringLiteral("S1"), 0, QStringLiteral("early"));
    const SyncStatementRunner run = [&a](const QString& sql, const QVariantList& args) { a.store->_x(sql, args); };
    revTalkSyncSeed(run);
    // An empty device id has to hold back copying just as a missing one does, both in the insert
    // and in the seed.
    a.sql().exec(QStringLiteral("INSERT INTO sync_meta (k, v) VALUES ('device', '')"));
    addMessage(a, QStringLiteral("S2"), 0, QStringLiteral("still early"));
    revTalkSyncSeed(run);
    EXPECT_EQ(a.count(QStringLiteral("SELECT COUNT(*) FROM rev_talk_sync")), 0);
    // The messages must keep a NULL sync_uid, so that the later seed still finds them as not yet
    // copied.
    EXPECT_EQ(a.count(QStringLiteral("SELECT COUNT(*) FROM rev_talk WHERE sync_uid IS NOT NULL")), 0);

    // Once the id is back, both waiting messages are copied under uids built from their row ids 1
    // and 2.
    a.store->install(a.device);
    EXPECT_EQ(a.text(QStringLiteral("SELECT group_concat(uid, ',') FROM (SELECT uid FROM rev_talk_sync ORDER BY uid)")),
              a.device + QStringLiteral("-1,") + a.device + QStringLiteral("-2"));
}

} // namespace
} // namespace zelvora::test
