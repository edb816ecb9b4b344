/*
 * Follows calendar events out of the screen as a box file and back in again. The export goes
 * through the event picker to a recording share sheet, and the written archive is then opened with
 * unzip; the import clicks the screen's button while a fake file dialog answers with prepared
 * paths. Both fakes have to be registered before the action that asks for them. Results are read
 * from the snack bars on the screen's window and from the repository.
 */
#include "calendar_screen_fixture.h"

#include "services/packages/wqm_box_service.h"
#include "support/fake_file_dialogs.h"
#include "support/fake_plugins.h"
#include "ui/calendar/calendar_event_picker.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/sheets/modal_overlay.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

using namespace zelvora;
using namespace zelvora::test;

namespace {

// The bar is looked for from the window down, so it is found even if it is not a child of the
// screen. An empty string means that no bar is up.
QString calExportSnack(QWidget& s) {
    auto* bar = s.window()->findChild<TimedSnackBar*>();
    return bar ? bar->message() : QString();
}

// Returns the messages of all bars, so comparing with a list of one also proves that no second
// message came along.
QStringList calSnackMessages(QWidget& s) {
    QStringList out;
    for (auto* bar : s.window()->findChildren<TimedSnackBar*>()) out << bar->message();
    return out;
}

} // namespace

TEST_F(CalendarScreenTest, TheShareTitleNamesOneEventOrTheFirstAndHowManyMore) {
    const CommunityEvent a = CommunityEvent::make(QDateTime(QDate(2026, 6, 1), QTime(0, 0)), QStringLiteral("Feast"));
    const CommunityEvent b = CommunityEvent::make(QDateTime(QDate(2026, 6, 2), QTime(0, 0)), QStringLiteral("Study"));
    EXPECT_EQ(TavirCalendarMobileScreen::shareTitle({a}), QStringLiteral("Feast"));
    // The number is the count of list entries after the first, not of different events: a, b, b
    // gives 2.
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

    addEvent(QDate(2026, 6, 3), QStringLiteral("Devotional <b>gathering</b>"), QStringLiteral("bring songs"), QStringLiteral("19:30"),
             QStringLiteral("300,10"));
    addEvent(QDate(2026, 7, 1), QStringLiteral("Next month"));
    auto* sheet = new RecordingShareSheet;
    PluginRegistry::instance().registerPlugin(sheet);
    bool done = false;
    // _exportBox() does not finish until the picker is answered, so the test cannot await it
    // directly and still click. This wrapper starts it and reports the end through `done`. The
    // lambda is kept in a variable because the suspended coroutine still uses its captures.
    auto run = [&]() -> QCoro::Task<> {
        co_await s->_exportBox(s.get());
        done = true;
    };
    auto task = run();
    CalendarEventPicker* picker = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (picker = s->window()->findChild<CalendarEventPicker*>()) != nullptr; }, 15000));
    // Choosing all takes the July event too, although June is on view, hence the 2 in the message
    // below.
    picker->model()->toggleAll();
    QMetaObject::invokeMethod(picker->findChild<QPushButton*>(QStringLiteral("pickShare")), "click");
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 30000));
    ASSERT_EQ(sheet->requests.size(), 1) << "no partner: the box goes out without the mode question";
    const ShareRequest& req = sheet->requests[0];
    ASSERT_EQ(req.paths.size(), 1);
    EXPECT_EQ(req.subject, QFileInfo(req.paths[0]).fileName());
    EXPECT_EQ(req.mimeTypes.value(0), QStringLiteral("application/zip"));
    EXPECT_EQ(calExportSnack(*s), QStringLiteral("Exported · 2 · saved in ") + QDir::toNativeSeparators(req.paths[0]))
        << "a dismissed share sheet leaves the file: the user learns where it is";

    // The checks up to here need no outside tool; only the look inside the archive is skipped
    // where unzip is not installed.
    if (QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty()) GTEST_SKIP() << "no unzip";
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-t"), req.paths[0]});
    ASSERT_TRUE(unzip.waitForFinished(60000));
    EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardOutput().toStdString();
    // The -p option writes the entry itself to standard output, so the bytes read are the plain
    // JSON. The same QProcess can be started again because the first run has finished.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), req.paths[0], QStringLiteral("wqm_box.json")});
    ASSERT_TRUE(unzip.waitForFinished(60000));
    const QByteArray head = unzip.readAllStandardOutput();
    EXPECT_TRUE(head.contains("Devotional <b>gathering</b>"));
    EXPECT_TRUE(head.contains("bring songs"));
    EXPECT_FALSE(head.contains("19:30")) << "no start time in a box";
    EXPECT_FALSE(head.contains("300,10")) << "no reminders in a box";
}

TEST_F(CalendarScreenTest, TheCalendarImportsItsOwnBoxAndTellsEventsThereAlreadyFromAFileThatIsNoBox) {
    const CommunityEvent walk = addEvent(QDate(2026, 6, 3), QStringLiteral("Walk"), QStringLiteral("to the hill"));
    WqmBoxExportLists lists;
    lists.events = {walk};
    const QString box = awaitTask(WqmBoxService::instance().exportBox(QStringLiteral("Tavir Calendar"), lists), 20000);
    ASSERT_TRUE(box.endsWith(QLatin1String(".qrvcpkg"))) << box.toStdString();
    const QString zipped = QFileInfo(box).absolutePath() + QStringLiteral("/same box.zip");
    // The copy has another ending but the same bytes, and the file below has the right ending but
    // no archive in it. Together they show that the content decides, not the name.
    ASSERT_TRUE(QFile::copy(box, zipped));
    const QString notABox = QFileInfo(box).absolutePath() + QStringLiteral("/notes.qrvcpkg");
    {
        // The inner block closes the file, which flushes its text to disk before the import reads
        // it.
        QFile f(notABox);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("plain words, no archive");
    }
    // The event is taken out again after the export; otherwise the first import would already
    // report it as present.
    TavirCalendarRepository::instance().removeEvent(walk.id);
    ASSERT_TRUE(TavirCalendarRepository::instance().allEvents().isEmpty());

    auto s = open();
    auto* dialogs = new FakeFileDialogs();
    PluginRegistry::instance().registerPlugin(dialogs);
    auto* button = s->findChild<QToolButton*>(QStringLiteral("wqmImportBoxButton"));
    ASSERT_NE(button, nullptr);
    const QString events = L10nService::instance().tr(QStringLiteral("wqmEvent"));
    const QString there = L10nService::instance().tr(QStringLiteral("wqmAlreadyThere"));
    const QString refused = L10nService::instance().tr(QStringLiteral("wqmNotAPackage"));
    // The order of the cases matters. The first one brings the event in, and the later ones find
    // it there, so the calendar holds one event after every step. In the last case the refused
    // file is counted in brackets beside the result of the good one.
    const struct {
        const char* what;
        QStringList chosen;
        QString said;
        int eventsAfter;
    } cases[] = {
        {"the file Share wrote", {box}, events + QStringLiteral(" 1"), 1},
        {"the same box again", {box}, there + QStringLiteral(" 1"), 1},
        {"a .zip of it, its event present", {zipped}, there + QStringLiteral(" 1"), 1},
        {"a file with the ending that is no box", {notABox}, refused, 1},
        {"a box beside a file that is none", {zipped, notABox}, there + QStringLiteral(" 1  (") + refused + QStringLiteral(" 1)"), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The old bars are deleted at once, not later, so the wait below cannot be met by the
        // message of the case before. findChildren() returned a list of its own, so deleting
        // during the loop does not disturb it.
        for (auto* bar : s->window()->findChildren<TimedSnackBar*>()) delete bar;
        dialogs->openAnswer = c.chosen;
        button->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !calSnackMessages(*s).isEmpty(); }, 20000));
        EXPECT_EQ(calSnackMessages(*s), QStringList{c.said});
        EXPECT_TRUE(dialogs->openExtensions.contains(QStringLiteral("qrvcpkg")));
        EXPECT_EQ(TavirCalendarRepository::instance().allEvents().size(), c.eventsAfter);
    }
    EXPECT_EQ(TavirCalendarRepository::instance().allEvents().value(0).title, QStringLiteral("Walk"));
}
