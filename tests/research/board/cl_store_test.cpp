/*
 * Runs the card link store through hand-written JSON and small link lists, and compares what comes
 * out as flat strings. Decoding and merging are tested on values in memory, while the writing test
 * goes through the fixture's storage: decode, append a new link, put the list, then read it back.
 * A decode that fails has to leave the caller's list as it was, and a merge settles two copies of
 * one id by their time.
 */
#include "board_columns_fixture.h"

#include "services/research/board/rs_card_link_store.h"

#include <nlohmann/json.hpp>

namespace zelvora::test {
namespace {

// Both ends are the same for every link built here, so links in a test differ only by id, memo and
// time.
RsCardLink clStoreLink(const char* id, const char* memo, qint64 ts) {
    RsCardLink l;
    l.id = QString::fromUtf8(id);
    l.a = QStringLiteral("e1");
    l.b = QStringLiteral("st:s1");
    l.memo = QString::fromUtf8(memo);
    l.ts = ts;
    return l;
}

// Keeps the list order, so a comparison also checks where a merge puts each link. Times and ends
// are not part of the string.
QStringList clStoreIds(const RsCardLinkList& links) {
    QStringList ids;
    for (const RsCardLink& l : links) ids << l.id + QLatin1Char('=') + l.memo;
    return ids;
}

using ClStore = BoardColumnsTest;

TEST_F(ClStore, StoredTextsDecodeOnlyAsArraysOfObjects) {
    struct Case {
        const char* name;
        QByteArray text;
        RsStoredList result;
        QStringList fields; // id|a|b|memo|ts of each link read
    };
    const QByteArray bigMemo(1 << 20, 'm');
    // A number used as a card key becomes text without its fraction, so 34.0 reads as "34". A ts
    // that is text reads as 0, and 1e300 is held at the largest qint64 instead of overflowing.
    const Case cases[] = {
        {"a whole record", R"([{"id":"l5","a":"e1","b":"st:s2","memo":"why","ts":5}])", RsStoredList::array,
         {"l5|e1|st:s2|why|5"}},
        {"numbers as card keys", R"([{"id":7,"a":12,"b":34.0,"memo":"","ts":9}])", RsStoredList::array, {"7|12|34||9"}},
        {"no memo, a text ts", R"([{"id":"l1","a":"x","b":"y","ts":"soon"}])", RsStoredList::array, {"l1|x|y||0"}},
        {"a huge ts", R"([{"id":"l1","a":"x","b":"y","ts":1e300}])", RsStoredList::array,
         {QStringLiteral("l1|x|y||%1").arg(std::numeric_limits<qint64>::max())}},
        {"repeated ids", R"([{"id":"l1","a":"x","b":"y"},{"id":"l1","a":"p","b":"q"}])", RsStoredList::array,
         {"l1|x|y||0", "l1|p|q||0"}},
        {"an empty array", "[]", RsStoredList::array, {}},
        {"an object", R"({"id":"l1"})", RsStoredList::notArray, {}},
        {"an element that is no object", R"([{"id":"l1","a":"x","b":"y"}, 3])", RsStoredList::notArray, {}},
        {"an array of arrays", "[[1,2]]", RsStoredList::notArray, {}},
        {"text that is no JSON", "[{\"id\":", RsStoredList::notJson, {}},
        {"a 1 MB memo", "[{\"id\":\"l1\",\"a\":\"x\",\"b\":\"y\",\"memo\":\"" + bigMemo + "\",\"ts\":1}]", RsStoredList::array,
         {QStringLiteral("l1|x|y|") + QString::fromLatin1(bigMemo) + QStringLiteral("|1")}},
    };
    for (const Case& c : cases) {
        // The list starts with one link so that both outcomes show: a refused text must leave
        // "keep" in place, and a decoded array must replace it, even with an empty list.
        RsCardLinkList out = {clStoreLink("keep", "", 1)};
        EXPECT_EQ(rsDecodeCardLinks(c.text, out), c.result) << c.name;
        if (c.result != RsStoredList::array) {
            EXPECT_EQ(clStoreIds(out), QStringList{"keep="}) << c.name;
            continue;
        }
        QStringList fields;
        for (const RsCardLink& l : out) fields << QStringList{l.id, l.a, l.b, l.memo, QString::number(l.ts)}.join('|');
        EXPECT_EQ(fields, c.fields) << c.name;
    }
}

// The input has its members out of order, no memo and one member the store does not know. The
// output must start with id, a, b, memo, ts, fill the memo with an empty text, and carry "colour"
// along at the end.
TEST_F(ClStore, TheListIsWrittenWholeInTheKeyOrderAndKeepsForeignMembers) {
    RsCardLinkList read;
    ASSERT_EQ(rsDecodeCardLinks(R"([{"colour":"red","ts":3,"b":"y","a":"x","id":"l1"}])", read), RsStoredList::array);
    // The new link's id is "l" followed by its time, as the expected text below shows.
    read.append(rsNewCardLink(QStringLiteral("e9"), QStringLiteral("st:s9"), 1700000000123));
    rsPutCardLinks(read);
    const auto stored = storedList(kRsCardLinksKey);
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, QStringLiteral(R"([{"id":"l1","a":"x","b":"y","memo":"","ts":3,"colour":"red"},)"
                                      R"({"id":"l1700000000123","a":"e9","b":"st:s9","memo":"","ts":1700000000123}])"));
    RsCardLinkList again;
    ASSERT_EQ(rsReadCardLinks(again), RsStoredList::array);
    EXPECT_EQ(again, read);
}

// The result lists this page's links first, in their order, and then the stored ones it lacks: l1
// and l3 merged with l1 and l2 give l1, l3, l2. For a shared id the later ts wins.
TEST_F(ClStore, AMergeKeepsTheOtherWritersLinksAndTheNewerOfEachRecord) {
    struct Case {
        const char* name;
        RsCardLinkList mine;
        RsCardLinkList stored;
        QSet<QString> removed;
        QStringList expected;
    };
    const Case cases[] = {
        {"links made elsewhere after the read", {clStoreLink("l1", "", 1), clStoreLink("l3", "", 3)},
         {clStoreLink("l1", "", 1), clStoreLink("l2", "", 2)}, {}, {"l1=", "l3=", "l2="}},
        {"a note saved elsewhere later", {clStoreLink("l1", "old", 5)}, {clStoreLink("l1", "new", 9)}, {}, {"l1=new"}},
        {"a note saved here later", {clStoreLink("l1", "mine", 9)}, {clStoreLink("l1", "theirs", 5)}, {}, {"l1=mine"}},
        {"the same time keeps this page's", {clStoreLink("l1", "mine", 5)}, {clStoreLink("l1", "theirs", 5)}, {},
         {"l1=mine"}},
        {"removed here stays removed", {}, {clStoreLink("l1", "", 1), clStoreLink("l2", "", 2)}, {"l1"}, {"l2="}},
        {"an id stored twice answers with its newest", {clStoreLink("l1", "mine", 4)},
         {clStoreLink("l1", "newest", 8), clStoreLink("l1", "older", 6)}, {}, {"l1=newest"}},
        {"nothing stored", {clStoreLink("l1", "", 1)}, {}, {}, {"l1="}},
    };
    for (const Case& c : cases) EXPECT_EQ(clStoreIds(rsMergeCardLinks(c.mine, c.stored, c.removed)), c.expected) << c.name;
}

} // namespace
} // namespace zelvora::test
