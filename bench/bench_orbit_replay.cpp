// The replay's worst frame at 1280 × 800: 2,000 dots (700 before the pivot, 1,300 after it), the
// geometry's links at their caps of 1,200 and 3,000, a glyph mesh at its 1,500 links, and the spark
// budget spent. The fill (scene walk, projection, threads, collisions) is timed alone with every
// heap allocation counted by hooks on malloc and operator new; the whole frame, a repaint of the
// shown replay view stepping as it does at 60 frames a second, is measured against its floor, the
// three draw calls alone over the same steps' buffers into the same opaque frame. Also the scene and geometry
// rebuild for 2,000 dots and the hit test over 2,000 drawn dots.
#include "bench_support.h"
#include "ui/research/replay/replay_painter.h"
#include "ui/research/replay/orbit_anim_ui.h"
#include "ui/research/replay/replay_controller.h"
#include "ui/research/replay/replay_view.h"
#include "ui/research/orbit/orbit_clock.h"

#include <QImage>
#include <QPainter>
#include <QCoreApplication>
#include <QEvent>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>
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

// The view's steps at 60 frames a second about the worst frame: the replay's progress (its 18 s run)
// goes back and forth over half a second each side of it, while the clock and the spin run on, so
// no frame is the one before it.
constexpr int kRpSteps = 61;
constexpr qint64 kRpFrameMicros = 16667;
// A gesture: once there and back.
constexpr int kRpGesture = 2 * (kRpSteps - 1);
double rpStepT(double worst, int k) {
    const int i = k % (2 * (kRpSteps - 1));
    const int at = i < kRpSteps ? i : 2 * (kRpSteps - 1) - i;
    return std::clamp(worst + double(at - kRpSteps / 2) * (double(kRpFrameMicros) / 18e6), 0.0, 1.0);
}

// A shown replay view of the bench's size on the scene, its progress stopped at `t`.
struct RpShownView {
    explicit RpShownView(_RsOrbitViewState& s) : view(s, nullptr) {
        s.mode = _OrbMode::universe;
        s.zoom = 1.4;
        view.resize(kW, kH);
        view.show();
        view.build();
        QCoreApplication::processEvents();
    }
    _BbView view;
};

// Counts the heap use of each paint of the view, from the paint event's arrival to its frame.
class RpPaintCounter : public QObject {
  public:
    explicit RpPaintCounter(_BbView& v) {
        v.installEventFilter(this);
        QObject::connect(&v, &_BbView::framed, this, [] { tRpCounting = false; });
    }
    long take() { return std::exchange(tRpAllocs, 0); }

  protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) tRpAllocs = 0, tRpCounting = true;
        return false;
    }
};

// The shown view of the worst frame's scene, stepping on from frame to frame across the runs; made
// and warmed once, gone before the application.
struct RpStepper {
    RpWorst& w = rpWorst();
    _RsOrbitViewState& s = *w.s;
    RpShownView shown{s};
    RpPaintCounter counter{shown.view};
    int k = 0;
    long fixed = 0;

    long frameAt(double t) {
        s.anim.bbCtrl->setValue(t);
        shown.view.repaint();
        return counter.take();
    }
    long step() {
        _bbClockAdvanceForTests(kRpFrameMicros);
        s.rotPhase = std::fmod(s.rotPhase + double(kRpFrameMicros) / 300e6, 1.0);
        return frameAt(rpStepT(w.t, k++));
    }
    static RpStepper& get() {
        static RpStepper* one = [] {
            _bbClockHoldForTests(true);
            auto* r = new RpStepper;
            bench::finishSteps().push_back([r] {
                delete r;
                _bbClockHoldForTests(false);
            });
            // The view's own painters and the toolkit's repaint cost the same at a dark frame, which
            // draws none of the replay: what a replay frame allocates beyond that is its own.
            double darkT = -1;
            for (int i = 0; i <= 400 && darkT < 0; ++i) {
                auto bp = rpPainter(r->s, i / 400.0);
                if (!bp.before && !bp.lit) darkT = i / 400.0;
            }
            r->frameAt(darkT);
            r->fixed = r->frameAt(darkT);
            // The first frames make what frames keep (the sky's picture, the labels, the layers, the
            // toolkit's buffers for the rings' outlines as the spin turns them): three rounds of steps.
            for (int i = 0; i < 6 * (kRpSteps - 1); ++i) r->step();
            return r;
        }();
        return *one;
    }
};

void BM_ReplayFrame(benchmark::State& state) {
    RpStepper& r = RpStepper::get();
    _RsOrbitViewState& s = r.s;
    long allocs = 0;
    for (auto _ : bench::frames(state, kRpGesture)) allocs += std::max(0L, r.step() - r.fixed);
    rpCounters(state, *s.anim.bbBuf);
    // A frame is to allocate nothing: a miss is a figure over its target, not a failed run.
    const double perFrame = double(allocs) / double(state.iterations());
    state.counters["allocs_per_frame"] = perFrame;
    bench::setTarget(state, "BM_ReplayDrawCalls", 0, 16,
                     perFrame > 0 ? "allocations per frame over their target of none" : "no allocation per frame");
}

// The three draw calls alone over the buffers of the same steps, into the view's opaque frame.
void BM_ReplayDrawCalls(benchmark::State& state) {
    RpWorst& w = rpWorst();
    _RsOrbitViewState& s = *w.s;
    QImage img(kW, kH, QImage::Format_RGB32);
    img.fill(Qt::black);
    struct Step {
        _BbVBuf a, b;
        _BbABuf sprites;
    };
    std::vector<Step> steps;
    steps.reserve(kRpSteps);
    for (int i = 0; i < kRpSteps; ++i) {
        const double rot = double(i) * double(kRpFrameMicros) / 300e6;
        _RsBigBangPainter bp(s.anim, 1817, false, _bbSprites(), QPointF(), 0.55, rpStepT(w.t, i), 2 * std::numbers::pi * rot,
                             12.5 + double(i) * double(kRpFrameMicros) / 1e6, 0.6 + 8 * std::numbers::pi * rot, 1.4,
                             QPointF(), _rf);
        bp.fill(QSizeF(kW, kH));
        const _BbBuf& b = *s.anim.bbBuf;
        steps.push_back({b.strokesA, b.strokesB, b.sprites});
    }
    const QImage& atlas = _bbSprites();
    int k = 0;
    for (auto _ : bench::frames(state, kRpGesture)) {
        const Step& st = steps[size_t(k++ % kRpSteps)];
        QPainter p(&img);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.setCompositionMode(QPainter::CompositionMode_Plus);
        _bbFlush(p, &st.a, &st.b, &st.sprites, &atlas);
    }
    rpCounters(state, *s.anim.bbBuf);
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
// A gesture's rows run whole gestures, three or more and sixty frames at least: the worst frame
// is the median of their slowest, so neither a cold first frame nor one hiccup of the machine
// stands for the gesture, and no run is too short for one.
BENCHMARK(BM_ReplayFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3 * kRpGesture);
BENCHMARK(BM_ReplayDrawCalls)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3 * kRpGesture);
BENCHMARK(BM_ReplayRebuild2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReplayHit2000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) { return zelvora::bench::runBenchmarks(argc, argv); }
