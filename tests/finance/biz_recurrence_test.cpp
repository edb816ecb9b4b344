/*
 * Checks how repeating entries become dated occurrences: the date arithmetic, the rows posted up
 * to today and the plans shown after it. The date test compares the code with lines printed by a
 * separate Python script. The others save an origin or insert rows by SQL, let the store post on
 * save or reload, and read the result back with postedDates. Expected dates rest on the fixture's
 * today, 2025-02-01, unless a test sets another day.
 */
#include "finance/biz_store_fixture.h"

#include "support/temp_home.h"

#include <QFile>
#include <QProcess>

namespace zelvora::test {
namespace {

using BizRecurrence = BizStoreFixture;

// The oracle writes "-" for a missing date. Text that does not parse gives the same invalid QDate,
// so the two cannot be told apart afterwards.
QDate bizDay(const QString& text) {
    return text == QLatin1String("-") ? QDate() : QDate::fromString(text, Qt::ISODate);
}

// Returns the script's output as lines. On failure it records a test failure and returns an empty
// list, which then stops the caller at its check on the number of lines.
QStringList runFaithDatesOracle() {
    const QString script = sourceDir() + QStringLiteral("/tests/finance/faith_dates_oracle.py");
    const QString python =
        QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
    QProcess p;
    p.start(python, {script});
    if (!p.waitForStarted(60000)) {
        ADD_FAILURE() << "python3 does not start: " << p.errorString().toStdString();
        return {};
    }
    // Closing standard input gives the script an end of file, so it cannot sit waiting for input.
    p.closeWriteChannel();
    // -1 waits without a time limit. QProcess goes on collecting output during the wait, so a long
    // listing does not fill the pipe and block the script.
    p.waitForFinished(-1);
    // The exit code means something only after a normal exit, so the status is looked at as well.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << "the date oracle failed: " << p.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Writes occurrences in the oracle's form, number and date joined by a colon and items by commas,
// such as "1:2025-01-08,2:2025-01-15", with "-" for none. The two sides can then be compared as
// plain text.
QString bizOccurrenceText(const QList<BizRepository::Occurrence>& list) {
    QStringList parts;
    for (const auto& o : list) parts.append(QString::number(o.n) + QLatin1Char(':') + BizRepository::_ymd(o.date));
    return parts.isEmpty() ? QStringLiteral("-") : parts.join(QLatin1Char(','));
}

// The first field of each line picks the check: N is a single nth date, O a run of occurrences, R
// an origin to store, and U the plans expected on one day. The R lines have to come before the
// first U line, which is where the origins are inserted.
TEST_F(BizRecurrence, DatesMatchAnIndependentOracleOverFourFaithYears) {
    const QStringList lines = runFaithDatesOracle();
    // A complete run has 21,915 N lines and 13,149 O lines, so this floor catches a script that
    // failed or stopped early.
    ASSERT_GT(lines.size(), 30000);
    int nth = 0, ranges = 0, upcoming = 0, mismatches = 0;
    QList<QStringList> origins;
    for (const QString& line : lines) {
        const QStringList f = line.split(QLatin1Char(' '));
        // Gives up after the 21st mismatch, so one wrong rule does not flood the log with
        // thousands of failures.
        if (mismatches > 20) break;
        if (f[0] == QLatin1String("N")) {
            ++nth;
            const QDate got = recurNth(bizDay(f[1]), f[2], f[3].toInt());
            if (BizRepository::_ymd(got) != f[4]) {
                ++mismatches;
                ADD_FAILURE() << line.toStdString() << " got " << BizRepository::_ymd(got).toStdString();
            }
        } else if (f[0] == QLatin1String("O")) {
            ++ranges;
            FinanceEntry origin = entry(QStringLiteral("o"), f[1], 1, f[2], f[4] == QLatin1String("-") ? QString() : f[4]);
            const QDate from = bizDay(f[5]);
            // The optional lower bound is left out when the oracle gives "-"; an invalid QDate is
            // never passed in its place.
            const auto got = BizRepository::_occurrences(origin, bizDay(f[3]),
                                                         from.isValid() ? std::optional<QDate>(from) : std::nullopt);
            if (bizOccurrenceText(got) != f[6]) {
                ++mismatches;
                ADD_FAILURE() << line.toStdString() << "\n got " << bizOccurrenceText(got).toStdString();
            }
        } else if (f[0] == QLatin1String("R")) {
            origins.append(f);
        } else if (f[0] == QLatin1String("U")) {
            // Done once, on the first U line, so that all origins are loaded together. With today
            // set back to 2000, the reload finds nothing due for origins dated later, and the
            // plans below are worked out from the origins alone.
            if (upcoming == 0) {
                for (const QStringList& o : origins)
                    sql().exec(QStringLiteral("INSERT INTO finance_entries (id, date, repeat_rule, repeat_until, amount) "
                                              "VALUES (?, ?, ?, ?, 5)"),
                               {o[1], o[2], o[3], o[4] == QLatin1String("-") ? QString() : o[4]});
                store().setTodayForTests(QDate(2000, 1, 1));
                store().reload();
            }
            ++upcoming;
            store().setTodayForTests(bizDay(f[1]));
            QList<FinanceEntry> plans = store().recurringUpcoming();
            // Puts the plans in date order and then by series, to match the oracle's text. Dates
            // written as year, month and day sort correctly as strings.
            std::stable_sort(plans.begin(), plans.end(), [](const FinanceEntry& a, const FinanceEntry& b) {
                return a.date != b.date ? a.date < b.date : a.seriesId < b.seriesId;
            });
            QStringList got;
            for (const FinanceEntry& p : plans) {
                // The occurrence number is what follows the last hyphen, so a series id may
                // contain hyphens itself: "rp-origin-dated-today-1" ends in 1.
                EXPECT_EQ(p.id, QStringLiteral("rp-") + p.seriesId + QLatin1Char('-') + p.id.section(QLatin1Char('-'), -1));
                EXPECT_EQ(p.source, QStringLiteral("recur_plan"));
                EXPECT_TRUE(p.repeat.isEmpty() && p.repeatUntil.isEmpty() && p.receipts.isEmpty());
                EXPECT_EQ(p.amount, 5);
                got.append(p.seriesId + QLatin1Char(':') + p.id.section(QLatin1Char('-'), -1) + QLatin1Char(':') + p.date);
            }
            // The expected plans are separated by spaces too, so the earlier split cut them apart;
            // everything after the tag and the day is joined again.
            const QString want = f.mid(2).join(QLatin1Char(' '));
            if ((got.isEmpty() ? QStringLiteral("-") : got.join(QLatin1Char(' '))) != want) {
                ++mismatches;
                ADD_FAILURE() << "plans on " << f[1].toStdString() << "\n want " << want.left(600).toStdString()
                              << "\n got  " << got.join(QLatin1Char(' ')).left(600).toStdString();
            }
        }
    }
    // Four years with one leap day have 4 × 365 + 1 = 1461 days. The exact totals show that no
    // group of lines went missing or carried a tag the loop passes over.
    EXPECT_EQ(nth, 1461 * 3 * 5);
    EXPECT_EQ(ranges, 1461 * 3 * 3);
    EXPECT_EQ(upcoming, 7);
}

TEST_F(BizRecurrence, PostingReachesTodayAndStopsAtTheEnd) {
    // The end date itself is still posted, and an end that cannot be read counts as no end. The
    // origin is not an occurrence of its own, so one dated today posts nothing yet. A month here
    // is 19 days: 2024-12-29 leads to 2025-01-17, and the next step, 2025-02-05, is past today.
    const struct {
        const char* name;
        const char* date;
        const char* rule;
        const char* until;
        QStringList posted;
    } cases[] = {
        {"weekly with an end", "2025-01-01", "weekly", "2025-01-15", {QStringLiteral("2025-01-08"), QStringLiteral("2025-01-15")}},
        {"unreadable end", "2025-01-10", "weekly", "soon", {QStringLiteral("2025-01-17"), QStringLiteral("2025-01-24"), QStringLiteral("2025-01-31")}},
        {"an occurrence on today", "2025-01-25", "weekly", "", {QStringLiteral("2025-02-01")}},
        {"origin dated today", "2025-02-01", "weekly", "", {}},
        {"unknown rule", "2024-01-01", "daily", "", {}},
        {"date that does not parse", "2024-13-40", "weekly", "", {}},
        {"monthly on a day 19", "2024-12-29", "monthly", "", {QStringLiteral("2025-01-17")}},
        {"yearly stays in its month", "2023-01-01", "yearly", "", {QStringLiteral("2024-01-01"), QStringLiteral("2025-01-01")}},
    };
    for (const auto& c : cases) {
        // The case name with hyphens becomes the entry id. The checks after the loop use two of
        // these ids, so renaming those cases means changing the checks too.
        const QString id = QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('-'));
        store().saveEntry(entry(id, QString::fromLatin1(c.date), 9, QString::fromLatin1(c.rule), QString::fromLatin1(c.until)));
        EXPECT_EQ(postedDates(id), c.posted) << c.name;
    }
    // A posted row takes amount and category from its origin but not the rule, the end or the
    // receipts. With a rule of its own it would read as another schedule.
    const FinanceEntry* posted = find(BizRepository::occurrenceId(QStringLiteral("weekly-with-an-end"), QStringLiteral("2025-01-08")));
    ASSERT_NE(posted, nullptr);
    EXPECT_EQ(posted->source, QStringLiteral("recur"));
    EXPECT_EQ(posted->amount, 9);
    EXPECT_EQ(posted->category, QStringLiteral("huququllah"));
    EXPECT_TRUE(posted->repeat.isEmpty() && posted->repeatUntil.isEmpty() && posted->receipts.isEmpty());

    // The entries of all cases are in the store by now, so the plans of every series are searched.
    // Posting covers days up to and including today and planning starts the day after; an overlap
    // would show one occurrence twice.
    bool todayPlanned = false, originTomorrow = false;
    for (const FinanceEntry& p : store().recurringUpcoming()) {
        todayPlanned |= p.date == QLatin1String("2025-02-01");
        originTomorrow |= p.id == QLatin1String("rp-origin-dated-today-1") && p.date == QLatin1String("2025-02-08");
    }
    EXPECT_FALSE(todayPlanned) << "today's occurrence is posted, not planned";
    EXPECT_TRUE(originTomorrow);
}

// The plans asked for again after each change of what they are made from: the origin's row, the
// day, the cap and the origin's removal.
TEST_F(BizRecurrence, ThePlansFollowEveryChangeOfWhatTheyAreMadeFrom) {
    // Gives the first two plans of series "w" as date and amount, which is enough to see a change
    // of either.
    const auto plans = [] {
        QStringList out;
        for (const FinanceEntry& p : store().recurringUpcoming())
            if (p.seriesId == QLatin1String("w")) out.append(p.date + QLatin1Char(':') + QString::number(p.amount));
        return out.mid(0, 2);
    };
    // The occurrence of 2025-02-01 falls on today and is posted at once, so the plans begin a week
    // later.
    const QString id = store().saveEntry(entry(QStringLiteral("w"), QStringLiteral("2025-01-25"), 9, QStringLiteral("weekly")));
    EXPECT_EQ(plans(), (QStringList{QStringLiteral("2025-02-08:9"), QStringLiteral("2025-02-15:9")}));
    FinanceEntry changed = *find(id);
    changed.amount = 7;
    store().saveEntry(changed);
    EXPECT_EQ(plans(), (QStringList{QStringLiteral("2025-02-08:7"), QStringLiteral("2025-02-15:7")}));
    // Only the day changes here, with no save or reload, so plans remembered from the earlier call
    // must not be returned.
    store().setTodayForTests(QDate(2025, 3, 1));
    EXPECT_EQ(plans(), (QStringList{QStringLiteral("2025-03-08:7"), QStringLiteral("2025-03-15:7")}));
    // Counted from 2025-01-25, 2025-03-01 is occurrence 5, 2025-03-08 is 6 and 2025-03-15 is 7. A
    // cap of 6 therefore leaves one plan. The cap counts from the origin, not from today.
    BizRepository::setOccurrenceCapForTests(6);
    EXPECT_EQ(plans(), QStringList{QStringLiteral("2025-03-08:7")});
    BizRepository::setOccurrenceCapForTests(0);
    store().deleteEntry(id);
    EXPECT_EQ(plans(), QStringList{});
}

TEST_F(BizRecurrence, AnOriginFarBackPostsItsBoundOfOccurrencesOnce) {
    // The origin lies 2100 weeks, or 14,700 days, before today, so 2100 occurrences are due and
    // 2000 of them are posted.
    store().saveEntry(entry(QStringLiteral("old"), QDate(2025, 2, 1).addDays(-7 * 2100).toString(Qt::ISODate), 1,
                            QStringLiteral("weekly")));
    EXPECT_EQ(postedDates(QStringLiteral("old")).size(), 2000);
    store().reload();
    // Counts the table's rows after another reload. A bound that applied to each pass instead of
    // the whole series would have added the other 100 by now.
    EXPECT_EQ(sql().scalar(QStringLiteral("SELECT COUNT(*) FROM finance_entries WHERE series_id = 'old'")).toInt(), 2000);
}

TEST_F(BizRecurrence, RowsPostedElsewhereOrEarlierAreRecognisedByTheirDay) {
    // A row of an older build under a random id, and a peer's row under the shared id.
    sql().exec(QStringLiteral("INSERT INTO finance_entries (id, date, repeat_rule, amount) VALUES ('o', '2025-01-01', 'weekly', 3)"));
    // Its id is not the one posting would make for this day, so only a comparison by date can tell
    // that the day is taken.
    sql().exec(QStringLiteral("INSERT INTO finance_entries (id, date, series_id, source) VALUES ('fin-1-aaaaaaaaaa', '2025-01-08', 'o', 'recur')"));
    // This row has the very id that posting would use. The amount 99 differs from the origin's 3,
    // so an overwrite would show.
    sql().exec(QStringLiteral("INSERT INTO finance_entries (id, date, series_id, source, amount) VALUES (?, '2025-01-15', 'o', 'recur', 99)"),
               {BizRepository::occurrenceId(QStringLiteral("o"), QStringLiteral("2025-01-15"))});
    // A series whose origin is gone is left alone.
    sql().exec(QStringLiteral("INSERT INTO finance_entries (id, date, series_id, source) VALUES ('orphan', '2025-01-08', 'gone', 'recur')"));
    store().reload();
    EXPECT_EQ(postedDates(QStringLiteral("o")),
              (QStringList{QStringLiteral("2025-01-08"), QStringLiteral("2025-01-15"), QStringLiteral("2025-01-22"),
                           QStringLiteral("2025-01-29")}));
    EXPECT_EQ(find(BizRepository::occurrenceId(QStringLiteral("o"), QStringLiteral("2025-01-15")))->amount, 99) << "kept as it was";
    EXPECT_EQ(postedDates(QStringLiteral("gone")), QStringList{QStringLiteral("2025-01-08")});
    // SHA-256 of "o|2025-01-22", as every device works it out.
    EXPECT_EQ(BizRepository::occurrenceId(QStringLiteral("o"), QStringLiteral("2025-01-22")),
              QStringLiteral("fin-e0438271b6957b9f257e"));
    EXPECT_NE(find(QStringLiteral("fin-e0438271b6957b9f257e")), nullptr);
}

TEST_F(BizRecurrence, AFailingInsertKeepsTheRowsBeforeItAndTheNextReloadPostsTheRest) {
    sql().exec(QStringLiteral("CREATE TRIGGER refuse_day BEFORE INSERT ON finance_entries WHEN NEW.date = '2025-01-22' "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    store().saveEntry(entry(QStringLiteral("o"), QStringLiteral("2025-01-01"), 1, QStringLiteral("weekly")));
    // Occurrences are inserted in date order and posting stops at the first refusal: 2025-01-29 is
    // absent although the trigger would accept it. The two earlier rows stay, so the run is not
    // undone as a whole.
    EXPECT_EQ(postedDates(QStringLiteral("o")), (QStringList{QStringLiteral("2025-01-08"), QStringLiteral("2025-01-15")}));
    sql().exec(QStringLiteral("DROP TRIGGER refuse_day"));
    // The first reload fills in the two missing days. The second has nothing left to post, and the
    // row count of 4 below confirms it.
    store().reload();
    store().reload();
    EXPECT_EQ(postedDates(QStringLiteral("o")),
              (QStringList{QStringLiteral("2025-01-08"), QStringLiteral("2025-01-15"), QStringLiteral("2025-01-22"),
                           QStringLiteral("2025-01-29")}));
    EXPECT_EQ(sql().scalar(QStringLiteral("SELECT COUNT(*) FROM finance_entries WHERE series_id = 'o'")).toInt(), 4);
}

TEST_F(BizRecurrence, ANewScheduleAddsItsMissingDaysAndKeepsTheOldRows) {
    store().saveEntry(entry(QStringLiteral("o"), QStringLiteral("2025-01-01"), 1, QStringLiteral("weekly"), QStringLiteral("2025-01-15")));
    // Saving under the same id replaces the origin, now one day later. Its days 2025-01-09 and
    // 2025-01-16 are added, while the rows of the former schedule are not removed.
    store().saveEntry(entry(QStringLiteral("o"), QStringLiteral("2025-01-02"), 1, QStringLiteral("weekly"), QStringLiteral("2025-01-16")));
    EXPECT_EQ(postedDates(QStringLiteral("o")), (QStringList{QStringLiteral("2025-01-08"), QStringLiteral("2025-01-09"),
                                                             QStringLiteral("2025-01-15"), QStringLiteral("2025-01-16")}));
}

TEST_F(BizRecurrence, ABrokenSkipListCountsAsEmpty) {
    // Four occurrences are due by today. An object, an unclosed array and an empty text skip
    // nothing, so all four are posted. In the mixed array the date still counts while 7 and null
    // match no day, which leaves three.
    const struct {
        const char* stored;
        int posted;
    } cases[] = {{"{\"2025-01-08\":1}", 4}, {"[\"2025-01-08\"", 4}, {"[\"2025-01-08\",7,null]", 3}, {"", 4}};
    int i = 0;
    for (const auto& c : cases) {
        const QString id = QStringLiteral("s%1").arg(i++);
        // The skip list is stored under the origin's id and has to be there before the entry is
        // saved, since the save posts at once.
        store().setSetting(QStringLiteral("recur_skip_") + id, QString::fromLatin1(c.stored));
        store().saveEntry(entry(id, QStringLiteral("2025-01-01"), 1, QStringLiteral("weekly")));
        EXPECT_EQ(postedDates(id).size(), c.posted) << c.stored;
    }
}

} // namespace
} // namespace zelvora::test
