// First-page thumbnails: 200 of them from a cold cache beside pdftoppm making the same pictures
// as many at once as the thumbnails' pool, and a grid of them shown again from the cache, frame by frame.
#include "bench_support.h"
#include "ui/pdf/pdf_first_page_thumb.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <benchmark/benchmark.h>
#include <memory>
#include <optional>

namespace zelvora {
namespace {

constexpr int kThumbFiles = 200;

struct ThumbBenchFiles {
    QTemporaryDir dir;
    QStringList paths;
};

ThumbBenchFiles& thumbBenchFiles() {
    static ThumbBenchFiles f;
    return f;
}

// A title page of some text and a coloured block, as scanned-free books have.
void thumbBenchWritePdf(const QString& path, int n) {
    QPdfWriter w(path);
    w.setPageSize(QPageSize(n % 5 == 0 ? QPageSize::A4 : QPageSize::Letter));
    w.setResolution(72);
    QPainter p(&w);
    p.fillRect(QRect(40, 40, 300, 120), QColor::fromHsv((n * 37) % 360, 160, 200));
    QFont font("Noto Serif");
    font.setPixelSize(11);
    p.setFont(font);
    for (int line = 0; line < 50; ++line)
        p.drawText(QPoint(40, 200 + line * 12), QStringLiteral("%1 · %2 In the beginning was the Word; 태초에 말씀이 계시니라").arg(n).arg(line));
}

void thumbBenchPrepare() {
    ThumbBenchFiles& f = thumbBenchFiles();
    for (int i = 0; i < kThumbFiles; ++i) {
        const QString path = f.dir.filePath(QStringLiteral("book %1.pdf").arg(i));
        thumbBenchWritePdf(path, i);
        f.paths << path;
    }
}

// As the documents folder does: one view per file, each rendered on the pool; done when every
// view holds its picture.
void BM_ThumbnailsFromAColdCache(benchmark::State& state) {
    const QStringList& paths = thumbBenchFiles().paths;
    for (auto _ : state) {
        state.PauseTiming();
        PdfThumbCache::instance().clear();
        state.ResumeTiming();
        std::vector<std::unique_ptr<PdfFirstPageThumb>> views;
        views.reserve(paths.size());
        for (const QString& path : paths) views.push_back(std::make_unique<PdfFirstPageThumb>(path, new QLabel));
        const bool done = QTest::qWaitFor([&] {
            for (const auto& v : views)
                if (!v->isLoaded()) return false;
            return true;
        }, 120000);
        if (!done) state.SkipWithError("thumbnails did not load");
        for (const auto& v : views)
            if (!v->hasPicture()) state.SkipWithError("a thumbnail failed");
    }
    bench::setTarget(state, "BM_PdftoppmThumbnailLoop", 1.2);
}
BENCHMARK(BM_ThumbnailsFromAColdCache)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same pages drawn by the same library, as many at once as the thumbnails' pool runs.
void BM_PdftoppmThumbnailLoop(benchmark::State& state) {
    const QStringList& paths = thumbBenchFiles().paths;
    const QString out = thumbBenchFiles().dir.filePath(QStringLiteral("ppm"));
    const int atOnce = std::max(1, QThreadPool::globalInstance()->maxThreadCount());
    for (auto _ : state) {
        std::vector<std::unique_ptr<QProcess>> running;
        qsizetype next = 0;
        while (next < paths.size() || !running.empty()) {
            while (next < paths.size() && int(running.size()) < atOnce) {
                auto p = std::make_unique<QProcess>();
                p->start(QStringLiteral("pdftoppm"),
                         {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-scale-to-x"),
                          QStringLiteral("240"), QStringLiteral("-scale-to-y"), QStringLiteral("-1"), QStringLiteral("-png"), paths[next],
                          out + QString::number(next)});
                ++next;
                running.push_back(std::move(p));
            }
            // The oldest ends first as often as not; waiting on it keeps the pool full enough.
            std::unique_ptr<QProcess> first = std::move(running.front());
            running.erase(running.begin());
            if (!first->waitForFinished(60000) || first->exitCode() != 0) state.SkipWithError("pdftoppm failed");
        }
    }
    state.counters["at_once"] = atOnce;
}
BENCHMARK(BM_PdftoppmThumbnailLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A second grid of all 200 from the warm cache, scrolled from top to bottom as a folder view
// does: each step makes the views of the rows coming into sight and paints. A gesture is the whole
// sweep (every one as many steps long); the iteration's time is its mean step.
void BM_ThumbnailGridFromTheCacheLongestFrame(benchmark::State& state) {
    const QStringList& paths = thumbBenchFiles().paths;
    PdfThumbCache::instance().clear();
    {
        std::vector<std::unique_ptr<PdfFirstPageThumb>> warm;
        for (const QString& path : paths) warm.push_back(std::make_unique<PdfFirstPageThumb>(path, new QLabel));
        const bool warmed = QTest::qWaitFor([&] {
            for (const auto& v : warm)
                if (!v->isLoaded()) return false;
            return true;
        }, 120000);
        if (!warmed) state.SkipWithError("thumbnails did not load");
    }
    const int columns = 6, cw = 120, ch = 170, gap = 10;
    const int rows = (kThumbFiles + columns - 1) / columns;
    std::optional<bench::GestureFrames> frames;
    for (auto _ : state) {
        QScrollArea area;
        area.resize(800, 600);
        auto* grid = new QWidget;
        grid->resize(columns * (cw + gap), rows * (ch + gap));
        area.setWidget(grid);
        area.show();
        // The empty screen's first paint (style, fonts) is the folder's, not the thumbnails'.
        benchmark::DoNotOptimize(area.viewport()->grab());
        QScrollBar* bar = area.verticalScrollBar();
        if (!frames) frames.emplace(1 + (bar->maximum() + 59) / 60);
        int made = 0;
        double sum = 0;
        int count = 0;
        QElapsedTimer t;
        for (int y = 0;; y += 60) {
            t.start();
            bar->setValue(std::min(y, bar->maximum()));
            const int lastRow = std::min(rows - 1, (bar->value() + area.viewport()->height()) / (ch + gap));
            for (; made < paths.size() && made / columns <= lastRow; ++made) {
                auto* v = new PdfFirstPageThumb(paths[made], new QLabel, grid);
                v->setGeometry((made % columns) * (cw + gap), (made / columns) * (ch + gap), cw, ch);
                v->show();
                if (!v->isLoaded()) state.SkipWithError("a cached thumbnail was not there at once");
            }
            benchmark::DoNotOptimize(area.viewport()->grab());
            const double ms = t.nsecsElapsed() / 1e6;
            frames->add(ms);
            sum += ms;
            ++count;
            if (bar->value() >= bar->maximum()) break;
        }
        state.SetIterationTime(sum / std::max(1, count) / 1000.0);
    }
    if (frames) frames->report(state);
    bench::setTimeTarget(state, 16, "longest scroll step, the views coming into sight made in it");
}
BENCHMARK(BM_ThumbnailGridFromTheCacheLongestFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace
} // namespace zelvora

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, [] { zelvora::thumbBenchPrepare(); });
}
