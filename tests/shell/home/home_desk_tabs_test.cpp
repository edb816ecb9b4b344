/*
 * Opens desk tabs from the key menu and checks that the tab bar, the selected tab id, the
 * navigation stack and the face of the home page agree with each other. The scripture tab turns
 * the home page itself to another face, while the calendar tab puts a page on the navigation
 * stack. The home chip has to undo both. Tabs are identified by id, since their titles follow the
 * UI language.
 */
#include "ui/calendar/tavir_calendar_mobile_screen.h"
#include "key_menu_fixture.h"

#include "services/library/bilingual_text.h"

#include <QDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <vector>

namespace zelvora::test {
namespace {

// The desk tabs that the key menu opens, on the real home page inside the desk frame.
class HomeDeskTabs : public KeyMenuFixture {
  protected:
    VqTabBar* bar() const { return shell->tabBar(); }

    // The menu offers the scripture tab as a card of its own, so tapRow() is not used for it.
    void tapScriptureCard() {
        ASSERT_NE(menu(), nullptr);
        QTest::mouseClick(menu()->scriptureCard(), Qt::LeftButton);
        drainEvents();
    }

    // Waits for the turn between the faces to end.
    void settleFaces() const {
        // Without this wait a screenshot could catch the turn half way.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !home->cardSwitch()->animating(); }, 15000));
    }

    // Only the saving is checked; the picture is not compared with another.
    void saveShot(const QString& name) const {
        EXPECT_TRUE(root->grab().save(QDir(screenshotFolder()).filePath(name)));
    }
};

TEST_F(HomeDeskTabs, ALanguageChangeRetitlesEveryChipAtOnceAndTabsAreStillChosenById) {
    struct Case {
        const char* id;
        std::function<QString()> title; // in the UI language of the moment
    };
    // The order matters: the tabs are opened in this order and chip i is compared with case i. The
    // scripture tab comes last, so it is the one left selected.
    const std::vector<Case> cases = {
        {"calendar", [] { return tr("wqmTavirCalendar"); }},
        {"dailyReading", [] { return koOrE("오늘의 말씀", "Daily Reading"); }},
        {"mail", [] { return tr("wqmMail"); }},
        {"scripture", [] { return koOrE("타비르 경전", "Tavir Scriptures"); }},
    };
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    showFramed(QSize(1280, 720));
    std::vector<QString> korean;
    for (const Case& c : cases) {
        // The Korean title is kept here so that the English pass can tell a chip that was not
        // retitled.
        korean.push_back(c.title());
        if (QString::fromLatin1(c.id) == QLatin1String("scripture")) tapScriptureCard();
        else tapRow(QString::fromLatin1(c.id));
    }
    ASSERT_EQ(vqTabSel().value(), QStringLiteral("scripture"));

    // The tabs were opened in Korean, so each pass is a real change: first to English, then back.
    for (const char* lang : {"en", "ko"}) {
        L10nService::instance().setLocaleByCode(QString::fromLatin1(lang));
        drainEvents();
        const QList<VqTabChip*> chips = bar()->tabChips();
        // Stops the test on a wrong count, because the loop below indexes the chips by case.
        ASSERT_EQ(chips.size(), int(cases.size())) << lang;
        for (size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            const QString id = QString::fromLatin1(c.id);
            EXPECT_EQ(chips[int(i)]->tabId(), id) << lang << " " << c.id << ": the tabs keep their places";
            EXPECT_EQ(chips[int(i)]->shownTitle(), c.title()) << lang << " " << c.id << ": whole, the bar has room";
            if (QString::fromLatin1(lang) == QLatin1String("en")) {
                EXPECT_NE(chips[int(i)]->title(), korean[i]) << c.id << ": no Korean title left";
            }
        }
        EXPECT_TRUE(bar()->chip(QStringLiteral("scripture"))->isSelected()) << lang << ": the selection stays";
        if (QString::fromLatin1(lang) == QLatin1String("en")) {
            settleFaces();
            saveShot(QStringLiteral("desk-tabs-after-language-change.png"));
        }
    }

    // Chosen by its id after two changes of language: the chip opens its page and is selected.
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    drainEvents();
    // The chip is looked up by id at each use, so no pointer to it is held while events are
    // drained.
    ASSERT_NE(bar()->chip(QStringLiteral("calendar")), nullptr);
    QTest::mouseClick(bar()->chip(QStringLiteral("calendar")), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(vqTabSel().value(), QStringLiteral("calendar"));
    ASSERT_NE(nav->top(), nullptr);
    // The stack holds a page around the calendar screen, so the screen is searched for among the
    // page's descendants.
    EXPECT_NE(nav->top()->findChild<TavirCalendarMobileScreen*>(), nullptr);
    ASSERT_NE(bar()->chip(QStringLiteral("calendar")), nullptr);
    EXPECT_TRUE(bar()->chip(QStringLiteral("calendar"))->isSelected());
    EXPECT_EQ(bar()->chip(QStringLiteral("calendar"))->title(), tr("wqmTavirCalendar"));
    // A row tapped in the new language refreshes its own tab instead of adding a second one.
    tapRow(QStringLiteral("dailyReading"));
    EXPECT_EQ(tabTitles().size(), int(cases.size()));
    // Daily reading is the second case, so index 1 shows that the tab kept its place as well as
    // taking the English title.
    EXPECT_EQ(tabTitles()[1], QStringLiteral("Daily Reading"));
}

// Covers three ways back to the home screen: the home chip from the scripture face, closing the
// selected scripture tab, and the home chip over the calendar page.
TEST_F(HomeDeskTabs, TheHomeChipShowsTheHomeScreenAfterTheScriptureTab) {
    showFramed(QSize(1280, 720));
    ASSERT_NE(home->lifeFace(), nullptr) << "the application starts on the home screen";
    // Opened first so that another tab is left when the scripture tab is closed further down.
    tapRow(QStringLiteral("calendar"));
    tapScriptureCard();
    ASSERT_NE(home->scriptureFace(), nullptr);
    ASSERT_EQ(vqTabSel().value(), QStringLiteral("scripture"));

    QTest::mouseClick(bar()->homeChip(), Qt::LeftButton);
    drainEvents();
    settleFaces();
    EXPECT_EQ(home->scriptureFace(), nullptr) << "not the scripture page";
    ASSERT_NE(home->lifeFace(), nullptr);
    EXPECT_TRUE(home->lifeFace()->isVisible());
    // The stored state must agree with the face that is shown.
    EXPECT_FALSE(home->state().scriptureFace);
    // The calendar tab stays in the bar, but no page of it is left on the stack: depth 0 means the
    // home page alone.
    EXPECT_EQ(nav->depth(), 0);
    ASSERT_NE(bar()->homeChip(), nullptr);
    EXPECT_TRUE(bar()->homeChip()->isSelected());
    saveShot(QStringLiteral("desk-home-chip-after-scripture.png"));

    // The scripture tab still turns to the scripture page, and closing it while selected goes home.
    QTest::mouseClick(bar()->chip(QStringLiteral("scripture")), Qt::LeftButton);
    drainEvents();
    ASSERT_NE(home->scriptureFace(), nullptr);
    QTest::mouseClick(bar()->chip(QStringLiteral("scripture"))->closeButton(), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(home->scriptureFace(), nullptr);
    EXPECT_NE(home->lifeFace(), nullptr);
    EXPECT_EQ(tabTitles(), QStringList{tr("wqmTavirCalendar")});
    // No value means that no tab is selected: closing the selected tab goes home and does not
    // select the calendar tab that remains.
    EXPECT_FALSE(vqTabSel().value().has_value());

    // The home chip over another tab's page closes that page and stays on the home screen.
    tapRow(QStringLiteral("calendar"));
    // The page must be on the stack first; otherwise the depth of 0 after the click would not show
    // that the home chip closed it.
    ASSERT_EQ(nav->depth(), 1);
    QTest::mouseClick(bar()->homeChip(), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(nav->depth(), 0);
    EXPECT_NE(home->lifeFace(), nullptr);
}

} // namespace
} // namespace zelvora::test
