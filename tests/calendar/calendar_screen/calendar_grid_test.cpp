#include "calendar_screen_fixture.h"

#include "services/calendar/tavir_holy_days.h"
#include "ui/calendar/calendar_month_events_view.h"
#include "ui/calendar/chrono_day_section.h"
#include "ui/desk/desk_navigator.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using namespace zelvora;
using namespace zelvora::test;

namespace {

QWidget* calCell(QWidget& screen, int day) {
    for (QWidget* c : screen.findChildren<QWidget*>(QStringLiteral("dayCell")))
        if (c->isVisibleTo(&screen) && c->property("day").toInt() == day) return c;
    return nullptr;
}

QString calLabel(QWidget& screen, const char* name) {
    for (QLabel* l : screen.findChildren<QLabel*>(QString::fromLatin1(name)))
        if (l->isVisibleTo(&screen)) return l->text();
    return {};
}

void calClick(QWidget& screen, const char* name) {
    for (QAbstractButton* b : screen.findChildren<QAbstractButton*>(QString::fromLatin1(name)))
        if (b->isVisibleTo(&screen)) {
            b->click();
            return;
        }
    ADD_FAILURE() << "no button " << name;
}

} // namespace

TEST(CalendarGrid, EmptyCellsFromTheWeekdayAndNoneAfterTheLastDay) {
    struct Case {
        int year, month, empty, days;
    } cases[] = {
        {2026, 2, 0, 28},  // begins on a Sunday
        {2025, 11, 6, 30}, // begins on a Saturday
        {2024, 2, 4, 29},  // leap February, begins on a Thursday
        {2026, 3, 0, 31},
        {2026, 6, 1, 30}, // begins on a Monday
    };
    for (const Case& c : cases) {
        const QList<int> cells = TavirCalendarMobileScreen::gridCells(c.year, c.month);
        EXPECT_EQ(cells.count(0), c.empty) << c.year << "-" << c.month;
        EXPECT_EQ(cells.size(), c.empty + c.days) << c.year << "-" << c.month;
        EXPECT_EQ(cells.last(), c.days);
        EXPECT_EQ(cells.value(c.empty), 1);
    }
}

TEST_F(CalendarScreenTest, MonthStepsKeepTheDayClampedAndTheCurrentMonthSelectsToday) {
    auto s = open();
    EXPECT_EQ(s->focused(), QDate(2026, 6, 1));
    EXPECT_EQ(s->selected(), QDate(2026, 6, 10));
    struct Step {
        int delta;
        std::optional<QDate> selectFirst;
        QDate focused, selected;
    } steps[] = {
        {-3, QDate(2026, 3, 31), QDate(2026, 3, 1), QDate(2026, 3, 31)},
        {1, std::nullopt, QDate(2026, 4, 1), QDate(2026, 4, 30)},
        {-2, QDate(2026, 3, 31), QDate(2026, 2, 1), QDate(2026, 2, 28)},
        {-1, std::nullopt, QDate(2026, 1, 1), QDate(2026, 1, 28)},
        {-1, std::nullopt, QDate(2025, 12, 1), QDate(2025, 12, 28)}, // the year rolls back
        {13, QDate(2025, 12, 3), QDate(2027, 1, 1), QDate(2027, 1, 3)},
        {-7, std::nullopt, QDate(2026, 6, 1), QDate(2026, 6, 10)}, // into the current month: today
    };
    for (const Step& st : steps) {
        s->_shiftMonth(st.delta);
        if (st.selectFirst) {
            // Reach the month first, then tap the day, then step again from it.
            s->_shiftMonth(-st.delta);
            while (s->focused() != QDate(st.selectFirst->year(), st.selectFirst->month(), 1))
                s->_shiftMonth(s->focused() < *st.selectFirst ? 1 : -1);
            QWidget* cell = calCell(*s, st.selectFirst->day());
            ASSERT_TRUE(cell);
            QTest::mouseClick(cell, Qt::LeftButton);
            EXPECT_EQ(s->selected(), *st.selectFirst);
            s->_shiftMonth(st.focused.year() * 12 + st.focused.month() - (st.selectFirst->year() * 12 + st.selectFirst->month()));
        }
        EXPECT_EQ(s->focused(), st.focused);
        EXPECT_EQ(s->selected(), st.selected) << st.focused.toString(Qt::ISODate).toStdString();
    }
    // The buttons do the same.
    calClick(*s, "monthNext");
    EXPECT_EQ(s->focused(), QDate(2026, 7, 1));
    EXPECT_EQ(s->selected(), QDate(2026, 7, 10));
    calClick(*s, "monthToday");
    EXPECT_EQ(s->focused(), QDate(2026, 6, 1));
    EXPECT_EQ(s->selected(), QDate(2026, 6, 10));
}

TEST_F(CalendarScreenTest, HeaderShowsTheFaithYearOfTheFifteenth) {
    auto s = open();
    s->_shiftMonth(-3); // March 2026: the year that ends with this month's new year
    EXPECT_EQ(calLabel(*s, "faithYear"), QStringLiteral("182 TE"));
    EXPECT_EQ(calLabel(*s, "monthTitle"), L10nService::instance().yearMonth(2026, 3));
    s->_shiftMonth(1);
    EXPECT_EQ(calLabel(*s, "faithYear"), QStringLiteral("183 TE"));
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    s->_shiftMonth(0);
    EXPECT_EQ(calLabel(*s, "monthTitle"), QStringLiteral("2026년 4월"));
    EXPECT_EQ(calLabel(*s, "faithYear"), QStringLiteral("183 TE"));
}

TEST_F(CalendarScreenTest, TheShorterSideOfSixHundredMakesTwoColumns) {
    struct Case {
        QSize size;
        bool wide;
    } cases[] = {{{600, 800}, true}, {{599, 800}, false}, {{900, 599}, false}, {{1000, 700}, true}};
    auto s = open();
    for (const Case& c : cases) {
        s->resize(c.size);
        EXPECT_EQ(s->wide(), c.wide) << c.size.width() << "x" << c.size.height();
        EXPECT_EQ(visible(*s, QStringLiteral("calendarRight")).size(), c.wide ? 1 : 0);
        EXPECT_EQ(visible(*s, QStringLiteral("calendarList")).size(), c.wide ? 0 : 1);
        // The history section stands under the grid in both.
        ASSERT_TRUE(s->chronoSection());
        EXPECT_TRUE(s->chronoSection()->isVisibleTo(s.get()));
    }
    s->resize(599, 900);
    shoot(*s, QStringLiteral("narrow_599_en"));
    s->resize(600, 900);
    shoot(*s, QStringLiteral("wide_600_en"));
}

TEST_F(CalendarScreenTest, EventDaysTintAndDotIncludingReadingsAndToday) {
    addReading(QDate(2026, 6, 3), QStringLiteral("only a reading"));
    addEvent(QDate(2026, 6, 10), QStringLiteral("today's own"));
    addEvent(QDate(2026, 7, 7), QStringLiteral("next month"));
    auto s = open();
    QWidget* reading = calCell(*s, 3);
    ASSERT_TRUE(reading);
    EXPECT_TRUE(reading->property("event").toBool());
    EXPECT_FALSE(reading->property("today").toBool());
    QWidget* today = calCell(*s, 10);
    ASSERT_TRUE(today);
    EXPECT_TRUE(today->property("today").toBool());
    EXPECT_TRUE(today->property("event").toBool()) << "today keeps its tint and still has the dot";
    EXPECT_TRUE(today->property("picked").toBool());
    QSet<int> holy;
    for (const TavirEvent& e : TavirHolyDays::forMonth(2026, 6)) holy.insert(e.dateIn(2026).day());
    ASSERT_FALSE(holy.contains(7));
    EXPECT_FALSE(calCell(*s, 7)->property("event").toBool()) << "an event of another month";
    EXPECT_EQ(s->eventDays(), (holy + QSet<int>{3, 10}));
    // March's holy days count too.
    s->_shiftMonth(-3);
    EXPECT_TRUE(s->eventDays().contains(21) || s->eventDays().contains(20)) << "Naw-Rúz";
    QTest::mouseClick(calCell(*s, 2), Qt::LeftButton);
    EXPECT_EQ(s->focused(), QDate(2026, 3, 1)) << "a tap never changes the month";
    EXPECT_EQ(s->selected(), QDate(2026, 3, 2));
}

TEST_F(CalendarScreenTest, DefaultPlaceFromTheDeviceZoneElseSeoul) {
    struct Case {
        std::optional<QString> zone;
        const char* name;
    } cases[] = {{QStringLiteral("Asia/Tokyo"), "Tokyo"}, {QStringLiteral("Pacific/Chatham"), "Seoul"}, {std::nullopt, "Seoul"}};
    for (const Case& c : cases) {
        FastLocationService::instance().resetForTests();
        zone(c.zone);
        auto s = open();
        ASSERT_TRUE(s->place());
        EXPECT_EQ(s->place()->name, QString::fromLatin1(c.name));
        EXPECT_TRUE(s->placeIsDefault());
        EXPECT_EQ(s->placeLabel(), QString::fromLatin1(c.name) + QStringLiteral(" (default)"));
    }
    EXPECT_FALSE(Preferences::instance().contains(FastLocationService::kPrefKey)) << "the default is not saved";
    // A saved place is taken as it is.
    FastLocationService::instance().resetForTests();
    awaitTask(FastLocationService::instance().set(FastCity::all().last().toPlace(false)));
    auto s = open();
    EXPECT_EQ(s->place()->name, FastCity::all().last().en);
    EXPECT_FALSE(s->placeIsDefault());
}

TEST_F(CalendarScreenTest, AFailedLoadShowsALineWithRetryAboveAnEmptyGrid) {
    addEvent(QDate(2026, 6, 12), QStringLiteral("kept"));
    const auto db = sessionDatabase();
    setSessionDatabase(nullptr);
    auto s = std::make_unique<TavirCalendarMobileScreen>();
    s->resize(420, 900);
    s->show();
    QTRY_VERIFY_WITH_TIMEOUT(!s->loading(), 15000);
    EXPECT_EQ(calLabel(*s, "calendarLoadErrorText"), L10nService::instance().tr(QStringLiteral("wqmCalendarLoadFailed")));
    EXPECT_FALSE(calCell(*s, 12)->property("event").toBool());
    EXPECT_TRUE(visible(*s, QStringLiteral("calendarSpinner")).isEmpty()) << "no spinner for good";
    shoot(*s, QStringLiteral("load_error_en"));
    setSessionDatabase(db);
    calClick(*s, "calendarRetry");
    QTRY_VERIFY_WITH_TIMEOUT(s->loadError().isEmpty(), 15000);
    EXPECT_TRUE(calCell(*s, 12)->property("event").toBool());
    EXPECT_TRUE(visible(*s, QStringLiteral("calendarLoadError")).isEmpty());
}

TEST_F(CalendarScreenTest, BackAndEscapeLeaveThePage) {
    DeskNavigator nav(new QWidget);
    nav.resize(420, 900);
    nav.show();
    // The back button, Esc on the page, and Esc while a list of painted rows has the focus.
    for (int way : {0, 1, 2}) {
        auto* s = new TavirCalendarMobileScreen;
        QPointer<TavirCalendarMobileScreen> guard(s);
        (void)nav.push(s);
        QTRY_VERIFY_WITH_TIMEOUT(nav.depth() == 1 && !s->loading(), 15000);
        if (way == 2) {
            QList<CalendarCardsView*> lists = visible<CalendarCardsView>(*s, QString());
            ASSERT_FALSE(lists.isEmpty());
            lists.first()->setFocus();
            QTest::keyClick(lists.first(), Qt::Key_Escape);
        } else if (way == 1) {
            QTest::keyClick(s, Qt::Key_Escape);
        } else {
            calClick(*s, "calendarBack");
        }
        QTRY_VERIFY_WITH_TIMEOUT(nav.depth() == 0, 15000);
    }
}

TEST_F(CalendarScreenTest, TheTitleComesFromTheTextTables) {
    auto s = open();
    EXPECT_EQ(calLabel(*s, "calendarTitle"), QStringLiteral("Tavir Calendar")) << "the English table is loaded";
}

// A tap repaints the grid in place and replaces only what depends on the day; the reading of a
// day moves between the day panel and the month list as the day is picked and left.
TEST_F(CalendarScreenTest, ADayTapMovesThePickAndTheReadingFollowsTheDay) {
    addReading(QDate(2026, 6, 3), QStringLiteral("only a reading"));
    auto s = open();
    auto picked = [&] {
        QList<int> days;
        for (QWidget* c : visible(*s, QStringLiteral("dayCell")))
            if (c->property("picked").toBool()) days << c->property("day").toInt();
        return days;
    };
    auto monthRows = [&] {
        QList<QWidget*> lists = visible(*s, QStringLiteral("monthList"));
        auto* view = lists.size() == 1 ? lists[0]->findChild<CalendarMonthEventsView*>() : nullptr;
        return view ? int(view->rowsModel()->rows().size()) : 0;
    };
    EXPECT_EQ(picked(), QList<int>{10});
    EXPECT_EQ(monthRows(), 1) << "the reading of another day stands in the month list";
    struct Tap {
        int day;
        int unreadCards, monthRows;
    } taps[] = {{3, 1, 0}, {4, 0, 1}, {3, 1, 0}, {28, 0, 1}};
    for (const Tap& t : taps) {
        QTest::mouseClick(calCell(*s, t.day), Qt::LeftButton);
        EXPECT_EQ(picked(), QList<int>{t.day});
        EXPECT_EQ(visible(*s, QStringLiteral("dayPanel")).size(), 1);
        EXPECT_TRUE(calLabel(*s, "dayTitle").contains(QString::number(t.day))) << calLabel(*s, "dayTitle").toStdString();
        EXPECT_EQ(visible(*s, QStringLiteral("unreadReading")).size(), t.unreadCards) << t.day;
        EXPECT_EQ(monthRows(), t.monthRows) << t.day;
        EXPECT_EQ(s->chronoSection()->day(), QDate(2026, 6, t.day));
    }
}

// Opened in a short page, the day panel and the month list lie below the first screen: they come
// right after its first frame, and the page they make is the one a full build shows. In a tall
// page the day panel is in sight, and the first frame has it.
TEST_F(CalendarScreenTest, SectionsBelowTheFirstScreenFollowItsFirstFrame) {
    addReading(QDate(2026, 6, 10), QStringLiteral("today's reading"));
    addEvent(QDate(2026, 6, 20), QStringLiteral("Picnic"));
    const struct {
        QSize size;
        bool inSight;
    } cases[] = {{{420, 900}, true}, {{420, 300}, false}};
    for (const auto& t : cases) {
        SCOPED_TRACE(t.size.height());
        auto s = std::make_unique<TavirCalendarMobileScreen>();
        s->resize(t.size);
        s->show();
        // The events are read as the page is made, so this is the page its first frame paints.
        ASSERT_FALSE(s->loading());
        EXPECT_EQ(s->settled(), t.inSight);
        EXPECT_EQ(s->findChild<QWidget*>(QStringLiteral("dayPanel")) != nullptr, t.inSight);
        (void)s->grab();
        QTRY_VERIFY_WITH_TIMEOUT(s->settled(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(s->place().has_value(), 15000);
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(visible<QWidget>(*s, QStringLiteral("unreadReading")).size(), 1);
        auto* month = s->findChild<CalendarMonthEventsView*>();
        ASSERT_TRUE(month);
        ASSERT_EQ(month->rowsModel()->rows().size(), 1);
        EXPECT_EQ(month->rowsModel()->rows()[0].event.title, QStringLiteral("Picnic"));
        // Scrolled to the end, the sections show as a build of the whole page shows them (the
        // pointer in the empty room at the foot, so that no card shows it above).
        QTest::mouseMove(s.get(), QPoint(2, s->height() - 2));
        auto* list = s->findChild<QScrollArea*>(QStringLiteral("calendarList"));
        ASSERT_TRUE(list);
        const auto shot = [&] {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
            return s->grab().toImage();
        };
        const QImage settled = shot();
        s->_goToday(); // the same day again: every section built anew on the shown page
        EXPECT_EQ(shot(), settled);
    }
}

namespace {

// Notes, at the first paint of the page's scrolled content, whether the day panel stands in it.
class FirstFrameWatch : public QObject {
  public:
    explicit FirstFrameWatch(QWidget& screen) : _screen(screen) {}
    std::optional<bool> dayPanelAtFirstFrame;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->objectName() == QLatin1String("calendarListContent") &&
            !dayPanelAtFirstFrame)
            dayPanelAtFirstFrame = _screen.findChild<QWidget*>(QStringLiteral("dayPanel")) != nullptr;
        return false;
    }

  private:
    QWidget& _screen;
};

} // namespace

// Pushed onto a shown stack, the page gets its size only after it is shown: where the day panel is
// in sight at that size, the first frame has it all the same.
TEST_F(CalendarScreenTest, APagePushedOntoAStackHasItsDayPanelInItsFirstFrame) {
    DeskNavigator nav(new QWidget);
    nav.resize(420, 900);
    nav.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&nav));
    auto* s = new TavirCalendarMobileScreen;
    FirstFrameWatch watch(*s);
    for (QWidget* w : s->findChildren<QWidget*>(QStringLiteral("calendarListContent"))) w->installEventFilter(&watch);
    ASSERT_FALSE(s->loading());
    (void)nav.push(s);
    QTRY_VERIFY_WITH_TIMEOUT(watch.dayPanelAtFirstFrame.has_value(), 15000);
    EXPECT_TRUE(*watch.dayPanelAtFirstFrame);
    QTRY_VERIFY_WITH_TIMEOUT(s->settled(), 15000);
}
