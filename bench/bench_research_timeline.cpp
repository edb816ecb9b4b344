// The timeline over a board of 10,000 events in 30 columns: the cell lists rebuilt after a filter
// change against a raw sort of the same events by period, track and date; and a scroll frame
// down and sideways (the pinned strip painted too) against a bare QPainter loop drawing the
// visible cards' boxes and texts.
#include "bench_support.h"
#include "services/research/board/card_pictures.h"
#include "services/research/board/research_cells.h"
#include "services/research/board/research_periods.h"
#include "support/research_board_fixture.h"
#include "ui/research/board/views/rs_timeline_view.h"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>

using namespace zelvora;

namespace {

void prepare() {
    L10nService::instance().ensureLoaded();
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    test::RsBoardFixture fixture;
    fixture.adopt();
    // Every event's period once, as the page's first build leaves it.
    for (const auto& e : *researchStore().events) (void)rsEraOf(*e);
}

RsCellFilter allKinds(bool gradeSort) {
    return {gradeSort, {}, {QStringLiteral("event"), QStringLiteral("story"), QStringLiteral("insight")}};
}

void BM_TlCellCacheRebuild(benchmark::State& state) {
    const auto events = researchStore().events;
    RsCellCache cache;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cache.refresh(events, allKinds(false)));
        // A fresh cache each round: every round is a full rebuild.
        state.PauseTiming();
        cache = RsCellCache();
        state.ResumeTiming();
    }
    state.counters["events"] = double(events->size());
}
BENCHMARK(BM_TlCellCacheRebuild)->Unit(benchmark::kMillisecond);

// The floor: one sort of the list by period, track and date, on keys made once per event.
void BM_TlRawSortFloor(benchmark::State& state) {
    const auto events = researchStore().events;
    struct Key {
        QString period;
        QString track;
        RsYmd date;
        ResearchEvent* event;
    };
    for (auto _ : state) {
        std::vector<Key> keys;
        keys.reserve(size_t(events->size()));
        for (const auto& e : *events) keys.push_back({rsEraOf(*e), e->track, rsYmd(e->year, e->mon, e->day), e.get()});
        std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
            if (const int c = a.period.compare(b.period)) return c < 0;
            if (const int c = a.track.compare(b.track)) return c < 0;
            return rsCmp(a.date, b.date) < 0;
        });
        benchmark::DoNotOptimize(keys.data());
    }
}
BENCHMARK(BM_TlRawSortFloor)->Unit(benchmark::kMillisecond);

struct TlWindow {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    RsTimelineView* view = nullptr;
    TlWindow() {
        window->resize(1400, 900);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        view = new RsTimelineView(nullptr, researchStore().events, researchStore().stories);
        layout->addWidget(view);
        window->show();
        QCoreApplication::processEvents();
        window->repaint();
    }
};

TlWindow& tlWindow() {
    // Left to the process's end: a widget must not outlive the application object it was made under.
    static auto* w = new TlWindow;
    return *w;
}

// A gesture: a second of scrolling.
constexpr int kScrollGesture = 60;

void BM_TlScrollFrameDown(benchmark::State& state) {
    TlWindow& w = tlWindow();
    QScrollBar* bar = w.view->bands()->verticalScrollBar();
    bar->setValue(0);
    int step = 120;
    for (auto _ : bench::frames(state, kScrollGesture)) {
        if (bar->value() + step > bar->maximum() || bar->value() + step < 0) step = -step;
        bar->setValue(bar->value() + step);
        w.window->repaint();
    }
    state.counters["height"] = double(bar->maximum());
}
BENCHMARK(BM_TlScrollFrameDown)->Unit(benchmark::kMillisecond)->Iterations(5 * kScrollGesture);

void BM_TlScrollFrameSideways(benchmark::State& state) {
    TlWindow& w = tlWindow();
    w.view->bands()->verticalScrollBar()->setValue(w.view->bands()->verticalScrollBar()->maximum() / 3);
    QScrollBar* bar = w.view->findChild<QScrollArea*>(QStringLiteral("rsTlHScroll"))->horizontalScrollBar();
    bar->setValue(0);
    int step = 120;
    for (auto _ : bench::frames(state, kScrollGesture)) {
        if (bar->value() + step > bar->maximum() || bar->value() + step < 0) step = -step;
        bar->setValue(bar->value() + step);
        w.window->repaint();
    }
    state.counters["width"] = double(bar->maximum());
}
BENCHMARK(BM_TlScrollFrameSideways)->Unit(benchmark::kMillisecond)->Iterations(5 * kScrollGesture);

// A grade tap: the cells and the layout of every card made again, the view rebuilt.
void BM_TlRebuildAfterGradeTap(benchmark::State& state) {
    TlWindow& w = tlWindow();
    for (auto _ : state) {
        rsGradeSort() = !rsGradeSort();
        w.view->refresh();
    }
    rsGradeSort() = false;
    w.view->refresh();
}
BENCHMARK(BM_TlRebuildAfterGradeTap)->Unit(benchmark::kMillisecond);

// The floor of a frame: the cards the viewport shows, boxes and texts, drawn with a bare painter
// into an image of the window's size.
void BM_TlScrollFramePainterFloor(benchmark::State& state) {
    TlWindow& w = tlWindow();
    const RsTlModel& m = *w.view->model();
    QImage image(w.window->size() * w.window->devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(w.window->devicePixelRatioF());
    int top = 0;
    int step = 120;
    const int maxTop = std::max(0, m.height - 900);
    const QFont font = QApplication::font();
    for (auto _ : bench::frames(state, kScrollGesture)) {
        if (top + step > maxTop || top + step < 0) step = -step;
        top += step;
        QPainter p(&image);
        p.fillRect(image.rect(), Qt::white);
        p.setFont(font);
        const QRect view(0, top, 1400, 900);
        for (const RsTlCard& c : m.cards) {
            if (c.box.top() > view.bottom()) break;
            if (!c.box.intersects(view)) continue;
            const QRect box = c.box.translated(0, -top);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(Qt::lightGray);
            p.setBrush(QColor(0xFFFBF2));
            p.drawRoundedRect(box, 7, 7);
            p.setPen(Qt::black);
            p.drawText(box.adjusted(8, 8, -8, -8), Qt::TextWordWrap, c.event->titleShown());
            p.drawText(box.adjusted(8, 26, -8, -8), Qt::TextWordWrap, c.event->noteShown());
        }
    }
}
BENCHMARK(BM_TlScrollFramePainterFloor)->Unit(benchmark::kMillisecond)->Iterations(5 * kScrollGesture);

} // namespace

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, prepare);
}
