// The spectrum over 3,000 date labels (6,000 events over five columns and 600 stories): its first
// paint against a bare QPainter loop that draws the visible rows' card boxes and texts, the
// header's titles, the years with their era tags and the anchor pill, and one
// scroll frame (a step of the centred list and its repaint), which must stay within 16 ms.
#include "bench_support.h"
#include "board_bench_support.h"
#include "services/research/board/research_store.h"
#include "services/research/board/research_tracks.h"
#include "ui/research/board/views/rs_spectrum_view.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <benchmark/benchmark.h>

using namespace zelvora;

namespace {

constexpr int kLabels = 3000;

struct SpecBoard {
    std::shared_ptr<const RsEventList> events;
    std::shared_ptr<const RsStoryList> stories;
};

const SpecBoard& board() {
    static const SpecBoard b = [] {
        const QStringList tracks = {kRsTracks()[0], QStringLiteral("세계 정치"), QStringLiteral("Column A"),
                                    QStringLiteral("Column B"), QStringLiteral("Column C")};
        auto events = std::make_shared<RsEventList>();
        auto stories = std::make_shared<RsStoryList>();
        for (int i = 0; i < kLabels; ++i) {
            const QString year = QString::number(344 + i);
            for (int k = 0; k < 2; ++k) {
                auto e = std::make_shared<ResearchEvent>(QStringLiteral("e%1_%2").arg(i).arg(k), QString(),
                                                         tracks[(i + k * 2) % tracks.size()]);
                e->year = year;
                e->title = QStringLiteral("사건 %1 — 바그다드에서 콘스탄티노플로 %2").arg(i).arg(k);
                e->note = QStringLiteral("A note about event %1 that runs over two lines of the card.").arg(i);
                e->people = {QStringLiteral("인물 %1").arg(i % 90)};
                e->places = {QStringLiteral("아카")};
                *events << e;
            }
            if (i % 5 == 0) {
                auto s = std::make_shared<ResearchStory>(QStringLiteral("s%1").arg(i));
                s->year = year;
                s->title = QStringLiteral("이야기 %1").arg(i);
                s->body = QStringLiteral("The story's body %1.").arg(i);
                *stories << s;
            }
        }
        return SpecBoard{events, stories};
    }();
    return b;
}

void specSettle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// The spectrum over the board in a shown window of `size`, settled.
struct ShownSpectrum {
    QWidget window;
    RsSpectrumView* view;
    explicit ShownSpectrum(QSize size) {
        window.resize(size);
        view = new RsSpectrumView(nullptr, board().events, board().stories, &window);
        view->setGeometry(window.rect());
        window.show();
        specSettle();
    }
};

const QSize kSpecWindow(1200, 800);

QWidget* makeSpectrum(QWidget* parent) {
    return new RsSpectrumView(nullptr, board().events, board().stories, parent);
}

struct SpecFloor {
    QList<bench::FloorItem> items;
    QList<bench::FloorBar> bars;
};

// What the spectrum shows in sight beside its cards: the header's titles, each row's year and era
// tag, and the anchor marker's pill.
QList<bench::FloorItem> specPartsOf(RsSpectrumView* view, QWidget* window) {
    QList<bench::FloorItem> out;
    const auto add = [&](QWidget* w, const QString& text, int kind) {
        if (!w || !w->isVisibleTo(window) || text.isEmpty()) return;
        const QRect box(w->mapTo(window, QPoint(0, 0)), w->size());
        if (box.intersects(window->rect())) out << bench::FloorItem{box, text, kind};
    };
    if (QWidget* head = view->header())
        for (QWidget* w : head->findChildren<QWidget*>()) {
            if (auto* label = qobject_cast<QLabel*>(w)) add(w, label->text(), 1);
            else add(w, w->accessibleName(), 1);
        }
    for (const int r : view->list()->builtRows())
        for (QWidget* w : view->list()->rowWidget(r)->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (w->width() != RsSpectrumView::kYearW) continue;
            add(w, w->accessibleName(), 1);
            for (QWidget* tag : w->findChildren<QWidget*>()) add(tag, tag->accessibleName(), 2);
        }
    add(view->marker(), view->marker()->accessibleName(), 2);
    return out;
}

// Each card's box and every painted part in it, the spectrum's own parts and the scroll bars,
// taken from a built view.
SpecFloor visibleItems() {
    bench::ExposedHost host(kSpecWindow);
    auto* view = static_cast<RsSpectrumView*>(makeSpectrum(&host.window));
    host.paintNow(view);
    specSettle();
    return {bench::floorItemsOf(view, &host.window, {QStringLiteral("rsEventCard"), QStringLiteral("rsStoryCard")}) +
                specPartsOf(view, &host.window),
            bench::floorBarsOf(view, &host.window)};
}

// The same items drawn by one bare widget made in the same mapped window.
void BM_SpectrumPaintFloor(benchmark::State& state) {
    const SpecFloor floor = visibleItems();
    const QList<bench::FloorItem>& items = floor.items;
    bench::ExposedHost host(kSpecWindow);
    const auto make = [&floor](QWidget* parent) { return new bench::FloorCanvas(floor.items, floor.bars, parent); };
    if (!bench::checkPaintsInTime(state, host, make)) return;
    for (auto _ : state) {
        std::unique_ptr<QWidget> canvas(make(&host.window));
        host.paintNow(canvas.get());
        state.PauseTiming();
        canvas.reset();
        specSettle();
        state.ResumeTiming();
    }
    int cards = 0;
    for (const auto& it : items) cards += it.kind == 0 ? 1 : 0;
    state.counters["cards"] = cards;
    state.counters["items"] = double(items.size());
    state.counters["bars"] = double(floor.bars.size());
}
BENCHMARK(BM_SpectrumPaintFloor)->Unit(benchmark::kMillisecond);

// A view of its own in the mapped window, up to its first frame painted; the rows just outside
// the view are built after it.
void BM_SpectrumFirstPaint(benchmark::State& state) {
    bench::ExposedHost host(kSpecWindow);
    if (!bench::checkPaintsInTime(state, host, makeSpectrum)) return;
    for (auto _ : state) {
        std::unique_ptr<QWidget> view(makeSpectrum(&host.window));
        host.paintNow(view.get());
        state.PauseTiming();
        view.reset();
        specSettle();
        state.ResumeTiming();
    }
    bench::setTarget(state, "BM_SpectrumPaintFloor", 3);
}
BENCHMARK(BM_SpectrumFirstPaint)->Unit(benchmark::kMillisecond);

// One frame of scrolling: a step of 120 down (then back up at the end), the repaint and the
// rows built after it.
void BM_SpectrumScrollFrame(benchmark::State& state) {
    ShownSpectrum shown(QSize(1200, 800));
    QWidget& window = shown.window;
    RsCenteredList* list = shown.view->list();
    double step = 120;
    // A gesture: a second of the scroll.
    for (auto _ : bench::frames(state, 60)) {
        if (list->offset() + step > list->maxOffset() || list->offset() + step < list->minOffset()) step = -step;
        list->setOffset(list->offset() + step);
        window.repaint();
        specSettle();
    }
}
BENCHMARK(BM_SpectrumScrollFrame)->Unit(benchmark::kMillisecond)->Iterations(300);

// A sideways step of the track columns under the pinned left part.
void BM_SpectrumSidewaysFrame(benchmark::State& state) {
    ShownSpectrum shown(QSize(900, 800));
    QWidget& window = shown.window;
    RsSpectrumView* view = shown.view;
    int x = 0;
    for (auto _ : bench::frames(state, 60)) {
        x = (x + 60) % (view->gridWidth() - view->width() + 1);
        view->setHOffset(x);
        window.repaint();
    }
}
BENCHMARK(BM_SpectrumSidewaysFrame)->Unit(benchmark::kMillisecond)->Iterations(300);

void prepare() {
    Preferences::setInstance(std::make_unique<MemoryPreferences>());
    L10nService::instance().ensureLoaded();
    (void)board();
}

} // namespace

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, prepare);
}
