/*
 * Checks how NetPolicy picks a mode from two stored preferences, and what that mode and the Wi-Fi
 * state then allow for the relay and for files. Both inputs are shared by the whole process, so
 * each test starts with an empty store and clears the Wi-Fi probe when it ends.
 */
#include "platform/preferences.h"
#include "services/sync/net_policy.h"

#include <gtest/gtest.h>
#include <optional>
#include <memory>

namespace zelvora::test {
namespace {

class NetPolicyTest : public ::testing::Test {
  protected:
    void SetUp() override { Preferences::setInstance(std::make_unique<MemoryPreferences>()); }
    void TearDown() override { NetPolicy::setWifiProbeForTests(nullptr); }
    // Fetched anew on each call, because a test may replace the store midway and a kept reference
    // would still name the old one.
    static Preferences& prefs() { return Preferences::instance(); }
};

// An empty optional means the key is never written, which is not the same as a stored false.
struct ModeCase {
    std::optional<QString> stored;
    std::optional<bool> relay;
    const char* expected;
};

TEST_F(NetPolicyTest, ModeFollowsTheStoredModeElseTheRelayFlag) {
    const ModeCase cases[] = {
        {std::nullopt, std::nullopt, "local"},                // fresh store
        {std::nullopt, true, "cell_all"},                     // only the old relay flag
        {std::nullopt, false, "local"},
        {QStringLiteral("wifi"), false, "wifi"},              // the mode wins over the flag
        {QStringLiteral("cell_text"), true, "cell_text"},
        {QStringLiteral("satellite"), true, "cell_all"},      // unknown text: the flag decides
        {QStringLiteral("satellite"), std::nullopt, "local"},
        {QStringLiteral("WIFI"), std::nullopt, "local"},      // modes are exact
    };
    for (const ModeCase& c : cases) {
        // Without a new store per case, keys would linger: "satellite" with no flag would still
        // see the true of the case before it and give "cell_all" instead of "local".
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        if (c.stored) prefs().setString(QStringLiteral("opt_sync_net"), *c.stored);
        if (c.relay) prefs().setBool(QStringLiteral("opt_cloud_relay"), *c.relay);
        EXPECT_EQ(NetPolicy::mode(), QString::fromLatin1(c.expected))
            << c.stored.value_or(QStringLiteral("-")).toStdString() << " relay=" << c.relay.value_or(false);
    }
}

// The flag is on so that the fallback shows: "cell_all" can only come from the flag, while "local"
// is also what an empty store gives.
TEST_F(NetPolicyTest, AModeOfTheWrongTypeReadsAsNoMode) {
    prefs().setInt(QStringLiteral("opt_sync_net"), 3);
    prefs().setBool(QStringLiteral("opt_cloud_relay"), true);
    EXPECT_EQ(NetPolicy::mode(), QStringLiteral("cell_all"));
}

TEST_F(NetPolicyTest, SetModeWritesTheRelayFlagWithIt) {
    NetPolicy::setMode(QStringLiteral("wifi"));
    EXPECT_EQ(prefs().getString(QStringLiteral("opt_sync_net")), QStringLiteral("wifi"));
    EXPECT_EQ(prefs().getBool(QStringLiteral("opt_cloud_relay")), true);

    NetPolicy::setMode(QStringLiteral("local"));
    EXPECT_EQ(prefs().getString(QStringLiteral("opt_sync_net")), QStringLiteral("local"));
    EXPECT_EQ(prefs().getBool(QStringLiteral("opt_cloud_relay")), false);

    // An unknown mode is not stored as it stands: the mode reads "local" afterwards and the flag
    // stays false.
    NetPolicy::setMode(QStringLiteral("everything"));
    EXPECT_EQ(prefs().getString(QStringLiteral("opt_sync_net")), QStringLiteral("local"));
    EXPECT_EQ(prefs().getBool(QStringLiteral("opt_cloud_relay")), false);
    EXPECT_EQ(NetPolicy::mode(), QStringLiteral("local"));
}

TEST_F(NetPolicyTest, RelayAndFilesFollowTheModeAndTheConnection) {
    struct Case {
        const char* mode;
        bool wifi;
        bool cloud;
        bool files;
    };
    // The two answers are separate. On Wi-Fi, "local" allows files but no cloud; off Wi-Fi,
    // "cell_text" allows the cloud but no files.
    const Case cases[] = {
        {"local", true, false, true},  {"local", false, false, false},  {"wifi", true, true, true},
        {"wifi", false, false, false}, {"cell_text", false, true, false}, {"cell_text", true, true, true},
        {"cell_all", false, true, true},
    };
    for (const Case& c : cases) {
        NetPolicy::setMode(QString::fromLatin1(c.mode));
        // The flag is captured by value, since the probe stays set until TearDown, when the table
        // of cases is gone.
        NetPolicy::setWifiProbeForTests([wifi = c.wifi] { return wifi; });
        EXPECT_EQ(NetPolicy::cloudAllowed(), c.cloud) << c.mode << " wifi=" << c.wifi;
        EXPECT_EQ(NetPolicy::filesAllowedOnCloud(), c.files) << c.mode << " wifi=" << c.wifi;
    }
}

// No probe is set here, so this is the platform's own answer. With the mode "wifi" that answer
// alone is enough to allow the cloud.
TEST_F(NetPolicyTest, TheDesktopIsAlwaysOnWifi) {
    EXPECT_TRUE(NetPolicy::isOnWifiConnection());
    NetPolicy::setMode(QStringLiteral("wifi"));
    EXPECT_TRUE(NetPolicy::cloudAllowed());
}

} // namespace
} // namespace zelvora::test
