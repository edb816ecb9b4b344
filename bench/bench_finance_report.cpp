// The finance report: the report screen builds a report on every option change, over a book of
// 20,000 entries (four faith years, 30 categories, six fund accounts, 50 recurring origins), for
// every type, both granularities and the five ranges, beside a bare loop that groups the same
// entries by faith period and category into a hash map; and the cells of a 20,000-line detail
// report with all 21 columns, beside formatting the same numbers with bizNum alone.
#include "bench_support.h"
#include "repositories/biz_repository.h"
#include "services/calendar/tavir_era.h"
#include "services/finance/biz_format.h"
#include "services/finance/frp_builder.h"
#include "services/finance/frp_cells.h"

#include <QHash>

using namespace zelvora;

namespace {

constexpr int kPlainEntries = 19950;
constexpr int kOrigins = 50;
const QDate kReportToday(2026, 1, 15);

QTemporaryDir& reportFolder() {
    static QTemporaryDir dir;
    return dir;
}

const QStringList& reportRanges() {
    static const QStringList ranges = {QStringLiteral("all"), QStringLiteral("thisYear"), QStringLiteral("lastYear"),
                                       QStringLiteral("last12m"), QStringLiteral("custom")};
    return ranges;
}

void prepare() {
    bench::openEmptyWorkspace(reportFolder());
    BizRepository& store = BizRepository::instance();
    store.setTodayForTests(kReportToday);
    store.reload();
    store.setSetting(QStringLiteral("opening_balance"), QStringLiteral("250000"));
    store.setSetting(QStringLiteral("fin_accounts_custom"),
                     QStringLiteral("[{\"id\":\"facc-a\",\"name\":\"Wallet\",\"type\":\"cash\"},"
                                    "{\"id\":\"facc-b\",\"name\":\"Savings\",\"type\":\"bank\"},"
                                    "{\"id\":\"facc-c\",\"name\":\"Visa\",\"type\":\"card\"}]"));
    const QStringList funds = {QStringLiteral("card"), QStringLiteral("loan"), QStringLiteral("bank"),
                               QStringLiteral("facc-a"), QStringLiteral("facc-b"), QStringLiteral("facc-c")};
    QRandomGenerator rng(11);
    const QDate first = teYearStart(179);
    const qint64 days = first.daysTo(kReportToday);
    Database& db = database().sql();
    const char* rules[] = {"weekly", "monthly", "yearly"};
    db.transaction([&] {
        for (int i = 0; i < kPlainEntries + kOrigins; ++i) {
            const bool origin = i >= kPlainEntries;
            const QDate date = origin ? kReportToday.addDays(-qint64(rng.bounded(100)))
                                      : first.addDays(rng.bounded(int(days)));
            db.exec(QStringLiteral("INSERT INTO finance_entries (id, date, kind, category, amount, memo, fund_account, "
                                   "receipts_json, repeat_rule) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    {QStringLiteral("fin-%1").arg(i), BizRepository::_ymd(date),
                     i % 3 ? QStringLiteral("expense") : QStringLiteral("income"),
                     QStringLiteral("cat%1").arg(rng.bounded(30)), QVariant::fromValue<qint64>(rng.bounded(1, 500000)),
                     QStringLiteral("메모 ") + bench::hangulSyllables(rng, 8), funds[rng.bounded(6)],
                     i % 5 == 0 ? QStringLiteral("[\"rcpt_a.jpg\"]") : QStringLiteral("[]"),
                     origin ? QString::fromLatin1(rules[i % 3]) : QString()});
        }
    });
    store.reload();
}

FrpOptions reportOptions(int type, const QString& gran, const QString& range) {
    FrpOptions o;
    const QString id = frpTypeIds()[type % frpTypeIds().size()];
    o.setType(id);
    if (type >= frpTypeIds().size()) o.setYoyBy(QStringLiteral("category"));
    o.gran = gran;
    o.range = range;
    o.from = QStringLiteral("2024-01-01");
    o.to = QStringLiteral("2025-12-31");
    return o;
}

// The bare form of the grouping: the faith period and category of each entry, summed in a hash map.
qint64 bareGrouping(const QList<FinanceEntry>& entries) {
    QHash<QString, qint64> sums;
    for (const FinanceEntry& e : entries) {
        const QDate d = QDate::fromString(e.date, Qt::ISODate);
        if (!d.isValid()) continue;
        sums[tePeriodKey(d) + QLatin1Char('|') + e.category] += e.kind == QLatin1String("income") ? e.amount : -e.amount;
    }
    return sums.size();
}

// Ten passes, one per granularity and range, as the report below builds ten reports.
void BM_BareGroupingLoop(benchmark::State& state) {
    const QList<FinanceEntry>& entries = BizRepository::instance().entries();
    for (auto _ : state)
        for (int i = 0; i < 10; ++i) benchmark::DoNotOptimize(bareGrouping(entries));
}
BENCHMARK(BM_BareGroupingLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

// One type (the tenth is year over year by category): both granularities and the five ranges.
void BM_BuildFinanceReport(benchmark::State& state) {
    const BizRepository& store = BizRepository::instance();
    const QDateTime now(kReportToday, QTime(10, 0));
    for (auto _ : state)
        for (const QString& gran : {QStringLiteral("month"), QStringLiteral("year")})
            for (const QString& range : reportRanges()) {
                const FrpReport r = buildFinanceReport(store, reportOptions(int(state.range(0)), gran, range), now);
                if (r.months < 1) state.SkipWithError("no report");
                benchmark::DoNotOptimize(r.groups.constData());
            }
    bench::setTarget(state, "BM_BareGroupingLoop", 8.0);
}
BENCHMARK(BM_BuildFinanceReport)->DenseRange(0, 9)->Unit(benchmark::kMillisecond)->UseRealTime();

const FrpReport& detailReport() {
    static const FrpReport report = [] {
        FrpOptions o;
        o.setType(QStringLiteral("detail"));
        o.range = QStringLiteral("all");
        o.columns = frpColumnIds();
        return buildFinanceReport(BizRepository::instance(), o, QDateTime(kReportToday, QTime(10, 0)));
    }();
    return report;
}

// The numbers the cells show, formatted with bizNum and nothing else.
void BM_BizNumDetailNumbers(benchmark::State& state) {
    const FrpReport& r = detailReport();
    std::vector<qint64> values;
    for (const FrpGroup& g : r.groups)
        for (const FrpLine& l : g.lines)
            for (qint64 v : {qint64(l.entryCount()), l.income(), l.expense(), l.net(), l.amount(), l.forecast(),
                             l.recurring(), l.expected(), l.balance.value_or(0), qint64(l.entry->receipts.size())})
                values.push_back(v);
    for (auto _ : state)
        for (qint64 v : values) {
            const QString text = bizNum(v);
            benchmark::DoNotOptimize(text.constData());
        }
}
BENCHMARK(BM_BizNumDetailNumbers)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FrpCellDetail(benchmark::State& state) {
    const FrpReport& r = detailReport();
    if (r.groups.isEmpty() || r.groups[0].lines.size() < 20000) {
        state.SkipWithError("not a 20,000-line report");
        return;
    }
    for (auto _ : state)
        for (const FrpGroup& g : r.groups)
            for (const FrpLine& l : g.lines)
                for (const QString& id : r.options.columns) {
                    const QString text = frpCell(r, g, l, id);
                    benchmark::DoNotOptimize(text.constData());
                }
    bench::setTarget(state, "BM_BizNumDetailNumbers", 3.0);
}
BENCHMARK(BM_FrpCellDetail)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, prepare);
}
