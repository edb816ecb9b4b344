/*
 * Takes a relay client through its start: the seed of its signing key, the registration, the flag
 * that remembers it, and the ways a start can fail. The relay id follows from the seed's public
 * key, so a kept seed means a kept id, and the flag spares later starts the registration. SetUp
 * puts in fresh stores for each test, and clients made within one test share them, so a second
 * client for the same node acts like a later run of that device. The remaining cases check tags,
 * request ids and the policy switch.
 */
#include "sync/relay/sync_cloud_fixture.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QUrl>

namespace zelvora::test {
namespace {

class SyncCloudStartTest : public SyncCloudTest {
  protected:
    // The cast holds because SetUp installs a FakeCredentialStore; a test that installs another
    // kind must not call this.
    FakeCredentialStore& credentials() { return static_cast<FakeCredentialStore&>(CredentialStore::instance()); }
    // An empty result means that no flag is stored. EXPECT_FALSE on it checks just that, since a
    // stored false would still be a value and fail.
    static std::optional<bool> regFlag(const SyncCloud& c) {
        return Preferences::instance().getBool(c.seedName() + QStringLiteral("_reg"));
    }
};

// Three clients start in turn for one device. The count of registrations is a running total: 1
// after the first, still 1 after the second, and 2 after the third, whose flag was removed.
TEST_F(SyncCloudStartTest, AFirstStartRegistersAndKeepsSeedAndFlagAndTheNextDoesNot) {
    auto a = makeNode(kA);
    auto first = makeCloud(*a);
    // The name is spelled out because a device finds its seed again by it; under a changed name
    // the stored seed would be missed.
    EXPECT_EQ(first->seedName(), QStringLiteral("cloud_sig_") + groupId() + QStringLiteral("_") + kA);
    ASSERT_TRUE(awaitTask(first->start(), 30000)) << first->lastError.value_or(QString()).toStdString();
    EXPECT_TRUE(first->running);
    EXPECT_FALSE(first->lastError);
    EXPECT_EQ(relay.count(QStringLiteral("/v1/register")), 1);

    // The seed is kept as base64 of 32 bytes, and the id is its public key's.
    const std::optional<QString> stored = credentials().stored(first->seedName());
    ASSERT_TRUE(stored);
    // fromBase64 skips characters that are not base64 by default, so the size check is what shows
    // that a whole seed was stored.
    const QByteArray seed = QByteArray::fromBase64(stored->toLatin1());
    ASSERT_EQ(seed.size(), 32);
    const QByteArray pub = Ed25519Key::fromSeed(seed)->publicKey();
    // The id is "c" and the first 24 hex digits of the hash, 25 characters in all. It is worked
    // out here without relayIdOf, so a change of prefix or length is noticed.
    const QString expected = QStringLiteral("c") + QString::fromLatin1(QCryptographicHash::hash(
                                                       "zv-relay1|" + pub, QCryptographicHash::Sha256).toHex().left(24));
    EXPECT_EQ(first->relayId, expected);
    EXPECT_EQ(relay.registered.value(expected), pub);
    EXPECT_EQ(regFlag(*first), true);
    // Stopping ends the running state but leaves seed and flag in their stores, which the second
    // client relies on.
    first->stop();
    EXPECT_FALSE(first->running);

    auto second = makeCloud(*a);
    ASSERT_TRUE(awaitTask(second->start(), 30000));
    EXPECT_EQ(second->relayId, expected);
    EXPECT_EQ(relay.count(QStringLiteral("/v1/register")), 1);

    // Without the flag it registers again, with the same key.
    Preferences::instance().remove(first->seedName() + QStringLiteral("_reg"));
    auto third = makeCloud(*a);
    ASSERT_TRUE(awaitTask(third->start(), 30000));
    EXPECT_EQ(third->relayId, expected);
    EXPECT_EQ(relay.count(QStringLiteral("/v1/register")), 2);
}

TEST_F(SyncCloudStartTest, ARefusedRegistrationKeepsNothing) {
    auto a = makeNode(kA);
    struct Case {
        int status;
        QString error;
    };
    // A 409 has a word of its own, "id_taken"; the other two statuses are reported as "register"
    // with the number.
    for (const Case& c : {Case{409, QStringLiteral("id_taken")}, Case{500, QStringLiteral("register 500")},
                          Case{401, QStringLiteral("register 401")}}) {
        SCOPED_TRACE(c.status);
        relay.statusFor.insert(QStringLiteral("/v1/register"), c.status);
        auto cloud = makeCloud(*a);
        EXPECT_FALSE(awaitTask(cloud->start(), 30000));
        EXPECT_FALSE(cloud->running);
        EXPECT_EQ(cloud->lastError, c.error);
        // Nothing may be left behind, so each pass of the loop begins as a first start again.
        EXPECT_FALSE(credentials().stored(cloud->seedName()));
        EXPECT_FALSE(regFlag(*cloud));
    }
    EXPECT_TRUE(relay.registered.isEmpty());
}

TEST_F(SyncCloudStartTest, AnIdHeldByAnotherKeyIsTakenAndTheStoredSeedStays) {
    auto a = makeNode(kA);
    const QByteArray seed(32, 's');
    // Planted under the name the client looks up, so it uses this seed and its id can be worked
    // out beforehand.
    credentials().seed(QStringLiteral("cloud_sig_") + groupId() + QStringLiteral("_") + kA,
                       QString::fromLatin1(seed.toBase64()));
    const QString id = SyncCloud::relayIdOf(Ed25519Key::fromSeed(seed)->publicKey());
    relay.hold(id, Ed25519Key::fromSeed(QByteArray(32, 'x'))->publicKey());
    auto cloud = makeCloud(*a);
    EXPECT_FALSE(awaitTask(cloud->start(), 30000));
    EXPECT_EQ(cloud->lastError, QStringLiteral("id_taken"));
    EXPECT_EQ(relay.count(QStringLiteral("/v1/register"), 409), 1);
    // A new seed is dropped when its registration is refused, but one that was already stored must
    // survive the refusal.
    EXPECT_EQ(credentials().stored(cloud->seedName()), QString::fromLatin1(seed.toBase64()));
    EXPECT_FALSE(regFlag(*cloud));
}

TEST_F(SyncCloudStartTest, OnlyAnHttpsEndpointIsEverCalled) {
    auto a = makeNode(kA);
    const QString port = QString::number(QUrl(relay.endpoint()).port());
    // The cases are two other schemes, an empty address, one without a scheme, and an https
    // address that carries a user name, which is refused as well.
    for (const QString& endpoint : {QStringLiteral("http://127.0.0.1:") + port, QStringLiteral("ftp://127.0.0.1:") + port,
                                    QString(), QStringLiteral("127.0.0.1:") + port,
                                    QStringLiteral("https://user@127.0.0.1:") + port}) {
        SCOPED_TRACE(endpoint.toStdString());
        auto cloud = makeCloud(*a);
        cloud->endpoint = endpoint;
        EXPECT_FALSE(awaitTask(cloud->start(), 30000));
        EXPECT_EQ(cloud->lastError, QStringLiteral("relay endpoint is not an https address"));
        EXPECT_FALSE(cloud->running);
    }
    EXPECT_TRUE(relay.calls.isEmpty());
    EXPECT_FALSE(credentials().stored(QStringLiteral("cloud_sig_") + groupId() + QStringLiteral("_") + kA));
}

TEST_F(SyncCloudStartTest, TheEndpointComesFromItsSetting) {
    auto a = makeNode(kA);
    Preferences::instance().setString(SyncCloud::kEndpointPref, relay.endpoint());
    // Built directly because makeCloud would overwrite the endpoint. The preference must be set
    // first, as the constructor reads it; the empty serve function is enough for a client that is
    // not started.
    SyncCloud cloud(kA, groupId(), groupKeyA(), {});
    EXPECT_EQ(cloud.endpoint, relay.endpoint());
}

TEST_F(SyncCloudStartTest, ACertificateThatDoesNotVerifyStopsTheStart) {
    auto a = makeNode(kA);
    auto cloud = makeCloud(*a);
    // The system's authorities do not know the stand-in's certificate.
    cloud->setCaCertificates(std::nullopt);
    EXPECT_FALSE(awaitTask(cloud->start(), 30000));
    ASSERT_TRUE(cloud->lastError);
    EXPECT_TRUE(cloud->lastError->startsWith(QStringLiteral("cloud "))) << cloud->lastError->toStdString();
    EXPECT_TRUE(relay.calls.isEmpty());
    EXPECT_FALSE(credentials().stored(cloud->seedName()));
}

TEST_F(SyncCloudStartTest, ARelayThatNeverAnswersTimesOut) {
    auto a = makeNode(kA);
    relay.silent.insert(QStringLiteral("/v1/register"));
    auto cloud = makeCloud(*a);
    EXPECT_FALSE(awaitTask(cloud->start(), 30000));
    EXPECT_EQ(cloud->lastError, QStringLiteral("cloud timeout"));
    // No answer is treated like a refusal: the new seed is not kept.
    EXPECT_FALSE(credentials().stored(cloud->seedName()));
}

TEST_F(SyncCloudStartTest, ADeviceWhoseClockIsOffIsRefused) {
    auto a = makeNode(kA);
    auto cloud = makeCloud(*a);
    // Only the client's clock is replaced, by one 360,000 ms off. It runs at the shared speed, so
    // the gap to the relay's clock stays at six minutes.
    cloud->clock = std::make_shared<SyncCloudClock>(clock->speed(), 6 * 60 * 1000);
    EXPECT_FALSE(awaitTask(cloud->start(), 30000));
    EXPECT_EQ(cloud->lastError, QStringLiteral("register 401"));
    ASSERT_EQ(relay.refusals().size(), 1);
    EXPECT_EQ(relay.refusals().first().error, QStringLiteral("stale"));
}

TEST_F(SyncCloudStartTest, IdsAndTagsAreStableAndShared) {
    auto a = makeNode(kA);
    auto b = makeNode(kB);
    // These clients are never started: a tag follows from group id and key alone, so the differing
    // device ids must not show in it.
    SyncCloud ca(kA, groupId(), groupKeyA(), {});
    SyncCloud cb(kB, groupId(), groupKeyA(), {});
    SyncCloud other(kB, groupId(), groupKeyB(), {});
    // Devices of one group share the channel; another key is another channel.
    EXPECT_EQ(ca.tag(), cb.tag());
    EXPECT_EQ(ca.tag().size(), 40);
    EXPECT_NE(ca.tag(), other.tag());
    // The group key is the HMAC key and the group id is part of the message. Devices meet only if
    // they derive the same 40 hex digits, so the formula is fixed here.
    const QString expected = QString::fromLatin1(
        QMessageAuthenticationCode::hash("zv-relay-ch1|" + groupId().toUtf8(), groupKeyA(), QCryptographicHash::Sha256)
            .toHex()
            .left(40));
    EXPECT_EQ(ca.tag(), expected);

    // Both partners of a cross-ID pair reach the same tag, whichever names itself first.
    const QByteArray pairKey(32, 'p');
    const QString xid = SyncCloud::xidTag(pairKey, QStringLiteral("ann.lee"), QStringLiteral("bo.kim"));
    EXPECT_EQ(xid, SyncCloud::xidTag(pairKey, QStringLiteral("bo.kim"), QStringLiteral("ann.lee")));
    // The message holds the two names in sorted order, "ann.lee" before "bo.kim", which is why
    // swapping the arguments gives the same tag.
    EXPECT_EQ(xid, QString::fromLatin1(QMessageAuthenticationCode::hash("zv-xid-chan1|ann.lee|bo.kim", pairKey,
                                                                        QCryptographicHash::Sha256)
                                           .toHex()
                                           .left(40)));
    EXPECT_NE(xid, SyncCloud::xidTag(QByteArray(32, 'q'), QStringLiteral("ann.lee"), QStringLiteral("bo.kim")));
    EXPECT_NE(xid, ca.tag());

    auto c1 = makeCloud(*a);
    ASSERT_TRUE(awaitTask(c1->start(), 30000));
    // The second client reads the seed that the first one stored; with a seed of its own it would
    // get a different id.
    auto c2 = makeCloud(*a);
    ASSERT_TRUE(awaitTask(c2->start(), 30000));
    EXPECT_EQ(c1->relayId, c2->relayId);
    EXPECT_EQ(c1->relayId->size(), 25);
}

TEST_F(SyncCloudStartTest, RequestIdsAreTimeInBase36AndLettersOrDigits) {
    // One fixed time for all the ids, so they share their beginning and can differ only in what
    // follows it. In base 36 this time has 8 digits, so an id has at least 16 characters.
    const qint64 now = 1700000000000;
    QSet<QString> seen;
    for (int i = 0; i < 50; ++i) {
        const QString rid = SyncCloud::_rid(now);
        EXPECT_TRUE(rid.startsWith(QString::number(now, 36))) << rid.toStdString();
        // isLetterOrNumber also accepts letters beyond ASCII, hence the second condition.
        for (QChar c : rid) EXPECT_TRUE(c.isLetterOrNumber() && c.unicode() < 128) << rid.toStdString();
        EXPECT_GE(rid.size(), QString::number(now, 36).size() + 8);
        seen.insert(rid);
    }
    // The set drops duplicates, so 50 entries mean that no id came twice.
    EXPECT_EQ(seen.size(), 50);
}

TEST_F(SyncCloudStartTest, TheRelayIsUsedOnlyWhenTheSettingAndThePolicyAgree) {
    // Removes the mode that SetUp chose, so the first check sees a device without any setting, for
    // which the relay is off.
    Preferences::setInstance(std::make_unique<MemoryPreferences>());
    EXPECT_FALSE(SyncCloud::enabled());
    NetPolicy::setMode(QStringLiteral("cell_all"));
    EXPECT_TRUE(SyncCloud::enabled());
    NetPolicy::setMode(QStringLiteral("local"));
    EXPECT_FALSE(SyncCloud::enabled());
    // The setting alone is not enough when the policy says no.
    Preferences::instance().setString(QStringLiteral("opt_sync_net"), QStringLiteral("local"));
    // Written straight into the preferences so that the two disagree: the relay is switched on
    // while the network mode is "local".
    Preferences::instance().setBool(QStringLiteral("opt_cloud_relay"), true);
    EXPECT_FALSE(SyncCloud::enabled());
    NetPolicy::setMode(QStringLiteral("wifi"));
    // In "wifi" mode the probe decides, so the same settings give no without Wi-Fi and yes with
    // it.
    NetPolicy::setWifiProbeForTests([] { return false; });
    EXPECT_FALSE(SyncCloud::enabled());
    NetPolicy::setWifiProbeForTests([] { return true; });
    EXPECT_TRUE(SyncCloud::enabled());
    // The policy still agrees, with Wi-Fi mode and a probe that says yes, so the refusal now comes
    // from the setting alone.
    Preferences::instance().setBool(QStringLiteral("opt_cloud_relay"), false);
    EXPECT_FALSE(SyncCloud::enabled());
}

} // namespace
} // namespace zelvora::test
