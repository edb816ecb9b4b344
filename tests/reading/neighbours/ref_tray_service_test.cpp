/*
 * Checks how tray cards are read, written, loaded and shared with a workspace database. Cards go
 * from the preference through load() into the tray; ensureTableAndReload then binds a database,
 * which either receives the tray's cards or, if it already has a copy, replaces them. Later
 * changes go to the preference and to the bound store, while lastSharedText remembers the text
 * last exchanged. The fixture renews the preferences but not the tray, and load() takes stored
 * cards only once per process, so the cases rely on each running in a process of its own.
 */
#include "support/fake_openers.h"
#include "models/app_database.h"
#include "platform/preferences.h"
#include "util/json_text.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "services/writing/ref_tray_service.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <QDateTime>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

using namespace zelvora;
using Json = nlohmann::ordered_json;

namespace {
// The same key names the preference and the entry in the workspace's list store.
const QString kKey = QStringLiteral("ref_tray_cards_v1");
// The first card has every key but textEn. The second leaves out fullSource, kind and the time,
// and mixes a number into its image paths, so loading it also exercises the defaults.
const QString kTwoCards = QStringLiteral(
    R"([{"text":"첫 구절","source":"책 1:2","fullSource":"책 1장 2절","kind":"collect","imagePaths":[],)"
    R"("at":"2024-03-05T14:07:09.000000"},{"text":"둘째","source":"s","imagePaths":["a.png",3],"textEn":"second"}])");

class RefTrayTest : public ::testing::Test {
  protected:
    void SetUp() override { Preferences::setInstance(std::make_unique<MemoryPreferences>()); }
    static Preferences& prefs() { return Preferences::instance(); }
    static RefTrayService& tray() { return RefTrayService::instance(); }
    static ListDbSyncService& store() { return ListDbSyncService::instance(); }
    // An empty result means the card was refused, as opposed to one read with defaults.
    static std::optional<RefCard> read(const QString& json) {
        return RefCard::fromJson(JsonText::parse(json));
    }
};
} // namespace

TEST_F(RefTrayTest, ReadsCardsWithTheirDefaults) {
    const auto bare = read(QStringLiteral(R"({"text":"only text"})"));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->source, QString());
    EXPECT_EQ(bare->fullSource, QString());
    EXPECT_EQ(bare->kind, QStringLiteral("collect"));
    EXPECT_TRUE(bare->imagePaths.isEmpty());
    // A card without a time gets the current one; five seconds leave room for a slow run.
    EXPECT_LE(qAbs(bare->at.secsTo(QDateTime::currentDateTime())), 5);

    // A time that is a string but no date does not refuse the card: it still ends up with a valid
    // time. The missing full source is taken from the source.
    const auto fallback = read(QStringLiteral(R"({"text":"t","source":"src","at":"yesterday"})"));
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->fullSource, QStringLiteral("src"));
    EXPECT_TRUE(fallback->at.isValid());
    // An empty full source that is present stays empty. Only a missing key falls back to the
    // source.
    const auto emptyFull = read(QStringLiteral(R"({"text":"t","source":"src","fullSource":""})"));
    ASSERT_TRUE(emptyFull);
    EXPECT_EQ(emptyFull->fullSource, QString());

    // One known key with a value of the wrong JSON type refuses the whole card. Note the time: an
    // unreadable string is accepted above, a number is not.
    for (const char* bad : {R"({"text":1})", R"({"source":[]})", R"({"fullSource":2})", R"({"kind":false})",
                            R"({"imagePaths":"a.png"})", R"({"at":20240305})"})
        EXPECT_FALSE(read(QString::fromUtf8(bad))) << bad;
}

TEST_F(RefTrayTest, WritesKeysInOrderAndTextEnOnlyWhenSet) {
    RefCard c;
    c.text = QStringLiteral("구절");
    c.source = QStringLiteral("s");
    c.fullSource = QStringLiteral("full");
    c.imagePaths = {QStringLiteral("p.png")};
    c.at = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9));
    // Compared as exact text, so key order and the six fraction digits of the time count. The
    // closing brace is left off so that the same base can be continued with textEn, which comes
    // last and only when it is set.
    const QString base = QStringLiteral(
        R"({"text":"구절","source":"s","fullSource":"full","kind":"collect","imagePaths":["p.png"],)"
        R"("at":"2024-03-05T14:07:09.000000")");
    EXPECT_EQ(JsonText::dump(c.toJson()), base + QStringLiteral("}"));
    c.textEn = QStringLiteral("verse");
    EXPECT_EQ(JsonText::dump(c.toJson()), base + QStringLiteral(R"(,"textEn":"verse"})"));
}

TEST_F(RefTrayTest, LoadTakesThePreferenceWhileNoWorkspaceIsBound) {
    prefs().setString(kKey, kTwoCards);
    QSignalSpy spy(&tray(), &RefTrayService::changed);
    tray().load();
    ASSERT_EQ(tray().cards().size(), 2);
    EXPECT_EQ(tray().cards()[0].fullSource, QStringLiteral("책 1장 2절"));
    EXPECT_EQ(tray().cards()[1].fullSource, QStringLiteral("s"));
    // A list item that is not a string is turned into text, so the number 3 becomes "3" instead of
    // refusing the card.
    EXPECT_EQ(tray().cards()[1].imagePaths, (QStringList{QStringLiteral("a.png"), QStringLiteral("3")}));
    EXPECT_EQ(tray().cards()[1].textEn, QStringLiteral("second"));
    EXPECT_EQ(spy.count(), 1);
    // Loading from the preference alone does not count as sharing: no workspace is bound yet.
    EXPECT_TRUE(tray().lastSharedText().isEmpty());

    // Only once per process.
    prefs().setString(kKey, QStringLiteral("[]"));
    // The preference now holds an empty list, but the second load ignores it and both cards stay.
    tray().load();
    EXPECT_EQ(tray().cards().size(), 2);
}

class RefTrayUnreadable : public RefTrayTest, public ::testing::WithParamInterface<const char*> {};

// Loading is all or nothing: unreadable stored text must not throw, must not signal and must not
// leave part of the list in the tray.
TEST_P(RefTrayUnreadable, LoadChangesNothing) {
    prefs().setString(kKey, QString::fromUtf8(GetParam()));
    QSignalSpy spy(&tray(), &RefTrayService::changed);
    EXPECT_NO_THROW(tray().load());
    EXPECT_TRUE(tray().cards().isEmpty());
    EXPECT_EQ(spy.count(), 0);
}

// Text that is no JSON, an object where a list is expected, and a list whose first card is fine
// but whose second is not. The last one shows that a single bad card rejects the good ones too.
INSTANTIATE_TEST_SUITE_P(Texts, RefTrayUnreadable,
                         ::testing::Values("not json", R"({"text":"x"})", R"([{"text":"ok"},{"text":5}])"));

TEST_F(RefTrayTest, AWorkspaceWithoutACopyReceivesTheCurrentCards) {
    prefs().setString(kKey, kTwoCards);
    tray().load();
    AppDatabase db(Database::openInMemory());
    // Binding the database is what triggers the exchange. It has no entry under the key yet, so
    // the tray's cards are written into it.
    store().ensureTableAndReload(db);

    const auto shared = store().get(kKey);
    ASSERT_TRUE(shared);
    EXPECT_EQ(*shared, tray().lastSharedText());
    const Json decoded = JsonText::parse(*shared);
    ASSERT_TRUE(decoded.is_array());
    EXPECT_EQ(decoded.size(), 2u);
    // Store, lastSharedText and preference must end up with the very same text, which lets later
    // copies be compared as plain strings.
    EXPECT_EQ(prefs().getString(kKey), shared);
    EXPECT_EQ(tray().cards().size(), 2);
}

TEST_F(RefTrayTest, AnEmptyTrayDoesNotSeedAWorkspace) {
    tray().load();
    AppDatabase db(Database::openInMemory());
    store().ensureTableAndReload(db);
    // A missing entry and an empty one mean different things: a missing one is filled from the
    // tray, while a stored "[]" empties the tray, as the next test shows. Hence an empty tray
    // writes no entry here.
    EXPECT_FALSE(store().get(kKey));
}

TEST_F(RefTrayTest, TheWorkspaceCopyWinsEvenWhenEmpty) {
    prefs().setString(kKey, kTwoCards);
    tray().load();
    AppDatabase db(Database::openInMemory());
    // The table is made by hand so that the workspace already has its copy before the store first
    // reads it.
    db.sql().exec(QStringLiteral(
        "CREATE TABLE app_lists (k TEXT NOT NULL PRIMARY KEY, v TEXT NOT NULL, d TEXT NOT NULL DEFAULT '')"));
    db.sql().exec(QStringLiteral("INSERT INTO app_lists (k, v) VALUES (?, '[]')"), {kKey});

    QSignalSpy spy(&tray(), &RefTrayService::changed);
    store().ensureTableAndReload(db);
    // The two loaded cards give way to the workspace's empty list, and the preference follows, so
    // the old cards do not come back from there.
    EXPECT_TRUE(tray().cards().isEmpty());
    EXPECT_EQ(prefs().getString(kKey), QStringLiteral("[]"));
    EXPECT_EQ(tray().lastSharedText(), QStringLiteral("[]"));
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(RefTrayTest, AnUnreadableSharedCopyIsRememberedAndLeavesTheCards) {
    prefs().setString(kKey, kTwoCards);
    tray().load();
    AppDatabase db(Database::openInMemory());
    store().ensureTableAndReload(db);
    // Taken after binding, as the text to compare with once the unreadable copy has arrived.
    const QString seeded = *prefs().getString(kKey);

    QSignalSpy spy(&tray(), &RefTrayService::changed);
    // Valid JSON, but imagePaths is a string instead of a list, so the card and with it the whole
    // copy is refused.
    const QString bad = QStringLiteral(R"([{"text":"x","imagePaths":"one.png"}])");
    store().put(kKey, bad);
    EXPECT_EQ(tray().cards().size(), 2);
    // The refused text is still remembered as the last one shared, while cards and preference keep
    // their state and no signal is sent.
    EXPECT_EQ(tray().lastSharedText(), bad);
    EXPECT_EQ(prefs().getString(kKey), seeded);
    EXPECT_EQ(spy.count(), 0);

    // A later readable copy from another device replaces the cards.
    store().put(kKey, QStringLiteral(R"([{"text":"다른 기기"}])"));
    ASSERT_EQ(tray().cards().size(), 1);
    EXPECT_EQ(tray().cards()[0].text, QStringLiteral("다른 기기"));
    EXPECT_EQ(spy.count(), 1);
}

namespace {
RefCard trayCardOf(const char* text, const char* source = "", const char* full = "", const char* en = "") {
    RefCard c;
    c.text = QString::fromUtf8(text);
    c.source = QString::fromUtf8(source);
    c.fullSource = QString::fromUtf8(full);
    c.textEn = QString::fromUtf8(en);
    return c;
}

// Reads the saved preference back through fromJson. Cards that cannot be read are left out, so a
// size check on the result also shows whether each saved card is readable.
QList<RefCard> storedCards() {
    QList<RefCard> out;
    const Json list = JsonText::parse(Preferences::instance().getString(kKey).value_or(QString()));
    for (const Json& item : list)
        if (auto c = RefCard::fromJson(item)) out << *c;
    return out;
}
} // namespace

TEST_F(RefTrayTest, AddTrimsAppendsNotifiesAndSaves) {
    QList<RefCard> hooked;
    test::FakeRefCardListener listener([&](const RefCard& c) { hooked << c; });
    QSignalSpy spy(&tray(), &RefTrayService::changed);

    // Each field tests one rule of add(): the text is trimmed, the blank full source falls back to
    // the trimmed source, and the English text is dropped because it equals the main text once
    // trimmed. The kind and image path set below are not taken over: add() makes a plain "collect"
    // card.
    RefCard first = trayCardOf("  빛의 구절 ", " 책 1:2 ", "  ", " 빛의 구절");
    first.kind = QStringLiteral("other");
    first.imagePaths = {QStringLiteral("a.png")};
    tray().add(first);
    // Here the full source and the English text differ from the others, so both are kept, only
    // trimmed.
    tray().add(trayCardOf(" second ", "s", " full ", " English "));

    ASSERT_EQ(tray().cards().size(), 2);
    const RefCard& a = tray().cards()[0];
    EXPECT_EQ(a.text, QStringLiteral("빛의 구절"));
    EXPECT_EQ(a.source, QStringLiteral("책 1:2"));
    EXPECT_EQ(a.fullSource, QStringLiteral("책 1:2"));
    EXPECT_EQ(a.textEn, QString());
    EXPECT_EQ(a.kind, QStringLiteral("collect"));
    EXPECT_TRUE(a.imagePaths.isEmpty());
    EXPECT_LE(qAbs(a.at.secsTo(QDateTime::currentDateTime())), 5);
    const RefCard& b = tray().cards()[1];
    EXPECT_EQ(b.fullSource, QStringLiteral("full"));
    EXPECT_EQ(b.textEn, QStringLiteral("English"));

    EXPECT_EQ(spy.count(), 2);
    ASSERT_EQ(hooked.size(), 2);
    EXPECT_EQ(hooked[0].text, a.text);
    const QList<RefCard> saved = storedCards();
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved[1].text, QStringLiteral("second"));
    // Holds with no workspace bound as well: saving records the text in both places.
    EXPECT_EQ(tray().lastSharedText(), prefs().getString(kKey));

    // A blank text adds nothing at all.
    tray().add(trayCardOf(" \n ", "s"));
    EXPECT_EQ(tray().cards().size(), 2);
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(hooked.size(), 2);
}

TEST_F(RefTrayTest, AFailingHookStillNotifiesAndSaves) {
    // The listener is told while add() is running. Its exception must stay inside add(), or the
    // signal and the save would be lost along with it.
    test::FakeRefCardListener listener([](const RefCard&) { throw std::runtime_error("gem library down"); });
    QSignalSpy spy(&tray(), &RefTrayService::changed);
    EXPECT_NO_THROW(tray().add(trayCardOf("kept")));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(storedCards().size(), 1);
}

TEST_F(RefTrayTest, AddReachesTheBoundWorkspaceCopy) {
    tray().load();
    AppDatabase db(Database::openInMemory());
    // The tray is empty at this point, so binding writes no entry; the copy found below comes from
    // the add alone.
    store().ensureTableAndReload(db);
    tray().add(trayCardOf("shared"));
    const auto shared = store().get(kKey);
    ASSERT_TRUE(shared);
    EXPECT_TRUE(shared->contains(QStringLiteral("\"shared\"")));
    EXPECT_EQ(*shared, tray().lastSharedText());
}

TEST_F(RefTrayTest, RemoveAtIgnoresBadIndexesAndSavesTheRest) {
    for (const char* t : {"one", "two", "three"})
        tray().add(trayCardOf(t));
    QSignalSpy spy(&tray(), &RefTrayService::changed);
    // With three cards the valid indexes are 0 to 2, so 3 is the first one past the end. A bad
    // index changes nothing and sends no signal.
    for (int bad : {-1, 3, 100}) {
        tray().removeAt(bad);
        EXPECT_EQ(tray().cards().size(), 3) << bad;
    }
    EXPECT_EQ(spy.count(), 0);

    tray().removeAt(1);
    ASSERT_EQ(tray().cards().size(), 2);
    EXPECT_EQ(tray().cards()[0].text, QStringLiteral("one"));
    EXPECT_EQ(tray().cards()[1].text, QStringLiteral("three"));
    EXPECT_EQ(spy.count(), 1);
    const QList<RefCard> saved = storedCards();
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved[1].text, QStringLiteral("three"));

    // The remaining cards move up after each removal, so removing index 0 twice empties the tray.
    tray().removeAt(0);
    tray().removeAt(0);
    EXPECT_TRUE(tray().cards().isEmpty());
    // Removing the last card stores an empty list and does not delete the key.
    EXPECT_EQ(prefs().getString(kKey), QStringLiteral("[]"));
}
