// The orbit's mind-map mode with 73 cards (a centre, 18 on the first ring, 54 on the second):
// the build of the mode's picture and its first frame, beside a bare QPainter drawing the same
// card boxes, texts and curves into the same image; and the frames of a card drag (a state change,
// the view's rebuild and the frame) and of the plane's pan and zoom, the zoom also as a glide
// through scales not drawn before.
#include "bench_support.h"
#include "services/research/board/research_store.h"
#include "ui/research/mind_map/mind_plane.h"
#include "ui/research/orbit/orbit_bars.h"
#include "ui/research/orbit/orbit_graph3d.h"
#include "ui/research/orbit/orbit_mind_view.h"
#include "ui/research/orbit/rs_orbit_view.h"

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <benchmark/benchmark.h>

using namespace zelvora;

namespace {

constexpr int kMindW = 1100, kMindH = 760;

RsOrbitViewParams mindBenchParams() {
    RsOrbitViewParams p;
    p.events = std::make_shared<RsEventList>();
    auto hub = std::make_shared<ResearchEvent>(QStringLiteral("hub"), QString(), QStringLiteral("오케브 생애"));
    hub->year = QStringLiteral("1820");
    hub->title = QStringLiteral("The centre event of the map");
    hub->note = QStringLiteral("A note of the centre event that runs over a line or two, shown under its title.");
    p.events->push_back(hub);
    int y = 1821;
    for (int i = 0; i < 18; ++i) {
        auto e = std::make_shared<ResearchEvent>(QStringLiteral("r%1").arg(i), QString(), QStringLiteral("Notes A"));
        e->year = QString::number(y++);
        e->title = QStringLiteral("First-ring event %1 with a title of some length").arg(i);
        const QString person = QStringLiteral("Person %1").arg(i);
        e->people = {person};
        hub->people.append(person);
        p.events->push_back(e);
        for (int k = 0; k < 3; ++k) {
            auto c = std::make_shared<ResearchEvent>(QStringLiteral("r%1k%2").arg(i).arg(k), QString(),
                                                     QStringLiteral("Notes B"));
            c->year = QString::number(y++);
            c->title = QStringLiteral("Second-ring event %1.%2").arg(i).arg(k);
            const QString place = QStringLiteral("Place %1-%2").arg(i).arg(k);
            e->places.append(place);
            c->places = {place};
            p.events->push_back(c);
        }
    }
    researchStore().events = p.events;
    p.colorOf = [](const QString& t) { return QColor::fromHsv(int(qHash(t) % 360), 180, 200); };
    return p;
}

std::unique_ptr<RsOrbitView> mindBenchView() {
    rsOrbitRevG()[QStringLiteral("1817|true")] =
        std::make_shared<QSet<int>>(QSet<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    auto view = std::make_unique<RsOrbitView>(mindBenchParams());
    view->resize(kMindW, kMindH);
    view->state().after = true;
    view->state().layoutKey = -1;
    view->state()._setSpin(false);
    view->show();
    _setMode(view->state(), _OrbMode::mindmap);
    return view;
}

void mindFrame(QWidget* w, QImage& img) {
    QPainter p(&img);
    w->render(&p);
}

// The map as the screen shows it before a gesture: drawn, and its picture made by the worker.
void mindShownFrame(_OrbMindView* mind, QImage& img) {
    QEventLoop wait;
    QObject::connect(mind->plane(), &RsMindPlane::underlayPictureReady, &wait, &QEventLoop::quit);
    QTimer::singleShot(30000, &wait, &QEventLoop::quit);
    mindFrame(mind, img);
    wait.exec();
}

void BM_MindBuild73(benchmark::State& st) {
    auto view = mindBenchView();
    QImage img(kMindW, kMindH, QImage::Format_ARGB32_Premultiplied);
    int cards = 0;
    for (auto _ : st) {
        // A picture of its own each round: layout, 73 cards and the first frame.
        auto* mind = _viewMind(view->state(), view.get());
        mind->setGeometry(view->rect());
        mind->build();
        mindFrame(mind, img);
        cards = int(mind->layout().at.size());
        // Taking the view down waits for the picture its worker makes for later gestures, which
        // the first frame does not wait for; the next round starts without it.
        st.PauseTiming();
        delete mind;
        st.ResumeTiming();
    }
    if (cards != 73) st.SkipWithError("the map should hold 73 cards");
    bench::setTarget(st, "BM_MindBuild73Floor", 2.0);
}

void BM_MindBuild73Floor(benchmark::State& st) {
    auto view = mindBenchView();
    const _MindLayout L = view->mindView()->layout();
    const auto data = _OrbitUi{view->state()}._o3Data();
    const QPointF origin = view->mindView()->plane()->mapFromScene(QPointF(0, 0));
    QImage img(kMindW, kMindH, QImage::Format_ARGB32_Premultiplied);
    QFont date = QApplication::font(), title = date, note = date;
    date.setPixelSize(10);
    date.setWeight(QFont::ExtraBold);
    title.setPixelSize(12);
    title.setWeight(QFont::ExtraBold);
    note.setPixelSize(11);
    for (auto _ : st) {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(img.rect(), QColor(0xFF0B0E22));
        p.translate(origin);
        for (const _MindCurve& c : L.edges) {
            QPainterPath path(c.from);
            path.quadTo(QPointF((c.from.x() + c.to.x()) / 2, c.from.y()), c.to);
            p.setPen(QPen(c.colour, c.width));
            p.setBrush(Qt::NoBrush);
            p.drawPath(path);
        }
        for (auto it = L.at.cbegin(); it != L.at.cend(); ++it) {
            const _MindCardSize z = _mindCardSize(L.level.value(it.key()));
            const QRectF box(it->x() - z.width / 2, it->y() - z.top, z.width, it.key() == L.centre ? 110 : 52);
            p.setPen(QPen(QColor(0xFFFFB300), z.border));
            p.setBrush(Qt::white);
            p.drawRoundedRect(box, z.radius, z.radius);
            const auto& ev = data->items[it.key()].node->event;
            const QRectF in = box.adjusted(z.margin, z.margin, -z.margin, -z.margin);
            p.setFont(date);
            p.drawText(in, Qt::AlignLeft | Qt::AlignTop, ev->year + QStringLiteral(" · ") + ev->track);
            p.setFont(title);
            p.drawText(in.adjusted(0, 14, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, ev->title);
            if (it.key() == L.centre) {
                p.setFont(note);
                p.drawText(in.adjusted(0, 52, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, ev->note);
            }
        }
        p.end();
        benchmark::DoNotOptimize(img.constBits());
    }
    bench::setFloor(st, "BM_MindBuild73Floor", "bare painter of the same boxes, texts and curves");
}

void BM_MindDragFrame(benchmark::State& st) {
    auto view = mindBenchView();
    _OrbMindView* mind = view->mindView();
    const int ring = mind->layout().ring1.value(3);
    QImage img(kMindW, kMindH, QImage::Format_ARGB32_Premultiplied);
    const int builds = mind->cardBuilds();
    int k = 0;
    // Out and back by turns has no length of its own: a gesture is a second of it.
    for (auto _ : bench::frames(st)) {
        const double sign = ++k % 2 ? 1.0 : -1.0;
        _MindUi{view->state()}.dragBy(ring, QPointF(3 * sign, 2 * sign), view->size());
        mindFrame(mind, img);
    }
    if (mind->cardBuilds() != builds) st.SkipWithError("a drag made the cards again");
    bench::setTimeTarget(st, 16);
}

void BM_MindPanFrame(benchmark::State& st) {
    auto view = mindBenchView();
    RsMindPlane* plane = view->mindView()->plane();
    const QPointF c = plane->centre();
    QImage img(kMindW, kMindH, QImage::Format_ARGB32_Premultiplied);
    int k = 0;
    for (auto _ : bench::frames(st)) {
        plane->centreOn(c + QPointF(++k % 2 ? 40 : -40, 0));
        mindFrame(view->mindView(), img);
    }
    bench::setTimeTarget(st, 16);
}

void BM_MindZoomFrame(benchmark::State& st) {
    auto view = mindBenchView();
    RsMindPlane* plane = view->mindView()->plane();
    QImage img(kMindW, kMindH, QImage::Format_ARGB32_Premultiplied);
    mindShownFrame(view->mindView(), img);
    int k = 0;
    for (auto _ : bench::frames(st)) {
        plane->zoomAt(QPointF(400, 300), ++k % 2 ? 0.8 : 1.25);
        mindFrame(view->mindView(), img);
    }
    bench::setTimeTarget(st, 16);
}

// A pinch that glides: every frame a scale not drawn before, 30 steps in and 30 out, the gesture.
void BM_MindZoomGlideFrame(benchmark::State& st) {
    auto view = mindBenchView();
    RsMindPlane* plane = view->mindView()->plane();
    QImage img(kMindW, kMindH, QImage::Format_ARGB32_Premultiplied);
    mindShownFrame(view->mindView(), img);
    int k = 0;
    for (auto _ : bench::frames(st, 60)) {
        plane->zoomAt(QPointF(400, 300), (k++ / 30) % 2 ? 1 / 1.031 : 1.03);
        mindFrame(view->mindView(), img);
    }
    bench::setTimeTarget(st, 16);
}

} // namespace

BENCHMARK(BM_MindBuild73)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MindBuild73Floor)->Unit(benchmark::kMillisecond)->UseRealTime();
// A gesture's rows run whole gestures, three or more and sixty frames at least: the worst frame
// is the median of their slowest, so neither a cold first frame nor one hiccup of the machine
// stands for the gesture, and no run is too short for one.
BENCHMARK(BM_MindDragFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3 * 60);
BENCHMARK(BM_MindPanFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3 * 60);
BENCHMARK(BM_MindZoomFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3 * 60);
BENCHMARK(BM_MindZoomGlideFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3 * 60);

int main(int argc, char** argv) { return zelvora::bench::runBenchmarks(argc, argv); }
