/*
 * Checks how calendar events are picked for sharing. The model is tried alone for toggling, row
 * texts and the order of its result; the sheet then runs on a plain host widget inside a
 * coroutine, so the test can click while the pick is pending. Taps in the list change the model,
 * the share button shows the count, and the outcome tells a choice from a closed sheet.
 */
#include "calendar_screen_fixture.h"

#include "ui/calendar/calendar_event_picker.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/sheets/bottom_sheet.h"

#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace zelvora;
using namespace zelvora::test;

namespace {

// Month and day both grow with i, so i = 2 gives 3 March, whose padded text a test compares. The
// ids are fixed for the same reason. Keep n at 31 or below, since i = 31 would ask for day 32.
QList<CommunityEvent> calPickFixtureEvents(int n) {
    QList<CommunityEvent> out;
    for (int i = 0; i < n; ++i) {
        CommunityEvent e = CommunityEvent::make(QDateTime(QDate(2026, 1 + i % 12, 1 + i), QTime(0, 0)), QStringLiteral("Event %1").arg(i));
        e.id = QStringLiteral("pick-%1").arg(i);
        out << e;
    }
    return out;
}

QStringList calPickIds(const QList<CommunityEvent>& events) {
    QStringList out;
    for (const CommunityEvent& e : events) out << e.id;
    return out;
}

} // namespace

TEST(CalendarEventPick, SelectAllClearsOnlyWhenEverythingIsChosen) {
    struct Case {
        const char* name;
        QList<int> tappedFirst;
        int chosenAfter;
    } cases[] = {{"none chosen", {}, 3}, {"one chosen", {1}, 3}, {"all chosen", {0, 1, 2}, 0}, {"two of three", {0, 2}, 3}};
    // A partial choice is completed, not inverted: with rows 0 and 2 tapped, toggleAll() leads to
    // 3 chosen and not to 1.
    for (const Case& c : cases) {
        CalendarEventPickModel model(calPickFixtureEvents(3));
        for (int row : c.tappedFirst) model.toggle(row);
        model.toggleAll();
        EXPECT_EQ(model.chosenCount(), c.chosenAfter) << c.name;
    }
}

TEST(CalendarEventPick, RowsShowTheTitleAndThePaddedDateAndComeBackInListOrder) {
    CalendarEventPickModel model(calPickFixtureEvents(4));
    EXPECT_EQ(model.data(model.index(0), Qt::DisplayRole).toString(), QStringLiteral("Event 0"));
    EXPECT_EQ(model.data(model.index(2), CalendarEventPickModel::dateTextRole).toString(), QStringLiteral("2026-03-03"));
    // Row 3 is tapped before row 1, yet chosen() returns pick-1 first: the result follows the list
    // and not the order of the taps.
    model.toggle(3);
    model.toggle(1);
    model.toggle(2);
    model.toggle(2); // a second tap takes it back
    EXPECT_EQ(model.data(model.index(2), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    EXPECT_EQ(calPickIds(model.chosen()), (QStringList{QStringLiteral("pick-1"), QStringLiteral("pick-3")}));
    model.toggle(99); // out of range: nothing
    EXPECT_EQ(model.chosenCount(), 2);
}

TEST_F(CalendarScreenTest, ThePickSheetSharesTheChosenAndRefusesAnEmptyChoice) {
    QWidget host;
    host.resize(420, 800);
    host.show();
    // Two levels of optional keep three states apart: the outer one is empty while the sheet is
    // open, the inner one is empty when it was closed without a choice, and otherwise the chosen
    // events are inside.
    std::optional<std::optional<QList<CommunityEvent>>> result;
    auto run = [&]() -> QCoro::Task<> {
        // The list is a named local of the coroutine, so it lives until the pick has ended.
        const QList<CommunityEvent> events = calPickFixtureEvents(5);
        auto picking = pickCalendarEvents(&host, events);
        result = co_await picking;
    };
    auto task = run();
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.findChild<CalendarEventPicker*>() != nullptr; }, 15000));
    auto* picker = host.findChild<CalendarEventPicker*>();
    // 70 percent of 800 is 560; the 1 taken off allows for rounding.
    EXPECT_GE(picker->height(), int(800 * 0.7) - 1);
    auto* share = picker->findChild<QPushButton*>(QStringLiteral("pickShare"));
    ASSERT_TRUE(share);
    EXPECT_TRUE(share->text().endsWith(QStringLiteral("(0)")));
    share->click();
    EXPECT_FALSE(result) << "an empty choice keeps the sheet open";
    auto* snack = host.window()->findChild<TimedSnackBar*>();
    ASSERT_TRUE(snack);
    EXPECT_EQ(snack->duration(), std::chrono::microseconds(std::chrono::seconds(2)));

    QListView* list = picker->list();
    // An item view takes mouse events on its viewport, and visualRect() is in the viewport's
    // coordinates. Row 4 is clicked before row 0 so that the result can show list order again.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(picker->model()->index(4)).center());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(picker->model()->index(0)).center());
    EXPECT_TRUE(share->text().endsWith(QStringLiteral("(2)")));
    shoot(host, QStringLiteral("pick_sheet_en"));
    share->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 15000));
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ(calPickIds(**result), (QStringList{QStringLiteral("pick-0"), QStringLiteral("pick-4")}));
    // Carries out pending deleteLater() calls now. A first picker still waiting for deletion could
    // otherwise be found by findChild() in the second round.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Clears the first outcome, or the wait for the second would be met at once.
    result.reset();
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    auto closed = run();
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.findChild<CalendarEventPicker*>() != nullptr; }, 15000));
    host.findChild<CalendarEventPicker*>()->model()->toggleAll();
    shoot(host, QStringLiteral("pick_sheet_ko"));
    host.findChild<CalendarEventPicker*>()->findChild<QToolButton*>(QStringLiteral("pickClose"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 15000));
    EXPECT_FALSE(result->has_value()) << "closing chooses nothing, whatever was ticked";
}
