/*
 * Checks the bridge that turns preferences and API keys into rows of sync_prefs and back, with two
 * device stores in one process. A test fills the fake stores of the current device, pushes them
 * into rows, carries change pages from store a to store b by hand, then switches device and pulls.
 * Preferences, credentials, app settings and the owner test are shared by the whole process, so
 * the fixture installs fakes before each test and resets them afterwards. Keys take a route of
 * their own: the row holds a fingerprint, and the key itself travels in pages that ask for
 * secrets.
 */
#include "services/sync/bridge/qrv_prefs_bridge.h"

#include "adapter_fixture.h"
#include "platform/preferences.h"
#include "services/ai/ai_provider_settings.h"
#include "services/settings/app_settings.h"
#include "support/fake_credential_store.h"
#include "support/recording_preferences.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include "util/iso_time.h"
#include "util/json_text.h"

namespace zelvora::test {
namespace {

// One device at a time: the preferences and credential stores are the process's, so a test
// installs the device's own before it acts as that device.
class PrefsSync : public ::testing::Test {
  protected:
    // Declared first, so the temporary home exists before the two stores and outlives them. The
    // stores are built with the fixture, before SetUp installs the first fakes.
    TempHome home;
    StoreSide a = side(QStringLiteral("dev-a"));
    StoreSide b = side(QStringLiteral("dev-b"));
    RecordingPreferences* prefs = nullptr;
    FakeCredentialStore* keys = nullptr;

    static StoreSide side(const QString& device) {
        StoreSide s = makeStoreSide(device, false);
        awaitTask(QrvPrefsBridge::install(s.db));
        s.store->install(device);
        return s;
    }
    void becomeDevice() {
        // The raw pointers only observe: ownership passes to the process-wide holders. A second
        // call points both at the empty stores of the next device.
        auto p = std::make_unique<RecordingPreferences>();
        prefs = p.get();
        Preferences::setInstance(std::move(p));
        auto k = std::make_unique<FakeCredentialStore>();
        keys = k.get();
        CredentialStore::setInstance(std::move(k));
    }
    void SetUp() override { becomeDevice(); }
    void TearDown() override {
        // The owner test is process-wide too; left set, it would decide in the next test whether a
        // push may write.
        QrvPrefsBridge::setOwnerTest({});
        Preferences::setInstance(nullptr);
        CredentialStore::setInstance(nullptr);
    }
    static QString fp(const char* value) {
        // Eight bytes of the SHA-256 as 16 hex digits, worked out here without the bridge, so a
        // changed fingerprint format makes the tests fail.
        return QString::fromLatin1(QCryptographicHash::hash(QByteArray(value), QCryptographicHash::Sha256).toHex().left(16));
    }
    static QString row(StoreSide& s, const char* key) {
        return s.text(QStringLiteral("SELECT v FROM sync_prefs WHERE k = ?"), {QString::fromLatin1(key)});
    }
    // Every byte of the device's workspace folder (database, WAL, journal).
    static QByteArray folderBytes(StoreSide& s) {
        // Reads files rather than tables, so a secret left in the WAL or in a freed page is found
        // as well.
        QByteArray all;
        QDirIterator it(s.folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly)) all += f.readAll();
        }
        return all;
    }
};

TEST(PrefsEncoding, EachStoredTypeHasItsLetter) {
    using T = Preferences::Type;
    // An empty string is a value and keeps its letter, whereas a missing value encodes to nothing,
    // as the check after the loop shows.
    const struct {
        QVariant value;
        T type;
        const char* want;
    } cases[] = {
        {QStringLiteral("deepseek-chat"), T::String, R"({"t":"s","v":"deepseek-chat"})"},
        {QString(), T::String, R"({"t":"s","v":""})"},
        {true, T::Bool, R"({"t":"b","v":true})"},
        {qint64(-3), T::Int, R"({"t":"i","v":-3})"},
        {2.5, T::Double, R"({"t":"d","v":2.5})"},
        {QStringList{QStringLiteral("ko"), QStringLiteral("ja")}, T::StringList, R"({"t":"l","v":["ko","ja"]})"},
    };
    for (const auto& c : cases) EXPECT_EQ(QrvPrefsBridge::_enc(c.value, c.type), QString::fromUtf8(c.want)) << c.want;
    EXPECT_EQ(QrvPrefsBridge::_enc(std::nullopt, T::String), std::nullopt);
}

TEST_F(PrefsSync, PreferencesAndKeysReachTheOtherDeviceWithoutTheKeysEverBeingStored) {
    prefs->setString(QStringLiteral("deepSeekModel"), QStringLiteral("deepseek-chat"));
    prefs->setBool(QStringLiteral("secondaryEnabled"), true);
    prefs->setStringList(QStringLiteral("secondaryRoutedLangs"), {QStringLiteral("ja")});
    keys->seed(QStringLiteral("deepSeekApiKey"), QStringLiteral("sk-live-123456"));
    // Three preferences and one key make four rows. The second push finds nothing to write, though
    // for the key the row has only a fingerprint to compare with.
    EXPECT_EQ(awaitTask(QrvPrefsBridge::push(a.db)), 4);
    EXPECT_EQ(row(a, "deepSeekApiKey"), QStringLiteral(R"({"t":"s","v":"%1"})").arg(fp("sk-live-123456")));
    EXPECT_EQ(awaitTask(QrvPrefsBridge::push(a.db)), 0);
    EXPECT_FALSE(folderBytes(a).contains("sk-live-123456"));

    // Own-group pages carry the key, other pages nothing.
    SyncPageOptions own;
    own.withSecrets = true;
    const SyncPage page = a.store->changesSince(0, own);
    const SyncPage foreign = a.store->changesSince(0);
    const auto valueOf = [](const SyncPage& p, const char* key) {
        for (const SyncChange& c : p.changes)
            if (c.rid == QLatin1String(key)) return JsonText::field(*c.row, "v");
        return QStringLiteral("<none>");
    };
    EXPECT_EQ(valueOf(page, "deepSeekApiKey"), QStringLiteral(R"({"t":"s","v":"sk-live-123456"})"));
    EXPECT_EQ(valueOf(foreign, "deepSeekApiKey"), QString());
    // A test of the rows is shown them before the key is put in or taken out: the same pages.
    SyncPageOptions tested;
    tested.accept = [](const QString&, const nlohmann::ordered_json&) { return true; };
    EXPECT_EQ(valueOf(a.store->changesSince(0, tested), "deepSeekApiKey"), QString());
    tested.withSecrets = true;
    EXPECT_EQ(valueOf(a.store->changesSince(0, tested), "deepSeekApiKey"),
              QStringLiteral(R"({"t":"s","v":"sk-live-123456"})"));

    // From here prefs and keys belong to device b, which starts with an older model name that the
    // pull has to replace.
    becomeDevice();
    prefs->setString(QStringLiteral("deepSeekModel"), QStringLiteral("old-model"));
    // The running program: its keys read, as the start-up does right after the first frame.
    appSettings().load();
    appSettings().readCredentialsNow();
    // Applying the page already puts the key into the credential store and its fingerprint into
    // the row; the preferences follow only with the pull.
    EXPECT_EQ(b.store->applyNow(page.changes, true).applied, 4);
    EXPECT_EQ(keys->stored(QStringLiteral("deepSeekApiKey")), QStringLiteral("sk-live-123456"));
    EXPECT_EQ(row(b, "deepSeekApiKey"), QStringLiteral(R"({"t":"s","v":"%1"})").arg(fp("sk-live-123456")));
    EXPECT_FALSE(folderBytes(b).contains("sk-live-123456"));

    // There are four rows, so this count includes the key, although applyNow stored it earlier.
    EXPECT_EQ(awaitTask(QrvPrefsBridge::pull(b.db)), 4);
    EXPECT_EQ(prefs->getString(QStringLiteral("deepSeekModel")), QStringLiteral("deepseek-chat"));
    EXPECT_EQ(prefs->getBool(QStringLiteral("secondaryEnabled")), true);
    EXPECT_EQ(prefs->getStringList(QStringLiteral("secondaryRoutedLangs")), QStringList{QStringLiteral("ja")});
    EXPECT_EQ(appSettings().deepSeekApiKey(), QStringLiteral("sk-live-123456"));
    EXPECT_EQ(appSettings().deepSeekModel(), QStringLiteral("deepseek-chat"));
    EXPECT_FALSE(prefs->contains(QStringLiteral("deepSeekApiKey"))) << "the key never lands in the preferences";

    // After a pull neither direction may find work and the journal must not grow, or two devices
    // would keep sending each other the same values.
    const qint64 seq = b.store->maxSeq();
    EXPECT_EQ(awaitTask(QrvPrefsBridge::push(b.db)), 0) << "the pulled values are what the rows say";
    EXPECT_EQ(awaitTask(QrvPrefsBridge::pull(b.db)), 0);
    EXPECT_EQ(b.store->maxSeq(), seq);
}

TEST_F(PrefsSync, BadRowsAreSkippedAndTheRestApplied) {
    // Three of the seven rows can be applied. The letter in the row decides how its value is read:
    // 2.7 under i is cut to 2, and list members that are not text become text, so 1 gives "1" and
    // the object its compact JSON. The other four are skipped and leave the preference as it was.
    const struct {
        const char* key;
        const char* v;
    } rows[] = {
        {"secondaryEnabled", R"({"t":"b","v":"yes"})"},
        {"deepSeekModel", R"({"t":"s","v":"m"})"},
        {"secondaryApiModel", "not json"},
        {"customSecondaryModels", R"({"t":"l","v":"one"})"},
        {"translationEngine", R"({"t":"i","v":2.7})"},
        {"papagoClientId", R"({"t":"l","v":["a",1,{"x":true}]})"},
        {"secondaryApiUrl", R"([[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]])"},
    };
    for (const auto& r : rows)
        a.sql().exec(QStringLiteral("INSERT INTO sync_prefs (k, v) VALUES (?, ?)"), {QString::fromLatin1(r.key), QString::fromUtf8(r.v)});
    // Set beforehand, so a skipped row can be told from one that was read as true.
    prefs->setBool(QStringLiteral("secondaryEnabled"), false);
    EXPECT_EQ(awaitTask(QrvPrefsBridge::pull(a.db)), 3);
    EXPECT_EQ(prefs->getBool(QStringLiteral("secondaryEnabled")), false);
    EXPECT_EQ(prefs->getString(QStringLiteral("deepSeekModel")), QStringLiteral("m"));
    EXPECT_FALSE(prefs->contains(QStringLiteral("secondaryApiModel")));
    EXPECT_FALSE(prefs->contains(QStringLiteral("customSecondaryModels")));
    EXPECT_EQ(prefs->getInt(QStringLiteral("translationEngine")), 2);
    EXPECT_EQ(prefs->getStringList(QStringLiteral("papagoClientId")),
              (QStringList{QStringLiteral("a"), QStringLiteral("1"), QStringLiteral(R"({"x":true})")}));
    EXPECT_FALSE(prefs->contains(QStringLiteral("secondaryApiUrl")));
}

TEST_F(PrefsSync, UnsetPreferencesAreNeverPushedAndAPullWithoutChangesDoesNotReload) {
    // The row stands for another device's value while no local preference exists; the push must
    // neither blank it nor count it.
    a.sql().exec(QStringLiteral("INSERT INTO sync_prefs (k, v) VALUES ('deepSeekModel', '{\"t\":\"s\",\"v\":\"theirs\"}')"));
    EXPECT_EQ(awaitTask(QrvPrefsBridge::push(a.db)), 0);
    EXPECT_EQ(row(a, "deepSeekModel"), QStringLiteral(R"({"t":"s","v":"theirs"})"));
    prefs->setString(QStringLiteral("deepSeekModel"), QStringLiteral("theirs"));
    // Forgets the write just made, so anything recorded from here on comes from the pull.
    prefs->writes.clear();
    EXPECT_EQ(awaitTask(QrvPrefsBridge::pull(a.db)), 0);
    EXPECT_TRUE(prefs->writes.isEmpty());
}

TEST_F(PrefsSync, AKeyThatDidNotArriveIsNotTakenFromItsFingerprint) {
    // A row from a page without secrets: only the stand-in came, the key stays as it was.
    keys->seed(QStringLiteral("secondaryApiKey"), QStringLiteral("mine"));
    appSettings().load();
    SyncChange c = makeChange(QStringLiteral("sync_prefs"), QStringLiteral("secondaryApiKey"), QStringLiteral("u"), nowMs() + 1000,
                              QStringLiteral("dev-x"), nlohmann::ordered_json{{"k", "secondaryApiKey"}, {"v", R"({"t":"s","v":"theirs"})"}});
    b.store->applyNow({c}, false);
    EXPECT_EQ(row(b, "secondaryApiKey"), QString());
    // An empty row says nothing about the key, so the pull must not clear the stored one.
    EXPECT_EQ(awaitTask(QrvPrefsBridge::pull(b.db)), 0);
    EXPECT_EQ(keys->stored(QStringLiteral("secondaryApiKey")), QStringLiteral("mine"));
    EXPECT_EQ(appSettings().secondaryApiKey(), QStringLiteral("mine"));
}

TEST_F(PrefsSync, SettingsChangesArePushedOnceTheyStopAndAMemberWaitsForTheOwnersRows) {
    // With the answer false the timer still starts and fires, but the push behind it writes no
    // row.
    QrvPrefsBridge::setOwnerTest([] { return false; });
    QrvPrefsBridge::watch(a.db);
    prefs->setString(QStringLiteral("deepSeekModel"), QStringLiteral("member-model"));
    auto* push = appSettings().findChild<QTimer*>(QStringLiteral("prefsPushTimer"));
    ASSERT_TRUE(push);
    QSignalSpy tried(push, &QTimer::timeout);
    // The test writes to the fake preferences directly, so it sends the change signal itself.
    Q_EMIT appSettings().changed();
    ASSERT_TRUE(push->isActive());
    // Returns at the first timeout; the 15 seconds on top of the debounce time are slack for a
    // slow machine.
    ASSERT_TRUE(tried.wait(QrvPrefsBridge::kDebounceMs + 15000));
    EXPECT_EQ(a.count(QStringLiteral("SELECT count(*) FROM sync_prefs")), 0) << "a member without the owner's rows writes none";

    QrvPrefsBridge::setOwnerTest([] { return true; });
    // The loop does not return to the event loop, so the timer can't fire between two changes: m0
    // to m8 are overwritten before a push runs, and the single row says m9.
    for (int i = 0; i < 10; ++i) {
        prefs->setString(QStringLiteral("deepSeekModel"), QStringLiteral("m%1").arg(i));
        Q_EMIT appSettings().changed();
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return a.count(QStringLiteral("SELECT count(*) FROM sync_prefs")) == 1; }, 10000));
    EXPECT_EQ(row(a, "deepSeekModel"), QStringLiteral(R"({"t":"s","v":"m9"})"));
}

} // namespace
} // namespace zelvora::test
