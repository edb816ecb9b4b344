/*
 * Opens, selects and closes desk tabs, then checks that the tab list, the selection, the bar's
 * chips and the navigator's pages agree. The list and the selection are shared state reached
 * through vqTabs() and vqTabSel(); the tests change them by calling the tab functions or by
 * clicking chips. The bar catches up when events run, so they are drained before its chips are
 * compared with that state. A selection without a value stands for the home chip. Opening a web or
 * journey tab also puts its page on the navigator, while a menu tab's action waits for a tap.
 */
#include "desk_fixture.h"

#include "support/await_task.h"
#include "ui/common/gestures/page_pop_guard.h"
#include <QTest>
#include <QWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include "support/temp_home.h"
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace zelvora::test {
namespace {

class DeskTabs : public DeskFixture {};

TEST_F(DeskTabs, OpeningTheSameTitleReplacesTheTabInPlaceAndSelectsIt) {
    vqTabOpen(menuTab(QStringLiteral("A")));
    vqTabOpen(menuTab(QStringLiteral("B")));
    vqTabOpen(menuTab(QStringLiteral("C")));
    // The second B brings its own icon, colour, returnSel and action, so the checks below show
    // that each of them was taken over, while B stays between A and C.
    VqTab again = menuTab(QStringLiteral("B"));
    again.icon = kVqGlobeIcon;
    again.color = QColor(Qt::red);
    again.returnSel = QStringLiteral("C");
    int ran = 0;
    again.open = [&ran] { ++ran; };
    // With A selected, the check for B can pass only if opening a listed tab again also selects
    // it.
    vqTabSel().setValue(QStringLiteral("A"));
    vqTabOpen(again);

    EXPECT_EQ(titles(), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    EXPECT_EQ(vqTabSel().value(), QStringLiteral("B"));
    const VqTab* b = vqTabs().find(QStringLiteral("B"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->icon, kVqGlobeIcon);
    EXPECT_EQ(b->color, QColor(Qt::red));
    EXPECT_EQ(b->returnSel, QStringLiteral("C"));
    b->open();
    EXPECT_EQ(ran, 1) << "the new open action replaced the old one";
}

// A chip's picture with the given icon name, everything else alike.
QImage chipImage(const QString& icon) {
    // The three flags are web, selected and closable, so these are unselected menu chips with a
    // close button. The chip is never shown: grab() renders it, and it needs its size set by hand
    // first.
    VqTabChip chip(QStringLiteral("일정"), icon, QColor(0x6A, 0x1B, 0x9A), false, false, true);
    chip.resize(chip.sizeHint());
    return chip.grab().toImage();
}

// A chip given the width it asks for shows its whole title, in every look of a chip.
TEST_F(DeskTabs, AChipAtItsOwnSizeShowsItsWholeTitle) {
    // Eight titles in eight looks make 64 chips. They mix Latin and Hangul, whose widths differ,
    // and one holds "&", which Qt widgets often read as a shortcut mark instead of a letter.
    const QStringList titles = {QStringLiteral("Zelvora"),          QStringLiteral("Tavir Calendar"),
                                QStringLiteral("Daily Reading"),    QStringLiteral("Tavir Scriptures"),
                                QStringLiteral("Prayer & Meditation"), QStringLiteral("타비르 달력"),
                                QStringLiteral("오늘의 말씀"),      QStringLiteral("Example news page")};
    for (const QString& title : titles)
        for (const bool web : {false, true})
            for (const bool selected : {false, true})
                for (const bool closable : {false, true}) {
                    VqTabChip chip(title, QStringLiteral("event_note"), QColor(0x6A, 0x1B, 0x9A), web, selected,
                                   closable);
                    chip.resize(chip.sizeHint());
                    EXPECT_EQ(chip.shownTitle(), title)
                        << title.toStdString() << " web=" << web << " selected=" << selected << " close=" << closable;
                }
}

TEST_F(DeskTabs, AKeyMenuTabsChipDrawsTheMenusIconRatherThanADot) {
    const QImage dot = chipImage(QStringLiteral("no_such_icon"));
    // The dot is the baseline for the checks below, so it must come out the same from two grabs;
    // if it did not, a difference from it would prove nothing about icons.
    ASSERT_EQ(chipImage(QStringLiteral("another_unknown")), dot) << "unknown names all draw the same dot";
    for (const char* name : {"calendar_month", "mail", "account_balance_wallet", "auto_awesome"})
        EXPECT_NE(chipImage(QString::fromLatin1(name)), dot) << name;
}

TEST_F(DeskTabs, AThirteenthTabDropsTheFirstAndTheBarShowsTwelveAndHome) {
    showDesk();
    for (int i = 1; i <= 12; ++i)
        vqTabOpen(menuTab(QStringLiteral("T%1").arg(i)));
    ASSERT_EQ(vqTabs().value().size(), 12);
    // Refreshing an open title at the limit drops nothing.
    vqTabOpen(menuTab(QStringLiteral("T1")));
    EXPECT_EQ(vqTabs().value().size(), 12);
    // T1 was opened last yet still stands first, so it is the place in the list, not the latest
    // use, that makes T1 the one to go when T13 arrives: 12 + 1 is one too many, and T2 to T13
    // remain.
    EXPECT_EQ(titles().first(), QStringLiteral("T1"));

    vqTabOpen(menuTab(QStringLiteral("T13")));
    EXPECT_EQ(vqTabs().value().size(), 12);
    EXPECT_EQ(titles().first(), QStringLiteral("T2"));
    EXPECT_EQ(titles().last(), QStringLiteral("T13"));
    EXPECT_EQ(vqTabSel().value(), QStringLiteral("T13"));

    drainEvents();
    VqTabBar* bar = shell->tabBar();
    ASSERT_NE(bar->homeChip(), nullptr);
    EXPECT_FALSE(bar->homeChip()->isSelected());
    // tabChips() leaves the home chip out, so the limit of twelve is for tabs alone and the bar
    // holds thirteen chips.
    const QList<VqTabChip*> chips = bar->tabChips();
    ASSERT_EQ(chips.size(), 12);
    EXPECT_EQ(chips.first()->title(), QStringLiteral("T2"));
    EXPECT_TRUE(chips.last()->isSelected());
    EXPECT_EQ(bar->height(), VqTabBar::kHeight);
}

// Twelve long titles do not fit the bar: each chip keeps a readable part of its title, cut with "…",
// and the strip scrolls to the others instead of squeezing every title to a letter or two.
TEST_F(DeskTabs, ManyLongTitlesStayReadableAndTheStripScrolls) {
    showDesk();
    for (int i = 1; i <= 12; ++i)
        vqTabOpen(menuTab(QStringLiteral("Zelvora writing desk %1").arg(i)));
    drainEvents();
    VqTabBar* bar = shell->tabBar();
    const QList<VqTabChip*> chips = bar->tabChips();
    ASSERT_EQ(chips.size(), 12);
    for (VqTabChip* chip : chips) {
        const QString shown = chip->shownTitle();
        // The ellipsis counts as one of the five, so a cut title still shows at least four units
        // of its own.
        EXPECT_GE(shown.size(), 5) << shown.toStdString();
        // A title may be whole or cut. For a cut one, chopped(1) takes off the ellipsis and what
        // is left must be the start of the title: "Zelvora wr…" would pass because "Zelvora wr"
        // begins it.
        EXPECT_TRUE(shown == chip->title() || (shown.endsWith(QChar(0x2026)) && chip->title().startsWith(shown.chopped(1))))
            << shown.toStdString();
        EXPECT_GE(chip->width(), chip->minimumSizeHint().width());
    }
    auto* scroll = bar->findChild<QScrollArea*>(QStringLiteral("vqTabScroll"));
    ASSERT_NE(scroll, nullptr);
    // A maximum above 0 means the chips together are wider than the visible strip.
    EXPECT_GT(scroll->horizontalScrollBar()->maximum(), 0) << "the strip scrolls";
    bar->grab().save(QDir(screenshotFolder()).filePath(QStringLiteral("desk_tabs_many_long_titles.png")));
}

// Tabs are known by their ids, so a change of language renames their chips in place: a tab that
// reads its title in the UI language follows it, a web page's title stays as it was.
TEST_F(DeskTabs, ALanguageChangeRenamesTheChipsAndKeepsIdsSelectionAndOrder) {
    showDesk();
    vqDeskPages().journey = [](const DeskJourney& j, int) { return new QLabel(j.id); };
    vqDeskPages().inAppBrowser = [](const QString&, const QString& title) { return new QLabel(title); };
    // The inner closure asks for the language at each call, so one retitle gives a new title after
    // a switch. It holds bare pointers, which is fine for string literals as they live as long as
    // the program; a temporary's characters would not.
    const auto inLanguage = [](const char* ko, const char* en) {
        return [ko, en] {
            return L10nService::instance().uiLanguage() == QLatin1String("ko") ? QString::fromUtf8(ko)
                                                                                 : QString::fromUtf8(en);
        };
    };
    // The title given here must never be seen: opening the tab calls retitle, which replaces it
    // with the Korean title, since the UI is in Korean at this point.
    VqTab daily = menuTab(QStringLiteral("stale"));
    daily.id = QStringLiteral("dailyReading");
    daily.retitle = inLanguage("오늘의 말씀", "Daily Reading");
    vqTabOpen(daily);
    EXPECT_EQ(titles(), QStringList{QStringLiteral("오늘의 말씀")}) << "opened under the title of now";
    vqDeskOpenWebTab(QStringLiteral("https://example.org/"), QStringLiteral("예시 페이지"));
    // Thirty units are two over the limit of 28, so the Korean title is cut to 27 and an ellipsis.
    // The English one has 21 and stays whole, so the cut has to be made anew for each language.
    const QString longKo(30, QChar(0xC5EC));
    vqDeskOpenJourneyTab(DeskJourney{QStringLiteral("j1"), longKo, QStringLiteral("Journey to the shrine")}, 2);
    const QString journey = vqJourneyTabId(QStringLiteral("j1"));
    const QString web = vqWebTabId(QStringLiteral("예시 페이지"));
    ASSERT_EQ(vqTabSel().value(), journey);

    struct Case {
        const char* lang;
        QStringList titles;
    };
    // English comes first because the tabs were opened in Korean; going back to Korean then shows
    // that the first title was not lost. The web title is Korean in both rows, having no second
    // language to follow.
    const std::vector<Case> cases = {
        {"en", {QStringLiteral("Daily Reading"), QStringLiteral("예시 페이지"), QStringLiteral("Journey to the shrine")}},
        {"ko", {QStringLiteral("오늘의 말씀"), QStringLiteral("예시 페이지"), longKo.left(27) + QChar(0x2026)}},
    };
    for (const Case& c : cases) {
        L10nService::instance().setLocaleByCode(QString::fromLatin1(c.lang));
        drainEvents();
        EXPECT_EQ(titles(), c.titles) << c.lang;
        QStringList shown;
        for (VqTabChip* chip : shell->tabBar()->tabChips())
            shown << chip->title();
        EXPECT_EQ(shown, c.titles) << c.lang << ": the chips show it at once";
        EXPECT_EQ(vqTabSel().value(), journey) << c.lang;
        ASSERT_NE(shell->tabBar()->chip(journey), nullptr) << c.lang;
        EXPECT_TRUE(shell->tabBar()->chip(journey)->isSelected()) << c.lang;
    }

    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    drainEvents();
    // depth() does not count the first route: 0 means that the home page shows, 1 that one page
    // lies over it.
    const int pagesBefore = nav->depth();
    ASSERT_GT(pagesBefore, 0);
    QTest::mouseClick(shell->tabBar()->chip(web), Qt::LeftButton);
    EXPECT_EQ(vqTabSel().value(), web);
    EXPECT_EQ(nav->depth(), 1) << "the web tab opened its page; the journey keeps its own for later";
    QTest::mouseClick(shell->tabBar()->chip(QStringLiteral("dailyReading")), Qt::LeftButton);
    EXPECT_EQ(vqTabSel().value(), QStringLiteral("dailyReading"));
    EXPECT_EQ(nav->depth(), 0) << "a menu tab goes back to the first route";
    drainEvents();
    EXPECT_TRUE(shell->tabBar()->chip(QStringLiteral("dailyReading"))->isSelected());
    // The journey opened again in the other language refreshes its own tab.
    vqDeskOpenJourneyTab(DeskJourney{QStringLiteral("j1"), longKo, QStringLiteral("Journey to the shrine")}, 0);
    // The tab's id is made from the journey's id, j1, and not from a title. The tab opened in
    // Korean is therefore found again in English, and the list stays at three.
    EXPECT_EQ(titles().size(), 3);
    EXPECT_EQ(vqTabSel().value(), journey);
}

TEST_F(DeskTabs, TitlesOfWebAndJourneyTabsAreCutAfter28Units) {
    struct Case {
        QString in;
        QString out;
    };
    const QString x27(27, QLatin1Char('x'));
    // The limit counts the ellipsis. 28 units pass unchanged; 29 become 27 and the ellipsis, 28 in
    // all, so the cut drops "yz" and not just the last letter. A Hangul syllable here is one unit,
    // like a Latin letter, and an empty title stays empty.
    const std::vector<Case> cases = {
        {QString(), QString()},
        {QString(28, QLatin1Char('a')), QString(28, QLatin1Char('a'))},
        {x27 + QStringLiteral("yz"), x27 + QChar(0x2026)},
        {QString(40, QChar(0xD55C)), QString(27, QChar(0xD55C)) + QChar(0x2026)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vqTabTitle(c.in), c.out) << c.in.toStdString();
}

TEST_F(DeskTabs, NoTabsMeansNoBarAtAllAndClosingTheLastRemovesIt) {
    showDesk();
    VqTabBar* bar = shell->tabBar();
    EXPECT_FALSE(bar->isVisible());
    // Without tabs there is no home chip at all, not a hidden one, so callers must be ready for
    // null.
    EXPECT_EQ(bar->homeChip(), nullptr);
    EXPECT_EQ(home->mapTo(shell, QPoint(0, 0)).y(), 0) << "the page starts at the top";

    vqTabOpen(menuTab(QStringLiteral("Agenda")));
    drainEvents();
    EXPECT_TRUE(bar->isVisible());
    ASSERT_NE(bar->homeChip(), nullptr);
    EXPECT_EQ(bar->homeChip()->title(), QStringLiteral("Zelvora"));
    EXPECT_EQ(bar->homeChip()->closeButton(), nullptr) << "the home chip has no close button";
    // The page has moved down by exactly the bar's height, where it stood at 0 before the first
    // tab.
    EXPECT_EQ(home->mapTo(shell, QPoint(0, 0)).y(), VqTabBar::kHeight);

    ASSERT_NE(bar->chip(QStringLiteral("Agenda")), nullptr);
    QTest::mouseClick(bar->chip(QStringLiteral("Agenda"))->closeButton(), Qt::LeftButton);
    drainEvents();
    EXPECT_TRUE(vqTabs().value().isEmpty());
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(bar->homeChip(), nullptr);
}

TEST_F(DeskTabs, TappingChipsSelectsThenOpensAndTheHomeChipPopsToTheFirstRoute) {
    showDesk();
    int opened = 0;
    std::optional<QString> selAtOpen;
    VqTab a = menuTab(QStringLiteral("A"));
    // The action holds this test's variables by reference, so it must not run once the test has
    // returned. Reading the selection first records what it was before the push could change
    // anything.
    a.open = [&] {
        selAtOpen = vqTabSel().value();
        ++opened;
        (void)nav->push(new QLabel(QStringLiteral("page of A")));
    };
    vqTabOpen(a);
    vqTabOpen(menuTab(QStringLiteral("B")));
    drainEvents();
    QTest::mouseClick(shell->tabBar()->chip(QStringLiteral("A")), Qt::LeftButton);
    // The one run comes from the click. vqTabOpen listed and selected A without running its
    // action.
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(selAtOpen, QStringLiteral("A")) << "selected before the open action runs";
    EXPECT_EQ(nav->depth(), 1);

    drainEvents();
    EXPECT_TRUE(shell->tabBar()->chip(QStringLiteral("A"))->isSelected());
    EXPECT_FALSE(shell->tabBar()->chip(QStringLiteral("B"))->isSelected());
    QTest::mouseClick(shell->tabBar()->homeChip(), Qt::LeftButton);
    EXPECT_EQ(nav->depth(), 0);
    EXPECT_FALSE(vqTabSel().value().has_value());
    drainEvents();
    EXPECT_TRUE(shell->tabBar()->homeChip()->isSelected());
}

// A page opened over a tab (Deep Research over the library) is there again, as it was left, when
// the tab's chip is tapped after another's; closing the tab while away closes it.
TEST_F(DeskTabs, ATabKeepsItsPagesWhileAnotherTabIsShown) {
    showDesk();
    int openedA = 0;
    int openedB = 0;
    vqTabOpen(menuTab(QStringLiteral("A"), &openedA));
    vqTabOpen(menuTab(QStringLiteral("B"), &openedB));
    drainEvents();
    QTest::mouseClick(shell->tabBar()->chip(QStringLiteral("A")), Qt::LeftButton);
    ASSERT_EQ(openedA, 1);
    auto* research = new QLineEdit;
    research->setObjectName(QStringLiteral("research"));
    // A QPointer turns null when its widget is deleted, which tells a page that was put aside from
    // one that was closed.
    QPointer<QWidget> kept(research);
    // The outer optional stays empty until the push returns, so even a page closed with a null
    // QVariant counts as an answer. It is shared because the coroutine writes to it after this
    // statement is over.
    auto pending = std::make_shared<std::optional<QVariant>>();
    // Everything comes in as a parameter and nothing is captured: parameters are copied into the
    // coroutine's frame, while captures would live in the lambda object and could be gone when the
    // coroutine resumes.
    auto awaitClose = [](DeskNavigator* on, QWidget* page, std::shared_ptr<std::optional<QVariant>> into) -> QCoro::Task<> {
        *into = co_await on->push(page);
    };
    (void)awaitClose(nav, research, pending);
    research->setText(QStringLiteral("typed before leaving"));
    drainEvents();

    // The chips are made again at each change of the selection: found anew at each tap.
    for (const bool toHome : {false, true}) {
        QWidget* away = toHome ? static_cast<QWidget*>(shell->tabBar()->homeChip())
                               : static_cast<QWidget*>(shell->tabBar()->chip(QStringLiteral("B")));
        ASSERT_NE(away, nullptr);
        QTest::mouseClick(away, Qt::LeftButton);
        drainEvents();
        // The research page belongs to A, the tab selected when it was pushed, so it leaves the
        // navigator with A and comes back with it.
        EXPECT_EQ(nav->depth(), 0) << "another tab shows its own page";
        EXPECT_NE(nav->top(), kept.data());
        ASSERT_TRUE(kept) << "the page is kept, not closed";
        EXPECT_FALSE(kept->isVisible());
        EXPECT_FALSE(pending->has_value()) << "whoever awaits the page still waits";

        QTest::mouseClick(shell->tabBar()->chip(QStringLiteral("A")), Qt::LeftButton);
        drainEvents();
        ASSERT_TRUE(kept);
        EXPECT_EQ(nav->top(), kept.data());
        EXPECT_EQ(nav->depth(), 1);
        EXPECT_TRUE(kept->isVisible());
        EXPECT_EQ(research->text(), QStringLiteral("typed before leaving"));
        EXPECT_EQ(vqTabSel().value(), QStringLiteral("A"));
        EXPECT_EQ(openedA, 1) << "the tab is shown again, not opened anew";
    }
    // B is tapped in the first round only; the second round leaves A by way of the home chip.
    EXPECT_EQ(openedB, 1);
    // Its own chip, tapped again, starts the tab again.
    QTest::mouseClick(shell->tabBar()->chip(QStringLiteral("A")), Qt::LeftButton);
    drainEvents();
    // A is already selected here, and that is the difference from the taps in the loop: coming
    // from elsewhere brings the kept page back, while a tap on the selected tab runs its action
    // again and drops the page.
    EXPECT_EQ(openedA, 2);
    EXPECT_EQ(nav->depth(), 0);

    // Kept while away and the tab closed: the page closes and its awaiter resumes.
    auto* second = new QLabel(QStringLiteral("second"));
    QPointer<QWidget> secondKept(second);
    auto secondPending = std::make_shared<std::optional<QVariant>>();
    (void)awaitClose(nav, second, secondPending);
    QTest::mouseClick(shell->tabBar()->chip(QStringLiteral("B")), Qt::LeftButton);
    drainEvents();
    ASSERT_TRUE(secondKept);
    (void)vqTabClose(QStringLiteral("A"));
    drainEvents();
    EXPECT_FALSE(secondKept) << "the closed tab's page is gone";
    // The page's deletion and the awaiter's resumption are separate events, so the test waits for
    // the second one, for 15 seconds at most.
    EXPECT_TRUE(QTest::qWaitFor([&] { return secondPending->has_value(); }, 15000));
    EXPECT_EQ(nav->depth(), 0);
    EXPECT_EQ(vqTabSel().value(), QStringLiteral("B"));
}

TEST_F(DeskTabs, ClosingTheSelectedKeyMenuTabGoesHomeAndAnUnselectedOneChangesNothing) {
    showDesk();
    vqTabOpen(menuTab(QStringLiteral("A")));
    vqTabOpen(menuTab(QStringLiteral("B")));
    (void)nav->push(new QLabel(QStringLiteral("page of B")));

    (void)vqTabClose(QStringLiteral("A"));
    drainEvents();
    EXPECT_EQ(titles(), QStringList{QStringLiteral("B")});
    EXPECT_EQ(vqTabSel().value(), QStringLiteral("B"));
    // The page was pushed while B was selected, so it is B's: it outlives the close of A and goes
    // with the close of B below.
    EXPECT_EQ(nav->depth(), 1) << "an unselected tab's close leaves the page";

    (void)vqTabClose(QStringLiteral("B"));
    drainEvents();
    EXPECT_TRUE(vqTabs().value().isEmpty());
    EXPECT_FALSE(vqTabSel().value().has_value());
    EXPECT_EQ(nav->depth(), 0);
}

TEST_F(DeskTabs, AfterAKeyMenuTabsPageIsClosedWithBackTheTabStaysSelected) {
    showDesk();
    VqTab a = menuTab(QStringLiteral("A"));
    a.open = [this] { (void)nav->push(new QLabel(QStringLiteral("page of A"))); };
    vqTabOpen(a);
    vqTabs().find(QStringLiteral("A"))->open();
    ASSERT_EQ(nav->depth(), 1);
    // The pop is asynchronous and settle() waits for its answer; value_or(false) makes a missing
    // answer fail the check like a refusal.
    EXPECT_TRUE(settle(nav->maybePop()).value_or(false));
    drainEvents();
    // Back on a menu tab's page leaves the selection alone, unlike the close of a web tab's page,
    // which moves it.
    EXPECT_EQ(vqTabSel().value(), QStringLiteral("A"));
}

// The web tab's page, the tab selected before it, and the close of the selected web tab.
TEST_F(DeskTabs, ClosingTheSelectedWebTabPopsItsPageAndSelectsTheTabBefore) {
    showDesk();
    QList<QPointer<QWidget>> pages;
    vqDeskPages().inAppBrowser = [&pages](const QString& address, const QString& title) {
        auto* page = new QLabel(address + QLatin1Char(' ') + title);
        pages << page;
        return page;
    };
    vqTabOpen(menuTab(QStringLiteral("Agenda")));
    vqDeskOpenWebTab(QStringLiteral("https://example.org/"), QStringLiteral("Example"));
    ASSERT_EQ(nav->depth(), 1);
    const QString web = vqWebTabId(QStringLiteral("Example"));
    EXPECT_EQ(vqTabSel().value(), web);
    // The tab selected at the moment of opening is stored with the web tab, and closing it reads
    // the selection back from there. Agenda must therefore be opened first.
    EXPECT_EQ(vqTabs().find(web)->returnSel, QStringLiteral("Agenda"));
    drainEvents();
    VqTabChip* webChip = shell->tabBar()->chip(web);
    ASSERT_NE(webChip, nullptr);
    EXPECT_TRUE(webChip->isWeb());

    QTest::mouseClick(webChip->closeButton(), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(nav->depth(), 0);
    EXPECT_EQ(vqTabSel().value(), QStringLiteral("Agenda"));
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Agenda")});
}

TEST_F(DeskTabs, AWebTabWhosePageRefusesToCloseStillGivesTheSelectionBack) {
    showDesk();
    vqDeskPages().inAppBrowser = [](const QString&, const QString&) {
        auto* page = new QLabel(QStringLiteral("keeps itself"));
        // A check that answers false refuses each request to close the page.
        PagePopGuard::install(page, PagePopGuard::Check([] { return false; }));
        return page;
    };
    vqTabOpen(menuTab(QStringLiteral("Agenda")));
    vqDeskOpenWebTab(QStringLiteral("https://example.org/"), QStringLiteral("Example"));
    ASSERT_EQ(nav->depth(), 1);
    // Closing the tab asks its page first, so the task is awaited before looking at the result.
    // The page stays on the navigator, but the selection must not stay on the closed tab.
    awaitTask(vqTabClose(vqWebTabId(QStringLiteral("Example"))), 15000);
    drainEvents();
    EXPECT_EQ(nav->depth(), 1) << "the page refused";
    EXPECT_EQ(vqTabSel().value(), QStringLiteral("Agenda"));
}

TEST_F(DeskTabs, AWebTabOpenedFromItsOwnSelectionClosesItsPageToHome) {
    showDesk();
    vqDeskPages().inAppBrowser = [](const QString&, const QString&) { return new QLabel(QStringLiteral("web")); };
    // The id is selected before its tab exists, so on opening the tab finds itself as the earlier
    // selection. It must store nothing then, or closing it would select the very tab being left.
    vqTabSel().setValue(vqWebTabId(QStringLiteral("Example")));
    vqDeskOpenWebTab(QStringLiteral("https://example.org/"), QStringLiteral("Example"));
    const VqTab* tab = vqTabs().find(vqWebTabId(QStringLiteral("Example")));
    ASSERT_NE(tab, nullptr);
    EXPECT_FALSE(tab->returnSel.has_value());
    ASSERT_EQ(nav->depth(), 1);
    // This closes the page and not the tab, so the selection moves to home while the tab stays in
    // the list.
    nav->pop();
    drainEvents();
    EXPECT_FALSE(vqTabSel().value().has_value()) << "the page's close selects the home chip";
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Example")}) << "the tab stays";
}

TEST_F(DeskTabs, APageClosedAfterAnotherTabWasChosenLeavesThatSelection) {
    showDesk();
    vqDeskPages().inAppBrowser = [](const QString&, const QString&) { return new QLabel(QStringLiteral("web")); };
    vqTabOpen(menuTab(QStringLiteral("Agenda")));
    vqDeskOpenWebTab(QStringLiteral("https://example.org/"), QStringLiteral("Example"));
    vqTabOpen(menuTab(QStringLiteral("Minutes")));
    vqTabs().find(QStringLiteral("Minutes"))->open(); // back to the first route: the web page closes
    drainEvents();
    EXPECT_EQ(nav->depth(), 0);
    // The web tab stored Agenda as the one to return to. Its page closes only after Minutes was
    // selected, and a late close must not pull the selection back to Agenda.
    EXPECT_EQ(vqTabSel().value(), QStringLiteral("Minutes"));
}

} // namespace
} // namespace zelvora::test
