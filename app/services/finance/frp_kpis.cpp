/*
 * Builds the row of key figures above a report from totals the report already holds. Each figure
 * is a set of ready texts, a colour that can warn, and mostly a series taken from the report's
 * buckets. The steps depend on little but `net`, yet the order of the appends is the order of the
 * result.
 */
#include "services/finance/frp_kpis.h"

#include "services/finance/biz_format.h"
#include "services/finance/biz_sum.h"
#include "services/settings/l10n_service.h"

#include <cmath>

namespace zelvora {

namespace {

constexpr QRgb kFrpIncome = 0xFF2A78D6, kFrpExpense = 0xFFD63A3A, kFrpAlert = 0xFFB91C1C, kFrpAccent = 0xFF15803D,
               kFrpBalance = 0xFF0F766E, kFrpAmber = 0xFFB45309, kFrpSlate = 0xFF475569, kFrpGrey = 0xFF64748B;

QString frpKpiTr(const char* key) {
    return l10n().tr(QString::fromLatin1(key));
}

QString frpKpiT(const char* key, const QVariantMap& params) {
    return l10n().t(QString::fromLatin1(key), params);
}

QString frpMoneyLabel(const char* key, const QString& currency) {
    return frpKpiTr(key) + QStringLiteral(" (") + currency + QLatin1Char(')');
}

// Picks one value from each bucket in bucket order, so the series of all figures line up point by
// point.
template <class Of>
QList<qint64> frpSeries(const FrpReport& r, Of of) {
    QList<qint64> out;
    out.reserve(r.buckets.size());
    for (const FrpBucket& b : r.buckets) out.append(of(b));
    return out;
}

} // namespace

QList<FrpKpi> frpKpis(const FrpReport& r, const QString& currency) {
    const QString inRange = frpKpiTr("ivr_kpiInRange");
    const qint64 net = bizAdd(r.income, frpNeg(r.expense));
    QList<FrpKpi> out;

    out.append({QStringLiteral("income"), frpMoneyLabel("finIncome", currency), bizNum(r.income), inRange, kFrpIncome,
                frpSeries(r, [](const FrpBucket& b) { return b.income; })});
    out.append({QStringLiteral("expense"), frpMoneyLabel("finExpense", currency), bizNum(r.expense), inRange,
                kFrpExpense, frpSeries(r, [](const FrpBucket& b) { return b.expense; })});
    // Without income there is no margin, and the dash also avoids a division by zero. With income
    // 200 and expense 150 the foot is given 50 out of 200.
    const QString margin = r.income == 0 ? QStringLiteral("—")
                                         : frpKpiT("frp_kpiMarginFoot", {{QStringLiteral("p"), bizPct(double(net), double(r.income))}});
    out.append({QStringLiteral("net"), frpMoneyLabel("finNet", currency), bizNum(net), margin,
                net < 0 ? kFrpAlert : kFrpAccent,
                frpSeries(r, [](const FrpBucket& b) { return bizAdd(b.income, frpNeg(b.expense)); })});
    out.append({QStringLiteral("closing"), frpMoneyLabel("finClosing", currency), bizNum(r.closing),
                frpKpiT("frp_kpiOpeningFoot", {{QStringLiteral("v"), bizNum(r.opening)}}), kFrpBalance,
                frpSeries(r, [](const FrpBucket& b) { return b.balance; })});

    const std::optional<double> runway = r.runway();
    // Monthly average of the expenses, 0 when the report covers no months. An expense of 1000 over
    // 3 months shows as 333 in the foot, and an average of 0 switches to the "no spend" text.
    const double average = r.months > 0 ? double(r.expense) / double(r.months) : 0.0;
    const QString runwayFoot =
        average > 0 ? frpKpiT("frp_kpiAvgExpFoot", {{QStringLiteral("v"), bizNum(qint64(std::llround(average)))}})
                    : frpKpiTr("frp_kpiNoSpend");
    // The colour tests the exact value, not the shown one: 2.96 months reads "3.0" but is still
    // amber, while exactly 3.0 is slate. Without a runway the value is a dash in slate.
    out.append({QStringLiteral("runway"), frpKpiTr("frp_kpiRunway"),
                runway ? frpKpiT("frp_months", {{QStringLiteral("n"), QString::number(*runway, 'f', 1)}})
                       : QStringLiteral("—"),
                runwayFoot, runway && *runway < 3.0 ? kFrpAmber : kFrpSlate,
                frpSeries(r, [](const FrpBucket& b) { return b.expense; })});

    // With no expenses there is nothing to measure, so the value is a dash and the colour stays
    // calm. Otherwise 4 of 5 gives 0.8 and passes, while 39 of 49 reads "80%" yet counts as an
    // alert, as the unrounded ratio is below 0.8.
    const bool hasRatio = r.expenseCount != 0;
    const double ratio = hasRatio ? double(r.withReceipts) / double(r.expenseCount) : 0.0;
    FrpKpi receipts{QStringLiteral("receipts"), frpKpiTr("frp_kpiReceipts"),
                    hasRatio ? QString::number(ratio * 100.0, 'f', 0) + QLatin1Char('%') : QStringLiteral("—"),
                    frpKpiT("frp_kpiReceiptsFoot", {{QStringLiteral("a"), QString::number(r.withReceipts)},
                                                    {QStringLiteral("b"), QString::number(r.expenseCount)}}),
                    hasRatio && ratio < 0.8 ? kFrpAlert : kFrpAccent, {}};
    // The initializer above leaves `ratio` at 0, so it has to be set before the figure is
    // appended.
    receipts.ratio = ratio;
    out.append(receipts);

    out.append({QStringLiteral("count"), frpKpiTr("finEntries"), bizNum(qint64(r.entryCount)),
                r.plannedIncluded ? frpKpiT("frp_kpiCountFoot", {{QStringLiteral("n"), QString::number(r.plannedCount)}})
                                  : inRange,
                kFrpGrey, frpSeries(r, [](const FrpBucket& b) { return b.count; })});
    return out;
}

} // namespace zelvora
