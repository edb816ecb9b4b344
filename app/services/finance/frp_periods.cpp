/*
 * Cuts a date window into whole years or months of the app's calendar, names those periods, and
 * sums entries into chart buckets over them. Dates travel as yyyy-MM-dd texts, which compare in
 * date order, and each period's end is exclusive. The buckets rest on the ranges from
 * ivrPeriodRanges being sorted and without gaps.
 */
#include "services/finance/frp_periods.h"

#include "services/calendar/tavir_era.h"
#include "services/finance/biz_format.h"
#include "services/finance/biz_sum.h"
#include "services/settings/l10n_service.h"

#include <QSet>
#include <algorithm>

namespace zelvora {

namespace {

// The number in a text, 0 when it is none.
int frpNumberIn(const QString& text) {
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok ? v : 0;
}

// Orders entries of one day: planned repeats last, forecasts before them, everything else first.
// The plan test comes first, so it wins whatever the entry's source says.
int frpSourceRank(const FinanceEntry& e) {
    if (e.isRecurPlan()) return 2;
    return e.source == QLatin1String("forecast") ? 1 : 0;
}

} // namespace

QList<IvrPeriodRange> ivrPeriodRanges(const QString& start, const QString& end, const QString& granularity) {
    QList<IvrPeriodRange> out;
    const QDate s = frpParseDay(start);
    const QDate e = frpParseDay(end);
    if (!s.isValid() || !e.isValid() || !(s < e)) return out;
    const bool byYear = granularity == QLatin1String("year");
    int y = teYearOf(s);
    // Counting starts at the period that holds `start`, so the first range may begin before the
    // window and the last may end after it.
    int m = byYear ? 1 : teMonthOf(s);
    while (true) {
        const QDate first = byYear ? teYearStart(y) : teMonthStart(y, m);
        if (!(first < e)) break;
        const QDate endEx = byYear ? teYearStart(y + 1) : teMonthEndEx(y, m);
        out.append({tePeriodKey(first, byYear), bizDate(first), bizDate(endEx)});
        // Bounds the list for very long windows: it stops once it holds 601 ranges.
        if (out.size() > 600) break;
        if (byYear) {
            ++y;
        } else if (m >= 19) {
            // A year has 19 months here, so month 19 is followed by month 1 of the next year.
            m = 1;
            ++y;
        } else {
            ++m;
        }
    }
    return out;
}

QString ivrPeriodLabel(const QString& key) {
    if (key.isEmpty()) return l10n().tr(QStringLiteral("ivr_noDate"));
    const int year = frpNumberIn(key.left(4));
    // Only a seven-character key such as "2024-05" carries a month; any other length is labelled
    // by its year alone.
    if (key.size() != 7) return teYearLabel(year);
    return teYearLabel(year) + QStringLiteral(" · ") + teMonthName(frpNumberIn(key.mid(5)));
}

QString ivrChartLabel(const QString& key, const QString& granularity, bool multiYear) {
    if (key.size() < 4) return key;
    const int year = frpNumberIn(key.left(4));
    if (granularity == QLatin1String("year") || key.size() < 7) return QString::number(year);
    const int month = frpNumberIn(key.mid(5));
    // Within one year the month's name is enough. Over several years it would repeat, so "2024-05"
    // becomes "2024·5".
    if (!multiYear) return teMonthName(month);
    return QString::number(year) + QStringLiteral("·") + QString::number(month);
}

QString ivrGranLabel(const QString& granularity) {
    if (granularity == QLatin1String("quarter")) return l10n().tr(QStringLiteral("inv_granQuarter"));
    if (granularity == QLatin1String("year")) return l10n().tr(QStringLiteral("inv_granYear"));
    return l10n().tr(QStringLiteral("inv_granMonth"));
}

QString frpShiftPeriodKey(const QString& key, int n) {
    if (key.size() <= 3) return key;
    bool ok = false;
    const int year = key.left(4).toInt(&ok, 10);
    if (!ok) return key;
    // Padding keeps the year four characters wide, as the other methods cut keys at fixed places:
    // "0100-05" shifted by -1 gives "0099-05".
    return QString::number(year + n).rightJustified(4, QLatin1Char('0')) + key.mid(4);
}

QString _shiftDate(const QString& date, int n) {
    const QDate d = frpParseDay(date);
    return d.isValid() ? bizDate(teShiftYears(d, n)) : date;
}

// An open, unreadable, empty or reversed window counts as one month.
int _monthsSpan(const QString& start, const QString& end) {
    const QDate s = frpParseDay(start);
    const QDate e = frpParseDay(end);
    if (!s.isValid() || !e.isValid() || !(s < e)) return 1;
    return teMonthsSpan(s, e);
}

FrpEntries _byDate(const FrpEntries& entries) {
    // The list is reversed before a stable sort, so entries with the same date and rank come out
    // in the opposite of their given order.
    FrpEntries out(entries.crbegin(), entries.crend());
    std::stable_sort(out.begin(), out.end(), [](const FinanceEntry* a, const FinanceEntry* b) {
        const int c = a->date.compare(b->date);
        if (c != 0) return c < 0;
        return frpSourceRank(*a) < frpSourceRank(*b);
    });
    return out;
}

FrpChartBuckets frpChartBuckets(const QString& start, const QString& end, const QString& granularity,
                                qint64 opening, const FrpEntries& actual, const FrpEntries& forecast,
                                const FrpEntries& planned) {
    FrpChartBuckets out;
    out.granularity = granularity == QLatin1String("year") ? QStringLiteral("year") : QStringLiteral("month");
    QList<IvrPeriodRange> ranges = ivrPeriodRanges(start, end, out.granularity);
    // With 39 or more months the chart falls back to years, and `granularity` reports what was
    // really used.
    if (out.granularity == QLatin1String("month") && ranges.size() > 38) {
        ranges = ivrPeriodRanges(start, end, QStringLiteral("year"));
        out.granularity = QStringLiteral("year");
    }
    QSet<QString> years;
    for (const IvrPeriodRange& r : ranges) years.insert(r.key.left(4));
    const bool multiYear = years.size() > 1;
    QList<FrpBucket> buckets(ranges.size());
    for (int i = 0; i < ranges.size(); ++i) buckets[i].label = ivrChartLabel(ranges[i].key, out.granularity, multiYear);
    // The ranges follow one another, so each date text falls into at most one, found by its first day.
    const auto bucketOf = [&ranges](const QString& d) -> int {
        // Finds the first range that starts after `d` and steps back one. An empty date sorts
        // before every range and gives -1; the test against `endEx` rejects dates after the last
        // range.
        const auto it = std::upper_bound(ranges.cbegin(), ranges.cend(), d,
                                         [](const QString& text, const IvrPeriodRange& r) { return text < r.first; });
        if (it == ranges.cbegin()) return -1;
        const int i = int(it - ranges.cbegin()) - 1;
        return d < ranges[i].endEx ? i : -1;
    };
    for (const FinanceEntry* e : actual) {
        const int i = bucketOf(e->date);
        if (i < 0) continue;
        if (frpIsIncome(*e)) buckets[i].income = bizAdd(buckets[i].income, e->amount);
        else buckets[i].expense = bizAdd(buckets[i].expense, e->amount);
        buckets[i].count += 1;
    }
    for (const FinanceEntry* e : forecast) {
        const int i = bucketOf(e->date);
        if (i >= 0) buckets[i].forecast = bizAdd(buckets[i].forecast, _signed(*e));
    }
    for (const FinanceEntry* e : planned) {
        const int i = bucketOf(e->date);
        if (i < 0) continue;
        if (frpIsIncome(*e)) buckets[i].forecast = bizAdd(buckets[i].forecast, e->amount);
        buckets[i].recurring = bizAdd(buckets[i].recurring, _signed(*e));
    }
    // Only booked amounts move the balance. From an opening of 100, a bucket with income 50 and
    // expense 30 ends at 120, and the next one starts from there.
    qint64 running = opening;
    for (FrpBucket& b : buckets) {
        running = bizAdd(running, bizAdd(b.income, frpNeg(b.expense)));
        b.balance = running;
    }
    // Cut only after the running balance is done, so the 30 latest buckets still carry the sums of
    // the dropped ones.
    if (buckets.size() > 30) buckets = buckets.mid(buckets.size() - 30);
    out.buckets = buckets;
    return out;
}

int frpMonthCount(const QString& start, const QString& end, const QDate& today) {
    // The end is exclusive, so cutting it at tomorrow counts today but no later month. An empty
    // `end` sorts first and leads to a count of 1.
    const QString tomorrow = bizDate(today.addDays(1));
    return _monthsSpan(start, std::min(end, tomorrow));
}

} // namespace zelvora
