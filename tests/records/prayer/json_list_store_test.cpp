/*
 * Pins down how a JsonListStore keeps one list of JSON objects in two places, a shared synced
 * table and the local preferences. Loading prefers the synced copy and falls back to the
 * preferences, while saving writes both and emits changed. Stores with the same key follow each
 * other through the shared table, so several cases change that table behind a living store. The
 * fixture supplies an in-memory database and preferences whose reads and writes can be made to
 * fail.
 */
#include "prayer_fixture.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <set>
#include <QDateTime>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

using namespace zelvora;
using namespace zelvora::test;

namespace {

// The same key names the entry in both places, so a test can give each place its own text and see
// which one wins.
const QString kListKey = QStringLiteral("test_list_v1");

class JsonListStoreTest : public ListStoreFixture {
  protected:
    // Empty when the table has no value for the key, which is a different case from a stored empty
    // text or "[]".
    std::optional<QString> synced() { return shared().get(kListKey); }
    void putShared(const char* text) { shared().put(kListKey, QString::fromUtf8(text)); }
    void putPrefs(const char* text) { _prefs->setString(kListKey, QString::fromUtf8(text)); }
};

} // namespace

TEST_F(JsonListStoreTest, LoadTakesTheSyncedCopyOverThePreferences) {
    putPrefs(R"([{"id":"p"}])");
    putShared(R"([{"id":"s1","n":1},{"id":"s2"}])");
    JsonListStore store(kListKey);
    // The spy is attached before the load, as a load is itself expected to emit changed once.
    QSignalSpy spy(&store, &JsonListStore::changed);
    store.load();
    EXPECT_EQ(asArray(store.items()), parse(R"([{"id":"s1","n":1},{"id":"s2"}])"));
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(JsonListStoreTest, WhichStoredTextLoadDecodesAndFromWhere) {
    struct Case {
        const char* synced;  // nullptr: the synced store has no value
        const char* prefs;   // nullptr: no preference
        const char* want;
    };
    const Case cases[] = {
        {"", R"([{"id":"p"}])", R"([{"id":"p"}])"},            // empty synced text falls back
        {nullptr, R"([{"id":"p"}])", R"([{"id":"p"}])"},        // no synced value falls back
        {"[]", R"([{"id":"p"}])", "[]"},                       // "[]" is a value of its own
        {R"({"id":"x"})", nullptr, "[]"},                      // an object, not a list
        {"not json at all", nullptr, "[]"},
        {R"([1,{"id":"a","v":[1,2]},"x",null])", nullptr, R"([{"id":"a","v":[1,2]}])"},
        {nullptr, nullptr, "[]"},
        {nullptr, "[oops", "[]"},
    };
    for (const Case& c : cases) {
        // Both sources are emptied for each case: the preference is removed and the shared table
        // moves to a new database. A value left over from the previous case could otherwise decide
        // the result.
        _prefs->remove(kListKey);
        _listDb = std::make_unique<AppDatabase>(Database::openInMemory());
        shared().ensureTableAndReload(*_listDb);
        // A null pointer writes nothing, whereas "" writes an empty text. Both fall back to the
        // preferences, but they get there from different stored states.
        if (c.synced) putShared(c.synced);
        if (c.prefs) putPrefs(c.prefs);
        JsonListStore store(kListKey);
        store.load();
        // Entries that are not objects are dropped one by one, so
        // [1,{"id":"a","v":[1,2]},"x",null] keeps its single object. Text that is no list at all
        // gives an empty list.
        EXPECT_EQ(asArray(store.items()), parse(c.want))
            << "synced=" << (c.synced ? c.synced : "none") << " prefs=" << (c.prefs ? c.prefs : "none");
    }
}

TEST_F(JsonListStoreTest, ADamagedSyncedCopyDoesNotHideTheLocalOne) {
    putPrefs(R"([{"id":"keep","text":"mine"}])");
    putShared("{broken");
    JsonListStore store(kListKey);
    store.load();
    EXPECT_EQ(asArray(store.items()), parse(R"([{"id":"keep","text":"mine"}])"));

    Json added{{"id", "new"}};
    // The save after the fallback writes the recovered list plus the new entry to both places,
    // which also replaces the damaged synced text.
    store.upsert(added);
    const Json want = parse(R"([{"id":"keep","text":"mine"},{"id":"new"}])");
    EXPECT_EQ(parse(*synced()), want);
    EXPECT_EQ(parse(*prefsText(kListKey)), want);
}

TEST_F(JsonListStoreTest, UnreadablePreferencesCountAsNoValue) {
    // A preferences read that fails must not stop the load: the list is empty at first, and a
    // later load still takes the synced copy.
    _prefs->failReads = true;
    JsonListStore store(kListKey);
    store.load();
    EXPECT_TRUE(store.items().empty());
    putShared(R"([{"id":"a"}])");
    store.load();
    EXPECT_EQ(asArray(store.items()), parse(R"([{"id":"a"}])"));
}

TEST_F(JsonListStoreTest, UpsertWithoutIdGivesTheCallersObjectAFreshId) {
    JsonListStore store(kListKey);
    store.load();
    Json noId{{"who", "mother"}};
    Json nullId{{"id", nullptr}, {"who", "father"}};
    // upsert takes a changeable object and writes the new id into it, so the caller can go on
    // using that id. An id of null is treated like no id.
    store.upsert(noId);
    store.upsert(nullId);
    // An "i" followed by at least sixteen digits.
    static const QRegularExpression form(QStringLiteral("^i[0-9]{16,}$"));
    ASSERT_TRUE(noId["id"].is_string());
    ASSERT_TRUE(nullId["id"].is_string());
    EXPECT_TRUE(form.match(JsonText::of(noId["id"])).hasMatch()) << noId.dump();
    EXPECT_TRUE(form.match(JsonText::of(nullId["id"])).hasMatch()) << nullId.dump();
    // The two ids are made right after each other and must still differ.
    EXPECT_NE(noId["id"], nullId["id"]);
    ASSERT_EQ(store.items().size(), 2u);
    EXPECT_EQ(store.items()[0], noId);
    EXPECT_EQ(store.items()[1], nullId);
}

TEST_F(JsonListStoreTest, UpsertReplacesInPlaceAndAppendsNewIds) {
    putShared(R"([{"id":"a","v":1},{"id":"b","v":2},{"id":"c","v":3}])");
    JsonListStore store(kListKey);
    store.load();
    QSignalSpy spy(&store, &JsonListStore::changed);
    // An entry with a known id is replaced whole at its old position, so "b" stays second with v
    // 20. The unknown id "d" goes to the end.
    Json b{{"id", "b"}, {"v", 20}};
    store.upsert(b);
    Json d{{"id", "d"}, {"v", 4}};
    store.upsert(d);
    const Json want = parse(R"([{"id":"a","v":1},{"id":"b","v":20},{"id":"c","v":3},{"id":"d","v":4}])");
    EXPECT_EQ(asArray(store.items()), want);
    // Both copies carry the whole list, keys in insertion order.
    EXPECT_EQ(*synced(), QStringLiteral(R"([{"id":"a","v":1},{"id":"b","v":20},{"id":"c","v":3},{"id":"d","v":4}])"));
    EXPECT_EQ(prefsText(kListKey), synced());
    // One signal for each upsert. The store's own write, coming back through the shared table,
    // must not add another.
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(JsonListStoreTest, RemoveTakesEveryEntryWithThatTextIdAndAlwaysSaves) {
    putShared(R"([{"id":"a"},{"id":"b"},{"id":"a","dup":true},{"id":5}])");
    JsonListStore store(kListKey);
    store.load();
    // Takes out both entries with id "a", the duplicate included, not just the first match.
    store.remove(QStringLiteral("a"));
    EXPECT_EQ(asArray(store.items()), parse(R"([{"id":"b"},{"id":5}])"));
    store.remove(QStringLiteral("5"));  // a number id never matches a text
    EXPECT_EQ(asArray(store.items()), parse(R"([{"id":"b"},{"id":5}])"));

    // Nothing to remove: both copies are written and listeners hear of it all the same.
    shared().put(kListKey, QStringLiteral("stale"));
    _prefs->setString(kListKey, QStringLiteral("stale"));
    // Attached after the two stale writes, so the single signal counted is the one from remove.
    QSignalSpy spy(&store, &JsonListStore::changed);
    store.remove(QStringLiteral("nobody"));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(*synced(), QStringLiteral(R"([{"id":"b"},{"id":5}])"));
    EXPECT_EQ(prefsText(kListKey), synced());
}

TEST_F(JsonListStoreTest, AnEmptyListIsStoredAsBrackets) {
    putShared(R"([{"id":"a"}])");
    JsonListStore store(kListKey);
    store.load();
    store.remove(QStringLiteral("a"));
    // The brackets matter: a stored empty text would make the next load fall back to the
    // preferences, whereas "[]" counts as a list that is really empty.
    EXPECT_EQ(*synced(), QStringLiteral("[]"));
    EXPECT_EQ(prefsText(kListKey), QStringLiteral("[]"));
}

TEST_F(JsonListStoreTest, SavedListComesBackInAFreshStore) {
    {
        JsonListStore store(kListKey);
        store.load();
        // The nested keys stand as z before a, so a store that sorted keys would give a different
        // text.
        Json e{{"id", "x"}, {"text", "기도"}, {"nested", {{"z", 1}, {"a", 2}}}};
        store.upsert(e);
    }
    JsonListStore again(kListKey);
    again.load();
    EXPECT_EQ(asArray(again.items()), parse(R"([{"id":"x","text":"기도","nested":{"z":1,"a":2}}])"));
    // Without the synced store, the preferences copy carries the same list.
    _prefs->failReads = false;
    // A new database has no value for the key, so the next store must read its list from the
    // preferences.
    _listDb = std::make_unique<AppDatabase>(Database::openInMemory());
    shared().ensureTableAndReload(*_listDb);
    JsonListStore local(kListKey);
    local.load();
    // The store "again" keeps its list although the table beneath it is now empty, so it still
    // serves for comparison.
    EXPECT_EQ(asArray(local.items()), asArray(again.items()));
}

TEST_F(JsonListStoreTest, AFailedWriteToOneCopyDoesNotStopTheOther) {
    JsonListStore store(kListKey);
    store.load();
    // Set after the load, so that only the write to the preferences fails. The synced copy, the
    // signal and lastText must come out as in a normal save.
    _prefs->failWrites = true;
    QSignalSpy spy(&store, &JsonListStore::changed);
    Json e{{"id", "a"}};
    store.upsert(e);
    EXPECT_EQ(*synced(), QStringLiteral(R"([{"id":"a"}])"));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(store.lastText(), QStringLiteral(R"([{"id":"a"}])"));
}

TEST_F(JsonListStoreTest, AnotherWritersChangeReplacesTheListOwnWritesDoNot) {
    JsonListStore store(kListKey);
    store.load();
    // A second store with the same key stands for another writer. It must take over the first
    // store's save without a load of its own.
    JsonListStore other(kListKey);
    other.load();
    QSignalSpy spy(&store, &JsonListStore::changed);
    QSignalSpy otherSpy(&other, &JsonListStore::changed);

    Json e{{"id", "a"}};
    store.upsert(e);
    EXPECT_EQ(spy.count(), 1);  // its own save only, no reload on top
    EXPECT_EQ(otherSpy.count(), 1);
    EXPECT_EQ(asArray(other.items()), parse(R"([{"id":"a"}])"));

    // A count of the counter that brings the same text changes nothing.
    shared().put(QStringLiteral("some_other_key"), QStringLiteral("[]"));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(otherSpy.count(), 1);

    // This write comes from neither store, so the list is replaced and the count rises from 1 to
    // 2.
    putShared(R"([{"id":"remote"}])");
    EXPECT_EQ(asArray(store.items()), parse(R"([{"id":"remote"}])"));
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(JsonListStoreTest, ADamagedIncomingCopyKeepsTheListUntilTheNextSave) {
    putShared(R"([{"id":"a"},{"id":"b"}])");
    JsonListStore store(kListKey);
    store.load();
    QSignalSpy spy(&store, &JsonListStore::changed);
    // Valid JSON but not a list. While a list is already held, such a text is ignored without a
    // signal; only a load would turn to the preferences.
    putShared(R"({"not":"a list"})");
    EXPECT_EQ(asArray(store.items()), parse(R"([{"id":"a"},{"id":"b"}])"));
    EXPECT_EQ(spy.count(), 0);
    // The same damaged text is not looked at again; a save repairs the copy.
    shared().put(QStringLiteral("some_other_key"), QStringLiteral("x"));
    EXPECT_EQ(spy.count(), 0);
    // Saving writes the list still in memory over the damaged text.
    store.save();
    EXPECT_EQ(*synced(), QStringLiteral(R"([{"id":"a"},{"id":"b"}])"));
}

TEST_F(JsonListStoreTest, AWorkspaceSwitchTakesTheNewCopyOrKeepsTheList) {
    putShared(R"([{"id":"first"}])");
    JsonListStore store(kListKey);
    store.load();

    auto empty = std::make_unique<AppDatabase>(Database::openInMemory());
    // The new database has no entry for the key, which is not the same as an empty list: the store
    // keeps what it holds.
    shared().ensureTableAndReload(*empty);
    EXPECT_EQ(asArray(store.items()), parse(R"([{"id":"first"}])"));

    auto filled = std::make_unique<AppDatabase>(Database::openInMemory());
    // The table and its row are made by hand before the switch, so the list is already there when
    // the shared table reloads.
    filled->connection()->exec(QStringLiteral("CREATE TABLE app_lists (k TEXT NOT NULL PRIMARY KEY, "
                                              "v TEXT NOT NULL, d TEXT NOT NULL DEFAULT '')"));
    filled->connection()->exec(QStringLiteral("INSERT INTO app_lists (k, v) VALUES (?, ?)"),
                               {kListKey, QStringLiteral(R"([{"id":"second"}])")});
    shared().ensureTableAndReload(*filled);
    EXPECT_EQ(asArray(store.items()), parse(R"([{"id":"second"}])"));
    // The shared table now reads from this database, so the fixture takes it over and it outlives
    // this function.
    _listDb = std::move(filled);
}

TEST_F(JsonListStoreTest, EditedItemsAreWrittenBySave) {
    putShared(R"([{"id":"a","pin":true},{"id":"b"},{"id":"c"}])");
    JsonListStore store(kListKey);
    store.load();
    // items() gives access to the held list itself. Edits there reach neither copy until save is
    // called. An entry without "pin" counts as not pinned, so only "a" stays.
    std::erase_if(store.items(), [](const Json& e) { return !e.value("pin", false); });
    store.save();
    EXPECT_EQ(*synced(), QStringLiteral(R"([{"id":"a","pin":true}])"));
}

TEST(JsonListStoreIds, FreshIdsNeverRepeat) {
    std::set<QString> seen;
    // Ids are drawn in a tight loop, where the time alone could give the same value twice.
    for (int i = 0; i < 2000; ++i)
        EXPECT_TRUE(seen.insert(JsonListStore::newId()).second);
}

TEST_F(JsonListStoreTest, ALoadAfterALoadSeesEveryChangeOfTheStoredListOrOfTheListHeld) {
    // The list is read once, then changed in one way, then read again: the second read must give
    // what a first read of the store as it is now would give.
    struct Case {
        const char* change;
        std::function<void(JsonListStore&)> apply;
        const char* want;
    };
    // Changes the row directly in SQL, so the shared table does not hear of it. The row must exist
    // already, which the putShared call in the loop ensures.
    const auto writeRow = [this](const char* text) {
        // As a sync applies its changes: a row written in the database, not yet announced.
        _listDb->connection()->exec(QStringLiteral("UPDATE app_lists SET v = ? WHERE k = ?"), {QString::fromUtf8(text), kListKey});
    };
    // These are the ways a remembered earlier read could be out of date. Swapping "a" for "z"
    // keeps the length, so comparing lengths would miss it. Edits that were never saved are thrown
    // away by the second load.
    const Case cases[] = {
        {"a write in the database, unannounced", [&](JsonListStore&) { writeRow(R"([{"id":"b"}])"); }, R"([{"id":"b"}])"},
        {"the same length and other bytes", [&](JsonListStore&) { writeRow(R"([{"id":"z"}])"); }, R"([{"id":"z"}])"},
        {"an announced write", [&](JsonListStore&) { putShared(R"([{"id":"c"}])"); }, R"([{"id":"c"}])"},
        {"another store's save", [](JsonListStore&) {
             // Loads "a" first and then appends "d", so its save holds both entries.
             JsonListStore other(kListKey);
             other.load();
             other.items().push_back(Json{{"id", "d"}});
             other.save();
         }, R"([{"id":"a"},{"id":"d"}])"},
        {"an edit held but not saved", [](JsonListStore& s) { s.items().push_back(Json{{"id", "unsaved"}}); }, R"([{"id":"a"}])"},
        {"the entries held cleared, not saved", [](JsonListStore& s) { s.items().clear(); }, R"([{"id":"a"}])"},
        {"the synced copy damaged", [&](JsonListStore&) { writeRow("{broken"); }, R"([{"id":"local"}])"},
        {"the synced copy gone", [this](JsonListStore&) {
             _listDb->connection()->exec(QStringLiteral("DELETE FROM app_lists WHERE k = ?"), {kListKey});
         }, R"([{"id":"local"}])"},
    };
    for (const Case& c : cases) {
        // The two copies differ, so an expected "local" shows that the second load fell back to
        // the preferences.
        putPrefs(R"([{"id":"local"}])");
        putShared(R"([{"id":"a"}])");
        JsonListStore store(kListKey);
        store.load();
        // Read through the const side, as a reader that edits nothing does.
        ASSERT_EQ(asArray(std::as_const(store).items()), parse(R"([{"id":"a"}])")) << c.change;
        c.apply(store);
        // Attached after the change, because an announced write may emit changed by itself. Only
        // the signal of the second load is counted.
        QSignalSpy spy(&store, &JsonListStore::changed);
        store.load();
        EXPECT_EQ(asArray(std::as_const(store).items()), parse(c.want)) << c.change;
        EXPECT_EQ(spy.count(), 1) << c.change;
    }
}

TEST(JsonListStoreNames, EachNamedStoreHasItsKeyAndIsOneObject) {
    struct Case {
        JsonListStore& (*store)();
        const char* key;
    };
    // The keys are the names under which users' lists are stored, so renaming one would leave the
    // saved list unread.
    const Case cases[] = {
        {prayerIntents, "prayer_intents_v1"},       {myPrayers, "my_prayers_v1"},
        {meditationNotes, "meditation_notes_v1"},   {bookmarkLibrary, "bookmark_library_v1"},
        {gemLibrary, "gem_library_v1"},             {searchHistory, "search_history_v1"},
        {serviceActs, "reflect_service_v1"},        {studyMeets, "reflect_study_meets_v1"},
        {studyBooks, "reflect_study_books_v1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.store().key(), QString::fromLatin1(c.key));
        // Two calls must return the same object, or edits made through one would not be in the
        // other.
        EXPECT_EQ(&c.store(), &c.store());
    }
}

TEST(JsonListStoreDayKey, YearIsNotPaddedAndTheTimeIsIgnored) {
    EXPECT_EQ(ymd(QDateTime(QDate(2024, 3, 7), QTime(23, 59))), QStringLiteral("2024-03-07"));
    // The year is written as it is, 999, while month and day are padded to two digits.
    EXPECT_EQ(ymd(QDateTime(QDate(999, 1, 1), QTime(0, 0))), QStringLiteral("999-01-01"));
    EXPECT_EQ(ymd(QDate(2025, 12, 31)), QStringLiteral("2025-12-31"));
}
