/*
 * Drives the calendar screen's day panel and checks what a day shows: prayer cards, the fast's
 * lines and tables, readings, intentions and sun times. Small helpers read the screen back as card
 * kinds, titles and badges, and read the prayer marks from two copies, a list in Preferences and a
 * text in ListDbSyncService, both under kPrayKey. Tests that need data at the start seed the
 * services, clock or locale before open(), then act by mouse, key or a direct call. Effects that
 * arrive through the event loop are waited for with a timeout, not compared at once.
 */
#include "calendar_screen_fixture.h"

#include "services/calendar/tavir_calendar.h"
#include "ui/calendar/fast_place_sheet.h"
#include "ui/common/text/elided_label.h"

#include <QApplication>

#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <QToolButton>

using namespace zelvora;
using namespace zelvora::test;

namespace {

// Gives the prayer cards still to be done, in the order the screen holds them. A marked prayer is
// missing here because its card gives way to a chip in the done row, so comparing the whole list
// checks both order and absence.
QStringList panelKinds(QWidget& s) {
    QStringList out;
    for (const auto& c : CalendarScreenTest::cardsNamed(s, QStringLiteral("prayCard"))) out << c.card().kind;
    return out;
}

// An absent key and an empty list read the same here, so a comparison with an empty list does not
// tell the two apart.
QStringList storedPray() {
    return Preferences::instance().getStringList(TavirCalendarMobileScreen::kPrayKey).value_or(QStringList());
}

// The synced copy is one text with an id per line, not a list. It is returned raw so that tests
// can also notice a rewrite that would parse to the same ids.
QString syncedPray() {
    return ListDbSyncService::instance().get(TavirCalendarMobileScreen::kPrayKey).value_or(QString());
}

// Returns the first match, so the order of the two names matters: on a fast day the kind "fast"
// belongs to an item card and to a prayer card, and the item card with the sun times is the one
// found. Empty when no card has the kind.
QString panelCardTitle(QWidget& s, const char* kind) {
    for (const QString& name : {QStringLiteral("itemCard"), QStringLiteral("prayCard")}) // in the panel's order
        for (const auto& c : CalendarScreenTest::cardsNamed(s, name))
            if (c.card().kind == QLatin1String(kind)) return c.card().title;
    return {};
}

// Looks at item cards alone, since the prayer card of the same kind would match too. An empty
// result stands for no fast card, which the test of a day outside the fast relies on.
QString fastBadge(QWidget& s) {
    for (const auto& c : CalendarScreenTest::cardsNamed(s, QStringLiteral("itemCard")))
        if (c.card().kind == QLatin1String("fast")) return c.card().badge;
    return {};
}

// The undo mark of the chip in `row` whose label is `label`.
QToolButton* undoOf(QWidget& s, const QString& row, const QString& label) {
    // The label must be a direct child of the chip. With a recursive search a container around
    // several chips would match by one chip's label and could hand back another chip's undo
    // button. fullText() is compared so that a label shortened for its width still matches. The
    // result is null when no visible row has such a chip.
    for (QWidget* r : s.findChildren<QWidget*>(row))
        if (r->isVisibleTo(&s))
            for (QWidget* chip : r->findChildren<QWidget*>())
                if (auto* l = chip->findChild<ElidedLabel*>(QStringLiteral("chipLabel"), Qt::FindDirectChildrenOnly);
                    l && l->fullText() == label && chip->findChild<QToolButton*>(QStringLiteral("undo")))
                    return chip->findChild<QToolButton*>(QStringLiteral("undo"));
    return nullptr;
}

// Searches the whole application, so the answer does not depend on which widget the sheet has as
// its parent. A sheet that exists but is hidden does not count.
bool fastPlaceSheetShown() {
    for (QWidget* w : QApplication::allWidgets())
        if (qobject_cast<FastPlaceSheet*>(w) && w->isVisible()) return true;
    return false;
}

} // namespace

// An id is the unpadded date, a bar and the kind, so 5 March 2026 with morning gives
// 2026-3-5|morning. Marks are stored and found again by this exact text; another date format would
// leave marks already saved without a match.
TEST(DayPanelIds, IdsCarryTheDateWithoutLeadingZeros) {
    EXPECT_EQ(TavirCalendarMobileScreen::_prayId(QDate(2026, 3, 5), QStringLiteral("morning")), QStringLiteral("2026-3-5|morning"));
    EXPECT_EQ(TavirCalendarMobileScreen::_prayId(QDate(2025, 12, 31), QStringLiteral("fast")), QStringLiteral("2025-12-31|fast"));
}

// The cases fix the rules of reading: empty lines are dropped, a repeated id stays once at its
// first place, and a line may have 64 characters but not 65. An overlong line is dropped whole,
// not cut, and the lines after it still count.
TEST(DayPanelIds, SyncedTextIsReadBounded) {
    struct Case {
        QString text;
        QStringList ids;
    } cases[] = {
        {QStringLiteral("a\n\nb\n"), {"a", "b"}},
        {QStringLiteral("a\nb\na"), {"a", "b"}},
        {QString(65, QLatin1Char('x')) + QStringLiteral("\nok"), {"ok"}},
        {QString(64, QLatin1Char('y')), {QString(64, QLatin1Char('y'))}},
        {QString(), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(TavirCalendarMobileScreen::prayIdsOfText(c.text), c.ids) << c.text.left(20).toStdString();
    // A huge text from another device: only the last 1,200 non-empty lines count.
    QStringList lines;
    // The empty string after each id makes blank lines that must not use up the limit. The last
    // one also ends the text with a line break, so the run of z added below becomes a line of its
    // own and does not stick to k4999. That makes 5,001 non-empty lines; the last 1,200 are k3801
    // to k4999 and the z line, which leaves 1,199 ids.
    for (int i = 0; i < 5000; ++i) lines << QStringLiteral("2020-1-1|k%1").arg(i) << QString();
    const QStringList ids = TavirCalendarMobileScreen::prayIdsOfText(lines.join(QLatin1Char('\n')) + QString(200000, QLatin1Char('z')));
    EXPECT_EQ(ids.size(), 1199) << "the long last line counts as a line but is no id";
    EXPECT_EQ(ids.last(), QStringLiteral("2020-1-1|k4999"));
}

TEST_F(CalendarScreenTest, ADayOutsideTheFastHasThreePrayersAndNoFastLines) {
    auto s = open();
    // fastDayOf() gives 0 for a day outside the fast and the day's number within it, so the tests
    // take a value above 0 as the sign of a fast day.
    EXPECT_EQ(TavirCalendar::fastDayOf(QDate(2026, 6, 10)), 0);
    EXPECT_EQ(panelKinds(*s), (QStringList{"obligatory", "morning", "evening"}));
    EXPECT_TRUE(visible(*s, QStringLiteral("placeLine")).isEmpty());
    EXPECT_TRUE(fastBadge(*s).isEmpty());
    EXPECT_TRUE(visible(*s, QStringLiteral("tenYearTable")).isEmpty()) << "June";
}

TEST_F(CalendarScreenTest, AFastDayShowsPlaceLineCardTimetableAndTenYears) {
    // The clock is pinned before open() because the screen starts on the clock's day; without this
    // the panel would show a day in June.
    pinClock(QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
    const int n = TavirCalendar::fastDayOf(QDate(2026, 3, 5));
    ASSERT_GT(n, 0);
    auto s = open();
    ASSERT_EQ(visible(*s, QStringLiteral("placeLine")).size(), 1);
    // The expected text is computed for the coordinates of the default place, Seoul, so the check
    // compares the panel with SunTimes and holds no clock times of its own.
    const QString sun = sunText(SunTimes::of(2026, 3, 5, QStringLiteral("Asia/Seoul"), 37.5665, 126.978));
    EXPECT_TRUE(sun.startsWith(QStringLiteral("Sunrise "))) << sun.toStdString();
    EXPECT_EQ(visible<ElidedLabel>(*s, QStringLiteral("placeLineText")).value(0)->fullText(),
              QStringLiteral("Seoul (default)  ·  ") + sun);
    EXPECT_EQ(fastBadge(*s), QStringLiteral("Fast %1/19").arg(n));
    EXPECT_TRUE(panelCardTitle(*s, "fast").startsWith(QStringLiteral("Sunrise "))) << panelCardTitle(*s, "fast").toStdString();
    EXPECT_EQ(panelKinds(*s), (QStringList{"obligatory", "morning", "evening", "fast"}));
    // Both folding tiles start folded; unfolded they list ten years and the month's fast days.
    EXPECT_TRUE(visible(*s, QStringLiteral("tenYearRow")).isEmpty());
    QTest::mouseClick(visible(*s, QStringLiteral("tenYearTableHead")).value(0), Qt::LeftButton);
    const QList<QLabel*> years = visible<QLabel>(*s, QStringLiteral("tenYearRow"));
    EXPECT_EQ(years.size(), 10);
    // The range includes both its ends, and Naw-Rúz is the day after the last one. Taking month
    // and day from last.addDays(1) stays right even where that step crosses into another month.
    auto [first, last] = TavirCalendar::fastRange(2026);
    EXPECT_EQ(years.value(0)->text(), QStringLiteral("%1 – %2  ·  Naw-Rúz %3")
                                          .arg(L10nService::instance().monthDay(first.month(), first.day()),
                                               L10nService::instance().monthDay(last.month(), last.day()),
                                               L10nService::instance().monthDay(last.addDays(1).month(), last.addDays(1).day())));
    QTest::mouseClick(visible(*s, QStringLiteral("fastTimetableHead")).value(0), Qt::LeftButton);
    int fastDaysInMarch = 0;
    // The comparison adds 1 for a fast day and 0 for another. The timetable lists the month on
    // view, so the count is taken over March and not written as 19, which would be too many if
    // part of a fast fell outside the month.
    for (int d = 1; d <= 31; ++d) fastDaysInMarch += TavirCalendar::fastDayOf(QDate(2026, 3, d)) > 0;
    EXPECT_EQ(visible(*s, QStringLiteral("timetableRow")).size(), fastDaysInMarch);
    shoot(*s, QStringLiteral("fast_day_en"));
    // The place line opens the place sheet.
    QTest::mouseClick(visible(*s, QStringLiteral("placeLine")).value(0), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(fastPlaceSheetShown(), 15000);
}

TEST_F(CalendarScreenTest, TenYearTableStartsWithTheCurrentYearInFebruary) {
    auto s = open();
    // Four months back from June 2026 is February, and the move puts the focus on the first of the
    // month.
    s->_shiftMonth(-4);
    ASSERT_EQ(s->focused(), QDate(2026, 2, 1));
    QTest::mouseClick(visible(*s, QStringLiteral("tenYearTableHead")).value(0), Qt::LeftButton);
    const QList<QLabel*> rows = visible<QLabel>(*s, QStringLiteral("tenYearRow"));
    ASSERT_EQ(rows.size(), 10);
    // Now February 2025 is on view while the clock stays in 2026. The rows are looked up again
    // below, because the rebuild may have replaced the labels held in `rows`.
    s->_shiftMonth(-12);
    EXPECT_EQ(visible<QLabel>(*s, QStringLiteral("tenYearRow")).size(), 10) << "stays open over a rebuild";
    auto [first, last] = TavirCalendar::fastRange(2026);
    EXPECT_TRUE(visible<QLabel>(*s, QStringLiteral("tenYearRow")).value(0)->text().startsWith(
        L10nService::instance().monthDay(first.month(), first.day())))
        << "2026, not the year on view";
}

TEST_F(CalendarScreenTest, MarkingAPrayerMovesItToTheDoneRowAndBothCopies) {
    auto s = open();
    const QString id = QStringLiteral("2026-6-10|evening");
    // Awaiting the task lets both copies be compared directly afterwards; the clicks further down
    // start the same work without a task to wait on, so they need a timed wait.
    awaitTask(s->_togglePray(QDate(2026, 6, 10), QStringLiteral("evening")));
    EXPECT_EQ(panelKinds(*s), (QStringList{"obligatory", "morning"}));
    EXPECT_EQ(chipTexts(*s, QStringLiteral("doneRow")), (QStringList{"Evening"}));
    EXPECT_EQ(storedPray(), QStringList{id});
    EXPECT_EQ(syncedPray(), id);
    shoot(*s, QStringLiteral("done_row_en"));
    // Ticking the morning card's box marks it too.
    std::optional<ShownCard> tick;
    // A ShownCard names a view and a row in it. It is fetched again for each step, since a row
    // kept from before a mark could stand for a different card once one has left the panel.
    for (const ShownCard& c : cardsNamed(*s, QStringLiteral("prayCard")))
        if (c.card().kind == QLatin1String("morning")) tick = c;
    ASSERT_TRUE(tick);
    EXPECT_EQ(tick->card().trailing, CalendarCard::tick);
    clickMark(*tick);
    QTRY_COMPARE_WITH_TIMEOUT(chipTexts(*s, QStringLiteral("doneRow")), (QStringList{"Morning", "Evening"}), 15000);
    // The two orders differ on purpose of this check: chips follow the panel's order, Morning
    // before Evening, while the stored list follows the order of marking, evening first.
    EXPECT_EQ(storedPray(), (QStringList{id, QStringLiteral("2026-6-10|morning")}));
    // Space on a focused card marks it, as its box does; the card names what it is.
    std::optional<ShownCard> obligatory;
    for (const ShownCard& c : cardsNamed(*s, QStringLiteral("prayCard")))
        if (c.card().kind == QLatin1String("obligatory")) obligatory = c;
    ASSERT_TRUE(obligatory);
    // Cards are painted rows of a view and not widgets, so their spoken name and their tick can be
    // read only through the model's roles.
    const QModelIndex card = obligatory->view->model()->index(obligatory->row, 0);
    EXPECT_TRUE(card.data(Qt::AccessibleTextRole).toString().startsWith(QStringLiteral("Daily, ")));
    EXPECT_TRUE(card.data(Qt::AccessibleTextRole).toString().contains(QStringLiteral("Obligatory prayer")));
    EXPECT_EQ(card.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    obligatory->view->setFocus();
    // The key goes to the view, which acts on its current index; focus alone would not say which
    // card is meant.
    obligatory->view->setCurrentIndex(card);
    QTest::keyClick(obligatory->view, Qt::Key_Space);
    QTRY_COMPARE_WITH_TIMEOUT(chipTexts(*s, QStringLiteral("doneRow")), (QStringList{"Obligatory", "Morning", "Evening"}), 15000);
    undoOf(*s, QStringLiteral("doneRow"), QStringLiteral("Obligatory"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(chipTexts(*s, QStringLiteral("doneRow")), (QStringList{"Morning", "Evening"}), 15000);
    // Undo brings the card back and removes the id from both copies; marking again puts it last.
    QToolButton* undo = undoOf(*s, QStringLiteral("doneRow"), QStringLiteral("Evening"));
    ASSERT_TRUE(undo);
    undo->click();
    QTRY_COMPARE_WITH_TIMEOUT(panelKinds(*s), (QStringList{"obligatory", "evening"}), 15000);
    EXPECT_EQ(storedPray(), QStringList{QStringLiteral("2026-6-10|morning")});
    EXPECT_EQ(syncedPray(), QStringLiteral("2026-6-10|morning"));
    // Evening was first in the list before the undo and is last now. The place matters because a
    // full list loses marks from its front, so a prayer marked again counts as new.
    awaitTask(s->_togglePray(QDate(2026, 6, 10), QStringLiteral("evening")));
    EXPECT_EQ(storedPray(), (QStringList{QStringLiteral("2026-6-10|morning"), id}));
}

TEST_F(CalendarScreenTest, TwelveHundredAndOneMarksKeepTheLastTwelveHundred) {
    QStringList old;
    for (int i = 0; i < 1200; ++i) old << QStringLiteral("2020-1-1|k%1").arg(i);
    // With a mark of the day on view in the first place, the loss of the oldest mark can be seen
    // on the screen and not just in the stored list.
    old[0] = QStringLiteral("2026-6-10|obligatory"); // the first mark is one the screen shows
    ListDbSyncService::instance().put(TavirCalendarMobileScreen::kPrayKey, old.join(QLatin1Char('\n')));
    auto s = open();
    // The synced marks arrive after open() has returned, so the count is waited for before the row
    // is compared.
    QTRY_COMPARE_WITH_TIMEOUT(s->prayDone().size(), 1200, 15000);
    EXPECT_EQ(chipTexts(*s, QStringLiteral("doneRow")), (QStringList{"Obligatory"}));
    // This is mark 1,201. Both stored copies drop the oldest, the obligatory prayer, and now start
    // with k1, while the open screen goes on showing it.
    awaitTask(s->_togglePray(QDate(2026, 6, 10), QStringLiteral("morning")));
    const QStringList stored = storedPray();
    ASSERT_EQ(stored.size(), 1200);
    EXPECT_EQ(stored.first(), QStringLiteral("2020-1-1|k1"));
    EXPECT_EQ(stored.last(), QStringLiteral("2026-6-10|morning"));
    EXPECT_EQ(syncedPray(), stored.join(QLatin1Char('\n')));
    EXPECT_EQ(chipTexts(*s, QStringLiteral("doneRow")), (QStringList{"Obligatory", "Morning"})) << "not cut in memory";
    // The first screen is destroyed so that the second one has to load the trimmed copies; only
    // then does the obligatory chip disappear.
    s.reset();
    auto again = open();
    QTRY_COMPARE_WITH_TIMEOUT(again->prayDone().size(), 1200, 15000);
    EXPECT_EQ(chipTexts(*again, QStringLiteral("doneRow")), (QStringList{"Morning"}));
}

TEST_F(CalendarScreenTest, EmptySyncedMarksComeFromThePreferencesAndAreCopied) {
    // An empty synced text counts as having no marks yet, not as a cleared list. Opening must
    // therefore keep the local marks and fill the synced copy from them.
    ListDbSyncService::instance().put(TavirCalendarMobileScreen::kPrayKey, QString());
    Preferences::instance().setStringList(TavirCalendarMobileScreen::kPrayKey, {QStringLiteral("2026-6-10|morning")});
    auto s = open();
    QTRY_COMPARE_WITH_TIMEOUT(s->prayDone(), QStringList{QStringLiteral("2026-6-10|morning")}, 15000);
    EXPECT_EQ(syncedPray(), QStringLiteral("2026-6-10|morning"));
}

TEST_F(CalendarScreenTest, HostileSyncedMarksAreBoundedAndNotIds) {
    // Three lines: 100,000 characters, a proper id, and 70 characters. The first and third are
    // over the limit of 64, so one id remains.
    QString hostile = QString(100000, QLatin1Char('<')) + QStringLiteral("\n2026-6-10|evening\n") + QString(70, QLatin1Char('x'));
    ListDbSyncService::instance().put(TavirCalendarMobileScreen::kPrayKey, hostile);
    auto s = open();
    QTRY_COMPARE_WITH_TIMEOUT(s->prayDone(), QStringList{QStringLiteral("2026-6-10|evening")}, 15000);
    EXPECT_EQ(syncedPray(), hostile) << "reading never rewrites the other device's text";
}

TEST_F(CalendarScreenTest, AReadingOfTheDayMovesBetweenCardAndReadRow) {
    // The title carries tags because a QLabel left at its default format guesses rich text from
    // them and would render the title as bold. The reading added for 11 June must not raise the
    // count for 10 June.
    const CommunityEvent r = addReading(QDate(2026, 6, 10), QStringLiteral("<b>Be generous</b>"));
    addReading(QDate(2026, 6, 11), QStringLiteral("tomorrow"));
    auto s = open();
    ASSERT_EQ(visible(*s, QStringLiteral("unreadReading")).size(), 1);
    for (const char* name : {"drCardText", "drCardTitle"}) {
        QLabel* l = visible(*s, QStringLiteral("unreadReading")).value(0)->findChild<QLabel*>(QString::fromLatin1(name));
        ASSERT_TRUE(l) << name;
        EXPECT_EQ(l->textFormat(), Qt::PlainText) << name;
    }
    auto* box = visible(*s, QStringLiteral("unreadReading")).value(0)->findChild<QCheckBox*>(QStringLiteral("drMarkRead"));
    ASSERT_TRUE(box);
    box->click();
    QTRY_VERIFY_WITH_TIMEOUT(visible(*s, QStringLiteral("unreadReading")).isEmpty(), 15000);
    EXPECT_TRUE(DailyReadingService::instance().drRead().contains(r.id));
    EXPECT_EQ(chipTexts(*s, QStringLiteral("readRow")), (QStringList{"<b>Be generous</b>"}));
    // Texts from rows are never read as markup: no label that shows one takes it as rich text (cards
    // paint theirs as plain text).
    int marked = 0;
    for (QLabel* l : s->findChildren<QLabel*>())
        if (l->text().contains(QStringLiteral("<b>"))) {
            // Counting the labels keeps the loop from passing without having checked one.
            ++marked;
            EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->objectName().toStdString();
        }
    EXPECT_GT(marked, 0) << "the read row's chip shows the text";
    shoot(*s, QStringLiteral("read_row_en"));
    undoOf(*s, QStringLiteral("readRow"), QStringLiteral("<b>Be generous</b>"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(visible(*s, QStringLiteral("unreadReading")).size(), 1, 15000);
    EXPECT_FALSE(DailyReadingService::instance().drRead().contains(r.id));
}

TEST_F(CalendarScreenTest, IntentionsOfTheDayWithTheirOwnTicks) {
    // The day on view is 10 June. Weekly from 3 June is 7 days and matches, from 4 June it is 6
    // and does not; monthly matches on the day number, 10; daily holds from its start date on, so
    // one starting on 11 June is not due yet. A date that cannot be read never matches, and an
    // unknown repeat falls back to its own date.
    struct Intent {
        const char* who;
        const char* date;
        const char* repeat;
        bool onTheDay;
    } intents[] = {
        {"<img src=x>", "2026-06-03T00:00:00", "weekly", true},
        {"monthly one", "2026-05-10T00:00:00", "monthly", true},
        {"daily one", "2026-06-09T00:00:00", "daily", true},
        {"later", "2026-06-11T00:00:00", "daily", false},
        {"bad date", "June", "daily", false},
        {"odd repeat", "2026-06-10T00:00:00", "fortnightly", true}, // the same day only
        {"weekly off", "2026-06-04T00:00:00", "weekly", false},
    };
    for (const Intent& i : intents) {
        nlohmann::ordered_json e{{"who", i.who}, {"note", ""}, {"date", i.date}, {"repeat", i.repeat}};
        prayerIntents().upsert(e);
    }
    auto s = open();
    QStringList shown;
    for (const ShownCard& c : cardsNamed(*s, QStringLiteral("intentCard"))) shown << c.card().title;
    EXPECT_EQ(shown, (QStringList{"<img src=x>", "monthly one", "daily one", "odd repeat"}));
    ASSERT_EQ(cardsNamed(*s, QStringLiteral("intentCard")).size(), 4);
    // Index 2 is the daily intention, as the check above has fixed the order of the cards.
    const ShownCard daily = cardsNamed(*s, QStringLiteral("intentCard"))[2];
    EXPECT_FALSE(daily.card().checked);
    clickMark(daily);
    // The size is tested first because the wait may look while the panel is being rebuilt, and
    // indexing a shorter list would be out of range.
    QTRY_VERIFY_WITH_TIMEOUT(cardsNamed(*s, QStringLiteral("intentCard")).size() == 4 && cardsNamed(*s, QStringLiteral("intentCard"))[2].card().checked,
                             15000);
    shoot(*s, QStringLiteral("intentions_en"));
    // Another day of the daily one has its own tick.
    s->_selectDay(QDate(2026, 6, 12));
    // Without this flag the loop would also pass if the intention were not shown on 12 June at
    // all.
    bool seen = false;
    for (const ShownCard& c : cardsNamed(*s, QStringLiteral("intentCard")))
        if (c.card().title == QLatin1String("daily one")) {
            seen = true;
            EXPECT_FALSE(c.card().checked);
        }
    EXPECT_TRUE(seen);
}

TEST_F(CalendarScreenTest, KoreanFastDayWithEverySection) {
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    pinClock(QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
    const int n = TavirCalendar::fastDayOf(QDate(2026, 3, 5));
    const CommunityEvent r = addReading(QDate(2026, 3, 5), QStringLiteral("읽은 말씀의 본문"));
    addReading(QDate(2026, 3, 5), QStringLiteral("아직 읽지 않은 말씀"));
    addEvent(QDate(2026, 3, 8), QStringLiteral("공부 모임"), QStringLiteral("메모"), QStringLiteral("19:00"), QStringLiteral("300,60"));
    // One of the day's two readings is marked as read before the screen opens, so the read row has
    // a chip from the start while the other reading stays unread.
    DailyReadingService::instance().setDrRead(r.id, true);
    nlohmann::ordered_json intent{{"who", "가족"}, {"note", "건강"}, {"date", "2026-03-01T00:00:00"}, {"repeat", "daily"}};
    prayerIntents().upsert(intent);
    auto s = open({420, 1900});
    awaitTask(s->_togglePray(QDate(2026, 3, 5), QStringLiteral("morning")));
    EXPECT_EQ(visible<QLabel>(*s, QStringLiteral("dayTitle")).value(0)->text(), QStringLiteral("3월 5일 (목) 일정"));
    EXPECT_EQ(fastBadge(*s), QStringLiteral("단식 %1/19").arg(n));
    EXPECT_TRUE(panelCardTitle(*s, "fast").startsWith(QStringLiteral("일출 ")));
    EXPECT_EQ(chipTexts(*s, QStringLiteral("doneRow")), QStringList{QStringLiteral("아침 기도")});
    EXPECT_EQ(chipTexts(*s, QStringLiteral("readRow")), QStringList{QStringLiteral("읽은 말씀의 본문")});
    QTest::mouseClick(visible(*s, QStringLiteral("tenYearTableHead")).value(0), Qt::LeftButton);
    auto [first, last] = TavirCalendar::fastRange(2026);
    // arg() fills the lowest marker left, wherever it occurs, so the month of the last day serves
    // for both uses of %3. Adding 1 to the day works because Naw-Rúz falls in the same month as
    // the last fast day here.
    EXPECT_EQ(visible<QLabel>(*s, QStringLiteral("tenYearRow")).value(0)->text(),
              QStringLiteral("%1/%2 ~ %3/%4  ·  나우루즈 %3/%5")
                  .arg(first.month()).arg(first.day()).arg(last.month()).arg(last.day()).arg(last.day() + 1));
    QTest::mouseClick(visible(*s, QStringLiteral("fastTimetableHead")).value(0), Qt::LeftButton);
    shoot(*s, QStringLiteral("fast_day_ko"));
    s->resize(1000, 1300);
    shoot(*s, QStringLiteral("wide_ko"));
    s->resize(599, 1300);
    shoot(*s, QStringLiteral("narrow_599_ko"));
}

// Far north in June the evening's sunset comes after midnight: the sun text names its date, in
// both languages; a day whose sun does not set keeps the polar text.
TEST_F(CalendarScreenTest, ASunsetAfterMidnightShowsItsDate) {
    const SunTimes solstice = SunTimes::of(2024, 6, 21, QStringLiteral("Atlantic/Reykjavik"), 64.1466, -21.9426);
    ASSERT_TRUE(solstice.sunset);
    // The case depends on this premise: the sunset that belongs to 21 June falls on the 22nd by
    // the local clock.
    ASSERT_EQ(solstice.sunset->date(), QDate(2024, 6, 22));
    // hm() gives the time of day alone, so the date in brackets has to come from sunText().
    const QString rise = SunTimes::hm(solstice.sunrise), set = SunTimes::hm(solstice.sunset);
    EXPECT_EQ(sunText(solstice), QStringLiteral("Sunrise %1 · Sunset %2 (June 22)").arg(rise, set));
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    EXPECT_EQ(sunText(solstice), QStringLiteral("일출 %1 · 일몰 %2 (6월 22일)").arg(rise, set));
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    // On its own day the sunset carries no date.
    const QString march = sunText(SunTimes::of(2024, 3, 5, QStringLiteral("Atlantic/Reykjavik"), 64.1466, -21.9426));
    EXPECT_FALSE(march.contains(QLatin1Char('('))) << march.toStdString();
    // At this latitude the sun stays up all day in June, so a fixed sentence takes the place of
    // the two times.
    EXPECT_EQ(sunText(SunTimes::of(2024, 6, 21, QStringLiteral("Arctic/Longyearbyen"), 78.2232, 15.6267)),
              QStringLiteral("Sun does not set"));
}
