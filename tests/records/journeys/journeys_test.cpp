#include "platform/asset_bundle.h"
#include "services/journeys/journey_source.h"
#include "services/journeys/journeys.h"
#include "support/await_task.h"
#include "support/fake_openers.h"
#include "support/qstring_print.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

QString jrnU8(const char* text) { return QString::fromUtf8(text); }

// The journey assets of a test: the shipped test journeys, or texts of its own, under a root of
// their own; the application's assets come back afterwards.
class Journeys : public ::testing::Test {
  protected:
    void SetUp() override {
        _appRoot = AssetBundle::rootFolder();
        ASSERT_TRUE(_root.isValid());
        ASSERT_TRUE(QDir().mkpath(folder()));
        _forgetJourneysCache();
    }
    void TearDown() override {
        AssetBundle::setRootFolderForTests(_appRoot);
        _forgetJourneysCache();
    }
    QString folder() const { return _root.path() + QStringLiteral("/assets/data/journeys"); }
    void shipTestJourneys() {
        const QDir data(sourceDir() + QStringLiteral("/tests/records/journeys/data"));
        for (const QString& name : data.entryList({QStringLiteral("*.json")}, QDir::Files))
            ASSERT_TRUE(QFile::copy(data.filePath(name), folder() + u'/' + name));
        AssetBundle::setRootFolderForTests(_root.path());
    }
    void write(const QString& id, const QByteArray& text) {
        QFile f(folder() + u'/' + id + QStringLiteral(".json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        AssetBundle::setRootFolderForTests(_root.path());
    }
    static QList<Journey> loaded() { return *awaitTask(journeyLoadAll(), 15000); }

    QTemporaryDir _root;
    QString _appRoot;
};

TEST_F(Journeys, AnAssetGivesItsIdStoredTitlesAndStopIdsOrNothing) {
    struct Case {
        const char* text;
        bool loads;
        QStringList stops;
    };
    const Case cases[] = {
        {R"({"id":"a","title_ko":"가","title_en":"A","stops":[{"id":"s1"},{"id":"s2"}]})", true, {"s1", "s2"}},
        {R"({"id":"a"})", true, {}},                             // no stops
        {R"({"id":"a","stops":null})", true, {}},                // null reads as absent
        {R"({"id":"a","stops":[{"id":7},{"name":"x"}]})", true, {"7", "null"}}, // ids as text, a missing one "null"
        {R"({"id":"a","stops":{"id":"s1"}})", false, {}},       // stops not a list
        {R"({"id":"a","stops":"s1,s2"})", false, {}},
        {R"({"id":"a","stops":[{"id":"s1"},3]})", false, {}},   // a stop that is no object
        {R"([{"id":"a"}])", false, {}},                          // not an object
        {"not json at all", false, {}},
        {"", false, {}},
        {"{\"id\":\"a\",\"title_en\":\"\xff\xfe\"}", true, {}}, // invalid UTF-8 reads as replacement marks
    };
    for (const Case& c : cases) {
        const std::optional<Journey> j = journeyFromAsset(QByteArray(c.text));
        ASSERT_EQ(j.has_value(), c.loads) << c.text;
        if (j) {
            EXPECT_EQ(j->stopIds, c.stops) << c.text;
        }
    }
    const std::optional<Journey> a = journeyFromAsset(R"({"id":"a","title_ko":"가","title_en":12})");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->id, jrnU8("a"));
    EXPECT_EQ(a->titleKo, jrnU8("가"));
    EXPECT_EQ(a->titleEn, jrnU8("12"));
    // Nesting far past what a journey holds is refused, not recursed into.
    EXPECT_FALSE(journeyFromAsset(QByteArray(200000, '[')));
}

TEST_F(Journeys, LoadingKeepsTheOrderOfTheIdsAndLeavesOutAssetsThatDoNotRead) {
    shipTestJourneys();
    write(QStringLiteral("solvard_exile"), "{ this is not json");
    write(QStringLiteral("meronel_london"), R"({"id":"meronel_london","stops":{"s":1}})");
    QList<QString> ids;
    for (const Journey& j : loaded()) ids << j.id;
    EXPECT_EQ(ids, (QList<QString>{"okeb_life", "meronel_west", "dannor"}));
}

TEST_F(Journeys, TheCacheKeepsTheFirstLoadForTheRun) {
    shipTestJourneys();
    const JourneyList first = awaitTask(journeysCached(), 15000);
    ASSERT_EQ(first->size(), 3);
    QFile::remove(folder() + QStringLiteral("/okeb_life.json"));
    EXPECT_EQ(awaitTask(journeysCached(), 15000), first);
    EXPECT_EQ(loaded().size(), 2); // a fresh load reads the assets again
}

TEST_F(Journeys, ReferencesFindTheirJourneyAndStop) {
    shipTestJourneys();
    const QList<Journey> js = loaded();
    ASSERT_EQ(js.size(), 3);
    struct Case {
        const char* refId;
        const char* text;
        const char* journey; // nullptr: none found
        int stop;
    };
    const Case cases[] = {
        // By the item id.
        {"jrn_okeb_life_s2", "", "okeb_life", 1},
        {"jc_okeb_life_s3", "", "okeb_life", 2},
        {"jrn_meronel_west_w2", "", "meronel_west", 1},
        // The journey's prefix matched but not its stop: the tail is sought in every journey.
        {"jrn_okeb_life_w1", "", "meronel_west", 0},
        {"jrn_nobody_s9", "", nullptr, 0},
        // Ids of other forms fall through to the label.
        {"jrn_", "Follow · The Life of Okeb #3", "okeb_life", 2},
        {"JRN_okeb_life_s2", "", nullptr, 0},
        {"xjrn_okeb_life_s2", "", nullptr, 0},
        {"jrn_okeb_life_s2\n", "", nullptr, 0}, // the id ends at its end
        {"jrn_okeb_life_s2 ", "", nullptr, 0},
        {"ev_42", "plain words", nullptr, 0},
        {"", "", nullptr, 0},
        // By the label: stored titles in either language, numbers from 1.
        {"ev_1", "Follow · The Life of Okeb #2", "okeb_life", 1},
        {"ev_1", "따라가기 · 오켑의 생애 3번", "okeb_life", 2},
        {"ev_1", "  Letters · Follow · Meronel in the West #2  ", "meronel_west", 1},
        {"ev_1", "Follow · The Life of Okeb #0", "okeb_life", 0},
        {"ev_1", "Follow · The Life of Okeb #999", "okeb_life", 2},
        {"ev_1", "Follow · The Life of Okeb #99999999999999999999", "okeb_life", 0},
        {"ev_1", "Follow · Dannor #4", "dannor", 0}, // a journey without stops
        // An older title names its journey by id.
        {"ev_1", "따라가기 · 메로넬의 미국 여행 2번", "meronel_west", 1},
        {"ev_1", "Follow · A Journey Nobody Made #1", nullptr, 0},
        {"ev_1", "Follow · The Life of Okeb", nullptr, 0}, // no number
        {"ev_1", "follow · The Life of Okeb #1", nullptr, 0},
    };
    for (const Case& c : cases) {
        const std::optional<JourneyTarget> t = journeyRefTarget(js, jrnU8(c.refId), jrnU8(c.text));
        ASSERT_EQ(t.has_value(), c.journey != nullptr) << c.refId << " / " << c.text;
        if (!t) continue;
        EXPECT_EQ(t->journey.id, jrnU8(c.journey)) << c.refId << " / " << c.text;
        EXPECT_EQ(t->stopIndex, c.stop) << c.refId << " / " << c.text;
    }
    // Long ids of any content neither match wrongly nor take long.
    EXPECT_FALSE(journeyRefTarget(js, QStringLiteral("jrn_") + QString(100000, u'_'), {}));
    EXPECT_FALSE(journeyRefTarget(js, QString(100000, QChar(0xD800)), {}));
}

TEST_F(Journeys, OpeningGoesToTheDeskTabAtTheStop) {
    shipTestJourneys();
    FakeDeskTabOpener desk;
    QList<std::pair<DeskJourney, int>> opened;
    desk.onJourneyTab = [&](const DeskJourney& j, int stop) { opened.append({j, stop}); };
    EXPECT_TRUE(awaitTask(openJourneyRef(nullptr, QStringLiteral("ev_1"), jrnU8("따라가기 · 오켑의 생애 2번")), 15000));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].first, (DeskJourney{"okeb_life", jrnU8("오켑의 생애"), "The Life of Okeb"}));
    EXPECT_EQ(opened[0].second, 1);
    EXPECT_FALSE(awaitTask(openJourneyRef(nullptr, QStringLiteral("ev_1"), QStringLiteral("Follow · Elsewhere #1")), 15000));
    EXPECT_EQ(opened.size(), 1);
    // A desk that does not offer journey tabs opens nothing, yet the journey was found.
    desk.withdrawAll();
    EXPECT_TRUE(awaitTask(openJourneyRef(nullptr, QStringLiteral("jrn_okeb_life_s1"), {}), 15000));
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(Journeys, TheApplicationShipsNoJourneySoEveryReferenceAnswersFalse) {
    FakeDeskTabOpener desk;
    int opened = 0;
    desk.onJourneyTab = [&](const DeskJourney&, int) { ++opened; };
    EXPECT_FALSE(awaitTask(openJourneyRef(nullptr, QStringLiteral("jrn_okeb_life_s1"), QStringLiteral("Follow · The Life of Okeb #1")), 15000));
    EXPECT_EQ(opened, 0);
}

} // namespace
} // namespace zelvora::test
