/*
 * Runs whole exchanges between two or three sync nodes in one process, over local HTTP, and
 * compares their databases, file folders and results afterwards. A test fills the tables or
 * folders of its nodes, then calls syncPair(x, y), in which x starts the exchange and y answers.
 * Tests that have to see or alter the traffic wrap the transport from httpPost in a lambda, hand
 * it to syncVia and let awaitTask run it. Members, cursors and missing-file rows left by one
 * exchange are the starting point of the next, so the order of calls inside a test matters.
 */
#include "sync/lan/sync_node_fixture.h"

#include "services/library/media_file_kinds.h"
#include "services/shell/signal_wait.h"
#include "services/sync/adapters/research_doc_merge.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QHash>
#include <QSignalSpy>
#include <vector>

namespace zelvora::test {
namespace {

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class SyncExchangeTest : public SyncNodeTest {};

// Works in three rounds: a join with different rows on each side, then updates, a delete, a key
// change and a list edited on both sides, then an exchange with nothing left to say. The second
// round starts from level data, so its edits have to travel as changes to rows the other side
// already holds.
TEST_F(SyncExchangeTest, TwoDevicesConvergeAcrossTablesKeyChangesAndMergedLists) {
    auto a = makeNode(kA);
    // The empty role leaves B outside any group, so the first exchange has to be a join.
    auto b = makeNode(kB, QString());
    a->sql().exec(QStringLiteral("INSERT INTO contacts (id, display_name) VALUES ('c1', 'Ann'), ('c2', 'Bo')"));
    a->sql().exec(QStringLiteral("INSERT INTO contact_groups (id, name) VALUES ('g1', 'Kin')"));
    a->sql().exec(QStringLiteral("INSERT INTO contact_group_members (contact_id, group_id) VALUES ('c1', 'g1')"));
    b->sql().exec(QStringLiteral("INSERT INTO finance_entries (id, amount, memo) VALUES ('f1', 12.5, 'tea')"));
    b->sql().exec(QStringLiteral("INSERT INTO holy_day_notes (storage_key, note, ts) VALUES ('h1', 'rest', 5)"));

    SyncPeerResult first = syncPair(*b, *a);
    ASSERT_EQ(first.status, QStringLiteral("ok")) << first.note.value_or(QString()).toStdString();
    EXPECT_EQ(first.deviceId, kA);
    EXPECT_EQ(first.peerName, QStringLiteral("name-") + kA);
    // B joined: it is a member now, and both know each other.
    EXPECT_EQ(b->store->meta(QStringLiteral("role")), QStringLiteral("member"));
    ASSERT_TRUE(a->store->member(kB));
    EXPECT_EQ(a->store->member(kB)->platform, QString::fromLatin1(kSyncPlatform));
    ASSERT_TRUE(b->store->member(kA));
    EXPECT_TRUE(first.tables.contains(QStringLiteral("contacts")));
    EXPECT_GT(first.bytesIn, 0);
    EXPECT_GT(first.bytesOut, 0);

    // Updates, a delete and a key change on both sides.
    a->sql().exec(QStringLiteral("UPDATE contacts SET display_name = 'Ann Lee' WHERE id = 'c1'"));
    // Changing the id itself has to reach B as the end of c2 and the start of c2b. Carried over as
    // a plain new row, it would leave B with both.
    a->sql().exec(QStringLiteral("UPDATE contacts SET id = 'c2b' WHERE id = 'c2'"));
    b->sql().exec(QStringLiteral("DELETE FROM contact_group_members WHERE contact_id = 'c1'"));
    b->sql().exec(QStringLiteral("UPDATE finance_entries SET memo = 'green tea' WHERE id = 'f1'"));
    // A merged list: each side adds its own item under the same key.
    a->sql().exec(QStringLiteral("INSERT INTO app_lists (k, v, d) VALUES ('syncmap:notes', ?, '')"),
                  {QStringLiteral("{\"a\":{\"ts\":1,\"t\":\"from A\"}}")});
    b->sql().exec(QStringLiteral("INSERT INTO app_lists (k, v, d) VALUES ('syncmap:notes', ?, '')"),
                  {QStringLiteral("{\"b\":{\"ts\":2,\"t\":\"from B\"}}")});

    // Each side starts one exchange, so the comparison below covers changes carried with either of
    // them in the lead.
    ASSERT_EQ(syncPair(*b, *a).status, QStringLiteral("ok"));
    ASSERT_EQ(syncPair(*a, *b).status, QStringLiteral("ok"));
    for (const QString& t : {QStringLiteral("contacts"), QStringLiteral("contact_groups"),
                             QStringLiteral("contact_group_members"), QStringLiteral("finance_entries"),
                             QStringLiteral("holy_day_notes"), QStringLiteral("sync_members")}) {
        EXPECT_EQ(rowsOf(*a, t), rowsOf(*b, t)) << t.toStdString();
    }
    EXPECT_EQ(a->text(QStringLiteral("SELECT display_name FROM contacts WHERE id = 'c1'")), QStringLiteral("Ann Lee"));
    // One row among c2 and c2b, and one row for c2b alone: together they show that the old key is
    // gone on B and the new one is there once.
    EXPECT_EQ(b->count(QStringLiteral("SELECT COUNT(*) FROM contacts WHERE id IN ('c2', 'c2b')")), 1);
    EXPECT_EQ(b->count(QStringLiteral("SELECT COUNT(*) FROM contacts WHERE id = 'c2b'")), 1);
    EXPECT_EQ(a->count(QStringLiteral("SELECT COUNT(*) FROM contact_group_members")), 0);
    EXPECT_EQ(a->text(QStringLiteral("SELECT memo FROM finance_entries WHERE id = 'f1'")), QStringLiteral("green tea"));
    // The list is not among the tables compared above. What counts here is that both items
    // survived under the shared key, where a plain last-writer rule would have kept one side's
    // value and lost the other.
    for (NodeSide* side : {a.get(), b.get()}) {
        const QString list = side->text(QStringLiteral("SELECT v FROM app_lists WHERE k = 'syncmap:notes'"));
        EXPECT_TRUE(list.contains(QStringLiteral("from A")) && list.contains(QStringLiteral("from B"))) << list.toStdString();
    }

    // Level now: nothing moves either way.
    const SyncPeerResult idle = syncPair(*b, *a);
    EXPECT_EQ(idle.status, QStringLiteral("ok"));
    // Zero in both directions also shows that rows a node took from its peer are not offered back
    // to that peer as news.
    EXPECT_EQ(idle.pulled, 0);
    EXPECT_EQ(idle.pushed, 0);
}

// The change travels from A to B and then from B to C, while A and C have no exchange with each
// other. C's journal entry must still carry A's id and A's timestamp, since those two decide later
// conflicts; restamping at B would make an old edit look newer than it is.
TEST_F(SyncExchangeTest, AThirdDeviceGetsChangesThroughAPeerWithTheirOrigin) {
    auto a = makeNode(kA);
    auto b = makeNode(kB);
    auto c = makeNode(kC, QString());
    a->sql().exec(QStringLiteral("INSERT INTO contacts (id, display_name) VALUES ('c1', 'Ann')"));
    ASSERT_EQ(syncPair(*b, *a).status, QStringLiteral("ok"));
    const SyncPeerResult r = syncPair(*c, *b);
    ASSERT_EQ(r.status, QStringLiteral("ok"));
    EXPECT_EQ(c->text(QStringLiteral("SELECT display_name FROM contacts WHERE id = 'c1'")), QStringLiteral("Ann"));
    EXPECT_EQ(c->entry(QStringLiteral("contacts"), QStringLiteral("c1")).origin, kA);
    EXPECT_EQ(c->entry(QStringLiteral("contacts"), QStringLiteral("c1")).ts,
              a->entry(QStringLiteral("contacts"), QStringLiteral("c1")).ts);
    // The sample in the result must name A as the origin too, although the change was pulled from
    // B.
    bool sampled = false;
    for (const SyncChange& ch : r.pulledSample) sampled = sampled || (ch.table == u"contacts" && ch.origin == kA);
    EXPECT_TRUE(sampled);
}

TEST_F(SyncExchangeTest, ChangesInTheSameMillisecondGoToTheGreaterDeviceId) {
    auto a = makeNode(kA);
    auto b = makeNode(kB);
    // Both sides create the same key and store their own device id as the name, so the surviving
    // name tells which side won.
    for (NodeSide* side : {a.get(), b.get()})
        side->sql().exec(QStringLiteral("INSERT INTO contacts (id, display_name) VALUES ('c1', ?)"), {side->device});
    // Same time on both journals.
    a->sql().exec(QStringLiteral("UPDATE sync_changes SET ts = 1700000000000 WHERE tbl = 'contacts'"));
    // The journals are rewritten after the inserts, because the inserts made their own entries.
    // With the times equal, the device id is the one thing left to decide, and both sides must
    // settle on kB whichever of them starts.
    b->sql().exec(QStringLiteral("UPDATE sync_changes SET ts = 1700000000000 WHERE tbl = 'contacts'"));
    ASSERT_EQ(syncPair(*a, *b).status, QStringLiteral("ok"));
    ASSERT_EQ(syncPair(*b, *a).status, QStringLiteral("ok"));
    EXPECT_EQ(a->text(QStringLiteral("SELECT display_name FROM contacts WHERE id = 'c1'")), kB);
    EXPECT_EQ(b->text(QStringLiteral("SELECT display_name FROM contacts WHERE id = 'c1'")), kB);
}

// Asks twice while approval is outstanding, then once more after approve(). Approval by itself
// moves no data: it clears the pending entry, and B's next exchange does the joining.
TEST_F(SyncExchangeTest, AJoinWaitsForApprovalAndADeviceOutsideAGroupIsNotReady) {
    auto a = makeNode(kA, QStringLiteral("owner"), true);
    auto b = makeNode(kB, QString());
    a->sql().exec(QStringLiteral("INSERT INTO contacts (id) VALUES ('c1')"));
    int asked = 0;
    a->node->onPending = [&](const SyncPending& p) {
        asked += 1;
        EXPECT_EQ(p.deviceId, kB);
    };
    // Taken before the first attempt, so the comparison after the loop covers both refused tries.
    const QString before = stateOf(*b);
    for (int i = 0; i < 2; ++i) {
        const SyncPeerResult r = syncPair(*b, *a);
        EXPECT_EQ(r.status, QStringLiteral("pending"));
        EXPECT_EQ(r.deviceId, kA);
    }
    // The callback fires for each attempt, but pending is keyed by device id, so the second
    // attempt finds the entry of the first and the size stays 1.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(a->node->pending.size(), 1);
    EXPECT_EQ(a->node->pending.value(kB).name, QStringLiteral("name-") + kB);
    EXPECT_FALSE(a->store->member(kB));
    // Nothing is stored on the waiting side.
    EXPECT_EQ(stateOf(*b), before);

    a->node->approve(kB);
    EXPECT_TRUE(a->node->pending.isEmpty());
    const SyncPeerResult r = syncPair(*b, *a);
    ASSERT_EQ(r.status, QStringLiteral("ok"));
    EXPECT_EQ(b->store->meta(QStringLiteral("role")), QStringLiteral("member"));
    EXPECT_EQ(b->count(QStringLiteral("SELECT COUNT(*) FROM contacts WHERE id = 'c1'")), 1);

    // A device in no group answers every stranger "notready".
    auto lone = makeNode(kC, QString());
    // B belongs to a group by now and C does not. C has nothing to admit B into, so it answers
    // "notready" and stores no member row.
    const SyncPeerResult notReady = syncPair(*b, *lone);
    EXPECT_EQ(notReady.status, QStringLiteral("notready"));
    EXPECT_FALSE(lone->store->member(kB));
}

// The two nodes hold different group keys. B still learns A's device id, but the peer name stays
// empty, and neither side's stored state may differ from the snapshots taken before the attempt.
TEST_F(SyncExchangeTest, DifferentKeysEndInBadpassWithoutAnAuth) {
    auto a = makeNode(kA);
    auto b = makeNode(kB, QString(), false, groupKeyB());
    const QString beforeA = stateOf(*a);
    const QString beforeB = stateOf(*b);
    const SyncPeerResult r = syncPair(*b, *a);
    EXPECT_EQ(r.status, QStringLiteral("badpass"));
    EXPECT_EQ(r.deviceId, kA);
    EXPECT_TRUE(r.peerName.isEmpty());
    // The auth's wrong confirmation used the record up and opened nothing.
    EXPECT_EQ(a->node->_handshakeCount(), 0);
    EXPECT_EQ(a->node->_sessionCount(), 0);
    EXPECT_EQ(stateOf(*a), beforeA);
    EXPECT_EQ(stateOf(*b), beforeB);
}

// The rows on A hold absolute paths into A's own folders. B has to work out from them which files
// it lacks, fetch them, and end up with rows that point into B's folders.
TEST_F(SyncExchangeTest, FilesNamedByRowsArriveInChunksThroughATemporaryFile) {
    auto a = makeNode(kA);
    auto b = makeNode(kB);
    // At 524,288 bytes a chunk this needs three requests, which is enough to look at the folder
    // while the package is still incomplete.
    const QByteArray package = patterned(1200000);
    const QString pkgPath = a->filesOf(QStringLiteral("kqz_pkgs")) + QStringLiteral("/book1.zip");
    writeFile(pkgPath, package);
    writeFile(a->filesOf(QStringLiteral("receipts")) + QStringLiteral("/r1.jpg"), "receipt one");
    writeFile(a->filesOf(QStringLiteral("receipts")) + QStringLiteral("/r2.jpg"), "receipt two");
    a->sql().exec(QStringLiteral("INSERT INTO kqz_books (uid, title_en, pkg) VALUES ('b1', 'Book', ?)"), {pkgPath});
    a->sql().exec(QStringLiteral("INSERT INTO finance_entries (id, receipts_json) VALUES ('f1', ?)"),
                  {QStringLiteral("[\"%1/r1.jpg\",\"%1/r2.jpg\"]").arg(a->filesOf(QStringLiteral("receipts")))});

    // Every chunk request is seen on its way, and whether the package's temporary file is there.
    QList<bool> partSeen;
    const QString target = b->filesOf(QStringLiteral("kqz_pkgs")) + QStringLiteral("/book1.zip");
    SyncTransport http = b->node->httpPost(QStringLiteral("127.0.0.1"), a->port);
    SyncTransport watched = [&, http](QString path, Json body) -> QCoro::Task<Json> {
        // Looks for temporary files of the package alone, so the two receipt requests report false
        // once the package has its real name. The first entry is expected to be true: the
        // temporary file is in place before the first chunk is asked for.
        if (path == u"/v1/file") partSeen << !partsOf(target).isEmpty();
        return http(std::move(path), std::move(body));
    };
    const SyncPeerResult r = awaitTask(b->node->syncVia(watched), 60000);
    ASSERT_EQ(r.status, QStringLiteral("ok")) << r.note.value_or(QString()).toStdString();
    EXPECT_EQ(r.files, 3);
    // Fetched files show up in the result's table set under the name "_files", next to the real
    // tables.
    EXPECT_TRUE(r.tables.contains(QStringLiteral("_files")));
    EXPECT_EQ(readAll(target), package);
    EXPECT_TRUE(partsOf(target).isEmpty()) << partsOf(target).join(u',').toStdString();
    EXPECT_EQ(readAll(b->filesOf(QStringLiteral("receipts")) + QStringLiteral("/r2.jpg")), QByteArray("receipt two"));
    // The package came first, in three chunks (524,288 + 524,288 + 151,424), then one chunk per receipt.
    EXPECT_EQ(partSeen, (QList<bool>{true, true, true, false, false}));
    EXPECT_EQ(b->count(QStringLiteral("SELECT COUNT(*) FROM sync_files_missing")), 0);
    // A's path was written into the row, yet B must read its own: the folder part is rewritten for
    // the local device while the file name stays.
    EXPECT_EQ(b->text(QStringLiteral("SELECT pkg FROM kqz_books WHERE uid = 'b1'")), target);
    const QString receipts = b->text(QStringLiteral("SELECT receipts_json FROM finance_entries WHERE id = 'f1'"));
    EXPECT_TRUE(receipts.contains(b->filesOf(QStringLiteral("receipts")) + QStringLiteral("/r1.jpg"))) << receipts.toStdString();
}

// Two exchanges run side by side on B against the same peer, and the first to ask for a chunk is
// stopped until the other has finished. That forces the overlap instead of leaving it to timing,
// so a second fetch of the same file would show up in the request count.
TEST_F(SyncExchangeTest, TwoExchangesWithOnePeerFetchEachWantedFileOnceAndItAppearsWhole) {
    struct Wanted {
        QString name;
        qint64 size;
    };
    struct Case {
        const char* what;
        std::vector<Wanted> files;
    };
    // With two files, the held exchange's list still names the file the other brought meanwhile.
    const std::vector<Case> cases = {
        {"one large file", {{QStringLiteral("big.zip"), 20 * 1024 * 1024}}},
        {"two files", {{QStringLiteral("one.zip"), 3 * SyncNode::kChunkBytes + 17}, {QStringLiteral("two.zip"), 2 * SyncNode::kChunkBytes}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto a = makeNode(kA);
        auto b = makeNode(kB);
        QHash<QString, QByteArray> content;
        for (const Wanted& w : c.files) {
            content.insert(w.name, patterned(w.size));
            writeFile(a->filesOf(QStringLiteral("kqz_pkgs")) + u'/' + w.name, content.value(w.name));
        }
        // Levels the two nodes first. The missing-file rows added after it are then the work that
        // is left, and the chunk count below can be exact.
        ASSERT_EQ(syncPair(*b, *a).status, QStringLiteral("ok"));
        for (const Wanted& w : c.files) b->store->addMissingFile(QStringLiteral("kqz_pkgs"), w.name);
        const QString folder = b->filesOf(QStringLiteral("kqz_pkgs"));

        // Whenever a chunk is asked for, a file under its real name must be whole.
        QStringList seenShort;
        // The exchange that asks for a chunk first is held there until the other has ended, so
        // the other meets the running fetch, and the held one goes on with the list it read.
        auto* gate = new QObject;
        QPointer<QObject> gateOpen(gate);
        // Number of the exchange being held, or -1 until the first chunk request settles which one
        // it is.
        int held = -1;
        int asked = 0;
        SyncTransport http = b->node->httpPost(QStringLiteral("127.0.0.1"), a->port);
        const auto watched = [&, http](int exchange) -> SyncTransport {
            return [&, http, exchange](QString path, Json body) -> QCoro::Task<Json> {
                if (path == u"/v1/file") {
                    asked += 1;
                    // Every request, from either exchange, checks all wanted files. A file that
                    // exists under its real name with another size is noted with that size, which
                    // would mean it was written in place rather than moved there when complete.
                    for (const Wanted& w : c.files) {
                        const QFileInfo info(folder + u'/' + w.name);
                        if (info.exists() && info.size() != w.size) seenShort << w.name + u':' + QString::number(info.size());
                    }
                    if (held < 0) held = exchange;
                    // Every chunk request of the held exchange stops here, not just its first.
                    // Once the gate has been deleted the pointer is null, and later requests pass
                    // straight through.
                    if (held == exchange && gateOpen) {
                        SignalWait other(std::chrono::seconds(60));
                        other.endWhenGone(gateOpen.data());
                        co_await other;
                    }
                }
                auto posting = http(std::move(path), std::move(body));
                co_return co_await posting;
            };
        };
        const auto exchange = [&](int which) -> QCoro::Task<SyncPeerResult> {
            auto running = b->node->syncVia(watched(which));
            const SyncPeerResult r = co_await running;
            // Whichever exchange ends first deletes the gate and so releases the other. The second
            // one finds the QPointer null, and deleting a null pointer does nothing.
            delete gateOpen.data();
            co_return r;
        };
        // Both tasks are created before either is awaited. QCoro tasks start running at once, so
        // the two exchanges overlap; awaiting the first before creating the second would run them
        // one after the other and leave the held one waiting for nobody.
        const auto both = [&]() -> QCoro::Task<QPair<SyncPeerResult, SyncPeerResult>> {
            auto one = exchange(0);
            auto two = exchange(1);
            const SyncPeerResult r1 = co_await one;
            const SyncPeerResult r2 = co_await two;
            co_return qMakePair(r1, r2);
        };
        const auto [r1, r2] = awaitTask(both(), 120000);
        ASSERT_EQ(r1.status, QStringLiteral("ok")) << r1.note.value_or(QString()).toStdString();
        ASSERT_EQ(r2.status, QStringLiteral("ok")) << r2.note.value_or(QString()).toStdString();
        EXPECT_TRUE(seenShort.isEmpty()) << seenShort.join(u',').toStdString();
        // Which exchange brings which file depends on who asked first, so the sum is checked
        // rather than each share.
        EXPECT_EQ(r1.files + r2.files, int(c.files.size()));
        // Each chunk was asked for once, by one fetch.
        int chunks = 0;
        // Rounds up to whole chunks: three chunks and 17 bytes count as 4, exactly two chunks
        // count as 2, so the second case expects 6 requests. A chunk asked for by both exchanges
        // would push the count above that.
        for (const Wanted& w : c.files) chunks += int((w.size + SyncNode::kChunkBytes - 1) / SyncNode::kChunkBytes);
        EXPECT_EQ(asked, chunks);
        for (const Wanted& w : c.files) {
            const QString target = folder + u'/' + w.name;
            EXPECT_EQ(readAll(target), content.value(w.name)) << w.name.toStdString();
            EXPECT_TRUE(partsOf(target).isEmpty()) << partsOf(target).join(u',').toStdString();
        }
        EXPECT_EQ(b->count(QStringLiteral("SELECT COUNT(*) FROM sync_files_missing")), 0);
    }
}

// Walks one window through a list of counters, each with the answer expected at that point. Zero
// and negative counters are refused, late ones are accepted once while they are inside the window,
// and the window moves up with the highest counter taken.
TEST(SyncReplayWindowTest, EachCounterGoesOnceAndOnlyAboveTheHighestMinusTheWindow) {
    struct Step {
        qint64 n;
        bool fresh;
    };
    const qint64 w = SyncReplayWindow::kSize;
    // The edges are the point here. With 200 as the highest, 200 - w is too old and 200 - w + 1 is
    // the oldest still accepted. Taking 200 + w moves the edge so that 200 falls out and 201
    // becomes the oldest, again accepted once. The jump to 1,000,000 then leaves 201 far behind.
    const std::vector<Step> steps = {
        {0, false},          {-3, false},        {1, true},           {1, false},  {5, true},
        {3, true},           {3, false},         {2, true},           {4, true},   {5, false},
        {200, true},         {200 - w, false},   {200 - w + 1, true}, {200 - w + 1, false},
        {199, true},         {200 + w, true},    {200, false},        {201, true}, {201, false},
        {1000000, true},     {1000000 - 1, true}, {201, false},
    };
    SyncReplayWindow window;
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(window.fresh(steps[i].n), steps[i].fresh) << "step " << i << " n=" << steps[i].n;
        // fresh() only asks, and take() records. It is asked twice in a row before anything is
        // taken, so it must give the same answer both times.
        if (window.fresh(steps[i].n)) window.take(steps[i].n);
    }
}

// Swaps the order in which answers come back: chunk 1 is handed over after chunk 2, 3 after 4 and
// 5 after 6. If chunks were written as they arrive, the file would not match byte for byte.
TEST_F(SyncExchangeTest, FourChunksTravelAtOnceAndAreWrittenInOrderWhateverOrderTheyArrive) {
    auto a = makeNode(kA);
    auto b = makeNode(kB);
    // Six full chunks and a short one make seven, numbered 0 to 6. Each odd chunk therefore has a
    // successor to release it; with an even number of chunks the last would wait for its time
    // limit.
    const QByteArray file = patterned(6 * SyncNode::kChunkBytes + 1000);
    writeFile(a->filesOf(QStringLiteral("receipts")) + QStringLiteral("/seven.bin"), file);
    ASSERT_EQ(syncPair(*b, *a).status, QStringLiteral("ok"));
    b->store->addMissingFile(QStringLiteral("receipts"), QStringLiteral("seven.bin"));

    // The answer to every odd chunk is held until the next chunk's answer has been handed over.
    int inFlight = 0, most = 0, asked = 0;
    QHash<int, QObject*> holds;
    SyncTransport http = b->node->httpPost(QStringLiteral("127.0.0.1"), a->port);
    SyncTransport shuffling = [&, http](QString path, Json body) -> QCoro::Task<Json> {
        if (path != u"/v1/file") {
            auto posting = http(std::move(path), std::move(body));
            co_return co_await posting;
        }
        const int index = asked++;
        inFlight += 1;
        most = std::max(most, inFlight);
        // The hold has to exist before the request goes out. The next chunk may be answered first,
        // and if it found no hold to delete, this one would create its own afterwards and wait in
        // vain.
        if (index % 2 == 1) holds.insert(index, new QObject);
        QPointer<QObject> hold(holds.value(index));
        auto posting = http(std::move(path), std::move(body));
        Json answer = co_await posting;
        // Null for even chunks, and also for an odd chunk whose successor was answered earlier and
        // has already deleted the hold. Neither has anything to wait for.
        if (hold) {
            SignalWait next(std::chrono::seconds(60));
            next.endWhenGone(hold.data());
            co_await next;
        }
        inFlight -= 1;
        // An even chunk releases the odd one before it. For an odd chunk the key index - 1 is not
        // in the hash, so take() gives null and the delete does nothing.
        delete holds.take(index - 1);
        co_return answer;
    };
    const SyncPeerResult r = awaitTask(b->node->syncVia(shuffling), 60000);
    // Frees holds that remain if the exchange ended before their successors were asked for.
    qDeleteAll(holds);
    ASSERT_EQ(r.status, QStringLiteral("ok")) << r.note.value_or(QString()).toStdString();
    EXPECT_EQ(r.files, 1);
    EXPECT_EQ(asked, 7);
    // Checked for equality, so the test fails both when more requests overlap than allowed and
    // when the fetch never gets up to the limit.
    EXPECT_EQ(most, SyncNode::kRequestsInFlight);
    EXPECT_EQ(readAll(b->filesOf(QStringLiteral("receipts")) + QStringLiteral("/seven.bin")), file);
}

// Puts a second HTTP server in front of A's handler so that keep-alive can be switched off and
// accepted connections counted. The file must arrive in both cases; what differs is how many
// connections it takes.
TEST_F(SyncExchangeTest, ConnectionsAreKeptForTheSessionAndAPeerThatClosesEachOneStillSyncs) {
    struct Case {
        const char* label;
        bool keepAlive;
    };
    for (const Case c : {Case{"kept", true}, Case{"closed after every answer", false}}) {
        auto a = makeNode(kA);
        auto b = makeNode(kB);
        const QByteArray file = patterned(5 * SyncNode::kChunkBytes);
        writeFile(a->filesOf(QStringLiteral("receipts")) + QStringLiteral("/five.bin"), file);
        a->sql().exec(QStringLiteral("INSERT INTO finance_entries (id, receipts_json) VALUES ('f1', ?)"),
                      {QStringLiteral("[\"%1/five.bin\"]").arg(a->filesOf(QStringLiteral("receipts")))});
        SyncHttpServer::Limits limits;
        limits.keepAlive = c.keepAlive;
        SyncHttpServer front([&](SyncHttpRequest request) { return a->node->_handle(std::move(request)); }, limits);
        const quint16 port = front.listen();
        int requests = 0;
        // Goes to the port of the front server, not to a->port, or its connection count would stay
        // at zero.
        SyncTransport http = b->node->httpPost(QStringLiteral("127.0.0.1"), port);
        SyncTransport counted = [&, http](QString path, Json body) -> QCoro::Task<Json> {
            requests += 1;
            auto posting = http(std::move(path), std::move(body));
            co_return co_await posting;
        };
        const SyncPeerResult r = awaitTask(b->node->syncVia(counted), 60000);
        ASSERT_EQ(r.status, QStringLiteral("ok")) << c.label << ' ' << r.note.value_or(QString()).toStdString();
        EXPECT_EQ(r.files, 1) << c.label;
        EXPECT_EQ(readAll(b->filesOf(QStringLiteral("receipts")) + QStringLiteral("/five.bin")), file) << c.label;
        // With keep-alive, as many connections as requests may overlap are enough for the whole
        // exchange. Without it every counted request needs a new one, so the requests are the
        // lower bound; the check leaves room for more connections than that.
        if (c.keepAlive)
            EXPECT_LE(front.acceptedCount(), SyncNode::kRequestsInFlight) << c.label;
        else
            EXPECT_GE(front.acceptedCount(), requests) << c.label;
    }
}

// A has no gone.jpg, so B's one request for it fails, the row stays and its tries go from 0 to 1.
// The second exchange looks at the time budget instead of the file.
TEST_F(SyncExchangeTest, AMissingFileRaisesItsTriesAndLeavesNoTemporaryFile) {
    auto a = makeNode(kA);
    auto b = makeNode(kB);
    b->store->addMissingFile(QStringLiteral("receipts"), QStringLiteral("gone.jpg"));
    // A media name that would leave its folder is dropped without a request.
    b->store->addMissingFile(QStringLiteral("docs"), QStringLiteral("..|secret.txt"));
    int fileRequests = 0;
    SyncTransport http = b->node->httpPost(QStringLiteral("127.0.0.1"), a->port);
    SyncTransport counted = [&, http](QString path, Json body) -> QCoro::Task<Json> {
        if (path == u"/v1/file") fileRequests += 1;
        return http(std::move(path), std::move(body));
    };
    const SyncPeerResult r = awaitTask(b->node->syncVia(counted), 30000);
    ASSERT_EQ(r.status, QStringLiteral("ok"));
    EXPECT_EQ(r.files, 0);
    EXPECT_EQ(fileRequests, 1);
    EXPECT_EQ(b->count(QStringLiteral("SELECT tries FROM sync_files_missing WHERE name = 'gone.jpg'")), 1);
    EXPECT_EQ(b->count(QStringLiteral("SELECT COUNT(*) FROM sync_files_missing WHERE kind = 'docs'")), 0);
    EXPECT_FALSE(QFile::exists(b->filesOf(QStringLiteral("receipts")) + QStringLiteral("/gone.jpg.part")));
    // The row for gone.jpg is still there, yet the flag is false: it tells that the fetch ran out
    // of time, not that some file is missing.
    EXPECT_FALSE(b->node->filesLeft);

    // With no time left, the fetch stops before the first file and says so.
    SyncViaOptions noTime;
    noTime.fileBudgetMs = 0;
    const SyncPeerResult late = awaitTask(b->node->syncVia(counted, noTime), 30000);
    EXPECT_EQ(late.status, QStringLiteral("ok"));
    // The counter runs on from the first exchange, so 1 here means that the second sent no file
    // request.
    EXPECT_EQ(fileRequests, 1);
    EXPECT_TRUE(b->node->filesLeft);
}

// A peer that ends short of its size leaves the row with a try more and no file; one whose chunks
// are shorter than ours is read one chunk at a time, and what was asked for ahead is dropped.
TEST_F(SyncExchangeTest, APeerThatEndsShortOfItsSizeLeavesTheRowWithATryMoreAndNoFile) {
    struct Case {
        const char* label;
        // Rewrites one chunk answer of the peer, given the offset it was asked for.
        std::function<void(SyncFileChunk&, qint64 offset)> lie;
        // True where the changed answers still allow the whole file to be put together.
        bool arrives = false;
    };
    // Four chunks, the last one 1,000 bytes long; in total 1,573,864 bytes.
    const qint64 real = 3 * SyncNode::kChunkBytes + 1000;
    const std::vector<Case> cases = {
        {"claims more than it has", [real](SyncFileChunk& c, qint64) { c.size = real + 1000; }},
        {"sends nothing before the end",
         [](SyncFileChunk& c, qint64 offset) {
             // The first chunk is real and everything after it is empty. The wrapper below marks
             // an empty chunk as the end, so the file stops at 524,288 bytes.
             if (offset >= SyncNode::kChunkBytes) c.data.clear();
         }},
        // What was asked for ahead answers for other offsets than the fetch has reached, and
        // carries other bytes: none of them may end up in the file.
        {"sends less than a chunk each time",
         [](SyncFileChunk& c, qint64 offset) {
             // Offset 0 gives 300,000 bytes, so the fetch goes on at 300,000, 600,000 and so forth
             // up to 1,500,000, where the last 73,864 bytes follow. Requests made ahead at
             // multiples of the chunk size, such as 524,288, get x bytes instead. No multiple of
             // 300,000 on the way is also a multiple of the chunk size, so an x in the file can
             // come only from an answer that should have been dropped.
             c.data = offset % SyncNode::kChunkBytes == 0 && offset > 0 ? QByteArray(c.data.size(), 'x') : c.data.left(300000);
             c.eof = false;
         },
         true},
    };
    for (const Case& c : cases) {
        auto a = makeNode(kA);
        auto b = makeNode(kB);
        writeFile(a->filesOf(QStringLiteral("receipts")) + QStringLiteral("/short.bin"), patterned(real));
        ASSERT_EQ(syncPair(*b, *a).status, QStringLiteral("ok"));
        b->store->addMissingFile(QStringLiteral("receipts"), QStringLiteral("short.bin"));
        const QString target = b->filesOf(QStringLiteral("receipts")) + QStringLiteral("/short.bin");
        SyncTransport http = b->node->httpPost(QStringLiteral("127.0.0.1"), a->port);
        int lies = 0;
        // Opens the sealed request to learn its offset, lets A answer, then opens that answer,
        // changes it and seals it again. B receives a message that decrypts correctly, so the test
        // reaches the checks on size and content rather than failing at the encryption.
        SyncTransport lying = [&, http](QString path, Json body) -> QCoro::Task<Json> {
            const bool file = path == u"/v1/file";
            // The token, the counter and the offset are read before the post, because the body is
            // moved into it.
            const QString token = QString::fromStdString(body.value("token", std::string()));
            const qint64 n = body.value("n", qint64(0));
            std::optional<qint64> offset;
            if (file) {
                const QByteArray ad = SyncNode::requestAd(path, token, n);
                const Json asked = SyncCrypto::openNow(*a->node->_sessionKey(token),
                                                       QString::fromStdString(body["c"].get<std::string>()), ad);
                offset = asked.value("off", qint64(0));
            }
            // The path is copied here, not moved, since the answer's associated data is built from
            // it further down.
            auto posting = http(path, std::move(body));
            Json answer = co_await posting;
            if (!file) co_return answer;
            const QByteArray key = *a->node->_sessionKey(token);
            // The same key and associated data serve for opening and for sealing again. They are
            // tied to the path, the token and the counter of this request, so with other values B
            // could not open the changed answer.
            const QByteArray ad = SyncNode::answerAd(path, token, n);
            SyncFileChunk chunk = SyncNodeWire::readChunkPayload(
                SyncCrypto::openTextNow(key, QByteArray::fromStdString(answer["c"].get<std::string>()), ad));
            c.lie(chunk, *offset);
            // Works out the end again after the change: an empty chunk, or one that reaches the
            // real size, ends the file. For the third case, which clears the flag, 1,500,000 +
            // 73,864 reaches 1,573,864 and sets it again.
            chunk.eof = chunk.eof || chunk.data.isEmpty() || *offset + chunk.data.size() >= real;
            lies += 1;
            const QByteArray sealed = SyncCrypto::sealBytesNow(key, SyncNodeWire::chunkPayload(chunk), ad);
            answer["c"] = sealed.toBase64().toStdString();
            co_return answer;
        };
        const SyncPeerResult r = awaitTask(b->node->syncVia(lying), 60000);
        ASSERT_EQ(r.status, QStringLiteral("ok")) << c.label << ' ' << r.note.value_or(QString()).toStdString();
        // Guards against a test that passes because no file answer was ever rewritten.
        EXPECT_GT(lies, 0) << c.label;
        if (c.arrives) {
            EXPECT_EQ(r.files, 1) << c.label;
            EXPECT_EQ(readAll(target), patterned(real)) << c.label;
            EXPECT_TRUE(partsOf(target).isEmpty()) << c.label;
            EXPECT_EQ(b->count(QStringLiteral("SELECT COUNT(*) FROM sync_files_missing")), 0) << c.label;
            continue;
        }
        EXPECT_EQ(r.files, 0) << c.label;
        EXPECT_FALSE(QFileInfo::exists(target)) << c.label << " size " << QFileInfo(target).size();
        EXPECT_TRUE(partsOf(target).isEmpty()) << c.label << ' ' << partsOf(target).join(u',').toStdString();
        EXPECT_EQ(b->count(QStringLiteral("SELECT tries FROM sync_files_missing WHERE name = 'short.bin'")), 1) << c.label;

        // An honest answer later brings the whole file and ends the row.
        const SyncPeerResult again = syncPair(*b, *a);
        EXPECT_EQ(again.files, 1) << c.label;
        EXPECT_EQ(QFileInfo(target).size(), real) << c.label;
        EXPECT_EQ(b->count(QStringLiteral("SELECT COUNT(*) FROM sync_files_missing")), 0) << c.label;
    }
}

// Both the target and the temporary path are links to files elsewhere before the fetch starts. The
// fetched bytes must land in a new regular file at the target, and the two files behind the links
// must keep their text.
TEST_F(SyncExchangeTest, AFetchReplacesALinkAtTheTargetWithoutWritingThroughIt) {
    auto a = makeNode(kA);
    auto b = makeNode(kB);
    writeFile(a->filesOf(QStringLiteral("receipts")) + QStringLiteral("/r1.jpg"), "from the peer");
    const QString outside = b->folder + QStringLiteral("/outside.txt");
    writeFile(outside, "keep me");
    const QString target = b->filesOf(QStringLiteral("receipts")) + QStringLiteral("/r1.jpg");
    ASSERT_TRUE(QFile::link(outside, target));
    // A link planted at the temporary path is not followed either.
    const QString outsidePart = b->folder + QStringLiteral("/outside.part");
    writeFile(outsidePart, "keep me too");
    ASSERT_TRUE(QFile::link(outsidePart, target + QStringLiteral(".part")));
    b->store->addMissingFile(QStringLiteral("receipts"), QStringLiteral("r1.jpg"));

    const SyncPeerResult r = syncPair(*b, *a);
    ASSERT_EQ(r.status, QStringLiteral("ok"));
    EXPECT_EQ(r.files, 1);
    EXPECT_FALSE(QFileInfo(target).isSymLink());
    EXPECT_EQ(readAll(target), QByteArray("from the peer"));
    EXPECT_EQ(readAll(outside), QByteArray("keep me"));
    EXPECT_EQ(readAll(outsidePart), QByteArray("keep me too"));
}

// One file grows while it is being read and the other is a byte over the size limit. Neither may
// leave anything in B's folder, and both rows stay with their tries at 0, unlike a file the peer
// does not have, which costs a try.
TEST_F(SyncExchangeTest, AFileThatChangesBetweenChunksOrIsOverFourGiBIsRefused) {
    auto a = makeNode(kA);
    auto b = makeNode(kB);
    const QString grows = a->filesOf(QStringLiteral("receipts")) + QStringLiteral("/grows.bin");
    // More than one chunk, so the size can differ between two answers for the same file.
    writeFile(grows, patterned(600000));
    const QString huge = a->filesOf(QStringLiteral("receipts")) + QStringLiteral("/huge.bin");
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(SyncNode::kMaxFileBytes + 1)); // sparse: no disk is used
    }
    b->store->addMissingFile(QStringLiteral("receipts"), QStringLiteral("grows.bin"));
    b->store->addMissingFile(QStringLiteral("receipts"), QStringLiteral("huge.bin"));
    SyncTransport http = b->node->httpPost(QStringLiteral("127.0.0.1"), a->port);
    SyncTransport changing = [&, http](QString path, Json body) -> QCoro::Task<Json> {
        // The growing file gets longer before every chunk, so no two chunks agree on its size.
        if (path == u"/v1/file") {
            // The file object closes at the end of this block, before the request goes out, so A
            // already sees the four added bytes when it answers. Two requests in a row thus find
            // sizes such as 600,004 and 600,008.
            QFile f(grows);
            if (f.open(QIODevice::Append)) f.write("more");
        }
        return http(std::move(path), std::move(body));
    };
    const SyncPeerResult r = awaitTask(b->node->syncVia(changing), 60000);
    ASSERT_EQ(r.status, QStringLiteral("ok"));
    EXPECT_EQ(r.files, 0);
    const QString dir = b->filesOf(QStringLiteral("receipts"));
    // Lists every regular file in the folder, so a leftover temporary file would fail this as well
    // as a finished one.
    EXPECT_TRUE(QDir(dir).entryList(QDir::Files).isEmpty()) << QDir(dir).entryList(QDir::Files).join(u',').toStdString();
    // A failed fetch keeps the row and its tries for another round.
    EXPECT_EQ(b->count(QStringLiteral("SELECT COUNT(*) FROM sync_files_missing WHERE tries = 0")), 2);
}

TEST_F(SyncExchangeTest, ARevokedPeerIsRefusedBeforeAuthAndARevokedClientGetsRevoked) {
    auto a = makeNode(kA);
    auto b = makeNode(kB);
    ASSERT_EQ(syncPair(*b, *a).status, QStringLiteral("ok"));
    // Overwrites the member row that the first exchange left on A. B's own store is not touched by
    // the test.
    a->store->putMember(kB, QString(), QString(), QString(), QStringLiteral("revoked"));
    const SyncPeerResult refused = syncPair(*b, *a);
    EXPECT_EQ(refused.status, QStringLiteral("revoked"));
    EXPECT_EQ(refused.deviceId, kA);
    // Now A starts the exchange. The revoked row is A's own, and it has to stop A from syncing
    // with B just as it stopped B from being served.
    const SyncPeerResult own = syncPair(*a, *b);
    EXPECT_EQ(own.status, QStringLiteral("revoked"));
    EXPECT_EQ(own.peerName, QStringLiteral("name-") + kB);
}

// Breaks the connection at the third pull, then lets a second exchange finish the job. Rows and
// cursor must agree after the break: a cursor ahead of the rows would skip changes for good, and
// one behind would fetch them again.
TEST_F(SyncExchangeTest, PullsComeInPagesWithTheCursorStoredAfterEach) {
    auto a = makeNode(kA);
    auto b = makeNode(kB);
    a->sql().transaction([&] {
        for (int i = 0; i < 650; ++i)
            a->sql().exec(QStringLiteral("INSERT INTO contacts (id) VALUES (?)"), {QStringLiteral("c%1").arg(i)});
    });
    // The cursor is stored under the peer's id together with the epoch of the peer's store.
    const QString key = syncCursorKey(kA, a->store->epoch());
    SyncTransport http = b->node->httpPost(QStringLiteral("127.0.0.1"), a->port);
    int pulls = 0;
    // The third page never comes: the two before it stay applied, and so does their cursor.
    SyncTransport breaking = [&, http](QString path, Json body) -> QCoro::Task<Json> {
        // The counter goes up only for pulls, because && stops at any other path. The exception's
        // text is expected to come back as the note of the result.
        if (path == u"/v1/pull" && ++pulls == 3) throw std::runtime_error("the line went dead");
        return http(std::move(path), std::move(body));
    };
    const SyncPeerResult broken = awaitTask(b->node->syncVia(breaking), 60000);
    EXPECT_EQ(broken.status, QStringLiteral("error"));
    EXPECT_EQ(broken.note, QStringLiteral("the line went dead"));
    // Two pages make 600 rows, so a page holds 300, and the cursor stands at the last change of
    // the second page.
    EXPECT_EQ(b->count(QStringLiteral("SELECT COUNT(*) FROM contacts")), 600);
    EXPECT_EQ(b->store->cursorOf(key), 600);

    pulls = 0;
    SyncTransport counted = [&, http](QString path, Json body) -> QCoro::Task<Json> {
        if (path == u"/v1/pull") pulls += 1;
        return http(std::move(path), std::move(body));
    };
    const SyncPeerResult r = awaitTask(b->node->syncVia(counted), 60000);
    ASSERT_EQ(r.status, QStringLiteral("ok"));
    // The last 50 contacts and the member row A wrote when it admitted B, in one page.
    EXPECT_EQ(r.pulled, 51);
    // The 51 changes left fit in one page, and no further empty pull is made to find the end.
    EXPECT_EQ(pulls, 1);
    EXPECT_EQ(b->count(QStringLiteral("SELECT COUNT(*) FROM contacts")), 650);
    EXPECT_EQ(b->store->cursorOf(key), 651);
    // A told B how far it has B's journal: B's next exchange pushes nothing and pulls nothing.
    const SyncPeerResult again = syncPair(*b, *a);
    EXPECT_EQ(again.pushed, 0);
    EXPECT_EQ(again.pulled, 0);
}

// The counts in the result cover everything that moved, while the samples stop at 40. Both
// directions carry more than 40 changes, so the limit is reached each way.
TEST_F(SyncExchangeTest, SamplesHoldTheFirstFortyChangesEachWay) {
    auto a = makeNode(kA);
    auto b = makeNode(kB);
    a->sql().transaction([&] {
        for (int i = 0; i < 650; ++i)
            a->sql().exec(QStringLiteral("INSERT INTO contacts (id) VALUES (?)"), {QStringLiteral("a%1").arg(i, 3, 10, QLatin1Char('0'))});
    });
    b->sql().transaction([&] {
        for (int i = 0; i < 45; ++i)
            b->sql().exec(QStringLiteral("INSERT INTO holy_day_notes (storage_key) VALUES (?)"), {QStringLiteral("h%1").arg(i)});
    });
    const SyncPeerResult r = syncPair(*b, *a);
    ASSERT_EQ(r.status, QStringLiteral("ok"));
    EXPECT_EQ(r.pulled, 651);
    ASSERT_EQ(r.pulledSample.size(), 40);
    EXPECT_EQ(r.pulledSample.front().rid, QStringLiteral("a000"));
    // Ids are padded to three digits in the order of insertion, so a000 to a039 are the first
    // forty. This shows that the sample keeps the beginning of the pull and not its latest
    // changes.
    EXPECT_EQ(r.pulledSample.back().rid, QStringLiteral("a039"));
    // B's own 45 notes and the member row it wrote for A.
    EXPECT_EQ(r.pushed, 46);
    EXPECT_EQ(r.pushedSample.size(), 40);
}

// B starts the exchange and A's callbacks record what A learned about it, joined into one string
// so that a single comparison covers id, address, name and platform.
TEST_F(SyncExchangeTest, ThePeerReachedOverTheLanIsReportedWithItsServerPort) {
    auto a = makeNode(kA);
    auto b = makeNode(kB);
    QString seen;
    quint16 seenPort = 0;
    a->node->onPeerContact = [&](const QString& dev, const QString& address, quint16 port, const QString& n,
                                 const QString& plat) {
        seen = dev + u'|' + address + u'|' + n + u'|' + plat;
        seenPort = port;
    };
    QSet<QString> applied;
    a->node->onApplied = [&](const QSet<QString>& tables) { applied = tables; };
    b->sql().exec(QStringLiteral("INSERT INTO contacts (id) VALUES ('c9')"));
    ASSERT_EQ(syncPair(*b, *a).status, QStringLiteral("ok"));
    EXPECT_EQ(seen, kB + QStringLiteral("|127.0.0.1|name-") + kB + u'|' + QString::fromLatin1(kSyncPlatform));
    // This is the port B listens on, not the one its outgoing connection happened to use, so A can
    // reach B with it later.
    EXPECT_EQ(seenPort, b->port);
    // The row came from B by push, so the answering side reports the tables it changed as well.
    EXPECT_TRUE(applied.contains(QStringLiteral("contacts")));
}

} // namespace
} // namespace zelvora::test
