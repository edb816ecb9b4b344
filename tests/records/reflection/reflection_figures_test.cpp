/*
 * Checks the calculations behind the reflection dashboard's figures: money and duration texts,
 * prayer days and streaks, contribution sums, the activity and study charts, book progress, the
 * order of services, and the records the editors store. The reference day, year or time of saving
 * is passed in, so the results do not hang on the clock. Tables pair an input with its expected
 * result, and their checks print the input so that a failing row names itself. Duration texts
 * depend on the language of a shared service, which a test sets first. The activity test runs on a
 * store fixture, because its log is loaded from the shared store.
 */
#include "records/prayer/prayer_fixture.h"
#include "services/records/activity_log.h"
#include "services/records/reflection/reflection_figures.h"
#include "services/settings/l10n_service.h"

#include <gtest/gtest.h>
#include <limits>

namespace zelvora::test {
namespace {

using Fig = ReflectionFigures;

// Changes the language of the process-wide service that the duration text depends on; Fig::dur
// takes no language argument. The setting outlasts the test that makes it, so a test whose
// expected text depends on the language has to set it before each check.
void figLang(const char* code) { L10nService::instance().setLocaleByCode(QString::fromLatin1(code)); }

TEST(ReflectionFiguresText, MoneyGroupsDigitsAfterTheCurrencyCode) {
    struct Case {
        qint64 amount;
        const char* currency;
        const char* text;
    };
    // The sign stands after the currency code, next to the digits, and groups of three are counted
    // from the right: 999 gets no comma, 1000 gets one. The smallest qint64 has no positive
    // counterpart in 64 bits, so a formatter that negates the amount before grouping would
    // overflow on the last row.
    const Case cases[] = {
        {1234567, "KRW", "KRW 1,234,567"},
        {-1234, "KRW", "KRW -1,234"},
        {0, "KRW", "KRW 0"},
        {1000, "USD", "USD 1,000"},
        {999, "USD", "USD 999"},
        {std::numeric_limits<qint64>::min(), "USD", "USD -9,223,372,036,854,775,808"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Fig::money(c.amount, QString::fromLatin1(c.currency)), QString::fromLatin1(c.text)) << c.amount;
}

TEST(ReflectionFiguresText, DurationsInMinutesThenHoursInBothLanguages) {
    struct Case {
        qint64 seconds;
        const char* ko;
        const char* en;
    };
    // Seconds are cut, not rounded: 59 s is still 0 minutes and 3599 s is 59. From 3600 s on the
    // hour form is used even with no minutes left over: 3660 s is one hour and 60 s, so "1h 1m". A
    // negative duration reads as zero minutes.
    const Case cases[] = {
        {0, "0분", "0m"},     {59, "0분", "0m"},          {3599, "59분", "59m"},
        {3600, "1시간 0분", "1h 0m"}, {3660, "1시간 1분", "1h 1m"}, {-120, "0분", "0m"},
    };
    // Each row is read in both languages one after the other, which also shows that a change of
    // language takes effect on the very next call. The Korean text holds characters beyond Latin-1
    // and is therefore decoded as UTF-8.
    for (const Case& c : cases) {
        figLang("ko");
        EXPECT_EQ(Fig::dur(c.seconds), QString::fromUtf8(c.ko)) << c.seconds;
        figLang("en");
        EXPECT_EQ(Fig::dur(c.seconds), QString::fromLatin1(c.en)) << c.seconds;
    }
}

TEST(ReflectionFiguresPrayer, OnlyMarksOfRealCalendarDaysArePrayerDays) {
    struct Case {
        const char* mark;
        QDate day; // invalid: ignored
    };
    // A mark is year-month-day, then a bar and a name. Leading zeros are optional, and so is the
    // part from the bar on. The refused rows have a month of 13, a day of 32, 29 February in a
    // common year (2024 is a leap year, 2025 is not), a year of 0 or of five digits, two or four
    // date parts, letters, or no text.
    const Case cases[] = {
        {"2026-1-5|morning", QDate(2026, 1, 5)},
        {"2026-01-05|evening", QDate(2026, 1, 5)},
        {"2024-2-29|obligatory", QDate(2024, 2, 29)},
        {"2026-1-5", QDate(2026, 1, 5)},
        {"2026-13-1|morning", {}},
        {"2026-1-32|morning", {}},
        {"2025-2-29|morning", {}},
        {"0-1-1|morning", {}},
        {"10000-1-1|morning", {}},
        {"2026-1|morning", {}},
        {"2026-1-5-1|morning", {}},
        {"a-b-c|morning", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        const auto d = Fig::prayDate(QString::fromLatin1(c.mark));
        EXPECT_EQ(d.has_value(), c.day.isValid()) << c.mark;
        // Both sides must hold a day before they are compared; a mismatch in that has already been
        // reported by the line above, and dereferencing an empty optional would be undefined.
        if (d && c.day.isValid()) { EXPECT_EQ(*d, c.day) << c.mark; }
    }
    // Three marks of one day are one prayer day.
    const QSet<QString> marks{QStringLiteral("2026-3-1|obligatory"), QStringLiteral("2026-3-1|morning"),
                              QStringLiteral("2026-3-1|evening"), QStringLiteral("2026-2-31|morning")};
    EXPECT_EQ(Fig::prayDays(marks), QSet<QDate>{QDate(2026, 3, 1)});
    // The text is written without leading zeros. Stored marks are compared as text, so
    // "2026-03-01|morning" would be a second mark beside "2026-3-1|morning" although both name one
    // day.
    EXPECT_EQ(Fig::prayMark(QDate(2026, 3, 1), QStringLiteral("morning")), QStringLiteral("2026-3-1|morning"));
}

TEST(ReflectionFiguresPrayer, TheStreakEndsTodayAndTheCountTakesLaterDays) {
    const QDate today(2026, 6, 15);
    // Today and the four days before it make the run. Day 5 back is missing and day 6 back is set
    // again, so the count has to stop at the gap: 5, not 6.
    QSet<QDate> five;
    for (int i = 0; i < 5; ++i)
        five.insert(today.addDays(-i));
    five.insert(today.addDays(-6));
    EXPECT_EQ(Fig::prayStreak(five, today), 5);
    QSet<QDate> noToday = five;
    noToday.remove(today);
    // Without today's mark the streak is 0, although the four days before are marked: it does not
    // fall back on a run that ended yesterday.
    EXPECT_EQ(Fig::prayStreak(noToday, today), 0);
    // Today is the first of thirty days, so the far edge of the window lies between 29 and 30 days
    // back. There is no edge at today itself.
    const QSet<QDate> edges{today.addDays(-29), today.addDays(-30), today.addDays(3)};
    EXPECT_EQ(Fig::prayRecent(edges, today), 2); // 29 days back and a future day
    EXPECT_EQ(Fig::prayRecent({}, today), 0);
}

TEST(ReflectionFiguresNumbers, TypedAndStoredCountsStayWithin64Bits) {
    struct Case {
        const char* text;
        qint64 value;
    };
    // The whole text has to be a number. A fraction, a trailing letter, a leading space or an
    // empty text gives 0, not the digits read so far, and a value one past the 64-bit maximum
    // gives 0 too, not the maximum.
    const Case typed[] = {
        {"120", 120}, {"+5", 5}, {"-3", -3}, {"007", 7}, {"1.5", 0}, {"12a", 0}, {"", 0}, {" 5", 0},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"9223372036854775808", 0},
        {"1234567890123456789012345678901234567890", 0},
    };
    for (const Case& c : typed)
        EXPECT_EQ(Fig::typedInt(QString::fromLatin1(c.text)), c.value) << c.text;
    // Stored values are read more leniently than typed ones: 120.9 is cut to 120, 1e40 is held at
    // the 64-bit maximum and a text of digits is parsed, while a boolean and an array give 0. The
    // two arrays pair by index, so an input added to one needs its result in the other.
    const Json stored[] = {Json(120.9), Json(-7), Json(1e40), Json("42"), Json(true), Json::array()};
    const qint64 want[] = {120, -7, std::numeric_limits<qint64>::max(), 42, 0, 0};
    for (size_t i = 0; i < std::size(stored); ++i)
        EXPECT_EQ(Fig::intOf(&stored[i]), want[i]) << stored[i].dump();
    // A null pointer is allowed and reads as 0, like a value that is no number.
    EXPECT_EQ(Fig::intOf(nullptr), 0);
}

// Puts the row at nine in the morning, so that the sums by month have to work from a date with a
// time of day and not only from midnights.
ContributionRow figRow(qint64 amount, const char* cat, QDate day) {
    return ContributionRow{amount, QString::fromLatin1(cat), QDateTime(day, QTime(9, 0))};
}

TEST(ReflectionFiguresMoney, TheYearsContributionsByMonthAndCategory) {
    // Only earlier years: nothing this year, a scale of 1.
    const auto earlier = Fig::finYear({figRow(500, "fund", QDate(2024, 3, 1)), figRow(20, "fund", QDate(2025, 12, 31))}, 2026);
    EXPECT_EQ(earlier.total, 0);
    // The floor of 1 means that code dividing an amount by the scale cannot divide by zero in a
    // year without contributions.
    EXPECT_EQ(earlier.scale, 1);
    EXPECT_TRUE(earlier.cats.empty());
    for (qint64 m : earlier.months)
        EXPECT_EQ(m, 0);

    const auto one = Fig::finYear({figRow(1, "fund", QDate(2026, 4, 2))}, 2026);
    // Months are counted from 0, so index 3 is April.
    EXPECT_EQ(one.months[3], 1);
    EXPECT_EQ(one.scale, 1);
    EXPECT_EQ(one.total, 1);

    const auto many = Fig::finYear({figRow(300, "a", QDate(2026, 1, 1)), figRow(100, "b", QDate(2026, 1, 9)),
                                    figRow(250, "b", QDate(2026, 2, 1)), figRow(-50, "a", QDate(2026, 2, 3))},
                                   2026);
    // January is 300 + 100. In February the negative row is taken off: 250 - 50 = 200. The scale
    // is the largest month, 400, not the total of 600.
    EXPECT_EQ(many.months[0], 400);
    EXPECT_EQ(many.months[1], 200);
    EXPECT_EQ(many.total, 600);
    EXPECT_EQ(many.scale, 400);
    ASSERT_EQ(many.cats.size(), 2u);
    // Categories are ordered by their totals, largest first, not by appearance: "b" has 100 + 250
    // = 350 and comes before "a" with 300 - 50 = 250.
    EXPECT_EQ(many.cats[0], std::make_pair(QStringLiteral("b"), qint64(350)));
    EXPECT_EQ(many.cats[1], std::make_pair(QStringLiteral("a"), qint64(250)));
}

TEST(ReflectionFiguresMoney, AnEntryThatWouldOverflowIsLeftOutOfEverySum) {
    // One such amount fits below the 64-bit maximum of about 9.22e18, two together do not.
    const qint64 big = 9'000'000'000'000'000'000;
    // The order of the rows matters, since they are added one by one. The first brings the total
    // to 9e18, the second is refused, the third takes it back to 0 and the last leaves 7. With the
    // negative row in second place, both large ones would fit.
    const auto y = Fig::finYear({figRow(big, "a", QDate(2026, 1, 1)), figRow(big, "b", QDate(2026, 5, 1)),
                                 figRow(-big, "c", QDate(2026, 6, 1)), figRow(7, "a", QDate(2026, 1, 2))},
                                2026);
    // The second +9e18 would take the total past 2^63: left out of its month and category too.
    EXPECT_EQ(y.months[4], 0);
    EXPECT_EQ(y.months[0], big + 7);
    EXPECT_EQ(y.months[5], -big);
    EXPECT_EQ(y.total, 7);
    // Adding up the months again has to give the total, which fails if a refused row is left in
    // one sum and kept out of another. The running sum stays in range here: 9e18 + 7 after
    // January, and 7 after June.
    qint64 sum = 0;
    for (qint64 m : y.months)
        sum += m;
    EXPECT_EQ(sum, y.total);
    // The refused row was the only one of category "b", so the category is absent altogether and
    // not listed with 0.
    for (const auto& [cat, total] : y.cats)
        EXPECT_NE(cat, QStringLiteral("b"));

    // addChecked adds in place and reports whether the sum fitted. The first call lands exactly on
    // the maximum; the second is refused and must leave the value as it was.
    qint64 s = std::numeric_limits<qint64>::max() - 1;
    EXPECT_TRUE(Fig::addChecked(s, 1));
    EXPECT_FALSE(Fig::addChecked(s, 1));
    EXPECT_EQ(s, std::numeric_limits<qint64>::max());
}

// Gives the activity test the shared() store from which ActivityLog loads its days; the other
// tests of the figures pass their input as arguments.
class ReflectionFiguresStores : public ListStoreFixture {};

TEST_F(ReflectionFiguresStores, TheActivityChartCountsTwelveMonthsBySeries) {
    // A day in March 2026 makes the window run from April 2025 (index 0) to March 2026 (index 11).
    // So 31 March 2025 falls one day outside it and 2 April 2025 into its first column.
    const QDate today(2026, 3, 15);
    ReflectionData d;
    ReflectionItem reading;
    reading.at = QDateTime(QDate(2026, 3, 1), QTime(8, 0));
    d.readings << reading;
    reading.at = QDateTime(QDate(2025, 3, 31), QTime(8, 0)); // before the twelve months
    d.readings << reading;
    ReflectionItem gem;
    gem.at = QDateTime(QDate(2025, 4, 2), QTime(8, 0));
    d.gems << gem;
    d.journalDates << QDateTime(QDate(2026, 2, 1), QTime(1, 0));
    // The day in 2027 lies after the window and must not be counted in March or any other column;
    // two prayer days remain for March.
    const QSet<QDate> prayer{QDate(2026, 3, 1), QDate(2026, 3, 2), QDate(2027, 1, 1)};
    const std::vector<Json> meets{Json{{"date", "2026-03-04T00:00:00.000"}}, Json{{"date", "soon"}}, Json{{"date", 5}}};
    // Chronology ids distinct per month; reading minutes cut day by day.
    shared().put(ActivityLog::kKey, QString::fromUtf8(R"({
        "2026-03-01": {"ch": ["e1", "e2"], "sec": 119},
        "2026-03-02": {"ch": ["e1"], "sec": 61},
        "2026-02-10": {"ch": ["e1"], "sec": -600},
        "2026-3-3": {"ch": ["x"], "sec": 6000},
        "garbage": {"ch": ["y"], "sec": 6000},
        "2026-03-05": "not a day record"
    })"));
    // load() parses the text put into the store above, so the put has to come first. The records
    // under the unpadded "2026-3-3" and under "garbage" count nothing: their 6000 s each would add
    // 100 minutes, and their ids would join e1 and e2.
    ActivityLog log;
    log.load();
    const auto a = Fig::activity(d, prayer, meets, log, today);
    EXPECT_EQ(a.months[0], QDate(2025, 4, 1));
    EXPECT_EQ(a.months[11], QDate(2026, 3, 1));
    // The first index is the series and the second the month, so a series added in between would
    // shift these numbers.
    EXPECT_EQ(a.counts[0][11], 2);  // prayer days of March
    EXPECT_EQ(a.counts[1][11], 1);  // the reading of last March is outside
    EXPECT_EQ(a.counts[2][0], 1);   // April last year
    EXPECT_EQ(a.counts[3][10], 1);
    EXPECT_EQ(a.counts[5][11], 1);  // unreadable meeting dates skipped
    EXPECT_EQ(a.counts[6][11], 2);  // e1, e2
    EXPECT_EQ(a.counts[6][10], 1);
    EXPECT_EQ(a.counts[7][11], 2);  // 119 s and 61 s: 1 + 1 minutes, not 3
    EXPECT_EQ(a.counts[7][10], 0);  // negative seconds count nothing
    // The March counts of series 0, 1, 5, 6 and 7, together 8. It is the largest month as well,
    // which makes it the scale.
    EXPECT_EQ(a.totals[11], 2 + 1 + 1 + 2 + 2);
    EXPECT_EQ(a.scale, a.totals[11]);
    // Index 5 is September 2025, a month that no input touches.
    EXPECT_EQ(a.totals[5], 0);

    // A single record in the whole year: the scale is its count.
    const auto single = Fig::activity(ReflectionData{}, {QDate(2026, 1, 1)}, {}, ActivityLog(), today);
    EXPECT_EQ(single.scale, 1);
    // January 2026 is index 9 of a window that ends with March.
    EXPECT_EQ(single.totals[9], 1);
}

TEST(ReflectionFiguresStudy, PagesCountOnlyWhenTheyGrowWithinTheSixMonths) {
    // The first two books hold pages that count. The others add nothing: a log that is no list, a
    // page count of 0, and an entry of 31 July, the day before the six months begin.
    const std::vector<Json> books{
        Json{{"log", Json::array({Json{{"d", "2026-01-03T10:00:00.000"}, {"p", 50}},
                                  Json{{"d", "2026-01-04T10:00:00.000"}, {"p", 40}},
                                  Json{{"d", "2026-01-05T10:00:00.000"}, {"p", 60}}})}},
        Json{{"log", Json::array({Json{{"d", "2025-08-31T10:00:00.000"}, {"p", 30}}, Json("a text"),
                                  Json{{"d", "no date"}, {"p", 45}}, Json{{"d", "2025-12-01"}, {"p", 50}}})}},
        Json{{"log", "not a list"}},
        Json{{"log", Json::array({Json{{"d", "2026-01-10T00:00:00.000"}, {"p", 0}}})}},
        Json{{"log", Json::array({Json{{"d", "2025-07-31T00:00:00.000"}, {"p", 99}}})}},
    };
    const auto s = Fig::study(books, QDate(2026, 1, 15));
    EXPECT_EQ(s.months[0], QDate(2025, 8, 1)); // across the year end
    EXPECT_EQ(s.months[5], QDate(2026, 1, 1));
    // An entry counts only what it adds to the entry just before it. 50 starts from nothing, 40 is
    // a fall and adds 0, and 60 is 20 above 40, not 10 above the earlier high of 50: 70 in all.
    EXPECT_EQ(s.pages[5], 50 + 20);
    EXPECT_EQ(s.pages[0], 30);
    // "a text" sets the previous count to 0, the unreadable date counts nothing but moves it to 45.
    EXPECT_EQ(s.pages[4], 5);
    // The scale is the largest month, and it stays at 1 when there are no books.
    EXPECT_EQ(s.scale, 70);
    EXPECT_EQ(Fig::study({}, QDate(2026, 1, 15)).scale, 1);
}

TEST(ReflectionFiguresStudy, BookProgressClampsWhatOtherDevicesStored) {
    struct Case {
        Json book;
        qint64 total, read;
        double progress;
        int percent;
    };
    // The pages read are held between 0 and the total. A total of 0 sets no upper limit, so 120
    // stays, and the progress is 0 instead of a division by zero. 120.7 is cut to 120, and 120 /
    // 300 is 0.4. 1 / 200 is half a percent, which rounds up to 1.
    const Case cases[] = {
        {Json{{"total", 0}, {"read", 120}}, 0, 120, 0, 0},
        {Json{{"total", 300}, {"read", 300}}, 300, 300, 1, 100},
        {Json{{"total", 300}, {"read", 120.7}}, 300, 120, 0.4, 40},
        {Json{{"total", 200}, {"read", 1}}, 200, 1, 0.005, 1}, // half away from zero
        {Json{{"total", 300}, {"read", -5}}, 300, 0, 0, 0},
        {Json{{"total", 300}, {"read", 1e40}}, 300, 300, 1, 100},
        {Json{{"title", "no counts"}}, 0, 0, 0, 0},
        {Json("not a record"), 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const auto b = Fig::bookOf(c.book);
        EXPECT_EQ(b.total, c.total) << c.book.dump();
        EXPECT_EQ(b.read, c.read) << c.book.dump();
        // 0.4 and 0.005 have no exact binary form, so the check allows a difference of a few units
        // in the last place.
        EXPECT_DOUBLE_EQ(b.progress, c.progress) << c.book.dump();
        EXPECT_EQ(b.percent, c.percent) << c.book.dump();
    }
}

TEST(ReflectionFiguresOrder, ActiveServiceFirstThenNewestStart) {
    const std::vector<Json> items{
        Json{{"id", "a"}, {"active", false}, {"start", "2026-05-01T00:00:00.000"}},
        Json{{"id", "b"}, {"active", true}, {"start", "2024-01-01T00:00:00.000"}},
        Json{{"id", "c"}, {"active", true}, {"start", ""}},
        Json{{"id", "d"}, {"active", "true"}, {"start", "2027-01-01T00:00:00.000"}},
        Json{{"id", "e"}, {"active", true}, {"start", "2025-01-01T00:00:00.000"}},
    };
    QStringList ids;
    for (const Json& j : Fig::serviceOrder(items))
        ids << QString::fromStdString(j["id"].get<std::string>());
    // Only the JSON value true makes an item active. "d" holds the text "true" and so stands among
    // the inactive ones, ahead of "a" by its later start. Among the active ones an empty start
    // goes last, after 2025 and 2024.
    EXPECT_EQ(ids, (QStringList{"e", "b", "c", "d", "a"}));
}

// ---- what the editors store ----

TEST(ReflectionRecordsBook, TheLogGrowsOnlyWhenThePageCountChanges) {
    const QString t1 = QStringLiteral("2026-01-03T10:00:00.000");
    const QString t2 = QStringLiteral("2026-01-04T10:00:00.000");
    // An editor's draft: the counts are texts as typed and a start that is not set is null.
    const auto typed = [](const char* total, const char* read) {
        return Json{{"title", "Book 1"}, {"total", total}, {"read", read}, {"start", nullptr}};
    };
    // Without an earlier record the log begins with the first page count, even when that is 0.
    auto first = ReflectionRecords::book(std::nullopt, typed("200", "0"), t1);
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)["log"], Json::array({Json{{"d", t1.toStdString()}, {"p", 0}}}));
    (*first)["id"] = "i1";
    (*first)["mine"] = "kept";
    // The new record is built on the old one, so the id and a member the draft does not know
    // ("mine") survive. The count is still 0, so the later time alone adds no entry.
    auto same = ReflectionRecords::book(*first, typed("200", "0"), t2);
    EXPECT_EQ((*same)["log"].size(), 1u);
    EXPECT_EQ((*same)["mine"], "kept");
    EXPECT_EQ((*same)["id"], "i1");
    auto raised = ReflectionRecords::book(*same, typed("200", "50"), t2);
    ASSERT_EQ((*raised)["log"].size(), 2u);
    // The log holds the count as a number although the draft gave it as text.
    EXPECT_EQ((*raised)["log"][1]["p"], 50);
    EXPECT_TRUE((*raised)["start"].is_null());

    struct Case {
        const char* total;
        const char* read;
        qint64 storedTotal, storedRead;
    };
    // The pages read are held between 0 and the total, or by kMaxPages when the total is 0. A text
    // that is no whole number, or too long for 64 bits, reads as 0: "400" becomes 300, but the
    // overlong text becomes 0 and not 300. In the last row it is the total that reads as 0, so 77
    // stays.
    const Case cases[] = {
        {"300", "400", 300, 300},
        {"300", "-4", 300, 0},
        {"0", "2147483648", 0, ReflectionRecords::kMaxPages},
        {"abc", "12", 0, 12},
        {"300", "1.5", 300, 0},
        {"300", "12345678901234567890123456789012345678901", 300, 0},
        {"99999999999999999999999", "77", 0, 77},
    };
    for (const Case& c : cases) {
        const auto b = ReflectionRecords::book(std::nullopt, typed(c.total, c.read), t1);
        ASSERT_TRUE(b) << c.read;
        EXPECT_EQ((*b)["total"], c.storedTotal) << c.total;
        EXPECT_EQ((*b)["read"], c.storedRead) << c.read;
    }
    // A last log entry without "p", or with a stored text, always differs.
    Json odd = *first;
    odd["log"] = Json::array({Json{{"d", t1.toStdString()}}});
    EXPECT_EQ((*ReflectionRecords::book(odd, typed("200", "0"), t2))["log"].size(), 2u);
    // A log that is no list cannot be extended; a new list with the one current entry replaces it.
    odd["log"] = "not a list";
    EXPECT_EQ((*ReflectionRecords::book(odd, typed("200", "0"), t2))["log"].size(), 1u);
    // An empty title refuses the whole record, whatever the counts say.
    EXPECT_FALSE(ReflectionRecords::book(std::nullopt, Json{{"title", ""}, {"total", "3"}}, t1));
}

TEST(ReflectionRecordsServiceAndMeet, SaveConditionsAndWhatIsWritten) {
    const QString now = QStringLiteral("2026-01-03T10:00:00.000");
    const Json old{{"id", "i9"}, {"title", "Old"}, {"extra", 3}};
    // The draft is laid over the old record: "id" and "extra" stay, the title is replaced, and a
    // start of null is stored as an empty text.
    const auto s = ReflectionRecords::service(old, Json{{"title", "Teacher"}, {"content", ""}, {"start", nullptr},
                                                        {"end", "2026-02-01T00:00:00.000"}, {"active", false}});
    ASSERT_TRUE(s);
    EXPECT_EQ(*s, (Json{{"id", "i9"}, {"title", "Teacher"}, {"extra", 3}, {"content", ""}, {"start", ""},
                        {"end", "2026-02-01T00:00:00.000"}, {"active", false}}));
    EXPECT_FALSE(ReflectionRecords::service(old, Json{{"title", ""}, {"active", true}}));

    // The notes alone are enough to save a meeting. With title and content both empty, as in the
    // last check, nothing is saved.
    const auto m = ReflectionRecords::meet(std::nullopt, Json{{"date", nullptr}, {"title", ""}, {"place", ""}, {"content", "notes"}}, now);
    ASSERT_TRUE(m);
    EXPECT_EQ((*m)["date"], now.toStdString()); // an emptied date is the time of saving
    EXPECT_FALSE(ReflectionRecords::meet(std::nullopt, Json{{"date", nullptr}, {"title", ""}, {"content", ""}}, now));
}

} // namespace
} // namespace zelvora::test
