/*
 * Checks a usage log that adds each record to an hourly bucket, a daily bucket and a running
 * total, and stores all three as JSON text in the preferences. The fixture supplies a store that
 * counts writes and a clock that moves only when a test moves it, which fixes the keys and the
 * spacing of saves. A delayed save still fires in real time, so its test has to wait for it.
 * Loading is checked by making further UsageLog objects over the same store.
 */
#include "platform/preferences.h"
#include "services/ai/usage/usage_log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <gtest/gtest.h>
#include <QDateTime>
#include <memory>
#include "support/qtry.h"

namespace zelvora {
namespace {

using Bucket = UsageLog::Bucket;

// Counts the writes of the usage key so the save throttle can be watched.
class CountingPreferences : public MemoryPreferences {
  public:
    // Writes to other keys pass through uncounted, and the value is stored in either case.
    void setRaw(const QString& key, const QVariant& value, Type type) override {
        if (key == UsageLog::kPrefsKey) ++usageWrites;
        MemoryPreferences::setRaw(key, value, type);
    }
    int usageWrites = 0;
};

class UsageLogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto prefs = std::make_unique<CountingPreferences>();
        // The plain pointer is taken before the move, because setInstance receives the ownership.
        _prefs = prefs.get();
        Preferences::setInstance(std::move(prefs));
        _now = QDateTime(QDate(2025, 3, 7), QTime(9, 5));
        // The clock reads _now at each call, so assigning to _now is all a test needs to move
        // time.
        _log.setClockForTests([this] { return _now; });
    }
    // Gives up the counting store, so _prefs must not be used after this.
    void TearDown() override { Preferences::setInstance(nullptr); }

    // A missing or unreadable value comes back as an empty object, so callers test the content and
    // get no error.
    QJsonObject stored() const {
        return QJsonDocument::fromJson(_prefs->getString(UsageLog::kPrefsKey).value_or(QString()).toUtf8())
            .object();
    }

    CountingPreferences* _prefs = nullptr;
    QDateTime _now;
    UsageLog _log;
};

TEST_F(UsageLogTest, FirstRecordMakesSevenCounterBucketsUnderLocalKeys) {
    // Before any record the total has five zero slots; the record below widens it to seven.
    EXPECT_EQ(_log.totalQuick(), Bucket(5, 0));
    _log.record(120, 45, 30, 80, 50);

    // The slots do not follow the argument order. They hold the fourth argument (80), the third
    // (30), the first (120), the second (45), the number of records (1), the fifth argument (50)
    // and the fourth once more (80).
    const Bucket expected{80, 30, 120, 45, 1, 50, 80};
    EXPECT_EQ(_log.hourly().keys(), QStringList{QStringLiteral("2025-03-07T09")});
    EXPECT_EQ(_log.daily().keys(), QStringList{QStringLiteral("2025-03-07")});
    EXPECT_EQ(_log.hourly().value(QStringLiteral("2025-03-07T09")), expected);
    EXPECT_EQ(_log.daily().value(QStringLiteral("2025-03-07")), expected);
    EXPECT_EQ(_log.totalQuick(), expected);
    EXPECT_EQ(_log.changeCount(), 1);
}

TEST_F(UsageLogTest, CacheFigureOnlyCountsWhenReported) {
    struct Case {
        qint64 cacheHit;
        qint64 wantPos5;
        qint64 wantPos6;
    };
    // A negative cacheHit means that no figure was reported, and slots 5 and 6 stay 0. Zero is a
    // reported figure: slot 5 stays 0 but slot 6 takes the 40 from the fourth argument.
    const Case cases[] = {{-1, 0, 0}, {-7, 0, 0}, {0, 0, 40}, {25, 25, 40}};
    for (const Case& c : cases) {
        // Without this, the new log would load the total saved by the case before it.
        Preferences::instance().remove(UsageLog::kPrefsKey);
        UsageLog log;
        log.setClockForTests([this] { return _now; });
        log.record(10, 20, 5, 40, c.cacheHit);
        const Bucket total = log.totalQuick();
        ASSERT_EQ(total.size(), 7);
        EXPECT_EQ(total[5], c.wantPos5) << "cacheHit " << c.cacheHit;
        EXPECT_EQ(total[6], c.wantPos6) << "cacheHit " << c.cacheHit;
    }
}

TEST_F(UsageLogTest, RecordsAddUpPerHourPerDayAndInTotal) {
    _log.record(1, 2, 3, 4);
    _now = _now.addSecs(3600);
    _log.record(10, 20, 30, 40);
    _now = _now.addDays(1);
    _log.record(100, 200, 300, 400);

    EXPECT_EQ(_log.hourly().size(), 3);
    // Two records fall on this day: slot 0 is 4 + 40 = 44 and slot 4 counts 2. Their cache
    // argument is left out, so the last two slots stay 0.
    EXPECT_EQ(_log.daily().value(QStringLiteral("2025-03-07")), (Bucket{44, 33, 11, 22, 2, 0, 0}));
    EXPECT_EQ(_log.daily().value(QStringLiteral("2025-03-08")), (Bucket{400, 300, 100, 200, 1, 0, 0}));
    EXPECT_EQ(_log.totalQuick(), (Bucket{444, 333, 111, 222, 3, 0, 0}));
    EXPECT_EQ(_log.changeCount(), 3);
}

TEST_F(UsageLogTest, KeysArePaddedLocalTime) {
    const QDateTime t(QDate(2025, 11, 23), QTime(0, 59));
    EXPECT_EQ(UsageLog::dayKey(t), QStringLiteral("2025-11-23"));
    // Minutes are cut off, not rounded: 00:59 still belongs to hour 00.
    EXPECT_EQ(UsageLog::hourKey(t), QStringLiteral("2025-11-23T00"));
    EXPECT_EQ(UsageLog::hourKey(QDateTime(QDate(2024, 1, 2), QTime(23, 0))), QStringLiteral("2024-01-02T23"));
}

TEST_F(UsageLogTest, HourlyMapIsPrunedToOneWeekWhenItPassesTwoHundred) {
    const QDateTime start = _now;
    for (int i = 0; i < 200; ++i) {
        _now = start.addSecs(qint64(i) * 3600);
        _log.record(1, 1, 1, 1);
    }
    // Exactly 200 hours are still kept. The next new hour makes 201 and triggers the cut to 168,
    // which is 7 days of 24 hours.
    EXPECT_EQ(_log.hourly().size(), 200);

    _now = start.addSecs(qint64(200) * 3600);
    _log.record(1, 1, 1, 1);
    const auto hourly = _log.hourly();
    ASSERT_EQ(hourly.size(), 168);
    // The 33 oldest hours are gone: the first left is hour 33 after the start.
    EXPECT_EQ(hourly.firstKey(), UsageLog::hourKey(start.addSecs(qint64(33) * 3600)));
    EXPECT_EQ(hourly.lastKey(), UsageLog::hourKey(_now));
    // 201 hours span nine calendar days from 09:00 on the first; none of them is dropped.
    EXPECT_EQ(_log.daily().size(), 9);
    // Pruning leaves the total alone: slot 4 still counts all 201 records.
    EXPECT_EQ(_log.totalQuick()[4], 201);
}

TEST_F(UsageLogTest, SavesAtOnceThenAtMostOnceInTheNextTwoSeconds) {
    _log.record(1, 1, 1, 1);
    // There is no earlier save to keep a distance from, so the first record is written at once.
    EXPECT_EQ(_prefs->usageWrites, 1);
    EXPECT_FALSE(_log.savePending());

    // This record comes 400 ms after the save, inside the two-second gap, so it is only marked as
    // pending.
    _now = _now.addMSecs(400);
    _log.record(2, 2, 2, 2);
    EXPECT_EQ(_prefs->usageWrites, 1);
    EXPECT_TRUE(_log.savePending());

    _now = _now.addMSecs(400);
    _log.record(3, 3, 3, 3);
    // The third record joins the save that is already pending. The test clock stands still from
    // here on, and the save arrives while real time passes in the wait below.
    EXPECT_EQ(_prefs->usageWrites, 1);

    // The pending save writes the state at its own moment: all three records.
    QTRY_COMPARE_WITH_TIMEOUT(_prefs->usageWrites, 2, 4000);
    EXPECT_FALSE(_log.savePending());
    const QJsonObject saved = stored();
    EXPECT_EQ(saved.value(QStringLiteral("total")).toArray().at(4).toInt(), 3);

    // The delayed save counts as the last save, so a record right after it waits again.
    _log.record(4, 4, 4, 4);
    EXPECT_EQ(_prefs->usageWrites, 2);
    EXPECT_TRUE(_log.savePending());
}

TEST_F(UsageLogTest, StoredFormRoundTripsInMemberOrder) {
    _log.record(120, 45, 30, 80, 50);
    // Order is checked on the raw text, because QJsonObject sorts its keys and would hide it.
    const QString text = _prefs->getString(UsageLog::kPrefsKey).value_or(QString());
    const qsizetype total = text.indexOf(QStringLiteral("\"total\""));
    const qsizetype hourly = text.indexOf(QStringLiteral("\"hourly\""));
    const qsizetype daily = text.indexOf(QStringLiteral("\"daily\""));
    // Only the first position needs this check: indexOf gives -1 for a missing member, which would
    // make one of the two comparisons below fail.
    ASSERT_GE(total, 0);
    EXPECT_LT(total, hourly);
    EXPECT_LT(hourly, daily);

    // The single record was saved immediately, so a new log finds everything in the store.
    UsageLog reread;
    EXPECT_EQ(reread.totalQuick(), _log.totalQuick());
    EXPECT_EQ(reread.hourly(), _log.hourly());
    EXPECT_EQ(reread.daily(), _log.daily());
}

TEST_F(UsageLogTest, LoadsWhatItCanOfDamagedText) {
    struct Case {
        const char* name;
        const char* text;
        Bucket total;
        int hourly;
        int daily;
    };
    // Members load in the order total, hourly, daily. Text inside a list ends the load and
    // discards the member being read: a bad "b" also loses the good "a" beside it, while the total
    // read earlier stays. A member or entry of the wrong type is just skipped, and lists shorter
    // than five are filled up with zeros.
    const Case cases[] = {
        {"short buckets padded",
         R"({"total":[1,2,3],"hourly":{"2025-03-07T09":[4,5,6]},"daily":{"2025-03-07":[7]}})",
         {1, 2, 3, 0, 0},
         1,
         1},
        {"fractions dropped", R"({"total":[1.9,2,3,4,5,6,7]})", {1, 2, 3, 4, 5, 6, 7}, 0, 0},
        {"text in total ends the load",
         R"({"total":[1,"x",3],"hourly":{"2025-03-07T09":[1]}})",
         {0, 0, 0, 0, 0},
         0,
         0},
        {"text in hourly keeps total only",
         R"({"total":[9],"hourly":{"a":[1],"b":[1,"x"]},"daily":{"d":[1]}})",
         {9, 0, 0, 0, 0},
         0,
         0},
        {"non-list members skipped",
         R"({"total":"x","hourly":{"a":5,"b":[1]},"daily":[1]})",
         {0, 0, 0, 0, 0},
         1,
         0},
        {"not json", "{total:", {0, 0, 0, 0, 0}, 0, 0},
        {"not an object", "[1,2,3]", {0, 0, 0, 0, 0}, 0, 0},
        {"empty", "", {0, 0, 0, 0, 0}, 0, 0},
        {"overflowing number", R"({"total":[1e300]})", {0, 0, 0, 0, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        Preferences::instance().setString(UsageLog::kPrefsKey, QString::fromUtf8(c.text));
        // The log is made after the text is stored, so that this text is what it loads.
        UsageLog log;
        EXPECT_EQ(log.totalQuick(), c.total) << c.name;
        EXPECT_EQ(log.hourly().size(), c.hourly) << c.name;
        EXPECT_EQ(log.daily().size(), c.daily) << c.name;
    }
}

TEST_F(UsageLogTest, DamagedStoreIsReplacedByTheNextSave) {
    // The closing brace is missing, so this text is not valid JSON as a whole.
    Preferences::instance().setString(UsageLog::kPrefsKey, QStringLiteral("{\"total\":[1,\"x\"]"));
    _log.record(5, 6, 7, 8);
    const QJsonObject saved = stored();
    // An object with members shows that the save replaced the broken text, which would have parsed
    // to an empty one.
    ASSERT_FALSE(saved.isEmpty());
    EXPECT_EQ(saved.value(QStringLiteral("total")).toArray().size(), 7);
    EXPECT_EQ(saved.value(QStringLiteral("daily")).toObject().keys(),
              QStringList{QStringLiteral("2025-03-07")});
}

TEST_F(UsageLogTest, TotalQuickIsACopy) {
    _log.record(1, 1, 1, 1);
    Bucket copy = _log.totalQuick();
    // Slot 0 was 1 from the fourth argument; changing the returned bucket must not reach the log's
    // own total.
    copy[0] = 999;
    EXPECT_EQ(_log.totalQuick()[0], 1);
}

} // namespace
} // namespace zelvora
