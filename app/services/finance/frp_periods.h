#pragma once

#include "services/finance/frp_records.h"

#include <QList>
#include <QString>

namespace zelvora {

// One faith month or year: its key, first day and the day after its last, yyyy-MM-dd.
struct IvrPeriodRange {
    QString key;
    QString first;
    QString endEx;
    bool operator==(const IvrPeriodRange&) const = default;
};

// The periods that cover [start, end), the first one holding the start; at most 601.
QList<IvrPeriodRange> ivrPeriodRanges(const QString& start, const QString& end, const QString& granularity);
QString ivrPeriodLabel(const QString& key);
QString ivrChartLabel(const QString& key, const QString& granularity, bool multiYear);
QString ivrGranLabel(const QString& granularity);
QString frpShiftPeriodKey(const QString& key, int n);
// The same day of the same faith month n faith years on; text that is no date unchanged.
QString _shiftDate(const QString& date, int n);
int _monthsSpan(const QString& start, const QString& end);
// Date order; on one day actual entries, then forecast ones, then plans, each in the order
// they were made (the store lists newest first).
FrpEntries _byDate(const FrpEntries& entries);

struct FrpChartBuckets {
    QList<FrpBucket> buckets;
    QString granularity;
};
// At most 30 buckets, the last ones; a month chart over more than 38 months goes by years.
FrpChartBuckets frpChartBuckets(const QString& start, const QString& end, const QString& granularity,
                                qint64 opening, const FrpEntries& actual, const FrpEntries& forecast,
                                const FrpEntries& planned);
// Faith months from the start to the end or tomorrow, whichever is earlier; at least 1.
int frpMonthCount(const QString& start, const QString& end, const QDate& today);

} // namespace zelvora
