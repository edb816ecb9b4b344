// A rate fetch against the stand-in answering at once, beside curl's own total time for the same
// URL with the same CA. The finance page: every store notification rebuilds the dashboard from 20,000 entries (beside a
// bare loop summing the same entries by faith year, month and category into hash maps), and the
// rebuilt page is laid out and painted; the month chart paints 19 groups of 3 series (beside a
// bare QPainter loop of the same rectangles, lines and texts); a phone table measures its cells.
#include "bench_support.h"
#include "repositories/biz_repository.h"
#include "services/finance/biz_format.h"
#include "ui/biz/biz_charts.h"
#include "ui/biz/biz_tables.h"
#include "ui/biz/finance_page.h"
#include "services/finance/fx_service.h"
#include "support/await_task.h"
#include "support/local_ai_server.h"
#include "support/relay_stand_in.h"

#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QPainter>
#include <QTemporaryDir>

using namespace zelvora;

namespace {

constexpr int kPageEntries = 20000;

// The directory is made on the first call and deleted at exit, when the static is destroyed.
QTemporaryDir& pageFolder() {
    static QTemporaryDir dir;
    return dir;
}

// Returned by reference so that preparePage can assign the opened database. This static is first
// built after the folder's, so at exit its share of the database is given up before the folder is
// removed.
std::shared_ptr<AppDatabase>& pageDb() {
    static std::shared_ptr<AppDatabase> db;
    return db;
}

// Five faith years of entries ending today, in a dozen categories.
void preparePage() {
    bench::openEmptyWorkspace(pageFolder());
    // The fixed seed gives the same categories, amounts and day offsets on each run, so figures
    // can be compared. Only the dates shift, since they count back 0 to 1824 days from today.
    QRandomGenerator rng(11);
    pageDb() = AppDatabase::openForPath(pageFolder().filePath(QStringLiteral("page/db/tavir_scripture.sqlite")));
    BizRepository::ensureTables(pageDb()->sql());
    // One transaction around all the inserts spares a commit per row. Every third row, starting
    // with row 0, is income: 6,667 incomes and 13,333 expenses.
    pageDb()->sql().transaction([&] {
        for (int i = 0; i < kPageEntries; ++i)
            pageDb()->sql().exec(QStringLiteral("INSERT INTO finance_entries (id, date, kind, category, amount, fund_account) "
                                                "VALUES (?, ?, ?, ?, ?, ?)"),
                                 {QStringLiteral("fin-%1").arg(i),
                                  BizRepository::_ymd(QDate::currentDate().addDays(-rng.bounded(5 * 365))),
                                  i % 3 ? QStringLiteral("expense") : QStringLiteral("income"),
                                  QStringLiteral("cat-%1").arg(rng.bounded(12)), QVariant::fromValue<qint64>(rng.bounded(1, 500000)),
                                  i % 4 ? QStringLiteral("bank") : QString()});
    });
    // The filled database becomes the session's before the reload. The benchmarks below take their
    // entries from the repository, not from pageDb().
    setSessionDatabase(pageDb());
    BizRepository::instance().reload();
}

void BM_BareDashboardSums(benchmark::State& state) {
    const QList<FinanceEntry>& entries = BizRepository::instance().entries();
    for (auto _ : state) {
        // Both maps start empty in each iteration, so their growth is part of the measured work.
        QHash<int, qint64> byMonth;
        QHash<QString, qint64> byCategory;
        for (const FinanceEntry& e : entries) {
            // Packs year and month into one integer: year 181, month 3 gives 18103. Two digits are
            // enough for 19 months, so two different months never share a key.
            const int key = e.year() * 100 + e.month();
            // The sums are net: an income of 500 adds 500, and any other kind with that amount
            // subtracts it.
            const qint64 v = e.kind == QLatin1String("income") ? e.amount : -e.amount;
            byMonth[key] += v;
            byCategory[e.category] += v;
        }
        // Using the sizes keeps the optimizer from dropping the loop as dead work.
        benchmark::DoNotOptimize(byMonth.size() + byCategory.size());
    }
}
BENCHMARK(BM_BareDashboardSums)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DashboardRebuild(benchmark::State& state) {
    FinancePage page({});
    for (auto _ : state) {
        const int before = page.rebuildCount();
        emit BizRepository::instance().changed();
        // No event loop runs between the signal and this check, so the rebuild has to happen
        // inside the emit, exactly once. A rebuild that was postponed or done twice would report
        // an error instead of a misleading time.
        if (page.rebuildCount() != before + 1) state.SkipWithError("no rebuild");
    }
    // Deletions that the rebuilds deferred are carried out here, after the loop, so their cost
    // stays out of the figure.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    bench::setTarget(state, "BM_BareDashboardSums", 5.0);
}
BENCHMARK(BM_DashboardRebuild)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DashboardLayoutAndPaint(benchmark::State& state) {
    FinancePage page({});
    page.resize(1400, 900);
    page.show();
    QImage target(page.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // The rebuild and the deletion of discarded widgets happen with the clock stopped, which
        // leaves only layout and painting in the frame's figure.
        state.PauseTiming();
        emit BizRepository::instance().changed();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
        // No event loop runs in this benchmark, so pending layout requests are delivered by hand
        // before the page is rendered.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        page.render(&target);
    }
    bench::setTimeTarget(state, 16);
}
BENCHMARK(BM_DashboardLayoutAndPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

QList<BizSeriesData> benchSeries() {
    QList<BizSeriesData> out;
    const QColor colours[] = {QColor(0x2A, 0x78, 0xD6), QColor(0xD6, 0x3A, 0x3A), QColor(0x0F, 0x76, 0x6E)};
    for (int s = 0; s < 3; ++s) {
        BizSeriesData d{QStringLiteral("Series %1").arg(s), colours[s], {}};
        // Values run from 1000 to 1868: the last one, s = 2 and j = 18, is 1000 + (666 + 202) %
        // 900. All are positive, so every bar has a height.
        for (int j = 0; j < 19; ++j) d.values.append(1000 + (j * 37 + s * 101) % 900);
        out.append(d);
    }
    return out;
}

QStringList benchLabels() {
    QStringList out;
    // One label for each of the 19 values in a series; the two counts must change together.
    for (int j = 1; j <= 19; ++j) out.append(QStringLiteral("Month %1").arg(j));
    return out;
}

// The same ticks, bars and label cells drawn straight, from precomputed rectangles.
void BM_BarePainterChart(benchmark::State& state) {
    const QList<BizSeriesData> series = benchSeries();
    const QStringList labels = benchLabels();
    // This chart is never shown or painted. It only supplies bar rectangles, ticks and plot
    // geometry, so the bare loop draws what the real chart would at this width.
    BizBarChart chart(labels, series, 220, [](qint64 v) { return bizNum(v); }, true);
    const int width = 1000;
    QList<QRectF> bars;
    QList<QColor> colours;
    // Flattens the groups into two parallel lists before timing starts. Rectangle i of a group
    // takes the colour of series i, so a group must not hold more rectangles than there are
    // series.
    for (int j = 0; j < 19; ++j) {
        const QList<QRectF> r = chart.barRects(j, width);
        for (int i = 0; i < r.size(); ++i) {
            bars.append(r.at(i));
            colours.append(series.at(i).color);
        }
    }
    const QList<double> ticks = BizBarChart::_ticks(chart.maxValue());
    const auto g = chart.geometryFor(width);
    QImage img(width, 220, QImage::Format_ARGB32_Premultiplied);
    QFont small;
    small.setPixelSize(10);
    for (auto _ : state) {
        img.fill(Qt::white);
        QPainter p(&img);
        p.setFont(small);
        for (double t : ticks) {
            // Maps a tick to a height, with y growing downwards: zero lands on the plot's bottom
            // edge and the last tick at y = 20. In a plot 180 high, a tick half as large as the
            // last gives 20 + 180 - 90 = 110. The last tick is a divisor and must not be zero.
            const double y = 20 + g.plotHeight - t / ticks.last() * g.plotHeight;
            p.setPen(Qt::gray);
            p.drawText(QRectF(0, y - 7, 46, 14), Qt::AlignRight | Qt::AlignVCenter, bizCompact(t));
            p.drawLine(QPointF(52, y), QPointF(52 + g.plotWidth, y));
        }
        for (int i = 0; i < bars.size(); ++i) p.fillRect(bars.at(i), colours.at(i));
        for (int j = 0; j < 19; ++j)
            p.drawText(QRectF(52 + j * g.group, 20 + g.plotHeight, g.group, 20), Qt::AlignCenter, labels.at(j));
    }
}
BENCHMARK(BM_BarePainterChart)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BarChartPaint(benchmark::State& state) {
    BizBarChart chart(benchLabels(), benchSeries(), 220, [](qint64 v) { return bizNum(v); }, true);
    chart.resize(1000, 300);
    chart.show();
    // Lets the pending layout give the canvas its final size before the image is allocated from
    // it.
    QCoreApplication::processEvents();
    QImage img(chart.canvas()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        img.fill(Qt::white);
        // DrawChildren alone leaves out the window background, so the white fill above does the
        // clearing, as in the bare loop.
        chart.canvas()->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    bench::setTarget(state, "BM_BarePainterChart", 1.5);
}
BENCHMARK(BM_BarChartPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PhoneTableMeasure(benchmark::State& state) {
    BizTableData d;
    d.header = {QStringLiteral("Month"), QStringLiteral("Income"), QStringLiteral("Expense"), QStringLiteral("Net"),
                QStringLiteral("Balance"), QStringLiteral("Net T.E. 181"), QStringLiteral("vs prior year")};
    // Each row has seven cells to match the header, as does the total. Net is income less expense:
    // 123457 - 98765 = 24692 per step. The widening to qint64 comes before the multiplication, and
    // the largest balance is 19 * 1234567 = 23456773.
    for (int i = 0; i < 20; ++i)
        d.rows.append({QStringLiteral("Month %1").arg(i), bizNum(qint64(i) * 123457), bizNum(qint64(i) * 98765),
                       bizNum(qint64(i) * 24692), bizNum(qint64(i) * 1234567), bizNum(qint64(i) * 2222), bizDelta(i, 3)});
    d.total = QStringList{QStringLiteral("Total"), "1", "2", "3", "4", "5", "6"};
    RfTable table(d);
    // A gesture: a second of a window's resize at 60 frames a second.
    for (auto _ : bench::frames(state, 60)) {
        table.resize(699 - (state.iterations() % 2), 800);
        benchmark::DoNotOptimize(table._colWidths());
    }
    bench::setTimeTarget(state, 16);
}
BENCHMARK(BM_PhoneTableMeasure)->Unit(benchmark::kMillisecond)->UseRealTime();

// One stand-in rate service over https for both fetch figures.
struct FxBenchService {
    // Members are destroyed in reverse order, so the server goes first, then the certificates it
    // was built from, and the folder last.
    QTemporaryDir dir;
    std::optional<test::LoopbackTls> tls;
    std::unique_ptr<test::LocalAiServer> server;
    QString caPath;
};

// Built on first use and then shared. If no certificate can be made, the server stays null, which
// callers must test for, and the next call tries again.
FxBenchService& fxBench() {
    static FxBenchService s;
    if (!s.server) {
        s.tls = test::makeLoopbackTls(s.dir.path());
        if (!s.tls) return s;
        s.server = std::make_unique<test::LocalAiServer>(s.tls->server);
        // The request is ignored, so both base addresses get the same body. Its four rates are the
        // count that BM_RateFetch checks.
        s.server->fallback = [](const test::LocalAiServer::Request&) {
            return test::LocalAiServer::status(
                200, R"({"result":"success","time_last_update_unix":1740823200,"rates":{"USD":1,"EUR":0.92,"KRW":1400,"JPY":150}})");
        };
        s.caPath = s.dir.filePath(QStringLiteral("ca.pem"));
        // curl reads its trusted certificates from a file, whereas the app's fetch takes the list
        // directly; both come from the same trust list.
        QFile ca(s.caPath);
        if (ca.open(QIODevice::WriteOnly))
            for (const QSslCertificate& c : s.tls->trust) ca.write(c.toPem());
    }
    return s;
}

void BM_CurlRateFetch(benchmark::State& state) {
    FxBenchService& s = fxBench();
    if (!s.server) return state.SkipWithError("no loopback certificate");
    const QString url = s.server->url(QStringLiteral("/v6/latest/USD"));
    for (auto _ : state) {
        QProcess curl;
        QEventLoop loop;
        // Connected before the start so that the end of the process cannot be missed. A very quick
        // curl may already be done after waitForStarted, and then the loop must not be entered, as
        // nothing would quit it.
        QObject::connect(&curl, &QProcess::finished, &loop, &QEventLoop::quit);
        // The body is discarded, so standard output holds nothing but the total time in seconds,
        // ready to be parsed as a number.
        curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                            QStringLiteral("-w"), QStringLiteral("%{time_total}"), QStringLiteral("--cacert"),
                                            s.caPath, url});
        if (!curl.waitForStarted(10000)) return state.SkipWithError("curl did not start");
        // The stand-in answers on this thread's loop while curl waits for it.
        if (curl.state() != QProcess::NotRunning) loop.exec();
        bool ok = false;
        const double seconds = QString::fromLatin1(curl.readAllStandardOutput()).toDouble(&ok);
        if (!ok || curl.exitCode() != 0) return state.SkipWithError("curl failed");
        // With manual timing this value is the figure, so starting the process is not counted:
        // 0.012 from curl is reported as 12 ms.
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_CurlRateFetch)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);

void BM_RateFetch(benchmark::State& state) {
    FxBenchService& s = fxBench();
    if (!s.server) return state.SkipWithError("no loopback certificate");
    FxServices& services = FxServices::current();
    const FxServices saved = services;
    services.firstBase = s.server->url(QString());
    services.secondBase = s.server->url(QString());
    services.caCertificates = s.tls->trust;
    for (auto _ : state) {
        const FxLive live = test::awaitTask(fetchLiveFx(), 20000);
        if (live.rates.size() != 4) state.SkipWithError("not every rate");
    }
    services = saved;
    bench::setTarget(state, "BM_CurlRateFetch", 1.5);
}
BENCHMARK(BM_RateFetch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

} // namespace

// The benchmarks expect the store to be filled already, so preparePage has to run before the first
// of them.
int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, preparePage);
}
