/*
 * Checks how chronology events are put together from the built-in document, research files, user
 * entries and journeys. The first tests feed JSON texts straight into the merge, the getters and
 * the list parsers; the later ones run the whole asynchronous load against files and the list
 * store. Most expectations compare ids in list order, so they cover the sorting along with what
 * was kept or dropped. The alias map and the locale are shared by the whole process, so the
 * fixtures reset both before a test.
 */
#include "records/chronology/chrono_fixture.h"

#include "platform/standard_folders.h"
#include "services/records/chronology_docs.h"
#include "services/records/chronology_events.h"
#include "services/research/hub/research_db_hub.h"
#include "services/settings/l10n_service.h"
#include "support/qstring_print.h"
#include "support/sqlite_file.h"
#include "support/temp_home.h"
#include "util/json_text.h"

#include <QFile>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;

QStringList chronoEvIds(const QList<EvPtr>& events) {
    QStringList out;
    for (const EvPtr& e : events)
        out << e->id();
    return out;
}

// Runs a merge in the order built-in document, research document, removal of absorbed events, user
// entries. A null text stands for a source that is absent. User entries come last so that they can
// act on events that have already absorbed others. The document extras are thrown away here, and
// `keep` receives a copy of the merge from before finish().
QList<EvPtr> mergeOf(const char* builtIn, const char* research, const char* user, bool koreaOn = false,
                     ChronoMerge* keep = nullptr) {
    ChronoDocExtras extras;
    ChronoMerge m(koreaOn);
    m.addDoc(builtIn ? std::optional<QString>(QString::fromUtf8(builtIn)) : std::nullopt, true, extras);
    m.addDoc(research ? std::optional<QString>(QString::fromUtf8(research)) : std::nullopt, false, extras);
    m.removeAbsorbed();
    m.applyUserEntries(ChronoListKeys::fromTexts(std::nullopt, std::nullopt,
                                                 user ? std::optional<QString>(QString::fromUtf8(user)) : std::nullopt)
                           .userEntries);
    if (keep) *keep = m;
    return m.finish();
}

class ChronoEvents : public ::testing::Test {
  protected:
    void SetUp() override {
        // The alias map outlives a merge. An entry such as b to n left by one test would redirect
        // a user entry for b in the next.
        ChronologyDocs::alias().clear();
        L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    }
};

// Each row gives up to three source texts and the ids expected after the merge, in order. With
// koreaOn false, events of the Korean track are dropped from both documents, while a user entry on
// that track stays.
TEST_F(ChronoEvents, MergeTableOfSources) {
    struct Case {
        const char* what;
        const char* builtIn;
        const char* research;
        const char* user;
        bool koreaOn;
        QStringList ids;
    };
    // Some rows traced. "c. 1850" has no leading number, so u counts as undated and sorts after
    // 1900. An event without an id gets "x" plus the number of events held so far: x0, then x1 for
    // the empty id, and the event that brings its own x1 shares that slot, which leaves two. When
    // r1 and r2 name each other, r1 absorbs r2 first, and r2 can no longer remove r1. A mergedIds
    // that is no list ends the reading there: r1 stays, r2 and r3 are not added.
    const Case cases[] = {
        {"undated after dated", R"({"events":[{"id":"u","track":"신앙의 영웅","year":"c. 1850"},
            {"id":"b","track":"신앙의 영웅","year":1900},{"id":"a","track":"신앙의 영웅","year":"1844-05-23"}]})",
         nullptr, nullptr, false, {"a", "b", "u"}},
        {"month 0 before 1, day order", R"({"events":[{"id":"d2","track":"신앙의 영웅","year":1850,"mon":2},
            {"id":"d1","track":"신앙의 영웅","year":1850,"mon":1,"day":5},{"id":"d0","track":"신앙의 영웅","year":1850}]})",
         nullptr, nullptr, false, {"d0", "d1", "d2"}},
        {"unknown tracks and non-objects skipped", R"({"events":[3,"x",{"id":"a","track":"elsewhere"},
            {"id":"b","track":"세계 타비르 역사","year":1}]})",
         nullptr, nullptr, false, {"b"}},
        {"events not a list", R"({"events":{"id":"a"}})", nullptr, nullptr, false, {}},
        {"not an object", R"([1,2])", nullptr, nullptr, false, {}},
        {"korea track without a korea file", R"({"events":[{"id":"k","track":"한국 타비르 역사","year":1}]})",
         R"({"events":[{"id":"rk","track":"한국 타비르 역사","year":2}]})",
         R"([{"id":"cu_1","track":"한국 타비르 역사","year":3}])", false, {"cu_1"}},
        {"korea track with a korea file", R"({"events":[{"id":"k","track":"한국 타비르 역사","year":1}]})", nullptr, nullptr,
         true, {"k"}},
        {"x ids count the map", R"({"events":[{"track":"신앙의 영웅","year":1},{"id":"","track":"신앙의 영웅","year":2},
            {"id":"x1","track":"신앙의 영웅","year":3}]})",
         nullptr, nullptr, false, {"x0", "x1"}},
        {"mergedIds remove both", R"({"events":[{"id":"b","track":"신앙의 영웅","year":1},
            {"id":"c","track":"신앙의 영웅","year":2},{"id":"d","track":"신앙의 영웅","year":3}]})",
         R"({"events":[{"id":"r","track":"신앙의 영웅","year":4,"mergedIds":["b","c"]}]})", nullptr, false, {"d", "r"}},
        {"mergedIds naming itself", nullptr, R"({"events":[{"id":"r","track":"신앙의 영웅","year":4,"mergedIds":["r"]}]})",
         nullptr, false, {"r"}},
        {"mergedIds naming each other", nullptr, R"({"events":[{"id":"r1","track":"신앙의 영웅","year":4,"mergedIds":["r2"]},
            {"id":"r2","track":"신앙의 영웅","year":5,"mergedIds":["r1"]}]})",
         nullptr, false, {"r1"}},
        {"mergedIds of the wrong shape stop the document", nullptr, R"({"events":[{"id":"r1","track":"신앙의 영웅","year":4},
            {"id":"r2","track":"신앙의 영웅","mergedIds":"r1"},{"id":"r3","track":"신앙의 영웅","year":6}]})",
         nullptr, false, {"r1"}},
        {"del without alias changes nothing", R"({"events":[{"id":"a","track":"신앙의 영웅","year":1}]})", nullptr,
         R"([{"id":"a","del":true}])", false, {"a"}},
        {"del through an alias removes the absorbing event", R"({"events":[{"id":"b","track":"신앙의 영웅","year":1}]})",
         R"({"events":[{"id":"r","track":"신앙의 영웅","year":4,"mergedIds":["b"]}]})", R"([{"id":"b","del":true}])", false,
         {}},
        {"del of an odd type is an edit", R"({"events":[{"id":"a","track":"신앙의 영웅","year":1}]})", nullptr,
         R"([{"id":"a","del":"true","track":"신앙의 영웅","year":2}])", false, {"a"}},
        {"hidden has no effect", R"({"events":[{"id":"a","track":"신앙의 영웅","year":1}]})", nullptr,
         R"([{"id":"a","hidden":true,"year":7},{"id":"cu_2","hidden":true}])", false, {"a"}},
        {"user entries that are no objects", nullptr, nullptr, R"([1,"a",null,{"id":"cu_1","year":"1900","_ts":"odd"}])",
         false, {"cu_1"}},
    };
    for (const Case& c : cases) {
        // The rows reuse ids such as b, so aliases from one row must not reach the next.
        ChronologyDocs::alias().clear();
        EXPECT_EQ(chronoEvIds(mergeOf(c.builtIn, c.research, c.user, c.koreaOn)), c.ids) << c.what;
    }
}

// Follows one id through each kind of replacement: research over built-in for a, absorption of b
// by n, and a user edit addressed to the absorbed b.
TEST_F(ChronoEvents, ResearchMarksAliasesAndUserReplaceWhole) {
    const QList<EvPtr> events = mergeOf(
        R"({"events":[{"id":"a","track":"신앙의 영웅","year":1,"title":"A","note":"kept?"},
                      {"id":"b","track":"신앙의 영웅","year":2}]})",
        R"({"events":[{"id":"a","track":"신앙의 영웅","year":1,"title":"A2"},
                      {"id":"n","track":"신앙의 영웅","year":3,"mergedIds":["b"]}]})",
        R"([{"id":"b","track":"신앙의 영웅","year":3,"title":"mine"}])");
    ASSERT_EQ(chronoEvIds(events), (QStringList{"a", "n"}));
    EXPECT_EQ(events[0]->rs(), QStringLiteral("plus"));
    EXPECT_EQ(events[0]->titleKo(), QStringLiteral("A2"));
    // The built-in note is gone because the research event replaces the whole event; fields are
    // not merged one by one.
    EXPECT_TRUE(events[0]->noteKo().isEmpty());
    // The edit under the absorbed id lands on the absorbing event, replacing it whole.
    EXPECT_EQ(events[1]->titleKo(), QStringLiteral("mine"));
    // The research mark disappears with the replaced event, since the user's entry carries none.
    EXPECT_TRUE(events[1]->rs().isEmpty());
    EXPECT_TRUE(events[1]->userEdited());
    EXPECT_EQ(ChronologyDocs::alias().value(QStringLiteral("b")), QStringLiteral("n"));
    // Counterpart to the "plus" above: an event found only in the built-in document has no mark.
    const QList<EvPtr> plain = mergeOf(R"({"events":[{"id":"a","track":"신앙의 영웅"}]})", nullptr, nullptr);
    EXPECT_TRUE(plain[0]->rs().isEmpty());
}

TEST_F(ChronoEvents, DateTextsAndGetters) {
    struct Case {
        const char* map;
        qint64 year;
        QString date;
    };
    // 99999 is the year of an event without a usable one, and date() then leaves the year out:
    // month 5 and day 2 give "5.2". A year is read from its leading digits, so "1850s" gives 1850,
    // but a month must be a number throughout, so "5월" is dropped. Months are not checked against
    // 12, hence "1850.13". A year too large for the integer falls back to 99999 as well.
    const Case cases[] = {
        {R"({"year":"c. 1850","mon":5,"day":2})", 99999, QStringLiteral("5.2")},
        {R"({"year":"NaN"})", 99999, QString()},
        {R"({"year":"1850s","mon":"13"})", 1850, QStringLiteral("1850.13")},
        {R"({"year":1844,"mon":"05","day":"23"})", 1844, QStringLiteral("1844.5.23")},
        {R"({"year":"99999999999999999999999"})", 99999, QString()},
        {R"({"year":-500,"mon":"5월"})", -500, QStringLiteral("-500")},
    };
    for (const Case& c : cases) {
        const Ev e(JsonText::parse(QString::fromUtf8(c.map)));
        EXPECT_EQ(e.year(), c.year) << c.map;
        EXPECT_EQ(e.date(), c.date) << c.map;
    }
    // An entry the user created counts as mine but not as edited; userEdited() is for changes to
    // an event that came from a document.
    const Ev mine(JsonText::parse(R"({"id":"cu_5","_user":true,"note":"노트","noteEn":"Note"})"));
    EXPECT_TRUE(mine.mine());
    EXPECT_FALSE(mine.userEdited());
    EXPECT_EQ(mine.note(), QStringLiteral("노트"));
    // The same object now returns its English note, so the language is looked up at each call and
    // not stored when the event is built.
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    EXPECT_EQ(mine.note(), QStringLiteral("Note"));
}

// Place positions and picture names keep the value of the first document that has them, while a
// story from research replaces the built-in one.
TEST_F(ChronoEvents, DocumentExtrasFirstWinsAndStories) {
    ChronoDocExtras extras;
    ChronoMerge m(true);
    m.addDoc(QStringLiteral(R"({"placeMaps":{"시라즈":" 29.6, 52.5 extra","bad":"north","n":12},
        "events":[{"id":"a","track":"신앙의 영웅","images":["assets/p/one.jpg","C:\\pics\\two.png"]}],
        "stories":[3,{"id":"jrn_story_korea","title":"first"},{"id":"jrn_story_korea","title":"second"}]})"),
             true, extras);
    m.addDoc(QStringLiteral(R"({"placeMaps":{"시라즈":"1,1"},"events":[{"id":"b","track":"신앙의 영웅","images":["x/one.jpg"]}],
        "stories":[{"id":"jrn_story_korea","title":"research"}]})"),
             false, extras);
    // The text is " 29.6, 52.5 extra": spaces around the numbers and words after them are
    // tolerated. The "1,1" of the second document comes too late to replace it. Values without two
    // numbers, such as "north" or 12, leave no entry.
    EXPECT_EQ(extras.llIndex.value(QStringLiteral("시라즈")), QPointF(29.6, 52.5));
    EXPECT_FALSE(extras.llIndex.contains(QStringLiteral("bad")));
    EXPECT_FALSE(extras.llIndex.contains(QStringLiteral("n")));
    // Pictures are keyed by the bare file name, with both slash and backslash as separators. The
    // second document's x/one.jpg has the same key and loses to the first.
    EXPECT_EQ(extras.imageByName.value(QStringLiteral("one.jpg")), QStringLiteral("assets/p/one.jpg"));
    EXPECT_EQ(extras.imageByName.value(QStringLiteral("two.png")), QStringLiteral("C:\\pics\\two.png"));
    ASSERT_TRUE(m.story());
    EXPECT_EQ(JsonText::field(*m.story(), "title"), QStringLiteral("research"));

    ChronoMerge builtInOnly(true);
    builtInOnly.addDoc(QStringLiteral(R"({"stories":[{"id":"jrn_story_korea","title":"first"},{"id":"jrn_story_korea","title":"second"}]})"),
                       true, extras);
    ASSERT_TRUE(builtInOnly.story());
    // Within one document the first story with the id wins, unlike between documents.
    EXPECT_EQ(JsonText::field(*builtInOnly.story(), "title"), QStringLiteral("first"));
    // With Korea off the story is ignored even though its id matches.
    ChronoMerge noKorea(false);
    noKorea.addDoc(QStringLiteral(R"({"stories":[{"id":"jrn_story_korea"}]})"), true, extras);
    EXPECT_FALSE(noKorea.story());
}

// An empty list and no value are different results here: a key that was never stored gives an
// empty list, while a text that is not JSON gives nullopt.
TEST_F(ChronoEvents, ListKeysTakeTheirFallbacks) {
    struct Case {
        std::optional<QString> order, cats, user;
        std::optional<QStringList> wantOrder, wantCats;
        int entries;
    };
    // In the second row the order keeps its duplicate b, the category names are trimmed, the blank
    // one is dropped and the number 3 becomes "3". Of the user entries only the object counts,
    // which leaves one. In the third row an object inside the order empties the whole list, and
    // categories stored as an object give nullopt.
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, QStringList{}, QStringList{}, 0},
        {QStringLiteral(R"(["b","a","b"])"), QStringLiteral(R"([" 내 것 ","",3])"), QStringLiteral(R"([{"id":"cu_1"},2])"),
         QStringList{"b", "a", "b"}, QStringList{QStringLiteral("내 것"), QStringLiteral("3")}, 1},
        {QStringLiteral(R"(["a",{"x":1}])"), QStringLiteral("{}"), QStringLiteral("{\"id\":1}"), QStringList{}, std::nullopt, 0},
        {QStringLiteral("not json"), QStringLiteral("[]"), QStringLiteral("[]"), std::nullopt, QStringList{}, 0},
    };
    for (const Case& c : cases) {
        const ChronoListKeys k = ChronoListKeys::fromTexts(c.order, c.cats, c.user);
        EXPECT_EQ(k.chipOrder, c.wantOrder);
        EXPECT_EQ(k.userCats, c.wantCats);
        EXPECT_EQ(k.userEntries.size(), c.entries);
    }
}

TEST(ChronoJourneyEvents, StopsBecomeEventsAndBadPositionsFailTheLoad) {
    // Dereferences the parse result directly, so it may only be given texts that fromText accepts.
    const auto journey = [](const char* text) { return *JourneyData::fromText(QByteArray(text)); };
    QHash<QString, QString> labels;
    QHash<QString, QColor> colors;
    const QList<JourneyData> journeys = {
        journey(R"({"id":"j1","title_ko":"첫 여정","title_en":"First","stops":[
            {"id":"s1","date_from":"1848-07","lat":1.5,"lng":2,"name_en":"Camp","event_ko":"일","place_ko":"곳",
             "refs":[{"title":" Book ","locator":"p. 3","url":"https://a.example/x"},{"title":" ","url":"ftp://b"},7]},
            {"id":"s2","date_from":"someday","city_ko":"도시","source_urls":["https://www.example.org/wiki/Some_Page.html"]},
            {"id":"s3"}]})"),
        journey(R"({"id":"j2","stops":[]})"),
    };
    const std::optional<ChronoJourneys> out = chronoJourneyEvents(journeys, labels, colors);
    ASSERT_TRUE(out);
    // A group is named by the Korean title, or by the journey's id when there is none. j2 has no
    // stops and still gets a group, a label and a colour.
    EXPECT_EQ(out->groups, (QStringList{QStringLiteral("첫 여정"), QStringLiteral("j2")}));
    EXPECT_EQ(labels.value(QStringLiteral("첫 여정")), QStringLiteral("First"));
    EXPECT_EQ(labels.value(QStringLiteral("j2")), QStringLiteral("j2"));
    EXPECT_EQ(colors.value(QStringLiteral("j2")), QColor(0x4A148C));
    ASSERT_EQ(out->events.size(), 3);
    const Ev& first = *out->events[0];
    // The id joins "jr_", the journey's id and the stop's id, so equal stop ids in two journeys
    // stay apart.
    EXPECT_EQ(first.id(), QStringLiteral("jr_j1_s1"));
    EXPECT_EQ(first.year(), 1848);
    EXPECT_EQ(first.month(), 7);
    // "1848-07" names no day, and 0 stands for that.
    EXPECT_EQ(first.day(), 0);
    // The stop has no Korean name, so the English one fills the Korean title.
    EXPECT_EQ(first.titleKo(), QStringLiteral("Camp"));
    EXPECT_EQ(first.noteKo(), QStringLiteral("일"));
    EXPECT_EQ(first.places(), QStringList{QStringLiteral("곳")});
    // Title and locator are joined by a middle dot. The title keeps its own spaces, hence two
    // before the dot. The second reference has a blank title and an ftp address and yields neither
    // a source nor a link; the number 7 is skipped.
    EXPECT_EQ(first.sources(), QStringList{QStringLiteral(" Book  · p. 3")});
    EXPECT_EQ(first.links(), QStringList{QStringLiteral("https://a.example/x")});
    EXPECT_EQ(first.map()["jrNo"], 1);
    EXPECT_EQ(first.map()["lat"], 1.5);
    const Ev& second = *out->events[1];
    EXPECT_EQ(second.year(), 99999);
    EXPECT_EQ(second.places(), QStringList{QStringLiteral("도시")});
    EXPECT_EQ(second.sources(), QStringList{QStringLiteral("example.org · Some Page")});
    // A stop without a position gets no lat key at all, so readers have to test for it before
    // using it.
    EXPECT_FALSE(second.map().contains("lat"));

    QHash<QString, QString> labels2;
    QHash<QString, QColor> colors2;
    // The second journey has its latitude as a string. That one stop makes the whole call return
    // nullopt, although the first journey is sound.
    const QList<JourneyData> bad = {journey(R"({"id":"ok","title_ko":"가","stops":[{"id":"s"}]})"),
                                    journey(R"({"id":"j","stops":[{"id":"s","lat":"35.1","lng":2}]})")};
    EXPECT_FALSE(chronoJourneyEvents(bad, labels2, colors2));
    // Labels are written while the journeys are being read, so a failed call leaves those of the
    // earlier journeys in the caller's map.
    EXPECT_TRUE(labels2.contains(QStringLiteral("가")));

    EXPECT_FALSE(JourneyData::fromText(R"({"id":"j","stops":[1]})"));
    EXPECT_FALSE(JourneyData::fromText(R"({"id":"j","stops":"s"})"));
    EXPECT_FALSE(JourneyData::fromText("nope"));
}

// Runs chronoLoad() against real files in the documents folder and the list store. Research files
// have to be attached and entries stored before loadNow() is called.
class ChronoLoadSources : public ChronoFixture {
  protected:
    void SetUp() override {
        ChronoFixture::SetUp();
        ChronologyDocs::alias().clear();
        L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    }
    // Creates one research file and attaches it to the hub. The paths gather in _attached and
    // hub.json is rewritten with all of them each time, so a second call keeps the first file
    // attached. The track column is taken from each row's own JSON, so the two cannot differ.
    void researchFile(const QString& name, const QString& kind, const QList<std::pair<QString, QString>>& rows) {
        const QString dir = StandardFolders::documents() + QStringLiteral("/research_db");
        QList<std::tuple<QString, QString, QString, int>> withTracks;
        for (const auto& [id, json] : rows)
            withTracks.append({id, JsonText::field(JsonText::parse(json), "track"), json, 0});
        const QString path = researchFileIn(dir, name, kind, withTracks);
        _attached << path;
        QFile hub(dir + QStringLiteral("/hub.json"));
        ASSERT_TRUE(hub.open(QIODevice::WriteOnly | QIODevice::Truncate));
        Json h = Json::object();
        h["attached"] = Json::array();
        for (const QString& p : _attached)
            h["attached"].push_back(p.toStdString());
        hub.write(QByteArray::fromStdString(h.dump()));
        // Closing flushes the list to disk before the hub is initialised again.
        hub.close();
        ResearchDbHub::instance().init(StandardFolders::documents());
    }
    // Waits up to 15 seconds for the load. The default argument is evaluated at each call, so
    // loads do not share extras unless the caller passes its own.
    static ChronoLoad loadNow(std::shared_ptr<ChronoDocExtras> extras = std::make_shared<ChronoDocExtras>()) {
        return awaitTask(chronoLoad(std::move(extras)), 15000);
    }
    QStringList _attached;
};

TEST_F(ChronoLoadSources, BuiltInResearchAndStoredEntriesMerge) {
    builtIn(R"({"events":[{"id":"a","track":"오케브 생애","year":1844},{"id":"b","track":"솔바르 생애","year":1853},
                          {"id":"k","track":"한국 타비르 역사","year":1900}]})");
    // r1 absorbs a and b, so the edit stored below for a lands on r1 and moves it from 1990 to
    // 1991. The result by year is k 1900, rk 1950, r1 1991, and the edited event keeps the id r1.
    researchFile(QStringLiteral("Korea_history.qrvr"), QStringLiteral("korea"),
                 {{QStringLiteral("r1"), QStringLiteral(R"({"id":"r1","track":"세계 타비르 역사","year":1990,"mergedIds":["a","b"]})")},
                  {QStringLiteral("rk"), QStringLiteral(R"({"id":"rk","track":"한국 타비르 역사","year":1950})")}});
    ListDbSyncService::instance().put(QStringLiteral("chronology_chip_order_v1"), QStringLiteral(R"(["세계 타비르"])"));
    ListDbSyncService::instance().put(QStringLiteral("chronology_cats_v1"), QStringLiteral(R"(["내 분류"])"));
    userEntries(QStringLiteral(R"([{"id":"a","track":"세계 타비르 역사","year":1991,"title":"edit"}])"));
    // Without this, k and rk would be dropped and the expected list could not come out.
    ASSERT_TRUE(ResearchDbHub::instance().koreaOn());

    const ChronoLoad load = loadNow();
    EXPECT_EQ(chronoEvIds(*load.events), (QStringList{"k", "rk", "r1"}));
    EXPECT_EQ(load.events->at(2)->titleKo(), QStringLiteral("edit"));
    EXPECT_EQ(load.keys.chipOrder, QStringList{QStringLiteral("세계 타비르")});
    EXPECT_EQ(load.keys.userCats, QStringList{QStringLiteral("내 분류")});
    // The signature names the file and that research is on.
    EXPECT_EQ(chronoResearchSignature(), QStringLiteral("true|") + _attached.first());
}

// A process of its own, so the list store was never bound.
TEST(ChronoLoadUnbound, UnboundStoreCountsAsEmpty) {
    TempHome home;
    QTemporaryDir assets;
    const QString path = assets.path() + QStringLiteral("/assets/chronology/tavir_chronology.json");
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"events":[{"id":"a","track":"오케브 생애","year":1844}]})");
    f.close();
    AssetBundle::setRootFolderForTests(assets.path());
    // Guards the premise of the test: had something in this process bound the store already, the
    // empty lists below would prove nothing.
    ASSERT_FALSE(ListDbSyncService::instance().isReady());
    const ChronoLoad load = awaitTask(chronoLoad(std::make_shared<ChronoDocExtras>()), 15000);
    // The root folder is a setting of the whole process, and `assets` deletes its folder when the
    // test ends, so the override is taken back as soon as the load is done.
    AssetBundle::setRootFolderForTests(QString());
    EXPECT_EQ(chronoEvIds(*load.events), QStringList{QStringLiteral("a")});
    // An unbound store gives empty lists and not nullopt, the same as keys that were never stored.
    EXPECT_EQ(load.keys.chipOrder, QStringList{});
    EXPECT_EQ(load.keys.userCats, QStringList{});
    EXPECT_TRUE(load.keys.userEntries.isEmpty());
}

} // namespace
} // namespace zelvora::test
