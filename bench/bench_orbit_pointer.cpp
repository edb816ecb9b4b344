// The orbit's pointer work over 2,000 shown events: the flat hit test against a bare loop of the
// same place and distance computations, the 3D hit test against a bare loop projecting and testing
// the same points, and the frames a wheel turn, a pinch update and a zoom step cost in 2D and 3D
// (the state change, the view's rebuild and the painted frame), each beside the painting of the
// same frames alone.
#include "bench_support.h"
#include "services/research/board/research_store.h"
#include "ui/research/orbit/orbit_bars.h"
#include "ui/research/orbit/orbit_camera.h"
#include "ui/research/orbit/orbit_graph3d.h"
#include "ui/research/orbit/orbit_hit.h"
#include "ui/research/orbit/orbit_view3d.h"
#include "ui/research/orbit/rs_orbit_view.h"

#include <QElapsedTimer>
#include <QImage>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <benchmark/benchmark.h>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

using namespace zelvora;

namespace {

constexpr int kPtrW = 1100, kPtrH = 760;
constexpr int kPtrN = 2000;

RsOrbitNodes ptrNodes() {
    RsOrbitNodes out;
    for (int i = 0; i < kPtrN; ++i) {
        auto n = std::make_shared<_RsOrbitNode>();
        n->event = std::make_shared<ResearchEvent>(QStringLiteral("ev%1").arg(i), QString(), QStringLiteral("T"));
        n->event->year = QString::number(1817 + i % 214);
        n->event->people = {QStringLiteral("p%1").arg(i % 100)};
        n->radius = 0.13 + 0.87 * std::fmod(i * 0.618034, 1.0);
        n->angle = -std::numbers::pi / 2 + 2 * std::numbers::pi * std::fmod(i * 0.414214, 1.0);
        n->nodeColor = QColor(0xFF64B5F6);
        out << n;
    }
    return out;
}

std::unique_ptr<_RsOrbitViewState> ptrState(_OrbMode mode) {
    auto s = std::make_unique<_RsOrbitViewState>(RsOrbitViewParams{});
    s->spin = false;
    s->mode = mode;
    s->nodes = ptrNodes();
    _OrbitUi ui{*s};
    ui._ensureSeq();
    ui._o3Data();
    return s;
}

// Pointer places walked in turn, over the whole picture.
QPointF ptrAt(int k) { return QPointF(std::fmod(k * 37.3, kPtrW), std::fmod(k * 23.9, kPtrH)); }

void BM_OrbitHit2000(benchmark::State& st) {
    auto s = ptrState(_OrbMode::flat);
    int k = 0, found = 0;
    for (auto _ : st) {
        const auto n = _hit(*s, ptrAt(k++), QSizeF(kPtrW, kPtrH));
        found += n ? 1 : 0;
        benchmark::DoNotOptimize(n.get());
    }
    st.counters["hits"] = found;
    bench::setTarget(st, "BM_OrbitHit2000Floor", 1.5);
}

void BM_OrbitHit2000Floor(benchmark::State& st) {
    auto s = ptrState(_OrbMode::flat);
    std::vector<double> ang, rad;
    for (const auto& n : s->seq) ang.push_back(n->angle), rad.push_back(n->radius);
    const double R = std::min(kPtrW, kPtrH) / 2.0 * 0.92;
    const QPointF O(kPtrW / 2.0, kPtrH / 2.0);
    int k = 0;
    for (auto _ : st) {
        const QPointF at = ptrAt(k++);
        double best = 9;
        int found = -1;
        for (size_t i = 0; i < ang.size(); ++i) {
            const QPointF p = O + QPointF(std::cos(ang[i]), std::sin(ang[i])) * (rad[i] * R);
            const double d = std::hypot(p.x() - at.x(), p.y() - at.y());
            if (d < best) best = d, found = int(i);
        }
        benchmark::DoNotOptimize(found);
    }
    bench::setFloor(st, "BM_OrbitHit2000Floor", "bare place and distance loop");
}

void BM_OrbitHit3_2000(benchmark::State& st) {
    auto s = ptrState(_OrbMode::universe);
    int k = 0;
    for (auto _ : st) {
        s->yaw = 0.6 + 0.001 * (k % 1000);
        benchmark::DoNotOptimize(_hit3(*s, ptrAt(k++), QSizeF(kPtrW, kPtrH)));
    }
    bench::setTarget(st, "BM_OrbitHit3_2000Floor", 1.5);
}

void BM_OrbitHit3_2000Floor(benchmark::State& st) {
    auto s = ptrState(_OrbMode::universe);
    const auto data = _OrbitUi{*s}._o3Data();
    std::vector<double> xs, ys, zs;
    for (const _O3& o : data->items) xs.push_back(o.x), ys.push_back(o.y), zs.push_back(o.z);
    int k = 0;
    for (auto _ : st) {
        const _O3Cam cam(QSizeF(kPtrW, kPtrH), {}, 0.6 + 0.001 * (k % 1000), s->pitch, 1);
        const QPointF at = ptrAt(k++);
        double best = 11, bestDepth = 1e9;
        int found = -1;
        for (size_t i = 0; i < xs.size(); ++i) {
            const _O3Proj pr = cam.project(xs[i], ys[i], zs[i]);
            if (pr.fade < 0.1) continue;
            const double d = std::hypot(pr.point.x() - at.x(), pr.point.y() - at.y());
            if (d < best || (d < 11 && d < best + 3 && pr.depth < bestDepth)) found = int(i), best = d, bestDepth = pr.depth;
        }
        benchmark::DoNotOptimize(found);
    }
    bench::setFloor(st, "BM_OrbitHit3_2000Floor", "bare project and distance loop");
}

// A view of 2,000 events on the after side with every era shown, its rotation stopped.
std::unique_ptr<RsOrbitView> ptrView(_OrbMode mode) {
    RsOrbitViewParams p;
    p.events = std::make_shared<RsEventList>();
    const QStringList tracks = {QStringLiteral("오케브 생애"), QStringLiteral("Notes A"), QStringLiteral("Notes B")};
    for (int i = 0; i < kPtrN; ++i) {
        auto e = std::make_shared<ResearchEvent>(QStringLiteral("ev%1").arg(i), QString(), tracks[i % 3]);
        e->year = QString::number(1817 + i % 214);
        e->title = QStringLiteral("Event %1").arg(i);
        e->people = {QStringLiteral("p%1").arg(i % 100)};
        p.events->push_back(e);
    }
    researchStore().events = p.events;
    p.colorOf = [](const QString& t) { return QColor::fromHsv(int(qHash(t) % 360), 180, 200); };
    rsOrbitRevG()[QStringLiteral("1817|true")] =
        std::make_shared<QSet<int>>(QSet<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    auto view = std::make_unique<RsOrbitView>(p);
    view->resize(kPtrW, kPtrH);
    view->state().after = true;
    view->state().layoutKey = -1;
    view->state()._setSpin(false);
    view->show();
    _setMode(view->state(), mode);
    view->build();
    return view;
}

QWidget* ptrPicture(RsOrbitView& v) {
    return v.state().mode == _OrbMode::flat ? static_cast<QWidget*>(v.canvas()) : static_cast<QWidget*>(v.view3d());
}

void ptrPaint(RsOrbitView& v, QImage& img) {
    QPainter p(&img);
    v.render(&p);
}

_OrbMode ptrMode(const benchmark::State& st) { return st.range(0) ? _OrbMode::universe : _OrbMode::flat; }

// A scripted gesture: what comes before its frames, the events of frame k, and its end.
struct PtrGesture {
    std::function<bool(RsOrbitView&)> begin = [](RsOrbitView&) { return true; };
    std::function<void(RsOrbitView&, int)> step;
    std::function<void(RsOrbitView&)> end = [](RsOrbitView&) {};
    // What is wrong with the view after the frames, if anything.
    std::function<const char*(RsOrbitView&)> fault = [](RsOrbitView&) -> const char* { return nullptr; };
};

// In and out by turns, about a wandering pointer.
PtrGesture ptrWheel() {
    PtrGesture g;
    g.step = [](RsOrbitView& v, int k) {
        QWidget* pic = ptrPicture(v);
        const QPointF at(400 + k % 300, 300 + k % 200);
        const int dy = k % 2 ? -120 : 120;
        QWheelEvent e(at, pic->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
        QApplication::sendEvent(pic, &e);
    };
    g.fault = [](RsOrbitView& v) -> const char* {
        const double z = v.state().zoom;
        return std::abs(z - 1) > 1e-6 && std::abs(z - 1.25) > 1e-6 ? "the wheel should zoom by 1.25 and back" : nullptr;
    };
    return g;
}

void ptrPinchEvent(RsOrbitView& v, Qt::NativeGestureType type, double value, QPointF at) {
    QWidget* pic = ptrPicture(v);
    QNativeGestureEvent e(type, QPointingDevice::primaryPointingDevice(), 2, at, at, pic->mapToGlobal(at), value, QPointF());
    QApplication::sendEvent(pic, &e);
}

// A touchpad pinch opening and closing by turns while its centre drifts.
PtrGesture ptrPinch() {
    PtrGesture g;
    g.begin = [](RsOrbitView& v) {
        ptrPinchEvent(v, Qt::BeginNativeGesture, 0, QPointF(550, 380));
        return true;
    };
    g.step = [](RsOrbitView& v, int k) {
        ptrPinchEvent(v, Qt::ZoomNativeGesture, k % 2 ? -0.05 : 0.05263157894736842, QPointF(500 + (k + 1) % 100, 380));
    };
    g.end = [](RsOrbitView& v) { ptrPinchEvent(v, Qt::EndNativeGesture, 0, QPointF(550, 380)); };
    return g;
}

// The zoom-in button's step, held still and moved through its frames: its value and the zoom
// about the centre.
PtrGesture ptrZoomStep() {
    PtrGesture g;
    g.begin = [](RsOrbitView& v) {
        _OrbZoomUi{v.state()}._orbZoomStep(true, QSizeF(kPtrW, kPtrH));
        if (!v.state().zoomAnim.ctrl) return false;
        v.state().zoomAnim.ctrl->pause();
        return true;
    };
    g.step = [](RsOrbitView& v, int k) { v.state().zoomAnim.ctrl->setCurrentTime(1 + (k * 7) % (kOrbZoomStepMs - 1)); };
    g.end = [](RsOrbitView& v) { v.state().zoomAnim.ctrl->stop(); };
    return g;
}

// What a frame shows of the view's place: its zoom, pans and turn.
struct PtrShown {
    double zoom;
    QPointF pan, pan3;
    double yaw, pitch;
};

// What a frame shows of the view's place: set on another view, it paints the same picture.
PtrShown ptrShown(const _RsOrbitViewState& s) { return {s.zoom, s.pan, s.pan3, s.yaw, s.pitch}; }

// The painting alone of a place, as its floor does it: set on the state straight away with the
// zoom box's figure, without an event, a handler or a rebuild, and the view painted.
void ptrPaintShown(RsOrbitView& v, const PtrShown& f, QImage& img) {
    _RsOrbitViewState& s = v.state();
    s.zoom = f.zoom, s.pan = f.pan, s.pan3 = f.pan3, s.yaw = f.yaw, s.pitch = f.pitch;
    v.zoomBox()->refresh();
    ptrPaint(v, img);
}

// A frame of the gesture: its events, the handlers and rebuild they cause, and the painted frame.
// Each frame is followed by the painting alone of the place it shows, on a view of its own and on
// the same clock but outside the figure's time. A gesture's worst frame is the slowest of sixty,
// which on a loaded machine moves by a third from one moment to the next (the painting's bands
// wait for their threads to get a core), so the frames are held to the painting timed in turn
// with them ("paired"): worst frame over worst painting, each the median of its gestures' slowest.
// (A ratio per gesture would be noisier: its slowest frame is often one hiccup the other missed.)
void ptrGestureFrames(benchmark::State& st, const PtrGesture& g, const char* floor) {
    auto view = ptrView(ptrMode(st));
    auto alone = ptrView(ptrMode(st));
    QImage img(kPtrW, kPtrH, QImage::Format_ARGB32_Premultiplied);
    QImage aloneImg(kPtrW, kPtrH, QImage::Format_ARGB32_Premultiplied);
    if (!g.begin(*view)) {
        st.SkipWithError("the gesture did not start");
        return;
    }
    constexpr int kPerGesture = 60;
    bench::GestureFrames frames(kPerGesture), painting(kPerGesture);
    QElapsedTimer clock;
    int k = 0;
    for (auto _ : st) {
        clock.start();
        g.step(*view, k++);
        ptrPaint(*view, img);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        st.PauseTiming();
        const PtrShown shown = ptrShown(view->state());
        clock.start();
        ptrPaintShown(*alone, shown, aloneImg);
        const double paintMs = double(clock.nsecsElapsed()) / 1e6;
        frames.add(ms), painting.add(paintMs);
        st.ResumeTiming();
    }
    g.end(*view);
    if (const char* fault = g.fault(*view)) st.SkipWithError(fault);
    // A painting that showed another picture than the frames would bound nothing.
    if (k > 0 && aloneImg != img) st.SkipWithError("the painting alone shows another last frame than the gesture");
    frames.report(st);
    if (painting.worstMs() > 0) {
        st.counters["paired_floor_ms"] = painting.worstMs();
        st.counters["paired_ratio"] = frames.worstMs() / painting.worstMs();
    }
    // At most 16 ms, and little beyond the painting of the same frames.
    const std::string name = std::string(floor) + (st.range(0) ? "/1" : "/0");
    bench::setTarget(st, name, 1.25, 16, "paired=" + name);
}

// The same frames' painting alone: the places the gesture's frames show, taken from a run of it
// on a view of its own before the clock starts, set on the state straight away with the zoom
// box's figure, without an event, a handler or a rebuild, and the same view painted.
void ptrGesturePaint(benchmark::State& st, const PtrGesture& g, const char* name) {
    const int count = int(st.max_iterations);
    std::vector<PtrShown> shown;
    QImage last(kPtrW, kPtrH, QImage::Format_ARGB32_Premultiplied);
    {
        auto ran = ptrView(ptrMode(st));
        if (!g.begin(*ran)) {
            st.SkipWithError("the gesture did not start");
            return;
        }
        for (int k = 0; k < count; ++k) {
            g.step(*ran, k);
            shown.push_back(ptrShown(ran->state()));
        }
        ptrPaint(*ran, last);
        g.end(*ran);
    }
    auto view = ptrView(ptrMode(st));
    QImage img(kPtrW, kPtrH, QImage::Format_ARGB32_Premultiplied);
    int k = 0;
    for (auto _ : bench::frames(st)) ptrPaintShown(*view, shown[size_t(k++ % count)], img);
    // A floor that painted another picture than the gesture's would bound nothing.
    if (k == count && img != last) st.SkipWithError("the painting alone shows another last frame than the gesture");
    bench::setFloor(st, std::string(name) + (st.range(0) ? "/1" : "/0"), "the painting of the same frames alone");
}

void BM_OrbitWheelPaint(benchmark::State& st) { ptrGesturePaint(st, ptrWheel(), "BM_OrbitWheelPaint"); }
void BM_OrbitWheelFrame(benchmark::State& st) { ptrGestureFrames(st, ptrWheel(), "BM_OrbitWheelPaint"); }
void BM_OrbitPinchPaint(benchmark::State& st) { ptrGesturePaint(st, ptrPinch(), "BM_OrbitPinchPaint"); }
void BM_OrbitPinchFrame(benchmark::State& st) { ptrGestureFrames(st, ptrPinch(), "BM_OrbitPinchPaint"); }
void BM_OrbitZoomStepPaint(benchmark::State& st) { ptrGesturePaint(st, ptrZoomStep(), "BM_OrbitZoomStepPaint"); }
void BM_OrbitZoomStepFrame(benchmark::State& st) { ptrGestureFrames(st, ptrZoomStep(), "BM_OrbitZoomStepPaint"); }

} // namespace

BENCHMARK(BM_OrbitHit2000)->UseRealTime();
BENCHMARK(BM_OrbitHit2000Floor)->UseRealTime();
BENCHMARK(BM_OrbitHit3_2000)->UseRealTime();
BENCHMARK(BM_OrbitHit3_2000Floor)->UseRealTime();
// A gesture's rows run whole gestures, three or more and sixty frames at least: the worst frame
// is the median of their slowest, so neither a cold first frame nor one hiccup of the machine
// stands for the gesture, and no run is too short for one. The frames run five, their paired
// painting's median then leaning on no single gesture.
BENCHMARK(BM_OrbitWheelPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3 * 60);
BENCHMARK(BM_OrbitPinchPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3 * 60);
BENCHMARK(BM_OrbitZoomStepPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3 * 60);
BENCHMARK(BM_OrbitWheelFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5 * 60);
BENCHMARK(BM_OrbitPinchFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5 * 60);
BENCHMARK(BM_OrbitZoomStepFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5 * 60);

// Shuffled: the painting alone and the frames it bounds meet the machine at the same moments.
int main(int argc, char** argv) { return zelvora::bench::runBenchmarksInterleaved(argc, argv); }
