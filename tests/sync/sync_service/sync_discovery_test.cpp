/*
 * Exercises SyncDiscovery against a fake DNS-SD daemon, with no network involved. The tests play
 * the browser's part by calling found(), resolved(), resolveFailed() and lost() themselves, then
 * look at which resolutions were asked for, what the peer table holds and which callbacks fired. A
 * service passes a group check when found, waits in a queue for its resolution and is checked
 * again before it becomes a peer; contact(), pin() and storePeer() reach the table without that
 * queue. The DiscoveryRules tests check the address and TXT rules alone, as tables of cases.
 */
#include "services/sync/lan/sync_discovery.h"
#include "services/sync/lan/sync_node.h"
#include "support/fake_dns_sd.h"
#include "support/qstring_print.h"

#include <QTest>
#include <gtest/gtest.h>

#include <optional>

namespace zelvora::test {
namespace {

// These values have to satisfy the TXT rules tested below, or the services built from them would
// count as untagged: a group is 16 lowercase hex digits, a device id is "d" and 12 more
// characters.
const QString kGroup = QStringLiteral("0123456789abcdef");
const QString kMe = QStringLiteral("dMEMEMEMEMEME");
const QString kTab = QStringLiteral("dTABLETTABLET");
const QString kPhone = QStringLiteral("dPHONEPHONEPH");

// With the defaults this is a service as found() gets it, without addresses or port; the tests for
// resolved() fill those in.
DnsSdService service(const QString& name, const QMap<QString, QByteArray>& txt, QStringList addresses = {}, int port = 0) {
    DnsSdService s;
    s.name = name;
    s.type = SyncDiscovery::kServiceType;
    s.txt = txt;
    s.addresses = std::move(addresses);
    s.port = port;
    return s;
}

// The name is "Tablet" whatever the device or service is called, so a test expecting that name
// also shows that it came from the TXT record.
QMap<QString, QByteArray> txtOf(const QString& device, const QByteArray& address = {}, const QString& group = kGroup) {
    QMap<QString, QByteArray> txt{{QStringLiteral("g"), group.toUtf8()},
                                  {QStringLiteral("d"), device.toUtf8()},
                                  {QStringLiteral("n"), QByteArrayLiteral("Tablet")},
                                  {QStringLiteral("p"), QByteArrayLiteral("Linux")}};
    // With no address given the key is left out altogether, because a missing "a" is what makes
    // discovery fall back to the resolved host.
    if (!address.isEmpty()) txt.insert(QStringLiteral("a"), address);
    return txt;
}

class Discovery : public ::testing::Test {
  protected:
    // Ids, address source and callbacks are set before start(), which advertises at once and needs
    // them for the TXT record. The fixed interface address keeps the result independent of the
    // machine's network.
    void SetUp() override {
        discovery.deviceId = kMe;
        discovery.groupTag = kGroup;
        discovery.interfaceAddresses = [] { return QStringList{QStringLiteral("192.168.1.20")}; };
        // Records each call with its reset flag, so a test can tell how often an exchange would be
        // started and whether the failure count was to be forgotten.
        discovery.onPeerStored = [this](const SyncPeer& peer, bool reset) { stored.append({peer, reset}); };
        discovery.onStatus = [this](const QString& s) { status = s; };
        discovery.start(&dnsSd, QStringLiteral("Desk"), 4000);
    }

    // Declared before discovery and therefore destroyed after it: discovery is given a pointer to
    // this object in start().
    FakeDnsSd dnsSd;
    SyncDiscovery discovery;
    QList<QPair<SyncPeer, bool>> stored;
    QString status;
};

TEST_F(Discovery, TheAdvertisementCarriesTheGroupTheDeviceAndAPrivateAddress) {
    ASSERT_EQ(dnsSd.published.size(), 1);
    const FakeDnsSd::Published& p = dnsSd.published.first();
    EXPECT_EQ(p.name, QStringLiteral("Desk"));
    // Spelled out rather than taken from kServiceType: other devices look for this exact type, so
    // changing the constant should fail here.
    EXPECT_EQ(p.type, QStringLiteral("_qrvsync._tcp"));
    EXPECT_EQ(p.port, 4000);
    EXPECT_EQ(p.txt.value(QStringLiteral("g")), kGroup.toUtf8());
    EXPECT_EQ(p.txt.value(QStringLiteral("d")), kMe.toUtf8());
    EXPECT_EQ(p.txt.value(QStringLiteral("p")), QByteArray(kSyncPlatform));
    EXPECT_EQ(p.txt.value(QStringLiteral("v")), QByteArrayLiteral("1"));
    // The interface address from the fixture joined with the port given to start().
    EXPECT_EQ(p.txt.value(QStringLiteral("a")), QByteArrayLiteral("192.168.1.20:4000"));
    ASSERT_NE(dnsSd.browser, nullptr);

    // The fake's published list keeps the earlier entry too, so the new name is read from its end,
    // and the live count shows that the first one was taken down.
    discovery.readvertise(QStringLiteral("Desk 2"));
    EXPECT_EQ(dnsSd.published.last().name, QStringLiteral("Desk 2"));
    EXPECT_EQ(dnsSd.liveAdvertisements, 1) << "the old advertisement is withdrawn";
    discovery.stop();
    EXPECT_EQ(dnsSd.liveAdvertisements, 0);
    EXPECT_EQ(dnsSd.browser, nullptr);
}

TEST(DiscoveryRules, AdvertisedAddressChoice) {
    const QPair<QStringList, std::optional<QString>> cases[] = {
        {{QStringLiteral("172.20.1.2"), QStringLiteral("10.1.1.1")}, QStringLiteral("10.1.1.1")},
        {{QStringLiteral("172.32.0.1")}, std::nullopt},
        {{QStringLiteral("8.8.8.8"), QStringLiteral("172.16.0.9"), QStringLiteral("192.168.0.3")}, QStringLiteral("192.168.0.3")},
        {{QStringLiteral("10.0.0.2"), QStringLiteral("10.0.0.1")}, QStringLiteral("10.0.0.2")},
        {{}, std::nullopt},
    };
    for (const auto& [addresses, chosen] : cases)
        EXPECT_EQ(SyncDiscovery::chooseAddress(addresses), chosen) << addresses.join(u',').toStdString();
}

TEST(DiscoveryRules, OnlyAddressesTheNodeListensOnAreListed) {
    // Of the eight, two remain, in their given order. Loopback and link-local IPv4 drop out, and
    // so do the IPv6 entries, even the global one.
    const QList<QHostAddress> all{QHostAddress(QStringLiteral("192.168.1.20")), QHostAddress(QStringLiteral("fd00::2")),
                                  QHostAddress(QStringLiteral("127.0.0.1")),    QHostAddress(QStringLiteral("::1")),
                                  QHostAddress(QStringLiteral("169.254.3.4")),  QHostAddress(QStringLiteral("fe80::1")),
                                  QHostAddress(QStringLiteral("10.0.0.8")),     QHostAddress(QStringLiteral("2001:db8::7"))};
    EXPECT_EQ(SyncDiscovery::reachable(all), (QStringList{QStringLiteral("192.168.1.20"), QStringLiteral("10.0.0.8")}));
}

TEST(DiscoveryRules, TypedAddresses) {
    using Parsed = std::optional<QPair<QString, int>>;
    // Blanks around host and port are trimmed, but one inside the host is refused, as is a second
    // colon. Ports run from 1 to 65535. The 20-digit number is too large for 64 bits, so it must
    // fail to convert and not wrap round to a usable port. Loopback is accepted here, though it
    // would not be advertised.
    const QPair<QString, Parsed> cases[] = {
        {QStringLiteral("  192.168.0.5 :  8080 "), QPair<QString, int>(QStringLiteral("192.168.0.5"), 8080)},
        {QStringLiteral("desk.local:1"), QPair<QString, int>(QStringLiteral("desk.local"), 1)},
        {QStringLiteral("127.0.0.1:65535"), QPair<QString, int>(QStringLiteral("127.0.0.1"), 65535)},
        {QStringLiteral("192.168.0.5"), std::nullopt},
        {QStringLiteral("192.168.0.5:"), std::nullopt},
        {QStringLiteral("192.168.0.5:0"), std::nullopt},
        {QStringLiteral("192.168.0.5:65536"), std::nullopt},
        {QStringLiteral("192.168.0.5:99999999999999999999"), std::nullopt},
        {QStringLiteral("a b:80"), std::nullopt},
        {QStringLiteral("::1:80"), std::nullopt},
    };
    for (const auto& [text, parsed] : cases)
        EXPECT_EQ(SyncDiscovery::parseManual(text), parsed) << text.toStdString();
}

// Most rows come in pairs on either side of a limit: 16 hex digits against 15, a name of 64 bytes
// against 65, a platform of 16 against 17, 172.31 against 172.32.
TEST(DiscoveryRules, TxtValuesThatBreakTheirRuleCountAsAbsent) {
    struct Case {
        const char* key;
        QByteArray value;
        bool kept;
    };
    const Case cases[] = {
        {"g", QByteArrayLiteral("0123456789abcdef"), true},
        {"g", QByteArrayLiteral("0123456789ABCDEF"), false},
        {"g", QByteArrayLiteral("0123456789abcde"), false},
        {"d", QByteArrayLiteral("dTABLETTABLET"), true},
        {"d", QByteArrayLiteral("dTABLET/ABLET"), false},
        {"d", QByteArrayLiteral("xTABLETTABLET"), false},
        {"n", QByteArray(64, 'n'), true},
        {"n", QByteArray(65, 'n'), false},
        {"p", QByteArray(16, 'p'), true},
        {"p", QByteArray(17, 'p'), false},
        {"a", QByteArrayLiteral("10.1.2.3:5000"), true},
        {"a", QByteArrayLiteral("172.31.0.1:1"), true},
        {"a", QByteArrayLiteral("8.8.8.8:5000"), false},
        {"a", QByteArrayLiteral("172.32.0.1:5000"), false},
        {"a", QByteArrayLiteral("10.1.2.3:0"), false},
        {"a", QByteArrayLiteral("10.1.2.3:70000"), false},
        {"a", QByteArrayLiteral("10.1.2.300:5000"), false},
        {"a", QByteArrayLiteral("10.1.2.3"), false},
    };
    for (const Case& c : cases) {
        const SyncTxt txt = SyncTxt::read({{QString::fromLatin1(c.key), c.value}});
        // Each record holds a single key, so any field being set means that this one was kept.
        const bool kept = txt.group || txt.device || txt.name || txt.platform || txt.address;
        EXPECT_EQ(kept, c.kept) << c.key << "=" << c.value.toStdString();
    }
    // Names are cleaned where other values are rejected: the direction mark and the bell are taken
    // out and the rest is used.
    const SyncTxt name = SyncTxt::read({{QStringLiteral("n"), QByteArrayLiteral("Tab\u202Elet\x07")}});
    EXPECT_EQ(name.name, QStringLiteral("Tablet")) << "control and direction marks are dropped";
}

// A tag that is present but malformed is treated as foreign, while a missing one is worth a
// resolution, since the full TXT record may come only then. A service with this device's own id is
// dropped as well.
TEST_F(Discovery, OnlyOwnGroupServicesOrServicesWithoutATagAreResolved) {
    discovery.found(service(QStringLiteral("Other"), txtOf(kTab, {}, QStringLiteral("ffffffffffffffff"))));
    discovery.found(service(QStringLiteral("Broken"), {{QStringLiteral("g"), QByteArrayLiteral("not-hex")}}));
    discovery.found(service(QStringLiteral("Myself"), txtOf(kMe)));
    EXPECT_TRUE(dnsSd.browser->resolveAsked.isEmpty());
    discovery.found(service(QStringLiteral("NoTag"), {}));
    EXPECT_EQ(dnsSd.browser->resolveAsked, QStringList{QStringLiteral("NoTag")});
    // A service without a tag resolves to nothing of this group.
    discovery.resolved(service(QStringLiteral("NoTag"), {{QStringLiteral("d"), kTab.toUtf8()}}, {QStringLiteral("10.0.0.8")}, 5000));
    EXPECT_TRUE(discovery.peerMap().isEmpty());
}

TEST_F(Discovery, ATxtAddressWinsOverResolvedHostsAndTheSameAddressChangesNothing) {
    const DnsSdService tab = service(QStringLiteral("Tablet"), txtOf(kTab, QByteArrayLiteral("192.168.1.7:5000")),
                                     {QStringLiteral("10.9.9.9")}, 6000);
    discovery.resolved(tab);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().first.host, QStringLiteral("192.168.1.7"));
    EXPECT_EQ(stored.first().first.port, 5000);
    EXPECT_EQ(stored.first().first.name, QStringLiteral("Tablet"));
    EXPECT_TRUE(stored.first().second) << "a TXT address forgets the failure count too";
    discovery.resolved(tab);
    EXPECT_EQ(stored.size(), 1) << "nothing changed: no second exchange";
}

TEST_F(Discovery, WithoutATxtAddressTheFirstIpv4HostIsTakenAndEveryResolutionStartsAnExchange) {
    // fe80::1 comes first but is passed over for the IPv4 address behind it.
    discovery.resolved(service(QStringLiteral("Tablet"), txtOf(kTab), {QStringLiteral("fe80::1"), QStringLiteral("10.0.0.8")}, 5000));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.last().first.host, QStringLiteral("10.0.0.8"));
    EXPECT_FALSE(stored.last().second) << "the failure count stays";
    discovery.resolved(service(QStringLiteral("Tablet"), txtOf(kTab), {QStringLiteral("10.0.0.8")}, 5000));
    EXPECT_EQ(stored.size(), 2);
    discovery.resolved(service(QStringLiteral("Phone"), txtOf(kPhone), {QStringLiteral("fd00::7")}, 5001));
    EXPECT_EQ(discovery.peer(kPhone)->host, QStringLiteral("fd00::7")) << "an IPv6-only answer as it comes";
    // Another device claiming the tablet's address is ignored.
    discovery.resolved(service(QStringLiteral("Impostor"), txtOf(QStringLiteral("dIMPOSTORIMPO")), {QStringLiteral("10.0.0.8")}, 5000));
    EXPECT_FALSE(discovery.peer(QStringLiteral("dIMPOSTORIMPO")).has_value());
}

// Tries the three ways an address could change, by TXT, by resolved host and by contact. None may
// move the pinned one or report a stored peer.
TEST_F(Discovery, APinnedDeviceStaysAtItsTypedAddress) {
    discovery.pin(kTab, QStringLiteral("127.0.0.1"), 7000, QStringLiteral("Tablet"));
    discovery.resolved(service(QStringLiteral("Tablet"), txtOf(kTab, QByteArrayLiteral("192.168.1.7:5000"))));
    discovery.resolved(service(QStringLiteral("Tablet"), txtOf(kTab), {QStringLiteral("10.0.0.8")}, 5000));
    EXPECT_FALSE(discovery.contact(kTab, QStringLiteral("10.0.0.9"), 5002, QStringLiteral("Tablet"), QString()));
    EXPECT_TRUE(stored.isEmpty());
    EXPECT_EQ(discovery.peer(kTab)->host, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(discovery.peer(kTab)->port, 7000);
    EXPECT_FALSE(discovery.contact(kTab, QStringLiteral("127.0.0.1"), 7000, QString(), QString())) << "not new";
}

// contact() returns true when the id is new or its address differs from the known one. A changed
// port is enough: 5000 to 5009 counts as new.
TEST_F(Discovery, AContactFromANewAddressIsNewOnce) {
    EXPECT_TRUE(discovery.contact(kTab, QStringLiteral("10.0.0.8"), 5000, QStringLiteral("Tablet"), QStringLiteral("Linux")));
    EXPECT_FALSE(discovery.contact(kTab, QStringLiteral("10.0.0.8"), 5000, QString(), QString()));
    EXPECT_EQ(discovery.peer(kTab)->name, QStringLiteral("Tablet")) << "an empty name keeps the known one";
    EXPECT_EQ(discovery.peer(kTab)->platform, QStringLiteral("Linux"));
    EXPECT_TRUE(discovery.contact(kTab, QStringLiteral("10.0.0.8"), 5009, QString(), QString()));
    EXPECT_FALSE(discovery.contact(kMe, QStringLiteral("10.0.0.1"), 1, QString(), QString())) << "this device itself";
}

// Feeds the same bad value through contact(), resolved() and storePeer(), because each of them can
// write to the peer table and the rule has to hold for all three.
TEST_F(Discovery, APeerWithAPortThatCannotBeDialledOrAControlCharacterIsNeverKeptAsSuch) {
    struct Case {
        const char* label;
        QString id;
        QString name;
        int port;
        std::optional<QString> keptName; // none: not kept at all
    };
    const QString bell = QStringLiteral("Tab\u0007let");
    const Case cases[] = {
        {"port over 65535", kTab, QStringLiteral("Tablet"), 99999, std::nullopt},
        {"port 0", kTab, QStringLiteral("Tablet"), 0, std::nullopt},
        {"negative port", kTab, QStringLiteral("Tablet"), -1, std::nullopt},
        {"a control character in the name", kTab, bell, 5000, QStringLiteral("Tablet")},
        {"no name: the id stands in, and it has a control character", QStringLiteral("dTAB\u001bLET"), QString(), 5000,
         std::nullopt},
        {"a name of 100 characters", kTab, QString(100, u'x'), 5000, QString(64, u'x')},
    };
    for (const Case& c : cases) {
        // Without this a peer kept by one row would still be there for the next, and rows that
        // expect an empty table would fail.
        discovery.clearPeers();
        (void)discovery.contact(c.id, QStringLiteral("10.0.0.8"), c.port, c.name, QStringLiteral("Li\u0000nux"));
        discovery.resolved(service(c.name, txtOf(c.id), {QStringLiteral("10.0.0.9")}, c.port));
        // Has to come last: resolved() brings the name "Tablet" from the TXT record, while the row
        // with 100 characters expects the name given here, cut to 64.
        discovery.storePeer(SyncPeer{c.id, c.name, QString(), QStringLiteral("10.0.0.7"), c.port});
        const QList<SyncPeer> kept = discovery.peers();
        if (!c.keptName) {
            EXPECT_TRUE(kept.isEmpty()) << c.label;
            continue;
        }
        ASSERT_EQ(kept.size(), 1) << c.label;
        EXPECT_EQ(kept.first().name, *c.keptName) << c.label;
        EXPECT_EQ(kept.first().platform.contains(QChar(0)), false) << c.label;
    }
}

// The lost service carries no device id, so the peer can be found only through the service name
// remembered from its resolution.
TEST_F(Discovery, ALostServiceWithoutTxtRemovesTheDeviceItResolvedTo) {
    discovery.resolved(service(QStringLiteral("Tablet"), txtOf(kTab), {QStringLiteral("10.0.0.8")}, 5000));
    ASSERT_TRUE(discovery.peer(kTab).has_value());
    discovery.lost(service(QStringLiteral("Tablet"), {}));
    EXPECT_FALSE(discovery.peer(kTab).has_value());
}

TEST_F(Discovery, AFailingResolutionIsRetriedThreeTimesThenLeft) {
    // Set before the first failure, so that the retries planned below already use the short delay.
    discovery.setRetryMsForTests(50);
    const DnsSdService flaky = service(QStringLiteral("Flaky"), {});
    discovery.found(flaky);
    for (int attempt = 0; attempt < 4; ++attempt) {
        // qWaitFor() runs the event loop, which the retry timer needs in order to fire. Attempt 0
        // waits for the first request, attempt 3 for the fourth; the failure after that must plan
        // nothing more.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dnsSd.browser->resolveAsked.size() == attempt + 1; }, 10000)) << attempt;
        discovery.resolveFailed(flaky);
    }
    EXPECT_EQ(discovery.pendingRetries(), 0) << "no fifth try is planned";
    EXPECT_EQ(dnsSd.browser->resolveAsked.size(), 4) << "one try and three retries";
}

TEST_F(Discovery, TheResolveQueueAndThePeerTableAreBounded) {
    // The fake never answers, so the first service stays in resolution and the others pile up
    // behind it until the queue is full; the rest are dropped.
    for (int i = 0; i < 200; ++i)
        discovery.found(service(QStringLiteral("svc-%1").arg(i), {}));
    EXPECT_EQ(dnsSd.browser->resolveAsked.size(), 1) << "one resolution at a time";
    EXPECT_EQ(discovery.queuedCount(), SyncDiscovery::kMaxQueued);
    // Ids are padded to "d" and 12 digits, such as d000000000007, and each gets its own port, so
    // no entry is turned away for sharing an address and the cap alone decides the count.
    for (int i = 0; i < 300; ++i)
        discovery.contact(QStringLiteral("d%1").arg(i, 12, 10, QLatin1Char('0')), QStringLiteral("10.0.0.8"), 1000 + i,
                          QStringLiteral("n"), QString());
    EXPECT_EQ(discovery.peerMap().size(), SyncDiscovery::kMaxPeers);
}

// Builds its own objects instead of using the fixture, which would have called start() before the
// failure flag could be set.
TEST(DiscoveryStart, DaemonFailuresAreShownAndTheRestGoesOn) {
    FakeDnsSd dnsSd;
    dnsSd.failAdvertise = true;
    SyncDiscovery discovery;
    QString status;
    discovery.onStatus = [&status](const QString& s) { status = s; };
    discovery.start(&dnsSd, QStringLiteral("Desk"), 4000);
    EXPECT_EQ(status, QStringLiteral("broadcast: daemon not running"));
    EXPECT_TRUE(discovery.browsing()) << "browsing starts anyway";
    // Advertising still fails on this second start, yet the browser's message is the one left in
    // status, so it is reported after the broadcast failure.
    dnsSd.failBrowse = true;
    discovery.stop();
    discovery.start(&dnsSd, QStringLiteral("Desk"), 4000);
    EXPECT_EQ(status, QStringLiteral("discovery: no browser"));
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

const QString kPartnerGroup = QStringLiteral("fedcba9876543210");

// A partner's device goes to onPartnerDevice under the same address rules as an own one: the TXT
// address wins, then the resolved host with its port. This device's own id, port 0 and an unknown
// tag hand over nothing.
TEST_F(Discovery, DevicesOfAPartnersGroupAreHandedOverAndNeverBecomePeers) {
    discovery.partnerTags = {kPartnerGroup};
    QStringList seen;
    // Joins the five values into one line, so that a single comparison checks them together with
    // the number of calls.
    discovery.onPartnerDevice = [&](const QString& tag, const QString& id, const QString& name, const QString& host, int port) {
        seen << tag + u' ' + id + u' ' + name + u' ' + host + u':' + QString::number(port);
    };
    struct Case {
        const char* what;
        DnsSdService service;
        QString handed;
    } cases[] = {
        {"the TXT address", service(QStringLiteral("P1"), txtOf(kPhone, "192.168.1.30:5000", kPartnerGroup), {QStringLiteral("10.0.0.9")}, 7000),
         kPartnerGroup + QStringLiteral(" ") + kPhone + QStringLiteral(" Tablet 192.168.1.30:5000")},
        {"the resolved address", service(QStringLiteral("P2"), txtOf(kPhone, {}, kPartnerGroup), {QStringLiteral("10.0.0.5")}, 6000),
         kPartnerGroup + QStringLiteral(" ") + kPhone + QStringLiteral(" Tablet 10.0.0.5:6000")},
        {"this device's id", service(QStringLiteral("P3"), txtOf(kMe, "192.168.1.30:5000", kPartnerGroup)), QString()},
        {"no usable port", service(QStringLiteral("P4"), txtOf(kPhone, {}, kPartnerGroup), {QStringLiteral("10.0.0.5")}, 0), QString()},
        {"a group that is no partner's", service(QStringLiteral("P5"), txtOf(kPhone, "192.168.1.30:5000", QStringLiteral("aaaaaaaaaaaaaaaa"))),
         QString()},
    };
    for (const Case& c : cases) {
        seen.clear();
        discovery.resolved(c.service);
        EXPECT_EQ(seen, c.handed.isEmpty() ? QStringList() : QStringList{c.handed}) << c.what;
    }
    EXPECT_TRUE(stored.isEmpty()) << "no partner device enters the own peer table";
}

TEST_F(Discovery, RestartingTheBrowserForgetsTheQueueAndBrowsesAgain) {
    // One of the two services goes straight into resolution and the other waits, which is why the
    // check below adds both places up.
    dnsSd.browser->resolveAsked.clear();
    discovery.found(service(QStringLiteral("Tab"), txtOf(kTab)));
    discovery.found(service(QStringLiteral("Phone"), txtOf(kPhone)));
    ASSERT_GE(discovery.queuedCount() + (discovery.resolving() ? 1 : 0), 2);
    discovery.restartBrowsing();
    EXPECT_TRUE(discovery.browsing());
    EXPECT_EQ(discovery.queuedCount(), 0);
    EXPECT_FALSE(discovery.resolving());
    // The browser is read through dnsSd again, because the restart put another one in its place.
    ASSERT_NE(dnsSd.browser, nullptr);
    EXPECT_TRUE(dnsSd.browser->resolveAsked.isEmpty()) << "a new browser, with nothing asked of it yet";
}

} // namespace
} // namespace zelvora::test
