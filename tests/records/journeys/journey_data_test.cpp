#include "journey_data_fixture.h"

#include "support/qstring_print.h"
#include "sync/store/sync_store_fixture.h"
#include "util/json_text.h"

#include <functional>

namespace zelvora::test {
namespace {

using Json = JrnJson;

QString jdU8(const char* text) { return QString::fromUtf8(text); }

class JourneyDataTest : public JourneyAssets {};

TEST_F(JourneyDataTest, LoadAllGivesTheReadableJourneysInTheirOrderWithCreditsAndSources) {
    writeNine();
    // The reader takes the id from the object, not the file name, and keeps the fixed order.
    writeJourney(QStringLiteral("solvard_exile"), JrnJson::parse(R"({"id":"solvard_exile","stops":[{"id":"a"},7]})"));
    writeJourney(QStringLiteral("meronel_paris"), JrnJson::parse(R"({"id":"meronel_paris","stops":"none"})"));
    writeFile(QStringLiteral("assets/data/journeys/dannor.json"), "{\"id\":\"dannor\",\"stops\":[");
    writeJourney(QStringLiteral("meronel_london"), JrnJson::parse(R"({"id":"meronel_london"})"));
    writeFile(QStringLiteral("assets/journeys/okeb_life/credits.json"),
              R"([{"id":"okeb_life-1","by":"A"},{"id":"okeb_life-2","asset":"assets/journeys/okeb_life/other.jpg"},
                  {"id":"okeb_life-1","by":"B"},"bad",{"id":"okeb_life-3"}])");
    writeFile(QStringLiteral("assets/journeys/dannor/credits.json"), R"({"id":"x"})");
    writeFile(QStringLiteral("assets/data/journeys/path_sources.json"), R"({"okeb_life":{"okeb_life-1":{"ko":["가"],"en":["A"]}}})");

    const QList<JourneyData> all = loadNow();
    QStringList ids;
    for (const JourneyData& j : all) ids << j.id();
    EXPECT_EQ(ids, (QStringList{"okeb_life", "solvard_writings", "meronel_west", "meronel_london", "meronel_europe",
                                "ten_year_crusade"}));
    const JourneyData& okeb = all.first();
    EXPECT_EQ(okeb.title(), QStringLiteral("Journey okeb_life"));
    EXPECT_EQ(okeb.stops().size(), 3);
    EXPECT_EQ(okeb.photoOf(QStringLiteral("okeb_life-1")), QStringLiteral("assets/journeys/okeb_life/okeb_life-1.jpg"));
    EXPECT_EQ(okeb.photoOf(QStringLiteral("okeb_life-2")), QStringLiteral("assets/journeys/okeb_life/other.jpg"));
    // The read ends at the item that is not an object; what was read stays.
    EXPECT_EQ(okeb.photoOf(QStringLiteral("okeb_life-3")), std::nullopt);
    EXPECT_TRUE(find(all, QStringLiteral("meronel_london"))->stops().isEmpty());
    EXPECT_EQ(JsonText::dump(JourneyData::pathSources()), jdU8(R"({"okeb_life":{"okeb_life-1":{"ko":["가"],"en":["A"]}}})"));
    l10n().setLocaleByCode(QStringLiteral("ko"));
    EXPECT_EQ(okeb.title(), jdU8("여정 okeb_life"));
}

TEST_F(JourneyDataTest, PathSourcesThatFailAreTriedAgainAndTheCacheKeepsItsFirstList) {
    writeNine(1);
    writeFile(QStringLiteral("assets/data/journeys/path_sources.json"), "[1,2]");
    const JourneyDataList first = awaitTask(JourneyData::cached(), 20000);
    EXPECT_EQ(first->size(), 9);
    EXPECT_TRUE(JourneyData::pathSources().empty());
    writeFile(QStringLiteral("assets/data/journeys/path_sources.json"), R"({"dannor":{}})");
    writeJourney(QStringLiteral("dannor"), JrnJson::parse(R"({"id":"dannor","stops":[1]})"));
    EXPECT_EQ(loadNow().size(), 8);
    EXPECT_TRUE(JourneyData::pathSources().contains("dannor"));
    const JourneyDataList again = awaitTask(JourneyData::cached(), 20000);
    EXPECT_EQ(again.get(), first.get());
    EXPECT_EQ(again->size(), 9);
}

TEST_F(JourneyDataTest, NoJourneyAssetsGiveNoJourneys) {
    EXPECT_TRUE(loadNow().isEmpty());
    EXPECT_TRUE(awaitTask(JourneyData::cached(), 20000)->isEmpty());
}

TEST_F(JourneyDataTest, StopDisplayValuesFollowTheUiLanguage) {
    struct Case {
        const char* stop;
        const char* lang;
        std::function<QString(const JourneyStop&)> get;
        const char* want;
    };
    const auto name = [](const JourneyStop& s) { return s.name(); };
    const auto event = [](const JourneyStop& s) { return s.event(); };
    const auto place = [](const JourneyStop& s) { return s.place(); };
    const auto dates = [](const JourneyStop& s) { return s.dates(); };
    const auto period = [](const JourneyStop& s) { return s.period(); };
    const auto label = [](const JourneyStop& s) { return s.periodLabel(); };
    const auto id = [](const JourneyStop& s) { return s.id(); };
    const Case cases[] = {
        {R"({"name_ko":"가","name_en":"A"})", "ko", name, "가"},
        {R"({"name_ko":"","name_en":"A"})", "ko", name, "A"},
        {R"({"name_ko":"가","name_en":"A"})", "en", name, "A"},
        {R"({"event_ko":"일","event_en":"Deed"})", "ko", event, "일"},
        {R"({"event_ko":"일"})", "en", event, ""},
        {R"({"place_ko":"곳","city_ko":"도시","place":"P"})", "ko", place, "곳"},
        {R"({"city_ko":"도시","place":"P"})", "ko", place, "도시"},
        {R"({"place_ko":"곳","place":"P","country":"C"})", "en", place, "P"},
        {R"({"city":"Baghdad","country":"Iraq"})", "en", place, "Baghdad, Iraq"},
        {R"({"city":"Baghdad"})", "en", place, "Baghdad"},
        {R"({"place":"Garden","city":"Baghdad","country":"Iraq"})", "en", place, "Garden"},
        {R"({"city":12,"country":"Iraq"})", "en", place, "12, Iraq"},
        {R"({"date_from":"1844-05-23","date_to":"1844-06-01"})", "en", dates, "1844-05-23 ~ 1844-06-01"},
        {R"({"date_from":"1844","date_to":"1844"})", "en", dates, "1844"},
        {R"({"date_from":"","date_to":"1850"})", "en", dates, ""},
        {R"({"date_from":1863})", "en", dates, "1863"},
        {R"({"period_id":"p1","period":"Exile"})", "en", period, "p1"},
        {R"({"period":"Exile"})", "en", period, "Exile"},
        {R"({})", "en", period, ""},
        {R"({"period_ko":"유배","period":"Exile","period_id":"p1"})", "ko", label, "유배"},
        {R"({"period_ko":"유배","period":"Exile","period_id":"p1"})", "en", label, "Exile"},
        {R"({"period_id":"p1"})", "en", label, "p1"},
        {R"({"name_en":"x"})", "en", id, "null"},
        {R"({"id":5})", "en", id, "5"},
    };
    for (const Case& c : cases) {
        l10n().setLocaleByCode(QString::fromLatin1(c.lang));
        const JourneyStop stop(Json::parse(c.stop));
        EXPECT_EQ(c.get(stop), jdU8(c.want)) << c.stop << " in " << c.lang;
    }
}

TEST_F(JourneyDataTest, PositionsAreNumbersOrNothing) {
    struct Case {
        const char* stop;
        bool mappable;
        bool approx;
    };
    const Case cases[] = {
        {R"({"lat":32.8,"lng":35.0,"precision":"approx"})", true, true},
        {R"({"lat":"32.8","lng":35.0})", false, false},
        {R"({"lat":32.8})", false, false},
        {R"({"lat":null,"lng":35,"precision":"exact"})", false, false},
        {R"({"lat":0,"lng":0})", true, false},
    };
    for (const Case& c : cases) {
        const JourneyStop stop(Json::parse(c.stop));
        EXPECT_EQ(stop.mappable(), c.mappable) << c.stop;
        EXPECT_EQ(stop.approx(), c.approx) << c.stop;
        if (c.mappable) {
            EXPECT_TRUE(stop.lat() && stop.lng());
        }
    }
    EXPECT_EQ(JourneyStop(Json::parse(R"({"lat":"x","lng":2})")).lat(), std::nullopt);
}

TEST_F(JourneyDataTest, RefsAreTheStopsOwnOrOnePerSourceAddress) {
    const JourneyStop own(Json::parse(R"({"refs":[{"title":"T","url":"u"},"skip",{"title":"U"}],"source_urls":["https://x.org/a"]})"));
    ASSERT_EQ(own.refs().size(), 2);
    EXPECT_EQ(JsonText::field(own.refs()[1], "title"), QStringLiteral("U"));
    for (const char* text : {R"({"refs":[],"source_urls":["https://en.wikipedia.org/wiki/Mount_Carmel","https://tavir.org/"]})",
                             R"({"source_urls":["https://en.wikipedia.org/wiki/Mount_Carmel","https://tavir.org/"]})"}) {
        const JourneyStop stop(Json::parse(text));
        const QList<Json> refs = stop.refs();
        ASSERT_EQ(refs.size(), 2) << text;
        EXPECT_EQ(JsonText::field(refs[0], "title"), jdU8("Wikipedia · Mount Carmel"));
        EXPECT_EQ(JsonText::field(refs[0], "url"), QStringLiteral("https://en.wikipedia.org/wiki/Mount_Carmel"));
        EXPECT_EQ(JsonText::field(refs[1], "title"), QStringLiteral("Tavir"));
    }
    EXPECT_EQ(JourneyStop(Json::parse(R"({"source_urls":"x"})")).refs().size(), 0);
}

TEST_F(JourneyDataTest, ReferenceLabels) {
    struct Case {
        const char* url;
        const char* want;
    };
    const Case cases[] = {
        {"https://www.example.com/history/Shrine_Gardens.html", "example.com · Shrine Gardens"},
        {"https://example.com/a/Old_House.htm", "example.com · Old House"},
        {"https://example.com/", "example.com"},
        {"https://ko.wikipedia.org/wiki/%EC%84%9C%EC%9A%B8", "Wikipedia · 서울"},
        {"https://www.tavir.org/library/Tablet_of_Light", "Tavir · Tablet of Light"},
        {"https://web.archive.org/web/2001/", "Web Archive · 2001"},
        {"https://tavir.org", "Tavir"},
        {"not a url at all", "not a url at all"},
        {"http://[bad", "http://[bad"},
        // The first "www." goes, wherever it stands.
        {"https://shop.www.example.com/x", "shop.example.com · x"},
    };
    for (const Case& c : cases) EXPECT_EQ(jrnRefLabel(jdU8(c.url)), jdU8(c.want)) << c.url;
}

TEST_F(JourneyDataTest, PeriodTitles) {
    const std::optional<JourneyData> j = JourneyData::fromText(R"({"id":"j","periods":[{"id":"p1","title_ko":"첫","title_en":"First"},
        {"id":"p2","title_en":"Second"},{"id":"p3"}],"stops":[]})");
    ASSERT_TRUE(j);
    struct Case {
        const char* lang;
        const char* key;
        const char* want;
    };
    const Case cases[] = {{"ko", "p1", "첫"}, {"en", "p1", "First"}, {"ko", "p2", "Second"}, {"en", "p3", "p3"}, {"en", "zz", "zz"}};
    for (const Case& c : cases) {
        l10n().setLocaleByCode(QString::fromLatin1(c.lang));
        EXPECT_EQ(j->periodTitle(QString::fromLatin1(c.key)), jdU8(c.want)) << c.key << " " << c.lang;
    }
    EXPECT_EQ(JourneyData::fromText(R"({"id":"j","periods":"x"})")->periodTitle(QStringLiteral("p")), QStringLiteral("p"));
}

class JourneyEditsTest : public JourneyAssets {
  protected:
    void SetUp() override {
        JourneyAssets::SetUp();
        writeNine();
    }
    static JourneyStop stopOf(const QList<JourneyData>& all, const char* journey, int index) {
        return find(all, QString::fromLatin1(journey))->stops()[index];
    }
};

TEST_F(JourneyEditsTest, AnEditShowsAfterAFreshLoadAndAResetRestoresTheAsset) {
    {
        const QList<JourneyData> all = loadNow();
        const JourneyStop stop = stopOf(all, "dannor", 1);
        EXPECT_FALSE(stop.edited());
        JourneyEdits::instance().save(QStringLiteral("dannor"), stop, Json{{"name_en", "Renamed"}, {"date_from", "1853-01-12"}});
        EXPECT_TRUE(stop.edited());
        EXPECT_EQ(stop.name(), QStringLiteral("Renamed"));
    }
    EXPECT_EQ(storedEdits(), QStringLiteral(R"({"dannor":{"dannor-2":{"name_en":"Renamed","date_from":"1853-01-12"}}})"));
    JourneyEdits::instance().forgetForTests();
    const QList<JourneyData> all = loadNow();
    const JourneyStop stop = stopOf(all, "dannor", 1);
    EXPECT_TRUE(stop.edited());
    EXPECT_EQ(stop.name(), QStringLiteral("Renamed"));
    EXPECT_EQ(stop.dates(), QStringLiteral("1853-01-12"));
    EXPECT_FALSE(stopOf(all, "dannor", 0).edited());
    JourneyEdits::instance().reset(QStringLiteral("dannor"), stop);
    EXPECT_FALSE(stop.edited());
    EXPECT_EQ(stop.name(), QStringLiteral("Stop 2"));
    EXPECT_EQ(stop.from(), QStringLiteral("1842-05-23"));
    EXPECT_FALSE(stop.map().contains("_orig"));
    EXPECT_EQ(storedEdits(), QStringLiteral(R"({"dannor":{}})"));
    EXPECT_FALSE(stopOf(loadNow(), "dannor", 1).edited());
}

TEST_F(JourneyEditsTest, AnotherWorkspaceWithoutEditsShowsAndStoresNoneOfTheFirstOnes) {
    JourneyEdits::instance().save(QStringLiteral("dannor"), stopOf(loadNow(), "dannor", 1), Json{{"name_en", "Renamed"}});
    ASSERT_TRUE(stopOf(loadNow(), "dannor", 1).edited());

    // The next workspace has never stored an edit.
    bindFreshStore();
    const QList<JourneyData> all = loadNow();
    EXPECT_FALSE(stopOf(all, "dannor", 1).edited());
    EXPECT_EQ(stopOf(all, "dannor", 1).name(), QStringLiteral("Stop 2"));
    JourneyEdits::instance().save(QStringLiteral("okeb_life"), stopOf(all, "okeb_life", 0), Json{{"name_en", "Here"}});
    EXPECT_EQ(storedEdits(), QStringLiteral(R"({"okeb_life":{"okeb_life-1":{"name_en":"Here"}}})"));
}

TEST_F(JourneyEditsTest, SaveStoresOnlyWhatDiffersFromTheAsset) {
    struct Case {
        const char* values;
        const char* stored; // the stop's entry, or empty for none
        bool edited;
    };
    const Case cases[] = {
        // All equal to the asset: no entry, no "_orig".
        {R"({"name_en":"Stop 1","event_en":"Event 1"})", "", false},
        {R"({"name_en":"Stop 1","event_en":"Changed"})", R"({"event_en":"Changed"})", true},
        // Keys the asset lacks, saved empty, are nothing; saved with a value, they are stored.
        {R"({"place":"","refs":[]})", "", false},
        {R"({"place":"Garden","refs":[]})", R"({"place":"Garden"})", true},
        {R"({"refs":[{"title":"T","url":"https://x.org"}]})", R"({"refs":[{"title":"T","url":"https://x.org"}]})", true},
    };
    for (const Case& c : cases) {
        const QList<JourneyData> all = loadNow();
        const JourneyStop stop = stopOf(all, "okeb_life", 0);
        JourneyEdits::instance().reset(QStringLiteral("okeb_life"), stop);
        JourneyEdits::instance().save(QStringLiteral("okeb_life"), stop, Json::parse(c.values));
        const Json stored = JsonText::parse(storedEdits());
        const auto entry = stored["okeb_life"].find("okeb_life-1");
        if (*c.stored == 0) {
            EXPECT_EQ(entry, stored["okeb_life"].end()) << c.values;
        } else if (entry == stored["okeb_life"].end()) {
            ADD_FAILURE() << c.values;
        } else {
            EXPECT_EQ(entry->dump(), std::string(c.stored)) << c.values;
        }
        EXPECT_EQ(stop.edited(), c.edited) << c.values;
    }
    // A second save back to the asset values undoes the first: the stop is plain again.
    const QList<JourneyData> all = loadNow();
    const JourneyStop stop = stopOf(all, "okeb_life", 0);
    JourneyEdits::instance().save(QStringLiteral("okeb_life"), stop, Json{{"place", "Garden"}, {"name_en", "New"}});
    JourneyEdits::instance().save(QStringLiteral("okeb_life"), stop, Json{{"place", ""}, {"name_en", "Stop 1"}});
    EXPECT_FALSE(stop.edited());
    EXPECT_FALSE(stop.map().contains("place"));
    EXPECT_EQ(stop.name(), QStringLiteral("Stop 1"));
    EXPECT_EQ(storedEdits(), QStringLiteral(R"({"okeb_life":{}})"));
}

TEST_F(JourneyEditsTest, PeersEditsReachOnlyTheEditorsFieldsInTheirTypes) {
    const char* stored = R"({"dannor":{"dannor-1":{"lat":"NaN","lng":null,"_orig":{"name_en":"Evil"},"refs":"x",
        "name_en":"Peer","date_to":1999,"event_en":["x"]},"dannor-2":{"refs":[{"title":"R"},5],"precision":"approx"},
        "dannor-3":{"lat":1}}})";
    listDbSyncService().put(QString::fromLatin1(JourneyEdits::kKey), jdU8(stored));
    const QList<JourneyData> all = loadNow();
    const JourneyStop first = stopOf(all, "dannor", 0);
    EXPECT_EQ(first.name(), QStringLiteral("Peer"));
    EXPECT_EQ(first.to(), QString());
    EXPECT_EQ(first.event(), QStringLiteral("Event 1"));
    ASSERT_TRUE(first.lat());
    EXPECT_DOUBLE_EQ(*first.lat(), 30.5);
    EXPECT_EQ(first.map()["_orig"]["name_en"], "Stop 1");
    const JourneyStop second = stopOf(all, "dannor", 1);
    ASSERT_EQ(second.refs().size(), 1);
    EXPECT_FALSE(second.approx());
    // Nothing the editor writes: the stop stays unedited.
    EXPECT_FALSE(stopOf(all, "dannor", 2).edited());
    EXPECT_EQ(storedEdits(), jdU8(stored));
}

TEST_F(JourneyEditsTest, OversizedOrTooDeepStoredEditsAreIgnoredAndLeftAlone) {
    const auto nested = [](int depth) {
        // depth levels of objects: journey, stop, then plain nesting inside a refs object.
        std::string text = R"({"dannor":{"dannor-1":{"name_en":"Deep","refs":[)";
        int open = 4;
        std::string tail = "]}}}";
        std::string inner = "1";
        for (; open < depth; ++open) inner = R"({"a":)" + inner + "}";
        return QString::fromStdString(text + inner + tail);
    };
    struct Case {
        QString text;
        bool applies;
    };
    const QString huge = QStringLiteral(R"({"dannor":{"dannor-1":{"name_en":"Big","event_en":")") +
                         QString(int(JourneyEdits::kMaxStoredBytes), u'x') + QStringLiteral("\"}}}");
    const Case cases[] = {{nested(8), true}, {nested(9), false}, {huge, false}, {QStringLiteral("[1]"), false},
                          {QStringLiteral("{bad"), false}, {QStringLiteral("  "), false}};
    for (const Case& c : cases) {
        JourneyEdits::instance().forgetForTests();
        listDbSyncService().put(QString::fromLatin1(JourneyEdits::kKey), c.text);
        const QList<JourneyData> all = loadNow();
        EXPECT_EQ(stopOf(all, "dannor", 0).edited(), c.applies) << c.text.left(80).toStdString();
        EXPECT_EQ(storedEdits(), c.text) << "nothing rewritten";
    }
    // What was in memory stays when a bad map arrives.
    JourneyEdits::instance().forgetForTests();
    listDbSyncService().put(QString::fromLatin1(JourneyEdits::kKey), QStringLiteral(R"({"dannor":{"dannor-1":{"name_en":"Kept"}}})"));
    loadNow();
    listDbSyncService().put(QString::fromLatin1(JourneyEdits::kKey), nested(12));
    EXPECT_EQ(stopOf(loadNow(), "dannor", 0).name(), QStringLiteral("Kept"));
}

TEST_F(JourneyEditsTest, EditsSavedOnOneDeviceShowOnTheOtherAndAResetLeavesBoth) {
    StoreSide a = makeStoreSide(QStringLiteral("dJRNA"));
    StoreSide b = makeStoreSide(QStringLiteral("dJRNB"));
    listDbSyncService().ensureTableAndReload(*a.db);
    {
        const QList<JourneyData> all = loadNow();
        JourneyEdits::instance().save(QStringLiteral("meronel_west"), stopOf(all, "meronel_west", 2), Json{{"place", "Pier"}});
    }
    ASSERT_TRUE(passChanges(a, b).tables.contains(QStringLiteral("app_lists")));
    listDbSyncService().ensureTableAndReload(*b.db);
    listDbSyncService().syncArrived();
    {
        const QList<JourneyData> all = loadNow();
        const JourneyStop stop = stopOf(all, "meronel_west", 2);
        EXPECT_TRUE(stop.edited());
        EXPECT_EQ(stop.place(), QStringLiteral("Pier"));
        JourneyEdits::instance().reset(QStringLiteral("meronel_west"), stop);
    }
    ASSERT_TRUE(passChanges(b, a).tables.contains(QStringLiteral("app_lists")));
    listDbSyncService().ensureTableAndReload(*a.db);
    const QList<JourneyData> all = loadNow();
    EXPECT_FALSE(stopOf(all, "meronel_west", 2).edited());
    EXPECT_EQ(stopOf(all, "meronel_west", 2).place(), QStringLiteral("City 3, Land"));
    EXPECT_EQ(storedEdits(), QStringLiteral(R"({"meronel_west":{}})"));
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

TEST_F(JourneyEditsTest, OddAssetsLoadAsThePartSays) {
    // Duplicate stop ids take the same edit; numbers stand as texts; a huge asset is not read.
    writeJourney(QStringLiteral("dannor"),
                 JrnJson::parse(R"({"id":"dannor","title_en":7,"stops":[{"id":"d","name_en":"A"},{"id":"d","name_en":"B"},{"id":3,"date_from":1844}]})"));
    writeFile(QStringLiteral("assets/data/journeys/okeb_life.json"),
              "{\"id\":\"okeb_life\",\"title_en\":\"" + QByteArray(17 * 1024 * 1024, 'x') + "\"}");
    listDbSyncService().put(QString::fromLatin1(JourneyEdits::kKey), QStringLiteral(R"({"dannor":{"d":{"name_en":"Same"},"3":{"place":"P"}}})"));
    const QList<JourneyData> all = loadNow();
    EXPECT_EQ(find(all, QStringLiteral("okeb_life")), nullptr);
    const JourneyData* d = find(all, QStringLiteral("dannor"));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->title(), QStringLiteral("7"));
    EXPECT_EQ(d->stops()[0].name(), QStringLiteral("Same"));
    EXPECT_EQ(d->stops()[1].name(), QStringLiteral("Same"));
    EXPECT_EQ(d->stops()[2].dates(), QStringLiteral("1844"));
    EXPECT_EQ(d->stops()[2].place(), QStringLiteral("P"));
}

} // namespace
} // namespace zelvora::test
