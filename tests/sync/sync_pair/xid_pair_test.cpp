/*
 * Drives two peer processes through text commands and checks what one user's device can hand to
 * another's. SetUp() brings up two fresh peers, and partners() takes them from a request to an
 * accepted partnership; the sharing tests then offer something on one side, wait for it to show as
 * pending on the other, answer it and wait for the content. Because nothing moves by itself, the
 * waiting predicates run an exchange themselves whenever the wanted state is not there yet. The
 * last test repeats the event path with a relay in place of the LAN.
 */
#include "sync/sync_pair/peer_process.h"

#include "support/qstring_print.h"
#include "support/relay_stand_in.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// Each id serves twice: as the peer's own --id and as the argument by which the other peer names
// it in the x commands.
const QString kXidAnn = QStringLiteral("ann.lee");
const QString kXidBo = QStringLiteral("bo.kim");

// Two users, each the first device of a group of their own, on one machine. Each finds the
// other's device as DNS-SD would resolve it ("xdev"); rounds run only when asked for.
class XidPair : public ::testing::Test {
  protected:
    // A fatal failure here makes gtest skip the test body, so the tests can rely on both peers
    // running with a password set and a real port.
    void SetUp() override {
        a = std::make_unique<PeerProcess>(QStringList{QStringLiteral("--id"), kXidAnn, QStringLiteral("--name"), QStringLiteral("Ann desk")});
        b = std::make_unique<PeerProcess>(QStringList{QStringLiteral("--id"), kXidBo, QStringLiteral("--name"), QStringLiteral("Bo laptop")});
        ASSERT_TRUE(a->started());
        ASSERT_TRUE(b->started());
        for (PeerProcess* p : {a.get(), b.get()}) {
            ASSERT_EQ(p->ask(QStringLiteral("edit 0")), QStringLiteral("ok"));
            ASSERT_EQ(p->ask(QStringLiteral("all 0")), QStringLiteral("ok"));
            ASSERT_EQ(p->ask(QStringLiteral("create ") + kPairPassword), QStringLiteral("ok"));
            // The port reads "0" until there is one to give. It has to be polled away here because
            // see() passes this number to the other peer.
            ASSERT_NE(p->askUntil(QStringLiteral("port"), [](const QString& port) { return port != u"0"; }), QStringLiteral("0"));
        }
        aId = a->ask(QStringLiteral("id"));
        bId = b->ask(QStringLiteral("id"));
    }
    // Both logs go into one text, since a failed exchange can have its cause on either side. gtest
    // evaluates a streamed message only when the check fails, so the logs are fetched at that
    // moment.
    std::string logs() const { return (a->log() + QStringLiteral("\n----\n") + b->log()).toStdString(); }
    // The partner's device found on the LAN: its exchange starts at once.
    void see(PeerProcess& p, const QString& partner, PeerProcess& other, const QString& otherId) {
        // The port is asked for afresh on each call, while the device id is the one SetUp() read.
        // ASSERT needs a function that returns void, so this helper reports by failing and
        // syncOk() by returning its answer.
        ASSERT_EQ(p.ask(QStringLiteral("xdev ") + partner + u' ' + otherId + u' ' + other.ask(QStringLiteral("port"))),
                  QStringLiteral("ok"));
    }
    // Exchanges until one of them ends ok (a round's own exchange may hold the first as busy).
    QString syncOk(PeerProcess& p) {
        // The polling predicates below ignore this result and look at their own state again on the
        // next turn; where the exchange itself is the point, the caller checks for the "ok:"
        // prefix.
        return p.askUntil(QStringLiteral("xsync"), [](const QString& r) { return r.startsWith(QStringLiteral("ok:")); }, 60000);
    }
    // The order is the handshake: a asks, a finds b so that the request can travel, b sees it as
    // incoming, the codes are compared before b accepts, and only then does b find a. The final
    // exchange is a's, because a has yet to learn that it was accepted; its status turning "ok" is
    // the sign that the partnership stands.
    void partners() {
        // Typed in mixed case on purpose: the following steps look the partner up as "bo.kim", so
        // the request has to be filed under the same id whatever its case.
        ASSERT_EQ(a->ask(QStringLiteral("xreq Bo.Kim")), QStringLiteral("ok"));
        see(*a, kXidBo, *b, bId);
        ASSERT_EQ(b->askUntilEqual(QStringLiteral("xstatus ") + kXidAnn, QStringLiteral("incoming")), QStringLiteral("incoming")) << logs();
        ASSERT_EQ(a->ask(QStringLiteral("xcode ") + kXidBo), b->ask(QStringLiteral("xcode ") + kXidAnn)) << "both tiles show one code";
        ASSERT_EQ(b->ask(QStringLiteral("xaccept ") + kXidAnn), QStringLiteral("ok"));
        see(*b, kXidAnn, *a, aId);
        ASSERT_TRUE(syncOk(*a).startsWith(QStringLiteral("ok:"))) << logs();
        ASSERT_EQ(a->askUntilEqual(QStringLiteral("xstatus ") + kXidBo, QStringLiteral("ok")), QStringLiteral("ok")) << logs();
    }

    // gtest builds a new fixture for each test, so both processes are started again and no
    // partnership carries over from one test to the next.
    std::unique_ptr<PeerProcess> a, b;
    QString aId, bId;
};

// Follows one share through its whole life. xshare answers in two halves: the first moves with a's
// xoffer and xstop, the second with b's answer. The test walks through offered/accepted,
// stopped/accepted and offered/pending.
TEST_F(XidPair, AnOfferedFolderArrivesWhereThePartnerPlacesIt) {
    partners();
    const QString shared = a->ask(QStringLiteral("folder Shared"));
    ASSERT_NE(a->ask(QStringLiteral("book ") + shared + QStringLiteral(" Psalm")), QStringLiteral("none"));
    ASSERT_EQ(a->ask(QStringLiteral("xoffer ") + kXidBo + u' ' + shared + QStringLiteral(" Shared")), QStringLiteral("ok"));
    const QString uid = a->ask(QStringLiteral("xuid ") + shared);
    // The predicate has a side effect: each miss runs an exchange, and the next poll looks at what
    // it brought. Without that call b would keep reading the same old state.
    ASSERT_EQ(b->askUntil(QStringLiteral("xpending ") + kXidAnn, [&](const QString& p) {
        if (p == uid) return true;
        syncOk(*b);
        return false;
    }), uid) << logs();

    // The place is chosen before the yes is sent, so it is already known when the folder's content
    // comes in.
    const QString place = b->ask(QStringLiteral("folder Place"));
    ASSERT_EQ(b->ask(QStringLiteral("xplace ") + uid + u' ' + place), QStringLiteral("ok"));
    ASSERT_EQ(b->ask(QStringLiteral("xanswer ") + kXidAnn + u' ' + uid + QStringLiteral(" 1")), QStringLiteral("ok"));
    const QString library = b->askUntil(QStringLiteral("library"), [&](const QString& l) {
        if (l.contains(QStringLiteral("Psalm@"))) return true;
        syncOk(*b);
        return false;
    }, 120000);
    // Entries read book@folder. The book is listed under Shared although b chose Place, so the
    // offered folder keeps its own name where it is put.
    EXPECT_TRUE(library.contains(QStringLiteral("Psalm@Shared"))) << library.toStdString() << logs();
    EXPECT_EQ(a->ask(QStringLiteral("xshare ") + kXidBo + u' ' + uid), QStringLiteral("offered/accepted"));

    // Stopped: the partner sees the stop; offered again: it is asked anew.
    ASSERT_EQ(a->ask(QStringLiteral("xstop ") + kXidBo + u' ' + uid), QStringLiteral("ok"));
    EXPECT_EQ(b->askUntil(QStringLiteral("xshare ") + kXidAnn + u' ' + uid, [&](const QString& s) {
        if (s == u"stopped/accepted") return true;
        syncOk(*b);
        return false;
    }), QStringLiteral("stopped/accepted")) << logs();
    // The uid is the same as before and b had already said yes to it, yet the second half must
    // fall back from accepted to pending: an earlier yes does not cover a new offer.
    ASSERT_EQ(a->ask(QStringLiteral("xoffer ") + kXidBo + u' ' + shared + QStringLiteral(" Shared")), QStringLiteral("ok"));
    EXPECT_EQ(b->askUntil(QStringLiteral("xshare ") + kXidAnn + u' ' + uid, [&](const QString& s) {
        if (s == u"offered/pending") return true;
        syncOk(*b);
        return false;
    }), QStringLiteral("offered/pending")) << logs();
}

// Single items are offered by kind and id, and the partner sees the two joined: "ce" and "e1" come
// up as "ce:e1", which is also what xanswer takes.
TEST_F(XidPair, ACommunityEventTravelsAsARow) {
    partners();
    ASSERT_EQ(a->ask(QStringLiteral("event e1 Harvest feast")), QStringLiteral("ok"));
    ASSERT_EQ(a->ask(QStringLiteral("xofferitem ") + kXidBo + QStringLiteral(" ce e1")), QStringLiteral("ok"));
    ASSERT_EQ(b->askUntil(QStringLiteral("xpending ") + kXidAnn, [&](const QString& p) {
        if (p == u"ce:e1") return true;
        syncOk(*b);
        return false;
    }), QStringLiteral("ce:e1")) << logs();
    ASSERT_EQ(b->ask(QStringLiteral("xanswer ") + kXidAnn + QStringLiteral(" ce:e1 1")), QStringLiteral("ok"));
    // Polling ends at the first answer other than "none", so a wrong title fails the comparison at
    // once instead of using up the wait.
    EXPECT_EQ(b->askUntil(QStringLiteral("eventget e1"), [&](const QString& t) {
        if (t != u"none") return true;
        syncOk(*b);
        return false;
    }), QStringLiteral("Harvest feast")) << logs();
}

// Takes the same path as the event with another kind: "ad" and "d1" become "ad:d1". The title's
// spaces must survive the trip.
TEST_F(XidPair, AnAgendaDocumentTravelsAsARow) {
    partners();
    ASSERT_EQ(a->ask(QStringLiteral("agenda d1 Study circle notes")), QStringLiteral("ok"));
    ASSERT_EQ(a->ask(QStringLiteral("xofferitem ") + kXidBo + QStringLiteral(" ad d1")), QStringLiteral("ok"));
    ASSERT_EQ(b->askUntil(QStringLiteral("xpending ") + kXidAnn, [&](const QString& p) {
        if (p == u"ad:d1") return true;
        syncOk(*b);
        return false;
    }), QStringLiteral("ad:d1")) << logs();
    ASSERT_EQ(b->ask(QStringLiteral("xanswer ") + kXidAnn + QStringLiteral(" ad:d1 1")), QStringLiteral("ok"));
    EXPECT_EQ(b->askUntil(QStringLiteral("agendaget d1"), [&](const QString& t) {
        if (t != u"none") return true;
        syncOk(*b);
        return false;
    }), QStringLiteral("Study circle notes")) << logs();
}

TEST_F(XidPair, ABookOfferedAloneLandsInTheInbox) {
    partners();
    const QString own = a->ask(QStringLiteral("folder Own"));
    const QString book = a->ask(QStringLiteral("book ") + own + QStringLiteral(" Tablet"));
    ASSERT_NE(book, QStringLiteral("none"));
    ASSERT_EQ(a->ask(QStringLiteral("xofferitem ") + kXidBo + QStringLiteral(" book ") + book), QStringLiteral("ok")) << logs();
    // Unlike the folder test, this one does not ask a for the uid. It takes whatever b shows as
    // pending and answers with that.
    QString uid;
    ASSERT_TRUE(b->askUntil(QStringLiteral("xpending ") + kXidAnn, [&](const QString& p) {
        if (p != u"none") {
            uid = p;
            return true;
        }
        syncOk(*b);
        return false;
    }) != QStringLiteral("none")) << logs();
    ASSERT_EQ(b->ask(QStringLiteral("xanswer ") + kXidAnn + u' ' + uid + QStringLiteral(" 1")), QStringLiteral("ok"));
    const QString library = b->askUntil(QStringLiteral("library"), [&](const QString& l) {
        if (l.contains(QStringLiteral("Tablet@"))) return true;
        syncOk(*b);
        return false;
    }, 120000);
    EXPECT_EQ(b->ask(QStringLiteral("bookfolder Tablet")), QStringLiteral("library-inbox")) << library.toStdString() << logs();
    EXPECT_FALSE(library.contains(QStringLiteral("@Own"))) << "the partner's folder does not come along";
}

// The three outcomes a can meet after asking are each polled through a's own xsync. b is not shown
// a's device here as it is in partners(), so the news has to come back on exchanges that a starts.
TEST_F(XidPair, ADeclinedRequestAndARemovedPartnerReachTheOtherSide) {
    ASSERT_EQ(a->ask(QStringLiteral("xreq ") + kXidBo), QStringLiteral("ok"));
    see(*a, kXidBo, *b, bId);
    ASSERT_EQ(b->askUntilEqual(QStringLiteral("xstatus ") + kXidAnn, QStringLiteral("incoming")), QStringLiteral("incoming"));
    ASSERT_EQ(b->ask(QStringLiteral("xdecline ") + kXidAnn), QStringLiteral("ok"));
    // The predicate matches the prefix only, but the comparison covers the whole answer, so the
    // three figures must be zero as well.
    EXPECT_EQ(a->askUntil(QStringLiteral("xsync"), [](const QString& r) { return r.startsWith(QStringLiteral("declined")); }),
              QStringLiteral("declined:0/0/0"));
    EXPECT_EQ(a->ask(QStringLiteral("xstatus ") + kXidBo), QStringLiteral("declined"));

    // Asked again with a new key, accepted, then removed by bo: ann learns it with proof. A
    // declined partner's devices were forgotten; browsing finds them again.
    ASSERT_EQ(a->ask(QStringLiteral("xreq ") + kXidBo), QStringLiteral("ok"));
    see(*a, kXidBo, *b, bId);
    // "pending" shows that the new request replaced the declined state on a's side before b is
    // asked for its view.
    ASSERT_EQ(a->askUntil(QStringLiteral("xsync"), [](const QString& r) { return r.startsWith(QStringLiteral("pending")); }),
              QStringLiteral("pending:0/0/0"));
    ASSERT_EQ(b->askUntilEqual(QStringLiteral("xstatus ") + kXidAnn, QStringLiteral("incoming")), QStringLiteral("incoming"));
    ASSERT_EQ(b->ask(QStringLiteral("xaccept ") + kXidAnn), QStringLiteral("ok"));
    ASSERT_TRUE(syncOk(*a).startsWith(QStringLiteral("ok:"))) << logs();
    ASSERT_EQ(b->ask(QStringLiteral("xremove ") + kXidAnn), QStringLiteral("ok"));
    EXPECT_EQ(a->askUntil(QStringLiteral("xsync"), [](const QString& r) { return r.startsWith(QStringLiteral("removed")); }),
              QStringLiteral("removed:0/0/0")) << logs();
    EXPECT_EQ(a->ask(QStringLiteral("xstatus ") + kXidBo), QStringLiteral("removed"));
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

// The same users with the relay stand-in in place of the LAN: the partnership was made on the
// LAN, then both devices restart their nodes and never see each other there again.
TEST_F(XidPair, OffTheLanSharesTravelThroughTheRelay) {
    // The relay has to be running and its trust file written before the loop below, which hands
    // both endpoint and file to each peer.
    QTemporaryDir dir;
    RelayStandIn relay;
    QString error;
    ASSERT_TRUE(relay.start(&error)) << error.toStdString();
    const QString pem = dir.filePath(QStringLiteral("relay.pem"));
    ASSERT_TRUE(relay.writeTrust(pem));
    partners();
    for (PeerProcess* p : {a.get(), b.get()}) {
        // Pausing and resuming drops the LAN sighting that partners() made; the last check of the
        // test depends on that.
        ASSERT_EQ(p->ask(QStringLiteral("pause 1")), QStringLiteral("ok"));
        ASSERT_EQ(p->ask(QStringLiteral("pause 0")), QStringLiteral("ok"));
        ASSERT_TRUE(p->useRelayOnly(relay.endpoint(), pem)) << p->log().toStdString();
        ASSERT_TRUE(p->askUntil(QStringLiteral("state"), [](const QString& s) { return s.contains(QStringLiteral("running=1")); })
                        .contains(QStringLiteral("running=1")));
    }
    ASSERT_EQ(a->ask(QStringLiteral("event e2 Night vigil")), QStringLiteral("ok"));
    ASSERT_EQ(a->ask(QStringLiteral("xofferitem ") + kXidBo + QStringLiteral(" ce e2")), QStringLiteral("ok"));
    // The argument p only says whose state is polled; both peers run a round on each miss. a goes
    // first, so what it sends can reach b within the same turn.
    const auto throughRelay = [&](PeerProcess& p, const QString& command, const QString& wanted) {
        return p.askUntil(command, [&](const QString& now) {
            if (now == wanted) return true;
            // Each side announces itself on the partners' channel in its own round.
            a->ask(QStringLiteral("cloud"), 300000);
            b->ask(QStringLiteral("cloud"), 300000);
            return false;
        }, 240000);
    };
    ASSERT_EQ(throughRelay(*b, QStringLiteral("xpending ") + kXidAnn, QStringLiteral("ce:e2")), QStringLiteral("ce:e2")) << logs();
    ASSERT_EQ(b->ask(QStringLiteral("xanswer ") + kXidAnn + QStringLiteral(" ce:e2 1")), QStringLiteral("ok"));
    EXPECT_EQ(throughRelay(*b, QStringLiteral("eventget e2"), QStringLiteral("Night vigil")), QStringLiteral("Night vigil")) << logs();
    // Shows that the event did not slip across by LAN: a direct exchange finds no device to talk
    // to.
    EXPECT_EQ(a->ask(QStringLiteral("xsync")), QStringLiteral("none")) << "no partner device on the LAN";
}

} // namespace
} // namespace zelvora::test
