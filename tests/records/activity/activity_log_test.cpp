/*
 * Exercises the activity log against in-memory stores and a clock that the tests set by hand.
 * Marks and reading seconds go into the entry of the current day, wait there for a delayed or
 * explicit save, and then reach both the preferences and the synced list store as one JSON text.
 * The fixture keeps a raw pointer to the installed preferences so that a test can make reads fail,
 * count writes and time them. Loading takes the synced text first and the preferences second, and
 * the later tests cover damaged text, failed reads, merging, outside changes and quitting. Seeded
 * stores must be filled before the first load or mark, because a successful load is not repeated.
 */
#include "db/database.h"
#include "models/app_database.h"
#include "platform/preferences.h"
#include "services/records/activity_log.h"
#include "services/records/json_list_store.h"
#include "util/json_text.h"
#include "services/sync/adapters/list_db_sync_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <stdexcept>
#include <QDateTime>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

using namespace zelvora;
using Json = nlohmann::ordered_json;

namespace {

// The preferences and the synced list store both hold the log under this key. Writes of other keys
// go through TestPreferences uncounted, so the counters speak of the log alone.
const QString kKey = QStringLiteral("reflect_activity_v1");

// Counts the writes of the log's key; reads throw while `failReads` is set, as a store that
// cannot be read would.
class TestPreferences : public MemoryPreferences {
  public:
    // Throwing stands for a store that cannot be read at all, which the log must treat differently
    // from a readable store with damaged text: the first leaves it unloaded, the second gives an
    // empty log that counts as loaded.
    Type typeOf(const QString& key) const override {
        if (failReads) throw std::runtime_error("preferences unreadable");
        return MemoryPreferences::typeOf(key);
    }
    // The write is counted and timed before it is passed on. A test's own seeding with setString
    // comes through here too, so a test that counts writes after seeding has to reset logWrites
    // first.
    void setRaw(const QString& key, const QVariant& value, Type type) override {
        if (key == kKey) {
            ++logWrites;
            if (clock) writtenAt << clock->elapsed();
        }
        MemoryPreferences::setRaw(key, value, type);
    }
    bool failReads = false;
    int logWrites = 0;
    // When given, the time of each write of the log's key.
    const QElapsedTimer* clock = nullptr;
    QList<qint64> writtenAt;
};

// Gives each test new preferences, a new in-memory database and an unloaded log. The list store is
// a process-wide instance, so SetUp points it at the new database and reloads it; otherwise it
// would still hold the entries of the test before.
class ActivityLogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto prefs = std::make_unique<TestPreferences>();
        // The pointer has to be taken before the move, which hands ownership to Preferences. From
        // then on _prefs only observes, and it must be set again whenever another instance is
        // installed.
        _prefs = prefs.get();
        Preferences::setInstance(std::move(prefs));
        _db = std::make_unique<AppDatabase>(Database::openInMemory());
        ListDbSyncService::instance().ensureTableAndReload(*_db);
        _now = QDateTime(QDate(2026, 3, 10), QTime(10, 0));
        _log = makeLog();
    }
    void TearDown() override {
        // The log goes first, while the preferences it works with are still installed.
        _log.reset();
        Preferences::setInstance(nullptr);
    }

    // The clock callback reads _now through the fixture at each call, so moving _now also moves
    // the day for logs already made. Such a log must not outlive the fixture.
    std::unique_ptr<ActivityLog> makeLog() {
        auto log = std::make_unique<ActivityLog>();
        log->setClockForTests([this] { return _now; });
        return log;
    }
    static ListDbSyncService& shared() { return ListDbSyncService::instance(); }
    // Turns failing reads off and leaves them off, so a test that still needs the failure has to
    // set failReads again after calling this.
    std::optional<QString> prefsText() const {
        _prefs->failReads = false;
        return _prefs->getString(kKey);
    }
    // Gives a null value when the log has no entry for the current day, so a comparison with an
    // expected object fails cleanly instead of throwing.
    Json today() const { return _log->days().value(ymd(_now).toStdString(), Json()); }
    static Json parse(const char* text) { return JsonText::parse(QString::fromUtf8(text)); }

    TestPreferences* _prefs = nullptr;
    std::unique_ptr<AppDatabase> _db;
    QDateTime _now;
    std::unique_ptr<ActivityLog> _log;
};

// All three days lie before the fixture's 2026-03-10. A mark made on the fixture's day therefore
// adds a fourth entry and changes none of these, which is what the tests expecting a size of 4
// rely on.
const QString kThreeDays = QStringLiteral(R"({"2026-03-07":{"ch":["e1"],"bk":[5],"sec":60},)"
                                          R"("2026-03-08":{"ch":[],"bk":[5,7],"sec":0},)"
                                          R"("2026-03-09":{"ch":["e2"],"bk":[],"sec":30}})");

} // namespace

// The time of day plays no part: 23:59 and 00:00 on the same date give the same key. Year 999
// stays at three digits, where an ISO date would read 0999.
TEST(ActivityDayKey, YearIsNotPaddedMonthAndDayAre) {
    struct Case {
        QDateTime at;
        const char* want;
    };
    const Case cases[] = {
        {QDateTime(QDate(2024, 3, 7), QTime(23, 59)), "2024-03-07"},
        {QDateTime(QDate(2024, 3, 7), QTime(0, 0)), "2024-03-07"},
        {QDateTime(QDate(999, 1, 1), QTime(12, 0)), "999-01-01"},
        {QDateTime(QDate(2025, 12, 31), QTime(8, 0)), "2025-12-31"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ymd(c.at), QString::fromUtf8(c.want)) << c.want;
}

TEST_F(ActivityLogTest, ABookIsMarkedOncePerDayAndAgainTheNextDay) {
    QSignalSpy spy(_log.get(), &ActivityLog::changed);
    _log->markBook(5);
    EXPECT_TRUE(_log->isLoaded());
    EXPECT_EQ(today(), parse(R"({"ch":[],"bk":[5],"sec":0})"));
    // The first mark also loads the log, and loading can signal by itself. The count is therefore
    // taken here, and only the differences after it are checked.
    const int afterFirst = spy.count();

    _log->markBook(5);
    EXPECT_EQ(spy.count(), afterFirst);
    _log->markBook(7);
    EXPECT_EQ(spy.count(), afterFirst + 1);
    EXPECT_EQ(today()["bk"], parse("[5,7]"));

    // Book 5 is already marked on the day before, but duplicates are judged within one day's
    // entry, so it is recorded again under 2026-03-11.
    _now = _now.addDays(1);
    _log->markBook(5);
    EXPECT_EQ(today(), parse(R"({"ch":[],"bk":[5],"sec":0})"));
    EXPECT_EQ(_log->days().size(), 2u);
    // The JSON type keeps insertion order, so the older day stays in front.
    EXPECT_EQ(_log->days().begin().key(), "2026-03-10");
}

// An ignored id must leave no trace at all: no signal, no pending save and no empty entry for the
// day.
TEST_F(ActivityLogTest, ChronologyEventsAreMarkedOnceAndAnEmptyIdIsIgnored) {
    QSignalSpy spy(_log.get(), &ActivityLog::changed);
    _log->markChrono(QString());
    EXPECT_EQ(spy.count(), 0);
    EXPECT_FALSE(_log->savePending());
    EXPECT_TRUE(_log->days().empty());

    _log->markChrono(QStringLiteral("ev-1"));
    _log->markChrono(QStringLiteral("ev-1"));
    _log->markChrono(QStringLiteral("사건-2"));
    EXPECT_EQ(today()["ch"], parse(R"(["ev-1","사건-2"])"));
    // The first mark of any kind creates the whole day entry, so the book list is present and
    // empty rather than missing.
    EXPECT_EQ(today()["bk"], parse("[]"));
}

// One call adds at most 7200 seconds, so 9000 becomes 7200 while 7199 passes unchanged. The two
// qint64 limits show that the bounds are applied without overflow.
TEST_F(ActivityLogTest, ReadingSecondsAreClampedPerCallAndZeroOrLessIsIgnored) {
    struct Case {
        qint64 seconds;
        qint64 added; // 0: nothing happens
    };
    const Case cases[] = {{9000, 7200},
                          {7200, 7200},
                          {7199, 7199},
                          {1, 1},
                          {0, 0},
                          {-5, 0},
                          {std::numeric_limits<qint64>::min(), 0},
                          {std::numeric_limits<qint64>::max(), 7200}};
    for (const Case& c : cases) {
        // Each case needs a log of its own because seconds add up within a day. The earlier log is
        // dropped with its save still pending; had it written on destruction, the second case
        // would find 7200 stored and end at 14400.
        auto log = makeLog();
        QSignalSpy spy(log.get(), &ActivityLog::changed);
        log->addReadSeconds(c.seconds);
        // Null when nothing was added, so the value is only indexed in the branch that expects an
        // entry.
        const Json day = log->days().value(ymd(_now).toStdString(), Json());
        if (c.added == 0) {
            EXPECT_TRUE(log->days().empty()) << c.seconds;
            EXPECT_FALSE(log->savePending()) << c.seconds;
            EXPECT_EQ(spy.count(), 0) << c.seconds;
        } else {
            EXPECT_EQ(day["sec"], Json(c.added)) << c.seconds;
            EXPECT_TRUE(log->savePending()) << c.seconds;
            EXPECT_GE(spy.count(), 1) << c.seconds;
        }
    }
}

TEST_F(ActivityLogTest, SecondsAddUpWithinADayAndStartAgainOnTheNext) {
    _log->addReadSeconds(100);
    _log->addReadSeconds(50);
    EXPECT_EQ(today()["sec"], Json(150));
    // Five minutes past midnight the new day starts from zero, and the 20 seconds go to it
    // entirely. Over both days the sum is 150 + 20 = 170.
    _now = QDateTime(QDate(2026, 3, 11), QTime(0, 5));
    _log->addReadSeconds(20);
    EXPECT_EQ(today()["sec"], Json(20));
    EXPECT_EQ(_log->readSeconds({}), 170);
}

TEST_F(ActivityLogTest, CountsCoverTheAcceptedDaysAndSkipKeysThatAreNotDates) {
    // Four entries count: March 2, 3 and 5, and February 20. Three keys are not dates, one of them
    // February 30, which has the right shape but does not exist. March 6 is a real date, but its
    // value is an array and not a day object.
    shared().put(kKey, QStringLiteral(R"({"2026-03-02":{"ch":["a"],"bk":[5],"sec":100},)"
                                      R"("2026-03-03":{"ch":["a","b"],"bk":[5,7],"sec":20.9},)"
                                      R"("2026-03-05":{"ch":[],"bk":[5],"sec":"lots"},)"
                                      R"("2026-02-20":{"ch":["old"],"bk":[9],"sec":1000},)"
                                      R"("2026-03-04x":{"ch":["x"],"bk":[11],"sec":5},)"
                                      R"("yesterday":{"ch":["y"],"bk":[12],"sec":5},)"
                                      R"("2026-02-30":{"ch":["z"],"bk":[13],"sec":5},)"
                                      R"("2026-03-06":[14]})"));
    ASSERT_TRUE(_log->load());

    // Collects what the filter is given. Three queries over four usable days make the 12 calls
    // expected below, so March 6 with its array never reaches the filter.
    QList<QDateTime> seen;
    const QDate from(2026, 3, 1), to(2026, 3, 7);
    const ActivityLog::DayFilter week = [&](const QDateTime& d) {
        seen << d;
        return d.date() >= from && d.date() <= to;
    };
    // Within the week the books are 5, then 5 and 7, then 5 again, which makes two distinct ones.
    // The seconds are 100 + 20 + 0: 20.9 loses its fraction and the text "lots" counts as nothing.
    EXPECT_EQ(_log->bookCount(week), 2);
    EXPECT_EQ(_log->chronoCount(week), 2);
    EXPECT_EQ(_log->readSeconds(week), 120);
    // Only real dates reach the filter, each as local midnight.
    ASSERT_EQ(seen.size(), 12);
    for (const QDateTime& d : seen) {
        EXPECT_EQ(d.time(), QTime(0, 0));
        EXPECT_EQ(d.timeSpec(), Qt::LocalTime);
    }
    // Days are visited in stored order, not by date: February 20 comes fourth because it is
    // written after the March days.
    EXPECT_EQ(seen[0].date(), QDate(2026, 3, 2));
    EXPECT_EQ(seen[3].date(), QDate(2026, 2, 20));

    // An empty filter accepts every day, so February 20 joins in with book 9, event "old" and 1000
    // seconds.
    EXPECT_EQ(_log->bookCount({}), 3);
    EXPECT_EQ(_log->chronoCount({}), 3);
    EXPECT_EQ(_log->readSeconds({}), 1120);
    EXPECT_EQ(_log->bookCount([](const QDateTime&) { return false; }), 0);
}

// Ids are told apart as the values they are (5 is not "5"), each counted once over the days; the
// one-pass totals agree with the two counts.
TEST_F(ActivityLogTest, ChronologyIdsCountOnceAsTheValuesTheyAreAndTheTotalsAgreeWithTheCounts) {
    // The distinct ids over all days are "a", 5, "5", {"x":1}, "b" and null, hence 6. The first
    // two days hold four of them, the last day three; {"x":1} is in both groups, so the parts add
    // up to 7 and not 6.
    shared().put(kKey, QStringLiteral(R"({"2026-03-02":{"ch":["a",5,"5"],"sec":10},)"
                                      R"("2026-03-03":{"ch":[5,"a",{"x":1}],"sec":20},)"
                                      R"("2026-03-04":{"ch":[{"x":1},"b",null],"sec":5}})"));
    ASSERT_TRUE(_log->load());
    const struct {
        ActivityLog::DayFilter accept;
        int chrono;
        qint64 seconds;
    } cases[] = {{{}, 6, 35},
                 {[](const QDateTime& d) { return d.date() < QDate(2026, 3, 4); }, 4, 30},
                 {[](const QDateTime& d) { return d.date() == QDate(2026, 3, 4); }, 3, 5}};
    for (const auto& c : cases) {
        EXPECT_EQ(_log->chronoCount(c.accept), c.chrono);
        EXPECT_EQ(_log->readSeconds(c.accept), c.seconds);
        const ActivityLog::Totals t = _log->totals(c.accept);
        EXPECT_EQ(std::pair(t.chrono, t.readSeconds), std::pair(c.chrono, c.seconds));
    }
}

TEST_F(ActivityLogTest, ASaveWritesBothStoresAndANewLogReadsItBack) {
    _log->markBook(5);
    _log->markChrono(QStringLiteral("ev"));
    _log->addReadSeconds(30);
    // Marks only change memory and start the delay; save() writes without waiting for it.
    EXPECT_EQ(_prefs->logWrites, 0);
    _log->save();
    EXPECT_FALSE(_log->savePending());

    // Compared as text and not as parsed JSON, so the field order ch, bk, sec is part of what is
    // checked.
    const QString want = QStringLiteral(R"({"2026-03-10":{"ch":["ev"],"bk":[5],"sec":30}})");
    EXPECT_EQ(prefsText(), want);
    EXPECT_EQ(shared().get(kKey), want);

    auto again = makeLog();
    QSignalSpy spy(again.get(), &ActivityLog::changed);
    ASSERT_TRUE(again->load());
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(again->days(), _log->days());
    EXPECT_EQ(again->bookCount({}), 1);
    EXPECT_EQ(again->readSeconds({}), 30);
}

TEST_F(ActivityLogTest, TheSyncedCopyWinsAndThePreferencesServeWhenItIsMissingOrEmpty) {
    _prefs->setString(kKey, QStringLiteral(R"({"2026-01-01":{"ch":[],"bk":[1],"sec":1}})"));
    const QString sharedText = QStringLiteral(R"({"2026-02-02":{"ch":[],"bk":[2],"sec":2}})");

    ASSERT_TRUE(_log->load());
    EXPECT_TRUE(_log->days().contains("2026-01-01"));

    shared().put(kKey, QStringLiteral(""));
    ASSERT_EQ(shared().get(kKey), QString());
    // A new log is needed for each state of the stores, since one that has loaded does not read
    // them again.
    auto fromEmpty = makeLog();
    ASSERT_TRUE(fromEmpty->load());
    EXPECT_TRUE(fromEmpty->days().contains("2026-01-01"));

    shared().put(kKey, sharedText);
    auto fromShared = makeLog();
    ASSERT_TRUE(fromShared->load());
    // The preferences still hold the January day, yet the result equals the synced text exactly:
    // the two copies are not merged, the synced one is taken alone.
    EXPECT_EQ(fromShared->days(), JsonText::parse(sharedText));
}

TEST_F(ActivityLogTest, LoadRunsOncePerProcess) {
    ASSERT_TRUE(_log->load());
    QSignalSpy spy(_log.get(), &ActivityLog::changed);
    // Written behind the log's back after its load. The second load() answers true without
    // reading, so these days do not appear.
    _prefs->setString(kKey, kThreeDays);
    EXPECT_TRUE(_log->load());
    EXPECT_TRUE(_log->days().empty());
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(ActivityLogTest, ThreeMarksInARowAreWrittenOnceThreeSecondsAfterTheLast) {
    // Judged by when each write came after the mark before it, not by what a wait saw: a slow
    // machine only makes the gaps longer.
    QElapsedTimer clock;
    clock.start();
    _prefs->clock = &clock;
    QList<qint64> markedAt;
    const auto mark = [&](qint64 book) {
        // The time is noted before the mark is made, so the measured gap can only come out longer
        // than the real one and never fails a correct delay.
        markedAt << clock.elapsed();
        _log->markBook(book);
    };
    mark(1);
    EXPECT_TRUE(_log->savePending());
    EXPECT_EQ(_prefs->logWrites, 0);
    // Marks a fifth of the delay apart, so a wait that never started anew ends before the last.
    QTest::qWait(ActivityLog::kSaveDelayMs / 5);
    mark(2);
    QTest::qWait(ActivityLog::kSaveDelayMs / 5);
    mark(3);
    // Waiting for the write alone is not enough: the log must also have nothing pending, or a
    // write still to come would go uncounted.
    EXPECT_TRUE(QTest::qWaitFor([&] { return _prefs->logWrites > 0 && !_log->savePending(); }, ActivityLog::kSaveDelayMs + 15000));
    int afterLast = 0;
    // Each write is matched with the latest mark at or before it. With a delay of 3000 ms the
    // marks fall at about 0, 600 and 1200; a wait not restarted would write at 3000, only 1800
    // after the last mark and below the 2700 required.
    for (qint64 at : _prefs->writtenAt) {
        qint64 lastMark = 0;
        for (qint64 m : markedAt)
            if (m <= at) lastMark = m;
        // A coarse timer may fire up to 5 per cent early.
        EXPECT_GE(at - lastMark, ActivityLog::kSaveDelayMs * 9 / 10) << "the wait starts anew at each mark";
        // On a slow machine a full delay may pass between two marks and cause an earlier,
        // legitimate write. Only writes after the last mark have to number exactly one.
        if (lastMark == markedAt.last()) ++afterLast;
    }
    EXPECT_EQ(afterLast, 1) << "one write after the last mark";
    EXPECT_EQ(shared().get(kKey), QStringLiteral(R"({"2026-03-10":{"ch":[],"bk":[1,2,3],"sec":0}})"));
    EXPECT_FALSE(_log->savePending()) << "nothing more to write";
    // The timer is local to this test while the preferences live on until TearDown, so the pointer
    // must not stay behind.
    _prefs->clock = nullptr;
}

TEST_F(ActivityLogTest, AFailedLoadNeverWritesAPartialLogAndTheRetryMerges) {
    _prefs->setString(kKey, kThreeDays);
    // Seeding went through setRaw and was counted, so the counter starts again from zero.
    _prefs->logWrites = 0;
    _prefs->failReads = true;

    _log->markBook(9);
    _log->addReadSeconds(100);
    EXPECT_FALSE(_log->isLoaded());
    // The marks are kept in memory although the load failed. The entry holds today alone, not the
    // three stored days.
    EXPECT_EQ(_log->days().size(), 1u);

    // Saving tries the load again first. As it still fails, neither store is written, because
    // today's entry alone would overwrite the three stored days, and the save stays pending.
    _log->save();
    EXPECT_EQ(_prefs->logWrites, 0);
    EXPECT_FALSE(shared().get(kKey));
    EXPECT_TRUE(_log->savePending());

    _prefs->failReads = false;
    _log->save();
    ASSERT_TRUE(_log->isLoaded());
    const Json stored = JsonText::parse(shared().get(kKey).value_or(QString()));
    // Three stored days and today's marks make four, with the stored days in front.
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(stored.begin().key(), "2026-03-07");
    EXPECT_EQ(stored["2026-03-10"], parse(R"({"ch":[],"bk":[9],"sec":100})"));
    EXPECT_EQ(stored["2026-03-08"], parse(R"({"ch":[],"bk":[5,7],"sec":0})"));
    EXPECT_EQ(prefsText(), shared().get(kKey));
}

TEST_F(ActivityLogTest, LoadingIntoALogThatHoldsTodayJoinsIdsAndKeepsTheLargerSeconds) {
    _prefs->failReads = true;
    _log->markBook(9);
    _log->markBook(5);
    _log->markChrono(QStringLiteral("mine"));
    _log->addReadSeconds(100);
    ASSERT_FALSE(_log->isLoaded());

    _prefs->failReads = false;
    _prefs->setString(kKey,
                      QStringLiteral(R"({"2026-03-09":{"ch":[],"bk":[1],"sec":5},)"
                                     R"("2026-03-10":{"ch":["e","e"],"bk":[5,3],"sec":500,"note":"kept"}})"));
    QSignalSpy spy(_log.get(), &ActivityLog::changed);
    ASSERT_TRUE(_log->load());
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(_log->days().size(), 2u);
    // Stored ids come first and the log's new ones follow: [5,3] joined with [9,5] gives [5,3,9],
    // and the doubled "e" shrinks to one. Seconds take the larger of 500 and 100, not their sum,
    // and the unknown field "note" is carried over.
    EXPECT_EQ(today(), parse(R"({"ch":["e","mine"],"bk":[5,3,9],"sec":500,"note":"kept"})"));
    // The marks' own write is still to come.
    EXPECT_TRUE(_log->savePending());
}

TEST_F(ActivityLogTest, ADamagedSyncedCopyFallsBackToThePreferencesAndIsRepairedByTheNextSave) {
    _prefs->setString(kKey, kThreeDays);
    shared().put(kKey, QStringLiteral("{not json"));
    ASSERT_TRUE(_log->load());
    // The synced text does not parse, so the three days come from the preferences. The save after
    // the mark then replaces the damaged text with all four days.
    EXPECT_EQ(_log->days().size(), 3u);

    _log->markBook(4);
    _log->save();
    const Json stored = JsonText::parse(shared().get(kKey).value_or(QString()));
    EXPECT_EQ(stored.size(), 4u);
    EXPECT_EQ(stored["2026-03-07"], parse(R"({"ch":["e1"],"bk":[5],"sec":60})"));
}

TEST_F(ActivityLogTest, StoredTextsThatAreNotObjectsGiveAnEmptyLogAndTouchNothingElse) {
    const char* texts[] = {"{not json", "[1,2]", "\"text\"", "42", "null"};
    for (const char* text : texts) {
        // Installing another instance takes the old one out of use, so _prefs has to be pointed at
        // the new one before it is used again.
        Preferences::setInstance(std::make_unique<TestPreferences>());
        _prefs = static_cast<TestPreferences*>(&Preferences::instance());
        _prefs->setString(QStringLiteral("other_key"), QStringLiteral("stays"));
        _prefs->setString(kKey, QString::fromUtf8(text));
        // Both stores get the same unusable text, which leaves no copy to fall back on.
        shared().put(kKey, QString::fromUtf8(text));

        auto log = makeLog();
        // Text that can be read but is not an object still counts as a successful load. That is
        // what allows the following save to replace it.
        ASSERT_TRUE(log->load()) << text;
        EXPECT_TRUE(log->days().empty()) << text;
        log->markBook(8);
        log->save();
        const QString want = QStringLiteral(R"({"2026-03-10":{"ch":[],"bk":[8],"sec":0}})");
        EXPECT_EQ(shared().get(kKey), want) << text;
        EXPECT_EQ(_prefs->getString(kKey), want) << text;
        EXPECT_EQ(_prefs->getString(QStringLiteral("other_key")), QStringLiteral("stays")) << text;
    }
}

TEST_F(ActivityLogTest, UnreadableDayValuesSurviveASaveUntilTheLogWritesIntoThem) {
    const QString stored = QStringLiteral(R"({"2026-03-01":{"ch":"x","bk":7,"sec":"lots","extra":{"k":1}},)"
                                          R"("2026-03-02":[1,2],)"
                                          R"("2026-03-10":{"ch":{"a":1},"bk":"broken","sec":40}})");
    shared().put(kKey, stored);
    ASSERT_TRUE(_log->load());
    // A list or number of the wrong type counts as nothing, without spoiling its neighbours: only
    // the 40 seconds of March 10 are usable.
    EXPECT_EQ(_log->bookCount({}), 0);
    EXPECT_EQ(_log->chronoCount({}), 0);
    EXPECT_EQ(_log->readSeconds({}), 40);

    _log->markBook(6);
    _log->save();
    const Json written = JsonText::parse(shared().get(kKey).value_or(QString()));
    EXPECT_EQ(written["2026-03-01"], parse(R"({"ch":"x","bk":7,"sec":"lots","extra":{"k":1}})"));
    EXPECT_EQ(written["2026-03-02"], parse("[1,2]"));
    // The mark replaces the text in "bk" with a new list, since it has to write there. The object
    // in "ch" was not needed and stays as stored.
    EXPECT_EQ(written["2026-03-10"], parse(R"({"ch":{"a":1},"bk":[6],"sec":40})"));
    EXPECT_EQ(_log->bookCount({}), 1);
}

TEST_F(ActivityLogTest, MergingKeepsStoredValuesItCannotReadWhenItHasNothingForThem) {
    _prefs->failReads = true;
    _log->markBook(2);
    _prefs->failReads = false;
    _prefs->setString(kKey, QStringLiteral(R"({"2026-03-10":{"ch":"odd","bk":"odd","sec":"odd"}})"));
    ASSERT_TRUE(_log->load());
    // The log in memory has a book but no events and no seconds, so only "bk" is replaced; the
    // other two odd values survive the merge.
    EXPECT_EQ(today(), parse(R"({"ch":"odd","bk":[2],"sec":"odd"})"));
}

TEST_F(ActivityLogTest, AChangeOfTheSyncedCopyReplacesTheLog) {
    ASSERT_TRUE(_log->load());
    _log->markBook(5);
    QSignalSpy spy(_log.get(), &ActivityLog::changed);

    const QString other = QStringLiteral(R"({"2026-03-09":{"ch":[],"bk":[42],"sec":9}})");
    shared().put(kKey, other);
    // The log has already changed when put() returns, without an event loop running. It is
    // replaced and not merged: the unsaved mark of book 5 is gone.
    EXPECT_EQ(_log->days(), JsonText::parse(other));
    EXPECT_EQ(spy.count(), 1);

    // The same text again, and our own save, bring nothing new.
    shared().put(kKey, other);
    _log->markBook(6);
    _log->save();
    // One signal came from the replacement and one from marking book 6. The books are now 42 and
    // 6.
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(_log->bookCount({}), 2);
}

TEST_F(ActivityLogTest, ADamagedSyncedChangeKeepsTheLogInMemory) {
    ASSERT_TRUE(_log->load());
    _log->markBook(5);
    QSignalSpy spy(_log.get(), &ActivityLog::changed);
    // This parses as JSON but is an array, so it is refused without a signal and the unsaved mark
    // stays. The save then overwrites it.
    shared().put(kKey, QStringLiteral("[\"garbage\"]"));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(today()["bk"], parse("[5]"));

    _log->save();
    EXPECT_EQ(shared().get(kKey), QStringLiteral(R"({"2026-03-10":{"ch":[],"bk":[5],"sec":0}})"));
}

TEST_F(ActivityLogTest, AFailedLoadIsRetriedWhenTheSyncedCopyChanges) {
    _prefs->failReads = true;
    _log->markBook(9);
    ASSERT_FALSE(_log->isLoaded());

    // Preference reads still fail here. The load succeeds all the same because the synced copy is
    // now present and is read first; its three days join today's mark.
    shared().put(kKey, kThreeDays);
    ASSERT_TRUE(_log->isLoaded());
    EXPECT_EQ(_log->days().size(), 4u);
    EXPECT_EQ(today()["bk"], parse("[9]"));
}

TEST_F(ActivityLogTest, QuittingWritesAPendingChangeAndLaterChangesAtOnce) {
    _log->markBook(5);
    ASSERT_TRUE(_log->savePending());
    // The signal is private to Qt and cannot be emitted from outside, so it is invoked by name.
    // The direct connection makes the handlers finish before the call returns.
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    EXPECT_FALSE(_log->savePending());
    EXPECT_EQ(shared().get(kKey), QStringLiteral(R"({"2026-03-10":{"ch":[],"bk":[5],"sec":0}})"));

    // The reader hands over its time as its window goes, after the loop has stopped.
    _log->addReadSeconds(75);
    // Once quitting has begun, a delayed save could no longer count on an event loop to fire it,
    // so the change is written within the call.
    EXPECT_FALSE(_log->savePending());
    EXPECT_EQ(shared().get(kKey), QStringLiteral(R"({"2026-03-10":{"ch":[],"bk":[5],"sec":75}})"));
}

TEST_F(ActivityLogTest, TheProcessWideLogIsTheOneTheReaderCalls) {
    EXPECT_EQ(&ActivityLog::instance(), &activityLog());
    QSignalSpy spy(&ActivityLog::instance(), &ActivityLog::changed);
    // This log runs on the real clock, not on _now, so the checks use the empty filter and no
    // fixed day.
    ActivityLog::instance().markBook(31);
    ActivityLog::instance().addReadSeconds(12);
    EXPECT_GE(spy.count(), 2);
    EXPECT_EQ(ActivityLog::instance().bookCount({}), 1);
    EXPECT_EQ(ActivityLog::instance().readSeconds({}), 12);
    EXPECT_TRUE(ActivityLog::instance().savePending());
    // The instance outlives the fixture. Saving here leaves no write pending that could fall into
    // the stores of a later test.
    ActivityLog::instance().save();
    EXPECT_FALSE(ActivityLog::instance().savePending());
}
