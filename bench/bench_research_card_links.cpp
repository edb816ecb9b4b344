// 300 card links over the spectrum of 3,000 date labels. The figure is a whole scroll frame as the
// user gets it (the list moved, its one measuring pass, the event loop's turn and the window's
// paint), within 16 ms, beside a floor of a bare loop mapping the mounted tiles plus a bare
// QPainter drawing 300 cubic curves. The links' own part of a frame (the pass and the painting of
// the lines and memo labels into an image, without the list's layout, the cards' paint or the
// event loop) is kept as a breakdown of it.
#include "bench_support.h"
#include "models/app_database.h"
#include "services/research/board/research_store.h"
#include "services/research/board/research_tracks.h"
#include "services/research/board/rs_card_link_store.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "ui/research/board/cards/rs_card_links.h"
#include "ui/research/board/page/research_page_state.h"
#include "ui/research/board/views/rs_spectrum_view.h"
#include "ui/research/board/views/rs_year_probe.h"
#include "ui/research/tavir_research_page.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <benchmark/benchmark.h>

using namespace zelvora;

namespace {

constexpr int kClLabels = 3000;
constexpr int kClLinks = 300;

struct ClBoard {
    std::shared_ptr<const RsEventList> events;
    std::shared_ptr<const RsStoryList> stories;
};

const ClBoard& clBoard() {
    static const ClBoard b = [] {
        const QStringList tracks = {kRsTracks()[0], QStringLiteral("세계 정치"), QStringLiteral("Column A"),
                                    QStringLiteral("Column B"), QStringLiteral("Column C")};
        auto events = std::make_shared<RsEventList>();
        for (int i = 0; i < kClLabels; ++i)
            for (int k = 0; k < 2; ++k) {
                auto e = std::make_shared<ResearchEvent>(QStringLiteral("e%1_%2").arg(i).arg(k), QString(),
                                                         tracks[(i + k * 2) % tracks.size()]);
                e->year = QString::number(1500 + i);
                e->title = QStringLiteral("사건 %1").arg(i);
                *events << e;
            }
        return ClBoard{events, std::make_shared<const RsStoryList>()};
    }();
    return b;
}

void clSettle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// A page (for its state) and the spectrum in a window of its own, with links among the cards of
// the rows around the anchor, so every link is drawn while those rows show.
struct ClShown {
    TavirResearchPage page;
    QWidget window;
    RsSpectrumView* view = nullptr;
    RsCardLinks* links = nullptr;
    ClShown() : page(std::function<void()>()) {
        RsCardLinkList list;
        for (int i = 0; i < kClLinks; ++i) {
            // Rows 340 … 350 hold the 1844 anchor's neighbours.
            const int a = 340 + i % 6, b = 340 + (i * 7 + 3) % 10;
            RsCardLink l = rsNewCardLink(QStringLiteral("e%1_%2").arg(a).arg(i % 2), QStringLiteral("e%1_%2").arg(b).arg((i / 2) % 2), i);
            l.memo = i % 3 ? QStringLiteral("같은 해의 일 %1").arg(i) : QString();
            list << l;
        }
        rsPutCardLinks(list);
        window.resize(1200, 800);
        view = new RsSpectrumView(&page, clBoard().events, clBoard().stories, &window);
        view->setGeometry(window.rect());
        window.show();
        clSettle();
        links = RsCardLinks::of(page.state());
    }
    QWidget* layer(const char* name) const { return view->linkArea()->findChild<QWidget*>(QString::fromLatin1(name)); }
};

// A gesture: the list scrolled out to one end, over to the other and back, 40 px a frame.
constexpr int kClGesture = 16;

// One scroll step, settled, outside the timing: the frame that follows is what is measured.
void clStep(ClShown& shown, double& step) {
    RsCenteredList* list = shown.view->list();
    if (list->offset() + step > 160 || list->offset() + step < -160) step = -step;
    list->setOffset(list->offset() + step);
    shown.links->_clScheduled = true; // the timed pass below stands for the scheduled one
    clSettle();
    shown.links->_clScheduled = false;
}

void BM_CardLinksFrameFloor(benchmark::State& state) {
    ClShown shown;
    QImage image(shown.view->linkArea()->size(), QImage::Format_ARGB32_Premultiplied);
    double step = 40;
    bench::GestureFrames frames(kClGesture);
    for (auto _ : state) {
        state.PauseTiming();
        clStep(shown, step);
        state.ResumeTiming();
        QElapsedTimer frame;
        frame.start();
        QHash<QString, QRectF> rects;
        QWidget* area = shown.view->linkArea();
        for (RsYearProbe* p : shown.links->_clProbes->members())
            if (area->isAncestorOf(p)) rects.insert(p->label(), QRectF(p->mapTo(area, QPoint()), p->size()));
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0x6A, 0x1B, 0x9A, 0xCC), 2));
        for (const RsCardLink& l : *shown.links->_clLinks) {
            const QRectF a = rects.value(l.a), b = rects.value(l.b);
            QPainterPath path(a.center());
            path.cubicTo(QPointF(a.center().x(), b.center().y()), QPointF(b.center().x(), a.center().y()), b.center());
            p.drawPath(path);
        }
        p.end();
        benchmark::DoNotOptimize(rects.size());
        frames.add(double(frame.nsecsElapsed()) / 1e6);
    }
    frames.report(state);
    state.counters["tiles"] = double(shown.links->_clProbes->size());
    // A floor itself names no floor: its label is a note alone.
    state.SetLabel("mapTo loop + 300 bare cubic curves");
}
// Its frames take ten times the figures' and it holds no figure to a ratio: four whole gestures
// (sixty-four frames) give the median of its worst frames for the reader in two fifths of the time
// ten took.
BENCHMARK(BM_CardLinksFrameFloor)->Unit(benchmark::kMillisecond)->Iterations(4 * kClGesture);

// The links' part of a scroll frame alone: less than a frame, so it is no figure of its own.
void BM_CardLinksFrame(benchmark::State& state) {
    ClShown shown;
    QWidget* lines = shown.layer("rsClLines");
    QWidget* labels = shown.layer("rsClLabels");
    QImage image(shown.view->linkArea()->size(), QImage::Format_ARGB32_Premultiplied);
    double step = 40;
    const int runsBefore = shown.links->computeRuns();
    qint64 measureNs = 0, linesNs = 0, labelsNs = 0;
    bench::GestureFrames frames(kClGesture);
    for (auto _ : state) {
        state.PauseTiming();
        clStep(shown, step);
        state.ResumeTiming();
        const qint64 frameStart = measureNs + linesNs + labelsNs;
        QElapsedTimer t;
        t.start();
        shown.links->_clCompute();
        measureNs += t.nsecsElapsed();
        t.restart();
        image.fill(Qt::transparent);
        lines->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        linesNs += t.nsecsElapsed();
        t.restart();
        labels->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        labelsNs += t.nsecsElapsed();
        frames.add(double(measureNs + linesNs + labelsNs - frameStart) / 1e6);
    }
    frames.report(state);
    state.counters["measure_ms"] = double(measureNs) / 1e6 / double(state.iterations());
    state.counters["lines_ms"] = double(linesNs) / 1e6 / double(state.iterations());
    state.counters["labels_ms"] = double(labelsNs) / 1e6 / double(state.iterations());
    state.counters["drawn"] = double(labels->property("rsClLabelTexts").toStringList().size());
    state.counters["passes"] = double(shown.links->computeRuns() - runsBefore) / double(state.iterations());
    bench::setFloor(state, "BM_CardLinksFrameFloor", "the links' part of a scroll frame");
}
BENCHMARK(BM_CardLinksFrame)->Unit(benchmark::kMillisecond)->Iterations(10 * kClGesture);

// Scrolling as the application does: how many measuring passes follow one step.
void BM_CardLinksPassesPerScrollFrame(benchmark::State& state) {
    ClShown shown;
    RsCenteredList* list = shown.view->list();
    double step = 40;
    int frames = 0;
    const int before = shown.links->computeRuns();
    for (auto _ : bench::frames(state, kClGesture)) {
        if (list->offset() + step > 160 || list->offset() + step < -160) step = -step;
        for (int i = 0; i < 4; ++i) list->setOffset(list->offset() + step / 4);
        clSettle();
        ++frames;
    }
    state.counters["passes_per_frame"] = double(shown.links->computeRuns() - before) / frames;
    bench::setTarget(state, "BM_CardLinksFrameFloor", 0, 16, "a scroll frame with its one measuring pass");
}
BENCHMARK(BM_CardLinksPassesPerScrollFrame)->Unit(benchmark::kMillisecond)->Iterations(10 * kClGesture);

std::unique_ptr<AppDatabase>& clDb() {
    static std::unique_ptr<AppDatabase> db;
    return db;
}

void prepare() {
    Preferences::setInstance(std::make_unique<MemoryPreferences>());
    L10nService::instance().ensureLoaded();
    clDb() = std::make_unique<AppDatabase>(Database::openInMemory());
    listDbSyncService().ensureTableAndReload(*clDb());
    (void)clBoard();
}

} // namespace

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, prepare);
}
