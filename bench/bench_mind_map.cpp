// The year mind map: opening a facet of 200 events on a map of 400 nodes (the fan with its overlap
// tests) beside a bare loop of one box test per placed node; plane pan, zoom and node-drag frames
// with 400 nodes; a capture of a 3,000-pixel sheet beside a bare QImage drawing of the same boxes,
// curves and texts saved as PNG; the year picker over 12,000 events in 400 years beside a plain
// loop counting the same years by era, and a typed digit.
#include "bench_support.h"
#include "services/research/board/research_periods.h"
#include "services/settings/l10n_service.h"
#include "ui/common/drop_picker.h"
#include "ui/research/mind_map/mind_map_model.h"
#include "ui/research/mind_map/mind_map_capture.h"
#include "ui/research/mind_map/mind_map_year_pick.h"
#include "ui/research/mind_map/rs_mind_map.h"
#include "ui/research/mind_map/mind_plane.h"
#include "ui/research/mind_map/rs_card_pictures.h"

#include <QApplication>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace zelvora;

namespace {

std::shared_ptr<ResearchEvent> mbEvent(int i, const QString& track, int year = 1844) {
    auto e = std::make_shared<ResearchEvent>(QStringLiteral("ev%1").arg(i), QString(), track);
    e->year = QString::number(year);
    e->title = QStringLiteral("사건 %1 — 바그다드에서 콘스탄티노플로").arg(i);
    e->people = {QStringLiteral("Person %1").arg(i % 40)};
    e->places = {QStringLiteral("Place %1").arg(i % 25)};
    return e;
}

// 200 events in the track to open, 200 more in ten others whose events are open: 400 nodes
// stand on the map before the facet opens.
RsMindMapParams mbParams() {
    RsMindMapParams p;
    auto events = std::make_shared<RsEventList>();
    for (int i = 0; i < 200; ++i) events->append(mbEvent(i, QStringLiteral("big")));
    for (int i = 0; i < 200; ++i) events->append(mbEvent(200 + i, QStringLiteral("track %1").arg(i % 10)));
    p.events = events;
    p.year = 1844;
    p.colorOf = [](const QString& t) { return QColor::fromHsv(int(qHash(t) % 360), 160, 170); };
    return p;
}

// A map of a year starts where the last one of that year was left: the states made here start
// afresh, whichever benchmark ran before.
_RsMindMapState mbOpenState() {
    rsMindCache().clear();
    _RsMindMapState s(mbParams());
    s.initState();
    s.derive();
    for (int t = 0; t < 10; ++t) s._toggleFacet(QStringLiteral("track %1").arg(t), QStringLiteral("e"));
    s._focus.reset();
    s.derive();
    return s;
}

void BM_MindFanFacet(benchmark::State& state) {
    const _RsMindMapState ready = mbOpenState();
    qsizetype placed = 0;
    // The map toggles its facet on a state of its own: copying the state, parting its nodes from
    // the template's and letting it go are the bench's set-up, not the build.
    std::optional<_RsMindMapState> s;
    for (auto _ : state) {
        state.PauseTiming();
        s.reset();
        s.emplace(ready);
        s->_pos.detach();
        state.ResumeTiming();
        s->_toggleFacet(QStringLiteral("big"), QStringLiteral("e"));
        placed = s->_pos.size();
    }
    state.counters["nodes_before"] = double(ready._pos.size());
    state.counters["nodes_after"] = double(placed);
    bench::setTarget(state, "BM_MindFanFloor_OneBoxTestEach", 1.5, 50);
}
BENCHMARK(BM_MindFanFacet)->Unit(benchmark::kMillisecond);

// Each of the 200 new boxes tested once against every box placed before it.
void BM_MindFanFloor_OneBoxTestEach(benchmark::State& state) {
    const _RsMindMapState ready = mbOpenState();
    struct Box {
        double l, t, r, b;
    };
    std::vector<Box> base;
    for (auto it = ready._pos.constBegin(); it != ready._pos.constEnd(); ++it) {
        const QSizeF z = _RsMindMapState::_sizeOf(it.key());
        base.push_back({it.value().x() - z.width() / 2, it.value().y() - z.height() / 2, it.value().x() + z.width() / 2,
                        it.value().y() + z.height() / 2});
    }
    const QSizeF card = _RsMindMapState::_sizeOf(QStringLiteral("e:x"));
    for (auto _ : state) {
        std::vector<Box> boxes = base;
        boxes.reserve(base.size() + 200);
        int hits = 0;
        for (int i = 0; i < 200; ++i) {
            const double x = 6800 + (i / 6) * (card.width() + 24), y = 4500 + (i % 6 - 2.5) * (card.height() + 16);
            const Box own{x - card.width() / 2 - 8, y - card.height() / 2 - 7, x + card.width() / 2 + 8, y + card.height() / 2 + 7};
            for (const Box& o : boxes)
                if (own.l < o.r && o.l < own.r && own.t < o.b && o.t < own.b) ++hits;
            boxes.push_back(own);
        }
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_MindFanFloor_OneBoxTestEach)->Unit(benchmark::kMillisecond);

// The screen with the 400 nodes open, shown at rest; the gesture begins once its first frame is
// painted. A map opens where the last one of its year was left: each starts afresh, so that a
// gesture does not begin where the one before ended.
struct MbShown {
    RsMindMap map;
    MbShown() : map((rsMindCache().clear(), mbParams())) {
        map.resize(1280, 800);
        map.state()._tree.clear();
        map.show();
        for (int t = 0; t < 10; ++t) map.state()._toggleFacet(QStringLiteral("track %1").arg(t), QStringLiteral("e"));
        map.state()._toggleFacet(QStringLiteral("big"), QStringLiteral("e"));
        map.state()._focus.reset();
        map.build();
        if (!QTest::qWaitForWindowExposed(&map)) std::fprintf(stderr, "the map was never shown\n");
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        map.plane()->viewport()->installEventFilter(&paints);
        map.plane()->viewport()->repaint();
        paintedBefore = map.cardPictures()->paintedHere();
    }
    // One frame as the event loop makes it: the work the workers have finished and the scene's
    // changes are taken in, and the update they ask for is painted, once.
    void frame() {
        const int before = paints.n;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        if (paints.n == before) unpainted = true;
    }
    struct Paints : QObject {
        int n = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++n;
            return false;
        }
    } paints;
    // A step of the gesture that painted nothing: its time would not be a frame's.
    bool unpainted = false;
    // Nodes painted on the UI thread since the first frame: a gesture lays none out.
    int paintedBefore = 0;
    double paintedSince() const { return map.cardPictures()->paintedHere() - paintedBefore; }
};

bool mbPaintedEach(benchmark::State& state, const MbShown& shown) {
    if (shown.unpainted) state.SkipWithError("a step painted nothing");
    return !shown.unpainted;
}

// Steps of 40 pixels across the map and back; at the pace of a 60 Hz drag, one step a display
// frame with the event loop running in between, as a hand on the mouse gives the workers time.
// A gesture is a second of the drag: the sweep across the map is longer than a hand's.
void mbPan(benchmark::State& state, bool atDisplayPace) {
    MbShown shown;
    QScrollBar* bar = shown.map.plane()->horizontalScrollBar();
    int step = 40;
    bench::GestureFrames frames(60);
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        if (bar->value() + step > bar->maximum() || bar->value() + step < bar->minimum()) step = -step;
        bar->setValue(bar->value() + step);
        shown.frame();
        frames.add(double(clock.nsecsElapsed()) / 1e6);
        if (!atDisplayPace) continue;
        state.PauseTiming();
        while (clock.elapsed() < 16) QApplication::processEvents(QEventLoop::AllEvents, 2);
        state.ResumeTiming();
    }
    if (!mbPaintedEach(state, shown)) return;
    state.counters["nodes"] = double(shown.map.state()._pos.size());
    frames.report(state);
    state.counters["nodes_painted_here"] = shown.paintedSince();
    bench::setTimeTarget(state, 16, "a frame");
}

void BM_MindPlanePanFrame(benchmark::State& state) { mbPan(state, false); }
// A gesture's rows run whole gestures, three or more and sixty frames at least: the worst frame
// is the median of their slowest, so neither a cold first frame nor one hiccup of the machine
// stands for the gesture, and no run is too short for one.
BENCHMARK(BM_MindPlanePanFrame)->Unit(benchmark::kMillisecond)->Iterations(3 * 60);

void BM_MindPlanePanFrameAt60Hz(benchmark::State& state) { mbPan(state, true); }
BENCHMARK(BM_MindPlanePanFrameAt60Hz)->Unit(benchmark::kMillisecond)->Iterations(3 * 60);

void BM_MindPlaneZoomFrame(benchmark::State& state) {
    MbShown shown;
    QWidget* vp = shown.map.plane()->viewport();
    const QPointF at(vp->width() / 2.0, vp->height() / 2.0);
    bool in = true;
    int n = 0;
    // A gesture: four steps in and four out.
    for (auto _ : bench::frames(state, 8)) {
        shown.map.zoomAt(at, in ? 1.18 : 1 / 1.18);
        if (++n % 4 == 0) in = !in;
        shown.frame();
    }
    if (!mbPaintedEach(state, shown)) return;
    state.counters["nodes_painted_here"] = shown.paintedSince();
    bench::setTimeTarget(state, 16, "a frame");
}
BENCHMARK(BM_MindPlaneZoomFrame)->Unit(benchmark::kMillisecond)->Iterations(8 * 8);

void BM_MindNodeDragFrame(benchmark::State& state) {
    MbShown shown;
    const QString key = QStringLiteral("c:big");
    double dx = 12;
    int n = 0;
    // A gesture: twenty steps out and twenty back.
    for (auto _ : bench::frames(state, 40)) {
        shown.map._dragBy(key, QPointF(dx, 4));
        if (++n % 20 == 0) dx = -dx;
        shown.frame();
    }
    if (!mbPaintedEach(state, shown)) return;
    state.counters["nodes_painted_here"] = shown.paintedSince();
    bench::setTimeTarget(state, 16, "a frame");
}
BENCHMARK(BM_MindNodeDragFrame)->Unit(benchmark::kMillisecond)->Iterations(3 * 40);

// The made-up sheet of the 200-event category: about 3,000 pixels across.
_MmSheet mbSheet() {
    static const _MmSheet sheet = [] {
        rsMindCache().clear();
        _RsMindMapState s(mbParams());
        s.initState();
        s.derive();
        return _mmSheetOf(s, QStringLiteral("c:big"));
    }();
    return sheet;
}

void BM_MindCaptureSheet(benchmark::State& state) {
    const _MmSheet sheet = mbSheet();
    qsizetype bytes = 0;
    for (auto _ : state) bytes = _mmRenderPng(sheet).size();
    state.counters["px_w"] = sheet.px.width();
    state.counters["px_h"] = sheet.px.height();
    state.counters["png_bytes"] = double(bytes);
    bench::setTarget(state, "BM_MindCaptureFloor_BarePainterAndPng", 1.3);
}
BENCHMARK(BM_MindCaptureSheet)->Unit(benchmark::kMillisecond);

void BM_MindCaptureFloor_BarePainterAndPng(benchmark::State& state) {
    const _MmSheet sheet = mbSheet();
    for (auto _ : state) {
        QImage image(sheet.px, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(sheet.k, sheet.k);
        p.translate(-sheet.frame.topLeft());
        for (const _MmSheetEdge& e : sheet.edges) {
            QPainterPath path(e.a);
            path.quadTo((e.a + e.b) / 2, e.b);
            p.setPen(QPen(e.colour, 2.2));
            p.setBrush(Qt::NoBrush);
            p.drawPath(path);
        }
        for (const _MmSheetNode& n : sheet.nodes) {
            const QRectF r(n.c - QPointF(n.size.width() / 2, n.size.height() / 2), n.size);
            p.setPen(QPen(n.colour, 2));
            p.setBrush(Qt::white);
            p.drawRoundedRect(r, 10, 10);
            p.setPen(Qt::black);
            p.drawText(r.adjusted(9, 6, -9, -8), Qt::TextWordWrap, n.isEvent ? n.date + QLatin1Char('\n') + n.title : n.label);
        }
        p.end();
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        benchmark::DoNotOptimize(out.size());
    }
}
BENCHMARK(BM_MindCaptureFloor_BarePainterAndPng)->Unit(benchmark::kMillisecond);

// 12,000 events over the 400 years from 1700.
const RsEventList& mbYearEvents() {
    static const RsEventList events = [] {
        RsEventList out;
        for (int i = 0; i < 12000; ++i) out.append(mbEvent(i, QStringLiteral("track %1").arg(i % 12), 1700 + i % 400));
        return out;
    }();
    return events;
}

const QSet<QString> kMbKinds{QStringLiteral("event")};

void BM_MindPickerOpen(benchmark::State& state) {
    qsizetype sections = 0;
    for (auto _ : state) sections = _MmPick::open(mbYearEvents(), kMbKinds, 1844, std::nullopt).shown.size();
    state.counters["eras"] = double(sections);
    bench::setTarget(state, "BM_MindPickerFloor_CountYearsByEra", 2, 50);
}
BENCHMARK(BM_MindPickerOpen)->Unit(benchmark::kMillisecond);

void BM_MindPickerFloor_CountYearsByEra(benchmark::State& state) {
    for (auto _ : state) {
        QHash<int, int> years;
        for (const auto& e : mbYearEvents()) {
            bool ok = false;
            const int y = e->year.toInt(&ok);
            if (ok) ++years[y];
        }
        QHash<QString, int> eras;
        for (auto it = years.constBegin(); it != years.constEnd(); ++it)
            eras[rsPhaseForYmd(QString::number(it.key()), QString(), QString())] += it.value();
        benchmark::DoNotOptimize(eras.size());
    }
}
BENCHMARK(BM_MindPickerFloor_CountYearsByEra)->Unit(benchmark::kMillisecond);

QLineEdit* mbField(QWidget& window) { return window.findChild<QLineEdit*>(QStringLiteral("mmYearField")); }

void BM_MindPickerDigit(benchmark::State& state) {
    QWidget window;
    window.resize(1280, 800);
    auto* layout = new QVBoxLayout(&window);
    auto* anchor = new QPushButton(QStringLiteral("1844"));
    layout->addWidget(anchor, 0, Qt::AlignLeft | Qt::AlignTop);
    layout->addStretch(1);
    window.show();
    DropPicker* picker = _YearPickUi::_pickMindYearX(&window, anchor, mbYearEvents());
    // The digit is typed into the open picker: its fade in has ended.
    QDeadlineTimer shown(30000);
    while (picker && picker->graphicsEffect() && !shown.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 5);
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    if (!mbField(window)) {
        state.SkipWithError("no year field");
        return;
    }
    // Typing and taking back one digit has no length of its own: a gesture is sixty keystrokes.
    bench::GestureFrames frames(60);
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        QTest::keyClick(mbField(window), Qt::Key_1);
        QApplication::processEvents();
        frames.add(double(clock.nsecsElapsed()) / 1e6);
        state.PauseTiming();
        QTest::keyClick(mbField(window), Qt::Key_Backspace);
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    frames.report(state);
    bench::setTimeTarget(state, 16, "a typed digit");
}
BENCHMARK(BM_MindPickerDigit)->Unit(benchmark::kMillisecond)->Iterations(3 * 60);

void prepare() {
    Preferences::setInstance(std::make_unique<MemoryPreferences>());
    L10nService::instance().ensureLoaded();
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
}

} // namespace

// Each repetition at a moment of its own: the fan and the picker take well under a millisecond,
// and their floors' repetitions would otherwise meet the machine at other moments.
int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarksInterleaved(argc, argv, prepare);
}
