/*
 * Drives the chronology screen through its Korean story: a banner opens it, choosing an event or
 * closing the panel takes it away, and a narrow window shows it in a sheet. Tests first put a
 * research database and a hub file under the documents folder, then load built-in events and a
 * story, and then build the screen with make(). The locale and the loaded data must be in place
 * before make(), so a test that changes either calls make() again. A parameterised suite saves a
 * screenshot per language.
 */
#include "chronology/chrono_timeline/chrono_screen_fixture.h"
#include "platform/standard_folders.h"
#include "services/research/hub/research_db_hub.h"
#include "support/qtry.h"
#include "support/temp_home.h"
#include "ui/chronology/chrono_story_view.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

class ChronoStoryScreen : public ChronoScreenFixture {
  protected:
    // The Korean history switches on with an attached Korea research database.
    void koreaOn() {
        const QString dir = StandardFolders::documents() + QStringLiteral("/research_db");
        const QString path = researchFileIn(dir, QStringLiteral("Korea_history.qrvr"), QStringLiteral("korea"),
                                            {{QStringLiteral("rk"), QStringLiteral("한국 타비르 역사"),
                                              QStringLiteral(R"({"id":"rk","track":"한국 타비르 역사","year":1950})"), 0}});
        QFile hub(dir + QStringLiteral("/hub.json"));
        ASSERT_TRUE(hub.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The "attached" value is an array of paths, here with a single entry.
        hub.write(QByteArray::fromStdString(nlohmann::ordered_json{{"attached", {path.toStdString()}}}.dump()));
        // Closing flushes the JSON to disk before the hub is initialised from the same documents
        // folder.
        hub.close();
        ResearchDbHub::instance().init(StandardFolders::documents());
        ASSERT_TRUE(ResearchDbHub::instance().koreaOn());
    }
    void storyDoc() {
        koreaOn();
        // The event gives the panel something to swap the story for; the body mixes a heading,
        // bold text, a quotation, a rule and a list item.
        builtIn(R"({"events":[{"id":"k1","track":"세계 타비르 역사","year":"1921","title":"첫 모임","titleEn":"First meeting"}],
            "stories":[{"id":"jrn_story_korea","body":"# 한국의 이야기\n첫 문단 **굵게** 이어짐.\n\n> 인용\n---\n- 하나"}]})");
    }
    QPushButton* banner() const { return visible<QPushButton>(QStringLiteral("chronoStoryBanner")); }
    ChronoStoryView* story() const { return visible<ChronoStoryView>(QStringLiteral("chronoStory")); }
};

TEST_F(ChronoStoryScreen, KoreanBannerOpensTheStoryInThePanel) {
    storyDoc();
    make(1200, std::nullopt, 900);
    ASSERT_TRUE(banner());
    QTest::mouseClick(banner(), Qt::LeftButton);
    ASSERT_TRUE(story());
    EXPECT_TRUE(screen->storyOpen());
    auto* heading = story()->findChild<QLabel*>(QStringLiteral("chronoStoryHeading"));
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->text(), QStringLiteral("한국의 이야기"));
    // An event takes the story's place in the panel, so the open flag and the visible view must
    // both go.
    screen->_open(ev(QStringLiteral("k1")));
    EXPECT_FALSE(screen->storyOpen());
    EXPECT_FALSE(story());
    // Opened again from the event's detail, so that closePanel() is tried with the story showing.
    screen->_openStory();
    ASSERT_TRUE(story());
    screen->closePanel();
    EXPECT_FALSE(screen->storyOpen());
    EXPECT_FALSE(story());
}

TEST_F(ChronoStoryScreen, BannerOnlyInKoreanWithoutQueryAndWithAStory) {
    storyDoc();
    make(1200, std::nullopt, 900);
    EXPECT_TRUE(banner());
    screen->setQuery(QStringLiteral("모임"));
    EXPECT_FALSE(banner());
    // Clearing the query must bring the banner back on the same screen, without another make().
    screen->setQuery(QString());
    EXPECT_TRUE(banner());
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    make(1200, std::nullopt, 900);
    EXPECT_FALSE(banner());

    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    // This data has no stories, so there is no banner, yet opening the story directly still gives
    // a view, which holds the "none" label.
    builtIn(R"({"events":[{"id":"k1","track":"한국 타비르","year":"1921","title":"첫 모임"}]})");
    make(1200, std::nullopt, 900);
    EXPECT_FALSE(banner());
    screen->_openStory();
    ASSERT_TRUE(story());
    EXPECT_TRUE(story()->findChild<QLabel*>(QStringLiteral("chronoStoryNone")));
}

TEST_F(ChronoStoryScreen, OnePaneOpensTheStoryInASheetThatLeavesByEsc) {
    storyDoc();
    make(400, std::nullopt, 800);
    ASSERT_TRUE(banner());
    QTest::mouseClick(banner(), Qt::LeftButton);
    // The sheet is polled for up to 10 seconds, both on opening and on leaving, because neither
    // has to be finished when the event handler returns.
    QTRY_VERIFY_WITH_TIMEOUT(story(), 10000);
    QTest::keyClick(story(), Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!story(), 10000);
}

class ChronoStoryShots : public ChronoStoryScreen, public ::testing::WithParamInterface<const char*> {};

TEST_P(ChronoStoryShots, TheStory) {
    L10nService::instance().setLocaleByCode(QString::fromLatin1(GetParam()));
    storyDoc();
    make(1100, std::nullopt, 800);
    // Opened by a direct call because the banner does not show in English, one of the two
    // languages run here.
    screen->_openStory();
    ASSERT_TRUE(story());
    ASSERT_TRUE(screen->grab().save(screenshotFolder() + QStringLiteral("/chronology_story_%1.png").arg(QLatin1String(GetParam()))));
}

INSTANTIATE_TEST_SUITE_P(Languages, ChronoStoryShots, ::testing::Values("ko", "en"));

} // namespace
} // namespace zelvora::test
