/*
 * Stores readings as calendar events, shows a DailyReadingScreen or a single card in a window, and
 * works it with clicks and long presses as a reader would. The screen tests put their events in
 * place first and then build DailyShown, whose constructor waits until loading has ended. Widgets
 * are found by object name, and results are read back from the screen, the calendar repository and
 * the reading service. Actions finish through the event loop, so a drain or a timed wait stands
 * between an action and the check that depends on it. Widgets can be rebuilt by an action, so a
 * pointer found before a tap should be looked up again after it.
 */
#include "daily_fixture.h"
#include "support/fake_openers.h"
#include "support/desk_frame.h"
#include "support/animations_settled.h"
#include "support/long_press_hold.h"
#include "support/temp_home.h"
#include "ui/common/still_shown_guard.h"
#include "ui/common/text/elided_label.h"
#include "ui/bookmarks/daily_reading_card.h"
#include "ui/bookmarks/daily_reading_screen.h"
#include "ui/reader/daily_reading_schedule.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QRegularExpression>
#include <QCalendarWidget>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

using namespace zelvora;
using zelvora::test::DailyFixture;

namespace {

using test::drain;

// Records each paragraph the screen asks to open as one code/id/number string, so a test can
// compare a plain list. A reading without a paragraph number leaves the last part empty, as in
// KA/7/. The hook captures this, so the object must stay at its address while the hook is set.
struct DailyOpened {
    QStringList calls;
    test::FakeShellOpener shell{ShellReach::para};
    DailyOpened() {
        // The body never suspends, so the captured this is used before the call returns and the
        // coroutine has nothing to outlive.
        shell.onPara = [this](const QString& code, qint64 id, const QString& number) -> QCoro::Task<> {
            calls << QStringLiteral("%1/%2/%3").arg(code).arg(id).arg(number);
            co_return;
        };
    }
};

QString note(const QString& code, qint64 id, const QString& number, const QString& text) {
    return DailyReadingService::noteOf(code, id, number, text);
}

// Finds the first widget of that name that is really on show. A rebuilt list can leave old widgets
// of the same name in the tree for a while, and a plain findChild could return one of those. The
// result is null when none is left.
template <class T> T* visible(QWidget* root, const QString& name) {
    for (T* w : root->findChildren<T*>(name))
        if (!StillShownGuard::isClosed(w) && w->isVisible()) return w;
    return nullptr;
}


// The press is held until it counts as long, then released at the same point so that no button
// stays down for the next click. The point is in the widget's own coordinates, so the widget must
// reach beyond 10 pixels both ways.
void longPress(QWidget* w) {
    test::holdUntilLongPress(w, QPoint(10, 10));
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(10, 10));
    drain();
}

// Members are initialised in the order they are declared, and showWindowed receives the screen, so
// screen must stay above window. The window lives as long as this object, which lets a test body
// use its widgets freely.
struct DailyShown {
    DailyReadingScreen* screen = new DailyReadingScreen();
    std::unique_ptr<QWidget> window = test::showWindowed(screen, QSize(420, 820), true);
    DailyShown() {
        // A fatal assertion cannot be used in a constructor, so a screen that is still loading
        // after 15 seconds records a failure and the test body runs on.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !screen->loading(); }, 15000));
        drain();
    }
    // The picture is there to be looked at: no test compares it, and the outcome of the save does
    // not count.
    void save(const char* name) const {
        window->grab().toImage().save(test::screenshotFolder() + QStringLiteral("/%1.png").arg(QLatin1String(name)));
    }
};

} // namespace

TEST_F(DailyFixture, ScreenWithoutReadingsShowsTheHeaderAndTheInfoBoxOnly) {
    DailyShown s;
    EXPECT_NE(s.screen->findChild<QWidget*>(QStringLiteral("dailyReadingInfo")), nullptr);
    EXPECT_EQ(s.screen->findChild<QLabel*>(QStringLiteral("dailyReadingTitle"))->text(), QStringLiteral("오늘의 말씀"));
    const QDate today = QDate::currentDate();
    // Month and day are not padded with zeros: 9 March 2026 reads "2026. 3. 9." and then the
    // weekday in brackets.
    EXPECT_EQ(s.screen->findChild<QLabel*>(QStringLiteral("dailyReadingDate"))->text(),
              QStringLiteral("%1. %2. %3. (%4)").arg(today.year()).arg(today.month()).arg(today.day())
                  .arg(DailyReadingService::dow(today)));
    // Group headers are named drMonth- plus their month key, so an empty result for this prefix
    // means that no month group was built.
    EXPECT_TRUE(s.screen->findChildren<QToolButton*>(QRegularExpression(QStringLiteral("^drMonth-"))).isEmpty());
    EXPECT_TRUE(s.screen->findChildren<DailyReadingCard*>().isEmpty());
    s.save("daily_reading_empty");
}

TEST_F(DailyFixture, ScreenListsTodayAsCardsAndEveryReadingByMonth) {
    const QDate today = QDate::currentDate();
    // addMonths stops at the end of a shorter month: 31 March minus one month is the last day of
    // February, not a day in March. The three dates therefore fall in three different months on
    // whatever day the test runs.
    const QDate lastMonth = today.addMonths(-1);
    const QDate nextMonth = today.addMonths(1);
    // Stored first although it is the latest, so the order checked below has to come from the
    // dates and not from the order of storing.
    store(event(QStringLiteral("ev-next"), nextMonth, note(QStringLiteral("HP"), 30, QStringLiteral("9"), QStringLiteral("Later text"))));
    store(event(QStringLiteral("ev-today"), today, note(QStringLiteral("HP"), 12, QStringLiteral("3"), QStringLiteral("오늘 읽을 글"))));
    store(event(QStringLiteral("ev-old"), lastMonth, note(QStringLiteral("KA"), 7, QString(), QStringLiteral("Old text"))));
    // Today, but at noon: never one of today's readings.
    CommunityEvent noon = event(QStringLiteral("ev-noon"), today, note(QStringLiteral("HP"), 14, QStringLiteral("5"), QStringLiteral("x")));
    noon.date = QDateTime(today, QTime(12, 0));
    store(noon);
    // An event whose note was not made by noteOf. It shares the calendar with the readings but
    // must not become one.
    store(event(QStringLiteral("ev-plain"), today, QStringLiteral("no marker here")));

    DailyOpened opened;
    DailyShown s;
    // Five events were stored and four are readings, because ev-plain is left out. The check is
    // fatal since first() below needs a list that is not empty.
    ASSERT_EQ(s.screen->readings().size(), 4);
    EXPECT_EQ(s.screen->readings().first().event.id, QStringLiteral("ev-old")) << "earliest first";

    const auto todays = s.screen->findChildren<DailyReadingCard*>(QStringLiteral("dailyReadingToday"));
    ASSERT_EQ(todays.size(), 1);
    EXPECT_EQ(todays[0]->reading().event.id, QStringLiteral("ev-today"));
    // The info box gives way as soon as today has a card.
    EXPECT_EQ(s.screen->findChild<QWidget*>(QStringLiteral("dailyReadingInfo")), nullptr);

    // The month groups in date order; only the current month is open.
    QStringList headers;
    for (auto* h : s.screen->findChildren<QToolButton*>(QRegularExpression(QStringLiteral("^drMonth-"))))
        headers << h->objectName().mid(8);
    // The last eight characters taken off above are the prefix drMonth-, so headers holds bare
    // month keys that can be compared with monthKey.
    const QString current = DailyReadingScreen::monthKey(today);
    EXPECT_EQ(headers, (QStringList{DailyReadingScreen::monthKey(lastMonth), current, DailyReadingScreen::monthKey(nextMonth)}));
    EXPECT_EQ(s.screen->expandedMonths(), QSet<QString>{current});
    // The rows of a closed group do not exist at all; they are not merely hidden.
    EXPECT_EQ(s.screen->findChild<QWidget*>(QStringLiteral("drDay-ev-old")), nullptr);
    QWidget* noonRow = s.screen->findChild<QWidget*>(QStringLiteral("drDay-ev-noon"));
    ASSERT_NE(noonRow, nullptr);
    QWidget* todayRow = s.screen->findChild<QWidget*>(QStringLiteral("drDay-ev-today"));
    ASSERT_NE(todayRow, nullptr);
    // The two rows are compared with each other, so the test need not know which colour stands for
    // today.
    const QString gold = todayRow->findChild<QLabel*>(QStringLiteral("drDayNumber"))->property("digitColour").toString();
    EXPECT_NE(noonRow->findChild<QLabel*>(QStringLiteral("drDayNumber"))->property("digitColour").toString(), gold)
        << "a reading at noon takes no today colour";

    // The chips agree with the screen.
    EXPECT_TRUE(service().isScheduled(QStringLiteral("KA|7"), QString()));
    // No stored reading has the id 99. The answer is still yes because ev-next, stored under id
    // 30, has the same code HP and the number 9. The line above is the other way round: no number
    // is given and the id 7 alone decides.
    EXPECT_TRUE(service().isScheduled(QStringLiteral("HP|99"), QStringLiteral("9")));

    // Opening a group shows its rows; closing it hides them again.
    auto* oldHeader = s.screen->findChild<QToolButton*>(QStringLiteral("drMonth-") + DailyReadingScreen::monthKey(lastMonth));
    QTest::mouseClick(oldHeader, Qt::LeftButton);
    drain();
    // Looked up only after the click, since opening the group is what creates the row.
    QWidget* oldRow = s.screen->findChild<QWidget*>(QStringLiteral("drDay-ev-old"));
    ASSERT_NE(oldRow, nullptr);
    // The group grows open.
    EXPECT_TRUE(QTest::qWaitFor([&] { return oldRow->height() > 20; }, 15000));
    // The row is already taller than 20 pixels in the middle of the animation, so the picture
    // waits for the end of it.
    ASSERT_TRUE(test::waitAnimationsSettled(s.window.get()));
    s.save("daily_reading_screen");
    // Titles that fit show whole.
    for (auto* t : s.screen->findChildren<QLabel*>(QStringLiteral("drDayTitle")))
        EXPECT_EQ(t->text(), QStringLiteral("숨은 진주 3"));

    // A tap opens the reading at its paragraph through the home page's hook.
    // The list was built anew by the header's tap.
    QTest::mouseClick(visible<DailyReadingCard>(s.window.get(), QStringLiteral("dailyReadingToday")), Qt::LeftButton);
    // The tap goes to the button inside the row, which is the part that opens the reading.
    QTest::mouseClick(s.screen->findChild<QWidget*>(QStringLiteral("drDay-ev-old"))->findChild<QAbstractButton*>(QStringLiteral("drDayCard")),
                      Qt::LeftButton);
    // Both taps are made before this wait. Once two calls are in, their order must be the order of
    // the taps: today's card first, then the row of last month.
    EXPECT_TRUE(QTest::qWaitFor([&] { return opened.calls.size() == 2; }, 15000));
    EXPECT_EQ(opened.calls, (QStringList{QStringLiteral("HP/12/3"), QStringLiteral("KA/7/")}));

    // Closing it shrinks the group away, then its rows are gone.
    QTest::mouseClick(s.screen->findChild<QToolButton*>(QStringLiteral("drMonth-") + DailyReadingScreen::monthKey(lastMonth)),
                      Qt::LeftButton);
    // The month leaves the set at the click itself, while its rows may stay until the shrinking is
    // over. That is why the set is checked at once and the row is polled for.
    EXPECT_FALSE(s.screen->expandedMonths().contains(DailyReadingScreen::monthKey(lastMonth)));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        drain();
        return s.screen->findChild<QWidget*>(QStringLiteral("drDay-ev-old")) == nullptr;
    }, 2000));
}

TEST_F(DailyFixture, ScreenDeletesAtOnceAndMovesKeepingTheReadMark) {
    const QDate today = QDate::currentDate();
    // Another day of this month: only the month of today shows its rows unasked.
    const QDate other = today.day() > 1 ? today.addDays(-1) : today.addDays(1);
    store(event(QStringLiteral("ev-a"), today, note(QStringLiteral("HP"), 12, QStringLiteral("3"), QStringLiteral("a"))));
    // On the 1st of a month this reading falls on the 2nd, on other days it falls on yesterday.
    // Either way its row stands in the open group and can be pressed below.
    store(event(QStringLiteral("ev-b"), other, note(QStringLiteral("HP"), 13, QStringLiteral("4"), QStringLiteral("b"))));
    // Both readings start out read, so the delete and the move can each be checked for what they
    // do to the mark.
    service().setDrRead(QStringLiteral("ev-a"), true);
    service().setDrRead(QStringLiteral("ev-b"), true);
    DailyShown s;

    // Delete: no question asked, gone from the calendar and the list, its read mark kept.
    longPress(s.screen->findChild<DailyReadingCard*>(QStringLiteral("dailyReadingToday")));
    QToolButton* del = visible<QToolButton>(s.window.get(), QStringLiteral("dailyReadingMenuDelete"));
    ASSERT_NE(del, nullptr) << "the long press opens the menu";
    QTest::mouseClick(del, Qt::LeftButton);
    // The delete completes through the event loop, so the count is waited for before the calendar
    // is read.
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.screen->readings().size() == 1; }, 15000));
    drain();
    EXPECT_EQ(tavirCalendarRepository().allEvents().size(), 1);
    // In the stored value an id is followed by a bar. Searching with the bar keeps ev-a from
    // matching a longer id such as ev-ab.
    EXPECT_TRUE(ListDbSyncService::instance().get(DailyReadingService::kReadKey)->contains(QStringLiteral("ev-a|")));
    // One reading is left, but it is not today's, so the info box is back: it depends on today
    // having a card and not on the list being empty.
    EXPECT_NE(s.screen->findChild<QWidget*>(QStringLiteral("dailyReadingInfo")), nullptr);

    // Move: the same event on another day, still read.
    QWidget* row = s.screen->findChild<QWidget*>(QStringLiteral("drDay-ev-b"));
    ASSERT_NE(row, nullptr);
    longPress(row->findChild<QAbstractButton*>(QStringLiteral("drDayCard")));
    QToolButton* date = visible<QToolButton>(s.window.get(), QStringLiteral("dailyReadingMenuDate"));
    ASSERT_NE(date, nullptr);
    QTest::mouseClick(date, Qt::LeftButton);
    drain();
    DrDayPicker* picker = visible<DrDayPicker>(s.window.get(), QStringLiteral("dailyReadingDayPicker"));
    ASSERT_NE(picker, nullptr);
    // The picker starts on the reading's own day, not on today. Its earliest day is 1 January of
    // the year before that day, so a reading in March 2026 can go back to 1 January 2025.
    EXPECT_EQ(picker->calendar()->selectedDate(), other);
    EXPECT_EQ(picker->calendar()->minimumDate(), QDate(other.year() - 1, 1, 1));
    // Five days ahead can lie in the next month, whose group may be closed. The checks after the
    // move therefore use readings() and the repository and look for no row.
    const QDate moved = today.addDays(5);
    picker->calendar()->setSelectedDate(moved);
    QTest::mouseClick(picker->findChild<QPushButton*>(QStringLiteral("dayPickerOk")), Qt::LeftButton);
    // The list is tested for being empty first, because first() needs an element and the list may
    // be empty while it reloads.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return !s.screen->readings().isEmpty() && s.screen->readings().first().event.date.date() == moved;
    }, 2000));
    const QList<CommunityEvent> events = tavirCalendarRepository().allEvents();
    // One event with the old id on the new day, at midnight: the move changed the event and made
    // no copy. The read mark is looked up by id, so keeping the id keeps the mark.
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].id, QStringLiteral("ev-b"));
    EXPECT_EQ(events[0].date, QDateTime(moved, QTime(0, 0)));
    EXPECT_TRUE(service().drRead().contains(QStringLiteral("ev-b")));
}

// A key is the year and the month without padding, so March 2026 is 2026-3. The first labels rely
// on Korean being the locale when the body starts. There a key without a month still gets its year
// and an empty month, while in English a key that is not two numbers comes back as it is.
TEST_F(DailyFixture, MonthLabelsFallBackForKeysThatAreNotTwoNumbers) {
    EXPECT_EQ(DailyReadingScreen::monthKey(QDate(2026, 3, 9)), QStringLiteral("2026-3"));
    EXPECT_EQ(DailyReadingScreen::monthLabel(QStringLiteral("2026-3")), QStringLiteral("2026년 3월"));
    EXPECT_EQ(DailyReadingScreen::monthLabel(QStringLiteral("2026")), QStringLiteral("2026년 월"));
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    EXPECT_EQ(DailyReadingScreen::monthLabel(QStringLiteral("x-y")), QStringLiteral("x-y"));
    EXPECT_EQ(DailyReadingScreen::monthLabel(QStringLiteral("2026-3")), L10nService::instance().yearMonth(2026, 3));
}

// The first two checks reach the same title from both sides: a title that already ends in the
// paragraph number stays as it is, and one without it gets the number added.
TEST_F(DailyFixture, CompactCardShowsTheNumberOnceAndMarksRead) {
    DailyReading r;
    r.event = event(QStringLiteral("ev-1"), QDate::currentDate(), QString());
    r.title = QStringLiteral("숨은 진주 3");
    r.paraNumber = QStringLiteral("3");
    EXPECT_EQ(DailyReadingCard::compactTitle(r), QStringLiteral("숨은 진주 3"));
    r.title = QStringLiteral("숨은 진주");
    EXPECT_EQ(DailyReadingCard::compactTitle(r), QStringLiteral("숨은 진주 3"));

    int marked = 0;
    // The callback is what gives the card its tick box. The counter is captured by reference and
    // so has to be declared before the card.
    DailyReadingCard withBox(r, false, true, [&] { ++marked; });
    EXPECT_EQ(withBox.findChild<QWidget*>(QStringLiteral("drCardText")), nullptr) << "no text: one row only";
    auto* box = withBox.findChild<QCheckBox*>(QStringLiteral("drMarkRead"));
    ASSERT_NE(box, nullptr);
    // Ticking runs the callback and the card then clears the box again. Clearing it must not count
    // as a second mark, hence exactly 1.
    box->setChecked(true);
    EXPECT_EQ(marked, 1);
    EXPECT_FALSE(box->isChecked()) << "the box always shows unticked";

    r.text = QStringLiteral("  본문  ");
    // Without a callback the card shows a chevron in place of the box, and with a text it gets its
    // second part.
    DailyReadingCard plain(r, false, true);
    EXPECT_EQ(plain.findChild<QCheckBox*>(), nullptr);
    EXPECT_NE(plain.findChild<QWidget*>(QStringLiteral("drCardChevron")), nullptr);
    EXPECT_NE(plain.findChild<QWidget*>(QStringLiteral("drCardText")), nullptr);
}

// A card's texts are cut at the width the card is laid out at, in their own fonts, and cut again
// when a font changes later: each shows what a cut label of its font and width shows.
TEST_F(DailyFixture, CardTextsAreCutAtTheirLaidOutWidth) {
    DailyReading r;
    r.event = event(QStringLiteral("ev-1"), QDate::currentDate(), QString());
    r.title = QStringLiteral("The hidden words of a long title that does not fit on one line");
    // replace does not look again at what it has inserted, so the 40 spaces become 40 times "word
    // ", which is 199 characters once the last space is trimmed. That is too long for two lines
    // and for six.
    r.text = QString(40, QLatin1Char(' ')).replace(QLatin1Char(' '), QStringLiteral("word ")).trimmed();
    for (const bool compact : {true, false}) {
        SCOPED_TRACE(compact);
        QWidget window;
        window.resize(260, 400);
        auto* card = new DailyReadingCard(r, !compact, compact, {}, &window);
        // No layout places the card in this window, so its size is set by hand; the card's own
        // layout then shares out the 260 pixels.
        card->setGeometry(0, 0, 260, 400);
        window.show();
        // Delivers the waiting layout requests now, so that the labels have their final widths
        // before they are measured.
        QCoreApplication::sendPostedEvents();
        // Builds the expected text with a separate label of the same wrapping, font and width. The
        // text is set last, when the things that decide the cut are in place.
        const auto cutAs = [](QLabel* shown, const QString& full, int lines) {
            ElidedLabel reference(QString(), lines);
            reference.setWordWrap(shown->wordWrap());
            reference.setFont(shown->font());
            reference.resize(shown->width(), 100);
            reference.setFullText(full);
            return reference.text();
        };
        for (const auto& [name, lines] : {std::pair{"drCardTitle", 1}, std::pair{"drCardText", compact ? 2 : 6}}) {
            SCOPED_TRACE(name);
            auto* label = card->findChild<ElidedLabel*>(QString::fromLatin1(name));
            ASSERT_TRUE(label);
            // A child widget that has not been laid out is 100 pixels wide by default in Qt, so a
            // greater width proves that the layout has run.
            ASSERT_GT(label->width(), 100) << "laid out wider than an unplaced label";
            // The ellipsis shows that something was cut. Without this check the comparison below
            // would also pass for a text that fits whole.
            EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << label->text().toStdString();
            EXPECT_EQ(label->text(), cutAs(label, label->fullText(), lines));
            QFont bigger = label->font();
            // pixelSize gives -1 for a font sized in points, so this makes the font bigger only as
            // long as the card sets its fonts in pixels.
            bigger.setPixelSize(bigger.pixelSize() + 8);
            label->setFont(bigger);
            // No events are processed after setFont, so the label has to cut its text again within
            // that call. cutAs reads the label's font anew and so expects the bigger one.
            EXPECT_EQ(label->text(), cutAs(label, label->fullText(), lines)) << "cut again in the new font";
        }
    }
}
