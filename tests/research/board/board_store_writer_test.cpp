/*
 * Checks the text the research store writes against a slower reference built from each card's own
 * JSON. Each case loads a document into the shared store, puts awkward strings into it, compares
 * the two texts, then loads the written text and writes it again. The store outlives a test, so it
 * is reset around each test and before each document.
 */
#include "board_fixture.h"

#include "services/research/board/research_store.h"
#include "util/json_text.h"

#include <limits>

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;

// The board as a tree of every card's toJson, dumped whole: the text the store wrote before it
// wrote the document directly.
QString boardTreeText(const ResearchStore& store) {
    // Unknown keys go in first, and assigning to a key already present replaces its value without
    // moving it. With extra {"k":1,"events":null} the order is k, events, stories, personTags,
    // placeMaps.
    Json doc = store.extra.is_object() ? store.extra : Json::object();
    Json stories = Json::array();
    for (const auto& s : *store.stories) stories.push_back(s->toJson());
    Json events = Json::array();
    for (const auto& e : *store.events) events.push_back(e->toJson());
    doc["stories"] = std::move(stories);
    doc["events"] = std::move(events);
    Json tags = Json::object();
    // The comparison covers order too, so the store has to write its tags in the order keys()
    // gives.
    for (const QString& k : store.personTags.keys()) tags[k.toStdString()] = store.personTags.value(k).toStdString();
    doc["personTags"] = std::move(tags);
    Json maps = Json::object();
    for (const QString& k : store.placeMaps.keys()) maps[k.toStdString()] = store.placeMaps.value(k).toStdString();
    doc["placeMaps"] = std::move(maps);
    // Unlike the four members above, which appear even when empty, this one is left out when it
    // has no entries. Its values stay numbers.
    if (!store.removed.isEmpty()) {
        Json r = Json::object();
        for (const QString& k : store.removed.keys()) r[k.toStdString()] = store.removed.value(k);
        doc["removed"] = std::move(r);
    }
    return JsonText::dump(doc);
}

class BoardStoreWriter : public BoardTest {
  protected:
    void SetUp() override {
        BoardTest::SetUp();
        researchStore()._reset();
    }
    void TearDown() override {
        researchStore()._reset();
        BoardTest::TearDown();
    }
};

TEST_F(BoardStoreWriter, TheDirectTextIsTheTreeDumpedWhole) {
    // Covers quote, backslash, newline, tab, control characters, a surrogate pair and a lone high
    // surrogate. The last has no valid UTF-8 form, so the second reading is compared as written
    // text and not with this string.
    const QString odd = u8("따옴표 \" 역빗금 \\ 줄\n탭\t") + QChar(0x01) + QChar(0x1f) + QChar(0x7f) + u8(" 😀 /") + QChar(0xD800) + u8("끝");
    struct Case {
        const char* label;
        const char* doc;
    };
    const Case cases[] = {
        {"empty", "{}"},
        {"empty lists and maps", R"({"stories":[],"events":[],"personTags":{},"placeMaps":{}})"},
        {"unknown keys everywhere",
         R"({"seedVersion":3,"zz":[1,{"k":null}],"stories":[{"tags":["a"],"id":"s1","x":{"y":[1.5,-2,true]}}],)"
         R"("events":[{"importance":2,"id":"e1","bookIds":[-9223372036854775808,9223372036854775807,0]}],)"
         R"("personTags":{"P":"t"},"placeMaps":{"아카":"32.9,35.0"},"removed":{"gone":1700000000000,"neg":-5}})"},
        {"short cards",
         R"({"events":[{"id":"e1"}],"stories":[{"id":"s1"}]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ResearchStore& store = researchStore();
        store._reset();
        store._adopt(u8(c.doc));
        // The first two documents hold no cards, so at(0) needs this guard.
        if (!store.events->isEmpty()) {
            store.events->at(0)->title = odd;
            store.events->at(0)->sources = {odd, QString(), u8("https://x/y?a=1&b=\"2\"")};
            store.events->at(0)->people = {u8("솔바르")};
        }
        if (!store.stories->isEmpty()) store.stories->at(0)->body = odd;
        // Used as key and value, so escaping is checked on both sides, even for the empty
        // documents.
        store.personTags.insert(odd, odd);
        const QString direct = store._rawNow();
        EXPECT_EQ(direct, boardTreeText(store));
        // Read again, it is the same board.
        const QString before = direct;
        store._adopt(direct);
        EXPECT_EQ(store._rawNow(), before);
    }

    // A card or the board whose unknown keys hold a known one keeps that key where it stood.
    ResearchStore& store = researchStore();
    store._reset();
    store._adopt(u8(R"({"events":[{"id":"e1"}],"stories":[{"id":"s1"}]})"));
    store.events->at(0)->extra["title"] = "shadowed";
    store.stories->at(0)->extra = Json::parse(R"({"z":1,"id":"first"})");
    store.extra = Json::parse(R"({"k":1,"events":null})");
    const QString direct = store._rawNow();
    EXPECT_EQ(direct, boardTreeText(store));
    // Equality alone shows only that both writers agree; this pins the order itself: k stays ahead
    // of events, and title opens the card because it came from the card's extra.
    EXPECT_TRUE(direct.startsWith(u8(R"({"k":1,"events":[{"title":)"))) << direct.left(80).toStdString();
}

} // namespace
} // namespace zelvora::test
