/*
 * Drives one device's sync engine through whole exchanges and checks what each side ends up
 * holding. The first tests answer alice's engine with a second live engine through an in-process
 * wire that logs each path and can alter answers; a derived fixture adds long journals, small
 * pages and cursors. The download tests replace bob with scripted coroutines that serve slices of
 * one byte array, reorder the answers or refuse them. The last test has no fixture and holds two
 * ways of reading a file answer against each other. State such as logged paths, counters and
 * wanted files lasts for a whole test, so loops and second exchanges reset what they count.
 */
#include "sync/xid/xid_engine_fixture.h"

#include "services/sync/lan/sync_node.h"
#include "services/sync/sync_crypto.h"
#include "support/await_task.h"
#include "support/qstring_print.h"
#include "util/json_reader.h"

#include <QCoro/QCoroFuture>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPromise>
#include <QTest>
#include <deque>

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;

// Alice's engine (the fixture's) exchanging with bob's device through a wire that can read and
// rewrite every answer, sealed ones included.
class XidClient : public XidEngineFixture {
  protected:
    // The base set-up runs first, then bob's side, and his engine last, because that engine is
    // built from the side's database, store and device.
    void SetUp() override {
        XidEngineFixture::SetUp();
        bobSide = makeStoreSide(QStringLiteral("dBOB000000001"));
        bob = std::make_unique<XidEngine>(bobSide.db, bobSide.store, QStringLiteral("bob"), QStringLiteral("Bob"),
                                          bobSide.device, QStringLiteral("Bob's laptop"));
    }
    // Bob's engine goes while bobSide, whose database and store it was given, still exists, and
    // before the base fixture takes down its own state.
    void TearDown() override {
        bob.reset();
        XidEngineFixture::TearDown();
    }

    // Returns a coroutine lambda that plays the network: it logs the path, lets bob's engine
    // handle the body, then runs the tamper hooks on the answer. It captures the fixture by
    // pointer, and every caller here waits for the task to finish inside the test body, so that
    // pointer stays valid.
    XidPost wire() {
        return [this](QString path, Json body) -> QCoro::Task<Json> {
            paths << path;
            // Everything needed from the request is read before the body is moved into bob's
            // handler. nc comes from the hello request and is kept for the later calls of the same
            // exchange, since the session key is made from nc and ns together.
            if (path == u"/x1/hello") nc = XidEngine::_str(body, "nc");
            const QString token = XidEngine::_str(body, "token");
            // A body without an integer n counts as 0, so plain requests pass through here without
            // a type error.
            const qint64 n = body.contains("n") && body["n"].is_number_integer() ? body["n"].get<qint64>() : 0;
            auto handling = bob->handle(path, std::move(body), QStringLiteral("10.0.0.9"));
            std::optional<Json> answer = co_await handling;
            // An engine that gives no answer becomes the failure a real HTTP 403 would raise, so
            // alice's engine takes its refusal path instead of receiving an empty body.
            if (!answer) throw SyncHttpFailure(QStringLiteral("HTTP 403"), 403);
            // ns is taken before plainTamper runs. A test that rewrites the hello answer therefore
            // doesn't disturb the session key this wire derives for itself.
            if (path == u"/x1/hello") ns = XidEngine::_str(*answer, "ns");
            if (plainTamper) plainTamper(path, *answer);
            if (sealedTamper && !token.isEmpty()) {
                // The wire acts as someone who holds the pair key: it reads the key from bob's row
                // for alice, derives the session key with nc and ns, opens the reply, lets the
                // hook edit it and seals it again. The same ad, built from path, 's', token and n,
                // serves both steps, so alice can open the result and only its content differs.
                const std::optional<XidPartner> row = Xid::partner(*bobSide.db, QStringLiteral("alice"));
                const QByteArray key = SyncCrypto::sessionKey(QByteArray::fromBase64(row->key.toLatin1()), nc, ns);
                const QByteArray ad = XidEngine::_sealAd(path, 's', token, n);
                Json reply = SyncCrypto::openNow(key, XidEngine::_str(*answer, "c"), ad);
                sealedTamper(path, reply);
                (*answer)["c"] = SyncCrypto::sealNow(key, reply, ad).toStdString();
            }
            co_return *answer;
        };
    }
    // Asks for "Bob" although the rows are stored under "bob", so each test using this helper also
    // relies on the engine matching the two spellings.
    XidResult sync(XidSyncOptions options = {}) { return awaitTask(engine->syncVia(wire(), QStringLiteral("Bob"), options)); }

    // Both users accept each other: alice asks, bob accepts, the next exchange finds the key.
    void partners() {
        // The order matters. The first exchange carries alice's request over, so bob has a row to
        // accept only after it; the second one finds his acceptance and makes the key. A failed
        // ASSERT here leaves just this helper, and the calling test carries on.
        ASSERT_EQ(engine->request(QStringLiteral("bob")), std::nullopt);
        ASSERT_EQ(sync().status, QStringLiteral("pending"));
        ASSERT_TRUE(bob->accept(QStringLiteral("alice")));
        const XidResult r = sync();
        ASSERT_EQ(r.status, QStringLiteral("ok")) << r.detail.value_or(QString()).toStdString();
        // The two exchanges above logged their own paths; clearing them lets a test compare the
        // list with its own exchange alone.
        paths.clear();
    }
    // A share both sides count as active, owned by `owner`.
    void shared(const QString& uid, bool aliceOwns) {
        // Each side gets its own row with the ownership flag turned round: aliceOwns = false
        // writes false in alice's database and true in bob's. If only one side had the row, the
        // share hashes would differ and the pull would be stale.
        Xid::putShare(db(), uid, aliceOwns, QStringLiteral("bob"), {QStringLiteral("offered"), QStringLiteral("accepted"), 1, {}});
        Xid::putShare(*bobSide.db, uid, !aliceOwns, QStringLiteral("alice"),
                      {QStringLiteral("offered"), QStringLiteral("accepted"), 1, {}});
    }
    // A missing row yields the status of a default XidPartner, so a failed lookup shows up as a
    // wrong status and not as a dereference of nothing.
    QString aliceStatus() { return Xid::partner(db(), QStringLiteral("bob")).value_or(XidPartner{}).status; }

    // Declared before bob, so it is destroyed after him if the fixture is torn down by its
    // members' destructors alone.
    StoreSide bobSide;
    std::unique_ptr<XidEngine> bob;
    QStringList paths;
    // Values of the latest hello, overwritten by each new exchange; they must belong to the same
    // hello for the derived session key to open a reply.
    QString nc, ns;
    // Runs on every answer as it would cross the network. For a sealed answer it sees only the
    // envelope with "c", not the reply inside.
    std::function<void(const QString& path, Json& answer)> plainTamper;
    // Runs only when the request carried a token, and sees the opened reply.
    std::function<void(const QString& path, Json& reply)> sealedTamper;
};

TEST_F(XidClient, ARequestBecomesAPartnershipWithTheSameKeyAndCodeOnBothSides) {
    partners();
    const XidPartner a = *Xid::partner(db(), QStringLiteral("bob"));
    const XidPartner b = *Xid::partner(*bobSide.db, QStringLiteral("alice"));
    EXPECT_EQ(a.status, QStringLiteral("ok"));
    EXPECT_EQ(b.status, QStringLiteral("ok"));
    EXPECT_FALSE(a.key.isEmpty());
    EXPECT_EQ(a.key, b.key);
    EXPECT_TRUE(a.myPriv.isEmpty()) << "the private key goes once the pair key is made";
    // Alice's own public key and bob's stored copy of it must lead to the same code, which shows
    // that the key reached him unchanged.
    EXPECT_EQ(Xid::codeOf(a.myPub), Xid::codeOf(b.theirPub));
    EXPECT_EQ(a.name, QStringLiteral("Bob"));

    // With no active share the exchange ends after the share rows.
    const XidResult r = sync();
    EXPECT_EQ(r.status, QStringLiteral("ok"));
    EXPECT_EQ(r.pulled + r.pushed + r.files, 0);
    // The peer name of a result is the device name given to bob's engine in SetUp, while the
    // partner row above holds his user name.
    EXPECT_EQ(r.peerName, QStringLiteral("Bob's laptop"));
    // The exact list also proves what is absent: without an active share there is neither a pull
    // nor a push.
    EXPECT_EQ(paths, (QStringList{QStringLiteral("/x1/hello"), QStringLiteral("/x1/auth"), QStringLiteral("/x1/state")}));
}

// The stored status alone decides the result: an incoming request that alice has not accepted
// reads as "pending", and the two ended states give their own word back. An empty path list proves
// that bob was never contacted.
TEST_F(XidClient, RowsWithoutAPartnershipGiveTheirWordWithoutAnyRequest) {
    struct Case {
        const char* status;
        const char* result;
    } cases[] = {{"incoming", "pending"}, {"declined", "declined"}, {"removed", "removed"}};
    for (const Case& c : cases) {
        // Each round writes over the same row for bob, so the cases need no clean-up between them;
        // the path log is cleared because it does outlive a round.
        XidPartnerWrite w;
        w.status = QString::fromLatin1(c.status);
        w.theirPub = Xid::newKeyPair().pub;
        Xid::putPartner(db(), QStringLiteral("bob"), w);
        paths.clear();
        EXPECT_EQ(sync().status, QString::fromLatin1(c.result)) << c.status;
        EXPECT_TRUE(paths.isEmpty()) << c.status;
    }
    // With no row at all for the name, the result is "nolink", which sets it apart from a
    // partnership that has ended.
    EXPECT_EQ(awaitTask(engine->syncVia(wire(), QStringLiteral("nobody"))).status, QStringLiteral("nolink"));
}

// Bob can decline only what he has received, so one exchange delivers the request first. The next
// one brings his answer back, and alice's private key, of no more use without a partnership, is
// dropped along with the status change.
TEST_F(XidClient, ADeclinedRequestIsWrittenHere) {
    ASSERT_EQ(engine->request(QStringLiteral("bob")), std::nullopt);
    ASSERT_EQ(sync().status, QStringLiteral("pending"));
    bob->decline(QStringLiteral("alice"));
    EXPECT_EQ(sync().status, QStringLiteral("declined"));
    EXPECT_EQ(aliceStatus(), QStringLiteral("declined"));
    EXPECT_TRUE(Xid::partner(db(), QStringLiteral("bob"))->myPriv.isEmpty());
}

TEST_F(XidClient, OnlyAProvenEndRemovesThePartnership) {
    partners();
    bob->remove(QStringLiteral("alice"));
    // Both are taken after bob's removal and before any forged answer, so the comparisons in the
    // loop measure just what the forgeries do on alice's side.
    const QString before = snapshot();
    const QString key = Xid::partner(db(), QStringLiteral("bob"))->key;
    // Forged ends: no proof, a proof under another key, a proof of the other word.
    const std::function<void(Json&)> forgeries[] = {
        [](Json& a) { a.erase("m"); },
        [](Json& a) { a["m"] = SyncCrypto::mac(QByteArray(32, 'z'), QStringLiteral("x")).toStdString(); },
        [](Json& a) { a["st"] = "declined"; },
    };
    // The third forgery keeps bob's genuine m but swaps the word beside it, so the proof must
    // cover the word itself. Each forged end reads as "pending" and leaves the key in place, which
    // is what lets the genuine end be checked afterwards.
    for (const auto& forge : forgeries) {
        // The hook holds forge by reference and is replaced in every round; it is used only by the
        // exchange inside the same round.
        plainTamper = [&](const QString& path, Json& a) {
            if (path == u"/x1/hello") forge(a);
        };
        EXPECT_EQ(sync().status, QStringLiteral("pending"));
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(Xid::partner(db(), QStringLiteral("bob"))->key, key);
    }
    // With the hook cleared, bob's unaltered answer arrives, and this time the row does change:
    // the status becomes "removed" and the key is emptied.
    plainTamper = {};
    EXPECT_EQ(sync().status, QStringLiteral("removed"));
    EXPECT_EQ(aliceStatus(), QStringLiteral("removed"));
    EXPECT_TRUE(Xid::partner(db(), QStringLiteral("bob"))->key.isEmpty());
}

// Bob still counts alice as a partner here, so a wrong m gives "badkey" and not "pending". The
// logged paths show that the exchange stops at hello, before alice sends anything that follows
// from the key.
TEST_F(XidClient, AWrongHelloMacSendsNoAuth) {
    partners();
    plainTamper = [](const QString& path, Json& a) {
        if (path == u"/x1/hello") a["m"] = "AAAA";
    };
    EXPECT_EQ(sync().status, QStringLiteral("badkey"));
    EXPECT_EQ(paths, QStringList{QStringLiteral("/x1/hello")});
}

TEST_F(XidClient, SharedRecordsTravelBothWaysAndTheCursorsHoldThem) {
    partners();
    // Plain SQL inserts are enough to make records travel: the journal picks them up from the
    // table. The share uid is the event's id behind "ce:", so 'eb' needs the share "ce:eb".
    bobSide.sql().exec(QStringLiteral("INSERT INTO community_events (id, title) VALUES ('eb', 'Bob feast')"));
    side.sql().exec(QStringLiteral("INSERT INTO community_events (id, title) VALUES ('ea', 'Alice feast')"));
    shared(QStringLiteral("ce:eb"), false);
    shared(QStringLiteral("ce:ea"), true);
    const XidResult r = sync();
    ASSERT_EQ(r.status, QStringLiteral("ok")) << r.detail.value_or(QString()).toStdString();
    EXPECT_EQ(r.pulled, 1);
    EXPECT_EQ(r.pushed, 1);
    EXPECT_EQ(side.text(QStringLiteral("SELECT title FROM community_events WHERE id = 'eb'")), QStringLiteral("Bob feast"));
    EXPECT_EQ(bobSide.text(QStringLiteral("SELECT title FROM community_events WHERE id = 'ea'")), QStringLiteral("Alice feast"));

    // Nothing new: nothing moves again.
    const XidResult again = sync();
    // The sum covers the echo as well: the event alice has just pulled must not go back to bob as
    // a change of her own, nor hers return from him.
    EXPECT_EQ(again.pulled + again.pushed, 0);
}

TEST_F(XidClient, NoKeyReachesTheLog) {
    // Capturing starts before the partnership is made, so output from the key agreement is
    // searched too, and stops before the checks so that their own messages reach the console.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    partners();
    // No event 'none' exists. The active share is there to take the exchange past the share rows,
    // where it would otherwise end.
    shared(QStringLiteral("ce:none"), true);
    const XidResult r = sync();
    const QString out = QString::fromStdString(testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr());
    EXPECT_EQ(r.status, QStringLiteral("ok"));
    const XidPartner a = *Xid::partner(db(), QStringLiteral("bob"));
    // Searching for an empty key would prove nothing, so the key's presence is required first. It
    // is then looked for in two forms, as stored in base64 and as the hex of its decoded bytes.
    ASSERT_FALSE(a.key.isEmpty());
    EXPECT_FALSE(out.contains(a.key));
    EXPECT_FALSE(out.contains(QString::fromLatin1(QByteArray::fromBase64(a.key.toLatin1()).toHex())));
}

// Alice has a shared event ready to push, so zero pushed is a decision and not a lack of data. A
// disagreement about the shares is no error: the result stays "ok", and the event simply remains
// on her side.
TEST_F(XidClient, AStalePullEndsTheExchangeWithoutPushing) {
    partners();
    side.sql().exec(QStringLiteral("INSERT INTO community_events (id, title) VALUES ('ea', 'Alice feast')"));
    shared(QStringLiteral("ce:ea"), true);
    // A share only bob counts: the two hashes differ.
    Xid::putShare(*bobSide.db, QStringLiteral("ce:extra"), false, QStringLiteral("alice"),
                  {QStringLiteral("offered"), QStringLiteral("accepted"), 1, {}});
    const XidResult r = sync();
    EXPECT_EQ(r.status, QStringLiteral("ok"));
    EXPECT_EQ(r.pushed, 0);
    EXPECT_FALSE(paths.contains(QStringLiteral("/x1/push")));
    EXPECT_EQ(bobSide.count(QStringLiteral("SELECT COUNT(*) FROM community_events WHERE id = 'ea'")), 0);
}

TEST_F(XidClient, AnOversizedPullPageIsRefusedAndAppliesNothing) {
    partners();
    bobSide.sql().exec(QStringLiteral("INSERT INTO community_events (id, title) VALUES ('eb', 'Bob feast')"));
    shared(QStringLiteral("ce:eb"), false);
    sealedTamper = [](const QString& path, Json& reply) {
        if (path != u"/x1/pull") return;
        // This is a copy, not a reference, because push_back may move the array's elements. The
        // page holds one change already, so adding kMaxPullChanges copies makes it exactly one
        // longer than the limit.
        const Json one = reply["changes"].at(0);
        for (int i = 0; i < XidEngine::kMaxPullChanges; ++i) reply["changes"].push_back(one);
    };
    // Equality after the exchange shows that the page is refused as a whole, with none of its
    // changes applied first.
    const QString before = snapshot();
    const XidResult r = sync();
    EXPECT_EQ(r.status, QStringLiteral("error"));
    EXPECT_EQ(snapshot(), before);
}

// Journals mostly of rows that do not cross: community events without a share, around one that is
// shared. Pages of ten entries, most of them with nothing to send either way.
class XidSparse : public XidClient {
  protected:
    // `before` events named after `name`, the shared one `shared`, and `after` more, on the side `at`.
    static void events(StoreSide& at, const QString& name, const QString& shared, int before, int after) {
        // Ids follow the order of insertion, and the "b" keeps the later ones apart from the
        // earlier. For ("nb", "eb", 25, 25) the journal gets nb0 to nb24, then eb as entry 26,
        // then nbb0 to nbb24: 51 entries, or six pages of ten.
        const auto put = [&](const QString& id) {
            at.sql().exec(QStringLiteral("INSERT INTO community_events (id, title) VALUES (?, 'feast')"), {id});
        };
        for (int i = 0; i < before; ++i) put(name + QString::number(i));
        put(shared);
        for (int i = 0; i < after; ++i) put(name + QStringLiteral("b") + QString::number(i));
    }
    static qint64 lastSeq(StoreSide& at) {
        // Counts just the entries of the event table, so entries other tables may have in the
        // journal don't matter.
        return at.count(QStringLiteral("SELECT MAX(seq) FROM sync_changes WHERE tbl = 'community_events'"));
    }
    // The seq of the `n`th event entry of a journal, counted from 1.
    static qint64 seqOf(StoreSide& at, int n) {
        // Found by position and not by adding to a first seq, so the numbers need not be
        // consecutive. n = 30 skips 29 entries and takes the next.
        return at.count(QStringLiteral("SELECT seq FROM sync_changes WHERE tbl = 'community_events' ORDER BY seq "
                                       "LIMIT 1 OFFSET ?"),
                        {n - 1});
    }
    // Where alice stands in bob's journal, and bob in alice's.
    qint64 aliceCursor() {
        // A cursor is stored under the other side's device, that side's epoch and the hash of the
        // active shares. Call this only once the shares are in place, since with another set of
        // shares it would look up another cursor.
        const QString hash = engine->_ctx(QStringLiteral("bob")).shareHash;
        return side.store->cursorOf(XidEngine::_ck(bobSide.device, bobSide.store->epoch(), hash));
    }
    qint64 bobCursor() {
        // The same lookup mirrored: bob's own hash for alice, with her device and epoch.
        const QString hash = bob->_ctx(QStringLiteral("alice")).shareHash;
        return bobSide.store->cursorOf(XidEngine::_ck(side.device, side.store->epoch(), hash));
    }
    XidSyncOptions pagesOfTen() {
        XidSyncOptions o;
        o.pageSize = 10;
        return o;
    }
};

TEST_F(XidSparse, PagesWithNothingToSendMoveBothCursorsToTheJournalsEnds) {
    partners();
    events(bobSide, QStringLiteral("nb"), QStringLiteral("eb"), 25, 25);
    events(side, QStringLiteral("na"), QStringLiteral("ea"), 25, 25);
    shared(QStringLiteral("ce:eb"), false);
    shared(QStringLiteral("ce:ea"), true);
    // Bob's journal as alice pulls it: her push comes after.
    const qint64 bobEnd = lastSeq(bobSide);
    // Each shared event is entry 26 of its journal and so falls on the third page, with pages of
    // unshared events on both sides of it.
    const XidResult r = sync(pagesOfTen());
    ASSERT_EQ(r.status, QStringLiteral("ok")) << r.detail.value_or(QString()).toStdString();
    EXPECT_EQ(r.pulled, 1);
    EXPECT_EQ(r.pushed, 1);
    EXPECT_EQ(side.count(QStringLiteral("SELECT COUNT(*) FROM community_events WHERE id = 'eb'")), 1);
    EXPECT_EQ(bobSide.count(QStringLiteral("SELECT COUNT(*) FROM community_events WHERE id = 'ea'")), 1);
    EXPECT_EQ(aliceCursor(), bobEnd) << "the pages after the last change are passed too";
    // The end of alice's journal is read after the exchange, unlike bob's: she pulls before she
    // pushes, so anything the pull adds is already there when her own pages are walked.
    EXPECT_EQ(bobCursor(), lastSeq(side));
    // Alice's six pages go as two pushes: the shared event with the empty pages before it, and
    // the end of the journal with the empty pages behind it.
    EXPECT_EQ(paths.count(QStringLiteral("/x1/push")), 2);

    paths.clear();
    const XidResult again = sync(pagesOfTen());
    EXPECT_EQ(again.pulled + again.pushed, 0);
    EXPECT_EQ(paths.count(QStringLiteral("/x1/pull")), 1) << "the next exchange starts at the end";
    EXPECT_FALSE(paths.contains(QStringLiteral("/x1/push")));
}

TEST_F(XidSparse, ABrokenPullKeepsTheCursorOfTheEmptyPagesBeforeIt) {
    partners();
    // The shared event is entry 1 and 49 unshared ones follow: 50 entries, five pages, with only
    // the first bringing anything.
    events(bobSide, QStringLiteral("nb"), QStringLiteral("eb"), 0, 49);
    shared(QStringLiteral("ce:eb"), false);
    // The fourth page never comes: pages 2 and 3 brought nothing.
    XidPost inner = wire();
    int pulls = 0;
    XidPost broken = [&](QString path, Json body) -> QCoro::Task<Json> {
        // The counter moves only on pulls, because the path is tested first; hello, auth and state
        // pass through uncounted. Status 0 stands for a failure without any HTTP answer.
        if (path == u"/x1/pull" && ++pulls == 4) throw SyncHttpFailure(QStringLiteral("connection closed"), 0);
        auto answering = inner(path, std::move(body));
        co_return co_await answering;
    };
    const XidResult r = awaitTask(engine->syncVia(broken, QStringLiteral("bob"), pagesOfTen()));
    EXPECT_EQ(r.status, QStringLiteral("error"));
    EXPECT_EQ(side.count(QStringLiteral("SELECT COUNT(*) FROM community_events WHERE id = 'eb'")), 1);
    // Three pages of ten came in, so the cursor stands at entry 30 although the last change was
    // entry 1. Were it saved only with changes, it would still stand at the end of page one.
    EXPECT_EQ(aliceCursor(), seqOf(bobSide, 30));

    paths.clear();
    const XidResult again = sync(pagesOfTen());
    ASSERT_EQ(again.status, QStringLiteral("ok"));
    // Entries 31 to 50 remain, which is two pages. This exchange uses the plain wire, so the
    // broken one's counter plays no part.
    EXPECT_EQ(paths.count(QStringLiteral("/x1/pull")), 2) << "the next exchange resumes after the third page";
    EXPECT_EQ(aliceCursor(), lastSeq(bobSide));
}

TEST_F(XidSparse, AFailedApplyEndsTheExchangeAfterTheNextPageAskedForHasCome) {
    partners();
    // eb is entry 1 and ce0 to ce28 follow, all shared: 30 changes in three full pages. Page one
    // ends with ce8, page two runs from ce9 to ce18 and page three from ce19 to ce28.
    events(bobSide, QStringLiteral("nb"), QStringLiteral("eb"), 0, 0);
    for (int i = 0; i < 29; ++i)
        bobSide.sql().exec(QStringLiteral("INSERT INTO community_events (id, title) VALUES (?, 'feast')"),
                           {QStringLiteral("ce%1").arg(i)});
    shared(QStringLiteral("ce:eb"), false);
    for (int i = 0; i < 29; ++i) shared(QStringLiteral("ce:ce%1").arg(i), false);
    // The second page does not apply here.
    side.sql().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON community_events WHEN NEW.id = 'ce12' "
                                   "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    const XidResult r = sync(pagesOfTen());
    EXPECT_EQ(r.status, QStringLiteral("error"));
    EXPECT_EQ(paths.count(QStringLiteral("/x1/pull")), 3) << "the third page was asked for while the second applied";
    // Ten rows means page two was undone as a whole: ce9 to ce11 had no obstacle of their own, yet
    // they are not kept. The cursor stays with them at entry 10, so the page can be applied again
    // later.
    EXPECT_EQ(side.count(QStringLiteral("SELECT COUNT(*) FROM community_events")), 10);
    EXPECT_EQ(aliceCursor(), seqOf(bobSide, 10));

    side.sql().exec(QStringLiteral("DROP TRIGGER refuse"));
    const XidResult again = sync(pagesOfTen());
    ASSERT_EQ(again.status, QStringLiteral("ok"));
    // Pages two and three both count. The third had already arrived in the failed exchange but was
    // not applied, so it has to be pulled once more.
    EXPECT_EQ(again.pulled, 20);
    EXPECT_EQ(side.count(QStringLiteral("SELECT COUNT(*) FROM community_events")), 30);
}

// The download of one package of a folder bob shares, answered by a script instead of bob.
class XidFetch : public XidEngineFixture {
  protected:
    // Builds by hand the context an exchange would otherwise work out: folder fB belongs to bob
    // and holds b1, fMine is alice's own and holds bOwn. Only b1's package starts on the wanted
    // list.
    void SetUp() override {
        XidEngineFixture::SetUp();
        ctx.partner = QStringLiteral("bob");
        ctx.shares.insert(QStringLiteral("fB"), false);
        ctx.shares.insert(QStringLiteral("fMine"), true);
        ctx.tree.folderParent.insert(QStringLiteral("fB"), QString());
        ctx.tree.folderParent.insert(QStringLiteral("fMine"), QString());
        ctx.tree.bookFolder.insert(QStringLiteral("b1"), QStringLiteral("fB"));
        ctx.tree.bookFolder.insert(QStringLiteral("bOwn"), QStringLiteral("fMine"));
        side.store->addMissingFile(QStringLiteral("kqz_pkgs"), QStringLiteral("b1.qrvpkg"));
        dir = *side.store->folderFor(QStringLiteral("kqz_pkgs"));
        content = QByteArray(10000, 'p');
        // The alphabet repeats every 26 bytes, which does not divide the chunk length. Chunks at
        // offsets 0, 4096 and 8192 begin with 'a', 'o' and 'c', so a chunk written in the wrong
        // place breaks the comparison.
        for (int i = 0; i < content.size(); ++i) content[i] = char('a' + i % 26);
    }
    // Answers chunks of `content` as bob's device would; `edit` changes an answer.
    XidPost server(std::function<void(int call, Json&)> edit = {}) {
        return [this, edit](QString path, Json body) -> QCoro::Task<Json> {
            EXPECT_EQ(path, QStringLiteral("/x1/file"));
            // In this request n is the package's name, not a counter. Logging it before the answer
            // is edited makes the call number passed to edit start at 1.
            asked << QString::fromStdString(body["n"].get<std::string>());
            const qint64 off = body["off"].get<qint64>();
            // Without "len" the partner picks its own chunk length.
            const qint64 len = body.contains("len") ? body["len"].get<qint64>() : 524288;
            // mid() cuts at the end of the content: offset 8192 with length 4096 gives the last
            // 1,808 bytes, and their sum of 10,000 sets eof.
            const QByteArray bytes = content.mid(off, len);
            Json answer = {{"sz", content.size()},
                           {"d", bytes.toBase64().toStdString()},
                           {"eof", off + bytes.size() >= content.size()}};
            if (edit) edit(int(asked.size()), answer);
            co_return answer;
        };
    }
    // Answers as `inner` does, each held until a later turn of the loop, the newest let go first:
    // the answers come in the reverse order of their requests. With `inOrderOnly` a request that
    // a later one overtook is refused, as by a partner that takes its counters only in order.
    XidPost reordered(XidPost inner, bool inOrderOnly = false) {
        return [this, inner, inOrderOnly](QString path, Json body) -> QCoro::Task<Json> {
            // Requests are numbered as they are sent, and most keeps the highest number out at one
            // time. Both are taken before the wait, so they describe the sender and not the order
            // of answers.
            const int number = ++sent;
            most = std::max(most, ++out);
            // The promise is shared by the queue and this coroutine, so it survives being popped
            // from the queue while the coroutine still waits on it.
            auto bell = std::make_shared<QPromise<void>>();
            bell->start();
            held.push_back(bell);
            // Every request queues exactly one release, so the queue is never empty when a release
            // runs. A release frees the newest entry, not its own request: with 1, 2 and 3 sent
            // before the loop turns, the first release frees 3.
            QMetaObject::invokeMethod(
                qApp,
                [this] {
                    held.back()->finish();
                    held.pop_back();
                },
                Qt::QueuedConnection);
            co_await bell->future();
            --out;
            // If 3 is let through first, highest becomes 3, and 2 and 1 are then refused. A
            // request sent alone is always the highest so far and passes.
            if (inOrderOnly && number < highest) {
                ++refusals;
                throw SyncHttpFailure(QStringLiteral("HTTP 403"), 403);
            }
            highest = std::max(highest, number);
            auto answering = inner(path, body);
            co_return co_await answering;
        };
    }
    // Runs one download pass to its end and returns how many packages were completed. No budget
    // means no limit, and no chunk leaves the length to the partner.
    int fetch(XidPost post, std::optional<qint64> budget = std::nullopt, std::optional<qint64> chunk = 4096) {
        return awaitTask(engine->_fetchPkgs(ctx, XidEngine::_chunksOver(std::move(post)), budget, chunk));
    }
    QByteArray read(const QString& name) {
        // A file that is missing or can't be opened reads as empty, so a comparison with the
        // content fails cleanly.
        QFile f(QDir(dir).filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    bool wanted() { return side.store->wantsFile(QStringLiteral("kqz_pkgs"), QStringLiteral("b1.qrvpkg")); }

    XidCtx ctx;
    QString dir;
    QByteArray content;
    QStringList asked;
    std::deque<std::shared_ptr<QPromise<void>>> held;
    // These run on across several fetches in one test. sent and highest grow together, so a later
    // fetch is not mistaken for overtaken requests; most must be set back by a test that checks it
    // per round.
    int sent = 0, out = 0, most = 0, highest = 0, refusals = 0;
};

TEST_F(XidFetch, AWholeFileArrivesInChunksAndLeavesTheWantedList) {
    // Put on the wanted list on purpose: the package belongs to alice's own folder, so being
    // wanted must not be enough to ask bob for it.
    side.store->addMissingFile(QStringLiteral("kqz_pkgs"), QStringLiteral("bOwn.qrvpkg"));
    EXPECT_EQ(fetch(server()), 1);
    EXPECT_EQ(read(QStringLiteral("b1.qrvpkg")), content);
    EXPECT_FALSE(QFile::exists(QDir(dir).filePath(QStringLiteral("b1.qrvpkg.xpart"))));
    EXPECT_FALSE(wanted());
    EXPECT_EQ(asked.size(), 3) << "10,000 bytes in chunks of 4,096";
    EXPECT_FALSE(asked.contains(QStringLiteral("bOwn.qrvpkg"))) << "own packages are never fetched";
}

// A budget spent before anything came still lets one answer in, so a download moves on at every
// exchange however slow the machine: a budget of none takes exactly one chunk.
TEST_F(XidFetch, ABudgetKeepsThePartialFileAndTheNextExchangeResumesAtItsLength) {
    EXPECT_EQ(fetch(server(), 0), 0);
    // The budget is spent at the start, so no second request may go out, and the one chunk that
    // came stays in the .xpart file.
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(read(QStringLiteral("b1.qrvpkg.xpart")), content.left(4096));
    EXPECT_TRUE(wanted());
    asked.clear();
    // -1 marks that no request has been seen; only the first offset tells where the download
    // resumed.
    qint64 firstOffset = -1;
    EXPECT_EQ(fetch([&, inner = server()](QString path, Json body) {
                  if (firstOffset < 0) firstOffset = body["off"].get<qint64>();
                  return inner(path, body);
              }),
              1);
    EXPECT_EQ(firstOffset, 4096);
    EXPECT_EQ(read(QStringLiteral("b1.qrvpkg")), content);
}

TEST_F(XidFetch, HostileAnswersDeleteThePartialFileAndKeepTheFileWanted) {
    struct Case {
        const char* what;
        std::function<void(int call, Json&)> edit;
    } cases[] = {
        {"miss", [](int call, Json& a) { if (call == 2) a = Json{{"miss", true}}; }},
        {"a chunk longer than asked",
         [](int call, Json& a) { if (call == 2) a["d"] = QByteArray(5000, 'x').toBase64().toStdString(); }},
        {"a size over 4 GiB", [](int call, Json& a) { if (call == 2) a["sz"] = XidEngine::kMaxFileBytes + 1; }},
        {"a size that moves", [](int call, Json& a) { if (call == 2) a["sz"] = 20000; }},
        {"a size of another type", [](int call, Json& a) { if (call == 2) a["sz"] = "10000"; }},
        {"d that is no base64", [](int call, Json& a) { if (call == 2) a["d"] = "%%%"; }},
        {"a total below the size", [](int call, Json& a) { if (call == 2) a["eof"] = true; }},
    };
    for (const Case& c : cases) {
        // The call number is the length of this list, so without the reset the second case would
        // never reach call 2.
        asked.clear();
        EXPECT_EQ(fetch(server(c.edit)), 0) << c.what;
        EXPECT_FALSE(QFile::exists(QDir(dir).filePath(QStringLiteral("b1.qrvpkg.xpart")))) << c.what;
        EXPECT_FALSE(QFile::exists(QDir(dir).filePath(QStringLiteral("b1.qrvpkg")))) << c.what;
        EXPECT_TRUE(wanted()) << c.what;
    }
}

// Several chunks are out at once; whatever order their answers come in, the file is written in
// the order of its offsets.
TEST_F(XidFetch, AnswersInAnotherOrderAreWrittenInTheOrderOfTheirOffsets) {
    content = content.repeated(4);
    EXPECT_EQ(fetch(reordered(server())), 1);
    EXPECT_EQ(read(QStringLiteral("b1.qrvpkg")), content);
    EXPECT_EQ(asked.size(), 10) << "40,000 bytes in chunks of 4,096, none asked twice";
    // The first bound proves that requests really overlapped, without which the reversed order
    // would test nothing; the second keeps them within the window.
    EXPECT_GT(most, 1);
    EXPECT_LE(most, kXidFileWindow);
    EXPECT_FALSE(wanted());
}

TEST_F(XidFetch, APartnerTakingCountersOnlyInOrderIsAskedOneAtATimeOnceItRefuses) {
    content = content.repeated(4);
    // The partner refuses overtaken requests, so the file can be completed only if the refused
    // offsets are asked for again, one by one.
    EXPECT_EQ(fetch(reordered(server(), true)), 1);
    EXPECT_GT(refusals, 0);
    EXPECT_EQ(read(QStringLiteral("b1.qrvpkg")), content);
    EXPECT_FALSE(wanted());
    // After its refusal each request went alone: no more refusals than the first window made.
    EXPECT_LT(refusals, kXidFileWindow);
}

// A refusal of a request that was out alone ends the download as before, and is not asked again.
TEST_F(XidFetch, ARefusalOfALoneRequestEndsTheDownload) {
    content = content.repeated(4);
    // 1 refuses the very first request. 2 lets one through and refuses all after it, so the engine
    // may fall back to a single request, and that one's refusal must end the download.
    for (const int from : {1, 2}) {
        asked.clear();
        int calls = 0;
        XidPost refusing = [&, inner = server()](QString path, Json body) -> QCoro::Task<Json> {
            if (++calls >= from) throw SyncHttpFailure(QStringLiteral("HTTP 403"), 403);
            auto answering = inner(path, body);
            co_return co_await answering;
        };
        // A refusal leaves the fetch as an exception, unlike a bad answer, which is dealt with
        // inside and returns 0.
        EXPECT_THROW(fetch(reordered(refusing)), SyncHttpFailure) << from;
        // Room for one call that passes, a full window of refused ones and one more sent alone;
        // repeated tries would go over it.
        EXPECT_LE(calls, 1 + kXidFileWindow + 1) << from;
        EXPECT_TRUE(wanted()) << from;
        // The second round must begin at offset 0, not resume from what the first left behind.
        QFile::remove(QDir(dir).filePath(QStringLiteral("b1.qrvpkg.xpart")));
    }
}

// The requests out follow the partner's own chunk when none is asked for, and a shorter answer
// in the middle moves the ones after it: every byte lands at its offset.
TEST_F(XidFetch, RequestsOutFollowThePartnersChunk) {
    content = content.repeated(4);
    struct Case {
        const char* what;
        std::optional<qint64> chunk;
        qint64 ownChunk;
        int shortAt; // the answer (from 1) that is cut to 1,000 bytes; 0 for none
    } cases[] = {
        {"its own chunk, smaller than ours", std::nullopt, 4096, 0},
        {"a short answer in the middle", 4096, 4096, 3},
    };
    for (const Case& c : cases) {
        // A finished download leaves its file in place and its name off the wanted list, so both
        // are put back for the next case.
        QFile::remove(QDir(dir).filePath(QStringLiteral("b1.qrvpkg")));
        side.store->addMissingFile(QStringLiteral("kqz_pkgs"), QStringLiteral("b1.qrvpkg"));
        int calls = 0;
        XidPost partner = [&](QString, Json body) -> QCoro::Task<Json> {
            const qint64 off = body["off"].get<qint64>();
            const qint64 len = body.contains("len") ? body["len"].get<qint64>() : c.ownChunk;
            // Calls are counted as the partner answers, after the reordering, so the third need
            // not be the third offset. A cut answer ends 3,096 bytes early, and eof follows from
            // the bytes really sent, so the gap has to be asked for again.
            const QByteArray bytes = content.mid(off, ++calls == c.shortAt ? 1000 : len);
            co_return Json{{"sz", content.size()},
                           {"d", bytes.toBase64().toStdString()},
                           {"eof", off + bytes.size() >= content.size()}};
        };
        // Set back for each case, or the overlap seen in the first would satisfy the check in the
        // second.
        most = 0;
        EXPECT_EQ(fetch(reordered(partner), std::nullopt, c.chunk), 1) << c.what;
        EXPECT_EQ(read(QStringLiteral("b1.qrvpkg")), content) << c.what;
        EXPECT_GT(most, 1) << c.what;
    }
}

TEST_F(XidFetch, LinksAtTheDownloadPathsAreRemovedNotWrittenThrough) {
    const QString outside = QDir(TempHome::current()->path()).filePath(QStringLiteral("outside.txt"));
    // One round puts the link where the partial file is written, the other where the finished file
    // is placed. Following either would overwrite the file outside the folder, whose text is
    // written afresh each round.
    for (const char* name : {"b1.qrvpkg.xpart", "b1.qrvpkg"}) {
        QFile o(outside);
        ASSERT_TRUE(o.open(QIODevice::WriteOnly));
        o.write("keep");
        o.close();
        ASSERT_TRUE(QFile::link(outside, QDir(dir).filePath(QString::fromLatin1(name))));
        side.store->addMissingFile(QStringLiteral("kqz_pkgs"), QStringLiteral("b1.qrvpkg"));
        EXPECT_EQ(fetch(server()), 1) << name;
        const QFileInfo placed(QDir(dir).filePath(QStringLiteral("b1.qrvpkg")));
        EXPECT_FALSE(placed.isSymLink()) << name;
        EXPECT_EQ(read(QStringLiteral("b1.qrvpkg")), content) << name;
        QFile back(outside);
        ASSERT_TRUE(back.open(QIODevice::ReadOnly));
        EXPECT_EQ(back.readAll(), QByteArray("keep")) << name;
        // The second round creates its link at this very path, which fails while the first round's
        // download is still there.
        QFile::remove(placed.filePath());
    }
}

// What a file answer's text reads to, by the JSON reader and the chunk of its value: the way every
// answer was read before texts in the partner's own form were read in place.
struct XidReadChunk {
    // Both readers reduce their failures to the same few words, so that they can be compared
    // although one returns an error and the other throws.
    std::string refusal; // the exception's kind, empty when read
    XidChunk chunk;
};

// The reference: the text goes through the full JSON reader first, and only an object is turned
// into a chunk. On a refusal the chunk keeps its default values, as it does in the other reader.
XidReadChunk readAsJson(const QByteArray& text) {
    XidReadChunk r;
    JsonReader::Result read = JsonReader::read(text, JsonReader::Limits{});
    if (!read.ok())
        r.refusal = "not json";
    else if (!read.value.is_object())
        r.refusal = "not an object";
    else
        r.chunk = XidEngine::_chunkOf(read.value);
    return r;
}

XidReadChunk readAsAnswer(const QByteArray& text) {
    XidReadChunk r;
    // Handlers are tried in order, so the specific type stands before the wider
    // std::runtime_error. An exception of another kind is not turned into a word and fails the
    // test.
    try {
        r.chunk = XidEngine::_chunkOfText(text);
    } catch (const SyncCryptoError&) {
        r.refusal = "not json";
    } catch (const std::runtime_error&) {
        r.refusal = "not an object";
    }
    return r;
}

// Odd answers read in place give the bytes and refusals the JSON reader gives: padding, white
// space, escapes inside the string, numbers JSON writes otherwise, truncated and oversized texts.
TEST(XidFileAnswer, ReadInPlaceAsTheJsonReaderReadsIt) {
    // 600,000 divides by 3, so this encodes to 800,000 characters without padding.
    const QByteArray big = QByteArray(600000, 'z').toBase64();
    // An empty {} for bytes means that the two readers need only agree, while QByteArray() demands
    // an empty result. Sizes past the file limit still give their bytes: reading a text does not
    // judge the size, the download does.
    const struct Case {
        const char* what;
        QByteArray text;
        std::optional<QByteArray> bytes; // what a well-formed one decodes to; none to compare only
    } cases[] = {
        {"the partner's form", R"({"sz":3,"d":"QUJD","eof":true})", QByteArray("ABC")},
        {"not the last chunk", R"({"sz":9,"d":"QUJD","eof":false})", QByteArray("ABC")},
        {"an empty chunk", R"({"sz":0,"d":"","eof":true})", QByteArray()},
        {"one pad", R"({"sz":2,"d":"QUI=","eof":true})", QByteArray("AB")},
        {"two pads", R"({"sz":1,"d":"QQ==","eof":true})", QByteArray("A")},
        {"a pad short", R"({"sz":1,"d":"QQ=","eof":true})", {}},
        {"three pads", R"({"sz":1,"d":"Q===","eof":true})", {}},
        {"a pad inside", R"({"sz":3,"d":"QQ==QUJD","eof":true})", {}},
        {"no pads", R"({"sz":1,"d":"QQ","eof":true})", {}},
        {"a lone pad", R"({"sz":1,"d":"=","eof":true})", {}},
        {"space before a member", R"({"sz":3, "d":"QUJD","eof":true})", QByteArray("ABC")},
        {"space after the object", "{\"sz\":3,\"d\":\"QUJD\",\"eof\":true} \n", QByteArray("ABC")},
        {"space inside the base64", R"({"sz":3,"d":"QU JD","eof":true})", {}},
        {"a line break inside the base64", "{\"sz\":3,\"d\":\"QU\\nJD\",\"eof\":true}", {}},
        {"an escaped slash", R"({"sz":3,"d":"Pz\/A","eof":true})", QByteArray::fromBase64("Pz/A")},
        {"an escaped letter", R"({"sz":3,"d":"\u0051UJD","eof":true})", QByteArray("ABC")},
        {"a raw control character", "{\"sz\":3,\"d\":\"QU\tJD\",\"eof\":true}", {}},
        {"a byte that is no UTF-8", "{\"sz\":3,\"d\":\"QUJD\xff\",\"eof\":true}", {}},
        {"a leading zero", R"({"sz":03,"d":"QUJD","eof":true})", {}},
        {"a zero size", R"({"sz":0,"d":"QUJD","eof":true})", QByteArray("ABC")},
        {"a negative size", R"({"sz":-3,"d":"QUJD","eof":true})", QByteArray("ABC")},
        {"a fraction", R"({"sz":3.0,"d":"QUJD","eof":true})", QByteArray("ABC")},
        {"an exponent", R"({"sz":3e0,"d":"QUJD","eof":true})", QByteArray("ABC")},
        {"over the file limit", R"({"sz":4294967297,"d":"QUJD","eof":true})", QByteArray("ABC")},
        {"at the file limit", R"({"sz":4294967296,"d":"QUJD","eof":true})", QByteArray("ABC")},
        {"eighteen digits", R"({"sz":999999999999999999,"d":"QUJD","eof":true})", QByteArray("ABC")},
        {"nineteen digits", R"({"sz":9223372036854775807,"d":"QUJD","eof":true})", QByteArray("ABC")},
        {"past a whole count", R"({"sz":99999999999999999999999,"d":"QUJD","eof":true})", {}},
        {"no size", R"({"d":"QUJD","eof":true})", QByteArray("ABC")},
        {"no data", R"({"sz":3,"eof":true})", {}},
        {"data not a string", R"({"sz":3,"d":7,"eof":true})", {}},
        {"eof not a flag", R"({"sz":3,"d":"QUJD","eof":1})", QByteArray("ABC")},
        {"a repeated member", R"({"sz":3,"d":"QUJD","eof":false,"eof":true})", {}},
        {"a member more", R"({"sz":3,"d":"QUJD","eof":true,"miss":true})", {}},
        {"members in another order", R"({"d":"QUJD","sz":3,"eof":true})", QByteArray("ABC")},
        {"a miss", R"({"miss":true})", {}},
        {"truncated in the data", R"({"sz":3,"d":"QUJ)", {}},
        {"truncated at the end", R"({"sz":3,"d":"QUJD","eof":true)", {}},
        {"truncated in a word", R"({"sz":3,"d":"QUJD","eof":tru)", {}},
        {"something after the object", R"({"sz":3,"d":"QUJD","eof":true}x)", {}},
        {"two objects", R"({"sz":3,"d":"QUJD","eof":true}{})", {}},
        {"a second ending", R"({"sz":3,"d":"QUJD","eof":true}","eof":true})", {}},
        {"a quote escaped inside", R"({"sz":3,"d":"QUJD","eof":true}","eof":true})", {}},
        {"an array", R"([1])", {}},
        {"a string", R"("QUJD")", {}},
        {"nothing", "", {}},
        {"oversized", "{\"sz\":600000,\"d\":\"" + big + "\",\"eof\":true}", QByteArray(600000, 'z')},
    };
    // The readers are compared field by field, including after a refusal, so a half-filled chunk
    // would show.
    for (const Case& c : cases) {
        const XidReadChunk want = readAsJson(c.text);
        const XidReadChunk got = readAsAnswer(c.text);
        EXPECT_EQ(got.refusal, want.refusal) << c.what;
        EXPECT_EQ(got.chunk.miss, want.chunk.miss) << c.what;
        EXPECT_EQ(got.chunk.hasSize, want.chunk.hasSize) << c.what;
        EXPECT_EQ(got.chunk.size, want.chunk.size) << c.what;
        EXPECT_EQ(got.chunk.bytes, want.chunk.bytes) << c.what;
        EXPECT_EQ(got.chunk.eof, want.chunk.eof) << c.what;
        // Agreement alone would miss a mistake that both readers share, so well-formed texts are
        // also held against bytes known beforehand; "QQ==" must give the single byte A.
        if (c.bytes) {
            EXPECT_EQ(got.chunk.bytes, c.bytes) << c.what;
        }
    }
}

} // namespace
} // namespace zelvora::test
