/*
 * Checks how links, web pages and journeys asked for through DeskTabOpener end up as tabs and
 * pages on the desk. vqDeskSideShow decides which hooks are installed; a hook then adds and
 * selects a tab and pushes a page on the navigator, if there is one. The pages come from factories
 * in vqDeskPages, which the tests replace with ones that record their arguments and return plain
 * labels. Tabs, selection and hooks are global, so each test relies on the fixture's reset.
 */
#include "desk_fixture.h"
#include <QTest>
#include <gtest/gtest.h>
#include <vector>

namespace zelvora::test {
namespace {

class DeskHooks : public DeskFixture {
  protected:
    // The builder makes a new label at every call, so no widget is shared between two builds.
    static VqDeskSideBuilder menu() {
        return [] { return new QLabel(QStringLiteral("key menu")); };
    }
    struct Opened {
        QString address;
        QString title;
    };
    QList<Opened> browserPages;
    QList<std::pair<QString, int>> journeyPages;
    // The factories capture this fixture and are stored in a global, so they must not outlive it;
    // resetDesk in TearDown replaces them. Call this inside the test body, since SetUp also clears
    // the pages.
    void fillPages() {
        vqDeskPages().inAppBrowser = [this](const QString& address, const QString& title) {
            browserPages << Opened{address, title};
            return new QLabel(title);
        };
        vqDeskPages().journey = [this](const DeskJourney& j, int stop) {
            journeyPages << std::make_pair(j.id, stop);
            return new QLabel(j.id);
        };
    }
};

TEST_F(DeskHooks, HidingInstallsOnlyTheLinkHookAndShowingTheTabHooks) {
    showDesk();
    // Hiding comes first on purpose: once the side has been shown, the tab hooks stay, and the
    // difference between the two calls could no longer be seen.
    vqDeskSideShow(false, menu(), home);
    EXPECT_TRUE(DeskTabOpener::offers(DeskReach::link));
    EXPECT_FALSE(DeskTabOpener::offers(DeskReach::webTab));
    EXPECT_FALSE(DeskTabOpener::offers(DeskReach::journeyTab));
    EXPECT_FALSE(vqDeskSide().hasBuilder());
    EXPECT_EQ(shell->sideContent(), nullptr);

    vqDeskSideShow(true, menu(), home);
    EXPECT_TRUE(DeskTabOpener::offers(DeskReach::webTab));
    EXPECT_TRUE(DeskTabOpener::offers(DeskReach::journeyTab));
    ASSERT_NE(shell->sideContent(), nullptr);
    EXPECT_TRUE(shell->sideContent()->isVisible());

    vqDeskSideShow(false, menu(), home);
    EXPECT_TRUE(DeskTabOpener::offers(DeskReach::webTab)) << "hiding leaves the tab hooks installed";
    EXPECT_TRUE(DeskTabOpener::offers(DeskReach::journeyTab));
    EXPECT_EQ(shell->sideContent(), nullptr);
}

TEST_F(DeskHooks, TheWebHookAddsASelectedTabWithACutTitleAndPushesTheFullTitle) {
    showDesk();
    fillPages();
    vqDeskSideShow(true, menu(), home);
    // The title has 37 characters. The tab keeps the first 27 and an ellipsis, giving "A rather
    // long page title th…", and its id is made from that cut title, so lookups must use the cut
    // form too.
    const QString longTitle = QStringLiteral("A rather long page title that goes on");
    DeskTabOpener::openWebTab(QStringLiteral("https://example.org/a"), longTitle);
    const QString cut = longTitle.left(27) + QChar(0x2026);
    ASSERT_EQ(titles(), QStringList{cut});
    EXPECT_EQ(vqTabSel().value(), vqWebTabId(cut));
    const VqTab* tab = vqTabs().find(vqWebTabId(cut));
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->icon, kVqGlobeIcon);
    EXPECT_EQ(tab->color, QColor(0x15, 0x65, 0xC0));
    EXPECT_FALSE(tab->returnSel.has_value()) << "the home chip was selected";
    ASSERT_EQ(browserPages.size(), 1);
    EXPECT_EQ(browserPages[0].title, longTitle);
    // The home page is not counted in depth(), so one pushed page gives 1.
    EXPECT_EQ(nav->depth(), 1);

    // Choosing the tab again opens a fresh page for the same address.
    nav->pop();
    drainEvents();
    EXPECT_FALSE(vqTabSel().value().has_value()) << "the closed page gave the selection back";
    drainEvents();
    // A click on the chip runs the tab's own open action, which must have kept the address from
    // the hook call.
    QTest::mouseClick(shell->tabBar()->chip(vqWebTabId(cut)), Qt::LeftButton);
    ASSERT_EQ(browserPages.size(), 2);
    EXPECT_EQ(browserPages[1].address, QStringLiteral("https://example.org/a"));
    EXPECT_EQ(vqTabSel().value(), vqWebTabId(cut));
}

TEST_F(DeskHooks, TheJourneyHookOpensAtItsStopAndTheTabReopensAtTheFirst) {
    showDesk();
    fillPages();
    vqDeskSideShow(true, menu(), home);
    // Opening Agenda first makes it the selected tab, so the journey tab has something to remember
    // in returnSel and to give back when its page is popped.
    vqTabOpen(menuTab(QStringLiteral("Agenda")));
    const DeskJourney j{QStringLiteral("j1"), QStringLiteral("순례 여정"), QStringLiteral("Pilgrim journey")};
    DeskTabOpener::openJourneyTab(j, 3);
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("Agenda"), QStringLiteral("순례 여정")}));
    const VqTab* tab = vqTabs().find(vqJourneyTabId(QStringLiteral("j1")));
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->title, QStringLiteral("순례 여정"));
    EXPECT_EQ(tab->icon, kVqRouteIcon);
    EXPECT_EQ(tab->color, QColor(0x00, 0x69, 0x5C));
    EXPECT_EQ(tab->returnSel, QStringLiteral("Agenda"));
    ASSERT_EQ(journeyPages.size(), 1);
    EXPECT_EQ(journeyPages[0], std::make_pair(QStringLiteral("j1"), 3));

    nav->pop();
    drainEvents();
    EXPECT_EQ(vqTabSel().value(), QStringLiteral("Agenda"));
    // The stop given to the hook counts for that opening only: the first page was made with stop
    // 3, the one from the tab with stop 0.
    vqTabSelect(vqJourneyTabId(QStringLiteral("j1")));
    ASSERT_EQ(journeyPages.size(), 2);
    EXPECT_EQ(journeyPages[1].second, 0);

    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    // The journey id, not the title, names the tab, so opening j1 under another locale retitles
    // the existing tab and the list stays at two entries.
    DeskTabOpener::openJourneyTab(j, 0);
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("Agenda"), QStringLiteral("Pilgrim journey")}))
        << "the English title outside Korean, in the journey's own tab";
    // With an empty Korean title the English one is used even in the Korean locale.
    const DeskJourney untitled{QStringLiteral("j2"), QString(), QStringLiteral("Only English")};
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    EXPECT_EQ(deskJourneyTitle(untitled), QStringLiteral("Only English"));
}

TEST_F(DeskHooks, WithoutANavigatorTheTabIsStillAddedAndOpensLater) {
    fillPages();
    // No frame exists yet and the context widget is null, so the hook finds no navigator to push
    // on: the tab is added and selected, but no page is built.
    vqDeskSideShow(true, menu(), nullptr);
    DeskTabOpener::openWebTab(QStringLiteral("https://example.org/"), QStringLiteral("Example"));
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Example")});
    EXPECT_EQ(vqTabSel().value(), vqWebTabId(QStringLiteral("Example")));
    EXPECT_TRUE(browserPages.isEmpty());

    showDesk();
    // The tab is already the selected one here. Selecting it again must still run its open action,
    // which now finds the navigator that showDesk attached.
    vqTabSelect(vqWebTabId(QStringLiteral("Example")));
    EXPECT_EQ(browserPages.size(), 1);
    EXPECT_EQ(nav->depth(), 1);
}

TEST_F(DeskHooks, TheLinkHookGoesThroughTheWebTabWithTheAddressCompleted) {
    showDesk();
    fillPages();
    vqDeskSideShow(true, menu(), home);
    struct Case {
        QString address;
        QString title;
        QString tab;
        QString opened;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("example.org/x"), QStringLiteral("Card link"), QStringLiteral("Card link"),
         QStringLiteral("https://example.org/x")},
        {QStringLiteral("http://plain.example/"), QString(), QStringLiteral("plain.example"),
         QStringLiteral("http://plain.example/")},
    };
    // The cases share one desk, so the tabs pile up; checking last() and looking the tab up by id
    // keeps each case apart from the one before.
    for (const Case& c : cases) {
        DeskTabOpener::openLink(c.address, c.title);
        ASSERT_FALSE(browserPages.isEmpty());
        EXPECT_EQ(browserPages.last().address, c.opened);
        EXPECT_EQ(vqTabSel().value(), vqWebTabId(c.tab));
        ASSERT_NE(vqTabs().find(vqWebTabId(c.tab)), nullptr);
        EXPECT_EQ(vqTabs().find(vqWebTabId(c.tab))->title, c.tab);
    }
}

TEST_F(DeskHooks, BeforeTheTabHooksTheLinkHookPushesTheBrowserOnTheDeskNavigator) {
    showDesk();
    fillPages();
    // With the side hidden from the start only the link hook is there, so the link cannot become a
    // tab and its page goes straight to the navigator. The address is still completed.
    vqDeskSideShow(false, menu(), home);
    DeskTabOpener::openLink(QStringLiteral("example.org"), QStringLiteral("Plain"));
    ASSERT_EQ(browserPages.size(), 1);
    EXPECT_EQ(browserPages[0].address, QStringLiteral("https://example.org"));
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_TRUE(vqTabs().value().isEmpty()) << "no tab without the web-tab hook";
}

} // namespace
} // namespace zelvora::test
