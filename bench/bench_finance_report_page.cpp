// The report screen over a book of 20,000 entries: an option change rebuilds and paints the
// preview (the builder's own time plus 32 ms); a scroll step of a 20,000-line detail table; the
// chart's painter over 30 buckets beside a bare QPainter loop drawing the same shapes; the CSV of
// a 20,000-line detail report beside the same fields built with a bare string loop and written.
#include "bench_support.h"
#include "repositories/biz_repository.h"
#include "services/finance/biz_format.h"
#include "services/finance/frp_builder.h"
#include "services/finance/frp_csv.h"
#include "ui/biz/finance_report_page.h"
#include "ui/biz/frp_chart.h"
#include "ui/biz/frp_report_table.h"

#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QScrollBar>
#include <algorithm>
#include <chrono>

using namespace zelvora;

namespace {

// The one "today" that the store, the page and the builder share, so reports do not move with the
// machine's clock. It lies after the newest possible entry: 2022-03-21 plus at most 1,389 days is
// 2026-01-08.
const QDate kPageToday(2026, 1, 15);

// Made on the first call and removed when the program exits; the workspace and both CSV files live
// in it.
QTemporaryDir& pageFolder() {
    static QTemporaryDir dir;
    return dir;
}

// Has to run before the first call of detailReport(), which reads the store once and keeps what it
// found.
void prepare() {
    bench::openEmptyWorkspace(pageFolder());
    BizRepository& store = BizRepository::instance();
    store.setTodayForTests(kPageToday);
    store.reload();
    // A fixed seed fills the book with the same entries on every run, so timings of two runs
    // compare.
    QRandomGenerator rng(13);
    const QDate first(2022, 3, 21);
    Database& db = database().sql();
    // Every third entry, from the first, is income: 6,667 against 13,333 expenses. Amounts run
    // from 1 to 499,999, and the comma in each memo makes it a CSV field that needs quotes.
    db.transaction([&] {
        for (int i = 0; i < 20000; ++i)
            db.exec(QStringLiteral("INSERT INTO finance_entries (id, date, kind, category, amount, memo, fund_account) "
                                   "VALUES (?, ?, ?, ?, ?, ?, 'bank')"),
                    {QStringLiteral("fin-%1").arg(i), BizRepository::_ymd(first.addDays(rng.bounded(1390))),
                     i % 3 ? QStringLiteral("expense") : QStringLiteral("income"), QStringLiteral("cat%1").arg(rng.bounded(30)),
                     QVariant::fromValue<qint64>(rng.bounded(1, 500000)), QStringLiteral("memo, ") + bench::hangulSyllables(rng, 6)});
    });
    // The rows went in by plain SQL, past the repository, so it has to read them again.
    store.reload();
    FinanceReportPage::setNowForTests(QDateTime(kPageToday, QTime(10, 0)));
}

// Built on the first call and shared by the table and CSV benchmarks, so none of them times the
// build when the call comes before its loop. The entries are held as pointers: reloading the store
// between benchmarks could leave them dangling.
const FrpReport& detailReport() {
    static const FrpReport r = [] {
        FrpOptions o;
        o.setType(QStringLiteral("detail"));
        o.range = QStringLiteral("all");
        return buildFinanceReport(BizRepository::instance(), o, QDateTime(kPageToday, QTime(10, 0)));
    }();
    return r;
}

void BM_ReportOptionChange(benchmark::State& state) {
    FinanceReportPage page({}, {});
    page.resize(1280, 900);
    page.show();
    QApplication::processEvents();
    // The builder's own time for the same reports, measured here: the target is that plus 32 ms.
    std::vector<double> builds;
    // Three category builds and two period builds, the two types the timed loop switches between.
    for (int i = 0; i < 5; ++i) {
        FrpOptions o;
        o.setType(i % 2 ? QStringLiteral("period") : QStringLiteral("category"));
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(buildFinanceReport(BizRepository::instance(), o, QDateTime(kPageToday, QTime(10, 0))).groups.size());
        builds.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    // Sorted so that builds[2] is the median: 9, 10, 11, 12 and 40 ms give a target of 11 + 32 =
    // 43 ms, and the one slow build does not loosen it.
    std::sort(builds.begin(), builds.end());
    int flip = 0;
    for (auto _ : state) {
        // The type alternates, so no iteration asks for the type the one before it set.
        const QString type = ++flip % 2 ? QStringLiteral("period") : QStringLiteral("category");
        page._change([type](FrpOptions& o) { o.setType(type); });
        QImage shot(page.size(), QImage::Format_ARGB32);
        // render() paints at once into the image, which puts the painting inside the timed stretch
        // without waiting for a paint event.
        page.render(&shot);
        benchmark::DoNotOptimize(shot.bits());
        // Events the change left behind are worked off with the clock stopped, so they do not pile
        // up into the next iteration.
        state.PauseTiming();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    bench::setTimeTarget(state, builds[2] + 32, "builder=" + std::to_string(int(builds[2])) + "ms+32ms");
}
BENCHMARK(BM_ReportOptionChange)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DetailTableScrollStep(benchmark::State& state) {
    FrpReportTable table(detailReport(), QStringLiteral("USD"), {});
    table.resize(1100, 700);
    table.show();
    QApplication::processEvents();
    QScrollBar* bar = table.verticalScrollBar();
    int step = 0;
    // A gesture: a second of scroll steps at 60 frames a second.
    for (auto _ : bench::frames(state, 60)) {
        // Wraps before the end: with rows of 30 and a maximum of 100,000, step 1,111 goes to
        // 99,990 and step 1,112 to 80. The 1 keeps the remainder from dividing by zero when there
        // is nothing to scroll.
        bar->setValue((++step * 3 * table.verticalHeader()->defaultSectionSize()) % std::max(1, bar->maximum()));
        // repaint() paints before it returns; update() would only queue the paint, outside the
        // timed step.
        table.viewport()->repaint();
    }
    bench::setTimeTarget(state, 16);
}
BENCHMARK(BM_DetailTableScrollStep)->Unit(benchmark::kMillisecond)->UseRealTime();

QList<FrpBucket> chartBuckets() {
    QList<FrpBucket> out;
    // Labels repeat after 19 buckets, and every third bucket carries the value 200 where the
    // others have 0.
    for (int i = 0; i < 30; ++i)
        out.append({QStringLiteral("182·%1").arg(i % 19 + 1), 1000 + 37 * i, 800 + 53 * (i % 7), i % 3 ? 0 : 200, 0, 4, 5000 - 90 * i});
    return out;
}

// The same bars, line, dots and labels drawn straight onto the painter.
void BM_BareChartPainterLoop(benchmark::State& state) {
    const QList<FrpBucket> b = chartBuckets();
    QImage img(1000, 230, QImage::Format_ARGB32_Premultiplied);
    QFont f;
    f.setPointSizeF(10.5);
    for (auto _ : state) {
        img.fill(Qt::white);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(f);
        const double s = 900.0 / 30;
        QPolygonF line;
        for (int t = 0; t < 5; ++t) {
            p.fillRect(QRectF(48, 210 - t * 50, 900, 1), QColor(0xEE, 0xF2, 0xF6));
            p.drawText(QPointF(10, 214 - t * 50), bizCompact(t * 500.0));
            p.drawText(QPointF(954, 214 - t * 50), bizCompact(t * 1500.0));
        }
        for (int i = 0; i < 30; ++i) {
            // The middle of the bucket's 30-wide slot: 63 for the first, with income at 52 to 62
            // and expense at 64 to 74.
            const double x = 48 + i * s + s / 2;
            QPainterPath inc, exp;
            inc.addRoundedRect(QRectF(x - 11, 210 - b[i].income / 10.0, 10, b[i].income / 10.0), 3, 3);
            exp.addRoundedRect(QRectF(x + 1, 210 - b[i].expense / 10.0, 10, b[i].expense / 10.0), 3, 3);
            p.fillPath(inc, QColor(0x2A, 0x78, 0xD6));
            p.fillPath(exp, QColor(0xD6, 0x3A, 0x3A));
            if (b[i].forecast > 0) p.fillRect(QRectF(x - 11, 200 - b[i].income / 10.0 - 20, 10, 20), QColor(0x8B, 0x5C, 0xF6));
            p.drawText(QPointF(x - 12, 224), QFontMetrics(f).elidedText(b[i].label, Qt::ElideRight, int(s - 2)));
            line.append(QPointF(x, 210 - b[i].balance / 30.0));
        }
        p.setPen(QPen(QColor(0x0F, 0x76, 0x6E), 2));
        p.drawPolyline(line);
        // Without this the dots would also get the line's 2-wide outline and come out larger.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x0F, 0x76, 0x6E));
        for (const QPointF& pt : line) p.drawEllipse(pt, 2.6, 2.6);
    }
}
BENCHMARK(BM_BareChartPainterLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FrpChartPainter(benchmark::State& state) {
    // Constructed outside the loop: only paint() is measured, on an image of the bare loop's size
    // and format.
    const FrpChartPainter painter(chartBuckets(), true, QFont());
    QImage img(1000, 230, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        img.fill(Qt::white);
        QPainter p(&img);
        painter.paint(p, QSizeF(img.size()));
    }
    // The floor is found by its name as text, so renaming that function means changing this string
    // too.
    bench::setTarget(state, "BM_BareChartPainterLoop", 1.5);
}
BENCHMARK(BM_FrpChartPainter)->Unit(benchmark::kMillisecond)->UseRealTime();

QString csvPath(const char* name) {
    return pageFolder().filePath(QString::fromLatin1(name));
}

// The same fields straight from the entries, joined and written.
void BM_BareCsvLoop(benchmark::State& state) {
    const FrpReport& r = detailReport();
    for (auto _ : state) {
        QString out;
        qint64 balance = r.opening;
        for (const FinanceEntry* e : r.entries) {
            const bool income = e->kind == QLatin1String("income");
            // Runs on from the opening balance: from 1,000, an income of 500 gives 1,500 and an
            // expense of 200 then 1,300. Any kind other than income counts as an expense.
            balance += income ? e->amount : -e->amount;
            out += e->date + QLatin1Char(',') + (income ? QStringLiteral("Income") : QStringLiteral("Expense")) +
                   QLatin1Char(',') + e->category + QLatin1Char(',') + e->fundAccount + QStringLiteral(",\"") + e->memo +
                   QStringLiteral("\",") + QString::number(income ? e->amount : 0) + QLatin1Char(',') +
                   QString::number(income ? 0 : e->amount) + QLatin1Char(',') + QString::number(balance) + QStringLiteral(",0\r\n");
        }
        // QSaveFile writes to a temporary file and puts it in place on commit(). Both CSV
        // benchmarks pay for this alike, so their ratio reflects how the text is built.
        QSaveFile f(csvPath("bare.csv"));
        f.open(QIODevice::WriteOnly);
        f.write(out.toUtf8());
        f.commit();
    }
}
// Wall time, since CPU time would leave out the waits for the disk.
BENCHMARK(BM_BareCsvLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FinanceReportCsv(benchmark::State& state) {
    const FrpReport& r = detailReport();
    // A smaller report would meet the target too easily, so the run is marked as failed instead.
    if (r.entries.size() < 20000) state.SkipWithError("not a 20,000-line report");
    for (auto _ : state) {
        const QByteArray bytes = buildFinanceReportCsv(r, QStringLiteral("USD"));
        QSaveFile f(csvPath("report.csv"));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        f.commit();
    }
    bench::setTarget(state, "BM_BareCsvLoop", 2.0);
}
BENCHMARK(BM_FinanceReportCsv)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, prepare);
}
