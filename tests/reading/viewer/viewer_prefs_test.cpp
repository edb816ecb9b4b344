/*
 * Checks how the viewer preferences load, change, notify and save, using in-memory stores put in
 * place of the real one. The store has to be installed before the preferences are used, and the
 * tests count on finding them unloaded after that. Values flow from the store into memory once, on
 * load; from then on a set changes memory, notifies listeners and writes to the store, in that
 * order. Two special stores make repeated reads and failing writes visible.
 */
#include "platform/preferences.h"
#include "services/reading/viewer_prefs.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace zelvora::test {
namespace {

// Counts reads, so a second load that reads again shows.
class CountingPreferences : public MemoryPreferences {
  public:
    // Both overrides are const, hence the mutable counter. The value itself still comes from the
    // base class.
    std::optional<QVariant> raw(const QString& key) const override {
        ++reads;
        return MemoryPreferences::raw(key);
    }
    Type typeOf(const QString& key) const override {
        ++reads;
        return MemoryPreferences::typeOf(key);
    }
    mutable int reads = 0;
};

// Throws on a write while reads keep working, like a disk that is full.
class RefusingPreferences : public MemoryPreferences {
  public:
    void setRaw(const QString&, const QVariant&, Type) override { throw std::runtime_error("disk full"); }
};

class ViewerPrefsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto store = std::make_unique<CountingPreferences>();
        // The plain pointer is taken before ownership moves to Preferences. It is valid until
        // TearDown replaces the instance.
        counting = store.get();
        Preferences::setInstance(std::move(store));
    }
    void TearDown() override { Preferences::setInstance(nullptr); }
    Preferences& store() { return Preferences::instance(); }
    CountingPreferences* counting = nullptr;
};

TEST_F(ViewerPrefsTest, FreshInstallationReadsTheDefaults) {
    ViewerPrefs& p = ViewerPrefs::i();
    QSignalSpy spy(&p, &ViewerPrefs::changed);
    EXPECT_FALSE(p.isLoaded());
    p.load();
    EXPECT_TRUE(p.isLoaded());
    // Loading gives one notice even when nothing was stored.
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(p.bg(), QStringLiteral("default"));
    EXPECT_EQ(p.bgColor(), QColor(0xF4, 0xF9, 0xFA));
    EXPECT_EQ(p.font(), QStringLiteral("batang"));
    EXPECT_EQ(p.fontFamily(), QStringLiteral("NotoSerifKR"));
    EXPECT_TRUE(p.anim());
    EXPECT_EQ(p.flow(), QStringLiteral("scroll"));
    EXPECT_FALSE(p.paged());
    EXPECT_FALSE(p.isDark());
    EXPECT_TRUE(store().keys().isEmpty()) << "loading writes nothing";
}

TEST_F(ViewerPrefsTest, StoredValuesAndValuesOfAnotherType) {
    store().setString(ViewerPrefs::bgKey, QStringLiteral("kraft"));
    store().setInt(ViewerPrefs::fontKey, 3); // not a string: the default stays
    store().setBool(ViewerPrefs::animKey, false);
    store().setString(ViewerPrefs::flowKey, QStringLiteral("page"));
    ViewerPrefs& p = ViewerPrefs::i();
    p.load();
    EXPECT_EQ(p.bg(), QStringLiteral("kraft"));
    EXPECT_EQ(p.bgColor(), QColor(0xF3, 0xE7, 0xD3));
    EXPECT_EQ(p.font(), QStringLiteral("batang"));
    EXPECT_FALSE(p.anim());
    EXPECT_TRUE(p.paged());
}

// Unknown keys fall back instead of failing: "neon" gets the default colour, "comic" the family of
// batang, and "sideways" scrolls. Keys are case-sensitive, so "Dark" is neither the dark colour
// nor a dark background.
TEST_F(ViewerPrefsTest, BackgroundsFontsAndFlows) {
    ViewerPrefs& p = ViewerPrefs::i();
    struct Bg {
        const char* key;
        QColor color;
        bool dark;
    };
    const Bg bgs[] = {{"white", QColor(0xFF, 0xFF, 0xFF), false}, {"gray", QColor(0xEF, 0xEF, 0xEF), false},
                      {"dark", QColor(0x20, 0x21, 0x24), true},   {"black", QColor(0, 0, 0), true},
                      {"neon", QColor(0xF4, 0xF9, 0xFA), false},  {"Dark", QColor(0xF4, 0xF9, 0xFA), false}};
    for (const Bg& b : bgs) {
        // Only the named member is given; the other preferences keep their current values.
        p.set({.bg2 = QString::fromLatin1(b.key)});
        EXPECT_EQ(p.bgColor(), b.color) << b.key;
        EXPECT_EQ(p.isDark(), b.dark) << b.key;
    }
    const std::pair<const char*, const char*> fonts[] = {{"batang", "NotoSerifKR"},
                                                         {"dotum", "NotoSansKR"},
                                                         {"sans", "NotoSans"},
                                                         {"garamond", "EBGaramond"},
                                                         {"comic", "NotoSerifKR"}};
    for (const auto& [key, family] : fonts) {
        p.set({.font2 = QString::fromLatin1(key)});
        EXPECT_EQ(p.fontFamily(), QString::fromLatin1(family)) << key;
    }
    // The first element fixes the type of the list, and the bare braces after it convert to the
    // same pair.
    for (const auto& [flow, paged] : {std::pair{"page", true}, {"scroll", false}, {"sideways", false}}) {
        p.set({.flow2 = QString::fromLatin1(flow)});
        EXPECT_EQ(p.paged(), paged) << flow;
    }
    QStringList keys;
    for (const ViewerBackground& b : ViewerPrefs::backgrounds())
        keys << b.key;
    // Pins the order of the list as well as its content.
    EXPECT_EQ(keys, (QStringList{"default", "white", "ivory", "sepia", "kraft", "green", "blue", "gray",
                                 "dark", "black"}));
}

TEST_F(ViewerPrefsTest, SetNotifiesBeforeWritingAndWritesAllFour) {
    ViewerPrefs& p = ViewerPrefs::i();
    p.load();
    std::optional<QString> storedAtNotice;
    int notices = 0;
    // The preferences outlive the test; the connection must not outlive what it writes to.
    QObject listener;
    // The store is read inside the signal handler, so storedAtNotice holds what was stored at the
    // moment of the notice. An empty optional means that the key was not there yet.
    QObject::connect(&p, &ViewerPrefs::changed, &listener, [&] {
        ++notices;
        storedAtNotice = store().getString(ViewerPrefs::bgKey);
    });
    p.set({.bg2 = QStringLiteral("sepia")});
    EXPECT_EQ(notices, 1);
    EXPECT_FALSE(storedAtNotice) << "listeners repaint before the store is written";
    EXPECT_EQ(store().getString(ViewerPrefs::bgKey), QStringLiteral("sepia"));
    // Only the background was passed to set. The other three keys are written with the values held
    // in memory, here the defaults.
    EXPECT_EQ(store().getString(ViewerPrefs::fontKey), QStringLiteral("batang"));
    EXPECT_EQ(store().getBool(ViewerPrefs::animKey), true);
    EXPECT_EQ(store().getString(ViewerPrefs::flowKey), QStringLiteral("scroll"));

    // No argument: still a notice and a rewrite of every key with the values of the moment.
    store().remove(ViewerPrefs::flowKey);
    // Memory wins over the store: set does not read this value back but overwrites it with
    // "sepia".
    store().setString(ViewerPrefs::bgKey, QStringLiteral("someone else's"));
    p.set();
    EXPECT_EQ(notices, 2);
    EXPECT_EQ(store().getString(ViewerPrefs::flowKey), QStringLiteral("scroll"));
    EXPECT_EQ(store().getString(ViewerPrefs::bgKey), QStringLiteral("sepia"));
}

TEST_F(ViewerPrefsTest, SecondLoadNeverReadsAgainEvenDuringTheFirst) {
    ViewerPrefs& p = ViewerPrefs::i();
    int notices = 0;
    // The connection ends with the test: the prefs outlive it, and later tests notify them too.
    QObject scope;
    QObject::connect(&p, &ViewerPrefs::changed, &scope, [&] {
        ++notices;
        // The first load has to count as done before it notifies. Otherwise this call would load
        // and notify again, and the two would call each other without end.
        p.load(); // a second caller while the first is still at work
    });
    p.load();
    const int readsAfterFirst = counting->reads;
    EXPECT_GT(readsAfterFirst, 0);
    // Written behind the back of the loaded preferences, so bg() still gives "default" afterwards.
    store().setString(ViewerPrefs::bgKey, QStringLiteral("dark"));
    p.load();
    EXPECT_EQ(counting->reads, readsAfterFirst);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(p.bg(), QStringLiteral("default"));
}

// Does not use the fixture, since it needs another store, so it installs and removes that store
// itself.
TEST(ViewerPrefsStore, FailedWritesKeepTheValuesInMemory) {
    Preferences::setInstance(std::make_unique<RefusingPreferences>());
    ViewerPrefs& p = ViewerPrefs::i();
    QSignalSpy spy(&p, &ViewerPrefs::changed);
    // The exception from setRaw must end inside set. By then the new values are in memory and the
    // notice has gone out, so the viewer can go on with them although nothing was saved.
    EXPECT_NO_THROW(p.set({.bg2 = QStringLiteral("black"), .anim2 = false}));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(p.bg(), QStringLiteral("black"));
    EXPECT_FALSE(p.anim());
    EXPECT_TRUE(p.isDark());
    Preferences::setInstance(nullptr);
}

} // namespace
} // namespace zelvora::test
