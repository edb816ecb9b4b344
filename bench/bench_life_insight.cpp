// A filter change in the life insight screen's found tab (10,000 found items) and search tab
// (5,000 queries): the screen rebuilds what it shows, within a frame.
#include "bench_support.h"

#include "ui/records/insight/life_insight_screen.h"

#include <QLineEdit>
#include <QToolButton>
#include <QCoreApplication>
#include <QTabBar>
#include <benchmark/benchmark.h>

using namespace zelvora;

namespace {

// Builds the same items and queries on each call, so only the time stamp differs. Item 7, for
// example, is a bookmark (7 % 3 = 1) cited three times (7 % 4 = 3).
LinkReport lifeInsightBenchReport() {
    LinkReport r;
    r.at = QDateTime::currentDateTime();
    for (const QString& a : lifeAreas()) r.areas.append(AreaStat{a, 0, 0, 0, {}});
    auto doc = std::make_shared<LinkDoc>();
    doc->area = QStringLiteral("memo");
    doc->title = QStringLiteral("memo");
    const QStringList kinds{QStringLiteral("gem"), QStringLiteral("bookmark"), QStringLiteral("srbox")};
    for (int i = 0; i < 10000; ++i) {
        FoundItem f;
        f.kind = kinds[i % 3];
        f.id = QString::number(i);
        f.title = QStringLiteral("item %1").arg(i);
        f.text = QStringLiteral("text of item %1, a passage of some length to cut").arg(i);
        // A quarter of the items, 2,500, get no citing document and the other 7,500 get one to
        // three, so both use filters have items to show. The citations all share one document
        // object.
        for (int k = 0; k < i % 4; ++k) f.citingDocs.append(doc);
        r.found.append(f);
    }
    for (int i = 0; i < 5000; ++i) {
        SearchStat s;
        s.q = QStringLiteral("query %1").arg(i);
        s.mode = QStringLiteral("word");
        s.count = 5000 - i;
        r.searches.append(s);
    }
    return r;
}

// A screen that shows the report at once.
std::unique_ptr<LifeInsightScreen> lifeInsightBenchScreen(int tab) {
    static const LinkReport report = lifeInsightBenchReport();
    // The builder is replaced before the screen is constructed, so the screen never starts a real
    // report. The report is static, so the coroutine needs no capture that could end before it
    // does.
    LifeInsightScreen::builder() = [](std::function<void(const QString&)>, LinkBuildStop) -> QCoro::Task<std::optional<LinkReport>> {
        co_return report;
    };
    auto screen = std::make_unique<LifeInsightScreen>();
    screen->resize(1200, 900);
    screen->show();
    // The report reaches the screen through the event loop even though it is ready at once. The
    // bound on turns ends the wait if it never arrives.
    for (int turn = 0; turn < 100000 && !screen->report(); ++turn) QCoreApplication::processEvents();
    screen->tabBar()->setCurrentIndex(tab);
    // The tab's first showing is worked off here, so it isn't charged to the first timed filter
    // change.
    QCoreApplication::processEvents();
    return screen;
}

void BM_LifeInsightFoundFilter(benchmark::State& state) {
    auto screen = lifeInsightBenchScreen(1);
    int i = 0;
    for (auto _ : state) {
        // Alternating the filter makes each iteration a real change, starting with unused.
        // Processing events inside the loop counts the work that the change posts for later.
        screen->setUseFilter(i++ % 2 ? QStringLiteral("cited") : QStringLiteral("unused"));
        QCoreApplication::processEvents();
    }
    bench::setTimeTarget(state, 16);
}
BENCHMARK(BM_LifeInsightFoundFilter)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_LifeInsightQueryFilter(benchmark::State& state) {
    auto screen = lifeInsightBenchScreen(0);
    auto* field = screen->findChild<QLineEdit*>(QStringLiteral("liQueryFilter"));
    int i = 0;
    for (auto _ : state) {
        // QLineEdit signals only a text that differs, so the two queries take turns. All 5,000
        // queries contain the first text, and 1,111 contain "query 1": 1 + 10 + 100 + 1,000.
        field->setText(i++ % 2 ? QStringLiteral("query 1") : QStringLiteral("query"));
        QCoreApplication::processEvents();
    }
    bench::setTimeTarget(state, 16);
}
BENCHMARK(BM_LifeInsightQueryFilter)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace

int main(int argc, char** argv) { return bench::runBenchmarks(argc, argv); }
