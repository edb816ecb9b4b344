/*
 * Drives scheduling from the reader page the way a user would. Starting scheduleDailyReading opens
 * either the day picker, when the paragraph has no reading yet, or a sheet about its earliest one,
 * and the returned task then waits for input. Tests therefore click first and await the task
 * afterwards, then check the stored events, the service's keys and the snack bar. Other tests take
 * away the page, the calendar table or the awaiting caller in the middle of this path.
 */
#include "daily_fixture.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/still_shown_guard.h"
#include "ui/reader/daily_reading_chip.h"
#include "ui/reader/daily_reading_schedule.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

using namespace zelvora;
using zelvora::test::DailyFixture;

namespace {

using test::drain;

// A window whose root is the snack-bar surface, with the reader page as the context.
struct Window {
    QWidget root;
    // Owned by root as its child, and declared after it because the initialiser needs root to
    // exist.
    QWidget* page = new QWidget(&root);
    Window() {
        root.resize(480, 720);
        auto* layout = new QVBoxLayout(&root);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        // Needed before snack is called, since that dereferences the host it finds on root without
        // a check.
        SnackBarHost::install(&root);
        root.show();
    }
    // Several widgets of one name can exist at once, for example a closed one not yet deleted.
    // Closed and hidden ones are passed over, so null means that none is open.
    template <class T> T* find(const QString& name) const {
        const auto all = root.findChildren<T*>(name);
        for (T* w : all)
            if (!StillShownGuard::isClosed(w) && w->isVisible()) return w;
        return nullptr;
    }
    DrDayPicker* picker() const { return find<DrDayPicker>(QStringLiteral("dailyReadingDayPicker")); }
    QWidget* sheet() const { return find<QWidget>(QStringLiteral("dailyReadingSheet")); }
    QString snack() const {
        TimedSnackBar* bar = SnackBarHost::of(&root)->current();
        return bar ? bar->message() : QString();
    }
};


// Must be called while the task is suspended in the picker. A failed assert here leaves only this
// helper, not the calling test.
void pickDay(Window& w, const QDate& day) {
    DrDayPicker* picker = w.picker();
    ASSERT_NE(picker, nullptr) << "the day picker is open";
    picker->calendar()->setSelectedDate(day);
    QTest::mouseClick(picker->findChild<QPushButton*>(QStringLiteral("dayPickerOk")), Qt::LeftButton);
}

// The row is the object name of a button in the sheet. Clicking it answers the sheet, after which
// the task can go on.
void chooseInSheet(Window& w, const QString& row) {
    QWidget* sheet = w.sheet();
    ASSERT_NE(sheet, nullptr) << "the reading's sheet is open";
    QTest::mouseClick(sheet->findChild<QToolButton*>(row), Qt::LeftButton);
}

// Three days ahead stays inside the picker's range in any month: even 31 December leads only to 3
// January, while the range runs to 1 January three years on.
QDate soon() {
    return QDate::currentDate().addDays(3);
}

} // namespace

TEST_F(DailyFixture, SchedulingANewReadingStoresTheEventAndItsKeys) {
    Window w;
    const Paragraph p = paragraph(12, QStringLiteral(" 3 "), QStringLiteral("  한국어\n본문  "));
    auto task = scheduleDailyReading(w.page, book(), p, QStringLiteral("  최종\t\t번역\n문장  "));
    // The picker is already there before anything is awaited, because the call runs up to its
    // first wait. Awaiting the task at this point would block with nobody left to choose a day.
    ASSERT_NE(w.picker(), nullptr);
    EXPECT_EQ(w.picker()->findChild<QLabel*>(QStringLiteral("dayPickerHelp"))->text(),
              QStringLiteral("오늘의 말씀 — 읽을 날 고르기"));
    EXPECT_EQ(w.picker()->calendar()->selectedDate(), QDate::currentDate());
    // The range goes from 1 January of last year to 1 January three years ahead, so in 2026 it
    // would span 2025 to 2029.
    EXPECT_EQ(w.picker()->calendar()->minimumDate(), QDate(QDate::currentDate().year() - 1, 1, 1));
    EXPECT_EQ(w.picker()->calendar()->maximumDate(), QDate(QDate::currentDate().year() + 3, 1, 1));
    pickDay(w, soon());
    zelvora::test::awaitTask(std::move(task));

    const QList<DailyReading> all = DailyReadingService::allReadings();
    ASSERT_EQ(all.size(), 1);
    const CommunityEvent& e = all[0].event;
    EXPECT_TRUE(e.id.startsWith(QStringLiteral("ev-")));
    EXPECT_EQ(e.date, QDateTime(soon(), QTime(0, 0)));
    EXPECT_EQ(e.title, QStringLiteral("오늘의 말씀 · 숨은 진주 3"));
    // The final translation wins over the Korean body. Its tabs and line break fold to single
    // spaces, and the number " 3 " is trimmed both here and in the title.
    EXPECT_EQ(e.note, QStringLiteral("[DR1]HP|12|3\n최종 번역 문장"));
    EXPECT_FALSE(e.location || e.time || e.remind);
    EXPECT_EQ(service().drScheduled(), (QSet<QString>{QStringLiteral("HP|12"), QStringLiteral("HP|#3")}));
    const QString dow = DailyReadingService::dow(soon());
    EXPECT_EQ(w.snack(), QStringLiteral("%1월 %2일 (%3) 오늘의 말씀으로 넣었습니다").arg(soon().month()).arg(soon().day()).arg(dow));
    drain();
}

TEST_F(DailyFixture, SourceTextFollowsTheUiLanguage) {
    struct Case {
        const char* lang;
        QString finalText;
        QString ko;
        QString expectedText;
        QString expectedTitle;
    };
    // In Korean the final translation comes first, then the Korean body, then the English one, and
    // a blank text counts as missing. In English the English body is used even when both others
    // are filled.
    const QList<Case> cases{
        {"ko", QStringLiteral("최종"), QStringLiteral("한국어"), QStringLiteral("최종"), QStringLiteral("오늘의 말씀 · 숨은 진주")},
        {"ko", QStringLiteral("  "), QStringLiteral("한국어"), QStringLiteral("한국어"), QStringLiteral("오늘의 말씀 · 숨은 진주")},
        {"ko", QString(), QStringLiteral(" "), QStringLiteral("English body"), QStringLiteral("오늘의 말씀 · 숨은 진주")},
        {"en", QStringLiteral("최종"), QStringLiteral("한국어"), QStringLiteral("English body"),
         QStringLiteral("Daily Reading · Hidden Pearls")},
    };
    // Each round gets an id of its own, 101 to 104, and no number. The readings of earlier rounds
    // remain stored, and a match with one of them would open the sheet where pickDay expects the
    // picker.
    qint64 id = 100;
    for (const Case& c : cases) {
        L10nService::instance().setLocaleByCode(QString::fromLatin1(c.lang));
        Window w;
        auto task = scheduleDailyReading(w.page, book(), paragraph(++id, std::nullopt, c.ko), c.finalText);
        pickDay(w, soon());
        zelvora::test::awaitTask(std::move(task));
        const auto readings = DailyReadingService::allReadings();
        // Looked up by id because the list also holds the readings from the rounds before.
        const auto it = std::find_if(readings.begin(), readings.end(), [&](const DailyReading& r) { return r.paraId == id; });
        ASSERT_NE(it, readings.end()) << c.lang;
        EXPECT_EQ(it->text, c.expectedText) << c.lang;
        EXPECT_EQ(it->event.title, c.expectedTitle) << c.lang;
        EXPECT_TRUE(service().drScheduled().contains(QStringLiteral("HP|%1").arg(id)));
        EXPECT_FALSE(service().drScheduled().contains(QStringLiteral("HP|#")) ) << "no number, no number key";
        drain();
    }
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
}

TEST_F(DailyFixture, EnglishMessageNamesTheDay) {
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    Window w;
    auto task = scheduleDailyReading(w.page, book(), paragraph(5, QStringLiteral("5")), QString());
    pickDay(w, soon());
    zelvora::test::awaitTask(std::move(task));
    // Built from the same locale calls as the message, so the check covers how the parts are
    // joined and not how a month is spelled.
    const QString day = L10nService::instance().monthDay(soon().month(), soon().day()) + QStringLiteral(" (") +
                        DailyReadingService::dow(soon()) + QStringLiteral(")");
    EXPECT_EQ(w.snack(), QStringLiteral("Added as Daily Reading for ") + day);
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    drain();
}

TEST_F(DailyFixture, CancellingThePickerOrLosingThePageWritesNothing) {
    {
        Window w;
        auto task = scheduleDailyReading(w.page, book(), paragraph(12, QStringLiteral("3")), QString());
        QTest::mouseClick(w.picker()->findChild<QPushButton*>(QStringLiteral("dayPickerCancel")), Qt::LeftButton);
        zelvora::test::awaitTask(std::move(task));
        EXPECT_TRUE(DailyReadingService::allReadings().isEmpty());
        EXPECT_TRUE(service().drScheduled().isEmpty());
        // Cancelling is silent: no message appears, just as no event or key does.
        EXPECT_EQ(w.snack(), QString());
        drain();
    }
    {
        // Held by pointer so that it can be destroyed while the task is still waiting.
        auto w = std::make_unique<Window>();
        auto task = scheduleDailyReading(w->page, book(), paragraph(12, QStringLiteral("3")), QString());
        w.reset(); // the reader goes away while its picker is open
        // The task has to finish even though the page and picker it worked with are gone;
        // otherwise this wait would not end.
        zelvora::test::awaitTask(std::move(task));
        EXPECT_TRUE(DailyReadingService::allReadings().isEmpty());
        drain();
    }
}

TEST_F(DailyFixture, CancelRemovesEveryMatchOfTheParagraphAndOnlyThose) {
    // Two readings of the same paragraph (one by its number from another device), one of another
    // book with the same number, one of another paragraph of this book.
    store(event(QStringLiteral("ev-1"), QDate(2026, 2, 1), QStringLiteral("[DR1]HP|12|3\na")));
    // Id 77 differs from the paragraph's 12, so this one can match only through number 3 of book
    // HP.
    store(event(QStringLiteral("ev-2"), QDate(2026, 1, 1), QStringLiteral("[DR1]HP|77|3\nb")));
    // Same id and same number, but another book: neither may be enough without the book code.
    store(event(QStringLiteral("ev-3"), QDate(2026, 1, 2), QStringLiteral("[DR1]KA|12|3\nc")));
    store(event(QStringLiteral("ev-4"), QDate(2026, 1, 3), QStringLiteral("[DR1]HP|13|4\nd")));
    // Builds the keys from the stored events first, so that the cancellation has something to
    // remove.
    service().refreshDrScheduled();
    service().setDrRead(QStringLiteral("ev-1"), true);

    Window w;
    auto task = scheduleDailyReading(w.page, book(), paragraph(12, QStringLiteral("3")), QString());
    // A sheet and not the picker, because the paragraph already has readings.
    ASSERT_NE(w.sheet(), nullptr);
    // The sheet is about the earliest match, ev-2 on 1 January.
    EXPECT_EQ(w.sheet()->findChild<QLabel*>(QStringLiteral("dailyReadingSheetTitle"))->text(),
              QStringLiteral("오늘의 말씀 — 1월 1일 (%1)").arg(DailyReadingService::dow(QDate(2026, 1, 1))));
    chooseInSheet(w, QStringLiteral("dailyReadingCancel"));
    zelvora::test::awaitTask(std::move(task));

    QStringList left;
    for (const DailyReading& r : DailyReadingService::allReadings())
        left << r.event.id;
    EXPECT_EQ(left, (QStringList{QStringLiteral("ev-3"), QStringLiteral("ev-4")}));
    // The number-matched reading's own id key goes too, so paragraph 77 no longer shows scheduled.
    EXPECT_EQ(service().drScheduled(), (QSet<QString>{QStringLiteral("KA|12"), QStringLiteral("KA|#3"),
                                                      QStringLiteral("HP|13"), QStringLiteral("HP|#4")}));
    // Cancelling removes events and schedule keys, not the record that a reading was read.
    EXPECT_TRUE(service().drRead().contains(QStringLiteral("ev-1"))) << "read marks stay";
    EXPECT_EQ(w.snack(), QStringLiteral("오늘의 말씀을 취소했습니다"));
    drain();
}

TEST_F(DailyFixture, ChangeDateMovesOnlyTheEarliestMatch) {
    store(event(QStringLiteral("ev-late"), QDate(2026, 6, 1), QStringLiteral("[DR1]HP|12|3\na")));
    // Older than the picker's first day: the picker still opens, within its range.
    const QDate old(QDate::currentDate().year() - 3, 5, 5);
    // The earlier of the two although stored last, so it is the one the sheet acts on.
    store(event(QStringLiteral("ev-old"), old, QStringLiteral("[DR1]HP|12|3\nb")));
    service().refreshDrScheduled();
    const QSet<QString> before = service().drScheduled();

    Window w;
    auto task = scheduleDailyReading(w.page, book(), paragraph(12, QStringLiteral("3")), QString());
    drain();
    // Saving an image does not create missing folders.
    QDir().mkpath(zelvora::test::screenshotFolder());
    w.root.grab().save(zelvora::test::screenshotFolder() + QStringLiteral("/daily-reading-sheet.png"));
    // The same task goes on from the sheet to the day picker, so a second choice is needed before
    // it can be awaited.
    chooseInSheet(w, QStringLiteral("dailyReadingChangeDate"));
    drain();
    ASSERT_NE(w.picker(), nullptr);
    w.root.grab().save(zelvora::test::screenshotFolder() + QStringLiteral("/daily-reading-picker.png"));
    const QDate first = w.picker()->calendar()->minimumDate();
    // The stored day lies before the range and is pulled to its first day. In 2026, for example, 5
    // May 2023 would become 1 January 2025.
    EXPECT_EQ(w.picker()->calendar()->selectedDate(), first);
    pickDay(w, soon());
    zelvora::test::awaitTask(std::move(task));

    const auto all = tavirCalendarRepository().allEvents();
    ASSERT_EQ(all.size(), 2);
    // Dereferences the search result without a check, so the id asked for must be among the
    // events.
    const auto byId = [&](const QString& id) {
        return *std::find_if(all.begin(), all.end(), [&](const CommunityEvent& e) { return e.id == id; });
    };
    EXPECT_EQ(byId(QStringLiteral("ev-old")).date, QDateTime(soon(), QTime(0, 0)));
    EXPECT_EQ(byId(QStringLiteral("ev-old")).note, QStringLiteral("[DR1]HP|12|3\nb"));
    EXPECT_EQ(byId(QStringLiteral("ev-late")).date, QDateTime(QDate(2026, 6, 1), QTime(0, 0)));
    // Keys hold the book with an id or number but no date, so a move leaves the set as it was.
    EXPECT_EQ(service().drScheduled(), before);
    EXPECT_EQ(w.snack(), QString()) << "moving says nothing";
    drain();
}

TEST_F(DailyFixture, DismissingTheSheetChangesNothing) {
    store(event(QStringLiteral("ev-1"), QDate(2026, 2, 1), QStringLiteral("[DR1]HP|12|3\na")));
    Window w;
    // Paragraph 99 has no reading under its own id; number 3 is what leads to the stored one.
    auto task = scheduleDailyReading(w.page, book(), paragraph(99, QStringLiteral("3")), QString());
    ASSERT_NE(w.sheet(), nullptr) << "found by its number";
    // The key goes to the overlay around the sheet. Escape ends the task with no choice made.
    QTest::keyClick(ModalOverlay::of(w.sheet()), Qt::Key_Escape);
    zelvora::test::awaitTask(std::move(task));
    EXPECT_EQ(tavirCalendarRepository().allEvents().size(), 1);
    drain();
}

// Scheduling is more lenient than refreshDrScheduled, which gives up the whole read at such a
// date: here one bad row must not hide the good ones.
TEST_F(DailyFixture, ARowWithAnUnreadableDateFromAnotherDeviceStillLetsTheReadingBeScheduled) {
    db->sql().exec(QStringLiteral("INSERT INTO community_events (id, date, title, created_at) "
                                  "VALUES ('bad', 'garbage', 't', 'x')"));
    store(event(QStringLiteral("ev-1"), QDate(2026, 2, 1), QStringLiteral("[DR1]HP|12|3\na")));
    Window w;
    auto task = scheduleDailyReading(w.page, book(), paragraph(12, QStringLiteral("3")), QString());
    // The stored reading is found past the bad row: its sheet opens, not the day picker.
    ASSERT_NE(w.sheet(), nullptr) << w.snack().toStdString();
    QTest::keyClick(ModalOverlay::of(w.sheet()), Qt::Key_Escape);
    zelvora::test::awaitTask(std::move(task));
    // The unreadable row is passed over, neither repaired nor deleted.
    EXPECT_EQ(db->sql().scalar(QStringLiteral("SELECT date FROM community_events WHERE id = 'bad'")).toString(),
              QStringLiteral("garbage"));
    drain();
}

TEST_F(DailyFixture, ACalendarFailureIsShownNotSwallowed) {
    // A table that cannot be read at all: a view over a table that is gone.
    db->sql().exec(QStringLiteral("DROP TABLE community_events"));
    db->sql().exec(QStringLiteral("CREATE TABLE gone_events (id TEXT)"));
    db->sql().exec(QStringLiteral("CREATE VIEW community_events AS SELECT id FROM gone_events"));
    // Dropped only after the view was made, so the view's name still exists but reading it fails
    // with an error that names this table.
    db->sql().exec(QStringLiteral("DROP TABLE gone_events"));
    Window w;
    auto task = scheduleDailyReading(w.page, book(), paragraph(12, QStringLiteral("3")), QString());
    zelvora::test::awaitTask(std::move(task));
    // The failure comes while looking for existing readings, before any day is asked for.
    EXPECT_EQ(w.picker(), nullptr);
    EXPECT_TRUE(w.snack().contains(QStringLiteral("gone_events"))) << w.snack().toStdString();
    drain();
}

TEST_F(DailyFixture, AChipTapThatNobodyAwaitsStillSchedules) {
    Window w;
    // The callback discards the task it gets, so scheduling has to run to its end with no owner
    // and no awaiting caller. The chip starts as not scheduled.
    auto* chip = new DailyReadingChip(
        [&] { (void)scheduleDailyReading(w.page, book(), paragraph(12, QStringLiteral("3")), QStringLiteral("본문")); },
        false, QStringLiteral("HP|12"), QStringLiteral("3"), w.page);
    (new QVBoxLayout(w.page))->addWidget(chip);
    drain();
    QTest::mouseClick(chip, Qt::LeftButton);
    pickDay(w, soon());
    // There is no task to await here, so the event loop is run until the chip changes, for at most
    // 15 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return chip->scheduled(); }, 15000)) << "the new key reaches the chip";
    EXPECT_EQ(DailyReadingService::allReadings().size(), 1);
    drain();
}
