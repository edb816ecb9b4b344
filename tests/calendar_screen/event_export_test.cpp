/*
 * Checks how the calendar screen names and exports events: first the share title for one or
 * several events, then a box that runs through the picker to the share plugin. The second test
 * uses the screen twice, before and after events exist. A recording plugin stands in for the
 * system's share sheet, so the test can take the path of the shared file from the request and
 * unpack it to see what went in.
 */
#include "calendar_screen_fixture.h"

#include "support/fake_plugins.h"
#include "ui/calendar/calendar_event_picker.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/sheets/modal_overlay.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace zelvora;
using namespace zelvora::test;

namespace {

// Searches from the window, not the screen, and gives a null string when no bar exists, so a
// comparison with an expected text fails instead of crashing.
QString calExportSnack(QWidget& s) {
    auto* bar = s.window()->findChild<TimedSnackBar*>();
    return bar ? bar->message() : QString();
}

} // namespace

TEST_F(CalendarScreenTest, TheShareTitleNamesOneEventOrTheFirstAndHowManyMore) {
    const CommunityEvent a = CommunityEvent::make(QDateTime(QDate(2026, 6, 1), QTime(0, 0)), QStringLiteral("Feast"));
    const CommunityEvent b = CommunityEvent::make(QDateTime(QDate(2026, 6, 2), QTime(0, 0)), QStringLiteral("Study"));
    EXPECT_EQ(TavirCalendarMobileScreen::shareTitle({a}), QStringLiteral("Feast"));
    // The number is the count less the first event, and a repeated event counts again: three
    // entries give 3 - 1 = 2 more.
    EXPECT_EQ(TavirCalendarMobileScreen::shareTitle({a, b, b}), QStringLiteral("Feast and 2 more"));
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    EXPECT_EQ(TavirCalendarMobileScreen::shareTitle({a, b, b}), QStringLiteral("Feast 외 2개"));
}

TEST_F(CalendarScreenTest, WithoutAPartnerTheChosenEventsGoOutAsABoxWithoutTimesOrReminders) {
    auto s = open();
    // No events at all: the month's empty text, and no sheet.
    awaitTask(s->_exportBox(s.get()));
    EXPECT_EQ(calExportSnack(*s), L10nService::instance().tr(QStringLiteral("wqmMonthEmpty")));
    EXPECT_EQ(s->window()->findChild<CalendarEventPicker*>(), nullptr);

    // The markup, the note, the time and the reminders are odd enough to be searched for in the
    // raw bytes of the box later.
    addEvent(QDate(2026, 6, 3), QStringLiteral("Devotional <b>gathering</b>"), QStringLiteral("bring songs"), QStringLiteral("19:30"),
             QStringLiteral("300,10"));
    addEvent(QDate(2026, 7, 1), QStringLiteral("Next month"));
    auto* sheet = new RecordingShareSheet;
    PluginRegistry::instance().registerPlugin(sheet);
    bool done = false;
    // The export cannot finish until somebody uses the picker, so it is started here and left
    // suspended while the test clicks. The lambda object has to stay alive meanwhile, because the
    // coroutine still reads its captures after the await.
    auto run = [&]() -> QCoro::Task<> {
        co_await s->_exportBox(s.get());
        done = true;
    };
    auto task = run();
    CalendarEventPicker* picker = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (picker = s->window()->findChild<CalendarEventPicker*>()) != nullptr; }, 15000));
    picker->model()->toggleAll();
    QMetaObject::invokeMethod(picker->findChild<QPushButton*>(QStringLiteral("pickShare")), "click");
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 30000));
    ASSERT_EQ(sheet->requests.size(), 1) << "no partner: the box goes out without the mode question";
    const ShareRequest& req = sheet->requests[0];
    ASSERT_EQ(req.paths.size(), 1);
    EXPECT_EQ(req.subject, QFileInfo(req.paths[0]).fileName());
    EXPECT_EQ(req.mimeTypes.value(0), QStringLiteral("application/zip"));
    // Two is the June event plus the July one: toggleAll ticked both, not just those of one month.
    EXPECT_EQ(calExportSnack(*s), L10nService::instance().tr(QStringLiteral("wqmExported")) + QStringLiteral(" · 2"));

    // Stands after the checks on the request, so those still run on a machine without unzip.
    if (QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty()) GTEST_SKIP() << "no unzip";
    QProcess unzip;
    // The -t option tests each entry's checksum without writing files; exit code 0 means the
    // archive is whole.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-t"), req.paths[0]});
    ASSERT_TRUE(unzip.waitForFinished(60000));
    EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardOutput().toStdString();
    // With -p the entry goes to standard output as it is, so the bytes below are the JSON itself.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), req.paths[0], QStringLiteral("wqm_box.json")});
    ASSERT_TRUE(unzip.waitForFinished(60000));
    const QByteArray head = unzip.readAllStandardOutput();
    EXPECT_TRUE(head.contains("Devotional <b>gathering</b>"));
    EXPECT_TRUE(head.contains("bring songs"));
    EXPECT_FALSE(head.contains("19:30")) << "no start time in a box";
    EXPECT_FALSE(head.contains("300,10")) << "no reminders in a box";
}
