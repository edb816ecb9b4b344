// The merged list documents obey the laws that make devices converge, on many random documents:
// merging again changes nothing, the later item wins, a removed id stays removed, and three
// devices exchanging through the real journal in any order end with the same texts.
#include "services/sync/adapters/research_doc_merge.h"

#include "adapter_fixture.h"
#include "util/json_text.h"

#include <algorithm>
#include <random>

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;

class RandomDocs {
  public:
    explicit RandomDocs(unsigned seed) : _rng(seed) {}

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(_rng); }
    bool coin() { return pick(2) == 0; }

    Json itemMap() {
        Json m = Json::object();
        for (int i = pick(6); i > 0; --i) {
            const std::string id = std::string("k") + char('a' + pick(6));
            Json item{{"ts", pick(5)}};
            if (pick(4) == 0)
                item["del"] = true;
            else
                item["v"] = pick(3);
            m[id] = item;
        }
        return m;
    }

    Json entryList() {
        Json l = Json::array();
        for (int i = pick(6); i > 0; --i) l.push_back(Json{{"id", std::string("c") + char('0' + pick(5))}, {"_ts", pick(4)}, {"v", pick(3)}});
        return l;
    }

    Json researchDoc() {
        Json d = Json::object();
        if (coin()) d["title"] = pick(2);
        Json events = Json::array();
        static const char* tracks[] = {"t1", "t2"};
        for (int i = pick(6); i > 0; --i) {
            const bool seed = pick(3) == 0;
            events.push_back(Json{{"id", (seed ? std::string("seed_") : std::string("e")) + char('0' + pick(5))},
                                  {"track", tracks[pick(2)]},
                                  {"year", pick(3)},
                                  {"title", std::string("T") + char('0' + pick(2))},
                                  {"edit", pick(3)}});
        }
        d["events"] = events;
        Json stories = Json::array();
        for (int i = pick(4); i > 0; --i) stories.push_back(Json{{"id", std::string("s") + char('0' + pick(4))}, {"x", pick(3)}});
        if (coin()) d["stories"] = stories;
        Json tags = Json::object();
        for (int i = pick(3); i > 0; --i) tags[std::string("P") + char('0' + pick(3))] = Json::array({pick(3)});
        d["personTags"] = tags;
        if (coin()) {
            Json removed = Json::object();
            for (int i = pick(3) + 1; i > 0; --i) removed[(coin() ? std::string("e") : std::string("s")) + char('0' + pick(5))] = pick(100);
            d["removed"] = removed;
        }
        if (coin()) d["seedVersion"] = pick(3);
        return d;
    }

  private:
    std::mt19937 _rng;
};

QString text(const Json& v) {
    return JsonText::dump(v);
}

qint64 ts(const Json& item) {
    return JsonText::saturatedInt(item.value("ts", Json(0))).value_or(0);
}

TEST(MergeLaws, ItemMapsKeepTheGreaterTimeAndMergingAgainChangesNothing) {
    RandomDocs r(7);
    for (int round = 0; round < 300; ++round) {
        const Json a = r.itemMap();
        const Json b = r.itemMap();
        SCOPED_TRACE(text(a).toStdString() + " <- " + text(b).toStdString());
        const QString m = mergeItemMap(text(b), text(a));
        const Json merged = JsonText::parse(m);
        for (const Json* side : {&a, &b})
            for (auto it = side->begin(); it != side->end(); ++it) {
                ASSERT_TRUE(merged.contains(it.key()));
                const Json& kept = merged[it.key()];
                EXPECT_GE(ts(kept), ts(*it)) << it.key();
                if (ts(kept) == ts(*it)) {
                    EXPECT_GE(kept.dump(), it->dump()) << it.key();
                }
            }
        EXPECT_EQ(merged.size(), [&] {
            Json keys = a;
            for (auto it = b.begin(); it != b.end(); ++it) keys[it.key()] = 0;
            return keys.size();
        }());
        // Idempotent, and the same items whichever side merges.
        EXPECT_EQ(mergeItemMap(text(b), m), m);
        EXPECT_EQ(mergeItemMap(m, m), m);
        EXPECT_TRUE(sameItemMap(mergeItemMap(text(a), text(b)), m));
    }
}

TEST(MergeLaws, EntryListsKeepOneEntryPerIdWithTheLaterEdit) {
    RandomDocs r(11);
    for (int round = 0; round < 300; ++round) {
        const Json a = r.entryList();
        const Json b = r.entryList();
        const bool incomingWins = r.coin();
        SCOPED_TRACE(text(a).toStdString() + " <- " + text(b).toStdString());
        const QString m = mergeIdList(QStringLiteral("chronology_user_v1"), text(b), incomingWins, text(a));
        const Json merged = JsonText::parse(m);
        QSet<QString> ids;
        for (const Json& e : merged) {
            const QString id = JsonText::field(e, "id");
            EXPECT_FALSE(ids.contains(id)) << id.toStdString();
            ids.insert(id);
            for (const Json* side : {&a, &b})
                for (const Json& other : *side)
                    if (JsonText::field(other, "id") == id) {
                        EXPECT_GE(e["_ts"].get<int>(), other["_ts"].get<int>());
                    }
        }
        EXPECT_EQ(mergeIdList(QStringLiteral("chronology_user_v1"), text(b), incomingWins, m), m);
    }
}

TEST(MergeLaws, ResearchDocumentsKeepRemovalsAndSettle) {
    RandomDocs r(23);
    for (int round = 0; round < 300; ++round) {
        const Json a = r.researchDoc();
        const Json b = r.researchDoc();
        const bool incomingWins = r.coin();
        SCOPED_TRACE(text(a).toStdString() + " <- " + text(b).toStdString());
        const QString m = mergeResearchDoc(text(b), incomingWins, text(a));
        const Json merged = JsonText::parse(m);
        // Every removed id of either side is gone from the lists and kept with its latest time.
        for (const Json* side : {&a, &b}) {
            if (!side->contains("removed")) continue;
            for (auto it = (*side)["removed"].begin(); it != (*side)["removed"].end(); ++it) {
                ASSERT_TRUE(merged.contains("removed"));
                EXPECT_GE(merged["removed"][it.key()].get<int>(), it->get<int>());
                for (const char* list : {"events", "stories"})
                    for (const Json& e : merged[list]) EXPECT_NE(JsonText::field(e, "id").toStdString(), it.key()) << list;
            }
        }
        // No id twice, and a built-in event never beside a user event of the same key.
        QSet<QString> ids;
        QSet<QString> userKeys;
        for (const Json& e : merged["events"]) {
            const QString id = JsonText::field(e, "id");
            EXPECT_FALSE(ids.contains(id));
            ids.insert(id);
            if (!id.startsWith(QLatin1String("seed_")))
                userKeys.insert(JsonText::field(e, "track") + '|' + JsonText::field(e, "year") + '|' + JsonText::field(e, "title"));
        }
        for (const Json& e : merged["events"])
            if (JsonText::field(e, "id").startsWith(QLatin1String("seed_"))) {
                EXPECT_FALSE(userKeys.contains(JsonText::field(e, "track") + '|' + JsonText::field(e, "year") + '|' +
                                               JsonText::field(e, "title")));
            }
        const int seeds = std::max(a.value("seedVersion", 0), b.value("seedVersion", 0));
        EXPECT_EQ(merged.contains("seedVersion"), seeds >= 1);
        // The result merged with itself is the result; merged with the same incoming document it
        // settles at once, or one merge later when a built-in event given way to a user twin on
        // one side comes back in the other side's version.
        EXPECT_TRUE(rsSameResearchDoc(mergeResearchDoc(m, incomingWins, m), m));
        const QString again = mergeResearchDoc(text(b), incomingWins, m);
        EXPECT_TRUE(rsSameResearchDoc(mergeResearchDoc(text(b), incomingWins, again), again));
    }
}

// Three devices edit the same merged keys, then the three pairs exchange through the journal (both
// ways) in each of the six orders, round after round until nothing moves: all end with the same
// texts, and each round of random edits starts from fresh devices.
TEST(MergeLaws, ThreeDevicesExchangingInEveryOrderEndWithEqualTexts) {
    TempHome home;
    const QStringList keys = {QStringLiteral("syncmap:notes"), QStringLiteral("research_board_v1"),
                              QStringLiteral("chronology_user_v1"), QStringLiteral("chronology_cats_v1")};
    std::vector<std::pair<int, int>> pairs = {{0, 1}, {0, 2}, {1, 2}};
    RandomDocs r(99);
    int orders = 0;
    do {
        for (int trial = 0; trial < 3; ++trial) {
            SCOPED_TRACE(orders * 10 + trial);
            std::vector<StoreSide> sides;
            for (const char* d : {"d-1", "d-2", "d-3"}) sides.push_back(makeStoreSide(QString::fromLatin1(d)));
            for (StoreSide& s : sides)
                for (const QString& key : keys) {
                    Json value;
                    if (key.startsWith(QLatin1String("syncmap:")))
                        value = r.itemMap();
                    else if (key == u"research_board_v1")
                        value = r.researchDoc();
                    else if (key == u"chronology_cats_v1")
                        value = Json::array({std::string("n") + char('0' + r.pick(4)), std::string("n") + char('0' + r.pick(4))});
                    else
                        value = r.entryList();
                    s.sql().exec(QStringLiteral("INSERT INTO app_lists (k, v, d) VALUES (?, ?, '2024-01-01T00:00:00')"),
                                 {key, text(value)});
                }
            bool settled = false;
            for (int round = 0; round < 12 && !settled; ++round) {
                qint64 before = 0, after = 0;
                for (StoreSide& s : sides) before += s.store->maxSeq();
                for (const auto& [x, y] : pairs) {
                    passChanges(sides[size_t(x)], sides[size_t(y)]);
                    passChanges(sides[size_t(y)], sides[size_t(x)]);
                }
                for (StoreSide& s : sides) after += s.store->maxSeq();
                settled = after == before;
            }
            EXPECT_TRUE(settled);
            for (const QString& key : keys) {
                const QString first = sides[0].text(QStringLiteral("SELECT v FROM app_lists WHERE k = ?"), {key});
                for (size_t i = 1; i < sides.size(); ++i)
                    EXPECT_EQ(sides[i].text(QStringLiteral("SELECT v FROM app_lists WHERE k = ?"), {key}), first) << key.toStdString();
            }
        }
        ++orders;
    } while (std::next_permutation(pairs.begin(), pairs.end()));
    EXPECT_EQ(orders, 6);
}

} // namespace
} // namespace zelvora::test
