/*
 * Ticks a morning prayer on six successive days through the calendar screen and checks both stored
 * copies after a possible kill. The write reports each tick's number once its task has been
 * awaited, and verify turns the highest reported number into bounds for what must be stored. A
 * second screen, opened after those checks, must then show the same ticks.
 */
#include "support/kill_harness.h"

#include "platform/preferences.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "support/await_task.h"
#include "ui/calendar/tavir_calendar_mobile_screen.h"

#include <QDate>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

namespace zelvora::test::kill {
namespace {

constexpr int kTicks = 6;
const QString kPrayWorkspace = QStringLiteral("Pray marks");

// The id comes from the screen itself, so the expected lists follow its format; i is a day of
// March 2026.
QString prayTickId(int i) {
    return TavirCalendarMobileScreen::_prayId(QDate(2026, 3, i), QStringLiteral("morning"));
}

QStringList prayTicks(int n) {
    QStringList out;
    for (int i = 1; i <= n; ++i) out << prayTickId(i);
    return out;
}

// Each tick stores the device's copy, then the synced text. A kill between or inside them leaves
// both copies whole: each holds the ticks done so far, the synced one at most one behind, and a
// page opened afterwards shows what the synced text holds.
Scenario prayMarks() {
    Scenario s;
    s.name = QStringLiteral("pray_marks");
    s.prepare = [] {
        openNewWorkspace(kPrayWorkspace);
        // _Exit runs no destructors or exit handlers and need not flush stdio, so buffered output
        // is pushed out first.
        std::fflush(nullptr);
        std::_Exit(0);
    };
    s.write = [] {
        openWorkspaceTitled(kPrayWorkspace);
        ASSERT_TRUE(ListDbSyncService::instance().isReady());
        TavirCalendarMobileScreen::setClockForTests([] { return QDateTime(QDate(2026, 3, 1), QTime(9, 0)); });
        TavirCalendarMobileScreen screen;
        reportStep(QStringLiteral("started"));
        for (int i = 1; i <= kTicks; ++i) {
            awaitTask(screen._togglePray(QDate(2026, 3, i), QStringLiteral("morning")));
            reportStep(QString::number(i));
        }
        Preferences::instance().flush();
        reportStep(QStringLiteral("flushed"));
    };
    s.verify = [](const Outcome& o) {
        openWorkspaceTitled(kPrayWorkspace);
        int done = 0;
        for (int i = 1; i <= kTicks; ++i)
            if (o.reported(QString::number(i))) done = i;
        const QStringList synced =
            TavirCalendarMobileScreen::prayIdsOfText(ListDbSyncService::instance().get(TavirCalendarMobileScreen::kPrayKey).value_or(QString()));
        // With ticks 1 to 3 reported, 3 or 4 ids may be stored: the fourth when the kill fell
        // between its store and its report.
        EXPECT_GE(synced.size(), done);
        EXPECT_LE(synced.size(), done + 1);
        EXPECT_EQ(synced, prayTicks(int(synced.size()))) << "the ticks in order, none torn";
        if (o.completed) { EXPECT_EQ(synced, prayTicks(kTicks)); }
        const QStringList own = Preferences::instance().getStringList(TavirCalendarMobileScreen::kPrayKey).value_or(QStringList());
        EXPECT_EQ(own, prayTicks(int(own.size())));
        EXPECT_LE(own.size(), done + 1);

        TavirCalendarMobileScreen::setClockForTests([] { return QDateTime(QDate(2026, 3, 1), QTime(9, 0)); });
        TavirCalendarMobileScreen screen;
        // The device's copy counts only while the synced one is empty, as after a kill between the
        // two stores of the first tick.
        const QStringList expected = synced.isEmpty() ? own : synced;
        EXPECT_TRUE(QTest::qWaitFor([&] { return screen.prayDone() == expected; }, 15000))
            << screen.prayDone().join(u',').toStdString();
    };
    return s;
}

TEST(KilledWrite, CalendarPrayMarks) {
    run(prayMarks());
}

} // namespace
} // namespace zelvora::test::kill
