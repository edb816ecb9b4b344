// The orbit's fly-in: one frame with 1,200 full flights and 800 quick ones over 2,000 shown events,
// flat and in 3D, against a bare loop drawing the same band quads (a gradient each) and the same
// glow pixmaps (one tinted pixmap per colour, drawn at the sprite's opacity); and the difference of
// two node lists of 2,000 against a loop indexing both by id in a QHash and comparing places.
#include "bench_support.h"
#include "ui/research/orbit/orbit_clock.h"
#include "ui/research/orbit/orbit_fly.h"
#include "ui/research/orbit/orbit_painter.h"
#include "ui/research/orbit/orbit_painter3d.h"

#include <QImage>
#include <QLinearGradient>
#include <QVariantAnimation>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cmath>
#include <numbers>

using namespace zelvora;

namespace {

constexpr int kW = 1100, kH = 760;
constexpr QRgb kFlyPalette[] = {0xFFE57373, 0xFF64B5F6, 0xFF81C784, 0xFFFFB74D, 0xFFBA68C8, 0xFF4DD0E1};

RsOrbitNodes flyBenchNodes(int n, const char* prefix = "ev", double turn = 0) {
    RsOrbitNodes out;
    for (int i = 0; i < n; ++i) {
        auto node = std::make_shared<_RsOrbitNode>();
        node->event = std::make_shared<ResearchEvent>(QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(i), QString(),
                                                      QStringLiteral("T"));
        node->event->title = QStringLiteral("Event %1").arg(i);
        node->event->year = QString::number(1817 + i % 214);
        node->yearDelta = i % 50 == 0 ? 0 : 1 + i % 7;
        node->radius = 0.13 + 0.87 * std::fmod(i * 0.618034, 1.0);
        node->angle = turn - std::numbers::pi / 2 + 2 * std::numbers::pi * std::fmod(i * 0.414214, 1.0);
        node->nodeColor = QColor::fromRgba(kFlyPalette[i % 6]);
        out << node;
    }
    return out;
}

// Flights standing at fixed points of long flights: the first 1,200 full, the rest quick.
std::shared_ptr<_OrbFly> flyBenchFly(const RsOrbitNodes& nodes) {
    auto fly = std::make_shared<_OrbFly>();
    const double now = _orbFlyNow();
    for (int i = 0; i < int(nodes.size()); ++i) {
        const double p = 0.1 + 0.8 * (i % 17) / 17.0;
        fly->ins.insert(nodes[i]->event->id, _OrbFlyIn{now - p * 1000, 1000, 1000, -0.9 + 1.8 * (i % 19) / 19.0,
                                                       -0.8 + 1.6 * (i % 23) / 23.0, i >= 1200});
    }
    return fly;
}

void BM_OrbitFlyFrame2D(benchmark::State& state) {
    const RsOrbitNodes nodes = flyBenchNodes(2000);
    _RsOrbitPainter painter;
    painter.nodes = nodes;
    painter.pivot = 1817;
    painter.fly = flyBenchFly(nodes);
    QImage img(kW, kH, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : bench::frames(state)) {
        img.fill(Qt::white);
        QPainter p(&img);
        painter.paint(p, QSizeF(kW, kH));
    }
    state.counters["streaks"] = painter.fly->streaks.count / 6;
    state.counters["glows"] = painter.fly->glows.count;
    bench::setTarget(state, "BM_OrbitFlyFrame2DFloor", 2, 16);
}

// What the flights' buffers hold, drawn by hand: one gradient quad per streak and one pixmap per glow.
struct FlyBareShapes {
    struct Quad {
        QPointF a0, a1, b0, b1;
        QRgb c1, c2;
    };
    struct Glow {
        QRectF at;
        int colour;
        double opacity;
    };
    std::vector<Quad> quads;
    std::vector<Glow> glows;
    std::vector<QPixmap> tinted;
};

FlyBareShapes flyBareOf(const _OrbFly& fly) {
    FlyBareShapes out;
    for (int i = 0; i + 6 <= fly.streaks.count; i += 6) {
        const float* q = fly.streaks.positions.data() + size_t(i) * 2;
        out.quads.push_back({QPointF(q[0], q[1]), QPointF(q[2], q[3]), QPointF(q[4], q[5]), QPointF(q[8], q[9]),
                             fly.streaks.colours[size_t(i)], fly.streaks.colours[size_t(i) + 2]});
    }
    QHash<QRgb, int> colourIdx;
    for (int i = 0; i < fly.glows.count; ++i) {
        const float* t = fly.glows.transforms.data() + size_t(i) * 4;
        const QRgb c = fly.glows.colours[size_t(i)];
        const double sc = std::hypot(t[0], t[1]);
        const double x = t[2] + 64 * t[0], y = t[3] + 64 * t[0];
        auto it = colourIdx.constFind(c & 0xFFFFFF);
        if (it == colourIdx.cend()) {
            QImage cell = _bbSprites().copy(0, 0, 128, 128);
            QPainter tp(&cell);
            tp.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tp.fillRect(cell.rect(), QColor::fromRgb(c & 0xFFFFFF));
            tp.end();
            it = colourIdx.insert(c & 0xFFFFFF, int(out.tinted.size()));
            out.tinted.push_back(QPixmap::fromImage(cell));
        }
        out.glows.push_back({QRectF(x - 64 * sc, y - 64 * sc, 128 * sc, 128 * sc), *it, qAlpha(c) / 255.0});
    }
    return out;
}

void flyBareDraw(QPainter& p, const FlyBareShapes& s, QPainter::CompositionMode mode) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setCompositionMode(mode);
    p.setPen(Qt::NoPen);
    for (const auto& q : s.quads) {
        QLinearGradient g((q.a0 + q.a1) / 2, (q.b0 + q.b1) / 2);
        g.setColorAt(0, QColor::fromRgba(q.c1));
        g.setColorAt(1, QColor::fromRgba(q.c2));
        p.setBrush(g);
        const QPointF quad[4] = {q.a0, q.b0, q.b1, q.a1};
        p.drawConvexPolygon(quad, 4);
    }
    for (const auto& g : s.glows) {
        p.setOpacity(g.opacity);
        p.drawPixmap(g.at, s.tinted[size_t(g.colour)], QRectF(0, 0, 128, 128));
    }
    p.setOpacity(1);
}

// The floors draw one standing frame over and over, seven to ten times slower than the figures:
// three gestures of twenty frames give the median of three slowest frames as the figures' do, in
// a third of the time sixty-frame gestures took.
constexpr int kFloorGesture = 20;

// Paints one frame to fill the buffers, then draws what they hold by hand, frame after frame.
template <class Painter>
void flyFloorRun(benchmark::State& state, const Painter& painter, QColor ground, QPainter::CompositionMode mode) {
    QImage img(kW, kH, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&img);
        painter.paint(p, QSizeF(kW, kH));
    }
    const FlyBareShapes shapes = flyBareOf(*painter.fly);
    for (auto _ : bench::frames(state, kFloorGesture)) {
        img.fill(ground);
        QPainter p(&img);
        flyBareDraw(p, shapes, mode);
    }
}

void BM_OrbitFlyFrame2DFloor(benchmark::State& state) {
    const RsOrbitNodes nodes = flyBenchNodes(2000);
    _RsOrbitPainter painter;
    painter.nodes = nodes;
    painter.pivot = 1817;
    painter.fly = flyBenchFly(nodes);
    flyFloorRun(state, painter, Qt::white, QPainter::CompositionMode_SourceOver);
}

_Orbit3DPainter flyBench3d(const RsOrbitNodes& nodes) {
    _Orbit3DPainter painter;
    painter.data = std::make_shared<_O3Data>(_o3Build(nodes, {QStringLiteral("T")}, _OrbMode::universe));
    painter.mode = _OrbMode::universe;
    painter.shown = int(nodes.size());
    painter.pivot = 1817;
    painter.links = false;
    painter.cam = _O3Cam(QSizeF(kW, kH), {}, 0.6, 0.55, 1);
    painter.fly = flyBenchFly(nodes);
    return painter;
}

void BM_OrbitFlyFrame3D(benchmark::State& state) {
    const _Orbit3DPainter painter = flyBench3d(flyBenchNodes(2000));
    QImage img(kW, kH, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : bench::frames(state)) {
        QPainter p(&img);
        painter.paint(p, QSizeF(kW, kH));
    }
    state.counters["streaks"] = painter.fly->streaks.count / 6;
    state.counters["glows"] = painter.fly->glows.count;
    bench::setTarget(state, "BM_OrbitFlyFrame3DFloor", 2, 16);
}

void BM_OrbitFlyFrame3DFloor(benchmark::State& state) {
    flyFloorRun(state, flyBench3d(flyBenchNodes(2000)), Qt::black, QPainter::CompositionMode_Plus);
}

// 2,000 shown and 2,000 to show: half stay (and turn a little), half are new.
struct FlyDiffLists {
    RsOrbitNodes old, fresh;
};
FlyDiffLists flyDiffLists() {
    FlyDiffLists l;
    l.old = flyBenchNodes(2000);
    const RsOrbitNodes kept = flyBenchNodes(1000, "ev", 0.01), added = flyBenchNodes(1000, "new");
    l.fresh = kept + added;
    return l;
}

void BM_OrbitFlyDiff2000(benchmark::State& state) {
    const FlyDiffLists l = flyDiffLists();
    _RsOrbitViewState s{RsOrbitViewParams{}};
    _OrbFlyUi ui{s};
    for (auto _ : state) {
        ui.fly().clear();
        ui._flyArm();
        ui._flyDiff(l.old, l.fresh);
        benchmark::DoNotOptimize(ui.fly().ins.size());
    }
    ui.fly().clear();
    if (ui.fly().repaint) ui.fly().repaint->stop();
}

void BM_OrbitFlyDiff2000Floor(benchmark::State& state) {
    const FlyDiffLists l = flyDiffLists();
    for (auto _ : state) {
        QHash<QString, const _RsOrbitNode*> a, b;
        a.reserve(l.old.size());
        b.reserve(l.fresh.size());
        for (const auto& n : l.old) a.insert(n->event->id, n.get());
        for (const auto& n : l.fresh) b.insert(n->event->id, n.get());
        int moved = 0, gone = 0, come = 0;
        for (const auto& n : l.fresh) {
            auto it = a.constFind(n->event->id);
            if (it == a.cend())
                ++come;
            else if ((*it)->angle != n->angle || (*it)->radius != n->radius)
                ++moved;
        }
        for (const auto& n : l.old)
            if (!b.contains(n->event->id)) ++gone;
        benchmark::DoNotOptimize(moved + gone + come);
    }
}

} // namespace

// A gesture's rows run whole gestures, three or more and sixty frames at least: the worst frame
// is the median of their slowest, so neither a cold first frame nor one hiccup of the machine
// stands for the gesture, and no run is too short for one. A floor's shorter gestures give it
// fewer frames to be slowest among, so its worst frame errs low, against the figure.
BENCHMARK(BM_OrbitFlyFrame2D)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3 * 60);
BENCHMARK(BM_OrbitFlyFrame2DFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3 * kFloorGesture);
BENCHMARK(BM_OrbitFlyFrame3D)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3 * 60);
BENCHMARK(BM_OrbitFlyFrame3DFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3 * kFloorGesture);
BENCHMARK(BM_OrbitFlyDiff2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OrbitFlyDiff2000Floor)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) { return zelvora::bench::runBenchmarks(argc, argv); }
