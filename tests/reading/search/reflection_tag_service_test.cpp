/*
 * Checks a store of topic tags, the items linked to them and the pairs between topics, all kept as
 * one JSON text under a single key in both the preferences and the synced list. Changes go out to
 * both copies, and loading rebuilds the store from the synced text or, when that is empty, from
 * the preferences. The store is a shared instance, so the tests call load to bring it in line with
 * the stored text before they rely on what it holds. Other tests feed it damaged or oddly typed
 * text, and text put by another device.
 */
#include "search_fixture.h"

#include "util/json_text.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "services/records/reflection_tag_service.h"

#include <QSignalSpy>
#include <QDateTime>
#include <QTest>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <vector>

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;

class TagStore : public SearchFixture {
  protected:
    static ReflectionTagService& store() { return reflectTags(); }
    // A key that is absent and one that holds an empty text both read as empty here.
    static QString prefs() {
        return Preferences::instance().getString(QStringLiteral("reflect_tags_v1")).value_or(QString());
    }
    static QString synced() {
        return ListDbSyncService::instance().get(QStringLiteral("reflect_tags_v1")).value_or(QString());
    }
};

TEST_F(TagStore, ChangesReachBothCopiesAndLoadAgain) {
    store().load();
    const ReflectTag patience = store().add(QStringLiteral("  Patience "));
    QTest::qWait(1);
    const ReflectTag service = store().add(QStringLiteral("Service"));
    // The first id is given twice on purpose; after the reload below the item lists it once, with
    // the order kept.
    store().setTags(QStringLiteral("cell:b1|2"), {patience.id, service.id, patience.id});
    // Set as patience then service but looked up further down with the ids swapped, so the key
    // must not depend on their order.
    store().setPair(patience.id, service.id, std::nullopt, std::nullopt, true);

    const QString text = prefs();
    EXPECT_EQ(text, synced());
    // The ordered JSON type keeps members as they stand in the text, so the lists below check the
    // order written and not just the names.
    const Json root = JsonText::parse(text);
    std::vector<std::string> members;
    for (const auto& [k, v] : root.items())
        members.push_back(k);
    EXPECT_EQ(members, (std::vector<std::string>{"tags", "links", "pairs"}));
    std::vector<std::string> fields;
    for (const auto& [k, v] : root["tags"][0].items())
        fields.push_back(k);
    EXPECT_EQ(fields, (std::vector<std::string>{"id", "name", "c", "note", "doc", "at"}));
    EXPECT_EQ(root["tags"][0]["name"], "Patience");
    EXPECT_EQ(root["tags"][0]["c"], 0xFF55705F);
    EXPECT_EQ(root["tags"][1]["c"], 0xFF3F6E8C);

    // Rebuilt from the stored text alone.
    store().load();
    EXPECT_EQ(store().tagsOf(QStringLiteral("cell:b1|2")), (QStringList{patience.id, service.id}));
    ASSERT_NE(store().byId(service.id), nullptr);
    EXPECT_EQ(store().byId(service.id)->name, QStringLiteral("Service"));
    EXPECT_EQ(store().itemsOf(patience.id), QStringList{QStringLiteral("cell:b1|2")});
    EXPECT_TRUE(store().pairs().contains(ReflectionTagService::pairKey(service.id, patience.id)));
}

TEST_F(TagStore, ThePreferencesCopyServesWhenTheSyncedOneIsEmpty) {
    // Empties the synced copy first, so that what is loaded can only come from the preferences.
    ListDbSyncService::instance().put(QStringLiteral("reflect_tags_v1"), QString());
    Preferences::instance().setString(QStringLiteral("reflect_tags_v1"),
                                      QStringLiteral(R"({"tags":[{"id":"t1","name":"Unity"}],"links":{"w:9":["t1"]}})"));
    store().load();
    ASSERT_EQ(store().tags().size(), 1);
    EXPECT_EQ(store().tagsOf(QStringLiteral("w:9")), QStringList{QStringLiteral("t1")});

    // A filled synced copy wins over the preferences.
    ListDbSyncService::instance().put(QStringLiteral("reflect_tags_v1"), QStringLiteral(R"({"tags":[]})"));
    store().load();
    EXPECT_TRUE(store().tags().isEmpty());
}

TEST_F(TagStore, DamagedTextLeavesTheStoreEmptyAndTheStoredCopyAsItWas) {
    // The text breaks off inside an object, so it cannot be parsed. Loading must neither throw nor
    // write an empty store over it.
    const QString broken = QStringLiteral("{\"tags\": [ {\"id\"");
    Preferences::instance().setString(QStringLiteral("reflect_tags_v1"), broken);
    store().load();
    EXPECT_TRUE(store().tags().isEmpty());
    EXPECT_TRUE(store().tagsOf(QStringLiteral("cell:b1|1")).isEmpty());
    EXPECT_EQ(prefs(), broken);
}

// In the tags the 7 is skipped, a null name becomes empty, a text colour gives the default, and
// 4283924575.9 loses its fraction. In the links a:1 is no list and a:2 is empty, so both go, while
// the number 5 in a:3 becomes the id "5" although no tag has it. The pair x is no object and is
// dropped.
TEST_F(TagStore, WrongTypedMembersArePassedOverAndMissingFieldsTakeDefaults) {
    Preferences::instance().setString(
        QStringLiteral("reflect_tags_v1"),
        QStringLiteral(R"({"tags":[7,{"id":"t1","name":null,"c":"oops"},{"id":"t2","name":"B","c":4283924575.9}],)"
                       R"("links":{"a:1":"t1","a:2":[],"a:3":["t2",5]},"pairs":{"t1|t2":{"manual":true},"x":3}})"));
    // The tags carry no time of their own and take one during the load; the second taken off
    // leaves some slack in the comparison.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    store().load();
    ASSERT_EQ(store().tags().size(), 2);
    EXPECT_EQ(store().tags()[0].c, ReflectionTagService::kDefaultColour);
    EXPECT_TRUE(store().tags()[0].name.isEmpty());
    EXPECT_GE(store().tags()[0].at, before);
    EXPECT_EQ(store().tags()[1].c, 4283924575LL);
    EXPECT_EQ(store().links().keys(), QStringList{QStringLiteral("a:3")});
    EXPECT_EQ(store().tagsOf(QStringLiteral("a:3")), (QStringList{QStringLiteral("t2"), QStringLiteral("5")}));
    EXPECT_EQ(store().pairs().keys(), QStringList{QStringLiteral("t1|t2")});
}

// The counts chips show, kept between changes: each change of the links, in memory or from another
// device, gives the count of the items listed.
TEST_F(TagStore, CountsFollowEveryChangeOfTheLinks) {
    store().load();
    const QString a = store().add(QStringLiteral("A")).id;
    QTest::qWait(1);
    const QString b = store().add(QStringLiteral("B")).id;
    // Compares the quick count with the length of the full list for each id. The id t-other is
    // unknown until the synced text arrives, so until then it also checks that an unknown id gives
    // 0 for both.
    const auto countsMatch = [&](const char* step) {
        for (const QString& id : {a, b, QStringLiteral("t-other")})
            EXPECT_EQ(store().countOf(id), store().itemsOf(id).size()) << step << " " << id.toStdString();
    };
    countsMatch("none");
    store().setTags(QStringLiteral("gem:1"), {a, b});
    countsMatch("first link");
    store().setTags(QStringLiteral("gem:2"), {a});
    store().setTags(QStringLiteral("gem:1"), {b});
    countsMatch("relinked");
    // Item gem:1 went from both topics to b alone, and gem:2 has a, so one item is left for a.
    EXPECT_EQ(store().countOf(a), 1);
    store().remove(a);
    countsMatch("topic removed");
    // Another device's text, with an id twice in one item's list.
    const QString shared = QStringLiteral(R"({"tags":[{"id":"t-other","name":"O"}],"links":{"w:1":["t-other","t-other"],"w:2":["t-other"]}})");
    ListDbSyncService::instance().put(QStringLiteral("reflect_tags_v1"), shared);
    QTRY_COMPARE_WITH_TIMEOUT(store().tags().size(), 1, 10000);
    countsMatch("synced");
    // Items are counted, not mentions: w:1 names the id twice and w:2 once, which makes 2 and not
    // 3.
    EXPECT_EQ(store().countOf(QStringLiteral("t-other")), 2);
}

TEST_F(TagStore, RemovingATopicPrunesItsLinksAndPairs) {
    store().load();
    const QString a = store().add(QStringLiteral("A")).id;
    QTest::qWait(1);
    const QString b = store().add(QStringLiteral("B")).id;
    store().setTags(QStringLiteral("gem:1"), {a});
    store().setTags(QStringLiteral("gem:2"), {a, b});
    store().setPair(a, b, QStringLiteral("note"));
    // A topic paired with itself under a note of blanks must leave no entry, as the next line
    // shows.
    store().setPair(b, b, QStringLiteral("   "));
    EXPECT_EQ(store().pairs().keys(), QStringList{ReflectionTagService::pairKey(a, b)});
    // Only gem:2 carries both topics; gem:1 has just the first.
    EXPECT_EQ(store().shared(a, b), 1);

    store().remove(a);
    // Item gem:1 had no other topic, so its whole entry goes rather than staying as an empty list.
    // Item gem:2 keeps b.
    EXPECT_EQ(store().links().keys(), QStringList{QStringLiteral("gem:2")});
    EXPECT_EQ(store().tagsOf(QStringLiteral("gem:2")), QStringList{b});
    EXPECT_TRUE(store().pairs().isEmpty());
    EXPECT_FALSE(JsonText::parse(synced())["links"].contains("gem:1"));

    // Setting an empty list removes the item's entry.
    store().setTags(QStringLiteral("gem:2"), {});
    EXPECT_TRUE(store().links().isEmpty());
}

TEST_F(TagStore, TheTenthTopicTakesTheSecondColour) {
    store().load();
    // Nine topics come first, so the next has index 9. It takes the colour seen at index 1 in the
    // first test, which fits a cycle of eight: 9 % 8 = 1.
    for (int i = 0; i < 9; ++i)
        store().add(QStringLiteral("t%1").arg(i));
    EXPECT_EQ(store().add(QStringLiteral(" tenth ")).c, 0xFF3F6E8C);
    EXPECT_EQ(store().tags().last().name, QStringLiteral("tenth"));
    EXPECT_EQ(ReflectionTagService::pairKey(QStringLiteral("t2"), QStringLiteral("t1")), QStringLiteral("t1|t2"));
}

TEST_F(TagStore, AnotherDevicesTextIsAppliedAndOurOwnIsNot) {
    store().load();
    store().add(QStringLiteral("Mine"));
    // Attached after the add, so the signal of that change is not counted.
    QSignalSpy spy(&store(), &ReflectionTagService::changed);
    // Puts back the very text the store wrote. It must be recognised as its own, or each save
    // could come round as a change.
    ListDbSyncService::instance().put(QStringLiteral("reflect_tags_v1"), synced());
    EXPECT_EQ(spy.count(), 0);
    ListDbSyncService::instance().put(QStringLiteral("reflect_tags_v1"),
                                      QStringLiteral(R"({"tags":[{"id":"t9","name":"Theirs"}]})"));
    // The foreign text is applied by the time put returns, without a load, and it replaces the
    // store's content instead of merging with it.
    EXPECT_EQ(spy.count(), 1);
    ASSERT_EQ(store().tags().size(), 1);
    EXPECT_EQ(store().tags()[0].name, QStringLiteral("Theirs"));
}

} // namespace
} // namespace zelvora::test
