/*
 * Checks the rules for stored searches without any user interface: counting repeats, merging
 * edited entries, trimming categories, sorting and deleting. Tests put entries directly into the
 * store or record searches, then read the same list back through items(). Positions matter, since
 * many checks address an entry by its index in stored order.
 */
#include "models/app_database.h"
#include "platform/preferences.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "services/records/json_list_store.h"
#include "services/reading/search_history.h"

#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace zelvora::test {
namespace {

using Json = JsonListStore::Json;

class SearchHistory : public ::testing::Test {
  protected:
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        // The synced copy wins over the preferences: an empty store of this test's own, so that
        // searches an earlier test left in a store it bound are not read as this test's.
        _db = std::make_unique<AppDatabase>(Database::openInMemory());
        listDbSyncService().ensureTableAndReload(*_db);
        searchHistory().load();
    }
    // Kept as a member so that the database bound in SetUp lives through the test body.
    std::unique_ptr<AppDatabase> _db;
    static const std::vector<Json>& items() { return searchHistory().items(); }
    // Uses at(), so an index past the end throws and fails the test instead of reading outside the
    // vector.
    static std::string id(size_t i) { return items().at(i)["id"].get<std::string>(); }
    static void put(Json entry) { searchHistory().upsert(entry); }
};

// An entry is identified by mode and trimmed query, as in "word|light". The language is not part
// of it: the English search raises the count to 2 and replaces the language, while the phrase
// search gets an entry of its own. The blank query records nothing, which leaves three.
TEST_F(SearchHistory, ARepeatedSearchCountsInPlace) {
    recordSearch(QStringLiteral(" light "), QStringLiteral("word"), QStringLiteral("ko"));
    ASSERT_FALSE(items().empty());
    const std::string first = items()[0]["first"];
    recordSearch(QStringLiteral("river"), QStringLiteral("word"), QStringLiteral("ko"));
    // Lets the clock move on, so the repeat gets a later time than the first search. Without the
    // pause both could carry the same stamp and the strict comparison below would fail.
    QTest::qWait(2);
    recordSearch(QStringLiteral("light"), QStringLiteral("word"), QStringLiteral("en"));
    recordSearch(QStringLiteral("light"), QStringLiteral("phrase"), QStringLiteral("ko"));
    recordSearch(QStringLiteral("   "), QStringLiteral("word"), QStringLiteral("ko"));
    ASSERT_EQ(items().size(), 3u);
    EXPECT_EQ(id(0), "word|light");
    EXPECT_EQ(items()[0]["count"], 2);
    EXPECT_EQ(items()[0]["first"], first);
    EXPECT_GT(items()[0]["at"].get<std::string>(), first);
    EXPECT_EQ(items()[0]["lang"], "en");
    EXPECT_EQ(id(2), "phrase|light");
}

TEST_F(SearchHistory, ARecordKeepsPinAndCategoryAndDropsOtherKeys) {
    put(Json{{"id", "word|light"}, {"q", "light"}, {"mode", "word"}, {"count", 7}, {"pin", true},
             {"cat", "rivers"}, {"extra", 1}});
    recordSearch(QStringLiteral("light"), QStringLiteral("word"), QStringLiteral("ko"));
    const Json& e = items()[0];
    EXPECT_EQ(e["pin"], true);
    EXPECT_EQ(e["cat"], "rivers");
    // The stored 7 is raised by one, so an entry that was not created by recordSearch keeps its
    // history.
    EXPECT_EQ(e["count"], 8);
    EXPECT_FALSE(e.contains("extra"));
}

TEST_F(SearchHistory, EditingAQueryOntoAnotherMergesThem) {
    put(Json{{"id", "word|a"}, {"q", "a"}, {"mode", "word"}, {"lang", "ko"}, {"at", "2026-01-02T00:00:00"},
             {"first", "2026-01-01T00:00:00"}, {"count", 2}, {"pin", false}});
    // An unrelated entry between the two that merge. The result takes the place of the edited
    // entry at index 0 and this one stays.
    put(Json{{"id", "word|x"}, {"q", "x"}, {"mode", "word"}});
    put(Json{{"id", "word|b"}, {"q", "b"}, {"mode", "word"}, {"lang", "en"}, {"at", "2026-03-01T00:00:00"},
             {"first", "2025-12-01T00:00:00"}, {"count", 3.9}, {"pin", true}, {"cat", "kept"}});
    // The first field sets a category, the second removes it and the third changes the query. Here
    // just the query changes, and trimming turns it into the id that already exists.
    updateSearchItem(QStringLiteral("word|a"), {std::nullopt, false, QStringLiteral(" b ")});
    ASSERT_EQ(items().size(), 2u);
    const Json& e = items()[0];
    EXPECT_EQ(e["id"], "word|b");
    // The fraction is cut before adding: 2 + 3 = 5, where 2 + 3.9 would give 5.9. The merge also
    // takes the later "at", the earlier "first", a pin from either side and the category of the
    // other entry, but the language of the edited one.
    EXPECT_EQ(e["count"], 5);
    EXPECT_EQ(e["at"], "2026-03-01T00:00:00");
    EXPECT_EQ(e["first"], "2025-12-01T00:00:00");
    EXPECT_EQ(e["pin"], true);
    EXPECT_EQ(e["cat"], "kept");
    EXPECT_EQ(e["lang"], "ko");
}

TEST_F(SearchHistory, CategoriesSortingAndDeletion) {
    put(Json{{"id", "word|a"}, {"q", "a"}, {"at", "2026-05-01"}, {"cat", " x "}});
    put(Json{{"id", "word|b"}, {"q", "b"}, {"at", "2025-01-01"}, {"pin", true}, {"cat", "x"}});
    put(Json{{"id", "word|c"}, {"q", "c"}, {"at", "2026-06-01"}, {"cat", "  "}});
    // " x " and "x" are one category after trimming, and a category of blanks counts as none.
    EXPECT_EQ(searchCategories(), QStringList{QStringLiteral("x")});
    const auto sorted = searchHistorySorted();
    // The pinned entry leads although it is the oldest; the others follow with the newest first,
    // June before May.
    EXPECT_EQ(sorted[0]["id"], "word|b");
    EXPECT_EQ(sorted[1]["id"], "word|c");
    // The new query trims to the entry's own, so it must not be merged with itself or moved.
    // Sorting returned a separate order, and items() still has this entry at index 2.
    updateSearchItem(QStringLiteral("word|c"), {QStringLiteral("new"), false, QStringLiteral(" c ")});
    EXPECT_EQ(items()[2]["cat"], "new");
    EXPECT_EQ(items()[2]["id"], "word|c");
    updateSearchItem(QStringLiteral("word|c"), {std::nullopt, true, std::nullopt});
    EXPECT_FALSE(items()[2].contains("cat"));
    deleteSearchItem(QStringLiteral("word|a"));
    ASSERT_EQ(items().size(), 2u);
    EXPECT_EQ(id(0), "word|b");
}

} // namespace
} // namespace zelvora::test
