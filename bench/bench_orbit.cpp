// The flat orbit: one frame of 2,000 shown events over 11 rings against a bare QPainter loop
// drawing the same discs, circles and annuli, on the raster canvas and on the GL one; a relayout
// of 2,000 events against a plain loop of the same distances, band lookups and angles; an era-row
// tap until the next frame; and one frame of a filter-panel drag and resize. The GL figures make
// a context of their own on the display they find: `xvfb-run -a -s '-screen 0 1400x900x24'
// build/bench/bench_orbit` with LIBGL_ALWAYS_SOFTWARE=1 measures Mesa's llvmpipe.
#include "bench_support.h"
#include "services/research/board/research_store.h"
#include "services/settings/l10n_service.h"
#include "ui/research/orbit/orbit_filter.h"
#include "ui/research/orbit/rs_orbit_view.h"

#include <QGuiApplication>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <benchmark/benchmark.h>
#include <cmath>
#include <numbers>

using namespace zelvora;

namespace {

constexpr int kW = 1100, kH = 760, kEvents = 2000;

RsOrbitViewParams orbBenchParams() {
    RsOrbitViewParams p;
    p.events = std::make_shared<RsEventList>();
    const char* tracks[] = {"오케브 생애", "솔바르 생애", "메로넬 생애", "Notes A", "Notes B", "Notes C"};
    for (int i = 0; i < kEvents; ++i) {
        auto e = std::make_shared<ResearchEvent>(QStringLiteral("ev%1").arg(i), QString(), QString::fromUtf8(tracks[i % 6]));
        // Every year from 1817 to 2030 and a few pivot-year events with titles.
        e->year = QString::number(i % 50 == 0 ? 1817 : 1817 + (i * 7) % 214);
        e->title = QStringLiteral("Event %1").arg(i);
        p.events->push_back(e);
    }
    researchStore().events = p.events;
    p.colorOf = [](const QString& t) { return QColor::fromHsv(int(qHash(t) % 360), 180, 200); };
    p.pivotYear = 1817;
    return p;
}

// The state with all 11 after-side eras shown.
std::unique_ptr<_RsOrbitViewState> orbBenchState() {
    auto s = std::make_unique<_RsOrbitViewState>(orbBenchParams());
    s->after = true;
    s->_build();
    for (int i = 0; i < s->bandCount; ++i) s->revealed->insert(i);
    s->layoutKey = -1;
    s->_build();
    s->_setSpin(false);
    return s;
}

_RsOrbitPainter orbBenchPainter(const _RsOrbitViewState& s) {
    _RsOrbitPainter painter;
    painter.nodes = s.nodes;
    painter.tracks = s.tracks;
    painter.pivot = 1817;
    painter.after = true;
    painter.rings = s.rings;
    painter.rotation = 0.4;
    return painter;
}

// Turning as the clock turns it, so the dots stand at new sub-pixel places frame by frame.
void orbBenchTurn(_RsOrbitPainter& painter, int frame) { painter.rotation = 0.4 + 0.0007 * (frame % 2000); }

// The bare loop: the same discs, circles and annuli drawn straight, with one pen and brush.
struct OrbFloorShapes {
    QPointF o;
    double r;
    QList<QPointF> at;
    QList<OrbRing> rings;

    explicit OrbFloorShapes(const _RsOrbitViewState& s) : o(kW / 2.0, kH / 2.0), r(std::min(kW, kH) / 2.0 * 0.92), rings(s.rings) {
        for (const auto& n : s.nodes)
            at.push_back(o + QPointF(std::cos(n->angle + 0.4), std::sin(n->angle + 0.4)) * n->radius * r);
    }
    void paint(QPainter& p) const {
        p.setRenderHint(QPainter::Antialiasing);
        for (const OrbRing& ring : rings) {
            QPainterPath path;
            path.setFillRule(Qt::OddEvenFill);
            path.addEllipse(o, ring.outer * r, ring.outer * r);
            path.addEllipse(o, ring.inner * r, ring.inner * r);
            p.fillPath(path, QColor(0, 0, 255, 19));
            p.setPen(QPen(QColor(0, 0, 255, 115), 1.2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(o, ring.outer * r, ring.outer * r);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 80, 40, 204));
        for (const QPointF& q : at) p.drawEllipse(q, 3.2, 3.2);
    }
};

void BM_OrbitFrame2000(benchmark::State& state) {
    auto s = orbBenchState();
    _RsOrbitPainter painter = orbBenchPainter(*s);
    QImage img(kW, kH, QImage::Format_ARGB32_Premultiplied);
    int frame = 0;
    for (auto _ : bench::frames(state)) {
        orbBenchTurn(painter, frame++);
        img.fill(Qt::white);
        QPainter p(&img);
        painter.paint(p, QSizeF(kW, kH));
    }
    state.counters["dots"] = double(painter.nodes.size());
    bench::setTarget(state, "BM_OrbitFrame2000Floor", 2, 16);
}

void BM_OrbitFrame2000Floor(benchmark::State& state) {
    auto s = orbBenchState();
    const OrbFloorShapes shapes(*s);
    QImage img(kW, kH, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : bench::frames(state)) {
        img.fill(Qt::white);
        QPainter p(&img);
        shapes.paint(p);
    }
}

// The GL canvas's engine on a multisampled framebuffer of the frame's size, each frame finished
// before the next. The context is made here whatever the canvas would choose (the canvas keeps
// raster on a software renderer), so the two engines are compared on the same machine.
// Answers the renderer's name, or nothing when it could not run.
template <typename Paint> std::string orbGlFrames(benchmark::State& state, Paint paint) {
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty() && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        state.SkipWithError("no OpenGL context: no display (DISPLAY is unset); run under "
                            "xvfb-run -a -s '-screen 0 1400x900x24'");
        return {};
    }
    QSurfaceFormat f;
    f.setSamples(4);
    QOpenGLContext ctx;
    ctx.setFormat(f);
    QOffscreenSurface surface;
    surface.setFormat(f);
    surface.create();
    const std::string where = "on display " + display.toStdString() + " with the " +
                              QGuiApplication::platformName().toStdString() + " platform";
    if (!ctx.create()) {
        state.SkipWithError(("no OpenGL context could be created " + where).c_str());
        return {};
    }
    if (!surface.isValid() || !ctx.makeCurrent(&surface)) {
        state.SkipWithError(("the OpenGL context could not be made current " + where).c_str());
        return {};
    }
    const auto* renderer = reinterpret_cast<const char*>(ctx.functions()->glGetString(GL_RENDERER));
    QOpenGLFramebufferObjectFormat ff;
    ff.setSamples(4);
    ff.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
    QOpenGLFramebufferObject fbo(kW, kH, ff);
    fbo.bind();
    QOpenGLPaintDevice device(kW, kH);
    int frame = 0;
    auto one = [&] {
        QPainter p(&device);
        p.fillRect(QRect(0, 0, kW, kH), Qt::white);
        paint(p, frame++);
        p.end();
        ctx.functions()->glFinish();
    };
    // The driver compiles its shaders and the engine fills its caches in the first frames.
    for (int i = 0; i < 5; ++i) one();
    for (auto _ : bench::frames(state)) one();
    fbo.release();
    ctx.doneCurrent();
    return std::string("renderer: ") + (renderer ? renderer : "unknown");
}

void BM_OrbitFrame2000Gl(benchmark::State& state) {
    auto s = orbBenchState();
    _RsOrbitPainter painter = orbBenchPainter(*s);
    const std::string renderer = orbGlFrames(state, [&](QPainter& p, int frame) {
        orbBenchTurn(painter, frame);
        painter.paint(p, QSizeF(kW, kH));
    });
    if (!renderer.empty()) bench::setTarget(state, "BM_OrbitFrame2000GlFloor", 2, 0, renderer);
}

void BM_OrbitFrame2000GlFloor(benchmark::State& state) {
    auto s = orbBenchState();
    const OrbFloorShapes shapes(*s);
    const std::string renderer = orbGlFrames(state, [&](QPainter& p, int) { shapes.paint(p); });
    if (!renderer.empty()) state.SetLabel(renderer);
}

void BM_OrbitRelayout2000(benchmark::State& state) {
    auto s = orbBenchState();
    for (auto _ : state) {
        s->layoutKey = -1;
        s->_build();
        benchmark::DoNotOptimize(s->nodes.size());
    }
}

void BM_OrbitRelayout2000Floor(benchmark::State& state) {
    auto s = orbBenchState();
    const QList<OrbBand> bands = _defsFor(1817, true);
    const auto& evs = *s->params.events;
    for (auto _ : state) {
        double sum = 0;
        for (const auto& e : evs) {
            const qint64 d = std::abs(rsNum(e->year, kRsNoYear) - 1817);
            int b = 0;
            while (b < bands.size() && !(bands[b].lo <= d && d < bands[b].hi)) ++b;
            const double j = double(qHash(e->id) % 1000) / 1000;
            sum += std::cos(b * 1.0 - std::numbers::pi / 2 + j) + double(d) / (bands[std::min<qsizetype>(b, 10)].hi);
        }
        benchmark::DoNotOptimize(sum);
    }
}

void BM_OrbitEraTapToFrame(benchmark::State& state) {
    l10n().setLocaleByCode(QStringLiteral("en"));
    rsOrbitRevG().clear();
    orbFilt().loaded = true;
    RsOrbitView view(orbBenchParams());
    view.resize(kW, kH);
    view.state()._setSpin(false);
    view.show();
    _OrbFiltUi ui{view.state()};
    QImage img(kW, kH, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        ui.toggleEra(0);
        view.build();
        // The whole next frame: the orbit, the panel with its rows and both legends.
        img.fill(Qt::white);
        view.render(&img);
    }
    bench::setTimeTarget(state, 16, "the tap and its frame");
}

// One frame of the filter panel following the pointer: moved or resized by a few pixels, placed,
// what that posted delivered and the panel drawn.
template <typename Move> void orbitPanelFrames(benchmark::State& state, Move move, QPointF step) {
    rsOrbitRevG().clear();
    orbFilt().loaded = true;
    RsOrbitView view(orbBenchParams());
    view.resize(kW, kH);
    view.state()._setSpin(false);
    view.show();
    _OrbFiltUi ui{view.state()};
    double sign = 1;
    // Out and back by turns has no length of its own: a gesture is a second of it.
    for (auto _ : bench::frames(state)) {
        move(ui, step * sign, view.size());
        sign = -sign;
        view.filterPanel()->_filtFloatPanel(view.size());
        // The frame's turn of the event loop: the layouts the step posted, and the body a rebuild
        // let go.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QImage shot = view.filterPanel()->grab().toImage();
        benchmark::DoNotOptimize(shot.width());
    }
    bench::setTimeTarget(state, 16, "a frame");
}

void BM_OrbitPanelDragFrame(benchmark::State& state) {
    orbitPanelFrames(state, [](_OrbFiltUi& ui, QPointF d, QSize size) { ui._filtDrag(d, size); }, QPointF(3, 2));
}

void BM_OrbitPanelResizeFrame(benchmark::State& state) {
    orbitPanelFrames(state, [](_OrbFiltUi& ui, QPointF d, QSize size) { ui._filtResize(d, size); }, QPointF(4, 3));
}

// A gesture's rows run whole gestures, three or more and sixty frames at least: the worst frame
// is the median of their slowest, so neither a cold first frame nor one hiccup of the machine
// stands for the gesture, and no run is too short for one.
BENCHMARK(BM_OrbitFrame2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3 * 60);
BENCHMARK(BM_OrbitFrame2000Floor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3 * 60);
BENCHMARK(BM_OrbitFrame2000Gl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3 * 60);
BENCHMARK(BM_OrbitFrame2000GlFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3 * 60);
BENCHMARK(BM_OrbitRelayout2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OrbitRelayout2000Floor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OrbitEraTapToFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OrbitPanelDragFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3 * 60);
BENCHMARK(BM_OrbitPanelResizeFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3 * 60);

} // namespace

int main(int argc, char** argv) { return zelvora::bench::runBenchmarks(argc, argv); }
