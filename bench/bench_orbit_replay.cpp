// The replay's worst frame at 1280 × 800: 2,000 dots (700 before the pivot, 1,300 after it), the
// geometry's links at their caps of 1,200 and 3,000, a glyph mesh at its 1,500 links, and the spark
// budget spent. The fill (scene walk, projection, threads, collisions) is timed alone with every
// heap allocation counted by hooks on malloc and operator new; the whole frame is measured against
// its floor, the three draw calls alone over the same filled buffers. Also the scene and geometry
// rebuild for 2,000 dots and the hit test over 2,000 drawn dots.
#include "bench_support.h"
#include "ui/research/replay/replay_painter.h"
#include "ui/research/replay/orbit_anim_ui.h"

#include <QImage>
#include <QPainter>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <new>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
}

namespace {
// Counted on the measuring thread only, while it is switched on.
thread_local bool tRpCounting = false;
thread_local long tRpAllocs = 0;
inline void rpCount() {
    if (tRpCounting) ++tRpAllocs;
}
} // namespace

extern "C" {
void* malloc(size_t n) {
    rpCount();
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t m) {
    rpCount();
    return __libc_calloc(n, m);
}
void* realloc(void* p, size_t n) {
    rpCount();
    return __libc_realloc(p, n);
}
void free(void* p) { __libc_free(p); }
}

void* operator new(std::size_t n) {
    rpCount();
    if (void* p = __libc_malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete[](void* p) noexcept { __libc_free(p); }
void operator delete(void* p, std::size_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::size_t) noexcept { __libc_free(p); }

using namespace zelvora;

namespace {

constexpr int kW = 1280, kH = 800;
const QString kRpTracks[4] = {QStringLiteral("솔바르의 저작"), QStringLiteral("수호자 단노르의 일대기"),
                              QStringLiteral("솔바르 생애"), QStringLiteral("세계 정치")};

QColor rpBenchColour(const QString& track) {
    static const QRgb palette[] = {0xFFE57373, 0xFF64B5F6, 0xFF81C784, 0xFFFFB74D};
    for (int i = 0; i < 4; ++i)
        if (track == kRpTracks[i]) return QColor::fromRgba(palette[i]);
    return QColor::fromRgba(0xFFBA68C8);
}

// A third of each side scripture, a third Dannor's life with titles of the same work, the rest plain.
std::unique_ptr<_RsOrbitViewState> rpBenchState(int before, int after) {
    RsOrbitViewParams p;
    p.events = std::make_shared<RsEventList>();
    auto add = [&](const QString& id, int i, qint64 year) {
        const QString& track = kRpTracks[i % 4 == 3 ? 2 + (i / 4) % 2 : i % 3];
        auto e = std::make_shared<ResearchEvent>(id, QString(), track);
        e->year = QString::number(year);
        e->title = id;
        e->setTitleEn(i % 3 == 1 ? QStringLiteral("Notes on the Aqdas") : QStringLiteral("Kitáb-i-Aqdas"));
        p.events->append(e);
    };
    for (int i = 0; i < before; ++i) add(QStringLiteral("pre%1").arg(i), i, 1817 - (i * 7) % 900);
    for (int i = 0; i < after; ++i) add(QStringLiteral("post%1").arg(i), i, 1818 + (i * 3) % 200);
    researchStore().events = p.events;
    p.colorOf = rpBenchColour;
    auto s = std::make_unique<_RsOrbitViewState>(std::move(p));
    _OrbitAnimUi ui{*s};
    ui._bbEnsure();
    ui._bbEnsureGeo(_OrbMode::universe);
    return s;
}

struct RpWorst {
    std::unique_ptr<_RsOrbitViewState> s;
    double t = 0;
};

_RsBigBangPainter rpPainter(_RsOrbitViewState& s, double t) {
    return _RsBigBangPainter(s.anim, 1817, false, _bbSprites(), QPointF(), 0.55, t, 0, 12.5, 0.6, 1.4, QPointF(), _rf);
}

int rpLoad(const _BbBuf& b) { return b.strokesA.count + b.strokesB.count + 6 * b.sprites.count; }

// The time of the frame with the fullest buffers.
RpWorst& rpWorst() {
    static RpWorst w = [] {
        RpWorst out{rpBenchState(700, 1300), 0};
        int best = -1;
        for (int k = 0; k <= 400; ++k) {
            const double t = k / 400.0;
            auto bp = rpPainter(*out.s, t);
            bp.fill(QSizeF(kW, kH));
            if (const int load = rpLoad(*out.s->anim.bbBuf); load > best) best = load, out.t = t;
        }
        return out;
    }();
    return w;
}

void rpCounters(benchmark::State& state, const _BbBuf& b) {
    state.counters["vertsA"] = b.strokesA.count;
    state.counters["vertsB"] = b.strokesB.count;
    state.counters["sprites"] = b.sprites.count;
    state.counters["dots"] = b.drawn;
}

void BM_ReplayFill(benchmark::State& state) {
    RpWorst& w = rpWorst();
    long allocs = 0;
    for (auto _ : state) {
        auto bp = rpPainter(*w.s, w.t);
        tRpAllocs = 0;
        tRpCounting = true;
        bp.fill(QSizeF(kW, kH));
        tRpCounting = false;
        allocs += tRpAllocs;
        benchmark::DoNotOptimize(w.s->anim.bbBuf->sprites.count);
    }
    rpCounters(state, *w.s->anim.bbBuf);
    state.counters["t"] = w.t;
    state.counters["allocs"] = double(allocs);
    if (allocs > 0) state.SkipWithError("the fill allocated on the heap");
    bench::setTimeTarget(state, 4);
}

void BM_ReplayFrame(benchmark::State& state) {
    RpWorst& w = rpWorst();
    QImage img(kW, kH, QImage::Format_ARGB32_Premultiplied);
    long allocs = 0;
    {
        // The first frame makes what frames keep (the sky's picture, the labels, the layers).
        QPainter p(&img);
        rpPainter(*w.s, w.t).paint(p, QSizeF(kW, kH));
    }
    for (auto _ : state) {
        QPainter p(&img);
        auto bp = rpPainter(*w.s, w.t);
        // The frame's own heap use, the painter's start aside.
        tRpAllocs = 0;
        tRpCounting = true;
        bp.paint(p, QSizeF(kW, kH));
        tRpCounting = false;
        allocs += tRpAllocs;
    }
    rpCounters(state, *w.s->anim.bbBuf);
    state.counters["allocs_per_frame"] = double(allocs) / double(state.iterations());
    if (allocs > 0) state.SkipWithError("the frame allocated on the heap");
    bench::setTarget(state, "BM_ReplayDrawCalls", 0, 16);
}

void BM_ReplayDrawCalls(benchmark::State& state) {
    RpWorst& w = rpWorst();
    QImage img(kW, kH, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    auto bp = rpPainter(*w.s, w.t);
    bp.fill(QSizeF(kW, kH));
    for (auto _ : state) {
        QPainter p(&img);
        bp.flush(p);
    }
    rpCounters(state, *w.s->anim.bbBuf);
}

void BM_ReplayRebuild2000(benchmark::State& state) {
    auto s = rpBenchState(700, 1300);
    _OrbitAnimUi ui{*s};
    for (auto _ : state) {
        s->anim.bbSceneKey.reset();
        ui._bbEnsure();
        ui._bbEnsureGeo(_OrbMode::universe);
        benchmark::DoNotOptimize(s->anim.bbPostGeo->links.size());
    }
    state.counters["links"] = double(s->anim.bbPreGeo->links.size() + s->anim.bbPostGeo->links.size()) / 2;
    bench::setTimeTarget(state, 30);
}

void BM_ReplayHit2000(benchmark::State& state) {
    auto s = rpBenchState(0, 2000);
    _BbBuf& b = *s->anim.bbBuf;
    b.ensure(2000);
    for (int i = 0; i < 2000; ++i)
        b.x[size_t(i)] = (i * 37) % kW, b.y[size_t(i)] = (i * 53) % kH, b.size[size_t(i)] = 2 + i % 5;
    b.drawn = 2000;
    _OrbitAnimUi ui{*s};
    int k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ui._bbHit(QPointF((k * 131) % kW, (k * 71) % kH)));
        ++k;
    }
    bench::setTimeTarget(state, 0.2);
}

} // namespace

BENCHMARK(BM_ReplayFill)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReplayFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReplayDrawCalls)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReplayRebuild2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReplayHit2000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) { return zelvora::bench::runBenchmarks(argc, argv); }
