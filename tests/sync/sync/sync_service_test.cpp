/*
 * Drives the shared sync service through its start, settings, database binding and sync modes, and
 * reads the results back from the preferences, the database and the service's signals. The fixture
 * supplies memory preferences and a fresh workspace; start() awaits init(), which reads the stored
 * device settings and the group key. What a test wants found at start must therefore be written
 * first, and a key stored later needs another start(). No second device takes part, so the sync
 * calls are checked for their result and the switches they set, not for exchanged data.
 */
#include "sync/sync/sync_fixture.h"

#include "platform/standard_folders.h"

#include <QSignalSpy>
#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

using SyncServiceState = SyncFixture;

TEST_F(SyncServiceState, AFirstStartMakesAndKeepsADeviceId) {
    start();
    const QString id = service().deviceId();
    // A "d" and twelve base64url characters, the length that nine bytes take without padding.
    EXPECT_EQ(id.size(), 13);
    EXPECT_TRUE(id.startsWith(u'd'));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^d[A-Za-z0-9_-]{12}$")).match(id).hasMatch()) << id.toStdString();
    EXPECT_EQ(Preferences::instance().getString(QStringLiteral("sync_device_id")), id);
    // The made name carries the id's first four hex digits, so two copies on one host differ.
    const QString digits = QString::fromLatin1(
        QByteArray::fromBase64(id.mid(1).toLatin1(), QByteArray::Base64UrlEncoding).left(2).toHex());
    // Two decoded bytes give four hex digits: an id beginning "dAAAA" would put "0000" into the
    // name.
    ASSERT_EQ(digits.size(), 4);
    EXPECT_TRUE(service().deviceName().contains(u' ' + digits)) << service().deviceName().toStdString();
    // While the preference is absent, the name is known to be a made one; setDeviceName() is what
    // stores a chosen name.
    EXPECT_FALSE(Preferences::instance().contains(QStringLiteral("sync_device_name")))
        << "a made name is not written back";
}

TEST_F(SyncServiceState, ADeveloperEmptyLibraryRequestIsReadOnceAndRemoved) {
    const QString path = QDir(StandardFolders::documents()).filePath(QStringLiteral("QRV_EMPTY_LIBRARY.txt"));
    // Opening a file for writing does not create its folder, and the test's documents folder may
    // not exist yet.
    ASSERT_TRUE(QDir().mkpath(StandardFolders::documents()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("  \n");
    // Closing writes the text out and, on Windows, lets the service remove the file.
    file.close();
    start();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(service().deviceId().isEmpty()) << "the request does not stop the start";
}

TEST_F(SyncServiceState, StoredSettingsAreReadAtStart) {
    Preferences& prefs = Preferences::instance();
    // This has the shape of a made id, thirteen characters with a leading "d", and start() must
    // keep it instead of drawing another.
    prefs.setString(QStringLiteral("sync_device_id"), QStringLiteral("dAAAABBBBCCCC"));
    prefs.setString(QStringLiteral("sync_device_name"), QStringLiteral("Study laptop"));
    prefs.setBool(QStringLiteral("sync_paused"), true);
    prefs.setBool(QStringLiteral("sync_bluetooth"), false);
    prefs.setBool(QStringLiteral("sync_require_approval"), false);
    prefs.setBool(QStringLiteral("lsy_edit_sync_on"), true);
    prefs.setBool(QStringLiteral("lsy_all_sync_on"), false);
    start();
    EXPECT_EQ(service().deviceId(), QStringLiteral("dAAAABBBBCCCC"));
    EXPECT_EQ(service().deviceName(), QStringLiteral("Study laptop"));
    EXPECT_TRUE(service().paused());
    EXPECT_FALSE(service().useBluetooth());
    EXPECT_FALSE(service().requireApproval());
    EXPECT_TRUE(service().editSyncOn());
    EXPECT_FALSE(service().allSyncOn());
}

TEST_F(SyncServiceState, AWorkspaceJournaledByAnotherDeviceJournalsUnderThisOneOnceBound) {
    // What a restored backup or a copied workspace brings: the journal and triggers of another device.
    sql().exec(QStringLiteral("CREATE TABLE IF NOT EXISTS app_lists (k TEXT NOT NULL PRIMARY KEY, v TEXT NOT NULL, "
                              "d TEXT NOT NULL DEFAULT '')"));
    {
        // The other device's store lives only in this block, but what install() wrote stays in the
        // database. That leftover is what start() has to take over.
        SyncStore theirs(db->connection(), [](const QString&) { return std::optional<QString>(); });
        theirs.install(QStringLiteral("dOOOOOOOOOOOO"));
    }
    Preferences::instance().setString(QStringLiteral("sync_device_id"), QStringLiteral("dAAAABBBBCCCC"));
    // Sync is not set up here: what is written meanwhile must still count as this device's.
    start();
    // Plain SQL bypasses the service, so the journal row can come only from the triggers, and its
    // origin shows which device they write for.
    sql().exec(QStringLiteral("INSERT INTO app_lists (k, v) VALUES ('notes', '1')"));
    EXPECT_EQ(sql().scalar(QStringLiteral("SELECT origin FROM sync_changes WHERE tbl = 'app_lists' AND rid = 'notes'")).toString(),
              QStringLiteral("dAAAABBBBCCCC"));
    EXPECT_EQ(sql().scalar(QStringLiteral("SELECT v FROM sync_meta WHERE k = 'device'")).toString(),
              QStringLiteral("dAAAABBBBCCCC"));
}

TEST_F(SyncServiceState, SettersStoreTheirPreferenceAndNotify) {
    start();
    // Attached after start(), so that signals from starting up are not counted among the five
    // below.
    QSignalSpy changed(&service(), &SyncService::changed);
    Preferences& prefs = Preferences::instance();

    service().setEditSync(true);
    service().setAllSync(false);
    service().setUseBluetooth(false);
    service().setRequireApproval(false);
    service().setPaused(true);
    // One signal for each of the five setters; a setter that stored its value silently would leave
    // the count at four.
    EXPECT_EQ(changed.count(), 5);
    EXPECT_EQ(prefs.getBool(QStringLiteral("lsy_edit_sync_on")), true);
    EXPECT_EQ(prefs.getBool(QStringLiteral("lsy_all_sync_on")), false);
    EXPECT_EQ(prefs.getBool(QStringLiteral("sync_bluetooth")), false);
    EXPECT_EQ(prefs.getBool(QStringLiteral("sync_require_approval")), false);
    EXPECT_EQ(prefs.getBool(QStringLiteral("sync_paused")), true);
    EXPECT_TRUE(service().editSyncOn());
    EXPECT_FALSE(service().allSyncOn());
    EXPECT_TRUE(service().paused());

    service().setDeviceName(QStringLiteral("  Desk  "));
    EXPECT_EQ(service().deviceName(), QStringLiteral("Desk"));
    EXPECT_EQ(prefs.getString(QStringLiteral("sync_device_name")), QStringLiteral("Desk"));
    const int before = changed.count();
    service().setDeviceName(QStringLiteral("   "));
    // The same as the trimmed name already in use, so there is nothing to store or announce.
    service().setDeviceName(QStringLiteral("Desk"));
    EXPECT_EQ(changed.count(), before) << "blank and unchanged names are ignored";
    EXPECT_EQ(service().deviceName(), QStringLiteral("Desk"));
}

TEST_F(SyncServiceState, SetUpMeansAKeyStoredForTheCurrentId) {
    start();
    EXPECT_FALSE(service().configured());

    storeKey();
    // The first start found no key. Storing one does not notify the service, so it has to start
    // again to pick it up.
    start();
    EXPECT_TRUE(service().configured());
    EXPECT_TRUE(service().ready());
    EXPECT_EQ(service().userId(), QStringLiteral("ann.lee"));

    // Another ID has no key of its own: the change of the setting alone leaves the device not set up.
    QSignalSpy changed(&service(), &SyncService::changed);
    appSettings().setUserId(QStringLiteral("bob.kim"));
    EXPECT_FALSE(service().configured());
    EXPECT_GE(changed.count(), 1);
    // The first ID's key is still in the store, so going back to it is enough, without another
    // start().
    appSettings().setUserId(QStringLiteral("ann.lee"));
    EXPECT_TRUE(service().configured());
    appSettings().setUserId(QStringLiteral("bob.kim"));

    // An ID that is not valid is never set up, even with a key under its tag.
    appSettings().setUserId(QStringLiteral("ab"));
    // With a key present under the tag, the two-character ID is the only reason left for not being
    // set up.
    storeKey(QStringLiteral("ab"));
    start();
    EXPECT_FALSE(service().configured());

    // A damaged key does not count.
    appSettings().setUserId(QStringLiteral("ann.lee"));
    // This overwrites the good key under the same name. Eight base64 characters hold at most six
    // bytes, while storeKey() writes 32.
    CredentialStore::instance().write(keyName(), QStringLiteral("c2hvcnQ="));
    start();
    EXPECT_FALSE(service().configured());
}

TEST_F(SyncServiceState, BindingWhileSetUpInstallsTheBridgeAndRemembersTheDatabase) {
    storeKey();
    start();
    const auto uid = KqzBridge::meta(*db, QStringLiteral("db_uid"));
    ASSERT_TRUE(uid.has_value());
    EXPECT_EQ(Preferences::instance().getString(QStringLiteral("lsy_bound_db")), *uid);

    // The tick binds again after a workspace switch.
    auto other = openFreshSessionDatabase();
    // The preference already holds the first database's uid, so waiting for it merely to exist
    // would end at once. The wait is for a different value.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto bound = Preferences::instance().getString(QStringLiteral("lsy_bound_db"));
        return bound && *bound != *uid;
    }, 3000));
    EXPECT_EQ(Preferences::instance().getString(QStringLiteral("lsy_bound_db")),
              KqzBridge::meta(*other, QStringLiteral("db_uid")));
}

TEST_F(SyncServiceState, TheRoleComesFromTheJournal) {
    // Created by hand before start(), as a workspace that already belongs to a group would bring
    // it. Without IF NOT EXISTS the statement also relies on the fresh workspace having no such
    // table yet.
    sql().exec(QStringLiteral("CREATE TABLE sync_meta (k TEXT PRIMARY KEY, v TEXT NOT NULL DEFAULT '')"));
    sql().exec(QStringLiteral("INSERT INTO sync_meta (k, v) VALUES ('role', 'owner')"));
    start();
    EXPECT_EQ(service().role(), QStringLiteral("owner"));
}

TEST_F(SyncServiceState, PullSyncNowIsFalseWhenNotSetUpOrPaused) {
    start();
    EXPECT_FALSE(awaitTask(service().pullSyncNow())) << "not set up";

    storeKey();
    start();
    service().setPaused(true);
    ASSERT_TRUE(service().configured());
    // A pause leaves the device set up but not ready, so code about to exchange data has to ask
    // ready(), not configured().
    EXPECT_FALSE(service().ready());
    EXPECT_FALSE(awaitTask(service().pullSyncNow())) << "paused";

    // Set up and unpaused, no node runs and nothing could be started through the relay.
    service().setPaused(false);
    EXPECT_TRUE(service().ready());
    EXPECT_FALSE(awaitTask(service().pullSyncNow()));
}

TEST_F(SyncServiceState, RunningAModeTurnsItOn) {
    start();
    // Both modes are switched off first, so that a mode found on afterwards was turned on by its
    // run. No key is stored either: the switch changes even on a device that is not set up.
    service().setEditSync(false);
    service().setAllSync(false);
    awaitTask(service().runEditSync());
    EXPECT_TRUE(service().editSyncOn());
    // Running one mode must leave the other one's switch alone.
    EXPECT_FALSE(service().allSyncOn());
    awaitTask(service().runAllSync());
    EXPECT_TRUE(service().allSyncOn());
    EXPECT_EQ(Preferences::instance().getBool(QStringLiteral("lsy_all_sync_on")), true);
}

TEST_F(SyncServiceState, TheRelayIsEnabledOnlyWithTheFlagAndThePolicy) {
    Preferences& prefs = Preferences::instance();
    // There is no start() in this test: the service answers from the current preferences, so each
    // change below shows at once. Neither value is set yet, which means no relay.
    EXPECT_FALSE(service().relayEnabled());
    prefs.setString(QStringLiteral("opt_sync_net"), QStringLiteral("local"));
    prefs.setBool(QStringLiteral("opt_cloud_relay"), true);
    EXPECT_FALSE(service().relayEnabled()) << "the policy says local";
    prefs.setString(QStringLiteral("opt_sync_net"), QStringLiteral("wifi"));
    EXPECT_TRUE(service().relayEnabled());
    prefs.setBool(QStringLiteral("opt_cloud_relay"), false);
    EXPECT_FALSE(service().relayEnabled());
}

TEST_F(SyncServiceState, TheLibraryCounterOnlyCountsUp) {
    QSignalSpy spy(&service(), &SyncService::librarySyncSignalChanged);
    // The service is shared by the whole process, so the counter may already have moved and is
    // compared with its value here, not with zero.
    const int start = service().librarySyncSignal();
    service().bumpLibrarySync();
    service().bumpLibrarySync();
    EXPECT_EQ(service().librarySyncSignal(), start + 2);
    ASSERT_EQ(spy.count(), 2);
    // The signal carries the new value: from 0, the two calls would send 1 and then 2.
    EXPECT_EQ(spy.at(1).at(0).toInt(), start + 2);
}

} // namespace
} // namespace zelvora::test
