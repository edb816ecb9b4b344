/*
 * Checks the seven key figures that frpKpis derives from a finance report and a currency code. One
 * test compares ids, texts, colours and series by position; the others look figures up by id with
 * frpKpiOf. Reports are filled by hand, so each expected number can be worked out from the fields
 * set beside it. Expected sentences are built from translation keys, not from fixed wording.
 */
#include "finance/finance_report/frp_test_env.h"
#include "services/finance/frp_kpis.h"

namespace zelvora::test {
namespace {

using FrpKpis = FrpEnglish;

// Returns a reference into the list passed in, so the result must not outlive that list. An
// unknown id records a failure and yields an empty figure, which lets the remaining checks still
// run.
const FrpKpi& frpKpiOf(const QList<FrpKpi>& kpis, const char* id) {
    for (const FrpKpi& k : kpis)
        if (k.id == QLatin1String(id)) return k;
    // Static, because a reference to it leaves the function.
    static const FrpKpi none;
    ADD_FAILURE() << "no figure " << id;
    return none;
}

QString frpKpiT(const char* key, const char* name, const QString& value) {
    return l10n().t(QString::fromLatin1(key), {{QString::fromLatin1(name), value}});
}

TEST_F(FrpKpis, SevenFiguresInOrderWithTheirSeries) {
    FrpReport r;
    r.income = 1500;
    r.expense = 900;
    r.opening = 200;
    r.closing = 800;
    r.months = 3;
    r.entryCount = 7;
    r.expenseCount = 5;
    r.withReceipts = 4;
    // Each bucket adds one point to a series: net is 1000 - 400 = 600 and 500 - 500 = 0, count is
    // 3 and 4. The 9 and -5 show up in no series.
    r.buckets = {{QStringLiteral("a"), 1000, 400, 9, -5, 3, 800}, {QStringLiteral("b"), 500, 500, 0, 0, 4, 800}};
    const QList<FrpKpi> k = frpKpis(r, QStringLiteral("KRW"));
    QStringList ids;
    for (const FrpKpi& f : k) ids.append(f.id);
    EXPECT_EQ(ids, (QStringList{"income", "expense", "net", "closing", "runway", "receipts", "count"}));
    EXPECT_EQ(k[0].label, tr("finIncome") + QStringLiteral(" (KRW)"));
    EXPECT_EQ(k[0].value, QStringLiteral("1,500"));
    EXPECT_EQ(k[0].foot, tr("ivr_kpiInRange"));
    EXPECT_EQ(k[0].color, 0xFF2A78D6u);
    EXPECT_EQ(k[0].series, (QList<qint64>{1000, 500}));
    EXPECT_EQ(k[1].color, 0xFFD63A3Au);
    EXPECT_EQ(k[1].series, (QList<qint64>{400, 500}));
    EXPECT_EQ(k[2].value, QStringLiteral("600"));
    // Margin is net over income: 600 / 1500 = 40.0%.
    EXPECT_EQ(k[2].foot, frpKpiT("frp_kpiMarginFoot", "p", QStringLiteral("40.0%")));
    EXPECT_EQ(k[2].color, 0xFF15803Du);
    EXPECT_EQ(k[2].series, (QList<qint64>{600, 0}));
    EXPECT_EQ(k[3].foot, frpKpiT("frp_kpiOpeningFoot", "v", QStringLiteral("200")));
    EXPECT_EQ(k[3].color, 0xFF0F766Eu);
    EXPECT_EQ(k[3].series, (QList<qint64>{800, 800}));
    EXPECT_EQ(k[4].series, (QList<qint64>{400, 500}));
    // Average spending is 900 / 3 = 300 a month, so 800 lasts 2.67 months, shown as 2.7.
    EXPECT_EQ(k[4].value, frpKpiT("frp_months", "n", QStringLiteral("2.7")));
    EXPECT_EQ(k[4].color, 0xFFB45309u) << "under three months";
    EXPECT_EQ(k[4].foot, frpKpiT("frp_kpiAvgExpFoot", "v", QStringLiteral("300")));
    EXPECT_TRUE(k[5].series.isEmpty());
    // 4 of 5 expenses have a receipt; the share counts expenses, not the 7 entries.
    EXPECT_DOUBLE_EQ(k[5].ratio, 0.8);
    EXPECT_EQ(k[6].value, QStringLiteral("7"));
    EXPECT_EQ(k[6].series, (QList<qint64>{3, 4}));
    EXPECT_EQ(k[6].color, 0xFF64748Bu);
    for (const FrpKpi& f : k) EXPECT_EQ(qAlpha(f.color), 255) << f.id.toStdString();
}

TEST_F(FrpKpis, EdgeCases) {
    // Report fields that a row does not set keep their defaults. The check is a plain function
    // pointer, so the lambdas must stay without captures.
    struct Case {
        const char* name;
        qint64 income, expense, closing;
        int months, expenseCount, withReceipts;
        void (*check)(const QList<FrpKpi>&);
    };
    const Case cases[] = {
        {"a window without entries", 0, 0, 0, 1, 0, 0,
         [](const QList<FrpKpi>& k) {
             EXPECT_EQ(frpKpiOf(k, "income").value, QStringLiteral("0"));
             EXPECT_EQ(frpKpiOf(k, "net").value, QStringLiteral("0"));
             // Without income there is nothing to divide by, so the margin is a dash rather than
             // 0%.
             EXPECT_EQ(frpKpiOf(k, "net").foot, QStringLiteral("—"));
             EXPECT_EQ(frpKpiOf(k, "count").value, QStringLiteral("0"));
             EXPECT_EQ(frpKpiOf(k, "runway").value, QStringLiteral("—"));
             EXPECT_EQ(frpKpiOf(k, "runway").foot, l10n().tr(QStringLiteral("frp_kpiNoSpend")));
             EXPECT_EQ(frpKpiOf(k, "runway").color, 0xFF475569u);
             EXPECT_EQ(frpKpiOf(k, "receipts").value, QStringLiteral("—"));
             // No expense means no missing receipt, hence the same colour as 4 of 5.
             EXPECT_EQ(frpKpiOf(k, "receipts").color, 0xFF15803Du);
         }},
        {"300 over three months with 1,800 left", 0, 300, 1800, 3, 1, 1,
         [](const QList<FrpKpi>& k) {
             EXPECT_EQ(frpKpiOf(k, "runway").value, frpKpiT("frp_months", "n", QStringLiteral("18.0")));
             EXPECT_EQ(frpKpiOf(k, "runway").foot, frpKpiT("frp_kpiAvgExpFoot", "v", QStringLiteral("100")));
             EXPECT_EQ(frpKpiOf(k, "runway").color, 0xFF475569u);
         }},
        {"a negative closing balance", 0, 300, -5, 3, 0, 0,
         [](const QList<FrpKpi>& k) {
             // A negative balance counts as no reserve: 0.0 months, not -5 / 100.
             EXPECT_EQ(frpKpiOf(k, "runway").value, frpKpiT("frp_months", "n", QStringLiteral("0.0")));
             EXPECT_EQ(frpKpiOf(k, "runway").color, 0xFFB45309u);
             EXPECT_EQ(frpKpiOf(k, "net").color, 0xFFB91C1Cu);
             EXPECT_EQ(frpKpiOf(k, "net").value, QStringLiteral("-300"));
         }},
        {"an average of a half rounds away from zero", 0, 5, 10, 2, 0, 0,
         [](const QList<FrpKpi>& k) {
             // 5 over two months is 2.5, shown as 3.
             EXPECT_EQ(frpKpiOf(k, "runway").foot, frpKpiT("frp_kpiAvgExpFoot", "v", QStringLiteral("3")));
         }},
        {"4 of 5 receipts", 0, 5, 10, 1, 5, 4,
         [](const QList<FrpKpi>& k) {
             EXPECT_EQ(frpKpiOf(k, "receipts").value, QStringLiteral("80%"));
             EXPECT_EQ(frpKpiOf(k, "receipts").color, 0xFF15803Du);
             EXPECT_EQ(frpKpiOf(k, "receipts").foot,
                       l10n().t(QStringLiteral("frp_kpiReceiptsFoot"), {{QStringLiteral("a"), 4}, {QStringLiteral("b"), 5}}));
         }},
        {"3 of 4 receipts", 0, 5, 10, 1, 4, 3,
         [](const QList<FrpKpi>& k) {
             EXPECT_EQ(frpKpiOf(k, "receipts").value, QStringLiteral("75%"));
             // 75% changes the colour while 80% does not, so the limit lies above 75 and at most
             // at 80.
             EXPECT_EQ(frpKpiOf(k, "receipts").color, 0xFFB91C1Cu);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrpReport r;
        r.income = c.income;
        r.expense = c.expense;
        r.closing = c.closing;
        r.months = c.months;
        r.expenseCount = c.expenseCount;
        r.withReceipts = c.withReceipts;
        c.check(frpKpis(r, QStringLiteral("USD")));
    }
}

TEST_F(FrpKpis, PlannedEntriesOnlyNameThemselvesInTheCountFoot) {
    FrpReport r;
    r.entryCount = 4;
    r.plannedCount = 9;
    // plannedCount alone leaves the foot unchanged; plannedIncluded decides.
    EXPECT_EQ(frpKpiOf(frpKpis(r, {}), "count").foot, tr("ivr_kpiInRange"));
    r.plannedIncluded = true;
    // A copy, not a reference: the list from frpKpis is gone after this statement.
    const FrpKpi count = frpKpiOf(frpKpis(r, {}), "count");
    EXPECT_EQ(count.value, QStringLiteral("4"));
    EXPECT_EQ(count.foot, frpKpiT("frp_kpiCountFoot", "n", QStringLiteral("9")));
    // Shows that the two texts differ; otherwise the check on the foot could pass with the wrong
    // one.
    EXPECT_NE(count.foot, tr("ivr_kpiInRange"));
}

} // namespace
} // namespace zelvora::test
