/*
 * Checks the key menu in the desk's side panel: when it is built, what its rows and cards open,
 * which tabs and shell hooks they leave behind, and how it follows language and design. Most tests
 * call showFramed(), tap a row and then compare the navigator's top page with the selected tab.
 * The two tests about the first frame build the frame by hand, since they must watch a paint that
 * happens before the menu exists. Tabs, hooks, language and design are shared by the process, so
 * their order of change matters within a test.
 */
#include "ui/mail/mail_page.h"
#include "ui/prayer/prayer_meditation_screen.h"
#include "ui/pilgrimage/pilgrimage_journal_screen.h"
#include "ui/records/reflection/spiritual_reflection_screen.h"
#include "support/fake_openers.h"
#include "key_menu_fixture.h"
#include "ui/biz/finance_page.h"
#include "ui/records/journeys/life_map_mobile_screen.h"
#include "ui/contacts/contacts_page.h"
#include "ui/agenda/agenda_list_screen.h"

#include "ui/chronology/tavir_chronology_screen.h"
#include "services/reading/daily_reading_service.h"
#include "ui/docs/docs_folder_screen.h"
#include "ui/browser/links_screen.h"
#include "ui/calendar/qiblih_compass_screen.h"
#include "ui/calendar/tavir_calendar_mobile_screen.h"
#include "ui/bookmarks/daily_reading_card.h"
#include "ui/bookmarks/daily_reading_screen.h"
#include "ui/chat/ai_chat_page.h"
#include "ui/common/lib_design.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/home/edge_swipe_back.h"
#include "ui/home/scripture_face.h"
#include "ui/library/book_browser.h"
#include "ui/icons/icon_painter.h"
#include "ui/shell/first_content_probe.h"
#include "ui/settings/unified_settings_sheet.h"
#include "ui/theme/app_theme.h"

#include <QFrame>
#include <QGraphicsEffect>
#include <QLabel>
#include <QDateTime>
#include <QDir>
#include <QTest>
#include <QWidget>
#include <QKeySequence>
#include <gtest/gtest.h>
#include <optional>
#include <vector>
#include "support/qtry.h"

namespace zelvora::test {
namespace {

class KeyMenuTest : public KeyMenuFixture {};

// Calls `seen` at each paint of the widget it watches.
class PaintWatch : public QObject {
  public:
    // The callback usually writes to locals of the test, so those must be declared before the
    // watch and outlive it.
    explicit PaintWatch(std::function<void()> seen) : _seen(std::move(seen)) {}

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) _seen();
        // Returning false passes the event on, so the watched widget still paints. The callback
        // runs before that paint is handled.
        return false;
    }

  private:
    std::function<void()> _seen;
};

// The panel's builder and the menu widget are checked separately: hiding must take away both the
// offer to build and what was built.
TEST_F(KeyMenuTest, SidePanelGetsTheMenuAfterTheFirstFrameAndLosesItWhenHidden) {
    EXPECT_FALSE(vqDeskSide().hasBuilder()) << "nothing before the home page is shown";
    showFramed();
    ASSERT_NE(menu(), nullptr) << "the key menu fills the side panel after the first frame";
    EXPECT_EQ(menu()->header()->text(), tr("wqmKeyMenu"));
    EXPECT_TRUE(menu()->isVisible());
    // The lock screen takes the side panel away and gives it back after unlocking.
    home->deskSideShow(false);
    drainEvents();
    EXPECT_FALSE(vqDeskSide().hasBuilder());
    EXPECT_EQ(shell->sideContent(), nullptr);
    EXPECT_FALSE(shell->sidePanel()->isVisible());
    home->deskSideShow(true);
    drainEvents();
    // menu() is asked again after the panel comes back, as the earlier widget went with it.
    EXPECT_NE(menu(), nullptr);
}

// Nothing of the menu is built for the first frame; the menu built after it shows the state of
// its own time, so a change made before it is kept.
TEST_F(KeyMenuTest, TheMenuComesAfterTheFirstContentWithTheStateOfThatTime) {
    // The first content is painted once in a process and the flag stays set, so this test can only
    // run if no earlier one got there.
    if (firstContentIsOut()) GTEST_SKIP() << "an earlier test of this process painted the first content";
    // showFramed() cannot be used here: it runs the event loop after the show, and the watch has
    // to be in place before the first paint.
    home = new MobileHomePage;
    nav = new DeskNavigator(home);
    shell = new VqDeskShell(nav);
    vqDeskNavKey().attach(nav);
    ASSERT_NE(home->lifeFace(), nullptr);
    // Empty until the life face paints. The check for a value further down catches a face that did
    // not paint at all, which would otherwise pass unnoticed.
    std::optional<bool> menuAtFirstPaint;
    PaintWatch watch([&] {
        if (!menuAtFirstPaint) menuAtFirstPaint = vqDeskSide().hasBuilder();
    });
    home->lifeFace()->installEventFilter(&watch);
    root = showWindowed(shell, QSize(1100, 720), true);
    // Shown, its stored options read, and no turn of the loop yet: the menu is still to come.
    ASSERT_FALSE(vqDeskSide().hasBuilder());
    // Changed while no menu exists. If the menu took its state from an earlier moment, the minutes
    // row would still be among the ids checked at the end.
    home->setMinutesShown(false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
    QTRY_VERIFY_WITH_TIMEOUT(menu() != nullptr, 20000);
    // The page lives on until TearDown(), but the watch and the value it writes to end with this
    // test body.
    home->lifeFace()->removeEventFilter(&watch);
    ASSERT_TRUE(menuAtFirstPaint);
    EXPECT_FALSE(*menuAtFirstPaint) << "the menu was built before the first content";
    EXPECT_TRUE(firstContentIsOut());
    // Eight ids: "minutes", which otherwise stands between "memo" and "finance", is left out.
    EXPECT_EQ(menu()->groupIds(1), (QStringList{"mail", "contacts", "photoAlbum", "docsFolder", "agenda", "memo",
                                                "finance", "aiChat"}));
}

// The menu comes after the first content, but its place is taken from the first frame: the landing
// and its centred card stand where they stay once the menu is in, beside a wide window's panel or
// beside a narrow window's strip, which folds the panel by itself.
struct FirstFrameCase {
    const char* name;
    QSize window;
    // True when the window is too narrow for the panel, so that the strip is shown in its place.
    bool folded;
};

// GoogleTest finds this by its name and prints a failing case as "wide" or "narrow" rather than as
// raw bytes.
void PrintTo(const FirstFrameCase& c, std::ostream* os) {
    *os << c.name;
}

// The fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in Test a second time.
class KeyMenuFirstFrame : public KeyMenuFixture, public ::testing::WithParamInterface<FirstFrameCase> {};

// Takes the layout at the card's first paint and again once the menu is in, and expects no
// difference. A menu that claimed its space late would push the landing aside in front of the
// user.
TEST_P(KeyMenuFirstFrame, TheLandingAndItsCardStayWhereTheFirstFramePutThem) {
    if (firstContentIsOut()) GTEST_SKIP() << "an earlier test of this process painted the first content";
    const FirstFrameCase& c = GetParam();
    home = new MobileHomePage;
    nav = new DeskNavigator(home);
    shell = new VqDeskShell(nav);
    vqDeskNavKey().attach(nav);
    ASSERT_NE(home->lifeFace(), nullptr);
    QWidget* landing = home->lifeFace()->landing();
    ASSERT_NE(landing, nullptr);
    auto* card = landing->findChild<QWidget*>(QStringLiteral("landingCard"));
    ASSERT_NE(card, nullptr);
    // One snapshot of the layout, with both rectangles in the shell's coordinates.
    struct Frame {
        QRect landing;
        QRect card;
        bool strip = false;
        bool panel = false;
    };
    // Mapping to the shell matters: a position relative to the parent would stay the same even if
    // the whole page moved sideways.
    const auto frameNow = [&] {
        return Frame{QRect(landing->mapTo(shell, QPoint(0, 0)), landing->size()),
                     QRect(card->mapTo(shell, QPoint(0, 0)), card->size()), shell->sideStrip()->isVisible(),
                     shell->sidePanel()->isVisible()};
    };
    std::optional<Frame> first;
    std::optional<bool> menuAtFirstPaint;
    PaintWatch watch([&] {
        // Later paints are ignored, so the snapshot stays that of the first frame.
        if (first) return;
        first = frameNow();
        menuAtFirstPaint = menu() != nullptr;
    });
    card->installEventFilter(&watch);
    root = showWindowed(shell, c.window, true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
    QTRY_VERIFY_WITH_TIMEOUT(menu() != nullptr, 20000);
    // Layout work queued by the arrival of the menu has to finish before the second snapshot.
    drainEvents();
    card->removeEventFilter(&watch);
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(*menuAtFirstPaint) << "the menu was built before the first content";

    const Frame settled = frameNow();
    EXPECT_EQ(first->landing, settled.landing);
    EXPECT_EQ(first->card, settled.card);
    EXPECT_EQ(first->strip, settled.strip);
    EXPECT_EQ(first->panel, settled.panel);
    // These two tie the snapshot to the case: exactly one of strip and panel is visible, the strip
    // when the window is narrow.
    EXPECT_EQ(settled.strip, c.folded);
    EXPECT_EQ(settled.panel, !c.folded);
    // Beside the panel or the strip, not under it.
    const int left = c.folded ? VqDeskShell::kStripWidth : shell->sidePanel()->width() + VqSideDivider::kWidth;
    EXPECT_EQ(settled.landing.left(), left);
    // QRect::right() is left + width - 1, so a landing that reaches the edge of a shell 1535 wide
    // ends at 1534.
    EXPECT_EQ(settled.landing.right(), shell->width() - 1);
}

// The last argument names the cases, so a test ends in "/wide" or "/narrow" instead of a number
// and can be picked by that name.
INSTANTIATE_TEST_SUITE_P(Windows, KeyMenuFirstFrame,
                         ::testing::Values(FirstFrameCase{"wide", QSize(1535, 800), false},
                                           FirstFrameCase{"narrow", QSize(640, 600), true}),
                         [](const ::testing::TestParamInfo<FirstFrameCase>& info) { return info.param.name; });

// Fixes the order of the rows as well as their presence, since the id lists are compared as
// wholes.
TEST_F(KeyMenuTest, GroupsHoldTheirRowsAndTheMinutesRowFollowsTheFlag) {
    showFramed();
    ASSERT_NE(menu(), nullptr);
    EXPECT_EQ(menu()->groupIds(0), (QStringList{"calendar", "dailyReading", "prayer", "news", "chronology",
                                                "pilgrimage", "qiblih", "map"}));
    EXPECT_EQ(menu()->groupIds(1), (QStringList{"mail", "contacts", "photoAlbum", "docsFolder", "agenda", "memo",
                                                "minutes", "finance", "aiChat"}));
    home->setMinutesShown(false);
    drainEvents();
    ASSERT_NE(menu(), nullptr);
    // Nine rows less the minutes row.
    EXPECT_EQ(menu()->groupIds(1).size(), 8);
    EXPECT_FALSE(menu()->groupIds(1).contains(QStringLiteral("minutes")));
    EXPECT_EQ(menu()->row(QStringLiteral("minutes")), nullptr);
    home->setMinutesShown(true);
    drainEvents();
    // Counted from 0: mail, contacts, photoAlbum, docsFolder, agenda and memo take 0 to 5, so
    // minutes is 6 and finance moves to 7.
    EXPECT_EQ(menu()->groupIds(1).indexOf(QStringLiteral("minutes")), 6) << "between memos and finance";
}

// Taps the rows one after another in the same window, so each case also proves that the page of
// the row before it was closed.
TEST_F(KeyMenuTest, EveryRowOpensItsTabAndItsPage) {
    struct Case {
        const char* id;
        // Null where the wording is not fixed here; the tab's title is still compared with the
        // text of its row.
        const char* tabTitle; // Korean UI
        // Null where the page is recognised by its widget type instead of by a title key.
        const char* screenKey;
        // Whether the page sits in the life wrapper with its navigation bar.
        bool wrapped;
        // The entry the wrapper's bar marks as current, or nullopt for none. It can differ from
        // the row's id: "contacts" marks "friends".
        std::optional<QString> current;
    };
    const std::vector<Case> cases = {
        {"calendar", nullptr, nullptr, true, QStringLiteral("calendar")}, // the faith calendar
        {"dailyReading", "오늘의 말씀", nullptr, true, std::nullopt}, // its own screen
        {"prayer", nullptr, nullptr, true, std::nullopt}, // the prayer screen at its calendar
        {"news", "타비르 소식·자료", nullptr, true, std::nullopt}, // the links screen
        {"chronology", "타비르 연대기", nullptr, true, std::nullopt}, // the timeline
        {"pilgrimage", "순례 및 방문", nullptr, true, std::nullopt}, // the journal
        {"qiblih", "께블레 방향", nullptr, false, std::nullopt}, // the compass, a full page
        {"map", "지도", nullptr, true, std::nullopt}, // the life map
        {"mail", nullptr, nullptr, true, QStringLiteral("mail")}, // the mail screen
        {"contacts", nullptr, nullptr, true, QStringLiteral("friends")}, // the contacts screen
        {"photoAlbum", nullptr, nullptr, false, std::nullopt}, // the folder screen over the photo album
        {"docsFolder", nullptr, nullptr, false, std::nullopt}, // the folder screen over the documents
        {"agenda", nullptr, nullptr, true, QStringLiteral("agenda")}, // the document lists
        {"memo", nullptr, nullptr, true, QStringLiteral("memo")},
        {"minutes", "나의 봉사 회의록", nullptr, true, QStringLiteral("minutes")},
        {"finance", nullptr, nullptr, true, std::nullopt}, // the finance page
        {"aiChat", "EI 채팅", nullptr, true, std::nullopt}, // its own screen
    };
    showFramed();
    int tabs = 0;
    for (const Case& c : cases) {
        const QString id = QString::fromLatin1(c.id);
        ASSERT_NE(menu()->row(id), nullptr) << c.id;
        // Read before the tap, so the tab is compared with what the row showed when it was
        // clicked.
        const QString title = menu()->row(id)->text();
        if (c.tabTitle) {
            EXPECT_EQ(title, QString::fromUtf8(c.tabTitle)) << c.id;
        }
        tapRow(id);
        ++tabs;
        // The depth stays at 1 after the first row and after the last; pages that piled up would
        // raise it with each tap.
        EXPECT_EQ(nav->depth(), 1) << c.id << ": the pages above the home close first";
        if (c.screenKey) {
            ASSERT_NE(topPlain(), nullptr) << c.id;
            EXPECT_EQ(topPlain()->titleKey(), QString::fromLatin1(c.screenKey)) << c.id;
        } else if (id == QLatin1String("calendar")) {
            EXPECT_NE(nav->top()->findChild<TavirCalendarMobileScreen*>(), nullptr) << c.id;
        } else if (id == QLatin1String("prayer")) {
            const auto* prayer = nav->top()->findChild<PrayerMeditationScreen*>();
            ASSERT_NE(prayer, nullptr) << c.id;
            EXPECT_EQ(prayer->tab, 0);
        } else if (id == QLatin1String("chronology")) {
            EXPECT_NE(nav->top()->findChild<TavirChronologyScreen*>(), nullptr) << c.id;
        } else if (id == QLatin1String("qiblih")) {
            EXPECT_NE(qobject_cast<QiblihCompassScreen*>(nav->top()), nullptr) << c.id;
        } else if (id == QLatin1String("pilgrimage")) {
            EXPECT_NE(nav->top()->findChild<PilgrimageJournalScreen*>(), nullptr) << c.id;
        } else if (id == QLatin1String("news")) {
            EXPECT_NE(nav->top()->findChild<TavirLinksScreen*>(), nullptr) << c.id;
        } else if (id == QLatin1String("photoAlbum") || id == QLatin1String("docsFolder")) {
            auto* folder = qobject_cast<DocsFolderScreen*>(nav->top());
            ASSERT_NE(folder, nullptr) << c.id;
            // Both rows open the same kind of screen, so only this flag tells the album from the
            // documents.
            EXPECT_EQ(folder->config().photoAlbum, id == QLatin1String("photoAlbum")) << c.id;
        } else if (id == QLatin1String("finance")) {
            EXPECT_NE(nav->top()->findChild<FinancePage*>(), nullptr) << c.id;
        } else if (id == QLatin1String("map")) {
            auto* map = nav->top()->findChild<LifeMapMobileScreen*>();
            ASSERT_NE(map, nullptr) << c.id;
            EXPECT_FALSE(map->pickMode()) << "the key menu opens the map to look, not to pick";
        } else if (id == QLatin1String("contacts")) {
            EXPECT_NE(nav->top()->findChild<ContactsPage*>(), nullptr) << c.id;
        } else if (id == QLatin1String("mail")) {
            EXPECT_NE(nav->top()->findChild<MailPage*>(), nullptr) << c.id;
        } else if (id == QLatin1String("aiChat")) {
            EXPECT_NE(nav->top()->findChild<AiChatPage*>(QStringLiteral("aichat")), nullptr) << c.id;
        } else if (id == QLatin1String("agenda") || id == QLatin1String("memo") || id == QLatin1String("minutes")) {
            auto* list = nav->top()->findChild<AgendaListScreen*>();
            ASSERT_NE(list, nullptr) << c.id;
            // Three rows share this list screen, and its kind must be the id of the row that was
            // tapped.
            EXPECT_EQ(list->kind(), id) << c.id;
        } else {
            // Of the rows in the table only "dailyReading" gets here. A new row without a branch
            // of its own would be checked against this screen as well.
            EXPECT_NE(nav->top()->findChild<DailyReadingScreen*>(), nullptr) << c.id;
        }
        EXPECT_EQ(topWrapper() != nullptr, c.wrapped) << c.id;
        // Pages without the wrapper have no bar to look at; the line above has already checked
        // whether a wrapper was due.
        if (topWrapper()) {
            EXPECT_EQ(topWrapper()->navBar()->current(), c.current) << c.id;
        }
        EXPECT_EQ(vqTabSel().value(), id) << c.id;
        // Each row adds one tab until the limit is reached, after which the count stays there:
        // with more taps than kVqTabLimit, the limit is what is expected.
        ASSERT_EQ(vqTabs().value().size(), std::min(tabs, kVqTabLimit)) << c.id;
        // The newest tab is expected at the end, also once the limit holds the count down.
        const VqTab& tab = vqTabs().value().last();
        EXPECT_EQ(tab.id, id) << c.id;
        EXPECT_EQ(tab.title, title) << c.id;
        // The row carries its icon name in a property, so the tab is compared with the row and no
        // icon name is repeated here.
        EXPECT_EQ(tab.icon, menu()->row(id)->property("keyMenuIcon").toString()) << c.id;
        EXPECT_TRUE(IconPainter::knows(IconFamily::line, tab.icon))
            << c.id << ": the tab chip draws the row's icon, not a dot";
        EXPECT_FALSE(tab.returnSel) << c.id;
    }
    EXPECT_FALSE(home->state().scriptureFace) << "no row turns the face";
}

// Each opener installs the hooks its page needs. The full set is compared, so a hook too many
// fails the test just like one missing.
TEST_F(KeyMenuTest, HooksAreInstalledByTheOpenersThatNeedThem) {
    struct Case {
        const char* id;
        // One flag for each reach that ShellOpener can be asked about; for example, "calendar"
        // must offer paragraphs and the chronology, but not the agenda.
        bool para, book, bookPara, chrono, agenda;
    };
    const std::vector<Case> cases = {
        {"calendar", true, false, false, true, false},   {"dailyReading", true, false, false, false, false},
        {"prayer", true, false, false, false, false},    {"chronology", true, false, false, false, false},
        {"pilgrimage", false, true, true, false, false}, {"news", false, true, false, false, false},
        {"agenda", false, false, false, false, true},    {"memo", false, false, false, false, true},
        {"mail", false, false, false, false, false},     {"map", false, false, false, false, false},
        {"finance", false, false, false, false, false},
    };
    showFramed();
    for (const Case& c : cases) {
        // Hooks stay after their page closes, so without this the offers of earlier rows would be
        // counted for the current one.
        forgetShellOffers();
        tapRow(QString::fromLatin1(c.id));
        EXPECT_EQ(ShellOpener::offers(ShellReach::para), c.para) << c.id;
        EXPECT_EQ(ShellOpener::offers(ShellReach::book), c.book) << c.id;
        EXPECT_EQ(ShellOpener::offers(ShellReach::bookPara), c.bookPara) << c.id;
        EXPECT_EQ(ShellOpener::offers(ShellReach::chronology), c.chrono) << c.id;
        EXPECT_EQ(ShellOpener::offers(ShellReach::agenda), c.agenda) << c.id;
    }
    // The reflection card needs the paragraph hook as well.
    forgetShellOffers();
    QTest::mouseClick(menu()->reflectionCard(), Qt::LeftButton);
    drainEvents();
    EXPECT_TRUE(ShellOpener::offers(ShellReach::para));
    ASSERT_NE(nav->top(), nullptr);
    EXPECT_NE(nav->top()->findChild<SpiritualReflectionScreen*>(), nullptr);
}

// A page's hook is still used after the page is gone, so it must not depend on that page being
// alive.
TEST_F(KeyMenuTest, HooksStayAfterThePageClosesAndOpenBooks) {
    const qint64 gen = addBook(QStringLiteral("gen"), QStringLiteral("Genesis"), QStringLiteral("창세기"));
    const qint64 p1 = addPara(gen, std::nullopt, QStringLiteral("1"), QStringLiteral("One"), 0);
    showFramed();
    tapRow(QStringLiteral("dailyReading"));
    nav->pop();
    drainEvents();
    ASSERT_TRUE(ShellOpener::offers(ShellReach::para)) << "never removed";
    awaitTask(ShellOpener::openPara(QStringLiteral("gen"), p1, QString()));
    drainEvents();
    // showFramed() starts on the life face, so it is the hook that turned the page to the
    // scripture face.
    EXPECT_TRUE(home->state().scriptureFace);
    EXPECT_EQ(home->state().focusParaId, p1);
}

// The stored note points to paragraph 9999, which this test does not create, and to number "2" of
// "gen". The reader must therefore land on p2, found by its number, and not on the first
// paragraph.
TEST_F(KeyMenuTest, ADailyReadingOpensTheReaderAtItsParagraph) {
    const qint64 gen = addBook(QStringLiteral("gen"), QStringLiteral("Genesis"), QStringLiteral("창세기"));
    addPara(gen, std::nullopt, QStringLiteral("1"), QStringLiteral("One"), 0);
    const qint64 p2 = addPara(gen, std::nullopt, QStringLiteral("2"), QStringLiteral("Two"), 1);
    // The tables must exist before the event below is stored.
    tavirCalendarRepository().ensureTables();
    // Stored with another paragraph id: the number finds the paragraph.
    CommunityEvent e = CommunityEvent::make(QDateTime(QDate::currentDate(), QTime(0, 0)), QStringLiteral("오늘의 말씀 · 창세기 2"),
                                            DailyReadingService::noteOf(QStringLiteral("gen"), 9999, QStringLiteral("2"), QStringLiteral("Two")));
    // Stored before the window is shown, so the reading is there when the screen loads it. It is
    // dated today, which makes it today's card.
    tavirCalendarRepository().upsertEvent(e);
    showFramed();
    tapRow(QStringLiteral("dailyReading"));
    auto* screen = nav->top()->findChild<DailyReadingScreen*>();
    ASSERT_NE(screen, nullptr);
    // The screen loads in the background, and today's card is looked up only once that is done.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->loading(); }, 15000));
    drainEvents();
    auto* card = screen->findChild<DailyReadingCard*>(QStringLiteral("dailyReadingToday"));
    ASSERT_NE(card, nullptr);
    QTest::mouseClick(card, Qt::LeftButton);
    // Finding the paragraph and opening the book take several turns of the event loop, so the
    // state is waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return home->state().focusParaId == p2; }, 15000));
    drainEvents();
    EXPECT_TRUE(home->state().scriptureFace);
    EXPECT_EQ(home->state().openBook->id, gen);
    EXPECT_EQ(nav->depth(), 0) << "back to the home page";
}

TEST_F(KeyMenuTest, ATapWhileAnotherPageIsOpenClosesItFirst) {
    showFramed();
    tapRow(QStringLiteral("calendar"));
    // A QPointer turns null when the page is deleted. That may happen at once or later, so the
    // check below accepts a deleted page as well as one the navigator has let go.
    QPointer<QWidget> calendar = nav->top();
    ASSERT_NE(calendar->findChild<TavirCalendarMobileScreen*>(), nullptr);
    tapRow(QStringLiteral("dailyReading"));
    EXPECT_TRUE(!calendar || !nav->holds(calendar)) << "the calendar page closed";
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_NE(nav->top()->findChild<DailyReadingScreen*>(), nullptr);
    EXPECT_EQ(tabTitles(), (QStringList{tr("wqmTavirCalendar"), QStringLiteral("오늘의 말씀")}));
    EXPECT_EQ(vqTabSel().value(), QStringLiteral("dailyReading"));

    // The same row again refreshes its tab in place instead of adding one.
    tapRow(QStringLiteral("calendar"));
    // Calendar already has a tab from the first tap, so there are still two and only the selection
    // moves.
    EXPECT_EQ(tabTitles().size(), 2);
    EXPECT_EQ(vqTabSel().value(), QStringLiteral("calendar"));
}

// A tab remembers which row it stands for, not the widget: going back to "map" builds its page
// again.
TEST_F(KeyMenuTest, ReselectingATabOpensAFreshPage) {
    showFramed();
    tapRow(QStringLiteral("map"));
    QPointer<QWidget> first = nav->top();
    tapRow(QStringLiteral("qiblih"));
    // Selects the tab directly, without the menu row, and must lead to the same page.
    vqTabSelect(QStringLiteral("map"));
    drainEvents();
    EXPECT_EQ(vqTabSel().value(), QStringLiteral("map"));
    EXPECT_EQ(nav->depth(), 1);
    QWidget* top = nav->top();
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(top->objectName() == QLatin1String("lifeMap") || top->findChild<QWidget*>(QStringLiteral("lifeMap")))
        << "the key menu's map is the life map";
    // The addresses are compared only while the first page still exists, because a new widget may
    // get the address of a deleted one.
    EXPECT_TRUE(!first || nav->top() != first.data());
    // Closing the page by its back action keeps the tab selected.
    awaitTask(nav->maybePop());
    drainEvents();
    EXPECT_EQ(nav->depth(), 0);
    EXPECT_EQ(vqTabSel().value(), QStringLiteral("map"));
}

// Settings closes the chosen tab's pages: its chip is no longer chosen over the home page, except
// the scripture tab's, whose page the home page is.
TEST_F(KeyMenuTest, SettingsLeavesNoChipChosenOverAnotherPage) {
    struct Case {
        const char* tab;
        bool staysChosen;
    };
    showFramed();
    for (const Case c : {Case{"aiChat", false}, Case{"calendar", false}, Case{"scripture", true}}) {
        const QString id = QString::fromLatin1(c.tab);
        if (id == QLatin1String("scripture")) QTest::mouseClick(menu()->scriptureCard(), Qt::LeftButton);
        else tapRow(id);
        drainEvents();
        ASSERT_EQ(vqTabSel().value(), id) << c.tab;
        QTest::mouseClick(menu()->settingsRow(), Qt::LeftButton);
        drainEvents();
        auto* sheet = root->findChild<UnifiedSettingsSheet*>();
        ASSERT_NE(sheet, nullptr) << c.tab;
        // Compares two truth values: the tab must still be selected exactly when the case says it
        // stays.
        EXPECT_EQ(vqTabSel().value() == id, c.staysChosen) << c.tab;
        // The chips are counted on their own, as the stored selection could be right while a chip
        // is still drawn as chosen.
        int chosenChips = 0;
        for (VqTabChip* chip : shell->tabBar()->tabChips())
            chosenChips += chip->isSelected() ? 1 : 0;
        EXPECT_EQ(chosenChips, c.staysChosen ? 1 : 0) << c.tab;
        // The sheet is closed before the next case, which clicks the menu again and looks up a
        // sheet under the same window.
        ModalOverlay::finishFrom(sheet, {});
        drainEvents();
    }
}

// The scripture card turns the home page itself, so no page is added, while the reflection card
// opens a page of its own. Both leave a coloured tab, and the settings row leaves none.
TEST_F(KeyMenuTest, CardsAndSettings) {
    showFramed();
    // Settings never adds a tab.
    tapRow(QStringLiteral("calendar"));
    QTest::mouseClick(menu()->settingsRow(), Qt::LeftButton);
    drainEvents();
    // The calendar's tab remains although its page has closed, because closing a page does not
    // remove the tab.
    EXPECT_EQ(tabTitles(), QStringList{tr("wqmTavirCalendar")});
    EXPECT_EQ(nav->depth(), 0) << "back to the home page under the settings sheet";
    auto* sheet = root->findChild<UnifiedSettingsSheet*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    ModalOverlay::finishFrom(sheet, {});
    drainEvents();
    EXPECT_EQ(menu()->settingsRow()->text(), tr("wqmSettings"));

    // The scripture card: its tab, the pages closed, the scripture face.
    QTest::mouseClick(menu()->scriptureCard(), Qt::LeftButton);
    drainEvents();
    // Depth 0 together with the scripture face shows that the card uses the home page and puts
    // nothing on top of it.
    EXPECT_EQ(nav->depth(), 0);
    EXPECT_TRUE(home->state().scriptureFace);
    const VqTab* tab = vqTabs().find(QStringLiteral("scripture"));
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->title, QStringLiteral("타비르 경전"));
    EXPECT_EQ(tab->color, QColor(0x14, 0x49, 0x5A));
    EXPECT_EQ(vqTabSel().value(), QStringLiteral("scripture"));
    EXPECT_EQ(menu()->scriptureCard()->subtitle(), QStringLiteral("서재 · 읽기 · 찾기"));

    QTest::mouseClick(menu()->reflectionCard(), Qt::LeftButton);
    drainEvents();
    // Looked up by id and not by position, so the tabs made earlier in the test do not matter.
    const VqTab* reflection = vqTabs().find(QStringLiteral("reflection"));
    ASSERT_NE(reflection, nullptr);
    EXPECT_EQ(reflection->title, QStringLiteral("정신적 성찰"));
    EXPECT_EQ(reflection->color, QColor(0x55, 0x70, 0x5F));
    ASSERT_NE(nav->top(), nullptr);
    EXPECT_NE(nav->top()->findChild<SpiritualReflectionScreen*>(), nullptr);
}

TEST_F(KeyMenuTest, EnglishUiUsesTheEnglishTexts) {
    // Set before the frame is built, so this covers a menu created in English; switching under a
    // living menu is the next test.
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    showFramed();
    ASSERT_NE(menu(), nullptr);
    EXPECT_EQ(menu()->row(QStringLiteral("dailyReading"))->text(), QStringLiteral("Daily Reading"));
    EXPECT_EQ(menu()->row(QStringLiteral("pilgrimage"))->text(), QStringLiteral("Pilgrimage / Travel"));
    EXPECT_EQ(menu()->row(QStringLiteral("minutes"))->text(), QStringLiteral("My Service Minutes"));
    EXPECT_EQ(menu()->row(QStringLiteral("mail"))->text(), tr("wqmMail"));
    EXPECT_EQ(menu()->scriptureCard()->text(), QStringLiteral("Tavir Scriptures"));
    EXPECT_EQ(menu()->reflectionCard()->subtitle(), QStringLiteral("What I did · What I gained"));
    tapRow(QStringLiteral("dailyReading"));
    // The tab takes its title from the row, so it is in English too.
    EXPECT_EQ(tabTitles(), QStringList{QStringLiteral("Daily Reading")});
    // "&" in a name is a character, not the mark of a shortcut letter that would show underlined.
    const QString prayer = menu()->row(QStringLiteral("prayer"))->text();
    EXPECT_TRUE(QKeySequence::mnemonic(prayer).isEmpty()) << prayer.toStdString();
    // Qt draws "&&" as one "&", while text() returns the string as it was set, with both
    // characters.
    EXPECT_EQ(prayer, QStringLiteral("My Prayers && Meditation"));
}

// Switches there and back under an open window. The menu is asked for again after each switch,
// because it may have been rebuilt.
TEST_F(KeyMenuTest, ALanguageChangeRenamesTheRowsAtOnce) {
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    showFramed();
    ASSERT_NE(menu(), nullptr);
    ASSERT_EQ(menu()->row(QStringLiteral("dailyReading"))->text(), QStringLiteral("오늘의 말씀"));
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    // The rows take their new texts while the queued events run.
    drainEvents();
    ASSERT_NE(menu(), nullptr);
    EXPECT_EQ(menu()->row(QStringLiteral("dailyReading"))->text(), QStringLiteral("Daily Reading"));
    EXPECT_EQ(menu()->row(QStringLiteral("mail"))->text(), tr("wqmMail"));
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    drainEvents();
    EXPECT_EQ(menu()->row(QStringLiteral("dailyReading"))->text(), QStringLiteral("오늘의 말씀"));
}

// The first part checks the style text for each option without a window. The second changes the
// option under an open menu, which must be built again.
TEST_F(KeyMenuTest, GroupFramesFollowTheLibraryDesign) {
    // In decimal the mix runs 227 + 0.55·28 = 242, 239 + 0.55·16 = 248 and 242 + 0.55·13 = 249,
    // which is #f2f8f9. The comparison minds upper and lower case, so the letters must match as
    // written.
    const QColor tint(0xE3, 0xEF, 0xF2);
    const QColor accent(0x7F, 0xB3, 0xC0);
    // 55 per cent towards white: E3 -> F2, EF -> F8, F2 -> F9 (rounded).
    EXPECT_TRUE(KeyMenu::groupStyle(0, tint, accent).contains(QStringLiteral("background: #f2f8f9")))
        << KeyMenu::groupStyle(0, tint, accent).toStdString();
    // The accent 7F B3 C0 is 127, 179, 192 in decimal; 178 is the alpha out of 255, about 70 per
    // cent.
    EXPECT_TRUE(KeyMenu::groupStyle(0, tint, accent).contains(QStringLiteral("border-left: 2px solid rgba(127, 179, 192, 178)")));
    EXPECT_TRUE(KeyMenu::groupStyle(1, tint, accent).contains(QStringLiteral("background: #F6F7F7")));
    EXPECT_TRUE(KeyMenu::groupStyle(1, tint, accent).contains(QStringLiteral("border-left")));
    // Option 2 has neither a fill nor the line on the left, so the missing border is checked as
    // well.
    EXPECT_TRUE(KeyMenu::groupStyle(2, tint, accent).contains(QStringLiteral("background: transparent")));
    EXPECT_FALSE(KeyMenu::groupStyle(2, tint, accent).contains(QStringLiteral("border-left")));

    showFramed();
    ASSERT_NE(menu(), nullptr);
    EXPECT_EQ(menu()->graphicsEffect(), nullptr) << "option 0 draws in colour";
    // Held weakly, since the rebuild may delete the frame; a null pointer counts as replaced.
    QPointer<QFrame> before = menu()->groupFrame(0);
    libDesign().setValue(2);
    drainEvents();
    EXPECT_NE(menu()->graphicsEffect(), nullptr) << "other options draw in grey";
    EXPECT_TRUE(!before || before != menu()->groupFrame(0)) << "the menu is built again";
    EXPECT_FALSE(menu()->groupFrame(0)->styleSheet().contains(QStringLiteral("border-left")));
    // The design option is shared by the process, so it goes back to 0, which must also take the
    // grey effect away again.
    libDesign().setValue(0);
    drainEvents();
    EXPECT_EQ(menu()->graphicsEffect(), nullptr);
}

// Calls the three hooks that the agenda page installs. The gem hook works on the desk around the
// page, while the other two leave the page for one of the home page's faces.
TEST_F(KeyMenuTest, AgendaGemHookFlipsTheDeskGemPanel) {
    showFramed();
    tapRow(QStringLiteral("agenda"));
    ASSERT_TRUE(ShellOpener::offers(ShellReach::agenda));
    ShellOpener::agendaGemPanel();
    drainEvents();
    EXPECT_TRUE(vqDeskGemOpen().value());
    EXPECT_NE(shell->gemPanel(), nullptr);
    // The scripture hook and the home hook close the page and turn the face.
    ShellOpener::agendaScripture();
    // The face turns with an animation, so this waits for the card and not just for queued events.
    settle();
    EXPECT_TRUE(home->state().scriptureFace);
    // The scripture hook closed the agenda page, so the row is tapped again to have a page that
    // the home hook can close.
    tapRow(QStringLiteral("agenda"));
    ShellOpener::agendaHome();
    settle();
    EXPECT_EQ(nav->depth(), 0);
    EXPECT_FALSE(home->state().scriptureFace);
}

TEST_F(KeyMenuTest, TheScriptureFacesWritingsOpenTheWritingsListWithItsLibraryButton) {
    showFramed();
    // The face is made when it first turns.
    tapRow(QStringLiteral("agenda"));
    ShellOpener::agendaScripture();
    settle();
    // The agenda row above has installed the agenda hook already. Clearing the offers makes sure
    // that the one found below comes from openWritings().
    forgetShellOffers();
    ASSERT_NE(home->scriptureFace(), nullptr);
    ASSERT_NE(home->scriptureFace()->browser(), nullptr);
    // Runs the browser's own operation directly, without going through its button.
    home->scriptureFace()->browser()->ops().openWritings();
    drainEvents();
    EXPECT_TRUE(ShellOpener::offers(ShellReach::agenda));
    EXPECT_EQ(nav->depth(), 1);
    auto* list = nav->top()->findChild<AgendaListScreen*>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->kind(), QStringLiteral("writing"));
    // isVisibleTo() asks whether the button would show if the list did, so the answer does not
    // depend on the state of the window around it.
    EXPECT_TRUE(list->findChild<QWidget*>(QStringLiteral("mw-library"))->isVisibleTo(list)) << "the return hook is installed";
}

// Saves pictures of the frame in three states to look at. The test itself only checks that each
// file could be written.
TEST_F(KeyMenuTest, KeyMenuInTheFrameShots) {
    QDir().mkpath(screenshotFolder());
    addBook(QStringLiteral("gen"), QStringLiteral("Genesis"), QStringLiteral("창세기"));
    // A fixed morning keeps the date and time on the life face the same from run to run. It is set
    // before the page is built, so the first drawing uses it already.
    lifeClock() = [] { return QDateTime(QDate(2026, 3, 20), QTime(9, 0)); };
    showFramed(QSize(1180, 760));
    ASSERT_NE(menu(), nullptr);
    EXPECT_TRUE(root->grab().toImage().save(screenshotFolder() + QStringLiteral("/keymenu-frame-ko.png")));
    // Two taps, so the second picture shows two tabs with the calendar page on top.
    tapRow(QStringLiteral("mail"));
    tapRow(QStringLiteral("calendar"));
    EXPECT_TRUE(root->grab().toImage().save(screenshotFolder() + QStringLiteral("/keymenu-calendar-page-ko.png")));
    // Option 1 draws the menu in grey, and the events must run before the picture so that the
    // rebuilt menu is in it.
    libDesign().setValue(1);
    drainEvents();
    EXPECT_TRUE(root->grab().toImage().save(screenshotFolder() + QStringLiteral("/keymenu-mono-ko.png")));
    libDesign().setValue(0);
    // The clock is shared by the process, so later tests get the real time back.
    lifeClock() = [] { return QDateTime::currentDateTime(); };
}

} // namespace
} // namespace zelvora::test
