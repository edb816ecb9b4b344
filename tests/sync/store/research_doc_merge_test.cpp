/*
 * Pins the exact text that the list and research document merges give for pairs of incoming and
 * local JSON. Results are compared as strings, so member order, array order and the form of
 * numbers are part of what is checked. Where a merge takes a flag, it tells whether the incoming
 * side is preferred; item maps take none and settle ties by the items' own text. The last test
 * covers the sameness checks and the canonical text that go with these merges.
 */
#include "services/sync/adapters/research_doc_merge.h"

#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

QString q(const char* s) {
    return QString::fromUtf8(s);
}

TEST(ListMergeKeys, MergedKeysAreItemMapsAndTheThreeIdLists) {
    // The bare prefix counts as an item map key. The match is case sensitive and tied to the start
    // of the key, so a prefix further in does not count.
    EXPECT_TRUE(isItemMapKey(q("syncmap:")));
    EXPECT_TRUE(isItemMapKey(q("syncmap:ix:uuid")));
    EXPECT_FALSE(isItemMapKey(q("Syncmap:x")));
    EXPECT_FALSE(isItemMapKey(q("x syncmap:")));
    for (const char* k : {"chronology_user_v1", "chronology_cats_v1", "research_tracks_user_v1"}) EXPECT_TRUE(isIdListKey(q(k)));
    for (const char* k : {"chronology_user_v2", "research_board_v1", ""}) EXPECT_FALSE(isIdListKey(q(k)));
}

TEST(ItemMapMerge, NewerItemsReplaceAndMissingOnesJoin) {
    struct Case {
        const char* incoming;
        const char* local;
        const char* merged;
    };
    // No preferred side is passed in, so both devices have to reach the same item from the times
    // and texts alone. In the first case "a" has time 5 on both sides and the local item stays
    // because its text with "lo" sorts after the one with "in". Text that is not a JSON object
    // counts as an empty map, which is why "[1]" against "{bad" gives "{}".
    const Case cases[] = {
        // Equal times keep the local item; a greater time replaces it, a tombstone too.
        {R"({"a":{"ts":5,"v":"in"},"b":{"ts":9,"del":true},"c":{"ts":1}})",
         R"({"a":{"ts":5,"v":"lo"},"b":{"ts":3,"v":"lo"}})",
         R"({"a":{"ts":5,"v":"lo"},"b":{"ts":9,"del":true},"c":{"ts":1}})"},
        // Times as numeric text; a non-object incoming item never replaces an object.
        {R"({"a":{"ts":"12"},"b":7})", R"({"a":{"ts":11.9},"b":{"ts":1}})", R"({"a":{"ts":"12"},"b":{"ts":1}})"},
        // A local non-object gives way in place.
        {R"({"a":{"ts":1}})", R"({"a":"junk","z":{}})", R"({"a":{"ts":1},"z":{}})"},
        {"not json", R"({"a":{"ts":1}})", R"({"a":{"ts":1}})"},
        {"[1]", "{bad", "{}"},
        // Equal times: the greater compact text stays, whichever side holds it.
        {R"({"a":{"ts":5,"v":"z"}})", R"({"a":{"ts":5,"v":"y"}})", R"({"a":{"ts":5,"v":"z"}})"},
        {R"({"a":{"ts":5,"v":"y"}})", R"({"a":{"ts":5,"v":"z"}})", R"({"a":{"ts":5,"v":"z"}})"},
    };
    for (const Case& c : cases) EXPECT_EQ(mergeItemMap(q(c.incoming), q(c.local)), q(c.merged)) << c.incoming;
}

TEST(IdListMerge, NameListsUniteAndEntryListsKeepTheLaterEdit) {
    struct Case {
        const char* key;
        const char* incoming;
        bool incomingWins;
        const char* local;
        const char* merged;
    };
    // Local entries keep their places and unseen incoming ones follow, even when the incoming side
    // wins. Repeated names collapse to one: ["A","A","B"] with ["B"] gives ["A","B"]. In entry
    // lists the greater _ts decides and the flag settles equal times. Ids compare as text, so id 1
    // with time "7" replaces id "1" with time 6. Entries with a missing or empty id, and items
    // that are not objects, are dropped because they cannot be matched.
    const Case cases[] = {
        {"chronology_cats_v1", R"(["B","C","C"])", false, R"(["A","B"])", R"(["A","B","C"])"},
        {"chronology_cats_v1", R"(["B"])", true, R"(["A","A","B"])", R"(["A","B"])"},
        {"research_tracks_user_v1", R"(["x"])", true, R"([])", R"(["x"])"},
        {"chronology_user_v1", R"([{"id":"1","_ts":5,"v":"in"},{"id":"2","_ts":1},{"v":"no id"},3])", false,
         R"([{"id":"1","_ts":5,"v":"lo"},{"id":"3","_ts":2},{"id":"","_ts":9}])",
         R"([{"id":"1","_ts":5,"v":"lo"},{"id":"3","_ts":2},{"id":"2","_ts":1}])"},
        {"chronology_user_v1", R"([{"id":"1","_ts":5,"v":"in"}])", true, R"([{"id":"1","_ts":5,"v":"lo"}])",
         R"([{"id":"1","_ts":5,"v":"in"}])"},
        {"chronology_user_v1", R"([{"id":1,"_ts":"7"}])", false, R"([{"id":"1","_ts":6}])", R"([{"id":1,"_ts":"7"}])"},
        // Neither decodes: the winner's text unchanged; one decodes: that one re-encoded.
        {"chronology_cats_v1", "in?", true, "lo?", "in?"},
        {"chronology_cats_v1", "in?", false, "lo?", "lo?"},
        {"chronology_cats_v1", "[ \"a\" ]", false, "{}", R"(["a"])"},
        {"chronology_cats_v1", "nope", true, "[ 1 ]", "[1]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mergeIdList(q(c.key), q(c.incoming), c.incomingWins, q(c.local)), q(c.merged)) << c.key << " " << c.incoming;
}

TEST(ResearchDocMerge, EventsMergeByIdWithThePreferredSideFirst) {
    // Both documents hold B with different values, so the result shows which side supplied it. The
    // preferred side's events come first in their own order, then the other side's unseen ids: B,
    // C, A when incoming is preferred, A, B, C when local is. Top-level members follow the same
    // pattern, and whichever of events, stories, personTags and placeMaps neither side has is
    // added empty at the end.
    const QString local = q(R"({"title":"L","events":[{"id":"A"},{"id":"B","v":1}],"x":1})");
    const QString incoming = q(R"({"events":[{"id":"B","v":2},{"id":"C"}],"y":2})");
    EXPECT_EQ(mergeResearchDoc(incoming, true, local),
              q(R"({"events":[{"id":"B","v":2},{"id":"C"},{"id":"A"}],"y":2,"title":"L","x":1,"stories":[],"personTags":{},"placeMaps":{}})"));
    EXPECT_EQ(mergeResearchDoc(incoming, false, local),
              q(R"({"title":"L","events":[{"id":"A"},{"id":"B","v":1},{"id":"C"}],"x":1,"y":2,"stories":[],"personTags":{},"placeMaps":{}})"));
}

TEST(ResearchDocMerge, ACardWithALaterChangeTimeWinsWhicheverSideIsPreferred) {
    // The greater card time decides per card: B at 9 incoming beats 3 local, while A at 7 local
    // beats 5. The winner takes the card's place in the preferred order, and cardTimes keeps the
    // greater time. When one side has no cardTimes the times are ignored and left out of the
    // result, so S at 9 does not win. A removal at 10 takes out card A together with its times 9
    // and 8.
    struct Case {
        const char* label;
        const char* incoming;
        const char* local;
        const char* merged;
    };
    // The local document is preferred throughout.
    const Case cases[] = {
        {"each side's later card", R"({"events":[{"id":"A","v":"in"},{"id":"B","v":"in"}],"cardTimes":{"A":5,"B":9}})",
         R"({"events":[{"id":"A","v":"lo"},{"id":"B","v":"lo"}],"cardTimes":{"A":7,"B":3}})",
         R"({"events":[{"id":"A","v":"lo"},{"id":"B","v":"in"}],"cardTimes":{"A":7,"B":9},"stories":[],"personTags":{},"placeMaps":{}})"},
        {"equal times keep the preferred card", R"({"events":[{"id":"A","v":"in"}],"cardTimes":{"A":"5"}})",
         R"({"events":[{"id":"A","v":"lo"}],"cardTimes":{"A":5}})",
         R"({"events":[{"id":"A","v":"lo"}],"cardTimes":{"A":5},"stories":[],"personTags":{},"placeMaps":{}})"},
        {"a side without times merges as before", R"({"stories":[{"id":"S","v":"in"}],"cardTimes":{"S":9}})",
         R"({"stories":[{"id":"S","v":"lo"}]})",
         R"({"stories":[{"id":"S","v":"lo"}],"events":[],"personTags":{},"placeMaps":{}})"},
        {"removed cards and their times go", R"({"events":[{"id":"A"},{"id":"C"}],"cardTimes":{"A":9,"C":4},"removed":{"A":10}})",
         R"({"events":[{"id":"A"}],"cardTimes":{"A":8}})",
         R"({"events":[{"id":"C"}],"cardTimes":{"C":4},"removed":{"A":10},"stories":[],"personTags":{},"placeMaps":{}})"},
    };
    // The flag is false in each case, so an incoming card that replaces a local one can owe it to
    // its time alone.
    for (const Case& c : cases)
        EXPECT_EQ(mergeResearchDoc(q(c.incoming), false, q(c.local)), q(c.merged)) << c.label;
}

TEST(ResearchDocMerge, RemovalsWinOverEditsAndKeepTheLaterTime) {
    // A was edited locally and removed on the other side, and the removal wins. S is marked
    // removed on both sides, so the later time 9 replaces 5 and the incoming story S goes. The
    // time "100" comes out as a number. Objects with an empty or missing id stay, unlike in the id
    // lists, while the bare 2 is dropped.
    const QString local = q(R"({"events":[{"id":"A","v":"edited"},{"id":"K"}],"removed":{"S":5}})");
    const QString incoming = q(R"({"events":[],"stories":[{"id":"S"},{"id":""},{"t":1},2],"removed":{"A":"100","S":9}})");
    EXPECT_EQ(mergeResearchDoc(incoming, false, local),
              q(R"({"events":[{"id":"K"}],"removed":{"S":9,"A":100},"stories":[{"id":""},{"t":1}],"personTags":{},"placeMaps":{}})"));
}

TEST(ResearchDocMerge, BuiltInEventsGiveWayToUserTwinsOnly) {
    // seed_1 goes because u1 has the same track, year and title, with year 33 matching "33" as
    // text. u1 and u2 are just as alike, yet both stay since neither is built in. The two events
    // without an id are not folded together, and seed_2 stays because it has no twin.
    const QString local = q(R"({"events":[{"id":"seed_1","track":"t","year":33,"title":"Cross"},{"id":"seed_2","track":"t","year":1,"title":"Lone"}]})");
    const QString incoming =
        q(R"({"events":[{"id":"u1","track":"t","year":"33","title":"Cross"},{"id":"u2","track":"t","year":"33","title":"Cross"},{"track":"n"},{"track":"n"}]})");
    EXPECT_EQ(mergeResearchDoc(incoming, false, local),
              q(R"({"events":[{"id":"seed_2","track":"t","year":1,"title":"Lone"},{"id":"u1","track":"t","year":"33","title":"Cross"},{"id":"u2","track":"t","year":"33","title":"Cross"},{"track":"n"},{"track":"n"}],"stories":[],"personTags":{},"placeMaps":{}})"));
}

TEST(ResearchDocMerge, TagMapsMergeByNameAndSeedVersionsKeepTheGreater) {
    // Tag maps are laid out the other way round from events: the side that is not preferred goes
    // first, then the preferred side overwrites values in place and adds its own names. With
    // incoming preferred that gives P1, P2, P3; with local preferred it gives P2, P3, P1. The
    // greater seed version wins under either flag.
    const QString local = q(R"({"personTags":{"P1":["a"],"P2":["lo"]},"seedVersion":2})");
    const QString incoming = q(R"({"personTags":{"P2":["in"],"P3":[]},"placeMaps":{"X":"m"},"seedVersion":"3"})");
    EXPECT_EQ(mergeResearchDoc(incoming, true, local),
              q(R"({"personTags":{"P1":["a"],"P2":["in"],"P3":[]},"placeMaps":{"X":"m"},"seedVersion":3,"events":[],"stories":[]})"));
    EXPECT_EQ(mergeResearchDoc(incoming, false, local),
              q(R"({"personTags":{"P2":["lo"],"P3":[],"P1":["a"]},"seedVersion":3,"placeMaps":{"X":"m"},"events":[],"stories":[]})"));
    // Neither value gives a seed version above zero, so the member is left out instead of being
    // written as 0.
    EXPECT_EQ(mergeResearchDoc(q(R"({"seedVersion":0})"), true, q(R"({"seedVersion":"x"})")),
              q(R"({"events":[],"stories":[],"personTags":{},"placeMaps":{}})"));
}

TEST(ResearchDocMerge, UndecodableDocumentsFallBackToText) {
    EXPECT_EQ(mergeResearchDoc(q("in{"), true, q("lo{")), q("in{"));
    EXPECT_EQ(mergeResearchDoc(q("in{"), false, q("lo{")), q("lo{"));
    // With one readable object the result is that object in compact form, whichever side is
    // preferred. No real merge takes place, so the empty events, stories and maps are not added
    // here.
    EXPECT_EQ(mergeResearchDoc(q("[1]"), true, q(R"({ "a" : 1 })")), q(R"({"a":1})"));
    EXPECT_EQ(mergeResearchDoc(q(R"({ "b" : [ ] })"), false, q("")), q(R"({"b":[]})"));
}

TEST(ListSameness, EachKindComparesWhatItsMergeCaresAbout) {
    // Order of items does not count; items of the same time are the same only with the same text,
    // since the merge picks between them by that text.
    EXPECT_TRUE(sameItemMap(q(R"({"a":{"ts":1,"v":1},"b":{"ts":2}})"), q(R"({"b":{"ts":2},"a":{"ts":1,"v":1}})")));
    EXPECT_FALSE(sameItemMap(q(R"({"a":{"ts":1,"v":1}})"), q(R"({"a":{"ts":1,"v":2}})")));
    EXPECT_FALSE(sameItemMap(q(R"({"a":{"ts":1}})"), q(R"({"a":{"ts":2}})")));
    EXPECT_FALSE(sameItemMap(q(R"({"a":{"ts":1}})"), q(R"({"a":{"ts":1},"b":{"ts":1}})")));
    // An item that is not an object is not the same even as its identical twin.
    EXPECT_FALSE(sameItemMap(q(R"({"a":1})"), q(R"({"a":1})")));
    // Both texts are read as empty maps, so they count as the same.
    EXPECT_TRUE(sameItemMap(q("bad"), q("[]")));

    // Order is ignored but repeats are counted, so ["a","a"] differs from ["a"]. Unreadable text
    // equals itself and is not taken for an empty list.
    EXPECT_TRUE(sameIdList(q(R"(["a","b",{"id":1}])"), q(R"([{"id":1},"b","a"])")));
    EXPECT_FALSE(sameIdList(q(R"(["a","a"])"), q(R"(["a"])")));
    EXPECT_FALSE(sameIdList(q("x"), q("[]")));
    EXPECT_TRUE(sameIdList(q("x"), q("x")));

    // Member order is ignored at each depth, while array order counts.
    EXPECT_TRUE(rsSameResearchDoc(q(R"({"b":{"y":1,"x":[{"q":1,"p":2}]},"a":0})"), q(R"({"a":0,"b":{"x":[{"p":2,"q":1}],"y":1}})")));
    EXPECT_FALSE(rsSameResearchDoc(q(R"({"a":[1,2]})"), q(R"({"a":[2,1]})")));
    EXPECT_TRUE(rsSameResearchDoc(q("same{"), q("same{")));
    EXPECT_FALSE(rsSameResearchDoc(q("a{"), q("b{")));

    // The canonical text drops spacing but keeps the members in their given order, with "b" still
    // before "a". Text that is not an object comes back untouched, outer spaces included.
    EXPECT_EQ(canonicalResearchDoc(q(R"({ "b": 1, "a": [ 2 ] })")), q(R"({"b":1,"a":[2]})"));
    EXPECT_EQ(canonicalResearchDoc(q(" [1] ")), q(" [1] "));
}

} // namespace
} // namespace zelvora::test
