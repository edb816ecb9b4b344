// The 3D orbit: one frame of 2,000 shown events and 2,200 links against a bare loop that projects
// the same points, sorts them by depth and draws the same discs and one path of the links; and the
// network relaxation at its cap (900 nodes, 60 rounds) against a bare double loop of the same pair
// tests over plain arrays.
#include "bench_support.h"
#include "ui/research/orbit/orbit_painter3d.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <numbers>
#include <vector>

using namespace zelvora;

namespace {

constexpr int kW = 1100, kH = 760;

RsOrbitNodes o3BenchNodes(int n) {
    RsOrbitNodes out;
    const QRgb palette[] = {0xFFE57373, 0xFF64B5F6, 0xFF81C784, 0xFFFFB74D, 0xFFBA68C8, 0xFF4DD0E1};
    for (int i = 0; i < n; ++i) {
        auto node = std::make_shared<_RsOrbitNode>();
        node->event = std::make_shared<ResearchEvent>(QStringLiteral("ev%1").arg(i), QString(), QStringLiteral("T"));
        node->event->title = QStringLiteral("Event %1").arg(i);
        node->event->year = QString::number(1817 + i % 214);
        // People in groups of 20 and places in groups of 40: more chains than the link cap.
        node->event->people = {QStringLiteral("p%1").arg(i % (n / 20))};
        node->event->places = {QStringLiteral("l%1").arg(i % (n / 40))};
        node->yearDelta = i % 50 == 0 ? 0 : i % 7;
        node->radius = 0.13 + 0.87 * std::fmod(i * 0.618034, 1.0);
        node->angle = -std::numbers::pi / 2 + 2 * std::numbers::pi * std::fmod(i * 0.414214, 1.0);
        node->nodeColor = QColor::fromRgba(palette[i % 6]);
        out << node;
    }
    return out;
}

QList<OrbRing> o3BenchRings() {
    QList<OrbRing> rings;
    for (int i = 0; i < 11; ++i)
        rings.push_back({0.13 + i * 0.079, 0.13 + (i + 1) * 0.079, QStringLiteral("Era %1").arg(i), 0xFF7986CB, 100});
    return rings;
}

// Turning as the clock turns it, so every frame projects anew.
double o3BenchYaw(int frame) { return 0.6 + 0.003 * (frame % 2000); }

void BM_Orbit3DFrame2000(benchmark::State& state) {
    _Orbit3DPainter painter;
    painter.data = std::make_shared<_O3Data>(_o3Build(o3BenchNodes(2000), {QStringLiteral("T")}, _OrbMode::universe));
    painter.mode = _OrbMode::universe;
    painter.shown = 2000;
    painter.rings = o3BenchRings();
    painter.pivot = 1817;
    QImage img(kW, kH, QImage::Format_ARGB32_Premultiplied);
    int frame = 0;
    for (auto _ : bench::frames(state)) {
        painter.cam = _O3Cam(QSizeF(kW, kH), {}, o3BenchYaw(frame), 0.55, 1);
        painter.twinkle = std::fmod(frame * 0.01, 1.0);
        ++frame;
        QPainter p(&img);
        painter.paint(p, QSizeF(kW, kH));
    }
    state.counters["dots"] = double(painter.data->items.size());
    state.counters["links"] = double(painter.data->edges.size());
    bench::setTarget(state, "BM_Orbit3DFrame2000Floor", 2, 16);
}

void BM_Orbit3DFrame2000Floor(benchmark::State& state) {
    const _O3Data data = _o3Build(o3BenchNodes(2000), {QStringLiteral("T")}, _OrbMode::universe);
    const qsizetype n = data.items.size();
    const size_t un = size_t(n);
    std::vector<double> sx(un), sy(un), dep(un), sc(un);
    std::vector<int> order(un);
    QImage img(kW, kH, QImage::Format_ARGB32_Premultiplied);
    const double f = std::min(kW, kH) / 2.0 * 0.86 * 3.555555555555556, d = 3.555555555555556;
    int frame = 0;
    for (auto _ : bench::frames(state)) {
        const double yaw = o3BenchYaw(frame++), cy = std::cos(yaw), syw = std::sin(yaw), cp = std::cos(0.55),
                     sp = std::sin(0.55);
        for (qsizetype i = 0; i < n; ++i) {
            const _O3& it = data.items[i];
            const double a = it.x * syw + it.y * cy, depth = cp * a - it.z * sp, o = d + depth;
            sx[size_t(i)] = kW / 2.0 + f / o * (it.x * cy - it.y * syw);
            sy[size_t(i)] = kH / 2.0 - f / o * (a * sp + it.z * cp);
            dep[size_t(i)] = depth;
            sc[size_t(i)] = d / o;
            order[size_t(i)] = int(i);
        }
        std::sort(order.begin(), order.end(), [&dep](int a, int b) { return dep[size_t(a)] > dep[size_t(b)]; });
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(QRect(0, 0, kW, kH), QColor(8, 10, 28));
        QList<QLineF> lines;
        for (const auto& e : data.edges)
            lines.append(QLineF(sx[size_t(e.first)], sy[size_t(e.first)], sx[size_t(e.second)], sy[size_t(e.second)]));
        QPen pen(QColor(26, 34, 60), 0.7);
        pen.setCosmetic(true);
        p.setPen(pen);
        p.drawLines(lines);
        p.setPen(Qt::NoPen);
        for (const int u : order) {
            const double r = 3.6 * sc[size_t(u)];
            const QPointF at(sx[size_t(u)], sy[size_t(u)]);
            p.setBrush(data.items[u].node->nodeColor);
            p.drawEllipse(at, r, r);
            p.setBrush(QColor(255, 255, 255, 140));
            p.drawEllipse(at, 0.45 * r, 0.45 * r);
        }
    }
}

QList<_O3> o3BenchSeeds() {
    return _o3Build(o3BenchNodes(kO3RelaxCap), {QStringLiteral("T")}, _OrbMode::universe).items;
}

void BM_O3Relax900(benchmark::State& state) {
    const RsOrbitNodes nodes = o3BenchNodes(kO3RelaxCap);
    const _O3Data seeded = _o3Build(nodes, {QStringLiteral("T")}, _OrbMode::universe);
    for (auto _ : state) {
        QList<_O3> items = seeded.items;
        _o3Relax(items, seeded.edges);
        benchmark::DoNotOptimize(items.constData());
    }
    state.counters["links"] = double(seeded.edges.size());
}

// The same pair tests and pushes, 60 rounds over plain arrays, without the springs and the shells.
void BM_O3Relax900Floor(benchmark::State& state) {
    const QList<_O3> seeds = o3BenchSeeds();
    const int n = int(seeds.size());
    const size_t un = size_t(n);
    std::vector<double> px(un), py(un), pz(un), dx(un), dy(un), dz(un);
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) px[size_t(i)] = seeds[i].x, py[size_t(i)] = seeds[i].y, pz[size_t(i)] = seeds[i].z;
        for (int iter = 0; iter < kO3RelaxIters; ++iter) {
            std::fill(dx.begin(), dx.end(), 0.0), std::fill(dy.begin(), dy.end(), 0.0), std::fill(dz.begin(), dz.end(), 0.0);
            for (int j = 0; j < n; ++j)
                for (int k = j + 1; k < n; ++k) {
                    const double ex = px[size_t(j)] - px[size_t(k)], ey = py[size_t(j)] - py[size_t(k)],
                                 ez = pz[size_t(j)] - pz[size_t(k)];
                    const double q = ex * ex + ey * ey + ez * ez + 0.0001;
                    if (q > 0.04) continue;
                    const double f = 0.00035 / q, s = std::sqrt(q);
                    const double ux = ex / s * f, uy = ey / s * f, uz = ez / s * f;
                    dx[size_t(j)] += ux, dy[size_t(j)] += uy, dz[size_t(j)] += uz;
                    dx[size_t(k)] -= ux, dy[size_t(k)] -= uy, dz[size_t(k)] -= uz;
                }
            for (int i = 0; i < n; ++i)
                px[size_t(i)] += dx[size_t(i)] * 1e-3, py[size_t(i)] += dy[size_t(i)] * 1e-3, pz[size_t(i)] += dz[size_t(i)] * 1e-3;
        }
        benchmark::DoNotOptimize(px.data());
    }
}

} // namespace

// A gesture's rows run whole gestures, three or more and sixty frames at least: the worst frame
// is the median of their slowest, so neither a cold first frame nor one hiccup of the machine
// stands for the gesture, and no run is too short for one.
BENCHMARK(BM_Orbit3DFrame2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3 * 60);
BENCHMARK(BM_Orbit3DFrame2000Floor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3 * 60);
BENCHMARK(BM_O3Relax900)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_O3Relax900Floor)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) { return zelvora::bench::runBenchmarks(argc, argv); }
