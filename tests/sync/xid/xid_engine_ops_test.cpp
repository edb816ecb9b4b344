/*
 * Drives one engine through partner requests, share offers and the merging of a partner's share
 * rows. The partner has no engine here: its side is played by rows put straight into the database
 * and by JSON handed to _mergeShares(). Each test then checks return values, stored rows and
 * callback counts, and refusals are mostly proved by equal snapshots. In the merge tests the
 * "mine" flag is the sender's view, so a row that bob marks as his updates a received share here,
 * and one he marks as not his carries his answer to a share owned here.
 */
#include "sync/xid/xid_engine_fixture.h"

#include "services/sync/sync_crypto.h"

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;

// " @Alice " loses its spaces, the at sign and its capital. The name of two spaces counts as blank
// and falls back to the id, and the group tag is computed from the normalised id.
TEST_F(XidEngineFixture, IdentityIsNormalised) {
    EXPECT_EQ(engine->myId(), QStringLiteral("alice"));
    EXPECT_EQ(engine->myName(), QStringLiteral("alice"));
    EXPECT_EQ(engine->myGroupTag(), SyncCrypto::groupTag(QStringLiteral("alice")));
}

// An empty optional means the request went through; otherwise the text names the reason. "
// @@ALICE " loses both at signs and its capitals before the comparison, so it is caught as "self".
TEST_F(XidEngineFixture, RequestNormalisesBeforeItChecks) {
    struct Case {
        const char* typed;
        std::optional<QString> answer;
    };
    const Case cases[] = {
        {"alice", QStringLiteral("self")}, {"  @@ALICE ", QStringLiteral("self")},
        {"ab", QStringLiteral("bad")},     {"@b", QStringLiteral("bad")},
        {"-bob", QStringLiteral("bad")},   {"", QStringLiteral("bad")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(engine->request(QString::fromLatin1(c.typed)), c.answer) << c.typed;
    // Refused requests must neither leave a partner row behind nor report a change.
    EXPECT_TRUE(Xid::partners(db()).isEmpty());
    EXPECT_EQ(changedCalls, 0);

    EXPECT_EQ(engine->request(QStringLiteral(" @Bob")), std::nullopt);
    const XidPartner first = *Xid::partner(db(), QStringLiteral("bob"));
    EXPECT_EQ(first.status, QStringLiteral("requested"));
    // The pair key needs the partner's public key, which is unknown at this point, so only the own
    // key pair is stored.
    EXPECT_EQ(first.key, QString());
    EXPECT_EQ(first.theirPub, QString());
    // 32 bytes in padded Base64 take 44 characters: ten groups of three bytes give 40, and the
    // last two bytes give 4 more.
    EXPECT_EQ(first.myPub.size(), 44);
    // Deriving a key from the stored pair, with its own public half standing in as the other
    // party, shows that the private half can really be used.
    EXPECT_EQ(
        Xid::pairKey(QStringLiteral("a"), QStringLiteral("b"), first.myPriv, first.myPub, first.myPub).size(),
        44);
    EXPECT_EQ(changedCalls, 1);
    // Asking again makes a new key pair, so a new code.
    engine->request(QStringLiteral("bob"));
    // The second request replaced the row's key pair, so whatever was derived from the first
    // public key no longer matches this row.
    const XidPartner second = *Xid::partner(db(), QStringLiteral("bob"));
    EXPECT_NE(second.myPub, first.myPub);
    EXPECT_NE(second.myPriv, first.myPriv);
}

// A request to someone who has already asked completes the partnership at once. The test keeps
// bob's private key, so it can work out the pair key from his end as well.
TEST_F(XidEngineFixture, RequestOnAnIncomingPartnerAcceptsAndBothSidesAgree) {
    const XidKeyPair bob = Xid::newKeyPair();
    Xid::putPartner(db(), QStringLiteral("bob"),
                    {{}, {}, {}, QStringLiteral("Bob"), QStringLiteral("incoming"), bob.pub});
    EXPECT_EQ(engine->request(QStringLiteral("BOB")), std::nullopt);
    const XidPartner p = *Xid::partner(db(), QStringLiteral("bob"));
    EXPECT_EQ(p.status, QStringLiteral("ok"));
    // Once the pair key exists the private key is emptied, so the pair key cannot be derived again
    // from this row.
    EXPECT_EQ(p.myPriv, QString());
    // Bob's view swaps the ids and uses his own private key with alice's public one. It must give
    // the key stored here, or the two sides could not read each other.
    EXPECT_EQ(p.key,
              Xid::pairKey(QStringLiteral("bob"), QStringLiteral("alice"), bob.priv, bob.pub, p.myPub));
    // Already partners: nothing changes.
    const int calls = changedCalls;
    // For an existing partner, request() reports success without doing anything, while accept()
    // returns false because no incoming request is left. A new key pair here would break the
    // agreement with bob.
    EXPECT_EQ(engine->request(QStringLiteral("bob")), std::nullopt);
    EXPECT_FALSE(engine->accept(QStringLiteral("bob")));
    EXPECT_EQ(Xid::partner(db(), QStringLiteral("bob"))->key, p.key);
    EXPECT_EQ(Xid::partner(db(), QStringLiteral("bob"))->myPub, p.myPub);
    EXPECT_EQ(changedCalls, calls);
}

// The first two cases have a usable key but the wrong status. The other three are incoming with a
// bad key: none at all, one of the right length that is still refused, and one cut from 44 to 40
// characters, which decodes to 30 bytes instead of 32.
TEST_F(XidEngineFixture, AcceptTakesOnlyIncomingRequestsWithAUsableKey) {
    const XidKeyPair k = Xid::newKeyPair();
    struct Case {
        const char* pid;
        const char* status;
        QString theirPub;
    };
    const Case cases[] = {
        {"rq", "requested", k.pub},
        {"dc", "declined", k.pub},
        {"nopub", "incoming", QString()},
        {"zero", "incoming", QString::fromLatin1(QByteArray(32, '\0').toBase64())},
        {"short", "incoming", k.pub.left(40)},
    };
    for (const Case& c : cases)
        Xid::putPartner(db(), QString::fromLatin1(c.pid),
                        {{}, {}, {}, {}, QString::fromLatin1(c.status), c.theirPub});
    const QString before = snapshot();
    for (const Case& c : cases)
        EXPECT_FALSE(engine->accept(QString::fromLatin1(c.pid))) << c.pid;
    EXPECT_FALSE(engine->accept(QStringLiteral("nobody")));
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(changedCalls, 0);
    // snapshot() does not cover the credential store, so it is checked separately: a refused
    // accept must store nothing there.
    EXPECT_TRUE(creds->storedNames().isEmpty());
}

// Both calls clear the live key and the private key and keep the old pair key under endedKey().
// They differ in the shares: remove() stops the own one and declines the received one, while
// decline() leaves both as they were.
TEST_F(XidEngineFixture, DeclineAndRemoveKeepTheEndedKeyApart) {
    for (const char* how : {"declined", "removed"}) {
        // Each pass has its own partner id, so the second does not start from rows the first one
        // changed.
        const QString pid = QStringLiteral("p-") + QString::fromLatin1(how);
        Xid::putPartner(
            db(), pid, {QStringLiteral("PAIRKEY"), QStringLiteral("PRIV"), {}, {}, QStringLiteral("ok"), {}});
        Xid::putShare(db(), QStringLiteral("fMine"), true, pid,
                      {QStringLiteral("offered"), QStringLiteral("accepted"), 2, {}});
        Xid::putShare(db(), QStringLiteral("fTheirs"), false, pid,
                      {QStringLiteral("offered"), QStringLiteral("accepted"), 1, {}});
        if (QByteArray(how) == "declined")
            engine->decline(pid);
        else
            engine->remove(pid);
        const XidPartner p = *Xid::partner(db(), pid);
        EXPECT_EQ(p.status, QString::fromLatin1(how));
        EXPECT_EQ(p.key, QString()) << how;
        EXPECT_EQ(p.myPriv, QString()) << how;
        EXPECT_EQ(Xid::endedKey(pid), QStringLiteral("PAIRKEY")) << how;
        const bool removed = QByteArray(how) == "removed";
        EXPECT_EQ(shareOf(QStringLiteral("fMine"), pid).ownerState,
                  removed ? QStringLiteral("stopped") : QStringLiteral("offered"));
        EXPECT_EQ(shareOf(QStringLiteral("fTheirs"), pid).recvState,
                  removed ? QStringLiteral("declined") : QStringLiteral("accepted"));
    }
    // One change for each pass; the direct putShare() and putPartner() calls do not reach the
    // callback.
    EXPECT_EQ(changedCalls, 2);
    // Unknown partners are left alone.
    engine->decline(QStringLiteral("nobody"));
    engine->remove(QStringLiteral("nobody"));
    EXPECT_FALSE(Xid::partner(db(), QStringLiteral("nobody")));
    EXPECT_EQ(changedCalls, 2);
    // A new partnership forgets the ended key.
    Xid::putPartner(db(), QStringLiteral("p-removed"),
                    {{}, {}, {}, {}, QStringLiteral("incoming"), Xid::newKeyPair().pub});
    EXPECT_TRUE(engine->accept(QStringLiteral("p-removed")));
    EXPECT_EQ(Xid::endedKey(QStringLiteral("p-removed")), QString());
}

// The count goes up with each offer and not with a stop: offer 1, stop, offer 2, offer 3. The
// receiver's answer survives all of these, so a renewed offer does not reset "accepted" on the
// owner's side.
TEST_F(XidEngineFixture, OffersCountAndKeepTheAnswer) {
    engine->offer(QStringLiteral("Bob"), QStringLiteral("fA"), QStringLiteral("Folder A"));
    XidShare s = shareOf(QStringLiteral("fA"));
    EXPECT_TRUE(s.mine);
    EXPECT_EQ(s.sent, 1);
    EXPECT_EQ(s.recvState, QStringLiteral("pending"));
    // Only the answer is set. The empty fields keep their stored values, which is why the count
    // continues from 1 and ends at 3.
    Xid::putShare(db(), QStringLiteral("fA"), true, QStringLiteral("bob"),
                  {{}, QStringLiteral("accepted"), {}, {}});
    engine->stopOffer(QStringLiteral("bob"), QStringLiteral("fA"));
    EXPECT_EQ(shareOf(QStringLiteral("fA")).ownerState, QStringLiteral("stopped"));
    engine->offer(QStringLiteral("bob"), QStringLiteral("fA"), QStringLiteral("Folder A"));
    // Offering a share that is already offered still counts, and it also updates the title.
    engine->offer(QStringLiteral("bob"), QStringLiteral("fA"), QStringLiteral("Folder A2"));
    s = shareOf(QStringLiteral("fA"));
    EXPECT_EQ(s.sent, 3);
    EXPECT_EQ(s.ownerState, QStringLiteral("offered"));
    EXPECT_EQ(s.recvState, QStringLiteral("accepted"));
    EXPECT_EQ(s.title, QStringLiteral("Folder A2"));
    // Three offers and one stop.
    EXPECT_EQ(changedCalls, 4);

    // What the partner offered here is not this user's to offer, stop or count.
    Xid::putShare(db(), QStringLiteral("fB"), false, QStringLiteral("bob"), {{}, {}, 5, QStringLiteral("B")});
    const QString before = snapshot();
    engine->offer(QStringLiteral("bob"), QStringLiteral("fB"), QStringLiteral("Mine now"));
    engine->stopOffer(QStringLiteral("bob"), QStringLiteral("fB"));
    // The reverse holds too: an owner cannot answer the own share "fA". Unknown uids create no
    // row.
    engine->answer(QStringLiteral("bob"), QStringLiteral("fA"), true);
    engine->answer(QStringLiteral("bob"), QStringLiteral("fNone"), true);
    engine->stopOffer(QStringLiteral("bob"), QStringLiteral("fNone"));
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(changedCalls, 4);
    // The id is normalised here as well. Only "fB" is listed, because "fA" is an own share; "fB"
    // was put without an answer and counts as pending.
    EXPECT_EQ(engine->pendingOffers(QStringLiteral("BOB")).size(), 1);
    engine->answer(QStringLiteral("bob"), QStringLiteral("fB"), false);
    EXPECT_EQ(shareOf(QStringLiteral("fB")).recvState, QStringLiteral("declined"));
    EXPECT_TRUE(engine->pendingOffers(QStringLiteral("bob")).isEmpty());
}

TEST_F(XidEngineFixture, ShareRowsOnTheWire) {
    // The states go out as stored, even "gone"; turning that into "pending" is left to the side
    // that merges. Since ordered_json compares members in order, the expected text fixes the field
    // order too.
    Xid::putShare(db(), QStringLiteral("fA"), true, QStringLiteral("bob"),
                  {QStringLiteral("stopped"), QStringLiteral("gone"), 7, QStringLiteral("T")});
    const Json rows = XidEngine::_shareRows(Xid::shares(db(), QStringLiteral("bob")));
    EXPECT_EQ(rows, Json::parse(R"([{"f":"fA","t":"T","mine":true,"os":"stopped","rs":"gone","n":7}])"));
}

// One exchange's share rows from bob, as bob's side would send them.
Json wire(const char* uid, bool mine, const char* os, const char* rs, qint64 n, const char* title = "") {
    // mine is bob's view: true means that bob owns the share. Json::array keeps the single row
    // inside a list, the form _mergeShares() reads.
    return Json::array({Json{{"f", uid}, {"t", title}, {"mine", mine}, {"os", os}, {"rs", rs}, {"n", n}}});
}

TEST_F(XidEngineFixture, MergeFollowsTheOwnersOffers) {
    // rows is what bob sends and newOffers the expected return value; the remaining fields
    // describe the row expected here afterwards.
    struct Step {
        const char* what;
        Json rows;
        int newOffers;
        const char* owner;
        const char* recv;
        qint64 sent;
        const char* title;
    };
    // Bob owns "fR"; each step is one exchange, run in order on the same row.
    const Step steps[] = {
        {"a stopped share that is not here creates nothing", wire("fR", true, "stopped", "pending", 1), 0, "",
         "", 0, ""},
        {"a new offer arrives pending", wire("fR", true, "offered", "pending", 1, "Songs"), 1, "offered",
         "pending", 1, "Songs"},
        {"the same view again changes nothing", wire("fR", true, "offered", "pending", 1, "Songs"), 0,
         "offered", "pending", 1, "Songs"},
        {"an empty title keeps the stored one", wire("fR", true, "offered", "pending", 1), 0, "offered",
         "pending", 1, "Songs"},
    };
    // Order matters, since each step starts from the row the previous one left. The first step
    // expects no row and so compares with the empty defaults.
    for (const Step& s : steps) {
        EXPECT_EQ(engine->_mergeShares(QStringLiteral("bob"), s.rows), s.newOffers) << s.what;
        const XidShare row = shareOf(QStringLiteral("fR"));
        EXPECT_EQ(row.ownerState, QString::fromLatin1(s.owner)) << s.what;
        EXPECT_EQ(row.recvState, QString::fromLatin1(s.recv)) << s.what;
        EXPECT_EQ(row.sent, s.sent) << s.what;
        EXPECT_EQ(row.title, QString::fromLatin1(s.title)) << s.what;
    }
    // Only the second step brings something new, so the offer and change callbacks have each run
    // once; repeated views must stay silent.
    EXPECT_EQ(offers, QStringList{QStringLiteral("bob")});
    EXPECT_EQ(changedCalls, 1);

    // This sets the row to "accepted" at count 1, the state from which the next steps start.
    engine->answer(QStringLiteral("bob"), QStringLiteral("fR"), true);
    // In the second step the row here is "stopped" at count 1 and bob sends "offered" at count 2,
    // so the user is asked again. Bob's "accepted" in that row is only his copy of the earlier
    // answer and does not override the reset to "pending".
    const Step later[] = {
        {"a stop reaches the receiver, which stays accepted", wire("fR", true, "stopped", "accepted", 1), 0,
         "stopped", "accepted", 1, "Songs"},
        {"offered again, it comes back pending", wire("fR", true, "offered", "accepted", 2), 1, "offered",
         "pending", 2, "Songs"},
        {"a new title alone is taken", wire("fR", true, "offered", "pending", 2, "Hymns"), 0, "offered",
         "pending", 2, "Hymns"},
    };
    for (const Step& s : later) {
        EXPECT_EQ(engine->_mergeShares(QStringLiteral("bob"), s.rows), s.newOffers) << s.what;
        const XidShare row = shareOf(QStringLiteral("fR"));
        EXPECT_EQ(row.ownerState, QString::fromLatin1(s.owner)) << s.what;
        EXPECT_EQ(row.recvState, QString::fromLatin1(s.recv)) << s.what;
        EXPECT_EQ(row.sent, s.sent) << s.what;
        EXPECT_EQ(row.title, QString::fromLatin1(s.title)) << s.what;
    }
}

// Each case is a single merge into a freshly made row. For received shares the owner's word and
// count are taken over and the answer here mostly stands; for own shares only the answer is taken
// from bob.
TEST_F(XidEngineFixture, MergeCases) {
    struct Case {
        const char* what;
        // The row here before the merge; mine < 0 for none.
        int mine;
        const char* owner;
        const char* recv;
        qint64 sent;
        Json rows;
        int newOffers;
        const char* wantOwner;
        const char* wantRecv;
        qint64 wantSent;
    };
    // Bob may repeat the same offer in later exchanges, so a share that is "gone" at count 3
    // ignores another 3 and returns as "pending" only at 4. An "accepted" share moving from 1 to 2
    // without a stop being seen stays accepted, so the user is not asked twice.
    const Case cases[] = {
        {"stop and new offer between two exchanges: stays accepted", 0, "offered", "accepted", 1,
         wire("f1", true, "offered", "accepted", 2), 0, "offered", "accepted", 2},
        {"gone stays gone while the count does not grow", 0, "offered", "gone", 3,
         wire("f1", true, "offered", "pending", 3), 0, "offered", "gone", 3},
        {"gone and offered again with a higher count", 0, "offered", "gone", 3,
         wire("f1", true, "offered", "pending", 4), 1, "offered", "pending", 4},
        {"gone and stopped", 0, "offered", "gone", 3, wire("f1", true, "stopped", "pending", 3), 0, "stopped",
         "gone", 3},
        {"an own share with the uid is never overwritten", 1, "offered", "accepted", 2,
         wire("f1", true, "stopped", "pending", 9), 0, "offered", "accepted", 2},
        {"the receiver's answer reaches the owner", 1, "offered", "pending", 2,
         wire("f1", false, "offered", "accepted", 2), 0, "offered", "accepted", 2},
        {"the receiver's gone reads as pending", 1, "offered", "accepted", 2,
         wire("f1", false, "offered", "gone", 2), 0, "offered", "pending", 2},
        {"an unknown answer reads as pending", 1, "offered", "declined", 2,
         wire("f1", false, "offered", "sure!", 2), 0, "offered", "pending", 2},
        {"an answer for a share that is not own is skipped", 0, "offered", "pending", 2,
         wire("f1", false, "x", "accepted", 2), 0, "offered", "pending", 2},
        {"an answer for no share creates nothing", -1, "", "", 0, wire("f1", false, "offered", "accepted", 2),
         0, "", "", 0},
        {"an odd owner word reads as stopped", 0, "offered", "accepted", 2,
         wire("f1", true, "OFFERED", "x", 2), 0, "stopped", "accepted", 2},
    };
    for (const Case& c : cases) {
        // Clearing the table keeps the cases independent, as they all use the uid "f1".
        side.sql().exec(QStringLiteral("DELETE FROM xid_shares"));
        if (c.mine >= 0)
            Xid::putShare(
                db(), QStringLiteral("f1"), c.mine == 1, QStringLiteral("bob"),
                {QString::fromLatin1(c.owner), QString::fromLatin1(c.recv), c.sent, QStringLiteral("T")});
        // The list grows across merges, so it is emptied to count only this case's callbacks.
        offers.clear();
        EXPECT_EQ(engine->_mergeShares(QStringLiteral("bob"), c.rows), c.newOffers) << c.what;
        EXPECT_EQ(offers.size(), c.newOffers ? 1 : 0) << c.what;
        // For the case without a share this is the empty default, matching the blank expected
        // fields.
        const XidShare row = shareOf(QStringLiteral("f1"));
        EXPECT_EQ(row.ownerState, QString::fromLatin1(c.wantOwner)) << c.what;
        EXPECT_EQ(row.recvState, QString::fromLatin1(c.wantRecv)) << c.what;
        EXPECT_EQ(row.sent, c.wantSent) << c.what;
    }
}

// Malformed input is skipped row by row: a list that is no array, elements that are no objects, a
// uid that is missing, empty or a number, and a mine flag that is no real boolean, such as "true"
// or 1. The row for "fMine" is valid, but its answer 7 reads as "pending", which is already
// stored.
TEST_F(XidEngineFixture, HostileShareRowsChangeNothing) {
    Xid::putShare(db(), QStringLiteral("fMine"), true, QStringLiteral("bob"),
                  {QStringLiteral("offered"), QStringLiteral("pending"), 1, {}});
    const QString before = snapshot();
    const Json hostile[] = {
        Json::object(),
        Json("rows"),
        Json::parse(
            R"([1, "x", null, [], {"mine": true, "os": "offered"}, {"f": "", "mine": true, "os": "offered"}])"),
        Json::parse(
            R"([{"f": 5, "mine": true, "os": "offered"}, {"f": "fX", "mine": "true", "os": "offered"}])"),
        Json::parse(R"([{"f": "fX", "mine": 1, "os": "offered"}, {"f": "fMine", "mine": false, "rs": 7}])"),
    };
    for (const Json& rows : hostile)
        EXPECT_EQ(engine->_mergeShares(QStringLiteral("bob"), rows), 0) << rows.dump();
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(offers.isEmpty());
    // Wrong types for the count and the title read as absent; a hostile title is stored plain.
    const Json odd = Json::parse(R"([{"f": "fY", "mine": true, "os": "offered", "n": "9", "t": {"a": 1}},
                                     {"f": "fZ", "mine": true, "os": "offered", "n": 2.5, "t": "A\u202eB\u0000C"}])");
    // Both rows count as new offers despite their odd fields, because uid, mine flag and owner
    // state are sound.
    EXPECT_EQ(engine->_mergeShares(QStringLiteral("bob"), odd), 2);
    EXPECT_EQ(shareOf(QStringLiteral("fY")).sent, 0);
    EXPECT_EQ(shareOf(QStringLiteral("fY")).title, QString());
    // 2.5 is neither rounded nor cut to 2; a count that is no integer gives 0, like the text "9"
    // above.
    EXPECT_EQ(shareOf(QStringLiteral("fZ")).sent, 0);
    // The JSON parser turns the escapes into a text direction override and a null character, and
    // both are dropped before the title is stored.
    EXPECT_EQ(shareOf(QStringLiteral("fZ")).title, QStringLiteral("ABC"));
}

} // namespace
} // namespace zelvora::test
