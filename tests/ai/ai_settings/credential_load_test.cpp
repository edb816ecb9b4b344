/*
 * Checks how four credentials move between the preferences, the credential store and memory. A
 * test seeds one or both places, switches the fake store between reachable and unreachable, calls
 * load(), and then reads through a getter or readCredentialsNow(). That read matters: load()
 * leaves the store alone, so moves and failures show only after something asks for a key. Values
 * the store could not take stay in a session-only list, which is reached through static calls on
 * AiProviderSettings rather than through the settings object.
 */
#include "ai_settings_fixture.h"
#include "services/settings/l10n_service.h"
#include "services/shell/user_notices.h"
#include <gtest/gtest.h>

using namespace zelvora;
using zelvora::test::AiSettingsTest;

namespace {

// The order counts: the session-only list is compared with this one as it stands, while the list
// of unreadable keys is sorted first.
const QStringList kCredentialKeys = {QStringLiteral("deepSeekApiKey"), QStringLiteral("secondaryApiKey"),
                                     QStringLiteral("papagoClientSecret"),
                                     QStringLiteral("aiExtraProviders")};

// The last return has no test of its own, so a key other than the three named gives the provider
// JSON. Pass only entries of kCredentialKeys.
QString valueOf(const AppSettings& s, const QString& key) {
    if (key == QLatin1String("deepSeekApiKey")) return s.deepSeekApiKey();
    if (key == QLatin1String("secondaryApiKey")) return s.secondaryApiKey();
    if (key == QLatin1String("papagoClientSecret")) return s.papagoClientSecret();
    return s.aiExtraProvidersJson();
}

// Each key gets a different value, so a mix-up between keys shows: "papagoClientSecret" gives
// "secret-of-papagoClientSecret". The provider list has to be a JSON array with an https URL,
// because one test passes it through the setter, which refuses other remote URLs.
QString secretFor(const QString& key) {
    if (key == QLatin1String("aiExtraProviders"))
        return QStringLiteral(R"([{"id":"x","url":"https://x.example/v1","key":"sk-x"}])");
    return QStringLiteral("secret-of-") + key;
}

} // namespace

TEST_F(AiSettingsTest, CredentialKeysAreExactlyTheFour) {
    for (const QString& key : kCredentialKeys)
        EXPECT_TRUE(AiProviderSettings::isCredentialKey(key)) << key.toStdString();
    // The match is exact and case-sensitive: "DeepSeekApiKey" with a capital D is no credential,
    // nor is the empty key.
    for (const char* key : {"deepSeekApiUrl", "papagoClientId", "secondaryEnabled", "DeepSeekApiKey", ""})
        EXPECT_FALSE(AiProviderSettings::isCredentialKey(QString::fromLatin1(key))) << key;
}

TEST_F(AiSettingsTest, CredentialsLoadFromTheCredentialStore) {
    for (const QString& key : kCredentialKeys)
        creds->seed(key, secretFor(key));
    settings->load();
    for (const QString& key : kCredentialKeys)
        EXPECT_EQ(valueOf(*settings, key), secretFor(key)) << key.toStdString();
    // The seeds went to the credential store, so a write recorded here could only come from the
    // settings object.
    for (const QString& key : kCredentialKeys)
        EXPECT_FALSE(prefs->writes.contains(key)) << key.toStdString();
}

TEST_F(AiSettingsTest, APreferenceCopyIsMovedAndRemovedOnlyWhenTheStoreKeepsIt) {
    struct Case {
        const char* label;
        bool reachable;
        bool copyRemoved;
        bool sessionOnly;
    };
    const Case cases[] = {
        {"store reachable", true, true, false},
        {"store unreachable", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Both cases run inside one test, so the fixture is rebuilt by hand for each. Without this
        // the second case would start with the first one's stores and settings.
        TearDown();
        SetUp();
        for (const QString& key : kCredentialKeys) {
            // The two places hold different values, so the result tells which one was used.
            creds->seed(key, QStringLiteral("older"));
            prefs->setString(key, secretFor(key));
        }
        creds->setReachable(c.reachable);
        // Forgets what the test's own setString() calls left in the record, so that the check on
        // writes below sees only what the settings do.
        resetRecord();
        settings->load();

        for (const QString& key : kCredentialKeys) {
            // The getter comes first for a reason: it triggers the read, and the read moves the
            // copy. The two checks after it look at the outcome of that move.
            SCOPED_TRACE(key.toStdString());
            // The copy in the preferences is the newer value: it wins either way.
            EXPECT_EQ(valueOf(*settings, key), secretFor(key));
            EXPECT_EQ(prefs->contains(key), !c.copyRemoved);
            // This looks into the fake directly, which works even while it is unreachable to the
            // settings. In that case it must still hold "older", as nothing could be written.
            EXPECT_EQ(creds->stored(key), c.reachable ? secretFor(key) : QStringLiteral("older"));
        }
        // Moving a credential never writes it into the preferences again.
        for (const QString& key : kCredentialKeys)
            EXPECT_FALSE(prefs->writes.contains(key));
        // The loop above has asked for all four keys, so with the store down all four are listed.
        EXPECT_EQ(AiProviderSettings::credentialsKeptForSessionOnly(),
                  c.sessionOnly ? kCredentialKeys : QStringList());
    }
}

TEST_F(AiSettingsTest, ACopyKeptWhileTheStoreWasDownIsMovedOnceItIsBack) {
    prefs->setString(QStringLiteral("deepSeekApiKey"), QStringLiteral("sk-old-version"));
    creds->setReachable(false);
    settings->load();
    // Forces the attempt to move the key while the store is down. After load() alone the copy
    // would still be there simply because nothing had tried, and the check below would prove
    // nothing.
    settings->readCredentialsNow();
    EXPECT_TRUE(prefs->contains(QStringLiteral("deepSeekApiKey")));

    creds->setReachable(true);
    settings->load();
    settings->readCredentialsNow();
    EXPECT_FALSE(prefs->contains(QStringLiteral("deepSeekApiKey")));
    EXPECT_EQ(creds->stored(QStringLiteral("deepSeekApiKey")), QStringLiteral("sk-old-version"));
    EXPECT_TRUE(AiProviderSettings::credentialsKeptForSessionOnly().isEmpty());

    // Once moved, later loads read the credential store alone.
    makeSettings();
    settings->load();
    // The new object has nothing in memory and the copy is gone, so this value can only come from
    // the store.
    EXPECT_EQ(settings->deepSeekApiKey(), QStringLiteral("sk-old-version"));
}

TEST_F(AiSettingsTest, AnUnreadableStoreKeepsTheKeysInMemoryAndSaysWhich) {
    creds->seed(QStringLiteral("secondaryApiKey"), QStringLiteral("sk-2"));
    settings->load();
    // This read is what brings the key into memory. Without it the reload below would have no
    // value to hold on to.
    ASSERT_EQ(settings->secondaryApiKey(), QStringLiteral("sk-2"));

    // A reload after a pull while the keychain is locked must not wipe the key the user has.
    creds->setReachable(false);
    settings->load();
    EXPECT_EQ(settings->secondaryApiKey(), QStringLiteral("sk-2"));
    // All four keys are expected, although only one was ever seeded and only one getter has run
    // since the load. With the store down, "no entry" cannot be told from "cannot be read", so the
    // keys without an entry count as unreadable too.
    QStringList unreadable = settings->credentialsUnreadable();
    unreadable.sort();
    QStringList expected = kCredentialKeys;
    expected.sort();
    EXPECT_EQ(unreadable, expected);

    creds->setReachable(true);
    settings->load();
    // Three keys still have no entry, yet the list is empty: a store that answers "nothing there"
    // has been read.
    EXPECT_TRUE(settings->credentialsUnreadable().isEmpty());
}

TEST_F(AiSettingsTest, SettersWriteCredentialsToTheStoreOnly) {
    settings->setDeepSeekApiKey(QStringLiteral("  sk-primary "));
    settings->setSecondaryApiKey(QStringLiteral("sk-secondary"));
    EXPECT_EQ(creds->stored(QStringLiteral("deepSeekApiKey")), QStringLiteral("sk-primary"));
    EXPECT_EQ(creds->stored(QStringLiteral("secondaryApiKey")), QStringLiteral("sk-secondary"));
    EXPECT_TRUE(prefs->writes.isEmpty());
    // One signal for each setter call that changed a value.
    EXPECT_EQ(spy->count(), 2);

    // Clearing a key removes it from the store rather than keeping an empty entry.
    settings->setDeepSeekApiKey(QStringLiteral("   "));
    // Three blanks trim to nothing, which means removal. stored() gives an optional, so a missing
    // entry can be told from an empty one.
    EXPECT_FALSE(creds->stored(QStringLiteral("deepSeekApiKey")).has_value());
    EXPECT_EQ(settings->deepSeekApiKey(), QString());
}

TEST_F(AiSettingsTest, ASessionOnlyKeyIsUsedAndReportedButNotWrittenInTheClear) {
    creds->setReachable(false);
    // The setter neither fails nor falls back to the preferences when the store refuses: the value
    // stays in memory and its key joins the session-only list.
    settings->setSecondaryApiKey(QStringLiteral("sk-session"));
    EXPECT_EQ(settings->secondaryApiKey(), QStringLiteral("sk-session"));
    EXPECT_EQ(AiProviderSettings::credentialsKeptForSessionOnly(),
              QStringList{QStringLiteral("secondaryApiKey")});
    EXPECT_TRUE(prefs->writes.isEmpty());

    // A reload in the same session still finds it.
    settings->load();
    EXPECT_EQ(settings->secondaryApiKey(), QStringLiteral("sk-session"));

    // Once the keychain answers again, the next load's read puts the key there for good.
    creds->setReachable(true);
    settings->load();
    // No getter is called here, so the read has to be forced. It also hands a waiting session
    // value to the store, after which the key leaves the list.
    settings->readCredentialsNow();
    EXPECT_EQ(creds->stored(QStringLiteral("secondaryApiKey")), QStringLiteral("sk-session"));
    EXPECT_TRUE(AiProviderSettings::credentialsKeptForSessionOnly().isEmpty());
    EXPECT_FALSE(prefs->writes.contains(QStringLiteral("secondaryApiKey")));
}

TEST_F(AiSettingsTest, IncomingValuesAreRoutedByKey) {
    // These static calls go straight to the stores and bypass the settings object, which is why
    // load() has to follow before the getters are checked.
    AiProviderSettings::writeIncomingValue(QStringLiteral("deepSeekApiKey"), QStringLiteral("sk-pulled"));
    AiProviderSettings::writeIncomingValue(QStringLiteral("papagoClientSecret"), QStringLiteral("pp-secret"));
    AiProviderSettings::writeIncomingValue(QStringLiteral("deepSeekModel"),
                                           QStringLiteral("deepseek-reasoner"));
    AiProviderSettings::writeIncomingValue(QStringLiteral("secondaryEnabled"), true);
    AiProviderSettings::writeIncomingValue(QStringLiteral("aiBatchCellCount"), 3);
    AiProviderSettings::writeIncomingValue(QStringLiteral("uiScale"), 1.25);

    EXPECT_EQ(creds->stored(QStringLiteral("deepSeekApiKey")), QStringLiteral("sk-pulled"));
    EXPECT_EQ(creds->stored(QStringLiteral("papagoClientSecret")), QStringLiteral("pp-secret"));
    EXPECT_FALSE(prefs->contains(QStringLiteral("deepSeekApiKey")));
    EXPECT_FALSE(prefs->contains(QStringLiteral("papagoClientSecret")));
    // Values that are not credentials keep their type: text, bool, int and double each come back
    // through the matching getter of the preferences.
    EXPECT_EQ(prefs->getString(QStringLiteral("deepSeekModel")), QStringLiteral("deepseek-reasoner"));
    EXPECT_EQ(prefs->getBool(QStringLiteral("secondaryEnabled")), true);
    EXPECT_EQ(prefs->getInt(QStringLiteral("aiBatchCellCount")), 3);
    EXPECT_EQ(prefs->getDouble(QStringLiteral("uiScale")), 1.25);

    settings->load();
    EXPECT_EQ(settings->deepSeekApiKey(), QStringLiteral("sk-pulled"));
    EXPECT_EQ(settings->papagoClientSecret(), QStringLiteral("pp-secret"));
    EXPECT_EQ(settings->deepSeekModel(), QStringLiteral("deepseek-reasoner"));
    EXPECT_TRUE(settings->secondaryEnabled());
    EXPECT_EQ(settings->aiBatchCellCount(), 3);
}

TEST_F(AiSettingsTest, ANewerSessionValueBeatsAStaleCopy) {
    prefs->setString(QStringLiteral("secondaryApiKey"), QStringLiteral("sk-stale"));
    creds->setReachable(false);
    // "sk-new" differs from "sk-stale", so the copy goes at once, although the store took nothing.
    // A copy in the preferences wins over the stored value when keys are read, so one left behind
    // could bring the stale key back.
    AiProviderSettings::writeIncomingValue(QStringLiteral("secondaryApiKey"), QStringLiteral("sk-new"));
    // The stale copy is no record of anything the user still wants.
    EXPECT_FALSE(prefs->contains(QStringLiteral("secondaryApiKey")));
    settings->load();
    EXPECT_EQ(settings->secondaryApiKey(), QStringLiteral("sk-new"));
    EXPECT_EQ(AiProviderSettings::credentialsKeptForSessionOnly(),
              QStringList{QStringLiteral("secondaryApiKey")});
}

TEST_F(AiSettingsTest, ACopyOfTheSameValueSurvivesUntilTheStoreTakesIt) {
    prefs->setString(QStringLiteral("deepSeekApiKey"), QStringLiteral("sk-same"));
    creds->setReachable(false);
    settings->load();
    // The same value again, with the store still down. Here the copy is the only record that
    // outlasts the session, so unlike a stale one it has to stay.
    settings->setDeepSeekApiKey(QStringLiteral("sk-same"));
    settings->load();
    EXPECT_EQ(prefs->getString(QStringLiteral("deepSeekApiKey")), QStringLiteral("sk-same"));
    EXPECT_EQ(settings->deepSeekApiKey(), QStringLiteral("sk-same"));

    creds->setReachable(true);
    // The value has not changed, but the call must still end with the key in the store and the
    // copy gone. A setter that returned early on equal values would break this.
    settings->setDeepSeekApiKey(QStringLiteral("sk-same"));
    EXPECT_FALSE(prefs->contains(QStringLiteral("deepSeekApiKey")));
    EXPECT_EQ(creds->stored(QStringLiteral("deepSeekApiKey")), QStringLiteral("sk-same"));
}

TEST_F(AiSettingsTest, TheFirstKeyNoKeyringTakesLeavesOneNoticeForTheUser) {
    L10nService::instance().ensureLoaded();
    // The notices belong to a shared instance, so any left by earlier tests are cleared before
    // counting.
    UserNotices::instance().resetForTest();
    settings->setDeepSeekApiKey(QStringLiteral("sk-kept"));
    EXPECT_TRUE(UserNotices::instance().takePending().isEmpty()) << "a key the keyring took says nothing";

    creds->setReachable(false);
    settings->setSecondaryApiKey(QStringLiteral("sk-session"));
    // A second refused key, yet the list below holds a single notice: only the first refusal is
    // announced.
    settings->setDeepSeekApiKey(QStringLiteral("sk-session-2"));
    EXPECT_EQ(UserNotices::instance().takePending(),
              QStringList{L10nService::instance().tr(QStringLiteral("svcNoticeKeySessionOnly"))});
}

// The load leaves the platform store alone: a keyring that answers only after start-up (unlocked
// late, its bus up late) still gives every key when it is first asked for.
TEST_F(AiSettingsTest, ACredentialIsReadWhenFirstAskedForNotAtTheLoad) {
    for (const QString& key : kCredentialKeys)
        creds->seed(key, secretFor(key));
    // The store is down for the whole load and up before the first getter, so a load that read the
    // keys itself would come away with nothing.
    creds->setReachable(false);
    settings->load();
    creds->setReachable(true);
    for (const QString& key : kCredentialKeys)
        EXPECT_EQ(valueOf(*settings, key), secretFor(key)) << key.toStdString();
    EXPECT_TRUE(settings->credentialsUnreadable().isEmpty());
    // The effective provider reads the keys it chooses by.
    settings->load();
    // No getter has run since this load, so effectiveApiKey() has to start the read itself.
    EXPECT_EQ(settings->effectiveApiKey(), secretFor(QStringLiteral("deepSeekApiKey")));
}

// A key changed before anything read it is the one kept: the late read never puts the stored
// value back over it, and a change to the value already stored is still no change.
TEST_F(AiSettingsTest, AKeyChangedBeforeItsFirstReadIsKept) {
    for (const QString& key : kCredentialKeys)
        creds->seed(key, QStringLiteral("older"));
    // Replaces "older" for this key, since the provider list is JSON and "[]" is a valid empty
    // one.
    creds->seed(QStringLiteral("aiExtraProviders"), QStringLiteral("[]"));
    settings->load();
    resetRecord();
    const QString providers = secretFor(QStringLiteral("aiExtraProviders"));
    settings->setDeepSeekApiKey(QStringLiteral("newer"));
    // Equal to the stored value, which nothing has read yet. The setter has to compare with the
    // store before it can tell that this is no change.
    settings->setSecondaryApiKey(QStringLiteral("older"));
    settings->setAiExtraProvidersJson(providers);
    // The two signals are for "older" to "newer" and for "[]" to the new provider list.
    EXPECT_EQ(spy->count(), 2); // the secondary key did not change
    EXPECT_EQ(settings->deepSeekApiKey(), QStringLiteral("newer"));
    EXPECT_EQ(settings->secondaryApiKey(), QStringLiteral("older"));
    EXPECT_EQ(settings->aiExtraProvidersJson(), providers);
    EXPECT_EQ(creds->stored(QStringLiteral("deepSeekApiKey")), QStringLiteral("newer"));
    EXPECT_EQ(creds->stored(QStringLiteral("aiExtraProviders")), providers);
}
